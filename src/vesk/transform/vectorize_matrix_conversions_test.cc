/*
 * Checks the exact text VectorizeMatrixConversions prints for small WGSL programs. Each table
 * entry goes through the transform once, and the output must equal the expected string, or
 * "<skipped>" when the transform returns no program.
 */
#include "vesk/transform/vectorize_matrix_conversions.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// A case: a whole program and its written result ("<skipped>" for the empty optional).
struct Case {
    const char* name;
    const char* wgsl;
    // Includes the printer's line breaks and indents, and the position of any generated helper
    // among the functions.
    const char* expected;
};

class VectorizeMatrixConversionsTest : public ::testing::TestWithParam<Case>,
                                       public test::TransformTestBase {};

TEST_P(VectorizeMatrixConversionsTest, Program) {
    EXPECT_EQ(RunTransform(VectorizeMatrixConversions(), GetParam().wgsl), GetParam().expected);
}

// In the helper case, cloning h creates the f32 to f16 helper, which k then reuses twice. The
// outer conversion in k goes the other way and needs its own helper, placed just before k; its
// argument has side effects because it contains a call of g. In the reference case "same" stays as
// written, since its source already has the destination type, while the f16 conversion indexes the
// variable m directly. The last case is skipped because a vector conversion and a same-type matrix
// constructor are not matrix conversions.
INSTANTIATE_TEST_SUITE_P(
    VectorizeMatrixConversions,
    VectorizeMatrixConversionsTest,
    ::testing::Values(
        Case{"SourceWithoutSideEffectsRepeatedPerColumn",
             "enable f16;\nfn f(m : mat2x3<f32>) -> mat2x3<f16> { return mat2x3<f16>(m); }",
             R"(enable f16;

fn f(m : mat2x3<f32>) -> mat2x3<f16> {
  return mat2x3<f16>(vec3<f16>(m[0]), vec3<f16>(m[1]));
}
)"},
        Case{"SourceWithSideEffectsThroughHelper",
             R"(enable f16;
fn g() -> mat2x3<f32> { return mat2x3<f32>(); }
fn h() -> mat2x3<f16> { return mat2x3<f16>(g()); }
fn k() -> mat2x3<f32> {
  var p : mat2x3<f16>;
  let a = mat2x3<f16>(g());
  return mat2x3<f32>(mat2x3<f16>(g()));
}
)",
             R"(enable f16;

fn g() -> mat2x3<f32> {
  return mat2x3<f32>();
}

fn convert_mat2x3_f32_f16(value : mat2x3<f32>) -> mat2x3<f16> {
  return mat2x3<f16>(vec3<f16>(value[0]), vec3<f16>(value[1]));
}

fn h() -> mat2x3<f16> {
  return convert_mat2x3_f32_f16(g());
}

fn convert_mat2x3_f16_f32(value : mat2x3<f16>) -> mat2x3<f32> {
  return mat2x3<f32>(vec3<f32>(value[0]), vec3<f32>(value[1]));
}

fn k() -> mat2x3<f32> {
  var p : mat2x3<f16>;
  let a = convert_mat2x3_f32_f16(g());
  return convert_mat2x3_f16_f32(convert_mat2x3_f32_f16(g()));
}
)"},
        Case{"ReferenceSourceAndSameTypeConstructor",
             R"(enable f16;
fn f() -> mat2x2<f16> {
  var m = mat2x2<f32>(1.0, 2.0, 3.0, 4.0);
  let same = mat2x2<f32>(m);
  return mat2x2<f16>(m);
}
)",
             R"(enable f16;

fn f() -> mat2x2<f16> {
  var m = mat2x2<f32>(1.0, 2.0, 3.0, 4.0);
  let same = mat2x2<f32>(m);
  return mat2x2<f16>(vec2<f16>(m[0]), vec2<f16>(m[1]));
}
)"},
        Case{"NoMatrixConversion",
             "fn f(v : vec2<f32>, m : mat2x2<f32>) -> vec2<i32> { let a = mat2x2<f32>(m); "
             "return vec2<i32>(v); }",
             "<skipped>"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
