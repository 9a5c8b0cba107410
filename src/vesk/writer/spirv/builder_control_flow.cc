// Copyright 2026 The vesk Authors
//
// Structured control flow: if, switch, loop and return statements.

#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/constant/value.h"
#include "vesk/sem/info.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {

// The else part may be absent, a block or another if statement. GenerateConditionalBlock() tells
// these apart and calls itself for an else-if, so a whole chain is written from this one call.
bool Builder::GenerateIfStatement(const ast::IfStatement* stmt) {
    return GenerateConditionalBlock(stmt->condition, stmt->body, stmt->else_statement);
}

// Writes the condition, the branch, the true block, the optional else part and finally the merge
// label. On success the merge block is the current one, and the following statements continue in
// it. Returns false as soon as one step fails.
bool Builder::GenerateConditionalBlock(const ast::Expression* cond,
                                       const ast::BlockStatement* true_body,
                                       const ast::Statement* else_stmt) {
    // Comes first because SPIR-V wants OpSelectionMerge directly before the branch, with no
    // instruction of the condition between them. A condition with && or || also opens blocks of
    // its own.
    const uint32_t cond_id = GenerateExpression(cond);
    if (cond_id == 0) {
        return false;
    }
    const uint32_t merge_id = module_.NextId();
    if (!push_function_inst(SpvOpSelectionMerge, {merge_id, Word(SpvSelectionControlMaskNone)})) {
        return false;
    }
    const uint32_t true_id = module_.NextId();
    // Without an else part the false edge leads straight to the merge block. Ids are unique, so
    // comparing the two ids later tells whether there is an else block to write.
    const uint32_t false_id = else_stmt ? module_.NextId() : merge_id;
    if (!push_function_inst(SpvOpBranchConditional, {cond_id, true_id, false_id})) {
        return false;
    }

    if (!GenerateLabel(true_id) || !GenerateBlockStatement(true_body)) {
        return false;
    }
    // A body that ends in a return, for example, has already closed its block, and a block may
    // hold only one terminator.
    if (InsideBasicBlock() && !push_function_inst(SpvOpBranch, {merge_id})) {
        return false;
    }

    if (false_id != merge_id) {
        if (!GenerateLabel(false_id)) {
            return false;
        }
        if (auto* else_block = else_stmt->As<ast::BlockStatement>()) {
            if (!GenerateBlockStatement(else_block)) {
                return false;
            }
        } else if (auto* else_if = else_stmt->As<ast::IfStatement>()) {
            // An else-if is a block of its own: its constructions do not dominate the code
            // after the outer merge block.
            PushScope();
            const bool ok = GenerateConditionalBlock(else_if->condition, else_if->body,
                                                     else_if->else_statement);
            PopScope();
            if (!ok) {
                return false;
            }
        }
        if (InsideBasicBlock() && !push_function_inst(SpvOpBranch, {merge_id})) {
            return false;
        }
    }
    // The label is needed even if both branches have returned, because OpSelectionMerge names it.
    return GenerateLabel(merge_id);
}

// Collects the literal and label pairs of all cases first, then writes OpSwitch, and only then the
// case bodies. OpSwitch ends the current block, so every label id must be known before any body is
// generated.
bool Builder::GenerateSwitchStatement(const ast::SwitchStatement* stmt) {
    const uint32_t merge_id = module_.NextId();
    // Switches and loops share this stack, while only loops push on continue_stack_. Inside a
    // switch in a loop, the top of this stack is thus the switch and the top of the other still
    // belongs to the loop.
    merge_stack_.push_back(merge_id);

    const uint32_t selector_id = GenerateExpression(stmt->condition);
    if (selector_id == 0) {
        return false;
    }
    const uint32_t default_id = module_.NextId();
    OperandList ops = {selector_id, default_id};

    std::vector<uint32_t> case_ids;
    for (const ast::CaseStatement* item : stmt->body) {
        // A case that includes default uses the default label for its other selectors too. For
        // `case 1, default` the pair (1, default_id) is added and one block serves both.
        const uint32_t block_id = item->ContainsDefault() ? default_id : module_.NextId();
        // Filled for every case, even one that adds no literal, so that index i here matches index
        // i of the statement's body in the loop below.
        case_ids.push_back(block_id);
        auto* sem_case = builder_.Sem().Get<sem::CaseStatement>(item);
        if (sem_case == nullptr) {
            continue;
        }
        for (const sem::CaseSelector* selector : sem_case->Selectors()) {
            if (selector->IsDefault()) {
                continue;
            }
            ops.push_back(Word(static_cast<uint32_t>(selector->Value()->ValueAs<u32>().value)));
            ops.emplace_back(block_id);
        }
    }

    // The selector and the default label come before the pairs and are not counted. Cases 1 and 2
    // with a default give six operands, hence (6 - 2) / 2 = 2 pairs.
    if (!CheckLimit((ops.size() - 2) / 2, kMaxSwitchPairs,
                    "the number of (literal, label) pairs of the OpSwitch of this switch statement",
                    stmt->source)) {
        return false;
    }
    if (!push_function_inst(SpvOpSelectionMerge, {merge_id, Word(SpvSelectionControlMaskNone)})) {
        return false;
    }
    if (!push_function_inst(SpvOpSwitch, std::move(ops))) {
        return false;
    }

    bool generated_default = false;
    for (size_t i = 0; i < stmt->body.Length(); i++) {
        const ast::CaseStatement* item = stmt->body[i];
        if (item->ContainsDefault()) {
            generated_default = true;
        }
        if (!GenerateLabel(case_ids[i]) || !GenerateBlockStatement(item->body)) {
            return false;
        }
        if (InsideBasicBlock() && !push_function_inst(SpvOpBranch, {merge_id})) {
            return false;
        }
    }
    // OpSwitch always names a default label. If no case supplied that block, an empty one is
    // written that only jumps to the merge block.
    if (!generated_default) {
        if (!GenerateLabel(default_id) || !push_function_inst(SpvOpBranch, {merge_id})) {
            return false;
        }
    }
    // Popped before the merge label, because the code that follows is outside the switch.
    merge_stack_.pop_back();
    return GenerateLabel(merge_id);
}

