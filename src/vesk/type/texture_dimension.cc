/*
 * Maps a texture dimension to its printed name, to whether it is an array, and to its number of
 * coordinate axes.
 */
#include "vesk/type/texture_dimension.h"

namespace vesk::type {

utils::StringStream& operator<<(utils::StringStream& out, TextureDimension dim) {
    // There is no default case, so a value outside the enumeration matches nothing and the stream
    // is returned unchanged.
    switch (dim) {
        case TextureDimension::kNone:
            out << "None";
            break;
        case TextureDimension::k1d:
            out << "1d";
            break;
        case TextureDimension::k2d:
            out << "2d";
            break;
        case TextureDimension::k2dArray:
            out << "2d_array";
            break;
        case TextureDimension::k3d:
            out << "3d";
            break;
        case TextureDimension::kCube:
            out << "cube";
            break;
        case TextureDimension::kCubeArray:
            out << "cube_array";
            break;
    }
    return out;
}

bool IsTextureArray(TextureDimension dim) {
    return dim == TextureDimension::k2dArray || dim == TextureDimension::kCubeArray;
}

uint32_t NumCoordinateAxes(TextureDimension dim) {
    switch (dim) {
        case TextureDimension::k1d:
            return 1;
        case TextureDimension::k2d:
        case TextureDimension::k2dArray:
            return 2;
        // The array layer is not counted as an axis, so cube_array gives 3 like cube, just as
        // 2d_array gives 2 like 2d. A cube counts 3 because it is addressed by a direction vector.
        case TextureDimension::k3d:
        case TextureDimension::kCube:
        case TextureDimension::kCubeArray:
            return 3;
        case TextureDimension::kNone:
            break;
    }
    return 0;
}

}  // namespace vesk::type
