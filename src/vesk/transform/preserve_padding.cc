#include "vesk/transform/preserve_padding.h"

#include <cstdint>
#include <unordered_set>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/extension.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/type/array.h"
#include "vesk/type/matrix.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::PreservePadding);

namespace vesk::transform {

/// The working state of one run.
struct PreservePadding::State {
    /// The source program
    const Program* src;
    /// The new program
    ProgramBuilder b;
    /// From the source program into `b`
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    /// The source program's semantic information
    const sem::Info& sem = src->Sem();
    /// True when the output already enables full pointer parameters
    bool ext_enabled = false;
    /// The helper function of each padded type
    utils::Hashmap<const type::Type*, Symbol, 8> helpers;

    /// Constructor
    explicit State(const Program* program) : src(program) {}

    /// What the scan of a program finds.
    struct Work {
        /// The assignments of padded values to storage
        std::unordered_set<const ast::AssignmentStatement*> assignments;
        /// True when the program enables full pointer parameters
        bool ext_enabled = false;
    };

    /// @returns what `program` has to rewrite. Found before a state (with its builder) is made:
    /// most programs have nothing.
    static Work Find(const Program& program) {
        Work work;
        for (const ast::Node* node : program.ASTNodes().Objects()) {
            if (IsExactly<ast::Enable>(node)) {
                if (node->As<ast::Enable>()->HasExtension(
                        builtin::Extension::kQuorvaneExperimentalFullPtrParameters)) {
                    work.ext_enabled = true;
                }
                continue;
            }
            if (!IsExactly<ast::AssignmentStatement>(node)) {
                continue;
            }
            auto* assign = node->As<ast::AssignmentStatement>();
            if (!IsExactly<ast::PhonyExpression>(assign->lhs) &&
                StoresPadded(program, assign->lhs)) {
                work.assignments.insert(assign);
            }
        }
        return work;
    }

    /// @returns true when `program` has an assignment to rewrite, or a compound assignment whose
    /// expansion into a plain one would be: a matrix with padded columns updated in storage
    static bool HasAny(const Program& program) {
        for (const ast::Node* node : program.ASTNodes().Objects()) {
            const ast::Expression* lhs = nullptr;
            if (IsExactly<ast::AssignmentStatement>(node)) {
                lhs = node->As<ast::AssignmentStatement>()->lhs;
                if (IsExactly<ast::PhonyExpression>(lhs)) {
                    continue;
                }
            } else if (IsExactly<ast::CompoundAssignmentStatement>(node)) {
                lhs = node->As<ast::CompoundAssignmentStatement>()->lhs;
            } else {
                continue;
            }
            if (StoresPadded(program, lhs)) {
                return true;
            }
        }
        return false;
    }

    /// @returns true when `lhs`, the target of an assignment, is a reference into storage to a
    /// type with padding
    static bool StoresPadded(const Program& program, const ast::Expression* lhs) {
        auto* ref = program.TypeOf(lhs);
        auto* ref_ty = ref ? ref->As<type::Reference>() : nullptr;
        return ref_ty && ref_ty->AddressSpace() == builtin::AddressSpace::kStorage &&
               ContainsPadding(ref_ty->StoreType());
    }

    /// @returns the rewritten program for `work` (from Find()), which has assignments
    std::optional<Program> Run(const Work& work, const DataMap& inputs) {
        const auto& assignments = work.assignments;
        ext_enabled = work.ext_enabled;

        ctx.ReplaceAll([&](const ast::AssignmentStatement* assign) -> const ast::Statement* {
            if (!assignments.count(assign)) {
                return nullptr;
            }
            auto* ty = src->TypeOf(assign->lhs)->As<type::Reference>()->StoreType();
            auto* lhs = ctx.Clone(assign->lhs);
            auto* rhs = ctx.Clone(assign->rhs);
            return BuildAssignment(ty, lhs, rhs);
        });
        // Every rewritten assignment calls a helper with a pointer parameter.
        if (!ext_enabled) {
            b.Enable(builtin::Extension::kQuorvaneExperimentalFullPtrParameters);
            ext_enabled = true;
        }
        // The declarations are cloned one by one, so that a helper made while one of them is
        // cloned stands right before it.
        for (const ast::Node* decl : src->AST().GlobalDeclarations()) {
            b.AST().AddGlobalDeclaration(ctx.Clone(decl));
        }
        return Transform::ResolveOutput(std::move(b), inputs);
    }

    /// @returns true when a value of `ty` holds bytes that no member, column or element covers
    static bool ContainsPadding(const type::Type* ty) {
        if (ty == nullptr) {
            return false;
        }
        if (IsExactly<type::Array>(ty)) {
            auto* el = ty->As<type::Array>()->ElemType();
            if (el->Size() % el->Align() != 0) {
                return true;
            }
            return ContainsPadding(el);
        }
        if (IsExactly<type::Matrix>(ty)) {
            auto* mat = ty->As<type::Matrix>();
            if (mat->ColumnStride() > mat->ColumnType()->Size()) {
                return true;
            }
            return ContainsPadding(mat->ColumnType());
        }
        if (auto* str = ty->As<type::Struct>()) {
            uint32_t offset = 0;
            for (auto* member : str->Members()) {
                if (member->Offset() > offset || ContainsPadding(member->Type())) {
                    return true;
                }
                offset += member->Type()->Size();
            }
            return offset < str->Size();
        }
        return false;
    }

