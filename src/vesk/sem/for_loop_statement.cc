/*
 * Implements the semantic node of a for loop, which hands its declaration, parent and function to
 * Base.
 */
#include "vesk/sem/for_loop_statement.h"

#include "vesk/ast/for_loop_statement.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::ForLoopStatement);

namespace vesk::sem {

ForLoopStatement::ForLoopStatement(const ast::ForLoopStatement* declaration,
                                   const CompoundStatement* parent,
                                   const sem::Function* function)
    : Base(declaration, parent, function) {}

ForLoopStatement::~ForLoopStatement() = default;

const ast::ForLoopStatement* ForLoopStatement::Declaration() const {
    // The constructor above takes an ast::ForLoopStatement, so this downcast needs no check.
    return static_cast<const ast::ForLoopStatement*>(Base::Declaration());
}

}  // namespace vesk::sem
