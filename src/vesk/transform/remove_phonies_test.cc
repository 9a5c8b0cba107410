/*
 * Runs two tests on each program of one table. The first compares the transform's printed output
 * with the expected text; the second checks when the edit form is offered and that it builds the
 * same program as the transform itself. The expected text serves both, since the second test reads
 * from it whether an edit form is due.
 */
#include "vesk/transform/remove_phonies.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// A case: a whole program and its written result ("<skipped>" for the empty optional).
struct Case {
    const char* name;
    const char* wgsl;
    // The name "phony_sink" anywhere in this text tells the second test that no edit form is due,
    // so a case that only declares a function of that name, with no generated sink, would fail
    // there.
    const char* expected;
};

class RemovePhoniesTest : public ::testing::TestWithParam<Case>, public test::TransformTestBase {};

TEST_P(RemovePhoniesTest, Program) {
    EXPECT_EQ(RunTransform(RemovePhonies(), GetParam().wgsl), GetParam().expected);
}

// The edit form is given where the transform has work and calls no sink, and there makes the
// transform's program node for node.
TEST_P(RemovePhoniesTest, EditFormMakesTheSameProgram) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // A named object, because the pointers put into forms refer to an edit form that this
    // transform owns; a temporary would leave them dangling.
    const RemovePhonies step;
    std::vector<const EditTransform*> forms;
    const bool fits = RemovePhonies::FitsAsCloned(&src);
    const std::string expected = GetParam().expected;
    // NoCallsAtAll expects a changed program without a sink, so the form must fit;
    // CallsSinkAndMustUse prints "phony_sink" and NothingToDo is "<skipped>", so there it must
    // not.
    EXPECT_EQ(fits, expected != "<skipped>" && expected.find("phony_sink") == std::string::npos);
    EXPECT_EQ(step.EditForms(&src, {}, forms), fits);
    EXPECT_EQ(forms.size(), fits ? 1u : 0u);
    // Without a fit, forms is empty and forms[0] below would be out of range.
    if (!fits) {
        return;
    }
    DataMap outputs;
    const std::optional<Program> whole = step.Apply(&src, {}, outputs);
    const std::optional<Program> edited = forms[0]->Apply(&src, {}, outputs);
    // An assertion that ends the test, since the comparisons below dereference both results.
    ASSERT_TRUE(whole && edited);
    // Equal text alone could hide a difference in nodes or symbols, so those are compared as well.
    EXPECT_EQ(Str(*edited), Str(*whole));
    EXPECT_EQ(test::NodesOf(*edited), test::NodesOf(*whole));
    EXPECT_EQ(test::SymbolsOf(*edited), test::SymbolsOf(*whole));
}

// In SinksSharedByTypeListAndNamesTaken, the conversions are looked through, so the first phony
// keeps f() and g() and needs a sink for (i32, f32). That becomes phony_sink_1, as the source
// already has a phony_sink. The second and fourth phonies both keep two i32 calls and share
// phony_sink_2, while (f32, i32) gets its own sink because the order of types counts.
INSTANTIATE_TEST_SUITE_P(
    RemovePhonies,
    RemovePhoniesTest,
    ::testing::Values(Case{"CallsSinkAndMustUse",
                           R"(fn f() -> i32 { return 1; }
@must_use fn mu() -> i32 { return 2; }
fn h() { _ = f() + f(); _ = f(); _ = mu(); _ = 1 + 2; }
)",
                           R"(fn f() -> i32 {
  return 1;
}

@must_use
fn mu() -> i32 {
  return 2;
}

fn phony_sink(p0 : i32, p1 : i32) {
}

fn h() {
  phony_sink(f(), f());
  f();
  let vesk_phony = mu();
}
)"},
                      Case{"NoCallsAtAll",
                           "fn h(a : i32) { var v = 1; _ = a * 2 + v; _ = &v; _ = vec2<f32>(1, 2); "
                           "_ = max(1, 2); }",
                           R"(fn h(a : i32) {
  var v = 1;
}
)"},
                      Case{"SinksSharedByTypeListAndNamesTaken",
                           R"(fn f() -> i32 { return 1; }
fn g() -> f32 { return 1.0; }
fn phony_sink() {}
fn h() {
  let vesk_phony = 1;
  _ = vec2<f32>(f32(f()), g());
  _ = f() - f();
  _ = i32(g()) + f();
  _ = max(f(), f()) + f();
}
@must_use fn mu() -> i32 { return 2; }
fn k() { _ = mu(); _ = mu(); }
)",
                           R"(fn f() -> i32 {
  return 1;
}

fn g() -> f32 {
  return 1.0;
}

fn phony_sink() {
}

fn phony_sink_1(p0 : i32, p1 : f32) {
}

fn phony_sink_2(p0 : i32, p1 : i32) {
}

fn phony_sink_3(p0 : f32, p1 : i32) {
}

fn h() {
  let vesk_phony = 1;
  phony_sink_1(f(), g());
  phony_sink_2(f(), f());
  phony_sink_3(g(), f());
  phony_sink_2(max(f(), f()), f());
}

@must_use
fn mu() -> i32 {
  return 2;
}

fn k() {
  let vesk_phony_1 = mu();
  let vesk_phony_2 = mu();
}
)"},
                      Case{"MustUseBuiltinAroundTheCallSurvivesWhole",
                           R"(fn f() -> f32 { return 1.0; }
fn h(x : f32) { _ = sin(x); _ = sin(f()); _ = sin(1.0); }
)",
                           R"(fn f() -> f32 {
  return 1.0;
}

fn h(x : f32) {
  let vesk_phony = sin(f());
}
)"},
                      Case{"PhoniesInNestedStatementsAndLoops",
                           R"(fn f() -> i32 { return 1; }
fn h(c : bool) {
  if (c) { _ = f() + f(); } else { _ = 3; }
  for (var i = 0; i < 2; i++) { _ = f(); }
  loop { _ = c; continuing { _ = f(); break if c; } }
}
)",
                           R"(fn f() -> i32 {
  return 1;
}

fn phony_sink(p0 : i32, p1 : i32) {
}

fn h(c : bool) {
  if (c) {
    phony_sink(f(), f());
  } else {
  }
  for(var i = 0; (i < 2); i++) {
    f();
  }
  loop {

    continuing {
      f();
      break if c;
    }
  }
}
)"},
                      Case{"NothingToDo", "fn f() -> i32 { let x = 1; return x; }", "<skipped>"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
