/*
 * Defines the semantic node of an `if`; its condition stays null until SetCondition() runs.
 */
#include "vesk/sem/if_statement.h"

#include "vesk/ast/if_statement.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::IfStatement);

namespace vesk::sem {

IfStatement::IfStatement(const ast::IfStatement* declaration,
                         const CompoundStatement* parent,
                         const sem::Function* function)
    : Base(declaration, parent, function) {}

IfStatement::~IfStatement() = default;

// The constructor takes only an ast::IfStatement, so this downcast needs no check.
const ast::IfStatement* IfStatement::Declaration() const {
    return static_cast<const ast::IfStatement*>(Base::Declaration());
}

}  // namespace vesk::sem
