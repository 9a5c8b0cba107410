#ifndef SRC_VESK_TYPE_SAMPLED_TEXTURE_H_
#define SRC_VESK_TYPE_SAMPLED_TEXTURE_H_

#include <string>

#include "vesk/type/texture.h"

namespace vesk::type {

/// SampledTexture is the type texture_<dimension><T>.
class SampledTexture final : public utils::Castable<SampledTexture, Texture> {
  public:
    /// Constructor
    /// @param dim the dimension of the texture
    /// @param type the sampled type
    SampledTexture(TextureDimension dim, const Type* type);
    ~SampledTexture() override;

    /// @param other the other node
    /// @returns true if `other` is a SampledTexture of the same dimension and sampled type
    bool Equals(const UniqueNode& other) const override;

    /// @returns the name, for example "texture_2d<f32>"
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the texture made in the destination type manager
    const SampledTexture* Clone(TypeCloneContext& ctx) const override;

    /// @returns the sampled type
    const Type* type() const { return type_; }

  private:
    const Type* const type_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_SAMPLED_TEXTURE_H_
