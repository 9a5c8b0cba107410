#include "vesk/transform/merge_return.h"

#include <string>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::MergeReturn);

namespace vesk::transform {
namespace {

/// A list of statements being rebuilt
using StatementList = utils::Vector<const ast::Statement*, 8>;

/// The deepest statement nesting that a resolved program may have. Every guard adds an `if` and
/// its block, so a block that needs more guards than this gives a program that the resolver
/// rejects.
constexpr size_t kMaxStatementDepth = 127;

/// @returns true when the statement `stmt` of `program` can end in the behaviour `behavior`
bool Has(const Program* program, const ast::Statement* stmt, sem::Behavior behavior) {
    const sem::Statement* sem = program->Sem().Get(stmt);
    return sem != nullptr && sem->Behaviors().Contains(behavior);
}

/// @returns true when `func` returns from more than one place: it is not an entry point, and the
/// first statement of its body that can return is not a return statement itself
bool NeedsMergedReturn(const Program* program, const ast::Function* func) {
    if (func->IsEntryPoint() || func->body == nullptr || func->body->Empty()) {
        return false;
    }
    for (auto* stmt : func->body->statements) {
        if (Has(program, stmt, sem::Behavior::kReturn)) {
            return !IsExactly<ast::ReturnStatement>(stmt);
        }
    }
    return false;
}

/// The rewrite of one function.
struct MergeReturnState {
    /// The clone context of the run
    CloneContext& ctx;
    /// The destination builder
    ProgramBuilder& b;
    /// The function being rewritten
    const ast::Function* const function;
    /// The flag set by every former return; made when the body is rebuilt
    Symbol return_flag;
    /// The variable holding the returned value; made when the body is rebuilt, for a function
    /// with a return type
    Symbol return_value;
    /// True while the visit is inside a loop or switch
    bool in_loop_or_switch = false;
    /// The first statement that needs a guard deeper than kMaxStatementDepth, or null
    const ast::Statement* too_deep = nullptr;

    MergeReturnState(CloneContext& context, const ast::Function* func)
        : ctx(context), b(*context.dst), function(func) {}

    bool Has(const ast::Statement* stmt, sem::Behavior behavior) const {
        return transform::Has(ctx.src, stmt, behavior);
    }

    /// Visits `stmt` with in_loop_or_switch set.
    void VisitInLoopOrSwitch(const ast::Statement* stmt) {
        const bool outer = in_loop_or_switch;
        in_loop_or_switch = true;
        VisitStatement(stmt);
        in_loop_or_switch = outer;
    }

    /// Registers the rewrite of the returns inside `stmt`. Only statements that can return are
    /// entered, so the recursion follows the nesting of the source program.
    void VisitStatement(const ast::Statement* stmt) {
        if (stmt == nullptr || !Has(stmt, sem::Behavior::kReturn)) {
            return;
        }
        if (IsExactly<ast::BlockStatement>(stmt)) {
            RebuildBlock(stmt->As<ast::BlockStatement>());
        } else if (IsExactly<ast::CaseStatement>(stmt)) {
            VisitStatement(stmt->As<ast::CaseStatement>()->body);
        } else if (IsExactly<ast::ForLoopStatement>(stmt)) {
            VisitInLoopOrSwitch(stmt->As<ast::ForLoopStatement>()->body);
        } else if (IsExactly<ast::IfStatement>(stmt)) {
            auto* if_stmt = stmt->As<ast::IfStatement>();
            VisitStatement(if_stmt->body);
            VisitStatement(if_stmt->else_statement);
        } else if (IsExactly<ast::LoopStatement>(stmt)) {
            VisitInLoopOrSwitch(stmt->As<ast::LoopStatement>()->body);
        } else if (IsExactly<ast::ReturnStatement>(stmt)) {
            ReplaceReturn(stmt->As<ast::ReturnStatement>());
        } else if (IsExactly<ast::SwitchStatement>(stmt)) {
            const bool outer = in_loop_or_switch;
            in_loop_or_switch = true;
            for (auto* c : stmt->As<ast::SwitchStatement>()->body) {
                VisitStatement(c);
            }
            in_loop_or_switch = outer;
        } else if (IsExactly<ast::WhileStatement>(stmt)) {
            VisitInLoopOrSwitch(stmt->As<ast::WhileStatement>()->body);
        } else {
            VESK_INTERNAL_ERROR(Transform, b.Diagnostics()) << "unhandled statement type";
        }
    }

    /// Replaces `ret` by a block that sets the flag and the value, and leaves the enclosing loop
    /// or switch.
    void ReplaceReturn(const ast::ReturnStatement* ret) {
        utils::Vector<const ast::Statement*, 3> stmts;
        stmts.Push(b.create<ast::AssignmentStatement>(
            Source{}, b.Expr(return_flag), b.create<ast::BoolLiteralExpression>(Source{}, true)));
        if (ret->value != nullptr) {
            const ast::Expression* value = ctx.Clone(ret->value);
            stmts.Push(b.create<ast::AssignmentStatement>(Source{}, b.Expr(return_value), value));
        }
        if (in_loop_or_switch) {
            stmts.Push(b.create<ast::BreakStatement>(Source{}));
        }
        ctx.Replace(ret, b.create<ast::BlockStatement>(Source{}, std::move(stmts), utils::Empty));
    }

