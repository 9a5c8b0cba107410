// Copyright 2026 The vesk Authors
//
// The tool's load stage on SPIR-V assembly, in process: the text is assembled once and the loop
// parses the module's words, whatever the size of the text.

#include "vesk/cmd/load_loop.h"

#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "spirv-tools/libspirv.hpp"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::cmd {
namespace {

// A compute shader that stores into a storage buffer.
constexpr const char* kComputeModule = R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %1 "main"
OpExecutionMode %1 LocalSize 1 1 1
OpDecorate %5 Block
OpMemberDecorate %5 0 Offset 0
OpDecorate %7 DescriptorSet 0
OpDecorate %7 Binding 0
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeInt 32 0
%5 = OpTypeStruct %4
%6 = OpTypePointer StorageBuffer %5
%7 = OpVariable %6 StorageBuffer
%8 = OpTypePointer StorageBuffer %4
%9 = OpConstant %4 0
%10 = OpConstant %4 7
%1 = OpFunction %2 None %3
%11 = OpLabel
%12 = OpAccessChain %8 %7 %9
OpStore %12 %10
OpReturn
OpFunctionEnd
)";

std::string WriteScratch(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

/// @returns `program` as WGSL text
std::string Wgsl(const Program& program) {
    return writer::wgsl::Generate(&program, writer::wgsl::Options{}).wgsl;
}

/// @returns the program that the SPIR-V reader makes of `text`, assembled as the tool does
Program ReadAssembled(const std::string& text) {
    std::vector<uint32_t> words;
    EXPECT_TRUE(AssembleSpirv(std::vector<uint8_t>(text.begin(), text.end()), &words));
    return reader::spirv::Parse(words, {});
}

/// Writes `text`, padded with blanks to a whole number of 32-bit words, into a scratch file.
/// Text of the other sizes goes through the tool itself (vesk_cyclet_test.cc): a file read as
/// words would end the process here.
std::string WriteWholeWords(const std::string& name, std::string text) {
    while (text.size() % 4 != 0) {
        text += ' ';
    }
    return WriteScratch(name, text);
}

// The loop's program is the one the assembled module gives, not a parse of the text's bytes.
TEST(LoadLoopTest, ParsesTheAssembledWords) {
    ProgramInfo info = LoadLoop(WriteWholeWords("load_loop.spvasm", kComputeModule), 3);
    ASSERT_NE(info.program, nullptr);
    EXPECT_EQ(info.source_file, nullptr);
    EXPECT_TRUE(info.program->IsValid()) << info.program->Diagnostics().Str();
    const std::string wgsl = Wgsl(*info.program);
    EXPECT_NE(wgsl.find("fn main()"), std::string::npos) << wgsl;
    EXPECT_EQ(wgsl, Wgsl(ReadAssembled(kComputeModule)));
}

// A real module of the corpus, disassembled: read back through the load loop, it gives the
// program its words give.
TEST(LoadLoopTest, DisassembledCorpusModule) {
    VESK_REQUIRE_CORPUS();
    const std::string dir = std::string(VESK_CORPUS_DIR) + "/../spirv";
    const std::string name = "computeparticles__particle.comp.spv";
    const std::string binary = utils::ReadCorpusText(dir + "/" + name);
    ASSERT_FALSE(binary.empty()) << "corpus not found in " << dir;
    ASSERT_EQ(binary.size() % 4, 0u);
    std::vector<uint32_t> words(binary.size() / 4);
    binary.copy(reinterpret_cast<char*>(words.data()), binary.size());
    Program direct = reader::spirv::Parse(words, {});
    ASSERT_TRUE(direct.IsValid()) << direct.Diagnostics().Str();

    std::string text;
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1)
                    .Disassemble(words, &text, SPV_BINARY_TO_TEXT_OPTION_NONE));
    ProgramInfo info = LoadLoop(WriteWholeWords("load_loop_corpus.spvasm", text), 2);
    ASSERT_TRUE(info.program->IsValid()) << info.program->Diagnostics().Str();
    EXPECT_EQ(Wgsl(*info.program), Wgsl(direct));
}

}  // namespace
}  // namespace vesk::cmd
