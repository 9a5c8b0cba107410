/*
 * Ties a while loop's semantic node to its syntax node, which the base class stores and
 * Declaration() returns as the narrower type.
 */
#include "vesk/sem/while_statement.h"

#include "vesk/ast/while_statement.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::WhileStatement);

namespace vesk::sem {

WhileStatement::WhileStatement(const ast::WhileStatement* declaration,
                               const CompoundStatement* parent,
                               const sem::Function* function)
    : Base(declaration, parent, function) {}

WhileStatement::~WhileStatement() = default;

// The unchecked downcast holds because the constructor accepts only an ast::WhileStatement to pass
// to Base.
const ast::WhileStatement* WhileStatement::Declaration() const {
    return static_cast<const ast::WhileStatement*>(Base::Declaration());
}

}  // namespace vesk::sem
