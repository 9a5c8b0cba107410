// Copyright 2026 The vesk Authors

#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/function_expr_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv::test {
namespace {

// A fragment-shader module with images of every kind. Names of the declarations:
//   images   t2d (2d f32), t2da (2d_array), t3d, tcube, tcubea, t1d, d2d (depth 2d), i2d (2d
//            i32), ms (multisampled 2d f32), rg32f (storage rg32float), r32u (storage r32uint);
//            s and cs are samplers; %img_* their image types, %si_* the sampled-image types
//   private  f u i (scalars), v2f v3f v4f v2i v2u v3u (vectors), and the results r4f (vec4f),
//            r4u (vec4u), r4i (vec4i), ri (i32), ru (u32), rv2i rv3i (vec2i, vec3i), rv2u
//   consts   %int_0 %int_1 %int_2 %uint_1 %uint_3 %float_0 %float_m0 (-0.0) %float_1 %null_f
//            (OpConstantNull f32) %v2int_c (1, 2) %v2uint_c (1, 2)
std::string ImageModule(const std::string& body) {
    // The text grows in the order that SPIR-V fixes for a module: capabilities, memory model,
    // entry point and execution mode here, then the OpName lines, then decorations, types,
    // constants and variables, and last the function. A new declaration has to go into the section
    // for its kind, or the module is not valid. The capabilities follow the declarations below:
    // Sampled1D goes with %img_1d, SampledCubeArray with %img_cubea, StorageImageExtendedFormats
    // with the Rg32f format, and ImageQuery with the size, level and sample count queries in the
    // cases.
    std::string text = R"(
               OpCapability Shader
               OpCapability Sampled1D
               OpCapability ImageQuery
               OpCapability SampledCubeArray
               OpCapability StorageImageExtendedFormats
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
)";
    // Ids that get an OpName, so that expected lines can say t2d or c2f; a result without a name,
    // such as %100, is printed from its number as x_100. The entries from ss to c3u are not
    // declared in this module text but are the results of kLoads. A body that leaves out kLoads
    // would therefore leave OpName lines whose target is never defined.
    static const char* const kNames[] = {
        "t2d", "t2da", "t3d", "tcube", "tcubea", "t1d",  "d2d",  "i2d",  "ms",  "rg32f", "r32u",
        "s",   "cs",   "f",   "u",     "i",      "v2f",  "v3f",  "v4f",  "v2i", "v2u",   "v3u",
        "r4f", "r4u",  "r4i", "ri",    "ru",     "rv2i", "rv3i", "rv2u", "ss",  "scs",   "cf",
        "cu",  "ci",   "c2f", "c3f",   "c4f",    "c2i",  "c2u",  "c3u"};
    // Each entry serves both as the id and as its printed name, so "t2d" gives the line: OpName
    // %t2d "t2d". A new variable or shared load that an expected line mentions by name must be
    // added to the array too.
    for (const char* name : kNames) {
        text += std::string("OpName %") + name + " \"" + name + "\"\n";
    }
    // The numbers after the dimension in OpTypeImage are depth, arrayed, multisampled and sampled,
    // followed by the texel format. So "2D 0 1 0 1 Unknown" is a plain 2D array used with a
    // sampler, "2D 1 0 0 1" a depth image, and a 2 in the fourth place marks a storage image.
    // There are three spellings of a zero level, %float_0, %float_m0 and %null_f, because they
    // differ as constants: the second has the sign bit set and the third has no literal at all,
    // yet the compare cases expect the same output for them.
    text += R"(
               OpDecorate %rg32f NonReadable
               OpDecorate %r32u NonReadable
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
      %float = OpTypeFloat 32
      %v2int = OpTypeVector %int 2
      %v3int = OpTypeVector %int 3
      %v4int = OpTypeVector %int 4
     %v2uint = OpTypeVector %uint 2
     %v3uint = OpTypeVector %uint 3
     %v4uint = OpTypeVector %uint 4
    %v2float = OpTypeVector %float 2
    %v3float = OpTypeVector %float 3
    %v4float = OpTypeVector %float 4
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_3 = OpConstant %uint 3
    %float_0 = OpConstant %float 0
   %float_m0 = OpConstant %float -0
    %float_1 = OpConstant %float 1
     %null_f = OpConstantNull %float
    %v2int_c = OpConstantComposite %v2int %int_1 %int_2
   %v2uint_c = OpConstantComposite %v2uint %uint_1 %uint_2
    %img_2d = OpTypeImage %float 2D 0 0 0 1 Unknown
   %img_2da = OpTypeImage %float 2D 0 1 0 1 Unknown
    %img_3d = OpTypeImage %float 3D 0 0 0 1 Unknown
  %img_cube = OpTypeImage %float Cube 0 0 0 1 Unknown
 %img_cubea = OpTypeImage %float Cube 0 1 0 1 Unknown
    %img_1d = OpTypeImage %float 1D 0 0 0 1 Unknown
   %img_d2d = OpTypeImage %float 2D 1 0 0 1 Unknown
   %img_i2d = OpTypeImage %int 2D 0 0 0 1 Unknown
    %img_ms = OpTypeImage %float 2D 0 0 1 1 Unknown
 %img_rg32f = OpTypeImage %float 2D 0 0 0 2 Rg32f
  %img_r32u = OpTypeImage %uint 2D 0 0 0 2 R32ui
    %sampler = OpTypeSampler
     %si_2d = OpTypeSampledImage %img_2d
    %si_2da = OpTypeSampledImage %img_2da
    %si_3d = OpTypeSampledImage %img_3d
  %si_cube = OpTypeSampledImage %img_cube
 %si_cubea = OpTypeSampledImage %img_cubea
    %si_1d = OpTypeSampledImage %img_1d
   %si_d2d = OpTypeSampledImage %img_d2d
   %si_i2d = OpTypeSampledImage %img_i2d
    %p_2d = OpTypePointer UniformConstant %img_2d
   %p_2da = OpTypePointer UniformConstant %img_2da
    %p_3d = OpTypePointer UniformConstant %img_3d
  %p_cube = OpTypePointer UniformConstant %img_cube
 %p_cubea = OpTypePointer UniformConstant %img_cubea
    %p_1d = OpTypePointer UniformConstant %img_1d
   %p_d2d = OpTypePointer UniformConstant %img_d2d
   %p_i2d = OpTypePointer UniformConstant %img_i2d
    %p_ms = OpTypePointer UniformConstant %img_ms
 %p_rg32f = OpTypePointer UniformConstant %img_rg32f
  %p_r32u = OpTypePointer UniformConstant %img_r32u
 %p_sampler = OpTypePointer UniformConstant %sampler
   %p_float = OpTypePointer Private %float
    %p_uint = OpTypePointer Private %uint
     %p_int = OpTypePointer Private %int
 %p_v2float = OpTypePointer Private %v2float
 %p_v3float = OpTypePointer Private %v3float
 %p_v4float = OpTypePointer Private %v4float
   %p_v2int = OpTypePointer Private %v2int
   %p_v3int = OpTypePointer Private %v3int
   %p_v4int = OpTypePointer Private %v4int
  %p_v2uint = OpTypePointer Private %v2uint
  %p_v3uint = OpTypePointer Private %v3uint
  %p_v4uint = OpTypePointer Private %v4uint
       %t2d = OpVariable %p_2d UniformConstant
      %t2da = OpVariable %p_2da UniformConstant
       %t3d = OpVariable %p_3d UniformConstant
     %tcube = OpVariable %p_cube UniformConstant
    %tcubea = OpVariable %p_cubea UniformConstant
       %t1d = OpVariable %p_1d UniformConstant
       %d2d = OpVariable %p_d2d UniformConstant
       %i2d = OpVariable %p_i2d UniformConstant
        %ms = OpVariable %p_ms UniformConstant
     %rg32f = OpVariable %p_rg32f UniformConstant
      %r32u = OpVariable %p_r32u UniformConstant
         %s = OpVariable %p_sampler UniformConstant
        %cs = OpVariable %p_sampler UniformConstant
          %f = OpVariable %p_float Private
          %u = OpVariable %p_uint Private
          %i = OpVariable %p_int Private
        %v2f = OpVariable %p_v2float Private
        %v3f = OpVariable %p_v3float Private
        %v4f = OpVariable %p_v4float Private
        %v2i = OpVariable %p_v2int Private
        %v2u = OpVariable %p_v2uint Private
        %v3u = OpVariable %p_v3uint Private
        %r4f = OpVariable %p_v4float Private
        %r4u = OpVariable %p_v4uint Private
        %r4i = OpVariable %p_v4int Private
         %ri = OpVariable %p_int Private
         %ru = OpVariable %p_uint Private
       %rv2i = OpVariable %p_v2int Private
       %rv3i = OpVariable %p_v3int Private
       %rv2u = OpVariable %p_v2uint Private
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
)";
    // The entry block is already open as %10 when the body starts, and the OpReturn added here
    // ends whichever block the body leaves open. A body must therefore not end its last block
    // itself. PhiCoordinateAndSample depends on both points: its phis name %10 as a predecessor,
    // and its text stops inside the merge block %92. The cases expect names such as x_100, so
    // numeric ids in a body have to come through NumberNamedIds unchanged.
    return NumberNamedIds(text + body + "\nOpReturn\nOpFunctionEnd\n");
}

