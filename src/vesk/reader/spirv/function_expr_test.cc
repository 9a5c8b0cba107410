// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/reader/spirv/function_expr_test_support.h"
#include "vesk/reader/spirv/parser.h"

namespace vesk::reader::spirv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

/// Loads of the fixture's private variables, each a `let` named x_<id>.
constexpr const char* kLoads = R"(
%10 = OpLabel
%11 = OpLoad %uint %ua
%12 = OpLoad %uint %ub
%13 = OpLoad %int %ia
%14 = OpLoad %int %ib
%15 = OpLoad %float %fa
%16 = OpLoad %float %fb
%17 = OpLoad %bool %ba
%18 = OpLoad %bool %bb
%19 = OpLoad %v2uint %v2ua
%30 = OpLoad %v2int %v2ia
%31 = OpLoad %v2float %v2fa
%32 = OpLoad %v3float %v3fa
%33 = OpLoad %v3float %v3fb
%34 = OpLoad %v4float %v4fa
%35 = OpLoad %mat2 %m2a
%36 = OpLoad %mat3 %m3a
%37 = OpLoad %float %fc
%38 = OpLoad %v2bool %v2ba
%39 = OpLoad %S %sa
%40 = OpLoad %arr4 %arra
%41 = OpLoad %mat4 %m4a
)";

/// @returns the body: the loads, then `instructions`, then a return
std::string BodyWith(const std::string& instructions) {
    // The order is fixed: kLoads opens the block with the label %10 and ends in a newline, while
    // the instructions of a case carry no final newline and get one here before OpReturn. The
    // loads use the ids 10 to 19 and 30 to 41, so a case numbers its own results from %50 up; an
    // id defined twice would make the module invalid. An empty string is allowed and gives a body
    // of loads alone.
    return std::string(kLoads) + instructions + "\nOpReturn\n";
}

// Fixture of the tests that write their own module, add constants or call the emitter directly.
// The tables below use parameterized classes over the same base.
class SpirvFunctionExprTest : public ::testing::Test, public FunctionExprTestBase {};

// One module serves twice, first with its last computation cut out and then whole. The first pass
// shows that all the rest translates, so the failure of the second can only come from OpSMod.
TEST_F(SpirvFunctionExprTest, SignednessUnorderedComparisonsAndScalarExpansions) {
    // Names and numbers are mixed on purpose. The loads have numeric ids because the expected text
    // names its let declarations after them, x_11 for %11, while the variables keep the names that
    // OpName gives them.
    const std::string module = R"(
               OpCapability Shader
       %glsl = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %ua "ua"
               OpName %ub "ub"
               OpName %ux "ux"
               OpName %ia "ia"
               OpName %fa "fa"
               OpName %fb "fb"
               OpName %fx "fx"
               OpName %bx "bx"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
      %float = OpTypeFloat 32
   %ptr_uint = OpTypePointer Private %uint
    %ptr_int = OpTypePointer Private %int
  %ptr_float = OpTypePointer Private %float
   %ptr_bool = OpTypePointer Private %bool
         %ua = OpVariable %ptr_uint Private
         %ub = OpVariable %ptr_uint Private
         %ux = OpVariable %ptr_uint Private
         %ia = OpVariable %ptr_int Private
         %fa = OpVariable %ptr_float Private
         %fb = OpVariable %ptr_float Private
         %fx = OpVariable %ptr_float Private
         %bx = OpVariable %ptr_bool Private
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
         %11 = OpLoad %uint %ua
         %12 = OpLoad %uint %ub
         %13 = OpLoad %int %ia
         %15 = OpLoad %float %fa
         %16 = OpLoad %float %fb
         %20 = OpShiftRightArithmetic %uint %11 %12
               OpStore %ux %20
         %21 = OpSDiv %uint %11 %12
               OpStore %ux %21
         %22 = OpIAdd %uint %13 %11
               OpStore %ux %22
         %23 = OpFUnordLessThan %bool %15 %16
               OpStore %bx %23
         %24 = OpFMod %float %15 %16
               OpStore %fx %24
         %25 = OpExtInst %float %glsl Normalize %15
               OpStore %fx %25
         %26 = OpExtInst %float %glsl FaceForward %15 %16 %15
               OpStore %fx %26
         %27 = OpSMod %uint %11 %12
               OpStore %ux %27
               OpReturn
               OpFunctionEnd
)";
    // Without the OpSMod the function translates.
    std::string without_smod = module;
    // The cut runs from the definition of %27 up to OpReturn, so the store of %27 goes too; left
    // behind, it would use an undefined id. The run of spaces in the first search string selects
    // the definition, since in the store only one space precedes %27. Both strings must match the
    // layout of the module exactly: if the first is not found, erase gets npos as its position and
    // throws.
    without_smod.erase(
        without_smod.find("         %27"),
        without_smod.find("               OpReturn") - without_smod.find("         %27"));
    // The shift converts only its left operand, as the amount is already unsigned. OpIAdd computes
    // in the type of its first operand, i32, and converts the sum back. The unordered less-than is
    // a negated >=, which is true when an operand is NaN. OpFMod is x - y * floor(x / y): for x =
    // -1 and y = 3 the floor is -1 and the result 2, with the sign of the divisor, where % would
    // give -1. On scalars Normalize becomes sign, and FaceForward a select on the product of its
    // last two operands.
    EXPECT_EQ(EmitModule(NumberNamedIds(without_smod)), R"(fn main_1() {
  let x_11 : u32 = ua;
  let x_12 : u32 = ub;
  let x_13 : i32 = ia;
  let x_15 : f32 = fa;
  let x_16 : f32 = fb;
  ux = bitcast<u32>((bitcast<i32>(x_11) >> x_12));
  ux = bitcast<u32>((bitcast<i32>(x_11) / bitcast<i32>(x_12)));
  ux = bitcast<u32>((x_13 + bitcast<i32>(x_11)));
  bx = !((x_15 >= x_16));
  fx = (x_15 - (x_16 * floor((x_15 / x_16))));
  fx = sign(x_15);
  fx = select(-(x_15), x_15, ((x_16 * x_15) < 0.0f));
  return;
}
)");

    // The whole module loads, and its text re-reads.
    EXPECT_THAT(ReadAndWrite(NumberNamedIds(without_smod)), HasSubstr(R"(fn main_1() {
  let x_11 : u32 = ua;
  let x_12 : u32 = ub;
  let x_13 : i32 = ia;
  let x_15 : f32 = fa;
  let x_16 : f32 = fb;
  ux = bitcast<u32>((bitcast<i32>(x_11) >> x_12));
  ux = bitcast<u32>((bitcast<i32>(x_11) / bitcast<i32>(x_12)));
  ux = bitcast<u32>((x_13 + bitcast<i32>(x_11)));
  bx = !((x_15 >= x_16));
  fx = (x_15 - (x_16 * floor((x_15 / x_16))));
  fx = sign(x_15);
  fx = select(-(x_15), x_15, ((x_16 * x_15) < 0.0f));
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)"));

    // OpSMod (139) is not translated: OpSRem (138) is the remainder that WGSL's % computes.
    const std::string result = EmitModule(NumberNamedIds(module));
    // Emission yields the error text behind a <failed> marker instead of a function, so a single
    // string comparison covers both the failure and its reason.
    EXPECT_THAT(result, StartsWith("<failed> unhandled instruction with opcode OpSMod: "));
    // The pattern stops at the percent sign because the type %uint is a named id, and the number
    // it receives is of no interest here.
    EXPECT_THAT(result, HasSubstr("%27 = OpSMod %"));
    // The marker takes 9 characters, so the expected message has its own "unhandled" at positions
    // 9 to 17. A search from position 20 skips that one and finds only a second report.
    EXPECT_EQ(result.find("unhandled", 20), std::string::npos) << "one error only: " << result;
    // The same module goes through the public entry point, to check that the error reaches the
    // diagnostics of the program once and without the marker.
    const Program program = reader::spirv::Parse(Assemble(NumberNamedIds(module)), Options{});
    ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
    // Reading the first diagnostic relies on the ASSERT above: with an empty list there would be
    // nothing to dereference.
    EXPECT_THAT(program.Diagnostics().begin()->message,
                StartsWith("unhandled instruction with opcode OpSMod: %27 = OpSMod %"));
}

