// Copyright 2026 The vesk Authors

#include "vesk/inspector/resource_binding.h"

#include "vesk/builtin/texel_format.h"
#include "vesk/type/array.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/texture_dimension.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"

namespace vesk::inspector {

// Maps texture properties of the type model onto the enumerations of ResourceBinding. The three
// functions share no state, and each reports an input it cannot map as kNone or kUnknown instead
// of failing. Dimensions convert by number: -1 to 5 carry over unchanged, which is right only
// while both enumerations number their dimensions alike, and 6 or -2 gives kNone. Texel formats
// are matched by enumerator, and value kinds by the exact scalar type left after at most one
// unwrapping step.
ResourceBinding::TextureDimension TypeTextureDimensionToResourceBindingTextureDimension(
    type::TextureDimension dim) {
    const auto value = static_cast<int32_t>(dim);
    if (value >= -1 && value <= 5) {
        return static_cast<ResourceBinding::TextureDimension>(value);
    }
    return ResourceBinding::TextureDimension::kNone;
}

ResourceBinding::SampledKind BaseTypeToSampledKind(const type::Type* type) {
    if (type == nullptr) {
        return ResourceBinding::SampledKind::kUnknown;
    }
    // A single else-if chain removes at most one level: an array of u32 becomes u32, but an array
    // of vec2 of i32 becomes the vector and ends as kUnknown. Arrays and matrices must match
    // exactly, so a type derived from either is not unwrapped by these branches.
    if (auto* arr = type->As<type::Array>(); arr && IsExactly<type::Array>(type)) {
        type = arr->ElemType();
    } else if (auto* mat = type->As<type::Matrix>(); mat && IsExactly<type::Matrix>(type)) {
        // This is the scalar and not the column vector, so a matrix of f32 gives kFloat in one
        // step.
        type = mat->type();
    } else if (auto* vec = type->As<type::Vector>()) {
        type = vec->type();
    }
    if (IsExactly<type::F32>(type)) {
        return ResourceBinding::SampledKind::kFloat;
    }
    if (IsExactly<type::U32>(type)) {
        return ResourceBinding::SampledKind::kUInt;
    }
    if (IsExactly<type::I32>(type)) {
        return ResourceBinding::SampledKind::kSInt;
    }
    return ResourceBinding::SampledKind::kUnknown;
}

ResourceBinding::TexelFormat TypeTexelFormatToResourceBindingTexelFormat(
    builtin::TexelFormat format) {
    using Out = ResourceBinding::TexelFormat;
    // With no default label, compilers can warn when an enumerator lacks a case. A number outside
    // the enumeration matches no case and reaches the kNone below.
    switch (format) {
        case builtin::TexelFormat::kBgra8Unorm:
            return Out::kBgra8Unorm;
        case builtin::TexelFormat::kR32Float:
            return Out::kR32Float;
        case builtin::TexelFormat::kR32Sint:
            return Out::kR32Sint;
        case builtin::TexelFormat::kR32Uint:
            return Out::kR32Uint;
        case builtin::TexelFormat::kRg32Float:
            return Out::kRg32Float;
        case builtin::TexelFormat::kRg32Sint:
            return Out::kRg32Sint;
        case builtin::TexelFormat::kRg32Uint:
            return Out::kRg32Uint;
        case builtin::TexelFormat::kRgba16Float:
            return Out::kRgba16Float;
        case builtin::TexelFormat::kRgba16Sint:
            return Out::kRgba16Sint;
        case builtin::TexelFormat::kRgba16Uint:
            return Out::kRgba16Uint;
        case builtin::TexelFormat::kRgba32Float:
            return Out::kRgba32Float;
        case builtin::TexelFormat::kRgba32Sint:
            return Out::kRgba32Sint;
        case builtin::TexelFormat::kRgba32Uint:
            return Out::kRgba32Uint;
        case builtin::TexelFormat::kRgba8Sint:
            return Out::kRgba8Sint;
        case builtin::TexelFormat::kRgba8Snorm:
            return Out::kRgba8Snorm;
        case builtin::TexelFormat::kRgba8Uint:
            return Out::kRgba8Uint;
        case builtin::TexelFormat::kRgba8Unorm:
            return Out::kRgba8Unorm;
        case builtin::TexelFormat::kUndefined:
            break;
    }
    return Out::kNone;
}

}  // namespace vesk::inspector
