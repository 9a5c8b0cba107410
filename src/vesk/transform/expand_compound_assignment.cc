#include "vesk/transform/expand_compound_assignment.h"

#include <functional>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/transform/hoist_to_decl_before.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/type.h"
#include "vesk/type/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::ExpandCompoundAssignment);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::ExpandPlainAssignments);

namespace vesk::transform {

namespace {

/// @returns true when `target` is an identifier or a member of one: a target that an expansion
/// may name twice, since evaluating it has no effect
bool IsPlainTarget(const ast::Expression* target) {
    auto* member = target->As<ast::MemberAccessorExpression>();
    return target->Is<ast::IdentifierExpression>() ||
           (member != nullptr && member->object->Is<ast::IdentifierExpression>());
}

/// Calls `update(stmt, target, value, op)` for each compound assignment, increment and decrement
/// statement of `program`, in node order. `value` is null for an increment or a decrement, whose
/// operand is 1.
/// @returns false, at once, when `update` returns false, else true
template <typename F>
bool EachUpdate(const Program& program, F&& update) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* assign = node->As<ast::CompoundAssignmentStatement>()) {
            if (!update(assign, assign->lhs, assign->rhs, assign->op)) {
                return false;
            }
        } else if (auto* inc_dec = node->As<ast::IncrementDecrementStatement>()) {
            const ast::BinaryOp op =
                inc_dec->increment ? ast::BinaryOp::kAdd : ast::BinaryOp::kSubtract;
            if (!update(inc_dec, inc_dec->lhs, nullptr, op)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

/// The working state of one Apply() call.
struct ExpandCompoundAssignment::State {
    /// The clone context
    CloneContext& ctx;
    /// The destination builder
    ProgramBuilder& b;
    /// Places the captured parts before their statements
    HoistToDeclBefore hoist{ctx};

    explicit State(CloneContext& context) : ctx(context), b(*context.dst) {}

    /// @returns true when `expr` is a vector value or a reference to one
    bool IsVector(const ast::Expression* expr) const {
        const type::Type* ty = ctx.src->TypeOf(expr);
        return ty != nullptr && ty->UnwrapRef()->Is<type::Vector>();
    }

    /// Declares `let <name> = init;` before `stmt`.
    /// @returns the new name
    Symbol Hoist(const ast::Statement* stmt, const ast::Expression* init) {
        const Symbol name = b.Symbols().New();
        auto* decl = b.Decl(b.create<ast::Let>(b.GetSource(), b.Ident(name), ast::Type{}, init,
                                               vesk::utils::Empty));
        hoist.InsertBefore(ctx.src->Sem().Get(stmt), decl);
        return name;
    }

    /// Captures a pointer to `expr` before `stmt`.
    /// @returns the name of the pointer
    Symbol HoistPointer(const ast::Statement* stmt, const ast::Expression* expr) {
        return Hoist(stmt, b.create<ast::UnaryOpExpression>(b.GetSource(), ast::UnaryOp::kAddressOf,
                                                            ctx.Clone(expr)));
    }

    /// @returns `*name`
    const ast::Expression* Deref(Symbol name) {
        return b.create<ast::UnaryOpExpression>(b.GetSource(), ast::UnaryOp::kIndirection,
                                                b.Expr(name));
    }

    /// Registers the replacement of `stmt` by `target = target <op> rhs`.
    void Expand(const ast::Statement* stmt,
                const ast::Expression* lhs,
                const ast::Expression* rhs,
                ast::BinaryOp op) {
        std::function<const ast::Expression*()> target;
        auto* member = lhs->As<ast::MemberAccessorExpression>();
        auto* index = lhs->As<ast::IndexAccessorExpression>();
        if (IsPlainTarget(lhs)) {
            // Nothing in the target is evaluated more than once with an effect.
            target = [this, lhs] { return ctx.Clone(lhs); };
        } else if (index != nullptr && IsVector(index->object)) {
            // A vector element cannot be addressed: capture the vector and the index.
            const Symbol ptr = HoistPointer(stmt, index->object);
            const Symbol idx = Hoist(stmt, ctx.Clone(index->index));
            target = [this, ptr, idx] {
                return b.create<ast::IndexAccessorExpression>(b.GetSource(), Deref(ptr),
                                                              b.Expr(idx));
            };
        } else if (member != nullptr && IsVector(member->object)) {
            // Likewise a swizzled vector component: capture the vector.
            const Symbol ptr = HoistPointer(stmt, member->object);
            target = [this, ptr, member] {
                return b.create<ast::MemberAccessorExpression>(b.GetSource(), Deref(ptr),
                                                               ctx.Clone(member->member));
            };
        } else {
            const Symbol ptr = HoistPointer(stmt, lhs);
            target = [this, ptr] { return Deref(ptr); };
        }
        auto* value = b.create<ast::BinaryExpression>(b.GetSource(), op, target(), rhs);
        ctx.Replace(stmt, b.create<ast::AssignmentStatement>(b.GetSource(), target(), value));
    }
};

namespace {

/// @returns true when ExpandCompoundAssignment writes `target = target <op> value` for a
/// statement of `target` and `op` of `src`, capturing nothing
bool IsPlain(const Program& src, const ast::Expression* target, ast::BinaryOp op) {
    switch (op) {
        case ast::BinaryOp::kAdd:
        case ast::BinaryOp::kSubtract:
        case ast::BinaryOp::kMultiply:
        case ast::BinaryOp::kAnd:
        case ast::BinaryOp::kOr:
        case ast::BinaryOp::kXor:
            break;
        case ast::BinaryOp::kDivide: {
            // An integer division, like a modulo and a shift, is an operator that a later step
            // may rewrite.
            const type::Type* ty = src.TypeOf(target);
            if (ty == nullptr || !ty->UnwrapRef()->IsFloatScalarOrVector()) {
                return false;
            }
            break;
        }
        default:
            return false;
    }
    return IsPlainTarget(target);
}

/// What the compound assignments, increments and decrements of a program are.
struct Updates {
    /// Whether the program has any
    bool any = false;
    /// Whether each of them is expanded plainly (see IsPlain())
    bool plain = true;
};

/// @returns what the updates of `src` are. A chain asks HasWork(), EditForms() and the plain
/// form's Edit() of one program in turn, so the thread keeps its last answer (see LastAnswer()).
Updates UpdatesOf(const Program* src) {
    return LastAnswer<Updates>(src, [](const Program* program) {
        Updates updates;
        EachUpdate(*program, [&](const ast::Statement*, const ast::Expression* target,
                                 const ast::Expression*, ast::BinaryOp op) {
            updates.any = true;
            updates.plain = updates.plain && IsPlain(*program, target, op);
            return true;
        });
        return updates;
    });
}

}  // namespace

ExpandCompoundAssignment::ExpandCompoundAssignment()
    : plain_(std::make_unique<ExpandPlainAssignments>()) {}

ExpandCompoundAssignment::~ExpandCompoundAssignment() = default;

std::optional<Program> ExpandCompoundAssignment::Apply(const Program* src,
                                                       const DataMap& inputs,
                                                       DataMap&) const {
    if (HasWork(src, inputs) == Work::kNone) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    State state{ctx};
    EachUpdate(*src, [&](const ast::Statement* stmt, const ast::Expression* target,
                         const ast::Expression* value, ast::BinaryOp op) {
        const ast::Expression* rhs =
            value != nullptr ? ctx.Clone(value)
                             : b.create<ast::IntLiteralExpression>(
                                   b.GetSource(), 1, ast::IntLiteralExpression::Suffix::kNone);
        state.Expand(stmt, target, rhs, op);
        return true;
    });
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

Transform::Work ExpandCompoundAssignment::HasWork(const Program* src, const DataMap&) const {
    return UpdatesOf(src).any ? Work::kSome : Work::kNone;
}

bool ExpandCompoundAssignment::ExpandsPlainly(const Program* src) {
    const Updates updates = UpdatesOf(src);
    return updates.any && updates.plain;
}

bool ExpandCompoundAssignment::EditForms(const Program* src,
                                         const DataMap&,
                                         std::vector<const EditTransform*>& forms) const {
    if (!ExpandsPlainly(src)) {
        return false;
    }
    forms.push_back(plain_.get());
    return true;
}

template <>
bool ExpandPlainAssignments::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    if (!ExpandCompoundAssignment::ExpandsPlainly(ctx.src)) {
        return false;
    }
    CloneContext* context = &ctx;
    // `target = target <op> value`, its nodes made in the order in which a clone of
    // ExpandCompoundAssignment's statement makes them: children before their parent.
    auto expand = [context](const ast::Statement* stmt, const ast::Expression* target,
                            const ast::Expression* value, ast::BinaryOp op) {
        context->Replace(stmt, [context, target, value, op] {
            ProgramBuilder& b = *context->dst;
            const ast::Expression* lhs = context->Clone(target);
            const ast::Expression* operand = context->Clone(target);
            const ast::Expression* rhs =
                value != nullptr ? context->Clone(value)
                                 : b.create<ast::IntLiteralExpression>(
                                       b.GetSource(), 1, ast::IntLiteralExpression::Suffix::kNone);
            auto* combined = b.create<ast::BinaryExpression>(b.GetSource(), op, operand, rhs);
            return b.create<ast::AssignmentStatement>(b.GetSource(), lhs, combined);
        });
    };
    EachUpdate(*ctx.src, [&](const ast::Statement* stmt, const ast::Expression* target,
                             const ast::Expression* value, ast::BinaryOp op) {
        expand(stmt, target, value, op);
        return true;
    });
    return true;
}

template <>
Aspects ExpandPlainAssignments::Changes(const Program*, const DataMap&) const {
    return kCompoundAssignments;
}

template <>
bool ExpandPlainAssignments::FusesAfter(Aspects earlier,
                                        const Program* src,
                                        const DataMap& inputs) const {
    return EditTransform::FusesAfter(earlier, src, inputs);
}

}  // namespace vesk::transform
