#include "vesk/transform/std140.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/let.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/var.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/test_support.h"
#include "vesk/type/array.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

/// One transform case: WGSL in, the exact WGSL out (after a leading line break)
struct Case {
    const char* name;
    std::string src;
    std::string expect;
};

std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

struct ChainCase;
std::ostream& operator<<(std::ostream& out, const ChainCase& c);

class Std140Test : public ::testing::TestWithParam<Case>, public test::TransformTestBase {};

TEST_P(Std140Test, Writes) {
    const Case& c = GetParam();
    EXPECT_EQ("\n" + RunTransform(Std140(), c.src), c.expect);
    EXPECT_TRUE(ices.Take().empty());
}

const Case kCases[] = {
    {"ForkSplitsMember", R"(
struct S { a : f32, m : mat2x2<f32> }
@group(0) @binding(0) var<uniform> u : S;
fn f() -> f32 { return u.a; }
)",
     R"(
struct S {
  a : f32,
  m : mat2x2<f32>,
}

struct S_std140 {
  a : f32,
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn f() -> f32 {
  return u.a;
}
)"},
    {"ColumnNamesAvoidMembers", R"(
struct S { m : mat2x2<f32>, m_0 : f32 }
@group(0) @binding(0) var<uniform> u : S;
fn f() -> f32 { return u.m_0 + u.m[1].y; }
)",
     R"(
struct S {
  m : mat2x2<f32>,
  m_0 : f32,
}

struct S_std140 {
  m__0 : vec2<f32>,
  m__1 : vec2<f32>,
  m_0 : f32,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn f() -> f32 {
  return (u.m_0 + u.m__1[1u]);
}
)"},
    {"ColumnNamesAvoidEarlierColumns", R"(
struct S { m : mat2x2<f32>, m_1 : f32, m_ : mat2x2<f32> }
@group(0) @binding(0) var<uniform> u : S;
fn f() -> mat2x2<f32> { return u.m_; }
)",
     R"(
fn load_u_m_() -> mat2x2<f32> {
  let s = &(u);
  return mat2x2<f32>((*(s)).m___0, (*(s)).m___1);
}

struct S {
  m : mat2x2<f32>,
  m_1 : f32,
  m_ : mat2x2<f32>,
}

struct S_std140 {
  m__0 : vec2<f32>,
  m__1 : vec2<f32>,
  m_1 : f32,
  m___0 : vec2<f32>,
  m___1 : vec2<f32>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn f() -> mat2x2<f32> {
  return load_u_m_();
}
)"},
    {"AlignAndSize", R"(
struct S { a : f32, @align(32) m : mat2x2<f32>, @size(32) n : mat2x2<f32>, b : f32 }
@group(0) @binding(0) var<uniform> u : S;
fn f() -> f32 { return u.b; }
)",
     R"(
struct S {
  a : f32,
  @align(32)
  m : mat2x2<f32>,
  @size(32)
  n : mat2x2<f32>,
  b : f32,
}

struct S_std140 {
  a : f32,
  @align(32i)
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
  n_0 : vec2<f32>,
  @size(24)
  n_1 : vec2<f32>,
  b : f32,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn f() -> f32 {
  return u.b;
}
)"},
    {"MatrixArray", R"(
@group(0) @binding(0) var<uniform> v : array<mat2x2<f32>, 4>;
fn f(i : i32, j : i32) -> f32 {
  let a = v[i];
  let b = v[i][j];
  let c = v[2][1];
  return a[0].x + b.y + c.x;
}
)",
     R"(
struct mat2x2_f32 {
  col0 : vec2<f32>,
  col1 : vec2<f32>,
}

fn conv_mat2x2_f32(val : mat2x2_f32) -> mat2x2<f32> {
  return mat2x2<f32>(val.col0, val.col1);
}

fn load_v_p0_p1(p0 : u32, p1 : u32) -> vec2<f32> {
  switch(p1) {
    case 0u: {
      return v[p0].col0;
    }
    case 1u: {
      return v[p0].col1;
    }
    default: {
      return vec2<f32>();
    }
  }
}

@group(0) @binding(0) var<uniform> v : array<mat2x2_f32, 4u>;

fn f(i : i32, j : i32) -> f32 {
  let a = conv_mat2x2_f32(v[i]);
  let b = load_v_p0_p1(u32(i), u32(j));
  let c = v[2u].col1;
  return ((a[0].x + b.y) + c.x);
}
)"},
    {"LoadFunctions", R"(
struct S { m : mat2x2<f32> }
struct U { a : array<S, 4> }
@group(0) @binding(0) var<uniform> u : U;
fn f(i : i32, j : i32) -> f32 {
  let a = u.a[i].m[j];
  let b = u.a[2].m[1];
  let c = u.a[i].m;
  let x = u.a[i];
  let d = u.a[j].m[i].y;
  return a.x + b.x + c[0].x + x.m[0].x + d;
}
)",
     R"(
