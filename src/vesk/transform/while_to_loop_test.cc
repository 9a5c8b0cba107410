#include "vesk/transform/while_to_loop.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/vectorize_matrix_conversions.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"

namespace vesk::transform {
namespace {

/// A case: a whole program and its written result ("<skipped>" for the empty optional).
struct Case {
    const char* name;
    const char* wgsl;
    const char* expected;
};

class WhileToLoopTest : public ::testing::TestWithParam<Case>, public test::TransformTestBase {};

class LoopTransformsFusedTest : public ::testing::Test, public test::TransformTestBase {};

TEST_P(WhileToLoopTest, Program) {
    EXPECT_EQ(RunTransform(WhileToLoop(), GetParam().wgsl), GetParam().expected);
}

// The edit form makes the transform's program node for node, and declines where it declines.
TEST_P(WhileToLoopTest, EditFormMakesTheSameProgram) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap outputs;
    const std::optional<Program> whole = WhileToLoop().Apply(&src, {}, outputs);
    const std::optional<Program> edited = WhileToLoop::AsCloned().Apply(&src, {}, outputs);
    ASSERT_EQ(edited.has_value(), whole.has_value());
    if (whole) {
        EXPECT_EQ(Str(*edited), Str(*whole));
        EXPECT_EQ(test::NodesOf(*edited), test::NodesOf(*whole));
    }
}

// Fused after the plain expansions of compound assignments, in the loops' bodies and around
// them, the loops make the program of the two steps one after another, node for node.
TEST_F(LoopTransformsFusedTest, AfterPlainExpansions) {
    Program src = Parse(R"(
fn helper(n : i32) -> i32 {
  var i = 0i;
  var total = 0i;
  while (i < n) {
    total += i;
    var j = 0i;
    while (j < i) { j++; total *= 2i; }
    i++;
  }
  return total;
}
@compute @workgroup_size(1) fn main() { var k = helper(3i); k -= 1i; while (k > 0i) { k--; } }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto steps = std::make_unique<Manager>();
    steps->Add<ExpandCompoundAssignment>();
    steps->Add<WhileToLoop>();
    const FusedSpan span(std::move(steps));
    EXPECT_EQ(
        span.FusedPaths(&src, {}),
        (std::vector<std::string>{
            "vesk::transform::ExpandPlainAssignments + vesk::transform::WhileToLoop::AsCloned"}));
    test::ScopedChainChecking off(false);
    DataMap fused_outputs, outputs;
    const std::optional<Program> fused = span.Apply(&src, {}, fused_outputs);
    const std::optional<Program> expected = span.Span().Apply(&src, {}, outputs);
    ASSERT_TRUE(fused && expected);
    ASSERT_TRUE(fused->IsValid()) << Errors(*fused);
    EXPECT_EQ(Str(*fused), Str(*expected));
    EXPECT_EQ(test::NodesOf(*fused), test::NodesOf(*expected));
    EXPECT_EQ(test::SymbolsOf(*fused), test::SymbolsOf(*expected));
}

// Fused after the vectorized matrix initializers, inside the loops' conditions and bodies and
// around them, and skipping VectorizeMatrixConversions, which declines, the loops make the
// program of the three steps one after another, node for node.
TEST_F(LoopTransformsFusedTest, AfterVectorizedMatrixInitializers) {
    Program src = Parse(R"(
fn helper(a : f32) -> f32 {
  var m = mat2x2<f32>(a, 1.0, 2.0, a);
  while (determinant(mat2x2<f32>(a, a, 0.5, m[1][1])) < 4.0) {
    m = m * mat2x2<f32>(a, 0.0, 0.0, a);
    while (m[0][0] > a) { m = mat2x2<f32>(0.0, m[0][1], m[1][0], 0.0); }
  }
  return m[0][0];
}
@compute @workgroup_size(1) fn main() { var k = helper(3.0); while (k > 0.0) { k = k - 1.0; } }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto steps = std::make_unique<Manager>();
    steps->Add<VectorizeScalarMatrixInitializers>();
    steps->Add<VectorizeMatrixConversions>();
    steps->Add<WhileToLoop>();
    const FusedSpan span(std::move(steps));
    EXPECT_EQ(span.FusedPaths(&src, {}),
              (std::vector<std::string>{"vesk::transform::VectorizeScalarMatrixInitializers::"
                                        "AsCloned + vesk::transform::WhileToLoop::AsCloned"}));
    test::ScopedChainChecking off(false);
    DataMap fused_outputs, outputs;
    const std::optional<Program> fused = span.Apply(&src, {}, fused_outputs);
    const std::optional<Program> expected = span.Span().Apply(&src, {}, outputs);
    ASSERT_TRUE(fused && expected);
    ASSERT_TRUE(fused->IsValid()) << Errors(*fused);
    EXPECT_EQ(Str(*fused), Str(*expected));
    EXPECT_EQ(test::NodesOf(*fused), test::NodesOf(*expected));
    EXPECT_EQ(test::SymbolsOf(*fused), test::SymbolsOf(*expected));
}

/// A program for the removal of phonies fused ahead of the loops, and the shared clones made
struct PhonyLoopCase {
    const char* name;
    const char* wgsl;
    std::vector<std::string> paths;
};

class PhoniesAndLoopsFusedTest : public ::testing::TestWithParam<PhonyLoopCase>,
                                 public test::TransformTestBase {};

// The removal of phonies, the vectorized matrix initializers and the loops share a clone where
// no phony removed lies right in a loop's body, whose statements the loop clones one by one;
// either way the span makes the text and the names of its steps one after another. (A statement
// of a kept call is made around the call's clone, where a clone of it makes its nodes first: the
// order of the nodes, which the steps after these read only within the clones of source
// expressions, differs.)
TEST_P(PhoniesAndLoopsFusedTest, MakesTheStepsProgram) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto steps = std::make_unique<Manager>();
    steps->Add<RemovePhonies>();
    steps->Add<VectorizeScalarMatrixInitializers>();
    steps->Add<VectorizeMatrixConversions>();
    steps->Add<WhileToLoop>();
    const FusedSpan span(std::move(steps));
    EXPECT_EQ(span.FusedPaths(&src, {}), GetParam().paths);
    test::ScopedChainChecking off(false);
    DataMap fused_outputs, outputs;
    const std::optional<Program> fused = span.Apply(&src, {}, fused_outputs);
    const std::optional<Program> expected = span.Span().Apply(&src, {}, outputs);
    ASSERT_TRUE(fused && expected);
    ASSERT_TRUE(fused->IsValid()) << Errors(*fused);
    EXPECT_EQ(Str(*fused), Str(*expected));
    EXPECT_EQ(test::SymbolsOf(*fused), test::SymbolsOf(*expected));
}

INSTANTIATE_TEST_SUITE_P(
    ,
    PhoniesAndLoopsFusedTest,
    ::testing::Values(
        PhonyLoopCase{"KeptCallsAndNestedRemovals",
                      R"(
var<private> n : i32;
fn f() -> i32 { n = n + 1; return n; }
@must_use fn g(m : mat2x2<f32>) -> f32 { return m[0][0]; }
fn h(c : bool, a : f32) {
  var vesk_phony = 1i;
  while (c) {
    _ = f();
    if (c) { _ = 3; _ = a; }
    _ = g(mat2x2<f32>(a, 1.0, 2.0, a)) + 1.0;
    while (n < 3) { _ = f() + 2; }
  }
}
)",
                      {"vesk::transform::RemovePhonies::AsCloned + "
                       "vesk::transform::VectorizeScalarMatrixInitializers::AsCloned + "
                       "vesk::transform::WhileToLoop::AsCloned"}},
        PhonyLoopCase{"RemovedRightInALoopBody",
                      R"(
fn f() -> i32 { return 1; }
fn h(c : bool, a : f32) {
  var m = mat2x2<f32>(a, 1.0, 2.0, a);
  while (c) { _ = f(); _ = 1 + 2; }
}
)",
                      {"vesk::transform::RemovePhonies::AsCloned + "
                       "vesk::transform::VectorizeScalarMatrixInitializers::AsCloned"}}),
    [](const ::testing::TestParamInfo<PhonyLoopCase>& info) { return info.param.name; });

