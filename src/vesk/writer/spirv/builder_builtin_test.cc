// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/writer/spirv/builder_builtin_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

using test::Count;
using test::MatchesInOrder;

// Checks the SPIR-V written for WGSL builtin calls by compiling small shaders and comparing the
// disassembly. Most tests go through GenValid(), which parses, generates, validates and
// disassembles, and leaves the module's id bound in a member for tests that count ids. A table of
// cases shares one shader skeleton and lists instruction patterns that must appear in order, plus
// texts that must not appear. The last tests run the Builder directly instead of Generate(), so
// they see its internal errors and the ids it takes for calls that give no value.
class SpirvWriterBuiltinTest : public ::testing::Test, public test::SpirvTestBase {
  protected:
    /// Generates `wgsl` (which must be valid), expecting success and a module that validates
    /// @returns the disassembly
    std::string GenValid(const std::string& wgsl, const Options& options = {}) {
        // The checks here are EXPECT rather than ASSERT because googletest's fatal assertions need
        // a function that returns void, and this one returns the text. A failure is recorded and
        // the function runs on, so one bad shader can report several failures.
        Program program = Parse(wgsl);
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        Result result = Generate(&program, options);
        EXPECT_TRUE(result.success) << result.error;
        EXPECT_EQ(Validate(result.spirv), "") << Disassemble(result.spirv);
        // Internal errors must be absent even when Generate() reports success and the module
        // validates.
        EXPECT_THAT(ices.Take(), IsEmpty());
        // The fourth word of a SPIR-V header is the id bound. The size test keeps an empty or
        // cut-off module from being read past its end and gives 0 instead.
        bound_ = result.spirv.size() > 3 ? result.spirv[3] : 0;
        return Disassemble(result.spirv);
    }

    // Id bound of the module made by the latest GenValid() call. Each call overwrites it, so read
    // it before generating a second module.
    uint32_t bound_ = 0;
};

// Compares a whole module, so the numbering of ids and the order of sections are fixed here as
// well as the two builtin instructions. A change in the order in which the builder takes ids shows
// up in this test first.
TEST_F(SpirvWriterBuiltinTest, WorkgroupAtomicAndBarrier) {
    Options options;
    // With this option set, the expected text holds no store that clears `w`; main consists of the
    // atomic, the barrier and the return.
    options.disable_workgroup_init = true;
    const std::string text = GenValid(R"(
var<workgroup> w : atomic<u32>;
@compute @workgroup_size(1) fn main() { atomicAdd(&w, 1u); workgroupBarrier(); }
)",
                                      options);
    // The bound is one more than the highest id, here %14. The text shows neither %11 nor %13, so
    // the bound also counts ids that were taken but that no instruction defines.
    EXPECT_EQ(bound_, 15u);
    // The atomic's operands after the pointer %1 are the scope %9, the semantics %10 and the added
    // value %12. The barrier uses %9 for both of its scopes, so the constant 2 is declared once
    // and serves three operands.
    EXPECT_EQ(text, R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %6 "main"
OpExecutionMode %6 LocalSize 1 1 1
OpName %1 "w"
OpName %6 "main"
%3 = OpTypeInt 32 0
%2 = OpTypePointer Workgroup %3
%1 = OpVariable %2 Workgroup
%5 = OpTypeVoid
%4 = OpTypeFunction %5
%9 = OpConstant %3 2
%10 = OpConstant %3 0
%12 = OpConstant %3 1
%14 = OpConstant %3 264
%6 = OpFunction %5 None %4
%7 = OpLabel
%8 = OpAtomicIAdd %3 %1 %9 %10 %12
OpControlBarrier %9 %9 %14
OpReturn
OpFunctionEnd
)");
}

// One builtin call in a compute shader over storage values, so nothing is folded.
struct BuiltinCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that googletest accepts in a name.
    const char* name;
    const char* decls;                // module-scope declarations besides the output `o`
    const char* type;                 // the type of `o`
    const char* body;                 // statements of main
    // In these patterns %_ stands where the id does not matter, a named id such as %ONE where
    // several lines must agree on one id, and a closing * where the operands are of no interest.
    std::vector<std::string> lines;   // line patterns the disassembly must hold, in order
    // Matched as plain substrings of the whole text. "Round %" therefore needs its space and
    // percent sign: a bare "Round" would also be found in the wanted "RoundEven %".
    std::vector<const char*> absent;  // texts the disassembly must not hold
};

