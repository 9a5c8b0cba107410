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
#include "vesk/transform/data.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/transform.h"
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

/// The class name of `transform` without its namespace.
std::string ShortName(const Transform& transform) {
    const std::string name = transform.TypeInfo().name;
    const size_t colon = name.rfind(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

void BM_SanitizerSteps(benchmark::State& state) {
    const std::vector<Shader>& shaders = Corpus();
    if (shaders.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    // The writer's own chain, for the options of the first shader (the tool's options, which
    // every shader shares).
    const auto manager = vesk::writer::spirv::SanitizerChain(shaders[0].options);
    const auto& chain = manager->Transforms();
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
                auto result = chain[t]->Apply(program, inputs[i], outputs);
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
        state.counters["us_" + ShortName(*chain[t])] = seconds[t] * per_shader;
    }
}
BENCHMARK(BM_SanitizerSteps)->Unit(benchmark::kMillisecond);

}  // namespace
