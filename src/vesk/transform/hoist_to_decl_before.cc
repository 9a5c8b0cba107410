#include "vesk/transform/hoist_to_decl_before.h"

#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/if_statement.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/while_statement.h"
#include "vesk/transform/transform.h"
#include "vesk/type/type.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

namespace vesk::transform {

/// The registrations of one HoistToDeclBefore. Builders and rewrite handlers refer to it and run
/// during CloneContext::Clone().
struct HoistToDeclBefore::State {
    /// The statements to place around one for- or while-loop.
    struct LoopInfo {
        /// Made before the initializer of a for-loop
        utils::Vector<StmtBuilder, 8> init_decls;
        /// Made before each test of the loop condition
        utils::Vector<StmtBuilder, 8> cond_decls;
        /// Made before the continuing statement of a for-loop
        utils::Vector<StmtBuilder, 8> cont_decls;
    };

    /// The statements to place before the condition of one else-if.
    struct ElseIfInfo {
        /// Made before the condition
        utils::Vector<StmtBuilder, 8> cond_decls;
    };

    /// Where a statement goes, found by Locate().
    enum class Place {
        kFailed,      // an internal error was reported
        kBlock,       // in the statement list of the parent block, before the statement
        kElseIfCond,  // before the condition of an else-if
        kLoopCond,    // before the condition test of a for- or while-loop
        kForInit,     // before the initializer of a for-loop
        kForCont,     // before the continuing statement of a for-loop
    };

    explicit State(CloneContext& context) : ctx(context), b(*context.dst) {}

    /// Builds the statements of `builders` in order into `out`.
    static void Build(const utils::Vector<StmtBuilder, 8>& builders,
                      utils::Vector<const ast::Statement*, 8>& out) {
        for (auto& builder : builders) {
            if (auto* stmt = builder()) {
                out.Push(stmt);
            }
        }
    }

    /// @returns `if (!(cond)) { break; }` with a clone of `cond`
    const ast::Statement* BreakUnless(const ast::Expression* cond) {
        const Source& source = b.GetSource();
        auto* not_cond =
            b.create<ast::UnaryOpExpression>(source, ast::UnaryOp::kNot, ctx.Clone(cond));
        auto* brk = b.create<ast::BreakStatement>(source);
        return b.create<ast::IfStatement>(source, not_cond,
                                          b.Block(utils::Vector<const ast::Statement*, 1>{brk}),
                                          nullptr, utils::Empty);
    }

    /// Registers the rewrite of every else-if that has an entry in `else_ifs`.
    void RegisterElseIfTransform() {
        ctx.ReplaceAll([this](const ast::IfStatement* stmt) -> const ast::Statement* {
            auto* info = else_ifs.Find(stmt);
            if (info == nullptr) {
                return nullptr;
            }
            utils::Vector<const ast::Statement*, 8> stmts;
            Build(info->cond_decls, stmts);
            auto* cond = ctx.Clone(stmt->condition);
            auto* body = ctx.Clone(stmt->body);
            auto* else_stmt = ctx.Clone(stmt->else_statement);
            stmts.Push(
                b.create<ast::IfStatement>(b.GetSource(), cond, body, else_stmt, utils::Empty));
            return b.Block(std::move(stmts));
        });
    }

    /// Registers the rewrite of every for-loop that has an entry in `for_loops`.
    void RegisterForLoopTransform() {
        ctx.ReplaceAll([this](const ast::ForLoopStatement* stmt) -> const ast::Statement* {
            auto* sem_loop = AsExactly<sem::ForLoopStatement>(ctx.src->Sem().Get(stmt));
            auto* info = sem_loop ? for_loops.Find(sem_loop) : nullptr;
            if (info == nullptr) {
                return nullptr;
            }
            utils::Vector<const ast::Statement*, 8> body_stmts;
            Build(info->cond_decls, body_stmts);
            if (stmt->condition) {
                body_stmts.Push(BreakUnless(stmt->condition));
            }
            body_stmts.Push(ctx.Clone(stmt->body));

            const ast::BlockStatement* continuing = nullptr;
            if (stmt->continuing) {
                utils::Vector<const ast::Statement*, 8> cont_stmts;
                Build(info->cont_decls, cont_stmts);
                cont_stmts.Push(ctx.Clone(stmt->continuing));
                continuing = b.Block(std::move(cont_stmts));
            }

            auto* loop = b.create<ast::LoopStatement>(b.GetSource(), b.Block(std::move(body_stmts)),
                                                      continuing, utils::Empty);

            if (info->init_decls.IsEmpty() && !stmt->initializer) {
                return loop;
            }
            utils::Vector<const ast::Statement*, 8> stmts;
            Build(info->init_decls, stmts);
            if (stmt->initializer) {
                if (auto* init = ctx.Clone(stmt->initializer)) {
                    stmts.Push(init);
                }
            }
            stmts.Push(loop);
            return b.Block(std::move(stmts));
        });
    }

