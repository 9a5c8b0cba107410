// Copyright 2026 The vesk Authors
//
// Tests of the right operands of `&&` and `||` that their left operand decides: such an operand is
// never evaluated, so the resolver gives its parts no values and leaves its literals abstract, and
// an index clamp of the Robustness transform wraps them in a conversion. The operand is still
// written when it is not a constant as a whole (an index into a variable), and the module must be
// valid and the HLSL must compile: each conversion is chosen from the type in which its operand was
// written, and what keeps an abstract type (calls, vectors, matrices) is written in its default
// concrete one.

#include <string>

#include "gtest/gtest.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

struct UnevaluatedCase {
    /// The name of the test
    const char* name;
    /// The statements of `main`, which may read `x` (f32), `b` (bool) and the array `a`
    const char* body;
    /// A text that the HLSL must hold
    const char* hlsl;
};

void PrintTo(const UnevaluatedCase& c, std::ostream* os) {
    *os << c.name;
}

class SpirvUnevaluatedOperandTest : public testing::TestWithParam<UnevaluatedCase>,
                                    public test::SpirvTestBase {};

/// @returns the program of a case: the result reaches a storage buffer
std::string ProgramOf(const UnevaluatedCase& c) {
    return std::string(R"(@group(0) @binding(0) var<storage, read_write> o : array<f32, 4>;
@group(0) @binding(1) var<storage, read_write> bits : array<u32, 8>;
@compute @workgroup_size(1)
fn main() {
  var x = o[0];
  var b = bits[1] > 0u;
  var a = array<bool, 8>(b, b, b, b, b, b, b, b);
  )") + c.body +
           R"(
  o[1] = select(0.0, 1.0, foo);
}
)";
}

TEST_P(SpirvUnevaluatedOperandTest, ModuleIsValid) {
    const std::string wgsl = ProgramOf(GetParam());
    Program program = Parse(wgsl);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const Result result = Generate(&program, Options{});
    EXPECT_TRUE(ices.Take().empty());
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(Validate(result.spirv), "") << wgsl << Disassemble(result.spirv);
}

TEST_P(SpirvUnevaluatedOperandTest, HlslCompiles) {
    const UnevaluatedCase& c = GetParam();
    const std::string wgsl = ProgramOf(c);
    Program program = Parse(wgsl);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const hlsl::Result result = hlsl::Generate(&program, hlsl::Options{});
    EXPECT_TRUE(ices.Take().empty());
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_NE(result.hlsl.find(c.hlsl), std::string::npos) << result.hlsl;
    // glslang cannot read the zero-array cast «(T[N])0» that the zero-value array constructor
    // becomes; the text is checked above.
    if (!hlsl::test::HaveGlslang() || result.hlsl.find("])0") != std::string::npos) {
        return;
    }
    for (const auto& [entry, stage] : result.entry_points) {
        EXPECT_EQ(hlsl::test::CompileFailure(result.hlsl, stage, entry,
                                             std::string("unevaluated_") + c.name),
                  "")
            << result.hlsl;
    }
}

INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvUnevaluatedOperandTest,
    testing::Values(
        // The index of the zero-value array gets the clamp `min(u32(0), 7u)`.
        UnevaluatedCase{"OrZeroArray", "let foo = true || array<bool, 8>()[0];",
                        "min(uint(0), 7u)"},
        UnevaluatedCase{"AndZeroArray", "let foo = false && array<bool, 8>()[0];",
                        "min(uint(0), 7u)"},
        UnevaluatedCase{"OrConstantArray",
                        "let foo = true || array<bool, 8>(true, false, true, false, true, false, "
                        "true, false)[0];",
                        "min(uint(0), 7u)"},
        UnevaluatedCase{"OrVariable", "let foo = true || a[0];", "min(uint(0), 7u)"},
        UnevaluatedCase{"StoredValue", "var foo : bool;\n  foo = true || array<bool, 8>()[0];",
                        "min(uint(0), 7u)"},
        UnevaluatedCase{"ExplicitI32Index", "let foo = true || array<bool, 8>()[0i];",
                        "min(uint(0), 7u)"},
        // Conversions and materialized literals of the operand itself.
        UnevaluatedCase{"ToU32", "let foo = true || a[u32(1)];", "a[min(uint(1), 7u)]"},
        UnevaluatedCase{"ToI32", "let foo = true || a[i32(1)];", "min(uint(int(1)), 7u)"},
        UnevaluatedCase{"IntToF32", "let foo = true || a[u32(f32(1) + x)];", "float(1)"},
        UnevaluatedCase{"FloatToI32", "let foo = false && a[i32(1.5)];", "int(1.5f)"},
        UnevaluatedCase{"MaterializedToF32", "let foo = true || a[u32(x + 1)];", "uint((x + 1))"},
        UnevaluatedCase{"IntToBool", "let foo = true || vec2<bool>(b, bool(1)).y;", "bool(1)"},
        UnevaluatedCase{"FloatToBool", "let foo = true || vec2<bool>(b, bool(1.5)).y;",
                        "bool(1.5f)"},
        // Abstract operations, written on i32 and f32 and then materialized.
        UnevaluatedCase{"AbstractSum", "let foo = true || a[1 + 2];", "min(uint((1 + 2)), 7u)"},
        UnevaluatedCase{"AbstractSumToU32", "let foo = true || a[1u + (1 + 2)];", "(1u + (1 + 2))"},
        UnevaluatedCase{"AbstractSumToF32", "let foo = true || a[u32(x + (1 + 2))];",
                        "(x + (1 + 2))"},
        UnevaluatedCase{"AbstractNegation", "let foo = true || a[u32(-1)];", "uint(-(1))"},
        UnevaluatedCase{"AbstractComplement", "let foo = true || a[~1];", "~(1)"},
        UnevaluatedCase{"AbstractIntAndFloat", "let foo = true || a[u32(x * (2.5 - 1))];",
                        "(2.5f - 1)"},
        // Abstract builtin calls, written on i32 and f32.
        UnevaluatedCase{"AbstractAbs", "let foo = true || a[u32(abs(-1))];", "abs(-(1))"},
        UnevaluatedCase{"AndAbstractAbs", "let foo = false && a[u32(abs(-1))];", "abs(-(1))"},
        UnevaluatedCase{"AbstractMax", "let foo = true || a[max(1, 2)];", "max(1, 2)"},
        UnevaluatedCase{"AbstractFloor", "let foo = true || a[u32(floor(1.5))];", "floor(1.5f)"},
        UnevaluatedCase{"AbstractFloorToF32", "let foo = true || a[u32(f32(floor(1.5)) + x)];",
                        "floor(1.5f)"},
        UnevaluatedCase{"AbstractIntToFloatCall", "let foo = true || a[u32(min(1, 2.5) + x)];",
                        "min("},
        UnevaluatedCase{"AbstractVectorCall", "let foo = true || a[u32(abs(vec2(-1, 2)).y)];",
                        "abs("},
        UnevaluatedCase{"AbstractDot", "let foo = true || a[dot(vec2(1, 2), vec2(3, 4))];", "dot("},
        UnevaluatedCase{"AbstractLength", "let foo = true || a[u32(length(vec2(1.5, 2.0)))];",
                        "length("},
        UnevaluatedCase{"AbstractFrexp", "let foo = true || a[frexp(1.5).exp];", "frexp("},
        UnevaluatedCase{"AbstractModf", "let foo = true || a[u32(modf(1.5).whole)];", "modf("},
        UnevaluatedCase{"AbstractCallOfCall", "let foo = true || a[u32(abs(floor(-1.5)) + 1)];",
                        "floor("},
        // Abstract vectors, matrices and arrays (an array is held by a constant and materialized).
        UnevaluatedCase{"AbstractVector", "let foo = true || a[u32(vec2(1, 2).y)];", "int2(1, 2)"},
        UnevaluatedCase{"AbstractFloatVector", "let foo = true || a[u32(vec3(1.5, 2, 3).z)];",
                        "float3("},
        UnevaluatedCase{"AbstractVectorSum",
                        "let foo = true || a[u32((vec2(1, 2) + vec2(3, 4)).x)];", "int2("},
        UnevaluatedCase{"AbstractMatrix", "let foo = true || a[u32(mat2x2(1.5, 2, 3, 4)[1].x)];",
                        "float2x2("},
        UnevaluatedCase{"AbstractMatrixColumns",
                        "let foo = true || a[u32(mat2x2(vec2(1.5, 2), vec2(3, 4))[1].x)];",
                        "float2x2("},
        UnevaluatedCase{"AbstractIntVectorInFloatVector",
                        "let foo = true || a[u32(vec3(vec2(1, 2), 3.5).y)];", "float3("},
        UnevaluatedCase{"AbstractIntTimesFloatVector",
                        "let foo = true || a[u32((2 * vec2(1.5, 2.5)).y)];", "2 * "},
        UnevaluatedCase{"AbstractArray", "let foo = true || a[array(1, 2)[1]];", "int"}),
    [](const testing::TestParamInfo<UnevaluatedCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace vesk::writer::spirv