    /// @returns a u32 literal
    const ast::Expression* U32(uint32_t value) {
        return b.create<ast::IntLiteralExpression>(Source{}, value,
                                                   ast::IntLiteralExpression::Suffix::kU);
    }

    /// @returns `(*dest)`
    const ast::Expression* Dest() {
        return b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kIndirection,
                                                b.Expr("dest"));
    }

    /// @returns the statement that stores `rhs` into `lhs`, both of type `ty`
    const ast::Statement* BuildAssignment(const type::Type* ty,
                                          const ast::Expression* lhs,
                                          const ast::Expression* rhs) {
        if (!ContainsPadding(ty)) {
            return b.create<ast::AssignmentStatement>(Source{}, lhs, rhs);
        }
        const bool handled =
            IsExactly<type::Array>(ty) || IsExactly<type::Matrix>(ty) || ty->Is<type::Struct>();
        if (!handled) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "unhandled type with padding";
            return nullptr;
        }
        if (!ext_enabled) {
            b.Enable(builtin::Extension::kQuorvaneExperimentalFullPtrParameters);
            ext_enabled = true;
        }
        const Symbol helper = *helpers.GetOrCreate(ty, [&] { return BuildHelper(ty); });
        auto* addr = b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kAddressOf, lhs);
        auto* call =
            b.Call(Source{}, b.Expr(helper), utils::Vector<const ast::Expression*, 2>{addr, rhs});
        return b.create<ast::CallStatement>(Source{}, call);
    }

    /// Builds and declares the helper function of the padded type `ty`.
    /// @returns its name
    Symbol BuildHelper(const type::Type* ty) {
        const Symbol name = b.Symbols().New("assign_and_preserve_padding");
        utils::Vector<const ast::Parameter*, 2> params{
            b.create<ast::Parameter>(
                Source{}, b.Ident("dest"),
                b.ty.ptr(Source{}, CreateASTTypeFor(ctx, ty), builtin::AddressSpace::kStorage,
                         builtin::Access::kReadWrite),
                utils::Empty),
            b.create<ast::Parameter>(Source{}, b.Ident("value"), CreateASTTypeFor(ctx, ty),
                                     utils::Empty)};
        utils::Vector<const ast::Statement*, 8> body;
        if (auto* arr = ty->As<type::Array>()) {
            const uint32_t count = arr->ConstantCount().value_or(0);
            auto* init = b.Decl(b.create<ast::Var>(Source{}, b.Ident("i"), ast::Type{}, nullptr,
                                                   nullptr, U32(0), utils::Empty));
            auto* cond = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kLessThan,
                                                         b.Expr("i"), U32(count));
            auto* cont = b.create<ast::AssignmentStatement>(
                Source{}, b.Expr("i"),
                b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAdd, b.Expr("i"),
                                                U32(1)));
            auto* store = BuildAssignment(
                arr->ElemType(),
                b.create<ast::IndexAccessorExpression>(Source{}, Dest(), b.Expr("i")),
                b.create<ast::IndexAccessorExpression>(Source{}, b.Expr("value"), b.Expr("i")));
            body.Push(b.create<ast::ForLoopStatement>(Source{}, init, cond, cont,
                                                      b.Block(utils::Vector{store}), utils::Empty));
        } else if (auto* mat = ty->As<type::Matrix>()) {
            for (uint32_t c = 0; c < mat->Columns(); c++) {
                body.Push(BuildAssignment(
                    mat->ColumnType(),
                    b.create<ast::IndexAccessorExpression>(Source{}, Dest(), U32(c)),
                    b.create<ast::IndexAccessorExpression>(Source{}, b.Expr("value"), U32(c))));
            }
        } else if (auto* str = ty->As<type::Struct>()) {
            for (auto* member : str->Members()) {
                const Symbol member_name = ctx.Clone(member->Name());
                body.Push(BuildAssignment(
                    member->Type(),
                    b.create<ast::MemberAccessorExpression>(Source{}, Dest(), b.Ident(member_name)),
                    b.create<ast::MemberAccessorExpression>(Source{}, b.Expr("value"),
                                                            b.Ident(member_name))));
            }
        }
        b.Func(Source{}, name, std::move(params), ast::Type{}, std::move(body));
        return name;
    }
};

PreservePadding::PreservePadding() = default;

PreservePadding::~PreservePadding() = default;

std::optional<Program> PreservePadding::Apply(const Program* src,
                                              const DataMap& inputs,
                                              DataMap&) const {
    const State::Work work = State::Find(*src);
    if (work.assignments.empty()) {
        return std::nullopt;
    }
    State state{src};
    return state.Run(work, inputs);
}

Transform::Work PreservePadding::HasWork(const Program* src, const DataMap&) const {
    return State::HasAny(*src) ? Work::kSome : Work::kNone;
}

Aspects PreservePadding::HasWorkReads() const {
    return kAllAspects & ~kCompoundAssignments;
}

}  // namespace vesk::transform
