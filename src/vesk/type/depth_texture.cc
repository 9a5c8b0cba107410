/*
 * Implements the depth texture type, identified by its class and dimension; the hash mixes both,
 * and Clone needs only the dimension to request the same texture from the destination manager.
 */
#include "vesk/type/depth_texture.h"

#include "vesk/type/manager.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::DepthTexture);

namespace vesk::type {
namespace {

// Plain and array forms of 2d and cube pass; k3d, for example, does not.
bool IsValidDepthDimension(TextureDimension dim) {
    return dim == TextureDimension::k2d || dim == TextureDimension::k2dArray ||
           dim == TextureDimension::kCube || dim == TextureDimension::kCubeArray;
}

}  // namespace

DepthTexture::DepthTexture(TextureDimension dim)
    : Base(utils::HashOf(utils::TypeInfo::Of<DepthTexture>().full_hash, dim), dim) {
    VESK_ASSERT(Type, IsValidDepthDimension(dim));
}

DepthTexture::~DepthTexture() = default;

bool DepthTexture::Equals(const UniqueNode& other) const {
    // The cast gives null for another class, so a DepthMultisampledTexture of the same dimension
    // is not equal.
    if (auto* o = other.As<DepthTexture>()) {
        return o->dim() == dim();
    }
    return false;
}

std::string DepthTexture::FriendlyName() const {
    utils::StringStream out;
    out << "texture_depth_" << dim();
    return out.str();
}

const DepthTexture* DepthTexture::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<DepthTexture>(dim());
}

}  // namespace vesk::type
