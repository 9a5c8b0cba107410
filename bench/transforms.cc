// Cost of the expression and control-flow transforms against loading the same programs (parse
// and resolve), over the valid programs of the shared corpus. Each transform alone runs once over
// the programs it has nothing to do for ("skipped") and once over those it rewrites
// ("rewritten"); the counter "vs_load" is the time of that run divided by the time of loading
// the same programs. Both writers' own chains (Sanitize() with default options) run over the whole
// corpus the same way.

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/data.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/localize_struct_array_assignment.h"
#include "vesk/transform/merge_return.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_continue_in_switch.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/vectorize_matrix_conversions.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/sanitize.h"

namespace {

using vesk::Program;
using vesk::transform::BuiltinPolyfill;
using vesk::transform::DataMap;

/// The input records of the SPIR-V writer chain, which every transform alone also gets.
const DataMap& SpirvInputs() {
    static const DataMap* inputs =
        new DataMap(vesk::writer::spirv::SanitizerInputs(vesk::writer::spirv::Options{}));
    return *inputs;
}

/// Seconds to load (parse and resolve) the programs of `indices`, best of a few runs.
double LoadSeconds(const std::vector<size_t>& indices) {
    const vesk::bench::ValidWgslCorpus& corpus = vesk::bench::ValidWgslPrograms();
    double best = 1e30;
    for (int rep = 0; rep < 5; ++rep) {
        auto start = std::chrono::steady_clock::now();
        for (size_t i : indices) {
            Program p = vesk::reader::wgsl::Parse(corpus.files[i].get());
            benchmark::DoNotOptimize(p);
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

/// Runs `run` over the programs of `indices` per iteration and reports the time per load.
template <typename F>
void Measure(benchmark::State& state, const std::vector<size_t>& indices, F&& run) {
    if (indices.empty()) {
        state.SkipWithError("no program in this group");
        return;
    }
    const double load = LoadSeconds(indices);
    const vesk::bench::ValidWgslCorpus& corpus = vesk::bench::ValidWgslPrograms();
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (size_t i : indices) {
            run(corpus.programs[i]);
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        total += took.count();
    }
    state.counters["programs"] = double(indices.size());
    state.counters["vs_load"] = total / double(state.iterations()) / load;
}

/// One transform alone over the programs it skips (`rewritten` false) or rewrites.
template <typename T>
void BM_Transform(benchmark::State& state, bool rewritten) {
    const vesk::bench::ValidWgslCorpus& corpus = vesk::bench::ValidWgslPrograms();
    const T transform;
    std::vector<size_t> indices;
    for (size_t i = 0; i < corpus.programs.size(); ++i) {
        DataMap outputs;
        const bool did = transform.Apply(&corpus.programs[i], SpirvInputs(), outputs).has_value();
        if (did == rewritten) {
            indices.push_back(i);
        }
    }
    Measure(state, indices, [&](const Program& program) {
        DataMap outputs;
        auto result = transform.Apply(&program, SpirvInputs(), outputs);
        benchmark::DoNotOptimize(result);
    });
}

/// Registers the two groups of one transform.
template <typename T>
void Register(const char* name) {
    benchmark::RegisterBenchmark((std::string("Transform/") + name + "/skipped").c_str(),
                                 [](benchmark::State& s) { BM_Transform<T>(s, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("Transform/") + name + "/rewritten").c_str(),
                                 [](benchmark::State& s) { BM_Transform<T>(s, true); })
        ->Unit(benchmark::kMillisecond);
}

/// Runs `sanitize` (a writer's own chain, with default writer options) over the whole corpus.
template <typename F>
void BM_Chain(benchmark::State& state, F&& sanitize) {
    const vesk::bench::ValidWgslCorpus& corpus = vesk::bench::ValidWgslPrograms();
    std::vector<size_t> all;
    for (size_t i = 0; i < corpus.programs.size(); ++i) {
        all.push_back(i);
    }
    Measure(state, all, [&](const Program& src) {
        auto result = sanitize(src);
        benchmark::DoNotOptimize(result);
    });
}

/// Loading the valid corpus programs: the reference of the "vs_load" counters.
void BM_LoadValidCorpus(benchmark::State& state) {
    const vesk::bench::ValidWgslCorpus& corpus = vesk::bench::ValidWgslPrograms();
    for (auto _ : state) {
        for (const auto& file : corpus.files) {
            Program p = vesk::reader::wgsl::Parse(file.get());
            benchmark::DoNotOptimize(p);
        }
    }
    state.counters["programs"] = double(corpus.files.size());
}

int RegisterAll() {
    benchmark::RegisterBenchmark("LoadValidCorpus", BM_LoadValidCorpus)
        ->Unit(benchmark::kMillisecond);
    Register<vesk::transform::DisableUniformityAnalysis>("DisableUniformityAnalysis");
    Register<vesk::transform::ExpandCompoundAssignment>("ExpandCompoundAssignment");
    Register<vesk::transform::PromoteSideEffectsToDecl>("PromoteSideEffectsToDecl");
    Register<vesk::transform::RemovePhonies>("RemovePhonies");
    Register<vesk::transform::VectorizeScalarMatrixInitializers>(
        "VectorizeScalarMatrixInitializers");
    Register<vesk::transform::VectorizeMatrixConversions>("VectorizeMatrixConversions");
    Register<vesk::transform::WhileToLoop>("WhileToLoop");
    Register<vesk::transform::MergeReturn>("MergeReturn");
    Register<BuiltinPolyfill>("BuiltinPolyfill");
    Register<vesk::transform::DirectVariableAccess>("DirectVariableAccess");
    Register<vesk::transform::DemoteToHelper>("DemoteToHelper");
    Register<vesk::transform::VarForDynamicIndex>("VarForDynamicIndex");
    Register<vesk::transform::ForLoopToLoop>("ForLoopToLoop");
    Register<vesk::transform::LocalizeStructArrayAssignment>("LocalizeStructArrayAssignment");
    Register<vesk::transform::PromoteInitializersToLet>("PromoteInitializersToLet");
    Register<vesk::transform::RemoveContinueInSwitch>("RemoveContinueInSwitch");
    benchmark::RegisterBenchmark("Chain/Spirv", [](benchmark::State& s) {
        BM_Chain(s, [](const Program& p) {
            return vesk::writer::spirv::Sanitize(&p, vesk::writer::spirv::Options{});
        });
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Chain/Hlsl", [](benchmark::State& s) {
        BM_Chain(s, [](const Program& p) {
            return vesk::writer::hlsl::Sanitize(&p, vesk::writer::hlsl::Options{});
        });
    })->Unit(benchmark::kMillisecond);
    return 0;
}

const int kRegistered = RegisterAll();

}  // namespace
