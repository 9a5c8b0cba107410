// Copyright 2026 The vesk Authors
//
// Every builtin function reaches both writers: a call of each one is written as SPIR-V, which
// must validate, and as HLSL, which glslangValidator must compile where it is installed. The
// table must hold a call of every function of the builtin table, so that a builtin added without
// a case here fails, and a writer that drops one fails with the function's name.

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/pipeline_stage.h"
#include "vesk/builtin/function.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer {
namespace {

/// The module-scope declarations of every program: resources, and private variables of the
/// common types that the calls read and write, so that no call is evaluated at compile time.
constexpr const char* kPrelude = R"(
struct Buf {
  a : atomic<i32>,
  arr : array<f32>,
}
@group(0) @binding(0) var<storage, read_write> buf : Buf;
@group(0) @binding(1) var t2d : texture_2d<f32>;
@group(0) @binding(2) var smp : sampler;
@group(0) @binding(3) var cmp : sampler_comparison;
@group(0) @binding(4) var tdepth : texture_depth_2d;
@group(0) @binding(5) var tstore : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(6) var tms : texture_multisampled_2d<f32>;
@group(0) @binding(7) var tarr : texture_2d_array<f32>;
var<workgroup> wg : i32;
var<private> f : f32;
var<private> v2 : vec2f;
var<private> v3 : vec3f;
var<private> v4 : vec4f;
var<private> i : i32;
var<private> u : u32;
var<private> b : bool;
var<private> vb : vec4<bool>;
var<private> m : mat2x2f;
)";

/// One call: the builtin, the statement that calls it, whether it needs a fragment shader
/// (derivatives and implicit-level sampling) or a compute shader (everything else), and whether
/// glslang knows the HLSL intrinsic it is written with.
struct Call {
    // Compared with the names in builtin::kFunctionStrings, and also used as the test's name
    // suffix, so it must be unique and made of letters, digits and underscores.
    const char* builtin;
    // Pasted as it stands into the body of main, so it carries its own semicolon and uses the
    // variables and resources of kPrelude.
    const char* statement;
    // Set, for example, for textureSample, which derives its mip level implicitly, but not for
    // textureSampleLevel, which is given the level.
    bool fragment = false;
    // False skips just the glslang compile: the SPIR-V is still validated and the HLSL writer must
    // still succeed.
    bool glslang = true;
};

