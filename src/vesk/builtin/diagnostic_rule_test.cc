/*
 * Checks that a severity map keyed by diagnostic rules keeps a core rule and a namespaced rule
 * apart and returns the severity stored for each.
 */
#include "vesk/builtin/diagnostic_rule.h"

#include "gtest/gtest.h"

namespace vesk::builtin {
namespace {

TEST(DiagnosticRuleTest, RuleSeverityMap) {
    // Core and namespaced rules with the same value are different keys.
    RuleSeverityMap map;
    map.Add(DiagnosticRule(CoreDiagnosticRule::kDerivativeUniformity), DiagnosticSeverity::kOff);
    map.Add(DiagnosticRule(NamespacedDiagnosticRule::kUnreachableCode), DiagnosticSeverity::kError);
    EXPECT_EQ(map.Count(), 2u);
    auto* core = map.Find(DiagnosticRule(CoreDiagnosticRule::kDerivativeUniformity));
    auto* ns = map.Find(DiagnosticRule(NamespacedDiagnosticRule::kUnreachableCode));
    // An assertion that ends the test, because the pointers are dereferenced below.
    ASSERT_NE(core, nullptr);
    ASSERT_NE(ns, nullptr);
    EXPECT_EQ(*core, DiagnosticSeverity::kOff);
    EXPECT_EQ(*ns, DiagnosticSeverity::kError);
}

}  // namespace
}  // namespace vesk::builtin