// Row of both the value table and the constant-operand table; the tests differ in the constants
// they add and in what they check afterwards.
struct ValueCase {
    // The last instruction has no trailing newline, as BodyWith adds it. Without the store the
    // result would be unused and there would be no assignment to compare.
    const char* instructions;  // defining %50 and storing it
    // An entry may span several lines when a let comes first. The test adds the two leading spaces
    // and the final newline only around the whole entry, so each further line has to bring its own
    // indentation after the newline.
    const char* expected;      // a line of the translation, without its indentation
};

// Runs on the fixture's module without added constants. The operands are loads, apart from a few
// results of other instructions, so no expression here is evaluated while the program is being
// built.
class SpirvFunctionExprValueTest : public ::testing::TestWithParam<ValueCase>,
                                   public FunctionExprTestBase {};

// Only the expected lines are compared, not the whole function. An extra declaration elsewhere
// would pass unnoticed unless it changed the names used in these lines.
TEST_P(SpirvFunctionExprValueTest, Translates) {
    // A failed translation needs no check of its own: the returned text is then an error message,
    // which does not contain the expected assignment.
    const std::string result = Emit(BodyWith(GetParam().instructions));
    // The spaces and the newline anchor both ends. With them "ux = ..." cannot match inside "v2ux
    // = ...", and an expression wrapped in a further cast or followed by more text does not match
    // either.
    EXPECT_THAT(result, HasSubstr(std::string("  ") + GetParam().expected + "\n"))
        << GetParam().instructions;
}

