// Copyright 2026 The vesk Authors

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/writer/spirv/builder.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

// Checks the SPIR-V that Builder produces for single WGSL functions by comparing disassembly text.
// Each table row is one test: its source is parsed, built into a module and disassembled, then
// Body cuts out the instructions of the last function for an exact match. Types and constants sit
// outside that cut, so a row can pin them through a separate substring check on the whole text.
// Rows share no state, since the program and the builder are created anew in each test.
struct BodyCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    // Helper functions have to come before `f`, because Body picks the last function in the
    // module. In PhonyCall, `g` is declared first and its body is never compared.
    const char* wgsl;  // declares the function `f` last
    // Result ids are part of the expectation, and they are numbered across the whole module.
    // VectorTimesScalar starts at %8 because lower ids already went to such things as the result
    // type %2, the parameter %5 and the constant %7.
    const char* body;  // the disassembly of f's body after its entry label
    // Needed where the body refers to an id whose meaning matters. BoolFromFloat compares against
    // %8, and this field shows that %8 is a null constant.
    const char* also;  // more lines the whole disassembly must hold
};

// TestWithParam provides GetParam() and already derives from ::testing::Test, so the second base
// must not derive from it as well, or the Test base would become ambiguous.
class SpirvWriterBodyTest : public ::testing::TestWithParam<BodyCase>,
                            public test::SpirvTestBase {};

/// @returns the lines of the last function of `text` after its entry label and before
/// OpFunctionEnd
std::string Body(const std::string& text) {
    // The trailing space in the search text keeps OpFunctionParameter and OpFunctionCall from
    // matching. Searching on from the function's line skips its parameters, so the first label
    // found is the entry label. If there is no function, rfind gives npos, and a find starting
    // there gives npos too.
    const size_t label = text.find("= OpLabel\n", text.rfind("= OpFunction "));
    // Covers both a missing function and a missing label. Without this exit, npos + 10 would wrap
    // round to 9 and the cut would start inside unrelated text.
    if (label == std::string::npos) {
        // Matches no expected body, so the comparison in the test fails with a readable marker.
        return "<no label>";
    }
    // 10 is the length of "= OpLabel\n", line break included, so the cut begins at the first
    // instruction.
    const size_t start = label + 10;
    // The second argument is a length, hence the subtraction. Labels of later blocks stay in the
    // result, which is how LogicalAnd and the loop and switch rows check control flow. Were
    // OpFunctionEnd absent, the huge count would be clamped and the rest of the text returned.
    return text.substr(start, text.find("OpFunctionEnd", start) - start);
}

TEST_P(SpirvWriterBodyTest, Disassembly) {
    Program program = Parse(GetParam().wgsl);
    // A fatal assertion, so a row with faulty WGSL stops here with the parser's diagnostics and
    // never reaches the builder.
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    // The builder is given the program's address; declaring the program first means it is
    // destroyed after the builder.
    Builder b(&program);
    // Also fatal, since the text of a module whose build failed would only add misleading
    // mismatches.
    ASSERT_TRUE(b.Build()) << b.Diagnostics().Str();
    const std::string text = Disassemble(b.module());
    // Compares content exactly, so a change in the order of id allocation fails even if the code
    // is equivalent. In CallArgumentsFirst the outer call holds %11 although the inner call, %12,
    // is emitted before it. A failure prints the full module, because the body alone doesn't show
    // what ids such as %2 stand for.
    EXPECT_EQ(Body(text), GetParam().body) << text;
    // The text must occur as one unbroken run. VecFromBoolVec therefore requires its %12 and %13
    // constants on adjacent lines in that order.
    EXPECT_THAT(text, ::testing::HasSubstr(GetParam().also));
    // Makes a row fail if anything was collected here, even when its disassembly matches.
    EXPECT_THAT(ices.Take(), ::testing::IsEmpty());
}

