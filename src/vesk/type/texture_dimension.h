#ifndef SRC_VESK_TYPE_TEXTURE_DIMENSION_H_
#define SRC_VESK_TYPE_TEXTURE_DIMENSION_H_

#include <cstdint>

#include "vesk/utils/string_stream.h"

namespace vesk::type {

/// The dimensionality of a texture
enum class TextureDimension : int32_t {
    /// Invalid texture
    kNone = -1,
    /// 1 dimensional texture
    k1d,
    /// 2 dimensional texture
    k2d,
    /// 2 dimensional array texture
    k2dArray,
    /// 3 dimensional texture
    k3d,
    /// cube texture
    kCube,
    /// cube array texture
    kCubeArray,
};

/// Writes the name of the dimension ("None", "1d", "2d", "2d_array", "3d", "cube" or
/// "cube_array"); any other value writes nothing.
/// @param out the stream to write to
/// @param dim the dimension
/// @returns `out`
utils::StringStream& operator<<(utils::StringStream& out, TextureDimension dim);

/// @param dim the dimension
/// @returns true for 2d_array and cube_array
bool IsTextureArray(TextureDimension dim);

/// @param dim the dimension
/// @returns the number of coordinate axes of a texture of that dimension (0 for none or an
/// unknown value)
uint32_t NumCoordinateAxes(TextureDimension dim);

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_TEXTURE_DIMENSION_H_
