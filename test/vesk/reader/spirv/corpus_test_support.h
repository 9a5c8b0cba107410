// Copyright 2026 The vesk Authors
//
// The SPIR-V corpus as the reader's corpus tests load it: the directory, its module files in
// name order, the words of one module, a module put through the optimizer's performance passes,
// and the first error of a module that does not load.

#ifndef SRC_VESK_READER_SPIRV_CORPUS_TEST_SUPPORT_H_
#define SRC_VESK_READER_SPIRV_CORPUS_TEST_SUPPORT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "vesk/program.h"

namespace vesk::reader::spirv::test {

/// @returns the directory of the SPIR-V corpus modules
const std::string& SpirvCorpusDir();

/// @returns the file names of the corpus modules (`*.spv`), sorted
std::vector<std::string> SpirvCorpusFiles();

/// @returns the words of the corpus module `name`
std::vector<uint32_t> ReadSpirvCorpusModule(const std::string& name);

/// @returns the first line of the first error of `program`, or an empty text when it has none
std::string FirstErrorLine(const Program& program);

/// @returns `words` after the optimizer's performance passes (what `spirv-opt -O` runs), or
/// nothing when the optimizer fails; its messages are appended to `messages`
std::vector<uint32_t> OptimizeForPerformance(const std::vector<uint32_t>& words,
                                             std::string* messages);

}  // namespace vesk::reader::spirv::test

#endif  // SRC_VESK_READER_SPIRV_CORPUS_TEST_SUPPORT_H_
