#include "vesk/transform/for_loop_to_loop.h"

#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/node_walk.h"
#include "vesk/transform/std140.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::ForLoopToLoop);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::EarlyForLoopToLoop);

namespace vesk::transform {
namespace {

/// @returns true when `stmt` is a `for` statement, or its initializer or continuing statement
bool InForLoopHeader(const sem::Statement* stmt) {
    return stmt->Is<sem::ForLoopStatement>() ||
           (stmt->Parent() != nullptr && stmt->Parent()->Is<sem::ForLoopStatement>());
}

}  // namespace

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

EarlyForLoopToLoop::EarlyForLoopToLoop() = default;

EarlyForLoopToLoop::~EarlyForLoopToLoop() = default;

bool EarlyForLoopToLoop::Edit(CloneContext& ctx,
                              const DataMap& inputs,
                              DataMap& outputs,
                              Sharing sharing) const {
    if (!HasAnyExactly<ast::ForLoopStatement>(*ctx.src) || !LowersAheadOfHoists(ctx.src)) {
        return false;
    }
    return ForLoopToLoop{}.Edit(ctx, inputs, outputs, sharing);
}

bool EarlyForLoopToLoop::LowersAheadOfHoists(const Program* src) {
    if (Std140::RewritesUniforms(src)) {
        return false;
    }
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        if (IsExactly<ast::DiscardStatement>(node)) {
            return false;
        }
        auto* access = AsExactly<ast::IndexAccessorExpression>(node);
        if (access == nullptr) {
            continue;
        }
        const sem::ValueExpression* object = VarForDynamicIndex::CopiedObject(src, access);
        if (object == nullptr) {
            continue;
        }
        // A copy outside every function has no statement to go ahead of.
        if (object->Stmt() == nullptr || InForLoopHeader(object->Stmt())) {
            return false;
        }
    }
    return true;
}

Aspects EarlyForLoopToLoop::Changes(const Program*, const DataMap&) const {
    return kLoops;
}

bool EarlyForLoopToLoop::FusesAfter(Aspects earlier, const Program*, const DataMap&) const {
    return (earlier & ~(kIndexClamps | kBufferViewClamps | kEntryPointInterface | kBuiltinValues |
                        kBufferWrappers)) == 0;
}

}  // namespace vesk::transform