// The letters in the groups name conversions: S makes an operand signed, U makes it unsigned, M
// gives the second operand the type of the first, and R casts the result to the declared type.
// OpIMul declared %v2uint on the signed x_30 and the unsigned x_19 shows M and R: x_19 becomes
// vec2i, the product is vec2i, and a cast to vec2u closes it. In the mixed dot product the byte
// 255 gives 255 ^ 128 = 127, then 127 - 128 = -1. In OpSDotAccSat an accumulator of 2147483647 and
// a product of 5 clamp to 2147483642, and the sum is 2147483647.
INSTANTIATE_TEST_SUITE_P(
    Opcodes,
    SpirvFunctionExprValueTest,
    ::testing::ValuesIn(std::vector<ValueCase>{
        // Arithmetic; rule S on the operand and R on the result.
        {"%50 = OpSNegate %uint %11\nOpStore %ux %50", "ux = bitcast<u32>(-(bitcast<i32>(x_11)));"},
        {"%50 = OpSNegate %int %13\nOpStore %ix %50", "ix = -(x_13);"},
        {"%50 = OpFNegate %float %15\nOpStore %fx %50", "fx = -(x_15);"},
        // Rule M: the second operand takes the first one's type.
        {"%50 = OpIAdd %int %13 %11\nOpStore %ix %50", "ix = (x_13 + bitcast<i32>(x_11));"},
        {"%50 = OpISub %uint %11 %12\nOpStore %ux %50", "ux = (x_11 - x_12);"},
        {"%50 = OpIMul %v2uint %30 %19\nOpStore %v2ux %50",
         "v2ux = bitcast<vec2u>((x_30 * bitcast<vec2i>(x_19)));"},
        {"%50 = OpFAdd %float %15 %16\nOpStore %fx %50", "fx = (x_15 + x_16);"},
        {"%50 = OpFSub %float %15 %16\nOpStore %fx %50", "fx = (x_15 - x_16);"},
        {"%50 = OpFMul %float %15 %16\nOpStore %fx %50", "fx = (x_15 * x_16);"},
        {"%50 = OpFDiv %float %15 %16\nOpStore %fx %50", "fx = (x_15 / x_16);"},
        {"%50 = OpFRem %float %15 %16\nOpStore %fx %50", "fx = (x_15 % x_16);"},
        // OpFMod uses x twice: a value that is not a name or a literal is declared first.
        {"%50 = OpFAdd %float %15 %16\n%51 = OpFMod %float %50 %37\nOpStore %fx %51",
         "let x_51_x = (x_15 + x_16);\n  fx = (x_51_x - (x_37 * floor((x_51_x / x_37))));"},
        {"%50 = OpFAdd %float %15 %16\n%51 = OpFMod %float %37 %50\nOpStore %fx %51",
         "let x_51_y = (x_15 + x_16);\n  fx = (x_37 - (x_51_y * floor((x_37 / x_51_y))));"},
        // Rule U, and no re-cast of the result.
        {"%50 = OpUDiv %uint %13 %14\nOpStore %ux %50",
         "ux = (bitcast<u32>(x_13) / bitcast<u32>(x_14));"},
        {"%50 = OpUMod %uint %11 %13\nOpStore %ux %50", "ux = (x_11 % bitcast<u32>(x_13));"},
        {"%50 = OpSDiv %int %13 %11\nOpStore %ix %50", "ix = (x_13 / bitcast<i32>(x_11));"},
        {"%50 = OpSRem %int %11 %14\nOpStore %ix %50", "ix = (bitcast<i32>(x_11) % x_14);"},
        {"%50 = OpVectorTimesScalar %v2float %31 %15\nOpStore %v2fx %50", "v2fx = (x_31 * x_15);"},
        {"%50 = OpMatrixTimesScalar %mat2 %35 %15\nOpStore %m2x %50", "m2x = (x_35 * x_15);"},
        {"%50 = OpVectorTimesMatrix %v2float %31 %35\nOpStore %v2fx %50", "v2fx = (x_31 * x_35);"},
        {"%50 = OpMatrixTimesVector %v3float %36 %32\nOpStore %v3fx %50", "v3fx = (x_36 * x_32);"},
        {"%50 = OpMatrixTimesMatrix %mat2 %35 %35\nOpStore %m2x %50", "m2x = (x_35 * x_35);"},
        // Logic: & and | on bool, never the short-circuit forms.
        {"%50 = OpLogicalAnd %bool %17 %18\nOpStore %bx %50", "bx = (x_17 & x_18);"},
        {"%50 = OpLogicalOr %bool %17 %18\nOpStore %bx %50", "bx = (x_17 | x_18);"},
        {"%50 = OpLogicalEqual %bool %17 %18\nOpStore %bx %50", "bx = (x_17 == x_18);"},
        {"%50 = OpLogicalNotEqual %bool %17 %18\nOpStore %bx %50", "bx = (x_17 != x_18);"},
        {"%50 = OpLogicalNot %bool %17\nOpStore %bx %50", "bx = !(x_17);"},
        // Integer comparisons.
        {"%50 = OpIEqual %bool %13 %11\nOpStore %bx %50", "bx = (x_13 == bitcast<i32>(x_11));"},
        {"%50 = OpINotEqual %bool %11 %12\nOpStore %bx %50", "bx = (x_11 != x_12);"},
        {"%50 = OpUGreaterThan %bool %13 %11\nOpStore %bx %50",
         "bx = (bitcast<u32>(x_13) > x_11);"},
        {"%50 = OpSGreaterThan %bool %11 %13\nOpStore %bx %50",
         "bx = (bitcast<i32>(x_11) > x_13);"},
        {"%50 = OpUGreaterThanEqual %bool %11 %12\nOpStore %bx %50", "bx = (x_11 >= x_12);"},
        {"%50 = OpSGreaterThanEqual %bool %13 %14\nOpStore %bx %50", "bx = (x_13 >= x_14);"},
        {"%50 = OpULessThan %bool %11 %13\nOpStore %bx %50", "bx = (x_11 < bitcast<u32>(x_13));"},
        {"%50 = OpSLessThan %bool %13 %14\nOpStore %bx %50", "bx = (x_13 < x_14);"},
        {"%50 = OpULessThanEqual %bool %11 %12\nOpStore %bx %50", "bx = (x_11 <= x_12);"},
        {"%50 = OpSLessThanEqual %bool %11 %12\nOpStore %bx %50",
         "bx = (bitcast<i32>(x_11) <= bitcast<i32>(x_12));"},
        // Ordered and unordered float comparisons.
        {"%50 = OpFOrdEqual %bool %15 %16\nOpStore %bx %50", "bx = (x_15 == x_16);"},
        {"%50 = OpFUnordEqual %bool %15 %16\nOpStore %bx %50", "bx = !((x_15 != x_16));"},
        {"%50 = OpFOrdNotEqual %bool %15 %16\nOpStore %bx %50", "bx = (x_15 != x_16);"},
        {"%50 = OpFUnordNotEqual %bool %15 %16\nOpStore %bx %50", "bx = !((x_15 == x_16));"},
        {"%50 = OpFOrdLessThan %bool %15 %16\nOpStore %bx %50", "bx = (x_15 < x_16);"},
        {"%50 = OpFOrdGreaterThan %bool %15 %16\nOpStore %bx %50", "bx = (x_15 > x_16);"},
        {"%50 = OpFUnordGreaterThan %bool %15 %16\nOpStore %bx %50", "bx = !((x_15 <= x_16));"},
        {"%50 = OpFOrdLessThanEqual %bool %15 %16\nOpStore %bx %50", "bx = (x_15 <= x_16);"},
        {"%50 = OpFUnordLessThanEqual %bool %15 %16\nOpStore %bx %50", "bx = !((x_15 > x_16));"},
        {"%50 = OpFOrdGreaterThanEqual %bool %15 %16\nOpStore %bx %50", "bx = (x_15 >= x_16);"},
        {"%50 = OpFUnordGreaterThanEqual %bool %15 %16\nOpStore %bx %50", "bx = !((x_15 < x_16));"},
        // Shifts: the amount is always unsigned.
        {"%50 = OpShiftRightLogical %int %13 %14\nOpStore %ix %50",
         "ix = bitcast<i32>((bitcast<u32>(x_13) >> bitcast<u32>(x_14)));"},
        {"%50 = OpShiftRightArithmetic %int %13 %11\nOpStore %ix %50", "ix = (x_13 >> x_11);"},
        {"%50 = OpShiftLeftLogical %uint %11 %13\nOpStore %ux %50",
         "ux = (x_11 << bitcast<u32>(x_13));"},
        // Bitwise operators.
        {"%50 = OpBitwiseAnd %uint %13 %11\nOpStore %ux %50",
         "ux = bitcast<u32>((x_13 & bitcast<i32>(x_11)));"},
        {"%50 = OpBitwiseOr %int %13 %14\nOpStore %ix %50", "ix = (x_13 | x_14);"},
        {"%50 = OpBitwiseXor %uint %11 %12\nOpStore %ux %50", "ux = (x_11 ^ x_12);"},
        {"%50 = OpNot %int %11\nOpStore %ix %50", "ix = bitcast<i32>(~(x_11));"},
        {"%50 = OpBitcast %float %11\nOpStore %fx %50", "fx = bitcast<f32>(x_11);"},
        // One-argument builtins.
        {"%50 = OpTranspose %mat3 %36\nOpStore %m3x %50", "m3x = transpose(x_36);"},
        {"%50 = OpAny %bool %38\nOpStore %bx %50", "bx = any(x_38);"},
        {"%50 = OpAll %bool %38\nOpStore %bx %50", "bx = all(x_38);"},
        // NaN and infinity tests compare the magnitude bits with those of infinity.
        {"%50 = OpIsNan %bool %15\nOpStore %bx %50",
         "bx = ((bitcast<u32>(x_15) & 2147483647u) > 2139095040u);"},
        {"%50 = OpIsInf %bool %15\nOpStore %bx %50",
         "bx = ((bitcast<u32>(x_15) & 2147483647u) == 2139095040u);"},
        {"%50 = OpIsNan %v2bool %31\nOpStore %v2ba %50",
         "v2ba = ((bitcast<vec2u>(x_31) & vec2u(2147483647u)) > vec2u(2139095040u));"},
        // Builtins of core opcodes.
        {"%50 = OpDot %float %31 %31\nOpStore %fx %50", "fx = dot(x_31, x_31);"},
        {"%50 = OpBitCount %int %11\nOpStore %ix %50", "ix = bitcast<i32>(countOneBits(x_11));"},
        {"%50 = OpBitFieldUExtract %uint %11 %13 %12\nOpStore %ux %50",
         "ux = extractBits(x_11, u32(x_13), x_12);"},
        // The opcode decides the signedness of the extract, the result type only its type.
        {"%50 = OpBitFieldSExtract %uint %11 %13 %12\nOpStore %ux %50",
         "ux = bitcast<u32>(extractBits(bitcast<i32>(x_11), u32(x_13), x_12));"},
        {"%50 = OpBitFieldUExtract %int %13 %13 %12\nOpStore %ix %50",
         "ix = bitcast<i32>(extractBits(bitcast<u32>(x_13), u32(x_13), x_12));"},
        {"%50 = OpBitFieldSExtract %v2uint %19 %13 %12\nOpStore %v2ux %50",
         "v2ux = bitcast<vec2u>(extractBits(bitcast<vec2i>(x_19), u32(x_13), x_12));"},
        {"%50 = OpBitFieldSExtract %int %13 %13 %12\nOpStore %ix %50",
         "ix = extractBits(x_13, u32(x_13), x_12);"},
        {"%50 = OpBitFieldInsert %int %13 %14 %11 %14\nOpStore %ix %50",
         "ix = insertBits(x_13, x_14, x_11, u32(x_14));"},
        {"%50 = OpDPdx %float %15\nOpStore %fx %50", "fx = dpdx(x_15);"},
        // Conversions: S and U apply to the operand.
        {"%50 = OpConvertSToF %float %11\nOpStore %fx %50", "fx = f32(bitcast<i32>(x_11));"},
        {"%50 = OpConvertUToF %float %13\nOpStore %fx %50", "fx = f32(bitcast<u32>(x_13));"},
        {"%50 = OpConvertFToS %uint %15\nOpStore %ux %50", "ux = bitcast<u32>(i32(x_15));"},
        {"%50 = OpConvertFToS %v2int %31\nOpStore %v2ix %50", "v2ix = vec2i(x_31);"},
        {"%50 = OpConvertFToU %uint %15\nOpStore %ux %50", "ux = u32(x_15);"},
        // Selection: false value first, condition last.
        {"%50 = OpSelect %float %17 %15 %16\nOpStore %fx %50", "fx = select(x_16, x_15, x_17);"},
        {"%50 = OpSelect %v2float %38 %31 %31\nOpStore %v2fx %50",
         "v2fx = select(x_31, x_31, x_38);"},
        // Composites.
        {"%50 = OpVectorExtractDynamic %float %31 %13\nOpStore %fx %50", "fx = x_31[x_13];"},
        {"%50 = OpCompositeConstruct %v4float %15 %16 %37 %15\nOpStore %v4fx %50",
         "v4fx = vec4f(x_15, x_16, x_37, x_15);"},
        {"%50 = OpUndef %float\nOpStore %fx %50", "fx = 0.0f;"},
        // Packed dot products take unsigned operands and give the opcode's signedness.
        {"%50 = OpSDot %int %11 %13 PackedVectorFormat4x8Bit\nOpStore %ix %50",
         "ix = dot4I8Packed(x_11, bitcast<u32>(x_13));"},
        {"%50 = OpSDot %uint %13 %14 PackedVectorFormat4x8Bit\nOpStore %ux %50",
         "ux = bitcast<u32>(dot4I8Packed(bitcast<u32>(x_13), bitcast<u32>(x_14)));"},
        {"%50 = OpUDot %uint %11 %12 PackedVectorFormat4x8Bit\nOpStore %ux %50",
         "ux = dot4U8Packed(x_11, x_12);"},
        {"%50 = OpUDot %int %11 %12 PackedVectorFormat4x8Bit\nOpStore %ix %50",
         "ix = bitcast<i32>(dot4U8Packed(x_11, x_12));"},
        // Mixed signedness: the bytes are unpacked, a signed one as (b ^ 128) - 128. The
        // accumulations clamp the accumulator where adding the product cannot overflow.
        {"%50 = OpSUDot %int %13 %11 PackedVectorFormat4x8Bit\nOpStore %ix %50",
         "ix = dot((vec4i((((vec4u(bitcast<u32>(x_13)) >> vec4u(0u, 8u, 16u, 24u)) & "
         "vec4u(255u, 255u, 255u, 255u)) ^ vec4u(128u, 128u, 128u, 128u))) - vec4i(128i)), "
         "vec4i(((vec4u(x_11) >> vec4u(0u, 8u, 16u, 24u)) & vec4u(255u, 255u, 255u, 255u))));"},
        {"%50 = OpSDotAccSat %uint %11 %12 %11 PackedVectorFormat4x8Bit\nOpStore %ux %50",
         "let x_50_dot = dot4I8Packed(x_11, x_12);\n  ux = "
         "bitcast<u32>((max(min(bitcast<i32>(x_11), "
         "(2147483647i - max(x_50_dot, 0i))), (i32(-2147483648) - min(x_50_dot, 0i))) + "
         "x_50_dot));"},
        {"%50 = OpUDotAccSat %uint %11 %12 %11 PackedVectorFormat4x8Bit\nOpStore %ux %50",
         "let x_50_dot = dot4U8Packed(x_11, x_12);\n  ux = (min(x_11, (4294967295u - x_50_dot)) + "
         "x_50_dot);"},
        {"%50 = OpSUDotAccSat %int %11 %12 %13 PackedVectorFormat4x8Bit\nOpStore %ix %50",
         "let x_50_dot = dot((vec4i((((vec4u(x_11) >> vec4u(0u, 8u, 16u, 24u)) & vec4u(255u, "
         "255u, 255u, 255u)) ^ vec4u(128u, 128u, 128u, 128u))) - vec4i(128i)), "
         "vec4i(((vec4u(x_12) >> vec4u(0u, 8u, 16u, 24u)) & vec4u(255u, 255u, 255u, 255u))));\n  "
         "ix = (max(min(x_13, (2147483647i - max(x_50_dot, 0i))), (i32(-2147483648) - "
         "min(x_50_dot, 0i))) + x_50_dot);"},
        {"%50 = OpArrayLength %uint %buf 0\nOpStore %ux %50", "ux = arrayLength(&(buf.data));"},
        // An outer product is always named: column i holds b.<i> * a.x, b.<i> * a.y, ...
        {"%50 = OpOuterProduct %mat3x2 %32 %31\nOpStore %m32x %50",
         "let x_50 : mat2x3f = mat2x3f(vec3f((x_31.x * x_32.x), (x_31.x * x_32.y), (x_31.x * "
         "x_32.z)), vec3f((x_31.y * x_32.x), (x_31.y * x_32.y), (x_31.y * x_32.z)));"},
    }));

