// Copyright 2026 The vesk Authors
//
// The SPIR-V sanitizer's fused span: where its test holds, RobustIndices fused with the entry
// point step makes the program that Robustness and the span's steps make one after another, node
// for node and name for name, so every step after it sees the same program. Where BuiltinPolyfill
// shares a clone, the text and the names are the same; its nodes are made in another order than
// a clone of its program makes them, which neither the steps after it nor the writer read.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/resolver/resolver.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/guarded_span.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/sanitize_test_support.h"
#include "vesk/writer/spirv/sanitize.h"

namespace vesk::writer::spirv {
namespace {

using test::Outcome;
using test::SpanCase;

/// The one shared clone of BuiltinPolyfill's rewrites, with the clamps and the entry-point,
/// buffer and loop steps
constexpr const char* kClampsPolyfillAndTheRest =
    "vesk::transform::RobustIndices + vesk::transform::BuiltinPolyfill::AsCloned + "
    "vesk::transform::CanonicalizeEntryPointIO + vesk::transform::AddBlockAttribute + "
    "vesk::transform::ForLoopToLoop";
/// The shared clone of the entry-point, buffer and loop steps
constexpr const char* kEntryPointBuffersAndLoops =
    "vesk::transform::CanonicalizeEntryPointIO + vesk::transform::AddBlockAttribute + "
    "vesk::transform::ForLoopToLoop";

/// @returns the last fused span of `chain`, or null
const transform::Transform* LastSpan(const transform::Manager& chain) {
    const transform::Transform* last = nullptr;
    for (const auto& step : chain.Transforms()) {
        last = step->Is<transform::FusedSpan>() ? step.get() : last;
    }
    return last;
}

class SanitizeFusedSpanTest : public test::FusedStepTest {
  protected:
    /// Runs the steps of the SPIR-V chain (default options) ahead of its last fused span, the one
    /// led by Robustness, on `src`, with the checking mode off, as the chain runs them.
    /// @param current receives the program they make, when one makes any
    /// @returns the span
    const transform::FusedSpan* ToSpan(const Program& src, std::optional<Program>& current) {
        transform::test::ScopedChainChecking off(false);
        chain_ = SanitizerChain(Options{});
        const transform::Transform* last = LastSpan(*chain_);
        for (const auto& step : chain_->Transforms()) {
            if (step.get() == last) {
                return last->As<transform::FusedSpan>();
            }
            transform::DataMap outputs;
            std::optional<Program> out = step->Apply(current ? &*current : &src, inputs_, outputs);
            if (out) {
                current.reset();
                current.emplace(std::move(*out));
            }
        }
        ADD_FAILURE() << "the chain has no fused span";
        return nullptr;
    }

    /// Runs the SPIR-V chain with the default options on `wgsl` up to its fused span; where
    /// the span fuses, checks that the fused steps and the span's steps one after another make
    /// the same program: node for node where no shared clone holds BuiltinPolyfill::AsCloned,
    /// else the same text and names.
    /// @param paths receives, when given, the shared clones the span made
    /// @returns whether the span fused
    Outcome Check(const std::string& wgsl,
                  const std::string& name,
                  std::vector<std::string>* paths = nullptr) {
        SCOPED_TRACE(name);
        Program parsed = Parse(wgsl);
        if (!parsed.IsValid()) {
            return Outcome::kInvalid;
        }
        std::optional<Program> current;
        const transform::FusedSpan* span = ToSpan(parsed, current);
        const Program* src = current ? &*current : &parsed;
        transform::test::ScopedChainChecking off(false);
        if (span == nullptr || !src->IsValid()) {
            return Outcome::kSpan;
        }
        const std::vector<std::string> made = span->FusedPaths(src, inputs_);
        if (paths != nullptr) {
            *paths = made;
        }
        if (!span->Fuses(src, inputs_)) {
            return Outcome::kSpan;
        }
        transform::DataMap fused_outputs, span_outputs;
        const std::optional<Program> fused = span->Apply(src, inputs_, fused_outputs);
        const std::optional<Program> expected = span->Span().Apply(src, inputs_, span_outputs);
        bool polyfill_shared = false;
        for (const std::string& path : made) {
            polyfill_shared =
                polyfill_shared ||
                path.find("vesk::transform::BuiltinPolyfill::AsCloned") != std::string::npos;
        }
        if (!polyfill_shared) {
            ExpectSame(fused, expected);
        } else {
            EXPECT_EQ(fused.has_value(), expected.has_value());
            if (fused && expected) {
                EXPECT_TRUE(fused->IsValid()) << Errors(*fused);
                EXPECT_EQ(Str(*fused), Str(*expected));
                EXPECT_EQ(transform::test::SymbolsOf(*fused),
                          transform::test::SymbolsOf(*expected));
            }
        }
        EXPECT_EQ(fused_outputs.Count(), span_outputs.Count());
        return Outcome::kFused;
    }

