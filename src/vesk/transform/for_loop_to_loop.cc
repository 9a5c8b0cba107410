#include "vesk/transform/for_loop_to_loop.h"

#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/transform/node_walk.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::ForLoopToLoop);

namespace vesk::transform {

ForLoopToLoop::ForLoopToLoop() = default;

ForLoopToLoop::~ForLoopToLoop() = default;

std::optional<Program> ForLoopToLoop::Apply(const Program* src, const DataMap&, DataMap&) const {
    if (!HasAnyExactly<ast::ForLoopStatement>(*src)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    ctx.ReplaceAll([&](const ast::ForLoopStatement* f) -> const ast::Statement* {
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
        for (const ast::Statement* stmt : f->body->statements) {
            stmts.Push(ctx.Clone(stmt));
        }
        const ast::BlockStatement* continuing = nullptr;
        if (f->continuing) {
            continuing =
                b.Block(vesk::utils::Vector<const ast::Statement*, 1>{ctx.Clone(f->continuing)});
        }
        auto* loop = b.create<ast::LoopStatement>(source, b.Block(std::move(stmts)), continuing,
                                                  vesk::utils::Empty);
        if (f->initializer) {
            auto* init = ctx.Clone(f->initializer);
            return b.Block(vesk::utils::Vector<const ast::Statement*, 2>{init, loop});
        }
        return loop;
    });
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b));
}

}  // namespace vesk::transform
