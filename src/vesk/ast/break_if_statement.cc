/*
 * Builds and clones a break-if node, which must have a condition from its own program.
 */
#include "vesk/ast/break_if_statement.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::BreakIfStatement);

namespace vesk::ast {

BreakIfStatement::BreakIfStatement(ProgramID pid,
                                   NodeID nid,
                                   const Source& src,
                                   const Expression* cond)
    : Base(pid, nid, src), condition(cond) {
    // Base has stored program_id by now, so the condition can be compared with it.
    VESK_NODE_ASSERT(condition);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, condition, program_id);
}

// The header marks this class as destroyed without its destructor, so a new member that owns
// memory would leak unless that marker is changed too.
BreakIfStatement::~BreakIfStatement() = default;

const BreakIfStatement* BreakIfStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* condition_copy = ctx.Clone(condition);
    return ctx.dst->Create<BreakIfStatement>(source, condition_copy);
}

}  // namespace vesk::ast
