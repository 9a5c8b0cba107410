/*
 * Checks SimplifyPointers by feeding it WGSL text and comparing the printed program with an exact
 * expected string. Generated names, added parentheses and line breaks are therefore all part of
 * what is checked. Most tests go through the fixture's Run(), which turns a declined transform
 * into a marker string, so skipping and rewriting are compared in the same way. The last test
 * builds a Manager instead, because it needs another transform to run first.
 */
#include "vesk/transform/simplify_pointers.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/unshadow.h"

namespace vesk::transform {
namespace {

class SimplifyPointersTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs SimplifyPointers alone on `wgsl` and returns the written result, which must resolve.
    std::string Run(const std::string& wgsl) {
        Program src = Parse(wgsl);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void;
        // an invalid source is reported and the run goes on.
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        DataMap in, out;
        auto result = SimplifyPointers().Apply(&src, in, out);
        // An empty result means the transform declined; the marker is not WGSL, so it cannot be
        // mistaken for a printed program.
        if (!result) {
            return "<skipped>";
        }
        EXPECT_TRUE(result->IsValid()) << Errors(*result);
        return Str(*result);
    }
};

TEST_F(SimplifyPointersTest, NoPointersIsSkipped) {
    EXPECT_EQ(Run("fn f() { var v : i32; let x = v + 1i; }"), "<skipped>");
}

// Pointers that need no folding leave nothing to do; a single `*&` or `&*` pair, with no
// pointer `let` anywhere, is still folded.
TEST_F(SimplifyPointersTest, DeclinesOnlyWhenNothingFolds) {
    struct Case {
        const char* wgsl;
        const char* expected;
    };
    // In the first two cases each `&` or `*` stands alone, so no pair forms. In the last, `&(*q)`
    // cancels to `q`, while the lone `*q` in `g` stays and is merely printed as `*(q)`.
    const Case cases[] = {
        {"fn g(q : ptr<function, i32>) -> i32 { return *q; }\n"
         "fn f() { var v : i32; let x = g(&v); }",
         "<skipped>"},
        {"var<private> a : array<i32, 4>;\n"
         "fn g(q : ptr<private, array<i32, 4>>) -> i32 { return (*q)[1]; }\n"
         "fn f() -> i32 { return g(&a); }",
         "<skipped>"},
        {"fn f() { var v : i32; let x = *(&v); }", "fn f() {\n  var v : i32;\n  let x = v;\n}\n"},
        {"fn g(q : ptr<function, i32>) -> i32 { return *q; }\n"
         "fn f(q : ptr<function, i32>) -> i32 { return g(&(*q)); }",
         "fn g(q : ptr<function, i32>) -> i32 {\n  return *(q);\n}\n\n"
         "fn f(q : ptr<function, i32>) -> i32 {\n  return g(q);\n}\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.wgsl), c.expected) << c.wgsl;
    }
}

TEST_F(SimplifyPointersTest, SavedIndexIsDeclaredWhereTheLetStood) {
    // Both stores must use the one saved index: repeating `a[i]` at each use would follow any
    // later change of `i`.
    EXPECT_EQ(
        Run("fn f() { var a : array<i32, 4>; var i : i32; let p = &a[i]; *p = 1i; *p = 2i; }"),
        R"(fn f() {
  var a : array<i32, 4>;
  var i : i32;
  let p_save = i;
  a[p_save] = 1i;
  a[p_save] = 2i;
}
)");
}

// The index reads through another pointer `let`: the saved value must not name the removed let.
TEST_F(SimplifyPointersTest, SavedIndexReadingThroughAPointerLetStaysValid) {
    // `pi` has no index of its own, so it leaves no saved `let`; `*pi` inside the index of `p`
    // becomes plain `idx`.
    EXPECT_EQ(Run("fn f() { var a : array<i32, 4>; var idx : i32; let pi = &idx; let p = &a[*pi]; "
                  "*p = 1i; }"),
              R"(fn f() {
  var a : array<i32, 4>;
  var idx : i32;
  let p_save = idx;
  a[p_save] = 1i;
}
)");
}

