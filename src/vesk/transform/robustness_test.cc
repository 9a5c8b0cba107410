/*
 * Runs the Robustness transform and its edit form RobustIndices over small WGSL programs and a
 * corpus of files, and checks the text, the validity and the diagnostics of what they make. The
 * table kCases feeds three tests: one compares exact output through a Manager, one runs the same
 * sources with every action kIgnore, and one runs them through RobustIndices. Several tests use
 * Robustness as the reference: they ask ClampsByMin() whether RobustIndices applies, then require
 * the same text from both, or nothing from RobustIndices. An absent Config means kClamp
 * everywhere, so a test that wants an access left alone has to put a record in the inputs.
 */
#include "vesk/transform/robustness.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

using Action = Robustness::Action;
using Config = Robustness::Config;

/// Config with every field set to `a`
Config All(Action a) {
    Config c;
    // The two chains together name the eight actions of Config. An action added to Config has to
    // be added here too: it would otherwise stay kClamp, and the tests that expect kIgnore to
    // decline every program could then see edits.
    c.value_action = c.texture_action = c.function_action = c.private_action = a;
    c.push_constant_action = c.storage_action = c.uniform_action = c.workgroup_action = a;
    return c;
}

/// Config of defaults with one field changed
Config With(Action Config::*field, Action a) {
    Config c;
    // The member pointer picks the field at run time, and the other seven keep kClamp.
    // With(&Config::storage_action, Action::kPredicate) therefore guards storage accesses while an
    // index into a `private` array in the same program is still clamped.
    c.*field = a;
    return c;
}

/// One transform case: WGSL in, an optional configuration, the exact WGSL out
struct Case {
    // Becomes the last part of the test's name, so it has to be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires of parameter names.
    const char* name;
    // With std::nullopt no record is put in the inputs at all, which exercises the transform's own
    // fallback rather than a Config that happens to hold the defaults.
    std::optional<Config> config;
    // Has to parse as a valid program: IgnoreEverythingDeclines asserts that for each case and
    // would stop at the first one that does not.
    std::string src;
    // Starts with a line break, which the test also puts before the output. A case in which the
    // transform declines expects the text <skipped> after that break.
    std::string expect;
};

// GoogleTest prints a parameter through this operator when a test fails or is listed. Without it
// the report would show the raw bytes of the struct instead of the name of the case.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

// Fixture of the table-driven test. Each case gets a new Manager holding one Robustness, so no
// state of a manager passes from one case to the next.
class RobustnessTest : public ::testing::TestWithParam<Case>, public test::TransformTestBase {
  protected:
    /// Runs Robustness through a Manager, with `config` in the inputs when given
    std::string Run(const std::string& wgsl, const std::optional<Config>& config) {
        Manager manager;
        manager.Add<Robustness>();
        DataMap inputs;
        // The record is added only when the case has one, so that the std::nullopt cases reach the
        // transform with empty inputs.
        if (config) {
            inputs.Add<Config>(*config);
        }
        return RunTransform(manager, wgsl, inputs);
    }
};

TEST_P(RobustnessTest, Writes) {
    const Case& c = GetParam();
    // The expected texts start with a line break, for readability.
    EXPECT_EQ("\n" + Run(c.src, c.config), c.expect);
    // A matching text is not enough: a report gathered in ices during the run fails the case as
    // well. Take() also hands the reports over, so the check covers what came up to this point.
    EXPECT_TRUE(ices.Take().empty());
}

// Negative abstract integers as levels, coordinates and layers, in literals, constants and a
// `let`, beside arguments that are not negative.
constexpr const char* kNegativeAbstractTextureArguments = R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var a : texture_2d_array<f32>;
@group(0) @binding(2) var t1 : texture_1d<f32>;
const L = -1;
fn f(c : vec2<i32>) {
  const K = ~0;
  let l = -1;
  let x = textureLoad(t, c, -1);
  let y = textureLoad(t, c, K);
  let z = textureDimensions(t, L);
  let w = textureLoad(a, vec2(1, -1), -1, ~0);
  let v = textureLoad(t1, -1, 1);
  let u = textureLoad(t, c, l);
  let q = textureLoad(t, vec2(0, 1), 0);
}
)";

// Pairs of source and exact output, also run by two tests further down, so a new case must suit
// those too. A clamp converts a signed index first: for four elements, i = -1 gives u32(i) =
// 4294967295, and min(…, 3u) picks element 3, not element 0. Signed texture coordinates use
// clamp() instead, where -3 becomes 0. Under a predicate the same -1 makes `u32(index) <= 3u`
// false, so the access is skipped and the `var` declared before it keeps its zero value.
const Case kCases[] = {
    {"DefaultClampsArrays", std::nullopt, R"(
var<private> a : array<f32, 4>;
@group(0) @binding(0) var<storage, read_write> r : array<f32>;
fn f(i : i32, u : u32) -> f32 {
  let x = a[i];
  let y = a[u];
  let z = r[i];
  let w = r[0];
  return x + y + z + w;
}
)",
     R"(
var<private> a : array<f32, 4>;

@group(0) @binding(0) var<storage, read_write> r : array<f32>;

fn f(i : i32, u : u32) -> f32 {
  let x = a[min(u32(i), 3u)];
  let y = a[min(u, 3u)];
  let z = r[min(u32(i), (arrayLength(&(r)) - 1u))];
  let w = r[min(u32(0), (arrayLength(&(r)) - 1u))];
  return (((x + y) + z) + w);
}
)"},
    {"ClampVectorMatrixSwizzle", std::nullopt, R"(
fn f(i : i32, v : vec3<f32>, m : mat3x2<f32>, w : vec2<u32>) -> f32 {
  var vv = v;
  var mm = m;
  let a = vv[i];
  let b = mm[i][i];
  let c = v[w.x];
  let d = v[1];
  let e = mm[2];
  return a + b + c + d + e.x;
}
)",
     R"(
fn f(i : i32, v : vec3<f32>, m : mat3x2<f32>, w : vec2<u32>) -> f32 {
  var vv = v;
  var mm = m;
  let a = vv[min(u32(i), 2u)];
  let b = mm[min(u32(i), 2u)][min(u32(i), 1u)];
  let c = v[w.x];
  let d = v[1];
  let e = mm[2];
  return ((((a + b) + c) + d) + e.x);
}
)"},
    {"PredicateStorageRead", With(&Config::storage_action, Action::kPredicate), R"(
@group(0) @binding(0) var<storage, read_write> r : array<f32>;
fn f(i : i32, v : f32) {
  var x : f32;
  x = r[i];
  r[i] = v;
  r[i] += v;
  x = v + r[i] * 2.0;
}
)",
     R"(
@group(0) @binding(0) var<storage, read_write> r : array<f32>;

