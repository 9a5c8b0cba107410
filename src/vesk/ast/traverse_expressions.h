#ifndef SRC_VESK_AST_TRAVERSE_EXPRESSIONS_H_
#define SRC_VESK_AST_TRAVERSE_EXPRESSIONS_H_

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "vesk/ast/expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk::diag {
class List;
}  // namespace vesk::diag

namespace vesk::ast {

/// What the callback of TraverseExpressions asks the walk to do next.
enum class TraverseAction {
    /// End the walk; it reports success.
    kStop,
    /// Do not visit the operands of this expression.
    kSkip,
    /// Visit the operands of this expression.
    kDescend,
};

/// The order in which the operands of an expression are visited.
enum class TraverseOrder {
    /// The first operand is visited first.
    LeftToRight,
    /// The last operand is visited first.
    RightToLeft,
};

namespace detail {

/// One pending expression of the walk and its depth below the root.
struct TraverseEntry {
    /// The expression; null when a maker broke the tree
    const Expression* expr;
    /// The depth below the root
    size_t depth;
};

/// The explicit stack of the walk.
using TraverseStack = utils::Vector<TraverseEntry, 32>;

/// The classes of expression that a walk tells apart.
enum class ExpressionClass : uint8_t {
    /// An IdentifierExpression: no operands
    kIdentifier,
    /// A LiteralExpression: no operands
    kLiteral,
    /// A MemberAccessorExpression: the object
    kMemberAccessor,
    /// A BinaryExpression: the left and right sides
    kBinary,
    /// A CallExpression: the arguments
    kCall,
    /// An IndexAccessorExpression: the object and the index
    kIndexAccessor,
    /// A UnaryOpExpression: the operand
    kUnary,
    /// A BitcastExpression: the operand
    kBitcast,
    /// A PhonyExpression: no operands
    kPhony,
    /// A class that no walk knows
    kUnknown,
};

/// PushOperandsOfClass() for an expression that is neither an identifier nor a literal.
ExpressionClass PushOperandsOfCompound(const Expression* expr,
                                       size_t depth,
                                       TraverseOrder order,
                                       TraverseStack& stack);

/// Pushes the operands of `expr` at `depth`, in the order that makes them pop in
/// `order`.
/// @returns the class of `expr`; for ExpressionClass::kUnknown nothing is pushed and nothing
/// is reported
inline ExpressionClass PushOperandsOfClass(const Expression* expr,
                                           size_t depth,
                                           TraverseOrder order,
                                           TraverseStack& stack) {
    // Most expressions of a tree are names and literals: those are told apart without a call.
    const utils::TypeInfo& info = expr->TypeInfo();
    if (info.Is<IdentifierExpression>()) {
        return ExpressionClass::kIdentifier;
    }
    if (info.Is<LiteralExpression>()) {
        return ExpressionClass::kLiteral;
    }
    return PushOperandsOfCompound(expr, depth, order, stack);
}

/// Raises the internal error for an expression of a class that no walk knows.
void ReportUnknownExpression(const Expression* expr, diag::List& diagnostics);

/// Pushes the operands of `expr` at `depth`, in the order that makes them pop in
/// `order`.
/// @returns false after an internal error when the class of `expr` is unknown
inline bool PushOperands(const Expression* expr,
                         size_t depth,
                         TraverseOrder order,
                         TraverseStack& stack,
                         diag::List& diagnostics) {
    if (PushOperandsOfClass(expr, depth, order, stack) == ExpressionClass::kUnknown) {
        ReportUnknownExpression(expr, diagnostics);
        return false;
    }
    return true;
}

/// Raises the internal error for a null expression in the tree.
void ReportNullExpression(diag::List& diagnostics);

/// The parameters of a callable.
template <typename F>
struct CallbackTraits : CallbackTraits<decltype(&F::operator())> {};
template <typename C, typename R, typename... ARGS>
struct CallbackTraits<R (C::*)(ARGS...) const> {
    using Params = std::tuple<ARGS...>;
};
template <typename C, typename R, typename... ARGS>
struct CallbackTraits<R (C::*)(ARGS...)> {
    using Params = std::tuple<ARGS...>;
};
template <typename R, typename... ARGS>
struct CallbackTraits<R (*)(ARGS...)> {
    using Params = std::tuple<ARGS...>;
};

}  // namespace detail

/// Walks the expression tree below `root` depth first with an explicit stack, so a
/// deep tree costs no recursion. Every expression is visited before its operands.
///
/// The callback takes `(const EXPR* expr)` or `(const EXPR* expr, size_t depth)`,
/// where EXPR is ast::Expression or one of its classes: only expressions of that
/// class reach it, the others are descended into. It returns a TraverseAction.
///
/// Operands: an index accessor's object and index, a binary expression's left and
/// right sides, a bitcast's operand (not its type), a call's arguments (not its
/// target), a member accessor's object (not the member), a unary expression's
/// operand. Literals, identifiers and phony expressions have none.
///
/// @param root the root expression
/// @param diagnostics the list that receives internal errors
/// @param callback the callback
/// @returns false after an internal error for an expression of unknown class (or a
/// null expression), true otherwise, also when the callback stopped the walk
template <TraverseOrder ORDER = TraverseOrder::LeftToRight, typename CALLBACK>
bool TraverseExpressions(const Expression* root, diag::List& diagnostics, CALLBACK&& callback) {
    using Params = typename detail::CallbackTraits<std::decay_t<CALLBACK>>::Params;
    using ExprPtr = std::tuple_element_t<0, Params>;
    using EXPR = std::remove_cv_t<std::remove_pointer_t<ExprPtr>>;
    constexpr bool kWithDepth = std::tuple_size_v<Params> == 2;

    detail::TraverseStack stack;
    stack.Push(detail::TraverseEntry{root, 0});
    while (!stack.IsEmpty()) {
        detail::TraverseEntry entry = stack.Pop();
        if (entry.expr == nullptr) {
            detail::ReportNullExpression(diagnostics);
            return false;
        }
        if (auto* expr = entry.expr->template As<EXPR>()) {
            TraverseAction action;
            if constexpr (kWithDepth) {
                action = callback(expr, entry.depth);
            } else {
                action = callback(expr);
            }
            if (action == TraverseAction::kStop) {
                return true;
            }
            if (action == TraverseAction::kSkip) {
                continue;
            }
        }
        if (!detail::PushOperands(entry.expr, entry.depth + 1, ORDER, stack, diagnostics)) {
            return false;
        }
    }
    return true;
}

}  // namespace vesk::ast

#endif  // SRC_VESK_AST_TRAVERSE_EXPRESSIONS_H_