    /// Registers the rewrite of every while-loop that has an entry in `while_loops`.
    void RegisterWhileLoopTransform() {
        ctx.ReplaceAll([this](const ast::WhileStatement* stmt) -> const ast::Statement* {
            auto* sem_loop = AsExactly<sem::WhileStatement>(ctx.src->Sem().Get(stmt));
            auto* info = sem_loop ? while_loops.Find(sem_loop) : nullptr;
            if (info == nullptr) {
                return nullptr;
            }
            utils::Vector<const ast::Statement*, 8> body_stmts;
            Build(info->cond_decls, body_stmts);
            body_stmts.Push(BreakUnless(stmt->condition));
            body_stmts.Push(ctx.Clone(stmt->body));
            return b.create<ast::LoopStatement>(b.GetSource(), b.Block(std::move(body_stmts)),
                                                nullptr, utils::Empty);
        });
    }

    /// @returns the entry of the for-loop `loop`, registering the for-loop rewrite first when
    /// this is the first entry
    LoopInfo& ForLoop(const sem::ForLoopStatement* loop) {
        if (for_loops.IsEmpty()) {
            RegisterForLoopTransform();
        }
        return *for_loops.GetOrCreate(loop);
    }

    /// @returns the entry of the while-loop `loop`, registering the while-loop rewrite first when
    /// this is the first entry
    LoopInfo& WhileLoop(const sem::WhileStatement* loop) {
        if (while_loops.IsEmpty()) {
            RegisterWhileLoopTransform();
        }
        return *while_loops.GetOrCreate(loop);
    }

    /// @returns the entry of the else-if `stmt`, registering the else-if rewrite first when this
    /// is the first entry
    ElseIfInfo& ElseIf(const ast::IfStatement* stmt) {
        if (else_ifs.IsEmpty()) {
            RegisterElseIfTransform();
        }
        return *else_ifs.GetOrCreate(stmt);
    }

    /// Finds where statements placed before `stmt` go, creating the map entry (and registering
    /// the rewrite) of the construct that must be rewritten.
    /// @param stmt the statement
    /// @param list set to the builder list to append to, for every place but kBlock
    /// @returns the place, or kFailed after an internal error
    Place Locate(const sem::Statement* stmt, utils::Vector<StmtBuilder, 8>** list) {
        if (stmt == nullptr) {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "no statement to insert before";
            return Place::kFailed;
        }
        const sem::CompoundStatement* parent = stmt->Parent();

        if (auto* if_stmt = AsExactly<sem::IfStatement>(stmt)) {
            if (IsExactly<sem::IfStatement>(parent)) {
                *list = &ElseIf(if_stmt->Declaration()).cond_decls;
                return Place::kElseIfCond;
            }
        }
        if (auto* for_loop = AsExactly<sem::ForLoopStatement>(stmt)) {
            *list = &ForLoop(for_loop).cond_decls;
            return Place::kLoopCond;
        }
        if (auto* while_loop = AsExactly<sem::WhileStatement>(stmt)) {
            *list = &WhileLoop(while_loop).cond_decls;
            return Place::kLoopCond;
        }
        if (parent == nullptr) {
            // A function's body block: nothing can stand before it.
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "unhandled expression parent statement type: <none> (statement "
                << stmt->TypeInfo().name << " has no parent statement)";
            return Place::kFailed;
        }
        if (parent->Is<sem::BlockStatement>()) {
            return Place::kBlock;
        }
        if (auto* for_loop = AsExactly<sem::ForLoopStatement>(parent)) {
            const ast::ForLoopStatement* decl = for_loop->Declaration();
            if (stmt->Declaration() == decl->initializer) {
                *list = &ForLoop(for_loop).init_decls;
                return Place::kForInit;
            }
            if (stmt->Declaration() == decl->continuing) {
                *list = &ForLoop(for_loop).cont_decls;
                return Place::kForCont;
            }
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
                << "unhandled use of expression in for-loop";
            return Place::kFailed;
        }
        VESK_INTERNAL_ERROR(Transform, b.Diagnostics())
            << "unhandled expression parent statement type: " << parent->TypeInfo().name;
        return Place::kFailed;
    }

    /// Places the statement made by `builder` before `stmt`.
    /// @returns false after an internal error
    bool InsertBefore(const sem::Statement* stmt, StmtBuilder&& builder) {
        utils::Vector<StmtBuilder, 8>* list = nullptr;
        switch (Locate(stmt, &list)) {
            case Place::kFailed:
                return false;
            case Place::kBlock: {
                auto* block = stmt->Parent()->As<sem::BlockStatement>()->Declaration();
                auto* before = static_cast<const ast::Statement*>(stmt->Declaration());
                ctx.InsertBefore(block->statements, before, std::move(builder));
                return true;
            }
            default:
                list->Push(std::move(builder));
                return true;
        }
    }

