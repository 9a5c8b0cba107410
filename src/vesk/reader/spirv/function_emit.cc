// Copyright 2026 The vesk Authors
//
// Statement emission of the function emitter: the walk over the blocks, the structured
// statements each block opens (loop, continuing, if, switch, flow guards) and the statements its
// terminator becomes.

#include <algorithm>
#include <limits>
#include <utility>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

using Instruction = spvtools::opt::Instruction;

// Reads the first word of an in-operand, which in SPIRV-Tools excludes the result type and result
// id. A missing or empty operand gives 0, and since SPIR-V has no id 0, callers can pass the
// result on to a lookup without a separate check. Only one word is read, so this suits ids and not
// wide literals.
uint32_t InWord(const Instruction& inst, uint32_t index) {
    if (index >= inst.NumInOperands()) {
        return 0;
    }
    const auto& words = inst.GetInOperand(index).words;
    return words.empty() ? 0 : words[0];
}

// Steps back from the end of the block to its last instruction, which is the terminator in a valid
// block. The empty case is tested first because decrementing the end iterator of an empty block is
// undefined; callers then get null.
const Instruction* LastInstruction(const spvtools::opt::BasicBlock& block) {
    if (block.cbegin() == block.cend()) {
        return nullptr;
    }
    return &*(--block.cend());
}

}  // namespace

// Declares the variables ahead of the body statements, and points named_values_ at each
// declaration so that later uses of the SPIR-V id resolve to the WGSL variable. The frame on top
// of the statement stack receives the declarations, in the order of the two loops below.
bool FunctionEmitter::EmitFunctionScopeVariables() {
    if (!parser_.success()) {
        return false;
    }
    // A function without blocks has no variables to declare, and the scan below dereferences the
    // first block.
    if (function_.begin() == function_.end()) {
        return parser_.success();
    }
    // The uniform built-in inputs are read from a variable that their parameters initialize.
    for (const UniformBuiltinInput& input : uniform_builtin_inputs_) {
        // The variable gets a name derived from the id's name, since the parameter already has its
        // own name. With a parameter p the statement reads `var derived = p;`, and the parameter
        // serves only as the initializer here.
        const std::string name = namer_.MakeDerivedName(namer_.Name(input.var_id));
        const ast::Var* var = builder_.Var(
            Source{}, builder_.Symbols().Register(name),
            ProgramBuilder::VarOptions(
                builder_, input.store_type->Build(builder_), builtin::AddressSpace::kUndefined,
                builtin::Access::kUndefined, builder_.Expr(input.param_name)));
        AppendStatement(builder_.create<ast::VariableDeclStatement>(Source{}, var));
        // Replaces the value recorded for the id with a reference to the new variable, so that
        // uses emitted from here on read the variable and not the parameter.
        named_values_.Replace(
            input.var_id,
            NamedValue{type_store_.Reference(input.store_type, builtin::AddressSpace::kUndefined),
                       var->name->symbol});
    }
    // Scanning the entry block is enough: SPIR-V requires the OpVariable instructions of a
    // function to stand in its first block.
    for (const auto& inst : *function_.begin()) {
        if (inst.opcode() != spv::Op::OpVariable) {
            continue;
        }
        const auto* ptr_type = type_mgr_->GetType(inst.type_id());
        const auto* spirv_ptr = ptr_type ? ptr_type->AsPointer() : nullptr;
        const Type* store_type = nullptr;
        if (spirv_ptr != nullptr) {
            // In-operand 0 of OpTypePointer is the storage class and in-operand 1 the pointee, so
            // index 1 yields the type that the variable stores.
            store_type = parser_.ConvertType(
                def_use_mgr_->GetDef(inst.type_id())->GetSingleWordInOperand(1));
        } else {
            Fail() << "internal error: function variable is not of pointer type: "
                   << inst.PrettyPrint();
        }
        // Catches both the non-pointer failure reported just above and a type that ConvertType
        // could not convert, before store_type is used.
        if (!parser_.success()) {
            return false;
        }
        const ast::Expression* initializer = nullptr;
        // In-operand 0 of OpVariable is its storage class; a second in-operand, when present, is
        // the id of the initializer. With one in-operand the variable is declared without an
        // initializer.
        if (inst.NumInOperands() > 1) {
            auto init = parser_.MakeConstantExpression(InWord(inst, 1));
            if (!init) {
                return false;
            }
            initializer = init.expr;
        }
        const ast::Var* var =
            parser_.MakeVar(inst.result_id(), builtin::AddressSpace::kUndefined,
                            builtin::Access::kUndefined, store_type, initializer, Attributes{});
        if (var == nullptr) {
            return false;
        }
        AppendStatement(builder_.create<ast::VariableDeclStatement>(Source{}, var));
        named_values_.Replace(
            inst.result_id(),
            NamedValue{type_store_.Reference(store_type, builtin::AddressSpace::kUndefined),
                       var->name->symbol});
    }
    return parser_.success();
}

// Walks the blocks in block_order_ and lets EmitBlock open and close nested statements as it goes.
// On entry the stack must hold exactly one frame, which becomes the frame of the function
// construct. The first failing block stops the walk.
bool FunctionEmitter::EmitBodyStatements() {
    VESK_ASSERT(Reader, !constructs_.IsEmpty());
    const Construct* function_construct = constructs_.IsEmpty() ? nullptr : constructs_[0].get();
    VESK_ASSERT(Reader, function_construct != nullptr);
    if (function_construct == nullptr) {
        return false;
    }
    VESK_ASSERT(Reader, function_construct->kind == Construct::kFunction);
    VESK_ASSERT(Reader, statements_stack_.Length() == 1);
    statements_stack_[0].SetConstruct(function_construct);
    for (const uint32_t block_id : block_order_) {
        const BlockInfo* block_info = GetBlockInfo(block_id);
        if (block_info == nullptr || !EmitBlock(*block_info)) {
            return false;
        }
    }
    return parser_.success();
}