// Takes GenValid() from the builtin fixture and adds only the table row as parameter.
class SpirvWriterBuiltinCallTest : public SpirvWriterBuiltinTest,
                                   public ::testing::WithParamInterface<BuiltinCase> {};

// Wraps the row's declarations and statements in one compute shader, then checks the wanted lines
// and the unwanted texts against the same disassembly.
TEST_P(SpirvWriterBuiltinCallTest, Call) {
    const BuiltinCase& c = GetParam();
    // The row's declarations come first because WGSL wants an `enable` directive ahead of all
    // declarations, and the PackedDotProducts row begins with one. The output `o` takes group 0,
    // binding 0, so a row must place its own variables at other bindings. The leading std::string
    // makes the first `+` a string concatenation, which two character pointers would not allow.
    const std::string text = GenValid(
        std::string(c.decls) + "\n@group(0) @binding(0) var<storage, read_write> o : " + c.type +
        ";\n@compute @workgroup_size(1) fn main() {\n" + c.body + "\n}\n");
    // The full disassembly is printed on failure, since a failed pattern by itself does not show
    // what was generated instead.
    EXPECT_TRUE(MatchesInOrder(text, c.lines)) << text;
    // An empty list is fine: the row then makes no claim about what is missing.
    for (const char* absent : c.absent) {
        EXPECT_THAT(text, Not(HasSubstr(absent)));
    }
}

// These macros are string literals, so writing two side by side joins them into one declaration
// text, as in `IN_V3F IN_U32`. The three scalar inputs share the name `a` and binding 1, so a row
// can use just one of them.
#define IN_F32 "@group(0) @binding(1) var<storage, read_write> a : f32;\n"
#define IN_U32 "@group(0) @binding(1) var<storage, read_write> a : u32;\n"
#define IN_I32 "@group(0) @binding(1) var<storage, read_write> a : i32;\n"
// Uses its own name and binding 2, which lets it stand beside any one of the scalar inputs above.
#define IN_V3F "@group(0) @binding(2) var<storage, read_write> v : vec3<f32>;\n"

