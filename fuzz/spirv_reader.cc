// Copyright 2026 The vesk Authors
//
// Fuzz target of the SPIR-V module parser: the input bytes are taken as 32-bit words (trailing
// bytes dropped) and parsed. Crashes, hangs and sanitizer reports are findings.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vesk/reader/spirv/parser_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> words(size / sizeof(uint32_t));
    if (!words.empty()) {
        std::memcpy(words.data(), data, words.size() * sizeof(uint32_t));
    }
    vesk::reader::spirv::ParserImpl parser(words);
    parser.Parse();
    return 0;
}