// Emits one block in a fixed order: close frames that end here, leave if a kill is pending, open
// the constructs that begin here, then write the body and the terminator. Since frames are closed
// by comparing block ids, blocks have to arrive in block order, or statements would land in the
// wrong clause.
bool FunctionEmitter::EmitBlock(const BlockInfo& block_info) {
    // Close the frames that end here.
    while (!statements_stack_.IsEmpty() && statements_stack_.Back().GetEndId() == block_info.id) {
        // Finalize hands the gathered statements to the builder node that the frame was pushed
        // for, so it has to run before the pop. Several nested constructs can end at the same
        // block, hence the loop: an inner if and its enclosing clause may both close here.
        statements_stack_.Back().Finalize(&builder_);
        statements_stack_.Pop();
    }
    if (statements_stack_.IsEmpty()) {
        return Fail() << "internal error: statements stack empty at block " << block_info.id;
    }
    // EndKilledInvocation compares this position with the start of else and case clauses to tell
    // which of them have not begun yet.
    emitting_pos_ = block_info.order_pos;

    // The constructs entered here, innermost first.
    utils::Vector<const Construct*, 4> entering;
    const Construct* top_construct = statements_stack_.Back().GetConstruct();
    // Climbs from the block's own construct towards the one already open on the stack, and keeps
    // those that begin at this very block. An if header that is also a loop header gives {if,
    // loop}, innermost first.
    for (const Construct* c = block_info.construct; c != nullptr && c != top_construct;
         c = c->parent) {
        if (c->begin_id == block_info.id) {
            entering.Push(c);
        }
    }
    // At most two constructs may begin at one block, and the pair must be a Loop or Continue
    // around an if, switch or loop. Other nestings fail here because the opening code below has no
    // statement shape for them.
    if (entering.Length() > 2) {
        return Fail() << "internal error: bad construct nesting found";
    }
    if (entering.Length() == 2) {
        const Construct* inner = entering[0];
        const Construct* outer = entering[1];
        if (outer->kind != Construct::kLoop && outer->kind != Construct::kContinue) {
            return Fail() << "internal error: bad construct nesting. Only a Continue or a Loop "
                             "construct can be outer construct on same block.  Got outer kind "
                          << ToString(outer->kind) << " inner kind " << ToString(inner->kind);
        }
        if (inner->kind == Construct::kContinue) {
            return Fail() << "internal error: unsupported construct nesting: Continue around "
                             "Continue";
        }
        if (inner->kind != Construct::kIfSelection && inner->kind != Construct::kSwitchSelection &&
            inner->kind != Construct::kLoop) {
            return Fail() << "internal error: bad construct nesting. Continue around something "
                             "other than if, switch, or loop";
        }
    }

    // A frame holding a statement in which a kill may have ended the invocation is left now;
    // for a loop statement, once its continuing block is done too.
    const bool starts_continuing =
        !block_info.continue_is_whole_loop &&
        std::any_of(entering.begin(), entering.end(),
                    [](const Construct* c) { return c->kind == Construct::kContinue; });
    if (statements_stack_.Back().IsKillExitPending() && !starts_continuing) {
        // The mark is cleared first, because EmitKillExit may push a guard frame and Back() would
        // then name that frame. When a continuing block starts, the exit waits: an `if` appended
        // now would follow the loop statement, and EmitContinuingStart needs the loop to be the
        // last statement.
        statements_stack_.Back().SetKillExitPending(false);
        if (!EmitKillExit(false)) {
            return false;
        }
    }

    // The same flag goes to each EmitBlockBody call for this block, since the body can be
    // requested at several places. With a Loop around an if, it is asked for after the loop opens,
    // again before the if, and once more after the switch.
    bool emitted = false;
    bool emit_terminator = true;
    // The list is innermost first, so counting down opens the outer construct first and the inner
    // one nests inside its frame.
    for (size_t i = entering.Length(); i > 0; i--) {
        const Construct* construct = entering[i - 1];
        switch (construct->kind) {
            case Construct::kFunction:
                return Fail() << "internal error: nested function construct";
            case Construct::kLoop:
                // The loop opens before the body is written, so the statements of the header block
                // run on each iteration and not once ahead of the loop.
                if (!EmitLoopStart(construct) || !EmitBlockBody(block_info, &emitted)) {
                    return false;
                }
                break;
            case Construct::kContinue:
                if (block_info.continue_is_whole_loop) {
                    // When the continue construct is the whole loop there is no separate loop body
                    // to attach a continuing block to, so the construct is opened as an ordinary
                    // loop.
                    if (!EmitLoopStart(construct) || !EmitBlockBody(block_info, &emitted)) {
                        return false;
                    }
                } else if (!EmitContinuingStart(construct) || !parser_.success()) {
                    return false;
                }
                break;
            case Construct::kIfSelection:
                // The body comes before the if, as the condition may use values computed in this
                // block. EmitIfStart consumes the branch itself, so the terminator must not be
                // emitted a second time; the same holds for a switch below.
                if (!EmitBlockBody(block_info, &emitted) || !EmitIfStart(block_info)) {
                    return false;
                }
                emit_terminator = false;
                break;
            case Construct::kSwitchSelection:
                if (!EmitBlockBody(block_info, &emitted) || !EmitSwitchStart(block_info)) {
                    return false;
                }
                emit_terminator = false;
                break;
        }
    }
    // Covers blocks that open nothing and blocks that begin a continuing block, whose statements
    // belong in the frame just pushed for it.
    if (!EmitBlockBody(block_info, &emitted)) {
        return false;
    }
    if (emit_terminator && !EmitTerminator(block_info)) {
        return false;
    }
    return parser_.success();
}

