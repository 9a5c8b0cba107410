#ifndef SRC_VESK_TYPE_STORAGE_TEXTURE_H_
#define SRC_VESK_TYPE_STORAGE_TEXTURE_H_

#include <string>

#include "vesk/builtin/access.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/type/texture.h"

// Forward declarations
namespace vesk::type {
class Manager;
}  // namespace vesk::type

namespace vesk::type {

/// StorageTexture is the type texture_storage_<dimension><format, access>.
class StorageTexture final : public utils::Castable<StorageTexture, Texture> {
  public:
    /// Constructor
    /// @param dim the dimension of the texture
    /// @param format the texel format of the texture
    /// @param access the access of the texture
    /// @param subtype the element type, as given by SubtypeFor(format)
    StorageTexture(TextureDimension dim,
                   builtin::TexelFormat format,
                   builtin::Access access,
                   const Type* subtype);
    ~StorageTexture() override;

    /// @param other the other node
    /// @returns true if `other` is a StorageTexture of the same dimension, texel format and
    /// access (the element type follows from the format and is not compared)
    bool Equals(const UniqueNode& other) const override;

    /// @returns the name, for example "texture_storage_2d<rgba8unorm, write>"
    std::string FriendlyName() const override;

    /// @param ctx the clone context
    /// @returns the texture made in the destination type manager
    const StorageTexture* Clone(TypeCloneContext& ctx) const override;

    /// @returns the element type
    const Type* type() const { return subtype_; }

    /// @returns the texel format
    builtin::TexelFormat texel_format() const { return texel_format_; }

    /// @returns the access
    builtin::Access access() const { return access_; }

    /// @param format the texel format
    /// @param type_mgr the type manager that makes the element type
    /// @returns the element type of a storage texture of the format: f32, i32 or u32, or null
    /// for an undefined or unknown format
    static const Type* SubtypeFor(builtin::TexelFormat format, Manager& type_mgr);

  private:
    const builtin::TexelFormat texel_format_;
    const builtin::Access access_;
    const Type* const subtype_;
};

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_STORAGE_TEXTURE_H_
