// Copyright 2026 The vesk Authors
//
// The SPIR-V reader over the SPIR-V corpus: the whole reader (reader::spirv::Parse, function
// bodies, resolution and clean-ups included) and its module-level translation, beside the
// SPIRV-Tools work it builds on alone (validation by itself; validation, module building and the
// four analyses). Bytes per second are the corpus modules' sizes. BM_SpirvToWgslSplit divides a
// whole SPIR-V to WGSL translation of the modules that translate into its three parts;
// BM_SpirvToolsInReader divides the whole reader into the SPIRV-Tools work and the reader's own
// where both run (BM_SpirvToolsInReaderByOutcome over the refused and the loaded modules apart),
// and BM_ParseBesideTools times the reader beside SPIRV-Tools alone.

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "thread_clock.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk {
namespace {

const std::vector<std::vector<uint32_t>>& Corpus() {
    static const std::vector<std::vector<uint32_t>> modules = [] {
        const std::string dir = std::string(VESK_CORPUS_DIR) + "/../spirv";
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* entry = readdir(d)) {
                std::string name = entry->d_name;
                if (name.size() > 4 && name.substr(name.size() - 4) == ".spv") {
                    names.push_back(name);
                }
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        std::vector<std::vector<uint32_t>> out;
        for (const auto& name : names) {
            std::ifstream in(dir + "/" + name, std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            std::vector<uint32_t> words(bytes.size() / 4);
            std::copy_n(bytes.data(), words.size() * 4, reinterpret_cast<char*>(words.data()));
            out.push_back(std::move(words));
        }
        return out;
    }();
    return modules;
}

int64_t CorpusBytes() {
    int64_t bytes = 0;
    for (const auto& words : Corpus()) {
        bytes += static_cast<int64_t>(words.size() * 4);
    }
    return bytes;
}

// The SPIRV-Tools work of the reader, done as the reader does it: validation without the
// validator's friendly names, module building and the four analyses (def-use, constants, types,
// decorations). Everything else the reader does is its own work.
void SpirvToolsWork(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer(
        [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
    spvtools::ValidatorOptions without_names;
    without_names.SetFriendlyNames(false);
    if (!tools.Validate(words.data(), words.size(), without_names)) {
        return;
    }
    auto context = spvtools::BuildModule(SPV_ENV_VULKAN_1_1, nullptr, words.data(), words.size());
    if (context) {
        benchmark::DoNotOptimize(context->get_def_use_mgr());
        benchmark::DoNotOptimize(context->get_constant_mgr());
        benchmark::DoNotOptimize(context->get_type_mgr());
        benchmark::DoNotOptimize(context->get_decoration_mgr());
    }
}

// SpirvToolsWork over the corpus in a loop of its own. Its code, its tables and the memory it
// frees and takes again stay in the caches from one module to the next, which never happens in
// the reader, where the reader's own work runs between the modules: alone, the same calls (the
// same instructions, as callgrind counts them) take some 10-20% less time than in the reader.
// BM_Parse minus this is therefore not the reader's own work; BM_SpirvToolsInReader measures
// that split.
void BM_SpirvToolsAlone(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& words : Corpus()) {
            SpirvToolsWork(words);
        }
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
}
BENCHMARK(BM_SpirvToolsAlone)->Unit(benchmark::kMillisecond);

void BM_ModuleLevelTranslation(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& words : Corpus()) {
            reader::spirv::ParserImpl parser(words);
            benchmark::DoNotOptimize(parser.ParseDeclarationsOnly());
        }
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
}
BENCHMARK(BM_ModuleLevelTranslation)->Unit(benchmark::kMillisecond);

// The validator alone, with the target environment the reader validates for.
void BM_SpirvToolsValidationAlone(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& words : Corpus()) {
            spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
            tools.SetMessageConsumer(
                [](spv_message_level_t, const char*, const spv_position_t&, const char*) {});
            benchmark::DoNotOptimize(tools.Validate(words));
        }
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
}
BENCHMARK(BM_SpirvToolsValidationAlone)->Unit(benchmark::kMillisecond);

// The translation of the module and its functions, without resolving the result.
void BM_Translation(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& words : Corpus()) {
            reader::spirv::ParserImpl parser(words);
            benchmark::DoNotOptimize(parser.Parse());
        }
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
}
BENCHMARK(BM_Translation)->Unit(benchmark::kMillisecond);

// The whole reader with default options, each module to its program or its error.
void BM_Parse(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& words : Corpus()) {
            Program program = reader::spirv::Parse(words, reader::spirv::Options{});
            benchmark::DoNotOptimize(program.IsValid());
        }
    }
    state.SetBytesProcessed(state.iterations() * CorpusBytes());
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