    /// Prepares the place before `stmt` without inserting anything.
    /// @returns false after an internal error
    bool Prepare(const sem::Statement* stmt) {
        utils::Vector<StmtBuilder, 8>* list = nullptr;
        return Locate(stmt, &list) != Place::kFailed;
    }

    /// @copydoc HoistToDeclBefore::Add
    bool Add(const sem::ValueExpression* before_expr,
             const ast::Expression* expr,
             VariableKind kind,
             std::string_view name) {
        const Symbol symbol = b.Symbols().New(name);
        if (!Declare(before_expr, expr, kind, symbol)) {
            return false;
        }
        ctx.Replace(expr, b.Expr(symbol));
        return true;
    }

    /// Inserts the declaration of `symbol`, initialized with a copy of `expr`, before the
    /// statement of `before_expr`.
    /// @returns false after an internal error
    bool Declare(const sem::ValueExpression* before_expr,
                 const ast::Expression* expr,
                 VariableKind kind,
                 Symbol symbol) {
        const type::Type* ty = nullptr;
        if (kind != VariableKind::kConst) {
            ty = ctx.src->TypeOf(expr);
            if (ty) {
                VESK_ASSERT(Transform, !ty->HoldsAbstract());
            }
        }

        auto decl = [this, kind, symbol, ty, expr]() -> const ast::Statement* {
            // The expression's own Clone(): the replacement registered for `expr` below must not
            // apply to the initializer, while those of its sub-expressions do.
            const ast::Expression* init = ctx.CloneDirect(expr);
            const Source& source = b.GetSource();
            const ast::Identifier* ident = b.Ident(symbol);
            switch (kind) {
                case VariableKind::kVar:
                    return b.Decl(b.create<ast::Var>(source, ident,
                                                     Transform::CreateASTTypeFor(ctx, ty), nullptr,
                                                     nullptr, init, utils::Empty));
                case VariableKind::kLet:
                    return b.Decl(b.create<ast::Let>(
                        source, ident, Transform::CreateASTTypeFor(ctx, ty), init, utils::Empty));
                case VariableKind::kConst:
                    break;
            }
            return b.Decl(b.create<ast::Const>(source, ident, ast::Type{}, init, utils::Empty));
        };

        const sem::Statement* stmt = before_expr ? before_expr->Stmt() : nullptr;
        return InsertBefore(stmt, std::move(decl));
    }

    /// The clone context of the transform
    CloneContext& ctx;
    /// The destination builder
    ProgramBuilder& b;
    /// The for-loops to rewrite
    utils::Hashmap<const sem::ForLoopStatement*, LoopInfo, 4> for_loops;
    /// The while-loops to rewrite
    utils::Hashmap<const sem::WhileStatement*, LoopInfo, 4> while_loops;
    /// The else-ifs to rewrite
    utils::Hashmap<const ast::IfStatement*, ElseIfInfo, 4> else_ifs;
};

HoistToDeclBefore::HoistToDeclBefore(CloneContext& ctx) : ctx_(ctx) {}

HoistToDeclBefore::~HoistToDeclBefore() = default;

HoistToDeclBefore::State& HoistToDeclBefore::GetState() {
    if (!state_) {
        state_ = std::make_unique<State>(ctx_);
    }
    return *state_;
}

bool HoistToDeclBefore::Add(const sem::ValueExpression* before_expr,
                            const ast::Expression* expr,
                            VariableKind kind,
                            std::string_view name) {
    return GetState().Add(before_expr, expr, kind, name);
}

bool HoistToDeclBefore::DeclareBefore(const sem::ValueExpression* before_expr,
                                      const ast::Expression* expr,
                                      VariableKind kind,
                                      Symbol symbol) {
    return GetState().Declare(before_expr, expr, kind, symbol);
}

bool HoistToDeclBefore::InsertBefore(const sem::Statement* before_stmt,
                                     const ast::Statement* stmt) {
    if (stmt == nullptr) {
        return GetState().Prepare(before_stmt);
    }
    return GetState().InsertBefore(before_stmt, [stmt] { return stmt; });
}

bool HoistToDeclBefore::InsertBefore(const sem::Statement* before_stmt,
                                     const StmtBuilder& builder) {
    return GetState().InsertBefore(before_stmt, StmtBuilder(builder));
}

bool HoistToDeclBefore::Replace(const sem::Statement* what, const ast::Statement* with) {
    if (!GetState().Prepare(what)) {
        return false;
    }
    ctx_.Replace(what->Declaration(), with);
    return true;
}

bool HoistToDeclBefore::Replace(const sem::Statement* what, const StmtBuilder& with) {
    if (!GetState().Prepare(what)) {
        return false;
    }
    ctx_.Replace(what->Declaration(), StmtBuilder(with));
    return true;
}

bool HoistToDeclBefore::PrepareInsertionPoint(const sem::ValueExpression* before_expr) {
    return GetState().Prepare(before_expr ? before_expr->Stmt() : nullptr);
}

}  // namespace vesk::transform