    const transform::DataMap inputs_ = SanitizerInputs(Options{});

  private:
    std::unique_ptr<transform::Manager> chain_;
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
        // A texture load, whose coordinates RobustIndices clamps on the shared clone.
        SpanCase{"TextureLoad", test::kTextureLoad, true},
        // A polyfilled builtin: BuiltinPolyfill shares the clone of the clamps.
        SpanCase{"PolyfilledBuiltin", test::kPolyfilledBuiltin, true},
        // A workgroup variable (ZeroInitWorkgroupMemory): the span runs.
        SpanCase{"WorkgroupVariable", test::kWorkgroupVariable, false}),
    test::SpanCaseName);

/// A program whose builtin calls or operators BuiltinPolyfill rewrites, and the shared clones the
/// span makes of it
struct PolyfillCase {
    const char* name;
    const char* wgsl;
    std::vector<std::string> paths;
};

class SanitizeFusedPolyfillTest : public SanitizeFusedSpanTest,
                                  public ::testing::WithParamInterface<PolyfillCase> {};

TEST_P(SanitizeFusedPolyfillTest, SharesTheCloneWhereItsHelpersAreKnown) {
    const PolyfillCase& c = GetParam();
    std::vector<std::string> paths;
    Check(c.wgsl, c.name, &paths);
    EXPECT_EQ(paths, c.paths);
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    SanitizeFusedPolyfillTest,
    ::testing::Values(
        // A builtin's helper, in front of the module.
        PolyfillCase{"Builtin", test::kPolyfilledBuiltin, {kClampsPolyfillAndTheRest}},
        // A conversion and a shift in a helper function and an entry point, and an operator
        // helper made by the clone of the function before the entry point.
        PolyfillCase{"ConversionShiftAndDivision",
                     R"(
@group(0) @binding(0) var<storage, read_write> out : array<i32, 4>;

fn g(x : f32, s : u32) -> i32 { return i32(x) << s; }

fn h(a : i32, b : i32) -> i32 { return a / b; }

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = g(f32(li), li) + h(i32(li), 3);
}
)",
                     {kClampsPolyfillAndTheRest}},
        // A division and a modulo in one function, whose clone makes both helpers, in the
        // order of its walk.
        PolyfillCase{"TwoOperatorHelpersInOneFunction",
                     R"(
@group(0) @binding(0) var<storage, read_write> out : array<i32, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let i = i32(li);
  out[li] = (i / 3) + (i % 3);
}
)",
                     {kClampsPolyfillAndTheRest}},
        // workgroupUniformLoad(), whose helper takes a pointer: it runs itself.
        PolyfillCase{"WorkgroupUniformLoad",
                     R"(
var<workgroup> w : u32;
@group(0) @binding(0) var<storage, read_write> out : u32;

@compute @workgroup_size(1)
fn main() {
  out = workgroupUniformLoad(&w);
}
)",
                     {kEntryPointBuffersAndLoops}}),
    [](const ::testing::TestParamInfo<PolyfillCase>& info) { return info.param.name; });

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
    const transform::Transform* last = LastSpan(*chain);
    for (const auto& step : chain->Transforms()) {
        if (step.get() == last) {
            span = last->As<transform::FusedSpan>();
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

// Ahead of the Robustness span, the plain expansion of a compound assignment and the
// declarations of the side effects share one clone, skipping the steps between, which decline.
TEST_F(SanitizeFusedSpanTest, FrontStepsShareAClone) {
    Program src = Parse(R"(
var<private> P : i32;
fn f() -> i32 { P += 1; return P; }
@compute @workgroup_size(1) fn main() { var a = 1i; a *= 2i; let r = a + f(); P = r; }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const Options options;
    std::unique_ptr<transform::Manager> chain = SanitizerChain(options);
    const transform::GuardedSpan* front = nullptr;
    for (const auto& step : chain->Transforms()) {
        front = front != nullptr ? front : step->As<transform::GuardedSpan>();
    }
    ASSERT_NE(front, nullptr);
    transform::test::ScopedChainChecking off(false);
    EXPECT_EQ(front->Span().FusedPaths(&src, SanitizerInputs(options)),
              (std::vector<std::string>{"vesk::transform::ExpandPlainAssignments + "
                                        "vesk::transform::PromoteSideEffectsToDecl::AsCloned"}));
}

// At the end of the span ahead of the Robustness span, the removal of phonies, the vectorized
// matrix initializers and the loops made of `while` statements share one clone, also where the
// compound assignments, whose targets hold indices, run alone.
TEST_F(SanitizeFusedSpanTest, LastFrontStepsShareAClone) {
    Program src = Parse(R"(
@group(0) @binding(0) var<storage, read_write> buf : array<mat2x2<f32>, 4>;
fn f(i : u32) -> f32 { return f32(i); }
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  buf[li & 3u] *= mat2x2<f32>(f(li), 1.0, 2.0, 3.0);
  var j = 0u;
  while (j < li) { j = j + 1u; }
  _ = f(j);
}
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const Options options;
    std::unique_ptr<transform::Manager> chain = SanitizerChain(options);
    const transform::GuardedSpan* front = nullptr;
    for (const auto& step : chain->Transforms()) {
        front = front != nullptr ? front : step->As<transform::GuardedSpan>();
    }
    ASSERT_NE(front, nullptr);
    transform::test::ScopedChainChecking off(false);
    EXPECT_EQ(
        front->Span().FusedPaths(&src, SanitizerInputs(options)),
        (std::vector<std::string>{"vesk::transform::RemovePhonies::AsCloned + "
                                  "vesk::transform::VectorizeScalarMatrixInitializers::AsCloned + "
                                  "vesk::transform::WhileToLoop::AsCloned"}));
    // The guard lets the span walk the program, which it would otherwise run step by step.
    transform::DataMap outputs;
    const std::optional<Program> guarded = front->Apply(&src, SanitizerInputs(options), outputs);
    const std::optional<Program> plain =
        front->Span().Span().Apply(&src, SanitizerInputs(options), outputs);
    ASSERT_TRUE(guarded && plain);
    EXPECT_EQ(Str(*guarded), Str(*plain));
    // The three steps resolve once, where they would resolve thrice.
    uint64_t before = resolver::Resolver::ResolvesOnThisThread();
    front->Apply(&src, SanitizerInputs(options), outputs);
    const uint64_t fused = resolver::Resolver::ResolvesOnThisThread() - before;
    before = resolver::Resolver::ResolvesOnThisThread();
    front->Span().Span().Apply(&src, SanitizerInputs(options), outputs);
    const uint64_t one_by_one = resolver::Resolver::ResolvesOnThisThread() - before;
    EXPECT_EQ(fused + 2, one_by_one);
}

// A program handed over to the chain takes the fused spans as a borrowed one does: as few
// resolves, and the same program.
TEST_F(SanitizeFusedSpanTest, HandedProgramResolvesAsABorrowedOne) {
    const char* text = R"(
@group(0) @binding(0) var<storage, read_write> buf : array<mat2x2<f32>, 4>;
fn f(i : u32) -> f32 { return f32(i); }
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  buf[li & 3u] *= mat2x2<f32>(f(li), 1.0, 2.0, 3.0);
  var j = 0u;
  while (j < li) { j = j + 1u; }
  _ = f(j);
}
)";
    const Options options;
    std::unique_ptr<transform::Manager> chain = SanitizerChain(options);
    transform::test::ScopedChainChecking off(false);
    Program src = Parse(text);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    uint64_t before = resolver::Resolver::ResolvesOnThisThread();
    const transform::Output borrowed = chain->Run(&src, SanitizerInputs(options));
    const uint64_t borrowed_resolves = resolver::Resolver::ResolvesOnThisThread() - before;
    before = resolver::Resolver::ResolvesOnThisThread();
    chain->RunStepByStep(&src, SanitizerInputs(options));
    const uint64_t step_resolves = resolver::Resolver::ResolvesOnThisThread() - before;
    before = resolver::Resolver::ResolvesOnThisThread();
    const transform::Output handed = chain->Run(std::move(src), SanitizerInputs(options));
    const uint64_t handed_resolves = resolver::Resolver::ResolvesOnThisThread() - before;
    ASSERT_TRUE(borrowed.program.IsValid() && handed.program.IsValid());
    EXPECT_EQ(Str(handed.program), Str(borrowed.program));
    EXPECT_EQ(handed_resolves, borrowed_resolves);
    EXPECT_LT(borrowed_resolves, step_resolves);
}

// Sanitize() keeps a chain for each choice of the options that shape it, and the inputs of the
// options that remap nothing: each choice gives the program of a chain and inputs made afresh
// for it, whichever choices ran before.
TEST_F(SanitizeFusedSpanTest, EachShapeOfTheOptionsRunsItsOwnChain) {
    Program src = Parse(R"(
@group(0) @binding(0) var<storage, read_write> buf : array<f32>;
var<workgroup> w : array<f32, 4>;
@compute @workgroup_size(1) fn cs(@builtin(local_invocation_index) li : u32) {
  w[li] = 1.0;
  buf[li] = w[li];
}
@fragment fn fs() -> @builtin(frag_depth) f32 { return 0.5; }
@vertex fn vs() -> @builtin(position) vec4<f32> { return vec4(buf[0]); }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto check = [&](const Options& options) {
        const Program made = Sanitize(&src, options);
        const transform::Output fresh =
            SanitizerChain(options)->Run(&src, SanitizerInputs(options));
        EXPECT_TRUE(made.IsValid()) << Errors(made);
        EXPECT_EQ(Str(made), Str(fresh.program));
        return Str(made);
    };
    std::set<std::string> texts;
    for (int round = 0; round < 2; ++round) {
        for (int shape = 0; shape < 16; ++shape) {
            Options options;
            options.clamp_frag_depth = (shape & 1) != 0;
            options.disable_robustness = (shape & 2) != 0;
            options.disable_workgroup_init = (shape & 4) != 0;
            options.emit_vertex_point_size = (shape & 8) != 0;
            SCOPED_TRACE("shape " + std::to_string(shape));
            texts.insert(check(options));
        }
        // Remapping options between the others.
        Options remapped;
        remapped.binding_remapper_options.binding_points.emplace(BindingPoint{0, 0},
                                                                 BindingPoint{1, 2});
        SCOPED_TRACE("remapped");
        const std::string text = check(remapped);
        EXPECT_NE(text.find("@group(1) @binding(2)"), std::string::npos) << text;
        texts.insert(text);
    }
    // Each option changes the program, so a chain or inputs of another choice would show.
    EXPECT_EQ(texts.size(), 17u);
}

// Over the corpus, the fused steps make the span's program on every program the test lets
// through, and the test lets many through.
TEST_F(SanitizeFusedSpanTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    const test::CorpusOutcomes outcomes = OverTheCorpus(
        [this](const std::string& wgsl, const std::string& name) { return Check(wgsl, name); });
    EXPECT_GT(outcomes.fused, 50u);
    EXPECT_GT(outcomes.span, 2u);
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::writer::spirv
