/*
 * Makes the node that ties an expression to the type it names, leaving declaration and statement
 * to the base.
 */
#include "vesk/sem/type_expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::TypeExpression);

namespace vesk::sem {

TypeExpression::TypeExpression(const ast::Expression* declaration,
                               const Statement* statement,
                               const type::Type* type)
    : Base(declaration, statement), type_(type) {}

TypeExpression::~TypeExpression() = default;

}  // namespace vesk::sem
