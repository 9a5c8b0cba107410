// Copyright 2026 The vesk Authors
//
// Writes every output the library gives for every program of the shared corpora: the load's
// diagnostics, and for a program that loads its WGSL, its SPIR-V words (default options and the
// tool's options, through the syntax tree), its HLSL text and the inspector's report. The
// sections are separated by lines "#### <file> <kind>", so that scripts/corpus-hashes.sh can
// hash each output alone and compare two trees.
//
// Usage: vesk_corpus_dump <corpus dir>   (the directory holding wgsl/ and spirv/)

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "vesk/cmd/print_inspector.h"
#include "vesk/cmd/writer_options.h"
#include "vesk/diag/formatter.h"
#include "vesk/inspector/inspector.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace {

using namespace vesk;  // NOLINT

void Section(const std::string& file, const char* kind) {
    std::cout << "\n#### " << file << " " << kind << "\n";
}

template <typename OPTIONS>
bool ToolOptions(const Program* program, OPTIONS& options) {
    auto bindings = cmd::GenerateExternalTextureBindings(program);
    if (!bindings) {
        std::cout << "bindings error: " << bindings.Failure() << "\n";
        return false;
    }
    options.external_texture_options.bindings_map = bindings.Get();
    return true;
}

void DumpSpirv(const std::string& file, const char* kind, const Program* program,
               const writer::spirv::Options& options) {
    Section(file, kind);
    auto result = writer::spirv::Generate(program, options);
    if (!result.success) {
        std::cout << "error: " << result.error << "\n";
        return;
    }
    for (size_t i = 0; i < result.spirv.size(); i++) {
        std::cout << result.spirv[i] << ((i % 8 == 7) ? "\n" : " ");
    }
}

void DumpProgram(const std::string& file, const Program& program) {
    Section(file, "diagnostics");
    std::cout << diag::Formatter().FormatToString(program.Diagnostics());
    if (!program.IsValid()) {
        return;
    }
    Section(file, "wgsl");
    {
        auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
        std::cout << (result.success ? result.wgsl : "error: " + result.error) << "\n";
    }
    DumpSpirv(file, "spirv-default", &program, writer::spirv::Options{});
    {
        writer::spirv::Options options;
        if (ToolOptions(&program, options)) {
            DumpSpirv(file, "spirv-tool", &program, options);
        }
    }
    {
        writer::spirv::Options options;
        options.disable_robustness = true;
        options.disable_workgroup_init = true;
        DumpSpirv(file, "spirv-norobust", &program, options);
    }
    Section(file, "hlsl");
    {
        writer::hlsl::Options options;
        if (ToolOptions(&program, options)) {
            auto result = writer::hlsl::Generate(&program, options);
            std::cout << (result.success ? result.hlsl : "error: " + result.error) << "\n";
        }
    }
    Section(file, "inspector");
    inspector::Inspector inspector(&program);
    auto entry_points = inspector.GetEntryPoints();
    if (!inspector.Error().empty()) {
        std::cout << "inspector error: " << inspector.Error() << "\n";
        return;
    }
    std::cout.flush();
    cmd::PrintInspectorData(inspector);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vesk_corpus_dump <corpus dir>\n";
        return 2;
    }
    const std::string dir = argv[1];
    for (auto& [name, text] : utils::CorpusFilesWithText(dir + "/wgsl", ".wgsl")) {
        Source::File source(name, text);
        Program program = reader::wgsl::Parse(&source);
        DumpProgram(name, program);
    }
    for (auto& [name, text] : utils::CorpusFilesWithText(dir + "/spirv", ".spv")) {
        std::vector<uint32_t> words(text.size() / 4);
        std::copy(text.begin(), text.begin() + words.size() * 4,
                  reinterpret_cast<char*>(words.data()));
        Program program = reader::spirv::Parse(words, reader::spirv::Options{});
        DumpProgram(name, program);
    }
    std::cout.flush();
    return 0;
}
