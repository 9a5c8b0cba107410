// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_PARSER_IMPL_TEST_SUPPORT_H_
#define SRC_VESK_READER_SPIRV_PARSER_IMPL_TEST_SUPPORT_H_

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv::test {

/// @param text SPIR-V assembly; numeric ids are kept
/// @returns the words of the module, or none when the text does not assemble
std::vector<uint32_t> Assemble(const std::string& text);

/// A fixture that assembles a module and runs the parser's module-level steps on it, short of
/// translating the functions.
class SpirvParserTest : public testing::Test {
  protected:
    /// Assembles `text` and makes the parser over it.
    /// @param text SPIR-V assembly
    /// @returns the parser
    ParserImpl& Make(const std::string& text) {
        parser_ = std::make_unique<ParserImpl>(Assemble(text));
        return *parser_;
    }

    /// Assembles `text`, validates it, builds the in-memory module, numbers the instructions and
    /// translates the module-level declarations.
    /// @param text SPIR-V assembly
    /// @param validate false to skip validation, for modules that exercise the parser's guards
    /// @returns true when every step succeeded
    bool BuildAndParseDeclarations(const std::string& text, bool validate = true) {
        auto words = Assemble(text);
        parser_ = std::make_unique<ParserImpl>(words);
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        std::string errors;
        tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* message) { errors += message; });
        if (validate && !tools.Validate(words)) {
            ADD_FAILURE() << "invalid module: " << errors;
            return false;
        }
        if (!parser_->BuildInternalModule()) {
            return false;
        }
        parser_->RegisterLineNumbers();
        return parser_->ParseModuleDeclarations();
    }

    /// Like BuildAndParseDeclarations, but runs only the first four module-level steps (imports,
    /// debug names, workgroup size, entry points), so that tests can convert types and
    /// decorations one by one.
    /// @param text SPIR-V assembly
    /// @param validate false to skip validation
    /// @returns true when every step succeeded
    bool BuildAndRunFirstSteps(const std::string& text, bool validate = true) {
        auto words = Assemble(text);
        parser_ = std::make_unique<ParserImpl>(words);
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        std::string errors;
        tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* message) { errors += message; });
        if (validate && !tools.Validate(words)) {
            ADD_FAILURE() << "invalid module: " << errors;
            return false;
        }
        if (!parser_->BuildInternalModule()) {
            return false;
        }
        parser_->RegisterLineNumbers();
        return parser_->ClassifyExtInstImports() && parser_->RegisterDebugNames() &&
               parser_->FindWorkgroupSizeBuiltin() && parser_->CollectEntryPoints();
    }

    /// @returns the parser
    ParserImpl& parser() { return *parser_; }

    /// Moves the parser's builder into a program, without resolving it, and writes it as WGSL.
    /// The parser's builder cannot be used afterwards.
    /// @returns the WGSL text, or the writer's error
    std::string Wgsl() {
        parser_->builder().SetResolveOnBuild(false);
        Program program(std::move(parser_->builder()));
        auto result = writer::wgsl::Generate(&program, {});
        return result.success ? result.wgsl : "<writer error> " + result.error;
    }

  private:
    std::unique_ptr<ParserImpl> parser_;
};

}  // namespace vesk::reader::spirv::test

#endif  // SRC_VESK_READER_SPIRV_PARSER_IMPL_TEST_SUPPORT_H_