// Row of the failure table. The error is matched in two parts because ids that depend on the
// numbering of the module stand between or after the fixed words.
struct FailureCase {
    // The store stays even though the case fails: it makes the result used, as in the value table,
    // so the two tables differ only in the instruction under test.
    const char* instructions;  // defining %50 and storing it
    // Written without the <failed> marker, which the test puts in front.
    const char* message;       // the start of the error
    // Shows that the error quotes the offending instruction. Where it holds the instruction text
    // it ends before the first generated id; some rows give the opcode name alone.
    const char* detail;        // a further part of the error
};

// Uses the same loads and module as the value table, so an operand that fails here is known to
// load correctly there.
class SpirvFunctionExprFailureTest : public ::testing::TestWithParam<FailureCase>,
                                     public FunctionExprTestBase {};

// A case must stop with its own message. Partial output or a generic error in its place would fail
// the first comparison.
TEST_P(SpirvFunctionExprFailureTest, Fails) {
    // No constants are added, so each refusal comes from the opcode, its operand types or a
    // literal in the instruction itself.
    const std::string result = Emit(BodyWith(GetParam().instructions));
    // Matching at the start requires that this is the first error reported, not a later one caused
    // by it.
    EXPECT_THAT(result, StartsWith(std::string("<failed> ") + GetParam().message));
    // The detail is searched for in the whole text, as its distance from the message varies
    // between rows.
    EXPECT_THAT(result, HasSubstr(GetParam().detail));
}

