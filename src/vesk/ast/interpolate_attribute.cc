/*
 * Implements the `@interpolate` attribute node, which holds a type expression and an optional
 * sampling expression. Clone copies both into the destination program and creates the new
 * attribute from the copies.
 */
#include "vesk/ast/interpolate_attribute.h"

#include "vesk/ast/expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::InterpolateAttribute);

namespace vesk::ast {

InterpolateAttribute::InterpolateAttribute(ProgramID pid,
                                           NodeID nid,
                                           const Source& src,
                                           const Expression* ty,
                                           const Expression* smpl)
    : Base(pid, nid, src), type(ty), sampling(smpl) {}

InterpolateAttribute::~InterpolateAttribute() = default;

const InterpolateAttribute* InterpolateAttribute::Clone(CloneContext& ctx) const {
    // Children first, so that they take smaller node ids than this node.
    auto* type_copy = ctx.Clone(type);
    // Sampling may be null when the attribute gives only a type, so code that reads this field has
    // to test it first.
    auto* sampling_copy = ctx.Clone(sampling);
    return ctx.dst->Create<InterpolateAttribute>(source, type_copy, sampling_copy);
}

std::string InterpolateAttribute::Name() const {
    return "interpolate";
}

}  // namespace vesk::ast
