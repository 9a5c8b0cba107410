// Throughput of parsing and resolving WGSL text over the shared corpus, in bytes of source per
// second, beside the parse alone (the reader with resolve-on-build off) measured in the same run.
// The largest corpus file is also measured on its own, for profiling.

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/source.h"

namespace {

using Files = std::vector<std::unique_ptr<vesk::Source::File>>;

const Files& Corpus() {
    static const Files files = [] {
        Files out = vesk::bench::LoadWgslCorpus();
        return out;
    }();
    return files;
}

/// @returns the largest corpus file, or null when there is no corpus
const vesk::Source::File* LargestFile() {
    const vesk::Source::File* largest = nullptr;
    for (const auto& f : Corpus()) {
        if (largest == nullptr || f->content.data.size() > largest->content.data.size()) {
            largest = f.get();
        }
    }
    return largest;
}

/// Parses and resolves `file` into a program.
void ParseAndResolve(const vesk::Source::File* file) {
    vesk::Program program = vesk::reader::wgsl::Parse(file);
    benchmark::DoNotOptimize(program);
}

/// Parses `file` into a program without resolving it.
void ParseOnly(const vesk::Source::File* file) {
    vesk::reader::wgsl::ParserImpl parser(file);
    parser.builder().SetResolveOnBuild(false);
    parser.Parse();
    vesk::Program program(std::move(parser.builder()));
    benchmark::DoNotOptimize(program);
}

/// Runs `load` over `files` per iteration and reports the source bytes per second.
template <typename F>
void Run(benchmark::State& state, const std::vector<const vesk::Source::File*>& files, F&& load) {
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    size_t bytes = 0;
    for (auto* f : files) {
        bytes += f->content.data.size();
    }
    for (auto _ : state) {
        for (auto* f : files) {
            load(f);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["files"] = double(files.size());
}

std::vector<const vesk::Source::File*> AllFiles() {
    std::vector<const vesk::Source::File*> out;
    for (const auto& f : Corpus()) {
        out.push_back(f.get());
    }
    return out;
}

std::vector<const vesk::Source::File*> Largest() {
    std::vector<const vesk::Source::File*> out;
    if (auto* f = LargestFile()) {
        out.push_back(f);
    }
    return out;
}

void BM_ParseAndResolveCorpus(benchmark::State& state) {
    Run(state, AllFiles(), ParseAndResolve);
}
BENCHMARK(BM_ParseAndResolveCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseOnlyCorpus(benchmark::State& state) {
    Run(state, AllFiles(), ParseOnly);
}
BENCHMARK(BM_ParseOnlyCorpus)->Unit(benchmark::kMillisecond);

void BM_ParseAndResolveLargestFile(benchmark::State& state) {
    Run(state, Largest(), ParseAndResolve);
    if (auto* f = LargestFile()) {
        state.SetLabel(f->path);
    }
}
BENCHMARK(BM_ParseAndResolveLargestFile)->Unit(benchmark::kMicrosecond);

void BM_ParseOnlyLargestFile(benchmark::State& state) {
    Run(state, Largest(), ParseOnly);
    if (auto* f = LargestFile()) {
        state.SetLabel(f->path);
    }
}
BENCHMARK(BM_ParseOnlyLargestFile)->Unit(benchmark::kMicrosecond);

}  // namespace