// Appends an unfinished loop to the current frame and pushes a frame for its body. The body is
// filled in only when the frame is finalized at the construct's end block, so the builder must
// stay valid until then. For a separate continuing block, that has to happen before
// EmitContinuingStart looks for the loop.
bool FunctionEmitter::EmitLoopStart(const Construct* construct) {
    auto* loop = AppendStatementBuilder<LoopStatementBuilder>(&returning_loops_);
    PushStatementFrame(construct, construct->end_id, [this, loop](const StatementList& stmts) {
        loop->body = builder_.create<ast::BlockStatement>(Source{}, stmts, utils::Empty);
    });
    statements_stack_.Back().SetKillRole(KillRole::kLoopBody, 0);
    return parser_.success();
}

// Pushes a frame whose statements become the continuing block of the loop just emitted. The loop
// must be the last statement of the current frame: its body frame has been popped by now, and
// nothing may have been appended after it.
bool FunctionEmitter::EmitContinuingStart(const Construct* construct) {
    const ast::Statement* last = LastStatement();
    // LoopStatementBuilder is final, so the class test is exact.
    auto* loop = last != nullptr
                     ? const_cast<LoopStatementBuilder*>(last->As<LoopStatementBuilder>())
                     : nullptr;
    if (loop == nullptr) {
        return Fail() << "internal error: starting continue construct, expected loop on top of "
                         "stack";
    }
    PushStatementFrame(
        construct, construct->end_id, [this, loop, construct](const StatementList& stmts) {
            // Copied because the list is const here and may need a `break if` added at its end.
            StatementList list = stmts;
            // Once killed, the invocation leaves the loop here.
            auto killed = killed_continuings_.find(construct);
            // Looked up when the frame closes and not when it is pushed, because the entry is made
            // while the statements of the continuing block are being emitted.
            if (killed != killed_continuings_.end()) {
                const ast::Expression* leave = KillFlag();
                // The entry's value is true when EmitConditionalBranch stored the loop's own exit
                // condition in a variable. The block then ends in `break if killed || leave_loop`,
                // and otherwise in `break if killed`. WGSL accepts `break if` only as the last
                // statement of a continuing block, so both reasons to leave must share one.
                if (killed->second) {
                    leave = builder_.create<ast::BinaryExpression>(
                        Source{}, ast::BinaryOp::kLogicalOr, leave, builder_.Expr(loop_exit_name_));
                }
                list.Push(builder_.create<ast::BreakIfStatement>(Source{}, leave));
            }
            loop->continuing = builder_.create<ast::BlockStatement>(Source{}, list, utils::Empty);
        });
    statements_stack_.Back().SetKillRole(KillRole::kContinuing, 0);
    return parser_.success();
}

// Declares the guard variable if one is needed, appends the if, and pushes the frames for what
// follows. The stack is last in, first out, so frames are pushed in reverse of emission: the part
// from the premerge head first, then the else clause, and the then clause last, leaving it on top
// for the next block.
bool FunctionEmitter::EmitIfStart(const BlockInfo& block_info) {
    const Construct* construct = block_info.construct;
    VESK_ASSERT(Reader, construct->kind == Construct::kIfSelection);
    VESK_ASSERT(Reader, construct->begin_id == block_info.id);

    const std::string guard_name = block_info.guard_var_name;
    if (!guard_name.empty()) {
        auto* guard_var = builder_.create<ast::Var>(
            Source{}, builder_.Ident(guard_name), builder_.ty.bool_(), nullptr, nullptr,
            builder_.create<ast::BoolLiteralExpression>(Source{}, true), utils::Empty);
        // Declared ahead of the if, at the same level, so that both clauses and the statements
        // after them can read it. It starts true; an if-break edge sets it to false in
        // MakeBranchStatement.
        AppendStatement(builder_.create<ast::VariableDeclStatement>(Source{}, guard_var));
    }

    const Instruction* branch = LastInstruction(*block_info.spirv_block);
    // In-operand 0 of OpBranchConditional is the condition; the two targets are taken from
    // block_info, where they are already classified.
    const auto condition = ValueForId(branch ? InWord(*branch, 0) : 0);
    if (!condition.expr) {
        return false;
    }
    auto* if_builder = AppendStatementBuilder<IfStatementBuilder>(condition.expr);

    // With a premerge head, both clauses stop there and not at the construct's end. For blocks
    // ordered then=10, else=20, premerge=30, end=40, the then clause ends at 20, the else clause
    // at 30, and blocks from 30 up to 40 go in a frame of their own. Without an else head the then
    // clause runs to 30.
    const uint32_t intended_merge =
        block_info.premerge_head ? block_info.premerge_head : construct->end_id;
    const uint32_t then_end = block_info.else_head ? block_info.else_head : intended_merge;
    const uint32_t else_end = intended_merge;

    auto is_break = [](CfgEdgeKind kind) {
        return kind == CfgEdgeKind::kSwitchBreak || kind == CfgEdgeKind::kLoopBreak;
    };
    const bool true_is_break = is_break(block_info.true_edge_kind);
    const bool false_is_break = is_break(block_info.false_edge_kind);
    const bool true_is_continue = block_info.true_edge_kind == CfgEdgeKind::kLoopContinue;
    const bool false_is_continue = block_info.false_edge_kind == CfgEdgeKind::kLoopContinue;

    // The else clause is not reached from the then clause, which is emitted first.
    const uint32_t else_begin_pos =
        block_info.else_head != 0 ? PosOf(block_info.else_head) : kInvalidBlockPos;
    auto push_else = [&]() {
        // An empty statement list leaves else_stmt unset, so an if without false-side statements
        // gets no else clause. This frame can therefore be pushed without first checking that an
        // else block exists.
        PushStatementFrame(construct, else_end, [this, if_builder](const StatementList& stmts) {
            if (!stmts.IsEmpty()) {
                if_builder->else_stmt =
                    builder_.create<ast::BlockStatement>(Source{}, stmts, utils::Empty);
            }
        });
        statements_stack_.Back().SetKillRole(KillRole::kElseClause, else_begin_pos);
        // A false edge that breaks or continues needs its statement in the else clause, so it is
        // appended now, while the else frame is on top.
        if (false_is_break) {
            AppendStatement(builder_.create<ast::BreakStatement>(Source{}));
        }
        if (false_is_continue) {
            AppendStatement(builder_.create<ast::ContinueStatement>(Source{}));
        }
    };

    // Applies when the shared end of the clauses comes before the else head in block order. Only
    // the else frame is pushed, and the function returns before the premerge and then frames.
    if (!true_is_break && !true_is_continue && PosOf(else_end) < PosOf(then_end)) {
        push_else();
        return parser_.success();
    }
    // Pushed beneath the clause frames, this one surfaces once they are popped at the premerge
    // head and holds the blocks from there to the construct's end. With a guard variable, those
    // blocks are skipped after an if-break has cleared it.
    if (block_info.premerge_head != 0) {
        if (!guard_name.empty()) {
            PushGuard(guard_name, construct->end_id);
        } else {
            PushTrueGuard(construct->end_id);
        }
    }
    push_else();
    // Nests the else statements in `else { if (guard) { ... } }`. This inner frame gets the same
    // role and start position as the else frame, so that a kill in the then clause skips both of
    // them.
    if (block_info.then_head != 0 && block_info.else_head != 0 && !guard_name.empty()) {
        PushGuard(guard_name, else_end);
        statements_stack_.Back().SetKillRole(KillRole::kElseClause, else_begin_pos);
    }
    PushStatementFrame(construct, then_end, [this, if_builder](const StatementList& stmts) {
        if_builder->body = builder_.create<ast::BlockStatement>(Source{}, stmts, utils::Empty);
    });
    // A breaking or continuing true edge puts its statement straight in the then frame, which is
    // on top here.
    if (true_is_break) {
        AppendStatement(builder_.create<ast::BreakStatement>(Source{}));
    }
    if (true_is_continue) {
        AppendStatement(builder_.create<ast::ContinueStatement>(Source{}));
    }
    return parser_.success();
}

