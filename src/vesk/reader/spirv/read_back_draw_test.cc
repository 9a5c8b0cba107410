// Copyright 2026 The vesk Authors
//
// What fragment shaders of shapes that the reader once refused draw once read back: a loop that
// never exits, a depth texture sampled plainly in a helper, whole-array sample masks. Each is
// taken as compiled (or assembled), after the optimizer's performance passes and after block
// merging. Every form is drawn as it is, and again after our reader has read it and our SPIR-V
// writer has written it; the written module must validate, and both draws must give the row's
// pixels.

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "spirv-tools/libspirv.hpp"
#include "spirv-tools/optimizer.hpp"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/producer_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using writer::spirv::test::RunnerBuffer;

/// The side of the square viewport, in pixels
constexpr uint32_t kSize = 8;

using test::Colour;

struct DrawRow {
    const char* name;
    /// GLSL, or SPIR-V assembly when `assembly` is set
    std::string source;
    bool assembly;
    /// The pixel at column `x` and row `y` (the fragment's coordinates are x + 0.5, y + 0.5)
    Colour (*colour)(uint32_t x, uint32_t y);
    /// The textures and samplers at set 0
    std::vector<RunnerBuffer> resources;
    /// The source is HLSL (`assembly` unset), compiled by glslang's HLSL front end
    bool hlsl = false;
    /// A text that the WGSL of every form holds, when set
    const char* wgsl_holds = nullptr;
};

std::ostream& operator<<(std::ostream& out, const DrawRow& row) {
    return out << row.name;
}

std::vector<uint32_t> MergeBlocks(const std::vector<uint32_t>& words, std::string* messages) {
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_1);
    optimizer.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* text) { *messages += std::string(text) + "\n"; });
    optimizer.RegisterPass(spvtools::CreateBlockMergePass());
    std::vector<uint32_t> out;
    if (!optimizer.Run(words.data(), words.size(), &out)) {
        return {};
    }
    return out;
}

class ReadBackDrawTest : public ::testing::TestWithParam<DrawRow> {};

TEST_P(ReadBackDrawTest, DrawsWhatTheModuleDraws) {
    const DrawRow& row = GetParam();
    VESK_REQUIRE_VULKAN_DEVICE();
    if (!test::HaveGlslang()) {
        if (writer::spirv::test::RunningInCI()) {
            FAIL() << "glslangValidator missing in CI";
        }
        GTEST_SKIP() << "glslangValidator not found";
    }
    std::string log;
    const std::vector<uint32_t> vertex = test::CompileWithGlslang(
        std::string(row.name) + "_vs", false, test::kCoveringTriangle, &log, "vert");
    ASSERT_FALSE(vertex.empty()) << log;
    const std::vector<uint32_t> module =
        row.assembly ? test::AssembleForVulkan(row.source, &log)
                     : test::CompileWithGlslang(row.name, row.hlsl, row.source, &log, "frag");
    ASSERT_FALSE(module.empty()) << log;
    std::string messages;
    const std::pair<const char*, std::vector<uint32_t>> forms[] = {
        {"as given", module},
        {"optimized", test::OptimizeForPerformance(module, &messages)},
        {"blocks merged", MergeBlocks(module, &messages)},
    };

    const std::vector<uint32_t> expected = test::ExpectedTexels(row.colour, kSize);
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string validation;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                 const char* text) { validation += std::string(text) + "\n"; });
    for (const auto& [form, words] : forms) {
        SCOPED_TRACE(form);
        ASSERT_FALSE(words.empty()) << messages;
        EXPECT_EQ(test::DrawOnDevice(words, vertex, kSize, row.resources), expected)
            << "the module itself";

        Program program = Parse(words, Options{});
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
        ASSERT_TRUE(wgsl.success) << wgsl.error;
        if (row.wgsl_holds != nullptr) {
            EXPECT_NE(wgsl.wgsl.find(row.wgsl_holds), std::string::npos) << wgsl.wgsl;
        }
        const writer::spirv::Result written = writer::spirv::Generate(&program, {});
        ASSERT_TRUE(written.success) << written.error << "\n" << wgsl.wgsl;
        EXPECT_TRUE(tools.Validate(written.spirv)) << validation << "\n" << wgsl.wgsl;
        EXPECT_EQ(test::DrawOnDevice(written.spirv, vertex, kSize, row.resources), expected)
            << "read back:\n"
            << wgsl.wgsl;
    }
}

/// Red holds the column over 8.
Colour ColumnInRed(uint32_t x, uint32_t) {
    return std::array<float, 4>{x / 8.0f, 0.0f, 0.0f, 1.0f};
}

