#ifndef SRC_VESK_TYPE_TEXTURE_H_
#define SRC_VESK_TYPE_TEXTURE_H_

#include "vesk/type/texture_dimension.h"
#include "vesk/type/type.h"

namespace vesk::type {

/// Texture is the base of every texture type. Textures have no size and no flags.
class Texture : public utils::Castable<Texture, Type> {
  public:
    ~Texture() override;

    /// @returns the dimension of the texture
    TextureDimension dim() const { return dim_; }

  protected:
    /// Constructor
    /// @param hash the unique hash of the subclass
    /// @param dim the dimension of the texture
    Texture(uint64_t hash, TextureDimension dim);

  private:
    const TextureDimension dim_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_TEXTURE_H_