fn f(i : i32, v : f32) {
  var x : f32;
  let index = i;
  let predicate = (u32(index) <= (arrayLength(&(r)) - 1u));
  var predicated_expr : f32;
  if (predicate) {
    predicated_expr = r[index];
  }
  x = predicated_expr;
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= (arrayLength(&(r)) - 1u));
  if (predicate_1) {
    r[index_1] = v;
  }
  let index_2 = i;
  let predicate_2 = (u32(index_2) <= (arrayLength(&(r)) - 1u));
  if (predicate_2) {
    r[index_2] += v;
  }
  let index_3 = i;
  let predicate_3 = (u32(index_3) <= (arrayLength(&(r)) - 1u));
  var predicated_expr_1 : f32;
  if (predicate_3) {
    predicated_expr_1 = r[index_3];
  }
  x = (v + (predicated_expr_1 * 2.0));
}
)"},
    {"PredicatePointerParameter", With(&Config::function_action, Action::kPredicate), R"(
fn g(p : ptr<function, array<f32, 4>>, i : i32) -> f32 {
  return (*p)[i];
}
fn h() -> f32 {
  var a : array<f32, 4>;
  return g(&a, 1);
}
)",
     R"(
fn g(p : ptr<function, array<f32, 4>>, p_predicate : bool, i : i32) -> f32 {
  let index = i;
  let predicate = (p_predicate & (u32(index) <= 3u));
  var predicated_expr : f32;
  if (predicate) {
    predicated_expr = (*(p))[index];
  }
  return predicated_expr;
}

fn h() -> f32 {
  var a : array<f32, 4>;
  return g(&(a), true, 1);
}
)"},
    {"PredicatePointerLet", With(&Config::storage_action, Action::kPredicate), R"(
@group(0) @binding(0) var<storage, read_write> r : array<vec4<f32>>;
fn f(i : i32, v : vec4<f32>) {
  let p = &r[i];
  *p = v;
  let x = *p;
  (*p).y = x.x;
}
)",
     R"(
@group(0) @binding(0) var<storage, read_write> r : array<vec4<f32>>;

fn f(i : i32, v : vec4<f32>) {
  let index = i;
  let predicate = (u32(index) <= (arrayLength(&(r)) - 1u));
  let p = &(r[index]);
  if (predicate) {
    *(p) = v;
  }
  var predicated_expr : vec4<f32>;
  if (predicate) {
    predicated_expr = *(p);
  }
  let x = predicated_expr;
  if (predicate) {
    (*(p)).y = x.x;
  }
}
)"},
    {"PredicateNestedAndNames", With(&Config::private_action, Action::kPredicate), R"(
var<private> a : array<array<i32, 4>, 8>;
fn f(i : i32, j : u32) -> i32 {
  let index = 1;
  let predicate = true;
  return a[i][j] + a[2][j];
}
)",
     R"(
var<private> a : array<array<i32, 4>, 8>;

fn f(i : i32, j : u32) -> i32 {
  let index = 1;
  let predicate = true;
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= 7u);
  let index_2 = j;
  let predicate_2 = (predicate_1 & (u32(index_2) <= 3u));
  var predicated_expr : i32;
  if (predicate_2) {
    predicated_expr = a[index_1][index_2];
  }
  let index_3 = j;
  let predicate_3 = (u32(index_3) <= 3u);
  var predicated_expr_1 : i32;
  if (predicate_3) {
    predicated_expr_1 = a[2][index_3];
  }
  return (predicated_expr + predicated_expr_1);
}
)"},
    {"PredicateAtomicAndWorkgroupUniformLoad", All(Action::kPredicate), R"(
@group(0) @binding(0) var<storage, read_write> r : array<atomic<i32>>;
var<workgroup> w : array<f32, 4>;
@group(0) @binding(1) var<uniform> n : u32;
@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  atomicAdd(&r[i], 1);
  let old = atomicLoad(&r[i]);
  let x = workgroupUniformLoad(&w[n]);
}
)",
     R"(
@group(0) @binding(0) var<storage, read_write> r : array<atomic<i32>>;

var<workgroup> w : array<f32, 4>;

@group(0) @binding(1) var<uniform> n : u32;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) i : u32) {
  let index = i;
  let predicate = (u32(index) <= (arrayLength(&(r)) - 1u));
  if (predicate) {
    atomicAdd(&(r[index]), 1);
  }
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= (arrayLength(&(r)) - 1u));
  var predicated_value : i32;
  if (predicate_1) {
    predicated_value = atomicLoad(&(r[index_1]));
  }
  let old = predicated_value;
  let index_2 = n;
  let predicate_2 = (u32(index_2) <= 3u);
  var predicated_value_1 : f32;
  if (predicate_2) {
    predicated_value_1 = workgroupUniformLoad(&(w[index_2]));
  } else {
    workgroupBarrier();
  }
  let x = predicated_value_1;
}
)"},
    {"TextureClamp", std::nullopt, R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : texture_storage_2d_array<rgba8unorm, write>;
@group(0) @binding(2) var m : texture_multisampled_2d<f32>;
@group(0) @binding(3) var d : texture_depth_2d_array;
fn f(c : vec2<i32>, l : i32, uc : vec2<u32>, a : u32, sa : i32, v : vec4<f32>, si : i32) {
  let x = textureLoad(t, c, l);
  textureStore(s, uc, a, v);
  textureStore(s, c, sa, v);
  let y = textureDimensions(t);
  let z = textureDimensions(t, l);
  let ms = textureLoad(m, c, si);
  let dd = textureLoad(d, uc, sa, a);
}
)",
     R"(
@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var s : texture_storage_2d_array<rgba8unorm, write>;

@group(0) @binding(2) var m : texture_multisampled_2d<f32>;

@group(0) @binding(3) var d : texture_depth_2d_array;

fn f(c : vec2<i32>, l : i32, uc : vec2<u32>, a : u32, sa : i32, v : vec4<f32>, si : i32) {
  let level_idx = min(u32(l), (textureNumLevels(t) - 1));
  let x = textureLoad(t, clamp(c, vec2(0), vec2<i32>((textureDimensions(t, level_idx) - vec2(1)))), level_idx);
  textureStore(s, min(uc, (textureDimensions(s) - vec2(1))), min(a, (textureNumLayers(s) - 1)), v);
  textureStore(s, clamp(c, vec2(0), vec2<i32>((textureDimensions(s) - vec2(1)))), clamp(sa, 0, i32((textureNumLayers(s) - 1))), v);
  let y = textureDimensions(t);
  let level_idx_1 = min(u32(l), (textureNumLevels(t) - 1));
  let z = textureDimensions(t, level_idx_1);
  let ms = textureLoad(m, clamp(c, vec2(0), vec2<i32>((textureDimensions(m) - vec2(1)))), si);
  let level_idx_2 = min(u32(a), (textureNumLevels(d) - 1));
  let dd = textureLoad(d, min(uc, (textureDimensions(d, level_idx_2) - vec2(1))), clamp(sa, 0, i32((textureNumLayers(d) - 1))), level_idx_2);
}
)"},
    {"TexturePredicate", With(&Config::texture_action, Action::kPredicate), R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : texture_storage_2d_array<rgba8unorm, write>;
fn f(c : vec2<i32>, l : i32, a : i32, v : vec4<f32>) {
  let x = textureLoad(t, c, l);
  textureStore(s, c, a, v);
  let y = textureDimensions(t);
  let z = textureDimensions(t, l);
}
)",
     R"(
