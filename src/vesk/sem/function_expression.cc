/*
 * Implements the semantic node of an identifier that names a function.
 */
#include "vesk/sem/function_expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::FunctionExpression);

namespace vesk::sem {

// No flag is passed to Base, so it keeps its default, false.
FunctionExpression::FunctionExpression(const ast::Expression* declaration,
                                       const Statement* statement,
                                       const sem::Function* function)
    : Base(declaration, statement), function_(function) {}

FunctionExpression::~FunctionExpression() = default;

}  // namespace vesk::sem
