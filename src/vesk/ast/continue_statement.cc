/*
 * Builds and copies the `continue` node, which has no children: Clone() hands over only the
 * source, and the destination program supplies the new ids.
 */
#include "vesk/ast/continue_statement.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::ContinueStatement);

namespace vesk::ast {

ContinueStatement::ContinueStatement(ProgramID pid, NodeID nid, const Source& src)
    : Base(pid, nid, src) {}

ContinueStatement::~ContinueStatement() = default;

const ContinueStatement* ContinueStatement::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<ContinueStatement>(source);
}

}  // namespace vesk::ast