@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var s : texture_storage_2d_array<rgba8unorm, write>;

fn f(c : vec2<i32>, l : i32, a : i32, v : vec4<f32>) {
  let level_idx = u32(l);
  let num_levels = textureNumLevels(t);
  let coords = vec2<u32>(c);
  var predicated_value : vec4<f32>;
  if (((level_idx < num_levels) & all((coords < textureDimensions(t, min(level_idx, (num_levels - 1))))))) {
    predicated_value = textureLoad(t, coords, level_idx);
  }
  let x = predicated_value;
  let coords_1 = vec2<u32>(c);
  let array_idx = u32(a);
  if ((all((coords_1 < textureDimensions(s))) & (array_idx < textureNumLayers(s)))) {
    textureStore(s, coords_1, array_idx, v);
  }
  let y = textureDimensions(t);
  let level_idx_1 = u32(l);
  let num_levels_1 = textureNumLevels(t);
  var predicated_value_1 : vec2<u32>;
  if ((level_idx_1 < num_levels_1)) {
    predicated_value_1 = textureDimensions(t, level_idx_1);
  }
  let z = predicated_value_1;
}
)"},
    // An abstract integer is materialized as i32: a negative one is converted to u32 from that
    // value, as a negative i32 is, and clamped like it; a value that is not negative, and an
    // i32 `let`, are converted as they are.
    {"NegativeAbstractTextureArguments", std::nullopt, kNegativeAbstractTextureArguments,
     R"(
@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var a : texture_2d_array<f32>;

@group(0) @binding(2) var t1 : texture_1d<f32>;

const L = -(1);

fn f(c : vec2<i32>) {
  const K = ~(0);
  let l = -(1);
  let level_idx = min(u32(i32(-(1))), (textureNumLevels(t) - 1));
  let x = textureLoad(t, clamp(c, vec2(0), vec2<i32>((textureDimensions(t, level_idx) - vec2(1)))), level_idx);
  let level_idx_1 = min(u32(i32(K)), (textureNumLevels(t) - 1));
  let y = textureLoad(t, clamp(c, vec2(0), vec2<i32>((textureDimensions(t, level_idx_1) - vec2(1)))), level_idx_1);
  let level_idx_2 = min(u32(i32(L)), (textureNumLevels(t) - 1));
  let z = textureDimensions(t, level_idx_2);
  let level_idx_3 = min(u32(i32(~(0))), (textureNumLevels(a) - 1));
  let w = textureLoad(a, clamp(vec2(1, -(1)), vec2(0), vec2<i32>((textureDimensions(a, level_idx_3) - vec2(1)))), clamp(-(1), 0, i32((textureNumLayers(a) - 1))), level_idx_3);
  let level_idx_4 = min(u32(1), (textureNumLevels(t1) - 1));
  let v = textureLoad(t1, clamp(-(1), 0, i32((textureDimensions(t1, level_idx_4) - 1))), level_idx_4);
  let level_idx_5 = min(u32(l), (textureNumLevels(t) - 1));
  let u = textureLoad(t, clamp(c, vec2(0), vec2<i32>((textureDimensions(t, level_idx_5) - vec2(1)))), level_idx_5);
  let level_idx_6 = min(u32(0), (textureNumLevels(t) - 1));
  let q = textureLoad(t, clamp(vec2(0, 1), vec2(0), vec2<i32>((textureDimensions(t, level_idx_6) - vec2(1)))), level_idx_6);
}
)"},
    {"NegativeAbstractTextureArgumentsPredicated",
     With(&Config::texture_action, Action::kPredicate), kNegativeAbstractTextureArguments,
     R"(
@group(0) @binding(0) var t : texture_2d<f32>;

@group(0) @binding(1) var a : texture_2d_array<f32>;

@group(0) @binding(2) var t1 : texture_1d<f32>;

const L = -(1);

fn f(c : vec2<i32>) {
  const K = ~(0);
  let l = -(1);
  let level_idx = u32(i32(-(1)));
  let num_levels = textureNumLevels(t);
  let coords = vec2<u32>(c);
  var predicated_value : vec4<f32>;
  if (((level_idx < num_levels) & all((coords < textureDimensions(t, min(level_idx, (num_levels - 1))))))) {
    predicated_value = textureLoad(t, coords, level_idx);
  }
  let x = predicated_value;
  let level_idx_1 = u32(i32(K));
  let num_levels_1 = textureNumLevels(t);
  let coords_1 = vec2<u32>(c);
  var predicated_value_1 : vec4<f32>;
  if (((level_idx_1 < num_levels_1) & all((coords_1 < textureDimensions(t, min(level_idx_1, (num_levels_1 - 1))))))) {
    predicated_value_1 = textureLoad(t, coords_1, level_idx_1);
  }
  let y = predicated_value_1;
  let level_idx_2 = u32(i32(L));
  let num_levels_2 = textureNumLevels(t);
  var predicated_value_2 : vec2<u32>;
  if ((level_idx_2 < num_levels_2)) {
    predicated_value_2 = textureDimensions(t, level_idx_2);
  }
  let z = predicated_value_2;
  let level_idx_3 = u32(i32(~(0)));
  let num_levels_3 = textureNumLevels(a);
  let coords_2 = vec2<u32>(vec2<i32>(vec2(1, -(1))));
  let array_idx = u32(i32(-(1)));
  var predicated_value_3 : vec4<f32>;
  if ((((level_idx_3 < num_levels_3) & all((coords_2 < textureDimensions(a, min(level_idx_3, (num_levels_3 - 1)))))) & (array_idx < textureNumLayers(a)))) {
    predicated_value_3 = textureLoad(a, coords_2, array_idx, level_idx_3);
  }
  let w = predicated_value_3;
  let level_idx_4 = u32(1);
  let num_levels_4 = textureNumLevels(t1);
  let coords_3 = u32(i32(-(1)));
  var predicated_value_4 : vec4<f32>;
  if (((level_idx_4 < num_levels_4) & all((coords_3 < textureDimensions(t1, min(level_idx_4, (num_levels_4 - 1))))))) {
    predicated_value_4 = textureLoad(t1, coords_3, level_idx_4);
  }
  let v = predicated_value_4;
  let level_idx_5 = u32(l);
  let num_levels_5 = textureNumLevels(t);
  let coords_4 = vec2<u32>(c);
  var predicated_value_5 : vec4<f32>;
  if (((level_idx_5 < num_levels_5) & all((coords_4 < textureDimensions(t, min(level_idx_5, (num_levels_5 - 1))))))) {
    predicated_value_5 = textureLoad(t, coords_4, level_idx_5);
  }
  let u = predicated_value_5;
  let level_idx_6 = u32(0);
  let num_levels_6 = textureNumLevels(t);
  let coords_5 = vec2<u32>(vec2(0, 1));
  var predicated_value_6 : vec4<f32>;
  if (((level_idx_6 < num_levels_6) & all((coords_5 < textureDimensions(t, min(level_idx_6, (num_levels_6 - 1))))))) {
    predicated_value_6 = textureLoad(t, coords_5, level_idx_6);
  }
  let q = predicated_value_6;
}
)"},
    {"IgnoreAll", All(Action::kIgnore), R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> r : array<f32>;
fn f(i : i32, c : vec2<i32>) -> f32 {
  r[i] = r[i + 1];
  return textureLoad(t, c, i).x;
}
)",
     "\n<skipped>"},
    {"NothingToGuard", std::nullopt, R"(
var<private> a : array<f32, 4>;
fn f(v : vec4<f32>) -> f32 {
  return a[2] + v.x + v[1];
}
)",
     "\n<skipped>"},
    {"ValuePredicateOnly", With(&Config::value_action, Action::kPredicate), R"(
fn g(p : ptr<function, vec4<f32>>) -> f32 {
  return (*p).x;
}
fn f(a : array<vec4<f32>, 4>, i : i32) -> f32 {
  var v : vec4<f32>;
  return a[i].y + g(&v);
}
)",
     R"(
