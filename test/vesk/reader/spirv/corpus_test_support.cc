// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/corpus_test_support.h"

#include <cstring>

#include "spirv-tools/optimizer.hpp"
#include "vesk/utils/corpus_files.h"

namespace vesk::reader::spirv::test {

// Turns the SPIR-V corpus on disk into word vectors for tests: listed file names are joined back
// onto the corpus directory for reading, and the words can then be run through the optimizer.
const std::string& SpirvCorpusDir() {
    static const std::string dir = std::string(VESK_CORPUS_DIR) + "/../spirv";
    return dir;
}

std::vector<std::string> SpirvCorpusFiles() {
    return utils::CorpusFileNames(SpirvCorpusDir(), ".spv");
}

std::vector<uint32_t> ReadSpirvCorpusModule(const std::string& name) {
    const std::string bytes = utils::ReadCorpusText(SpirvCorpusDir() + "/" + name);
    // Integer division drops a trailing partial word: 10 bytes give 2 words, and the copy takes 8
    // bytes.
    std::vector<uint32_t> words(bytes.size() / 4);
    // The bytes keep their file order, so words come out right only when the file's endianness
    // matches the host's.
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::string FirstErrorLine(const Program& program) {
    for (const auto& d : program.Diagnostics()) {
        if (diag::IsError(d.severity)) {
            // Without a newline, `find` gives `npos` and `substr` keeps the whole message.
            return d.message.substr(0, d.message.find('\n'));
        }
    }
    return "";
}

std::vector<uint32_t> OptimizeForPerformance(const std::vector<uint32_t>& words,
                                             std::string* messages) {
    spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_6);
    // Appends through `messages` without a null check, so callers must pass a valid string.
    optimizer.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* text) { *messages += std::string(text) + "\n"; });
    optimizer.RegisterPerformancePasses();
    std::vector<uint32_t> out;
    if (!optimizer.Run(words.data(), words.size(), &out)) {
        return {};
    }
    return out;
}

}  // namespace vesk::reader::spirv::test
