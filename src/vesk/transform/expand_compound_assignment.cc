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

namespace vesk::transform {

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
        if (lhs->Is<ast::IdentifierExpression>() ||
            (member != nullptr && member->object->Is<ast::IdentifierExpression>())) {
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

ExpandCompoundAssignment::ExpandCompoundAssignment() = default;

ExpandCompoundAssignment::~ExpandCompoundAssignment() = default;

std::optional<Program> ExpandCompoundAssignment::Apply(const Program* src,
                                                       const DataMap& inputs,
                                                       DataMap&) const {
    if (!HasAnyNode<ast::CompoundAssignmentStatement, ast::IncrementDecrementStatement>(*src)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    State state{ctx};
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        if (auto* assign = node->As<ast::CompoundAssignmentStatement>()) {
            state.Expand(assign, assign->lhs, ctx.Clone(assign->rhs), assign->op);
        } else if (auto* inc_dec = node->As<ast::IncrementDecrementStatement>()) {
            auto* one = b.create<ast::IntLiteralExpression>(
                b.GetSource(), 1, ast::IntLiteralExpression::Suffix::kNone);
            state.Expand(inc_dec, inc_dec->lhs, one,
                         inc_dec->increment ? ast::BinaryOp::kAdd : ast::BinaryOp::kSubtract);
        }
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

}  // namespace vesk::transform
