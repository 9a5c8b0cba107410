// Copyright 2026 The vesk Authors
//
// The growth of the load and of the writers' chains with the size of a module, on shapes that
// once made a planning step compare every pair of something:
// - operators: K functions, each `return (a / (b + Ku)) + (a % (b + 1u));`, all called from one
//   entry point (the operators' helpers of BuiltinPolyfill);
// - lengths: one entry point of K stores `buf[id.x + Ku] = K.0;` into a runtime-sized buffer,
//   with robustness on, which puts an arrayLength() call in every index (CalculateArrayLength);
// - arrays: K structures of one layout, each in `var<private> a_k : array<S_k, 4>` that the entry
//   point writes (the arrays of one layout in the type manager);
// - long_function: one entry point of K plain statements.
// - array_counts: K private arrays `var<private> c_k : array<u32, k + 1>`, each of its own count,
//   that the entry point writes (many distinct counts in the type manager).
//
// BM_Load/<shape>/<k>: the WGSL text to a resolved program. BM_Spirv/<shape>/<k> and
// BM_Hlsl/<shape>/<k>: the writer with its default options on the resolved program (the load is
// not in the figures). Each benchmark translates once untimed before it measures.
//
// Under callgrind each benchmark counts its first timed call only (the load, or the writer),
// with collection off everywhere else. Run one benchmark at a time with collection off at the
// start:
//   valgrind --tool=callgrind --collect-atstart=no build-release/bench/vesk_bench_chain_growth
//     --benchmark_filter='^BM_Hlsl/operators/2000$'
// scripts/chain-growth.sh runs every benchmark and size that way and prints the counts with
// their growth per doubling, which for a linear cost is x2.0.
//
// Build with an optimized configuration; run pinned to one core, for example
//   taskset -c 2 build-release/bench/vesk_bench_chain_growth

#include <cstdint>
#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VESK_BENCH_CALLGRIND 1
#endif
#endif

