// Copyright 2026 The vesk Authors
//
// The SPIR-V sanitizer's fused span: where its test holds, RobustIndices fused with the entry
// point step makes the program that Robustness and the span's steps make one after another, node
// for node and name for name, so every step after it sees the same program.

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/fused.h"
#include "vesk/writer/sanitize_test_support.h"
#include "vesk/writer/spirv/sanitize.h"

namespace vesk::writer::spirv {
namespace {

using test::Outcome;
using test::SpanCase;

class SanitizeFusedSpanTest : public test::FusedStepTest {
  protected:
    /// Runs the SPIR-V chain with the default options on `wgsl` up to its fused span; where
    /// the span's test holds, checks that the fused steps and the span make the same program.
    /// @returns whether the span's test held
    Outcome Check(const std::string& wgsl, const std::string& name) {
        const Options options;
        return CheckFusedStep<transform::FusedSpan>(wgsl, name, SanitizerChain(options),
                                                    SanitizerInputs(options));
    }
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
        SpanCase{"IndicesThroughParametersAndBuffers", test::kIndicesThroughParameters, true},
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
        // A value array indexed by an indexing that is copied itself: the clamps fuse with the
        // steps ahead of VarForDynamicIndex, which then runs on their program.
        SpanCase{"CopiedIndexing", test::kIndexedIndexing, true},
        // A texture load, whose coordinates Robustness clamps: the span runs.
        SpanCase{"TextureLoad", test::kTextureLoad, false},
        // A polyfilled builtin, a workgroup variable (ZeroInitWorkgroupMemory): the span runs.
        SpanCase{"PolyfilledBuiltin", test::kPolyfilledBuiltin, false},
        SpanCase{"WorkgroupVariable", test::kWorkgroupVariable, false}),
    test::SpanCaseName);

// Over the corpus, the fused steps make the span's program on every program the test lets
// through, and the test lets many through.
TEST_F(SanitizeFusedSpanTest, Corpus) {
    const test::CorpusOutcomes outcomes = OverTheCorpus(
        [this](const std::string& wgsl, const std::string& name) { return Check(wgsl, name); });
    EXPECT_GT(outcomes.fused, 35u);
    EXPECT_GT(outcomes.span, 20u);
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::writer::spirv
