// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/writer/spirv/builder_builtin_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

using test::Count;
using test::LineMatcher;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Every case declares these; `uv` is the fragment input.
constexpr const char* kResources = R"(
@group(0) @binding(0) var s : sampler;
@group(0) @binding(1) var c : sampler_comparison;
@group(0) @binding(2) var d : texture_depth_2d;
@group(0) @binding(3) var t : texture_2d<f32>;
@group(0) @binding(4) var ta : texture_2d_array<f32>;
@group(0) @binding(5) var tca : texture_cube_array<f32>;
@group(0) @binding(6) var tms : texture_multisampled_2d<f32>;
@group(0) @binding(7) var dca : texture_depth_2d_array;
@group(1) @binding(0) var<uniform> lu : u32;
@group(1) @binding(1) var<uniform> li : i32;
)";

// The types of every case's module, named for the patterns.
const std::vector<std::string> kTypes = {"%F = OpTypeFloat 32", "%V4 = OpTypeVector %F 4"};

// One row of the table below, run once by the `Call` test. The generated module must pass the
// checks in GenFragment() and then the three kinds of text check held here. An empty list simply
// checks nothing, which is why many rows end in two empty braces.
struct TextureCase {
    const char* name;
    // Pasted between `return ` and `;`, so it has to be a single expression. Calls that give a
    // scalar, such as depth reads and level counts, are wrapped in vec4<f32>(...) to fit the
    // return type.
    const char* expr;                // a vec4<f32> expression returned by the fragment shader
    // Joined to kTypes in one list, so a row can use %F and %V4 without declaring them. An id
    // named in one pattern, such as %R, can be referred to in a later one.
    std::vector<std::string> lines;  // line patterns after kTypes (see LineMatcher)
    // Plain substrings looked for anywhere in the disassembly, with no order among them. The
    // newline at the end of "OpCapability ImageQuery\n" makes the name end there, so a longer
    // capability name with the same start does not match.
    std::vector<const char*> present;
    // Substrings that may not occur anywhere in the module. A short one rules out a lot: "Lod" in
    // the multisampled load forbids both a Lod image operand and any instruction with Lod in its
    // name.
    std::vector<const char*> absent;
};

// Shared by the table test and the plain TEST_F cases below. GetParam() works only inside a TEST_P
// body, so GenFragment() takes the expression as an argument and both kinds of test can call it.
class SpirvWriterTextureTest : public ::testing::Test,
                               public test::SpirvTestBase,
                               public ::testing::WithParamInterface<TextureCase> {
  protected:
    /// Generates a fragment shader returning `expr`; expects a module that validates
    /// @returns the disassembly
    std::string GenFragment(const std::string& expr) {
        // A fragment shader is needed because WGSL allows implicit-derivative calls such as
        // textureSample and textureSampleBias in that stage alone. The parameter has to keep the
        // name `uv`, since the expressions refer to it.
        Program program = Parse(std::string(kResources) +
                                "@fragment fn main(@location(0) uv : vec2<f32>) -> "
                                "@location(0) vec4<f32> {\n  return " +
                                expr + ";\n}\n");
        // These checks use EXPECT because gtest's ASSERT macros work only in functions returning
        // void. After a failure the remaining steps still run, so the first reported failure is
        // the one to look at.
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        Result result = Generate(&program, Options{});
        EXPECT_TRUE(result.success) << result.error;
        // The disassembly is streamed into the message so that a validation failure shows the
        // module that caused it.
        EXPECT_EQ(Validate(result.spirv), "") << Disassemble(result.spirv);
        // Checked apart from `result.success`, so that anything collected during the run fails the
        // test even when generation reports success.
        EXPECT_THAT(ices.Take(), IsEmpty());
        return Disassemble(result.spirv);
    }
};

