// Copyright 2026 The vesk Authors
//
// The expression driver: resolves an expression tree operands first, without recursion.

#include <string>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/enum_expression.h"
#include "vesk/resolver/expression_operands.h"
#include "vesk/resolver/resolved_identifier.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/call.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

/// The greatest depth of an operand below the root of an expression
constexpr size_t kMaxExpressionDepth = 512;

}  // namespace

// Works in two passes over an explicit stack and list. The first marks and classifies the nodes,
// and the second resolves them from the leaves up and records each result in Sem(), where the
// resolver of the parent can find its operands. On failure it returns null, and nodes resolved up
// to then stay recorded.
const sem::Expression* Resolver::Expression(const ast::Expression* root) {
    // The template arguments of a type are resolved by nested calls. Their nesting is bounded like
    // the depth of operands, so that no input exhausts the stack.
    if (expression_nesting_ >= kMaxExpressionDepth) {
        AddError("reached max expression depth of " + std::to_string(kMaxExpressionDepth),
                 root->source);
        return nullptr;
    }
    // The destructor lowers the count again on every return path. The scope is opened after the
    // check, so a refused call is not counted: calls enter with a count of 0 to 511, and one that
    // finds 512 fails.
    struct NestingScope {
        explicit NestingScope(uint32_t& n) : nesting(n) { nesting++; }
        ~NestingScope() { nesting--; }
        uint32_t& nesting;
    } nesting_scope(expression_nesting_);

    using ExpressionClass = ast::detail::ExpressionClass;

    // Resolves `expr` of class `cls`, whose operands are resolved, and records it.
    // @returns the semantic node, or null on failure; `value` receives it when it is a value
    auto resolve = [&](const ast::Expression* expr, ExpressionClass cls,
                       const sem::ValueExpression*& value) -> const sem::Expression* {
        const sem::Expression* sem_expr = nullptr;
        value = nullptr;
        switch (cls) {
            case ExpressionClass::kIdentifier:
                // A name may stand for a type or an enumerator as well as a value, so this result
                // has to be cast and value may stay null. The other resolvers called here return
                // values directly.
                sem_expr = ResolveIdentifier(static_cast<const ast::IdentifierExpression*>(expr));
                value = sem_expr ? sem_expr->As<sem::ValueExpression>() : nullptr;
                break;
            case ExpressionClass::kLiteral:
                sem_expr = value = ResolveLiteral(static_cast<const ast::LiteralExpression*>(expr));
                break;
            case ExpressionClass::kMemberAccessor:
                sem_expr = value =
                    ResolveMemberAccess(static_cast<const ast::MemberAccessorExpression*>(expr));
                break;
            case ExpressionClass::kBinary:
                sem_expr = value = ResolveBinary(static_cast<const ast::BinaryExpression*>(expr));
                break;
            case ExpressionClass::kCall:
                sem_expr = value = Call(static_cast<const ast::CallExpression*>(expr));
                break;
            case ExpressionClass::kIndexAccessor:
                sem_expr = value =
                    IndexAccessor(static_cast<const ast::IndexAccessorExpression*>(expr));
                break;
            case ExpressionClass::kUnary:
                sem_expr = value = ResolveUnary(static_cast<const ast::UnaryOpExpression*>(expr));
                break;
            case ExpressionClass::kBitcast:
                sem_expr = value = Bitcast(static_cast<const ast::BitcastExpression*>(expr));
                break;
            case ExpressionClass::kPhony:
                // The phony expression gets the void type and the runtime stage, so it has no
                // constant value and never takes part in folding.
                sem_expr = value = builder_->create<sem::ValueExpression>(
                    expr, builder_->Types().Get<type::Void>(), sem::EvaluationStage::kRuntime,
                    current_statement_, /* constant */ nullptr, /* has_side_effects */ false);
                break;
            // Leaves the result null, which counts as failure. The pre-pass reports unknown nodes
            // and returns before this case can be met.
            case ExpressionClass::kUnknown:
                break;
        }
        if (sem_expr == nullptr) {
            return nullptr;
        }
        // The limit applies to values alone, and just while a constraint is set. It is checked
        // before the node is recorded, so a refused expression does not get into Sem().
        if (value != nullptr && stage_limit_.constraint != nullptr) {
            if (!validator_.CheckExpressionStage(value, stage_limit_.stage,
                                                 stage_limit_.constraint)) {
                return nullptr;
            }
        }
        builder_->Sem().Add(expr, sem_expr);
        return sem_expr;
    };

    // A name or a literal alone, the most common tree, has no operands to list.
    if (root != nullptr) {
        const utils::TypeInfo& info = root->TypeInfo();
        const bool is_identifier = info.Is<ast::IdentifierExpression>();
        if (is_identifier || info.Is<ast::LiteralExpression>()) {
            // The short route must mark its node too, as the pre-pass does for the nodes of larger
            // trees.
            if (!Mark(root)) {
                return nullptr;
            }
            const sem::ValueExpression* value = nullptr;
            return resolve(root,
                           is_identifier ? ExpressionClass::kIdentifier : ExpressionClass::kLiteral,
                           value);
        }
    }

    // Pre-pass: list the nodes, each before its operands, the last operand first. Walked
    // backwards, the list resolves the operands of every node first to last, and the root last.
    // The class of each node, found while its operands are pushed, picks its resolver below.
    struct Sorted {
        const ast::Expression* expr;
        ExpressionClass cls;
    };
    // For a + b * c the list becomes +, b * c, c, b, a. Read backwards it gives a, b, c, b * c, +.
    utils::Vector<Sorted, 64> sorted;
    // Stays false for trees without && or ||, which spares the second pass a map lookup for each
    // constant operand.
    bool short_circuits = false;
    {
        detail::OperandStack stack;
        // The root has depth 0 and operands are one deeper than their parent. Depth 512 is still
        // accepted and 513 is refused.
        stack.Push(root, 0);
        while (!stack.IsEmpty()) {
            const ast::detail::TraverseEntry entry = stack.Pop();
            const ast::Expression* expr = entry.expr;
            if (expr == nullptr) {
                ast::detail::ReportNullExpression(diagnostics_);
                return nullptr;
            }
            if (entry.depth > kMaxExpressionDepth) {
                AddError("reached max expression depth of " + std::to_string(kMaxExpressionDepth),
                         expr->source);
                return nullptr;
            }
            if (!Mark(expr)) {
                return nullptr;
            }
            const ExpressionClass cls =
                detail::PushOperands<ast::TraverseOrder::RightToLeft>(expr, entry.depth + 1, stack);
            if (cls == ExpressionClass::kUnknown) {
                ast::detail::ReportUnknownExpression(expr, diagnostics_);
                return nullptr;
            }
            if (cls == ExpressionClass::kBinary) {
                auto* binary = static_cast<const ast::BinaryExpression*>(expr);
                if (binary->op == ast::BinaryOp::kLogicalAnd ||
                    binary->op == ast::BinaryOp::kLogicalOr) {
                    // The left operand is the key, so that the parent can be found once that
                    // operand has a value. The right operand is not entered, since its value
                    // cannot cause the left one to be skipped.
                    short_circuit_parents_.Add(binary->lhs, binary);
                    short_circuits = true;
                }
            }
            sorted.Push(Sorted{expr, cls});
        }
    }

    // The left operand of && or || is resolved before any node of the right one. This order lets
    // ShortCircuit mark the right side in time, before its nodes would be evaluated. The index
    // runs one ahead because size_t cannot go below zero.
    for (size_t i = sorted.Length(); i > 0; i--) {
        const ast::Expression* expr = sorted[i - 1].expr;
        const sem::ValueExpression* value = nullptr;
        const sem::Expression* sem_expr = resolve(expr, sorted[i - 1].cls, value);
        if (sem_expr == nullptr) {
            return nullptr;
        }
        // The root is the last node and has no parent in this tree, so it needs no short-circuit
        // check.
        if (expr == root) {
            return sem_expr;
        }
        // A left operand without a constant value, such as an override, decides nothing and leaves
        // the right side to be evaluated. A left operand that is itself unevaluated also has no
        // constant, but its sibling was already marked together with the enclosing right side.
        if (short_circuits && value != nullptr && value->ConstantValue() != nullptr) {
            if (!ShortCircuit(value)) {
                return nullptr;
            }
        }
    }

    // The pre-pass puts the root first in the list, so the loop above must reach it. Getting here
    // means that this invariant is broken.
    VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "Expression() did not find root node";
    return nullptr;
}

