// Copyright 2026 The vesk Authors
//
// The HLSL sanitizer's fused span: where its test holds, RobustIndices fused with
// CanonicalizeEntryPointIO makes the program that Robustness and the span's steps make one after
// another, node for node and name for name, so every step after it sees the same program.

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/fused.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/sanitize_test_support.h"

namespace vesk::writer::hlsl {
namespace {

using test::Outcome;
using test::SpanCase;

class HlslFusedSpanTest : public test::FusedStepTest {
  protected:
    /// Runs the HLSL chain with `options` on `wgsl` up to the fused span of Robustness and
    /// CanonicalizeEntryPointIO (the first step of EntryPointBufferSteps' span); where the span's
    /// test holds, checks that the fused steps and the span make the same program.
    /// @returns whether the span's test held
    Outcome Check(const std::string& wgsl, const std::string& name, const Options& options) {
        return CheckFusedStep<EntryPointBufferSteps, transform::FusedSpan>(
            wgsl, name, SanitizerChain(options), SanitizerInputs(options),
            [&options](const EntryPointBufferSteps& joined) {
                const auto* span = joined.Span().Transforms()[0]->As<transform::FusedSpan>();
                // Without robustness the chain runs the span's steps themselves.
                EXPECT_EQ(span == nullptr, options.disable_robustness);
                return span;
            });
    }

    /// Runs the HLSL chain with `options` on `wgsl` up to EntryPointBufferSteps; where its test
    /// holds, checks that it makes the program its span makes, and the same result records.
    /// @returns whether its test held
    Outcome CheckJoined(const std::string& wgsl, const std::string& name, const Options& options) {
        return CheckFusedStep<EntryPointBufferSteps>(
            wgsl, name, SanitizerChain(options), SanitizerInputs(options), nullptr,
            [](const transform::DataMap& fused_outputs, const transform::DataMap& span_outputs) {
                auto* fused_lengths =
                    fused_outputs.Get<transform::ArrayLengthFromUniform::Result>();
                auto* span_lengths = span_outputs.Get<transform::ArrayLengthFromUniform::Result>();
                EXPECT_EQ(fused_lengths != nullptr, span_lengths != nullptr);
                if (fused_lengths && span_lengths) {
                    EXPECT_EQ(fused_lengths->indices_in_use, span_lengths->indices_in_use);
                }
                EXPECT_EQ(fused_outputs.Count(), span_outputs.Count());
            });
    }
};

class HlslFusedSpanCaseTest : public HlslFusedSpanTest,
                              public ::testing::WithParamInterface<SpanCase> {};

TEST_P(HlslFusedSpanCaseTest, FusedStepsMakeTheSpansProgram) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(Check(c.wgsl, c.name, Options{}), c.fuses ? Outcome::kFused : Outcome::kSpan);
    EXPECT_TRUE(ices.Take().empty());
}

// Without workgroup initialization a workgroup variable leaves the span's test holding; without
// robustness there is nothing to fuse.
TEST_P(HlslFusedSpanCaseTest, OtherOptions) {
    const SpanCase& c = GetParam();
    Options no_init;
    no_init.disable_workgroup_init = true;
    const bool workgroup = std::string(c.name) == "WorkgroupVariable";
    EXPECT_EQ(Check(c.wgsl, c.name, no_init),
              c.fuses || workgroup ? Outcome::kFused : Outcome::kSpan);
    Options no_robustness;
    no_robustness.disable_robustness = true;
    EXPECT_EQ(Check(c.wgsl, c.name, no_robustness), Outcome::kSpan);
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    HlslFusedSpanCaseTest,
    ::testing::Values(
        // Indices read through the entry point's parameters (CanonicalizeEntryPointIO's inner
        // function and input structure), a runtime-sized array whose object is cloned twice,
        // signed indices, and clamps inside clamped indices.
        SpanCase{"IndicesThroughParameters", test::kIndicesThroughParameters, true},
        // Indexings in loop headers and of values in a helper, two entry points (two inner
        // functions, made one after the other) and a structure returned with locations.
        SpanCase{"LoopsHelpersAndTwoEntryPoints", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 8>;

struct VOut {
  @builtin(position) pos : vec4<f32>,
  @location(0) a : f32,
}

fn pick(a : array<f32, 4>, i : u32) -> f32 {
  var r = 0.0;
  for (var k = 0u; out[k] < 4.0; k++) { r += a[k & 3u]; }
  if (a[i] > 1.0) { r = a[i + 1u]; }
  return r;
}

@vertex
fn vs(@builtin(vertex_index) vi : u32) -> VOut {
  let t = array(1.0, 2.0, 3.0, 4.0);
  out[vi] = pick(t, vi) + t[vi & 3u];
  return VOut(vec4(out[vi + 1u]), t[vi]);
}

@fragment
fn fs(@location(0) a : f32, @location(1) @interpolate(flat) k : u32,
      @builtin(position) p : vec4<f32>) -> @location(0) vec4<f32> {
  let c = array(a, p.x, p.y, p.z);
  return vec4(c[k], out[k + 1u], 0.0, 1.0);
}
)",
                 true},
        // A value array indexed by an indexing of a value array: nothing in this chain copies
        // the object, and the span's test holds.
        SpanCase{"IndexedIndexing", test::kIndexedIndexing, true},
        // A texture load, whose coordinates Robustness clamps: the span runs.
        SpanCase{"TextureLoad", test::kTextureLoad, false},
        // Polyfilled builtins and operators (BuiltinPolyfill): the span runs.
        SpanCase{"PolyfilledBuiltin", test::kPolyfilledBuiltin, false},
        SpanCase{"PolyfilledFloatModulo", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = out[li + 1u] % 3.0;
}
)",
                 false},
        // A workgroup variable (ZeroInitWorkgroupMemory): the span runs.
        SpanCase{"WorkgroupVariable", test::kWorkgroupVariable, false}),
    test::SpanCaseName);