/// A texture of 2 x 2 r32float texels, each `value`.
RunnerBuffer Texture(uint32_t binding, float value) {
    RunnerBuffer texture;
    texture.kind = RunnerBuffer::Kind::kSampledTexture2D;
    texture.format = RunnerBuffer::Format::kR32Float;
    texture.binding = binding;
    texture.width = 2;
    texture.words.assign(4, test::FloatBits(value));
    return texture;
}

RunnerBuffer Sampler(uint32_t binding, RunnerBuffer::Kind kind) {
    RunnerBuffer sampler;
    sampler.kind = kind;
    sampler.binding = binding;
    sampler.words = {0};
    return sampler;
}

/// The depth texture holds 0.75, read plainly and compared with 0.5 (less or equal: 1).
Colour DepthReadAndCompared(uint32_t, uint32_t) {
    return std::array<float, 4>{0.75f + 1.0f, 0.0f, 0.0f, 1.0f};
}

// A helper that samples a texture plainly, and the texture, a sampler and a comparison sampler.
constexpr const char* kDepthHelperHead = R"(#version 450
layout(set = 0, binding = 0) uniform texture2D uTex;
layout(set = 0, binding = 1) uniform sampler uSmp;
layout(set = 0, binding = 2) uniform samplerShadow uCmp;
layout(location = 0) out vec4 FragColor;
float plain_sample(texture2D t) { return texture(sampler2D(t, uSmp), vec2(0.5)).x; }
)";

/// The depth texture of 0.75, the sampler and the comparison sampler of kDepthHelperHead.
std::vector<RunnerBuffer> DepthResources() {
    return {Texture(0, 0.75f), Sampler(1, RunnerBuffer::Kind::kSampler),
            Sampler(2, RunnerBuffer::Kind::kComparisonSampler)};
}

/// The fragments left of column 4 have an empty sample mask; the others are red.
Colour RedRightHalf(uint32_t x, uint32_t) {
    if (x < 4) {
        return std::nullopt;
    }
    return std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f};
}

/// Red is the output mask read back, 3 left of column 4 and 1 right of it, over 4.
Colour MaskReadBack(uint32_t x, uint32_t) {
    return std::array<float, 4>{x < 4 ? 0.75f : 0.25f, 0.0f, 0.0f, 1.0f};
}

/// Red is the input mask, stored whole as the output mask: one sample, covered.
Colour InputMask(uint32_t, uint32_t) {
    return std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f};
}

// The start of a fragment shader with a colour output, the fragment coordinate, the output and
// input sample masks of int[1], and `%left`, true left of column 4.
constexpr const char* kMaskModuleHead = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %color %mask %coord %maskin
OpExecutionMode %main OriginUpperLeft
OpDecorate %color Location 0
OpDecorate %mask BuiltIn SampleMask
OpDecorate %maskin BuiltIn SampleMask
OpDecorate %maskin Flat
OpDecorate %coord BuiltIn FragCoord
%void = OpTypeVoid
%fn = OpTypeFunction %void
%bool = OpTypeBool
%float = OpTypeFloat 32
%v4float = OpTypeVector %float 4
%int = OpTypeInt 32 1
%uint = OpTypeInt 32 0
%uint_1 = OpConstant %uint 1
%arr = OpTypeArray %int %uint_1
%ptr_out_arr = OpTypePointer Output %arr
%ptr_in_arr = OpTypePointer Input %arr
%ptr_out_int = OpTypePointer Output %int
%mask = OpVariable %ptr_out_arr Output
%maskin = OpVariable %ptr_in_arr Input
%ptr_out_v4 = OpTypePointer Output %v4float
%color = OpVariable %ptr_out_v4 Output
%ptr_in_v4 = OpTypePointer Input %v4float
%coord = OpVariable %ptr_in_v4 Input
%f4 = OpConstant %float 4
%int_0 = OpConstant %int 0
%int_1 = OpConstant %int 1
%int_3 = OpConstant %int 3
%int_m1 = OpConstant %int -1
%f1 = OpConstant %float 1
%f0 = OpConstant %float 0
%red = OpConstantComposite %v4float %f1 %f0 %f0 %f1
%main = OpFunction %void None %fn
%l = OpLabel
%c = OpLoad %v4float %coord
%x = OpCompositeExtract %float %c 0
%left = OpFOrdLessThan %bool %x %f4
)";

