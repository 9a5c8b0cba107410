#ifndef SRC_VESK_TYPE_DEPTH_MULTISAMPLED_TEXTURE_H_
#define SRC_VESK_TYPE_DEPTH_MULTISAMPLED_TEXTURE_H_

#include <string>

#include "vesk/type/texture.h"

namespace vesk::type {

/// DepthMultisampledTexture is the type texture_depth_multisampled_<dimension>.
class DepthMultisampledTexture final : public utils::Castable<DepthMultisampledTexture, Texture> {
  public:
    /// Constructor
    /// @param dim the dimension of the texture: 2d
    explicit DepthMultisampledTexture(TextureDimension dim);
    ~DepthMultisampledTexture() override;

    /// @param other the other node
    /// @returns true if `other` is a DepthMultisampledTexture of the same dimension
    bool Equals(const UniqueNode& other) const override;

    /// @returns "texture_depth_multisampled_" followed by the dimension
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the texture made in the destination type manager
    const DepthMultisampledTexture* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_DEPTH_MULTISAMPLED_TEXTURE_H_