// The loads that the cases below share: %li2d... are loaded images, %ss the loaded sampler, %cf
// %cu %ci %c2f %c3f %c4f %c2i %c2u %c3u the loaded private values.
const char* const kLoads = R"(
   %ss = OpLoad %sampler %s
  %scs = OpLoad %sampler %cs
   %cf = OpLoad %float %f
   %cu = OpLoad %uint %u
   %ci = OpLoad %int %i
  %c2f = OpLoad %v2float %v2f
  %c3f = OpLoad %v3float %v3f
  %c4f = OpLoad %v4float %v4f
  %c2i = OpLoad %v2int %v2i
  %c2u = OpLoad %v2uint %v2u
  %c3u = OpLoad %v3uint %v3u
)";

// One row of the table for Translates. The members are bare pointers to string literals, which
// live as long as the program, so rows can be copied into the test generator without any ownership
// to care for.
struct ImageCase {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores, as GoogleTest demands of parameter names.
    const char* name;
    // Instructions after the shared loads; the result of interest is %100 (or none for a
    // write)
    const char* body;
    // A line of the emitted function, or for a failure "error: " and the start of the message
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of ImageCase. Without it the parameter would be shown as raw bytes, here
// pointer values, which say nothing and can change from run to run.
std::ostream& operator<<(std::ostream& out, const ImageCase& c) {
    return out << c.name;
}

// TestWithParam already brings in ::testing::Test, so the second base has to be a plain class. If
// it derived from Test as well, the fixture would hold two Test objects and the conversions
// GoogleTest needs would be ambiguous.
class SpirvFunctionImageTest : public ::testing::TestWithParam<ImageCase>,
                               public FunctionExprTestBase {};

// Runs one row: the body is put behind the shared loads, the finished module is emitted as text,
// and that text is searched for one line or compared with the start of one error. The rest of the
// output is not checked, so a case pins only the instruction it is about.
TEST_P(SpirvFunctionImageTest, Translates) {
    const ImageCase& c = GetParam();
    // The loads come first because bodies use %ss, %cf, %c2f and the others without defining them.
    // They stand in the entry block %10, which dominates every block a body may add, so they can
    // also be used after a branch or as phi operands arriving from %10. The std::string around
    // kLoads is needed because two character pointers cannot be added.
    const std::string out = EmitModule(ImageModule(std::string(kLoads) + c.body));
    const std::string expected = c.expected;
    // Calling rfind with position 0 can match only at index 0, so this is a test for a prefix. The
    // word "error: " is a mark of the table and not part of the emitted text; it only selects
    // which of the two checks is made.
    if (expected.rfind("error: ", 0) == 0) {
        // Skips the 7 characters of "error: ", five letters, a colon and a space. Both numbers
        // would have to change together with the mark.
        const std::string message = expected.substr(7);
        // A failure is recognised by "<failed> " at the very start of the output. Only the
        // beginning of the message is compared, because the printed instruction that follows
        // contains ids which NumberNamedIds chose. A row may stop at the colon, as
        // DepthComputedLevelFails does, or go on up to the opcode, as CompareLevelOneFails does.
        // The whole output is printed on a mismatch.
        EXPECT_EQ(out.rfind("<failed> " + message, 0), 0u) << out;
    } else {
        // The newline after the expected text makes the match run to the end of the line, so an
        // additional argument or a trailing conversion fails the case. The two spaces in front are
        // the indentation of a statement in a function; being a substring, they also match the end
        // of a deeper indentation.
        EXPECT_NE(out.find("  " + expected + "\n"), std::string::npos) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvFunctionImageTest,
    ::testing::ValuesIn(std::vector<ImageCase>{
        // Sampling: the builtin's name grows by the image operands; the argument order is
        // texture, sampler, coordinates, array index, Dref, bias/level/gradients, offset.
        // Operands held in phis keep their own types: an i32 sample index is not converted
        // again.
        {"PhiCoordinateAndSample",
         R"(%t = OpLoad %img_ms %ms
            OpSelectionMerge %92 None
            OpSwitch %ci %92 1 %93
            %93 = OpLabel
            OpBranch %92
            %92 = OpLabel
            %90 = OpPhi %v2int %c2i %10 %v2int_c %93
            %91 = OpPhi %int %ci %10 %int_1 %93
            %100 = OpImageFetch %v4float %t %90 Sample %91)",
         "let x_100 : vec4f = textureLoad(ms, x_90, x_91);"},
        {"SampleImplicitLod",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c2f)",
         "let x_100 : vec4f = textureSample(t2d, s, c2f);"},
        {"SampleBias",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c2f Bias %cf)",
         "let x_100 : vec4f = textureSampleBias(t2d, s, c2f, cf);"},
        {"SampleLevel",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleExplicitLod %v4float %si %c2f Lod %cf)",
         "let x_100 : vec4f = textureSampleLevel(t2d, s, c2f, cf);"},
        {"SampleGradThenOffset",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleExplicitLod %v4float %si %c2f Grad|ConstOffset %c2f %c2f %v2int_c)",
         "let x_100 : vec4f = textureSampleGrad(t2d, s, c2f, c2f, c2f, vec2i(1i, 2i));"},
        {"UnsignedOffsetIsConverted",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c2f ConstOffset %v2uint_c)",
         "let x_100 : vec4f = textureSample(t2d, s, c2f, vec2i(vec2u(1u, 2u)));"},
        {"ArrayLayerIsRoundedI32",
         R"(%t = OpLoad %img_2da %t2da
            %si = OpSampledImage %si_2da %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c3f)",
         "let x_100 : vec4f = textureSample(t2da, s, c3f.xy, i32(round(c3f.z)));"},
        {"CubeArrayLayer",
         R"(%t = OpLoad %img_cubea %tcubea
            %si = OpSampledImage %si_cubea %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c4f)",
         "let x_100 : vec4f = textureSample(tcubea, s, c4f.xyz, i32(round(c4f.w)));"},
        {"ProjectiveDivides",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleProjImplicitLod %v4float %si %c3f)",
         "let x_100 : vec4f = textureSample(t2d, s, (c3f.xy / c3f.z));"},
        {"ProjectiveIgnoresFourthComponent",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleProjExplicitLod %v4float %si %c4f Lod %cf)",
         "let x_100 : vec4f = textureSampleLevel(t2d, s, (c4f.xy / c4f.z), cf);"},
        {"ExtraComponentsAreDropped",
         R"(%t = OpLoad %img_1d %t1d
            %si = OpSampledImage %si_1d %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c2f)",
         "let x_100 : vec4f = textureSample(t1d, s, c2f.x);"},
        {"DepthLevelIsI32AndResultWidened",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %ss
            %100 = OpImageSampleExplicitLod %v4float %si %c2f Lod %float_1)",
         "let x_100 : vec4f = vec4f(textureSampleLevel(d2d, s, c2f, i32(1.0f)), 0.0f, 0.0f, "
         "0.0f);"},
        {"DepthNullLevelIsLevelZero",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %ss
            %100 = OpImageSampleExplicitLod %v4float %si %c2f Lod %null_f)",
         "let x_100 : vec4f = vec4f(textureSampleLevel(d2d, s, c2f, i32(0.0f)), 0.0f, 0.0f, "
         "0.0f);"},
        {"DepthComputedLevelFails",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %ss
            %100 = OpImageSampleExplicitLod %v4float %si %c2f Lod %cf)",
         "error: WGSL takes only whole levels of depth textures: "},
        {"CompareLevelZero",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageSampleDrefExplicitLod %float %si %c2f %cf Lod %float_0)",
         "let x_100 : f32 = textureSampleCompareLevel(d2d, cs, c2f, cf);"},
        {"CompareLevelNegativeZero",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageSampleDrefExplicitLod %float %si %c2f %cf Lod %float_m0)",
         "let x_100 : f32 = textureSampleCompareLevel(d2d, cs, c2f, cf);"},
        {"CompareLevelNullConstant",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageSampleDrefExplicitLod %float %si %c2f %cf Lod %null_f)",
         "let x_100 : f32 = textureSampleCompareLevel(d2d, cs, c2f, cf);"},
        {"CompareImplicit",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageSampleProjDrefImplicitLod %float %si %c3f %cf)",
         "let x_100 : f32 = textureSampleCompare(d2d, cs, (c3f.xy / c3f.z), (cf / c3f.z));"},
        {"CompareLevelOneFails",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageSampleDrefExplicitLod %float %si %c2f %cf Lod %float_1)",
         "error: WGSL comparison sampling without derivatives requires level-of-detail "
         "0.0%100 = OpImageSampleDrefExplicitLod "},
        {"CompareLevelNotConstantFails",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageSampleDrefExplicitLod %float %si %c2f %cf Lod %cf)",
         "error: WGSL comparison sampling without derivatives requires level-of-detail 0.0"},
        {"CompareBiasFails",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageSampleDrefImplicitLod %float %si %c2f %cf Bias %cf)",
         "error: WGSL does not support depth-reference sampling with level-of-detail bias: "},
        {"CompareGradFails",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageSampleDrefExplicitLod %float %si %c2f %cf Grad %c2f %c2f)",
         "error: WGSL does not support depth-reference sampling with explicit gradient: "},
        {"SampledIntegerTextureFails",
         R"(%t = OpLoad %img_i2d %i2d
            %si = OpSampledImage %si_i2d %t %ss
            %100 = OpImageSampleImplicitLod %v4int %si %c2f)",
         "error: sampled image must have float component type"},
        {"ScalarCoordinateTooShort",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %cf)",
         "error: image access required 2 coordinate components, but only 1 provided, in: "},
        {"CubeConstOffsetFails",
         R"(%t = OpLoad %img_cube %tcube
            %si = OpSampledImage %si_cube %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c3f ConstOffset %v2int_c)",
         "error: ConstOffset is only permitted for 2D, 2D Arrayed, and 3D textures: "},
        {"OffsetFails",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c2f Offset %c2i)",
         "error: unsupported image operands (16): "},
        {"MinLodFails",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageSampleImplicitLod %v4float %si %c2f MinLod %cf)",
         "error: unsupported image operands (128): "},

        // Gathers: the component comes first, except for depth textures.
        {"GatherComponentFirst",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageGather %v4float %si %c2f %int_1)",
         "let x_100 : vec4f = textureGather(1i, t2d, s, c2f);"},
        {"GatherUnsignedComponent",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageGather %v4float %si %c2f %uint_1 ConstOffset %v2int_c)",
         "let x_100 : vec4f = textureGather(i32(1u), t2d, s, c2f, vec2i(1i, 2i));"},
        {"GatherDepthHasNoComponent",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %ss
            %100 = OpImageGather %v4float %si %c2f %int_0)",
         "let x_100 : vec4f = textureGather(d2d, s, c2f);"},
        {"GatherCompare",
         R"(%t = OpLoad %img_d2d %d2d
            %si = OpSampledImage %si_d2d %t %scs
            %100 = OpImageDrefGather %v4float %si %c2f %cf)",
         "let x_100 : vec4f = textureGatherCompare(d2d, cs, c2f, cf);"},
        {"GatherBiasFails",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageGather %v4float %si %c2f %int_1 Bias %cf)",
         "error: WGSL does not support image gather with level-of-detail bias: "},

        // Loads: an explicit level 0i unless a Lod is given or the texture is multisampled.
        {"FetchUnsignedCoordinates",
         R"(%t = OpLoad %img_2d %t2d
            %100 = OpImageFetch %v4float %t %c2u)",
         "let x_100 : vec4f = textureLoad(t2d, vec2i(c2u), 0i);"},
        {"FetchLevel",
         R"(%t = OpLoad %img_2d %t2d
            %100 = OpImageFetch %v4float %t %c2i Lod %ci)",
         "let x_100 : vec4f = textureLoad(t2d, c2i, ci);"},
        {"FetchMultisampledSample",
         R"(%t = OpLoad %img_ms %ms
            %100 = OpImageFetch %v4float %t %c2i Sample %cu)",
         "let x_100 : vec4f = textureLoad(ms, c2i, i32(cu));"},
        {"FetchSignedAsUnsigned",
         R"(%t = OpLoad %img_i2d %i2d
            %100 = OpImageFetch %v4uint %t %c2i)",
         "let x_100 : vec4u = bitcast<vec4u>(textureLoad(i2d, c2i, 0i));"},
        {"FetchDepthWidened",
         R"(%t = OpLoad %img_d2d %d2d
            %100 = OpImageFetch %v4float %t %c2i)",
         "let x_100 : vec4f = vec4f(textureLoad(d2d, c2i, 0i), 0.0f, 0.0f, 0.0f);"},
        {"ReadGetsLevelZero",
         R"(%t = OpLoad %img_rg32f %rg32f
            %100 = OpImageRead %v4float %t %c2i)",
         "let x_100 : vec4f = textureLoad(rg32f, c2i, 0i);"},

        // Writes: a call statement with the texel widened to four components.
        {"WriteWidensTexel",
         R"(%t = OpLoad %img_rg32f %rg32f
            OpImageWrite %t %c2u %c2f)",
         "textureStore(rg32f, vec2i(c2u), vec4f(c2f, 0.0f, 0.0f));"},
        {"WriteUnsignedScalar",
         R"(%t = OpLoad %img_r32u %r32u
            OpImageWrite %t %c2i %cu)",
         "textureStore(r32u, c2i, vec4u(cu, 0u, 0u, 0u));"},
        {"WriteWrongKindFails",
         R"(%t = OpLoad %img_rg32f %rg32f
            OpImageWrite %t %c2i %c2u)",
         "error: invalid texel type for storage texture write: component must be float, signed "
         "integer, or unsigned integer to match the texture channel type: "},
        {"WriteTooFewComponentsFails",
         R"(%t = OpLoad %img_rg32f %rg32f
            OpImageWrite %t %c2i %cf)",
         "error: texel has too few components for storage texture: 1 provided but 2 required, "
         "in: "},

        // Queries: sizes have the signedness the module declares.
        {"SizeOfArrayedTexture",
         R"(%t = OpLoad %img_2da %t2da
            %100 = OpImageQuerySizeLod %v3int %t %int_0)",
         "let x_100 : vec3i = vec3i(vec3u(textureDimensions(t2da, 0i), textureNumLayers(t2da)));"},
        {"SizeOfCubeTexture",
         R"(%t = OpLoad %img_cube %tcube
            %100 = OpImageQuerySizeLod %v2int %t %int_1)",
         "let x_100 : vec2i = vec2i(textureDimensions(tcube, 1i).xy);"},
        {"SizeOfArrayedTextureUnsigned",
         R"(%t = OpLoad %img_2da %t2da
            %100 = OpImageQuerySizeLod %v3uint %t %int_0)",
         "let x_100 : vec3u = vec3u(textureDimensions(t2da, 0i), textureNumLayers(t2da));"},
        {"SizeOfCubeTextureUnsigned",
         R"(%t = OpLoad %img_cube %tcube
            %100 = OpImageQuerySizeLod %v2uint %t %int_1)",
         "let x_100 : vec2u = textureDimensions(tcube, 1i).xy;"},
        {"SizeKeepsUnsignedResult",
         R"(%t = OpLoad %img_ms %ms
            %100 = OpImageQuerySize %v2uint %t)",
         "let x_100 : vec2u = textureDimensions(ms);"},
        {"SizeSigned",
         R"(%t = OpLoad %img_ms %ms
            %100 = OpImageQuerySize %v2int %t)",
         "let x_100 : vec2i = vec2i(textureDimensions(ms));"},
        {"LevelsAsSigned",
         R"(%t = OpLoad %img_2d %t2d
            %100 = OpImageQueryLevels %int %t)",
         "let x_100 : i32 = i32(textureNumLevels(t2d));"},
        {"LevelsAsUnsigned",
         R"(%t = OpLoad %img_2d %t2d
            %100 = OpImageQueryLevels %uint %t)",
         "let x_100 : u32 = textureNumLevels(t2d);"},
        {"Samples",
         R"(%t = OpLoad %img_ms %ms
            %100 = OpImageQuerySamples %int %t)",
         "let x_100 : i32 = i32(textureNumSamples(ms));"},
        {"QueryLodFails",
         R"(%t = OpLoad %img_2d %t2d
            %si = OpSampledImage %si_2d %t %ss
            %100 = OpImageQueryLod %v2float %si %c2f)",
         "error: WGSL does not support querying the level of detail of an image: "},
    }),
    [](const ::testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::reader::spirv::test

namespace vesk::reader::spirv::test {
namespace {

// A fragment shader that samples and fetches through the whole reader, clean-ups included.
std::string FragmentModule(const std::string& body) {
    // Unlike ImageModule, this module goes through the whole reader, so the textures and samplers
    // carry a descriptor set and binding, which WGSL demands of resource variables, and the Input
    // and Output variables are listed at the entry point. The bindings 0 to 3 must stay distinct.
    // %uc is an unsigned vector so that a fetch has coordinates in need of conversion. As in
    // ImageModule, the entry block is %10 and the closing OpReturn is added here, so a body is a
    // run of instructions without a terminator.
    return NumberNamedIds(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main" %uv %color
               OpExecutionMode %main OriginUpperLeft
               OpName %main "main"
               OpName %t "t"
               OpName %d "d"
               OpName %smp "smp"
               OpName %csmp "csmp"
               OpName %uv "uv"
               OpName %color "color"
               OpName %uc "uc"
               OpDecorate %t DescriptorSet 0
               OpDecorate %t Binding 0
               OpDecorate %smp DescriptorSet 0
               OpDecorate %smp Binding 1
               OpDecorate %d DescriptorSet 0
               OpDecorate %d Binding 2
               OpDecorate %csmp DescriptorSet 0
               OpDecorate %csmp Binding 3
               OpDecorate %uv Location 0
               OpDecorate %color Location 0
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
       %uint = OpTypeInt 32 0
    %v2float = OpTypeVector %float 2
    %v4float = OpTypeVector %float 4
     %v2uint = OpTypeVector %uint 2
    %float_1 = OpConstant %float 1
        %img = OpTypeImage %float 2D 0 0 0 1 Unknown
      %dimg = OpTypeImage %float 2D 1 0 0 1 Unknown
    %sampler = OpTypeSampler
         %si = OpTypeSampledImage %img
        %dsi = OpTypeSampledImage %dimg
      %p_img = OpTypePointer UniformConstant %img
     %p_dimg = OpTypePointer UniformConstant %dimg
  %p_sampler = OpTypePointer UniformConstant %sampler
   %p_in_v2f = OpTypePointer Input %v2float
  %p_out_v4f = OpTypePointer Output %v4float
%p_priv_v2u = OpTypePointer Private %v2uint
          %t = OpVariable %p_img UniformConstant
          %d = OpVariable %p_dimg UniformConstant
        %smp = OpVariable %p_sampler UniformConstant
       %csmp = OpVariable %p_sampler UniformConstant
         %uv = OpVariable %p_in_v2f Input
      %color = OpVariable %p_out_v4f Output
         %uc = OpVariable %p_priv_v2u Private
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
)" + std::string(body) + R"(
               OpReturn
               OpFunctionEnd
)");
}

// Follows one sample and one fetch from SPIR-V to printed WGSL. The loads of the image and the
// sampler and the OpSampledImage %22 leave no statement of their own: their variables t and smp
// are written straight into the calls. %20 serves both accesses, once through %22 and once
// directly. The fetch gives no Lod, so it gets the level 0i, and its unsigned coordinates are
// wrapped in vec2i.
TEST(SpirvImageParseTest, SampleAndFetchLoadEndToEnd) {
    // The numeric ids are chosen to be recognised in the output: %19, %23, %30 and %31 return as
    // x_19, x_23, x_30 and x_31. Renumbering one here means changing the expected function as
    // well.
    Program program = Parse(Assemble(FragmentModule(R"(
         %19 = OpLoad %v2float %uv
         %20 = OpLoad %img %t
         %21 = OpLoad %sampler %smp
         %22 = OpSampledImage %si %20 %21
         %23 = OpImageSampleImplicitLod %v4float %22 %19
               OpStore %color %23
         %30 = OpLoad %v2uint %uc
         %31 = OpImageFetch %v4float %20 %30
               OpStore %color %31)")),
                            Options{});
    // An ASSERT leaves the test at once, so the writer is not run on a program that the reader
    // rejected, and the diagnostics are printed as the reason.
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    ASSERT_TRUE(result.success) << result.error;
    // The expected text runs from the header of the function to its closing brace, so an added,
    // missing or reordered statement fails the test. Both stores to color are expected, although
    // the second overwrites the first. The search starts at main_1, and what the module has before
    // or after that function is left open.
    EXPECT_NE(result.wgsl.find(R"(fn main_1() {
  let x_19 : vec2f = uv;
  let x_23 : vec4f = textureSample(t, smp, x_19);
  color = x_23;
  let x_30 : vec2u = uc;
  let x_31 : vec4f = textureLoad(t, vec2i(x_30), 0i);
  color = x_31;
  return;
}
)"),
              std::string::npos)
        << result.wgsl;
}

// Checks that a refused compare ends the reading with a single diagnostic, without follow-on
// errors about the missing result %23. %float_1 is used twice in the instruction, as the reference
// and as the level; the level is what makes it fail, since the WGSL builtin for this form can read
// only level 0.
TEST(SpirvImageParseTest, CompareWithLevelOneIsOneError) {
    Program program = Parse(Assemble(FragmentModule(R"(
         %19 = OpLoad %v2float %uv
         %20 = OpLoad %dimg %d
         %21 = OpLoad %sampler %csmp
         %22 = OpSampledImage %dsi %20 %21
         %23 = OpImageSampleDrefExplicitLod %float %22 %19 %float_1 Lod %float_1)")),
                            Options{});
    ASSERT_FALSE(program.IsValid());
    // Asserted before begin() is dereferenced below, since an empty list would have no element to
    // refer to. It also fails when a second message is reported, which the check of the first
    // message alone would not show.
    ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
    const auto& error = *program.Diagnostics().begin();
    // Tells an error reported by the SPIR-V reader from one of another part of the program, such
    // as a later check of the WGSL that the reader built.
    EXPECT_EQ(error.system, diag::System::Reader);
    // Compares the message only up to the opcode. The operands after it include %dsi, %float and
    // %float_1, whose numbers depend on how NumberNamedIds numbers the names in FragmentModule, so
    // they are left out. %23 is numeric in the body and can be relied on.
    EXPECT_EQ(error.message.rfind("WGSL comparison sampling without derivatives requires "
                                  "level-of-detail 0.0%23 = OpImageSampleDrefExplicitLod ",
                                  0),
              0u)
        << error.message;
}

// WGSL has no cube storage textures, and its textureLoad takes no cube texture: a cube storage
// image gives one reader error that names it, whether written or read, plain or arrayed, used
// in the entry point or in a helper that takes it as a parameter.
struct CubeStorageCase {
    // Used for the test name and for printing the parameter, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // Sets the arrayed operand of OpTypeImage to 1. The coordinates stay the same three integers
    // in both forms; in the expected message the dimension then reads "Cube (arrayed)".
    bool arrayed;
    // Chooses between OpImageWrite and OpImageRead and, together with it, between the decorations
    // NonReadable and NonWritable, so the declared access always agrees with the one made.
    bool write;
    // Moves the access into a function that receives the image as a parameter. The entry point
    // then only loads the image and passes it on.
    bool in_helper;
    // The complete message, including the printed instruction with its ids. It is compared for
    // equality, so each id in CubeStorageModule that a message shows is fixed by this table.
    const char* message;
};

// Keeps GoogleTest from printing the row as raw bytes, as the operator for ImageCase does for its
// table.
std::ostream& operator<<(std::ostream& out, const CubeStorageCase& c) {
    return out << c.name;
}

// Builds a compute shader with one cube storage image %9, named uImg. The ids are all written as
// numbers, which lets the expected messages quote whole instructions such as "%21 = OpImageRead
// %13 %20 %14". The numbers are not in rising order, but each id among the types and constants is
// defined before it is used: %15 stands before %14 and %17 before %16.
std::string CubeStorageModule(const CubeStorageCase& c) {
    // Both forms take the image from %20 and the coordinates from %14, the integers (1, 2, 3). The
    // two layouts below each define %20 in their own way, so the same text fits into the entry
    // point and into the helper. A write stores %16, four components of 1.0; a read yields %21,
    // which nothing uses.
    const std::string access =
        c.write ? "OpImageWrite %20 %14 %16" : "%21 = OpImageRead %13 %20 %14";
    // The name img is given to %31 only in the helper layout, because %31 is defined only there.
    // The function type %30, which takes the image, is declared in either layout and is simply not
    // used without a helper. For a plain image that is written, the pieces join to "OpDecorate %9
    // NonReadable" and "Cube 0 0 0 2 R32f"; for an arrayed one the second becomes "Cube 0 1 0 2
    // R32f".
    std::string text = std::string(R"(
OpCapability Shader
OpCapability ImageCubeArray
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %1 "main"
OpExecutionMode %1 LocalSize 1 1 1
OpName %9 "uImg"
)") + (c.in_helper ? "OpName %31 \"img\"\n" : "") +
                       R"(
OpDecorate %9 DescriptorSet 0
OpDecorate %9 Binding 0
OpDecorate %9 )" + (c.write ? "NonReadable" : "NonWritable") +
                       R"(
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeFloat 32
%5 = OpTypeInt 32 1
%6 = OpTypeImage %4 Cube 0 )" +
                       (c.arrayed ? "1" : "0") + R"( 0 2 R32f
%7 = OpTypePointer UniformConstant %6
%9 = OpVariable %7 UniformConstant
%10 = OpConstant %5 1
%11 = OpConstant %5 2
%12 = OpConstant %5 3
%13 = OpTypeVector %4 4
%15 = OpTypeVector %5 3
%14 = OpConstantComposite %15 %10 %11 %12
%17 = OpConstant %4 1
%16 = OpConstantComposite %13 %17 %17 %17 %17
%30 = OpTypeFunction %2 %6
)";
    // In the helper %20 is an OpCopyObject of the parameter %31, not a load. That keeps the access
    // text unchanged and makes the reader follow the copy back to the parameter: the expected
    // message for a read in the helper names img, the parameter, and not %20.
    if (c.in_helper) {
        text +=
            "%32 = OpFunction %2 None %30\n%31 = OpFunctionParameter %6\n%33 = OpLabel\n"
            "%20 = OpCopyObject %6 %31\n" +
            access + "\nOpReturn\nOpFunctionEnd\n";
        // The entry point loads the global into %22 and hands it to %32. This call is the link
        // between the parameter img and the variable uImg, which is the one that the message for a
        // write in the helper names.
        text +=
            "%1 = OpFunction %2 None %3\n%19 = OpLabel\n%22 = OpLoad %6 %9\n"
            "%23 = OpFunctionCall %2 %32 %22\nOpReturn\nOpFunctionEnd\n";
    } else {
        // Without a helper %20 is loaded directly from the variable %9, so the access and the
        // variable stand in the same function and the message names uImg for reads and writes
        // alike.
        text += "%1 = OpFunction %2 None %3\n%19 = OpLabel\n%20 = OpLoad %6 %9\n" + access +
                "\nOpReturn\nOpFunctionEnd\n";
    }
    return text;
}

