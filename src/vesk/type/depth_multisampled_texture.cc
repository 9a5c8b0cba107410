/*
 * Implements the multisampled depth texture type, identified by its class and dimension. The
 * dimension is handed to the Texture base and read back through dim() for comparing, naming and
 * cloning.
 */
#include "vesk/type/depth_multisampled_texture.h"

#include "vesk/type/manager.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::DepthMultisampledTexture);

namespace vesk::type {
namespace {

// Narrower than the rule for DepthTexture: kCube, for example, is accepted there but fails here.
bool IsValidDepthDimension(TextureDimension dim) {
    return dim == TextureDimension::k2d;
}

}  // namespace

DepthMultisampledTexture::DepthMultisampledTexture(TextureDimension dim)
    : Base(utils::HashOf(utils::TypeInfo::Of<DepthMultisampledTexture>().full_hash, dim), dim) {
    // The check runs in the body, after the base has been built with the dimension.
    VESK_ASSERT(Type, IsValidDepthDimension(dim));
}

DepthMultisampledTexture::~DepthMultisampledTexture() = default;

bool DepthMultisampledTexture::Equals(const UniqueNode& other) const {
    if (auto* o = other.As<DepthMultisampledTexture>()) {
        return o->dim() == dim();
    }
    return false;
}

std::string DepthMultisampledTexture::FriendlyName() const {
    utils::StringStream out;
    out << "texture_depth_multisampled_" << dim();
    return out.str();
}

const DepthMultisampledTexture* DepthMultisampledTexture::Clone(TypeCloneContext& ctx) const {
    return ctx.dst.ty->Get<DepthMultisampledTexture>(dim());
}

}  // namespace vesk::type