TEST_F(SimplifyPointersTest, OperatorChainsKeepTheirNetCount) {
    // Each `&` cancels one `*`. `*(&(*q))` has two `*` and one `&`, leaving `*(q)`; `&(*p)` with
    // `p` as `&v` has two `&` and one `*`, leaving `&(v)`.
    EXPECT_EQ(Run(R"(
fn g(q : ptr<function, i32>) -> i32 {
  let a = *(&(*q));
  return *q + a;
}
fn f() {
  var v : i32;
  let p = &v;
  *p = 1i;
  let x = *(&v) + g(&(*p)) + g(&(*(&v)));
}
)"),
              R"(fn g(q : ptr<function, i32>) -> i32 {
  let a = *(q);
  return (*(q) + a);
}

fn f() {
  var v : i32;
  v = 1i;
  let x = ((v + g(&(v))) + g(&(v)));
}
)");
}

TEST_F(SimplifyPointersTest, LiteralIndicesAreNotSavedAndNestedIndicesAreSavedInOrder) {
    // Indices are saved left to right, `i` before `j`. The assignment `i = 1i` between the two
    // copies must not move the second one to another element, which `p_save` ensures.
    EXPECT_EQ(Run(R"(
struct S { arr : array<i32, 4> }
fn f() {
  var m : array<S, 2>;
  var i : i32;
  var j : i32;
  let p = &m[i].arr[j];
  let q = &m[1].arr[2];
  *p = *q;
  i = 1i;
  *p = *q;
}
)"),
              R"(struct S {
  arr : array<i32, 4>,
}

fn f() {
  var m : array<S, 2>;
  var i : i32;
  var j : i32;
  let p_save = i;
  let p_save_1 = j;
  m[p_save].arr[p_save_1] = m[1].arr[2];
  i = 1i;
  m[p_save].arr[p_save_1] = m[1].arr[2];
}
)");
}

TEST_F(SimplifyPointersTest, PointerLetThroughAnotherPointerLet) {
    // `*p` expands to `a[p_save]`, reusing the index already saved for `p`; only `k` is new and is
    // saved under the name of `q`.
    EXPECT_EQ(Run(R"(
fn f() {
  var a : array<array<i32, 4>, 4>;
  var i : i32;
  var k : i32;
  let p = &a[i];
  let q = &(*p)[k];
  *q = 1i;
}
)"),
              R"(fn f() {
  var a : array<array<i32, 4>, 4>;
  var i : i32;
  var k : i32;
  let p_save = i;
  let q_save = k;
  a[p_save][q_save] = 1i;
}
)");
}

TEST_F(SimplifyPointersTest, ForLoopInitializerAndNamesAcrossFunctions) {
    // The saved index moves out in front of the loop and leaves the initializer empty. `i` starts
    // at zero, so all four iterations write `a[0]`, even as `i++` runs. Saved names are unique
    // across the program, hence `p_save_1` in `g`.
    EXPECT_EQ(Run(R"(
fn f() {
  var a : array<i32, 4>;
  var i : i32;
  for (let p = &a[i]; i < 4i; i++) {
    *p = i;
  }
}
fn g() {
  var b : array<i32, 4>;
  var j : i32;
  let p = &b[j];
  *p = 0i;
}
)"),
              R"(fn f() {
  var a : array<i32, 4>;
  var i : i32;
  let p_save = i;
  for(; (i < 4i); i++) {
    a[p_save] = i;
  }
}

fn g() {
  var b : array<i32, 4>;
  var j : i32;
  let p_save_1 = j;
  b[p_save_1] = 0i;
}
)");
}

// Unshadow runs first in every chain that holds SimplifyPointers.
TEST_F(SimplifyPointersTest, AfterUnshadowInAManager) {
    // The inner `a` hides the array that `p` points into, so writing `a[p_save]` for `*p` there
    // would name the wrong variable unless the inner one is renamed first.
    Program src = Parse(R"(
fn f() {
  var a : array<i32, 4>;
  var i : i32;
  let p = &a[i];
  {
    var a : array<i32, 4>;
    *p = a[0];
  }
}
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    Manager manager;
    manager.Add<Unshadow>();
    manager.Add<SimplifyPointers>();
    DataMap in, out;
    auto result = manager.Apply(&src, in, out);
    // Fatal, because the lines below dereference the optional.
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->IsValid()) << Errors(*result);
    EXPECT_EQ(Str(*result), R"(fn f() {
  var a : array<i32, 4>;
  var i : i32;
  let p_save = i;
  {
    var a_1 : array<i32, 4>;
    a[p_save] = a_1[0];
  }
}
)");
}

}  // namespace
}  // namespace vesk::transform
