/*
 * Implements the `@invariant` attribute node, which has no arguments.
 */
#include "vesk/ast/invariant_attribute.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::InvariantAttribute);

namespace vesk::ast {

InvariantAttribute::InvariantAttribute(ProgramID pid, NodeID nid, const Source& src)
    : Base(pid, nid, src) {}

InvariantAttribute::~InvariantAttribute() = default;

// With no children or fields of its own to carry over, the clone needs only the source location.
const InvariantAttribute* InvariantAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<InvariantAttribute>(source);
}

std::string InvariantAttribute::Name() const {
    return "invariant";
}

}  // namespace vesk::ast
