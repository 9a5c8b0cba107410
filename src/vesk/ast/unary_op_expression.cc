/*
 * Builds and clones the node for a unary operator applied to one operand.
 */
#include "vesk/ast/unary_op_expression.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::UnaryOpExpression);

namespace vesk::ast {

UnaryOpExpression::UnaryOpExpression(ProgramID pid,
                                     NodeID nid,
                                     const Source& src,
                                     UnaryOp op,
                                     const Expression* e)
    : Base(pid, nid, src), op(op), expr(e) {
    // The operand is required and must belong to the same program as this node; the two checks
    // report these separately.
    VESK_NODE_ASSERT(expr);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, expr, program_id);
}

UnaryOpExpression::~UnaryOpExpression() = default;

const UnaryOpExpression* UnaryOpExpression::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    // The copy is created in the destination builder and refers to the cloned operand, not to the
    // original one.
    return ctx.dst->Create<UnaryOpExpression>(source, op, expr_copy);
}

}  // namespace vesk::ast
