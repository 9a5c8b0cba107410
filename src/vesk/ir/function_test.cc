// Copyright 2026 The vesk Authors

#include "vesk/ir/function.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/utils/string_stream.h"

namespace vesk::ir {
namespace {

// Checks the text that the stream operators write for the two enums of the IR function, and pins
// the numbers behind those enums. A print case holds a raw number; the parameterized tests cast it
// to their enum, print it into a fresh string stream through one shared helper and compare the
// result with the expected text.
template <typename T>
std::string Print(T value) {
    utils::StringStream out;
    out << value;
    return out.str();
}

// The value is a plain number, not an enumerator, so one struct serves both suites and can also
// carry numbers that no enumerator has.
struct PrintCase {
    uint32_t value;
    const char* text;
};

class IrPipelineStagePrintTest : public testing::TestWithParam<PrintCase> {};

TEST_P(IrPipelineStagePrintTest, Print) {
    EXPECT_EQ(Print(static_cast<Function::PipelineStage>(GetParam().value)), GetParam().text);
}

// Both ends fall back to the unknown text: 0 is kUndefined, and 4 is one past kVertex.
INSTANTIATE_TEST_SUITE_P(IrFunction,
                         IrPipelineStagePrintTest,
                         testing::Values(PrintCase{0, "<unknown>"},
                                         PrintCase{1, "compute"},
                                         PrintCase{2, "fragment"},
                                         PrintCase{3, "vertex"},
                                         PrintCase{4, "<unknown>"}));

class IrReturnAttributePrintTest : public testing::TestWithParam<PrintCase> {};

TEST_P(IrReturnAttributePrintTest, Print) {
    EXPECT_EQ(Print(static_cast<Function::ReturnAttribute>(GetParam().value)), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(IrFunction,
                         IrReturnAttributePrintTest,
                         testing::Values(PrintCase{0, "<unknown>"},
                                         PrintCase{1, "location"},
                                         PrintCase{2, "position"},
                                         PrintCase{3, "frag_depth"},
                                         PrintCase{4, "sample_mask"},
                                         PrintCase{5, "invariant"},
                                         PrintCase{6, "<unknown>"}));

// Checks only the first and last ReturnAttribute here; 1 to 4 are held by the print cases above,
// where 3 must give "frag_depth".
TEST(IrFunctionTest, EnumeratorValuesAreFixed) {
    EXPECT_EQ(static_cast<uint32_t>(Function::PipelineStage::kUndefined), 0u);
    EXPECT_EQ(static_cast<uint32_t>(Function::PipelineStage::kCompute), 1u);
    EXPECT_EQ(static_cast<uint32_t>(Function::PipelineStage::kFragment), 2u);
    EXPECT_EQ(static_cast<uint32_t>(Function::PipelineStage::kVertex), 3u);
    EXPECT_EQ(static_cast<uint32_t>(Function::ReturnAttribute::kNone), 0u);
    EXPECT_EQ(static_cast<uint32_t>(Function::ReturnAttribute::kInvariant), 5u);
    static_assert(sizeof(Function::PipelineStage) == 4);
    static_assert(sizeof(Function::ReturnAttribute) == 4);
}

}  // namespace
}  // namespace vesk::ir
