/*
 * Checks by exact printed text how compound assignments, increments and decrements are expanded.
 * Each Case of the table supplies a function body that is wrapped behind the shared prelude and
 * run twice: through ExpandCompoundAssignment itself, and through the edit form
 * ExpandPlainAssignments, which must either print the same text or decline. A separate fixture
 * covers a program with nothing to expand.
 */
#include "vesk/transform/expand_compound_assignment.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// A case: statements of the body of `k` (after the shared declarations) and the written body.
struct Case {
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters, digits or underscores.
    const char* name;
    const char* body;
    // Holds for the full transform in every case, and for the edit form as well where plain is
    // set.
    const char* expected;
    /// Whether ExpandCompoundAssignment::ExpandsPlainly() holds
    bool plain = false;
};

/// Declarations shared by the cases; f has a side effect.
constexpr const char* kPrelude = R"(var<private> P : i32;

struct S {
  x : f32,
  v : vec4<f32>,
}

fn f() -> i32 {
  P = (P + 1i);
  return P;
}

)";

class ExpandCompoundAssignmentTest : public ::testing::TestWithParam<Case>,
                                     public test::TransformTestBase {};

TEST_P(ExpandCompoundAssignmentTest, Body) {
    const Case& c = GetParam();
    // The prelude is expected back unchanged, so it must stay in the printer's own layout and hold
    // no compound assignment: `P += 1i` in f would be expanded in every case.
    EXPECT_EQ(RunTransform(ExpandCompoundAssignment(),
                           std::string(kPrelude) + "fn k() {\n" + c.body + "}\n"),
              std::string(kPrelude) + "fn k() {\n" + c.expected + "}\n");
}

// Where every target is plain, the edit form makes the same body; elsewhere it declines, and
// ExpandCompoundAssignment runs itself.
TEST_P(ExpandCompoundAssignmentTest, PlainFormMakesTheSameBody) {
    const Case& c = GetParam();
    const std::string src = std::string(kPrelude) + "fn k() {\n" + c.body + "}\n";
    Program program = Parse(src);
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    // The answer covers the program as a whole: in IntegerDivisionIsNotPlain, `a += 1i` alone
    // would be plain, but the integer `a /= 2i` makes the result false.
    EXPECT_EQ(ExpandCompoundAssignment::ExpandsPlainly(&program), c.plain);
    std::vector<const EditTransform*> forms;
    EXPECT_EQ(ExpandCompoundAssignment().EditForms(&program, {}, forms), c.plain);
    // The form is run even where EditForms() does not offer it, to show that its Edit() declines
    // by itself and leaves no partly expanded program.
    EXPECT_EQ(RunTransform(ExpandPlainAssignments(), src),
              c.plain ? std::string(kPrelude) + "fn k() {\n" + c.expected + "}\n"
                      : std::string("<skipped>"));
}

