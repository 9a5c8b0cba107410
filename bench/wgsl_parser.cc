// Throughput of the WGSL reader over the shared corpus, and the cost of cloning the largest
// corpus program.

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"

namespace {

std::vector<std::unique_ptr<vesk::Source::File>> LoadCorpus() {
    return vesk::bench::LoadWgslCorpus();
}

void BM_ParseCorpus(benchmark::State& state) {
    // Loading happens before the timed loop, so file reading is not part of the throughput.
    auto files = LoadCorpus();
    size_t bytes = 0;
    for (auto& f : files) {
        bytes += f->content.data.size();
    }
    for (auto _ : state) {
        for (auto& f : files) {
            // The program dies at the end of each pass, so the time covers its destruction as well
            // as the parse.
            vesk::Program program = vesk::reader::wgsl::Parse(f.get());
            benchmark::DoNotOptimize(program);
        }
    }
    // `bytes` is the size of one pass over the corpus: 10 iterations over 3000 bytes report 30000.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_ParseCorpus);

void BM_CloneLargestCorpusProgram(benchmark::State& state) {
    auto files = LoadCorpus();
    // With no files, max_element below would return end(), which must not be dereferenced.
    if (files.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    // Largest means most source bytes; on a tie the first such file wins.
    auto largest = std::max_element(files.begin(), files.end(), [](auto& a, auto& b) {
        return a->content.data.size() < b->content.data.size();
    });
    // Parsed once outside the loop, so only cloning and freeing the clone are timed. `files` must
    // stay alive meanwhile, as the program's sources point into its file.
    vesk::Program program = vesk::reader::wgsl::Parse(largest->get());
    state.SetLabel((*largest)->path);
    for (auto _ : state) {
        vesk::Program clone = program.Clone();
        benchmark::DoNotOptimize(clone);
    }
}
BENCHMARK(BM_CloneLargestCorpusProgram);

}  // namespace