namespace vesk::bench {
namespace {

bool UnderCallgrind() {
#if defined(VESK_BENCH_CALLGRIND)
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}
void StartCounting() {
#if defined(VESK_BENCH_CALLGRIND)
    CALLGRIND_START_INSTRUMENTATION;
    CALLGRIND_TOGGLE_COLLECT;
#endif
}
void StopCounting() {
#if defined(VESK_BENCH_CALLGRIND)
    CALLGRIND_TOGGLE_COLLECT;
#endif
}

enum class Shape { kOperators, kLengths, kArrays, kLongFunction, kArrayCounts };

/// @returns the WGSL module of shape `shape` and size `k`
std::string Module(Shape shape, int64_t k) {
    std::string out;
    switch (shape) {
        case Shape::kOperators:
            out += "@group(0) @binding(0) var<storage, read_write> buf : array<u32, 4>;\n";
            for (int64_t i = 0; i < k; i++) {
                const std::string n = std::to_string(i);
                out += "fn f_" + n + "(a : u32, b : u32) -> u32 { return (a / (b + " + n +
                       "u)) + (a % (b + 1u)); }\n";
            }
            out += "@compute @workgroup_size(1)\n";
            out += "fn main(@builtin(global_invocation_id) id : vec3<u32>) {\n";
            out += "  var t = id.x;\n";
            for (int64_t i = 0; i < k; i++) {
                out += "  t = t + f_" + std::to_string(i) + "(id.y, t);\n";
            }
            out += "  buf[0] = t;\n}\n";
            break;
        case Shape::kLengths:
            out += "@group(0) @binding(0) var<storage, read_write> buf : array<f32>;\n";
            out += "@compute @workgroup_size(1)\n";
            out += "fn main(@builtin(global_invocation_id) id : vec3<u32>) {\n";
            for (int64_t i = 0; i < k; i++) {
                const std::string n = std::to_string(i);
                out += "  buf[id.x + " + n + "u] = " + n + ".0;\n";
            }
            out += "}\n";
            break;
        case Shape::kArrays:
            for (int64_t i = 0; i < k; i++) {
                const std::string n = std::to_string(i);
                out += "struct S_" + n + " { a : f32, b : i32 }\n";
                out += "var<private> a_" + n + " : array<S_" + n + ", 4>;\n";
            }
            out += "@compute @workgroup_size(1)\n";
            out += "fn main(@builtin(global_invocation_id) id : vec3<u32>) {\n";
            for (int64_t i = 0; i < k; i++) {
                out += "  a_" + std::to_string(i) + "[id.x % 4u].b = i32(id.y);\n";
            }
            out += "}\n";
            break;
        case Shape::kLongFunction:
            out += "@group(0) @binding(0) var<storage, read_write> buf : array<f32, 4>;\n";
            out += "@compute @workgroup_size(1)\n";
            out += "fn main(@builtin(global_invocation_id) id : vec3<u32>) {\n";
            out += "  var s = f32(id.x);\n";
            for (int64_t i = 0; i < k; i++) {
                const std::string n = std::to_string(i);
                out += "  let v_" + n + " = s * 0.5 + " + n + ".0;\n";
                out += "  if (v_" + n + " > s) { s = max(v_" + n + ", f32(id.y)); }\n";
            }
            out += "  buf[0] = s;\n}\n";
            break;
        case Shape::kArrayCounts:
            for (int64_t i = 0; i < k; i++) {
                const std::string n = std::to_string(i);
                out += "var<private> c_" + n + " : array<u32, " + std::to_string(i + 1) + ">;\n";
            }
            out += "@compute @workgroup_size(1)\n";
            out += "fn main(@builtin(global_invocation_id) id : vec3<u32>) {\n";
            for (int64_t i = 0; i < k; i++) {
                out += "  c_" + std::to_string(i) + "[0] = id.x;\n";
            }
            out += "}\n";
            break;
    }
    return out;
}

enum class Mode { kLoad, kSpirv, kHlsl };

/// Loads `text` and, for a writer mode, writes the program, counting (under callgrind, when
/// `count`) the load or the writer alone.
/// @returns false when the module does not translate
bool Translate(Mode mode, const std::string& text, bool count) {
    auto file = std::make_unique<Source::File>("growth.wgsl", text);
    if (count && mode == Mode::kLoad) {
        StartCounting();
    }
    Program program = reader::wgsl::Parse(file.get());
    if (count && mode == Mode::kLoad) {
        StopCounting();
    }
    if (!program.IsValid()) {
        return false;
    }
    bool success = true;
    if (count && mode != Mode::kLoad) {
        StartCounting();
    }
    if (mode == Mode::kSpirv) {
        auto result = writer::spirv::Generate(&program, writer::spirv::Options{});
        if (count) {
            StopCounting();
        }
        benchmark::DoNotOptimize(result.spirv.data());
        success = result.success;
    } else if (mode == Mode::kHlsl) {
        auto result = writer::hlsl::Generate(&program, writer::hlsl::Options{});
        if (count) {
            StopCounting();
        }
        benchmark::DoNotOptimize(result.hlsl.data());
        success = result.success;
    }
    return success;
}

void Growth(benchmark::State& state, Mode mode, Shape shape) {
    const std::string text = Module(shape, state.range(0));
    if (!Translate(mode, text, false)) {
        state.SkipWithError("not translated");
        return;
    }
    static bool counted = false;
    for (auto _ : state) {
        const bool count = UnderCallgrind() && !counted;
        counted = true;
        if (!Translate(mode, text, count)) {
            state.SkipWithError("not translated");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
}

void BM_Load(benchmark::State& state, Shape shape) {
    Growth(state, Mode::kLoad, shape);
}
void BM_Spirv(benchmark::State& state, Shape shape) {
    Growth(state, Mode::kSpirv, shape);
}
void BM_Hlsl(benchmark::State& state, Shape shape) {
    Growth(state, Mode::kHlsl, shape);
}

/// Five sizes, each twice the one before, from `smallest`
void Doublings(benchmark::internal::Benchmark* b, int64_t smallest) {
    for (int64_t k = smallest; k <= smallest * 16; k *= 2) {
        b->Arg(k);
    }
    b->Unit(benchmark::kMillisecond);
}
void FunctionSizes(benchmark::internal::Benchmark* b) {
    Doublings(b, 500);
}
void StatementSizes(benchmark::internal::Benchmark* b) {
    Doublings(b, 2000);
}

#define VESK_GROWTH(shape, value, sizes)                     \
    BENCHMARK_CAPTURE(BM_Load, shape, value)->Apply(sizes);  \
    BENCHMARK_CAPTURE(BM_Spirv, shape, value)->Apply(sizes); \
    BENCHMARK_CAPTURE(BM_Hlsl, shape, value)->Apply(sizes)

VESK_GROWTH(operators, Shape::kOperators, FunctionSizes);
VESK_GROWTH(lengths, Shape::kLengths, StatementSizes);
VESK_GROWTH(arrays, Shape::kArrays, FunctionSizes);
VESK_GROWTH(long_function, Shape::kLongFunction, StatementSizes);
VESK_GROWTH(array_counts, Shape::kArrayCounts, FunctionSizes);

#undef VESK_GROWTH

}  // namespace
}  // namespace vesk::bench
