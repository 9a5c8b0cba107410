// Copyright 2026 The vesk Authors
//
// Constant values written directly by the HLSL generator: floats HLSL has no literal for, and
// structure values that are hoisted into declarations unless they are a whole initializer.

#include <cmath>
#include <limits>
#include <string>

#include "gmock/gmock.h"
#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/constant/scalar.h"
#include "vesk/sem/variable.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/writer/hlsl/generator_impl.h"
#include "vesk/writer/hlsl/generator_impl_test_helper.h"

namespace vesk::writer::hlsl {
namespace {

using HlslEmitConstantTest = test::HlslWriterTest;

struct FloatCase {
    float value;
    bool half;
    const char* text;
};

class HlslEmitFloatConstantTest : public HlslEmitConstantTest,
                                  public ::testing::WithParamInterface<FloatCase> {};

TEST_P(HlslEmitFloatConstantTest, Text) {
    const FloatCase& c = GetParam();
    Program program = Parse("");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    GeneratorImpl gen(&program);
    type::F32 f32_type;
    type::F16 f16_type;
    utils::StringStream out;
    if (c.half) {
        constant::Scalar<f16> value(&f16_type, f16(c.value));
        ASSERT_TRUE(gen.EmitConstant(out, &value, false)) << gen.Diagnostics().Str();
    } else {
        constant::Scalar<f32> value(&f32_type, f32(c.value));
        ASSERT_TRUE(gen.EmitConstant(out, &value, false)) << gen.Diagnostics().Str();
    }
    EXPECT_EQ(out.str(), c.text);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases,
    HlslEmitFloatConstantTest,
    ::testing::Values(FloatCase{kInf, false, "0.0f /* inf */"},
                      FloatCase{-kInf, false, "0.0f /* -inf */"},
                      FloatCase{std::numeric_limits<float>::quiet_NaN(), false, "0.0f /* nan */"},
                      FloatCase{1.5f, false, "1.5f"},
                      FloatCase{-0.25f, false, "-0.25f"},
                      FloatCase{kInf, true, "float16_t(0.0h /* inf */)"},
                      FloatCase{-kInf, true, "float16_t(0.0h /* -inf */)"},
                      FloatCase{std::numeric_limits<float>::quiet_NaN(), true,
                                "float16_t(0.0h /* nan */)"},
                      // Rounded to half precision first.
                      FloatCase{1.0009765625f + 0.0001f, true, "float16_t(1.0009765625h)"}));

TEST_F(HlslEmitConstantTest, StructureHoistedUnlessWholeInitializer) {
    Program program = Parse(R"(
struct S { a : f32, b : i32 }
struct T { s : S, z : S }
const k = S(1.0, 2);
const nested = T(S(3.0, 4), S());
)");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    const constant::Value* k = nullptr;
    const constant::Value* nested = nullptr;
    for (const ast::Variable* var : program.AST().GlobalVariables()) {
        auto* value = program.Sem().Get(var)->ConstantValue();
        (var->name->symbol.Name() == "k" ? k : nested) = value;
    }
    ASSERT_NE(k, nullptr);
    ASSERT_NE(nested, nullptr);

    GeneratorImpl gen(&program);
    utils::StringStream first;
    ASSERT_TRUE(gen.EmitConstant(first, k, false)) << gen.Diagnostics().Str();
    EXPECT_EQ(first.str(), "c");
    utils::StringStream second;
    ASSERT_TRUE(gen.EmitConstant(second, k, false)) << gen.Diagnostics().Str();
    EXPECT_EQ(second.str(), "c_1");
    utils::StringStream whole;
    ASSERT_TRUE(gen.EmitConstant(whole, k, true)) << gen.Diagnostics().Str();
    EXPECT_EQ(whole.str(), "{1.0f, 2}");
    // The outer value takes its name first, but the inner value's line comes before it; the
    // all-zero member is a cast of 0.
    utils::StringStream outer;
    ASSERT_TRUE(gen.EmitConstant(outer, nested, false)) << gen.Diagnostics().Str();
    EXPECT_EQ(outer.str(), "c_2");
    EXPECT_EQ(gen.CurrentBuffer()->String(), R"(const S c = {1.0f, 2};
const S c_1 = {1.0f, 2};
const S c_3 = {3.0f, 4};
const T c_2 = {c_3, (S)0};
)");
    utils::StringStream in_place;
    ASSERT_TRUE(gen.EmitConstant(in_place, nested, true)) << gen.Diagnostics().Str();
    EXPECT_EQ(in_place.str(), "{{3.0f, 4}, (S)0}");
    EXPECT_EQ(gen.Diagnostics().Count(), 0u);
}

}  // namespace
}  // namespace vesk::writer::hlsl
