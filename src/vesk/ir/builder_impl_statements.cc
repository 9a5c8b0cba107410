// Copyright 2026 The vesk Authors
//
// BuilderImpl: lowering of statements and control flow into blocks, branches and the if, loop and
// switch flow nodes.

#include <optional>
#include <string>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/ir/builder_impl.h"
#include "vesk/program.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/utils/ice.h"

namespace vesk::ir {
namespace {

/// @returns true when `block` has an outgoing branch
bool IsBranched(const Block* block) {
    // The target is null while a block is open. Both BranchTo and a direct builder.Branch give it
    // one, and after that no further code may be added to the block.
    return block->branch.target != nullptr;
}

/// @returns true for the comparisons, which have no compound assignment
bool IsComparison(Binary::Kind kind) {
    switch (kind) {
        case Binary::Kind::kEqual:
        case Binary::Kind::kNotEqual:
        case Binary::Kind::kLessThan:
        case Binary::Kind::kGreaterThan:
        case Binary::Kind::kLessThanEqual:
        case Binary::Kind::kGreaterThanEqual:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Leaves the current block to its statements and only manages names: what is declared inside
// disappears at the Pop. Failures of statements are reported to `diagnostics` and not returned, so
// the Pop is reached on each path.
void BuilderImpl::EmitBlock(const ast::BlockStatement* block) {
    value_scopes.Push();
    EmitStatements(block->statements);
    value_scopes.Pop();
}

void BuilderImpl::EmitStatements(utils::VectorRef<const ast::Statement*> stmts) {
    for (auto* stmt : stmts) {
        EmitStatement(stmt);
        // Nothing after a branch, or after a construct without reachable successor, can run.
        if (!current_flow_block || IsBranched(current_flow_block)) {
            break;
        }
    }
}

// Matches exact classes, so a node of a class derived from one of these is not taken for its base
// and ends in the error at the bottom. Nothing is returned: failures show up in `diagnostics`.
void BuilderImpl::EmitStatement(const ast::Statement* stmt) {
    if (auto* s = AsExactly<ast::AssignmentStatement>(stmt)) {
        EmitAssignment(s);
    } else if (auto* s = AsExactly<ast::BlockStatement>(stmt)) {
        EmitBlock(s);
    } else if (IsExactly<ast::BreakStatement>(stmt)) {
        EmitBreak();
    } else if (auto* s = AsExactly<ast::BreakIfStatement>(stmt)) {
        EmitBreakIf(s);
    } else if (auto* s = AsExactly<ast::CallStatement>(stmt)) {
        (void)EmitCall(s->expr);
    } else if (auto* s = AsExactly<ast::CompoundAssignmentStatement>(stmt)) {
        EmitCompoundAssignment(s);
    } else if (IsExactly<ast::ContinueStatement>(stmt)) {
        EmitContinue();
    } else if (IsExactly<ast::DiscardStatement>(stmt)) {
        EmitDiscard();
    } else if (auto* s = AsExactly<ast::IfStatement>(stmt)) {
        EmitIf(s);
    } else if (auto* s = AsExactly<ast::LoopStatement>(stmt)) {
        EmitLoop(s);
    } else if (auto* s = AsExactly<ast::ForLoopStatement>(stmt)) {
        EmitForLoop(s);
    } else if (auto* s = AsExactly<ast::WhileStatement>(stmt)) {
        EmitWhile(s);
    } else if (auto* s = AsExactly<ast::ReturnStatement>(stmt)) {
        EmitReturn(s);
    } else if (auto* s = AsExactly<ast::SwitchStatement>(stmt)) {
        EmitSwitch(s);
    } else if (auto* s = AsExactly<ast::VariableDeclStatement>(stmt)) {
        EmitVariable(s->variable);
    } else if (IsExactly<ast::ConstAssert>(stmt)) {
        // Checked by the resolver; nothing to lower.
    } else {
        AddError(stmt->source, std::string("unknown statement type: ") + stmt->TypeInfo().name);
    }
}

// The left side is lowered first, so its instructions come before those of the right side. If
// either side fails no store is appended.
void BuilderImpl::EmitAssignment(const ast::AssignmentStatement* stmt) {
    auto lhs = EmitExpression(stmt->lhs);
    if (!lhs) {
        return;
    }
    auto rhs = EmitExpression(stmt->rhs);
    if (!rhs) {
        return;
    }
    Append(builder.CreateStore(lhs.Get(), rhs.Get()));
}

// `x += 2` becomes a Binary on x and 2, followed by a store of its result to x. The left side is
// lowered once and its value serves both as operand and as store target, so a call inside it, such
// as in an index, is not repeated.
void BuilderImpl::EmitCompoundAssignment(const ast::CompoundAssignmentStatement* stmt) {
    auto lhs = EmitExpression(stmt->lhs);
    if (!lhs) {
        return;
    }
    auto rhs = EmitExpression(stmt->rhs);
    if (!rhs) {
        return;
    }
    const type::Type* ty = lhs.Get()->Type();
    if (stmt->op == ast::BinaryOp::kNone) {
        VESK_INTERNAL_ERROR(IR, diagnostics) << "missing binary operand type";
        return;
    }
    const std::optional<Binary::Kind> kind = BinaryKindOf(stmt->op);
    // BinaryKindOf has no kind for the logical operators but does map comparisons, as binary
    // expressions need them. Compound assignment rejects both, which takes the two tests.
    if (!kind || IsComparison(*kind)) {
        VESK_INTERNAL_ERROR(IR, diagnostics) << "invalid compound assignment";
        return;
    }
    Binary* inst = builder.CreateBinary(*kind, ty, lhs.Get(), rhs.Get());
    Append(inst);
    Append(builder.CreateStore(lhs.Get(), inst));
}

// Lowers both arms towards one merge block. A failed condition returns before the branch, so the
// current block stays open and the new If is not entered.
void BuilderImpl::EmitIf(const ast::IfStatement* stmt) {
    If* if_node = builder.CreateIf();
    auto cond = EmitExpression(stmt->condition);
    if (!cond) {
        return;
    }
    if_node->condition = cond.Get();
    BranchTo(if_node);
    flow_stack.Push(if_node);

    current_flow_block = if_node->true_.target->As<Block>();
    EmitBlock(stmt->body);
    // The arm may have ended in a return, break or continue, which leaves no current block; only
    // an arm that falls through is joined to the merge block.
    BranchToIfNeeded(if_node->merge.target);

    current_flow_block = if_node->false_.target->As<Block>();
    // The else part is a block or another if statement. For `else if` the inner If is lowered
    // within the false block, and its merge block, if reachable, is what the branch below joins to
    // this merge. Without an else the empty false block goes straight there.
    if (stmt->else_statement) {
        EmitStatement(stmt->else_statement);
    }
    BranchToIfNeeded(if_node->merge.target);

    flow_stack.Pop();
    current_flow_block = nullptr;
    // When both arms return, nothing leads to the merge block. The current block then stays null,
    // which makes EmitStatements drop the statements that follow.
    if (IsConnected(if_node->merge.target)) {
        current_flow_block = if_node->merge.target->As<Block>();
    }
}

// The body runs from the start block to the continuing block, and the continuing block branches
// back to the start. The merge block is reached only by a break or a break-if.
void BuilderImpl::EmitLoop(const ast::LoopStatement* stmt) {
    Loop* loop_node = builder.CreateLoop();
    BranchTo(loop_node);
    flow_stack.Push(loop_node);

    current_flow_block = loop_node->start.target->As<Block>();
    EmitBlock(stmt->body);
    BranchToIfNeeded(loop_node->continuing.target);

    // Taken up even when the body never falls through, because a `continue` inside the body may
    // already have branched here. The body's scope has been popped by now, so its names are gone.
    current_flow_block = loop_node->continuing.target->As<Block>();
    if (stmt->continuing) {
        EmitBlock(stmt->continuing);
    }
    // Skipped after a break-if, which has already branched to the start and cleared the current
    // block.
    BranchToIfNeeded(loop_node->start.target);

    flow_stack.Pop();
    current_flow_block = nullptr;
    // A loop without any reachable break has an unconnected merge block, so code after it is not
    // lowered.
    if (IsConnected(loop_node->merge.target)) {
        current_flow_block = loop_node->merge.target->As<Block>();
    }
}

// Builds a Loop whose start block evaluates the condition and enters an If: true leads through the
// If's merge block into the body, false leads to the loop's merge block. Being in the start block,
// the condition is evaluated again on each iteration.
void BuilderImpl::EmitWhile(const ast::WhileStatement* stmt) {
    Loop* loop_node = builder.CreateLoop();
    VESK_ASSERT(IR, loop_node->continuing.target->Is<Block>());
    // A while statement has no continuing code, so the back edge can be laid at once.
    // builder.Branch acts on the given block and leaves the current block alone, unlike BranchTo.
    builder.Branch(loop_node->continuing.target->As<Block>(), loop_node->start.target);

    BranchTo(loop_node);
    flow_stack.Push(loop_node);
    current_flow_block = loop_node->start.target->As<Block>();

    auto cond = EmitExpression(stmt->condition);
    if (!cond) {
        // Without this pop, a break lowered later would find this abandoned loop as its enclosing
        // control.
        flow_stack.Pop();
        return;
    }

    If* if_node = builder.CreateIf();
    VESK_ASSERT(IR, if_node->true_.target->Is<Block>());
    // Both arms are closed before anything is lowered into them. The true arm only passes on to
    // the If's merge block, where the body goes.
    builder.Branch(if_node->true_.target->As<Block>(), if_node->merge.target);
    VESK_ASSERT(IR, if_node->false_.target->Is<Block>());
    builder.Branch(if_node->false_.target->As<Block>(), loop_node->merge.target);
    if_node->condition = cond.Get();
    // This If is not pushed on the flow stack. Its arms are already complete, and break and
    // continue in the body look for the Loop.
    BranchTo(if_node);

    current_flow_block = if_node->merge.target->As<Block>();
    EmitBlock(stmt->body);
    BranchToIfNeeded(loop_node->continuing.target);

    flow_stack.Pop();
    // The false arm leads here whatever the body does, so no connectivity query is needed.
    current_flow_block = loop_node->merge.target->As<Block>();
}

// Follows the scheme of EmitWhile, with the initializer lowered before the loop is entered, so it
// runs once. Unlike there, the continuing block stays open until the body is done. The body opens
// a scope inside the initializer's, so the continuing statement sees the initializer's name but
// not those of the body.
void BuilderImpl::EmitForLoop(const ast::ForLoopStatement* stmt) {
    Loop* loop_node = builder.CreateLoop();
    VESK_ASSERT(IR, loop_node->continuing.target->Is<Block>());

    // The initializer's declaration is visible in the whole statement.
    value_scopes.Push();
    if (stmt->initializer) {
        EmitStatement(stmt->initializer);
    }

    BranchTo(loop_node);
    flow_stack.Push(loop_node);
    current_flow_block = loop_node->start.target->As<Block>();

    // Without a condition no If is created, and the body is lowered directly into the start block.
    if (stmt->condition) {
        auto cond = EmitExpression(stmt->condition);
        if (!cond) {
            // Both the flow stack and the name scope opened above have to be undone on this early
            // exit.
            flow_stack.Pop();
            value_scopes.Pop();
            return;
        }
        If* if_node = builder.CreateIf();
        VESK_ASSERT(IR, if_node->true_.target->Is<Block>());
        builder.Branch(if_node->true_.target->As<Block>(), if_node->merge.target);
        VESK_ASSERT(IR, if_node->false_.target->Is<Block>());
        builder.Branch(if_node->false_.target->As<Block>(), loop_node->merge.target);
        if_node->condition = cond.Get();
        BranchTo(if_node);
        current_flow_block = if_node->merge.target->As<Block>();
    }

    EmitBlock(stmt->body);
    BranchToIfNeeded(loop_node->continuing.target);

    // The continuing statement is lowered into the still open continuing block, and the back edge
    // leaves from wherever its lowering ended (a short-circuit operator moves on to a merge
    // block).
    current_flow_block = loop_node->continuing.target->As<Block>();
    if (stmt->continuing) {
        EmitStatement(stmt->continuing);
    }
    BranchToIfNeeded(loop_node->start.target);

    flow_stack.Pop();
    current_flow_block = loop_node->merge.target->As<Block>();
    value_scopes.Pop();
}

// Gives each case a block of its own that ends at the shared merge block; a case never runs on
// into the next one.
void BuilderImpl::EmitSwitch(const ast::SwitchStatement* stmt) {
    Switch* switch_node = builder.CreateSwitch();
    auto cond = EmitExpression(stmt->condition);
    if (!cond) {
        return;
    }
    switch_node->condition = cond.Get();
    BranchTo(switch_node);
    flow_stack.Push(switch_node);

    if (auto* sem_switch = program->Sem().Get<sem::SwitchStatement>(stmt)) {
        for (const sem::CaseStatement* c : sem_switch->Cases()) {
            utils::Vector<Switch::CaseSelector, 4> selectors;
            for (const sem::CaseSelector* sel : c->Selectors()) {
                // A selector without a value is kept as an entry with a null constant. A case with
                // selectors 1 and a valueless one thus has two entries, constant 1 and null.
                if (sel->Value()) {
                    const constant::Value* value = CloneConstant(sel->Value());
                    selectors.Push(
                        Switch::CaseSelector{value ? builder.CreateConstant(value) : nullptr});
                } else {
                    selectors.Push(Switch::CaseSelector{nullptr});
                }
            }
            current_flow_block = builder.CreateCase(switch_node, selectors);
            if (c->Body() && c->Body()->Declaration()) {
                EmitBlock(c->Body()->Declaration());
            }
            // A body that ended in a break or return has no current block left, so nothing is
            // added for it.
            BranchToIfNeeded(switch_node->merge.target);
        }
    } else {
        AddError(stmt->source, "failed to get semantic information for switch statement");
    }

    flow_stack.Pop();
    current_flow_block = nullptr;
    // If each case returns, no branch reaches the merge block and the code after the switch is
    // unreachable.
    if (IsConnected(switch_node->merge.target)) {
        current_flow_block = switch_node->merge.target->As<Block>();
    }
}

// Returning is a branch to the function's end target, with the value as its argument. BranchTo
// clears the current block, so statements after the return are skipped.
void BuilderImpl::EmitReturn(const ast::ReturnStatement* stmt) {
    if (stmt->value) {
        auto value = EmitExpression(stmt->value);
        if (!value) {
            return;
        }
        BranchTo(current_function->end_target, utils::Vector<Value*, 1>{value.Get()});
        return;
    }
    BranchTo(current_function->end_target);
}

void BuilderImpl::EmitBreak() {
    // A switch counts here: a break in a switch inside a loop leaves the switch only. If nodes on
    // the stack are passed over, so a break nested in an if still finds its loop or switch.
    FlowNode* current_control = FindEnclosingControl(/* exclude_switch */ false);
    VESK_ASSERT(IR, current_control);
    if (auto* loop = As<Loop>(current_control)) {
        BranchTo(loop->merge.target);
    } else if (auto* s = As<Switch>(current_control)) {
        BranchTo(s->merge.target);
    } else {
        VESK_UNREACHABLE(IR, diagnostics);
    }
}

void BuilderImpl::EmitContinue() {
    // Switches are passed over, so a `continue` in a case reaches the continuing block of the loop
    // around the switch.
    FlowNode* current_control = FindEnclosingControl(/* exclude_switch */ true);
    VESK_ASSERT(IR, current_control);
    if (auto* loop = As<Loop>(current_control)) {
        BranchTo(loop->continuing.target);
    } else {
        VESK_UNREACHABLE(IR, diagnostics);
    }
}

// Ends a continuing block: a true condition goes to the loop's merge block, a false one through
// the If's merge block back to the loop's start. The branch to the loop's merge also makes that
// block connected, so EmitLoop can continue after the loop.
void BuilderImpl::EmitBreakIf(const ast::BreakIfStatement* stmt) {
    If* if_node = builder.CreateIf();
    auto cond = EmitExpression(stmt->condition);
    if (!cond) {
        return;
    }
    if_node->condition = cond.Get();
    BranchTo(if_node);

    FlowNode* current_control = FindEnclosingControl(/* exclude_switch */ true);
    VESK_ASSERT(IR, current_control);
    VESK_ASSERT(IR, current_control->Is<Loop>());
    auto* loop = As<Loop>(current_control);
    if (!loop) {
        return;
    }

    // BranchTo works on the current block and clears it, so each of the three branches needs its
    // own block set first.
    current_flow_block = if_node->true_.target->As<Block>();
    BranchTo(loop->merge.target);

    current_flow_block = if_node->false_.target->As<Block>();
    BranchTo(if_node->merge.target);

    // The back edge of the loop; the loop lowering adds no second one.
    current_flow_block = if_node->merge.target->As<Block>();
    BranchTo(loop->start.target);
}

void BuilderImpl::EmitDiscard() {
    // An ordinary instruction, not a branch: the block stays open and the statements after the
    // discard are still lowered.
    Append(builder.CreateDiscard());
}

}  // namespace vesk::ir