// Several rows are near copies of accepted ones, with one thing changed. OpArrayLength takes
// member 0 of %buf in the value table and is refused for member 1. The outer product accepts %32
// with %31, a vec3 and a vec2, and refuses them swapped, because the declared matrix then has the
// wrong shape. The dot products succeed on packed 32-bit integers and fail on vectors, for each of
// the five opcodes listed. Each float and integer conversion gets an operand that is already of
// the target kind.
INSTANTIATE_TEST_SUITE_P(
    Opcodes,
    SpirvFunctionExprFailureTest,
    ::testing::ValuesIn(std::vector<FailureCase>{
        // OpSelect of structures, arrays and matrices is left to the dispatcher.
        {"%50 = OpSelect %S %17 %39 %39\nOpStore %sx %50",
         "unhandled instruction with opcode OpSelect: ", "%50 = OpSelect %"},
        {"%50 = OpSelect %mat2 %17 %35 %35\nOpStore %m2x %50",
         "unhandled instruction with opcode OpSelect: ", "OpSelect"},
        {"%50 = OpSelect %arr4 %17 %40 %40\nOpStore %arrx %50",
         "unhandled instruction with opcode OpSelect: ", "OpSelect"},
        {"%50 = OpConvertSToF %float %15\nOpStore %fx %50",
         "operand for conversion to floating point must be integral scalar or vector: ",
         "%50 = OpConvertSToF %"},
        {"%50 = OpConvertFToS %int %13\nOpStore %ix %50",
         "operand for conversion to signed integer must be floating point scalar or vector: ",
         "OpConvertFToS"},
        {"%50 = OpConvertFToU %uint %11\nOpStore %ux %50",
         "operand for conversion to unsigned integer must be floating point scalar or vector: ",
         "OpConvertFToU"},
        {"%50 = OpArrayLength %uint %buf 1\nOpStore %ux %50",
         "struct index out of bounds for array length: ", "%50 = OpArrayLength %"},
        {"%50 = OpOuterProduct %mat3x2 %31 %32\nOpStore %m32x %50",
         "invalid outer product instruction: bad types ", "%50 = OpOuterProduct"},
        {"%50 = OpIAddCarry %S %11 %12\nOpStore %sx %50",
         "extended arithmetic is not finalized for WGSL: ", "OpIAddCarry"},
        {"%50 = OpSDot %int %30 %30\nOpStore %ix %50",
         "integer dot product of vectors is not supported: ", "%50 = OpSDot %"},
        {"%50 = OpUDot %uint %19 %19\nOpStore %ux %50",
         "integer dot product of vectors is not supported: ", "%50 = OpUDot %"},
        {"%50 = OpSUDot %int %30 %19\nOpStore %ix %50",
         "integer dot product of vectors is not supported: ", "%50 = OpSUDot %"},
        {"%50 = OpSDotAccSat %int %30 %30 %13\nOpStore %ix %50",
         "integer dot product of vectors is not supported: ", "%50 = OpSDotAccSat %"},
        {"%50 = OpUDotAccSat %uint %19 %19 %11\nOpStore %ux %50",
         "integer dot product of vectors is not supported: ", "%50 = OpUDotAccSat %"},
    }));

// Both checks are needed. An error text might also lack x_50, so the empty error is what tells a
// dropped instruction from a failed one.
TEST_F(SpirvFunctionExprTest, NonSemanticInstructionIsDropped) {
    EXPECT_EQ(Emit(BodyWith("%50 = OpExtInst %void %ns 1 %15")).find("x_50"), std::string::npos);
    EXPECT_EQ(error(), "");
}

// Calls the helper directly, since the tables show only finished assignments and could not tell
// whether an expression was returned untouched.
TEST_F(SpirvFunctionExprTest, AsSignedIfUnsignedConvertsByValue) {
    // The body is built only for its side effect: it sets up the parser and the emitter that the
    // next lines fetch. The ASSERT stops the test before they are used if that failed.
    ASSERT_NE(BuildBody(BodyWith("")), nullptr) << error();
    auto& fe = emitter();
    auto& types = parser().type_store();
    auto& b = parser().builder();
    // The name u is declared nowhere. The helper decides by the type it is given and not by the
    // expression, so a bare identifier is enough.
    const auto scalar = fe.AsSignedIfUnsigned({types.U32(), b.Expr("u")});
    EXPECT_EQ(scalar.type, types.I32());
    // The vector case checks that the component count survives: three u32 components must become
    // three of i32.
    const auto vector = fe.AsSignedIfUnsigned({types.Vector(types.U32(), 3), b.Expr("v")});
    EXPECT_EQ(vector.type, types.Vector(types.I32(), 3));
    // Kept as a pointer so that the next two checks can compare identity. Equal nodes are not
    // enough, as a conversion that changes nothing would still add a node.
    const auto* same = b.Expr("i");
    EXPECT_EQ(fe.AsSignedIfUnsigned({types.I32(), same}).expr, same);
    // The same node is passed off as f32. A float is not an unsigned integer, so it must come back
    // as it went in, not be converted to i32.
    EXPECT_EQ(fe.AsSignedIfUnsigned({types.F32(), same}).expr, same);
    // An empty typed expression, the mark of an earlier failure, has to stay empty; wrapping it
    // would build a conversion around a null expression.
    EXPECT_FALSE(fe.AsSignedIfUnsigned({}));

    // Must come before the builder is turned into a program. The identifiers u, v and i have no
    // declarations, so resolving them would report errors that have nothing to do with this test.
    b.SetResolveOnBuild(false);
    // The builder is moved from here on, and b must not be used again. The two expressions are
    // still printed below, so the nodes they point to have to live on in the program.
    Program program(std::move(b));
    writer::wgsl::GeneratorImpl gen(&program);
    utils::StringStream out;
    gen.EmitExpression(out, scalar.expr);
    out << " ";
    gen.EmitExpression(out, vector.expr);
    // A value conversion is spelled i32(u), in contrast to the bitcast<i32>(...) that the operand
    // tables expect. Printing both results at once checks the scalar and the vector form.
    EXPECT_EQ(out.str(), "i32(u) vec3i(v)");
}

