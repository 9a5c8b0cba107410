/*
 * Builds and clones a break statement, a node with no children, so its source is all that Clone
 * hands to Create.
 */
#include "vesk/ast/break_statement.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::BreakStatement);

namespace vesk::ast {

BreakStatement::BreakStatement(ProgramID pid, NodeID nid, const Source& src)
    : Base(pid, nid, src) {}

BreakStatement::~BreakStatement() = default;

const BreakStatement* BreakStatement::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<BreakStatement>(source);
}

}  // namespace vesk::ast
