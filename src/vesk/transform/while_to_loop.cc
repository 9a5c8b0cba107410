#include "vesk/transform/while_to_loop.h"

#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/transform/node_walk.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::WhileToLoop);

namespace vesk::transform {

WhileToLoop::WhileToLoop() = default;

WhileToLoop::~WhileToLoop() = default;

std::optional<Program> WhileToLoop::Apply(const Program* src,
                                          const DataMap& inputs,
                                          DataMap&) const {
    if (!HasAnyExactly<ast::WhileStatement>(*src)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    ctx.ReplaceAll([&](const ast::WhileStatement* w) -> const ast::Statement* {
        const Source& source = b.GetSource();
        auto* cond =
            b.create<ast::UnaryOpExpression>(source, ast::UnaryOp::kNot, ctx.Clone(w->condition));
        auto* brk = b.create<ast::BreakStatement>(source);
        auto* break_block = b.Block(vesk::utils::Vector<const ast::Statement*, 1>{brk});
        vesk::utils::Vector<const ast::Statement*, 16> stmts;
        stmts.Push(
            b.create<ast::IfStatement>(source, cond, break_block, nullptr, vesk::utils::Empty));
        for (const ast::Statement* stmt : w->body->statements) {
            stmts.Push(ctx.Clone(stmt));
        }
        auto* body = b.Block(std::move(stmts));
        return b.create<ast::LoopStatement>(source, body, nullptr, vesk::utils::Empty);
    });
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

Transform::Work WhileToLoop::HasWork(const Program* src, const DataMap&) const {
    return HasAnyExactly<ast::WhileStatement>(*src) ? Work::kSome : Work::kNone;
}

Aspects WhileToLoop::HasWorkReads() const {
    return kAllAspects & ~kCompoundAssignments;
}

}  // namespace vesk::transform
