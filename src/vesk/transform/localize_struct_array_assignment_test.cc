/*
 * Runs the transform over small WGSL programs and compares each outcome with text written out in
 * full. A table of cases at the end feeds one parameterized test body, so a new situation needs
 * only a new entry. The cases cover plain rewrites through a variable or a pointer parameter,
 * operands with side effects that must be evaluated ahead of the copy, member arrays that are
 * merely read inside an index, and programs that must stay untouched.
 */
#include "vesk/transform/localize_struct_array_assignment.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// A case: a whole program and its written result ("<skipped>" for the empty optional).
struct Case {
    // Becomes the last part of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Entries are filled by position and all three fields share one type, so swapping this text
    // with the expected one would still compile.
    const char* wgsl;
    // Compared as a whole, so layout, added parentheses and symbol numbers all count. Creating the
    // `let`s and `var`s in another order changes the numbers and fails the case even if the
    // program means the same.
    const char* expected;
};

// Holds no state of its own, and gtest builds a new fixture for each case, so cases cannot
// influence one another through it.
class LocalizeStructArrayAssignmentTest : public ::testing::TestWithParam<Case>,
                                          public test::TransformTestBase {};

TEST_P(LocalizeStructArrayAssignmentTest, Program) {
    // A newly constructed transform serves each case. A mismatch is recorded without aborting.
    EXPECT_EQ(RunTransform(LocalizeStructArrayAssignment(), GetParam().wgsl), GetParam().expected);
}

// Generated symbols are numbered across the whole program. In the nested case, `s.a[i].b[f()] = 3`
// first stores `i` and `f()` in `vesk_symbol` and `vesk_symbol_1`, because `f()` writes to `s`;
// the constant 3 stays in place. The pointer and copy of `s.a` take 2 and 3, those of `b` take 4
// and 5, and the write-back runs 5 then 3, since `b` lies inside the copy of `s.a`. The second
// assignment goes on from 6 and copies `s.a` despite its constant index 1, as `.b[i]` makes the
// whole assignment qualify.
INSTANTIATE_TEST_SUITE_P(
    LocalizeStructArrayAssignment,
    LocalizeStructArrayAssignmentTest,
    ::testing::Values(Case{"FunctionVariable",
                           R"(struct S { a : array<i32, 4>, }
fn f(i : i32, v : i32) { var s : S; s.a[i] = v; }
)",
                           R"(struct S {
  a : array<i32, 4>,
}

fn f(i : i32, v : i32) {
  var s : S;
  {
    let vesk_symbol = &(s.a);
    var vesk_symbol_1 = *(vesk_symbol);
    vesk_symbol_1[i] = v;
    *(vesk_symbol) = vesk_symbol_1;
  }
}
)"},
                      Case{"SideEffectingRightHandSideIsEvaluatedBeforeTheCopy",
                           R"(struct S { a : array<i32, 4>, }
var<private> s : S;
fn f() -> i32 { s.a[0] = 5; return 1; }
fn g(i : i32) { s.a[i] = f(); }
)",
                           R"(struct S {
  a : array<i32, 4>,
}

var<private> s : S;

fn f() -> i32 {
  s.a[0] = 5;
  return 1;
}

fn g(i : i32) {
  {
    let vesk_symbol = i;
    let vesk_symbol_1 = f();
    let vesk_symbol_2 = &(s.a);
    var vesk_symbol_3 = *(vesk_symbol_2);
    vesk_symbol_3[vesk_symbol] = vesk_symbol_1;
    *(vesk_symbol_2) = vesk_symbol_3;
  }
}
)"},
                      Case{"SideEffectingIndexNestedArraysAndConstantRightHandSide",
                           R"(struct T { b : array<i32, 2>, }
struct S { a : array<T, 2>, }
var<private> s : S;
fn f() -> i32 { s.a[0].b[0] = 5; return 1; }
fn g(i : i32) { s.a[i].b[f()] = 3; s.a[1].b[i] = 4; }
)",
                           R"(struct T {
  b : array<i32, 2>,
}

struct S {
  a : array<T, 2>,
}

var<private> s : S;

fn f() -> i32 {
  s.a[0].b[0] = 5;
  return 1;
}