// Needs no state or helpers of its own; the class exists to tie the parameter type to a suite name
// that TEST_P and the instantiation share.
class SpirvCubeStorageTest : public ::testing::TestWithParam<CubeStorageCase> {};

// Requires the refusal to be complete and single: the program is invalid, there is exactly one
// diagnostic, and its source, severity and text all match. An image with several reasons to be
// refused, such as its variable and its access, must still be reported once.
TEST_P(SpirvCubeStorageTest, IsOneReaderError) {
    Program program = Parse(Assemble(CubeStorageModule(GetParam())), Options{});
    ASSERT_FALSE(program.IsValid());
    // Guards the use of begin() below and is itself the main claim of the test, so the full list
    // is printed when the count differs.
    ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
    const auto& error = *program.Diagnostics().begin();
    EXPECT_EQ(error.system, diag::System::Reader);
    EXPECT_EQ(error.severity, diag::Severity::kError);
    // The message is compared in full and not by prefix as in CompareWithLevelOneIsOneError, which
    // is possible because no id in this module is a name.
    EXPECT_EQ(error.message, GetParam().message);
}

// The three flags of a row are arrayed, write and in_helper, in this order, so "false, true,
// false" is a write to a plain cube in the entry point. The expected messages show what the reader
// points at: for a write the declaration %9 of the variable, even from the helper, and for a read
// the instruction %21 itself. The prefix equals the name of the plain tests above, so the filter
// SpirvImageParseTest* selects these cases together with them.
INSTANTIATE_TEST_SUITE_P(
    SpirvImageParseTest,
    SpirvCubeStorageTest,
    ::testing::Values(
        CubeStorageCase{"WriteOnlyCube", false, true, false,
                        "WGSL has no cube storage textures: storage image uImg has dimension "
                        "Cube: %9 = OpVariable %7 UniformConstant"},
        CubeStorageCase{"WriteOnlyCubeArray", true, true, false,
                        "WGSL has no cube storage textures: storage image uImg has dimension "
                        "Cube (arrayed): %9 = OpVariable %7 UniformConstant"},
        CubeStorageCase{"WriteOnlyCubeInHelper", false, true, true,
                        "WGSL has no cube storage textures: storage image uImg has dimension "
                        "Cube: %9 = OpVariable %7 UniformConstant"},
        CubeStorageCase{"ReadOnlyCube", false, false, false,
                        "WGSL has no cube storage textures: storage image uImg has dimension "
                        "Cube: %21 = OpImageRead %13 %20 %14"},
        CubeStorageCase{"ReadOnlyCubeArray", true, false, false,
                        "WGSL has no cube storage textures: storage image uImg has dimension "
                        "Cube (arrayed): %21 = OpImageRead %13 %20 %14"},
        CubeStorageCase{"ReadOnlyCubeInHelper", false, false, true,
                        "WGSL has no cube storage textures: storage image img has dimension "
                        "Cube: %21 = OpImageRead %13 %20 %14"}),
    [](const ::testing::TestParamInfo<CubeStorageCase>& info) {
        // Replaces the running index that GoogleTest would put at the end of the test name, so a
        // case can be selected by its name and keeps it when rows are inserted.
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace vesk::reader::spirv::test

namespace vesk::reader::spirv::test {
namespace {

// A fragment shader over one image %t of type `image` (the operands of OpTypeImage), a sampler %s
// and a sampler %cs, with `helpers` (functions) before "main" and `body` in its entry block.
// Values: %uv (vec2f), %uvq (vec3f, q = 2), %uvw (vec3f), %uvlq (vec4f), %c2 (vec2i), %lvl (f32,
// from an input), %half %one %two (f32), %int_1 (i32).
std::string OneImageModule(const std::string& image,
                           const std::string& helpers,
                           const std::string& body) {
    // A storage image (Sampled 2) has no sampled image type.
    const bool storage = image.find(" 0 2 ") != std::string::npos;
    // The ids in the expected texts follow from numbering names by first appearance: %main is 1,
    // %float 9, %half 18, %uv 22, %c2 26. Without helpers, %simg is 42, %si 48, %sci 49 and the
    // first id of the body 50. A new name in the shared text shifts the numbers behind it and
    // breaks those cases, so %c3 and %offsets are counted as well. The helpers stand after the
    // last type and before main, and may therefore also hold type declarations such as %ptexel.
    // For a storage image the type %simg and both sampled images are left out together.
    return R"(OpCapability Shader
OpCapability Sampled1D
OpCapability ImageQuery
OpCapability ImageGatherExtended
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %out %in
OpExecutionMode %main OriginUpperLeft
OpName %t "t"
OpName %s "s"
OpName %cs "cs"
OpDecorate %out Location 0
OpDecorate %in Location 0
OpDecorate %t DescriptorSet 0
OpDecorate %t Binding 0
OpDecorate %s DescriptorSet 0
OpDecorate %s Binding 1
OpDecorate %cs DescriptorSet 0
OpDecorate %cs Binding 2
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%int = OpTypeInt 32 1
%uint = OpTypeInt 32 0
%v4uint = OpTypeVector %uint 4
%v4int = OpTypeVector %int 4
%v2 = OpTypeVector %float 2
%v3 = OpTypeVector %float 3
%v4 = OpTypeVector %float 4
%v2int = OpTypeVector %int 2
%half = OpConstant %float 0.5
%one = OpConstant %float 1
%two = OpConstant %float 2
%int_1 = OpConstant %int 1
%uv = OpConstantComposite %v2 %half %half
%uvq = OpConstantComposite %v3 %one %one %two
%uvw = OpConstantComposite %v3 %half %half %half
%uvlq = OpConstantComposite %v4 %half %half %half %two
%c2 = OpConstantComposite %v2int %int_1 %int_1
%v3int = OpTypeVector %int 3
%c3 = OpConstantComposite %v3int %int_1 %int_1 %int_1
%float_0 = OpConstant %float 0
%uint_0 = OpConstant %uint 0
%uint_1 = OpConstant %uint 1
%uint_4 = OpConstant %uint 4
%offsets_t = OpTypeArray %v2int %uint_4
%offsets = OpConstantComposite %offsets_t %c2 %c2 %c2 %c2
%img = OpTypeImage )" +
           image + R"(
%sampler = OpTypeSampler
%pimg = OpTypePointer UniformConstant %img
%psmp = OpTypePointer UniformConstant %sampler
%pout = OpTypePointer Output %v4
%pin = OpTypePointer Input %float
%t = OpVariable %pimg UniformConstant
%s = OpVariable %psmp UniformConstant
%cs = OpVariable %psmp UniformConstant
%out = OpVariable %pout Output
%in = OpVariable %pin Input
%imgfn = OpTypeFunction %float %img
)" + (storage ? "" : "%simg = OpTypeSampledImage %img\n") +
           helpers +
           R"(%main = OpFunction %void None %voidfn
%entry = OpLabel
%lvl = OpLoad %float %in
%ti = OpLoad %img %t
%ss = OpLoad %sampler %s
%scs = OpLoad %sampler %cs
)" + (storage ? "" : "%si = OpSampledImage %simg %ti %ss\n%sci = OpSampledImage %simg %ti %scs\n") +
           body + "OpReturn\nOpFunctionEnd\n";
}

// A helper %cmp(image) that compares through %cs.
constexpr const char* kCompareHelper = R"(%cmp = OpFunction %float None %imgfn
%hp = OpFunctionParameter %img
%hl = OpLabel
%hs = OpLoad %sampler %cs
%hsi = OpSampledImage %simg %hp %hs
%hr = OpImageSampleDrefImplicitLod %float %hsi %uv %half
OpReturnValue %hr
OpFunctionEnd
)";