// Called with a constant operand that has just been resolved. If it is the left side of && or ||
// and settles the result, as in false && r or true || r, the whole of r is marked as unevaluated.
// With true && r or false || r nothing is marked. Returns false just when the traversal of r
// fails.
bool Resolver::ShortCircuit(const sem::ValueExpression* expr) {
    auto* parent = short_circuit_parents_.Find(expr->Declaration());
    if (parent == nullptr) {
        return true;
    }
    const ast::BinaryExpression* binary = *parent;
    const bool lhs = expr->ConstantValue()->ValueAs<bool>();
    const bool decided = (binary->op == ast::BinaryOp::kLogicalAnd && !lhs) ||
                         (binary->op == ast::BinaryOp::kLogicalOr && lhs);
    if (!decided) {
        return true;
    }
    // The mark goes on the nested nodes as well as the top one, because IsUnevaluated is asked
    // about one expression at a time.
    return ast::TraverseExpressions(binary->rhs, diagnostics_, [&](const ast::Expression* e) {
        unevaluated_exprs_.Add(e);
        return ast::TraverseAction::kDescend;
    });
}

// A null from Expression is passed on without another error. An expression that resolved to
// something else, such as the name of a type, is reported here, since Expression accepts it.
const sem::ValueExpression* Resolver::ValueExpression(const ast::Expression* expr) {
    auto* resolved = Expression(expr);
    if (resolved == nullptr) {
        return nullptr;
    }
    auto* value = resolved->As<sem::ValueExpression>();
    if (value == nullptr) {
        sem_.ReportNotAValue(resolved);
        return nullptr;
    }
    return value;
}

