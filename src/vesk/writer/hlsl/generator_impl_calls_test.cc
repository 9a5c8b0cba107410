// Copyright 2026 The vesk Authors
//
// The HLSL generator's builtin calls, helper functions, textures, atomics and buffer accesses.
// Whole programs go through writer::hlsl::Generate; the buffer forms are checked on programs
// whose buffer functions are made here, so that the offsets keep the names they are given.

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/variable.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/writer/hlsl/generator_impl.h"
#include "vesk/writer/hlsl/generator_impl_calls_test_support.h"

namespace vesk::writer::hlsl {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Intrinsic = transform::DecomposeMemoryAccess::Intrinsic;

// Base of the tests that start from WGSL text and run the full writer. The checks in Write() are
// EXPECT and not ASSERT because an ASSERT needs a function returning void, and this one returns
// the text.
class HlslCallsTest : public ::testing::Test, public test::HlslCallsTestBase {
  protected:
    /// Writes `wgsl` and expects success; every entry point must compile.
    std::string Write(const std::string& wgsl, const std::string& tag, const Options& opts = {}) {
        Result result = GenerateHlsl(wgsl, opts);
        EXPECT_TRUE(result.success) << result.error << "\n" << result.hlsl;
        EXPECT_TRUE(ices.Take().empty());
        // The text is compiled only after success: a failed run has been recorded above, and
        // compiling its output would just add a second, misleading failure.
        if (result.success) {
            ExpectCompiles(result, tag);
        }
        return result.hlsl;
    }
};

/// @returns `count` occurrences of `needle` in `text`
size_t Count(const std::string& text, const std::string& needle) {
    // Each search resumes behind the whole match, so overlapping matches count once: "aa" is found
    // twice in "aaaa". `needle` must not be empty, since its length is the step that moves the
    // search on.
    size_t n = 0;
    for (size_t pos = text.find(needle); pos != std::string::npos;
         pos = text.find(needle, pos + needle.size())) {
        n++;
    }
    return n;
}

// Pins the layout of a uniform block and the form of a storage write. In U, `a` lies at byte 0,
// `v` is aligned to 8 and lies at byte 8, and `w` is aligned to 16 and lies at byte 16. The 32
// bytes make two rows of `uint4`, so `v` is read from `u[0].zw` and `w` from `u[1]`.
TEST_F(HlslCallsTest, UniformReadsAndStorageStoreExactText) {
    const std::string hlsl = Write(R"(
struct U { a : u32, v : vec2<f32>, w : vec4<f32> }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read_write> o : vec4<f32>;
@compute @workgroup_size(1) fn main() { o = vec4<f32>(u.v, f32(u.a), 1.0) + u.w; }
)",
                                   "exact");
    // The comparison covers the whole output, spaces and line ends included, so any change to the
    // printed form of bindings, entry points or buffer accesses shows up here. The register
    // numbers follow the bindings: 0 gives b0 and 1 gives u1.
    EXPECT_EQ(hlsl, R"(cbuffer cbuffer_u : register(b0) {
  uint4 u[2];
};
RWByteAddressBuffer o : register(u1);

[numthreads(1, 1, 1)]
void main() {
  o.Store4(0u, asuint((float4(asfloat(u[0].zw), float(u[0].x), 1.0f) + asfloat(u[1]))));
  return;
}
)");
}

// Covers three ways in which a builtin becomes more than a plain call: a temporary filled by a
// statement ahead of the use, a helper function, and casts around an intrinsic.
TEST_F(HlslCallsTest, QueryTemporaryHelperFunctionAndSignedBitReversal) {
    const std::string hlsl = Write(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> o : vec4<f32>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  let d = textureDimensions(t);
  let r = reverseBits(i32(li));
  let g = degrees(vec3<f32>(f32(li)));
  o = vec4<f32>(g, f32(d.x + u32(r)));
}
)",
                                   "query");
    // StartsWith also fixes the place of the helper: it has to precede the entry point, because
    // HLSL needs a function declared before its use. The factor is 180 divided by pi.
    EXPECT_THAT(hlsl, StartsWith("float3 vesk_degrees(float3 param_0) {\n"
                                 "  return param_0 * 57.29577951308232286465;\n"
                                 "}\n"
                                 "\n"));
    // The declaration of the temporary, the query and the use are checked as separate lines, so
    // this loop does not check their order. The bit reversal shows the signed form of
    // EmitBuiltinCall(), and the splat of one scalar appears as a `.xxx` swizzle.
    for (const char* line :
         {"  uint2 vesk_tmp;\n", "  t.GetDimensions(vesk_tmp.x, vesk_tmp.y);\n",
          "  const uint2 d = vesk_tmp;\n", "  const int r = asint(reversebits(asuint(int(li))));\n",
          "  const float3 g = vesk_degrees(float3((float(li)).xxx));\n",
          "  uint li : SV_GroupIndex;\n"}) {
        EXPECT_THAT(hlsl, HasSubstr(line));
    }
}

// One WGSL snippet with the texts to look for in its HLSL. The cases fill it by position, so a new
// field has to go at the end with a default value, or existing cases would change meaning. A case
// that sets `fragment` must also spell out the two fields before it.
struct SnippetCase {
    // Serves as the test name and as the tag for compiling, so it must be unique within its suite
    // and hold only characters that GoogleTest accepts in a name.
    const char* name;
    /// Module-scope declarations
    std::string decls;
    /// The body of a compute entry point with `li : u32` (local_invocation_index) in scope
    std::string body;
    /// Texts that the output must hold
    std::vector<std::string> expected;
    /// Texts that the output must not hold
    std::vector<std::string> unexpected = {};
    /// Workgroup memory is not zeroed
    bool disable_workgroup_init = false;
    /// The entry point is a fragment shader (with `li` made from the position)
    bool fragment = false;
};

