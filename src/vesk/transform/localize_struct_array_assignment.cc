#include "vesk/transform/localize_struct_array_assignment.h"

#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/array.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::LocalizeStructArrayAssignment);

namespace vesk::transform {

/// The working state of one Apply().
struct LocalizeStructArrayAssignment::State {
    const Program* src;
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};

    /// True only while the left-hand side of a rewritten assignment is cloned.
    bool in_lhs = false;
    /// The statements that go before the rewritten assignment, in order.
    utils::Vector<const ast::Statement*, 4> before;
    /// The statements that go after the rewritten assignment, in order.
    utils::Vector<const ast::Statement*, 4> after;

    explicit State(const Program* program) : src(program) {}

    const ast::Expression* Unary(ast::UnaryOp op, const ast::Expression* e) {
        return b.create<ast::UnaryOpExpression>(Source{}, op, e);
    }

    /// @returns true when the access chain of the left-hand side of `assign` holds an index
    /// accessor with a non-constant index into an array member of a structure. The index
    /// expressions of the chain are only read, so what they index does not count.
    bool HasDynamicStructArrayIndex(const ast::AssignmentStatement* assign) {
        // Bounded by the length of the chain: each step moves to an operand.
        for (const ast::Expression* e = assign->lhs; e != nullptr;) {
            if (auto* access = e->As<ast::IndexAccessorExpression>()) {
                const sem::ValueExpression* index = src->Sem().GetVal(access->index);
                if (index != nullptr && index->ConstantValue() == nullptr &&
                    IsExactly<ast::MemberAccessorExpression>(access->object)) {
                    const type::Type* ty = src->TypeOf(access->object);
                    if (ty && IsExactly<type::Array>(ty->UnwrapRef())) {
                        return true;
                    }
                }
                e = access->object;
            } else if (auto* member = e->As<ast::MemberAccessorExpression>()) {
                e = member->object;
            } else if (auto* unary = e->As<ast::UnaryOpExpression>()) {
                e = unary->expr;
            } else {
                break;
            }
        }
        return false;
    }

