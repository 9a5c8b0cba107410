// Copyright 2026 The vesk Authors

#include "vesk/cmd/assembly_positions.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "spirv-tools/libspirv.hpp"

namespace vesk::cmd {
namespace {

/// Assembly text and the line and column of the first word of each of its instructions.
struct Case {
    // Used by the generator at the end of this file as the suffix of the test name, so it has to
    // be unique and made of letters, digits or underscores.
    const char* name;
    // Has to be a module that SPIRV-Tools accepts for Vulkan 1.1, since the test also assembles
    // it.
    const char* text;
    std::vector<std::pair<uint32_t, uint32_t>> starts;
};

class AssemblyInstructionRangesTest : public testing::TestWithParam<Case> {};

// The instructions found are those the assembler makes, in its order: the count matches the
// module's.
TEST_P(AssemblyInstructionRangesTest, FindsEachInstruction) {
    const Case& c = GetParam();
    std::vector<std::pair<uint32_t, uint32_t>> found;
    for (const Source::Range& range : AssemblyInstructionRanges(c.text)) {
        found.emplace_back(range.begin.line, range.begin.column);
    }
    EXPECT_EQ(found, c.starts);

    std::vector<uint32_t> words;
    ASSERT_TRUE(spvtools::SpirvTools(SPV_ENV_VULKAN_1_1).Assemble(c.text, &words));
    size_t instructions = 0;
    // A SPIR-V module starts with a header of five words. The high 16 bits of an instruction's
    // first word hold its length in words, so adding them steps to the next instruction.
    // "OneALine" has lengths 2 and 3: the index goes 5, 7, 10 and the count is 2.
    for (size_t i = 5; i < words.size(); i += words[i] >> 16) {
        ++instructions;
    }
    EXPECT_EQ(instructions, c.starts.size());
}

INSTANTIATE_TEST_SUITE_P(
    Texts,
    AssemblyInstructionRangesTest,
    testing::Values(
        Case{"OneALine", "OpCapability Shader\nOpMemoryModel Logical GLSL450\n", {{1, 1}, {2, 1}}},
        Case{"IndentedResultIds",
             "  OpCapability Shader\n  OpMemoryModel Logical GLSL450\n"
             "%void = OpTypeVoid\n   %f = OpTypeFloat 32\n",
             {{1, 3}, {2, 3}, {3, 1}, {4, 4}}},
        Case{"CommentsHoldingOpcodes",
             "; OpTypeVoid\nOpCapability Shader ; OpTypeBool\n;\n\nOpMemoryModel Logical GLSL450\n",
             {{2, 1}, {5, 1}}},
        Case{"StringsHoldingOpcodes",
             "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
             "OpSource GLSL 450 %1 \"x OpTypeVoid ; \\\" OpTypeBool\"\n%1 = OpString \"a\nb\"\n"
             "%v = OpTypeVoid\n",
             {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}}},
        Case{"InstructionsOverLines",
             "OpCapability\n  Shader OpMemoryModel\nLogical GLSL450\n%v\n=\nOpTypeVoid %i = "
             "OpTypeInt 32 1\n",
             {{1, 1}, {2, 10}, {4, 1}, {6, 12}}},
        Case{"OperandIdsAreNoResults",
             "OpCapability Shader\nOpMemoryModel Logical GLSL450\n%v = OpTypeVoid\n"
             "%fn = OpTypeFunction %v\n",
             {{1, 1}, {2, 1}, {3, 1}, {4, 1}}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::cmd
