// Throughput of the whole load of WGSL text (parse, resolve, validate, uniformity analysis) over
// the shared corpus, in bytes of source per second, beside the parse alone for comparison.

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/source.h"

namespace {

std::vector<std::unique_ptr<vesk::Source::File>> LoadCorpus() {
    return vesk::bench::LoadWgslCorpus();
}

/// Runs `load` over every corpus file per iteration and reports the source bytes per second.
template <typename F>
void RunOverCorpus(benchmark::State& state, F&& load) {
    auto files = LoadCorpus();
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    size_t bytes = 0;
    for (auto& f : files) {
        bytes += f->content.data.size();
    }
    for (auto _ : state) {
        for (auto& f : files) {
            load(f.get());
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["files"] = double(files.size());
}

/// The whole load: text to a resolved, validated and analysed program.
void BM_LoadCorpus(benchmark::State& state) {
    RunOverCorpus(state, [](const vesk::Source::File* file) {
        vesk::Program program = vesk::reader::wgsl::Parse(file);
        benchmark::DoNotOptimize(program);
    });
}
BENCHMARK(BM_LoadCorpus)->Unit(benchmark::kMillisecond);

/// The parse alone: text to an unresolved program builder.
void BM_ParseOnlyCorpus(benchmark::State& state) {
    RunOverCorpus(state, [](const vesk::Source::File* file) {
        vesk::reader::wgsl::ParserImpl parser(file);
        bool ok = parser.Parse();
        benchmark::DoNotOptimize(ok);
    });
}
BENCHMARK(BM_ParseOnlyCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
