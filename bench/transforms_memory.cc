// Cost of the robustness and memory-layout transforms over the valid programs of the shared
// corpus, beside a plain clone of the same programs measured in the same run. Every variant
// builds a new program, so each includes resolving its result.

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/program.h"
#include "vesk/transform/data.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/std140.h"

namespace {

/// Runs `fn` on every valid corpus program per iteration.
template <typename F>
void Run(benchmark::State& state, F&& fn) {
    const vesk::bench::ValidWgslCorpus& corpus = vesk::bench::ValidWgslPrograms();
    if (corpus.programs.empty()) {
        state.SkipWithError("no valid corpus program");
        return;
    }
    for (auto _ : state) {
        for (const vesk::Program& program : corpus.programs) {
            fn(program);
        }
    }
    state.counters["programs"] = static_cast<double>(corpus.programs.size());
}

void BM_PlainClone(benchmark::State& state) {
    Run(state, [](const vesk::Program& program) {
        vesk::Program out = program.Clone();
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_PlainClone)->Unit(benchmark::kMillisecond);

void BM_Robustness(benchmark::State& state) {
    Run(state, [](const vesk::Program& program) {
        vesk::transform::DataMap inputs, outputs;
        std::optional<vesk::Program> out =
            vesk::transform::Robustness().Apply(&program, inputs, outputs);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_Robustness)->Unit(benchmark::kMillisecond);

// The corpus has no uniform matrix to split, so this measures the decision alone.
void BM_Std140(benchmark::State& state) {
    Run(state, [](const vesk::Program& program) {
        vesk::transform::DataMap inputs, outputs;
        std::optional<vesk::Program> out =
            vesk::transform::Std140().Apply(&program, inputs, outputs);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_Std140)->Unit(benchmark::kMillisecond);

}  // namespace