fn load_u_a_p0_m_p1(p0 : u32, p1 : u32) -> vec2<f32> {
  switch(p1) {
    case 0u: {
      return u.a[p0].m_0;
    }
    case 1u: {
      return u.a[p0].m_1;
    }
    default: {
      return vec2<f32>();
    }
  }
}

fn load_u_a_p0_m(p0 : u32) -> mat2x2<f32> {
  let s = &(u.a[p0]);
  return mat2x2<f32>((*(s)).m_0, (*(s)).m_1);
}

fn conv_S(val : S_std140) -> S {
  return S(mat2x2<f32>(val.m_0, val.m_1));
}

fn load_u_a_p0_m_p1_1(p0 : u32, p1 : u32) -> f32 {
  switch(p1) {
    case 0u: {
      return u.a[p0].m_0[1u];
    }
    case 1u: {
      return u.a[p0].m_1[1u];
    }
    default: {
      return f32();
    }
  }
}

struct S {
  m : mat2x2<f32>,
}

struct S_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

struct U {
  a : array<S, 4>,
}

struct U_std140 {
  a : array<S_std140, 4u>,
}

@group(0) @binding(0) var<uniform> u : U_std140;

fn f(i : i32, j : i32) -> f32 {
  let a = load_u_a_p0_m_p1(u32(i), u32(j));
  let b = u.a[2u].m_1;
  let c = load_u_a_p0_m(u32(i));
  let x = conv_S(u.a[i]);
  let d = load_u_a_p0_m_p1_1(u32(j), u32(i));
  return ((((a.x + b.x) + c[0].x) + x.m[0].x) + d);
}
)"},
    {"ConversionOrder", R"(
struct S { m : array<mat2x2<f32>, 2> }
@group(0) @binding(0) var<uniform> u : S;
fn f() {
  let x = u;
}
)",
     R"(
struct mat2x2_f32 {
  col0 : vec2<f32>,
  col1 : vec2<f32>,
}

fn conv_mat2x2_f32(val : mat2x2_f32) -> mat2x2<f32> {
  return mat2x2<f32>(val.col0, val.col1);
}

fn conv_arr2_mat2x2_f32(val : array<mat2x2_f32, 2u>) -> array<mat2x2<f32>, 2u> {
  var arr : array<mat2x2<f32>, 2u>;
  for(var i : u32; (i < 2u); i = (i + 1)) {
    arr[i] = conv_mat2x2_f32(val[i]);
  }
  return arr;
}

fn conv_S(val : S_std140) -> S {
  return S(conv_arr2_mat2x2_f32(val.m));
}

struct S {
  m : array<mat2x2<f32>, 2>,
}

struct S_std140 {
  m : array<mat2x2_f32, 2u>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn f() {
  let x = conv_S(u);
}
)"},
    {"WholeMatrixAndSwizzle", R"(
enable f16;
struct S { v : vec4<f32>, m : mat4x2<f16> }
@group(0) @binding(0) var<uniform> u : S;
@group(0) @binding(1) var<uniform> w : mat2x2<f32>;
fn f(j : u32) -> vec2<f32> {
  let a = u.m;
  let b = u.v.zx;
  let c = u.v.x;
  let d = w[j];
  let e = w;
  let p = &u.m;
  return b + vec2<f32>(a[0]) + c + d + e[1] + vec2<f32>((*p)[j]);
}
)",
     R"(
