/*
 * Each test runs a small WGSL program through the transform and compares the whole printed result,
 * so the order of declarations and the generated names count as well as the truncation itself.
 * Run() turns a list of locations into the Config and hands program and Config to the shared
 * fixture, which gives "<skipped>" in place of WGSL where the transform makes no program. Internal
 * errors gather in the fixture's `ices`, which tests read with Take(). The missing-Config test
 * calls Apply() itself, because Run() adds a Config on every call.
 */
#include "vesk/transform/truncate_interstage_variables.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class TruncateInterstageVariablesTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs the transform on `wgsl` with the locations `consumed` read by the next stage.
    std::string Run(const std::string& wgsl, std::vector<size_t> consumed) {
        DataMap inputs;
        TruncateInterstageVariables::Config cfg;
        for (size_t location : consumed) {
            // std::bitset::set() throws for a position outside the 16 bits, so `consumed` may hold
            // 0 to 15 only.
            cfg.consumed_locations.set(location);
        }
        inputs.Add<TruncateInterstageVariables::Config>(cfg);
        return RunTransform(TruncateInterstageVariables(), wgsl, inputs);
    }
};

// Holds no entry point: each test appends its own, so one structure serves both the vertex and the
// fragment cases.
constexpr const char* kOut = R"(
struct Out {
  @builtin(position) pos : vec4<f32>,
  @location(0) a : f32,
  @location(1) b : f32,
}
)";

// With {1}, bit 0 is clear and bit 1 is set: `a` goes, `b` stays, and `pos` stays as a builtin.
// The old Out keeps all three members, since the constructor call still fills them, but loses its
// attributes: only the new structure is a stage output.
TEST_F(TruncateInterstageVariablesTest, DropsUnreadLocations) {
    const std::string wgsl =
        std::string(kOut) + "@vertex fn main() -> Out { return Out(vec4<f32>(), 1.0, 2.0); }";
    EXPECT_EQ(Run(wgsl, {1}), R"(struct vesk_symbol {
  @builtin(position)
  pos : vec4<f32>,
  @location(1)
  b : f32,
}

fn truncate_shader_output(io : Out) -> vesk_symbol {
  return vesk_symbol(io.pos, io.b);
}

struct Out {
  pos : vec4<f32>,
  a : f32,
  b : f32,
}

@vertex
fn main() -> vesk_symbol {
  return truncate_shader_output(Out(vec4<f32>(), 1.0, 2.0));
}
)");
    EXPECT_TRUE(ices.Take().empty());
}

// The bits cover locations 0 to 15, so `c` at 16 stays although {1} does not list it, while `a` at
// 0 is dropped. `c` is declared before `b` to show that the kept members follow the declaration
// order, not the order of their locations; the constructor arguments must follow the same order.
TEST_F(TruncateInterstageVariablesTest, LocationsPastTheBitSetAreKept) {
    EXPECT_EQ(Run(R"(
struct Out {
  @builtin(position) pos : vec4<f32>,
  @location(0) a : f32,
  @location(16) c : f32,
  @location(1) b : f32,
}
@vertex fn main() -> Out { return Out(vec4<f32>(), 1.0, 3.0, 2.0); }
)",
                  {1}),
              R"(struct vesk_symbol {
  @builtin(position)
  pos : vec4<f32>,
  @location(16)
  c : f32,
  @location(1)
  b : f32,
}

fn truncate_shader_output(io : Out) -> vesk_symbol {
  return vesk_symbol(io.pos, io.c, io.b);
}

struct Out {
  pos : vec4<f32>,
  a : f32,
  c : f32,
  b : f32,
}

@vertex
fn main() -> vesk_symbol {
  return truncate_shader_output(Out(vec4<f32>(), 1.0, 3.0, 2.0));
}
)");
}

TEST_F(TruncateInterstageVariablesTest, NothingToDropIsSkipped) {
    // All locations read; no vertex entry point; only builtin outputs.
    EXPECT_EQ(
        Run(std::string(kOut) + "@vertex fn main() -> Out { return Out(vec4<f32>(), 1.0, 2.0); }",
            {0, 1}),
        "<skipped>");
    // No location is read here, so a vertex entry point returning Out would lose `a` and `b`; the
    // program is left alone because its only entry point is a fragment one.
    EXPECT_EQ(Run(std::string(kOut) +
                      "@fragment fn main(o : Out) -> @location(0) vec4<f32> { return o.pos; }",
                  {}),
              "<skipped>");
    EXPECT_EQ(Run("struct P { @builtin(position) pos : vec4<f32>, }"
                  "@vertex fn main() -> P { return P(vec4<f32>()); }",
                  {}),
              "<skipped>");
}

