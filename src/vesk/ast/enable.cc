/*
 * Holds the extensions named by one `enable` directive, copies them with the node and answers
 * whether a given one is among them.
 */
#include "vesk/ast/enable.h"

#include <utility>

#include "vesk/ast/extension.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Enable);

namespace vesk::ast {

Enable::Enable(ProgramID pid,
               NodeID nid,
               const Source& src,
               utils::VectorRef<const Extension*> exts)
    : Base(pid, nid, src), extensions(std::move(exts)) {}

Enable::~Enable() = default;

const Enable* Enable::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto extensions_copy = ctx.Clone(extensions);
    return ctx.dst->Create<Enable>(source, std::move(extensions_copy));
}

bool Enable::HasExtension(builtin::Extension ext) const {
    for (auto* e : extensions) {
        // Null entries are skipped, not treated as a match. The search stops at the first hit, and
        // an empty list gives false.
        if (e && e->name == ext) {
            return true;
        }
    }
    return false;
}

}  // namespace vesk::ast
