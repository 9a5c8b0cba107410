// Copyright 2026 The vesk Authors
//
// Compiles one WGSL file to SPIR-V with the library: wgsl_to_spirv IN.wgsl OUT.spv
// Built and run by the test suite, so that the example in README.md keeps compiling.
//
// Exit codes: 0 when OUT.spv was written; 1 when the input cannot be read, the shader has
// errors, the SPIR-V cannot be generated or the output cannot be written (a message on stderr
// says which, and no output file is left behind); 2 for a wrong command line.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "vesk/diag/formatter.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/writer/spirv/generator.h"

namespace {

/// Reads the whole file at `path` into `text`.
/// @returns true on success; otherwise prints why to stderr and returns false
bool ReadFile(const char* path, std::string& text) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::cerr << "wgsl_to_spirv: cannot open input file '" << path
                  << "': " << std::strerror(errno) << "\n";
        return false;
    }
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) {
        text.append(buffer, n);
    }
    // A directory opens, but reading it fails (EISDIR).
    bool failed = std::ferror(f) != 0;
    int error = errno;
    std::fclose(f);
    if (failed) {
        std::cerr << "wgsl_to_spirv: cannot read input file '" << path
                  << "': " << std::strerror(error) << "\n";
        return false;
    }
    return true;
}

/// Writes `words` to the file at `path`, replacing it.
/// @returns true on success; otherwise prints why to stderr, removes the incomplete file (only a
/// regular file: never a device such as /dev/full) and returns false
bool WriteFile(const char* path, const std::vector<uint32_t>& words) {
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::cerr << "wgsl_to_spirv: cannot open output file '" << path
                  << "': " << std::strerror(errno) << "\n";
        return false;
    }
    size_t written = std::fwrite(words.data(), sizeof(uint32_t), words.size(), f);
    int error = written == words.size() ? 0 : errno;
    // fclose flushes the buffer, so a full disk may show only here.
    if (std::fclose(f) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (written != words.size() && error == 0) {
        error = EIO;
    }
    if (error != 0) {
        std::cerr << "wgsl_to_spirv: cannot write output file '" << path
                  << "': " << std::strerror(error) << "\n";
        std::error_code ignored;
        if (std::filesystem::is_regular_file(path, ignored)) {
            std::filesystem::remove(path, ignored);
        }
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: wgsl_to_spirv IN.wgsl OUT.spv\n";
        return 2;
    }
    const char* in_path = argv[1];
    const char* out_path = argv[2];

    std::string text;
    if (!ReadFile(in_path, text)) {
        return 1;
    }

    // The file must outlive the program: the program's sources point into it.
    vesk::Source::File file(in_path, text);
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        // The diagnostics name the file, line and column of each error.
        std::cerr << vesk::diag::Formatter().FormatToString(program.Diagnostics());
        return 1;
    }

    vesk::writer::spirv::Options options;
    vesk::writer::spirv::Result result = vesk::writer::spirv::Generate(&program, options);
    if (!result.success) {
        std::cerr << "wgsl_to_spirv: " << in_path << ": " << result.error << "\n";
        return 1;
    }
    return WriteFile(out_path, result.spirv) ? 0 : 1;
}
