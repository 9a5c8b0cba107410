// Copyright 2026 The vesk Authors
//
// Stores through run-time indices into vectors and matrices, written by the HLSL generator as
// calls of setter helpers, or into workgroup data as a switch in place; the output compiles.
// Robustness is off, so that the indices are written as they are.

#include <string>

#include "gmock/gmock.h"
#include "vesk/writer/hlsl/generator_impl_test_support.h"

namespace vesk::writer::hlsl {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kEmptyMain = "@compute @workgroup_size(1) fn main() {}\n";

class HlslSetterTest : public test::HlslWriterTest {
  protected:
    Result RunWithoutRobustness(const std::string& wgsl) {
        Options options;
        options.disable_robustness = true;
        return Run(wgsl + kEmptyMain, options);
    }

    static size_t Count(const std::string& text, const std::string& part) {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + part.size())) {
            count++;
        }
        return count;
    }
};

TEST_F(HlslSetterTest, VectorElement) {
    Result result = RunWithoutRobustness(R"(
fn f(i : i32) -> vec3<f32> { var v : vec3<f32>; v[i] = 1.0; return v; }
fn g(i : u32, x : f32) -> vec3<f32> { var v : vec3<f32>; v[i] = x; v[1] = x; return v; }
fn h(i : i32) -> vec2<i32> { var v : vec2<i32>; v[i] = 3; return v; }
)");
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_THAT(result.hlsl, StartsWith(R"(void set_float3(inout float3 vec, int idx, float val) {
  vec = (idx.xxx == int3(0, 1, 2)) ? val.xxx : vec;
}

void set_int2(inout int2 vec, int idx, int val) {
  vec = (idx.xx == int2(0, 1)) ? val.xx : vec;
}

float3 f(int i) {
  float3 v = float3(0.0f, 0.0f, 0.0f);
  set_float3(v, i, 1.0f);
  return v;
}
)"));
    EXPECT_THAT(result.hlsl, HasSubstr("  set_float3(v, i, x);\n  v[1] = x;\n"));
    EXPECT_THAT(result.hlsl, HasSubstr("  set_int2(v, i, 3);\n"));
    EXPECT_EQ(Count(result.hlsl, "void set_float3("), 1u) << result.hlsl;
    EXPECT_TRUE(ices.Take().empty());
    ExpectCompiles(result, "VectorSetter");
}

TEST_F(HlslSetterTest, MatrixColumnsAndElements) {
    Result result = RunWithoutRobustness(R"(
fn f(i : i32, j : i32) -> mat2x3<f32> {
  var m : mat2x3<f32>;
  m[i] = vec3<f32>(1.0, 2.0, 3.0);
  m[i][j] = 4.0;
  m[i][1] = 5.0;
  m[0][j] = 6.0;
  m[1][2] = 7.0;
  m[1] = vec3<f32>();
  return m;
}
fn g(i : i32) -> mat4x2<f32> { var m : mat4x2<f32>; m[i] = vec2<f32>(); return m; }
)");
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_THAT(result.hlsl,
                StartsWith(R"(void set_vector_float2x3(inout float2x3 mat, int col, float3 val) {
  switch (col) {
    case 0: mat[0] = val; break;
    case 1: mat[1] = val; break;
  }
}

void set_scalar_float2x3(inout float2x3 mat, int col, int row, float val) {
  switch (col) {
    case 0:
      mat[0] = (row.xxx == int3(0, 1, 2)) ? val.xxx : mat[0];
      break;
    case 1:
      mat[1] = (row.xxx == int3(0, 1, 2)) ? val.xxx : mat[1];
      break;
  }
}

void set_vector_float4x2(inout float4x2 mat, int col, float2 val) {
  switch (col) {
    case 0: mat[0] = val; break;
    case 1: mat[1] = val; break;
    case 2: mat[2] = val; break;
    case 3: mat[3] = val; break;
  }
}

float2x3 f(int i, int j) {
  float2x3 m = float2x3(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
  set_vector_float2x3(m, i, float3(1.0f, 2.0f, 3.0f));
  set_scalar_float2x3(m, i, j, 4.0f);
  set_scalar_float2x3(m, i, 1, 5.0f);
  set_scalar_float2x3(m, 0, j, 6.0f);
  m[1][2] = 7.0f;
  m[1] = (0.0f).xxx;
  return m;
}
)"));
    EXPECT_TRUE(ices.Take().empty());
    ExpectCompiles(result, "MatrixSetters");
}

// A helper would copy the whole vector or matrix back into workgroup memory, over what other
// invocations stored: there the store switches on the index in place. Names of values are used
// as they are; what a variable holds is read once, in order.
TEST_F(HlslSetterTest, WorkgroupComponentStoresSwitchInPlace) {
    Result result = RunWithoutRobustness(R"(
var<workgroup> wv : vec2<i32>;
var<workgroup> wm : mat2x2<f32>;
var<workgroup> wa : array<array<vec2<u32>, 2>, 3>;
var<private> pv : vec2<i32>;
fn f(i : i32, j : u32, x : f32) {
  var k = j;
  wv[i] = 3;
  wm[i][j] = x;
  wa[k][k - 1u][j] = k;
  wv[k] = 5;
  pv[i] = 4;
}
)");
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_THAT(result.hlsl, HasSubstr(R"(void f(int i, uint j, float x) {
  uint k = j;
  switch (i) {
    case 0: wv[0] = 3; break;
    case 1: wv[1] = 3; break;
  }
  switch (i) {
    case 0: {
      switch (j) {
        case 0u: wm[0][0u] = x; break;
        case 1u: wm[0][1u] = x; break;
      }
      break;
    }
    case 1: {
      switch (j) {
        case 0u: wm[1][0u] = x; break;
        case 1u: wm[1][1u] = x; break;
      }
      break;
    }
  }
  const uint vesk_tmp = k;
  const uint vesk_tmp_1 = (k - 1u);
  const uint vesk_tmp_2 = k;
  switch (j) {
    case 0u: wa[vesk_tmp][vesk_tmp_1][0u] = vesk_tmp_2; break;
    case 1u: wa[vesk_tmp][vesk_tmp_1][1u] = vesk_tmp_2; break;
  }
  const uint vesk_tmp_3 = k;
  switch (vesk_tmp_3) {
    case 0u: wv[0u] = 5; break;
    case 1u: wv[1u] = 5; break;
  }
  set_int2(pv, i, 4);
}
)")) << result.hlsl;
    // Private data keeps its helper; workgroup data needs none.
    EXPECT_EQ(Count(result.hlsl, "void set_"), 1u) << result.hlsl;
    EXPECT_TRUE(ices.Take().empty());
    ExpectCompiles(result, "WorkgroupStores");
}

TEST_F(HlslSetterTest, HelperNameTakenByProgram) {
    Result result = RunWithoutRobustness(R"(
var<private> set_float2 : f32;
fn f(i : i32) -> vec2<f32> { var v : vec2<f32>; v[i] = set_float2; return v; }
)");
    ASSERT_TRUE(result.success) << result.error;
    // The program's own variable keeps its name; the helper gets another one.
    EXPECT_THAT(result.hlsl, HasSubstr("void set_float2_1(inout float2 vec, int idx, float val)"));
    EXPECT_THAT(result.hlsl, HasSubstr("  set_float2_1(v, i, set_float2);\n"));
    EXPECT_THAT(result.hlsl, Not(HasSubstr("void set_float2(")));
    ExpectCompiles(result, "SetterName");
}

}  // namespace
}  // namespace vesk::writer::hlsl
