// Copyright 2026 The vesk Authors
//
// The operand signedness of the SPIR-V opcodes that read their integer operands as signed or as
// unsigned whatever their declared type: each operand of the other signedness is converted with
// a bitcast, and a result of the declared type is converted back. One case per opcode, with
// operands of the signedness the opcode does not name, so that each entry of the signedness
// tables is needed.

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/reader/spirv/function_expr_test_support.h"

namespace vesk::reader::spirv::test {
namespace {

using ::testing::HasSubstr;

/// Loads of the fixture's private variables, each a `let` named x_<id>.
constexpr const char* kLoads = R"(
%10 = OpLabel
%11 = OpLoad %uint %ua
%12 = OpLoad %uint %ub
%13 = OpLoad %int %ia
%14 = OpLoad %int %ib
%15 = OpLoad %v2uint %v2ua
%16 = OpLoad %v2int %v2ia
)";

struct SignednessCase {
    const char* instructions;  // defining %50 and storing it
    const char* expected;      // a line of the translation, without its indentation
};

class SpirvOperandSignednessTest : public ::testing::TestWithParam<SignednessCase>,
                                   public FunctionExprTestBase {};

TEST_P(SpirvOperandSignednessTest, OperandsTakeTheSignednessOfTheOpcode) {
    const std::string body = std::string(kLoads) + GetParam().instructions + "\nOpReturn\n";
    EXPECT_THAT(Emit(body), HasSubstr(std::string("  ") + GetParam().expected + "\n"))
        << GetParam().instructions;
}

INSTANTIATE_TEST_SUITE_P(
    Opcodes,
    SpirvOperandSignednessTest,
    ::testing::ValuesIn(std::vector<SignednessCase>{
        // Signed comparisons of unsigned operands, both operands converted.
        {"%50 = OpSGreaterThan %bool %11 %12\nOpStore %bx %50",
         "bx = (bitcast<i32>(x_11) > bitcast<i32>(x_12));"},
        {"%50 = OpSGreaterThanEqual %bool %11 %12\nOpStore %bx %50",
         "bx = (bitcast<i32>(x_11) >= bitcast<i32>(x_12));"},
        {"%50 = OpSGreaterThanEqual %bool %13 %12\nOpStore %bx %50",
         "bx = (x_13 >= bitcast<i32>(x_12));"},
        {"%50 = OpSGreaterThanEqual %v2bool %15 %16\nOpStore %v2ba %50",
         "v2ba = (bitcast<vec2i>(x_15) >= x_16);"},
        {"%50 = OpSLessThan %bool %11 %12\nOpStore %bx %50",
         "bx = (bitcast<i32>(x_11) < bitcast<i32>(x_12));"},
        {"%50 = OpSLessThanEqual %bool %11 %12\nOpStore %bx %50",
         "bx = (bitcast<i32>(x_11) <= bitcast<i32>(x_12));"},
        // Unsigned comparisons of signed operands.
        {"%50 = OpUGreaterThan %bool %13 %14\nOpStore %bx %50",
         "bx = (bitcast<u32>(x_13) > bitcast<u32>(x_14));"},
        {"%50 = OpUGreaterThanEqual %bool %13 %14\nOpStore %bx %50",
         "bx = (bitcast<u32>(x_13) >= bitcast<u32>(x_14));"},
        {"%50 = OpULessThan %bool %13 %14\nOpStore %bx %50",
         "bx = (bitcast<u32>(x_13) < bitcast<u32>(x_14));"},
        {"%50 = OpULessThanEqual %bool %13 %14\nOpStore %bx %50",
         "bx = (bitcast<u32>(x_13) <= bitcast<u32>(x_14));"},
        // Signed and unsigned arithmetic, the result converted back to the declared type.
        {"%50 = OpSNegate %uint %11\nOpStore %ux %50", "ux = bitcast<u32>(-(bitcast<i32>(x_11)));"},
        {"%50 = OpSDiv %uint %11 %12\nOpStore %ux %50",
         "ux = bitcast<u32>((bitcast<i32>(x_11) / bitcast<i32>(x_12)));"},
        {"%50 = OpSRem %uint %11 %12\nOpStore %ux %50",
         "ux = bitcast<u32>((bitcast<i32>(x_11) % bitcast<i32>(x_12)));"},
        // OpUDiv and OpUMod have an unsigned result type.
        {"%50 = OpUDiv %uint %13 %14\nOpStore %ux %50",
         "ux = (bitcast<u32>(x_13) / bitcast<u32>(x_14));"},
        {"%50 = OpUMod %uint %13 %14\nOpStore %ux %50",
         "ux = (bitcast<u32>(x_13) % bitcast<u32>(x_14));"},
        // Conversions to float.
        {"%50 = OpConvertSToF %float %11\nOpStore %fx %50", "fx = f32(bitcast<i32>(x_11));"},
        {"%50 = OpConvertUToF %float %13\nOpStore %fx %50", "fx = f32(bitcast<u32>(x_13));"},
        // GLSL.std.450 instructions.
        {"%50 = OpExtInst %uint %glsl SAbs %11\nOpStore %ux %50",
         "ux = bitcast<u32>(abs(bitcast<i32>(x_11)));"},
        {"%50 = OpExtInst %uint %glsl SSign %11\nOpStore %ux %50",
         "ux = bitcast<u32>(sign(bitcast<i32>(x_11)));"},
        {"%50 = OpExtInst %uint %glsl SMin %11 %12\nOpStore %ux %50",
         "ux = bitcast<u32>(min(bitcast<i32>(x_11), bitcast<i32>(x_12)));"},
        {"%50 = OpExtInst %uint %glsl SMax %11 %12\nOpStore %ux %50",
         "ux = bitcast<u32>(max(bitcast<i32>(x_11), bitcast<i32>(x_12)));"},
        {"%50 = OpExtInst %uint %glsl SClamp %11 %12 %11\nOpStore %ux %50",
         "ux = bitcast<u32>(clamp(bitcast<i32>(x_11), bitcast<i32>(x_12), bitcast<i32>(x_11)));"},
        {"%50 = OpExtInst %uint %glsl FindSMsb %11\nOpStore %ux %50",
         "ux = bitcast<u32>(firstLeadingBit(bitcast<i32>(x_11)));"},
        {"%50 = OpExtInst %int %glsl UMin %13 %14\nOpStore %ix %50",
         "ix = bitcast<i32>(min(bitcast<u32>(x_13), bitcast<u32>(x_14)));"},
        {"%50 = OpExtInst %int %glsl UMax %13 %14\nOpStore %ix %50",
         "ix = bitcast<i32>(max(bitcast<u32>(x_13), bitcast<u32>(x_14)));"},
        {"%50 = OpExtInst %int %glsl UClamp %13 %14 %13\nOpStore %ix %50",
         "ix = bitcast<i32>(clamp(bitcast<u32>(x_13), bitcast<u32>(x_14), bitcast<u32>(x_13)));"},
        {"%50 = OpExtInst %int %glsl FindUMsb %13\nOpStore %ix %50",
         "ix = bitcast<i32>(firstLeadingBit(bitcast<u32>(x_13)));"},
    }));

}  // namespace
}  // namespace vesk::reader::spirv::test
