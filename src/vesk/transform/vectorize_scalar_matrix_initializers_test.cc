/*
 * Runs the matrix initializer transform over small whole programs and compares the written result
 * with the expected text. The same cases feed a second test, which asks the transform for its edit
 * form and checks that this form and Apply() make the same text and the same nodes. A case whose
 * expected text is "<skipped>" must also yield no edit form.
 */
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"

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
    const char* expected;
};

class VectorizeScalarMatrixInitializersTest : public ::testing::TestWithParam<Case>,
                                              public test::TransformTestBase {};

TEST_P(VectorizeScalarMatrixInitializersTest, Program) {
    EXPECT_EQ(RunTransform(VectorizeScalarMatrixInitializers(), GetParam().wgsl),
              GetParam().expected);
}

// Where the program fits it, the edit form makes the transform's program node for node; it is
// given only there.
TEST_P(VectorizeScalarMatrixInitializersTest, EditFormMakesTheSameProgram) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // The step is a named object because it owns the edit form: the pointers gathered in `forms`
    // do not own what they point to, so the step has to outlive their use below.
    const VectorizeScalarMatrixInitializers step;
    std::vector<const EditTransform*> forms;
    const bool fits = VectorizeScalarMatrixInitializers::FitsAsCloned(&src);
    EXPECT_EQ(step.EditForms(&src, {}, forms), fits);
    EXPECT_EQ(forms.size(), fits ? 1u : 0u);
    // This holds only while no case has an initializer with a single scalar. Such a program is
    // rewritten through a "build_matCxR" helper, so its text would not be "<skipped>", yet
    // FitsAsCloned() is false for it. A case of that kind needs its own test or a different
    // condition here.
    EXPECT_EQ(fits, std::string(GetParam().expected) != "<skipped>");
    if (!fits) {
        return;
    }
    DataMap outputs;
    const std::optional<Program> whole = step.Apply(&src, {}, outputs);
    const std::optional<Program> edited = forms[0]->Apply(&src, {}, outputs);
    ASSERT_TRUE(whole && edited);
    EXPECT_EQ(Str(*edited), Str(*whole));
    EXPECT_EQ(test::NodesOf(*edited), test::NodesOf(*whole));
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
