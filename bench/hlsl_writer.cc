// Cost of the HLSL writer per corpus shader: every corpus program that loads as a valid program
// and that the writer accepts (those declaring overrides are left out) is loaded once, then
//  - BM_HlslGenerate writes it again and again through writer::hlsl::Generate, with the options
//    that vesk-cyclet builds (sanitizer chain and generator);
//  - BM_HlslGeneratorOnly runs the generator alone on the program that the sanitizer made once.
// The counter "per_shader" is the mean time of one shader (benchmark prints "u" for µs).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "corpus.h"
#include "vesk/cmd/writer_options.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/generator_impl.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/hlsl/sanitized_result.h"

namespace {

struct Loaded {
    std::unique_ptr<vesk::Source::File> file;
    std::unique_ptr<vesk::Program> program;
    vesk::writer::hlsl::Options options;
};

/// @returns the corpus programs that the HLSL writer writes successfully
std::vector<Loaded> LoadWritableCorpus() {
    std::vector<Loaded> loaded;
    for (std::unique_ptr<vesk::Source::File>& file : vesk::bench::LoadWgslCorpus()) {
        Loaded l;
        l.file = std::move(file);
        l.program = std::make_unique<vesk::Program>(vesk::reader::wgsl::Parse(l.file.get()));
        if (!l.program->IsValid()) {
            continue;
        }
        auto bindings = vesk::cmd::GenerateExternalTextureBindings(l.program.get());
        if (!bindings) {
            continue;
        }
        l.options.external_texture_options.bindings_map = bindings.Get();
        if (!vesk::writer::hlsl::Generate(l.program.get(), l.options).success) {
            continue;
        }
        loaded.push_back(std::move(l));
    }
    return loaded;
}

void SetPerShader(benchmark::State& state, size_t shaders, size_t output_bytes) {
    state.counters["per_shader"] = benchmark::Counter(
        static_cast<double>(shaders),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetLabel(std::to_string(shaders) + " shaders, " + std::to_string(output_bytes) +
                   " bytes of HLSL per iteration");
}

void BM_HlslGenerate(benchmark::State& state) {
    std::vector<Loaded> corpus = LoadWritableCorpus();
    if (corpus.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    size_t output_bytes = 0;
    for (auto _ : state) {
        output_bytes = 0;
        for (const Loaded& l : corpus) {
            vesk::writer::hlsl::Result result =
                vesk::writer::hlsl::Generate(l.program.get(), l.options);
            output_bytes += result.hlsl.size();
            benchmark::DoNotOptimize(result);
        }
    }
    SetPerShader(state, corpus.size(), output_bytes);
}
BENCHMARK(BM_HlslGenerate)->Unit(benchmark::kMillisecond);

void BM_HlslGeneratorOnly(benchmark::State& state) {
    std::vector<Loaded> corpus = LoadWritableCorpus();
    std::vector<vesk::writer::hlsl::SanitizedResult> sanitized;
    for (const Loaded& l : corpus) {
        sanitized.push_back(vesk::writer::hlsl::Sanitize(l.program.get(), l.options));
    }
    if (sanitized.empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    size_t output_bytes = 0;
    for (auto _ : state) {
        output_bytes = 0;
        for (const vesk::writer::hlsl::SanitizedResult& s : sanitized) {
            vesk::writer::hlsl::GeneratorImpl generator(&s.program);
            bool ok = generator.Generate();
            std::string text = generator.MainBuffer()->String();
            output_bytes += text.size();
            benchmark::DoNotOptimize(ok);
            benchmark::DoNotOptimize(text);
        }
    }
    SetPerShader(state, sanitized.size(), output_bytes);
}
BENCHMARK(BM_HlslGeneratorOnly)->Unit(benchmark::kMillisecond);

}  // namespace
