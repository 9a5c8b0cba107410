/*
 * Implements the sampled texture type, which is identified by dimension and sampled type. Hash and
 * equality use the same pair and must change together.
 */
#include "vesk/type/sampled_texture.h"

#include "vesk/type/manager.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::SampledTexture);

namespace vesk::type {

SampledTexture::SampledTexture(TextureDimension dim, const Type* type)
    : Base(utils::HashOf(utils::TypeInfo::Of<SampledTexture>().full_hash, dim, type), dim),
      type_(type) {
    VESK_ASSERT(Type, type_);
}

SampledTexture::~SampledTexture() = default;

bool SampledTexture::Equals(const UniqueNode& other) const {
    if (auto* o = other.As<SampledTexture>()) {
        // This is an address comparison: structurally alike sampled types held as separate objects
        // make the textures unequal.
        return o->dim() == dim() && o->type_ == type_;
    }
    return false;
}

std::string SampledTexture::FriendlyName() const {
    utils::StringStream out;
    out << "texture_" << dim() << "<" << type_->FriendlyName() << ">";
    return out.str();
}

const SampledTexture* SampledTexture::Clone(TypeCloneContext& ctx) const {
    // Clone the sampled type first, so that the result refers to the destination's type and not
    // the source's.
    auto* type = type_->Clone(ctx);
    return ctx.dst.ty->Get<SampledTexture>(dim(), type);
}

}  // namespace vesk::type
