/*
 * Implements the AST node for one enabled extension; it has no child nodes, so a clone needs just
 * the source and the extension value.
 */
#include "vesk/ast/extension.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Extension);

namespace vesk::ast {

Extension::Extension(ProgramID pid, NodeID nid, const Source& src, builtin::Extension ext)
    : Base(pid, nid, src), name(ext) {}

Extension::~Extension() = default;

const Extension* Extension::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<Extension>(source, name);
}

}  // namespace vesk::ast
