// Copyright 2026 The vesk Authors
//
// The HLSL sanitizer's entry-point and buffer steps behind a step that does not decline: where
// BuiltinPolyfill, ZeroInitWorkgroupMemory or Robustness itself makes a program, the span after
// it (CanonicalizeEntryPointIO through BufferAccessSteps) is an EntryPointBufferSteps of its own,
// whose fused steps must make what its span makes, node for node and name for name.

#include <optional>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"

namespace vesk::writer::hlsl {
namespace {

using transform::test::NodesOf;
using transform::test::ScopedChainChecking;
using transform::test::SymbolsOf;

struct InnerCase {
    const char* name;
    const char* wgsl;
    /// Whether robustness is off
    bool no_robustness;
};

class HlslInnerSpanTest : public ::testing::TestWithParam<InnerCase>,
                          public transform::test::TransformTestBase {
  protected:
    /// What RunUpTo() leaves
    struct UpTo {
        /// The step it stopped at, or null
        const transform::Transform* step = nullptr;
        /// The program the steps ahead of it made, or nothing when they all declined
        std::optional<Program> program;
    };

    /// Runs the steps of `manager` on `src`, one after another, up to the first that `stop`
    /// accepts.
    template <typename STOP>
    static UpTo RunUpTo(const transform::Manager& manager,
                        const Program& src,
                        const transform::DataMap& inputs,
                        STOP&& stop) {
        UpTo run;
        for (const auto& step : manager.Transforms()) {
            if (stop(step.get())) {
                run.step = step.get();
                break;
            }
            transform::DataMap outputs;
            std::optional<Program> out =
                step->Apply(run.program ? &*run.program : &src, inputs, outputs);
            if (out) {
                run.program.reset();
                run.program.emplace(std::move(*out));
            }
        }
        return run;
    }

    /// @returns `step` as an EntryPointBufferSteps, or null
    static const EntryPointBufferSteps* Joined(const transform::Transform* step) {
        return dynamic_cast<const EntryPointBufferSteps*>(step);
    }
};

// On each case the whole span's test fails (a step ahead of CanonicalizeEntryPointIO has work),
// the inner EntryPointBufferSteps' test holds on what that step made, and its fused steps make
// its span's program; the chain, checked, makes the HLSL the unchecked chain makes.
TEST_P(HlslInnerSpanTest, FusedStepsMakeTheSpansProgram) {
    const InnerCase& c = GetParam();
    Program parsed = Parse(c.wgsl);
    ASSERT_TRUE(parsed.IsValid()) << Errors(parsed);
    Options options;
    options.disable_robustness = c.no_robustness;
    const transform::DataMap inputs = SanitizerInputs(options);
    std::unique_ptr<transform::Manager> chain = SanitizerChain(options);

    std::string unchecked_hlsl;
    {
        ScopedChainChecking off(false);
        UpTo to_outer = RunUpTo(*chain, parsed, inputs, Joined);
        const EntryPointBufferSteps* outer = Joined(to_outer.step);
        const std::optional<Program>& current = to_outer.program;
        ASSERT_NE(outer, nullptr);
        const Program* src = current ? &*current : &parsed;
        ASSERT_TRUE(src->IsValid()) << Errors(*src);
        EXPECT_FALSE(outer->Fuses(src, inputs));

        // The span ahead of the inner step: Robustness's fused span's own span, or the span.
        const transform::Manager* span = &outer->Span();
        if (!c.no_robustness) {
            const auto* robust = span->Transforms()[0]->As<transform::FusedSpan>();
            ASSERT_NE(robust, nullptr);
            EXPECT_FALSE(robust->Fuses(src, inputs));
            span = &robust->Span();
        }
        // The inner step is the span's last.
        UpTo to_inner = RunUpTo(*span, *src, inputs, [&](const transform::Transform* step) {
            return step == span->Transforms().back().get();
        });
        const EntryPointBufferSteps* inner = Joined(to_inner.step);
        ASSERT_NE(inner, nullptr);
        const std::optional<Program>& ahead = to_inner.program;
        ASSERT_TRUE(ahead.has_value()) << "no step ahead of the inner step had work";
        ASSERT_TRUE(ahead->IsValid()) << Errors(*ahead);
        EXPECT_TRUE(inner->Fuses(&*ahead, inputs));

        transform::DataMap fused_outputs, span_outputs;
        std::optional<Program> fused = inner->Apply(&*ahead, inputs, fused_outputs);
        std::optional<Program> expected = inner->Span().Apply(&*ahead, inputs, span_outputs);
        ASSERT_TRUE(fused.has_value());
        ASSERT_TRUE(expected.has_value());
        ASSERT_TRUE(fused->IsValid()) << Errors(*fused);
        EXPECT_EQ(Str(*fused), Str(*expected));
        EXPECT_EQ(NodesOf(*fused), NodesOf(*expected));
        EXPECT_EQ(SymbolsOf(*fused), SymbolsOf(*expected));
        EXPECT_EQ(fused_outputs.Count(), span_outputs.Count());

        Result result = Generate(&parsed, options);
        ASSERT_TRUE(result.success) << result.error;
        unchecked_hlsl = result.hlsl;
    }
    ScopedChainChecking on(true);
    Result result = Generate(&parsed, options);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.hlsl, unchecked_hlsl);
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    HlslInnerSpanTest,
    ::testing::Values(
        // BuiltinPolyfill writes the integer division's helper ahead of the entry point, whose
        // structure output and buffer load then go through the fused steps.
        InnerCase{"Polyfill", R"(
struct U { a : vec4<i32>, b : f32 }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read_write> out : array<i32, 4>;
struct V { @builtin(position) pos : vec4f, @location(0) n : f32 }
@vertex fn vs(@builtin(vertex_index) i : u32) -> V {
  let d = u.a / vec4<i32>(i32(i) + 1);
  return V(vec4f(f32(d.x)), u.b);
}
@compute @workgroup_size(1) fn cs(@builtin(local_invocation_id) id : vec3u) {
  out[0] = u.a.x % i32(id.x + 1u);
}
)",
                  false},
        // The same without robustness.
        InnerCase{"PolyfillWithoutRobustness", R"(
@group(0) @binding(0) var<storage, read_write> data : array<u32>;
@compute @workgroup_size(4) fn cs(@builtin(global_invocation_id) id : vec3u) {
  data[id.x] = data[id.x] >> id.y;
}
)",
                  true},
        // ZeroInitWorkgroupMemory adds the local_invocation_index parameter that
        // CanonicalizeEntryPointIO then lowers, beside a structure load of a buffer.
        InnerCase{"WorkgroupMemory", R"(
struct P { x : f32, y : f32 }
@group(0) @binding(0) var<storage, read> ps : array<P, 8>;
@group(0) @binding(1) var<storage, read_write> sum : f32;
var<workgroup> tile : array<P, 8>;
@compute @workgroup_size(8) fn cs(@builtin(local_invocation_id) id : vec3u) {
  tile[id.x] = ps[id.x];
  workgroupBarrier();
  sum = tile[0].x + tile[7].y;
}
)",
                  false},
        // Robustness clamps a texture coordinate, which only it (not the fused clamps) does.
        InnerCase{"TextureClamp", R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> o : vec4f;
@compute @workgroup_size(1) fn cs(@builtin(global_invocation_id) id : vec3u) {
  o = textureLoad(t, vec2i(id.xy), 0);
}
)",
                  false}),
    [](const ::testing::TestParamInfo<InnerCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::writer::hlsl