/// A texture of 2 x 2 texels of `format` with the given words, row after row.
RunnerBuffer TextureOf(uint32_t binding,
                       RunnerBuffer::Kind kind,
                       RunnerBuffer::Format format,
                       std::vector<uint32_t> words) {
    RunnerBuffer texture;
    texture.kind = kind;
    texture.format = format;
    texture.binding = binding;
    texture.width = 2;
    texture.words = std::move(words);
    return texture;
}

/// Every texel of the rgba32float texture of ColourTexture().
Colour EveryChannel(uint32_t, uint32_t) {
    return std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f};
}

/// An rgba32float texture whose texels are all EveryChannel(), and a sampler.
std::vector<RunnerBuffer> ColourTexture() {
    std::vector<uint32_t> words;
    for (int i = 0; i < 4; i++) {
        for (float channel : {0.25f, 0.5f, 0.75f, 1.0f}) {
            words.push_back(test::FloatBits(channel));
        }
    }
    return {TextureOf(0, RunnerBuffer::Kind::kSampledTexture2D, RunnerBuffer::Format::kRgba32Float,
                      words),
            Sampler(1, RunnerBuffer::Kind::kSampler)};
}

/// The texels 0.25 (column 0, row 0) and 0.75 (the others), and the comparison sampler.
std::vector<RunnerBuffer> OneLowTexel() {
    return {TextureOf(0, RunnerBuffer::Kind::kSampledTexture2D, RunnerBuffer::Format::kR32Float,
                      {test::FloatBits(0.25f), test::FloatBits(0.75f), test::FloatBits(0.75f),
                       test::FloatBits(0.75f)}),
            Sampler(2, RunnerBuffer::Kind::kComparisonSampler)};
}

/// Two compares that pass in red, two in green.
Colour TwoAndTwo(uint32_t, uint32_t) {
    return std::array<float, 4>{2.0f, 2.0f, 0.0f, 1.0f};
}

/// The r32uint texels 1, 2, 3 and 4, and a sampler.
std::vector<RunnerBuffer> UintTexels() {
    return {TextureOf(0, RunnerBuffer::Kind::kTexture2DUint, RunnerBuffer::Format::kR32Uint,
                      {1, 2, 3, 4}),
            Sampler(1, RunnerBuffer::Kind::kSampler)};
}

/// The gather of UintTexels() at the centre, in its order (0, 1) (1, 1) (1, 0) (0, 0), over 4.
Colour GatheredOverFour(uint32_t, uint32_t) {
    return std::array<float, 4>{0.75f, 1.0f, 0.5f, 0.25f};
}

/// An rgba32float texture whose texel (1, 1) alone is EveryChannel(), and a sampler.
std::vector<RunnerBuffer> OneColourTexel() {
    std::vector<uint32_t> words(12, 0);
    for (float channel : {0.25f, 0.5f, 0.75f, 1.0f}) {
        words.push_back(test::FloatBits(channel));
    }
    return {TextureOf(0, RunnerBuffer::Kind::kSampledTexture2D, RunnerBuffer::Format::kRgba32Float,
                      words),
            Sampler(1, RunnerBuffer::Kind::kSampler)};
}

// A fragment shader as another HLSL compiler writes it, whose images have Depth 2 ("no
// indication"): %tex at binding 0, %smp at 1 and %cmp at 2, `%uv` the centre, `%half` 0.5.
constexpr const char* kUnknownDepthHead = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %color
OpExecutionMode %main OriginUpperLeft
OpDecorate %color Location 0
OpDecorate %tex DescriptorSet 0
OpDecorate %tex Binding 0
OpDecorate %smp DescriptorSet 0
OpDecorate %smp Binding 1
OpDecorate %cmp DescriptorSet 0
OpDecorate %cmp Binding 2
%void = OpTypeVoid
%fn = OpTypeFunction %void
%float = OpTypeFloat 32
%v2float = OpTypeVector %float 2
%v4float = OpTypeVector %float 4
%half = OpConstant %float 0.5
%f0 = OpConstant %float 0
%f1 = OpConstant %float 1
%uv = OpConstantComposite %v2float %half %half
%img = OpTypeImage %float 2D 2 0 0 1 Unknown
%simg = OpTypeSampledImage %img
%sampler = OpTypeSampler
%ptr_img = OpTypePointer UniformConstant %img
%ptr_smp = OpTypePointer UniformConstant %sampler
%tex = OpVariable %ptr_img UniformConstant
%smp = OpVariable %ptr_smp UniformConstant
%cmp = OpVariable %ptr_smp UniformConstant
%ptr_out_v4 = OpTypePointer Output %v4float
%color = OpVariable %ptr_out_v4 Output
%cmpfn = OpTypeFunction %float
)";