// One row for OneImageModule. The image, the helpers and the body are pasted into the module text
// as they are, so they may use the ids that the module declares, and their own names take part in
// the numbering. With kCompareHelper, whose six ids from %cmp to %hr take 43 to 48, %si moves from
// 48 to 54, and a body that first calls the helper as %c = %56 has its next result at %57.
struct OneImageCase {
    const char* name;
    // The operands of OpTypeImage as text, beginning with the texel type, which has to be one the
    // module declares, such as %float, %int or %uint. In "%float 2D 2 0 0 1 Unknown" the first
    // number after the dimension is the depth operand, and its value 2 means that the type does
    // not say whether this is a depth image.
    const char* image;
    // Empty, or complete declarations that end with a newline, since main follows directly after
    // them.
    const char* helpers;
    // Instructions for the entry block, each ending with a newline: OpReturn is appended without
    // one in between, unlike in ImageModule. A constant such as %uv is expected inline, as
    // vec2f(0.5f, 0.5f), where one instruction uses it, and as x_22 where the helper uses it too.
    // %c2, which %offsets also uses, is expected as x_26.
    const char* body;
    // A line of the WGSL text, or the one reader error of a refusal when `refused`
    const char* expected;
    // Decides how the expected text is used: as a line to be found in the WGSL, or as the full
    // message of the one error.
    bool refused;
};

