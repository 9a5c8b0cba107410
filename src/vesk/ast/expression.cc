/*
 * Provides the type information and the destructor of the abstract expression base.
 */
#include "vesk/ast/expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Expression);

namespace vesk::ast {

Expression::~Expression() = default;

}  // namespace vesk::ast