INSTANTIATE_TEST_SUITE_P(
    WhileToLoop,
    WhileToLoopTest,
    ::testing::Values(Case{"Basic", "fn f() { var i = 0i; while (i < 4i) { i = i + 1i; } }",
                           R"(fn f() {
  var i = 0i;
  loop {
    if (!((i < 4i))) {
      break;
    }
    i = (i + 1i);
  }
}
)"},
                      Case{"NestedAndContinue",
                           "fn f() { var i = 0i; while (i < 4i) { i++; if (i == 2i) { continue; } "
                           "while (i > 9i) { break; } } }",
                           R"(fn f() {
  var i = 0i;
  loop {
    if (!((i < 4i))) {
      break;
    }
    i++;
    if ((i == 2i)) {
      continue;
    }
    loop {
      if (!((i > 9i))) {
        break;
      }
      break;
    }
  }
}
)"},
                      Case{"NoWhile", "fn f() { for (var i = 0i; i < 4i; i++) {} loop { break; } }",
                           "<skipped>"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

class ForLoopToLoopTest : public ::testing::TestWithParam<Case>, public test::TransformTestBase {};

TEST_P(ForLoopToLoopTest, Program) {
    EXPECT_EQ(RunTransform(ForLoopToLoop(), GetParam().wgsl), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ForLoopToLoop,
    ForLoopToLoopTest,
    ::testing::Values(
        Case{"Full", "fn f() { var s = 0i; for (var i = 0i; i < 4i; i++) { s = s + i; } }",
             R"(fn f() {
  var s = 0i;
  {
    var i = 0i;
    loop {
      if (!((i < 4i))) {
        break;
      }
      s = (s + i);

      continuing {
        i++;
      }
    }
  }
}
)"},
        Case{"Bare", "fn f() { for (;;) { break; } }",
             R"(fn f() {
  loop {
    break;
  }
}
)"},
        Case{"InitializerOnly", "fn f() { for (var i = 0i;;) { if (i > 2i) { break; } } }",
             R"(fn f() {
  {
    var i = 0i;
    loop {
      if ((i > 2i)) {
        break;
      }
    }
  }
}
)"},
        Case{"ConditionOnly", "fn f() { var i = 0i; for (; i < 2i;) { i++; } }",
             R"(fn f() {
  var i = 0i;
  loop {
    if (!((i < 2i))) {
      break;
    }
    i++;
  }
}
)"},
        Case{"InitializerNameIsScopedToTheBlock",
             "fn f() { for (var i = 0i; i < 2i; i++) {} for (var i = 5i; i < 6i; i++) {} }",
             R"(fn f() {
  {
    var i = 0i;
    loop {
      if (!((i < 2i))) {
        break;
      }

      continuing {
        i++;
      }
    }
  }
  {
    var i = 5i;
    loop {
      if (!((i < 6i))) {
        break;
      }

      continuing {
        i++;
      }
    }
  }
}
)"},
        // The body declares the name that the continuing statement uses: the body keeps a block
        // of its own, out of the continuing block's sight.
        Case{"BodyLetNamedLikeTheLoopVariable",
             "fn f() { for (var i = 0i; i < 4i; i++) { let i = i; } }",
             R"(fn f() {
  {
    var i = 0i;
    loop {
      if (!((i < 4i))) {
        break;
      }
      {
        let i = i;
      }

      continuing {
        i++;
      }
    }
  }
}
)"},
        Case{"BodyLetNamedLikeTheContinuingsFunction",
             "fn next(x : i32) -> i32 { return x + 1i; }\n"
             "fn f() { for (var i = 0i; i < 4i; i = next(i)) { let next = 2i; } }",
             R"(fn next(x : i32) -> i32 {
  return (x + 1i);
}

