/*
 * Implements the external texture type, which takes no arguments: the dimension given to the
 * Texture base is fixed, so the class hash is the whole identity and Equals checks only the class.
 */
#include "vesk/type/external_texture.h"

#include "vesk/type/manager.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::ExternalTexture);

namespace vesk::type {

ExternalTexture::ExternalTexture()
    : Base(utils::TypeInfo::Of<ExternalTexture>().full_hash, TextureDimension::k2d) {}

ExternalTexture::~ExternalTexture() = default;

bool ExternalTexture::Equals(const UniqueNode& other) const {
    return other.Is<ExternalTexture>();
}

std::string ExternalTexture::FriendlyName() const {
    return "texture_external";
}

const ExternalTexture* ExternalTexture::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<ExternalTexture>();
}

}  // namespace vesk::type