// Prints a row by its name for the same reason as the operators of the other two case types.
std::ostream& operator<<(std::ostream& out, const OneImageCase& c) {
    return out << c.name;
}

// Like SpirvCubeStorageTest, an empty class that only binds the parameter type to a suite name.
class SpirvOneImageTest : public ::testing::TestWithParam<OneImageCase> {};

// Every module is read and printed as WGSL, or gets its one reader error.
TEST_P(SpirvOneImageTest, ReadsOrGivesOneReaderError) {
    const OneImageCase& c = GetParam();
    const std::vector<uint32_t> words = Assemble(OneImageModule(c.image, c.helpers, c.body));
    // Stops the case when the text could not be turned into words. Without this a slip in a row's
    // instructions would go on to Parse and look like something the reader did.
    ASSERT_FALSE(words.empty());
    Program program = Parse(words, Options{});
    // A refused case ends inside this branch. The return keeps it from the writer, which is meant
    // for valid programs only, and the early ASSERT on the validity fails a case that the reader
    // accepts against expectation.
    if (c.refused) {
        ASSERT_FALSE(program.IsValid());
        // Exactly one error is required also where two instructions are involved, as with a
        // sampler that compares in one place and samples plainly in another: the expected message
        // there names both instructions.
        ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
        const auto& error = *program.Diagnostics().begin();
        EXPECT_EQ(error.system, diag::System::Reader);
        // Compares the whole message, so the ids of the printed instruction count too. If this
        // fails for many rows at once with only the numbers differing, the shared text of
        // OneImageModule has gained or lost a name.
        EXPECT_EQ(error.message, c.expected);
        return;
    }
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    ASSERT_TRUE(result.success) << result.error;
    // Only the end of the line is added here, not the indentation that Translates puts in front.
    // Some rows expect a declaration at module scope, such as "@group(0) @binding(0) var t :
    // texture_2d<f32>;", which starts at the left margin, so rows for statements carry their two
    // spaces themselves.
    EXPECT_NE(result.wgsl.find(std::string(c.expected) + "\n"), std::string::npos) << result.wgsl;
}