// With {1}, Out keeps `pos` and `b`, while Out2 keeps only `pos`, since bit 3 is clear. The second
// pair of generated names gets the suffix _1. The flat interpolation must survive because WGSL
// demands it on integer values passed between stages.
TEST_F(TruncateInterstageVariablesTest, SharedStructureNestedReturnsAndOtherFunctions) {
    // Both entry points share one truncation; every return of an entry point is wrapped, the
    // return of the helper that builds an Out is not. A second output structure gets a second
    // truncate function. Interpolation and invariance travel with the kept members.
    EXPECT_EQ(Run(R"(
struct Out {
  @builtin(position) @invariant pos : vec4<f32>,
  @location(0) a : f32,
  @location(1) @interpolate(flat) b : i32,
}
struct Out2 {
  @builtin(position) pos : vec4<f32>,
  @location(3) x : f32,
}
fn make() -> Out { return Out(vec4<f32>(), 1.0, 2); }
@vertex fn v1(@builtin(vertex_index) i : u32) -> Out {
  if (i == 0u) { return make(); }
  return Out(vec4<f32>(), 0.0, 0);
}
@vertex fn v2() -> Out { return make(); }
@vertex fn v3() -> Out2 { return Out2(vec4<f32>(), 1.0); }
)",
                  {1}),
              R"(struct vesk_symbol {
  @builtin(position) @invariant
  pos : vec4<f32>,
  @location(1) @interpolate(flat)
  b : i32,
}

fn truncate_shader_output(io : Out) -> vesk_symbol {
  return vesk_symbol(io.pos, io.b);
}

struct vesk_symbol_1 {
  @builtin(position)
  pos : vec4<f32>,
}

fn truncate_shader_output_1(io : Out2) -> vesk_symbol_1 {
  return vesk_symbol_1(io.pos);
}

struct Out {
  pos : vec4<f32>,
  a : f32,
  b : i32,
}

struct Out2 {
  pos : vec4<f32>,
  x : f32,
}

fn make() -> Out {
  return Out(vec4<f32>(), 1.0, 2);
}

@vertex
fn v1(@builtin(vertex_index) i : u32) -> vesk_symbol {
  if ((i == 0u)) {
    return truncate_shader_output(make());
  }
  return truncate_shader_output(Out(vec4<f32>(), 0.0, 0));
}

@vertex
fn v2() -> vesk_symbol {
  return truncate_shader_output(make());
}

@vertex
fn v3() -> vesk_symbol_1 {
  return truncate_shader_output_1(Out2(vec4<f32>(), 1.0));
}
)");
}

TEST_F(TruncateInterstageVariablesTest, NonStructReturnIsAnInternalError) {
    // "<skipped>" alone looks the same as a program with nothing to drop, so the check of `ices`
    // below is what tells the two apart.
    EXPECT_EQ(Run("@vertex fn v() -> @builtin(position) vec4<f32> { return vec4<f32>(); }", {}),
              "<skipped>");
    EXPECT_EQ(ices.Take(),
              std::vector<std::string>{"Entrypoint function return type is non-struct.\n"
                                       "TruncateInterstageVariables transform needs to run after "
                                       "CanonicalizeEntryPointIO transform."});
}

TEST_F(TruncateInterstageVariablesTest, MissingConfig) {
    Program src = Parse(std::string(kOut) +
                        "@vertex fn main() -> Out { return Out(vec4<f32>(), 1.0, 2.0); }");
    ASSERT_TRUE(src.IsValid());
    DataMap in, out;
    auto result = TruncateInterstageVariables().Apply(&src, in, out);
    // An optional with a value means that the transform did not decline: a missing Config comes
    // back as an invalid program that carries the error. The assertion must stop the test here, as
    // the lines below dereference the result.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_EQ(Errors(*result),
              "missing transform data for vesk::transform::TruncateInterstageVariables\n");
    // The failed result holds no declarations, so none of the source was cloned into it.
    EXPECT_TRUE(result->AST().GlobalDeclarations().IsEmpty());
}

}  // namespace
}  // namespace vesk::transform