TEST_F(SpirvFunctionExprTest, IsFloatOneConstant) {
    // The added constants differ from 1.0 in one respect each: another value, the null constant,
    // the integer type or the sign. They use ids from 90 up, clear of the loads.
    ASSERT_TRUE(BuildModule(ExprModule(BodyWith(""), R"(
%90 = OpConstant %float 1
%91 = OpConstant %float 2
%92 = OpConstantNull %float
%93 = OpConstant %int 1
%94 = OpConstant %float -1
)"))) << error();
    auto& fe = Emitter();
    EXPECT_TRUE(fe.IsFloatOneConstant(90));
    EXPECT_FALSE(fe.IsFloatOneConstant(91));
    // A null constant has no literal operand to read, and its value is zero, so it must be handled
    // and answered with false.
    EXPECT_FALSE(fe.IsFloatOneConstant(92));
    // The type counts as well as the value: an integer 1 is not a float one.
    EXPECT_FALSE(fe.IsFloatOneConstant(93));
    EXPECT_FALSE(fe.IsFloatOneConstant(94));
    EXPECT_FALSE(fe.IsFloatOneConstant(15));  // a load, not a constant
    // An id that neither the body nor the added constants define gives false, and must not fail or
    // be dereferenced.
    EXPECT_FALSE(fe.IsFloatOneConstant(12345));
}

// A composite constant with an undefined constituent reads with the zero value in its place,
// in an expression and as a phi's value.
TEST_F(SpirvFunctionExprTest, UndefinedConstituentOfAConstantIsZero) {
    // The body is written out in full because it uses %30 as a label, which is a load in kLoads.
    // The undefined constituent is the first component of %92 and the second of %93 and %94, so
    // both positions are covered. The phi takes %94 when the branch from %10 goes straight to the
    // merge block and %93 when it passes through %20.
    const std::string result = Emit(R"(
%10 = OpLabel
%17 = OpLoad %bool %ba
%50 = OpCompositeExtract %uint %92 1
OpStore %ux %50
OpSelectionMerge %30 None
OpBranchConditional %17 %20 %30
%20 = OpLabel
OpBranch %30
%30 = OpLabel
%51 = OpPhi %v2uint %94 %10 %93 %20
OpStore %v2ux %51
OpReturn
)",
                                    R"(
%90 = OpUndef %uint
%92 = OpConstantComposite %v2uint %90 %uint_3
%93 = OpConstantComposite %v2uint %uint_1 %90
%94 = OpConstantComposite %v2uint %uint_2 %90
)");
    // The extract stays an access on the whole constant. Component 1 is the defined 3; the 0u
    // before it is the zero that replaces the undefined value.
    EXPECT_THAT(result, HasSubstr("ux = vec2u(0u, 3u).y;")) << result;
    // A phi is expected as a variable assigned on the way to the merge block. This is the value
    // from %10; the next check has the one from %20. Their order in the text is not tested.
    EXPECT_THAT(result, HasSubstr("x_51 = vec2u(2u, 0u);")) << result;
    EXPECT_THAT(result, HasSubstr("x_51 = vec2u(1u, 0u);")) << result;
}

// A specialization-constant composite used in code is refused by its instruction.
TEST_F(SpirvFunctionExprTest, SpecConstantCompositeInCodeIsRefused) {
    // The extract is an ordinary instruction with nothing wrong in itself. It serves to make the
    // code read %91, as the refusal concerns a composite used in code.
    const std::string result = Emit(BodyWith("%50 = OpCompositeExtract %uint %91 0\n"
                                             "OpStore %ux %50"),
                                    R"(
%90 = OpSpecConstant %uint 7
%91 = OpSpecConstantComposite %v2uint %90 %uint_3
)");
    // The message quotes %91, the definition that is not supported, and not the extract %50 that
    // uses it.
    EXPECT_THAT(result, StartsWith("<failed> unimplemented: OpSpecConstantOp and "
                                   "OpSpecConstantComposite: %91 = OpSpecConstantComposite %"))
        << result;
}

// A packed dot product whose second operand is refused is refused by that operand, once the
// first operand has translated; the product is not built of the missing operand.
TEST_F(SpirvFunctionExprTest, PackedDotProductOfARefusedOperandIsRefused) {
    // The two opcodes take different paths: OpSDot becomes a call of a packed builtin, while
    // OpSUDotAccSat unpacks the bytes and adds an accumulator. In both, the first operand is a
    // plain load and translates, and %91 comes second.
    for (const char* dot : {"%50 = OpSDot %int %11 %91 PackedVectorFormat4x8Bit",
                            "%50 = OpSUDotAccSat %int %13 %91 %13 PackedVectorFormat4x8Bit"}) {
        // The store is appended here for both opcodes, which is possible because each declares %50
        // as %int.
        const std::string result = Emit(BodyWith(std::string(dot) + "\nOpStore %ix %50"), R"(
%90 = OpSpecConstant %uint 7
%91 = OpSpecConstantOp %uint IAdd %90 %uint_3
)");
        // The error has to be the one of the operand %91. A message about the dot product, or a
        // crash on a null operand, would mean that the product was built anyway.
        EXPECT_THAT(result, StartsWith("<failed> unimplemented: OpSpecConstantOp and "
                                       "OpSpecConstantComposite: %91 = OpSpecConstantOp %"))
            << dot << "\n"
            << result;
    }
}

/// Constants of the constant-operand cases, beside those of the fixture.
constexpr const char* kOperandConstants = R"(
%80 = OpConstant %uint 7
%81 = OpConstant %int -2147483648
%82 = OpConstant %uint 32
%83 = OpConstant %float 0x1.fffffep+127
%84 = OpConstant %float 100
%85 = OpConstant %int 500
%86 = OpConstant %float -1
%87 = OpConstant %uint 20
%88 = OpConstant %uint 31
%89 = OpConstant %float 1000000
%70 = OpConstantComposite %v2float %89 %float_1
%71 = OpConstantComposite %v2uint %80 %80
%72 = OpConstantNull %v2uint
%90 = OpConstant %int 5
%91 = OpConstant %float 1e30
%SI = OpTypeStruct %int %int
%SF = OpTypeStruct %float %float
%92 = OpConstantComposite %SI %90 %int_1
%93 = OpConstantComposite %SF %91 %91
%94 = OpConstantComposite %v2float %91 %float_2
)";

// Reuses the rows of the value table, but with constants as operands, so that the values
// themselves decide the translation and not only the types.
class SpirvFunctionExprConstantTest : public ::testing::TestWithParam<ValueCase>,
                                      public FunctionExprTestBase {};

