// Copyright 2026 The vesk Authors
//
// The HLSL sanitizer's fused span: where its test holds, RobustIndices fused with
// CanonicalizeEntryPointIO makes the program that Robustness and the span's steps make one after
// another, node for node and name for name, so every step after it sees the same program.

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/node.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"

namespace vesk::writer::hlsl {
namespace {

using transform::test::NodesOf;
using transform::test::ScopedChainChecking;
using transform::test::SymbolsOf;

class HlslFusedSpanTest : public ::testing::Test, public transform::test::TransformTestBase {
  protected:
    /// What a fused span made of one program
    enum class Outcome { kInvalid, kSpan, kFused };

    /// The chain of `options`, run on a program up to EntryPointBufferSteps
    struct UpToJoinedStep {
        std::unique_ptr<transform::Manager> chain;
        const EntryPointBufferSteps* joined = nullptr;
        std::optional<Program> current;
    };

    /// Runs the HLSL chain with `options` on `parsed` up to EntryPointBufferSteps.
    UpToJoinedStep RunUpToJoinedStep(const Program& parsed, const Options& options) {
        UpToJoinedStep run;
        const transform::DataMap inputs = SanitizerInputs(options);
        run.chain = SanitizerChain(options);
        for (const auto& step : run.chain->Transforms()) {
            run.joined = dynamic_cast<const EntryPointBufferSteps*>(step.get());
            if (run.joined != nullptr) {
                break;
            }
            transform::DataMap outputs;
            std::optional<Program> out =
                step->Apply(run.current ? &*run.current : &parsed, inputs, outputs);
            if (out) {
                run.current.reset();
                run.current.emplace(std::move(*out));
            }
        }
        EXPECT_NE(run.joined, nullptr);
        return run;
    }

    /// Checks that `fused` and `expected` are the same program, node for node and name for name.
    void ExpectSame(const std::optional<Program>& fused, const std::optional<Program>& expected) {
        EXPECT_EQ(fused.has_value(), expected.has_value());
        if (!fused || !expected) {
            return;
        }
        EXPECT_TRUE(fused->IsValid()) << Errors(*fused);
        EXPECT_EQ(Str(*fused), Str(*expected));
        EXPECT_EQ(NodesOf(*fused), NodesOf(*expected));
        EXPECT_EQ(SymbolsOf(*fused), SymbolsOf(*expected));
    }

    /// Runs the HLSL chain with `options` on `wgsl` up to the fused span of Robustness and
    /// CanonicalizeEntryPointIO (the first step of EntryPointBufferSteps' span); where the span's
    /// test holds, checks that the fused steps and the span make the same program.
    /// @returns whether the span's test held
    Outcome Check(const std::string& wgsl, const std::string& name, const Options& options) {
        SCOPED_TRACE(name);
        Program parsed = Parse(wgsl);
        if (!parsed.IsValid()) {
            return Outcome::kInvalid;
        }
        ScopedChainChecking off(false);
        const transform::DataMap inputs = SanitizerInputs(options);
        UpToJoinedStep run = RunUpToJoinedStep(parsed, options);
        if (run.joined == nullptr) {
            return Outcome::kSpan;
        }
        const auto* span = run.joined->Span().Transforms()[0]->As<transform::FusedSpan>();
        // Without robustness the chain runs the span's steps themselves.
        EXPECT_EQ(span == nullptr, options.disable_robustness);
        const Program* src = run.current ? &*run.current : &parsed;
        if (span == nullptr || !src->IsValid() || !span->Fuses(src, inputs)) {
            return Outcome::kSpan;
        }
        transform::DataMap fused_outputs, span_outputs;
        ExpectSame(span->Apply(src, inputs, fused_outputs),
                   span->Span().Apply(src, inputs, span_outputs));
        return Outcome::kFused;
    }

