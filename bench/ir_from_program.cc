// Cost of the IR lowering against the cost of loading: a generated program of a few thousand
// statements of arithmetic and control flow is loaded (parsed, resolved and validated) again and
// again, and, once loaded, lowered into IR again and again.

#include <memory>
#include <string>

#include "benchmark/benchmark.h"
#include "vesk/ir/from_program.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"

namespace {

/// @returns a program with `groups` groups of five statements in one function
std::string GenerateProgram(int groups) {
    std::string wgsl =
        "var<private> g : i32;\n"
        "@compute @workgroup_size(64)\n"
        "fn main() {\n"
        "  var x : i32 = 1;\n"
        "  var y : i32 = 2;\n";
    for (int i = 0; i < groups; i++) {
        std::string n = std::to_string(i % 97 + 1);
        wgsl += "  x = x * " + n + " + y;\n";
        wgsl += "  if (x > " + n + " && y < 100) { y = y - 1; } else { y = y + " + n + "; }\n";
        wgsl += "  for (var i = 0; i < 4; i = i + 1) { x = x ^ i; }\n";
        wgsl += "  while (y < 0) { y = y + 7; }\n";
        wgsl += "  switch (x & 3) { case 0: { g = g + x; } default: { g = g - y; } }\n";
    }
    wgsl += "}\n";
    return wgsl;
}

constexpr int kGroups = 1000;

void BM_Load(benchmark::State& state) {
    const std::string wgsl = GenerateProgram(kGroups);
    vesk::Source::File file("gen.wgsl", wgsl);
    for (auto _ : state) {
        vesk::Program program = vesk::reader::wgsl::Parse(&file);
        if (!program.IsValid()) {
            state.SkipWithError(program.Diagnostics().Str().c_str());
            return;
        }
        benchmark::DoNotOptimize(program);
    }
    state.SetLabel(std::to_string(kGroups * 5) + " statements");
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

void BM_FromProgram(benchmark::State& state) {
    const std::string wgsl = GenerateProgram(kGroups);
    vesk::Source::File file("gen.wgsl", wgsl);
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        state.SkipWithError(program.Diagnostics().Str().c_str());
        return;
    }
    for (auto _ : state) {
        auto result = vesk::ir::FromProgram(&program);
        if (!result) {
            state.SkipWithError(result.Failure().c_str());
            return;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetLabel(std::to_string(kGroups * 5) + " statements");
}
BENCHMARK(BM_FromProgram)->Unit(benchmark::kMillisecond);

}  // namespace