using Clock = bench::ThreadClock;

// Sums the thread's processor time spent inside the reader's calls into SPIRV-Tools.
class ToolsTime : public reader::spirv::SpirvToolsObserver {
  public:
    ToolsTime() : previous_(reader::spirv::SetSpirvToolsObserver(this)) {}
    ~ToolsTime() override { reader::spirv::SetSpirvToolsObserver(previous_); }
    void Enter() override { entered_ = Clock::now(); }
    void Leave() override {
        total_ += Clock::now() - entered_;
        calls_++;
    }
    Clock::duration total() const { return total_; }
    int64_t calls() const { return calls_; }

  private:
    reader::spirv::SpirvToolsObserver* const previous_;
    Clock::duration entered_{};
    Clock::duration total_{};
    int64_t calls_ = 0;
};

// The processor time of one Clock::now(), measured over a run of them.
Clock::duration ClockReadCost() {
    constexpr int kReads = 2000;
    const auto start = Clock::now();
    for (int i = 0; i < kReads; i++) {
        benchmark::DoNotOptimize(Clock::now());
    }
    return (Clock::now() - start) / (kReads + 1);
}

// Sets the counters of a run divided into the SPIRV-Tools work and the whole reader:
// `tools_ms`, `parse_ms`, `own_ms` (their difference) in milliseconds per iteration, and
// `own_to_tools`, own_ms over tools_ms.
void SetSplitCounters(benchmark::State& state, Clock::duration tools, Clock::duration parse) {
    auto ms = [&](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count() / double(state.iterations());
    };
    state.counters["tools_ms"] = ms(tools);
    state.counters["parse_ms"] = ms(parse);
    state.counters["own_ms"] = ms(parse) - ms(tools);
    state.counters["own_to_tools"] = (ms(parse) - ms(tools)) / ms(tools);
}

// Runs the whole reader over `modules` (reader::spirv::Parse, as BM_Parse runs it), each program
// destroyed in the timed part, and sets the split counters of BM_SpirvToolsInReader.
void SplitInReader(benchmark::State& state,
                   const std::vector<const std::vector<uint32_t>*>& modules) {
    const Clock::duration read_cost = ClockReadCost();
    Clock::duration tools_time{};
    Clock::duration parse_time{};
    Clock::duration clock_time{};
    for (auto _ : state) {
        Clock::duration pass_tools{};
        for (const auto* words : modules) {
            ToolsTime tools;
            const auto start = Clock::now();
            {
                Program program = reader::spirv::Parse(*words, reader::spirv::Options{});
                benchmark::DoNotOptimize(program.IsValid());
            }
            const auto reads = read_cost * (2 * tools.calls() + 1);
            parse_time += Clock::now() - start - reads;
            clock_time += reads;
            pass_tools += tools.total() - read_cost * tools.calls();
        }
        tools_time += pass_tools;
        state.SetIterationTime(std::chrono::duration<double>(pass_tools).count());
    }
    SetSplitCounters(state, tools_time, parse_time);
    state.counters["clock_ms"] =
        std::chrono::duration<double, std::milli>(clock_time).count() / double(state.iterations());
}

// The whole reader (reader::spirv::Parse, as BM_Parse runs it), divided where it runs into the
// SPIRV-Tools work (the validation, the module building, the four analyses and the destruction
// of the context and module, timed at each call) and the reader's own work, the rest. The time
// column is the SPIRV-Tools work per corpus pass, so that BM_Parse minus it is the reader's own
// work. `tools_ms` is that time, `parse_ms` the whole reader, `own_ms` their difference; all are
// milliseconds of processor time per corpus pass, and `own_to_tools` is own_ms over tools_ms.
// The clock reads themselves would add some 4% to the whole (compare BM_Parse): each timed call
// holds about one read's cost and the reader's own time about one more, besides the read that
// ends the module's time, so those estimates are taken off both sides; `clock_ms` is what is
// taken off parse_ms.
void BM_SpirvToolsInReader(benchmark::State& state) {
    std::vector<const std::vector<uint32_t>*> modules;
    for (const auto& words : Corpus()) {
        modules.push_back(&words);
    }
    SplitInReader(state, modules);
}
BENCHMARK(BM_SpirvToolsInReader)->UseManualTime()->Unit(benchmark::kMillisecond);

