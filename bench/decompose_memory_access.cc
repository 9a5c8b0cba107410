// Cost of DecomposeMemoryAccess and CalculateArrayLength over the valid programs of the shared
// corpus, after the clean-up that precedes them in the HLSL chain (ExpandCompoundAssignment,
// SimplifyPointers, RemovePhonies), beside a plain clone of the same programs measured in the
// same run. Every variant builds a new program, so each includes resolving its result.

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
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/data.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/simplify_pointers.h"

namespace {

/// The valid corpus programs after the transforms that run before DecomposeMemoryAccess in the
/// writers' chains
const std::vector<vesk::Program>& Load() {
    static const std::vector<vesk::Program> programs = [] {
        std::vector<vesk::Program> out;
        for (const vesk::Program& program : vesk::bench::ValidWgslPrograms().programs) {
            vesk::transform::Manager prefix;
            prefix.Add<vesk::transform::ExpandCompoundAssignment>();
            prefix.Add<vesk::transform::SimplifyPointers>();
            prefix.Add<vesk::transform::RemovePhonies>();
            vesk::transform::Output cleaned = prefix.Run(&program);
            if (cleaned.program.IsValid()) {
                out.push_back(std::move(cleaned.program));
            }
        }
        return out;
    }();
    return programs;
}

/// Runs `fn` on every valid corpus program per iteration.
template <typename F>
void Run(benchmark::State& state, F&& fn) {
    const std::vector<vesk::Program>& programs = Load();
    if (programs.empty()) {
        state.SkipWithError("no valid corpus program");
        return;
    }
    for (auto _ : state) {
        for (const vesk::Program& program : programs) {
            fn(program);
        }
    }
    state.counters["programs"] = static_cast<double>(programs.size());
}

void BM_PlainClone(benchmark::State& state) {
    Run(state, [](const vesk::Program& program) {
        vesk::Program out = program.Clone();
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_PlainClone)->Unit(benchmark::kMillisecond);

void BM_DecomposeMemoryAccess(benchmark::State& state) {
    Run(state, [](const vesk::Program& program) {
        vesk::transform::DataMap inputs, outputs;
        std::optional<vesk::Program> out =
            vesk::transform::DecomposeMemoryAccess().Apply(&program, inputs, outputs);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_DecomposeMemoryAccess)->Unit(benchmark::kMillisecond);

void BM_CalculateArrayLength(benchmark::State& state) {
    Run(state, [](const vesk::Program& program) {
        vesk::transform::DataMap inputs, outputs;
        std::optional<vesk::Program> out =
            vesk::transform::CalculateArrayLength().Apply(&program, inputs, outputs);
        benchmark::DoNotOptimize(out);
    });
}
BENCHMARK(BM_CalculateArrayLength)->Unit(benchmark::kMillisecond);

}  // namespace
