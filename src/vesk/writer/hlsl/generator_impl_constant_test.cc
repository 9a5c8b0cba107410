// Copyright 2026 The vesk Authors
//
// Constant values written directly by the HLSL generator: floats HLSL has no literal for, and
// structure values that are hoisted into declarations unless they are a whole initializer.

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/type_decl.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/constant/scalar.h"
#include "vesk/sem/variable.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/writer/hlsl/generator_impl.h"
#include "vesk/writer/hlsl/generator_impl_test_support.h"

namespace vesk::writer::hlsl {
namespace {

using HlslEmitConstantTest = test::HlslWriterTest;

// Checks the exact HLSL text that EmitConstant, EmitLiteral and EmitValue produce. Each test
// parses a small program, builds a generator on it and compares the returned text. The hoisting
// tests also compare the generator's current buffer, where declarations gather across calls, so
// the order of calls decides the names c, c_1 and so on. Float and plain value cases are
// table-driven, with one struct per row holding the input and the expected text; half selects f16
// instead of f32.
struct FloatCase {
    float value;
    bool half;
    const char* text;
};

class HlslEmitFloatConstantTest : public HlslEmitConstantTest,
                                  public ::testing::WithParamInterface<FloatCase> {};

// Builds the constant by hand instead of parsing it, which lets infinities and NaN reach the
// generator. The empty program only serves to construct the generator.
TEST_P(HlslEmitFloatConstantTest, Text) {
    const FloatCase& c = GetParam();
    Program program = Parse("");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    GeneratorImpl gen(&program);
    type::F32 f32_type;
    type::F16 f16_type;
    utils::StringStream out;
    if (c.half) {
        // Converting to f16 here does the rounding, so the generator receives a value that already
        // fits half precision.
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

// Runs all calls on one generator, so each expected name depends on the hoists before it. Adding
// or reordering a call changes the later names and the buffer text.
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
    // The same constant is emitted again on purpose: hoisted values are not shared, so a second
    // name and a second identical declaration are expected.
    ASSERT_TRUE(gen.EmitConstant(second, k, false)) << gen.Diagnostics().Str();
    EXPECT_EQ(second.str(), "c_1");
    utils::StringStream whole;
    // As a whole initializer the braces go straight to the stream and no name is used up, which is
    // why the next hoisted value is c_2.
    ASSERT_TRUE(gen.EmitConstant(whole, k, true)) << gen.Diagnostics().Str();
    EXPECT_EQ(whole.str(), "{1.0f, 2}");
    // The outer value takes its name first, but the inner value's line comes before it; the
    // all-zero member is a cast of 0.
    utils::StringStream outer;
    ASSERT_TRUE(gen.EmitConstant(outer, nested, false)) << gen.Diagnostics().Str();
    EXPECT_EQ(outer.str(), "c_2");
    // The buffer holds one line per hoisted struct, four in total: two for k, one for the inner S
    // and one for T. The all-zero S adds no line.
    EXPECT_EQ(gen.CurrentBuffer()->String(), R"(const S c = {1.0f, 2};
const S c_1 = {1.0f, 2};
const S c_3 = {3.0f, 4};
const T c_2 = {c_3, (S)0};
)");
    utils::StringStream in_place;
    // The same value with the initializer flag keeps its inner struct inline, where the hoisted
    // form above had to name it c_3.
    ASSERT_TRUE(gen.EmitConstant(in_place, nested, true)) << gen.Diagnostics().Str();
    EXPECT_EQ(in_place.str(), "{{3.0f, 4}, (S)0}");
    EXPECT_EQ(gen.Diagnostics().Count(), 0u);
}

// Covers an array alone, in an array, in a struct and around structs, plus an all-zero one. Every
// value is emitted twice, once hoisted and once as a whole initializer.
TEST_F(HlslEmitConstantTest, ArrayHoistedUnlessWholeInitializerOrInsideABraceList) {
    Program program = Parse(R"(
struct S { a : array<u32, 2>, b : u32 }
const flat = array(1u, 2u);
const nested = array(array(1u, 2u), array(3u, 4u));
const member = S(array(5u, 6u), 7u);
const structures = array(S(array(1u, 1u), 2u), S());
const zero = array<u32, 2>();
)");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    std::vector<const constant::Value*> values;
    // Values are kept in declaration order, which the expected texts below depend on.
    for (const ast::Variable* var : program.AST().GlobalVariables()) {
        values.push_back(program.Sem().Get(var)->ConstantValue());
    }
    ASSERT_EQ(values.size(), 5u);

    GeneratorImpl gen(&program);
    std::vector<std::string> texts;
    for (const constant::Value* value : values) {
        // false comes first, so the texts form pairs: the hoisted name, then the brace list for
        // the same value.
        for (bool whole : {false, true}) {
            utils::StringStream out;
            ASSERT_TRUE(gen.EmitConstant(out, value, whole)) << gen.Diagnostics().Str();
            texts.push_back(out.str());
        }
    }
    // Five values give ten texts. Only the false call of a non-zero value takes a name, so the
    // names stop at c_3, and the zero array yields the same cast in both modes.
    EXPECT_THAT(texts, ::testing::ElementsAre("c", "{1u, 2u}", "c_1", "{{1u, 2u}, {3u, 4u}}", "c_2",
                                              "{{5u, 6u}, 7u}", "c_3", "{{{1u, 1u}, 2u}, (S)0}",
                                              "(uint[2])0", "(uint[2])0"));
    // Arrays inside the declared values stay brace lists.
    EXPECT_EQ(gen.CurrentBuffer()->String(), R"(const uint c[2] = {1u, 2u};
const uint c_1[2][2] = {{1u, 2u}, {3u, 4u}};
const S c_2 = {{5u, 6u}, 7u};
const S c_3[2] = {{{1u, 1u}, 2u}, (S)0};
)");
    EXPECT_EQ(gen.Diagnostics().Count(), 0u);
}

// Takes the literals out of a parsed function and emits each one alone, so the expected text shows
// the suffix rules without any surrounding statement.
TEST_F(HlslEmitConstantTest, Literals) {
    Program program = Parse(R"(enable f16;
fn f() {
  let a = 1.5h;
  let b = 1.5f;
  let c = 1.5;
  let d = 7u;
  let e = -2i;
  let g = 3;
  let h = false;
  let i = 1e-30f;
}
)");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    GeneratorImpl gen(&program);
    std::vector<std::string> texts;
    for (const ast::Statement* stmt : program.AST().Functions()[0]->body->statements) {
        // Every statement in the parsed body must be a variable declaration with an initializer,
        // as the cast result is used without a test.
        auto* init = stmt->As<ast::VariableDeclStatement>()->variable->initializer;
        const ast::Expression* expr = init;
        // -2i is a negation of the literal 2i.
        while (!expr->Is<ast::LiteralExpression>()) {
            expr = expr->As<ast::UnaryOpExpression>()->expr;
        }
        utils::StringStream out;
        ASSERT_TRUE(gen.EmitLiteral(out, expr->As<ast::LiteralExpression>()))
            << gen.Diagnostics().Str();
        texts.push_back(out.str());
    }
    // The literal under -2i gives a bare 2: the minus belongs to the stripped negation, and an i
    // suffix prints nothing. Unsuffixed 1.5 gains an f, while unsuffixed 3 stays as it is.
    EXPECT_THAT(texts, ::testing::ElementsAre("float16_t(1.5h)", "1.5f", "1.5f", "7u", "2", "3",
                                              "false", "1e-30f"));
}

// One row: a type as written in the source language, the integer to emit and the expected text.
// When hlsl starts with "error: " it is the full diagnostic text instead.
struct ValueCase {
    std::string type;
    int value;
    std::string hlsl;
};

class HlslEmitValueTest : public HlslEmitConstantTest,
                          public ::testing::WithParamInterface<ValueCase> {};

TEST_P(HlslEmitValueTest, Text) {
    const ValueCase& c = GetParam();
    // Naming the type through the alias T lets any row's type be looked up in the same way. S is
    // declared for every row so that the struct row resolves.
    Program program = Parse("enable f16;\nstruct S { x : i32 }\nalias T = " + c.type + ";\n");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    const type::Type* type = nullptr;
    for (const ast::TypeDecl* decl : program.AST().TypeDecls()) {
        // The struct S may be among the type declarations too, so T is picked by its name.
        if (decl->name->symbol.Name() == "T") {
            type = program.Sem().Get(decl);
        }
    }
    ASSERT_NE(type, nullptr);
    GeneratorImpl gen(&program);
    utils::StringStream out;
    const bool ok = gen.EmitValue(out, type, c.value);
    // Tests for the prefix at position 0 only. An error row must fail and match the diagnostics
    // exactly; whatever was written to the stream is not compared.
    if (c.hlsl.rfind("error: ", 0) == 0) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(gen.Diagnostics().Str(), c.hlsl);
    } else {
        ASSERT_TRUE(ok) << gen.Diagnostics().Str();
        EXPECT_EQ(out.str(), c.hlsl);
    }
}

// Vectors and matrices spell out every component, while structs and arrays are one cast. In the
// nested array row the outer count comes first: three arrays of two u32 give uint[3][2].
INSTANTIATE_TEST_SUITE_P(
    Cases,
    HlslEmitValueTest,
    ::testing::Values(ValueCase{"bool", 0, "false"},
                      ValueCase{"bool", 1, "true"},
                      ValueCase{"f32", 0, "0.0f"},
                      ValueCase{"f16", 0, "float16_t(0.0h)"},
                      ValueCase{"i32", 0, "0"},
                      ValueCase{"u32", 1, "1u"},
                      ValueCase{"vec3<f32>", 0, "float3(0.0f, 0.0f, 0.0f)"},
                      ValueCase{"vec2<f16>", 0,
                                "vector<float16_t, 2>(float16_t(0.0h), float16_t(0.0h))"},
                      ValueCase{"mat2x2<f32>", 0, "float2x2(0.0f, 0.0f, 0.0f, 0.0f)"},
                      ValueCase{"mat3x2<f32>", 0, "float3x2(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f)"},
                      ValueCase{"S", 0, "(S)0"},
                      ValueCase{"array<i32, 3>", 0, "(int[3])0"},
                      ValueCase{"array<array<u32, 2>, 3>", 0, "(uint[3][2])0"},
                      ValueCase{"sampler", 0, "error: Invalid type for value emission: sampler"}));

}  // namespace
}  // namespace vesk::writer::hlsl