// The prefix is empty, so a test is named like SpirvWriterBuiltinCallTest.Call/FloatDot, with the
// last part taken from the row by the lambda at the end. Patterns follow the order of the written
// module and not of the WGSL source. In CoreOpcodes the source calls extractBits, countOneBits,
// reverseBits and insertBits, yet OpBitFieldInsert is expected before OpBitCount, because helper
// functions precede main. When adding a row, list the lines that come from helpers first, and read
// inputs from storage so that the call survives to the writer.
INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvWriterBuiltinCallTest,
    ::testing::Values(
        // One import however many calls; round is RoundEven.
        BuiltinCase{"RoundIsRoundEven",
                    IN_F32,
                    "f32",
                    "o = round(a) + round(a * 2.0);",
                    {"%G = OpExtInstImport \"GLSL.std.450\"", "%_ = OpExtInst %_ %G RoundEven %_",
                     "%_ = OpExtInst %_ %G RoundEven %_"},
                    {"Round %"}},
        BuiltinCase{"FloatMinMaxClamp",
                    IN_F32,
                    "f32",
                    "o = min(a, 1.0) + max(a, 2.0) + clamp(a, 0.0, o);",
                    {"%_ = OpExtInst %_ %_ NMin %_ %_", "%_ = OpExtInst %_ %_ NMax %_ %_",
                     "%_ = OpExtInst %_ %_ NClamp %_ %_ %_"},
                    {"FMin", "FMax", "FClamp"}},
        BuiltinCase{"UnsignedMinMax",
                    IN_U32,
                    "u32",
                    "o = min(a, 1u) + max(a, o);",
                    {"%_ = OpExtInst %_ %_ UMin %_ %_", "%_ = OpExtInst %_ %_ UMax %_ %_"},
                    {"SMin", "SMax"}},
        BuiltinCase{"SignedMaxAbsAndSign",
                    IN_I32,
                    "i32",
                    "o = max(a, 1) + sign(a) + abs(a);",
                    {"%_ = OpExtInst %_ %_ SMax %_ %_", "%_ = OpExtInst %_ %_ SSign %_",
                     "%_ = OpExtInst %_ %_ SAbs %_"},
                    {}},
        BuiltinCase{"FloatAbsAndSign",
                    IN_F32,
                    "f32",
                    "o = abs(a) + sign(a);",
                    {"%_ = OpExtInst %_ %_ FAbs %_", "%_ = OpExtInst %_ %_ FSign %_"},
                    {}},
        // abs of an unsigned value is the value: no instruction, no import.
        BuiltinCase{"UnsignedAbsIsTheValue",
                    IN_U32,
                    "u32",
                    "o = abs(a);",
                    {"%A = OpLoad %_ %_", "OpStore %_ %A"},
                    {"OpExtInst"}},
        // select(f, t, c) with a scalar condition splats it; OpSelect takes c, t, f.
        BuiltinCase{"SelectSplatsTheCondition",
                    IN_V3F IN_U32,
                    "vec3<f32>",
                    "let f = v; let t = v * 2.0; o = select(f, t, a == 1u);",
                    {"%BV = OpTypeVector %BOOL 3", "%F = OpLoad %_ %_",
                     "%T = OpVectorTimesScalar *", "%C = OpIEqual %BOOL %_ %_",
                     "%S = OpCompositeConstruct %BV %C %C %C", "%_ = OpSelect %_ %S %T %F"},
                    {}},
        BuiltinCase{"SelectWithAVectorCondition",
                    IN_V3F,
                    "vec3<f32>",
                    "o = select(v, -v, v > vec3<f32>(0.0));",
                    {"%C = OpFOrdGreaterThan *", "%_ = OpSelect %_ %C %_ %_"},
                    {"OpCompositeConstruct"}},
        BuiltinCase{"MixSplatsTheFactor",
                    IN_V3F IN_F32,
                    "vec3<f32>",
                    "o = mix(v, -v, a);",
                    {"%A = OpLoad %_ %_", "%S = OpCompositeConstruct %_ %A %A %A",
                     "%_ = OpExtInst %_ %_ FMix %_ %_ %S"},
                    {}},
        BuiltinCase{"MixOfVectors",
                    IN_V3F,
                    "vec3<f32>",
                    "o = mix(v, -v, v);",
                    {"%_ = OpExtInst %_ %_ FMix %_ %_ %_"},
                    {"OpCompositeConstruct"}},
        BuiltinCase{"FloatDot",
                    IN_V3F,
                    "f32",
                    "o = dot(v, v);",
                    {"%V = OpLoad %_ %_", "%_ = OpDot %_ %V %_"},
                    {"OpIMul"}},
        BuiltinCase{"AnyAndAll",
                    IN_V3F,
                    "u32",
                    "let b = v > vec3<f32>(0.0); let s = v.x > 1.0;\n"
                    "o = select(0u, 1u, any(b) && all(b) && any(s) && all(s));",
                    {"%_ = OpAny %_ %_", "%_ = OpAll %_ %_"},
                    {}},
        BuiltinCase{"CoreOpcodes",
                    IN_U32 IN_V3F,
                    "u32",
                    "let e = extractBits(a, 1u, 2u) + countOneBits(a) + reverseBits(a) +\n"
                    "        insertBits(a, o, 1u, 2u);\n"
                    "let q = quantizeToF16(v.x);\n"
                    "let m = transpose(mat2x3<f32>(v, v));\n"
                    "o = e + u32(q + m[0].x);",
                    // extractBits and insertBits are clamping helper functions, written first.
                    {"%_ = OpBitFieldUExtract *", "%_ = OpBitFieldInsert *", "%_ = OpBitCount *",
                     "%_ = OpBitReverse *", "%_ = OpQuantizeToF16 *", "%_ = OpTranspose *"},
                    {}},
        BuiltinCase{"SignedExtractBits",
                    IN_I32,
                    "i32",
                    "o = extractBits(a, 1u, 2u);",
                    {"%_ = OpBitFieldSExtract *"},
                    {}},
        BuiltinCase{"FrexpAndModfStructures",
                    IN_F32,
                    "f32",
                    "o = frexp(a).fract + modf(a).whole;",
                    {"%_ = OpExtInst %_ %_ FrexpStruct %_", "%_ = OpExtInst %_ %_ ModfStruct %_"},
                    {}},
        BuiltinCase{
            "PackAndUnpack",
            IN_V3F,
            "u32",
            "o = pack4x8unorm(unpack4x8snorm(pack2x16float(v.xy)));",
            {"%_ = OpExtInst %_ %_ PackHalf2x16 %_", "%_ = OpExtInst %_ %_ UnpackSnorm4x8 %_",
             "%_ = OpExtInst %_ %_ PackUnorm4x8 %_"},
            {}},
        // arrayLength reads the length of the buffer structure's last member.
        BuiltinCase{"ArrayLength",
                    "struct B { n : u32, d : array<f32> }\n"
                    "@group(0) @binding(1) var<storage, read_write> b : B;",
                    "u32",
                    "o = arrayLength(&b.d);",
                    {"%B = OpVariable %_ StorageBuffer", "%_ = OpArrayLength %_ %B 1"},
                    {}},
        BuiltinCase{
            "StorageAtomics",
            "struct A { i : atomic<i32>, u : atomic<u32> }\n"
            "@group(0) @binding(1) var<storage, read_write> b : A;",
            "i32",
            "atomicStore(&b.u, 3u);\n"
            "o = atomicMax(&b.i, 1) + atomicMin(&b.i, 2) + atomicLoad(&b.i) +\n"
            "    i32(atomicAdd(&b.u, 1u) + atomicMin(&b.u, 1u) + atomicSub(&b.u, 1u) +\n"
            "        atomicAnd(&b.u, 1u) + atomicOr(&b.u, 1u) + atomicXor(&b.u, 1u) +\n"
            "        atomicMax(&b.u, 1u) + atomicExchange(&b.u, 1u));",
            // The Device scope is the same constant as a `1u` operand; semantics 0.
            {"%ONE = OpConstant %U 1", "%ZERO = OpConstant %U 0", "OpAtomicStore %_ %ONE %ZERO %_",
             "%_ = OpAtomicSMax %_ %_ %ONE %ZERO %_", "%_ = OpAtomicSMin %_ %_ %ONE %ZERO %_",
             "%_ = OpAtomicLoad %_ %_ %ONE %ZERO", "%_ = OpAtomicIAdd %_ %_ %ONE %ZERO %ONE",
             "%_ = OpAtomicUMin %_ %_ %ONE %ZERO %ONE", "%_ = OpAtomicISub %_ %_ %ONE %ZERO %ONE",
             "%_ = OpAtomicAnd %_ %_ %ONE %ZERO %ONE", "%_ = OpAtomicOr %_ %_ %ONE %ZERO %ONE",
             "%_ = OpAtomicXor %_ %_ %ONE %ZERO %ONE", "%_ = OpAtomicUMax %_ %_ %ONE %ZERO %ONE",
             "%_ = OpAtomicExchange %_ %_ %ONE %ZERO %ONE"},
            {}},
        BuiltinCase{"CompareExchangeIsThreeInstructions",
                    "@group(0) @binding(1) var<storage, read_write> b : atomic<u32>;",
                    "u32",
                    "let r = atomicCompareExchangeWeak(&b, 1u, 2u);\n"
                    "o = select(0u, r.old_value, r.exchanged);",
                    {"%ONE = OpConstant %U 1", "%ZERO = OpConstant %U 0", "%TWO = OpConstant %U 2",
                     "%OLD = OpAtomicCompareExchange %U %_ %ONE %ZERO %ZERO %TWO %ONE",
                     "%EQ = OpIEqual %_ %OLD %ONE", "%_ = OpCompositeConstruct %_ %OLD %EQ"},
                    {}},
        // The GLSL.std.450 instructions of the float builtins and the packing builtins.
        BuiltinCase{"GlslStd450Table",
                    IN_F32 IN_V3F,
                    "f32",
                    "let x = a;\n"
                    "let s = acos(x) + acosh(x) + asin(x) + asinh(x) + atan(x) + atan2(x, x) +\n"
                    "        atanh(x) + ceil(x) + cos(x) + cosh(x) + degrees(x) + exp(x) +\n"
                    "        exp2(x) + floor(x) + fma(x, x, x) + fract(x) + inverseSqrt(x) +\n"
                    "        ldexp(x, 2) + log(x) + log2(x) + pow(x, x) + radians(x) + sin(x) +\n"
                    "        sinh(x) + smoothstep(0.0, 1.0, x) + sqrt(x) + step(x, 1.0) +\n"
                    "        tan(x) + tanh(x) + trunc(x);\n"
                    "let w = v;\n"
                    "let u = cross(w, w) + faceForward(w, w, w) + normalize(w) + reflect(w, w) +\n"
                    "        refract(w, w, x);\n"
                    "let m = determinant(mat2x2<f32>(w.xy, w.yz));\n"
                    "let p = unpack2x16snorm(pack2x16snorm(w.xy)) + unpack2x16unorm(\n"
                    "        pack2x16unorm(w.xy)) + unpack2x16float(pack2x16float(w.xy));\n"
                    "let q = unpack4x8unorm(pack4x8snorm(vec4<f32>(w, x)));\n"
                    "o = s + u.x + m + p.x + q.x + distance(w, w) + length(w);",
                    // acosh and atanh are range-checking helper functions, written first.
                    {"%_ = OpExtInst %_ %_ Acosh %_",
                     "%_ = OpExtInst %_ %_ Atanh %_",
                     "%_ = OpExtInst %_ %_ Acos %_",
                     "%_ = OpExtInst %_ %_ Asin %_",
                     "%_ = OpExtInst %_ %_ Asinh %_",
                     "%_ = OpExtInst %_ %_ Atan %_",
                     "%_ = OpExtInst %_ %_ Atan2 %_ %_",
                     "%_ = OpExtInst %_ %_ Ceil %_",
                     "%_ = OpExtInst %_ %_ Cos %_",
                     "%_ = OpExtInst %_ %_ Cosh %_",
                     "%_ = OpExtInst %_ %_ Degrees %_",
                     "%_ = OpExtInst %_ %_ Exp %_",
                     "%_ = OpExtInst %_ %_ Exp2 %_",
                     "%_ = OpExtInst %_ %_ Floor %_",
                     "%_ = OpExtInst %_ %_ Fma %_ %_ %_",
                     "%_ = OpExtInst %_ %_ Fract %_",
                     "%_ = OpExtInst %_ %_ InverseSqrt %_",
                     "%_ = OpExtInst %_ %_ Ldexp %_ %_",
                     "%_ = OpExtInst %_ %_ Log %_",
                     "%_ = OpExtInst %_ %_ Log2 %_",
                     "%_ = OpExtInst %_ %_ Pow %_ %_",
                     "%_ = OpExtInst %_ %_ Radians %_",
                     "%_ = OpExtInst %_ %_ Sin %_",
                     "%_ = OpExtInst %_ %_ Sinh %_",
                     "%_ = OpExtInst %_ %_ SmoothStep %_ %_ %_",
                     "%_ = OpExtInst %_ %_ Sqrt %_",
                     "%_ = OpExtInst %_ %_ Step %_ %_",
                     "%_ = OpExtInst %_ %_ Tan %_",
                     "%_ = OpExtInst %_ %_ Tanh %_",
                     "%_ = OpExtInst %_ %_ Trunc %_",
                     "%_ = OpExtInst %_ %_ Cross %_ %_",
                     "%_ = OpExtInst %_ %_ FaceForward %_ %_ %_",
                     "%_ = OpExtInst %_ %_ Normalize %_",
                     "%_ = OpExtInst %_ %_ Reflect %_ %_",
                     "%_ = OpExtInst %_ %_ Refract %_ %_ %_",
                     "%_ = OpExtInst %_ %_ Determinant %_",
                     "%_ = OpExtInst %_ %_ PackSnorm2x16 %_",
                     "%_ = OpExtInst %_ %_ UnpackSnorm2x16 %_",
                     "%_ = OpExtInst %_ %_ PackUnorm2x16 %_",
                     "%_ = OpExtInst %_ %_ UnpackUnorm2x16 %_",
                     "%_ = OpExtInst %_ %_ PackHalf2x16 %_",
                     "%_ = OpExtInst %_ %_ UnpackHalf2x16 %_",
                     "%_ = OpExtInst %_ %_ PackSnorm4x8 %_",
                     "%_ = OpExtInst %_ %_ UnpackUnorm4x8 %_",
                     "%_ = OpExtInst %_ %_ Distance %_ %_",
                     "%_ = OpExtInst %_ %_ Length %_"},
                    {}},
        BuiltinCase{"PackedDotProducts",
                    "enable quorvane_experimental_dp4a;\n" IN_U32,
                    "u32",
                    "o = dot4U8Packed(a, o) + u32(dot4I8Packed(a, o));",
                    {"OpCapability DotProduct", "OpCapability DotProductInput4x8BitPacked",
                     "%_ = OpUDot %_ %_ %_ PackedVectorFormat4x8Bit",
                     "%_ = OpSDot %_ %_ %_ PackedVectorFormat4x8Bit"},
                    {}},
        BuiltinCase{"Barriers",
                    "",
                    "u32",
                    "storageBarrier(); workgroupBarrier();",
                    {"%TWO = OpConstant %_ 2", "%S = OpConstant %_ 72", "%W = OpConstant %_ 264",
                     "OpControlBarrier %TWO %TWO %S", "OpControlBarrier %TWO %TWO %W"},
                    {}}),
    [](const ::testing::TestParamInfo<BuiltinCase>& info) { return info.param.name; });

