/*
 * Checks BinaryKindOf against a table of operators and expected kinds, without building a program
 * or a BuilderImpl. Operators that have no single IR instruction are listed with an empty
 * optional.
 */
#include "vesk/ir/builder_impl.h"

#include <optional>
#include <utility>

#include "gtest/gtest.h"

namespace vesk::ir {
namespace {

// Binary expressions and compound assignments are lowered through this one mapping.
TEST(BinaryKindOfTest, EveryOperator) {
    // The expected side is an optional, so rows without a kind are compared like the others: for
    // kLogicalAnd the test fails if any kind at all is returned. A new operator needs its own row
    // to be covered.
    const std::pair<ast::BinaryOp, std::optional<Binary::Kind>> cases[] = {
        {ast::BinaryOp::kAnd, Binary::Kind::kAnd},
        {ast::BinaryOp::kOr, Binary::Kind::kOr},
        {ast::BinaryOp::kXor, Binary::Kind::kXor},
        {ast::BinaryOp::kEqual, Binary::Kind::kEqual},
        {ast::BinaryOp::kNotEqual, Binary::Kind::kNotEqual},
        {ast::BinaryOp::kLessThan, Binary::Kind::kLessThan},
        {ast::BinaryOp::kGreaterThan, Binary::Kind::kGreaterThan},
        {ast::BinaryOp::kLessThanEqual, Binary::Kind::kLessThanEqual},
        {ast::BinaryOp::kGreaterThanEqual, Binary::Kind::kGreaterThanEqual},
        {ast::BinaryOp::kShiftLeft, Binary::Kind::kShiftLeft},
        {ast::BinaryOp::kShiftRight, Binary::Kind::kShiftRight},
        {ast::BinaryOp::kAdd, Binary::Kind::kAdd},
        {ast::BinaryOp::kSubtract, Binary::Kind::kSubtract},
        {ast::BinaryOp::kMultiply, Binary::Kind::kMultiply},
        {ast::BinaryOp::kDivide, Binary::Kind::kDivide},
        {ast::BinaryOp::kModulo, Binary::Kind::kModulo},
        // Lowered to control flow, not to one instruction.
        {ast::BinaryOp::kLogicalAnd, std::nullopt},
        {ast::BinaryOp::kLogicalOr, std::nullopt},
        {ast::BinaryOp::kNone, std::nullopt},
    };
    for (const auto& [op, kind] : cases) {
        // Adds the operator's numeric value to a failure message, as the loop otherwise gives no
        // hint of the row. EXPECT_EQ does not stop the test, so the remaining rows are still
        // checked.
        SCOPED_TRACE(static_cast<uint32_t>(op));
        EXPECT_EQ(BinaryKindOf(op), kind);
    }
}

}  // namespace
}  // namespace vesk::ir
