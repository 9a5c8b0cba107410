// Copyright 2026 The vesk Authors
//
// The HLSL sanitizer's fused span: where its test holds, RobustIndices fused with
// CanonicalizeEntryPointIO makes the program that Robustness and the span's steps make one after
// another, node for node and name for name, so every step after it sees the same program.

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
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"

namespace vesk::writer::hlsl {
namespace {

/// Sets the chains' checking mode while it lives.
class ScopedChainChecking {
  public:
    explicit ScopedChainChecking(bool on) : was_on_(transform::ChainChecking()) {
        transform::SetChainChecking(on);
    }
    ~ScopedChainChecking() { transform::SetChainChecking(was_on_); }

  private:
    const bool was_on_;
};

/// @returns the class name and source position of each node of `program`, in the order the
/// nodes were made
std::vector<std::string> NodesOf(const Program& program) {
    std::vector<std::string> nodes;
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        const Source::Location& at = node->source.range.begin;
        nodes.push_back(std::string(node->TypeInfo().name) + "@" + std::to_string(at.line) + ":" +
                        std::to_string(at.column));
    }
    return nodes;
}

/// @returns the names of the symbols of `program`, by their numbers
std::vector<std::string> SymbolsOf(const Program& program) {
    std::vector<std::pair<uint32_t, std::string>> symbols;
    program.Symbols().Foreach([&](Symbol s) { symbols.emplace_back(s.Value(), s.Name()); });
    std::sort(symbols.begin(), symbols.end());
    std::vector<std::string> names;
    for (auto& [value, name] : symbols) {
        names.push_back(std::to_string(value) + ":" + name);
    }
    return names;
}

class HlslFusedSpanTest : public ::testing::Test, public transform::test::TransformTestBase {
  protected:
    /// What the fused span made of one program
    enum class Outcome { kInvalid, kSpan, kFused };

    /// Runs the HLSL chain with `options` on `wgsl` up to its fused span; where the span's test
    /// holds, checks that the fused steps and the span make the same program.
    /// @returns whether the span's test held
    Outcome Check(const std::string& wgsl, const std::string& name, const Options& options) {
        SCOPED_TRACE(name);
        Program parsed = Parse(wgsl);
        if (!parsed.IsValid()) {
            return Outcome::kInvalid;
        }
        ScopedChainChecking off(false);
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
        // Without robustness the chain runs the span's steps themselves.
        EXPECT_EQ(span == nullptr, options.disable_robustness);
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

}  // namespace
}  // namespace vesk::writer::hlsl