    /// @returns a block holding `stmts`
    const ast::BlockStatement* Block(StatementList stmts) {
        return b.create<ast::BlockStatement>(Source{}, std::move(stmts), utils::Empty);
    }

    /// Rebuilds `block`: the statements after one that can return are guarded by the flag, and
    /// loops and switches that can return are followed by a break out of the enclosing loop or
    /// switch. The function body also gets the declarations and the final return.
    void RebuildBlock(const ast::BlockStatement* block) {
        // The guards nest one level per statement that can return, so the lists form a stack
        // that is unwound without recursion.
        utils::Vector<StatementList, 8> list_stack;
        list_stack.Push(StatementList{});

        const bool is_body = block == function->body;
        if (is_body) {
            return_flag = b.Symbols().New("vesk_return_flag");
            list_stack.Back().Push(b.Decl(b.Var(Source{}, return_flag, b.ty.bool_())));
            if (function->return_type) {
                return_value = b.Symbols().New("vesk_return_value");
                list_stack.Back().Push(
                    b.Decl(b.Var(Source{}, return_value, ctx.Clone(function->return_type))));
            }
        }

        for (auto* s : block->statements) {
            VisitStatement(s);
            list_stack.Back().Push(ctx.Clone(s));
            if (!Has(s, sem::Behavior::kReturn)) {
                continue;
            }
            if (!in_loop_or_switch) {
                list_stack.Push(StatementList{});
                if (list_stack.Length() > kMaxStatementDepth + 1 && too_deep == nullptr) {
                    too_deep = s;
                }
                continue;
            }
            // A taken return inside a nested loop or switch only left that statement; leave
            // the enclosing one too. A while-loop is treated like the other loops.
            if (IsExactly<ast::LoopStatement>(s) || IsExactly<ast::ForLoopStatement>(s) ||
                IsExactly<ast::SwitchStatement>(s) || IsExactly<ast::WhileStatement>(s)) {
                if (Has(s, sem::Behavior::kNext)) {
                    StatementList brk;
                    brk.Push(b.create<ast::BreakStatement>(Source{}));
                    list_stack.Back().Push(b.create<ast::IfStatement>(Source{}, b.Expr(return_flag),
                                                                      Block(std::move(brk)),
                                                                      nullptr, utils::Empty));
                } else {
                    list_stack.Back().Push(b.create<ast::BreakStatement>(Source{}));
                }
            }
        }

        while (list_stack.Length() > 1) {
            StatementList top = std::move(list_stack.Back());
            list_stack.Pop();
            if (top.IsEmpty()) {
                continue;
            }
            auto* not_flag =
                b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kNot, b.Expr(return_flag));
            list_stack.Back().Push(b.create<ast::IfStatement>(
                Source{}, not_flag, Block(std::move(top)), nullptr, utils::Empty));
        }

        if (is_body && return_value.IsValid()) {
            list_stack.Back().Push(b.create<ast::ReturnStatement>(Source{}, b.Expr(return_value)));
        }
        ctx.Replace(block, Block(std::move(list_stack.Back())));
    }
};

}  // namespace

MergeReturn::MergeReturn() = default;

MergeReturn::~MergeReturn() = default;

std::optional<Program> MergeReturn::Apply(const Program* src,
                                          const DataMap& inputs,
                                          DataMap&) const {
    // Found before a builder is made: most programs have no such function.
    utils::Vector<const ast::Function*, 8> funcs;
    for (auto* func : src->AST().Functions()) {
        if (NeedsMergedReturn(src, func)) {
            funcs.Push(func);
        }
    }
    if (funcs.IsEmpty()) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, /* premap_symbols */ true};
    bool too_deep = false;
    for (auto* func : funcs) {
        MergeReturnState state(ctx, func);
        state.VisitStatement(func->body);
        if (state.too_deep != nullptr && !too_deep) {
            // A flat body with many returns nests its guards far deeper than any parsed
            // program. The resolver would reject the result, but walks over the tree that run
            // before its depth check recurse once per level; report the limit here, so that the
            // program is not resolved at all.
            b.Diagnostics().AddError(diag::System::Resolver,
                                     "statement nesting depth / chaining length exceeds limit of " +
                                         std::to_string(kMaxStatementDepth),
                                     state.too_deep->source);
            too_deep = true;
        }
    }
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

Transform::Work MergeReturn::HasWork(const Program* src, const DataMap&) const {
    for (auto* func : src->AST().Functions()) {
        if (NeedsMergedReturn(src, func)) {
            return Work::kSome;
        }
    }
    return Work::kNone;
}

Aspects MergeReturn::HasWorkReads() const {
    return kAllAspects & ~kCompoundAssignments;
}

}  // namespace vesk::transform
