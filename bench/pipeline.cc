// Whole translations over the shared corpora, as a user of the library runs them: the input
// bytes in memory to a resolved program (load), and on to the output of a writer with its
// default options (WGSL to SPIR-V, HLSL or WGSL; SPIR-V to WGSL).
//
// Three families of benchmarks:
// - BM_Pipeline/<mode>: every file of the corpus that the mode translates, per iteration. The
//   counters give the time per file and the source bytes per second.
// - BM_File/<mode>/<file>: one file at a time, for scripts/speed-ratio.sh, which compares the
//   times file by file with the peer's (bench/peer/) on the files both translate. A file that
//   vesk does not translate is reported with the error "not translated".
// - BM_Pass/<mode>: when the environment variable VESK_PASS_FILES names a list of files (lines
//   "<mode> <file>"), the listed files of the mode in one pass per iteration: the corpus pass of
//   scripts/speed-ratio.sh, over the files that both compilers translate.
//
// Build with an optimized configuration; run pinned to one core, for example
//   taskset -c 2 build-release/vesk_bench_pipeline --benchmark_filter=BM_Pipeline

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "thread_clock.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::bench {
namespace {

/// One input file of a corpus.
struct Input {
    /// The file name, without its directory
    std::string name;
    /// The bytes of the file
    std::string bytes;
    /// For a SPIR-V module, its words
    std::vector<uint32_t> words;
};

/// @returns the files of `dir` that end in `suffix`, in name order
std::vector<Input> LoadInputs(const std::string& dir, const char* suffix, bool spirv) {
    std::vector<Input> inputs;
    for (auto& [name, bytes] : utils::CorpusFilesWithText(dir, suffix)) {
        Input input{name, std::move(bytes), {}};
        if (spirv) {
            input.words.resize(input.bytes.size() / 4);
            std::memcpy(input.words.data(), input.bytes.data(), input.words.size() * 4);
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

const std::vector<Input>& WgslInputs() {
    static const std::vector<Input> inputs = LoadInputs(VESK_CORPUS_DIR, ".wgsl", false);
    return inputs;
}

const std::vector<Input>& SpirvInputs() {
    static const std::vector<Input> inputs =
        LoadInputs(std::string(VESK_CORPUS_DIR) + "/../spirv", ".spv", true);
    return inputs;
}

/// The WGSL load: the text wrapped in a source file (split into lines), parsed, resolved,
/// validated and analysed. The file must outlive the program, so both are returned.
struct LoadedWgsl {
    std::unique_ptr<Source::File> file;
    Program program;
};

LoadedWgsl LoadWgsl(const Input& input) {
    auto file = std::make_unique<Source::File>(input.name, input.bytes);
    Program program = reader::wgsl::Parse(file.get());
    return LoadedWgsl{std::move(file), std::move(program)};
}

bool Load(const Input& input) {
    LoadedWgsl loaded = LoadWgsl(input);
    benchmark::DoNotOptimize(loaded.program);
    return loaded.program.IsValid();
}

bool WgslToSpirv(const Input& input) {
    LoadedWgsl loaded = LoadWgsl(input);
    if (!loaded.program.IsValid()) {
        return false;
    }
    auto result = writer::spirv::Generate(&loaded.program, writer::spirv::Options{});
    benchmark::DoNotOptimize(result.spirv.data());
    return result.success;
}

bool WgslToHlsl(const Input& input) {
    LoadedWgsl loaded = LoadWgsl(input);
    if (!loaded.program.IsValid()) {
        return false;
    }
    auto result = writer::hlsl::Generate(&loaded.program, writer::hlsl::Options{});
    benchmark::DoNotOptimize(result.hlsl.data());
    return result.success;
}

bool WgslToWgsl(const Input& input) {
    LoadedWgsl loaded = LoadWgsl(input);
    if (!loaded.program.IsValid()) {
        return false;
    }
    auto result = writer::wgsl::Generate(&loaded.program, writer::wgsl::Options{});
    benchmark::DoNotOptimize(result.wgsl.data());
    return result.success;
}

bool SpirvToWgsl(const Input& input) {
    Program program = reader::spirv::Parse(input.words, reader::spirv::Options{});
    if (!program.IsValid()) {
        return false;
    }
    auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    benchmark::DoNotOptimize(result.wgsl.data());
    return result.success;
}

/// A translation mode: its name, its inputs and the translation of one file.
struct Mode {
    const char* name;
    const std::vector<Input>& (*inputs)();
    bool (*translate)(const Input&);
};

const Mode kModes[] = {
    {"load", WgslInputs, Load},
    {"wgsl_spirv", WgslInputs, WgslToSpirv},
    {"wgsl_hlsl", WgslInputs, WgslToHlsl},
    {"wgsl_wgsl", WgslInputs, WgslToWgsl},
    {"spirv_wgsl", SpirvInputs, SpirvToWgsl},
};

/// Translates every file of the mode that it translates, per iteration.
void RunCorpus(benchmark::State& state, const Mode& mode) {
    // The files are picked once, before timing: a file that fails is left out of every
    // iteration, so the figures are those of successful translations.
    std::vector<const Input*> picked;
    int64_t bytes = 0;
    for (const Input& input : mode.inputs()) {
        if (mode.translate(input)) {
            picked.push_back(&input);
            bytes += int64_t(input.bytes.size());
        }
    }
    if (picked.empty()) {
        state.SkipWithError("no file translated");
        return;
    }
    for (auto _ : state) {
        for (const Input* input : picked) {
            benchmark::DoNotOptimize(mode.translate(*input));
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["files"] = double(picked.size());
    state.counters["failed"] = double(mode.inputs().size() - picked.size());
    state.counters["time_per_file"] =
        benchmark::Counter(double(picked.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

/// Translates one file per iteration.
void RunFile(benchmark::State& state, const Mode& mode, const Input& input) {
    if (!mode.translate(input)) {
        state.SkipWithError("not translated");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(mode.translate(input));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.bytes.size()));
}

/// Runs `pass` until its processor time settles, so that the timed passes find caches and branch
/// predictors as a long run does: at least 30 passes, then until the median of the last 10
/// passes is no more than 2% below the median of the 10 before them, at most 1000 passes (the
/// same rule as bench/peer/peer.mjs).
/// @returns the number of passes run
int WarmUp(const std::function<void()>& pass) {
    constexpr size_t kMin = 30;
    constexpr size_t kBatch = 10;
    constexpr size_t kMax = 1000;
    std::vector<double> times;
    auto median = [&](size_t end) {
        std::vector<double> batch(times.begin() + long(end - kBatch), times.begin() + long(end));
        std::nth_element(batch.begin(), batch.begin() + kBatch / 2, batch.end());
        return batch[kBatch / 2];
    };
    while (times.size() < kMax) {
        const auto start = ThreadClock::now();
        pass();
        times.push_back(std::chrono::duration<double>(ThreadClock::now() - start).count());
        if (times.size() >= kMin && times.size() % kBatch == 0 &&
            median(times.size()) >= 0.98 * median(times.size() - kBatch)) {
            break;
        }
    }
    return int(times.size());
}

/// Translates the files `names` of the mode in one pass per iteration. A listed file that the
/// mode does not have or does not translate is an error of the benchmark.
void RunPass(benchmark::State& state, const Mode& mode, const std::vector<std::string>& names) {
    std::vector<const Input*> picked;
    for (const std::string& name : names) {
        const Input* found = nullptr;
        for (const Input& input : mode.inputs()) {
            if (input.name == name) {
                found = &input;
                break;
            }
        }
        if (found == nullptr || !mode.translate(*found)) {
            state.SkipWithError(("not translated: " + name).c_str());
            return;
        }
        picked.push_back(found);
    }
    auto pass = [&] {
        for (const Input* input : picked) {
            benchmark::DoNotOptimize(mode.translate(*input));
        }
    };
    // Google Benchmark calls this function more than once while it sizes the run; the warm-up
    // runs before the first call's timing only.
    static std::map<const Mode*, int> warmup_passes;
    auto [warm, first] = warmup_passes.emplace(&mode, 0);
    if (first) {
        warm->second = WarmUp(pass);
    }
    state.counters["warmup_passes"] = warm->second;
    for (auto _ : state) {
        pass();
    }
    state.counters["files"] = double(picked.size());
}

/// @returns the files of each mode listed in the file that VESK_PASS_FILES names (empty when
/// it is not set), in the order listed
std::vector<std::pair<std::string, std::vector<std::string>>> PassFiles() {
    std::vector<std::pair<std::string, std::vector<std::string>>> modes;
    const char* path = std::getenv("VESK_PASS_FILES");
    if (path == nullptr) {
        return modes;
    }
    std::ifstream in(path);
    std::string mode;
    std::string file;
    while (in >> mode >> file) {
        if (modes.empty() || modes.back().first != mode) {
            modes.emplace_back(mode, std::vector<std::string>{});
        }
        modes.back().second.push_back(file);
    }
    return modes;
}

/// Registers the families for every mode, before main runs.
const bool kRegistered = [] {
    for (const Mode& mode : kModes) {
        benchmark::RegisterBenchmark((std::string("BM_Pipeline/") + mode.name).c_str(),
                                     [&mode](benchmark::State& state) { RunCorpus(state, mode); })
            ->Unit(benchmark::kMillisecond);
    }
    for (const Mode& mode : kModes) {
        for (const Input& input : mode.inputs()) {
            benchmark::RegisterBenchmark(
                (std::string("BM_File/") + mode.name + "/" + input.name).c_str(),
                [&mode, &input](benchmark::State& state) { RunFile(state, mode, input); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (auto& [name, files] : PassFiles()) {
        for (const Mode& mode : kModes) {
            if (name == mode.name) {
                benchmark::RegisterBenchmark((std::string("BM_Pass/") + mode.name).c_str(),
                                             [&mode, files = files](benchmark::State& state) {
                                                 RunPass(state, mode, files);
                                             })
                    ->Unit(benchmark::kMillisecond);
            }
        }
    }
    return true;
}();

}  // namespace
}  // namespace vesk::bench