// The hint is set before resolving, so what was wanted is already known if the name cannot be
// resolved. An expression that resolves to another kind is reported afterwards.
const sem::TypeExpression* Resolver::TypeExpression(const ast::Expression* expr) {
    SetHint(expr, "type");
    auto* resolved = Expression(expr);
    if (resolved == nullptr) {
        return nullptr;
    }
    auto* type_expr = resolved->As<sem::TypeExpression>();
    if (type_expr == nullptr) {
        sem_.ReportWrongExpressionKind(resolved, "type");
        return nullptr;
    }
    return type_expr;
}

// Resolution is handed to EnumExpression as a callback, and the hint is set before it can run. The
// hint also gets the list of valid names. The three functions below follow the same pattern for
// their own enumerations.
const sem::BuiltinEnumExpression<builtin::BuiltinValue>* Resolver::BuiltinValueExpression(
    const ast::Expression* expr) {
    SetHint(expr, "builtin value", detail::kBuiltinValueNames);
    return detail::EnumExpression<builtin::BuiltinValue>(
        sem_, [&] { return Expression(expr); }, "builtin value");
}

const sem::BuiltinEnumExpression<builtin::TexelFormat>* Resolver::TexelFormatExpression(
    const ast::Expression* expr) {
    SetHint(expr, "texel format", detail::kTexelFormatNames);
    return detail::EnumExpression<builtin::TexelFormat>(
        sem_, [&] { return Expression(expr); }, "texel format");
}

const sem::BuiltinEnumExpression<builtin::InterpolationSampling>*
Resolver::InterpolationSamplingExpression(const ast::Expression* expr) {
    SetHint(expr, "interpolation sampling", detail::kInterpolationSamplingNames);
    return detail::EnumExpression<builtin::InterpolationSampling>(
        sem_, [&] { return Expression(expr); }, "interpolation sampling");
}

const sem::BuiltinEnumExpression<builtin::InterpolationType>* Resolver::InterpolationTypeExpression(
    const ast::Expression* expr) {
    SetHint(expr, "interpolation type", detail::kInterpolationTypeNames);
    return detail::EnumExpression<builtin::InterpolationType>(
        sem_, [&] { return Expression(expr); }, "interpolation type");
}

// Writes are traced to the variable at the root of the expression. Writes of globals are appended
// to a list with their expression, so order and repeats are kept, while parameters are added once
// each however often they are written. The record is requested inside the branches, so that a
// write of a local variable creates none.
void Resolver::RecordWrite(const sem::ValueExpression* expr) {
    // As for reads, only writes of module-scope variables and of parameters are recorded: a
    // function that writes only its own variables needs no record, which an empty one would be.
    const sem::Variable* root = expr->RootIdentifier();
    if (auto* global = AsExactly<sem::GlobalVariable>(root)) {
        VariableAccessesFor(current_function_).events.Push({nullptr, global, expr, true});
    } else if (auto* param = AsExactly<sem::Parameter>(root)) {
        VariableAccessesFor(current_function_).parameter_writes.Add(param);
    }
}

// The error goes first, so that the note about the declaration follows the message it explains.
void Resolver::ReportWrongIdentifierKind(const Source& source,
                                         const ResolvedIdentifier& resolved,
                                         std::string_view wanted) {
    AddError("cannot use " + resolved.String(diagnostics_) + " as " + std::string(wanted), source);
    sem_.NoteDeclaredHere(resolved.Node());
}

// The dependencies are resolved for their effect on the semantic information, and the results are
// just tested for null. The first failure ends the loop, and an attribute without dependencies
// succeeds.
bool Resolver::InternalAttribute(const ast::InternalAttribute* attr) {
    for (const ast::IdentifierExpression* dependency : attr->dependencies) {
        if (Expression(dependency) == nullptr) {
            return false;
        }
    }
    return true;
}

}  // namespace vesk::resolver
