// Copyright 2026 The vesk Authors
//
// The explicit stack and the operand push of the resolver's two expression walks (the
// dependency scan and the expression driver). Every compound node of every tree of every resolve
// comes through the push, so it is defined inline, and a push of the stack is a store after a
// capacity check, with only growth out of line. The push pushes exactly what
// ast::detail::PushOperandsOfClass() pushes, in the same order.

#ifndef SRC_VESK_RESOLVER_EXPRESSION_OPERANDS_H_
#define SRC_VESK_RESOLVER_EXPRESSION_OPERANDS_H_

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/unary_op_expression.h"

namespace vesk::resolver::detail {

/// The stack of an expression walk: expressions with their depth below the root.
class OperandStack {
  public:
    /// An entry
    using Entry = ast::detail::TraverseEntry;

    /// Constructor
    OperandStack() = default;
    OperandStack(const OperandStack&) = delete;
    OperandStack& operator=(const OperandStack&) = delete;

    /// Pushes `expr` at `depth`.
    void Push(const ast::Expression* expr, size_t depth) {
        if (length_ == capacity_) {
            Grow();
        }
        data_[length_++] = Entry{expr, depth};
    }

    /// Removes the top entry and returns it (the stack must not be empty).
    Entry Pop() { return data_[--length_]; }

    /// @returns true when the stack holds no entry
    bool IsEmpty() const { return length_ == 0; }

    /// @returns the number of entries
    size_t Length() const { return length_; }

    /// Removes the entries above the first `length`, which is at most Length().
    void Truncate(size_t length) { length_ = length; }

  private:
    /// The number of entries held without an allocation
    static constexpr size_t kInline = 32;

    /// Doubles the capacity, moving the entries to the heap.
    __attribute__((cold, noinline)) void Grow() {
        std::vector<Entry> grown(capacity_ * 2);
        std::copy(data_, data_ + length_, grown.begin());
        heap_ = std::move(grown);
        data_ = heap_.data();
        capacity_ = heap_.size();
    }

    Entry inline_[kInline];
    std::vector<Entry> heap_;
    Entry* data_ = inline_;
    size_t length_ = 0;
    size_t capacity_ = kInline;
};

/// Pushes the operands of `expr` at `depth` so that they pop in `ORDER`.
/// @returns the class of `expr`; for ExpressionClass::kUnknown nothing is pushed and nothing is
/// reported
template <ast::TraverseOrder ORDER>
inline ast::detail::ExpressionClass PushOperands(const ast::Expression* expr,
                                                 size_t depth,
                                                 OperandStack& stack) {
    using ExpressionClass = ast::detail::ExpressionClass;
    // Pushes the `count` operands at `operands` so that they pop in ORDER.
    auto push = [&](const ast::Expression* const* operands, size_t count) {
        if constexpr (ORDER == ast::TraverseOrder::RightToLeft) {
            for (size_t i = 0; i < count; i++) {
                stack.Push(operands[i], depth);
            }
        } else {
            for (size_t i = count; i > 0; i--) {
                stack.Push(operands[i - 1], depth);
            }
        }
    };
    // The most frequent classes first.
    const utils::TypeInfo& info = expr->TypeInfo();
    if (info.Is<ast::IdentifierExpression>()) {
        return ExpressionClass::kIdentifier;
    }
    if (info.Is<ast::LiteralExpression>()) {
        return ExpressionClass::kLiteral;
    }
    if (info.Is<ast::MemberAccessorExpression>()) {
        const ast::Expression* operands[] = {
            static_cast<const ast::MemberAccessorExpression*>(expr)->object};
        push(operands, 1);
        return ExpressionClass::kMemberAccessor;
    }
    if (info.Is<ast::BinaryExpression>()) {
        auto* bin = static_cast<const ast::BinaryExpression*>(expr);
        const ast::Expression* operands[] = {bin->lhs, bin->rhs};
        push(operands, 2);
        return ExpressionClass::kBinary;
    }
    if (info.Is<ast::CallExpression>()) {
        const auto& args = static_cast<const ast::CallExpression*>(expr)->args;
        push(args.begin(), args.Length());
        return ExpressionClass::kCall;
    }
    if (info.Is<ast::IndexAccessorExpression>()) {
        auto* idx = static_cast<const ast::IndexAccessorExpression*>(expr);
        const ast::Expression* operands[] = {idx->object, idx->index};
        push(operands, 2);
        return ExpressionClass::kIndexAccessor;
    }
    if (info.Is<ast::UnaryOpExpression>()) {
        const ast::Expression* operands[] = {
            static_cast<const ast::UnaryOpExpression*>(expr)->expr};
        push(operands, 1);
        return ExpressionClass::kUnary;
    }
    if (info.Is<ast::BitcastExpression>()) {
        const ast::Expression* operands[] = {
            static_cast<const ast::BitcastExpression*>(expr)->expr};
        push(operands, 1);
        return ExpressionClass::kBitcast;
    }
    if (info.Is<ast::PhonyExpression>()) {
        return ExpressionClass::kPhony;
    }
    return ExpressionClass::kUnknown;
}

}  // namespace vesk::resolver::detail

#endif  // SRC_VESK_RESOLVER_EXPRESSION_OPERANDS_H_
