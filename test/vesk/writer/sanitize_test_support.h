// Copyright 2026 The vesk Authors
//
// What the tests of the writers' fused steps share: a fixture that runs a writer's chain up to a
// fused step and checks, where the step's test holds, that it makes the program its span makes;
// a loop over the WGSL corpus; and the programs both writers' case tables run.

#ifndef SRC_VESK_WRITER_SANITIZE_TEST_SUPPORT_H_
#define SRC_VESK_WRITER_SANITIZE_TEST_SUPPORT_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/transform/data.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"

namespace vesk::writer::test {

/// What a fused step made of one program
enum class Outcome {
    /// The program does not parse and resolve
    kInvalid,
    /// The step's test did not hold: the chain runs the span's steps
    kSpan,
    /// The step's test held, and the fused step was compared with its span
    kFused,
};

/// A program for a chain's fused step, and whether the step's test holds on it
struct SpanCase {
    const char* name;
    const char* wgsl;
    /// Whether the step's test holds with the default options
    bool fuses;
};

/// @returns the name of the test of a SpanCase
inline std::string SpanCaseName(const ::testing::TestParamInfo<SpanCase>& info) {
    return info.param.name;
}

/// How often each outcome came out over the corpus
struct CorpusOutcomes {
    size_t fused = 0;
    size_t span = 0;
};

/// `T`, in a parameter from which a call does not deduce its template's arguments
template <typename T>
struct NotDeduced {
    using type = T;
};

/// The fixture of the tests of a writer chain's fused steps.
class FusedStepTest : public ::testing::Test, public transform::test::TransformTestBase {
  protected:
    /// Parses `wgsl` and, with the checking mode off, runs the steps of `chain` ahead of its
    /// first step of class `Step` on it, as the chain runs them. `fused_of` gives the fused step to
    /// check from that step: the step itself where it is not given. Where the fused step's test
    /// holds on the program the steps ahead made, checks that the fused step makes the program
    /// its span makes, node for node and name for name, and hands the result records of the two
    /// to `compare_outputs`, where it is given.
    /// @returns whether the program was valid and the fused step's test held
    template <typename Step, typename FusedStep = Step>
    Outcome CheckFusedStep(
        const std::string& wgsl,
        const std::string& name,
        std::unique_ptr<transform::Manager> chain,
        const transform::DataMap& inputs,
        const typename NotDeduced<std::function<const FusedStep*(const Step&)>>::type& fused_of =
            nullptr,
        const std::function<void(const transform::DataMap& fused, const transform::DataMap& span)>&
            compare_outputs = nullptr) {
        SCOPED_TRACE(name);
        Program parsed = Parse(wgsl);
        if (!parsed.IsValid()) {
            return Outcome::kInvalid;
        }
        transform::test::ScopedChainChecking off(false);
        std::optional<Program> current;
        const Step* step = nullptr;
        for (const auto& each : chain->Transforms()) {
            step = dynamic_cast<const Step*>(each.get());
            if (step != nullptr) {
                break;
            }
            transform::DataMap outputs;
            std::optional<Program> out =
                each->Apply(current ? &*current : &parsed, inputs, outputs);
            if (out) {
                current.reset();
                current.emplace(std::move(*out));
            }
        }
        EXPECT_NE(step, nullptr);
        if (step == nullptr) {
            return Outcome::kSpan;
        }
        const FusedStep* fused = nullptr;
        if constexpr (std::is_same_v<Step, FusedStep>) {
            fused = fused_of ? fused_of(*step) : step;
        } else {
            fused = fused_of(*step);
        }
        const Program* src = current ? &*current : &parsed;
        if (fused == nullptr || !src->IsValid() || !fused->Fuses(src, inputs)) {
            return Outcome::kSpan;
        }
        transform::DataMap fused_outputs, span_outputs;
        ExpectSame(fused->Apply(src, inputs, fused_outputs),
                   fused->Span().Apply(src, inputs, span_outputs));
        if (compare_outputs) {
            compare_outputs(fused_outputs, span_outputs);
        }
        return Outcome::kFused;
    }

    /// Checks that `fused` and `expected` are the same program, node for node and name for name.
    static void ExpectSame(const std::optional<Program>& fused,
                           const std::optional<Program>& expected) {
        EXPECT_EQ(fused.has_value(), expected.has_value());
        if (!fused || !expected) {
            return;
        }
        EXPECT_TRUE(fused->IsValid()) << Errors(*fused);
        EXPECT_EQ(Str(*fused), Str(*expected));
        EXPECT_EQ(transform::test::NodesOf(*fused), transform::test::NodesOf(*expected));
        EXPECT_EQ(transform::test::SymbolsOf(*fused), transform::test::SymbolsOf(*expected));
    }

    /// Runs `check` on the text and the name of every WGSL file of the corpus.
    /// @returns how often it gave each outcome
    static CorpusOutcomes OverTheCorpus(
        const std::function<Outcome(const std::string& wgsl, const std::string& name)>& check) {
        CorpusOutcomes outcomes;
        for (const std::string& name : utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl")) {
            const std::string text =
                utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
            switch (check(text, name)) {
                case Outcome::kFused:
                    outcomes.fused++;
                    break;
                case Outcome::kSpan:
                    outcomes.span++;
                    break;
                case Outcome::kInvalid:
                    break;
            }
        }
        return outcomes;
    }
};

/// Indices read through an entry point's parameters, a runtime-sized array indexed twice, signed
/// indices, and indices inside indices.
inline constexpr const char* kIndicesThroughParameters = R"(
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
)";

/// A value array indexed by an indexing of a value array
inline constexpr const char* kIndexedIndexing = R"(
@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  let p = array(array(1.0, 2.0), array(3.0, 4.0));
  return vec4(p[vi & 1u][min(vi, 1u)]);
}
)";

/// A texture load with coordinates to clamp
inline constexpr const char* kTextureLoad = R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> out : array<vec4<f32>, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = textureLoad(t, vec2<u32>(li, 0u), 0);
}
)";

/// A builtin that both writers polyfill
inline constexpr const char* kPolyfilledBuiltin = R"(
@group(0) @binding(0) var<storage, read_write> out : array<u32, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = countLeadingZeros(li);
}
)";

/// A workgroup variable, which ZeroInitWorkgroupMemory initializes
inline constexpr const char* kWorkgroupVariable = R"(
var<workgroup> w : array<u32, 4>;

@compute @workgroup_size(4)
fn main(@builtin(local_invocation_index) li : u32) {
  w[li] = li;
}
)";

}  // namespace vesk::writer::test

#endif  // SRC_VESK_WRITER_SANITIZE_TEST_SUPPORT_H_