fn g(p : ptr<function, vec4<f32>>) -> f32 {
  return (*(p)).x;
}

fn f(a : array<vec4<f32>, 4>, i : i32) -> f32 {
  var v : vec4<f32>;
  let index = i;
  let predicate = (u32(index) <= 3u);
  var predicated_expr : vec4<f32>;
  if (predicate) {
    predicated_expr = a[index];
  }
  return (predicated_expr.y + g(&(v)));
}
)"},
    {"HoistInLoops", With(&Config::storage_action, Action::kPredicate), R"(
@group(0) @binding(0) var<storage, read_write> r : array<u32>;
fn f(n : u32) {
  for (var i = 0u; r[i] < n; r[i]++) {
  }
}
)",
     R"(
@group(0) @binding(0) var<storage, read_write> r : array<u32>;

fn f(n : u32) {
  {
    var i = 0u;
    loop {
      let index = i;
      let predicate = (u32(index) <= (arrayLength(&(r)) - 1u));
      var predicated_expr : u32;
      if (predicate) {
        predicated_expr = r[index];
      }
      if (!((predicated_expr < n))) {
        break;
      }
      {
      }

      continuing {
        let index_1 = i;
        let predicate_1 = (u32(index_1) <= (arrayLength(&(r)) - 1u));
        if (predicate_1) {
          r[index_1]++;
        }
      }
    }
  }
}
)"},
    {"PassArgumentPredicates", With(&Config::function_action, Action::kPredicate), R"(
enable quorvane_experimental_full_ptr_parameters;
fn g(p : ptr<function, array<f32, 4>>, i : i32) -> f32 {
  (*p)[0] = 1.0;
  return (*p)[i];
}
fn h(i : i32, p : ptr<function, array<f32, 4>>) -> f32 {
  var a : array<array<f32, 4>, 2>;
  return g(&a[i], 1) + g(p, i);
}
)",
     R"(
enable quorvane_experimental_full_ptr_parameters;

fn g(p : ptr<function, array<f32, 4>>, p_predicate : bool, i : i32) -> f32 {
  if (p_predicate) {
    (*(p))[0] = 1.0;
  }
  let index = i;
  let predicate = (p_predicate & (u32(index) <= 3u));
  var predicated_expr : f32;
  if (predicate) {
    predicated_expr = (*(p))[index];
  }
  return predicated_expr;
}

fn h(i : i32, p : ptr<function, array<f32, 4>>, p_predicate_1 : bool) -> f32 {
  var a : array<array<f32, 4>, 2>;
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= 1u);
  return (g(&(a[index_1]), predicate_1, 1) + g(p, p_predicate_1, i));
}
)"},
    {"PredicateValues", All(Action::kPredicate), R"(
fn f(i : i32, m : mat3x3<f32>) -> f32 {
  const arr = array(1, 2, 3);
  let v = vec3(1.0, 2.0, 3.0);
  var w = v;
  w[i] = 1.0;
  return f32(arr[i]) + v[i] + m[i][i] + w[u32(i)];
}
)",
     R"(
fn f(i : i32, m : mat3x3<f32>) -> f32 {
  const arr = array(1, 2, 3);
  let v = vec3(1.0, 2.0, 3.0);
  var w = v;
  let index = i;
  let predicate = (u32(index) <= 2u);
  if (predicate) {
    w[index] = 1.0;
  }
  let index_1 = i;
  let predicate_1 = (u32(index_1) <= 2u);
  var predicated_expr : i32;
  if (predicate_1) {
    predicated_expr = arr[index_1];
  }
  let index_2 = i;
  let predicate_2 = (u32(index_2) <= 2u);
  var predicated_expr_1 : f32;
  if (predicate_2) {
    predicated_expr_1 = v[index_2];
  }
  let index_3 = i;
  let predicate_3 = (u32(index_3) <= 2u);
  var predicated_expr_2 : vec3<f32>;
  if (predicate_3) {
    predicated_expr_2 = m[index_3];
  }
  let index_4 = i;
  let predicate_4 = (u32(index_4) <= 2u);
  var predicated_expr_3 : f32;
  if (predicate_4) {
    predicated_expr_3 = predicated_expr_2[index_4];
  }
  let index_5 = u32(i);
  let predicate_5 = (u32(index_5) <= 2u);
  var predicated_expr_4 : f32;
  if (predicate_5) {
    predicated_expr_4 = w[index_5];
  }
  return (((f32(predicated_expr) + predicated_expr_1) + predicated_expr_3) + predicated_expr_4);
}
)"},
};

// Makes one test of each entry, such as Cases/RobustnessTest.Writes/TextureClamp, so that a single
// case can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Cases,
                         RobustnessTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Without this function the tests would be numbered by their position
                             // in the table, and a case put in the middle would rename those after
                             // it.
                             return std::string(info.param.name);
                         });

// Fixture of the tests that need more than output text: they hold the source Program themselves,
// so they can look at the optional result, its diagnostics, or the static questions of Robustness
// asked about the same program.
class RobustnessResultTest : public ::testing::Test, public test::TransformTestBase {};