// The blank first argument leaves the test names without a prefix, as in
// SpirvWriterBodyTest.Disassembly/Splat. Several rows pin choices that are easy to break:
// ScalarTimesVector expects the vector operand first, as the instruction requires; MatPlusMat adds
// column by column and rebuilds the matrix; ConstructTwiceInABlock expects the second identical
// construction to reuse %8; BoolFromFloat uses an unordered comparison, so NaN converts to true;
// and ReturnInBothArms expects the merge block %7 to return a null value, because every SPIR-V
// block needs a terminator.
INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvWriterBodyTest,
    ::testing::Values(
        BodyCase{"VectorTimesScalar", "fn f(v : vec3<f32>) -> vec3<f32> { return v * 2.0; }",
                 R"(%8 = OpVectorTimesScalar %2 %5 %7
OpReturnValue %8
)",
                 ""},
        BodyCase{"ScalarTimesVector", "fn f(v : vec3<f32>) -> vec3<f32> { return 2.0 * v; }",
                 R"(%8 = OpVectorTimesScalar %2 %5 %7
OpReturnValue %8
)",
                 ""},
        BodyCase{"VectorPlusScalar", "fn f(v : vec3<f32>) -> vec3<f32> { return v + 1.0; }",
                 R"(%9 = OpCompositeConstruct %2 %7 %7 %7
%8 = OpFAdd %2 %5 %9
OpReturnValue %8
)",
                 ""},
        BodyCase{"MatTimesVec",
                 "fn f(m : mat2x3<f32>, v : vec2<f32>) -> vec3<f32> { return m * v; }",
                 R"(%10 = OpMatrixTimesVector %2 %7 %8
OpReturnValue %10
)",
                 ""},
        BodyCase{"VecTimesMat",
                 "fn f(m : mat2x3<f32>, v : vec3<f32>) -> vec2<f32> { return v * m; }",
                 R"(%10 = OpVectorTimesMatrix %2 %8 %7
OpReturnValue %10
)",
                 ""},
        BodyCase{"MatTimesMat",
                 "fn f(m : mat2x2<f32>, n : mat2x2<f32>) -> mat2x2<f32> { return m * n; }",
                 R"(%9 = OpMatrixTimesMatrix %2 %6 %7
OpReturnValue %9
)",
                 ""},
        BodyCase{"MatTimesScalar",
                 "fn f(m : mat2x2<f32>, s : f32) -> mat2x2<f32> { return s * m; }",
                 R"(%9 = OpMatrixTimesScalar %2 %6 %7
OpReturnValue %9
)",
                 ""},
        BodyCase{"MatPlusMat",
                 "fn f(m : mat3x2<f32>, n : mat3x2<f32>) -> mat3x2<f32> { return m + n; }",
                 R"(%10 = OpCompositeExtract %3 %6 0
%11 = OpCompositeExtract %3 %7 0
%12 = OpFAdd %3 %10 %11
%13 = OpCompositeExtract %3 %6 1
%14 = OpCompositeExtract %3 %7 1
%15 = OpFAdd %3 %13 %14
%16 = OpCompositeExtract %3 %6 2
%17 = OpCompositeExtract %3 %7 2
%18 = OpFAdd %3 %16 %17
%19 = OpCompositeConstruct %2 %12 %15 %18
OpReturnValue %19
)",
                 ""},
        BodyCase{"ShiftRightUnsigned", "fn f(u : u32) -> u32 { return u >> 1u; }",
                 R"(%7 = OpShiftRightLogical %2 %4 %6
OpReturnValue %7
)",
                 ""},
        BodyCase{"ShiftRightSigned", "fn f(i : i32) -> i32 { return i >> 1u; }",
                 R"(%8 = OpShiftRightArithmetic %2 %4 %7
OpReturnValue %8
)",
                 ""},
        BodyCase{"FloatRem", "fn f(x : f32, y : f32) -> f32 { return x % y; }",
                 R"(%7 = OpFRem %2 %4 %5
OpReturnValue %7
)",
                 ""},
        BodyCase{
            "ConstructFromVec2",
            "fn f(ab : vec2<f32>, z : f32, w : f32) -> vec4<f32> { return vec4<f32>(ab, z, w); }",
            R"(%10 = OpCompositeExtract %3 %6 0
%11 = OpCompositeExtract %3 %6 1
%12 = OpCompositeConstruct %2 %10 %11 %7 %8
OpReturnValue %12
)",
            ""},
        BodyCase{"ConstructTwiceInABlock",
                 "fn f(x : f32, y : f32) -> vec2<f32> { let a = vec2<f32>(x, y); let b = "
                 "vec2<f32>(x, y); return a + b; }",
                 R"(%8 = OpCompositeConstruct %2 %5 %6
%9 = OpFAdd %2 %8 %8
OpReturnValue %9
)",
                 ""},
        BodyCase{"ConvertSToF", "fn f(i : i32) -> f32 { return f32(i); }",
                 R"(%7 = OpConvertSToF %2 %5
OpReturnValue %7
)",
                 ""},
        BodyCase{"ConvertFToU", "fn f(x : f32) -> u32 { return u32(x); }",
                 R"(%7 = OpConvertFToU %2 %5
OpReturnValue %7
)",
                 ""},
        BodyCase{"BitcastIntConversion", "fn f(u : u32) -> i32 { return i32(u); }",
                 R"(%7 = OpBitcast %2 %5
OpReturnValue %7
)",
                 ""},
        BodyCase{"BoolFromFloat", "fn f(x : f32) -> bool { return bool(x); }",
                 R"(%7 = OpFUnordNotEqual %2 %5 %8
OpReturnValue %7
)",
                 "%8 = OpConstantNull %3\n"},
        BodyCase{"VecFromBoolVec", "fn f(b : vec2<bool>) -> vec2<f32> { return vec2<f32>(b); }",
                 R"(%9 = OpSelect %2 %7 %13 %12
OpReturnValue %9
)",
                 "%12 = OpConstantComposite %2 %10 %10\n%13 = OpConstantComposite %2 %11 %11\n"},
        BodyCase{"BitcastSameType", "fn f(x : f32) -> f32 { return bitcast<f32>(x); }",
                 R"(%6 = OpCopyObject %2 %4
OpReturnValue %6
)",
                 ""},
        BodyCase{"LogicalAnd", "fn f(a : bool, b : bool) -> bool { return a && b; }",
                 R"(OpSelectionMerge %7 None
OpBranchConditional %4 %8 %7
%8 = OpLabel
OpBranch %7
%7 = OpLabel
%9 = OpPhi %2 %4 %6 %5 %8
OpReturnValue %9
)",
                 ""},
        BodyCase{"Splat", "fn f(x : f32) -> vec3<f32> { return vec3<f32>(x); }",
                 R"(%7 = OpCompositeConstruct %2 %5 %5 %5
OpReturnValue %7
)",
                 ""},
        BodyCase{"Swizzle", "fn f() -> vec2<f32> { var v : vec3<f32>; return v.zy; }",
                 R"(%6 = OpVariable %7 Function %9
%10 = OpLoad %8 %6
%11 = OpVectorShuffle %2 %10 %10 2 1
OpReturnValue %11
)",
                 ""},
        BodyCase{"MemberOfVar", "fn f() -> f32 { var v : vec3<f32>; return v.y; }",
                 R"(%5 = OpVariable %6 Function %8
%12 = OpAccessChain %11 %5 %10
%13 = OpLoad %2 %12
OpReturnValue %13
)",
                 ""},
        BodyCase{"DynamicIndexOfLet", "fn f(l : vec3<f32>, i : i32) -> f32 { return l[i]; }",
                 R"(%9 = OpVectorExtractDynamic %2 %6 %7
OpReturnValue %9
)",
                 ""},
        BodyCase{"IfElseIf",
                 "fn f(a : bool, b : bool) -> i32 { var r = 0; if a { r = 1; } else if b { r = 2; "
                 "} else { r = 3; } return r; }",
                 R"(%9 = OpVariable %10 Function %8
OpStore %9 %8
OpSelectionMerge %11 None
OpBranchConditional %5 %12 %13
%12 = OpLabel
OpStore %9 %14
OpBranch %11
%13 = OpLabel
OpSelectionMerge %15 None
OpBranchConditional %6 %16 %17
%16 = OpLabel
OpStore %9 %18
OpBranch %15
%17 = OpLabel
OpStore %9 %19
OpBranch %15
%15 = OpLabel
OpBranch %11
%11 = OpLabel
%20 = OpLoad %2 %9
OpReturnValue %20
)",
                 ""},
        BodyCase{"Switch",
                 "fn f(i : i32) -> i32 { var r = 0; switch i { case 1, default, 2 { r = 1; } case "
                 "-1 { r = 2; } } return r; }",
                 R"(%7 = OpVariable %8 Function %6
OpStore %7 %6
OpSelectionMerge %9 None
OpSwitch %4 %10 1 %10 2 %10 -1 %11
%10 = OpLabel
OpStore %7 %12
OpBranch %9
%11 = OpLabel
OpStore %7 %13
OpBranch %9
%9 = OpLabel
%14 = OpLoad %2 %7
OpReturnValue %14
)",
                 ""},
        BodyCase{"ReturnInBothArms",
                 "fn f(c : bool) -> i32 { if c { return 1; } else { return 2; } }",
                 R"(OpSelectionMerge %7 None
OpBranchConditional %5 %8 %9
%8 = OpLabel
OpReturnValue %10
%9 = OpLabel
OpReturnValue %11
%7 = OpLabel
OpReturnValue %12
)",
                 "%12 = OpConstantNull %2\n"},
        BodyCase{"PhonyConstant", "fn f() { _ = 1 + 2; }", "OpReturn\n", ""},
        BodyCase{"PhonyCall", "fn g() -> i32 { return 1; }\nfn f() { _ = g(); }",
                 "%10 = OpFunctionCall %2 %3\nOpReturn\n", ""},
        BodyCase{"CallArgumentsFirst",
                 "fn g(a : f32, b : f32) -> f32 { return a; }\n"
                 "fn f(x : f32) -> f32 { return g(x, g(x, x)); }",
                 R"(%12 = OpFunctionCall %2 %3 %9 %9
%11 = OpFunctionCall %2 %3 %9 %12
OpReturnValue %11
)",
                 ""},
        BodyCase{"SwitchDefaultOnly", "fn f(i : i32) { switch i { default { } } }",
                 R"(OpSelectionMerge %7 None
OpSwitch %5 %8
%8 = OpLabel
OpBranch %7
%7 = OpLabel
OpReturn
)",
                 ""},
        BodyCase{"LoopBreakIf",
                 "fn f() { var i = 0; loop { i = i + 1; continuing { break if i > 3; } } }",
                 R"(%7 = OpVariable %8 Function %6
OpStore %7 %6
OpBranch %9
%9 = OpLabel
OpLoopMerge %10 %11 None
OpBranch %12
%12 = OpLabel
%13 = OpLoad %5 %7
%15 = OpIAdd %5 %13 %14
OpStore %7 %15
OpBranch %11
%11 = OpLabel
%16 = OpLoad %5 %7
%18 = OpSGreaterThan %19 %16 %17
OpBranchConditional %18 %10 %9
%10 = OpLabel
OpReturn
)",
                 ""}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::writer::spirv