// Appends a switch and pushes one frame for the whole construct, then one per clause from last to
// first, so that the first clause in block order ends up on top. The outer frame has no finalizer
// because the clauses write their results into the switch builder themselves.
bool FunctionEmitter::EmitSwitchStart(const BlockInfo& block_info) {
    const Construct* construct = block_info.construct;
    VESK_ASSERT(Reader, construct->kind == Construct::kSwitchSelection);
    VESK_ASSERT(Reader, construct->begin_id == block_info.id);

    const Instruction* branch = LastInstruction(*block_info.spirv_block);
    if (branch == nullptr) {
        return false;
    }
    const auto selector = ValueForId(InWord(*branch, 0));
    if (!selector.type || !selector.expr) {
        return false;
    }
    auto* switch_builder = AppendStatementBuilder<SwitchStatementBuilder>(selector.expr);
    PushStatementFrame(construct, construct->end_id, nullptr);
    statements_stack_.Back().SetKillRole(KillRole::kSwitch, 0);

    const uint32_t default_id = InWord(*branch, 1);
    const BlockInfo* default_info = GetBlockInfo(default_id);
    utils::Vector<const BlockInfo*, 4> clause_heads;
    if (default_info != nullptr) {
        clause_heads.Push(default_info);
    }
    // OpSwitch in-operands are the selector, the default target, then pairs of literal and target.
    // The loop starts at 2 and reads i + 1, the target; the literals themselves come from
    // case_literals of the target block.
    for (uint32_t i = 2; i + 1 < branch->NumInOperands(); i += 2) {
        if (const BlockInfo* target = GetBlockInfo(InWord(*branch, i + 1))) {
            clause_heads.Push(target);
        }
    }
    // Sorting puts equal block infos side by side, which std::unique needs. If cases 1 and 2 both
    // target block 30, its info is pushed twice and survives once, giving a single clause with two
    // selectors. The order also fixes where each clause ends: at the head of the next.
    std::stable_sort(
        clause_heads.begin(), clause_heads.end(),
        [](const BlockInfo* a, const BlockInfo* b) { return a->order_pos < b->order_pos; });
    auto* new_end = std::unique(clause_heads.begin(), clause_heads.end());
    clause_heads.Resize(static_cast<size_t>(new_end - clause_heads.begin()));
    VESK_ASSERT(Reader, !clause_heads.IsEmpty());

    // A selector held in a variable (a phi's, or a hoisted value's) comes as a reference.
    const Type* selector_type = selector.type->UnwrapReference()->UnwrapAliasAndPointer();
    const bool unsigned_selector = selector_type && selector_type->IsUnsignedScalarOrVector();
    // i is one past the clause being built. With heads {A, B, C}, C is pushed first and A last.
    for (size_t i = clause_heads.Length(); i > 0; i--) {
        const BlockInfo* head = clause_heads[i - 1];
        utils::Vector<const ast::CaseSelector*, 4> selectors;
        if (head->case_literals.has_value()) {
            std::vector<uint64_t> values(head->case_literals->begin(), head->case_literals->end());
            // Sorted as unsigned 64-bit values, which gives the selectors of a clause a fixed
            // order whatever order the case literals are held in.
            std::sort(values.begin(), values.end());
            for (uint64_t value : values) {
                // Keeps the low 32 bits and reinterprets them for signed selectors: 4294967295
                // becomes `4294967295u` for an unsigned selector and `-1i` for a signed one.
                const uint32_t low = static_cast<uint32_t>(value);
                const int32_t signed_value = static_cast<int32_t>(low);
                const ast::Expression* literal = nullptr;
                if (unsigned_selector) {
                    literal = builder_.create<ast::IntLiteralExpression>(
                        Source{}, int64_t{low}, ast::IntLiteralExpression::Suffix::kU);
                } else if (signed_value == std::numeric_limits<int32_t>::min()) {
                    // No literal with the i suffix spells this value: convert the abstract one.
                    literal = builder_.Call(Source{}, builder_.Ident(Source{}, "i32"),
                                            utils::Vector<const ast::Expression*, 1>{
                                                builder_.create<ast::IntLiteralExpression>(
                                                    Source{}, int64_t{signed_value},
                                                    ast::IntLiteralExpression::Suffix::kNone)});
                } else {
                    literal = builder_.create<ast::IntLiteralExpression>(
                        Source{}, int64_t{signed_value}, ast::IntLiteralExpression::Suffix::kI);
                }
                selectors.Push(builder_.create<ast::CaseSelector>(Source{}, literal));
            }
            // The default selector joins the clause of its block; also when that block is the
            // merge block and a case targets it too, so that the switch keeps its default.
            if (head->id == default_id && (construct->ContainsPos(head->order_pos) ||
                                           head->order_pos == construct->end_pos)) {
                selectors.Push(builder_.create<ast::CaseSelector>(Source{}, nullptr));
            }
        } else {
            // A head without case literals got into the list only as the default target, so a null
            // expression, the default selector, is all it needs.
            selectors.Push(builder_.create<ast::CaseSelector>(Source{}, nullptr));
        }
        VESK_ASSERT(Reader, !selectors.IsEmpty());

        // clause_heads[i] is the next head because i is already one ahead of the current index;
        // the last clause ends with the construct. A head that is the merge block itself has the
        // same start and end, so its frame is popped as soon as that block is reached and its body
        // stays empty.
        const uint32_t clause_end =
            i < clause_heads.Length() ? clause_heads[i]->id : construct->end_id;
        // Reserves the clause's place now, as the case node can be built only when its statements
        // are known. The finalizer captures an index and not an element address, since later
        // pushes may move the vector's storage. Slots run opposite to block order, which does not
        // alter the meaning, as WGSL clauses do not fall through.
        const size_t slot = switch_builder->cases.Length();
        switch_builder->cases.Push(nullptr);
        PushStatementFrame(construct, clause_end,
                           [this, switch_builder, slot, selectors](const StatementList& stmts) {
                               auto* body = builder_.create<ast::BlockStatement>(Source{}, stmts,
                                                                                 utils::Empty);
                               switch_builder->cases[slot] =
                                   builder_.create<ast::CaseStatement>(Source{}, selectors, body);
                           });
        statements_stack_.Back().SetKillRole(KillRole::kCaseClause, head->order_pos);
    }
    return parser_.success();
}

