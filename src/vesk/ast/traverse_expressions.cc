#include "vesk/ast/traverse_expressions.h"

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/literal_expression.h"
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
    if (order == TraverseOrder::RightToLeft) {
        for (size_t i = 0; i < N; i++) {
            stack.Push(TraverseEntry{operands[i], depth});
        }
    } else {
        for (size_t i = N; i > 0; i--) {
            stack.Push(TraverseEntry{operands[i - 1], depth});
        }
    }
}

}  // namespace

bool PushOperands(const Expression* expr,
                  size_t depth,
                  TraverseOrder order,
                  TraverseStack& stack,
                  diag::List& diagnostics) {
    // Leaves first: most expressions of a tree are identifiers and literals.
    if (expr->IsAnyOf<LiteralExpression, IdentifierExpression, PhonyExpression>()) {
        return true;
    }
    if (auto* idx = expr->As<IndexAccessorExpression>()) {
        PushAll({idx->object, idx->index}, depth, order, stack);
    } else if (auto* bin = expr->As<BinaryExpression>()) {
        PushAll({bin->lhs, bin->rhs}, depth, order, stack);
    } else if (auto* bitcast = expr->As<BitcastExpression>()) {
        PushAll({bitcast->expr}, depth, order, stack);
    } else if (auto* call = expr->As<CallExpression>()) {
        const auto& args = call->args;
        if (order == TraverseOrder::RightToLeft) {
            for (size_t i = 0; i < args.Length(); i++) {
                stack.Push(TraverseEntry{args[i], depth});
            }
        } else {
            for (size_t i = args.Length(); i > 0; i--) {
                stack.Push(TraverseEntry{args[i - 1], depth});
            }
        }
    } else if (auto* member = expr->As<MemberAccessorExpression>()) {
        PushAll({member->object}, depth, order, stack);
    } else if (auto* unary = expr->As<UnaryOpExpression>()) {
        PushAll({unary->expr}, depth, order, stack);
    } else {
        VESK_INTERNAL_ERROR(AST, diagnostics)
            << "unhandled expression type: " << expr->TypeInfo().name;
        return false;
    }
    return true;
}

void ReportNullExpression(diag::List& diagnostics) {
    VESK_INTERNAL_ERROR(AST, diagnostics) << "unhandled expression type: <null>";
}

}  // namespace vesk::ast::detail
