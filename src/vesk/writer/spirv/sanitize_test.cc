// Copyright 2026 The vesk Authors
//
// The SPIR-V sanitizer's fused span: where its test holds, RobustIndices fused with the entry
// point step makes the program that Robustness and the span's steps make one after another, node
// for node and name for name, so every step after it sees the same program.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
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
        // Copies in two statements, which nothing but the clamps edit.
        SpanCase{"CopiesWithNothingElseEdited", R"(
var<private> out : array<u32, 8>;
var<private> li : u32;

@compute @workgroup_size(1)
fn main() {
  let t = array(1u, 2u, 3u, 4u);
  let x = t[li & 3u];
  out[t[(li + 1u) & 3u]] = x;
}
)",
                 true},
        // A texture load, whose coordinates Robustness clamps: the span runs.
        SpanCase{"TextureLoad", test::kTextureLoad, false},
        // A polyfilled builtin, a workgroup variable (ZeroInitWorkgroupMemory): the span runs.
        SpanCase{"PolyfilledBuiltin", test::kPolyfilledBuiltin, false},
        SpanCase{"WorkgroupVariable", test::kWorkgroupVariable, false}),
    test::SpanCaseName);

// With the default options, a program whose steps between Robustness and the end of the chain
// have no work but the clamps, the interface, the buffers, a copy and a `for` loop takes one
// fused clone for all of them: nothing runs after the fused forms.
TEST_F(SanitizeFusedSpanTest, FusesToTheEndOfTheChain) {
    Program src = Parse(R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 4>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  let t = array(1.0, 2.0, 3.0, 4.0);
  for (var i = 0u; i < 4u; i++) { out[i] = t[(li + i) & 3u]; }
}
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const Options options;
    const transform::DataMap inputs = SanitizerInputs(options);
    std::unique_ptr<transform::Manager> chain = SanitizerChain(options);
    transform::test::ScopedChainChecking off(false);
    std::optional<Program> current;
    const transform::FusedSpan* span = nullptr;
    for (const auto& step : chain->Transforms()) {
        span = step->As<transform::FusedSpan>();
        if (span != nullptr) {
            break;
        }
        transform::DataMap outputs;
        std::optional<Program> out = step->Apply(current ? &*current : &src, inputs, outputs);
        if (out) {
            current.reset();
            current.emplace(std::move(*out));
        }
    }
    ASSERT_NE(span, nullptr);
    transform::SpanPlan plan;
    ASSERT_TRUE(span->Plan(current ? &*current : &src, inputs, plan));
    std::vector<std::string> forms;
    for (const transform::EditTransform* form : plan.forms) {
        forms.push_back(form->TypeInfo().name);
    }
    EXPECT_EQ(forms, (std::vector<std::string>{
                         "vesk::transform::RobustIndices",
                         "vesk::transform::CanonicalizeEntryPointIO",
                         "vesk::transform::AddBlockAttribute",
                         "vesk::transform::VarForDynamicIndex::AsCloned",
                         "vesk::transform::ForLoopToLoop",
                     }));
    for (const auto& [steps, first] : plan.rest) {
        EXPECT_EQ(first, steps->Transforms().size());
    }
}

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
