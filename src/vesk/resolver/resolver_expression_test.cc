// Copyright 2026 The vesk Authors

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/constant/value.h"
#include "vesk/resolver/resolver_test_support.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/type.h"

namespace vesk::resolver {
namespace {

using ResolverExpressionTest = ResolverTest;

// One row of the literal test: the literal is pasted into a const declaration, and the type is the
// friendly name expected for it.
struct LiteralCase {
    const char* literal;
    const char* type;
};

class ResolverLiteralTest : public ResolverTest, public testing::WithParamInterface<LiteralCase> {};

TEST_P(ResolverLiteralTest, TypeAndConstant) {
    ASSERT_TRUE(Resolve(std::string("const c = ") + GetParam().literal + ";")) << Diagnostics();
    // The initializer is looked up instead of the variable, so the type checked is that of the
    // literal expression itself.
    auto* value = Builder().Sem().Get<sem::ValueExpression>(FindVariable("c")->initializer);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Type()->FriendlyName(), GetParam().type);
    EXPECT_EQ(value->Stage(), sem::EvaluationStage::kConstant);
    ASSERT_NE(value->ConstantValue(), nullptr);
    // Compares pointers, so the constant must refer to the same type object as the expression, not
    // just to one with the same name.
    EXPECT_EQ(value->ConstantValue()->Type(), value->Type());
}

// The suffix decides the type. Numbers without one stay abstract, because the declaration names no
// type to convert them to.
INSTANTIATE_TEST_SUITE_P(ResolverExpressionTest,
                         ResolverLiteralTest,
                         testing::Values(LiteralCase{"1", "abstract-int"},
                                         LiteralCase{"1i", "i32"},
                                         LiteralCase{"1u", "u32"},
                                         LiteralCase{"1.0", "abstract-float"},
                                         LiteralCase{"1.0f", "f32"},
                                         LiteralCase{"true", "bool"}));

/// Checks that `expr` was resolved without being evaluated.
void ExpectNotEvaluated(const sem::Info& info, const ast::Expression* expr) {
    auto* value = info.Get<sem::ValueExpression>(expr);
    // A fatal assertion returns from this helper alone, which is why the helper returns void. The
    // calling test goes on.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Stage(), sem::EvaluationStage::kNotEvaluated);
    EXPECT_EQ(value->ConstantValue(), nullptr);
}

TEST_F(ResolverExpressionTest, ShortCircuitSkipsEvaluationOfRightOperand) {
    // In both declarations the left operand settles the result, false for c and true for d.
    ASSERT_TRUE(Resolve("const c = false && (1 == 1);\nconst d = true || (2 == 2);"))
        << Diagnostics();
    for (const char* name : {"c", "d"}) {
        // Adds the variable name to failure messages, which would otherwise not tell the two
        // rounds of the loop apart.
        SCOPED_TRACE(name);
        const sem::GlobalVariable* var = Global(name);
        ASSERT_NE(var->ConstantValue(), nullptr);
        EXPECT_EQ(var->ConstantValue()->ValueAs<bool>(), std::string(name) == "d");
        // The logical expression itself keeps the constant stage, although its right operand is
        // never evaluated.
        EXPECT_EQ(var->Initializer()->Stage(), sem::EvaluationStage::kConstant);

        auto* logical = FindVariable(name)->initializer->As<ast::BinaryExpression>();
        ASSERT_NE(logical, nullptr);
        // Parentheses have no node of their own in the tree, so the right operand is the
        // comparison itself.
        auto* equal = logical->rhs->As<ast::BinaryExpression>();
        ASSERT_NE(equal, nullptr);
        ExpectNotEvaluated(Builder().Sem(), equal);
        // The operands are checked too, because the mark has to reach the whole right side.
        ExpectNotEvaluated(Builder().Sem(), equal->lhs);
        ExpectNotEvaluated(Builder().Sem(), equal->rhs);
    }
}

// An override without an initializer has no value yet, so the sum cannot be constant. Its type is
// still inferred as i32.
TEST_F(ResolverExpressionTest, OverrideOperandsGiveOverrideStage) {
    ASSERT_TRUE(Resolve("override a : i32;\noverride b = a + a;")) << Diagnostics();
    EXPECT_EQ(Global("b")->Initializer()->Stage(), sem::EvaluationStage::kOverride);
    EXPECT_EQ(Global("b")->Type()->FriendlyName(), "i32");
}

/// @returns `override x = a + a + ... + a;` with `count` additions
std::string LongSum(size_t count) {
    std::string wgsl = "override a : i32;\noverride x = a";
    for (size_t i = 0; i < count; i++) {
        wgsl += " + a";
    }
    return wgsl + ";";
}

TEST_F(ResolverExpressionTest, DepthLimit) {
    // With 512 additions the first operand lies at depth 512, the greatest depth allowed.
    EXPECT_TRUE(Resolve(LongSum(512))) << Diagnostics();
    EXPECT_FALSE(Resolve(LongSum(513)));
    // With 513 additions the first one lies at depth 512 and its operands at 513. The right
    // operand is met first, in column 14 + 4 * 1 = 18.
    EXPECT_EQ(Diagnostics(), "2:18 error: reached max expression depth of 512\n");
    // The first node below the limit met, operands taken last to first, is the right operand of
    // the deepest sum still within the limit.
    EXPECT_FALSE(Resolve(LongSum(100000)));
    // The sum at depth 512 is addition 100000 - 512 = 99488, and its right operand stands in
    // column 14 + 4 * 99488 = 397966.
    EXPECT_EQ(Diagnostics(), "2:397966 error: reached max expression depth of 512\n");
}

TEST_F(ResolverExpressionTest, OperatorWithoutOverload) {
    EXPECT_FALSE(Resolve("const c = 1 + true;"));
    // Stops the test unless there is exactly one error, since the next line reads the first
    // diagnostic.
    ASSERT_EQ(Builder().Diagnostics().ErrorCount(), 1u);
    const diag::Diagnostic& error = Builder().Diagnostics()[0];
    EXPECT_EQ(error.source.range.begin.line, 1u);
    // Column 13 is the operator, not the start of the left operand in column 11.
    EXPECT_EQ(error.source.range.begin.column, 13u);
    // Searching backwards from position 0 matches the start of the message alone, so the text
    // after it is left open.
    EXPECT_EQ(error.message.rfind("no matching overload for operator + (abstract-int, bool)", 0),
              0u)
        << error.message;
}

// The full diagnostic text is compared, so the order of messages, the notes and the line ends all
// count.
struct ErrorCase {
    const char* wgsl;
    const char* diagnostics;
};

class ResolverExpressionErrorTest : public ResolverTest,
                                    public testing::WithParamInterface<ErrorCase> {};

TEST_P(ResolverExpressionErrorTest, Reports) {
    EXPECT_FALSE(Resolve(GetParam().wgsl));
    EXPECT_EQ(Diagnostics(), GetParam().diagnostics);
}

// In the alias case both operands are reported: a type name resolves without failure, so the first
// one does not stop the driver. The message names the aliased type i32 and not A.
INSTANTIATE_TEST_SUITE_P(
    ResolverExpressionTest,
    ResolverExpressionErrorTest,
    testing::Values(
        ErrorCase{"const m = max;", "1:14 error: missing '(' for builtin function call\n"},
        ErrorCase{"struct S { a : i32 }\nconst s = S;",
                  "2:11 error: cannot use type 'S' as value\n"
                  "1:1 note: struct 'S' declared here\n"
                  "2:12 note: are you missing '()' for value constructor?\n"},
        ErrorCase{"alias A = i32;\nconst c = A + A;",
                  "2:11 error: cannot use type 'i32' as value\n"
                  "2:12 note: are you missing '()' for value constructor?\n"
                  "2:15 error: cannot use type 'i32' as value\n"
                  "2:16 note: are you missing '()' for value constructor?\n"},
        ErrorCase{"const c = b;", "1:11 error: unresolved identifier 'b'\n"},
        ErrorCase{"const c = read;", "1:11 error: cannot use access 'read' as value\n"}));

}  // namespace
}  // namespace vesk::resolver
