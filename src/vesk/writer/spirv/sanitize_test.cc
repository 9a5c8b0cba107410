// Copyright 2026 The vesk Authors
//
// The SPIR-V sanitizer's fused span: where its test holds, RobustIndices fused with the entry
// point step makes the program that Robustness and the span's steps make one after another, node
// for node and name for name, so every step after it sees the same program.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/node.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/writer/spirv/sanitize.h"

namespace vesk::writer::spirv {
namespace {

using transform::test::NodesOf;
using transform::test::ScopedChainChecking;
using transform::test::SymbolsOf;

class SanitizeFusedSpanTest : public ::testing::Test, public transform::test::TransformTestBase {
  protected:
    /// What the fused span made of one program
    enum class Outcome { kInvalid, kSpan, kFused };

    /// Runs the SPIR-V chain with the default options on `wgsl` up to its fused span; where
    /// the span's test holds, checks that the fused steps and the span make the same program.
    /// @returns whether the span's test held
    Outcome Check(const std::string& wgsl, const std::string& name) {
        SCOPED_TRACE(name);
        Program parsed = Parse(wgsl);
        if (!parsed.IsValid()) {
            return Outcome::kInvalid;
        }
        ScopedChainChecking off(false);
        const Options options;
        const transform::DataMap inputs = SanitizerInputs(options);
        std::unique_ptr<transform::Manager> chain = SanitizerChain(options);
        // The steps ahead of the span, as the chain runs them
        std::optional<Program> current;
        const transform::FusedSpan* span = nullptr;
        for (const auto& step : chain->Transforms()) {
            span = step->As<transform::FusedSpan>();
            if (span != nullptr) {
                break;
            }
            transform::DataMap outputs;
            std::optional<Program> out =
                step->Apply(current ? &*current : &parsed, inputs, outputs);
            if (out) {
                current.reset();
                current.emplace(std::move(*out));
            }
        }
        EXPECT_NE(span, nullptr);
        const Program* src = current ? &*current : &parsed;
        if (span == nullptr || !src->IsValid() || !span->Fuses(src, inputs)) {
            return Outcome::kSpan;
        }
        transform::DataMap fused_outputs, span_outputs;
        std::optional<Program> fused = span->Apply(src, inputs, fused_outputs);
        std::optional<Program> expected = span->Span().Apply(src, inputs, span_outputs);
        EXPECT_EQ(fused.has_value(), expected.has_value());
        if (!fused || !expected) {
            return Outcome::kFused;
        }
        EXPECT_TRUE(fused->IsValid()) << Errors(*fused);
        EXPECT_EQ(Str(*fused), Str(*expected));
        EXPECT_EQ(NodesOf(*fused), NodesOf(*expected));
        EXPECT_EQ(SymbolsOf(*fused), SymbolsOf(*expected));
        return Outcome::kFused;
    }
};

struct SpanCase {
    const char* name;
    const char* wgsl;
    /// Whether the span's test holds
    bool fuses;
};

class SanitizeFusedSpanCaseTest : public SanitizeFusedSpanTest,
                                  public ::testing::WithParamInterface<SpanCase> {};

TEST_P(SanitizeFusedSpanCaseTest, FusedStepsMakeTheSpansProgram) {
    const SpanCase& c = GetParam();
    EXPECT_EQ(Check(c.wgsl, c.name), c.fuses ? Outcome::kFused : Outcome::kSpan);
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    SanitizeFusedSpanCaseTest,
    ::testing::Values(
        // Indices read through the entry point's parameters (CanonicalizeEntryPointIO's inner
        // function) and bare buffers (AddBlockAttribute's `.inner`), a runtime-sized array
        // whose object is cloned twice, signed indices, and clamps inside clamped indices.
        SpanCase{"IndicesThroughParametersAndBuffers", R"(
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
        // Indexings in loop headers and dynamic indexings of values, which the fused step's
        // later steps lower and copy. (The span runs where an integer `/` or `%` is polyfilled.)
        SpanCase{"LoopsAndCopiedValues", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 8>;

fn pick(a : array<f32, 4>, i : u32) -> f32 {
  var r = 0.0;
  for (var k = 0u; out[k] < 4.0; k++) { r += a[k & 3u]; }
  if (a[i] > 1.0) { r = a[i + 1u]; }
  return r;
}

@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  let t = array(1.0, 2.0, 3.0, 4.0);
  out[vi] = pick(t, vi) + t[vi & 3u];
  return vec4(out[vi + 1u]);
}
)",
                 true},
        // A value array indexed by an indexing that is copied itself: the span runs.
        SpanCase{"CopiedIndexing", R"(
@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  let p = array(array(1.0, 2.0), array(3.0, 4.0));
  return vec4(p[vi & 1u][min(vi, 1u)]);
}
)",
                 false},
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
        // A polyfilled builtin, a workgroup variable (ZeroInitWorkgroupMemory): the span runs.
        SpanCase{"PolyfilledBuiltin", R"(
@group(0) @binding(0) var<storage, read_write> out : array<u32, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = countLeadingZeros(li);
}
)",
                 false},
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
TEST_F(SanitizeFusedSpanTest, Corpus) {
    size_t fused = 0;
    size_t span = 0;
    for (const std::string& name : utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl")) {
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        switch (Check(text.str(), name)) {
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

}  // namespace
}  // namespace vesk::writer::spirv
