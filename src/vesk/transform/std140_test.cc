#include "vesk/transform/std140.h"

#include <dirent.h>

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
#include "vesk/transform/test_helper.h"
#include "vesk/type/array.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"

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
};

INSTANTIATE_TEST_SUITE_P(Cases,
                         Std140Test,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::transform