// Order matters for `lines` and not for the two substring lists, so a row puts an instruction
// sequence in `lines` and facts about the whole module in the others.
TEST_P(SpirvWriterTextureTest, Call) {
    const TextureCase& c = GetParam();
    const std::string text = GenFragment(c.expr);
    // Copied because kTypes is shared by all rows. Its patterns go first, as SPIR-V places type
    // declarations ahead of function bodies.
    std::vector<std::string> lines = kTypes;
    lines.insert(lines.end(), c.lines.begin(), c.lines.end());
    // One Match() call takes the whole list, so ids bound by the type patterns carry over to the
    // row's own patterns.
    EXPECT_TRUE(LineMatcher(text).Match(lines)) << text;
    for (const char* present : c.present) {
        EXPECT_THAT(text, HasSubstr(present));
    }
    for (const char* absent : c.absent) {
        EXPECT_THAT(text, Not(HasSubstr(absent)));
    }
}

// The prefix is empty and the lambda at the end supplies the suffix, giving names such as
// SpirvWriterTextureTest.Call/SampleDepth. gtest needs each `name` to be unique and made of
// letters, digits and underscores. Image operands follow the order of their mask bits: in
// SampleCompareLevelWithOffset, Lod is the lower bit, so %Z (0.0) comes before the offset %O. A
// size query on an arrayed texture gives width, height and layers: the cube array row keeps
// components 0 and 1, and the layer count row extracts component 2.
INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvWriterTextureTest,
    ::testing::Values(
        // A depth read gives four components; the first is the call's value.
        TextureCase{"SampleDepth",
                    "vec4<f32>(textureSample(d, s, uv))",
                    {"%R = OpImageSampleImplicitLod %V4 %_ %_", "^ %X = OpCompositeExtract %F %R 0",
                     "^ %_ = OpCompositeConstruct %V4 %X %X %X %X"},
                    {},
                    {}},
        TextureCase{
            "SampleCompareLevelIsLodZero",
            "vec4<f32>(textureSampleCompareLevel(d, c, uv, 0.5))",
            {"%Z = OpConstant %F 0", "%_ = OpImageSampleDrefExplicitLod %F %_ %_ %_ Lod %Z"},
            {},
            {}},
        TextureCase{"SampleCompareLevelWithOffset",
                    "vec4<f32>(textureSampleCompareLevel(d, c, uv, 0.5, vec2<i32>(1, 2)))",
                    {"%Z = OpConstant %F 0", "%O = OpConstantComposite *",
                     "%_ = OpImageSampleDrefExplicitLod %F %_ %_ %_ Lod|ConstOffset %Z %O"},
                    {},
                    {}},
        TextureCase{"SampleCompare",
                    "vec4<f32>(textureSampleCompare(d, c, uv, 0.5))",
                    {"%_ = OpImageSampleDrefImplicitLod %F %_ %_ %_"},
                    {},
                    {"OpCompositeExtract"}},
        TextureCase{"SampleBias",
                    "textureSampleBias(t, s, uv, 0.5)",
                    {"%_ = OpImageSampleImplicitLod %V4 %_ %_ Bias %_"},
                    {},
                    {}},
        TextureCase{"SampleLevelWithOffset",
                    "textureSampleLevel(t, s, uv, 2.0, vec2<i32>(1, 1))",
                    {"%_ = OpImageSampleExplicitLod %V4 %_ %_ Lod|ConstOffset %_ %_"},
                    {},
                    {"OpConvert"}},
        // Grad's ddx stays before ddy; the offset's bit is higher.
        TextureCase{"SampleGradWithOffset",
                    "textureSampleGrad(t, s, uv, uv * 2.0, uv * 3.0, vec2<i32>(1, 1))",
                    {"%X = OpVectorTimesScalar %_ %_ %_", "%Y = OpVectorTimesScalar %_ %_ %_",
                     "%_ = OpImageSampleExplicitLod %V4 %_ %_ Grad|ConstOffset %X %Y %_"},
                    {},
                    {}},
        // The array index is merged into the coordinates.
        TextureCase{
            "SampleArrayMergesTheIndex",
            "textureSample(ta, s, uv, li)",
            {"%I = OpTypeInt 32 1", "%L = OpLoad %I %_", "%CF = OpConvertSToF %F %L",
             "%CC = OpCompositeConstruct %_ %_ %_ %CF", "%_ = OpImageSampleImplicitLod %V4 %_ %CC"},
            {},
            {}},
        TextureCase{
            "SampleDepthArrayLevel",
            "vec4<f32>(textureSampleLevel(dca, s, uv, 1, 0))",
            {"%R = OpImageSampleExplicitLod %V4 %_ %_ Lod %_", "^ %_ = OpCompositeExtract %F %R 0"},
            {},
            {}},
        TextureCase{
            "GatherOfADepthTextureUsesComponentZero",
            "textureGather(d, s, uv)",
            {"%I = OpTypeInt 32 1", "%Z = OpConstant %I 0", "%_ = OpImageGather %V4 %_ %_ %Z"},
            {},
            {}},
        TextureCase{"GatherComponent",
                    "textureGather(1, t, s, uv)",
                    {"%_ = OpImageGather %V4 %_ %_ %_"},
                    {},
                    {}},
        TextureCase{"GatherCompare",
                    "textureGatherCompare(d, c, uv, 0.5)",
                    {"%_ = OpImageDrefGather %V4 %_ %_ %_"},
                    {},
                    {}},
        // Size queries: arrayed sizes drop the layer count.
        TextureCase{"DimensionsOfACubeArray",
                    "vec4<f32>(vec2<f32>(textureDimensions(tca)), 0.0, 0.0)",
                    {"%U = OpTypeInt 32 0", "%I = OpTypeInt 32 1", "%V3 = OpTypeVector %U 3",
                     "%Z = OpConstant %I 0", "%R = OpImageQuerySizeLod %V3 %_ %Z",
                     "^ %_ = OpVectorShuffle %_ %R %R 0 1"},
                    {"OpCapability ImageQuery\n", "OpCapability SampledCubeArray\n"},
                    {}},
        TextureCase{"DimensionsWithALevel",
                    "vec4<f32>(vec2<f32>(textureDimensions(t, lu)), 0.0, 0.0)",
                    {"%L = OpExtInst %_ %_ UMin %_ %_", "%_ = OpImageQuerySizeLod %_ %_ %L"},
                    {},
                    {"OpVectorShuffle"}},
        TextureCase{"DimensionsOfAMultisampledTexture",
                    "vec4<f32>(vec2<f32>(textureDimensions(tms)), 0.0, 0.0)",
                    {"%_ = OpImageQuerySize %_ %_"},
                    {},
                    {"OpImageQuerySizeLod"}},
        TextureCase{"NumLayersIsTheThirdComponent",
                    "vec4<f32>(f32(textureNumLayers(ta)))",
                    {"%U = OpTypeInt 32 0", "%I = OpTypeInt 32 1", "%V3 = OpTypeVector %U 3",
                     "%Z = OpConstant %I 0", "%R = OpImageQuerySizeLod %V3 %_ %Z",
                     "^ %_ = OpCompositeExtract %U %R 2"},
                    {},
                    {}},
        TextureCase{"NumLevelsAndSamples",
                    "vec4<f32>(f32(textureNumLevels(t) + textureNumSamples(tms)))",
                    {"%_ = OpImageQueryLevels %_ %_", "%_ = OpImageQuerySamples %_ %_"},
                    {"OpCapability ImageQuery\n"},
                    {}},
        TextureCase{"LoadOfAMultisampledTexture",
                    "textureLoad(tms, vec2<i32>(uv), li)",
                    {"%_ = OpImageFetch %V4 %_ %_ Sample %_"},
                    {},
                    {"Lod"}},
        TextureCase{"LoadOfAnArrayLayer",
                    "textureLoad(ta, vec2<i32>(uv), li, li)",
                    {"%CC = OpCompositeConstruct *", "%_ = OpImageFetch %V4 %_ %CC Lod %_"},
                    {},
                    {}},
        TextureCase{"LoadOfADepthTexture",
                    "vec4<f32>(textureLoad(d, vec2<i32>(uv), 0))",
                    {"%R = OpImageFetch %V4 %_ %_ Lod %_", "^ %_ = OpCompositeExtract %F %R 0"},
                    {},
                    {}},
        TextureCase{"SampleBaseClampToEdge",
                    "textureSampleBaseClampToEdge(t, s, uv)",
                    {"%_ = OpImageSampleExplicitLod %V4 %_ %_ Lod %_"},
                    {},
                    {}}),
    [](const ::testing::TestParamInfo<TextureCase>& info) { return info.param.name; });

