// Throughput of the WGSL writer: every corpus program that loads as a valid program is loaded
// once, then written again and again (generator construction included). The rate is given in
// bytes of WGSL output per second.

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
#include "vesk/writer/wgsl/generator.h"

namespace {

struct Loaded {
    std::unique_ptr<vesk::Source::File> file;
    std::unique_ptr<vesk::Program> program;
};

std::vector<Loaded> LoadValidCorpus() {
    std::vector<Loaded> loaded;
    for (auto& file : vesk::bench::LoadWgslCorpus()) {
        Loaded l;
        l.file = std::move(file);
        l.program = std::make_unique<vesk::Program>(vesk::reader::wgsl::Parse(l.file.get()));
        if (l.program->IsValid()) {
            loaded.push_back(std::move(l));
        }
    }
    return loaded;
}

void BM_WriteCorpus(benchmark::State& state) {
    std::vector<Loaded> corpus = LoadValidCorpus();
    if (corpus.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    size_t output_bytes = 0;
    for (auto _ : state) {
        output_bytes = 0;
        for (const Loaded& l : corpus) {
            vesk::writer::wgsl::Result result =
                vesk::writer::wgsl::Generate(l.program.get(), vesk::writer::wgsl::Options{});
            output_bytes += result.wgsl.size();
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(output_bytes));
    state.SetLabel(std::to_string(corpus.size()) + " programs, " + std::to_string(output_bytes) +
                   " bytes of WGSL per iteration");
}
BENCHMARK(BM_WriteCorpus);

}  // namespace
