#ifndef SRC_VESK_TYPE_EXTERNAL_TEXTURE_H_
#define SRC_VESK_TYPE_EXTERNAL_TEXTURE_H_

#include <string>

#include "vesk/type/texture.h"

namespace vesk::type {

/// ExternalTexture is the type texture_external, always of dimension 2d.
class ExternalTexture final : public utils::Castable<ExternalTexture, Texture> {
  public:
    ExternalTexture();
    ~ExternalTexture() override;

    /// @param other the other node
    /// @returns true if `other` is an ExternalTexture
    bool Equals(const UniqueNode& other) const override;

    /// @returns "texture_external"
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the external texture of the destination type manager
    const ExternalTexture* Clone(TypeCloneContext& ctx) const override;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_EXTERNAL_TEXTURE_H_
