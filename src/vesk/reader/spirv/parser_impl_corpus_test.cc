// Copyright 2026 The vesk Authors
//
// The module-level translation of every real SPIR-V module of the shared corpus: each gives a
// valid program whose WGSL text reads back as a valid program, or exactly one reader error.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::ReadSpirvCorpusModule;
using test::SpirvCorpusDir;
using test::SpirvCorpusFiles;

// The message with its instruction text and numbers left out, to group failures.
std::string MessageKind(const std::string& message) {
    std::string kind = message.substr(0, message.find(": %"));
    kind = kind.substr(0, kind.find(" ID "));
    if (kind.rfind("line:", 0) == 0) {
        kind = "validation: " + kind.substr(kind.find(": ") + 2, 60);
    }
    return kind;
}

TEST(SpirvCorpusTest, ModuleLevelTranslation) {
    VESK_REQUIRE_CORPUS();
    const auto modules = SpirvCorpusFiles();
    ASSERT_EQ(modules.size(), 293u) << "corpus not found in " << SpirvCorpusDir();
    size_t valid = 0;
    std::map<std::string, size_t> errors;
    for (const auto& name : modules) {
        SCOPED_TRACE(name);
        ParserImpl parser(ReadSpirvCorpusModule(name));
        if (!parser.ParseDeclarationsOnly()) {
            EXPECT_FALSE(parser.error().empty());
            errors[MessageKind(parser.error())]++;
            continue;
        }
        Program program = FinishTranslatedModule(std::move(parser.builder()), {});
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        auto result = writer::wgsl::Generate(&program, {});
        ASSERT_TRUE(result.success) << result.error;
        Source::File file(name + ".wgsl", result.wgsl);
        Program reread = reader::wgsl::Parse(&file);
        EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << result.wgsl;
        valid++;
    }
    std::cout << "valid programs: " << valid << " of " << modules.size() << "\n";
    for (const auto& [message, count] : errors) {
        std::cout << count << " x " << message << "\n";
    }
}

}  // namespace
}  // namespace vesk::reader::spirv