// Left-out trailing fields take the defaults of Call: the dpdx entry sets only `fragment`, while
// dot4I8Packed has to spell out `fragment` as false to reach `glslang`. Where a builtin returns a
// structure, as frexp, modf and atomicCompareExchangeWeak do, the statement picks one member so
// that the result fits a private variable of kPrelude.
const Call kCalls[] = {
    {"abs", "f = abs(f);"},
    {"acos", "f = acos(f);"},
    {"acosh", "f = acosh(f);"},
    {"all", "b = all(vb);"},
    {"any", "b = any(vb);"},
    {"arrayLength", "u = arrayLength(&buf.arr);"},
    {"asin", "f = asin(f);"},
    {"asinh", "f = asinh(f);"},
    {"atan", "f = atan(f);"},
    {"atan2", "f = atan2(f, f);"},
    {"atanh", "f = atanh(f);"},
    {"ceil", "f = ceil(f);"},
    {"clamp", "i = clamp(i, 0, 4);"},
    {"cos", "f = cos(f);"},
    {"cosh", "f = cosh(f);"},
    {"countLeadingZeros", "u = countLeadingZeros(u);"},
    {"countOneBits", "i = countOneBits(i);"},
    {"countTrailingZeros", "u = countTrailingZeros(u);"},
    {"cross", "v3 = cross(v3, v3);"},
    {"degrees", "f = degrees(f);"},
    {"determinant", "f = determinant(m);"},
    {"distance", "f = distance(v4, v4);"},
    {"dot", "f = dot(v4, v4);"},
    // glslang lacks the packed dot products of shader model 6.4.
    {"dot4I8Packed", "i = dot4I8Packed(u, u);", false, false},
    {"dot4U8Packed", "u = dot4U8Packed(u, u);", false, false},
    {"dpdx", "f = dpdx(f);", true},
    {"dpdxCoarse", "f = dpdxCoarse(f);", true},
    {"dpdxFine", "f = dpdxFine(f);", true},
    {"dpdy", "f = dpdy(f);", true},
    {"dpdyCoarse", "f = dpdyCoarse(f);", true},
    {"dpdyFine", "f = dpdyFine(f);", true},
    {"exp", "f = exp(f);"},
    {"exp2", "f = exp2(f);"},
    {"extractBits", "i = extractBits(i, 1u, 2u);"},
    {"faceForward", "v3 = faceForward(v3, v3, v3);"},
    {"firstLeadingBit", "i = firstLeadingBit(i);"},
    {"firstTrailingBit", "u = firstTrailingBit(u);"},
    {"floor", "f = floor(f);"},
    {"fma", "f = fma(f, f, f);"},
    {"fract", "f = fract(f);"},
    {"frexp", "f = frexp(f).fract;"},
    {"fwidth", "f = fwidth(f);", true},
    {"fwidthCoarse", "f = fwidthCoarse(f);", true},
    {"fwidthFine", "f = fwidthFine(f);", true},
    {"insertBits", "u = insertBits(u, u, 1u, 2u);"},
    {"inverseSqrt", "f = inverseSqrt(f);"},
    {"ldexp", "f = ldexp(f, i);"},
    {"length", "f = length(v4);"},
    {"log", "f = log(f);"},
    {"log2", "f = log2(f);"},
    {"max", "u = max(u, 3u);"},
    {"min", "f = min(f, 3.0);"},
    {"mix", "v4 = mix(v4, v4, f);"},
    {"modf", "f = modf(f).whole;"},
    {"normalize", "v4 = normalize(v4);"},
    {"pack2x16float", "u = pack2x16float(v2);"},
    {"pack2x16snorm", "u = pack2x16snorm(v2);"},
    {"pack2x16unorm", "u = pack2x16unorm(v2);"},
    {"pack4x8snorm", "u = pack4x8snorm(v4);"},
    {"pack4x8unorm", "u = pack4x8unorm(v4);"},
    {"pow", "f = pow(f, f);"},
    {"quantizeToF16", "f = quantizeToF16(f);"},
    {"radians", "f = radians(f);"},
    {"reflect", "v4 = reflect(v4, v4);"},
    {"refract", "v4 = refract(v4, v4, f);"},
    {"reverseBits", "u = reverseBits(u);"},
    {"round", "f = round(f);"},
    {"saturate", "f = saturate(f);"},
    {"select", "v4 = select(v4, v4, b);"},
    {"sign", "i = sign(i);"},
    {"sin", "f = sin(f);"},
    {"sinh", "f = sinh(f);"},
    {"smoothstep", "f = smoothstep(0.0, 1.0, f);"},
    {"sqrt", "f = sqrt(f);"},
    {"step", "f = step(f, f);"},
    {"storageBarrier", "storageBarrier();"},
    {"tan", "f = tan(f);"},
    {"tanh", "f = tanh(f);"},
    {"transpose", "m = transpose(m);"},
    {"trunc", "f = trunc(f);"},
    {"unpack2x16float", "v2 = unpack2x16float(u);"},
    {"unpack2x16snorm", "v2 = unpack2x16snorm(u);"},
    {"unpack2x16unorm", "v2 = unpack2x16unorm(u);"},
    {"unpack4x8snorm", "v4 = unpack4x8snorm(u);"},
    {"unpack4x8unorm", "v4 = unpack4x8unorm(u);"},
    {"workgroupBarrier", "workgroupBarrier();"},
    {"workgroupUniformLoad", "i = workgroupUniformLoad(&wg);"},
    {"textureDimensions", "u = textureDimensions(t2d).x;"},
    {"textureGather", "v4 = textureGather(1, t2d, smp, v2);"},
    {"textureGatherCompare", "v4 = textureGatherCompare(tdepth, cmp, v2, f);"},
    {"textureNumLayers", "u = textureNumLayers(tarr);"},
    {"textureNumLevels", "u = textureNumLevels(t2d);"},
    {"textureNumSamples", "u = textureNumSamples(tms);"},
    {"textureSample", "v4 = textureSample(t2d, smp, v2);", true},
    {"textureSampleBias", "v4 = textureSampleBias(t2d, smp, v2, f);", true},
    {"textureSampleCompare", "f = textureSampleCompare(tdepth, cmp, v2, f);", true},
    {"textureSampleCompareLevel", "f = textureSampleCompareLevel(tdepth, cmp, v2, f);"},
    {"textureSampleGrad", "v4 = textureSampleGrad(t2d, smp, v2, v2, v2);"},
    {"textureSampleLevel", "v4 = textureSampleLevel(tarr, smp, v2, i, f);"},
    {"textureSampleBaseClampToEdge", "v4 = textureSampleBaseClampToEdge(t2d, smp, v2);"},
    {"textureStore", "textureStore(tstore, vec2i(i), v4);"},
    {"textureLoad", "v4 = textureLoad(t2d, vec2i(i), 0);"},
    {"atomicLoad", "i = atomicLoad(&buf.a);"},
    {"atomicStore", "atomicStore(&buf.a, i);"},
    {"atomicAdd", "i = atomicAdd(&buf.a, i);"},
    {"atomicSub", "i = atomicSub(&buf.a, i);"},
    {"atomicMax", "i = atomicMax(&buf.a, i);"},
    {"atomicMin", "i = atomicMin(&buf.a, i);"},
    {"atomicAnd", "i = atomicAnd(&buf.a, i);"},
    {"atomicOr", "i = atomicOr(&buf.a, i);"},
    {"atomicXor", "i = atomicXor(&buf.a, i);"},
    {"atomicExchange", "i = atomicExchange(&buf.a, i);"},
    {"atomicCompareExchangeWeak", "b = atomicCompareExchangeWeak(&buf.a, i, 2).exchanged;"},
};

