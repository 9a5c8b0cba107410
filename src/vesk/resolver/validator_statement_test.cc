// Copyright 2026 The vesk Authors
//
// Tests of the validator's return, switch, assignment and increment / decrement rules, run on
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

using test::Case;
using test::CaseName;

// The fixture holds no state: each Case carries a program, the expected verdict and the expected
// diagnostics, and the suites below feed their tables through the one Check body. Covering another
// rule therefore takes a new Case in a table, not a new test body.
class ValidatorStatementTest : public testing::TestWithParam<Case> {
  protected:
};

TEST_P(ValidatorStatementTest, Check) {
    const Case& c = GetParam();
    auto result = Validate(c.wgsl);
    // Both checks are EXPECT rather than ASSERT, so a wrong verdict still lets the diagnostics be
    // compared in the same run. The WGSL text is streamed in so that a failure shows the program
    // its columns refer to.
    EXPECT_EQ(result.valid, c.valid) << c.wgsl;
    // The whole list is compared in order, so an extra, missing or reordered note fails the case
    // just as a wrong error does. The valid programs expect an empty list.
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.wgsl;
}

// Positions are line:column, counted from 1. In TypeMismatch the `return` keyword starts at column
// 17, so the error marks the statement and not its value. A return directly in a continuing block
// gets the error alone, while one nested in an `if` or `loop` also gets a note at column 28, the
// opening brace of that block. The abstract literal 1 is accepted as i32, but 1u is not converted.
INSTANTIATE_TEST_SUITE_P(
    Return,
    ValidatorStatementTest,
    testing::Values(Case{"TypeMismatch",
                         "fn f() -> i32 { return 1u; }",
                         false,
                         {Error("1:17",
                                "return statement type must match its function return type, "
                                "returned 'u32', expected 'i32'")}},
                    Case{"ValueInVoidFunction",
                         "fn f() { return 1i; }",
                         false,
                         {Error("1:10",
                                "return statement type must match its function return type, "
                                "returned 'i32', expected 'void'")}},
                    Case{"MaterializedValue", "fn f() -> i32 { return 1; }", true, {}},
                    Case{"NoValue", "fn f() { return; }", true, {}},
                    Case{"InContinuing",
                         "fn f() { loop { continuing { return; } } }",
                         false,
                         {Error("1:30", "continuing blocks must not contain a return statement")}},
                    Case{"NestedInContinuing",
                         "fn f() { loop { continuing { if true { return; } } } }",
                         false,
                         {Error("1:40", "continuing blocks must not contain a return statement"),
                          Note("1:28", "see continuing block here")}},
                    // Loops do not end the search for a continuing block.
                    Case{"InLoopInContinuing",
                         "fn f() { loop { continuing { loop { return; } } } }",
                         false,
                         {Error("1:37", "continuing blocks must not contain a return statement"),
                          Note("1:28", "see continuing block here")}}),
    CaseName);

