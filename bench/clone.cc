// Cost of the parts of a plain clone, the step every rewriting transform takes, over the valid
// programs of the shared corpus. Counters give the mean microseconds per program:
//   us_premap    making the clone context, which registers every symbol in the destination
//   us_copy      copying the syntax tree into the builder
//   us_resolve   building the Program from the builder: resolving and validating the copy
//   us_destroy   destroying the resolved copy
// The sum is what a transform that only copies the program costs.

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"

namespace {

void BM_PlainCloneParts(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const vesk::bench::ValidWgslCorpus& corpus = vesk::bench::ValidWgslPrograms();
    if (corpus.programs.empty()) {
        state.SkipWithError("no valid corpus program");
        return;
    }
    double premap = 0, copy = 0, resolve = 0, destroy = 0;
    auto seconds = [](Clock::time_point a, Clock::time_point b) {
        return std::chrono::duration<double>(b - a).count();
    };
    for (auto _ : state) {
        for (const vesk::Program& program : corpus.programs) {
            std::optional<vesk::Program> out;
            {
                vesk::ProgramBuilder b;
                const auto t0 = Clock::now();
                vesk::CloneContext ctx(&b, &program, /* premap_symbols */ true);
                const auto t1 = Clock::now();
                ctx.Clone();
                const auto t2 = Clock::now();
                out.emplace(std::move(b));
                const auto t3 = Clock::now();
                premap += seconds(t0, t1);
                copy += seconds(t1, t2);
                resolve += seconds(t2, t3);
            }
            benchmark::DoNotOptimize(out->IsValid());
            const auto t4 = Clock::now();
            out.reset();
            destroy += seconds(t4, Clock::now());
        }
    }
    const double per_program = 1e6 / double(state.iterations()) / double(corpus.programs.size());
    state.counters["programs"] = double(corpus.programs.size());
    state.counters["us_premap"] = premap * per_program;
    state.counters["us_copy"] = copy * per_program;
    state.counters["us_resolve"] = resolve * per_program;
    state.counters["us_destroy"] = destroy * per_program;
}
BENCHMARK(BM_PlainCloneParts)->Unit(benchmark::kMillisecond);

}  // namespace