#undef IN_F32
#undef IN_U32
#undef IN_I32
#undef IN_V3F

// SPIR-V's OpDot accepts floating-point vectors only, so the dot product of integer vectors must
// be spelled out as multiplications and additions. The swizzle `v.zxy` makes the second operand a
// different vector from the first.
TEST_F(SpirvWriterBuiltinTest, IntegerDotIsExpanded) {
    const std::string text = GenValid(R"(
@group(0) @binding(0) var<storage, read_write> v : vec3<i32>;
@group(0) @binding(1) var<storage, read_write> o : i32;
@compute @workgroup_size(1) fn main() { o = dot(v, v.zxy); }
)");
    // Three components are taken from each of the two operands, 2 * 3 = 6.
    EXPECT_EQ(Count(text, "OpCompositeExtract"), 6u) << text;
    // One product for each pair of components.
    EXPECT_EQ(Count(text, "OpIMul"), 3u) << text;
    // Three products need two additions to join them: the first two are added, then the third.
    EXPECT_EQ(Count(text, "OpIAdd"), 2u) << text;
    EXPECT_THAT(text, Not(HasSubstr("OpDot")));
    // The last sum is the call's value: the store takes it.
    EXPECT_TRUE(MatchesInOrder(text, {"%_ = OpIAdd *", "%S = OpIAdd *", "OpStore %_ %S"})) << text;
}