// An array sized by an override cannot be clamped before the override is substituted: the result
// carries exactly one error, of the transform system and without a source.
TEST_F(RobustnessResultTest, OverrideSizedArrayIsAnError) {
    // Both actions need the last index of the array, one as the limit of min() and the other as
    // the bound of its comparison, so both have to end in the same error. kIgnore needs no limit
    // and is left out.
    for (Action action : {Action::kClamp, Action::kPredicate}) {
        Program src = Parse(R"(
override n : u32 = 4;
var<workgroup> w : array<f32, n>;
fn f(u : u32) -> f32 {
  return w[u];
}
)");
        // The source is valid by itself, which shows that the error found below was added by the
        // transform and not carried over from parsing.
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        DataMap inputs, outputs;
        inputs.Add<Config>(All(action));
        auto result = Robustness().Apply(&src, inputs, outputs);
        // An error still counts as a result. An empty optional means that there was nothing to
        // change, and a caller would go on with the unclamped source without hearing of the
        // failure.
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(result->IsValid());
        // A fatal check, because the next statement reads element 0.
        ASSERT_EQ(result->Diagnostics().Count(), 1u);
        // Refers into the diagnostics of `result`, so it is good only while `result` lives, which
        // here is to the end of the loop's body.
        const diag::Diagnostic& d = result->Diagnostics()[0];
        EXPECT_EQ(d.severity, diag::Severity::kError);
        EXPECT_EQ(d.system, diag::System::Transform);
        // Lines of a source count from 1, so 0 stands for a diagnostic that points at no place in
        // the program.
        EXPECT_EQ(d.source.range.begin.line, 0u);
        // The whole text is compared, so a change of wording in the transform has to be made here
        // as well.
        EXPECT_EQ(d.message,
                  "array size is an override-expression, when expected a constant-expression.\n"
                  "Was the SubstituteOverride transform run?");
    }
}

// With every action kIgnore there is nothing to guard: the transform declines every program.
TEST_F(RobustnessResultTest, IgnoreEverythingDeclines) {
    // Goes through the sources of the table and leaves their own configurations aside, so arrays,
    // vectors, matrices, pointers, atomics, loops and textures are all tried under kIgnore.
    for (const Case& c : kCases) {
        Program src = Parse(c.src);
        ASSERT_TRUE(src.IsValid()) << c.name;
        DataMap inputs, outputs;
        // The record has to be given. With empty inputs every action would be kClamp, and most of
        // these sources would be changed.
        inputs.Add<Config>(All(Action::kIgnore));
        auto result = Robustness().Apply(&src, inputs, outputs);
        // Checks for an empty optional and not for unchanged text: a transform that cloned the
        // program without an edit would fail here.
        EXPECT_FALSE(result.has_value()) << c.name;
    }
}

// An index that is an override-expression at module scope has no statement to put the lets of
// a predicate before: it is clamped instead.
TEST_F(RobustnessResultTest, ModuleScopeIndexIsClampedUnderPredicate) {
    // Every action is kPredicate, so the min() in the expected text cannot come from a kClamp left
    // in one of the fields; it is the fallback for an index outside a function.
    Config config = All(Action::kPredicate);
    DataMap inputs;
    inputs.Add<Config>(config);
    Manager manager;
    manager.Add<Robustness>();
    // The array has three elements, so the limit is 2u, and `o` is already u32, so no conversion
    // is written around it. With o = 5 the override would read element 2. The expected text is an
    // ordinary string here and has no leading line break.
    EXPECT_EQ(RunTransform(manager, R"(
override o : u32 = 1;
const arr = array(1.0, 2.0, 3.0);
override y = arr[o];
)",
                           inputs),
              "override o : u32 = 1;\n\nconst arr = array(1.0, 2.0, 3.0);\n\n"
              "override y = arr[min(o, 2u)];\n");
    EXPECT_TRUE(ices.Take().empty());
}

// Gives names relative to the corpus directory, not paths; whoever opens a file puts
// VESK_CORPUS_DIR in front, as CorpusText() does.
std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