enable f16;

struct mat2x2_f32 {
  col0 : vec2<f32>,
  col1 : vec2<f32>,
}

fn load_u_m() -> mat4x2<f16> {
  let s = &(u);
  return mat4x2<f16>((*(s)).m_0, (*(s)).m_1, (*(s)).m_2, (*(s)).m_3);
}

fn load_w_p0(p0 : u32) -> vec2<f32> {
  switch(p0) {
    case 0u: {
      return w.col0;
    }
    case 1u: {
      return w.col1;
    }
    default: {
      return vec2<f32>();
    }
  }
}

fn conv_mat2x2_f32(val : mat2x2_f32) -> mat2x2<f32> {
  return mat2x2<f32>(val.col0, val.col1);
}

fn load_u_m_p0(p0 : u32) -> vec2<f16> {
  switch(p0) {
    case 0u: {
      return u.m_0;
    }
    case 1u: {
      return u.m_1;
    }
    case 2u: {
      return u.m_2;
    }
    case 3u: {
      return u.m_3;
    }
    default: {
      return vec2<f16>();
    }
  }
}

struct S {
  v : vec4<f32>,
  m : mat4x2<f16>,
}

struct S_std140 {
  v : vec4<f32>,
  m_0 : vec2<f16>,
  m_1 : vec2<f16>,
  m_2 : vec2<f16>,
  m_3 : vec2<f16>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

@group(0) @binding(1) var<uniform> w : mat2x2_f32;

fn f(j : u32) -> vec2<f32> {
  let a = load_u_m();
  let b = u.v.zx;
  let c = u.v[0u];
  let d = load_w_p0(u32(j));
  let e = conv_mat2x2_f32(w);
  let p = load_u_m();
  return (((((b + vec2<f32>(a[0])) + c) + d) + e[1]) + vec2<f32>(load_u_m_p0(u32(j))));
}
)"},
    {"F16ThreeRowColumns", R"(
enable f16;
struct T { a : f16, m : mat2x3<f16>, b : f16 }
@group(0) @binding(0) var<uniform> u : T;
fn f(j : i32) -> f16 {
  return u.b + u.m[j].z;
}
)",
     R"(
enable f16;

fn load_u_m_p0_2(p0 : u32) -> f16 {
  switch(p0) {
    case 0u: {
      return u.m_0[2u];
    }
    case 1u: {
      return u.m_1[2u];
    }
    default: {
      return f16();
    }
  }
}

struct T {
  a : f16,
  m : mat2x3<f16>,
  b : f16,
}

struct T_std140 {
  a : f16,
  m_0 : vec3<f16>,
  @size(8)
  m_1 : vec3<f16>,
  b : f16,
}

@group(0) @binding(0) var<uniform> u : T_std140;

fn f(j : i32) -> f16 {
  return (u.b + load_u_m_p0_2(u32(j)));
}
)"},
    {"NameClashesAndSharedStructures", R"(
struct S_std140 { x : f32 }
struct mat2x2_f32 { y : f32 }
struct S { m : mat2x2<f32> }
alias A = S;
@group(0) @binding(0) var<uniform> u : A;
@group(0) @binding(1) var<uniform> w1 : mat2x2<f32>;
@group(0) @binding(2) var<uniform> w2 : array<mat2x2<f32>, 2>;
@group(0) @binding(3) var<storage> s : S;
fn conv_S() {}
fn load_u_m() {}
fn f() {
  let a = u;
  let b = u.m;
  let c = w1;
  let d = w2[1];
  let e = s.m;
}
)",
     R"(
struct mat2x2_f32_1 {
  col0 : vec2<f32>,
  col1 : vec2<f32>,
}

fn conv_S_1(val : S_std140_1) -> S {
  return S(mat2x2<f32>(val.m_0, val.m_1));
}

