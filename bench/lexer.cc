// Tokenizes and classifies every WGSL file of the corpus; reports the throughput in bytes/s.

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/reader/wgsl/classify_template_args.h"
#include "vesk/reader/wgsl/lexer.h"

namespace {

std::vector<std::unique_ptr<vesk::Source::File>> LoadCorpus() {
    return vesk::bench::LoadWgslCorpus();
}

// The files are loaded before timing and outlive the tokens made from them. Each iteration is one
// pass over the whole corpus, with tokenizing and classifying timed together.
void BM_LexCorpus(benchmark::State& state) {
    const auto files = LoadCorpus();
    if (files.empty()) {
        // The message is joined from adjacent literals, so VESK_CORPUS_DIR must expand to a string
        // literal.
        state.SkipWithError("no corpus files in " VESK_CORPUS_DIR);
        return;
    }
    size_t bytes = 0;
    for (const auto& file : files) {
        bytes += file->content.data.size();
    }

    for (auto _ : state) {
        for (const auto& file : files) {
            vesk::reader::wgsl::Lexer lexer(file.get());
            auto tokens = lexer.Tokenize();
            vesk::reader::wgsl::ClassifyTemplateArgs(tokens);
            // A token list that does not end in the end-of-file token counts as a lexical error;
            // the first such file ends the benchmark before any throughput is set.
            if (!tokens.back().IsEof()) {
                state.SkipWithError(("lexical error in " + file->path).c_str());
                return;
            }
            benchmark::DoNotOptimize(tokens.data());
        }
    }
    // `bytes` is the size of one pass, so 10 iterations over 2,000,000 bytes report 20,000,000
    // bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    // Decimal megabytes per second (bytes_per_second above uses binary prefixes).
    state.counters["MB"] = benchmark::Counter(static_cast<double>(state.iterations() * bytes) / 1e6,
                                              benchmark::Counter::kIsRate);
    state.counters["files"] = static_cast<double>(files.size());
}

BENCHMARK(BM_LexCorpus)->Unit(benchmark::kMillisecond);

}  // namespace
