// Copyright 2026 The vesk Authors
//
// A texture or sampler parameter takes the type of what its calls pass: a texture that a helper
// samples plainly is a depth texture there too when a caller compares with it.

#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::Assemble;

/// Functions of sampler parameters, with their names
struct SamplerHelpers {
    const char* names = "";
    const char* functions = "";
};

// `unused_q(q3)` ignores its sampler.
constexpr SamplerHelpers kUnusedSampler{"OpName %unused_q \"unused_q\"\nOpName %q3 \"q3\"\n", R"(
%unused_q = OpFunction %float None %sampler_ty
%q3 = OpFunctionParameter %smp
%u1 = OpLabel
OpReturnValue %half
OpFunctionEnd
)"};

// `pass_q(q4)` passes its sampler to unused_q, which ignores it.
constexpr SamplerHelpers kPassedSampler{
    "OpName %unused_q \"unused_q\"\nOpName %q3 \"q3\"\nOpName %pass_q \"pass_q\"\n"
    "OpName %q4 \"q4\"\n",
    R"(
%unused_q = OpFunction %float None %sampler_ty
%q3 = OpFunctionParameter %smp
%u1 = OpLabel
OpReturnValue %half
OpFunctionEnd
%pass_q = OpFunction %float None %sampler_ty
%q4 = OpFunctionParameter %smp
%v1 = OpLabel
%v2 = OpFunctionCall %float %unused_q %q4
OpReturnValue %v2
OpFunctionEnd
)"};

// A fragment shader: `helper(p)` samples p plainly with sampler s (`helper_s(p2, q)` with the
// sampler q it is given), and, when `with_outer` is set, `outer(o)` calls helper(o); `main`
// compares with texture d and sampler cs, and then runs `calls`; `sampler_helpers` are
// functions of a sampler parameter beside them.
std::string HandleModule(const std::string& calls,
                         bool with_outer,
                         const SamplerHelpers& sampler_helpers) {
    const std::string outer = with_outer ? R"(
%outer = OpFunction %float None %helper_ty
%o = OpFunctionParameter %img
%o1 = OpLabel
%o2 = OpFunctionCall %float %helper %o
OpReturnValue %o2
OpFunctionEnd
)"
                                         : "";
    return R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %color
OpExecutionMode %main OriginUpperLeft
)" + std::string(with_outer ? "OpName %outer \"outer\"\nOpName %o \"o\"\n" : "") +
           sampler_helpers.names + R"(
OpName %main "main"
OpName %helper "helper"
OpName %helper_s "helper_s"
OpName %p "p"
OpName %p2 "p2"
OpName %q "q"
OpName %t "t"
OpName %d "d"
OpName %s "s"
OpName %cs "cs"
OpName %color "color"
OpDecorate %color Location 0
OpDecorate %t DescriptorSet 0
OpDecorate %t Binding 0
OpDecorate %d DescriptorSet 0
OpDecorate %d Binding 1
OpDecorate %s DescriptorSet 0
OpDecorate %s Binding 2
OpDecorate %cs DescriptorSet 0
OpDecorate %cs Binding 3
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v2float = OpTypeVector %float 2
%v4float = OpTypeVector %float 4
%half = OpConstant %float 0.5
%uv = OpConstantComposite %v2float %half %half
%img = OpTypeImage %float 2D 0 0 0 1 Unknown
%ptr_img = OpTypePointer UniformConstant %img
%smp = OpTypeSampler
%ptr_smp = OpTypePointer UniformConstant %smp
%si = OpTypeSampledImage %img
%t = OpVariable %ptr_img UniformConstant
%d = OpVariable %ptr_img UniformConstant
%s = OpVariable %ptr_smp UniformConstant
%cs = OpVariable %ptr_smp UniformConstant
%ptr_out = OpTypePointer Output %float
%color = OpVariable %ptr_out Output
%helper_ty = OpTypeFunction %float %img
%helper_s_ty = OpTypeFunction %float %img %smp
%sampler_ty = OpTypeFunction %float %smp
%helper = OpFunction %float None %helper_ty
%p = OpFunctionParameter %img
%h1 = OpLabel
%h2 = OpLoad %smp %s
%h3 = OpSampledImage %si %p %h2
%h4 = OpImageSampleImplicitLod %v4float %h3 %uv
%h5 = OpCompositeExtract %float %h4 0
OpReturnValue %h5
OpFunctionEnd
%helper_s = OpFunction %float None %helper_s_ty
%p2 = OpFunctionParameter %img
%q = OpFunctionParameter %smp
%k1 = OpLabel
%k3 = OpSampledImage %si %p2 %q
%k4 = OpImageSampleImplicitLod %v4float %k3 %uv
%k5 = OpCompositeExtract %float %k4 0
OpReturnValue %k5
OpFunctionEnd
)" + sampler_helpers.functions +
           outer +
           R"(
%main = OpFunction %void None %voidfn
%m1 = OpLabel
%dl = OpLoad %img %d
%tl = OpLoad %img %t
%sl = OpLoad %smp %s
%csl = OpLoad %smp %cs
%m2 = OpSampledImage %si %dl %csl
%m3 = OpImageSampleDrefImplicitLod %float %m2 %uv %half
OpStore %color %m3
)" + calls +
           R"(