const std::vector<DrawRow> kRows = {
    // The loop never runs, and nothing leaves it: its merge block is unreachable.
    {"LoopWithoutExit",
     R"(#version 450
layout(location = 0) out vec4 color;
void main() {
  color = vec4(floor(gl_FragCoord.x) / 8.0, 0.0, 0.0, 1.0);
  float one = gl_FragCoord.y;
  if (one < 0.0) { for (;;) { color = vec4(0.0); } }
}
)",
     false,
     ColumnInRed,
     {}},
    // The same loop in a helper that returns a value, under a loop that does exit.
    {"LoopWithoutExitInAHelper",
     R"(#version 450
layout(location = 0) out vec4 color;
float shade(float x, float y) {
  if (y < 0.0) { for (;;) { color = vec4(0.0); } }
  return floor(x) / 8.0;
}
void main() {
  float red = 0.0;
  for (int i = 0; i < 2; i++) { red = shade(gl_FragCoord.x, gl_FragCoord.y + float(i)); }
  color = vec4(red, 0.0, 0.0, 1.0);
}
)",
     false,
     ColumnInRed,
     {}},
    {"DepthTextureSampledInAHelper", std::string(kDepthHelperHead) + R"(
void main() {
  FragColor = vec4(plain_sample(uTex) + texture(sampler2DShadow(uTex, uCmp), vec3(0.5)), 0.0, 0.0, 1.0);
}
)",
     false, DepthReadAndCompared, DepthResources()},
    {"DepthTextureSampledTwoHelpersDown", std::string(kDepthHelperHead) + R"(
float outer(texture2D t) { return plain_sample(t); }
void main() {
  FragColor = vec4(outer(uTex) + texture(sampler2DShadow(uTex, uCmp), vec3(0.5)), 0.0, 0.0, 1.0);
}
)",
     false, DepthReadAndCompared, DepthResources()},
    // Sampled plainly, an image of Depth 2 keeps all its channels.
    {"ColourTextureOfUnknownDepth", std::string(kUnknownDepthHead) + R"(
%main = OpFunction %void None %fn
%l = OpLabel
%t = OpLoad %img %tex
%s = OpLoad %sampler %smp
%si = OpSampledImage %simg %t %s
%r = OpImageSampleImplicitLod %v4float %si %uv
OpStore %color %r
OpReturn
OpFunctionEnd
)",
     true, EveryChannel, ColourTexture()},
    // A helper compares with it, and the entry point samples it plainly: a depth texture.
    {"UnknownDepthComparedInAHelperSampledPlainly", std::string(kUnknownDepthHead) + R"(
%compare = OpFunction %float None %cmpfn
%hl = OpLabel
%ht = OpLoad %img %tex
%hs = OpLoad %sampler %cmp
%hsi = OpSampledImage %simg %ht %hs
%hr = OpImageSampleDrefImplicitLod %float %hsi %uv %half
OpReturnValue %hr
OpFunctionEnd
%main = OpFunction %void None %fn
%l = OpLabel
%c = OpFunctionCall %float %compare
%t = OpLoad %img %tex
%s = OpLoad %sampler %smp
%si = OpSampledImage %simg %t %s
%r = OpImageSampleImplicitLod %v4float %si %uv
%x = OpCompositeExtract %float %r 0
%sum = OpFAdd %float %x %c
%col = OpCompositeConstruct %v4float %sum %f0 %f0 %f1
OpStore %color %col
OpReturn
OpFunctionEnd
)",
     true, DepthReadAndCompared, DepthResources()},
    // q = 2 divides the reference 1.0 too: 0.5 passes the texels of 0.75 and fails the one of
    // 0.25, which the coordinates name before their offset.
    {"ProjectiveComparesDivideTheReference", R"(#version 450
layout(set = 0, binding = 0) uniform texture2D uTex;
layout(set = 0, binding = 2) uniform samplerShadow uCmp;
layout(location = 0) out vec4 FragColor;
void main() {
  float a = textureProj(sampler2DShadow(uTex, uCmp), vec4(1.5, 0.5, 1.0, 2.0));
  float b = textureProjOffset(sampler2DShadow(uTex, uCmp), vec4(0.5, 0.5, 1.0, 2.0), ivec2(1, 0));
  float c = textureProjLod(sampler2DShadow(uTex, uCmp), vec4(1.5, 0.5, 1.0, 2.0), 0.0);
  float d = textureProjLodOffset(sampler2DShadow(uTex, uCmp), vec4(0.5, 0.5, 1.0, 2.0), 0.0,
                                 ivec2(1, 0));
  FragColor = vec4(a + b, c + d, 0.0, 1.0);
}
)",
     false, TwoAndTwo, OneLowTexel()},
    {"IntegerGather", R"(#version 450
layout(set = 0, binding = 0) uniform utexture2D uTex;
layout(set = 0, binding = 1) uniform sampler uSmp;
layout(location = 0) out vec4 FragColor;
void main() {
  FragColor = vec4(textureGather(usampler2D(uTex, uSmp), vec2(0.5))) / 4.0;
}
)",
     false, GatheredOverFour, UintTexels()},
    {"FetchWithOffset", R"(#version 450
layout(set = 0, binding = 0) uniform texture2D uTex;
layout(set = 0, binding = 1) uniform sampler uSmp;
layout(location = 0) out vec4 FragColor;
void main() {
  FragColor = texelFetchOffset(sampler2D(uTex, uSmp), ivec2(0, 0), 0, ivec2(1, 1));
}
)",
     false, EveryChannel, OneColourTexel()},
    // HLSL's Load with an offset: the offset is added to the coordinates.
    {"HlslLoadWithOffset", R"(
Texture2D<float4> uTex : register(t0);
float4 main() : SV_Target0 {
  return uTex.Load(int3(0, 0, 0), int2(1, 1));
}
)",
     false, EveryChannel, OneColourTexel(), true,
     "= textureLoad(uTex, (vec2i(0i, 0i) + vec2i(1i, 1i)), 0i);"},
    {"WholeSampleMaskStored",
     std::string(kMaskModuleHead) + R"(
OpStore %color %red
%m = OpSelect %int %left %int_0 %int_m1
%a = OpCompositeConstruct %arr %m
OpStore %mask %a
OpReturn
OpFunctionEnd
)",
     true,
     RedRightHalf,
     {}},
    {"WholeOutputSampleMaskLoaded",
     std::string(kMaskModuleHead) + R"(
%m = OpSelect %int %left %int_3 %int_1
%p = OpAccessChain %ptr_out_int %mask %int_0
OpStore %p %m
%a = OpLoad %arr %mask
%e = OpCompositeExtract %int %a 0
%ef = OpConvertSToF %float %e
%r = OpFDiv %float %ef %f4
%col = OpCompositeConstruct %v4float %r %f0 %f0 %f1
OpStore %color %col
OpReturn
OpFunctionEnd
)",
     true,
     MaskReadBack,
     {}},
    {"WholeInputSampleMaskLoaded",
     std::string(kMaskModuleHead) + R"(
%a = OpLoad %arr %maskin
OpStore %mask %a
%e = OpCompositeExtract %int %a 0
%ef = OpConvertSToF %float %e
%col = OpCompositeConstruct %v4float %ef %f0 %f0 %f1
OpStore %color %col
OpReturn
OpFunctionEnd
)",
     true,
     InputMask,
     {}},
    // A copy of the whole input mask into the output, then read back from the output.
    {"WholeSampleMaskCopied",
     std::string(kMaskModuleHead) + R"(
OpCopyMemory %mask %maskin
%a = OpLoad %arr %mask
%e = OpCompositeExtract %int %a 0
%ef = OpConvertSToF %float %e
%col = OpCompositeConstruct %v4float %ef %f0 %f0 %f1
OpStore %color %col
OpReturn
OpFunctionEnd
)",
     true,
     InputMask,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Programs,
                         ReadBackDrawTest,
                         ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<DrawRow>& info) {
                             return std::string(info.param.name);
                         });

// An unused pointer OpUndef, as an optimizer leaves behind, is dropped.
TEST(ReadBackComputeTest, UnusedUndefPointer) {
    test::ExpectReadBackComputes({"UnusedUndefPointer",
                                  test::Language::kAssembly,
                                  R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpName %u "u"
OpDecorate %B Block
OpMemberDecorate %B 0 Offset 0
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%fn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%B = OpTypeStruct %uint
%ptr_sb_B = OpTypePointer StorageBuffer %B
%ptr_sb_uint = OpTypePointer StorageBuffer %uint
%buf = OpVariable %ptr_sb_B StorageBuffer
%ptr_fn_uint = OpTypePointer Function %uint
%u = OpUndef %ptr_fn_uint
%uint_0 = OpConstant %uint 0
%uint_7 = OpConstant %uint 7
%main = OpFunction %void None %fn
%l = OpLabel
%p = OpAccessChain %ptr_sb_uint %buf %uint_0
OpStore %p %uint_7
OpReturn
OpFunctionEnd
)",
                                  {0},
                                  {7},
                                  {spv::Op::OpUndef}});
}

}  // namespace
}  // namespace vesk::reader::spirv
