/*
 * Supplies the out-of-line half of an expression walk that uses an explicit stack. For each
 * compound expression the walk pops, its operands are pushed one level deeper and its class is
 * returned, so the caller can tell an expression without operands from one it can't handle. Null
 * operands are pushed unchecked, as the walk tests each entry when it pops it.
 */
#include "vesk/ast/traverse_expressions.h"

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/utils/ice.h"

namespace vesk::ast::detail {

namespace {

/// Pushes `operands` so that they pop in `order`.
template <size_t N>
void PushAll(const Expression* const (&operands)[N],
             size_t depth,
             TraverseOrder order,
             TraverseStack& stack) {
    // The stack pops last in, first out, so the push order is the reverse of the visit order. For
    // lhs and rhs, LeftToRight pushes rhs, then lhs, and lhs pops first.
    if (order == TraverseOrder::RightToLeft) {
        for (size_t i = 0; i < N; i++) {
            stack.Push(TraverseEntry{operands[i], depth});
        }
    } else {
        // Counts from N down to 1 and indexes with i - 1, because an unsigned i would wrap below
        // zero.
        for (size_t i = N; i > 0; i--) {
            stack.Push(TraverseEntry{operands[i - 1], depth});
        }
    }
}

}  // namespace

ExpressionClass PushOperandsOfCompound(const Expression* expr,
                                       size_t depth,
                                       TraverseOrder order,
                                       TraverseStack& stack) {
    // The most frequent classes first.
    const utils::TypeInfo& info = expr->TypeInfo();
    if (info.Is<MemberAccessorExpression>()) {
        auto* member = static_cast<const MemberAccessorExpression*>(expr);
        PushAll({member->object}, depth, order, stack);
        return ExpressionClass::kMemberAccessor;
    }
    if (info.Is<BinaryExpression>()) {
        auto* bin = static_cast<const BinaryExpression*>(expr);
        PushAll({bin->lhs, bin->rhs}, depth, order, stack);
        return ExpressionClass::kBinary;
    }
    if (info.Is<CallExpression>()) {
        // The argument count is known only at run time, so PushAll(), which needs a fixed-size
        // array, doesn't fit. A call without arguments pushes nothing but is still kCall.
        const auto& args = static_cast<const CallExpression*>(expr)->args;
        if (order == TraverseOrder::RightToLeft) {
            for (size_t i = 0; i < args.Length(); i++) {
                stack.Push(TraverseEntry{args[i], depth});
            }
        } else {
            for (size_t i = args.Length(); i > 0; i--) {
                stack.Push(TraverseEntry{args[i - 1], depth});
            }
        }
        return ExpressionClass::kCall;
    }
    if (info.Is<IndexAccessorExpression>()) {
        auto* idx = static_cast<const IndexAccessorExpression*>(expr);
        PushAll({idx->object, idx->index}, depth, order, stack);
        return ExpressionClass::kIndexAccessor;
    }
    if (info.Is<UnaryOpExpression>()) {
        PushAll({static_cast<const UnaryOpExpression*>(expr)->expr}, depth, order, stack);
        return ExpressionClass::kUnary;
    }
    if (info.Is<BitcastExpression>()) {
        PushAll({static_cast<const BitcastExpression*>(expr)->expr}, depth, order, stack);
        return ExpressionClass::kBitcast;
    }
    if (info.Is<PhonyExpression>()) {
        // Has no operands, yet needs its own class: falling through to kUnknown would end the walk
        // with an error.
        return ExpressionClass::kPhony;
    }
    // Identifiers and literals would also land here, so callers must sort them out first, as
    // PushOperandsOfClass() does.
    return ExpressionClass::kUnknown;
}

void ReportUnknownExpression(const Expression* expr, diag::List& diagnostics) {
    VESK_INTERNAL_ERROR(AST, diagnostics) << "unhandled expression type: " << expr->TypeInfo().name;
}

// Kept apart from the unknown class report because a null pointer has no type name to read.
void ReportNullExpression(diag::List& diagnostics) {
    VESK_INTERNAL_ERROR(AST, diagnostics) << "unhandled expression type: <null>";
}

}  // namespace vesk::ast::detail