fn load_u_m_1() -> mat2x2<f32> {
  let s = &(u);
  return mat2x2<f32>((*(s)).m_0, (*(s)).m_1);
}

fn conv_mat2x2_f32(val : mat2x2_f32_1) -> mat2x2<f32> {
  return mat2x2<f32>(val.col0, val.col1);
}

struct S_std140 {
  x : f32,
}

struct mat2x2_f32 {
  y : f32,
}

struct S {
  m : mat2x2<f32>,
}

struct S_std140_1 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

alias A = S;

@group(0) @binding(0) var<uniform> u : S_std140_1;

@group(0) @binding(1) var<uniform> w1 : mat2x2_f32_1;

@group(0) @binding(2) var<uniform> w2 : array<mat2x2_f32_1, 2u>;

@group(0) @binding(3) var<storage> s : S;

fn conv_S() {
}

fn load_u_m() {
}

fn f() {
  let a = conv_S_1(u);
  let b = load_u_m_1();
  let c = conv_mat2x2_f32(w1);
  let d = conv_mat2x2_f32(w2[1u]);
  let e = s.m;
}
)"},
    {"NestedStructures", R"(
struct Inner { m : mat2x2<f32> }
struct Outer { @align(16) i : Inner, k : array<Inner, 2> }
@group(0) @binding(0) var<uniform> u : Outer;
fn f(j : i32) -> vec2<f32> {
  let a = u.i;
  let b = u.k[j].m;
  return a.m[0] + b[1] + u.k[1].m[j];
}
)",
     R"(
fn conv_Inner(val : Inner_std140) -> Inner {
  return Inner(mat2x2<f32>(val.m_0, val.m_1));
}

fn load_u_k_p0_m(p0 : u32) -> mat2x2<f32> {
  let s = &(u.k[p0]);
  return mat2x2<f32>((*(s)).m_0, (*(s)).m_1);
}

fn load_u_k_1_m_p0(p0 : u32) -> vec2<f32> {
  switch(p0) {
    case 0u: {
      return u.k[1u].m_0;
    }
    case 1u: {
      return u.k[1u].m_1;
    }
    default: {
      return vec2<f32>();
    }
  }
}

struct Inner {
  m : mat2x2<f32>,
}

struct Inner_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

struct Outer {
  @align(16)
  i : Inner,
  k : array<Inner, 2>,
}

struct Outer_std140 {
  @align(16)
  i : Inner_std140,
  k : array<Inner_std140, 2u>,
}

@group(0) @binding(0) var<uniform> u : Outer_std140;

fn f(j : i32) -> vec2<f32> {
  let a = conv_Inner(u.i);
  let b = load_u_k_p0_m(u32(j));
  return ((a.m[0] + b[1]) + load_u_k_1_m_p0(u32(j)));
}
)"},
    // A uniform pointer parameter receives the value its argument points to, converted at the
    // call; inside the function, reads through the pointer read that value.
    {"UniformPointerParameter", R"(
enable quorvane_experimental_full_ptr_parameters;
struct S { m : mat2x2<f32> }
@group(0) @binding(0) var<uniform> u : S;
fn g(p : ptr<uniform, S>) -> f32 { return (*p).m[0].x; }
fn f() -> f32 { return g(&u); }
)",
     R"(
enable quorvane_experimental_full_ptr_parameters;

fn conv_S(val : S_std140) -> S {
  return S(mat2x2<f32>(val.m_0, val.m_1));
}

struct S {
  m : mat2x2<f32>,
}