// The Fine and Coarse derivatives need the DerivativeControl capability in SPIR-V, while the plain
// ones do without it. The first shader mixes both kinds and the second has plain ones only.
TEST_F(SpirvWriterBuiltinTest, DerivativeControlOnce) {
    const std::string text = GenValid(R"(
@fragment fn main(@location(0) x : f32) -> @location(0) f32 {
  return dpdxFine(x) + dpdxFine(x * 2.0) + dpdyCoarse(x) + fwidthFine(x) + dpdx(x);
}
)");
    // Four of the five calls need the capability, yet it must be declared a single time.
    EXPECT_EQ(Count(text, "OpCapability DerivativeControl"), 1u) << text;
    // Both dpdxFine calls must stay separate instructions, as their operands `x` and `x * 2.0`
    // differ.
    EXPECT_EQ(Count(text, "OpDPdxFine"), 2u);
    EXPECT_THAT(text, HasSubstr("OpDPdyCoarse"));
    EXPECT_THAT(text, HasSubstr("OpFwidthFine"));
    // The trailing space matters: without it, this would already be satisfied by OpDPdxFine and
    // the plain dpdx could go missing unnoticed.
    EXPECT_THAT(text, HasSubstr("OpDPdx "));

    // A second module from the same fixture shows that the capability depends on the calls in the
    // shader and is not declared for every fragment shader.
    const std::string plain = GenValid(R"(
@fragment fn main(@location(0) x : f32) -> @location(0) f32 { return dpdx(x) + fwidth(x); }
)");
    EXPECT_THAT(plain, Not(HasSubstr("DerivativeControl")));
}