    /// Runs the HLSL chain with `options` on `wgsl` up to EntryPointBufferSteps; where its test
    /// holds, checks that it makes the program its span makes, and the same result records.
    /// @returns whether its test held
    Outcome CheckJoined(const std::string& wgsl, const std::string& name, const Options& options) {
        SCOPED_TRACE(name);
        Program parsed = Parse(wgsl);
        if (!parsed.IsValid()) {
            return Outcome::kInvalid;
        }
        ScopedChainChecking off(false);
        const transform::DataMap inputs = SanitizerInputs(options);
        UpToJoinedStep run = RunUpToJoinedStep(parsed, options);
        const Program* src = run.current ? &*run.current : &parsed;
        if (run.joined == nullptr || !src->IsValid() || !run.joined->Fuses(src, inputs)) {
            return Outcome::kSpan;
        }
        transform::DataMap fused_outputs, span_outputs;
        ExpectSame(run.joined->Apply(src, inputs, fused_outputs),
                   run.joined->Span().Apply(src, inputs, span_outputs));
        auto* fused_lengths = fused_outputs.Get<transform::ArrayLengthFromUniform::Result>();
        auto* span_lengths = span_outputs.Get<transform::ArrayLengthFromUniform::Result>();
        EXPECT_EQ(fused_lengths != nullptr, span_lengths != nullptr);
        if (fused_lengths && span_lengths) {
            EXPECT_EQ(fused_lengths->indices_in_use, span_lengths->indices_in_use);
        }
        EXPECT_EQ(fused_outputs.Count(), span_outputs.Count());
        return Outcome::kFused;
    }
};

struct SpanCase {
    const char* name;
    const char* wgsl;
    /// Whether the span's test holds with the default options
    bool fuses;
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
        SpanCase{"IndicesThroughParameters", R"(
@group(0) @binding(0) var<storage, read_write> data : array<f32>;
@group(0) @binding(1) var<uniform> pick : u32;
@group(0) @binding(2) var<uniform> ipick : i32;
@group(0) @binding(3) var<storage, read_write> indices : array<i32>;
var<private> table : array<u32, 8>;

@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) li : u32, @builtin(global_invocation_id) gid : vec3<u32>) {
  let v = vec4<f32>(1.0, 2.0, 3.0, 4.0);
  var m = mat3x3<f32>();
  let s = i32(li) - 1;
  data[table[pick]] = data[ipick] + v[li] + m[s][gid[li & 1u]];
  data[li] = data[table[indices[s]]];
}
)",
                 true},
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
        SpanCase{"IndexedIndexing", R"(
@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  let p = array(array(1.0, 2.0), array(3.0, 4.0));
  return vec4(p[vi & 1u][min(vi, 1u)]);
}
)",
                 true},
        // A texture load, whose coordinates Robustness clamps: the span runs.
        SpanCase{"TextureLoad", R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> out : array<vec4<f32>, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = textureLoad(t, vec2<u32>(li, 0u), 0);
}
)",
                 false},
        // Polyfilled builtins and operators (BuiltinPolyfill): the span runs.
        SpanCase{"PolyfilledBuiltin", R"(
@group(0) @binding(0) var<storage, read_write> out : array<u32, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = countLeadingZeros(li);
}
)",
                 false},
        SpanCase{"PolyfilledFloatModulo", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = out[li + 1u] % 3.0;
}
)",
                 false},
        // A workgroup variable (ZeroInitWorkgroupMemory): the span runs.
        SpanCase{"WorkgroupVariable", R"(
var<workgroup> w : array<u32, 4>;

@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) li : u32) {
  w[li] = li;
}
)",
                 false}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// Over the corpus, the fused steps make the span's program on every program the test lets
// through, and the test lets many through.
TEST_F(HlslFusedSpanTest, Corpus) {
    size_t fused = 0;
    size_t span = 0;
    for (const std::string& name : utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl")) {
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        switch (Check(text.str(), name, Options{})) {
            case Outcome::kFused:
                fused++;
                break;
            case Outcome::kSpan:
                span++;
                break;
            case Outcome::kInvalid:
                break;
        }
    }
    EXPECT_GT(fused, 35u);
    EXPECT_GT(span, 20u);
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
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// Over the corpus, EntryPointBufferSteps makes its span's program, node for node and name for
// name, on every program its test lets through, with the default options and without robustness.
TEST_F(HlslFusedSpanTest, JoinedStepOverTheCorpus) {
    for (bool robust : {true, false}) {
        Options options;
        options.disable_robustness = !robust;
        size_t fused = 0;
        size_t span = 0;
        for (const std::string& name : utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl")) {
            std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            switch (CheckJoined(text.str(), name, options)) {
                case Outcome::kFused:
                    fused++;
                    break;
                case Outcome::kSpan:
                    span++;
                    break;
                case Outcome::kInvalid:
                    break;
            }
        }
        EXPECT_GT(fused, 15u);
        EXPECT_GT(span, 10u);
    }
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::writer::hlsl
