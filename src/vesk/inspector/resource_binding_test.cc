// Copyright 2026 The vesk Authors

#include "vesk/inspector/resource_binding.h"

#include "gtest/gtest.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/matrix.h"
#include "vesk/type/texture_dimension.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"

namespace vesk::inspector {
namespace {

using Format = ResourceBinding::TexelFormat;
using Kind = ResourceBinding::SampledKind;
using Dim = ResourceBinding::TextureDimension;

// Checks the defaults of ResourceBinding and the three mappings that fill its texture fields.
// Texel formats run through a parameterized suite, one input and expected output per row, while
// dimensions and sampled kinds use plain tests. Both enumeration mappings are also given numbers
// that name no enumerator, to pin down the fallback to kNone. The sampled kind test builds real
// types through a type manager, because that mapping inspects the type object itself.
TEST(InspectorResourceBindingTest, DefaultRecordHasNoTextureDetail) {
    const ResourceBinding b;
    // The unset markers are -1 because 0 is already a real value in these enumerations: a zeroed
    // record would claim k1d, kFloat and kBgra8Unorm.
    EXPECT_EQ(b.dim, Dim::kNone);
    EXPECT_EQ(b.sampled_kind, Kind::kUnknown);
    EXPECT_EQ(b.image_format, Format::kNone);
    EXPECT_EQ(b.size, 0u);
    EXPECT_EQ(b.size_without_padding, 0u);
}

// Each parameter pairs an input format with the record format expected for it, so a failure points
// at one row of the table.
class InspectorTexelFormatTest
    : public testing::TestWithParam<std::pair<builtin::TexelFormat, Format>> {};

TEST_P(InspectorTexelFormatTest, Maps) {
    EXPECT_EQ(TypeTexelFormatToResourceBindingTexelFormat(GetParam().first), GetParam().second);
}

// The rows cover kUndefined, the 17 formats that the record can name, and two numbers without a
// case, 18 and -3. The casts are well defined because the enumeration has a fixed int32_t
// underlying type. A format added to the mapping needs its own row here, since nothing derives the
// table from the switch.
INSTANTIATE_TEST_SUITE_P(
    Table,
    InspectorTexelFormatTest,
    testing::Values(std::make_pair(builtin::TexelFormat::kUndefined, Format::kNone),
                    std::make_pair(builtin::TexelFormat::kBgra8Unorm, Format::kBgra8Unorm),
                    std::make_pair(builtin::TexelFormat::kR32Float, Format::kR32Float),
                    std::make_pair(builtin::TexelFormat::kR32Sint, Format::kR32Sint),
                    std::make_pair(builtin::TexelFormat::kR32Uint, Format::kR32Uint),
                    std::make_pair(builtin::TexelFormat::kRg32Float, Format::kRg32Float),
                    std::make_pair(builtin::TexelFormat::kRg32Sint, Format::kRg32Sint),
                    std::make_pair(builtin::TexelFormat::kRg32Uint, Format::kRg32Uint),
                    std::make_pair(builtin::TexelFormat::kRgba16Float, Format::kRgba16Float),
                    std::make_pair(builtin::TexelFormat::kRgba16Sint, Format::kRgba16Sint),
                    std::make_pair(builtin::TexelFormat::kRgba16Uint, Format::kRgba16Uint),
                    std::make_pair(builtin::TexelFormat::kRgba32Float, Format::kRgba32Float),
                    std::make_pair(builtin::TexelFormat::kRgba32Sint, Format::kRgba32Sint),
                    std::make_pair(builtin::TexelFormat::kRgba32Uint, Format::kRgba32Uint),
                    std::make_pair(builtin::TexelFormat::kRgba8Sint, Format::kRgba8Sint),
                    std::make_pair(builtin::TexelFormat::kRgba8Snorm, Format::kRgba8Snorm),
                    std::make_pair(builtin::TexelFormat::kRgba8Uint, Format::kRgba8Uint),
                    std::make_pair(builtin::TexelFormat::kRgba8Unorm, Format::kRgba8Unorm),
                    std::make_pair(static_cast<builtin::TexelFormat>(18), Format::kNone),
                    std::make_pair(static_cast<builtin::TexelFormat>(-3), Format::kNone)));

// The samples are both ends of the accepted range and one value inside it. They also guard the
// numbering shared by the two enumerations, because the mapping is a plain cast: renumbering k2d
// on one side alone would fail here.
TEST(InspectorResourceBindingTest, TextureDimension) {
    EXPECT_EQ(TypeTextureDimensionToResourceBindingTextureDimension(type::TextureDimension::kNone),
              Dim::kNone);
    EXPECT_EQ(TypeTextureDimensionToResourceBindingTextureDimension(type::TextureDimension::k2d),
              Dim::k2d);
    EXPECT_EQ(
        TypeTextureDimensionToResourceBindingTextureDimension(type::TextureDimension::kCubeArray),
        Dim::kCubeArray);
    // 6 and -2 are the nearest numbers outside the accepted range of -1 to 5, so an off-by-one in
    // either bound shows up.
    EXPECT_EQ(TypeTextureDimensionToResourceBindingTextureDimension(
                  static_cast<type::TextureDimension>(6)),
              Dim::kNone);
    EXPECT_EQ(TypeTextureDimensionToResourceBindingTextureDimension(
                  static_cast<type::TextureDimension>(-2)),
              Dim::kNone);
}

// Covers null, bare scalars, one level of each wrapper, a nested wrapper, and scalars that have no
// sampled kind.
TEST(InspectorResourceBindingTest, SampledKindUnwrapsOneLevel) {
    type::Manager types;
    const type::Type* f32 = types.Get<type::F32>();
    const type::Type* u32 = types.Get<type::U32>();
    const type::Type* i32 = types.Get<type::I32>();
    const auto* vec3_f32 = types.Get<type::Vector>(f32, 3u);
    const auto* vec2_i32 = types.Get<type::Vector>(i32, 2u);
    // The matrix is built from its column vector type, yet kFloat is expected below. This depends
    // on the matrix reporting its scalar type, as a column vector left after the single unwrapping
    // would give kUnknown.
    const auto* mat2x3 = types.Get<type::Matrix>(vec3_f32, 2u);
    const auto* count = types.Get<type::ConstantArrayCount>(4u);
    const auto* arr_u32 = types.Get<type::Array>(u32, count, 4u, 16u, 4u, 4u);
    const auto* arr_vec = types.Get<type::Array>(vec2_i32, count, 8u, 32u, 8u, 8u);

    EXPECT_EQ(BaseTypeToSampledKind(nullptr), Kind::kUnknown);
    EXPECT_EQ(BaseTypeToSampledKind(f32), Kind::kFloat);
    EXPECT_EQ(BaseTypeToSampledKind(u32), Kind::kUInt);
    EXPECT_EQ(BaseTypeToSampledKind(i32), Kind::kSInt);
    EXPECT_EQ(BaseTypeToSampledKind(vec2_i32), Kind::kSInt);
    EXPECT_EQ(BaseTypeToSampledKind(mat2x3), Kind::kFloat);
    EXPECT_EQ(BaseTypeToSampledKind(arr_u32), Kind::kUInt);
    EXPECT_EQ(BaseTypeToSampledKind(arr_vec), Kind::kUnknown);  // one level only
    // f16 is a float type too, but only an exact f32 counts as kFloat.
    EXPECT_EQ(BaseTypeToSampledKind(types.Get<type::F16>()), Kind::kUnknown);
    EXPECT_EQ(BaseTypeToSampledKind(types.Get<type::Bool>()), Kind::kUnknown);
}

}  // namespace
}  // namespace vesk::inspector
