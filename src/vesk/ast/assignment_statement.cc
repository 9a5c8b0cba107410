/*
 * Builds and clones assignment nodes. The constructor stores both sides and then asserts on each
 * in turn; cloning copies the sides through the context before it creates the new node in the
 * destination.
 */
#include "vesk/ast/assignment_statement.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::AssignmentStatement);

namespace vesk::ast {

AssignmentStatement::AssignmentStatement(ProgramID pid,
                                         NodeID nid,
                                         const Source& src,
                                         const Expression* lhs,
                                         const Expression* rhs)
    : Base(pid, nid, src), lhs(lhs), rhs(rhs) {
    // Here the parameters hide the members of the same name; both hold the same pointers.
    VESK_NODE_ASSERT(lhs);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, lhs, program_id);
    VESK_NODE_ASSERT(rhs);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, rhs, program_id);
}

AssignmentStatement::~AssignmentStatement() = default;

const AssignmentStatement* AssignmentStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* lhs_copy = ctx.Clone(lhs);
    // A separate local fixes the order: as arguments of one call, the two clones could run in
    // either order.
    auto* rhs_copy = ctx.Clone(rhs);
    return ctx.dst->Create<AssignmentStatement>(source, lhs_copy, rhs_copy);
}

}  // namespace vesk::ast