/// @returns the text of the corpus file `name`
std::string CorpusText(const std::string& name) {
    // Binary mode keeps the line endings as they are on every platform, so the parser sees the
    // same bytes everywhere. A file that cannot be opened gives an empty string, not an error.
    std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Where Robustness::ClampsByMin() holds, RobustIndices makes the program Robustness makes;
// elsewhere it declines. Both kinds are common among the cases and the corpus.
TEST_F(RobustnessResultTest, RobustIndicesMakesRobustnesssProgram) {
    VESK_REQUIRE_CORPUS();
    // Counts the programs of which ClampsByMin() holds, which takes in those with texture clamps
    // and those with nothing to clamp. `more` counts the rest, and a source that does not parse is
    // in neither.
    size_t only_indices = 0;
    size_t more = 0;
    // An ASSERT in the lambda returns from the lambda alone, so a program that fails does not keep
    // the later ones from being checked. That needs the lambda to return void.
    auto check = [&](const std::string& wgsl, const std::optional<Config>& config,
                     const std::string& name) {
        // The checks below name no program, and the trace adds the name to each failure message
        // while this call of the lambda runs.
        SCOPED_TRACE(name);
        Program src = Parse(wgsl);
        // Corpus files may be invalid on their own, and the transforms are run on valid programs
        // only.
        if (!src.IsValid()) {
            return;
        }
        DataMap inputs, outputs;
        if (config) {
            inputs.Add<Config>(*config);
        }
        std::optional<Program> expected = Robustness().Apply(&src, inputs, outputs);
        // Made with the default setting, TextureArguments::kPlain, which is also the default of
        // ClampsByMin() below. The two have to agree, or the question would be about another set
        // of programs than the one RobustIndices takes.
        std::optional<Program> got = RobustIndices().Apply(&src, inputs, outputs);
        // This outcome is required to be a refusal, not a partial edit: RobustIndices may not
        // clamp the accesses it could handle and leave the others.
        if (!Robustness::ClampsByMin(&src, inputs)) {
            EXPECT_FALSE(got.has_value());
            more++;
            return;
        }
        only_indices++;
        // Both may be empty. A program whose indices are all in-range constants satisfies
        // ClampsByMin(), because no edit breaks its conditions, and yet neither transform has
        // anything to change.
        ASSERT_EQ(got.has_value(), expected.has_value());
        if (got) {
            EXPECT_TRUE(got->IsValid()) << Errors(*got);
            // Compares the written programs, so the order in which names are made counts too:
            // level_idx and level_idx_1 swapped between two calls would fail.
            EXPECT_EQ(Str(*got), Str(*expected));
        }
    };
    // The cases bring their own configurations, with predicates among them, while the corpus files
    // run on the defaults. That gives both outcomes enough programs.
    for (const Case& c : kCases) {
        check(c.src, c.config, c.name);
    }
    for (const std::string& name : CorpusFiles()) {
        check(CorpusText(name), std::nullopt, name);
    }
    // Lower bounds for both outcomes. If ClampsByMin() began to answer the same for everything, or
    // the corpus shrank to almost nothing, the comparisons above could pass while checking very
    // little.
    EXPECT_GT(only_indices, 50u);
    EXPECT_GT(more, 15u);
    EXPECT_TRUE(ices.Take().empty());
}

// Texture calls whose clamps are min() calls of plain arguments, or clamp() calls of signed ones,
// the level declared before a statement of a block, are clamped by RobustIndices as Robustness
// clamps them; arguments that other steps rewrite, and levels in places that Robustness reshapes
// are left to Robustness.
TEST_F(RobustnessResultTest, ClampsByMinTakesTextureClampsOfMinOnly) {
    struct TextureCase {
        const char* name;
        // The expected answer of ClampsByMin(), and at the same time whether RobustIndices gives a
        // program.
        bool by_min;
        const char* wgsl;
    };
    // The refused cases fail for two kinds of reason. Coordinates converted with vec2<u32>(c) or
    // vec2<i32>(c), or read from a storage buffer, are not plain arguments. A level in an else-if
    // or a loop condition has no statement of a block right before which its `let` could go. In
    // the accepted ones, s.c.xy is still plain, being members of a parameter, and a level inside
    // an if body has the statements of that body to stand before.
    const TextureCase cases[] = {
        {"LevelAndUnsignedCoords", true, R"(
@group(0) @binding(0) var t : texture_2d<f32>;
fn f(c : vec2<u32>, l : i32) -> vec4<f32> { let x = 1; return textureLoad(t, c, l); }
)"},
        {"UnsignedArrayIndexAndCoords", true, R"(
@group(0) @binding(0) var t : texture_storage_2d_array<rgba8unorm, write>;
fn f(c : vec2<u32>, i : u32) { textureStore(t, c.xy, i, vec4<f32>()); }
)"},
        {"LevelInsideIfBody", true, R"(
@group(0) @binding(0) var t : texture_3d<f32>;
fn f(c : vec3<u32>, b : bool) -> vec4<f32> {
  var r : vec4<f32>;
  if (b) { r = textureLoad(t, c, 0u) + textureLoad(t, c, 1); }
  return r;
}
)"},
        {"DimensionsLevel", true, R"(
@group(0) @binding(0) var t : texture_2d<f32>;
fn f() -> vec2<u32> { return textureDimensions(t, 1); }
)"},
        {"SignedCoords", true, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn f(c : vec2<i32>) { textureStore(t, c, vec4<f32>()); }
)"},
        {"SignedArrayIndex", true, R"(
@group(0) @binding(0) var t : texture_storage_2d_array<rgba8unorm, write>;
fn f(c : vec2<u32>, i : i32) { textureStore(t, c, i, vec4<f32>()); }
)"},
        {"SignedScalarCoordsAndLevel", true, R"(
@group(0) @binding(0) var t : texture_1d<f32>;
fn f(x : i32, l : i32) -> vec4<f32> { return textureLoad(t, x, l); }
)"},
        {"SignedCoordsLevelAndArrayIndex", true, R"(
@group(0) @binding(0) var t : texture_2d_array<f32>;
struct S { c : vec3<i32>, }
fn f(s : S, i : i32) -> vec4<f32> { return textureLoad(t, s.c.xy, i, 1u); }
)"},
        {"ConvertedSignedCoords", false, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn f(c : vec2<f32>) { textureStore(t, vec2<i32>(c), vec4<f32>()); }
)"},
        {"ConvertedCoords", false, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn f(c : vec2<f32>) { textureStore(t, vec2<u32>(c), vec4<f32>()); }
)"},
        {"BufferCoords", false, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(1) var<storage> c : vec2<u32>;
fn f() { textureStore(t, c, vec4<f32>()); }
)"},
        {"LevelInElseIf", false, R"(
@group(0) @binding(0) var t : texture_2d<f32>;
fn f(b : bool) -> f32 {
  if (b) { return 0.0; } else if (textureLoad(t, vec2<u32>(), 0).x > 0.5) { return 1.0; }
  return 2.0;
}
)"},
        {"LevelInLoopCondition", false, R"(
@group(0) @binding(0) var t : texture_2d<f32>;
fn f() { while (textureLoad(t, vec2<u32>(), 0).x > 0.5) { } }
)"},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Program src = Parse(c.wgsl);
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        // False for each case, accepted or not, since each has a texture argument to clamp. This
        // keeps the two questions apart: ClampsByMin() is the wider one.
        EXPECT_FALSE(Robustness::ClampsOnlyIndices(&src, {}));
        EXPECT_EQ(Robustness::ClampsByMin(&src, {}), c.by_min);
        // One map serves both transforms, as only the programs they return are compared.
        DataMap outputs;
        std::optional<Program> expected = Robustness().Apply(&src, {}, outputs);
        std::optional<Program> got = RobustIndices().Apply(&src, {}, outputs);
        // Robustness has to edit each of these programs, also where RobustIndices declines, so a
        // refusal never means that there was nothing to do.
        ASSERT_TRUE(expected.has_value());
        ASSERT_EQ(got.has_value(), c.by_min);
        if (got) {
            EXPECT_TRUE(got->IsValid()) << Errors(*got);
            EXPECT_EQ(Str(*got), Str(*expected));
        }
    }
    EXPECT_TRUE(ices.Take().empty());
}

// A negative abstract literal, which a builder can make where the parser makes the negation of a
// positive one, is a plain level: RobustIndices converts it to u32 from its i32 value, as
// Robustness does, and gives Robustness's program.
TEST_F(RobustnessResultTest, NegativeAbstractLiteralLevelIsClampedAsRobustnessClampsIt) {
    // Only a starting point: the parser makes each -1 a negation around the literal 1, and the
    // steps below fold the two into one literal node.
    Program parsed = Parse(R"(
@group(0) @binding(0) var t : texture_2d_array<f32>;
fn f(c : vec2<u32>, i : u32) -> vec4<f32> {
  let d = textureDimensions(t, -1);
  return textureLoad(t, c, i, -1) + textureLoad(t, c, i, 1);
}
)");
    ASSERT_TRUE(parsed.IsValid()) << Errors(parsed);
    ProgramBuilder b;
    CloneContext ctx(&b, &parsed, true);
    // Sees each unary operator as the clone reaches it. Returning nullptr leaves the node to the
    // ordinary clone, so an operator that is not a negation, or whose operand is not an integer
    // literal, stays as it was.
    ctx.ReplaceAll([&](const ast::UnaryOpExpression* neg) -> const ast::Expression* {
        // The cast gives nullptr for any other kind of operand, which is why `lit` is tested
        // before its value is read.
        auto* lit = neg->expr->As<ast::IntLiteralExpression>();
        if (neg->op != ast::UnaryOp::kNegation || lit == nullptr) {
            return nullptr;
        }
        // The literal 1 becomes -1, and its suffix is carried over. These literals have none, and
        // that is what keeps the new one an abstract integer; with an `i` suffix it would be an
        // i32, and the test would miss its point.
        return b.create<ast::IntLiteralExpression>(Source{}, -lit->value, lit->suffix);
    });
    // Comes after ReplaceAll(), since the clone consults the replacements registered by then.
    ctx.Clone();
    // Takes the contents of the builder, so neither `b` nor `ctx`, which writes into it, may be
    // used from here on.
    Program src(std::move(b));
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // Tells a missing edit form from a wrong one: if a negative literal were not a plain level,
    // RobustIndices would decline and the comparison below would have nothing to compare.
    ASSERT_TRUE(Robustness::ClampsByMin(&src, {}));
    DataMap outputs;
    std::optional<Program> expected = Robustness().Apply(&src, {}, outputs);
    std::optional<Program> got = RobustIndices().Apply(&src, {}, outputs);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(got->IsValid()) << Errors(*got);
    EXPECT_EQ(Str(*got), Str(*expected));
    // The text is pinned as well, because the comparison above would also pass if both transforms
    // were wrong in the same way. A level of -1 is written u32(i32(-1)), as WGSL does not allow
    // u32() of a negative abstract integer; the value is 4294967295, and min() brings it to the
    // last level. The level 1 needs no i32(). The two loads share one statement, so both of their
    // `let`s stand before it, in the order of the calls.
    EXPECT_EQ("\n" + Str(*got), R"(
@group(0) @binding(0) var t : texture_2d_array<f32>;

fn f(c : vec2<u32>, i : u32) -> vec4<f32> {
  let level_idx = min(u32(i32(-1)), (textureNumLevels(t) - 1));
  let d = textureDimensions(t, level_idx);
  let level_idx_1 = min(u32(i32(-1)), (textureNumLevels(t) - 1));
  let level_idx_2 = min(u32(1), (textureNumLevels(t) - 1));
  return (textureLoad(t, min(c, (textureDimensions(t, level_idx_1) - vec2(1))), min(i, (textureNumLayers(t) - 1)), level_idx_1) + textureLoad(t, min(c, (textureDimensions(t, level_idx_2) - vec2(1))), min(i, (textureNumLayers(t) - 1)), level_idx_2));
}
)");
    EXPECT_TRUE(ices.Take().empty());
}

// With TextureArguments::kComputed, coordinates and array indices computed from plain arguments
// by builtins, conversions and operators are clamped by RobustIndices as Robustness clamps them;
// values of user functions, index accessors and pointers are left to Robustness.
TEST_F(RobustnessResultTest, ComputedTextureArgumentsAreClampedWhereAsked) {
    using TextureArguments = Robustness::TextureArguments;
    // Each case is asked under both settings. Under kPlain the answer is always no, so `computed`
    // alone tells what is expected, and it is the answer under kComputed.
    struct ComputedCase {
        const char* name;
        bool computed;
        const char* wgsl;
    };
    // The first two are refused by the plain setting in the test above and accepted here. The
    // third mixes floor(), a product, a conversion, a difference, a bitcast and a negation, and so
    // shows that computed values may be nested. In the refused ones a single part is enough to
    // refuse the whole argument: g() + vec2(1u) fails because of the call of g(), although the
    // addition alone would be accepted.
    const ComputedCase cases[] = {
        {"ConvertedCoords", true, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn f(c : vec2<f32>) { textureStore(t, vec2<u32>(c), vec4<f32>()); }
)"},
        {"ConvertedSignedCoords", true, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn f(c : vec2<f32>) { textureStore(t, vec2<i32>(c), vec4<f32>()); }
)"},
        {"CoordsOfBuiltinsAndOperators", true, R"(
@group(0) @binding(0) var t : texture_2d_array<f32>;
struct S { p : vec2<f32>, }
fn f(s : S, i : u32) -> vec4<f32> {
  return textureLoad(t, vec2<i32>(floor(s.p * 2.0)) - vec2(1), -bitcast<i32>(i), 0);
}
)"},
        {"CoordsOfAUserFunction", false, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn g() -> vec2<u32> { return vec2<u32>(); }
fn f() { textureStore(t, g() + vec2(1u), vec4<f32>()); }
)"},
        {"CoordsOfAnIndex", false, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn f(a : array<vec2<u32>, 2>, i : u32) { textureStore(t, a[i] * 2u, vec4<f32>()); }
)"},
        {"CoordsThroughAPointer", false, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn f(p : ptr<function, vec2<u32>>) { textureStore(t, (*p).xy, vec4<f32>()); }
)"},
        {"CoordsOfABuffer", false, R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(1) var<storage> c : vec2<u32>;
fn f() { textureStore(t, c + vec2(1u), vec4<f32>()); }
)"},
    };
    for (const ComputedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Program src = Parse(c.wgsl);
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        // Each case has to fail the plain question, or it would not show what the wider setting
        // adds.
        EXPECT_FALSE(Robustness::ClampsByMin(&src, {}));
        EXPECT_EQ(Robustness::ClampsByMin(&src, {}, TextureArguments::kComputed), c.computed);
        std::vector<const EditTransform*> forms;
        // EditForms() has to follow the setting its Robustness was made with: the default one
        // offers nothing here, and the next one answers like ClampsByMin() with kComputed. Only
        // the returned flag is checked, not what is put in `forms`.
        EXPECT_FALSE(Robustness().EditForms(&src, {}, forms));
        EXPECT_EQ(Robustness(TextureArguments::kComputed).EditForms(&src, {}, forms), c.computed);
        DataMap outputs;
        // The reference needs no setting, as the setting concerns the edit form; Robustness itself
        // clamps computed arguments either way.
        std::optional<Program> expected = Robustness().Apply(&src, {}, outputs);
        ASSERT_TRUE(expected.has_value());
        // Without the setting RobustIndices declines even the cases it could handle with it.
        EXPECT_FALSE(RobustIndices().Apply(&src, {}, outputs).has_value());
        std::optional<Program> got =
            RobustIndices(TextureArguments::kComputed).Apply(&src, {}, outputs);
        ASSERT_EQ(got.has_value(), c.computed);
        if (got) {
            EXPECT_TRUE(got->IsValid()) << Errors(*got);
            EXPECT_EQ(Str(*got), Str(*expected));
        }
    }
    EXPECT_TRUE(ices.Take().empty());
}

// Robustness's other edits and its errors are not index clamps.
TEST_F(RobustnessResultTest, ClampsOnlyIndicesRejectsOtherEdits) {
    struct Rejected {
        const char* name;
        // Always put in the inputs, so Config{} here stands for the defaults given explicitly.
        Config config;
        const char* wgsl;
    };
    // Used by the two predicate entries and again after the loop, where the same program is
    // accepted under the defaults. That shows that the configuration caused the refusal, not the
    // program.
    const char* indexing = R"(
@group(0) @binding(0) var<storage, read_write> a : array<f32, 4>;
fn f(i : u32) -> f32 { return a[i]; }
)";
    // PredicatedValue is refused although `indexing` only reads a storage buffer and indexes no
    // value: one action set to kPredicate is enough, whether or not an access falls under it. The
    // entry at position 3, TextureLevel, is parsed again by number further down, so an entry put
    // before it would change what that check covers.
    const Rejected rejected[] = {
        {"PredicatedIndex", With(&Config::storage_action, Action::kPredicate), indexing},
        {"PredicatedValue", With(&Config::value_action, Action::kPredicate), indexing},
        {"OverrideSizedArray", Config{}, R"(
override n : u32 = 4;
var<workgroup> w : array<f32, n>;
fn f(u : u32) -> f32 { return w[u]; }
)"},
        {"TextureLevel", Config{}, R"(
@group(0) @binding(0) var t : texture_2d<f32>;
fn f() -> vec4<f32> { return textureLoad(t, vec2<u32>(), 0); }
)"},
        {"TextureArrayIndex", Config{}, R"(
@group(0) @binding(0) var t : texture_storage_2d_array<rgba8unorm, write>;
fn f(i : u32) { textureStore(t, vec2<u32>(), i, vec4<f32>()); }
)"},
    };
    for (const Rejected& r : rejected) {
        Program src = Parse(r.wgsl);
        ASSERT_TRUE(src.IsValid()) << r.name << "\n" << Errors(src);
        DataMap inputs;
        inputs.Add<Config>(r.config);
        // EXPECT and not ASSERT, so that one wrong answer does not hide those for the remaining
        // entries.
        EXPECT_FALSE(Robustness::ClampsOnlyIndices(&src, inputs)) << r.name;
    }
    Program src = Parse(indexing);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    EXPECT_TRUE(Robustness::ClampsOnlyIndices(&src, {}));
    // Calls of textures whose arguments need no clamp, and accesses left alone.
    Program untouched = Parse(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@group(0) @binding(2) var<storage, read_write> a : array<f32, 4>;
fn f(i : u32) -> vec4<f32> { return textureSample(t, s, vec2<f32>()) + vec4(f32(textureDimensions(t).x) + a[i]); }
)");
    ASSERT_TRUE(untouched.IsValid()) << Errors(untouched);
    // The sampling call has no level, integer coordinates or layer to clamp, and
    // textureDimensions(t) passes no level, so a[i] is the only edit. A texture call by itself
    // does not make the answer false; an argument to clamp does.
    EXPECT_TRUE(Robustness::ClampsOnlyIndices(&untouched, {}));
    // With the texture action kIgnore, texture calls are left alone.
    Program load = Parse(rejected[3].wgsl);
    ASSERT_TRUE(load.IsValid()) << Errors(load);
    DataMap ignore_textures;
    // Without this record the same program is refused by the loop above, as its level and
    // coordinates would be clamped.
    ignore_textures.Add<Config>(With(&Config::texture_action, Action::kIgnore));
    EXPECT_TRUE(Robustness::ClampsOnlyIndices(&load, ignore_textures));
}

