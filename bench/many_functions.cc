// Copyright 2026 The vesk Authors
//
// A large module of many small functions, each with a loop, a branch and a builtin call, called
// in turn from one compute entry point (the shape of scripts/gen-many-functions.py). Every stage
// must grow linearly with the number of functions.
//
// BM_ManyFunctions/<mode>/<functions>/<call every>:
// - load: the WGSL text to a resolved program.
// - wgsl_spirv, wgsl_hlsl: the load and the writer with its default options. The counters give
//   the load and the writer phase (the translation minus the load) apart, in seconds of the
//   thread's processor time per iteration (which, unlike the wall time, holds on a busy machine).
// The call-every argument is 1 when the entry point calls every function, 97 when it calls only
// one function in 97 (the others are left unused). Each benchmark translates once untimed
// before it measures. The peak memory of a whole translation is best taken from the command
// line tool, for example with /usr/bin/time -v.
//
// Build with an optimized configuration; run pinned to one core, for example
//   taskset -c 2 build-release/vesk_bench_many_functions

#include <sys/resource.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"

namespace vesk::bench {
namespace {

/// @returns the WGSL module of `functions` functions whose entry point calls every
/// `call_every`-th of them, as scripts/gen-many-functions.py writes it
std::string ManyFunctions(int64_t functions, int64_t call_every) {
    std::string out = "@group(0) @binding(0) var<storage, read_write> buf : array<f32>;\n";
    for (int64_t k = 0; k < functions; k++) {
        const std::string n = std::to_string(k);
        out += "fn fun_" + n + "(a : f32, b : vec4<f32>) -> f32 { var s = a * " + n +
               ".0 + b.x; for (var k = 0; k < 4; k++) { s = s + b[k] * f32(k); } if (s > 10.0) { "
               "return s - 1.0; } else { return max(s, b.w); } }\n";
    }
    out += "@compute @workgroup_size(1)\n";
    out += "fn main(@builtin(global_invocation_id) id : vec3<u32>) {\n";
    out += "  var t = 0.0;\n";
    for (int64_t k = 0; k < functions; k += call_every) {
        out += "  t = t + fun_" + std::to_string(k) + "(t, vec4<f32>(1.0, 2.0, 3.0, 4.0));\n";
    }
    out += "  buf[id.x] = t;\n";
    out += "}\n";
    return out;
}

enum class Mode { kLoad, kSpirv, kHlsl };

/// @returns the processor time of the calling thread, in seconds
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// @returns the number of page faults of the calling thread that needed no I/O: each is the
/// first touch of a page the process got from the system (or got back after returning it)
double ThreadPageFaults() {
    rusage usage{};
#if defined(RUSAGE_THREAD)
    getrusage(RUSAGE_THREAD, &usage);
#else
    getrusage(RUSAGE_SELF, &usage);
#endif
    return static_cast<double>(usage.ru_minflt);
}

/// The processor time and the page faults of the phases of a translation, summed over runs
struct Phases {
    double load = 0;
    double writer = 0;
    double load_faults = 0;
    double writer_faults = 0;
};

/// Runs the mode; the times and page faults of the load and of the writer are added to `phases`.
/// @returns false when the module does not translate
bool Translate(Mode mode, const std::string& text, Phases& phases) {
    const double start = ThreadSeconds();
    const double start_faults = ThreadPageFaults();
    auto file = std::make_unique<Source::File>("many.wgsl", text);
    Program program = reader::wgsl::Parse(file.get());
    const double loaded = ThreadSeconds();
    const double loaded_faults = ThreadPageFaults();
    phases.load += loaded - start;
    phases.load_faults += loaded_faults - start_faults;
    if (!program.IsValid()) {
        return false;
    }
    bool success = true;
    if (mode == Mode::kSpirv) {
        auto result = writer::spirv::Generate(&program, writer::spirv::Options{});
        benchmark::DoNotOptimize(result.spirv.data());
        success = result.success;
    } else if (mode == Mode::kHlsl) {
        auto result = writer::hlsl::Generate(&program, writer::hlsl::Options{});
        benchmark::DoNotOptimize(result.hlsl.data());
        success = result.success;
    }
    phases.writer += ThreadSeconds() - loaded;
    phases.writer_faults += ThreadPageFaults() - loaded_faults;
    return success;
}

void BM_ManyFunctions(benchmark::State& state, Mode mode) {
    const std::string text = ManyFunctions(state.range(0), state.range(1));
    Phases phases;
    // One untimed run first: the first touch of fresh memory costs a page fault per page, which
    // on some machines outweighs the compile itself and would make the figures depend on the
    // benchmarks run before. Timed runs then measure a process that has compiled before.
    if (!Translate(mode, text, phases)) {
        state.SkipWithError("not translated");
        return;
    }
    phases = Phases{};
    for (auto _ : state) {
        if (!Translate(mode, text, phases)) {
            state.SkipWithError("not translated");
            return;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["load_s"] = phases.load / iterations;
    state.counters["load_faults"] = phases.load_faults / iterations;
    if (mode != Mode::kLoad) {
        state.counters["writer_s"] = phases.writer / iterations;
        state.counters["writer_faults"] = phases.writer_faults / iterations;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"functions", "call_every"});
    for (int64_t call_every : {1, 97}) {
        for (int64_t functions : {2500, 10000}) {
            b->Args({functions, call_every});
        }
    }
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_ManyFunctions, load, Mode::kLoad)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ManyFunctions, wgsl_spirv, Mode::kSpirv)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_ManyFunctions, wgsl_hlsl, Mode::kHlsl)->Apply(Sizes);

}  // namespace
}  // namespace vesk::bench
