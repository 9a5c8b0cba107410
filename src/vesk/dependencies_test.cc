// Guards the install steps: SPIRV-Tools with its in-memory module (internal
// headers from the matching source package) and Abseil's from_chars.

#include <string>
#include <system_error>
#include <vector>

#include "absl/strings/charconv.h"
#include "gtest/gtest.h"
#include "source/opt/build_module.h"
#include "source/opt/ir_context.h"
#include "spirv-tools/libspirv.hpp"

namespace vesk {
namespace {

// Checks that two external libraries are installed and usable through the headers included here.
// The first test takes a small compute module from SPIR-V text to binary, validates it, then
// builds the optimizer's in-memory form and queries it by the ids written in the text. The second
// parses a decimal float from the front of a longer string.
TEST(DependenciesTest, SpirvToolsAssembleValidateAndBuildModule) {
    const std::string text = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %1 "main"
               OpExecutionMode %1 LocalSize 1 1 1
          %2 = OpTypeVoid
          %3 = OpTypeFunction %2
         %10 = OpTypeFloat 32
         %11 = OpTypeVector %10 4
         %12 = OpConstant %10 1.5
          %1 = OpFunction %2 None %3
          %4 = OpLabel
               OpReturn
               OpFunctionEnd
)";
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string messages;
    // The lambda captures messages by reference, so the string is declared before the calls that
    // may append to it.
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                 const char* m) { messages += m; });
    std::vector<uint32_t> words;
    // Without this option the assembler may renumber ids, and the lookups of 12, 10 and 11 below
    // would no longer match the text.
    ASSERT_TRUE(tools.Assemble(text, &words, SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS))
        << messages;
    ASSERT_TRUE(tools.Validate(words)) << messages;

    auto context = spvtools::BuildModule(SPV_ENV_VULKAN_1_1, nullptr, words.data(), words.size());
    ASSERT_NE(context, nullptr);
    const spvtools::opt::Instruction* constant = context->get_def_use_mgr()->GetDef(12);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->opcode(), spv::Op::OpConstant);
    EXPECT_EQ(constant->type_id(), 10u);

    const spvtools::opt::analysis::Type* type = context->get_type_mgr()->GetType(11);
    ASSERT_NE(type, nullptr);
    const auto* vec = type->AsVector();
    ASSERT_NE(vec, nullptr);
    EXPECT_EQ(vec->element_count(), 4u);
    ASSERT_NE(vec->element_type()->AsFloat(), nullptr);
    EXPECT_EQ(vec->element_type()->AsFloat()->width(), 32u);
}

TEST(DependenciesTest, AbslFromCharsDecimalFloat) {
    const std::string text = "1.25e-3xyz";
    double value = 0;
    auto result = absl::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(result.ec, std::errc());
    // Parsing stops at the first character that cannot continue the number: "1.25e-3" takes 7
    // characters, so ptr lands on the 'x'.
    EXPECT_EQ(result.ptr, text.data() + 7);
    EXPECT_EQ(value, 1.25e-3);
}

}  // namespace
}  // namespace vesk