    /// @returns true when `assign` writes into a structure in function or private memory
    bool WritesLocalStruct(const ast::AssignmentStatement* assign) {
        const sem::ValueExpression* lhs = src->Sem().GetVal(assign->lhs);
        const sem::Variable* root = lhs ? lhs->RootIdentifier() : nullptr;
        if (root == nullptr) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "Unable to determine originating variable for lhs of assignment statement";
            return false;
        }
        const type::Type* store = nullptr;
        builtin::AddressSpace space = builtin::AddressSpace::kUndefined;
        if (auto* ref = AsExactly<type::Reference>(root->Type())) {
            store = ref->StoreType();
            space = ref->AddressSpace();
        } else if (auto* ptr = AsExactly<type::Pointer>(root->Type())) {
            store = ptr->StoreType();
            space = ptr->AddressSpace();
        } else {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "Expecting to find variable of type pointer or reference on lhs of assignment "
                   "statement";
            return false;
        }
        return store->Is<type::Struct>() && (space == builtin::AddressSpace::kFunction ||
                                             space == builtin::AddressSpace::kPrivate);
    }

    /// Evaluates the non-constant indices of the access chain of the left-hand side of `assign`
    /// (innermost first), then its right-hand side, into `let`s ahead of the copies, when the
    /// right-hand side or one of those indices has side effects: otherwise the whole-array copy
    /// would be taken before their stores and the write-back would drop them.
    /// @returns the expression that replaces the right-hand side, or null to clone it as usual
    const ast::Expression* EvaluateOperandsFirst(const ast::AssignmentStatement* assign) {
        utils::Vector<const ast::Expression*, 8> indices;  // outermost first
        for (const ast::Expression* e = assign->lhs; e != nullptr;) {
            if (auto* index = e->As<ast::IndexAccessorExpression>()) {
                indices.Push(index->index);
                e = index->object;
            } else if (auto* member = e->As<ast::MemberAccessorExpression>()) {
                e = member->object;
            } else if (auto* unary = e->As<ast::UnaryOpExpression>()) {
                e = unary->expr;
            } else {
                break;
            }
        }
        const sem::ValueExpression* rhs = src->Sem().GetVal(assign->rhs);
        bool side_effects = rhs && rhs->HasSideEffects();
        for (const ast::Expression* index : indices) {
            const sem::ValueExpression* value = src->Sem().GetVal(index);
            side_effects = side_effects || (value && value->HasSideEffects());
        }
        if (!side_effects) {
            return nullptr;
        }
        for (size_t i = indices.Length(); i-- > 0;) {
            const ast::Expression* index = indices[i];
            const sem::ValueExpression* value = src->Sem().GetVal(index);
            if (value && value->ConstantValue() != nullptr) {
                continue;
            }
            const Symbol name = b.Symbols().New("");
            before.Push(b.Decl(b.Let(Source{}, name, ctx.Clone(index))));
            ctx.Replace(index, [this, name] { return b.Expr(name); });
        }
        if (rhs && rhs->ConstantValue() != nullptr) {
            return nullptr;
        }
        const Symbol name = b.Symbols().New("");
        before.Push(b.Decl(b.Let(Source{}, name, ctx.Clone(assign->rhs))));
        return b.Expr(name);
    }

    /// @returns the block that takes the place of `assign`
    const ast::Statement* Rewrite(const ast::AssignmentStatement* assign) {
        in_lhs = false;
        before.Clear();
        after.Clear();
        const ast::Expression* new_rhs = EvaluateOperandsFirst(assign);
        const bool saved = in_lhs;
        in_lhs = true;
        const ast::Expression* lhs = ctx.Clone(assign->lhs);
        in_lhs = saved;
        const ast::Expression* rhs = new_rhs ? new_rhs : ctx.Clone(assign->rhs);
        utils::Vector<const ast::Statement*, 8> stmts;
        for (const ast::Statement* s : before) {
            stmts.Push(s);
        }
        stmts.Push(b.create<ast::AssignmentStatement>(assign->source, lhs, rhs));
        for (const ast::Statement* s : after) {
            stmts.Push(s);
        }
        return b.Block(std::move(stmts));
    }

    /// @returns the replacement of `access` while a left-hand side is cloned, else null
    const ast::Expression* LocalizeIndex(const ast::IndexAccessorExpression* access) {
        if (!in_lhs) {
            return nullptr;
        }
        auto* member = AsExactly<ast::MemberAccessorExpression>(access->object);
        if (member == nullptr) {
            // Only the access chain is localized: the index is a value the store reads.
            const ast::Expression* object = ctx.Clone(access->object);
            in_lhs = false;
            const ast::Expression* index = ctx.Clone(access->index);
            in_lhs = true;
            return b.create<ast::IndexAccessorExpression>(access->source, object, index);
        }
        const ast::Expression* object = ctx.Clone(member);
        const Symbol ptr = b.Symbols().New("");
        before.Push(b.Decl(b.Let(Source{}, ptr, Unary(ast::UnaryOp::kAddressOf, object))));
        const bool saved = in_lhs;
        in_lhs = false;
        const Symbol copy = b.Symbols().New("");
        ProgramBuilder::VarOptions options;
        options.initializer = Unary(ast::UnaryOp::kIndirection, b.Expr(ptr));
        before.Push(b.Decl(b.Var(Source{}, copy, std::move(options))));
        const ast::Expression* index = ctx.Clone(access->index);
        auto* result = b.create<ast::IndexAccessorExpression>(Source{}, b.Expr(copy), index);
        after.Insert(
            0, b.create<ast::AssignmentStatement>(
                   access->source, Unary(ast::UnaryOp::kIndirection, b.Expr(ptr)), b.Expr(copy)));
        in_lhs = saved;
        return result;
    }

    /// @returns true when some assignment qualifies, or when telling failed with an error
    bool AnyQualifies() {
        bool any = false;
        for (const ast::AssignmentStatement* assign :
             NodeCensus::Of(src).Nodes<ast::AssignmentStatement>()) {
            any = any || (IsExactly<ast::AssignmentStatement>(assign) &&
                          HasDynamicStructArrayIndex(assign) && WritesLocalStruct(assign));
        }
        return any || !b.IsValid();
    }

    std::optional<Program> Run(const DataMap& inputs) {
        bool changed = false;
        for (const ast::AssignmentStatement* assign :
             NodeCensus::Of(src).Nodes<ast::AssignmentStatement>()) {
            if (!IsExactly<ast::AssignmentStatement>(assign) ||
                !HasDynamicStructArrayIndex(assign) || !WritesLocalStruct(assign)) {
                continue;
            }
            ctx.Replace(assign, [this, assign] { return Rewrite(assign); });
            changed = true;
        }
        if (!changed) {
            return std::nullopt;
        }
        ctx.ReplaceAll(
            [this](const ast::IndexAccessorExpression* access) { return LocalizeIndex(access); });
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }
};

namespace {

/// @returns true when `src` has an index accessor whose object is a member accessor: an
/// assignment qualifies only where its left-hand side holds one (see
/// State::HasDynamicStructArrayIndex()), so without one no state, with its builder, is made
bool IndexesAMember(const Program* src) {
    for (const ast::IndexAccessorExpression* access :
         NodeCensus::Of(src).Nodes<ast::IndexAccessorExpression>()) {
        if (IsExactly<ast::MemberAccessorExpression>(access->object)) {
            return true;
        }
    }
    return false;
}

}  // namespace

LocalizeStructArrayAssignment::LocalizeStructArrayAssignment() = default;

LocalizeStructArrayAssignment::~LocalizeStructArrayAssignment() = default;

std::optional<Program> LocalizeStructArrayAssignment::Apply(const Program* src,
                                                            const DataMap& inputs,
                                                            DataMap&) const {
    if (!IndexesAMember(src)) {
        return std::nullopt;
    }
    State state{src};
    return state.Run(inputs);
}

Transform::Work LocalizeStructArrayAssignment::HasWork(const Program* src, const DataMap&) const {
    if (!IndexesAMember(src)) {
        return Work::kNone;
    }
    State state{src};
    return state.AnyQualifies() ? Work::kSome : Work::kNone;
}

Aspects LocalizeStructArrayAssignment::HasWorkReads() const {
    return kAllAspects & ~kCompoundAssignments;
}

}  // namespace vesk::transform