// The error marks the later selector and the note the earlier one: in `case 1, 2, 1` these are
// columns 41 and 35. -1i and 4294967295u have the same 32 bits, so the two cases together check
// that the value is printed with the signedness of its type. `default` inside a selector list
// counts as a default clause too, so `case 1, default` clashes with an earlier `default:`. A
// selector expression of the wrong type is reported at the expression, not at the `switch`
// keyword.
INSTANTIATE_TEST_SUITE_P(
    Switch,
    ValidatorStatementTest,
    testing::Values(
        Case{"DuplicateSigned",
             "fn f(x : i32) { switch (x) { case -1i: {} case -1i: {} default: {} } }",
             false,
             {Error("1:48", "duplicate switch case '-1'"),
              Note("1:35", "previous case declared here")}},
        Case{"DuplicateUnsigned",
             "fn f(x : u32) { switch (x) { case 4294967295u: {} case 4294967295u: {} default: "
             "{} } }",
             false,
             {Error("1:56", "duplicate switch case '4294967295'"),
              Note("1:35", "previous case declared here")}},
        Case{"DuplicateInOneClause",
             "fn f(x : i32) { switch (x) { case 1, 2, 1: {} default: {} } }",
             false,
             {Error("1:41", "duplicate switch case '1'"),
              Note("1:35", "previous case declared here")}},
        Case{"NoDefault",
             "fn f(x : i32) { switch (x) { case 1i: {} } }",
             false,
             {Error("1:17", "switch statement must have a default clause")}},
        // The selectors are all examined before the missing default is reported.
        Case{"NoDefaultAndDuplicate",
             "fn f(x : i32) { switch (x) { case 1: {} case 1: {} } }",
             false,
             {Error("1:46", "duplicate switch case '1'"),
              Note("1:35", "previous case declared here")}},
        Case{"TwoDefaultClauses",
             "fn f(x : i32) { switch (x) { default: {} case 1, default: {} } }",
             false,
             {Error("1:50", "switch statement must have exactly one default clause"),
              Note("1:30", "previous default case")}},
        Case{"FloatSelector",
             "fn f(x : f32) { switch (x) { default: {} } }",
             false,
             {Error("1:25",
                    "switch statement selector expression must be of a scalar integer "
                    "type")}},
        Case{"BoolSelector",
             "fn f(x : bool) { switch (x) { default: {} } }",
             false,
             {Error("1:26",
                    "switch statement selector expression must be of a scalar integer "
                    "type")}},
        Case{"Valid",
             "fn f(x : u32) { switch (x) { case 0u, 1u: {} case 2: {} default: {} } }",
             true,
             {}}),
    CaseName);

// Writes to immutable declarations are reported on the left-hand side, followed by a note with the
// reason and one at the declaration. For `a.x` the error sits on the member at column 30, while
// the reason points to the root `a` at column 28. Mismatched, read-only and non-constructible
// stores are reported at the `=` instead, such as 2:12 for `s = 1`. A phony assignment has no
// target to check, so the value is judged and the error lands on it, at 2:14.
INSTANTIATE_TEST_SUITE_P(
    Assignment,
    ValidatorStatementTest,
    testing::Values(
        Case{
            "ToLet",
            "fn f() { let a = 1; a = 2; }",
            false,
            {Error("1:21", "cannot assign to let 'a'"),
             Note("1:21", "'let' variables are immutable"), Note("1:14", "let 'a' declared here")}},
        // The root of the accessors names the declaration.
        Case{
            "ToMemberOfLet",
            "fn f() { let a = vec2(1i); a.x = 2; }",
            false,
            {Error("1:30", "cannot assign to value expression of type 'i32'"),
             Note("1:28", "'let' variables are immutable"), Note("1:14", "let 'a' declared here")}},
        Case{"ToConst",
             "const c = 1;\nfn f() { c = 2; }",
             false,
             {Error("2:10", "cannot assign to const 'c'"),
              Note("2:10", "'const' variables are immutable"),
              Note("1:7", "const 'c' declared here")}},
        Case{
            "ToParameter",
            "fn f(p : i32) { p = 2; }",
            false,
            {Error("1:17", "cannot assign to parameter 'p'"),
             Note("1:17", "parameters are immutable"), Note("1:6", "parameter 'p' declared here")}},
        Case{"ToOverride",
             "override o : i32;\nfn f() { o = 2; }",
             false,
             {Error("2:10", "cannot assign to override 'o'"),
              Note("2:10", "'override' variables are immutable"),
              Note("1:10", "override 'o' declared here")}},
        Case{"TypeMismatch",
             "fn f() { var a : i32; a = 1u; }",
             false,
             {Error("1:25", "cannot assign 'u32' to 'i32'")}},
        Case{"ReadOnly",
             "@group(0) @binding(0) var<storage> s : i32;\nfn f() { s = 1; }",
             false,
             {Error("2:12", "cannot store into a read-only type 'ref<storage, i32, read>'")}},
        Case{"NotConstructible",
             "var<workgroup> a : atomic<i32>;\nvar<workgroup> b : atomic<i32>;\n"
             "fn f() { a = b; }",
             false,
             {Error("3:12", "storage type of assignment must be constructible")}},
        Case{"Valid",
             "fn f() { var a = vec2(1i); a.y = 3; a = vec2(4i); a += vec2(1i); }",
             true,
             {}},
        Case{"PhonyAbstract", "fn f() { _ = 1; }", true, {}},
        Case{"PhonySampler", "@group(0) @binding(0) var s : sampler;\nfn f() { _ = s; }", true, {}},
        Case{"PhonyPointer", "fn f() { var a = 1; _ = &a; }", true, {}},
        Case{"PhonyAtomic",
             "var<workgroup> a : atomic<i32>;\nfn f() { _ = a; }",
             false,
             {Error("2:14",
                    "cannot assign 'atomic<i32>' to '_'. '_' can only be assigned a "
                    "constructible, pointer, texture or sampler type")}}),
    CaseName);