// Takes Write() from the base, so every snippet also has to compile and not just match its texts.
class HlslCallSnippetTest : public HlslCallsTest,
                            public ::testing::WithParamInterface<SnippetCase> {};

// Builds a full program around the snippet: declarations, an entry point of the chosen stage, then
// the body. The expected texts are matched one by one, so a case that cares about the order of
// statements must put them into one string with their line breaks.
TEST_P(HlslCallSnippetTest, WritesAndCompiles) {
    const SnippetCase& c = GetParam();
    // Robustness would clamp the texture coordinates and hide the forms under test.
    Options opts;
    // Set for every case, whereas workgroup zeroing is left to the case, as only the atomics ask
    // for it to be off.
    opts.disable_robustness = true;
    opts.disable_workgroup_init = c.disable_workgroup_init;
    // Both headers put a u32 named `li` in scope, so a body reads the same in either stage. Its
    // value is known only at run time, which keeps expressions built on it from being folded to
    // constants. Only the fragment header offers `pos`.
    const std::string entry =
        c.fragment ? "@fragment fn main(@builtin(position) pos : vec4<f32>) {\n"
                     "let li = u32(pos.x);\n"
                   : "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) "
                     "li : u32) {\n";
    // The header ends inside the open function body; the closing brace is added here, so `body`
    // must not bring its own.
    const std::string hlsl = Write(c.decls + "\n" + entry + c.body + "\n}\n", c.name, opts);
    for (const std::string& text : c.expected) {
        EXPECT_THAT(hlsl, HasSubstr(text));
    }
    for (const std::string& text : c.unexpected) {
        EXPECT_THAT(hlsl, Not(HasSubstr(text)));
    }
}

// The output of the Builtins cases. The array has a fixed size, so writing to `o[0]` involves no
// runtime array length.
const char* const kOut = "@group(0) @binding(9) var<storage, read_write> o : array<f32, 8>;\n";

