/*
 * Implements an attribute node that carries a plain integer, so Clone() copies the number along
 * with the source and has no child node to clone first.
 */
#include "vesk/ast/stride_attribute.h"

#include "vesk/clone_context.h"
#include "vesk/program_builder.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ast::StrideAttribute);

namespace vesk::ast {

StrideAttribute::StrideAttribute(ProgramID pid, NodeID nid, const Source& src, uint32_t s)
    : Base(pid, nid, src), stride(s) {}

StrideAttribute::~StrideAttribute() = default;

const StrideAttribute* StrideAttribute::Clone(CloneContext& ctx) const {
    return ctx.dst->Create<StrideAttribute>(source, stride);
}

std::string StrideAttribute::Name() const {
    return "stride";
}

}  // namespace vesk::ast
