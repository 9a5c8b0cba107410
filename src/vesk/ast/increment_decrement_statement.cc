/*
 * Implements the node for `lhs++;` and `lhs--;`, one class with a flag choosing between them.
 * Clone copies the operand into the destination program and carries the flag over as it is.
 */
#include "vesk/ast/increment_decrement_statement.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::IncrementDecrementStatement);

namespace vesk::ast {

IncrementDecrementStatement::IncrementDecrementStatement(ProgramID pid,
                                                         NodeID nid,
                                                         const Source& src,
                                                         const Expression* lhs,
                                                         bool inc)
    : Base(pid, nid, src), lhs(lhs), increment(inc) {
    // Inside this body `lhs` names the parameter, which hides the field of the same name; both
    // hold the same pointer.
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, lhs, program_id);
}

IncrementDecrementStatement::~IncrementDecrementStatement() = default;

const IncrementDecrementStatement* IncrementDecrementStatement::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* lhs_copy = ctx.Clone(lhs);
    // For `i--` increment is false, and the clone gets false too.
    return ctx.dst->Create<IncrementDecrementStatement>(source, lhs_copy, increment);
}

}  // namespace vesk::ast
