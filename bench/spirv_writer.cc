// Cost of the SPIR-V writer over the corpus programs that it writes (valid, no `override`), each
// with the options the command-line tool builds. Counters give the mean per shader:
//   Generate       (A) the whole writer stage: sanitizer chain, builder and word writer
//   BuilderOnly    (B) the builder and the word writer on the already sanitized program
//   BuilderConstruction  the part of (B) that only makes the Builder
//   Sanitize       the sanitizer chain alone
//   SanitizerSteps each transform of the chain timed alone on the output of the ones before it;
//                  one counter per transform, in microseconds per shader

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/cmd/writer_options.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/add_block_attribute.h"
#include "vesk/transform/add_empty_entry_point.h"
#include "vesk/transform/binding_remapper.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/merge_return.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/preserve_padding.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/remove_unreachable_statements.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/std140.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/vectorize_matrix_conversions.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/transform/zero_init_workgroup_memory.h"
#include "vesk/writer/spirv/binary_writer.h"
#include "vesk/writer/spirv/builder.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/sanitize.h"

namespace {

namespace spirv = vesk::writer::spirv;
using vesk::Program;
using vesk::transform::DataMap;
using vesk::transform::Transform;

struct Shader {
    std::unique_ptr<vesk::Source::File> file;
    std::unique_ptr<Program> program;
    spirv::Options options;
    std::unique_ptr<Program> sanitized;
};

bool DeclaresOverride(const Program& program) {
    for (const vesk::ast::Variable* var : program.AST().GlobalVariables()) {
        if (var->Is<vesk::ast::Override>()) {
            return true;
        }
    }
    return false;
}

/// The corpus programs that the writer writes, with the tool's options, loaded once.
const std::vector<Shader>& Corpus() {
    static std::vector<Shader>* shaders = [] {
        auto* list = new std::vector<Shader>;
        std::vector<std::string> names;
        if (DIR* dir = opendir(VESK_CORPUS_DIR)) {
            while (dirent* entry = readdir(dir)) {
                std::string name = entry->d_name;
                if (name.size() > 5 && name.substr(name.size() - 5) == ".wgsl") {
                    names.push_back(name);
                }
            }
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            Shader s;
            s.file = std::make_unique<vesk::Source::File>(name, text.str());
            s.program = std::make_unique<Program>(vesk::reader::wgsl::Parse(s.file.get()));
            if (!s.program->IsValid() || DeclaresOverride(*s.program)) {
                continue;
            }
            auto bindings = vesk::cmd::GenerateExternalTextureBindings(s.program.get());
            if (!bindings) {
                continue;
            }
            s.options.external_texture_options.bindings_map = std::move(bindings.Get());
            if (!spirv::Generate(s.program.get(), s.options).success) {
                continue;
            }
            s.sanitized = std::make_unique<Program>(spirv::Sanitize(s.program.get(), s.options));
            list->push_back(std::move(s));
        }
        return list;
    }();
    return *shaders;
}

/// Times `run` over every shader per iteration; sets the mean microseconds per shader.
template <typename F>
void Measure(benchmark::State& state, F&& run) {
    const std::vector<Shader>& shaders = Corpus();
    if (shaders.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const Shader& s : shaders) {
            run(s);
        }
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        total += took.count();
    }
    state.counters["shaders"] = double(shaders.size());
    state.counters["us_per_shader"] =
        total * 1e6 / double(state.iterations()) / double(shaders.size());
}

void BM_Generate(benchmark::State& state) {
    Measure(state, [](const Shader& s) {
        spirv::Result result = spirv::Generate(s.program.get(), s.options);
        benchmark::DoNotOptimize(result);
    });
}
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond);

void BM_BuilderOnly(benchmark::State& state) {
    Measure(state, [](const Shader& s) {
        spirv::Builder builder(s.sanitized.get());
        if (!builder.Build()) {
            return;
        }
        spirv::BinaryWriter writer;
        writer.WriteHeader(builder.module().IdBound());
        writer.WriteModule(&builder.module());
        benchmark::DoNotOptimize(writer.result());
    });
}
BENCHMARK(BM_BuilderOnly)->Unit(benchmark::kMillisecond);

// The part of BuilderOnly spent making the Builder, which wraps the sanitized program.
void BM_BuilderConstruction(benchmark::State& state) {
    Measure(state, [](const Shader& s) {
        spirv::Builder builder(s.sanitized.get());
        benchmark::DoNotOptimize(builder.module().IdBound());
    });
}
BENCHMARK(BM_BuilderConstruction)->Unit(benchmark::kMillisecond);

