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

bool ForLoopToLoop::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    if (!HasAnyExactly<ast::ForLoopStatement>(*ctx.src)) {
        return false;
    }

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
        for (const ast::Statement* stmt : ctx.Clone(f->body->statements)) {
            stmts.Push(stmt);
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
    return true;
}

Aspects ForLoopToLoop::Changes(const Program*, const DataMap&) const {
    return kLoops;
}

bool ForLoopToLoop::FusesAfter(Aspects earlier, const Program*, const DataMap&) const {
    return (earlier & kLoops) == 0;
}

}  // namespace vesk::transform
