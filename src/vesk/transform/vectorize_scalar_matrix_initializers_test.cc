#include "vesk/transform/vectorize_scalar_matrix_initializers.h"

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

class VectorizeScalarMatrixInitializersTest : public ::testing::TestWithParam<Case>,
                                              public test::TransformTestBase {};

TEST_P(VectorizeScalarMatrixInitializersTest, Program) {
    EXPECT_EQ(RunTransform(VectorizeScalarMatrixInitializers(), GetParam().wgsl),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    VectorizeScalarMatrixInitializers,
    VectorizeScalarMatrixInitializersTest,
    ::testing::Values(
        Case{"OneScalarPerElement",
             "fn f(a : f32, b : f32) -> mat2x3<f32> { return mat2x3<f32>(a, b, a, b, a, b); }",
             R"(fn f(a : f32, b : f32) -> mat2x3<f32> {
  return mat2x3<f32>(vec3<f32>(a, b, a), vec3<f32>(b, a, b));
}
)"},
        Case{"ColumnsAndMatrixAreLeftAlone",
             R"(fn f(v : vec2<f32>, m : mat2x2<f32>) -> mat2x2<f32> {
  let a = mat2x2<f32>(v, v);
  let b = mat2x2<f32>(m);
  let c = mat2x2<f32>();
  return a + b + c;
}
)",
             "<skipped>"},
        Case{"AbstractScalarsAreClonedUnchanged",
             "fn f() -> mat2x2<f32> { let m = mat2x2(1.0, 2.0, 3.0, 4.0); return m; }",
             "<skipped>"},
        Case{"NestedInitializer",
             R"(fn f(a : f32) -> mat2x2<f32> {
  let arr = array<mat2x2<f32>, 1>(mat2x2<f32>(a, a, a, a));
  return arr[0];
}
)",
             R"(fn f(a : f32) -> mat2x2<f32> {
  let arr = array<mat2x2<f32>, 1>(mat2x2<f32>(vec2<f32>(a, a), vec2<f32>(a, a)));
  return arr[0];
}
)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