struct S_std140 {
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

fn g(p : S) -> f32 {
  return p.m[0].x;
}

fn f() -> f32 {
  return g(conv_S(u));
}
)"},
    // Pointers to split members, to a column chosen at run time, through a typed pointer let,
    // handed on from one function to the next, and to uniform data that was not retyped.
    {"UniformPointersOfEveryShape", R"(
enable quorvane_experimental_full_ptr_parameters;
struct S { a : f32, m : mat2x2<f32> }
@group(0) @binding(0) var<uniform> u : S;
@group(0) @binding(1) var<uniform> v : vec4<f32>;
fn colOf(c : ptr<uniform, vec2<f32>>) -> f32 { return (*c).y; }
fn matOf(m : ptr<uniform, mat2x2<f32>>, i : i32) -> f32 { return colOf(&(*m)[i]) + (*m)[1].x; }
fn whole(p : ptr<uniform, S>) -> f32 {
  let q : ptr<uniform, mat2x2<f32>> = &(*p).m;
  return matOf(q, 0) + (*p).a;
}
fn vecOf(w : ptr<uniform, vec4<f32>>) -> f32 { return (*w).z; }
fn f(i : i32) -> f32 {
  let r : ptr<uniform, S> = &u;
  return whole(r) + matOf(&u.m, i) + colOf(&u.m[i]) + vecOf(&v) + whole(&(*r));
}
)",
     R"(
enable quorvane_experimental_full_ptr_parameters;

fn conv_S(val : S_std140) -> S {
  return S(val.a, mat2x2<f32>(val.m_0, val.m_1));
}

fn load_u_m() -> mat2x2<f32> {
  let s = &(u);
  return mat2x2<f32>((*(s)).m_0, (*(s)).m_1);
}

fn load_u_m_p0(p0 : u32) -> vec2<f32> {
  switch(p0) {
    case 0u: {
      return u.m_0;
    }
    case 1u: {
      return u.m_1;
    }
    default: {
      return vec2<f32>();
    }
  }
}

struct S {
  a : f32,
  m : mat2x2<f32>,
}

struct S_std140 {
  a : f32,
  m_0 : vec2<f32>,
  m_1 : vec2<f32>,
}

@group(0) @binding(0) var<uniform> u : S_std140;

@group(0) @binding(1) var<uniform> v : vec4<f32>;

fn colOf(c : vec2<f32>) -> f32 {
  return c.y;
}

fn matOf(m : mat2x2<f32>, i : i32) -> f32 {
  return (colOf(m[i]) + m[1].x);
}

fn whole(p : S) -> f32 {
  let q : mat2x2<f32> = p.m;
  return (matOf(q, 0) + p.a);
}

fn vecOf(w : vec4<f32>) -> f32 {
  return w.z;
}

fn f(i : i32) -> f32 {
  let r : S = conv_S(u);
  return ((((whole(conv_S(u)) + matOf(load_u_m(), i)) + colOf(load_u_m_p0(u32(i)))) + vecOf(v)) + whole(conv_S(u)));
}
)"},
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         Std140Test,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// The access chain of an expression: the accesses from the root variable outwards, the run-time
// index expressions in slot order, and the position of the access that yields a split matrix.
struct ChainCase {
    const char* expr;
    const char* chain;  // nullptr: no chain
};

std::ostream& operator<<(std::ostream& out, const ChainCase& c) {
    return out << c.expr;
}

class Std140ChainTest : public ::testing::TestWithParam<ChainCase>,
                        public test::TransformTestBase {};