// Samples `t` twice and the depth texture `d` once. The depth texture is declared as the f32
// sampled texture of the same dimension, so all three calls can use one sampled image type.
TEST_F(SpirvWriterTextureTest, DepthAndFloatTexturesShareTheSampledImageType) {
    const std::string text = GenFragment(
        "textureSample(t, s, uv) + vec4<f32>(textureSample(d, s, uv)) + "
        "textureSample(t, s, uv * 2.0)");
    // SPIR-V forbids declaring the same non-aggregate type twice, so a count of 2 would mean the
    // depth texture got an image type of its own.
    EXPECT_EQ(Count(text, "OpTypeSampledImage"), 1u) << text;
    // One per call, although the first and last calls pair the same `t` and `s`. The search does
    // not pick up the type declaration, because "OpSampledImage" is not a substring of
    // "OpTypeSampledImage".
    EXPECT_EQ(Count(text, "OpSampledImage"), 3u) << text;
}

// An integer level becomes the float Lod: u32 levels are converted as unsigned, so a level of
// 2^31 or more stays positive. The conversion's id comes before the level's own ids.
TEST_F(SpirvWriterTextureTest, IntegerLevelsOfDepthTextures) {
    for (const bool is_unsigned : {true, false}) {
        // Shows in a failure message which of the two passes, unsigned or signed, was running.
        SCOPED_TRACE(is_unsigned);
        const std::string text =
            GenFragment(std::string("vec4<f32>(textureSampleLevel(d, s, uv, ") +
                        (is_unsigned ? "lu" : "li") + "))");
        LineMatcher m(text);
        // ASSERT ends the test on a mismatch, because the comparison below needs the ids bound to
        // %C and %L.
        ASSERT_TRUE(m.Match(
            {"%F = OpTypeFloat 32", "%L = OpLoad %_ %_",
             std::string("%C = ") + (is_unsigned ? "OpConvertUToF" : "OpConvertSToF") + " %F %L",
             "%R = OpImageSampleExplicitLod %_ %_ %_ Lod %C", "^ %_ = OpCompositeExtract %F %R 0"}))
            << text;
        // substr(1) drops the `%` so that the ids compare as numbers; as text, "%10" would sort
        // before "%9". The load still comes first in the instruction stream, as the patterns above
        // require, though its id is the larger one.
        EXPECT_LT(std::stoul(m.Ids().at("%C").substr(1)), std::stoul(m.Ids().at("%L").substr(1)));
        EXPECT_THAT(text, Not(HasSubstr(is_unsigned ? "OpConvertSToF" : "OpConvertUToF")));
    }
}