// Turns the block's last instruction into statements. EmitBlock skips this call when the block
// opens an if or a switch, because the branch has then been consumed as the header of that
// statement.
bool FunctionEmitter::EmitTerminator(const BlockInfo& block_info) {
    const Instruction* terminator = LastInstruction(*block_info.spirv_block);
    if (terminator == nullptr) {
        return parser_.success();
    }
    switch (terminator->opcode()) {
        case spv::Op::OpReturn:
            AppendStatement(builder_.create<ast::ReturnStatement>(Source{}));
            return true;
        case spv::Op::OpReturnValue: {
            const auto value = ValueForId(InWord(*terminator, 0));
            if (!value.type || !value.expr) {
                return false;
            }
            AppendStatement(builder_.create<ast::ReturnStatement>(Source{}, value.expr));
            return true;
        }
        case spv::Op::OpKill:
            return EmitKill();
        case spv::Op::OpUnreachable: {
            // Control never gets here, but WGSL still demands a return value on a path that can
            // reach the end of a function with a result, so a zero value is returned. The null
            // result is reported after the append, as failure.
            const ast::Statement* ret = MakeZeroReturn();
            AppendStatement(ret);
            return ret != nullptr;
        }
        case spv::Op::OpBranch: {
            const BlockInfo* dest = GetBlockInfo(InWord(*terminator, 0));
            if (dest != nullptr) {
                // An unconditional branch has no other edge whose statements would need guarding,
                // so no flow guard name is requested.
                AppendStatement(MakeBranchStatement(block_info, *dest, nullptr));
            }
            return parser_.success();
        }
        case spv::Op::OpBranchConditional:
            return EmitConditionalBranch(block_info, *terminator);
        case spv::Op::OpSwitch:
            return Fail() << "invalid structured control flow: found an OpSwitch that is not "
                             "preceded by an OpSelectionMerge: "
                          << terminator->PrettyPrint();
        default:
            // Every other terminator fails here rather than being dropped silently.
            return Fail() << "unhandled instruction with opcode "
                          << SpirvEnumName(SpirvEnum::kOpcode,
                                           static_cast<uint32_t>(terminator->opcode()))
                          << ": " << terminator->PrettyPrint();
    }
}