// Immutable and non-integer operands are reported at the operand, such as column 23 for `x++`, but
// a read-only one is reported at the operator, 2:11. Unlike assignment, an immutable operand gets
// one note rather than two. The float cases come in a pair because the message starts with the
// kind of statement. A vector component such as `a.x` is accepted since it is itself an integer
// scalar.
INSTANTIATE_TEST_SUITE_P(
    IncrementDecrement,
    ValidatorStatementTest,
    testing::Values(
        Case{"Parameter",
             "fn f(p : i32) { p++; }",
             false,
             {Error("1:17", "cannot modify function parameter"),
              Note("1:6", "'p' is declared here:")}},
        Case{"Let",
             "fn f() { let a = 1; a--; }",
             false,
             {Error("1:21", "cannot modify 'let'"), Note("1:14", "'a' is declared here:")}},
        Case{"Override",
             "override o : i32;\nfn f() { o++; }",
             false,
             {Error("2:10", "cannot modify 'override'"), Note("1:10", "'o' is declared here:")}},
        Case{"Float",
             "fn f() { var x = 1.0; x++; }",
             false,
             {Error("1:23", "increment statement can only be applied to an integer scalar")}},
        Case{"FloatDecrement",
             "fn f() { var x = 1.0; x--; }",
             false,
             {Error("1:23", "decrement statement can only be applied to an integer scalar")}},
        Case{"ReadOnly",
             "@group(0) @binding(0) var<storage> s : i32;\nfn f() { s++; }",
             false,
             {Error("2:11", "cannot modify read-only type 'ref<storage, i32, read>'")}},
        Case{"Valid", "fn f() { var a = vec2(1u); a.x++; var i = 0; i--; }", true, {}}),
    CaseName);

/// @returns a function whose switch has `clauses` clauses, the last of them the default
std::string SwitchOfClauses(size_t clauses) {
    std::string wgsl = "fn f(x : i32) {\n  switch (x) {";
    // Adding 1 to i instead of subtracting 1 from clauses keeps an unsigned 0 from wrapping to a
    // huge bound. With clauses = 3 the loop writes case 0 and case 1, and the default makes the
    // third.
    for (size_t i = 0; i + 1 < clauses; i++) {
        // Using the loop index makes every selector distinct, so no duplicate error can get in the
        // way of the limit check.
        wgsl += " case " + std::to_string(i) + ": {}";
    }
    wgsl += " default: {}\n  }\n}";
    return wgsl;
}

TEST(ValidatorSwitchLimitTest, ClauseCount) {
    // Each clause has one selector and the default counts as one, so 16382 cases plus the default
    // sit exactly on the limit of 16383.
    auto at_limit = Validate(SwitchOfClauses(16383));
    EXPECT_TRUE(at_limit.valid);
    EXPECT_TRUE(at_limit.diagnostics.empty());

    // One clause more gives the smallest program past the limit, so the pair catches an off-by-one
    // in the comparison.
    auto over_limit = Validate(SwitchOfClauses(16384));
    EXPECT_FALSE(over_limit.valid);
    EXPECT_EQ(over_limit.diagnostics,
              (std::vector<Diag>{
                  Error("2:3", "switch statement has 16384 case selectors, max is 16383")}));
}

}  // namespace
}  // namespace vesk::resolver
