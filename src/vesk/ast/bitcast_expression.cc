/*
 * Builds and clones the node that pairs a bitcast's target type with the expression to
 * reinterpret.
 */
#include "vesk/ast/bitcast_expression.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::BitcastExpression);

namespace vesk::ast {

BitcastExpression::BitcastExpression(ProgramID pid,
                                     NodeID nid,
                                     const Source& src,
                                     Type ty,
                                     const Expression* e)
    : Base(pid, nid, src), type(ty), expr(e) {
    // Both parts are required, so a missing one is reported when the node is made.
    VESK_NODE_ASSERT(type);
    VESK_NODE_ASSERT(expr);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, expr, program_id);
}

BitcastExpression::~BitcastExpression() = default;

const BitcastExpression* BitcastExpression::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto type_copy = ctx.Clone(type);
    // Kept in a local because C++ leaves the evaluation order of call arguments unspecified:
    // nested in Create, the type and the expression could take their ids in either order.
    auto* expr_copy = ctx.Clone(expr);
    return ctx.dst->Create<BitcastExpression>(source, type_copy, expr_copy);
}

}  // namespace vesk::ast