TEST_P(Std140ChainTest, BuildAccessChain) {
    const ChainCase& c = GetParam();
    Program src = Parse(std::string(R"(
struct S { a : f32, m : mat3x2<f32> }
@group(0) @binding(0) var<uniform> u : S;
@group(0) @binding(1) var<uniform> w : mat2x2<f32>;
@group(0) @binding(2) var<uniform> v : array<mat2x2<f32>, 4>;
@group(0) @binding(3) var<uniform> plain : vec4<f32>;
var<private> pv : mat2x2<f32>;
fn f(i : i32, j : i32) {
  let p = &u.m;
  let x = )") + c.expr + R"(;
}
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const ast::Expression* expr = nullptr;
    for (auto* let : Find<ast::Let>(src)) {
        if (let->name->symbol.Name() == "x") {
            expr = let->initializer;
        }
    }
    ASSERT_NE(expr, nullptr);
    auto chain = Std140::DescribeAccessChain(&src, expr);
    if (c.chain == nullptr) {
        EXPECT_FALSE(chain.has_value()) << *chain;
    } else {
        ASSERT_TRUE(chain.has_value());
        EXPECT_EQ(*chain, c.chain);
    }
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Chains,
    Std140ChainTest,
    ::testing::Values(
        ChainCase{"u.a", "RootVariable, 0 | runtime | matrix -"},
        ChainCase{"u", "RootVariable | runtime | matrix -"},
        ChainCase{"u.m", "RootVariable, 1 | runtime | matrix 1"},
        ChainCase{"u.m[j]", "RootVariable, 1, RuntimeIndex 0 | runtime j | matrix 1"},
        ChainCase{"u.m[2].yx", "RootVariable, 1, 2, Swizzle 1 0 | runtime | matrix 1"},
        ChainCase{"u.m[2].y", "RootVariable, 1, 2, 1 | runtime | matrix 1"},
        ChainCase{"u.m[i][j]",
                  "RootVariable, 1, RuntimeIndex 0, RuntimeIndex 1 | runtime i j | matrix 1"},
        ChainCase{"w[1].x", "RootVariable, 1, 0 | runtime | matrix 0"},
        ChainCase{"w[j]", "RootVariable, RuntimeIndex 0 | runtime j | matrix 0"},
        ChainCase{"w", "RootVariable | runtime | matrix -"},
        ChainCase{"v[i][1]", "RootVariable, RuntimeIndex 0, 1 | runtime i | matrix 1"},
        ChainCase{"v[i]", "RootVariable, RuntimeIndex 0 | runtime i | matrix -"},
        ChainCase{"v[i][j]",
                  "RootVariable, RuntimeIndex 0, RuntimeIndex 1 | runtime i j | matrix 1"},
        ChainCase{"(*p)[j]", "RootVariable, 1, RuntimeIndex 0 | runtime j | matrix 1"},
        ChainCase{"u.m[i + 1]", "RootVariable, 1, RuntimeIndex 0 | runtime <expr> | matrix 1"},
        ChainCase{"u.a + 1.0", nullptr},
        ChainCase{"plain.x", nullptr},
        ChainCase{"pv[i]", nullptr}));

/// Runs Std140 on `wgsl` and returns the valid result, or nothing after a test failure
class Std140ResultTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    std::optional<Program> Run(const std::string& wgsl) {
        src_.emplace(Parse(wgsl));
        EXPECT_TRUE(src_->IsValid()) << Errors(*src_);
        DataMap inputs, outputs;
        auto result = Std140().Apply(&*src_, inputs, outputs);
        if (result) {
            EXPECT_TRUE(result->IsValid()) << Errors(*result);
        }
        return result;
    }

    /// @returns the layout of the structure `name` of `program`: "member offset, ..., size N"
    static std::string Layout(const Program& program, const std::string& name) {
        for (auto* decl : Find<ast::Struct>(program)) {
            if (decl->name->symbol.Name() != name) {
                continue;
            }
            auto* str = program.Sem().Get(decl);
            if (str == nullptr) {
                return "<unresolved>";
            }
            std::string out;
            for (auto* member : str->Members()) {
                out += member->Name().Name() + " " + std::to_string(member->Offset()) + ", ";
            }
            return out + "size " + std::to_string(str->Size());
        }
        return "<missing>";
    }

    std::optional<Program> src_;
};

// The std140 forms keep the byte layout of their source types.
TEST_F(Std140ResultTest, Layouts) {
    struct LayoutCase {
        const char* wgsl;
        const char* name;
        const char* layout;
    };
    const LayoutCase cases[] = {
        {"struct S { a : f32, m : mat3x2<f32>, b : f32 }", "S_std140",
         "a 0, m_0 8, m_1 16, m_2 24, b 32, size 40"},
        {"struct S { a : f32, @align(32) m : mat2x2<f32> }", "S_std140",
         "a 0, m_0 32, m_1 40, size 64"},
        {"struct S { a : f32, @size(32) m : mat2x2<f32>, b : f32 }", "S_std140",
         "a 0, m_0 8, m_1 16, b 40, size 48"},
        {"enable f16;\nstruct S { a : f16, m : mat2x3<f16>, b : f16 }", "S_std140",
         "a 0, m_0 8, m_1 16, b 24, size 32"},
        {"enable f16;\nstruct S { a : f16, m : mat3x3<f16>, b : f16 }", "S_std140",
         "a 0, m_0 8, m_1 16, m_2 24, b 32, size 40"},
        {"enable f16;\nstruct S { a : f16, @size(40) m : mat4x3<f16>, b : f16 }", "S_std140",
         "a 0, m_0 8, m_1 16, m_2 24, m_3 32, b 48, size 56"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.wgsl);
        auto result = Run(std::string(c.wgsl) +
                          "\n@group(0) @binding(0) var<uniform> u : S;\n"
                          "fn f() { let x = u; }\n");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(Layout(*result, c.name), c.layout);
        // The fork has the size of its source.
        const std::string source_layout = Layout(*src_, "S");
        EXPECT_EQ(source_layout.substr(source_layout.rfind("size")),
                  Layout(*result, c.name).substr(Layout(*result, c.name).rfind("size")));
        ExpectReReads(Str(*result));
    }
}

TEST_F(Std140ResultTest, MatrixStructureLayouts) {
    auto result = Run(R"(
enable f16;
@group(0) @binding(0) var<uniform> v : array<mat2x2<f32>, 4>;
@group(0) @binding(1) var<uniform> h : mat2x2<f16>;
@group(0) @binding(2) var<uniform> t : array<mat2x3<f16>, 2>;
fn f() { let x = v; let y = h; let z = t; }
)");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Layout(*result, "mat2x2_f32"), "col0 0, col1 8, size 16");
    EXPECT_EQ(Layout(*result, "mat2x2_f16"), "col0 0, col1 4, size 8");
    EXPECT_EQ(Layout(*result, "mat2x3_f16"), "col0 0, col1 8, size 16");
    for (auto* var : Find<ast::Var>(*result)) {
        auto* sem_var = result->Sem().Get(var);
        ASSERT_NE(sem_var, nullptr);
        auto* arr = sem_var->Type()->UnwrapRef()->As<type::Array>();
        if (var->name->symbol.Name() == "v") {
            ASSERT_NE(arr, nullptr);
            EXPECT_EQ(arr->Stride(), 16u);
            EXPECT_EQ(arr->Size(), 64u);
        } else if (var->name->symbol.Name() == "t") {
            ASSERT_NE(arr, nullptr);
            EXPECT_EQ(arr->Stride(), 16u);
        }
    }
    ExpectReReads(Str(*result));
}

// Nothing to do: no uniform data, or only matrices with a 16-byte column stride, or split
// matrices outside the uniform address space.
TEST_F(Std140ResultTest, Declines) {
    const char* programs[] = {
        "fn f() { var m : mat2x2<f32>; }",
        "struct S { m : mat4x4<f32>, n : mat3x3<f32>, v : vec2<f32> }\n"
        "@group(0) @binding(0) var<uniform> u : S;\n"
        "@group(0) @binding(1) var<uniform> w : array<mat2x4<f32>, 2>;\n"
        "fn f() { let x = u; let y = w; }",
        "struct S { m : mat2x2<f32> }\n"
        "@group(0) @binding(0) var<storage> s : S;\n"
        "var<private> p : mat2x2<f32>;\n"
        "fn f() { let x = s; let y = p; }",
    };
    for (const char* wgsl : programs) {
        EXPECT_FALSE(Run(wgsl).has_value()) << wgsl;
    }
}

std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

// The uniform matrices of the corpus all have a 16-byte column stride.
TEST_F(Std140ResultTest, CorpusDeclines) {
    VESK_REQUIRE_CORPUS();
    auto files = CorpusFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& name : files) {
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Program src = Parse(text.str());
        if (!src.IsValid()) {
            continue;
        }
        DataMap inputs, outputs;
        EXPECT_FALSE(Std140().Apply(&src, inputs, outputs).has_value()) << name;
    }
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
