/*
 * Turns `while` statements into `loop` statements by a replacement registered on a clone context,
 * which takes effect as the clone reaches each `while`. The whole transform and its edit form
 * share that registration: Apply() sets up its own context and runs the clone, while Edit() only
 * registers on a context it is given and leaves the cloning to its caller. Both decline a program
 * without a `while`.
 */
#include "vesk/transform/while_to_loop.h"

#include <memory>
#include <utility>
#include <vector>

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
#include "vesk/transform/remove_phonies.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::WhileToLoop);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::WhileToLoop::AsCloned);

namespace vesk::transform {

namespace {

/// Registers on `ctx` the replacement of each `while` statement by its `loop`.
void RegisterLoops(CloneContext& ctx) {
    // The callback runs during the clone, after this function has returned, so it keeps a copy of
    // the pointer. The context must stay alive until the clone is done.
    CloneContext* context = &ctx;
    ctx.ReplaceAll([context](const ast::WhileStatement* w) -> const ast::Statement* {
        ProgramBuilder& b = *context->dst;
        const Source& source = b.GetSource();
        auto* cond = b.create<ast::UnaryOpExpression>(source, ast::UnaryOp::kNot,
                                                      context->Clone(w->condition));
        auto* brk = b.create<ast::BreakStatement>(source);
        auto* break_block = b.Block(vesk::utils::Vector<const ast::Statement*, 1>{brk});
        vesk::utils::Vector<const ast::Statement*, 16> stmts;
        stmts.Push(
            b.create<ast::IfStatement>(source, cond, break_block, nullptr, vesk::utils::Empty));
        // Each statement goes through the context, so a `while` nested in this body is replaced by
        // the same callback. The break test was pushed first and so runs before the old body on
        // every iteration.
        for (const ast::Statement* stmt : w->body->statements) {
            stmts.Push(context->Clone(stmt));
        }
        auto* body = b.Block(std::move(stmts));
        // The loop has no continuing block, so a `continue` kept from the old body goes straight
        // back to the top, where the condition is tested again, as it was in the `while`.
        return b.create<ast::LoopStatement>(source, body, nullptr, vesk::utils::Empty);
    });
}

}  // namespace

WhileToLoop::WhileToLoop() : as_cloned_(std::make_unique<AsCloned>()) {}

WhileToLoop::~WhileToLoop() = default;

std::optional<Program> WhileToLoop::Apply(const Program* src,
                                          const DataMap& inputs,
                                          DataMap&) const {
    if (!HasAnyExactly<ast::WhileStatement>(*src)) {
        return std::nullopt;
    }

    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    // The replacement has to be registered before the clone starts, or the `while` statements
    // would be copied as they are.
    RegisterLoops(ctx);
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

bool WhileToLoop::EditForms(const Program*,
                            const DataMap&,
                            std::vector<const EditTransform*>& forms) const {
    // The list receives a pointer that this transform still owns, so the transform must outlive
    // the list's use. The form is given for any program; one without a `while` is declined later,
    // by Edit().
    forms.push_back(as_cloned_.get());
    return true;
}

template <>
bool WhileToLoop::AsCloned::Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const {
    // Declining comes before the registration, so a false result leaves the context untouched.
    if (!HasAnyExactly<ast::WhileStatement>(*ctx.src)) {
        return false;
    }
    RegisterLoops(ctx);
    return true;
}

template <>
Aspects WhileToLoop::AsCloned::Changes(const Program*, const DataMap&) const {
    return kLoops;
}

template <>
bool WhileToLoop::AsCloned::FusesAfter(Aspects earlier, const Program* src, const DataMap&) const {
    // Any bit outside the three accepted aspects refuses the fusion: kPhonies together with kLoops
    // leaves kLoops after the mask and gives false. With no earlier changes at all, `earlier` is 0
    // and both tests pass.
    if ((earlier & ~(kCompoundAssignments | kMatrixInitializers | kPhonies)) != 0) {
        return false;
    }
    // The statements of a loop's body are cloned one by one, which the removal of a statement
    // from its block would not reach.
    return (earlier & kPhonies) == 0 || !RemovePhonies::RemovesFromWhileBody(src);
}

Transform::Work WhileToLoop::HasWork(const Program* src, const DataMap&) const {
    // The same test as in Apply(), so this says kSome exactly where Apply() goes on to build a
    // program.
    return HasAnyExactly<ast::WhileStatement>(*src) ? Work::kSome : Work::kNone;
}

Aspects WhileToLoop::HasWorkReads() const {
    return kAllAspects & ~kCompoundAssignments;
}

}  // namespace vesk::transform
