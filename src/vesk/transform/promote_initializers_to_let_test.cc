#include "vesk/transform/promote_initializers_to_let.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// A case: a whole program and its written result ("<skipped>" for the empty optional).
struct Case {
    const char* name;
    const char* wgsl;
    const char* expected;
};

class PromoteInitializersToLetTest : public ::testing::TestWithParam<Case>,
                                     public test::TransformTestBase {};

TEST_P(PromoteInitializersToLetTest, Program) {
    EXPECT_EQ(RunTransform(PromoteInitializersToLet(), GetParam().wgsl), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PromoteInitializersToLet,
                         PromoteInitializersToLetTest,
                         ::testing::Values(Case{"ReturnedStructure",
                                                R"(struct S { a : i32, b : i32, }
fn f(x : i32) -> S { return S(x, 2); }
)",
                                                R"(struct S {
  a : i32,
  b : i32,
}

fn f(x : i32) -> S {
  let vesk_symbol : S = S(x, 2);
  return vesk_symbol;
}
)"},
                                           Case{"WholeInitializersAndVectorsStay",
                                                R"(struct S { a : i32, b : i32, }
const G = array<i32, 2>(1, 2);
fn g(v : vec2<i32>) -> i32 { return v.x; }
fn f(x : i32) -> i32 {
  let s = S(x, 2);
  var a = array<i32, 2>(x, x);
  return g(vec2<i32>(x, x)) + s.a + a[0];
}
)",
                                                "<skipped>"},
                                           Case{"NestedConstructorsArgumentsAndAssignments",
                                                R"(struct S { a : i32, b : i32, }
fn g(s : S) -> i32 { return s.a; }
fn f(x : i32) {
  var arr : array<S, 2>;
  arr = array<S, 2>(S(x, 1), S(2, x));
  let y = g(S(x, x)) + 1;
}
)",
                                                R"(struct S {
  a : i32,
  b : i32,
}

fn g(s : S) -> i32 {
  return s.a;
}

fn f(x : i32) {
  var arr : array<S, 2>;
  let vesk_symbol : S = S(x, 1);
  let vesk_symbol_1 : S = S(2, x);
  let vesk_symbol_2 : array<S, 2u> = array<S, 2>(vesk_symbol, vesk_symbol_1);
  arr = vesk_symbol_2;
  let vesk_symbol_3 : S = S(x, x);
  let y = (g(vesk_symbol_3) + 1);
}
)"},
                                           Case{"ConstantChainsAndConditions",
                                                R"(const A = array<i32, 3>(1, 2, 3);
fn f(i : i32, c : bool) -> i32 {
  var r = A[i];
  if (c) { } else if (array<bool, 1>(c)[0]) { r = 1; }
  return r;
}
)",
                                                R"(const A = array<i32, 3>(1, 2, 3);

fn f(i : i32, c : bool) -> i32 {
  let vesk_symbol : array<i32, 3u> = A;
  var r = vesk_symbol[i];
  if (c) {
  } else {
    let vesk_symbol_1 : array<bool, 1u> = array<bool, 1>(c);
    if (vesk_symbol_1[0]) {
      r = 1;
    }
  }
  return r;
}
)"},
                                           // The only constructor is abstract and at module
                                           // scope, reached through two constants.
                                           Case{"AbstractModuleConstantThroughConstants",
                                                R"(const A = array(1, 2, 3);
const B = A;
fn f(i : i32) -> i32 { return B[i]; }
)",
                                                R"(const A = array(1, 2, 3);

const B = A;

fn f(i : i32) -> i32 {
  let vesk_symbol : array<i32, 3u> = B;
  return vesk_symbol[i];
}
)"},
                                           // Struct-typed values that no constructor makes: a
                                           // parameter passed on and a member of a buffer.
                                           Case{"StructValuesWithoutConstructors",
                                                R"(struct S { a : i32, b : i32, }
@group(0) @binding(0) var<storage> buf : array<S, 2>;
fn g(s : S) -> i32 { return s.a; }
fn f(s : S) -> i32 { return g(s) + g(buf[1]); }
)",
                                                "<skipped>"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace vesk::transform