// The answers of one program are worked out once and kept for the next question; they follow the
// configuration and the program asked about, whichever was asked about before.
TEST_F(RobustnessResultTest, AnswersFollowTheProgramAndTheConfiguration) {
    // Has one texture call to clamp and one index into a storage buffer, so that switching off
    // either action changes a different answer.
    Program load = Parse(R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> a : array<f32>;
fn f(i : u32, c : vec2<u32>) -> vec4<f32> { return textureLoad(t, c, 0) + vec4(a[i]); }
)");
    // Its only index is into a `private` array, so its answers differ from those of `load`:
    // nothing but an index clamp, and no view of a buffer.
    Program indexing = Parse(R"(
var<private> p : array<f32, 4>;
fn f(i : u32) -> f32 { return p[i]; }
)");
    ASSERT_TRUE(load.IsValid()) << Errors(load);
    ASSERT_TRUE(indexing.IsValid()) << Errors(indexing);
    DataMap ignore_textures;
    ignore_textures.Add<Config>(With(&Config::texture_action, Action::kIgnore));
    DataMap ignore_storage;
    ignore_storage.Add<Config>(With(&Config::storage_action, Action::kIgnore));
    // Robustness keeps one analysis per thread. Within a round the questions change the
    // configuration, then the program, and the second round starts with `load` just after
    // `indexing` was asked about. An answer kept past its program or configuration would show up
    // as a wrong value in one of the rounds.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(Robustness::ClampsOnlyIndices(&load, {}));
        EXPECT_TRUE(Robustness::ClampsOnlyIndices(&load, ignore_textures));
        EXPECT_TRUE(Robustness::ClampsBufferViews(&load, {}));
        // a[i] is the only index into a buffer, and with storage accesses ignored it is not
        // clamped, so no view is left to report.
        EXPECT_FALSE(Robustness::ClampsBufferViews(&load, ignore_storage));
        EXPECT_TRUE(Robustness::ClampsOnlyIndices(&indexing, {}));
        EXPECT_FALSE(Robustness::ClampsBufferViews(&indexing, {}));
    }
    // The edits registered are those of the program cloned, after questions about another.
    for (const DataMap* inputs : {&ignore_textures, &ignore_storage}) {
        // Asked for its side effect as well: the analysis kept by the thread is now that of
        // `indexing`, under the same inputs. If RobustIndices took its list of edits from there
        // without checking the program, it would look for p[i] while cloning `load`.
        EXPECT_TRUE(Robustness::ClampsByMin(&indexing, *inputs));
        DataMap outputs;
        std::optional<Program> expected = Robustness().Apply(&load, *inputs, outputs);
        std::optional<Program> got = RobustIndices().Apply(&load, *inputs, outputs);
        ASSERT_TRUE(expected.has_value());
        // Expected under both records: one leaves a[i] as the only edit, and the other leaves a
        // load with plain arguments inside a return statement, before which its level can be
        // declared.
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(Str(*got), Str(*expected));
    }
    EXPECT_TRUE(ices.Take().empty());
}

