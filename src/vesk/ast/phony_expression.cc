/*
 * Implements the phony expression node, which has no children, so cloning creates a new node in
 * the destination program from the source alone.
 */
#include "vesk/ast/phony_expression.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::PhonyExpression);

namespace vesk::ast {

PhonyExpression::PhonyExpression(ProgramID pid, NodeID nid, const Source& src)
    : Base(pid, nid, src) {}

PhonyExpression::~PhonyExpression() = default;

const PhonyExpression* PhonyExpression::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<PhonyExpression>(source);
}

}  // namespace vesk::ast