// The expected helper bodies hold the arithmetic to keep. In pack4x8snorm, -1.0 becomes -127, and
// `& 0xff` cuts that to 0x81; without the mask its sign bits would overwrite the neighbouring
// bytes. Unpacking snorm shifts left and then right as signed to restore the sign, and clamps
// because -32768 / 32767 lies just below -1. The trunc helper picks ceil below zero, so -1.5 gives
// -1. Two scalar modf calls share one helper, and the vec3 overload gets the suffix `_1`. Fwidth
// runs as a fragment shader because derivatives need one.
INSTANTIATE_TEST_SUITE_P(
    Builtins,
    HlslCallSnippetTest,
    ::testing::Values(
        SnippetCase{"Fma",
                    kOut,
                    "let a = f32(li); let b = a + 1.0; let c = a * 2.0; o[0] = fma(a, b, c);",
                    {"mad(a, b, c)"}},
        SnippetCase{"Fwidth",
                    kOut,
                    "let a = f32(li); o[0] = fwidthCoarse(a) + fwidthFine(a) + dpdxFine(a);",
                    {"fwidth(a)", "ddx_fine(a)"},
                    {"fwidthCoarse", "fwidthFine"},
                    false,
                    true},
        SnippetCase{"CountOneBitsSigned",
                    kOut,
                    "let x = i32(li); o[0] = f32(countOneBits(x) + countOneBits(vec2<i32>(x)).y) "
                    "+ f32(countOneBits(li));",
                    {"asint(countbits(asuint(x)))", "asint(countbits(asuint(int2((x).xx))))",
                     "countbits(li)"}},
        SnippetCase{"Pack2x16Float",
                    kOut,
                    "o[0] = f32(pack2x16float(vec2<f32>(f32(li))));",
                    {"uint vesk_pack2x16float(float2 param_0) {\n"
                     "  uint2 i = f32tof16(param_0);\n"
                     "  return i.x | (i.y << 16);\n"
                     "}\n",
                     "vesk_pack2x16float(float2((float(li)).xx))"}},
        SnippetCase{"NormalisedPacking",
                    kOut,
                    "let v = vec4<f32>(f32(li)); o[0] = f32(pack4x8snorm(v) + pack2x16unorm(v.xy))"
                    " + unpack4x8unorm(li).x + unpack2x16snorm(li).y + unpack2x16float(li).x;",
                    {"  int4 i = int4(round(clamp(param_0, -1.0, 1.0) * 127.0)) & 0xff;\n"
                     "  return asuint(i.x | i.y << 8 | i.z << 16 | i.w << 24);\n",
                     "  uint2 i = uint2(round(clamp(param_0, 0.0, 1.0) * 65535.0));\n"
                     "  return (i.x | i.y << 16);\n",
                     "  uint j = param_0;\n"
                     "  uint4 i = uint4(j & 0xff, (j >> 8) & 0xff, (j >> 16) & 0xff, j >> 24);\n"
                     "  return float4(i) / 255.0;\n",
                     "  int j = int(param_0);\n"
                     "  int2 i = int2(j << 16, j) >> 16;\n"
                     "  return clamp(float2(i) / 32767.0, -1.0, 1.0);\n",
                     "  return f16tof32(uint2(i & 0xffff, i >> 16));\n"}},
        SnippetCase{
            "ModfOneHelperPerOverload",
            kOut,
            "let a = f32(li); let m = modf(a); let n = modf(a + 1.0); "
            "let v = modf(vec3<f32>(a)); o[0] = m.fract + n.whole + v.fract.y;",
            {"struct modf_result_f32 {",
             "modf_result_f32 vesk_modf(float param_0) {\n"
             "  modf_result_f32 result;\n"
             "  result.fract = modf(param_0, result.whole);\n"
             "  return result;\n",
             "const modf_result_f32 m = vesk_modf(a);",
             "const modf_result_f32 n = vesk_modf((a + 1.0f));",
             "modf_result_vec3_f32 vesk_modf_1(float3 param_0) {", "vesk_modf_1(float3((a).xxx))"}},
        SnippetCase{"FrexpRadiansTrunc",
                    kOut,
                    "let a = f32(li); let f = frexp(vec3<f32>(a)); "
                    "o[0] = f.fract.x + f32(f.exp.y) + radians(a) + trunc(a);",
                    {"  float3 exp;\n"
                     "  float3 fract = sign(param_0) * frexp(param_0, exp);\n"
                     "  frexp_result_vec3_f32 result = {fract, int3(exp)};\n",
                     "  return param_0 * 0.01745329251994329547;\n",
                     "  return param_0 < 0 ? ceil(param_0) : floor(param_0);\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

// HLSL has no atomic subtraction, load or plain store, so they appear as adding the negated
// operand, OR with 0, and an exchange whose old value is dropped. The negated operand needs
// parentheses if it starts with a minus itself: `-(-1)` is a number, while `--1` would be read as
// a decrement, hence the forbidden "--". A compare-exchange first copies its comparand, because it
// is used twice: in the call and to work out `exchanged`. Workgroup zeroing is off so that the
// output holds only the statements of the snippet.
INSTANTIATE_TEST_SUITE_P(
    Atomics,
    HlslCallSnippetTest,
    ::testing::Values(
        SnippetCase{"SubOfNegativeLiteral",
                    "var<workgroup> w : atomic<i32>;\n"
                    "@group(0) @binding(0) var<storage, read_write> o : i32;",
                    "o = atomicSub(&w, -1);",
                    {"  int atomic_result = 0;\n  InterlockedAdd(w, -(-1), atomic_result);\n"},
                    {"--"},
                    true},
        SnippetCase{"SubOfNegation",
                    "var<workgroup> w : atomic<i32>;\n"
                    "@group(0) @binding(0) var<storage, read_write> o : i32;",
                    "let x = i32(li); o = atomicSub(&w, -x) + atomicSub(&w, x);",
                    {"InterlockedAdd(w, -(-(x)), atomic_result);",
                     "InterlockedAdd(w, -x, atomic_result_1);"},
                    {"--"},
                    true},
        SnippetCase{"LoadStoreExchangeAndBarrier",
                    "var<workgroup> w : atomic<u32>;\n"
                    "@group(0) @binding(0) var<storage, read_write> o : u32;",
                    "atomicStore(&w, li); workgroupBarrier(); storageBarrier();\n"
                    "atomicMax(&w, 3u); o = atomicLoad(&w) + atomicExchange(&w, 0u);",
                    {"  uint atomic_result = 0u;\n  InterlockedExchange(w, li, atomic_result);\n",
                     "GroupMemoryBarrierWithGroupSync();", "DeviceMemoryBarrierWithGroupSync();",
                     "  uint atomic_result_1 = 0u;\n"
                     "  InterlockedMax(w, 3u, atomic_result_1);\n"
                     "  atomic_result_1;\n",
                     "InterlockedOr(w, 0, atomic_result_2);",
                     "InterlockedExchange(w, 0u, atomic_result_3);"},
                    {},
                    true},
        SnippetCase{"TwoCompareExchanges",
                    "var<workgroup> w : atomic<u32>;\n"
                    "@group(0) @binding(0) var<storage, read_write> o : u32;",
                    "let a = atomicCompareExchangeWeak(&w, li, 1u);\n"
                    "let b = atomicCompareExchangeWeak(&w, 2u, li);\n"
                    "if (a.exchanged && b.exchanged) { o = a.old_value + b.old_value; }",
                    {"struct atomic_compare_exchange_result_u32 {\n  uint old_value;\n"
                     "  bool exchanged;\n};\n",
                     "  atomic_compare_exchange_result_u32 atomic_result = "
                     "(atomic_compare_exchange_result_u32)0;\n"
                     "  uint atomic_compare_value = li;\n"
                     "  InterlockedCompareExchange(w, atomic_compare_value, 1u, "
                     "atomic_result.old_value);\n"
                     "  atomic_result.exchanged = atomic_result.old_value == "
                     "atomic_compare_value;\n"
                     "  const atomic_compare_exchange_result_u32 a = atomic_result;\n",
                     "  uint atomic_compare_value_1 = 2u;\n"
                     "  InterlockedCompareExchange(w, atomic_compare_value_1, li, "
                     "atomic_result_1.old_value);\n"},
                    {},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// HasSubstr cannot tell one definition from two, so this test counts. A second definition of the
// result structure would be a redefinition error in HLSL.
TEST_F(HlslCallsTest, CompareExchangeResultStructureWrittenOnce) {
    const std::string hlsl = Write(R"(
var<workgroup> w : atomic<u32>;
@group(0) @binding(0) var<storage, read_write> o : u32;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  let a = atomicCompareExchangeWeak(&w, li, 1u);
  let b = atomicCompareExchangeWeak(&w, 2u, li);
  o = a.old_value + b.old_value;
}
)",
                                   "cmpxchg_once");
    // The brace in the searched text limits the count to the definition; the variables declared
    // with this type do not match. Both calls must still be present.
    EXPECT_EQ(Count(hlsl, "struct atomic_compare_exchange_result_u32 {"), 1u);
    EXPECT_EQ(Count(hlsl, "InterlockedCompareExchange("), 2u);
}

// Storage atomics become helper functions that take a byte offset, named after the buffer and the
// builtin. In S, `a` lies at offset 0 and `b` at offset 4. Since `a` is signed and `b` unsigned,
// atomicLoad is needed in two versions.
TEST_F(HlslCallsTest, StorageAtomicHelpers) {
    const std::string hlsl = Write(R"(
struct S { a : atomic<i32>, b : atomic<u32> }
@group(0) @binding(0) var<storage, read_write> sb : S;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  atomicStore(&sb.a, 1);
  let l = atomicLoad(&sb.a);
  let s = atomicSub(&sb.a, l);
  let c = atomicCompareExchangeWeak(&sb.b, li, 2u);
  atomicStore(&sb.b, c.old_value + u32(s) + atomicLoad(&sb.b));
}
)",
                                   "storage_atomics");
    // HLSL's exchange on a byte address buffer has a parameter for the old value, so the helper
    // declares one and ignores it.
    EXPECT_THAT(hlsl, HasSubstr("void sbatomicStore(uint offset, int value) {\n"
                                "  int ignored;\n"
                                "  sb.InterlockedExchange(offset, value, ignored);\n"
                                "}\n\n"));
    // OR with 0 leaves the memory unchanged and hands back the current value, which makes it an
    // atomic read.
    EXPECT_THAT(hlsl, HasSubstr("int sbatomicLoad(uint offset) {\n"
                                "  int value = 0;\n"
                                "  sb.InterlockedOr(offset, 0, value);\n"
                                "  return value;\n"
                                "}\n\n"));
    // A uint zero for a uint value, which glslang would otherwise mix with an int.
    EXPECT_THAT(hlsl, HasSubstr("  uint value = 0;\n"
                                "  sb.InterlockedOr(offset, 0u, value);\n"));
    // The operand is a parameter name here, so `-value` needs no parentheses, unlike the workgroup
    // form, where the operand is an arbitrary expression.
    EXPECT_THAT(hlsl, HasSubstr("int sbatomicSub(uint offset, int value) {\n"
                                "  int original_value = 0;\n"
                                "  sb.InterlockedAdd(offset, -value, original_value);\n"
                                "  return original_value;\n"
                                "}\n\n"));
    // The text starts at the parameter list, so the name of the helper is left open. `exchanged`
    // is derived by comparing the old value with the comparand, as the HLSL method reports only
    // the old value.
    EXPECT_THAT(hlsl, HasSubstr("(uint offset, uint compare, uint value) {\n"
                                "  atomic_compare_exchange_weak_ret_type result="
                                "(atomic_compare_exchange_weak_ret_type)0;\n"
                                "  sb.InterlockedCompareExchange(offset, compare, value, "
                                "result.old_value);\n"
                                "  result.exchanged = result.old_value == compare;\n"
                                "  return result;\n"
                                "}\n\n"));
    // The call itself, with the offset of `a` first. It comes from the branch of
    // EmitFunctionCall() that leaves the switch for a storage atomic and writes a call by name.
    EXPECT_THAT(hlsl, HasSubstr("sbatomicStore(0u, 1);"));
}

// A program that is valid WGSL but that the generator must refuse. `error` need only be a part of
// the diagnostics.
struct UnsanitizedCase {
    const char* name;
    std::string wgsl;
    std::string error;
};

class HlslUnsanitizedCallTest : public HlslCallsTest,
                                public ::testing::WithParamInterface<UnsanitizedCase> {};

// Builtins that the sanitizer replaces are errors when they reach the generator.
TEST_P(HlslUnsanitizedCallTest, Fails) {
    // The generator runs directly on the parsed program, not through the writer's entry point, so
    // nothing has replaced these builtins beforehand.
    Program program = Parse(GetParam().wgsl);
    // An ASSERT, because generating from an invalid program would say nothing about the builtin
    // under test.
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    GeneratorImpl gen(&program);
    // Both the result and the message are checked: a failure without a diagnostic would leave the
    // user with no reason.
    EXPECT_FALSE(gen.Generate());
    EXPECT_THAT(gen.Diagnostics().Str(), HasSubstr(GetParam().error));
}

// The first three builtins fall through every branch of EmitBuiltinCall() and get an empty name,
// which GenerateBuiltinName() reports. The texture builtin is taken by the first branch and never
// reaches the lookup, so its message differs and names an internal error. None of the programs has
// an entry point: the generator writes plain functions too, which is enough to meet the call.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    HlslUnsanitizedCallTest,
    ::testing::Values(UnsanitizedCase{"Acosh", "fn f(a : f32) -> f32 { return acosh(a); }",
                                      "error: Unknown builtin method: acosh"},
                      UnsanitizedCase{"CountLeadingZeros",
                                      "fn f(a : u32) -> u32 { return countLeadingZeros(a); }",
                                      "error: Unknown builtin method: countLeadingZeros"},
                      UnsanitizedCase{"ArrayLength",
                                      "@group(0) @binding(0) var<storage> b : array<u32>;\n"
                                      "fn f() -> u32 { return arrayLength(&b); }",
                                      "error: Unknown builtin method: arrayLength"},
                      UnsanitizedCase{"SampleBaseClampToEdge",
                                      "@group(0) @binding(0) var t : texture_2d<f32>;\n"
                                      "@group(0) @binding(1) var s : sampler;\n"
                                      "fn f(uv : vec2<f32>) -> vec4<f32> {\n"
                                      "  return textureSampleBaseClampToEdge(t, s, uv);\n}",
                                      "error: Internal compiler error: Unhandled texture builtin "
                                      "'textureSampleBaseClampToEdge'"}),
    [](const auto& info) { return std::string(info.param.name); });

// GetDimensions returns everything through out parameters, so one query needs a temporary with
// room for all of them. For a 2D array with a level these are width, height, layers and levels, so
// the level count is `vesk_tmp.w`. The suffixes `_1`, `_2` follow the order of the queries. Load
// takes the coordinates, layer and level as one vector, `int4(int3(c, int(li)), i)`, while a
// multisampled texture takes its sample index separately. A gather of component 1 selects
// GatherGreen. Sampling with implicit derivatives is kept to the fragment case.
INSTANTIATE_TEST_SUITE_P(
    Textures,
    HlslCallSnippetTest,
    ::testing::Values(
        SnippetCase{"DimensionsWithLevel",
                    "@group(0) @binding(0) var t : texture_2d<f32>;\n"
                    "@group(0) @binding(1) var<storage, read_write> o : vec2<u32>;",
                    "o = textureDimensions(t, li) + textureDimensions(t);",
                    {"  uint3 vesk_tmp;\n  t.GetDimensions(li, vesk_tmp.x, vesk_tmp.y, "
                     "vesk_tmp.z);\n",
                     "  uint2 vesk_tmp_1;\n", "(vesk_tmp.xy + vesk_tmp_1)"}},
        SnippetCase{"LevelsLayersSamples",
                    "@group(0) @binding(0) var t : texture_2d_array<f32>;\n"
                    "@group(0) @binding(1) var m : texture_multisampled_2d<f32>;\n"
                    "@group(0) @binding(2) var c : texture_1d<f32>;\n"
                    "@group(0) @binding(3) var<storage, read_write> o : u32;",
                    "o = textureNumLevels(t) + textureNumLayers(t) + textureNumSamples(m) + "
                    "textureNumLevels(c) + textureDimensions(c);",
                    {"  uint4 vesk_tmp;\n  t.GetDimensions(0, vesk_tmp.x, vesk_tmp.y, "
                     "vesk_tmp.z, vesk_tmp.w);\n",
                     "  uint3 vesk_tmp_1;\n  t.GetDimensions(vesk_tmp_1.x, vesk_tmp_1.y, "
                     "vesk_tmp_1.z);\n",
                     "  uint3 vesk_tmp_2;\n  m.GetDimensions(vesk_tmp_2.x, vesk_tmp_2.y, "
                     "vesk_tmp_2.z);\n",
                     "  uint2 vesk_tmp_3;\n  c.GetDimensions(0, vesk_tmp_3.x, vesk_tmp_3.y);\n",
                     "  uint vesk_tmp_4;\n  c.GetDimensions(vesk_tmp_4);\n",
                     "((((vesk_tmp.w + vesk_tmp_1.z) + vesk_tmp_2.z) + vesk_tmp_3.y) + "
                     "vesk_tmp_4)"}},
        SnippetCase{
            "LoadPacksArrayIndexAndLevel",
            "@group(0) @binding(0) var t : texture_2d_array<f32>;\n"
            "@group(0) @binding(1) var m : texture_multisampled_2d<f32>;\n"
            "@group(0) @binding(2) var d : texture_depth_multisampled_2d;\n"
            "@group(0) @binding(3) var<storage, read_write> o : vec4<f32>;",
            "let c = vec2<i32>(i32(li)); let i = i32(li);\n"
            "o = textureLoad(t, c, li, i) + textureLoad(m, c, i) + "
            "vec4<f32>(textureLoad(d, c, i));",
            {"t.Load(int4(int3(c, int(li)), i))", "m.Load(c, i)", "d.Load(int3(c, 0), i).x"}},
        SnippetCase{"SampleGatherAndCompare",
                    "@group(0) @binding(0) var t : texture_2d_array<f32>;\n"
                    "@group(0) @binding(1) var s : sampler;\n"
                    "@group(0) @binding(2) var dt : texture_depth_2d;\n"
                    "@group(0) @binding(3) var sc : sampler_comparison;\n"
                    "@group(0) @binding(4) var<storage, read_write> o : vec4<f32>;",
                    "let uv = vec2<f32>(f32(li));\n"
                    "o = textureSampleLevel(t, s, uv, 1, 0.0, vec2<i32>(1, 2)) + "
                    "textureGather(1, t, s, uv, li) + vec4<f32>(textureSampleCompareLevel(dt, "
                    "sc, uv, 0.5)) + textureGatherCompare(dt, sc, uv, 0.5);",
                    {"t.SampleLevel(s, float3(uv, float(1)), 0.0f, int2(1, 2))",
                     "t.GatherGreen(s, float3(uv, float(li)))",
                     "dt.SampleCmpLevelZero(sc, uv, 0.5f)", "dt.GatherCmp(sc, uv, 0.5f)"}},
        SnippetCase{"FragmentSampling",
                    "@group(0) @binding(0) var t : texture_cube<f32>;\n"
                    "@group(0) @binding(1) var s : sampler;\n"
                    "@group(0) @binding(2) var dt : texture_depth_2d;\n"
                    "@group(0) @binding(3) var sc : sampler_comparison;\n"
                    "@group(0) @binding(4) var<storage, read_write> o : vec4<f32>;",
                    "let uv = vec3<f32>(pos.xyz);\n"
                    "o = textureSample(t, s, uv) + textureSampleBias(t, s, uv, 0.5) + "
                    "textureSampleGrad(t, s, uv, uv, uv) + textureGather(dt, s, uv.xy) + "
                    "vec4<f32>(textureSampleCompare(dt, sc, uv.xy, 0.5));",
                    {"t.Sample(s, uv)", "t.SampleBias(s, uv, 0.5f)", "t.SampleGrad(s, uv, uv, uv)",
                     "dt.Gather(s, uv.xy)", "dt.SampleCmp(sc, uv.xy, 0.5f)"},
                    {},
                    false,
                    true},
        SnippetCase{"StoreIntoArray",
                    "@group(0) @binding(0) var t : texture_storage_2d_array<rgba8unorm, write>;",
                    "textureStore(t, vec2<u32>(li), 3, vec4<f32>(1.0));",
                    {"  t[uint3(uint2((li).xx), uint(3))] = (1.0f).xxxx;\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

/// Builds a program whose functions named "intrinsic_*" become bodiless buffer functions of
/// the given kinds, on the buffer `sb` or `ub` named in the kind.
class HlslBufferAccessTest : public ::testing::Test, public test::HlslCallsTestBase {
  protected:
    // Describes one function to turn into a buffer access. The type has to agree with what the
    // WGSL function returns or takes as its value, since the signature is kept while the access is
    // written from this entry.
    struct Kind {
        // Compared with the full function name. An entry that matches no function has no effect
        // and raises no failure here, so a misspelt name shows up only through the expected text.
        const char* function;
        Intrinsic::Op op;
        Intrinsic::DataType type;
        // Decides which writer EmitFunctionCall() hands the call to: the one for storage buffers
        // or the one for uniform buffers.
        builtin::AddressSpace space;
        // The name of a module-scope variable in the same WGSL text.
        const char* buffer;
    };

    /// @returns the generated text of the program, or the errors
    std::string Generate(const std::string& wgsl, const std::vector<Kind>& kinds) {
        Program src = Parse(wgsl);
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        // The source program is not edited; a changed copy is built in `b`, with the replacements
        // registered on the context before the copy is made.
        ProgramBuilder b;
        CloneContext ctx(&b, &src, false);
        for (const ast::Function* func : src.AST().Functions()) {
            for (const Kind& kind : kinds) {
                // Functions without an entry, such as the caller `f`, are copied unchanged.
                if (func->name->symbol.Name() != kind.function) {
                    continue;
                }
                // Stays unset if no global has the given name, so each entry must name a declared
                // variable.
                Symbol buffer;
                for (const ast::Variable* var : src.AST().GlobalVariables()) {
                    if (var->name->symbol.Name() == kind.buffer) {
                        // Symbols belong to the program they were made in, so the name is cloned
                        // into the new one before an expression refers to it.
                        buffer = ctx.Clone(var->name->symbol);
                    }
                }
                // The first attribute is the one EmitFunctionCall() looks for. The second is
                // needed because the function is about to lose its body, which validation would
                // otherwise reject.
                utils::Vector<const ast::Attribute*, 2> attrs{
                    b.create<Intrinsic>(kind.op, kind.type, kind.space, b.Expr(buffer)),
                    b.create<ast::DisableValidationAttribute>(
                        ast::ValidationKind::kFunctionHasNoBody)};
                // Keeps the name, parameters and return type and passes a null body. The bodies in
                // the WGSL, such as `return 0;`, exist only so that the source is valid, and they
                // never reach the output.
                ctx.Replace(func, b.create<ast::Function>(
                                      Source{}, b.Ident(ctx.Clone(func->name->symbol)),
                                      ctx.Clone(func->params), ctx.Clone(func->return_type),
                                      nullptr, std::move(attrs), utils::Empty));
            }
        }
        // Performs the copy. A replacement registered after this call would come too late.
        ctx.Clone();
        // `b` is moved from here and must not be used any more; attributes and functions have to
        // be created before this point.
        Program program(std::move(b));
        EXPECT_TRUE(program.IsValid()) << Errors(program);
        // Running the generator directly keeps the functions and offsets as they were set up
        // above, with no transforms in between.
        GeneratorImpl gen(&program);
        const bool ok = gen.Generate();
        EXPECT_TRUE(ices.Take().empty());
        // The errors are returned as text, so a failing matcher in the test prints the reason. The
        // prefix keeps them apart from generated HLSL.
        if (!ok) {
            return "<failed> " + gen.Diagnostics().Str();
        }
        // The text is only compared by the caller; unlike HlslCallsTest::Write(), this fixture
        // does not compile it.
        return gen.MainBuffer()->String();
    }
};

using K = transform::DecomposeMemoryAccess::Intrinsic;

// Every function works on the same raw buffer, so the type of each access comes from its entry
// alone and not from the declared `array<u32>`. The offset is the parameter `off` throughout,
// which shows that it is passed on as given.
TEST_F(HlslBufferAccessTest, StorageLoadsAndStores) {
    const std::string hlsl =
        Generate(R"(
enable f16;
@group(0) @binding(0) var<storage, read_write> sb : array<u32>;
fn intrinsic_load_i32(offset : u32) -> i32 { return 0; }
fn intrinsic_load_u32(offset : u32) -> u32 { return 0u; }
fn intrinsic_load_vec4_f32(offset : u32) -> vec4<f32> { return vec4<f32>(); }
fn intrinsic_load_f16(offset : u32) -> f16 { return 0h; }
fn intrinsic_load_vec2_f16(offset : u32) -> vec2<f16> { return vec2<f16>(); }
fn intrinsic_store_i32(offset : u32, value : i32) {}
fn intrinsic_store_vec3_u32(offset : u32, value : vec3<u32>) {}
fn intrinsic_store_vec4_f16(offset : u32, value : vec4<f16>) {}
fn f(off : u32, v : vec3<u32>, h : vec4<f16>) {
  let a = intrinsic_load_i32(off);
  let b = intrinsic_load_u32(off);
  let c = intrinsic_load_vec4_f32(off);
  let d = intrinsic_load_f16(off);
  let e = intrinsic_load_vec2_f16(off);
  intrinsic_store_i32(off, a);
  intrinsic_store_vec3_u32(off, v);
  intrinsic_store_vec4_f16(off, h);
}
)",
                 {
                     {"intrinsic_load_i32", K::Op::kLoad, K::DataType::kI32,
                      builtin::AddressSpace::kStorage, "sb"},
                     {"intrinsic_load_u32", K::Op::kLoad, K::DataType::kU32,
                      builtin::AddressSpace::kStorage, "sb"},
                     {"intrinsic_load_vec4_f32", K::Op::kLoad, K::DataType::kVec4F32,
                      builtin::AddressSpace::kStorage, "sb"},
                     {"intrinsic_load_f16", K::Op::kLoad, K::DataType::kF16,
                      builtin::AddressSpace::kStorage, "sb"},
                     {"intrinsic_load_vec2_f16", K::Op::kLoad, K::DataType::kVec2F16,
                      builtin::AddressSpace::kStorage, "sb"},
                     {"intrinsic_store_i32", K::Op::kStore, K::DataType::kI32,
                      builtin::AddressSpace::kStorage, "sb"},
                     {"intrinsic_store_vec3_u32", K::Op::kStore, K::DataType::kVec3U32,
                      builtin::AddressSpace::kStorage, "sb"},
                     {"intrinsic_store_vec4_f16", K::Op::kStore, K::DataType::kVec4F16,
                      builtin::AddressSpace::kStorage, "sb"},
                 });
    // The untyped methods carry 32-bit words, so signed and float values are cast with asint,
    // asfloat and asuint, while a u32 load needs no cast. 16-bit values do not fit that scheme and
    // use the templated Load and Store with their own type. The space in `> >` belongs to the
    // expected text.
    for (const char* text : {
             "const int a = asint(sb.Load(off));",
             "const uint b = sb.Load(off);",
             "const float4 c = asfloat(sb.Load4(off));",
             "const float16_t d = sb.Load<float16_t>(off);",
             "const vector<float16_t, 2> e = sb.Load<vector<float16_t, 2> >(off);",
             "  sb.Store(off, asuint(a));\n",
             "  sb.Store3(off, asuint(v));\n",
             "  sb.Store<vector<float16_t, 4> >(off, h);\n",
         }) {
        EXPECT_THAT(hlsl, HasSubstr(text));
    }
    // An opening parenthesis after the name would appear in a call as well as in a definition, so
    // this shows that the access was written in place and that no function was emitted for it.
    EXPECT_THAT(hlsl, Not(HasSubstr("intrinsic_load_i32(")));
}

// Covers constant and run-time offsets into a uniform buffer, which HLSL sees as rows of `uint4`.
// A constant byte offset is resolved while writing: 20 is row 20 / 16 = 1 and component (20 % 16)
// / 4 = 1, so `ub[1].y`. An f16 at byte 6 is the upper half of word 1 and needs a shift by 16,
// while one at byte 4 is the lower half and needs none. A vec2 at 24 starts at component 2 of row
// 1, hence `ub[1].zw`.
TEST_F(HlslBufferAccessTest, UniformRowsAndComponents) {
    const std::string hlsl =
        Generate(R"(
enable f16;
@group(0) @binding(0) var<uniform> ub : array<vec4<u32>, 4>;
fn intrinsic_u32(offset : u32) -> u32 { return 0u; }
fn intrinsic_f16(offset : u32) -> f16 { return 0h; }
fn intrinsic_vec2_f32(offset : u32) -> vec2<f32> { return vec2<f32>(); }
fn intrinsic_vec3_u32(offset : u32) -> vec3<u32> { return vec3<u32>(); }
fn intrinsic_vec4_i32(offset : u32) -> vec4<i32> { return vec4<i32>(); }
fn intrinsic_vec3_f16(offset : u32) -> vec3<f16> { return vec3<f16>(); }
fn intrinsic_vec4_f16(offset : u32) -> vec4<f16> { return vec4<f16>(); }
fn f(o : u32) {
  let a = intrinsic_u32(20u);
  let b = intrinsic_f16(6u);
  let b4 = intrinsic_f16(4u);
  let c0 = intrinsic_vec2_f32(0u);
  let c8 = intrinsic_vec2_f32(8u);
  let c24 = intrinsic_vec2_f32(24u);
  let d = intrinsic_vec3_u32(o);
  let e = intrinsic_u32(o);
  let g = intrinsic_f16(o);
  let h = intrinsic_vec2_f32(o);
  let i = intrinsic_vec4_i32(36u);
  let j = intrinsic_vec3_f16(o);
  let k = intrinsic_vec4_f16(16u);
}
)",
                 {
                     {"intrinsic_u32", K::Op::kLoad, K::DataType::kU32,
                      builtin::AddressSpace::kUniform, "ub"},
                     {"intrinsic_f16", K::Op::kLoad, K::DataType::kF16,
                      builtin::AddressSpace::kUniform, "ub"},
                     {"intrinsic_vec2_f32", K::Op::kLoad, K::DataType::kVec2F32,
                      builtin::AddressSpace::kUniform, "ub"},
                     {"intrinsic_vec3_u32", K::Op::kLoad, K::DataType::kVec3U32,
                      builtin::AddressSpace::kUniform, "ub"},
                     {"intrinsic_vec4_i32", K::Op::kLoad, K::DataType::kVec4I32,
                      builtin::AddressSpace::kUniform, "ub"},
                     {"intrinsic_vec3_f16", K::Op::kLoad, K::DataType::kVec3F16,
                      builtin::AddressSpace::kUniform, "ub"},
                     {"intrinsic_vec4_f16", K::Op::kLoad, K::DataType::kVec4F16,
                      builtin::AddressSpace::kUniform, "ub"},
                 });
    // A run-time offset is first divided into words: for o = 20, scalar_offset is 5, so row 5 / 4
    // = 1 and component 5 % 4 = 1. For a vec2, bit 2 of the word index picks the half: o = 24
    // gives 6, and 6 & 2 is set, so `.zw`. An f16 at o = 22 has 22 % 4 = 2 and takes the upper 16
    // bits. In 16-bit vectors, x and z come from the low halves and y and w from the high ones.
    // Everything is one string, so the order and numbering of the temporaries are pinned too.
    EXPECT_THAT(hlsl, HasSubstr(R"(
  const uint a = ub[1].y;
  const float16_t b = float16_t(f16tof32(((ub[0].y >> 16) & 0xFFFF)));
  const float16_t b4 = float16_t(f16tof32(((ub[0].y) & 0xFFFF)));
  const float2 c0 = asfloat(ub[0].xy);
  const float2 c8 = asfloat(ub[0].zw);
  const float2 c24 = asfloat(ub[1].zw);
  const uint scalar_offset = (o) / 4;
  const uint3 d = ub[scalar_offset / 4].xyz;
  const uint scalar_offset_1 = (o) / 4;
  const uint e = ub[scalar_offset_1 / 4][scalar_offset_1 % 4];
  const uint scalar_offset_bytes = (o);
  const uint scalar_offset_index = scalar_offset_bytes / 4;
  const float16_t g = float16_t(f16tof32(((ub[scalar_offset_index / 4][scalar_offset_index % 4] >> (scalar_offset_bytes % 4 == 0 ? 0 : 16)) & 0xFFFF)));
  const uint scalar_offset_2 = (o) / 4;
  uint4 ubo_load = ub[scalar_offset_2 / 4];
  const float2 h = asfloat(((scalar_offset_2 & 2) ? ubo_load.zw : ubo_load.xy));
  const int4 i = asint(ub[2]);
  const uint scalar_offset_3 = (o) / 4;
  uint4 ubo_load_2 = ub[scalar_offset_3 / 4];
  uint2 ubo_load_1 = ((scalar_offset_3 & 2) ? ubo_load_2.zw : ubo_load_2.xy);
  vector<float16_t, 2> ubo_load_1_xz = vector<float16_t, 2>(f16tof32(ubo_load_1 & 0xFFFF));
  float16_t ubo_load_1_y = f16tof32(ubo_load_1[0] >> 16);
  const vector<float16_t, 3> j = vector<float16_t, 3>(ubo_load_1_xz[0], ubo_load_1_y, ubo_load_1_xz[1]);
  uint2 ubo_load_3 = ub[1].xy;
  vector<float16_t, 2> ubo_load_3_xz = vector<float16_t, 2>(f16tof32(ubo_load_3 & 0xFFFF));
  vector<float16_t, 2> ubo_load_3_yw = vector<float16_t, 2>(f16tof32(ubo_load_3 >> 16));
  const vector<float16_t, 4> k = vector<float16_t, 4>(ubo_load_3_xz[0], ubo_load_3_yw[0], ubo_load_3_xz[1], ubo_load_3_yw[1]);
)"));
}

// The full path for arrayLength, which the generator refuses when it meets the builtin directly.
// After the transforms it is a size query on the buffer, in bytes, from which the length follows:
// with elements of 16 bytes, a buffer of 64 bytes holds 4.
TEST_F(HlslCallsTest, BufferSizeAndRuntimeArrays) {
    const std::string hlsl = Write(R"(
@group(0) @binding(0) var<storage, read_write> sb : array<vec4<f32>>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  sb[li] = vec4<f32>(f32(arrayLength(&sb)));
}
)",
                                   "buffer_size");
    // Only the start of each call is checked, because the names of the size variable and of the
    // offset are chosen by the transforms. Write() has already made sure that the whole text
    // compiles.
    EXPECT_THAT(hlsl, HasSubstr("sb.GetDimensions("));
    EXPECT_THAT(hlsl, HasSubstr("sb.Store4("));
}

}  // namespace
}  // namespace vesk::writer::hlsl