// What an image becomes is settled for the whole module: with depth operand 2, one compare in the
// helper makes t a depth texture also in main, where the plain sample then yields one value,
// widened by vec4f(..., 0.0f, 0.0f, 0.0f). Two rows can be followed in numbers. ProjectiveCompare
// has %uvq = (1, 1, 2), so it looks up (0.5, 0.5) and compares with 0.5 / 2 = 0.25.
// FetchWithOffset adds (1, 1) to (1, 1) and so loads texel (2, 2) of level 1.
INSTANTIATE_TEST_SUITE_P(
    SpirvImageParseTest,
    SpirvOneImageTest,
    ::testing::ValuesIn(std::vector<OneImageCase>{
        // Depth 2 says nothing: an image sampled plainly is a colour texture, of any shape.
        {"DepthUnknownSampledPlainly", "%float 2D 2 0 0 1 Unknown", "",
         "%r = OpImageSampleImplicitLod %v4 %si %uv\nOpStore %out %r\n",
         "  let x_50 : vec4f = textureSample(t, s, vec2f(0.5f, 0.5f));", false},
        {"DepthUnknownArrayed", "%float 2D 2 1 0 1 Unknown", "",
         "%r = OpImageSampleImplicitLod %v4 %si %uvw\nOpStore %out %r\n",
         "@group(0) @binding(0) var t : texture_2d_array<f32>;", false},
        {"DepthUnknownCube", "%float Cube 2 0 0 1 Unknown", "",
         "%r = OpImageSampleImplicitLod %v4 %si %uvw\nOpStore %out %r\n",
         "@group(0) @binding(0) var t : texture_cube<f32>;", false},
        {"DepthUnknownMultisampled", "%float 2D 2 0 1 1 Unknown", "",
         "%r = OpImageFetch %v4 %ti %c2 Sample %int_1\nOpStore %out %r\n",
         "@group(0) @binding(0) var t : texture_multisampled_2d<f32>;", false},
        {"DepthUnknownGathered", "%float 2D 2 0 0 1 Unknown", "",
         "%r = OpImageGather %v4 %si %uv %int_1\nOpStore %out %r\n",
         "@group(0) @binding(0) var t : texture_2d<f32>;", false},
        // An image that an instruction compares with is a depth texture, also where another
        // function samples it plainly.
        {"DepthUnknownComparedInAHelperSampledInMain", "%float 2D 2 0 0 1 Unknown", kCompareHelper,
         R"(%c = OpFunctionCall %float %cmp %ti
%r = OpImageSampleImplicitLod %v4 %si %uv
%g = OpCompositeExtract %float %r 0
%a = OpFAdd %float %g %c
%o = OpCompositeConstruct %v4 %a %a %a %a
OpStore %out %o
)",
         "  let x_57 : vec4f = vec4f(textureSample(t, s, x_22), 0.0f, 0.0f, 0.0f);", false},
        {"DepthOneStaysDepth", "%float 2D 1 0 0 1 Unknown", "",
         "%r = OpImageSampleImplicitLod %v4 %si %uv\nOpStore %out %r\n",
         "@group(0) @binding(0) var t : texture_depth_2d;", false},
        {"DepthOneMultisampledStaysDepth", "%float 2D 1 0 1 1 Unknown", "",
         "%r = OpImageFetch %v4 %ti %c2 Sample %int_1\nOpStore %out %r\n",
         "@group(0) @binding(0) var t : texture_depth_multisampled_2d;", false},
        // WGSL has no 3d and no 1d depth textures: sampled plainly they are colour textures.
        {"Depth3dOneSampledPlainly", "%float 3D 1 0 0 1 Unknown", "",
         "%r = OpImageSampleImplicitLod %v4 %si %uvw\nOpStore %out %r\n",
         "  let x_50 : vec4f = textureSample(t, s, vec3f(0.5f, 0.5f, 0.5f));", false},
        {"Depth3dUnknownSampledPlainly", "%float 3D 2 0 0 1 Unknown", "",
         "%r = OpImageSampleExplicitLod %v4 %si %uvw Lod %lvl\nOpStore %out %r\n",
         "  let x_50 : vec4f = textureSampleLevel(t, s, vec3f(0.5f, 0.5f, 0.5f), x_44);", false},
        {"Depth1dOneSampledPlainly", "%float 1D 1 0 0 1 Unknown", "",
         "%r = OpImageSampleImplicitLod %v4 %si %half\nOpStore %out %r\n",
         "  let x_50 : vec4f = textureSample(t, s, 0.5f);", false},
        {"Depth1dUnknownSampledPlainly", "%float 1D 2 0 0 1 Unknown", "",
         "%r = OpImageSampleImplicitLod %v4 %si %half\nOpStore %out %r\n",
         "@group(0) @binding(0) var t : texture_1d<f32>;", false},
        {"Depth1dOneCompared", "%float 1D 1 0 0 1 Unknown", "",
         "%r = OpImageSampleDrefImplicitLod %float %sci %half %half\n",
         "WGSL has no depth textures of dimension 1D to compare with: image t is compared in "
         "%50 = OpImageSampleDrefImplicitLod %9 %49 %18 %18",
         true},
        {"Depth1dUnknownComparedInAHelper", "%float 1D 2 0 0 1 Unknown",
         R"(%cmp = OpFunction %float None %imgfn
%hp = OpFunctionParameter %img
%hl = OpLabel
%hs = OpLoad %sampler %cs
%hsi = OpSampledImage %simg %hp %hs
%hr = OpImageSampleDrefImplicitLod %float %hsi %half %half
OpReturnValue %hr
OpFunctionEnd
)",
         "%c = OpFunctionCall %float %cmp %ti\n",
         "WGSL has no depth textures of dimension 1D to compare with: image t is compared in "
         "%48 = OpImageSampleDrefImplicitLod %9 %47 %18 %18",
         true},
        // Sampling forms that WGSL has for colour textures only.
        {"BiasOnATextureComparedInAHelper", "%float 2D 2 0 0 1 Unknown", kCompareHelper,
         "%c = OpFunctionCall %float %cmp %ti\n%r = OpImageSampleImplicitLod %v4 %si %uv Bias "
         "%half\n",
         "WGSL has no depth texture sampling with a level-of-detail bias: %57 = "
         "OpImageSampleImplicitLod %16 %54 %22 Bias %18",
         true},
        {"GradientsOnATextureComparedInAHelper", "%float 2D 2 0 0 1 Unknown", kCompareHelper,
         "%c = OpFunctionCall %float %cmp %ti\n%r = OpImageSampleExplicitLod %v4 %si %uv Grad "
         "%uv %uv\n",
         "WGSL has no depth texture sampling with explicit gradients: %57 = "
         "OpImageSampleExplicitLod %16 %54 %22 Grad %22 %22",
         true},
        {"GradientsOnADepthTexture", "%float 2D 1 0 0 1 Unknown", "",
         "%r = OpImageSampleExplicitLod %v4 %si %uv Grad %uv %uv\n",
         "WGSL has no depth texture sampling with explicit gradients: %50 = "
         "OpImageSampleExplicitLod %16 %48 %22 Grad %22 %22",
         true},
        // Whole constant levels of a depth texture are read; other levels are refused.
        {"WholeLevelOnATextureComparedInAHelper", "%float 2D 2 0 0 1 Unknown", kCompareHelper,
         "%c = OpFunctionCall %float %cmp %ti\n%r = OpImageSampleExplicitLod %v4 %si %uv Lod "
         "%two\nOpStore %out %r\n",
         "  let x_57 : vec4f = vec4f(textureSampleLevel(t, s, x_22, i32(2.0f)), 0.0f, 0.0f, "
         "0.0f);",
         false},
        {"FractionalLevelOnATextureComparedInAHelper", "%float 2D 2 0 0 1 Unknown", kCompareHelper,
         "%c = OpFunctionCall %float %cmp %ti\n%r = OpImageSampleExplicitLod %v4 %si %uv Lod "
         "%half\n",
         "WGSL takes only whole levels of depth textures: the level of this sample is not a "
         "constant whole number: %57 = OpImageSampleExplicitLod %16 %54 %22 Lod %18",
         true},
        {"ComputedLevelOnADepthTexture", "%float 2D 1 0 0 1 Unknown", "",
         "%r = OpImageSampleExplicitLod %v4 %si %uv Lod %lvl\n",
         "WGSL takes only whole levels of depth textures: the level of this sample is not a "
         "constant whole number: %50 = OpImageSampleExplicitLod %16 %48 %22 Lod %44",
         true},
        // WGSL samples 1d textures only with implicit derivatives.
        {"LevelOn1d", "%float 1D 0 0 0 1 Unknown", "",
         "%r = OpImageSampleExplicitLod %v4 %si %half Lod %half\n",
         "WGSL samples 1d textures only with implicit derivatives, without a bias, a level or "
         "gradients: %50 = OpImageSampleExplicitLod %16 %48 %18 Lod %18",
         true},
        {"BiasOn1d", "%float 1D 0 0 0 1 Unknown", "",
         "%r = OpImageSampleImplicitLod %v4 %si %half Bias %half\n",
         "WGSL samples 1d textures only with implicit derivatives, without a bias, a level or "
         "gradients: %50 = OpImageSampleImplicitLod %16 %48 %18 Bias %18",
         true},
        // WGSL has no sampler that does both.
        {"OneSamplerComparesAndSamples", "%float 2D 2 0 0 1 Unknown", "",
         "%c = OpImageSampleDrefImplicitLod %float %sci %uv %half\n%r = "
         "OpImageSampleImplicitLod %v4 %sci %uv\n",
         "WGSL has no sampler that both compares and samples plainly: sampler cs compares in "
         "%50 = OpImageSampleDrefImplicitLod %9 %49 %22 %18 and samples plainly in %51 = "
         "OpImageSampleImplicitLod %16 %49 %22",
         true},
        {"OneSamplerComparesInAHelperAndSamples", "%float 2D 2 0 0 1 Unknown", kCompareHelper,
         "%c = OpFunctionCall %float %cmp %ti\n%r = OpImageSampleImplicitLod %v4 %sci %uv\n",
         "WGSL has no sampler that both compares and samples plainly: sampler cs compares in "
         "%48 = OpImageSampleDrefImplicitLod %9 %47 %22 %18 and samples plainly in %57 = "
         "OpImageSampleImplicitLod %16 %55 %22",
         true},
        // Projective compares divide the reference by q as well.
        {"ProjectiveCompare", "%float 2D 2 0 0 1 Unknown", "",
         "%c = OpImageSampleProjDrefImplicitLod %float %sci %uvq %half\n%o = "
         "OpCompositeConstruct %v4 %c %c %c %c\nOpStore %out %o\n",
         "  let x_50 : f32 = textureSampleCompare(t, cs, (vec3f(1.0f, 1.0f, 2.0f).xy / "
         "vec3f(1.0f, 1.0f, 2.0f).z), (0.5f / vec3f(1.0f, 1.0f, 2.0f).z));",
         false},
        {"ProjectiveCompareLevelWithOffset", "%float 2D 1 0 0 1 Unknown", "",
         "%c = OpImageSampleProjDrefExplicitLod %float %sci %uvlq %half Lod|ConstOffset %float_0 "
         "%c2\n%o = OpCompositeConstruct %v4 %c %c %c %c\nOpStore %out %o\n",
         "  let x_50 : f32 = textureSampleCompareLevel(t, cs, (vec4f(0.5f, 0.5f, 0.5f, 2.0f).xy / "
         "vec4f(0.5f, 0.5f, 0.5f, 2.0f).z), (0.5f / vec4f(0.5f, 0.5f, 0.5f, 2.0f).z), x_26);",
         false},
        // Gathers of integer textures.
        {"GatherUnsigned", "%uint 2D 0 0 0 1 Unknown", "",
         "%r = OpImageGather %v4uint %si %uv %int_1\n",
         "  let x_50 : vec4u = textureGather(1i, t, s, vec2f(0.5f, 0.5f));", false},
        {"GatherSigned", "%int 2D 0 0 0 1 Unknown", "",
         "%r = OpImageGather %v4int %si %uv %int_1\n",
         "  let x_50 : vec4i = textureGather(1i, t, s, vec2f(0.5f, 0.5f));", false},
        {"GatherFourOffsets", "%float 2D 0 0 0 1 Unknown", "",
         "%r = OpImageGather %v4 %si %uv %int_1 ConstOffsets %offsets\n",
         "WGSL has no gather with four offsets (ConstOffsets): %50 = OpImageGather %16 %48 %22 "
         "%21 ConstOffsets %34",
         true},
        // Loads with an offset add it to the coordinates.
        {"FetchWithOffset", "%float 2D 0 0 0 1 Unknown", "",
         "%r = OpImageFetch %v4 %ti %c2 Lod|ConstOffset %int_1 %c2\nOpStore %out %r\n",
         "  let x_50 : vec4f = textureLoad(t, (x_26 + x_26), 1i);", false},
        {"FetchArrayedWithOffset", "%float 2D 0 1 0 1 Unknown", "",
         "%r = OpImageFetch %v4 %ti %c3 ConstOffset %c2\nOpStore %out %r\n",
         "  let x_50 : vec4f = textureLoad(t, (vec3i(1i, 1i, 1i).xy + x_26), vec3i(1i, 1i, "
         "1i).z, 0i);",
         false},
        {"FetchUnsignedWithOffset", "%uint 2D 0 0 0 1 Unknown", "",
         "%r = OpImageFetch %v4uint %ti %c2 ConstOffset %c2\n",
         "  let x_50 : vec4u = textureLoad(t, (x_26 + x_26), 0i);", false},
        // A pointer type to texels that no image atomic uses stands for nothing.
        {"UnusedTexelPointerType", "%float 2D 0 0 0 1 Unknown",
         "%ptexel = OpTypePointer Image %float\n",
         "%r = OpImageSampleImplicitLod %v4 %si %uv\nOpStore %out %r\n",
         "@group(0) @binding(0) var t : texture_2d<f32>;", false},
        // WGSL has no atomics on texels.
        {"TexelAtomic", "%uint 2D 0 0 0 2 R32ui", "%ptexel = OpTypePointer Image %uint\n",
         "%p = OpImageTexelPointer %ptexel %t %c2 %uint_0\n%a = OpAtomicIAdd %uint %p %uint_1 "
         "%uint_0 %uint_1\n",
         "WGSL has no atomic operations on texels of storage textures: %48 = "
         "OpImageTexelPointer %42 %4 %26 %30",
         true},
    }),
    [](const ::testing::TestParamInfo<OneImageCase>& info) {
        // Copies the name into the std::string that GoogleTest expects of a name generator, so
        // rows can be reordered without their tests being renamed.
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace vesk::reader::spirv::test
