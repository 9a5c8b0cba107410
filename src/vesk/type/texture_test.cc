/*
 * Checks the texture and sampler types: the helpers for dimensions, the printed names, the
 * uniqueness of types within a manager, the assertions made by constructors, and the subtype
 * chosen for a storage format. Two tests are driven by tables whose last row is an out-of-range
 * enumeration value. Where a constructor is expected to object, an IceRecorder collects the
 * assertion messages, so it has to exist before the object is constructed.
 */
#include <string>

#include "gtest/gtest.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/type_test_support.h"
#include "vesk/type/u32.h"

namespace vesk::type {
namespace {

using Dim = TextureDimension;

TEST(TypeTextureTest, Dimensions) {
    struct Case {
        Dim dim;
        const char* name;
        uint32_t axes;
        bool is_array;
        bool valid_depth;
        bool valid_depth_multisampled;
    };
    // The last row is the first value past the enumeration: kNone is -1, so k1d is 0 and
    // kCubeArray is 5. It must print nothing, have no axes and be refused by both depth classes.
    const Case cases[] = {
        {Dim::kNone, "None", 0, false, false, false},
        {Dim::k1d, "1d", 1, false, false, false},
        {Dim::k2d, "2d", 2, false, true, true},
        {Dim::k2dArray, "2d_array", 2, true, true, false},
        {Dim::k3d, "3d", 3, false, false, false},
        {Dim::kCube, "cube", 3, false, true, false},
        {Dim::kCubeArray, "cube_array", 3, true, true, false},
        {static_cast<Dim>(6), "", 0, false, false, false},
    };
    // Both depth classes report the same text although they accept different dimensions: 2d_array
    // is valid for DepthTexture but not for DepthMultisampledTexture.
    const std::string kDepthCheck = "VESK_ASSERT(Type, IsValidDepthDimension(dim))";
    test::IceRecorder ice;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        utils::StringStream out;
        out << c.dim;
        EXPECT_EQ(out.str(), c.name);
        EXPECT_EQ(NumCoordinateAxes(c.dim), c.axes);
        EXPECT_EQ(IsTextureArray(c.dim), c.is_array);

        // Drops what the previous construction recorded, so that the count below belongs to this
        // one object.
        ice.Clear();
        DepthTexture depth(c.dim);
        EXPECT_EQ(ice.messages().size(), c.valid_depth ? 0u : 1u);
        // The size check above does not stop the test when it fails, so the list may be empty here
        // and must be tested before it is indexed.
        if (!c.valid_depth && !ice.messages().empty()) {
            EXPECT_EQ(ice.messages()[0], kDepthCheck);
        }
        ice.Clear();
        DepthMultisampledTexture ms(c.dim);
        EXPECT_EQ(ice.messages().size(), c.valid_depth_multisampled ? 0u : 1u);
        if (!c.valid_depth_multisampled && !ice.messages().empty()) {
            EXPECT_EQ(ice.messages()[0], kDepthCheck);
        }
    }
}

TEST(TypeTextureTest, SamplerKindPrinter) {
    utils::StringStream out;
    // The last value, 2, matches no kind and writes nothing, so the expected text ends with the
    // separator.
    out << SamplerKind::kSampler << "|" << SamplerKind::kComparisonSampler << "|"
        << static_cast<SamplerKind>(2);
    EXPECT_EQ(out.str(), "sampler|comparison_sampler|");
}

TEST(TypeTextureTest, Identity) {
    Manager ty;
    auto* f32 = ty.Get<F32>();
    auto* i32 = ty.Get<I32>();
    // Pointers are compared, not contents: a change of the sampled type or of the dimension must
    // yield another node, and equal arguments must yield the same one.
    EXPECT_NE(ty.Get<SampledTexture>(Dim::k2d, f32), ty.Get<SampledTexture>(Dim::k2d, i32));
    EXPECT_NE(ty.Get<SampledTexture>(Dim::k2d, f32), ty.Get<SampledTexture>(Dim::k3d, f32));
    EXPECT_EQ(ty.Get<SampledTexture>(Dim::k2d, f32), ty.Get<SampledTexture>(Dim::k2d, f32));
    // Equal fields in two classes are still two types.
    const Type* sampled = ty.Get<SampledTexture>(Dim::k2d, f32);
    const Type* multisampled = ty.Get<MultisampledTexture>(Dim::k2d, f32);
    EXPECT_NE(sampled, multisampled);
    // Equals() is asked directly as well, because differing pointers alone would not show that the
    // class takes part in the comparison.
    EXPECT_FALSE(sampled->Equals(*multisampled));
    // Held as base pointers, because pointers to two unrelated derived classes cannot be compared
    // with each other.
    const Type* depth = ty.Get<DepthTexture>(Dim::k2d);
    const Type* depth_ms = ty.Get<DepthMultisampledTexture>(Dim::k2d);
    EXPECT_NE(depth, depth_ms);
    EXPECT_EQ(ty.Get<ExternalTexture>(), ty.Get<ExternalTexture>());
    EXPECT_EQ(ty.Get<ExternalTexture>()->dim(), Dim::k2d);
    EXPECT_NE(ty.Get<Sampler>(SamplerKind::kSampler),
              ty.Get<Sampler>(SamplerKind::kComparisonSampler));
    EXPECT_TRUE(ty.Get<Sampler>(SamplerKind::kComparisonSampler)->IsComparison());
}

TEST(TypeTextureTest, SampledTypeIsRequired) {
    test::IceRecorder ice;
    // The objects are built directly, without a manager, and each constructor adds one message.
    // The two texts are identical because both classes name the checked field `type_`.
    SampledTexture s(Dim::k2d, nullptr);
    MultisampledTexture ms(Dim::k2d, nullptr);
    EXPECT_EQ(ice.messages(),
              (std::vector<std::string>{"VESK_ASSERT(Type, type_)", "VESK_ASSERT(Type, type_)"}));
}

TEST(TypeTextureTest, StorageTextureSubtype) {
    using F = builtin::TexelFormat;
    Manager ty;
    struct Case {
        F format;
        const Type* subtype;
    };
    // The expected types come from the same manager that is passed to SubtypeFor(), which is what
    // makes the pointer comparison valid. Normalized formats (Unorm and Snorm) map to f32, and the
    // undefined format and the out-of-range value map to null.
    const Case cases[] = {
        {F::kUndefined, nullptr},         {F::kBgra8Unorm, ty.Get<F32>()},
        {F::kR32Float, ty.Get<F32>()},    {F::kR32Sint, ty.Get<I32>()},
        {F::kR32Uint, ty.Get<U32>()},     {F::kRg32Float, ty.Get<F32>()},
        {F::kRg32Sint, ty.Get<I32>()},    {F::kRg32Uint, ty.Get<U32>()},
        {F::kRgba16Float, ty.Get<F32>()}, {F::kRgba16Sint, ty.Get<I32>()},
        {F::kRgba16Uint, ty.Get<U32>()},  {F::kRgba32Float, ty.Get<F32>()},
        {F::kRgba32Sint, ty.Get<I32>()},  {F::kRgba32Uint, ty.Get<U32>()},
        {F::kRgba8Sint, ty.Get<I32>()},   {F::kRgba8Snorm, ty.Get<F32>()},
        {F::kRgba8Uint, ty.Get<U32>()},   {F::kRgba8Unorm, ty.Get<F32>()},
        {static_cast<F>(18), nullptr},
    };
    for (auto& c : cases) {
        // The format is printed as a number on failure, which also identifies the row that has no
        // enumerator.
        EXPECT_EQ(StorageTexture::SubtypeFor(c.format, ty), c.subtype)
            << static_cast<int>(c.format);
    }
}

}  // namespace
}  // namespace vesk::type
