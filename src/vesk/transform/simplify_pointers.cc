#include "vesk/transform/simplify_pointers.h"

#include <string>
#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/node_walk.h"
#include "vesk/type/pointer.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::SimplifyPointers);

namespace vesk::transform {
namespace {

/// @returns `expr` when it is exactly a unary operation with the operator `op`, else null
const ast::UnaryOpExpression* AsUnary(const ast::Expression* expr, ast::UnaryOp op) {
    auto* unary = AsExactly<ast::UnaryOpExpression>(expr);
    return unary != nullptr && unary->op == op ? unary : nullptr;
}

}  // namespace

/// The working state of one Apply() call.
struct SimplifyPointers::State {
    /// The source program
    const Program* const src;
    /// The destination
    ProgramBuilder b;
    /// The clone context
    CloneContext ctx{&b, src, true};
    /// The index expressions of pointer `let`s whose values are saved, with the saved names
    vesk::utils::Hashmap<const ast::Expression*, Symbol, 8> saved_indices;

    explicit State(const Program* program) : src(program) {}

    /// What the scan of a program finds to simplify.
    struct Work {
        /// The declarations of pointer `let`s, in node order
        vesk::utils::Vector<const ast::VariableDeclStatement*, 8> pointer_lets;
        /// An address-of applied directly to an indirection, or the other way round. Without
        /// such a pair and without pointer `let`s the reduction copies every expression as it
        /// is: WGSL has no pointer to a pointer, so other chains are single.
        bool foldable_pair = false;

        /// @returns true when there is nothing to simplify: the transform declines
        bool IsEmpty() const { return pointer_lets.IsEmpty() && !foldable_pair; }
    };

    /// @returns what `program` has to simplify. Found before a state (with its builder) is made:
    /// most programs have nothing. SurveyCleanups() asks the same two tests of each node: a
    /// change of what is simplified goes into IsPointerLet() or IsFoldablePair().
    static Work Find(const Program& program) {
        Work work;
        const NodeCensus& census = NodeCensus::Of(&program);
        for (const ast::VariableDeclStatement* decl : census.Nodes<ast::VariableDeclStatement>()) {
            if (IsExactly<ast::VariableDeclStatement>(decl) && IsPointerLet(program, decl)) {
                work.pointer_lets.Push(decl);
            }
        }
        for (const ast::UnaryOpExpression* unary : census.Nodes<ast::UnaryOpExpression>()) {
            if (IsExactly<ast::UnaryOpExpression>(unary) && IsFoldablePair(unary)) {
                work.foldable_pair = true;
                break;
            }
        }
        return work;
    }

    /// @returns the new program for `work` (from Find()), or nothing when it is a plain copy
    std::optional<Program> Run(const Work& work, const DataMap& inputs) {
        for (const ast::VariableDeclStatement* decl : work.pointer_lets) {
            ProcessPointerLet(decl);
        }
        if (ctx.IsPlainCopy() && !work.foldable_pair) {
            return std::nullopt;
        }
        ctx.ReplaceAll([this](const ast::Expression* expr) { return Reduce(expr, true); });
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    }

    /// Registers the removal of `decl`, which declares a pointer `let`, and the declarations of
    /// the `let`s that save its non-literal indices.
    void ProcessPointerLet(const ast::VariableDeclStatement* decl) {
        auto* let = decl->variable->As<ast::Let>();

        vesk::utils::Vector<CloneContext::NodeBuilder, 8> pending;
        GatherSavedIndices(let->initializer, [&](const ast::Expression* index) {
            pending.Push(SaveIndex(let, index));
        });

        if (!pending.IsEmpty()) {
            const sem::Statement* sem_stmt = src->Sem().Get(decl);
            const sem::BlockStatement* block = sem_stmt ? sem_stmt->Block() : nullptr;
            if (block != nullptr) {
                const sem::Statement* before = sem_stmt;
                while (before != nullptr && before->Parent() != block) {
                    before = before->Parent();
                }
                auto* ast_block = block->Declaration()->As<ast::BlockStatement>();
                if (before != nullptr && ast_block != nullptr) {
                    auto* before_stmt = before->Declaration()->As<ast::Statement>();
                    for (auto& builder : pending) {
                        ctx.InsertBefore(ast_block->statements, before_stmt, builder);
                    }
                }
            }
        }
        RemoveStatement(ctx, decl);
    }

    /// Calls `callback` with every non-literal index of the accessor chain `expr`, from the
    /// innermost object outwards. The walk follows objects and operands only, so it is iterative.
    template <typename F>
    static void GatherSavedIndices(const ast::Expression* expr, F&& callback) {
        vesk::utils::Vector<const ast::Expression*, 8> indices;
        while (expr != nullptr) {
            if (auto* index = AsExactly<ast::IndexAccessorExpression>(expr)) {
                if (!index->index->Is<ast::LiteralExpression>()) {
                    indices.Push(index->index);
                }
                expr = index->object;
            } else if (auto* member = AsExactly<ast::MemberAccessorExpression>(expr)) {
                expr = member->object;
            } else if (auto* unary = AsExactly<ast::UnaryOpExpression>(expr)) {
                expr = unary->expr;
            } else {
                break;
            }
        }
        for (size_t i = indices.Length(); i > 0; --i) {
            callback(indices[i - 1]);
        }
    }

