// Copyright 2026 The vesk Authors
//
// Tests of the validator's rule severities, diagnostic controls and control-flow rules, run on
// WGSL text.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/resolver/validator_test_support.h"

namespace vesk::resolver {
namespace {

using test::Diag;
using test::Error;
using test::Note;
using test::Validate;
using test::Warning;

using test::Case;
using test::CaseName;

// Runs one case through Validate and compares both the verdict and the reported diagnostics. The
// two are independent: a case may be valid and still expect a warning or note, as `fn f() {
// return; let x = 1; }` does. An empty expected list means that nothing at all may be reported, so
// an extra diagnostic fails the case as surely as a missing one.
void Check(const Case& c) {
    auto result = Validate(c.wgsl);
    // EXPECT rather than ASSERT, so a wrong verdict still lets the diagnostics be compared, and
    // the failure output shows both. The WGSL text is streamed because the positions in the
    // expected diagnostics only make sense against it.
    EXPECT_EQ(result.valid, c.valid) << c.wgsl;
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.wgsl;
}

// -- Diagnostic directives (module scope only) ------------------------------------------------

using ValidatorDirectiveTest = testing::TestWithParam<Case>;

// The body is shared by all directive cases; a new rule is covered by adding a Case to the list
// below, not another TEST_P.
TEST_P(ValidatorDirectiveTest, Check) {
    Check(GetParam());
}

// Positions are line:column, counted from 1, and point at the rule name inside the control, not at
// the directive. In the first case `diagnostic(off, ` takes 16 columns, so the first name is at
// 1:17, and the second directive's name falls at 1:59. The error marks the later control and the
// note the earlier one. The names returned by CaseName must be unique within an instantiation, or
// gtest rejects the suite.
INSTANTIATE_TEST_SUITE_P(
    Directives,
    ValidatorDirectiveTest,
    testing::Values(
        Case{"Conflicting",
             "diagnostic(off, derivative_uniformity); diagnostic(error, derivative_uniformity);",
             false,
             {Error("1:59", "conflicting diagnostic directive"),
              Note("1:17", "severity of 'derivative_uniformity' set to 'off' here")}},
        Case{"RepeatedWithSameSeverity",
             "diagnostic(off, derivative_uniformity); diagnostic(off, derivative_uniformity);",
             true,
             {}},
        // The note names the severity of the first control, even when a third one differs.
        Case{"ThirdConflictsWithFirst",
             "diagnostic(info, quorvane.unreachable_code);\n"
             "diagnostic(info, quorvane.unreachable_code);\n"
             "diagnostic(warning, quorvane.unreachable_code);",
             false,
             {Error("3:21", "conflicting diagnostic directive"),
              Note("1:18", "severity of 'quorvane.unreachable_code' set to 'info' here")}},
        // A rule name with a category differs from the same name without one.
        Case{"CategoryMakesADifferentRule",
             "diagnostic(off, derivative_uniformity);\n"
             "diagnostic(error, foo.derivative_uniformity);",
             true,
             {}},
        // Distinct rules never conflict.
        Case{"DifferentRules",
             "diagnostic(off, derivative_uniformity);\n"
             "diagnostic(error, quorvane.unreachable_code);",
             true,
             {}}),
    CaseName);

// -- Function bodies --------------------------------------------------------------------------

class ValidatorControlFlowTest : public testing::TestWithParam<Case> {
  protected:
};

// Runs for the cases of each instantiation below; the instantiation name becomes the prefix of the
// test name, so a case name may be reused under another prefix.
TEST_P(ValidatorControlFlowTest, Check) {
    Check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    UnreachableCode,
    ValidatorControlFlowTest,
    testing::Values(
        Case{"Warning",
             "fn f() { return; let x = 1; }",
             true,
             {Warning("1:18", "code is unreachable")}},
        Case{"ErrorByDirective",
             "diagnostic(error, quorvane.unreachable_code);\n"
             "fn f() { return; let x = 1; }",
             false,
             {Error("2:18", "code is unreachable")}},
        Case{"OffByAttribute",
             "@diagnostic(off, quorvane.unreachable_code) fn f() { return; let x = 1; }",
             true,
             {}},
        // Only the first unreachable statement of a list is reported.
        Case{"FirstOfList",
             "fn f() { return; let x = 1; let y = 2; }",
             true,
             {Warning("1:18", "code is unreachable")}},
        // Each nested list is its own list.
        Case{"NestedList",
             "fn f() { if true { return; let x = 1; } let y = 2; }",
             true,
             {Warning("1:28", "code is unreachable")}},
        Case{"AllReachable", "fn f() { let x = 1; if x == 1 { return; } let y = 2; }", true, {}},
        // A statement attribute turns the rule back on inside a function that silences it; the
        // function's setting applies again after that statement.
        Case{"InfoByStatementAttribute",
             "@diagnostic(off, quorvane.unreachable_code) fn f() {\n"
             "  @diagnostic(info, quorvane.unreachable_code) {\n"
             "    return;\n"
             "    let x = 1;\n"
             "  }\n"
             "  let y = 2;\n"
             "}",
             true,
             {Note("4:5", "code is unreachable")}}),
    CaseName);

// Exit errors point at the loop keyword, condition errors at the condition expression: in `for (;
// 1i; ) {}` the loop starts at column 10 and `1i` at 17. A loop may exit through a break nested in
// an `if` or through a return, and a for-loop also through its condition. A reference to a bool is
// accepted as a condition, and for a variable of another type the message names the stored type,
// such as f32, not a reference.
INSTANTIATE_TEST_SUITE_P(
    Loops,
    ValidatorControlFlowTest,
    testing::Values(
        Case{"LoopDoesNotExit", "fn f() { loop {} }", false, {Error("1:10", "loop does not exit")}},
        Case{"LoopExitsByBreakInIf", "fn f() { loop { if true { break; } } }", true, {}},
        Case{"LoopExitsByReturn", "fn f() { loop { return; } }", true, {}},
        Case{"ForDoesNotExit",
             "fn f() { for (;;) {} }",
             false,
             {Error("1:10", "for-loop does not exit")}},
        Case{"ForWithConditionExits", "fn f() { for (; false; ) {} }", true, {}},
        Case{"ForConditionNotBool",
             "fn f() { for (; 1i; ) {} }",
             false,
             {Error("1:17", "for-loop condition must be bool, got i32")}},
        Case{"ForConditionIsBoolReference",
             "fn f() { var c = true; for (; c; ) { c = false; } }",
             true,
             {}},
        Case{"WhileConditionNotBool",
             "fn f() { while 1i {} }",
             false,
             {Error("1:16", "while condition must be bool, got i32")}},
        Case{"WhileConditionNotBoolVector",
             "fn f() { var c = vec2<bool>(); while c {} }",
             false,
             {Error("1:38", "while condition must be bool, got vec2<bool>")}},
        Case{"IfConditionNotBool",
             "fn f() { if 1i {} }",
             false,
             {Error("1:13", "if statement condition must be bool, got i32")}},
        Case{"IfConditionFloatVariable",
             "fn f() { var x = 1.0; if x {} }",
             false,
             {Error("1:26", "if statement condition must be bool, got f32")}}),
    CaseName);

// Cases meant to be valid need a way out of every loop, or the exit rule would fail them first.
// That is why BreakInLoopInContinuing ends with `break if true;` and ContinueInSwitchInLoop starts
// with a conditional break. ContinueInContinuing has no exit at all, yet expects only the continue
// error. The note about the continuing block, placed at its opening brace (1:28), is expected when
// the continue is nested deeper, not when it sits directly in the block.
INSTANTIATE_TEST_SUITE_P(
    BreakAndContinue,
    ValidatorControlFlowTest,
    testing::Values(
        Case{"BreakOutsideLoop",
             "fn f() { break; }",
             false,
             {Error("1:10", "break statement must be in a loop or switch case")}},
        Case{"BreakInSwitchOutsideLoop",
             "fn f(x : i32) { switch (x) { default: { break; } } }",
             true,
             {}},
        Case{"BreakInContinuing",
             "fn f() { loop { continuing { break; } } }",
             false,
             {Error("1:30",
                    "`break` must not be used to exit from a continuing block. Use "
                    "`break-if` instead.")}},
        Case{"BreakInSwitchInContinuing",
             "fn f(x : i32) { loop { continuing { switch (x) { default: { break; } } } } }",
             false,
             {Error("1:61",
                    "`break` must not be used to exit from a continuing block. Use "
                    "`break-if` instead.")}},
        // The search for a continuing block stops at the inner loop.
        Case{"BreakInLoopInContinuing",
             "fn f() { loop { continuing { loop { break; } break if true; } } }",
             true,
             {}},
        Case{"ContinueInContinuing",
             "fn f() { loop { continuing { continue; } } }",
             false,
             {Error("1:30", "continuing blocks must not contain a continue statement")}},
        Case{"ContinueNestedInContinuing",
             "fn f() { loop { continuing { if true { continue; } } } }",
             false,
             {Error("1:40", "continuing blocks must not contain a continue statement"),
              Note("1:28", "see continuing block here")}},
        Case{"ContinueInSwitchOutsideLoop",
             "fn f(x : i32) { switch (x) { default: { continue; } } }",
             false,
             {Error("1:41", "continue statement must be in a loop")}},
        Case{"ContinueInSwitchInLoop",
             "fn f(x : i32) { loop { if x == 0 { break; } switch (x) { default: { continue; } } } "
             "}",
             true,
             {}},
        Case{"ContinueInForBody",
             "fn f() { for (var i = 0; i < 4; i++) { if i == 2 { continue; } } }",
             true,
             {}}),
    CaseName);

// A break-if serves as the loop's exit, so LastInContinuing needs no other break. ConditionNotBool
// breaks two rules at once, a non-bool condition and a statement after the break-if; expecting the
// single error at 1:39 pins the order of the checks.
INSTANTIATE_TEST_SUITE_P(
    BreakIf,
    ValidatorControlFlowTest,
    testing::Values(
        Case{"LastInContinuing", "fn f() { loop { continuing { break if true; } } }", true, {}},
        Case{"NotLast",
             "fn f() { loop { continuing { break if true; let x = 1; } } }",
             false,
             {Error("1:30", "break-if must be the last statement in a continuing block"),
              Note("1:28", "see continuing block here")}},
        // The condition is checked before the placement.
        Case{"ConditionNotBool",
             "fn f() { loop { continuing { break if 1i; let x = 1; } } }",
             false,
             {Error("1:39", "break-if statement condition must be bool, got i32")}}),
    CaseName);

// The exit error of a loop points at the start of the loop, with an empty range.
TEST(ValidatorLoopTest, ExitErrorHasZeroWidthRange) {
    // The expected diagnostics in the tables give only a start position, so the end of the range
    // is checked here. Both sources open with the nine characters `fn f() { `, which puts the loop
    // at column 10 in each.
    for (const char* wgsl : {"fn f() { loop {} }", "fn f() { for (;;) {} }"}) {
        auto result = Validate(wgsl);
        // ASSERT, because the lines below index ranges[0], which must not be read when the list is
        // empty.
        ASSERT_EQ(result.ranges.size(), 1u) << wgsl;
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(result.ranges[0].begin, (Source::Location{1, 10})) << wgsl;
        EXPECT_EQ(result.ranges[0].end, result.ranges[0].begin) << wgsl;
    }
}

}  // namespace
}  // namespace vesk::resolver