// An instruction on constants is a constant expression in WGSL. One that the resolver would
// refuse to evaluate keeps an operand in a `let`, and so runs; any other is left as it is.
TEST_P(SpirvFunctionExprConstantTest, RefusedEvaluationRunsInstead) {
    // The added constants take ids from 70 to 94, so they do not collide with the loads or with
    // the results %50, %51, %60 and %61.
    const std::string result = Emit(BodyWith(GetParam().instructions), kOperandConstants);
    // The text is compared in both directions. A row with a let fails if the operand is left in
    // place, and a row without one fails if an operand is bound needlessly, since the expression
    // would then hold a name instead of the literal.
    EXPECT_THAT(result, HasSubstr(std::string("  ") + GetParam().expected + "\n"))
        << GetParam().instructions;
    // The text alone does not show that the resolver accepts it, so the same module is parsed
    // again as a whole. In WGSL an expression of constants such as 7u / 0u is an error when the
    // shader is created, whereas a let is a run-time value and the same division then has a
    // defined result.
    const Program program = reader::spirv::Parse(
        Assemble(ExprModule(BodyWith(GetParam().instructions), kOperandConstants)), Options{});
    // Also covers the rows that expect no let: it shows that leaving their constants in place was
    // right.
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
}

// One bound operand is enough, as it makes the whole expression a run-time one. In OpFMod only the
// dividend inside the division by zero is bound; the other use stays 1.0f. For extractBits 20 + 20
// = 40 exceeds the 32 bits, exp(100) is about 2.7e43 and past the largest f32 of about 3.4e38, and
// 1000000 exceeds 65504, the largest f16. In the outer product of (1e30, 2) with itself only 1e30
// * 1e30 overflows; 2 * 1e30 fits, so the other products keep their constants.
INSTANTIATE_TEST_SUITE_P(
    Opcodes,
    SpirvFunctionExprConstantTest,
    ::testing::ValuesIn(std::vector<ValueCase>{
        // Integer division and remainder by zero, and INT_MIN / -1.
        {"%50 = OpUDiv %uint %80 %uint_0\nOpStore %ux %50",
         "let x_50_operand = 7u;\n  ux = (x_50_operand / 0u);"},
        {"%50 = OpUDiv %uint %80 %uint_2\nOpStore %ux %50", "ux = (7u / 2u);"},
        {"%50 = OpUMod %uint %80 %uint_0\nOpStore %ux %50",
         "let x_50_operand = 7u;\n  ux = (x_50_operand % 0u);"},
        {"%50 = OpSDiv %int %81 %int_m1\nOpStore %ix %50",
         "let x_50_operand = i32(-2147483648);\n  ix = (x_50_operand / -1i);"},
        {"%50 = OpSRem %int %int_4 %int_0\nOpStore %ix %50",
         "let x_50_operand = 4i;\n  ix = (x_50_operand % 0i);"},
        // Shifts by the bit width, and a left shift into the sign bit.
        {"%50 = OpShiftLeftLogical %uint %uint_1 %82\nOpStore %ux %50",
         "let x_50_operand = 1u;\n  ux = (x_50_operand << 32u);"},
        {"%50 = OpShiftLeftLogical %int %int_1 %88\nOpStore %ix %50",
         "let x_50_operand = 1i;\n  ix = (x_50_operand << 31u);"},
        {"%50 = OpShiftRightArithmetic %int %int_m1 %82\nOpStore %ix %50",
         "let x_50_operand = -1i;\n  ix = (x_50_operand >> 32u);"},
        {"%50 = OpShiftRightLogical %uint %80 %uint_1\nOpStore %ux %50", "ux = (7u >> 1u);"},
        // Float results past the largest f32, and a NaN.
        {"%50 = OpFAdd %float %83 %83\nOpStore %fx %50",
         "let x_50_operand = 340282346638528859811704183484516925440.0f;\n  fx = (x_50_operand + "
         "340282346638528859811704183484516925440.0f);"},
        {"%50 = OpFDiv %float %float_0 %float_0\nOpStore %fx %50",
         "let x_50_operand = 0.0f;\n  fx = (x_50_operand / 0.0f);"},
        {"%50 = OpFMod %float %float_1 %float_0\nOpStore %fx %50",
         "let x_50_operand = 1.0f;\n  fx = (1.0f - (0.0f * floor((x_50_operand / 0.0f))));"},
        // Builtins outside their domain or past the largest f32; one that evaluates stays.
        {"%50 = OpExtInst %float %glsl Exp %84\nOpStore %fx %50",
         "let x_50_operand = 100.0f;\n  fx = exp(x_50_operand);"},
        {"%50 = OpExtInst %float %glsl Exp %float_2\nOpStore %fx %50", "fx = exp(2.0f);"},
        {"%50 = OpExtInst %float %glsl Ldexp %float_1 %85\nOpStore %fx %50",
         "let x_50_operand = 1.0f;\n  fx = ldexp(x_50_operand, 500i);"},
        {"%50 = OpExtInst %float %glsl Log %86\nOpStore %fx %50",
         "let x_50_operand = -1.0f;\n  fx = log(x_50_operand);"},
        {"%50 = OpExtInst %float %glsl Sqrt %86\nOpStore %fx %50",
         "let x_50_operand = -1.0f;\n  fx = sqrt(x_50_operand);"},
        {"%50 = OpExtInst %float %glsl Acos %float_2\nOpStore %fx %50",
         "let x_50_operand = 2.0f;\n  fx = acos(x_50_operand);"},
        {"%50 = OpExtInst %v2float %glsl Normalize %v2float_null\nOpStore %v2fx %50",
         "let x_50_operand = vec2f();\n  v2fx = normalize(x_50_operand);"},
        {"%50 = OpExtInst %uint %glsl PackHalf2x16 %70\nOpStore %ux %50",
         "let x_50_operand = vec2f(1000000.0f, 1.0f);\n  ux = pack2x16float(x_50_operand);"},
        {"%50 = OpBitFieldUExtract %uint %80 %87 %87\nOpStore %ux %50",
         "let x_50_operand = 7u;\n  ux = extractBits(x_50_operand, 20u, 20u);"},
        // A refused operand of another instruction on constants: the first one runs, so the
        // second does too.
        {"%50 = OpExtInst %float %glsl Cosh %84\n%51 = OpExtInst %float %glsl Log2 %50\n"
         "OpStore %fx %51",
         "let x_50_operand = 100.0f;\n  fx = log2(cosh(x_50_operand));"},
        // Composites, also as a name declared at module scope.
        {"%50 = OpUDiv %v2uint %71 %72\n%51 = OpUDiv %v2uint %71 %72\nOpStore %v2ux %51",
         "let x_51_operand = x_71;\n  v2ux = (x_51_operand / vec2u());"},
        // A constant index past the end of a vector is taken at run time.
        {"%50 = OpVectorExtractDynamic %float %34 %int_4\nOpStore %fx %50",
         "let x_50_index = 4i;\n  fx = x_34[x_50_index];"},
        {"%50 = OpVectorExtractDynamic %float %34 %int_2\nOpStore %fx %50", "fx = x_34[2i];"},
        // An index whose value is not worked out here (a structure's member), past the end of a
        // constant vector: the index runs, the vector stays as it is.
        {"%60 = OpCompositeExtract %int %92 0\n%50 = OpVectorExtractDynamic %float %v4float_1 "
         "%60\nOpStore %fx %50",
         "let x_50_operand = S_2(5i, 1i).field0;\n"
         "  fx = vec4f(1.0f, 1.0f, 1.0f, 1.0f)[x_50_operand];"},
        // Values the folder works out: a matrix of constant columns and components of a
        // constant evaluate, and nothing is bound; the zero of an undefined value divides.
        {"%60 = OpCompositeConstruct %mat2 %70 %70\n%50 = OpMatrixTimesScalar %mat2 %60 "
         "%float_2\nOpStore %m2x %50",
         "m2x = (mat2x2f(x_70, x_70) * 2.0f);"},
        {"%60 = OpVectorShuffle %v2float %70 %70 1 0\n%50 = OpFMul %v2float %60 %v2float_null\n"
         "OpStore %v2fx %50",
         "v2fx = (vec2f(x_70.y, x_70.x) * vec2f());"},
        {"%60 = OpUndef %int\n%50 = OpSDiv %int %int_4 %60\nOpStore %ix %50",
         "let x_50_operand = 4i;\n  ix = (x_50_operand / 0i);"},
        // An instruction on members of a structure constant, and an outer product of constants,
        // which is translated apart from the other instructions: both overflow.
        {"%60 = OpCompositeExtract %float %93 0\n%61 = OpCompositeExtract %float %93 1\n"
         "%50 = OpFMul %float %60 %61\nOpStore %fx %50",
         "let x_50_operand = x_93.field0;\n  fx = (x_50_operand * x_93.field1);"},
        {"%50 = OpOuterProduct %mat2 %94 %94\nOpStore %m2x %50",
         "let x_50_operand = x_94.x;\n"
         "  let x_50 : mat2x2f = mat2x2f(vec2f((x_50_operand * x_94.x), (x_94.x * x_94.y)), "
         "vec2f((x_94.y * x_94.x), (x_94.y * x_94.y)));"},
    }));