    /// Names the saved value of `index` and records it.
    /// @returns the builder of the saved `let`'s declaration. Its initializer is the index
    /// reduced during the clone, so that pointer `let`s read by the index are folded away
    /// like everywhere else.
    CloneContext::NodeBuilder SaveIndex(const ast::Let* let, const ast::Expression* index) {
        Symbol name = b.Symbols().New(let->name->symbol.Name() + "_save");
        saved_indices.Add(index, name);
        return [this, index, name]() -> const Cloneable* {
            const ast::Expression* init = Reduce(index, false);
            return b.Decl(b.Let(b.GetSource(), name, init));
        };
    }

    /// @returns the destination expression of `expr`: the name of its saved value (when
    /// `use_saved` is set and it has one), or a copy with address-of and indirection chains
    /// folded and pointer `let`s replaced by their initializers
    const ast::Expression* Reduce(const ast::Expression* expr, bool use_saved) {
        if (use_saved) {
            if (Symbol* saved = saved_indices.Find(expr)) {
                return b.Expr(b.Ident(*saved));
            }
        }
        int64_t indirections = 0;
        const ast::Expression* root = expr;
        while (true) {
            if (auto* deref = AsUnary(root, ast::UnaryOp::kIndirection)) {
                ++indirections;
                root = deref->expr;
                continue;
            }
            if (auto* addr = AsUnary(root, ast::UnaryOp::kAddressOf)) {
                --indirections;
                root = addr->expr;
                continue;
            }
            if (auto* let = PointerLetOf(root)) {
                root = let->initializer;
                continue;
            }
            break;
        }
        const ast::Expression* out = ctx.CloneDirect(root);
        for (; indirections > 0; --indirections) {
            out = b.create<ast::UnaryOpExpression>(b.GetSource(), ast::UnaryOp::kIndirection, out);
        }
        for (; indirections < 0; ++indirections) {
            out = b.create<ast::UnaryOpExpression>(b.GetSource(), ast::UnaryOp::kAddressOf, out);
        }
        return out;
    }

    /// @returns the declaration of the function-scope pointer `let` that `expr` names, or null
    const ast::Let* PointerLetOf(const ast::Expression* expr) const {
        auto* user = AsExactly<sem::VariableUser>(src->Sem().Get(expr));
        if (user == nullptr) {
            return nullptr;
        }
        auto* local = AsExactly<sem::LocalVariable>(user->Variable());
        if (local == nullptr || !IsExactly<type::Pointer>(local->Type())) {
            return nullptr;
        }
        return AsExactly<ast::Let>(local->Declaration());
    }
};

SimplifyPointers::SimplifyPointers() = default;

SimplifyPointers::~SimplifyPointers() = default;

bool SimplifyPointers::IsPointerLet(const Program& src, const ast::VariableDeclStatement* decl) {
    auto* let = AsExactly<ast::Let>(decl->variable);
    auto* sem_var = let ? src.Sem().Get(let) : nullptr;
    return sem_var != nullptr && IsExactly<type::Pointer>(sem_var->Type());
}

bool SimplifyPointers::IsFoldablePair(const ast::UnaryOpExpression* unary) {
    if (unary->op == ast::UnaryOp::kAddressOf) {
        return AsUnary(unary->expr, ast::UnaryOp::kIndirection) != nullptr;
    }
    if (unary->op == ast::UnaryOp::kIndirection) {
        return AsUnary(unary->expr, ast::UnaryOp::kAddressOf) != nullptr;
    }
    return false;
}

namespace {

/// @returns what `src` has to simplify (see State::Find()). The HLSL chain holds the transform
/// twice, and a fused span may ask both, and then Apply(), of one program: the last program's
/// answer is kept.
template <typename WORK, typename FIND>
const WORK& WorkOf(const Program* src, FIND&& find) {
    return LastAnswer<WORK>(src, [&find](const Program* program) { return find(*program); });
}

}  // namespace

Transform::Work SimplifyPointers::HasWork(const Program* src, const DataMap&) const {
    return WorkOf<State::Work>(src, State::Find).IsEmpty() ? Work::kNone : Work::kSome;
}

std::optional<Program> SimplifyPointers::Apply(const Program* src,
                                               const DataMap& inputs,
                                               DataMap&) const {
    const State::Work work = WorkOf<State::Work>(src, State::Find);
    if (work.IsEmpty()) {
        return std::nullopt;
    }
    State state(src);
    return state.Run(work, inputs);
}

Aspects SimplifyPointers::HasWorkReads() const {
    return kBufferViewClamps | kOtherAspects;
}

}  // namespace vesk::transform
