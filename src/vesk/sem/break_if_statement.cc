/*
 * Forwards construction of the break-if node to its compound-statement base and gives callers the
 * declaration back under its concrete syntax-tree type.
 */
#include "vesk/sem/break_if_statement.h"

#include "vesk/ast/break_if_statement.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::BreakIfStatement);

namespace vesk::sem {

BreakIfStatement::BreakIfStatement(const ast::BreakIfStatement* declaration,
                                   const CompoundStatement* parent,
                                   const sem::Function* function)
    : Base(declaration, parent, function) {}

BreakIfStatement::~BreakIfStatement() = default;

const ast::BreakIfStatement* BreakIfStatement::Declaration() const {
    // The unchecked cast relies on the constructor, whose parameter admits just an
    // ast::BreakIfStatement.
    return static_cast<const ast::BreakIfStatement*>(Base::Declaration());
}

}  // namespace vesk::sem