// Over the corpus, the fused steps make the span's program on every program the test lets
// through, and the test lets many through.
TEST_F(HlslFusedSpanTest, Corpus) {
    const test::CorpusOutcomes outcomes =
        OverTheCorpus([this](const std::string& wgsl, const std::string& name) {
            return Check(wgsl, name, Options{});
        });
    EXPECT_GT(outcomes.fused, 35u);
    EXPECT_GT(outcomes.span, 20u);
    EXPECT_TRUE(ices.Take().empty());
}

class HlslJoinedStepCaseTest : public HlslFusedSpanTest,
                               public ::testing::WithParamInterface<SpanCase> {};

// With and without robustness (whose clamps then keep the span only where they are of buffers).
TEST_P(HlslJoinedStepCaseTest, FusedStepsMakeTheSpansProgram) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(CheckJoined(c.wgsl, c.name, Options{}), c.fuses ? Outcome::kFused : Outcome::kSpan);
    Options no_robustness;
    no_robustness.disable_robustness = true;
    CheckJoined(c.wgsl, c.name, no_robustness);
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    HlslJoinedStepCaseTest,
    ::testing::Values(
        // Two entry points, the first followed by a helper, the second last in the module;
        // structure inputs and outputs with builtins and locations to sort, a member named like
        // a parameter, a type spelled `vec4f` (its `vec4<f32>` names made by the entry-point
        // step), interpolation, a clamped value index and buffer loads in both.
        SpanCase{"TwoEntryPointsAndStructures", R"(
struct U { m : mat4x4f, k : array<vec4f, 4> }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read> data : array<f32>;

struct In {
  @location(2) @interpolate(flat) k : u32,
  @builtin(instance_index) ii : u32,
  @location(0) p : vec4f,
}
struct Out {
  @location(1) c : vec4f,
  @builtin(position) pos : vec4f,
  @location(0) @interpolate(flat) k : u32,
}

@vertex
fn vs(v : In, @builtin(vertex_index) k : u32) -> Out {
  let t = array(1.0, 2.0, 3.0, 4.0);
  return Out(u.k[1] * t[k & 3u], u.m * v.p, v.k + k);
}

fn helper(i : u32) -> f32 { return u.k[0].x * f32(i + arrayLength(&data)); }

@fragment
fn fs(@location(1) c : vec4f, @builtin(position) p : vec4f,
      @location(0) @interpolate(flat) j : u32) -> @location(0) vec4f {
  return c * helper(j) + u.k[2] * p.w;
}
)",
                 true},
        // A compute entry point without outputs, a store and an atomic (buffer indices that
        // need no clamp).
        SpanCase{"ComputeStoresAndAtomics", R"(
struct B { count : atomic<u32>, items : array<vec2u, 4> }
@group(0) @binding(0) var<storage, read_write> b : B;

@compute @workgroup_size(8)
fn main(@builtin(global_invocation_id) gid : vec3u, @builtin(local_invocation_index) li : u32) {
  let n = atomicAdd(&b.count, 1u);
  b.items[2] = vec2u(gid.x, li + n);
}
)",
                 true},
        // Robustness clamps a buffer's index: the span runs (with robustness).
        SpanCase{"ClampedBufferIndex", R"(
@group(0) @binding(0) var<storage, read_write> b : array<u32, 8>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  b[li] = li;
}
)",
                 false},
        // Steps between the entry-point step and the buffer steps that have work: the span runs.
        SpanCase{"Discard", R"(
@group(0) @binding(0) var<uniform> u : vec4f;

@fragment
fn fs(@location(0) c : vec4f) -> @location(0) vec4f {
  if (c.x < 0.0) { discard; }
  return u * c;
}
)",
                 false},
        SpanCase{"Phony", R"(
@group(0) @binding(0) var<uniform> u : vec4f;

@fragment
fn fs(@location(0) c : vec4f) -> @location(0) vec4f {
  _ = u;
  return c;
}
)",
                 false},
        SpanCase{"ScalarMatrixConstructor", R"(
@group(0) @binding(0) var<uniform> u : vec4f;

@vertex
fn vs(@location(0) x : f32) -> @builtin(position) vec4f {
  let m = mat2x2f(x, 0.0, 0.0, x);
  return u * (m * vec2f(1.0, 1.0)).x;
}
)",
                 false},
        SpanCase{"NumWorkgroups", R"(
@group(0) @binding(0) var<storage, read_write> b : vec3u;

@compute @workgroup_size(1)
fn main(@builtin(num_workgroups) n : vec3u) {
  b = n;
}
)",
                 false},
        // No buffer: the span runs.
        SpanCase{"NoBuffer", R"(
@fragment
fn fs(@location(0) c : vec4f) -> @location(0) vec4f {
  return c;
}
)",
                 false}),
    test::SpanCaseName);

// Over the corpus, EntryPointBufferSteps makes its span's program, node for node and name for
// name, on every program its test lets through, with the default options and without robustness.
TEST_F(HlslFusedSpanTest, JoinedStepOverTheCorpus) {
    for (bool robust : {true, false}) {
        Options options;
        options.disable_robustness = !robust;
        const test::CorpusOutcomes outcomes =
            OverTheCorpus([&](const std::string& wgsl, const std::string& name) {
                return CheckJoined(wgsl, name, options);
            });
        EXPECT_GT(outcomes.fused, 15u);
        EXPECT_GT(outcomes.span, 10u);
    }
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::writer::hlsl
