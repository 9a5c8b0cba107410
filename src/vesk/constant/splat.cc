/*
 * Implements constants that store one element and a repeat count instead of a list.
 */
#include "vesk/constant/splat.h"

#include "vesk/constant/clone_context.h"
#include "vesk/type/type.h"
#include "vesk/utils/hash.h"

VESK_INSTANTIATE_TYPEINFO(vesk::constant::Splat);

namespace vesk::constant {

Splat::Splat(const type::Type* t, const Value* e, size_t n) : type(t), element(e), count(n) {}

Splat::~Splat() = default;

uint64_t Splat::Hash() const {
    // The count is widened to 64 bits so that its hash does not depend on the width of size_t.
    return utils::HashOf(type, element->Hash(), static_cast<uint64_t>(count));
}

const Value* Splat::Clone(ConstantCloneContext& ctx) const {
    auto* ty = type->Clone(ctx.type_ctx);
    auto* el = element->Clone(ctx);
    return ctx.dst->Create<Splat>(ty, el, count);
}

}  // namespace vesk::constant
