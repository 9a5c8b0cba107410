/*
 * Defines the common base of the texture types, which stores the dimension and passes an empty
 * flag set on to Type.
 */
#include "vesk/type/texture.h"

VESK_INSTANTIATE_TYPEINFO(vesk::type::Texture);

namespace vesk::type {

Texture::Texture(uint64_t hash, TextureDimension dim) : Base(hash, type::Flags{}), dim_(dim) {}

Texture::~Texture() = default;

}  // namespace vesk::type
