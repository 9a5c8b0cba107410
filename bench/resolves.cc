// Copyright 2026 The vesk Authors
//
// How many times the writers' chains resolve a program: each resolve of a step's output costs
// about as much as the load's own, so the count bounds much of a translation's work.
//
// BM_ResolvesCorpus/<chain>_corpus: every valid program of the WGSL corpus through the chain
// (SPIR-V or HLSL, default options), once per iteration. The counters give the most resolves any
// one program took (`max`), their mean (`mean`) and the program that took the most (in the label).
// BM_ResolvesShape/<chain>_feature_rich: one generated program that uses many features side by side
// (workgroup memory, pointer parameters, compound assignments, matrices, a structure in storage
// memory, calls with side effects inside expressions, returns inside loops, while loops).
//
// The count is of the resolves inside the writer's call, the chain's final program included, and
// without the load's own resolve. Run with
//   build-release/bench/vesk_bench_resolves --benchmark_min_time=0.000001

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/resolver/resolver.h"
#include "vesk/source.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"

namespace vesk::bench {
namespace {

enum class Chain { kSpirv, kHlsl };

/// @returns how many programs the chain `chain` resolved while writing `program`
uint64_t ResolvesOf(Chain chain, const Program& program) {
    const uint64_t before = resolver::Resolver::ResolvesOnThisThread();
    if (chain == Chain::kSpirv) {
        auto result = writer::spirv::Generate(&program, {});
        benchmark::DoNotOptimize(result);
    } else {
        auto result = writer::hlsl::Generate(&program, {});
        benchmark::DoNotOptimize(result);
    }
    return resolver::Resolver::ResolvesOnThisThread() - before;
}

void BM_ResolvesCorpus(benchmark::State& state, Chain chain) {
    const ValidWgslCorpus& corpus = ValidWgslPrograms();
    if (corpus.programs.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    uint64_t most = 0;
    uint64_t total = 0;
    std::string worst;
    for (auto _ : state) {
        most = 0;
        total = 0;
        for (size_t i = 0; i < corpus.programs.size(); i++) {
            const uint64_t n = ResolvesOf(chain, corpus.programs[i]);
            total += n;
            if (n > most) {
                most = n;
                worst = corpus.files[i]->path;
            }
        }
    }
    state.counters["max"] = static_cast<double>(most);
    state.counters["mean"] =
        static_cast<double>(total) / static_cast<double>(corpus.programs.size());
    state.SetLabel(worst);
}

/// @returns a program that uses, `k` times over, the features whose steps each run alone
std::string FeatureRich(int k) {
    std::string out = R"(struct Item { m : mat2x2<f32>, v : vec4<f32>, n : i32 }
@group(0) @binding(0) var<storage, read_write> items : array<Item, 8>;
@group(0) @binding(1) var<storage, read_write> words : array<u32>;
var<workgroup> shared_words : array<u32, 64>;
var<private> counter : i32;
fn bump() -> i32 {
  counter += 1;
  return counter;
}
fn scale(p : ptr<function, vec4<f32>>, s : f32) {
  *p *= s;
}
)";
    for (int i = 0; i < k; i++) {
        const std::string n = std::to_string(i);
        out += "fn step_" + n + "(id : u32) -> u32 {\n";
        out += "  var v = vec4<f32>(f32(id), 1.0, 2.0, 3.0);\n";
        out += "  scale(&v, 2.0);\n";
        out += "  var m = mat2x2<f32>(v.x, v.y, v.z, v.w);\n";
        out += "  items[id % 8u].m = m * m;\n";
        out += "  items[id % 8u].n += bump() + bump();\n";
        out += "  var j = 0u;\n";
        out += "  while (j < 4u) {\n";
        out += "    if (words[j] == " + n + "u) { return j; }\n";
        out += "    j++;\n";
        out += "  }\n";
        out += "  shared_words[id % 64u] = u32(bump()) + j;\n";
        out += "  _ = bump();\n";
        out += "  return j;\n";
        out += "}\n";
    }
    out += "@compute @workgroup_size(64)\n";
    out += "fn main(@builtin(local_invocation_index) id : u32) {\n";
    out += "  var t = 0u;\n";
    for (int i = 0; i < k; i++) {
        out += "  t += step_" + std::to_string(i) + "(id);\n";
    }
    out += "  workgroupBarrier();\n";
    out += "  words[id] = t + shared_words[(id + 1u) % 64u];\n";
    out += "}\n";
    return out;
}

void BM_ResolvesShape(benchmark::State& state, Chain chain, int k) {
    Source::File file("feature_rich.wgsl", FeatureRich(k));
    Program program = reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        state.SkipWithError("the generated program does not load");
        return;
    }
    uint64_t n = 0;
    for (auto _ : state) {
        n = ResolvesOf(chain, program);
    }
    state.counters["max"] = static_cast<double>(n);
}

BENCHMARK_CAPTURE(BM_ResolvesCorpus, spirv_corpus, Chain::kSpirv);
BENCHMARK_CAPTURE(BM_ResolvesCorpus, hlsl_corpus, Chain::kHlsl);
BENCHMARK_CAPTURE(BM_ResolvesShape, spirv_feature_rich, Chain::kSpirv, 40);
BENCHMARK_CAPTURE(BM_ResolvesShape, hlsl_feature_rich, Chain::kHlsl, 40);

}  // namespace
}  // namespace vesk::bench
