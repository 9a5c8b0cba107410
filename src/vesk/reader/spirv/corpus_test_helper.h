// Copyright 2026 The vesk Authors
//
// The SPIR-V corpus as the reader's corpus tests load it: the directory, its module files in
// name order, the words of one module, a module put through the optimizer's performance passes,
// and the first error of a module that does not load.

#ifndef SRC_VESK_READER_SPIRV_CORPUS_TEST_HELPER_H_
#define SRC_VESK_READER_SPIRV_CORPUS_TEST_HELPER_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "spirv-tools/optimizer.hpp"
#include "vesk/program.h"
#include "vesk/utils/corpus_files.h"

namespace vesk::reader::spirv::test {

/// @returns the directory of the SPIR-V corpus modules
inline const std::string& SpirvCorpusDir() {
    static const std::string dir = std::string(VESK_CORPUS_DIR) + "/../spirv";
    return dir;
}

/// @returns the file names of the corpus modules (`*.spv`), sorted
inline std::vector<std::string> SpirvCorpusFiles() {
    return utils::CorpusFileNames(SpirvCorpusDir(), ".spv");
}

/// @returns the words of the corpus module `name`
inline std::vector<uint32_t> ReadSpirvCorpusModule(const std::string& name) {
    const std::string bytes = utils::ReadCorpusText(SpirvCorpusDir() + "/" + name);
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

/// @returns the first line of the first error of `program`, or an empty text when it has none
inline std::string FirstErrorLine(const Program& program) {
    for (const auto& d : program.Diagnostics()) {
        if (diag::IsError(d.severity)) {
            return d.message.substr(0, d.message.find('\n'));
        }
    }
    return "";
}

/// @returns `words` after the optimizer's performance passes (what `spirv-opt -O` runs), or
/// nothing when the optimizer fails; its messages are appended to `messages`
inline std::vector<uint32_t> OptimizeForPerformance(const std::vector<uint32_t>& words,
                                                    std::string* messages) {
    spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_6);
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

#endif  // SRC_VESK_READER_SPIRV_CORPUS_TEST_HELPER_H_
