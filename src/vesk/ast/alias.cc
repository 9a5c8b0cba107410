#include "vesk/ast/alias.h"

#include "vesk/ast/identifier.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_id.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::Alias);

namespace vesk::ast {

Alias::Alias(ProgramID pid, NodeID nid, const Source& src, const Identifier* n, Type subtype)
    : Base(pid, nid, src, n), type(subtype) {
    VESK_NODE_ASSERT(type);
}

Alias::~Alias() = default;

const Alias* Alias::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* name_copy = ctx.Clone(name);
    auto type_copy = ctx.Clone(type);
    return ctx.dst->Create<Alias>(source, name_copy, type_copy);
}

}  // namespace vesk::ast