// Uses its own compute shader, since storage textures are not among kResources, and so repeats the
// checks of GenFragment(). They can be ASSERTs here because a test body returns void.
TEST_F(SpirvWriterTextureTest, StorageTextures) {
    Program program = Parse(R"(
@group(0) @binding(0) var w : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(1) var wa : texture_storage_2d_array<r32float, write>;
@compute @workgroup_size(1) fn main() {
  textureStore(w, vec2<i32>(1, 2), vec4<f32>(f32(textureDimensions(w).x)));
  textureStore(wa, vec2<u32>(1u, 2u), textureNumLayers(wa), vec4<f32>(0.5));
}
)");
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    Result result = Generate(&program, Options{});
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(Validate(result.spirv), "");
    EXPECT_THAT(ices.Take(), IsEmpty());
    const std::string text = Disassemble(result.spirv);
    // Follows the two stores in order. The size of `w` is queried for the stored value, then
    // written. For `wa`, the layer count is component 2 of the size query; it is then combined
    // with the coordinates into %CC, which the second write uses.
    EXPECT_TRUE(LineMatcher(text).Match({
        "%_ = OpImageQuerySize %_ %_",
        "OpImageWrite %_ %_ %_",
        "%R = OpImageQuerySize %_ %_",
        "^ %_ = OpCompositeExtract %_ %R 2",
        "%CC = OpCompositeConstruct *",
        "OpImageWrite %_ %CC %_",
    })) << text;
    // A storage texture has a single mip level, so its size is queried by the instruction without
    // a level operand.
    EXPECT_THAT(text, Not(HasSubstr("OpImageQuerySizeLod")));
}

}  // namespace
}  // namespace vesk::writer::spirv
