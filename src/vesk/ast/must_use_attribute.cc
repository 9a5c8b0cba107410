/*
 * Implements a marker attribute: it adds no fields to its base class, so its class and fixed name
 * are all it says.
 */
#include "vesk/ast/must_use_attribute.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::MustUseAttribute);

namespace vesk::ast {

MustUseAttribute::MustUseAttribute(ProgramID pid, NodeID nid, const Source& src)
    : Base(pid, nid, src) {}

MustUseAttribute::~MustUseAttribute() = default;

const MustUseAttribute* MustUseAttribute::Clone(CloneContext& ctx) const {
    // The source is the only thing to hand over, as there are no children to clone.
    return ctx.dst->Create<MustUseAttribute>(source);
}

std::string MustUseAttribute::Name() const {
    return "must_use";
}

}  // namespace vesk::ast