void BM_Sanitize(benchmark::State& state) {
    Measure(state, [](const Shader& s) {
        Program sanitized = spirv::Sanitize(s.program.get(), s.options);
        benchmark::DoNotOptimize(sanitized);
    });
}
BENCHMARK(BM_Sanitize)->Unit(benchmark::kMillisecond);

/// The sanitizer chain with the tool's options (robustness on, workgroup memory zeroed by the
/// transform, no frag-depth clamping), as named transforms.
std::vector<std::pair<std::string, std::unique_ptr<Transform>>> Chain() {
    namespace t = vesk::transform;
    std::vector<std::pair<std::string, std::unique_ptr<Transform>>> c;
    auto add = [&](const char* name, std::unique_ptr<Transform> transform) {
        c.emplace_back(name, std::move(transform));
    };
    add("DisableUniformityAnalysis", std::make_unique<t::DisableUniformityAnalysis>());
    add("ExpandCompoundAssignment", std::make_unique<t::ExpandCompoundAssignment>());
    add("PreservePadding", std::make_unique<t::PreservePadding>());
    add("Unshadow", std::make_unique<t::Unshadow>());
    add("RemoveUnreachableStatements", std::make_unique<t::RemoveUnreachableStatements>());
    add("PromoteSideEffectsToDecl", std::make_unique<t::PromoteSideEffectsToDecl>());
    add("SimplifyPointers", std::make_unique<t::SimplifyPointers>());
    add("RemovePhonies", std::make_unique<t::RemovePhonies>());
    add("VectorizeScalarMatrixInitializers",
        std::make_unique<t::VectorizeScalarMatrixInitializers>());
    add("VectorizeMatrixConversions", std::make_unique<t::VectorizeMatrixConversions>());
    add("WhileToLoop", std::make_unique<t::WhileToLoop>());
    add("MergeReturn", std::make_unique<t::MergeReturn>());
    add("Robustness", std::make_unique<t::Robustness>());
    add("BindingRemapper", std::make_unique<t::BindingRemapper>());
    add("MultiplanarExternalTexture", std::make_unique<t::MultiplanarExternalTexture>());
    add("BuiltinPolyfill", std::make_unique<t::BuiltinPolyfill>());
    add("ZeroInitWorkgroupMemory", std::make_unique<t::ZeroInitWorkgroupMemory>());
    add("DirectVariableAccess", std::make_unique<t::DirectVariableAccess>());
    add("CanonicalizeEntryPointIO", std::make_unique<t::CanonicalizeEntryPointIO>());
    add("AddEmptyEntryPoint", std::make_unique<t::AddEmptyEntryPoint>());
    add("AddBlockAttribute", std::make_unique<t::AddBlockAttribute>());
    add("DemoteToHelper", std::make_unique<t::DemoteToHelper>());
    add("Std140", std::make_unique<t::Std140>());
    add("VarForDynamicIndex", std::make_unique<t::VarForDynamicIndex>());
    add("ForLoopToLoop", std::make_unique<t::ForLoopToLoop>());
    return c;
}

void BM_SanitizerSteps(benchmark::State& state) {
    const std::vector<Shader>& shaders = Corpus();
    if (shaders.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    const auto chain = Chain();
    std::vector<DataMap> inputs;
    for (const Shader& s : shaders) {
        inputs.push_back(vesk::writer::spirv::SanitizerInputs(s.options));
    }
    std::vector<double> seconds(chain.size(), 0.0);
    for (auto _ : state) {
        for (size_t i = 0; i < shaders.size(); ++i) {
            std::optional<Program> current;
            const Program* program = shaders[i].program.get();
            for (size_t t = 0; t < chain.size(); ++t) {
                DataMap outputs;
                auto start = std::chrono::steady_clock::now();
                auto result = chain[t].second->Apply(program, inputs[i], outputs);
                std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
                seconds[t] += took.count();
                if (result) {
                    current = std::move(result);
                    program = &*current;
                }
            }
            benchmark::DoNotOptimize(current);
        }
    }
    const double per_shader = 1e6 / double(state.iterations()) / double(shaders.size());
    for (size_t t = 0; t < chain.size(); ++t) {
        state.counters["us_" + chain[t].first] = seconds[t] * per_shader;
    }
}
BENCHMARK(BM_SanitizerSteps)->Unit(benchmark::kMillisecond);

}  // namespace
