/*
 * Builds and copies the `discard` node, which has no children: Clone() hands over only the source,
 * and the destination program supplies the new ids.
 */
#include "vesk/ast/discard_statement.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::DiscardStatement);

namespace vesk::ast {

DiscardStatement::DiscardStatement(ProgramID pid, NodeID nid, const Source& src)
    : Base(pid, nid, src) {}

DiscardStatement::~DiscardStatement() = default;

const DiscardStatement* DiscardStatement::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<DiscardStatement>(source);
}

}  // namespace vesk::ast
