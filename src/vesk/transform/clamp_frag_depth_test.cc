/*
 * Runs the transform over small WGSL programs and compares the whole printed module with the
 * expected text, so a change in declaration order or generated names fails a test just as a wrong
 * clamp does. Most cases go through the fixture's one-line helper; the internal-error case calls
 * Apply itself, because it inspects the returned program and the recorded messages.
 */
#include "vesk/transform/clamp_frag_depth.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class ClampFragDepthTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    std::string Run(const std::string& wgsl) { return RunTransform(ClampFragDepth(), wgsl); }
};

TEST_F(ClampFragDepthTest, DirectDepthReturn) {
    // Even a constant such as 0.5 is wrapped, since the bounds are read from push constants when
    // the shader runs.
    EXPECT_EQ(Run("@fragment fn main() -> @builtin(frag_depth) f32 { return 0.5; }"),
              R"(enable quorvane_experimental_push_constant;

struct FragDepthClampArgs {
  min : f32,
  max : f32,
}

var<push_constant> frag_depth_clamp_args : FragDepthClampArgs;

fn clamp_frag_depth(v : f32) -> f32 {
  return clamp(v, frag_depth_clamp_args.min, frag_depth_clamp_args.max);
}

@fragment
fn main() -> @builtin(frag_depth) f32 {
  return clamp_frag_depth(0.5);
}
)");
}

TEST_F(ClampFragDepthTest, NoDepthOutputSkips) {
    // Each stage misses for its own reason: the vertex output is a builtin other than frag_depth,
    // the fragment output is a plain location, and the compute entry point returns nothing.
    EXPECT_EQ(Run(R"(
@vertex fn vs() -> @builtin(position) vec4<f32> { return vec4<f32>(); }
@fragment fn fs() -> @location(0) vec4<f32> { return vec4<f32>(); }
@compute @workgroup_size(1) fn cs() {}
)"),
              "<skipped>");
}

// Every return of the entry point, at any depth, is wrapped; a callee keeps its returns, and the
// generated names avoid the names of the source program.
TEST_F(ClampFragDepthTest, NestedReturnsAndTakenNames) {
    // The struct and function names are taken and get the suffix _1, while the variable name is
    // free and stays as it is. The 0.25 from the callee is clamped once, at the entry point's
    // return.
    EXPECT_EQ(Run(R"(
struct FragDepthClampArgs { a : i32, }
fn clamp_frag_depth() -> f32 { return 0.25; }

@fragment fn main(@location(0) @interpolate(flat) i : i32) -> @builtin(frag_depth) f32 {
  if (i == 0) {
    return clamp_frag_depth();
  }
  loop {
    if (i == 1) { return 0.75; }
    break;
  }
  return 1.0;
}
)"),
              R"(enable quorvane_experimental_push_constant;

struct FragDepthClampArgs_1 {
  min : f32,
  max : f32,
}

var<push_constant> frag_depth_clamp_args : FragDepthClampArgs_1;

fn clamp_frag_depth_1(v : f32) -> f32 {
  return clamp(v, frag_depth_clamp_args.min, frag_depth_clamp_args.max);
}

struct FragDepthClampArgs {
  a : i32,
}

fn clamp_frag_depth() -> f32 {
  return 0.25;
}

@fragment
fn main(@location(0) @interpolate(flat) i : i32) -> @builtin(frag_depth) f32 {
  if ((i == 0)) {
    return clamp_frag_depth_1(clamp_frag_depth());
  }
  loop {
    if ((i == 1)) {
      return clamp_frag_depth_1(0.75);
    }
    break;
  }
  return clamp_frag_depth_1(1.0);
}
)");
}

// Two entry points returning one structure share its clamp function, placed before the first;
// only the depth member is clamped.
TEST_F(ClampFragDepthTest, DepthInStructure) {
    // The depth member sits between two others, so the rebuilt structure must keep member order:
    // for a(), 0.5 goes through the clamp while the colour and 1.0 are passed on as they were.
    // Taking the structure as a parameter means the returned expression is evaluated only once.
    EXPECT_EQ(Run(R"(
struct Out {
  @location(0) color : vec4<f32>,
  @builtin(frag_depth) depth : f32,
  @location(1) extra : f32,
}

@fragment fn a() -> Out { return Out(vec4<f32>(), 0.5, 1.0); }
@vertex fn v() -> @builtin(position) vec4<f32> { return vec4<f32>(); }
@fragment fn b() -> Out { return Out(vec4<f32>(), 0.25, 2.0); }
)"),
              R"(enable quorvane_experimental_push_constant;

struct FragDepthClampArgs {
  min : f32,
  max : f32,
}

var<push_constant> frag_depth_clamp_args : FragDepthClampArgs;

fn clamp_frag_depth(v : f32) -> f32 {
  return clamp(v, frag_depth_clamp_args.min, frag_depth_clamp_args.max);
}

struct Out {
  @location(0)
  color : vec4<f32>,
  @builtin(frag_depth)
  depth : f32,
  @location(1)
  extra : f32,
}

fn clamp_frag_depth_Out(s : Out) -> Out {
  return Out(s.color, clamp_frag_depth(s.depth), s.extra);
}

@fragment
fn a() -> Out {
  return clamp_frag_depth_Out(Out(vec4<f32>(), 0.5, 1.0));
}

@vertex
fn v() -> @builtin(position) vec4<f32> {
  return vec4<f32>();
}

@fragment
fn b() -> Out {
  return clamp_frag_depth_Out(Out(vec4<f32>(), 0.25, 2.0));
}
)");
}

// Any push-constant variable is an internal error, also without a depth output.
TEST_F(ClampFragDepthTest, PushConstantIsInternalError) {
    // Without a depth output the transform would otherwise decline, so this passes only if push
    // constants are checked before that decision.
    Program src = Parse(R"(
enable quorvane_experimental_push_constant;
var<push_constant> pc : f32;
@fragment fn main() -> @location(0) f32 { return pc; }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap in, out;
    auto result = ClampFragDepth().Apply(&src, in, out);
    // An empty optional would mean the transform declined; an error has to arrive as a program
    // that is present but invalid.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_TRUE(result->AST().GlobalDeclarations().IsEmpty());
    // Comparing the whole vector also requires that the error is reported exactly once.
    EXPECT_EQ(ices.Take(), std::vector<std::string>{
                               "ClampFragDepth doesn't know how to handle module that already use "
                               "push constants"});
}

}  // namespace
}  // namespace vesk::transform
