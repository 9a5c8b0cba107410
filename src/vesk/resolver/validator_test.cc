/*
 * Exercises the validator's helpers directly, without parsing any WGSL. Each test gets a fresh
 * fixture, so severity changes and collected diagnostics don't carry over. The severity tests
 * push, set and pop scopes on the validator's stack, then read what reached the builder's
 * diagnostic list. The last test passes hand-built attribute lists to the paired enabled and
 * disabled queries.
 */
#include "vesk/resolver/validator.h"

#include "gtest/gtest.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/sem_helper.h"
#include "vesk/source.h"

namespace vesk::resolver {
namespace {

class ValidatorTest : public testing::Test {
  protected:
    ProgramBuilder b;
    SemHelper sem{&b};
    EnabledExtensions extensions;
    AtomicCompositeInfo atomic_composite_info;
    ValidStorageLayouts valid_storage_layouts;
    // Members are constructed in declaration order, so this one must stay below the five that its
    // initializer uses.
    Validator v{&b, sem, extensions, atomic_composite_info, valid_storage_layouts};
};

// One rule is from the core enum and the other from the namespaced one, so both kinds go through
// the same stack.
constexpr builtin::DiagnosticRule kDerivativeUniformity =
    builtin::CoreDiagnosticRule::kDerivativeUniformity;
constexpr builtin::DiagnosticRule kUnreachableCode =
    builtin::NamespacedDiagnosticRule::kUnreachableCode;

TEST_F(ValidatorTest, SeverityStackStartsWithTheDefaults) {
    auto& stack = v.SeverityStack();
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.Get(kDerivativeUniformity), builtin::DiagnosticSeverity::kError);
    EXPECT_EQ(stack.Get(kUnreachableCode), builtin::DiagnosticSeverity::kWarning);

    // The outermost scope stays.
    stack.Pop();
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.Get(kUnreachableCode), builtin::DiagnosticSeverity::kWarning);
}

TEST_F(ValidatorTest, AddDiagnosticTakesTheInnermostSeverity) {
    Source src{Source::Location{3, 4}};
    auto& stack = v.SeverityStack();

    EXPECT_TRUE(v.AddDiagnostic(kUnreachableCode, "warned", src));
    stack.Push();
    stack.Set(kUnreachableCode, builtin::DiagnosticSeverity::kOff);
    // Off adds nothing to the list yet still returns true; the return value is false only for the
    // error severity below.
    EXPECT_TRUE(v.AddDiagnostic(kUnreachableCode, "silenced", src));
    stack.Push();
    stack.Set(kUnreachableCode, builtin::DiagnosticSeverity::kInfo);
    EXPECT_TRUE(v.AddDiagnostic(kUnreachableCode, "noted", src));
    stack.Pop();
    stack.Pop();
    EXPECT_FALSE(v.AddDiagnostic(kDerivativeUniformity, "failed", src));

    auto& diagnostics = b.Diagnostics();
    // Four calls leave three entries because "silenced" was dropped. This is an ASSERT since the
    // iterator steps below need all three.
    ASSERT_EQ(diagnostics.Count(), 3u);
    auto it = diagnostics.begin();
    EXPECT_EQ(it->severity, diag::Severity::kWarning);
    EXPECT_EQ(it->message, "warned");
    ++it;
    EXPECT_EQ(it->severity, diag::Severity::kNote);
    EXPECT_EQ(it->message, "noted");
    ++it;
    EXPECT_EQ(it->severity, diag::Severity::kError);
    EXPECT_EQ(it->message, "failed");
    EXPECT_EQ(it->system, diag::System::Resolver);
    EXPECT_EQ(diagnostics.ErrorCount(), 1u);
}

TEST_F(ValidatorTest, IsValidationDisabledExactlyForAnAttributeOfThatKind) {
    using Kind = ast::ValidationKind;
    auto* ignore_stride = b.create<ast::DisableValidationAttribute>(Kind::kIgnoreStride);
    auto* function_parameter = b.create<ast::DisableValidationAttribute>(Kind::kFunctionParameter);
    // A stride attribute is of another class, so the lookup has to pass over it to reach the entry
    // behind it.
    auto* stride = b.Stride(4);

    EXPECT_FALSE(v.IsValidationDisabled(utils::Empty, Kind::kIgnoreStride));
    EXPECT_TRUE(v.IsValidationEnabled(utils::Empty, Kind::kIgnoreStride));

    utils::Vector<const ast::Attribute*, 2> others{stride, function_parameter};
    EXPECT_FALSE(v.IsValidationDisabled(others, Kind::kIgnoreStride));
    EXPECT_TRUE(v.IsValidationEnabled(others, Kind::kIgnoreStride));
    EXPECT_TRUE(v.IsValidationDisabled(others, Kind::kFunctionParameter));

    utils::Vector<const ast::Attribute*, 2> with{stride, ignore_stride};
    EXPECT_TRUE(v.IsValidationDisabled(with, Kind::kIgnoreStride));
    EXPECT_FALSE(v.IsValidationEnabled(with, Kind::kIgnoreStride));
    EXPECT_FALSE(v.IsValidationDisabled(with, Kind::kIgnorePointerAliasing));
}

}  // namespace
}  // namespace vesk::resolver
