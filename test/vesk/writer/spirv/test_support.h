// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_TEST_SUPPORT_H_
#define SRC_VESK_WRITER_SPIRV_TEST_SUPPORT_H_

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "spirv-tools/libspirv.hpp"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/test_support.h"
#include "vesk/writer/spirv/binary_writer.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv::test {

/// The base fixture of the SPIR-V writer tests: parses WGSL, builds modules, disassembles
/// and validates words. Internal errors are recorded instead of ending the process.
class SpirvTestBase {
  public:
    /// Parses `wgsl` into a resolved program; the source text lives as long as the fixture.
    Program Parse(const std::string& wgsl) {
        files_.push_back(std::make_unique<Source::File>("test.wgsl", wgsl));
        return reader::wgsl::Parse(files_.back().get());
    }

    /// @returns the words of `module` with its header
    static std::vector<uint32_t> Words(const Module& module) {
        BinaryWriter writer;
        writer.WriteHeader(module.IdBound());
        writer.WriteModule(&module);
        return writer.result();
    }

    /// @returns the disassembly of `words`: numeric ids, no header, no indent
    static std::string Disassemble(const std::vector<uint32_t>& words) {
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        std::string text;
        if (!tools.Disassemble(words, &text, SPV_BINARY_TO_TEXT_OPTION_NO_HEADER)) {
            return "<disassembly failed>";
        }
        return text;
    }

    /// @returns the disassembly of the instructions of `module`, without the header
    static std::string Disassemble(const Module& module) { return Disassemble(Words(module)); }

    /// @returns the empty string when `words` validate for Vulkan 1.1, else the messages
    static std::string Validate(const std::vector<uint32_t>& words) {
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        std::string messages;
        tools.SetMessageConsumer([&](spv_message_level_t, const char*,
                                     const spv_position_t& position, const char* message) {
            messages += std::to_string(position.index) + ": " + message + "\n";
        });
        if (tools.Validate(words)) {
            return "";
        }
        return messages.empty() ? "invalid" : messages;
    }

    /// Records internal errors while the fixture lives
    transform::test::IceRecorder ices;

  private:
    std::vector<std::unique_ptr<Source::File>> files_;
};

}  // namespace vesk::writer::spirv::test

#endif  // SRC_VESK_WRITER_SPIRV_TEST_SUPPORT_H_