// BM_SpirvToolsInReader over the modules that the reader refuses (argument 0) or loads (1) alone:
// a refused module costs the whole SPIRV-Tools work and the reader's work up to the refusal. The
// time column, `tools_ms`, `parse_ms` and `own_ms` are per pass over those modules; `files` is
// their number.
void BM_SpirvToolsInReaderByOutcome(benchmark::State& state) {
    std::vector<const std::vector<uint32_t>*> modules;
    for (const auto& words : Corpus()) {
        const Program program = reader::spirv::Parse(words, reader::spirv::Options{});
        if (program.IsValid() == (state.range(0) == 1)) {
            modules.push_back(&words);
        }
    }
    SplitInReader(state, modules);
    state.counters["files"] = double(modules.size());
}
BENCHMARK(BM_SpirvToolsInReaderByOutcome)
    ->ArgName("loads")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// BM_Parse and BM_SpirvToolsAlone side by side, each module timed both ways in turn: run apart,
// the two see the machine at different moments, and a load that comes and goes between them
// moves their difference by as much as the reader's own work. Whichever of the two runs second
// finds the module's words and the validator's tables warm, so the order alternates from module
// to module. `tools_ms` is SpirvToolsWork over the corpus, `parse_ms` the whole reader
// (reader::spirv::Parse) over it, `own_ms` their difference, the reader's own work; times are
// milliseconds of processor time per corpus pass and `own_to_tools` is own_ms over tools_ms.
void BM_ParseBesideTools(benchmark::State& state) {
    Clock::duration tools_time{};
    Clock::duration parse_time{};
    auto time_tools = [&](const std::vector<uint32_t>& words) {
        const auto start = Clock::now();
        SpirvToolsWork(words);
        tools_time += Clock::now() - start;
    };
    auto time_parse = [&](const std::vector<uint32_t>& words) {
        const auto start = Clock::now();
        {
            // Destroyed inside the timed part, as in BM_Parse.
            Program program = reader::spirv::Parse(words, reader::spirv::Options{});
            benchmark::DoNotOptimize(program.IsValid());
        }
        parse_time += Clock::now() - start;
    };
    bool tools_first = true;
    for (auto _ : state) {
        for (const auto& words : Corpus()) {
            if (tools_first) {
                time_tools(words);
                time_parse(words);
            } else {
                time_parse(words);
                time_tools(words);
            }
            tools_first = !tools_first;
        }
    }
    SetSplitCounters(state, tools_time, parse_time);
}
BENCHMARK(BM_ParseBesideTools)->Unit(benchmark::kMillisecond);

// A SPIR-V to WGSL translation of the modules that translate (as bench/pipeline.cc's spirv_wgsl
// picks them), divided into three parts, each module timed part by part in turn so that all three
// see the same machine. `tools_us` is SpirvToolsWork above; `reader_own_us` is the whole reader
// (reader::spirv::Parse) less that: the checks before validation, the module-level translation,
// the function bodies, the clone and resolve of the result and the clean-up transforms; `writer_us`
// is the WGSL writer. Times are microseconds of processor time per module; `own_to_tools` is
// reader_own_us over tools_us.
void BM_SpirvToWgslSplit(benchmark::State& state) {
    std::vector<const std::vector<uint32_t>*> picked;
    for (const auto& words : Corpus()) {
        Program program = reader::spirv::Parse(words, reader::spirv::Options{});
        if (program.IsValid() &&
            writer::wgsl::Generate(&program, writer::wgsl::Options{}).success) {
            picked.push_back(&words);
        }
    }
    if (picked.empty()) {
        state.SkipWithError("no module translated");
        return;
    }
    Clock::duration tools_time{};
    Clock::duration reader_time{};
    Clock::duration writer_time{};
    for (auto _ : state) {
        for (const auto* words : picked) {
            const auto start = Clock::now();
            SpirvToolsWork(*words);
            const auto tools_done = Clock::now();
            Program program = reader::spirv::Parse(*words, reader::spirv::Options{});
            const auto read = Clock::now();
            auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
            benchmark::DoNotOptimize(result.wgsl.data());
            const auto written = Clock::now();
            tools_time += tools_done - start;
            reader_time += read - tools_done;
            writer_time += written - read;
        }
    }
    const double modules = double(state.iterations()) * double(picked.size());
    auto us = [&](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count() / modules;
    };
    state.counters["files"] = double(picked.size());
    state.counters["tools_us"] = us(tools_time);
    state.counters["reader_own_us"] = us(reader_time) - us(tools_time);
    state.counters["writer_us"] = us(writer_time);
    state.counters["spirv_wgsl_us"] = us(reader_time) + us(writer_time);
    state.counters["own_to_tools"] = (us(reader_time) - us(tools_time)) / us(tools_time);
}
BENCHMARK(BM_SpirvToWgslSplit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesk
