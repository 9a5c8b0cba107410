// Copyright 2026 The vesk Authors
//
// The inspector's record of one resource that an entry point binds, and the mappings from the
// type model's texture properties to the record's enumerations.
#ifndef SRC_VESK_INSPECTOR_RESOURCE_BINDING_H_
#define SRC_VESK_INSPECTOR_RESOURCE_BINDING_H_

#include <cstdint>

// Forward declarations
namespace vesk::builtin {
enum class TexelFormat : int32_t;
}  // namespace vesk::builtin
namespace vesk::type {
enum class TextureDimension : int32_t;
class Type;
}  // namespace vesk::type

namespace vesk::inspector {

/// ResourceBinding describes one resource bound by an entry point. The fields that a kind of
/// resource does not use keep their defaults.
struct ResourceBinding {
    /// The kind of resource.
    enum class ResourceType : int32_t {
        kUniformBuffer = 0,
        kStorageBuffer = 1,
        kReadOnlyStorageBuffer = 2,
        kSampler = 3,
        kComparisonSampler = 4,
        kSampledTexture = 5,
        kMultisampledTexture = 6,
        kWriteOnlyStorageTexture = 7,
        kDepthTexture = 8,
        kDepthMultisampledTexture = 9,
        kExternalTexture = 10,
    };

    /// The dimension of a texture.
    enum class TextureDimension : int32_t {
        kNone = -1,
        k1d = 0,
        k2d = 1,
        k2dArray = 2,
        k3d = 3,
        kCube = 4,
        kCubeArray = 5,
    };

    /// The kind of the values a texture holds.
    enum class SampledKind : int32_t {
        kUnknown = -1,
        kFloat = 0,
        kUInt = 1,
        kSInt = 2,
    };

    /// The texel format of a storage texture.
    enum class TexelFormat : int32_t {
        kNone = -1,
        kBgra8Unorm = 0,
        kRgba8Unorm = 1,
        kRgba8Snorm = 2,
        kRgba8Uint = 3,
        kRgba8Sint = 4,
        kRgba16Uint = 5,
        kRgba16Sint = 6,
        kRgba16Float = 7,
        kR32Uint = 8,
        kR32Sint = 9,
        kR32Float = 10,
        kRg32Uint = 11,
        kRg32Sint = 12,
        kRg32Float = 13,
        kRgba32Uint = 14,
        kRgba32Sint = 15,
        kRgba32Float = 16,
    };

    /// The kind of resource
    ResourceType resource_type = ResourceType::kUniformBuffer;
    /// The bind group of the variable
    uint32_t group = 0;
    /// The binding number of the variable
    uint32_t binding = 0;
    /// Buffers: the byte size of the store type
    uint64_t size = 0;
    /// Buffers: the byte size without the trailing padding of a structure
    uint64_t size_without_padding = 0;
    /// Textures: the dimension
    TextureDimension dim = TextureDimension::kNone;
    /// Sampled, multisampled and storage textures: the kind of the texel values
    SampledKind sampled_kind = SampledKind::kUnknown;
    /// Storage textures: the texel format
    TexelFormat image_format = TexelFormat::kNone;
};

/// @returns the record's dimension for the type model's texture dimension `dim`; `kNone` for a
/// value out of range
ResourceBinding::TextureDimension TypeTextureDimensionToResourceBindingTextureDimension(
    type::TextureDimension dim);

/// @returns the kind of the values of type `type` (unwrapping one array, matrix or vector
/// level): `kFloat` for f32, `kUInt` for u32, `kSInt` for i32, `kUnknown` otherwise or for null
ResourceBinding::SampledKind BaseTypeToSampledKind(const type::Type* type);

/// @returns the record's texel format for the type model's texel format `format`; `kNone` for
/// undefined or a value out of range
ResourceBinding::TexelFormat TypeTexelFormatToResourceBindingTexelFormat(
    builtin::TexelFormat format);

}  // namespace vesk::inspector

#endif  // SRC_VESK_INSPECTOR_RESOURCE_BINDING_H_