/// The builtins that no program can call: internal to the compiler.
const std::set<std::string> kInternal = {"_vesk_materialize"};

// Compares kCalls with the compiler's own list of function names, in two steps: gather the names
// that the table calls, then look up each name of the list.
TEST(BuiltinWritersTest, TableCallsEveryBuiltin) {
    std::set<std::string> called;
    for (const Call& call : kCalls) {
        // insert() reports false for a name already in the set. The set alone would hide a
        // repeated entry, since the lookup below would still count it once.
        EXPECT_TRUE(called.insert(call.builtin).second) << "twice: " << call.builtin;
    }
    for (const char* name : builtin::kFunctionStrings) {
        // Each count is 0 or 1, so a sum of 1 means that the name is in exactly one of the two
        // sets: "abs" gives 1 + 0 and "_vesk_materialize" gives 0 + 1. A sum of 0 is a builtin
        // without a call, and 2 is one listed both as callable and as internal.
        EXPECT_EQ(called.count(name) + kInternal.count(name), 1u)
            << name << ": add a call of it to kCalls";
    }
}

// Needs no state of its own; it exists to hand one entry of kCalls to each test instance.
class BuiltinWritersTest : public testing::TestWithParam<Call> {};

// Parses one program and passes it to both writers in turn. The ASSERT checks end the instance
// early, because a later step has nothing useful to work on once parsing or writing has failed;
// the EXPECT on the SPIR-V lets the HLSL half run even when validation fails.
TEST_P(BuiltinWritersTest, WritesValidSpirvAndHlsl) {
    const Call& call = GetParam();
    // WGSL wants enable directives ahead of all declarations, so this one precedes kPrelude, and
    // it is added whichever builtin is called. For "abs" the text ends with `@compute
    // @workgroup_size(1) fn main() {`, then `f = abs(f);` and the closing brace.
    const std::string wgsl =
        std::string("enable quorvane_experimental_dp4a;\n") + kPrelude +
        (call.fragment ? "@fragment fn main() {\n" : "@compute @workgroup_size(1) fn main() {\n") +
        "  " + call.statement + "\n}\n";
    // Declared before the program, and so destroyed after it, because source locations made by the
    // parser point back to the file.
    Source::File file("test.wgsl", wgsl);
    Program program = reader::wgsl::Parse(&file);
    // Prints the generated WGSL beside the diagnostics, as their line numbers refer to text that
    // exists only in this test.
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str() << "\n" << wgsl;

    const spirv::Result spv = spirv::Generate(&program, spirv::Options{});
    ASSERT_TRUE(spv.success) << spv.error;
    // Comparing the returned text, not a flag, puts the validator's message into the failure
    // output.
    EXPECT_EQ(spirv::test::SpirvTestBase::Validate(spv.spirv), "");

    const hlsl::Result hlsl = hlsl::Generate(&program, hlsl::Options{});
    ASSERT_TRUE(hlsl.success) << hlsl.error;
    // The table's flag is tested first, so the tool is not looked for when the entry rules it out.
    // Where glslang is missing, the instance can still pass on the strength of the checks above.
    if (call.glslang && hlsl::test::HaveGlslang()) {
        // Must follow the same flag that chose the attribute of main in the WGSL above, or the
        // HLSL would be compiled for the wrong stage.
        const ast::PipelineStage stage =
            call.fragment ? ast::PipelineStage::kFragment : ast::PipelineStage::kCompute;
        EXPECT_EQ(hlsl::test::CompileFailure(hlsl.hlsl, stage, "main", call.builtin), "")
            << hlsl.hlsl;
    }
}

// Makes one test instance per entry of kCalls, so a new entry is picked up without further changes
// here.
INSTANTIATE_TEST_SUITE_P(BuiltinWritersTest,
                         BuiltinWritersTest,
                         testing::ValuesIn(kCalls),
                         [](const testing::TestParamInfo<Call>& info) {
                             // Replaces the default numeric suffix, so that a failure reads
                             // `WritesValidSpirvAndHlsl/abs` and one builtin can be selected with
                             // a test filter. GoogleTest rejects repeated names and characters
                             // other than letters, digits and underscores.
                             return std::string(info.param.builtin);
                         });

}  // namespace
}  // namespace vesk::writer