// any and all of a bool scalar are the scalar itself; of a vector, OpAny and OpAll.
TEST_F(SpirvWriterBuiltinTest, AnyAndAllOfAScalarAreTheScalar) {
    // The shader's body is the one of the AnyAndAll row in the table above. That row asks only
    // that each instruction be present, while the counts here also rule out extra ones for the
    // scalar.
    const std::string text = GenValid(R"(
@group(0) @binding(0) var<storage, read_write> v : vec3<f32>;
@group(0) @binding(1) var<storage, read_write> o : u32;
@compute @workgroup_size(1) fn main() {
  let b = v > vec3<f32>(0.0);
  let s = v.x > 1.0;
  o = select(0u, 1u, any(b) && all(b) && any(s) && all(s));
}
)");
    // Of the two any() calls, the one on the vec3<bool> `b` gives an OpAny and the one on the bool
    // `s` gives nothing.
    EXPECT_EQ(Count(text, "OpAny"), 1u) << text;
    // The same split holds for all(): one instruction for `b`, none for `s`.
    EXPECT_EQ(Count(text, "OpAll"), 1u) << text;
}

// The builder itself: builtins the sanitizer's polyfills replace are internal errors there.
class SpirvWriterUnpolyfilledBuiltinTest : public SpirvWriterBuiltinTest,
                                           public ::testing::WithParamInterface<const char*> {};