fn f() {
  {
    var i = 0i;
    loop {
      if (!((i < 4i))) {
        break;
      }
      {
        let next = 2i;
      }

      continuing {
        i = next(i);
      }
    }
  }
}
)"},
        // A declaration that the continuing statement does not use leaves the body as it is.
        Case{"BodyDeclaresOtherNames",
             "fn f() { var s = 0i; for (var i = 0i; i < 4i; i++) { let t = i; s += t; } }",
             R"(fn f() {
  var s = 0i;
  {
    var i = 0i;
    loop {
      if (!((i < 4i))) {
        break;
      }
      let t = i;
      s += t;

      continuing {
        i++;
      }
    }
  }
}
)"},
        Case{"NoFor", "fn f() { var i = 0i; while (i < 4i) { i++; } }", "<skipped>"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

class LoopTransformsChainTest : public ::testing::Test, public test::TransformTestBase {};

// Run alone, without a step that renames shadowing declarations first, the continuing statement
// still steps the loop's own variable when the body declares another of its name: the loop ends.
TEST_F(LoopTransformsChainTest, ContinuingStepsTheLoopsOwnVariable) {
    for (const char* body : {"var i = 10i; n += i;", "let i = 10i; n += i;"}) {
        SCOPED_TRACE(body);
        Program src =
            Parse(std::string("fn f() -> i32 { var n = 0i; for (var i = 0i; i < 4i; i++) { ") +
                  body + " } return n; }");
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        DataMap outputs;
        std::optional<Program> out = ForLoopToLoop().Apply(&src, DataMap{}, outputs);
        ASSERT_TRUE(out.has_value());
        ASSERT_TRUE(out->IsValid()) << Errors(*out);
        const ast::IncrementDecrementStatement* step = nullptr;
        const ast::Variable* loop_variable = nullptr;
        for (const ast::Node* node : out->ASTNodes().Objects()) {
            if (auto* inc = node->As<ast::IncrementDecrementStatement>()) {
                step = inc;
            }
            // The loop's own `i`, which starts at 0, where the body's starts at 10.
            auto* decl = node->As<ast::VariableDeclStatement>();
            auto* init =
                decl ? decl->variable->initializer->As<ast::IntLiteralExpression>() : nullptr;
            if (init != nullptr && init->value == 0 && decl->variable->name->symbol.Name() == "i") {
                loop_variable = decl->variable;
            }
        }
        ASSERT_NE(step, nullptr);
        ASSERT_NE(loop_variable, nullptr);
        auto* user = out->Sem().Get<sem::VariableUser>(step->lhs);
        ASSERT_NE(user, nullptr);
        EXPECT_EQ(user->Variable()->Declaration(), loop_variable) << Str(*out);
    }
}

TEST_F(LoopTransformsChainTest, WhileInForInWhile) {
    Manager manager;
    manager.Add<WhileToLoop>();
    manager.Add<ForLoopToLoop>();
    EXPECT_EQ(RunTransform(manager, R"(
fn f() {
  var i = 0i;
  while (i < 2i) {
    for (var j = 0i; j < 2i; j++) {
      while (i > 5i) { i--; }
    }
    i++;
  }
}
)"),
              R"(fn f() {
  var i = 0i;
  loop {
    if (!((i < 2i))) {
      break;
    }
    {
      var j = 0i;
      loop {
        if (!((j < 2i))) {
          break;
        }
        loop {
          if (!((i > 5i))) {
            break;
          }
          i--;
        }

        continuing {
          j++;
        }
      }
    }
    i++;
  }
}
)");
}

}  // namespace
}  // namespace vesk::transform
