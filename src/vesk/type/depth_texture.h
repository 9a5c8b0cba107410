#ifndef SRC_VESK_TYPE_DEPTH_TEXTURE_H_
#define SRC_VESK_TYPE_DEPTH_TEXTURE_H_

#include <string>

#include "vesk/type/texture.h"

namespace vesk::type {

/// DepthTexture is the type texture_depth_<dimension>.
class DepthTexture final : public utils::Castable<DepthTexture, Texture> {
  public:
    /// Constructor
    /// @param dim the dimension of the texture: 2d, 2d_array, cube or cube_array
    explicit DepthTexture(TextureDimension dim);
    ~DepthTexture() override;

    /// @param other the other node
    /// @returns true if `other` is a DepthTexture of the same dimension
    bool Equals(const UniqueNode& other) const override;

    /// @returns "texture_depth_" followed by the dimension
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the texture made in the destination type manager
    const DepthTexture* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_DEPTH_TEXTURE_H_
