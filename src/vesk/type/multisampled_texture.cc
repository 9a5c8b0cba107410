/*
 * Implements the multisampled texture type, whose identity is its dimension and sampled type. The
 * constructor hashes the same two values that Equals compares, so equal textures get equal hashes.
 */
#include "vesk/type/multisampled_texture.h"

#include "vesk/type/manager.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::MultisampledTexture);

namespace vesk::type {

MultisampledTexture::MultisampledTexture(TextureDimension dim, const Type* type)
    : Base(utils::HashOf(utils::TypeInfo::Of<MultisampledTexture>().full_hash, dim, type), dim),
      type_(type) {
    VESK_ASSERT(Type, type_);
}

MultisampledTexture::~MultisampledTexture() = default;

bool MultisampledTexture::Equals(const UniqueNode& other) const {
    if (auto* o = other.As<MultisampledTexture>()) {
        // The sampled type is compared by address, so two textures match only when they share the
        // same type object.
        return o->dim() == dim() && o->type_ == type_;
    }
    return false;
}

std::string MultisampledTexture::FriendlyName() const {
    utils::StringStream out;
    out << "texture_multisampled_" << dim() << "<" << type_->FriendlyName() << ">";
    return out.str();
}

const MultisampledTexture* MultisampledTexture::Clone(TypeCloneContext& ctx) const {
    // The sampled type is cloned first because the new texture must point to a type of the
    // destination.
    auto* type = type_->Clone(ctx);
    return ctx.dst.ty->Get<MultisampledTexture>(dim(), type);
}

}  // namespace vesk::type