fn g(i : i32) {
  {
    let vesk_symbol = i;
    let vesk_symbol_1 = f();
    let vesk_symbol_2 = &(s.a);
    var vesk_symbol_3 = *(vesk_symbol_2);
    let vesk_symbol_4 = &(vesk_symbol_3[vesk_symbol].b);
    var vesk_symbol_5 = *(vesk_symbol_4);
    vesk_symbol_5[vesk_symbol_1] = 3;
    *(vesk_symbol_4) = vesk_symbol_5;
    *(vesk_symbol_2) = vesk_symbol_3;
  }
  {
    let vesk_symbol_6 = &(s.a);
    var vesk_symbol_7 = *(vesk_symbol_6);
    let vesk_symbol_8 = &(vesk_symbol_7[1].b);
    var vesk_symbol_9 = *(vesk_symbol_8);
    vesk_symbol_9[i] = 4;
    *(vesk_symbol_8) = vesk_symbol_9;
    *(vesk_symbol_6) = vesk_symbol_7;
  }
}
)"},
                      Case{"PointerParameterToFunctionStructure",
                           R"(struct S { a : array<i32, 4>, }
fn f(p : ptr<function, S>, i : i32) { (*p).a[i] = 1; }
)",
                           R"(struct S {
  a : array<i32, 4>,
}

fn f(p : ptr<function, S>, i : i32) {
  {
    let vesk_symbol = &((*(p)).a);
    var vesk_symbol_1 = *(vesk_symbol);
    vesk_symbol_1[i] = 1;
    *(vesk_symbol) = vesk_symbol_1;
  }
}
)"},
                      Case{"IndexExpressionAndRightHandSideAreNotLocalized",
                           R"(struct S { a : array<i32, 4>, }
fn f(i : i32) { var s : S; var t : S; s.a[t.a[i]] = t.a[i]; }
)",
                           R"(struct S {
  a : array<i32, 4>,
}

fn f(i : i32) {
  var s : S;
  var t : S;
  {
    let vesk_symbol = &(s.a);
    var vesk_symbol_1 = *(vesk_symbol);
    vesk_symbol_1[t.a[i]] = t.a[i];
    *(vesk_symbol) = vesk_symbol_1;
  }
}
)"},
                      Case{"OtherMemoryConstantIndicesAndPlainArraysAreLeftAlone",
                           R"(struct S { a : array<i32, 4>, }
@group(0) @binding(0) var<storage, read_write> st : S;
var<workgroup> w : S;
fn f(i : i32) {
  var s : S;
  var arr : array<i32, 4>;
  st.a[i] = 1;
  w.a[i] = 2;
  s.a[1] = 3;
  arr[i] = 4;
  let x = s.a[i];
}
)",
                           "<skipped>"},
                      // A member array read with a run-time index inside the index of a store
                      // into a local: it only gives a value, so it is neither localized nor
                      // written back (a buffer that is read-only could not take the store).
                      Case{"MemberArrayReadInsideAnIndexAloneDoesNotQualify",
                           R"(struct U { u : array<vec4<i32>, 1>, }
struct S { m : mat3x3<f32>, v : vec3<f32>, }
@group(0) @binding(0) var<uniform> ub : U;
@group(0) @binding(1) var<storage, read> sb : U;
fn f(i : u32, q : ptr<function, S>) {
  (*q).m[0u][clamp(ub.u[i % 1u].x, 0i, 2i)] = 1.0f;
  (*q).v[clamp(sb.u[i].y, 0i, 2i)] = 2.0f;
}
)",
                           "<skipped>"},
                      Case{"MemberArrayReadInsideAnOuterIndexIsNotLocalized",
                           R"(struct U { u : array<vec4<i32>, 1>, }
struct S { a : array<vec4<f32>, 2>, }
@group(0) @binding(0) var<uniform> ub : U;
fn f(i : u32, q : ptr<function, S>) { (*q).a[i][clamp(ub.u[i].x, 0i, 3i)] = 1.0f; }
)",
                           R"(struct U {
  u : array<vec4<i32>, 1>,
}

struct S {
  a : array<vec4<f32>, 2>,
}

@group(0) @binding(0) var<uniform> ub : U;

fn f(i : u32, q : ptr<function, S>) {
  {
    let vesk_symbol = &((*(q)).a);
    var vesk_symbol_1 = *(vesk_symbol);
    vesk_symbol_1[i][clamp(ub.u[i].x, 0i, 3i)] = 1.0f;
    *(vesk_symbol) = vesk_symbol_1;
  }
}
)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
