/*
 * Pins the text that VarForDynamicIndex produces by running it on small WGSL programs and
 * comparing the whole printed output. One suite is table-driven: a Case holds a program and its
 * expected print, or "<skipped>" when the transform declines. A separate test looks at naming
 * instead: it sends one program through Robustness, clones the result, transforms both and
 * requires identical text.
 */
#include "vesk/transform/var_for_dynamic_index.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// A case: a whole program and its written result ("<skipped>" for the empty optional).
struct Case {
    // Becomes the suffix of the test's name, so gtest needs it unique within the table and made of
    // letters, digits or underscores.
    const char* name;
    const char* wgsl;
    // Compared character by character, so it must follow the printer's layout: a generated
    // declaration reads "array<i32, 4u>" even where the source wrote "array<i32, 4>".
    const char* expected;
};

class VarForDynamicIndexTest : public ::testing::TestWithParam<Case>,
                               public test::TransformTestBase {};

TEST_P(VarForDynamicIndexTest, Program) {
    EXPECT_EQ(RunTransform(VarForDynamicIndex(), GetParam().wgsl), GetParam().expected);
}

// In NestedArraysChain both i and j are dynamic, so a[i][j] takes two copies, the outer one first
// because the inner one is initialized from it. The while statement becomes a loop because its
// header has no room for a declaration: the copy goes at the top of the body, and the negated
// condition guards a break.
INSTANTIATE_TEST_SUITE_P(
    VarForDynamicIndex,
    VarForDynamicIndexTest,
    ::testing::Values(
        Case{"ArrayLet",
             "fn f(i : i32) -> i32 { let l = array<i32, 4>(1, 2, 3, 4); let x = l[i]; return x; }",
             R"(fn f(i : i32) -> i32 {
  let l = array<i32, 4>(1, 2, 3, 4);
  var var_for_index : array<i32, 4u> = l;
  let x = var_for_index[i];
  return x;
}
)"},
        Case{"MatrixParameter", "fn f(m : mat2x3<f32>, i : i32) -> vec3<f32> { return m[i]; }",
             R"(fn f(m : mat2x3<f32>, i : i32) -> vec3<f32> {
  var var_for_index : mat2x3<f32> = m;
  return var_for_index[i];
}
)"},
        Case{"NestedArraysChain",
             "fn f(a : array<array<i32, 2>, 2>, i : i32, j : i32) -> i32 { return a[i][j]; }",
             R"(fn f(a : array<array<i32, 2>, 2>, i : i32, j : i32) -> i32 {
  var var_for_index : array<array<i32, 2u>, 2u> = a;
  var var_for_index_1 : array<i32, 2u> = var_for_index[i];
  return var_for_index_1[j];
}
)"},
        Case{"ReferencesVectorsAndConstantIndicesAreLeftAlone",
             R"(const K = 1i;
@group(0) @binding(0) var<storage> s : array<i32, 4>;
fn f(i : i32, v : vec4<f32>, l : array<i32, 2>) -> f32 {
  var a : array<i32, 4>;
  let x = a[i] + s[i] + l[1] + l[K];
  return v[i];
}
)",
             "<skipped>"},
        Case{"WhileConditionBecomesALoop",
             "fn f(l : array<i32, 2>) { var i = 0i; while (l[i] < 4i) { i = i + 1i; } }",
             R"(fn f(l : array<i32, 2>) {
  var i = 0i;
  loop {
    var var_for_index : array<i32, 2u> = l;
    if (!((var_for_index[i] < 4i))) {
      break;
    }
    {
      i = (i + 1i);
    }
  }
}
)"},
        Case{"UserNameTaken",
             "fn f(var_for_index : array<i32, 2>, i : i32) -> i32 { return var_for_index[i]; }",
             R"(fn f(var_for_index : array<i32, 2>, i : i32) -> i32 {
  var var_for_index_1 : array<i32, 2u> = var_for_index;
  return var_for_index_1[i];
}
)"},
        Case{"NoIndexExpression", "fn f(v : vec2<f32>) -> f32 { return v.x; }", "<skipped>"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

class VarForDynamicIndexNamesTest : public ::testing::Test, public test::TransformTestBase {};

// The copies are named in the order of their statements, whatever the order in which the nodes
// of the program were made: Robustness makes the clamped index of the last statement ahead of
// the others, and a clone of its program, made in the order of the statements, gets the same
// names.
TEST_F(VarForDynamicIndexNamesTest, ProgramAndItsCloneGetTheSameNames) {
    // Nine indexings of the value t are dynamic: three in the for header, one in its body, one in
    // the else-if condition, one in that branch, two in the let and one in the last statement.
    // Their names run from var_for_index to var_for_index_8. Indexing out needs no copy, as out is
    // a memory reference.
    Program parsed = Parse(R"(
var<private> out : array<u32, 8>;
var<private> li : u32;

fn f(t : array<u32, 4>) {
  for (var i = t[li & 3u]; i < t[(li + 1u) & 3u]; i += t[(li + 2u) & 3u]) {
    out[i & 7u] = t[i & 3u];
  }
  if (li > 2u) { out[0] = 1u; } else if (t[li & 3u] > 1u) { out[1] = t[(li + 3u) & 3u]; }
  let x = t[li & 3u] + t[(li + 2u) & 3u];
  out[t[(li + 1u) & 3u]] = x;
}
)");
    ASSERT_TRUE(parsed.IsValid()) << Errors(parsed);
    DataMap outputs;
    std::optional<Program> robust = Robustness().Apply(&parsed, {}, outputs);
    ASSERT_TRUE(robust.has_value());
    ASSERT_TRUE(robust->IsValid()) << Errors(*robust);
    // No transform is added to this manager, so running it gives a plain clone.
    Program clone = Manager().Run(&*robust).program;
    ASSERT_TRUE(clone.IsValid()) << Errors(clone);

    std::optional<Program> from_robust = VarForDynamicIndex().Apply(&*robust, {}, outputs);
    std::optional<Program> from_clone = VarForDynamicIndex().Apply(&clone, {}, outputs);
    ASSERT_TRUE(from_robust.has_value());
    ASSERT_TRUE(from_clone.has_value());
    const std::string text = Str(*from_robust);
    EXPECT_EQ(text, Str(*from_clone));
    // The last statement's copy is the last one named.
    EXPECT_NE(text.find("var var_for_index_8 : array<u32, 4u> = t;\n  out[min(var_for_index_8["),
              std::string::npos)
        << text;
}

}  // namespace
}  // namespace vesk::transform