// Builds `return;` for a void function and `return` with the zero value of the result type
// otherwise. It serves paths on which the result does not matter, after a kill or at
// OpUnreachable. Null means that no zero value could be made, and callers must treat that as
// failure.
const ast::Statement* FunctionEmitter::MakeZeroReturn() {
    const auto* result_type = type_mgr_->GetType(function_.type_id());
    if (result_type == nullptr || result_type->AsVoid() != nullptr) {
        return builder_.create<ast::ReturnStatement>(Source{});
    }
    const ast::Expression* zero = parser_.MakeNullValue(parser_.ConvertType(function_.type_id()));
    if (zero == nullptr) {
        return nullptr;
    }
    return builder_.create<ast::ReturnStatement>(Source{}, zero);
}

// The flag is written before the discard and the return, since statements placed after the return
// would not run. An entry point skips the write here because its own return already ends the
// invocation.
bool FunctionEmitter::EmitKill() {
    // WGSL's `discard` lets the invocation go on as a helper, whose writes have no effect;
    // SPIR-V's OpKill ends it. The function returns at once, so that nothing after the kill runs
    // (a loop that only the live invocations leave among it), and the kill flag tells the
    // callers of a function that is not an entry point to return at once as well. (The
    // validator keeps OpKill out of continue constructs, where no return is allowed.)
    if (ep_info_ == nullptr) {
        AppendStatement(builder_.create<ast::AssignmentStatement>(
            Source{}, KillFlag(), builder_.create<ast::BoolLiteralExpression>(Source{}, true)));
    }
    AppendStatement(builder_.create<ast::DiscardStatement>(Source{}));
    return EndKilledInvocation(true);
}

// Gives the flag as something to read or assign. An entry point uses the name directly, while
// another function receives a pointer to it and so has to write `*flag`. Either way the use is
// recorded in kill_flag_used_.
const ast::Expression* FunctionEmitter::KillFlag() {
    kill_flag_used_ = true;
    const ast::Expression* flag = builder_.Expr(parser_.KillFlagName());
    if (ep_info_ != nullptr) {
        return flag;
    }
    return builder_.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kIndirection, flag);
}

// Gives the flag as a pointer to pass to a callee, the counterpart of KillFlag: an entry point
// takes the address, `&flag`, and another function hands on the pointer it was given.
const ast::Expression* FunctionEmitter::KillFlagArgument() {
    kill_flag_used_ = true;
    const ast::Expression* flag = builder_.Expr(parser_.KillFlagName());
    if (ep_info_ == nullptr) {
        return flag;  // the function's own kill parameter
    }
    return builder_.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kAddressOf, flag);
}

// Finds how a killed invocation can leave the frame at the given index. With frames {function,
// loop body, then clause} it is a return. With {function, continuing, loop body} a return is
// barred, but a break leaves the inner loop. With {function, continuing, case clause} a break
// would leave only the switch, so the remaining statements are guarded.
FunctionEmitter::KillExit FunctionEmitter::KillExitAt(size_t index) const {
    // WGSL allows no return in a continuing block, nor a break out of one.
    bool in_continuing = false;
    for (size_t i = 0; i <= index; i++) {
        in_continuing |= statements_stack_[i].GetKillRole() == KillRole::kContinuing;
    }
    if (!in_continuing) {
        return KillExit::kReturn;
    }
    // The test decrements before the body runs, so i goes from index down to 0 without the
    // unsigned counter wrapping. The nearest loop body, continuing block or case clause decides;
    // the other roles do not change what a break would leave.
    for (size_t i = index + 1; i-- > 0;) {
        switch (statements_stack_[i].GetKillRole()) {
            case KillRole::kLoopBody:
                return KillExit::kBreak;
            case KillRole::kContinuing:
            case KillRole::kCaseClause:
                return KillExit::kGuard;
            case KillRole::kPlain:
            case KillRole::kElseClause:
            case KillRole::kSwitch:
                break;
        }
    }
    return KillExit::kGuard;
}

// Emits the exit for the current frame and marks the frames below that need one later, when
// EmitBlock comes back to them. For {function, continuing, loop body, then clause} with the kill
// in the then clause, it emits a break now, then marks the continuing frame for a guard and the
// function frame for a return, where the walk stops.
bool FunctionEmitter::EndKilledInvocation(bool killed_here) {
    const size_t top = statements_stack_.Length() - 1;
    size_t index = top;
    while (true) {
        StatementFrame& frame = statements_stack_[index];
        if (frame.GetKillRole() == KillRole::kSwitch) {
            // Only its cases gather statements: the switch is left in the frame holding it.
            index--;
            continue;
        }
        if (frame.GetKillRole() == KillRole::kContinuing) {
            // Makes the continuing block end in a `break if` on the kill flag. The value starts as
            // false, meaning no separate exit condition is stored; emplace leaves an existing
            // entry untouched, so a second kill in the same block does not reset a true.
            killed_continuings_.emplace(frame.GetConstruct(), false);
        }
        const KillExit exit = KillExitAt(index);
        // The top frame is not marked because its exit is emitted at the end of this function;
        // marking it would make EmitBlock emit another.
        if (index != top) {
            frame.SetKillExitPending(true);
        }
        // A return leaves the frames below as well, so none of them needs a mark of its own.
        if (exit == KillExit::kReturn || index == 0) {
            break;
        }
        if (exit == KillExit::kBreak) {
            // What follows is after the loop, in the frame that holds the loop statement.
            while (statements_stack_[index].GetKillRole() != KillRole::kLoopBody) {
                index--;
            }
        }
        // The next frame down whose later statements may run; a clause not begun yet is
        // never reached from here.
        index--;
        // Clause frames wait on the stack before their blocks are reached. For a kill at position
        // 4 in a then clause, an else frame starting at 6 is passed over, as control cannot get
        // from one clause into the other. Had the kill been at position 7, inside that else
        // clause, the frame would count.
        while (index > 0 &&
               (statements_stack_[index].GetKillRole() == KillRole::kElseClause ||
                statements_stack_[index].GetKillRole() == KillRole::kCaseClause) &&
               statements_stack_[index].GetClauseBeginPos() > emitting_pos_) {
            index--;
        }
    }
    return EmitKillExit(killed_here);
}

