/*
 * Wraps a call expression so that it can stand as a statement, and clones the pair.
 */
#include "vesk/ast/call_statement.h"

#include "vesk/ast/call_expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::CallStatement);

namespace vesk::ast {

CallStatement::CallStatement(ProgramID pid,
                             NodeID nid,
                             const Source& src,
                             const CallExpression* call)
    : Base(pid, nid, src), expr(call) {
    // The wrapped call is mandatory, as the node holds nothing else to run.
    VESK_NODE_ASSERT(expr);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, expr, program_id);
}

CallStatement::~CallStatement() = default;

const CallStatement* CallStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* expr_copy = ctx.Clone(expr);
    // The call's copy already exists in ctx.dst here, so the new statement passes the
    // constructor's program id check.
    return ctx.dst->Create<CallStatement>(source, expr_copy);
}

}  // namespace vesk::ast
