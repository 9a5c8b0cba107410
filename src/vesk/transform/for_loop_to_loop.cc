/*
 * Rewrites the `for` loops of a program as `loop` statements while the program is being cloned.
 * `Edit` registers one handler on the clone context, and the handler builds the replacement
 * whenever the clone reaches a `for`. For each loop it asks `DeclaredNames` and `Uses` whether the
 * body's statements can be placed directly in the new loop or need a block of their own. When in
 * doubt, `Uses` answers true, which costs an extra block and does not alter the meaning. `Changes`
 * and `FusesAfter` tell which edits may share one clone with these.
 */
#include "vesk/transform/for_loop_to_loop.h"

#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/transform/node_walk.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::ForLoopToLoop);

namespace vesk::transform {

namespace {

/// @returns the names that the statements of `body` declare, in its own scope
utils::Vector<Symbol, 4> DeclaredNames(const ast::BlockStatement* body) {
    utils::Vector<Symbol, 4> names;
    // Looks at the direct statements alone. For `let i = 0; { let k = 1; }` the result holds `i`
    // and not `k`, as `k` ends with its block and cannot be seen from a continuing block.
    for (const ast::Statement* stmt : body->statements) {
        if (auto* decl = stmt->As<ast::VariableDeclStatement>()) {
            names.Push(decl->variable->name->symbol);
        }
    }
    return names;
}

/// @returns true when `stmt`, the continuing statement of a `for` loop, uses one of `names`: as
/// the name of a value, a function or a type, or when that cannot be told
bool Uses(const ast::Statement* stmt, utils::VectorRef<Symbol> names) {
    // The expressions still to be walked. The walk below adds to it the parts that
    // `TraverseExpressions` does not enter.
    utils::Vector<const ast::Expression*, 8> roots;
    if (auto* assign = stmt->As<ast::AssignmentStatement>()) {
        roots.Push(assign->lhs);
        roots.Push(assign->rhs);
    } else if (auto* compound = stmt->As<ast::CompoundAssignmentStatement>()) {
        roots.Push(compound->lhs);
        roots.Push(compound->rhs);
    } else if (auto* inc = stmt->As<ast::IncrementDecrementStatement>()) {
        roots.Push(inc->lhs);
    } else if (auto* call = stmt->As<ast::CallStatement>()) {
        roots.Push(call->expr);
    } else {
        // Any other kind of statement counts as using the names, so the body gets its own block.
        return true;
    }
    // Compares symbols and not resolved declarations, so a function or type of the same name
    // matches too.
    auto named = [&](const ast::Identifier* identifier) {
        for (Symbol name : names) {
            if (identifier->symbol == name) {
                return true;
            }
        }
        return false;
    };
    bool uses = false;
    diag::List diagnostics;
    while (!roots.IsEmpty() && !uses) {
        const ast::Expression* root = roots.Pop();
        const bool ok =
            ast::TraverseExpressions(root, diagnostics, [&](const ast::Expression* expr) {
                if (auto* ident = expr->As<ast::IdentifierExpression>()) {
                    // A plain assignment is enough: once it is true the walk stops, so no later
                    // identifier can overwrite it.
                    uses = named(ident->identifier);
                    // The template arguments of a name, which the walk does not visit.
                    if (auto* templated = ident->identifier->As<ast::TemplatedIdentifier>()) {
                        for (const ast::Expression* argument : templated->arguments) {
                            roots.Push(argument);
                        }
                    }
                } else if (auto* call = expr->As<ast::CallExpression>()) {
                    // Queues the callee as a root of its own. With `let f = 1;` in the body and `i
                    // = f(i)` as the continuing statement, `f` is found through this line.
                    roots.Push(call->target);
                } else if (auto* bitcast = expr->As<ast::BitcastExpression>()) {
                    roots.Push(bitcast->type.expr);
                }
                return uses ? ast::TraverseAction::kStop : ast::TraverseAction::kDescend;
            });
        // A walk that failed may have missed a name, so it counts as a use.
        uses = uses || !ok;
    }
    return uses;
}

}  // namespace

ForLoopToLoop::ForLoopToLoop() = default;

ForLoopToLoop::~ForLoopToLoop() = default;

bool ForLoopToLoop::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    if (!HasAnyExactly<ast::ForLoopStatement>(*ctx.src)) {
        return false;
    }

    // The handler runs after `Edit` has returned, so it holds a pointer to the context and none of
    // this call's locals.
    CloneContext* context = &ctx;
    ctx.ReplaceAll([context](const ast::ForLoopStatement* f) -> const ast::Statement* {
        CloneContext& ctx = *context;
        ProgramBuilder& b = *ctx.dst;
        const Source& source = b.GetSource();
        vesk::utils::Vector<const ast::Statement*, 8> stmts;
        if (f->condition) {
            auto* cond = b.create<ast::UnaryOpExpression>(source, ast::UnaryOp::kNot,
                                                          ctx.Clone(f->condition));
            auto* brk = b.create<ast::BreakStatement>(source);
            auto* break_block = b.Block(vesk::utils::Vector<const ast::Statement*, 1>{brk});
            stmts.Push(
                b.create<ast::IfStatement>(source, cond, break_block, nullptr, vesk::utils::Empty));
        }
        // As a list, so that statements other transforms insert into the body stay.
        auto body = ctx.Clone(f->body->statements);
        // Both arguments are nodes of the source program, so their symbols can be compared; `body`
        // already holds cloned statements. With `i++` as the continuing statement, a body that
        // declares `i` is wrapped in a block, while one that declares just `k` is merged.
        if (f->continuing && Uses(f->continuing, DeclaredNames(f->body))) {
            // The continuing block sees the declarations of the loop's body, where the
            // continuing statement saw the loop's own: the body keeps a scope of its own.
            stmts.Push(b.Block(std::move(body)));
        } else {
            for (const ast::Statement* stmt : body) {
                stmts.Push(stmt);
            }
        }
        const ast::BlockStatement* continuing = nullptr;
        if (f->continuing) {
            continuing =
                b.Block(vesk::utils::Vector<const ast::Statement*, 1>{ctx.Clone(f->continuing)});
        }
        auto* loop = b.create<ast::LoopStatement>(source, b.Block(std::move(stmts)), continuing,
                                                  vesk::utils::Empty);
        // The outer block keeps the initializer's variable local to the loop, so two loops in a
        // row can both declare `var i`.
        if (f->initializer) {
            auto* init = ctx.Clone(f->initializer);
            return b.Block(vesk::utils::Vector<const ast::Statement*, 2>{init, loop});
        }
        return loop;
    });
    return true;
}

// Answers without looking at the program, so the loops count as changed even where there is no
// `for`.
Aspects ForLoopToLoop::Changes(const Program*, const DataMap&) const {
    return kLoops;
}

bool ForLoopToLoop::FusesAfter(Aspects earlier, const Program*, const DataMap&) const {
    // Edits that include `kLoops` make the result false, so this transform does not fuse after
    // another `ForLoopToLoop`, whose `Changes` reports just that. With no earlier aspects the
    // result is true.
    return (earlier & kLoops) == 0;
}

}  // namespace vesk::transform
