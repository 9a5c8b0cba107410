/*
 * Implements the base of the literal nodes, which adds no state of its own.
 */
#include "vesk/ast/literal_expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::LiteralExpression);

namespace vesk::ast {

LiteralExpression::LiteralExpression(ProgramID pid, NodeID nid, const Source& src)
    : Base(pid, nid, src) {}

LiteralExpression::~LiteralExpression() = default;

}  // namespace vesk::ast
