// Copyright 2026 The vesk Authors
//
// Compiles one WGSL file to SPIR-V with the library: wgsl_to_spirv IN.wgsl OUT.spv
// Built and run by the test suite, so that the example in README.md keeps compiling.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "vesk/diag/formatter.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/writer/spirv/generator.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: wgsl_to_spirv IN.wgsl OUT.spv\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    std::stringstream text;
    text << in.rdbuf();

    // The file must outlive the program: the program's sources point into it.
    vesk::Source::File file(argv[1], text.str());
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        std::cerr << vesk::diag::Formatter().FormatToString(program.Diagnostics());
        return 1;
    }

    vesk::writer::spirv::Options options;
    vesk::writer::spirv::Result result = vesk::writer::spirv::Generate(&program, options);
    if (!result.success) {
        std::cerr << result.error << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(result.spirv.data()),
              static_cast<std::streamsize>(result.spirv.size() * sizeof(uint32_t)));
    return out ? 0 : 1;
}
