// Copyright 2026 The vesk Authors
//
// The SPIR-V corpus as the reader's corpus tests load it: the directory, its module files in
// name order, the words of one module, and a module put through the optimizer's performance
// passes.

#ifndef SRC_VESK_READER_SPIRV_CORPUS_TEST_HELPER_H_
#define SRC_VESK_READER_SPIRV_CORPUS_TEST_HELPER_H_

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spirv-tools/optimizer.hpp"

namespace vesk::reader::spirv::test {

/// @returns the directory of the SPIR-V corpus modules
inline const std::string& SpirvCorpusDir() {
    static const std::string dir = std::string(VESK_CORPUS_DIR) + "/../spirv";
    return dir;
}

/// @returns the file names of the corpus modules (`*.spv`), sorted
inline std::vector<std::string> SpirvCorpusFiles() {
    std::vector<std::string> files;
    if (DIR* dir = opendir(SpirvCorpusDir().c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".spv") {
                files.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end());
    return files;
}

/// @returns the words of the corpus module `name`
inline std::vector<uint32_t> ReadSpirvCorpusModule(const std::string& name) {
    std::ifstream in(SpirvCorpusDir() + "/" + name, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> words(bytes.size() / 4);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(words.size() * 4),
              reinterpret_cast<char*>(words.data()));
    return words;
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