OpReturn
OpFunctionEnd
)";
}

struct HandleCase {
    const char* name;
    const char* calls;
    /// Texts the WGSL holds, or the start of the reader's error
    std::vector<std::string> expected;
    bool error = false;
    bool with_outer = false;
    SamplerHelpers sampler_helpers = {};
};

std::ostream& operator<<(std::ostream& out, const HandleCase& c) {
    return out << c.name;
}

class SpirvHandleParameterTest : public ::testing::TestWithParam<HandleCase> {};

TEST_P(SpirvHandleParameterTest, ParameterTakesTheArgumentType) {
    const HandleCase& c = GetParam();
    Program program =
        Parse(Assemble(HandleModule(c.calls, c.with_outer, c.sampler_helpers)), Options{});
    if (c.error) {
        ASSERT_FALSE(program.IsValid());
        ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
        const auto& error = *program.Diagnostics().begin();
        EXPECT_EQ(error.system, diag::System::Reader);
        EXPECT_EQ(error.message.rfind(c.expected[0], 0), 0u) << error.message;
        return;
    }
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const auto result = writer::wgsl::Generate(&program, {});
    ASSERT_TRUE(result.success) << result.error;
    for (const std::string& text : c.expected) {
        EXPECT_NE(result.wgsl.find(text), std::string::npos) << text << "\n" << result.wgsl;
    }
}

INSTANTIATE_TEST_SUITE_P(
    SpirvHandleParameter,
    SpirvHandleParameterTest,
    ::testing::Values(
        HandleCase{"DepthTextureToAPlainSampler",
                   "%c1 = OpFunctionCall %float %helper %dl",
                   {"fn helper(p : texture_depth_2d) -> f32 {",
                    "vec4f(textureSample(p, s, x_18), 0.0f, 0.0f, 0.0f)", "helper(d)"}},
        HandleCase{"TwoLevelsOfHelper",
                   "%c1 = OpFunctionCall %float %outer %dl",
                   {"fn helper(p : texture_depth_2d) -> f32 {",
                    "fn outer(o : texture_depth_2d) -> f32 {", "helper(o)", "outer(d)"},
                   false,
                   true},
        // The plain texture stays what it is.
        HandleCase{"PlainTextureToAPlainSampler",
                   "%c1 = OpFunctionCall %float %helper %tl",
                   {"fn helper(p : texture_2d<f32>) -> f32 {", "helper(t)"}},
        // Both handles passed, the depth texture with the plain sampler.
        HandleCase{"DepthTextureAndPlainSampler",
                   "%c1 = OpFunctionCall %float %helper_s %dl %sl",
                   {"fn helper_s(p2 : texture_depth_2d, q : sampler) -> f32 {", "helper_s(d, s)"}},
        // The image of a sampled image is passed as the texture, not its sampler.
        HandleCase{"ImageOfASampledImage",
                   "%si2 = OpSampledImage %si %dl %csl\n%im = OpImage %img %si2\n"
                   "%c1 = OpFunctionCall %float %helper %im",
                   {"fn helper(p : texture_depth_2d) -> f32 {", "helper(d)"}},
        // A sampler parameter that is not compared with, unused or only passed on, is the
        // comparison sampler passed to it.
        HandleCase{"ComparisonSamplerToAnUnusedParameter",
                   "%c1 = OpFunctionCall %float %unused_q %csl",
                   {"fn unused_q(q3 : sampler_comparison) -> f32 {", "unused_q(cs)"},
                   false,
                   false,
                   kUnusedSampler},
        HandleCase{"ComparisonSamplerPassedOn",
                   "%c1 = OpFunctionCall %float %pass_q %csl",
                   {"fn unused_q(q3 : sampler_comparison) -> f32 {",
                    "fn pass_q(q4 : sampler_comparison) -> f32 {", "unused_q(q4)", "pass_q(cs)"},
                   false,
                   false,
                   kPassedSampler},
        // The plain sampler stays what it is.
        HandleCase{
            "PlainSamplerToAnUnusedParameter",
            "%c1 = OpFunctionCall %float %pass_q %sl",
            {"fn unused_q(q3 : sampler) -> f32 {", "fn pass_q(q4 : sampler) -> f32 {", "pass_q(s)"},
            false,
            false,
            kPassedSampler},
        // One parameter cannot have two types.
        HandleCase{
            "DepthAndPlainTexturesToOneParameter",
            "%c1 = OpFunctionCall %float %helper %dl\n%c2 = OpFunctionCall %float %helper %tl",
            {"handles of different types are passed to parameter p of function helper: "
             "%"},
            true},
        HandleCase{
            "DepthAndPlainTexturesToAParameterTwoDown",
            "%c1 = OpFunctionCall %float %outer %dl\n%c2 = OpFunctionCall %float %helper %tl",
            {"handles of different types are passed to parameter p of function helper: "},
            true,
            true}),
    [](const ::testing::TestParamInfo<HandleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::reader::spirv