// Writes the exit for the top frame. With killed_here the kill is certain at this point, so the
// exit is unconditional; otherwise it is wrapped in a test of the flag, because the kill lies in
// an earlier statement that may not have run it.
bool FunctionEmitter::EmitKillExit(bool killed_here) {
    const ast::Statement* leave = nullptr;
    switch (KillExitAt(statements_stack_.Length() - 1)) {
        case KillExit::kReturn:
            leave = MakeZeroReturn();
            if (leave == nullptr) {
                return false;
            }
            break;
        case KillExit::kBreak:
            leave = builder_.create<ast::BreakStatement>(Source{});
            break;
        case KillExit::kGuard:
            if (killed_here) {
                // Nothing that follows runs: its statements are left out.
                PushStatementFrame(statements_stack_.Back().GetConstruct(),
                                   statements_stack_.Back().GetEndId(), nullptr);
                return true;
            }
            // The rest of the current frame goes inside `if (!flag) { ... }`, up to the same end
            // block. If nothing follows, the guard is marked to be left out.
            PushConditionGuard(
                builder_.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kNot, KillFlag()),
                statements_stack_.Back().GetEndId())
                ->omit_when_empty = true;
            return true;
    }
    if (killed_here) {
        AppendStatement(leave);
    } else {
        AppendStatement(builder_.create<ast::IfStatement>(
            Source{}, KillFlag(),
            builder_.create<ast::BlockStatement>(
                Source{}, utils::Vector<const ast::Statement*, 1>{leave}, utils::Empty),
            nullptr, utils::Empty));
    }
    return true;
}

// Handles a conditional branch that does not head an if construct: typically one with a break,
// continue or if-break on one side. Each edge becomes a statement or nothing, and the two are
// joined in one if.
bool FunctionEmitter::EmitConditionalBranch(const BlockInfo& block_info,
                                            const spvtools::opt::Instruction& branch) {
    const uint32_t true_id = InWord(branch, 1);
    const uint32_t false_id = InWord(branch, 2);
    const BlockInfo* true_info = GetBlockInfo(true_id);
    const BlockInfo* false_info = GetBlockInfo(false_id);
    if (true_info == nullptr || false_info == nullptr) {
        return false;
    }
    // With equal targets the condition does not matter, so it is not looked up and the branch is
    // treated as unconditional.
    if (true_id == false_id) {
        AppendStatement(MakeBranchStatement(block_info, *true_info, nullptr));
        return parser_.success();
    }
    auto kind_of = [&](uint32_t dest) {
        auto found = block_info.edge_kind.find(dest);
        // Edges without a recorded kind count as plain forward edges, for which no statement is
        // needed.
        return found == block_info.edge_kind.end() ? CfgEdgeKind::kForward : found->second;
    };
    const CfgEdgeKind true_kind = kind_of(true_id);
    const CfgEdgeKind false_kind = kind_of(false_id);
    // A condition taken into a `let` before the block's phi writes is read from there.
    TypedExpression condition;
    if (const Symbol* bound = bound_conditions_.Find(block_info.id)) {
        condition.expr = builder_.Expr(*bound);
    } else {
        condition = ValueForId(InWord(branch, 0));
    }
    if (!condition.expr) {
        return false;
    }
    if (true_kind == CfgEdgeKind::kCaseFallThrough || false_kind == CfgEdgeKind::kCaseFallThrough) {
        return Fail() << "Fallthrough not supported in WGSL";
    }

    // A break out of a continuing block is a `break if`.
    if ((true_kind == CfgEdgeKind::kLoopBreak || false_kind == CfgEdgeKind::kLoopBreak) &&
        block_info.construct != nullptr && block_info.construct->kind == Construct::kContinue) {
        // The continue target begins the continue construct; it may also head a selection of
        // the continuing block, whose construct is then the one it holds.
        const BlockInfo* target = GetBlockInfo(block_info.construct->begin_id);
        // A loop that is all continue construct was opened as a normal loop by EmitBlock, so its
        // exit is an ordinary break and takes the general path below.
        if (target != nullptr && !target->continue_is_whole_loop) {
            if (true_kind == CfgEdgeKind::kLoopBreak && false_kind == CfgEdgeKind::kLoopBreak) {
                return Fail() << "Both branches of if inside continuing break.";
            }
            const ast::Expression* leave = condition.expr;
            // `break if` leaves when its condition holds. If the exit is on the false edge, the
            // condition is negated: a branch on c with the break on false gives `break if !c`.
            if (true_kind != CfgEdgeKind::kLoopBreak) {
                leave = builder_.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kNot,
                                                                condition.expr);
            }
            // The key is the continue construct, the same pointer that EndKilledInvocation takes
            // from the frame, and EmitContinuingStart reads the entry when that frame closes.
            auto killed = killed_continuings_.find(block_info.construct);
            if (killed == killed_continuings_.end()) {
                AppendStatement(builder_.create<ast::BreakIfStatement>(Source{}, leave));
                return true;
            }
            // Here the block is skipped once killed: its exit condition is kept for the
            // `break if` that ends the continuing block.
            if (loop_exit_name_.empty()) {
                loop_exit_name_ = namer_.MakeDerivedName("leave_loop");
            }
            // Tells the finalizer in EmitContinuingStart to add this variable to its closing
            // `break if`. Without it the loop would leave only on a kill and ignore its own exit
            // condition.
            killed->second = true;
            AppendStatement(builder_.create<ast::AssignmentStatement>(
                Source{}, builder_.Expr(loop_exit_name_), leave));
            return true;
        }
    }

    std::string flow_guard;
    // Both calls share flow_guard: an if-break on either edge fills in the name of the guard
    // variable that its statement clears.
    const ast::Statement* true_stmt = MakeBranchStatement(block_info, *true_info, &flow_guard);
    const ast::Statement* false_stmt = MakeBranchStatement(block_info, *false_info, &flow_guard);
    // A null statement alone does not mean failure, as it also stands for an edge that needs no
    // statement, so the parser state is checked.
    if (!parser_.success()) {
        return false;
    }
    AppendStatement(MakeBranchIf(condition.expr, true_stmt, false_stmt));
    if (!flow_guard.empty()) {
        // After `if (c) { guard = false; }` control still runs on in this frame, so the rest of
        // the frame is placed under the guard. An invocation that took the if-break then skips it
        // and arrives at the merge block.
        PushGuard(flow_guard, statements_stack_.Back().GetEndId());
    }
    return true;
}

