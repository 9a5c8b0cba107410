// Copyright 2026 The vesk Authors

#include "vesk/cmd/load_loop.h"

#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "vesk/cmd/read_file.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"

namespace vesk::cmd {
namespace {

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

ProgramInfo LoadLoop(const std::string& filename, int32_t count) {
    ProgramInfo info;
    // The load stage takes a name as WGSL only when something precedes the ending.
    if (filename.size() >= 6 && EndsWith(filename, ".wgsl")) {
        std::vector<uint8_t> data;
        if (!ReadFile(filename, &data)) {
            std::exit(1);
        }
        info.source_file = std::make_unique<Source::File>(
            filename, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
        for (int32_t i = 0; i < count; ++i) {
            auto program = std::make_unique<Program>(reader::wgsl::Parse(info.source_file.get()));
            info.program = std::move(program);
        }
        return info;
    }

    std::vector<uint32_t> words;
    if (EndsWith(filename, ".spvasm")) {
        // Assembled here, once: the loop repeats only the parse of the words.
        std::vector<uint8_t> text;
        if (!ReadFile(filename, &text) || !AssembleSpirv(text, &words)) {
            std::exit(1);
        }
    } else if (!ReadFile(filename, &words)) {
        std::exit(1);
    }
    reader::spirv::Options reader_options;
    for (int32_t i = 0; i < count; ++i) {
        info.program = std::make_unique<Program>(reader::spirv::Parse(words, reader_options));
    }
    return info;
}

}  // namespace vesk::cmd
