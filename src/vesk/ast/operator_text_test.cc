#include "vesk/ast/operator_text.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"

namespace vesk::ast {
namespace {

struct BinaryCase {
    BinaryOp op;
    const char* text;
};

// Every operator with its WGSL token. The WGSL parser's messages, the WGSL and HLSL writers and
// the resolver's overload messages all print these texts.
TEST(OperatorTextTest, BinaryOperators) {
    const BinaryCase cases[] = {
        {BinaryOp::kAnd, "&"},
        {BinaryOp::kOr, "|"},
        {BinaryOp::kXor, "^"},
        {BinaryOp::kLogicalAnd, "&&"},
        {BinaryOp::kLogicalOr, "||"},
        {BinaryOp::kEqual, "=="},
        {BinaryOp::kNotEqual, "!="},
        {BinaryOp::kLessThan, "<"},
        {BinaryOp::kGreaterThan, ">"},
        {BinaryOp::kLessThanEqual, "<="},
        {BinaryOp::kGreaterThanEqual, ">="},
        {BinaryOp::kShiftLeft, "<<"},
        {BinaryOp::kShiftRight, ">>"},
        {BinaryOp::kAdd, "+"},
        {BinaryOp::kSubtract, "-"},
        {BinaryOp::kMultiply, "*"},
        {BinaryOp::kDivide, "/"},
        {BinaryOp::kModulo, "%"},
    };
    for (const BinaryCase& c : cases) {
        SCOPED_TRACE(c.text);
        const char* text = ToString(c.op);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.text);
    }
    // The writers rely on null for "no operator" to report the fault instead of printing it.
    EXPECT_EQ(ToString(BinaryOp::kNone), nullptr);
    EXPECT_EQ(ToString(static_cast<BinaryOp>(99)), nullptr);
}

TEST(OperatorTextTest, UnaryOperators) {
    const std::pair<UnaryOp, const char*> cases[] = {
        {UnaryOp::kAddressOf, "&"}, {UnaryOp::kComplement, "~"}, {UnaryOp::kIndirection, "*"},
        {UnaryOp::kNegation, "-"},  {UnaryOp::kNot, "!"},
    };
    for (const auto& [op, expected] : cases) {
        SCOPED_TRACE(expected);
        const char* text = ToString(op);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), expected);
    }
    EXPECT_EQ(ToString(static_cast<UnaryOp>(99)), nullptr);
}

}  // namespace
}  // namespace vesk::ast