// The parameter is the number of chained additions. Each result is used once, so it is placed
// inside the expression of its user instead of being declared, and the nesting grows by one per
// addition.
class SpirvFunctionExprDepthTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(SpirvFunctionExprDepthTest, ChainOfSingleUseValues) {
    // %11 = load s; N single-use `IAdd %previous 1`; store x of the last.
    const uint32_t n = GetParam();
    // The body starts with the only load, %11, so the results that follow are numbered from %12.
    std::string body = "%10 = OpLabel\n%11 = OpLoad %int %s\n";
    // Room for the longest case: with n = 100000 a line such as "%100011 = OpIAdd %int %100010
    // %int_1" takes 37 characters with its newline. The reservation only avoids repeated copying.
    body.reserve(n * 40);
    for (uint32_t i = 1; i <= n; i++) {
        // Step i defines %(11 + i) from %(10 + i). The first step reads the load %11, and step 512
        // defines %523.
        body += "%" + std::to_string(11 + i) + " = OpIAdd %int %" + std::to_string(10 + i) +
                " %int_1\n";
    }
    // Only the last result is stored, which keeps every value of the chain single-use. A second
    // use could lead to a declaration, and the depth would start over.
    body += "OpStore %x %" + std::to_string(11 + n) + "\nOpReturn\n";
    const Program program = reader::spirv::Parse(Assemble(FixtureModule(body)), Options{});
    // The boundary belongs to the accepted side: a chain of exactly 512 must still translate.
    if (n <= 512) {
        // The text nests n parentheses, past the WGSL parser's nesting limit: no re-read.
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        return;
    }
    // Exceeding the limit has to stop the translation with one error, not one for each level that
    // is unwound.
    ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
    EXPECT_EQ(program.Diagnostics().begin()->message, "reached max expression depth of 512");
}

// 512 is the longest accepted chain and 513 the shortest refused one. 100000 is far past the limit
// and checks that such input ends in the same single error.
INSTANTIATE_TEST_SUITE_P(Lengths,
                         SpirvFunctionExprDepthTest,
                         ::testing::Values(512u, 513u, 100000u));

// If each OpFMod repeated its operand's tree, the text would double at each of the 32 steps, to
// about 4 billion copies, and the inverses would grow far faster. There is no explicit limit on
// size or time: a regression shows as a test that does not finish or runs out of memory.
TEST(SpirvFunctionExprSharingTest, ChainsOfSharedOperandsStayLinear) {
    // OpFMod uses its first operand twice and MatrixInverse its operand up to 17 times. Chains
    // of single-use results must not repeat their operands' trees at every level.
    std::string fmods = "%10 = OpLabel\n%11 = OpLoad %float %fa\n%12 = OpLoad %float %fb\n";
    // The two chains go into separate modules, so both can number their load %11 and their results
    // from %20.
    std::string inverses = "%10 = OpLabel\n%11 = OpLoad %mat4 %m4a\n";
    const uint32_t kLength = 32;
    for (uint32_t i = 0; i < kLength; i++) {
        // The previous value is the dividend at even steps and the divisor at odd ones.
        const std::string previous = "%" + std::to_string(i == 0 ? 11 : 19 + i);
        // Step 0 gives %20 = OpFMod %11 %12, step 1 gives %21 = OpFMod %12 %20, and step 2 has the
        // previous value first again. Both places matter, because the expansion x - y * floor(x /
        // y) uses the divisor twice as well as the dividend.
        fmods += "%" + std::to_string(20 + i) + " = OpFMod %float " +
                 (i % 2 == 0 ? previous + " %12\n" : "%12 " + previous + "\n");
        // The inverse has a single operand, so its chain needs no alternation: each step inverts
        // the matrix of the step before.
        inverses += "%" + std::to_string(20 + i) + " = OpExtInst %mat4 %glsl MatrixInverse %" +
                    std::to_string(i == 0 ? 11 : 19 + i) + "\n";
    }
    // The last step, i = 31, defines %51, which is 19 + 32.
    const std::string last = "%" + std::to_string(19 + kLength);
    fmods += "OpStore %fx " + last + "\nOpReturn\n";
    inverses += "OpStore %m4x " + last + "\nOpReturn\n";
    for (const std::string& body : {fmods, inverses}) {
        const Program program = reader::spirv::Parse(Assemble(ExprModule(body)), Options{});
        // Validity is all that is asserted; the expected text is not compared, as the table above
        // already fixes how a shared OpFMod operand is declared.
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    }
}

}  // namespace
}  // namespace vesk::reader::spirv::test