// Writes a loop as header, body, continue block and merge block. The header holds only OpLoopMerge
// and a jump to the body; the continue block runs the continuing statements and jumps back. Three
// stacks carry the jump targets for nested statements and are popped together at the end.
bool Builder::GenerateLoopStatement(const ast::LoopStatement* stmt) {
    const uint32_t header_id = module_.NextId();
    // The header must be a block of its own, since the back edge jumps to its label. The block
    // before the loop is therefore closed with a branch to it.
    if (!push_function_inst(SpvOpBranch, {header_id}) || !GenerateLabel(header_id)) {
        return false;
    }
    const uint32_t merge_id = module_.NextId();
    const uint32_t continue_id = module_.NextId();
    const uint32_t body_id = module_.NextId();
    if (!push_function_inst(SpvOpLoopMerge,
                            {merge_id, continue_id, Word(SpvLoopControlMaskNone)})) {
        return false;
    }
    continue_stack_.push_back(continue_id);
    merge_stack_.push_back(merge_id);
    // The default way back is an unconditional branch to the header. It is kept on a stack and not
    // written yet, because it belongs at the end of the continue block.
    backedge_stack_.emplace_back(SpvOpBranch, OperandList{header_id});

    if (!push_function_inst(SpvOpBranch, {body_id}) || !GenerateLabel(body_id)) {
        return false;
    }

    PushScope();
    // The scope is managed here and not by the block, so each way out from this point on pops it.
    if (!GenerateBlockStatementWithoutScoping(stmt->body)) {
        PopScope();
        return false;
    }
    if (InsideBasicBlock() && !push_function_inst(SpvOpBranch, {continue_id})) {
        PopScope();
        return false;
    }
    PopScope();
    // Written even without continuing statements, because OpLoopMerge names this block and the
    // back edge has to start from it.
    if (!GenerateLabel(continue_id)) {
        return false;
    }

    if (stmt->continuing && !stmt->continuing->Empty()) {
        // The body's blocks need not dominate the continue block (a `continue` may skip
        // them), so the continuing statements start again from the scope at loop entry.
        PushScope();
        // Present only while the continuing statements are generated. The entry holds their last
        // statement together with the header and merge labels, the two places a back edge can lead
        // to.
        continuing_stack_.emplace_back(stmt->continuing->Last(), header_id, merge_id);
        const bool ok = GenerateBlockStatementWithoutScoping(stmt->continuing);
        continuing_stack_.pop_back();
        PopScope();
        if (!ok) {
            return false;
        }
    }

    VESK_ASSERT(Writer, !backedge_stack_.empty());
    // Taken only now, after the continuing statements, so that the entry used is the one on top of
    // the stack when they are done.
    Backedge backedge = std::move(backedge_stack_.back());
    if (!push_function_inst(backedge.opcode, std::move(backedge.operands))) {
        return false;
    }
    backedge_stack_.pop_back();
    merge_stack_.pop_back();
    continue_stack_.pop_back();
    return GenerateLabel(merge_id);
}

// Both return instructions end the current block. That is why the statements above test
// InsideBasicBlock() before they add a branch to their merge or continue block.
bool Builder::GenerateReturnStatement(const ast::ReturnStatement* stmt) {
    if (stmt->value) {
        const uint32_t val_id = GenerateExpression(stmt->value);
        if (val_id == 0) {
            return false;
        }
        return push_function_inst(SpvOpReturnValue, {val_id});
    }
    return push_function_inst(SpvOpReturn, {});
}

}  // namespace vesk::writer::spirv