// Captures take names in the order pointer, then index: `v[i] += 1.0` gives vesk_symbol for `&(v)`
// and vesk_symbol_1 for `i`, and each moves up by one when the user already has a vesk_symbol. A
// case can be written without any `let` and still not be plain, since `%`, `<<` and integer `/`
// are refused by operator, not by target. A `for` whose continuing statement needs a capture
// becomes a `loop`, whose continuing block has room for the `let`; `i++` needs none and keeps its
// `for`.
INSTANTIATE_TEST_SUITE_P(
    ExpandCompoundAssignment,
    ExpandCompoundAssignmentTest,
    ::testing::Values(
        Case{"VectorElementCapturesPointerAndIndex",
             "  var v : vec4<f32>;\n  var i = 1i;\n  v[i] += 1.0;\n",
             "  var v : vec4<f32>;\n  var i = 1i;\n  let vesk_symbol = &(v);\n"
             "  let vesk_symbol_1 = i;\n"
             "  (*(vesk_symbol))[vesk_symbol_1] = ((*(vesk_symbol))[vesk_symbol_1] + 1.0);\n"},
        Case{"IncrementAndDecrement", "  var i = 1i;\n  i++;\n  i--;\n",
             "  var i = 1i;\n  i = (i + 1);\n  i = (i - 1);\n", true},
        Case{"FloatDivisionAndBitwiseOperatorsArePlain",
             "  var a = 1u;\n  var s : S;\n  var v : vec4<f32>;\n  s.x /= f32(f());\n"
             "  v /= 2.0;\n  a ^= 3u;\n  a &= 1u;\n",
             "  var a = 1u;\n  var s : S;\n  var v : vec4<f32>;\n  s.x = (s.x / f32(f()));\n"
             "  v = (v / 2.0);\n  a = (a ^ 3u);\n  a = (a & 1u);\n",
             true},
        Case{"IntegerDivisionIsNotPlain", "  var a = 8i;\n  a += 1i;\n  a /= 2i;\n",
             "  var a = 8i;\n  a = (a + 1i);\n  a = (a / 2i);\n"},
        Case{"FloatModuloIsNotPlain", "  var x = 8.0;\n  x %= 3.0;\n",
             "  var x = 8.0;\n  x = (x % 3.0);\n"},
        Case{"PlainTargetsNeedNoDeclaration",
             "  var a = 1i;\n  var s : S;\n  var v : vec4<f32>;\n  a += 2i;\n"
             "  s.x *= f32(f());\n  v.y -= 1.0;\n  a <<= 1u;\n",
             "  var a = 1i;\n  var s : S;\n  var v : vec4<f32>;\n  a = (a + 2i);\n"
             "  s.x = (s.x * f32(f()));\n  v.y = (v.y - 1.0);\n  a = (a << 1u);\n"},
        Case{"ComponentOfArrayElementRunsTheIndexOnce",
             "  var a : array<vec4<f32>, 4>;\n  a[f()].y -= 1.0;\n",
             "  var a : array<vec4<f32>, 4>;\n  let vesk_symbol = &(a[f()]);\n"
             "  (*(vesk_symbol)).y = ((*(vesk_symbol)).y - 1.0);\n"},
        Case{"ArrayElementThroughPointer", "  var a : array<u32, 4>;\n  a[f()] |= 1u;\n",
             "  var a : array<u32, 4>;\n  let vesk_symbol = &(a[f()]);\n"
             "  *(vesk_symbol) = (*(vesk_symbol) | 1u);\n"},
        Case{"ThroughAPointer", "  var a = 1i;\n  let p = &(a);\n  *(p) += 1i;\n",
             "  var a = 1i;\n  let p = &(a);\n  let vesk_symbol = &(*(p));\n"
             "  *(vesk_symbol) = (*(vesk_symbol) + 1i);\n"},
        Case{"MemberOfStructureElementVector",
             "  var s : array<S, 2>;\n  var i = 1i;\n  s[i].v[i] /= 2.0;\n",
             "  var s : array<S, 2>;\n  var i = 1i;\n  let vesk_symbol = &(s[i].v);\n"
             "  let vesk_symbol_1 = i;\n"
             "  (*(vesk_symbol))[vesk_symbol_1] = ((*(vesk_symbol))[vesk_symbol_1] / 2.0);\n"},
        Case{"ForLoopContinuingGetsALoop",
             "  var a : array<i32, 4>;\n  for(var i = 0i; (i < 4i); a[f()] += 1i) {\n  }\n",
             "  var a : array<i32, 4>;\n  {\n    var i = 0i;\n    loop {\n"
             "      if (!((i < 4i))) {\n        break;\n      }\n      {\n      }\n\n"
             "      continuing {\n        let vesk_symbol = &(a[f()]);\n"
             "        *(vesk_symbol) = (*(vesk_symbol) + 1i);\n      }\n    }\n  }\n"},
        Case{"ForLoopIncrementStaysAFor", "  for(var i = 0i; (i < 4i); i++) {\n  }\n",
             "  for(var i = 0i; (i < 4i); i = (i + 1)) {\n  }\n", true},
        Case{"UserNameVeskSymbol",
             "  var vesk_symbol : vec4<f32>;\n  var i = 1i;\n  vesk_symbol[i] += 1.0;\n",
             "  var vesk_symbol : vec4<f32>;\n  var i = 1i;\n"
             "  let vesk_symbol_1 = &(vesk_symbol);\n  let vesk_symbol_2 = i;\n"
             "  (*(vesk_symbol_1))[vesk_symbol_2] = ((*(vesk_symbol_1))[vesk_symbol_2] + "
             "1.0);\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

class ExpandCompoundAssignmentSkipTest : public ::testing::Test, public test::TransformTestBase {};

TEST_F(ExpandCompoundAssignmentSkipTest, NothingToExpand) {
    // The sums here are ordinary assignments, also in the loop's continuing part, so no update is
    // found, HasWork() gives kNone and Apply() returns before it makes a builder.
    EXPECT_EQ(RunTransform(ExpandCompoundAssignment(),
                           "fn k() { var a = 1i; a = a + 1i; for (var i = 0i; i < 2i; i = i + "
                           "1i) {} }"),
              "<skipped>");
}

}  // namespace
}  // namespace vesk::transform