// Runs the Builder on the parsed program without Generate(), so the builtin reaches it unreplaced.
// The build must fail and name the builtin, both as an internal error and in the builder's
// diagnostics.
TEST_P(SpirvWriterUnpolyfilledBuiltinTest, UnknownMethod) {
    const std::string name = GetParam();
    // workgroupUniformLoad takes a pointer to a workgroup variable, hence `&w`. The other builtins
    // take the value of the local variable `u`.
    const std::string call =
        name == "workgroupUniformLoad" ? "workgroupUniformLoad(&w)" : name + "(u)";
    // saturate is defined for floating-point values only; the other builtins in the list all
    // accept u32.
    const std::string type = name == "saturate" ? "f32" : "u32";
    // `u` is a `var`, so reading it is not a constant expression and the call cannot be evaluated
    // early. `w` is declared for every parameter, though only workgroupUniformLoad uses it.
    Program program = Parse("var<workgroup> w : " + type + ";\n" +
                            "@compute @workgroup_size(1) fn main() {\n  var u : " + type +
                            ";\n  u = " + call + ";\n}\n");
    // Fatal here, unlike in GenValid(), since building an invalid program would say nothing about
    // the builtin.
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    Builder builder(&program);
    EXPECT_FALSE(builder.Build());
    // ElementsAre with a single entry demands exactly one internal error, so a failure must not
    // set off further errors on its way out of the builder.
    EXPECT_THAT(ices.Take(), ElementsAre("unknown method " + name));
    EXPECT_THAT(builder.Diagnostics().Str(), HasSubstr("unknown method " + name));
}

// Without a name function, googletest numbers these tests by position: "countLeadingZeros" is 0
// and "workgroupUniformLoad" is 5. Inserting an entry in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(,
                         SpirvWriterUnpolyfilledBuiltinTest,
                         ::testing::Values("countLeadingZeros",
                                           "countTrailingZeros",
                                           "firstLeadingBit",
                                           "firstTrailingBit",
                                           "saturate",
                                           "workgroupUniformLoad"));

// A barrier's or atomicStore's result id is taken but defined by nothing.
TEST_F(SpirvWriterBuiltinTest, BuilderResultIdsOfVoidBuiltins) {
    // Both calls stand as statements and give no value. OpAtomicStore and OpControlBarrier have no
    // result operand in SPIR-V, so there is nothing to attach a result id to.
    Program program = Parse(R"(
var<workgroup> w : atomic<u32>;
@compute @workgroup_size(1) fn main() { atomicStore(&w, 1u); storageBarrier(); }
)");
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    Builder builder(&program);
    // Stops the test if the build fails, as the checks below read ids and text from the finished
    // module.
    ASSERT_TRUE(builder.Build()) << builder.Diagnostics().Str();
    const std::string text = Disassemble(builder.module());
    // The adjoining lines are matched as one piece, so nothing may be written between the label,
    // the store, the barrier and the return.
    EXPECT_THAT(text, HasSubstr("%7 = OpLabel\nOpAtomicStore %1 %9 %10 %12\n"
                                "OpControlBarrier %9 %9 %14\nOpReturn\n"));
    // %8 lies between the label %7 and the store's first constant %9: it is the id taken for
    // atomicStore. %13 is likewise the one taken for the barrier, just before its constant %14.
    EXPECT_THAT(text, Not(HasSubstr("%8 =")));
    EXPECT_THAT(text, Not(HasSubstr("%13 =")));
    // The highest id is %14, so the bound is 15. The skipped ids count too; reusing them would
    // shift the numbers that the exact-text test expects.
    EXPECT_EQ(builder.module().IdBound(), 15u);
    // SPIR-V asks that ids lie below the bound, not that each of them be defined, so a module with
    // such gaps must still validate.
    EXPECT_EQ(Validate(Words(builder.module())), "");
}

}  // namespace
}  // namespace vesk::writer::spirv
