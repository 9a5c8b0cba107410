// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser_impl_test_support.h"

namespace vesk::reader::spirv::test {

// Turns SPIR-V assembly into the words of a SPIR-V 1.3 module, collecting the assembler's messages
// so that a failure is reported together with the text and returns no words.
std::vector<uint32_t> Assemble(const std::string& text) {
    spvtools::SpirvTools tools(SPV_ENV_UNIVERSAL_1_3);
    std::string errors;
    tools.SetMessageConsumer(
        [&](spv_message_level_t, const char*, const spv_position_t& position, const char* message) {
            errors += std::to_string(position.line) + ":" + message + "\n";
        });
    std::vector<uint32_t> words;
    // Without this option the assembler would renumber the ids that tests refer to.
    if (!tools.Assemble(text, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS)) {
        ADD_FAILURE() << "assembly failed:\n" << errors << "\n" << text;
        words.clear();
    }
    return words;
}

}  // namespace vesk::reader::spirv::test