// Every valid program of the corpus gives, with the default configuration, a valid program
// whose text re-reads as a valid program and writes back the same. A program the transform
// declines has no access to guard: every index in it is a constant.
TEST_F(RobustnessResultTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    auto files = CorpusFiles();
    // Without a file the loop would not run, and the only sign would be the counts at the end.
    ASSERT_FALSE(files.empty());
    size_t transformed = 0;
    size_t declined = 0;
    for (const std::string& name : files) {
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Program src = Parse(text.str());
        // Neither count includes these files.
        if (!src.IsValid()) {
            continue;
        }
        // No record is added, so every action is kClamp here; predicates are not tried on the
        // corpus.
        DataMap inputs, outputs;
        auto result = Robustness().Apply(&src, inputs, outputs);
        if (!result.has_value()) {
            // Walks the flat list of all nodes, so an accessor is found wherever it stands, in
            // functions, in module-scope declarations or inside other expressions.
            for (const ast::Node* node : src.ASTNodes().Objects()) {
                if (auto* access = node->As<ast::IndexAccessorExpression>()) {
                    const sem::ValueExpression* index = src.Sem().GetVal(access->index);
                    // A missing ValueExpression counts as a failure and is tested first, so it is
                    // not dereferenced. The check goes one way only: a constant index does not
                    // mean that the program is declined, since r[0] of a runtime-sized array is
                    // still clamped.
                    EXPECT_TRUE(index != nullptr && index->ConstantValue() != nullptr) << name;
                }
            }
            declined++;
            continue;
        }
        EXPECT_TRUE(result->IsValid()) << name << "\n" << Errors(*result);
        // An invalid result has already been reported above; it is not written out and read again,
        // and it is not counted, but the loop goes on with the next file.
        if (result->IsValid()) {
            SCOPED_TRACE(name);
            ExpectReReads(Str(*result));
            transformed++;
        }
    }
    // Bounds for both outcomes, so the test fails if the transform begins to decline nearly
    // everything or to change programs that need no guard.
    EXPECT_GT(transformed, 30u);
    EXPECT_GT(declined, 10u);
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