// Translates one control-flow edge into the statement that takes it. Null means that normal flow
// already gets there, or that the edge failed and Fail was called. For an if-break through a guard
// variable, the variable's name is also returned through flow_guard_name when that is not null.
const ast::Statement* FunctionEmitter::MakeBranchStatement(const BlockInfo& src_info,
                                                           const BlockInfo& dest_info,
                                                           std::string* flow_guard_name) {
    auto found = src_info.edge_kind.find(dest_info.id);
    const CfgEdgeKind kind =
        found == src_info.edge_kind.end() ? CfgEdgeKind::kForward : found->second;
    switch (kind) {
        case CfgEdgeKind::kBack:
        case CfgEdgeKind::kForward:
            return nullptr;
        case CfgEdgeKind::kSwitchBreak: {
            const uint32_t header = dest_info.merge_header_id;
            VESK_ASSERT(Reader, header != 0);
            const BlockInfo* header_info = GetBlockInfo(header);
            const Construct* exiting_construct = header_info ? header_info->construct : nullptr;
            if (exiting_construct == nullptr) {
                return nullptr;
            }
            VESK_ASSERT(Reader, exiting_construct->kind == Construct::kSwitchSelection);
            // Breaks are left out where the clause would end anyway. With the source at position 5
            // and the merge block at 6, leaving the clause already leads to the merge. The same
            // goes when position 6 heads another clause of this switch, since WGSL does not fall
            // through.
            const uint32_t next_pos = src_info.order_pos + 1;
            if (next_pos == dest_info.order_pos) {
                return nullptr;  // The merge block follows directly.
            }
            if (exiting_construct->ContainsPos(next_pos) && next_pos < block_order_.size()) {
                const BlockInfo* next = GetBlockInfo(block_order_[next_pos]);
                if (next != nullptr && (next->case_of_switch == exiting_construct ||
                                        next->default_of_switch == exiting_construct)) {
                    return nullptr;  // The next clause starts here: the clause ends anyway.
                }
            }
            return builder_.create<ast::BreakStatement>(Source{});
        }
        case CfgEdgeKind::kLoopBreak:
            return builder_.create<ast::BreakStatement>(Source{});
        case CfgEdgeKind::kLoopContinue:
            // When the continue target is the next block in order, the loop body ends right here
            // and flow enters the continuing block without a statement.
            if (dest_info.order_pos == src_info.order_pos + 1) {
                return nullptr;
            }
            return builder_.create<ast::ContinueStatement>(Source{});
        case CfgEdgeKind::kIfBreak: {
            const BlockInfo* header = GetBlockInfo(dest_info.merge_header_id);
            // Without a guard variable on the header, no assignment is needed for this edge.
            if (header == nullptr || header->guard_var_name.empty()) {
                return nullptr;
            }
            if (flow_guard_name != nullptr) {
                *flow_guard_name = header->guard_var_name;
            }
            // WGSL has no break out of an if, so the edge clears the guard, and the guarded
            // statements up to the merge are skipped.
            return builder_.create<ast::AssignmentStatement>(
                Source{}, builder_.Expr(header->guard_var_name),
                builder_.create<ast::BoolLiteralExpression>(Source{}, false));
        }
        case CfgEdgeKind::kCaseFallThrough:
            Fail() << "Fallthrough not supported in WGSL";
            return nullptr;
    }
    return nullptr;
}

// Joins the statements of both edges under one condition. Two nulls give null and no if at all.
// With only an else statement the then block stays empty, as in `if (c) { } else { break; }`, so
// the condition need not be negated.
const ast::Statement* FunctionEmitter::MakeBranchIf(const ast::Expression* condition,
                                                    const ast::Statement* then_stmt,
                                                    const ast::Statement* else_stmt) {
    if (then_stmt == nullptr && else_stmt == nullptr) {
        return nullptr;
    }
    utils::Vector<const ast::Statement*, 1> then_list;
    if (then_stmt != nullptr) {
        then_list.Push(then_stmt);
    }
    auto* then_block = builder_.create<ast::BlockStatement>(Source{}, then_list, utils::Empty);
    const ast::BlockStatement* else_block = nullptr;
    if (else_stmt != nullptr) {
        else_block = builder_.create<ast::BlockStatement>(
            builder_.GetSource(), utils::Vector<const ast::Statement*, 1>{else_stmt}, utils::Empty);
    }
    return builder_.create<ast::IfStatement>(Source{}, condition, then_block, else_block,
                                             utils::Empty);
}

}  // namespace vesk::reader::spirv
