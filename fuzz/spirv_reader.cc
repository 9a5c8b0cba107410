// Copyright 2026 The vesk Authors
//
// Fuzz target of the SPIR-V reader's module-level translation: the input bytes are taken as
// 32-bit words (trailing bytes dropped), parsed up to the function bodies, every type is
// converted again, and the translated module is resolved and cleaned up. Crashes, hangs and
// sanitizer reports are findings.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "source/opcode.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint32_t> words(size / sizeof(uint32_t));
    if (!words.empty()) {
        std::memcpy(words.data(), data, words.size() * sizeof(uint32_t));
    }
    vesk::reader::spirv::ParserImpl parser(words);
    const bool parsed = parser.ParseDeclarationsOnly();
    if (parser.module() != nullptr) {
        for (const auto& inst : parser.module()->types_values()) {
            if (inst.result_id() != 0 && spvOpcodeGeneratesType(inst.opcode())) {
                parser.ConvertType(inst.result_id());
            }
        }
    }
    if (parsed && parser.success()) {
        vesk::Program program =
            vesk::reader::spirv::FinishTranslatedModule(std::move(parser.builder()), {});
        (void)program;
    }
    return 0;
}
