// Copyright 2026 The vesk Authors
//
// The control-flow analysis of the function emitter: block registration, merge declarations,
// the structured block order, constructs, switch cases, edge kinds and if-clause heads.

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

using BasicBlock = spvtools::opt::BasicBlock;
using Instruction = spvtools::opt::Instruction;

// @returns the in-operand `index` of `inst` as one word, or 0 when it has no such operand
uint32_t InWord(const Instruction& inst, uint32_t index) {
    // Zero is never a valid SPIR-V id, so callers can read a result of 0 as no label. Just the
    // first word is returned, which is the whole operand for an id but the low half of a 64-bit
    // literal.
    if (index >= inst.NumInOperands()) {
        return 0;
    }
    const auto& operand = inst.GetInOperand(index);
    return operand.words.empty() ? 0 : operand.words[0];
}

// @returns the block's terminator, or null when its last instruction does not end a block
const Instruction* TerminatorOf(const BasicBlock& block) {
    if (block.cbegin() == block.cend()) {
        return nullptr;
    }
    // The end iterator lies past the last instruction, so it is stepped back once before use. That
    // step is valid because the empty block has already been handled.
    const Instruction* last = &*(--block.cend());
    return last->IsBlockTerminator() ? last : nullptr;
}

// @returns the OpSelectionMerge or OpLoopMerge just before the block's terminator, or null
const Instruction* MergeInstOf(const BasicBlock& block) {
    if (block.cbegin() == block.cend()) {
        return nullptr;
    }
    auto it = --block.cend();
    // A block holding a single instruction has no place for a merge instruction before its
    // terminator, and stepping back again would leave the block.
    if (it == block.cbegin()) {
        return nullptr;
    }
    // SPIR-V requires a merge instruction to be the second-to-last instruction of its block, so
    // looking at this one place is enough.
    --it;
    const auto opcode = it->opcode();
    if (opcode == spv::Op::OpSelectionMerge || opcode == spv::Op::OpLoopMerge) {
        return &*it;
    }
    return nullptr;
}

// @returns the block's successor labels: an OpBranch's target; an OpBranchConditional's true
// target, then its false target; an OpSwitch's default target, then its case targets in operand
// order, repeats included; nothing for other terminators
std::vector<uint32_t> SuccessorsOf(const BasicBlock& block) {
    std::vector<uint32_t> result;
    const Instruction* term = TerminatorOf(block);
    if (term == nullptr) {
        return result;
    }
    switch (term->opcode()) {
        case spv::Op::OpBranch:
            result.push_back(InWord(*term, 0));
            break;
        case spv::Op::OpBranchConditional:
            // In-operand 0 is the condition, so the labels start at 1. Any branch weights after
            // the two labels are left out.
            result.push_back(InWord(*term, 1));
            result.push_back(InWord(*term, 2));
            break;
        case spv::Op::OpSwitch:
            // In-operand 0 is the selector and 1 the default label. After that come literal and
            // label pairs, with literals at 2, 4 and so on and labels at 3, 5 and so on. A switch
            // with default 10 and the pairs (1, 20) and (2, 30) gives 10, 20, 30.
            result.push_back(InWord(*term, 1));
            for (uint32_t i = 3; i < term->NumInOperands(); i += 2) {
                result.push_back(InWord(*term, i));
            }
            break;
        default:
            break;
    }
    return result;
}

// The reverse post-order walk that gives the structured block order. At each block it first
// visits the merge block, then the continue target, then the branch targets (the false target
// before the true target; the switch default first, then the case targets in operand order).
// The walk keeps its own stack, so no chain of blocks can exhaust the machine stack.
class StructuredTraverser {
  public:
    // The map holds pointers into the function and the function itself is kept by reference, so it
    // must outlive the traverser and its block list must not change during the walk.
    explicit StructuredTraverser(const spvtools::opt::Function& function) : function_(function) {
        for (const auto& block : function_) {
            id_to_block_[block.id()] = &block;
        }
    }

    // @returns the block ids in structured order
    std::vector<uint32_t> StructuredOrder() {
        // Both containers are reset so that a second call starts afresh instead of finding every
        // block already visited.
        visit_order_.Clear();
        visited_.clear();
        if (function_.begin() != function_.end()) {
            VisitBackward(function_.begin()->id());
        }
        // Blocks are recorded when they are finished, so the list is read backwards. Take header
        // 10 with merge 40, true target 20 and false target 30, both of which branch to 40. The
        // visiting order 40, 30, 20 finishes the blocks as 40, 30, 20, 10, and the reversal gives
        // 10, 20, 30, 40.
        return std::vector<uint32_t>(visit_order_.rbegin(), visit_order_.rend());
    }

  private:
    // One suspended visit on the explicit stack. The index next points at the first child not yet
    // tried, so the visit resumes where it stopped once a child is finished.
    struct Frame {
        uint32_t id;
        std::vector<uint32_t> children;
        size_t next = 0;
    };

    // Enters `id` unless it is 0 or already entered: pushes a frame listing what to visit from
    // it, in visiting order.
    void Enter(uint32_t id, std::vector<Frame>& stack) {
        if (id == 0 || visited_.count(id)) {
            return;
        }
        // The block is marked on entry and not when it is finished. A back edge to a loop header
        // still on the stack is therefore ignored, which is what makes the walk end on cyclic
        // graphs.
        visited_.insert(id);
        auto found = id_to_block_.find(id);
        if (found == id_to_block_.end()) {
            return;  // Not a block of the function: earlier checks have reported it.
        }
        const BasicBlock& block = *found->second;
        Frame frame{id, {}, 0};
        if (const Instruction* merge = MergeInstOf(block)) {
            // The merge block goes first because what is finished first ends up last after the
            // reversal. This places the merge block behind the blocks of the construct, and for a
            // loop the continue target lands between the body and the merge block.
            frame.children.push_back(InWord(*merge, 0));
            if (merge->opcode() == spv::Op::OpLoopMerge) {
                frame.children.push_back(InWord(*merge, 1));
            }
        }
        if (const Instruction* term = TerminatorOf(block)) {
            switch (term->opcode()) {
                case spv::Op::OpBranch:
                    frame.children.push_back(InWord(*term, 0));
                    break;
                case spv::Op::OpSwitch: {
                    auto successors = SuccessorsOf(block);
                    // The default target is visited before the cases, so it tends to land behind
                    // them. With default 20, cases 30 and 40 and merge 50, where each target
                    // branches straight to 50, the order after the header is 40, 30, 20, 50.
                    frame.children.insert(frame.children.end(), successors.begin(),
                                          successors.end());
                    break;
                }
                case spv::Op::OpBranchConditional:
                    // The false target is visited before the true target so that, after the
                    // reversal, the true clause precedes the false clause unless the true target
                    // can be reached from the false one.
                    frame.children.push_back(InWord(*term, 2));
                    frame.children.push_back(InWord(*term, 1));
                    break;
                default:
                    break;
            }
        }
        stack.push_back(std::move(frame));
    }

    void VisitBackward(uint32_t root) {
        std::vector<Frame> stack;
        Enter(root, stack);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.children.size()) {
                const uint32_t child = top.children[top.next++];
                Enter(child, stack);  // may reallocate: `top` is not used after this
                continue;
            }
            // A block is recorded once all its children have been tried, which makes visit_order_
            // a post-order list.
            visit_order_.Push(top.id);
            stack.pop_back();
        }
    }

    const spvtools::opt::Function& function_;
    std::unordered_map<uint32_t, const BasicBlock*> id_to_block_;
    utils::Vector<uint32_t, 32> visit_order_;
    std::unordered_set<uint32_t> visited_;
};

}  // namespace

// Creates the BlockInfo record that the later passes look up by block id and fill in. Blocks the
// structured walk does not reach get a record too. This has to run before the terminator check,
// which treats an id without a record as not being a block of the function.
void FunctionEmitter::RegisterBlocks() {
    for (const auto& block : function_) {
        block_info_[block.id()] = std::make_unique<BlockInfo>(block);
    }
}

// Checks terminators in a first pass over all blocks and branch targets in a second, so the second
// pass can rely on each block having a terminator. An empty function passes unless an error was
// recorded before.
bool FunctionEmitter::TerminatorsAreValid() {
    if (!parser_.success()) {
        return false;
    }
    if (function_.begin() == function_.end()) {
        return parser_.success();
    }
    const uint32_t entry = function_.begin()->id();
    for (const auto& block : function_) {
        if (TerminatorOf(block) == nullptr) {
            return Fail() << "Block " << block.id() << " has no terminator";
        }
    }
    for (const auto& block : function_) {
        for (uint32_t succ : SuccessorsOf(block)) {
            // SPIR-V forbids branches to the entry block. The break stops at the first bad target
            // of this block, but the outer loop goes on, so bad targets in other blocks are
            // reported as well and the final success check yields the result.
            if (succ == entry) {
                Fail() << "Block " << block.id() << " branches to function entry block " << entry;
                break;
            }
            if (GetBlockInfo(succ) == nullptr) {
                Fail() << "Block " << block.id() << " in function " << function_.result_id()
                       << " branches to " << succ << " which is not a block in the function";
                break;
            }
        }
    }
    return parser_.success();
}

// Stores each merge declaration in both directions: the header learns its merge block and continue
// target, and those blocks learn their header. An id of 0 means there is no such link. The later
// passes use the links without checking again that the target blocks exist or have one header.
bool FunctionEmitter::RegisterMerges() {
    if (!parser_.success()) {
        return false;
    }
    if (function_.begin() == function_.end()) {
        return parser_.success();
    }
    const uint32_t entry = function_.begin()->id();
    for (const auto& block : function_) {
        const uint32_t header = block.id();
        BlockInfo* info = GetBlockInfo(header);
        if (info == nullptr) {
            return Fail() << "internal error: block " << header
                          << " missing; blocks should already have been registered";
        }
        if (const Instruction* merge_inst = MergeInstOf(block)) {
            const Instruction* term = TerminatorOf(block);
            // OpNop stands in for a missing terminator. It matches none of the accepted opcodes,
            // so such a header is rejected by the same tests.
            const auto term_op = term ? term->opcode() : spv::Op::OpNop;
            const bool is_loop = merge_inst->opcode() == spv::Op::OpLoopMerge;
            if (is_loop) {
                if (term_op != spv::Op::OpBranch && term_op != spv::Op::OpBranchConditional) {
                    return Fail() << "Loop header " << header
                                  << " does not end in an OpBranch or OpBranchConditional "
                                     "instruction";
                }
            } else if (term_op != spv::Op::OpBranchConditional && term_op != spv::Op::OpSwitch) {
                return Fail() << "Selection header " << header
                              << " does not end in an OpBranchConditional or OpSwitch "
                                 "instruction";
            }
            const uint32_t merge = InWord(*merge_inst, 0);
            BlockInfo* merge_info = GetBlockInfo(merge);
            if (merge_info == nullptr) {
                return Fail() << "Structured header block " << header
                              << " declares invalid merge block " << merge;
            }
            if (merge == header) {
                return Fail() << "Structured header block " << header
                              << " cannot be its own merge block";
            }
            // The link back to the header holds a single id, so a second header claiming the same
            // merge block would overwrite the first. Refusing it also means that one structured
            // construct is closed by one merge block of its own.
            if (merge_info->merge_header_id != 0) {
                return Fail() << "Block " << merge
                              << " declared as merge block for more than one header: "
                              << merge_info->merge_header_id << ", " << header;
            }
            merge_info->merge_header_id = header;
            info->merge_id = merge;
            if (is_loop) {
                // A loop header needs a back edge, and no block may branch to the entry block, so
                // the entry block cannot head a loop.
                if (header == entry) {
                    return Fail() << "Function entry block " << entry << " cannot be a loop header";
                }
                const uint32_t ct = InWord(*merge_inst, 1);
                BlockInfo* ct_info = GetBlockInfo(ct);
                if (ct_info == nullptr) {
                    return Fail() << "Structured header " << header
                                  << " declares invalid continue target " << ct;
                }
                // The body, the continue construct and the merge block occupy consecutive ranges
                // in the block order. Were the continue target also the merge block, the continue
                // construct would have no blocks.
                if (ct == merge) {
                    return Fail() << "Invalid structured header block " << header
                                  << ": declares block " << merge
                                  << " as both its merge block and continue target";
                }
                if (ct_info->continue_header_id != 0) {
                    return Fail() << "Block " << ct
                                  << " declared as continue target for more than one header: "
                                  << ct_info->continue_header_id << ", " << header;
                }
                ct_info->continue_header_id = header;
                info->continue_id = ct;
            }
        }
        const auto successors = SuccessorsOf(block);
        const bool has_self_edge =
            std::find(successors.begin(), successors.end(), header) != successors.end();
        // True when the loop header is its own continue target, as in block 20 declaring merge 30
        // and continue target 20. The whole loop is then treated as a continue construct, with no
        // separate loop construct. Without a loop merge continue_id is 0 and the comparison is
        // false.
        info->continue_is_whole_loop = info->continue_id == header;
        // A block branching to itself is a loop of one block, which is valid when the block is
        // declared as its own continue target.
        if (has_self_edge && !info->continue_is_whole_loop) {
            return Fail() << "Block " << header
                          << " branches to itself but is not its own continue target";
        }
    }
    return parser_.success();
}

// Gives blocks their index in the structured order, so that later passes can compare positions
// instead of searching the graph. It needs the merge and branch operands checked beforehand.
// Blocks the walk did not reach are absent from block_order_ and get no position here.
void FunctionEmitter::ComputeBlockOrder() {
    block_order_ = StructuredTraverser(function_).StructuredOrder();
    for (uint32_t i = 0; i < block_order_.size(); i++) {
        if (BlockInfo* info = GetBlockInfo(block_order_[i])) {
            info->order_pos = i;
        }
    }
}

// Checks that the positions can form ranges: the header comes before its merge block, and the
// continue target lies between the two. The constructs are later built as ranges of positions, and
// their nesting relies on this order. For example, header 1, continue target 3 and merge block 4
// are accepted.
bool FunctionEmitter::CheckHeaderOrder() {
    for (uint32_t block_id : block_order_) {
        const BlockInfo* info = GetBlockInfo(block_id);
        if (info == nullptr || info->merge_id == 0) {
            continue;
        }
        const uint32_t header = info->id;
        const uint32_t merge = info->merge_id;
        const uint32_t header_pos = info->order_pos;
        const uint32_t merge_pos = PosOf(merge);
        if (header_pos >= merge_pos) {
            return Fail() << "Header " << header << " does not strictly dominate its merge block "
                          << merge;
        }
        const uint32_t ct = info->continue_id;
        // A selection has no continue target, so the remaining checks do not apply to it.
        if (ct == 0) {
            continue;
        }
        const uint32_t ct_pos = PosOf(ct);
        // Equal positions are allowed, because a loop header may be its own continue target.
        if (ct_pos < header_pos) {
            // Reported, and the checks go on.
            Fail() << "Loop header " << header << " does not dominate its continue target " << ct;
        }
        if (merge_pos <= ct_pos) {
            return Fail() << "Merge block " << merge << " for loop headed at block " << header
                          << " appears at or before the loop's continue construct headed by "
                             "block "
                          << ct;
        }
    }
    return parser_.success();
}

// Creates a construct for the blocks from begin_id up to, but not including, end_id, and makes it
// the new top of the stack. The old top becomes its parent, except for loops. The caller must have
// computed the block order, because both ends are turned into positions.
const Construct* FunctionEmitter::PushConstruct(utils::Vector<const Construct*, 4>& stack,
                                                int depth,
                                                Construct::Kind kind,
                                                uint32_t begin_id,
                                                uint32_t end_id) {
    const uint32_t begin_pos = PosOf(begin_id);
    // An end id of 0 means there is no closing block, so the range runs to the end of the block
    // order. The function construct is created this way.
    const uint32_t end_pos =
        end_id == 0 ? static_cast<uint32_t>(block_order_.size()) : PosOf(end_id);
    const Construct* parent = stack.IsEmpty() ? nullptr : stack.Back();
    uint32_t scope_end_pos = end_pos;
    if (kind == Construct::kLoop) {
        // A loop construct is the sibling of its continue construct, which sits just below it
        // on the stack; its scope reaches to the end of the continue construct.
        VESK_ASSERT(Reader, parent);
        if (parent != nullptr) {
            VESK_ASSERT(Reader, parent->kind == Construct::kContinue);
            // With header at position 1, continue target at 3 and merge block at 4, the loop
            // covers positions 1 and 2 and the continue construct covers 3. The scope end of the
            // loop becomes 4, so a range starting in the body and ending in the continue construct
            // still counts as inside the loop's scope.
            scope_end_pos = parent->end_pos;
            parent = parent->parent;
        }
    }
    // The list owns the constructs through unique pointers, so the plain pointers kept on the
    // stack, in parents and in block records stay valid when the list grows. They become invalid
    // when the list is cleared.
    constructs_.Push(std::make_unique<Construct>(parent, depth, kind, begin_id, end_id, begin_pos,
                                                 end_pos, scope_end_pos));
    const Construct* result = constructs_.Back().get();
    stack.Push(result);
    return result;
}

// Walks the block order once with a stack of open constructs. At each block it first closes the
// constructs that end there, then opens those the block heads, and records the top as the
// innermost construct of the block. It needs the merge links and the positions, and it drops the
// constructs of any earlier run.
bool FunctionEmitter::LabelControlFlowConstructs() {
    VESK_ASSERT(Reader, block_order_.size() > 0);
    constructs_.Clear();
    if (block_order_.empty()) {
        return parser_.success();
    }
    utils::Vector<const Construct*, 4> stack;
    // The function construct ends at id 0, which no block has, so the loop below does not pop it.
    // It is the one construct that should be left at the end.
    PushConstruct(stack, 0, Construct::kFunction, block_order_[0], 0);

    for (uint32_t i = 0; i < block_order_.size(); i++) {
        const uint32_t block_id = block_order_[i];
        VESK_ASSERT(Reader, block_id > 0);
        BlockInfo* block_info = GetBlockInfo(block_id);
        VESK_ASSERT(Reader, block_info);
        if (block_info == nullptr) {
            return false;
        }
        if (stack.IsEmpty()) {
            return Fail() << "internal error: too many merge blocks before block " << block_id;
        }
        // A block can close several constructs at once: a continue target ends the loop and also
        // the if-selection that may share the loop's header. Closing comes before opening, so a
        // merge block that heads a construct of its own starts a sibling and not a child of the
        // one it ends.
        while (!stack.IsEmpty() && stack.Back()->end_id == block_id) {
            stack.Pop();
        }
        if (stack.IsEmpty()) {
            return Fail() << "internal error: too many merge blocks before block " << block_id;
        }
        const Construct* top = stack.Back();

        if (block_info->merge_id != 0) {
            const int depth = top->depth + 1;
            const uint32_t merge = block_info->merge_id;
            const uint32_t ct = block_info->continue_id;
            if (ct != 0) {
                // The continue construct is pushed first, beneath the loop, although its blocks
                // come later. When the walk reaches the continue target the loop is popped and the
                // continue construct is left on top, ready for its blocks. PushConstruct also
                // reads the loop's scope end from it.
                top = PushConstruct(stack, depth, Construct::kContinue, ct, merge);
                // When the header is its own continue target, the continue construct covers the
                // whole loop and no loop construct is made.
                if (ct != block_id) {
                    top = PushConstruct(stack, depth, Construct::kLoop, block_id, ct);
                    const auto successors = SuccessorsOf(*block_info->spirv_block);
                    // A loop header whose two distinct targets both lie in the loop body also acts
                    // as the head of an if-selection, one level deeper and ending at the continue
                    // target. If one target is the merge block or the continue target, the branch
                    // leaves the body and no if-selection is added.
                    if (successors.size() == 2 && successors[0] != successors[1] &&
                        top->ContainsPos(PosOf(successors[0])) &&
                        top->ContainsPos(PosOf(successors[1]))) {
                        top =
                            PushConstruct(stack, depth + 1, Construct::kIfSelection, block_id, ct);
                    }
                }
            } else {
                const Instruction* term = TerminatorOf(*block_info->spirv_block);
                // A selection header has already been checked to end in a conditional branch or a
                // switch, so what is not an if is a switch.
                const bool is_if = term && term->opcode() == spv::Op::OpBranchConditional;
                top = PushConstruct(stack, depth,
                                    is_if ? Construct::kIfSelection : Construct::kSwitchSelection,
                                    block_id, merge);
            }
            VESK_ASSERT(Reader, top);
        }
        // For a header this is the innermost construct it opened; for any other block it is the
        // construct still open around it. A loop header may thus be labelled with its
        // if-selection, and finding the loop then means climbing the parents.
        block_info->construct = top;
    }

    // If every construct met its end block, only the function construct remains. Anything more on
    // the stack means that an end block did not come up while its construct was on top.
    if (stack.Length() == 1) {
        const Construct* outer = stack.Back();
        if (outer->kind != Construct::kFunction || outer->depth != 0) {
            return Fail() << "internal error: outermost construct is not a function?!";
        }
    } else {
        return Fail() << "internal error: unbalanced structured constructs when labeling "
                         "structured constructs: ended with "
                      << (stack.Length() - 1) << " unterminated constructs";
    }
    return parser_.success();
}

// Finds the innermost construct whose scope covers both positions, with first_pos expected to be
// no later than last_pos. It starts at the construct of the first block and moves outwards until
// the scope end lies beyond last_pos. It compares against scope_end_pos and not end_pos, so a
// loop's scope takes in its continue construct.
const Construct* FunctionEmitter::EnclosingScopeOf(uint32_t first_pos, uint32_t last_pos) const {
    const Construct* c = nullptr;
    if (first_pos < block_order_.size()) {
        if (const BlockInfo* info = GetBlockInfo(block_order_[first_pos])) {
            c = info->construct;
        }
    }
    while (c != nullptr) {
        if (c->begin_pos <= last_pos && last_pos < c->scope_end_pos) {
            return c;
        }
        // The loop is a sibling of its continue construct, so following parents alone would skip
        // it. The search goes to the loop first, and from there to the parent the two share.
        const Construct* loop = LoopOfContinueConstruct(c);
        c = loop != nullptr ? loop : c->parent;
    }
    // This is reached when first_pos is outside the block order or when not even the function
    // construct extends to last_pos.
    const Construct* enclosing_construct = c;
    VESK_ASSERT(Reader, enclosing_construct != nullptr);
    return nullptr;
}

// Returns the record of the header whose merge block is the target of a break from the construct.
// Loops and switches begin at their header, while a continue construct begins at the continue
// target and has to go through its link to the header. Ifs and the function give null.
BlockInfo* FunctionEmitter::BreakableHeaderInfo(const Construct* construct) const {
    if (construct == nullptr) {
        return nullptr;
    }
    switch (construct->kind) {
        case Construct::kLoop:
        case Construct::kSwitchSelection:
            return GetBlockInfo(construct->begin_id);
        case Construct::kContinue: {
            const BlockInfo* ct_info = GetBlockInfo(construct->begin_id);
            return ct_info ? GetBlockInfo(ct_info->continue_header_id) : nullptr;
        }
        default:
            return nullptr;
    }
}

// Goes from a continue construct to the loop construct it belongs to, or returns null for other
// kinds.
const Construct* FunctionEmitter::LoopOfContinueConstruct(const Construct* construct) const {
    if (construct == nullptr || construct->kind != Construct::kContinue) {
        return nullptr;
    }
    const BlockInfo* ct_info = GetBlockInfo(construct->begin_id);
    if (ct_info == nullptr) {
        return nullptr;
    }
    const uint32_t header = ct_info->continue_header_id;
    if (header == construct->begin_id) {
        return nullptr;  // The continue construct is the whole loop.
    }
    const BlockInfo* header_info = GetBlockInfo(header);
    // The header may be labelled with the if-selection it shares with the loop, so the search
    // climbs the parents until it meets the loop.
    for (const Construct* c = header_info ? header_info->construct : nullptr; c != nullptr;
         c = c->parent) {
        if (c->kind == Construct::kLoop) {
            return c;
        }
    }
    return nullptr;
}

// Marks the blocks that start the cases and the default of each switch, and collects the case
// values per target. It needs the constructs and positions. The edge classification afterwards
// uses these marks to recognise a branch from one case into another.
bool FunctionEmitter::FindSwitchCaseHeads() {
    if (!parser_.success()) {
        return false;
    }
    for (const auto& owned : constructs_) {
        const Construct* construct = owned.get();
        if (construct->kind != Construct::kSwitchSelection) {
            continue;
        }
        const uint32_t header = construct->begin_id;
        const BlockInfo* header_info = GetBlockInfo(header);
        const Instruction* branch = header_info ? TerminatorOf(*header_info->spirv_block) : nullptr;
        if (branch == nullptr || branch->opcode() != spv::Op::OpSwitch) {
            VESK_ASSERT(Reader, branch != nullptr && branch->opcode() == spv::Op::OpSwitch);
            return false;
        }

        const uint32_t default_id = InWord(*branch, 1);
        BlockInfo* default_info = GetBlockInfo(default_id);
        if (default_info == nullptr) {
            VESK_ASSERT(Reader, default_info);
            return false;
        }
        // The targets must come after the header in the block order. A target at or before it
        // would make the switch itself branch backwards.
        if (construct->begin_pos >= default_info->order_pos) {
            return Fail() << "Switch branch from block " << header << " to default target block "
                          << default_id << " can't be a back-edge";
        }
        // A target at exactly the end position is the merge block and is allowed: that branch
        // leaves the switch without running a case. Only positions beyond it escape.
        if (default_info->order_pos > construct->end_pos) {
            return Fail() << "Switch branch from block " << header << " to default block "
                          << default_id << " escapes the selection construct";
        }
        if (default_info->default_of_switch != nullptr) {
            return Fail() << "Block " << default_id
                          << " is declared as the default target for two OpSwitch instructions, "
                             "at blocks "
                          << default_info->default_of_switch->begin_id << " and " << header;
        }
        // A block that merges another construct is reached through that construct, so the switch
        // may not jump to it directly. The switch's own merge block is exempt.
        if (default_info->merge_header_id != 0 && default_info->merge_header_id != header) {
            return Fail() << "Block " << default_id
                          << " is the default block for switch-selection header " << header
                          << " and also the merge block for " << default_info->merge_header_id
                          << " (violates dominance rule)";
        }
        default_info->default_of_switch = construct;
        // With the switch ending at position 4, a default target at position 4 is the merge block
        // itself, so the flag is set. A default at position 3 has a body inside the switch, and
        // the flag stays false.
        default_info->default_is_switch_merge = default_info->order_pos == construct->end_pos;

        std::unordered_set<uint64_t> case_values;
        std::unordered_map<uint32_t, utils::Vector<uint64_t, 4>> block_to_values;
        utils::Vector<uint32_t, 4> case_targets;
        for (uint32_t i = 2; i + 1 < branch->NumInOperands(); i += 2) {
            const auto& words = branch->GetInOperand(i).words;
            uint64_t value = words.empty() ? 0 : words[0];
            // A 64-bit literal is stored low word first. The words 5 and 1 give 5 + 4294967296 =
            // 4294967301. A one-word literal is widened with zero bits, so a 32-bit -1 is kept as
            // 4294967295.
            if (words.size() > 1) {
                value |= uint64_t{words[1]} << 32;
            }
            const uint32_t target = InWord(*branch, i + 1);
            if (!case_values.insert(value).second) {
                return Fail() << "Duplicate case value " << value << " in OpSwitch in block "
                              << header;
            }
            // Values sharing a target are gathered under it, while case_targets keeps the targets
            // in order of first appearance. The pairs (1, 20), (2, 30), (3, 20) give block 20 the
            // values 1 and 3, block 30 the value 2, and the targets 20, 30. Going through that
            // list instead of the hash map keeps the order of checks, and so the reported error,
            // the same on each run.
            auto inserted = block_to_values.emplace(target, utils::Vector<uint64_t, 4>{});
            if (inserted.second) {
                case_targets.Push(target);
            }
            inserted.first->second.Push(value);
        }

        for (uint32_t target : case_targets) {
            BlockInfo* target_info = GetBlockInfo(target);
            if (target_info == nullptr) {
                VESK_ASSERT(Reader, target_info);
                return false;
            }
            target_info->case_literals = block_to_values[target];
            if (construct->begin_pos >= target_info->order_pos) {
                return Fail() << "Switch branch from block " << header << " to case target block "
                              << target << " can't be a back-edge";
            }
            if (target_info->order_pos > construct->end_pos) {
                return Fail() << "Switch branch from block " << header << " to case target block "
                              << target << " escapes the selection construct";
            }
            if (target_info->merge_header_id != 0 && target_info->merge_header_id != header) {
                return Fail() << "Block " << target
                              << " is a case block for switch-selection header " << header
                              << " and also the merge block for " << target_info->merge_header_id
                              << " (violates dominance rule)";
            }
            // A block holds one link to a switch, so it can start a case of one switch only.
            // Repeated targets within this switch were already merged into one entry.
            if (target_info->case_of_switch != nullptr) {
                return Fail() << "Block " << target
                              << " is declared as the switch case target for two OpSwitch "
                                 "instructions, at blocks "
                              << target_info->case_of_switch->begin_id << " and " << header;
            }
            target_info->case_of_switch = construct;
        }
    }
    return parser_.success();
}

// Gives each distinct edge a kind and rejects edges that WGSL's structured statements cannot
// express. Tests run in a fixed order: back edge, break from the nearest loop or switch, continue,
// exit from an if, fallthrough, plain forward edge. The first match decides. It relies on the
// constructs, positions and switch marks set before.
bool FunctionEmitter::ClassifyCFGEdges() {
    if (!parser_.success()) {
        return false;
    }
    for (const uint32_t src : block_order_) {
        VESK_ASSERT(Reader, src > 0);
        BlockInfo* src_info = GetBlockInfo(src);
        VESK_ASSERT(Reader, src_info);
        if (src_info == nullptr || src_info->construct == nullptr) {
            return false;
        }
        const uint32_t src_pos = src_info->order_pos;
        const Construct* src_construct = src_info->construct;

        // The distinct successors, first occurrences kept. A switch may have thousands, so
        // the repeats are found through a set.
        std::vector<uint32_t> successors = SuccessorsOf(*src_info->spirv_block);
        if (successors.size() > 2) {
            std::unordered_set<uint32_t> seen;
            seen.reserve(successors.size());
            successors.erase(
                std::remove_if(successors.begin(), successors.end(),
                               [&](uint32_t succ) { return !seen.insert(succ).second; }),
                successors.end());
        } else if (successors.size() == 2 && successors[0] == successors[1]) {
            successors.pop_back();
        }

        // A block without successors returns from or otherwise ends the function, and WGSL does
        // not allow a return in a continuing block.
        if (successors.empty() && src_construct->enclosing_continue != nullptr) {
            return Fail() << "Invalid function exit at block " << src
                          << " from continue construct starting at "
                          << src_construct->enclosing_continue->begin_id;
        }

        // Forward edges that are no kind of exit go into the first list and exits to an if's merge
        // block into the second. Breaks and continues go into neither, as they do not by
        // themselves make the block need a merge instruction.
        std::vector<uint32_t> normal_forward_edges;
        std::vector<uint32_t> if_break_edges;
        uint32_t num_backedges = 0;

        for (const uint32_t dest : successors) {
            const BlockInfo* dest_info = GetBlockInfo(dest);
            VESK_ASSERT(Reader, dest_info);
            if (dest_info == nullptr) {
                return false;
            }
            const uint32_t dest_pos = dest_info->order_pos;

            // Equality covers a block that branches to itself.
            if (src_pos >= dest_pos) {
                src_info->edge_kind[dest] = CfgEdgeKind::kBack;
                const Construct* ec = src_construct->enclosing_continue;
                if (ec == nullptr) {
                    return Fail() << "Invalid backedge (" << src << "->" << dest << "): " << src
                                  << " is not in a continue construct";
                }
                // The end position is exclusive, so a continue construct with end_pos 4 has its
                // last block at position 3. Only that block may hold the back edge, and the edge
                // must go to the header of this same loop.
                if (ec->end_pos == src_pos + 1) {
                    const BlockInfo* ct_info = GetBlockInfo(ec->begin_id);
                    VESK_ASSERT(Reader, ct_info);
                    if (ct_info == nullptr) {
                        return false;
                    }
                    if (dest == ct_info->continue_header_id) {
                        num_backedges++;
                        continue;
                    }
                    return Fail() << "Invalid backedge (" << src << "->" << dest
                                  << "): does not branch to the corresponding loop header, "
                                     "expected "
                                  << ct_info->continue_header_id;
                }
                return Fail() << "Invalid exit (" << src << "->" << dest
                              << ") from continue construct: " << src
                              << " is not the last block in the continue construct starting "
                                 "at "
                              << ec->begin_id << " (violates post-dominance rule)";
            }

            // A forward edge.
            CfgEdgeKind kind = CfgEdgeKind::kForward;
            src_info->edge_kind[dest] = kind;
            if (const Construct* ec = src_construct->enclosing_continue) {
                // A forward edge may leave the continue construct from its last block, as when
                // that block either repeats the loop or goes to the merge block.
                if (ec->ContainsPos(src_pos) && !ec->ContainsPos(dest_pos) &&
                    src_pos + 1 != ec->end_pos) {
                    return Fail() << "Invalid exit (" << src << "->" << dest
                                  << ") from continue construct: " << src
                                  << " is not the last block in the continue construct "
                                     "starting at "
                                  << ec->begin_id << " (violates post-dominance rule)";
                }
            }

            // The innermost loop or switch is what a WGSL break leaves, so only its merge block
            // counts here. For a switch nested in a loop, an edge to the loop's merge block does
            // not qualify as a break.
            if (const BlockInfo* bh = BreakableHeaderInfo(src_construct->enclosing_breakable)) {
                if (dest == bh->merge_id) {
                    const bool is_switch = bh->construct != nullptr &&
                                           bh->construct->kind == Construct::kSwitchSelection;
                    src_info->edge_kind[dest] =
                        is_switch ? CfgEdgeKind::kSwitchBreak : CfgEdgeKind::kLoopBreak;
                    continue;
                }
            }
            // This uses the enclosing loop and not the nearest breakable construct, because a
            // continue inside a switch still refers to the loop around it.
            if (const BlockInfo* lh = BreakableHeaderInfo(src_construct->enclosing_loop)) {
                if (dest == lh->continue_id) {
                    src_info->edge_kind[dest] = CfgEdgeKind::kLoopContinue;
                    continue;
                }
            }
            // The remaining exit is to the merge block of the header that begins the source's own
            // construct. Loops and switches were handled above, so the edge counts as leaving an
            // if.
            if (const BlockInfo* header_info = GetBlockInfo(src_construct->begin_id)) {
                if (dest == header_info->merge_id) {
                    src_info->edge_kind[dest] = CfgEdgeKind::kIfBreak;
                    if_break_edges.push_back(dest);
                    continue;
                }
            }

            const Construct* switch_construct = dest_info->case_of_switch
                                                    ? dest_info->case_of_switch
                                                    : dest_info->default_of_switch;
            // The switch header reaches its case heads by ordinary selection. From any other
            // block, an edge to a case or default head runs from one case into another.
            if (switch_construct != nullptr && switch_construct->begin_id != src) {
                kind = CfgEdgeKind::kCaseFallThrough;
                src_info->edge_kind[dest] = kind;
            }
            normal_forward_edges.push_back(dest);

            // Exits that structured code can express have been taken out by now, so an edge going
            // past the end of the construct is an error. The code below only picks which block to
            // name in the message: a loop can bypass its continue target or its merge block.
            if (src_construct->end_pos < dest_pos) {
                const char* what = "merge block";
                uint32_t which = src_construct->end_id;
                if (src_construct->kind == Construct::kLoop) {
                    const BlockInfo* loop_header = GetBlockInfo(src_construct->begin_id);
                    const uint32_t merge = loop_header ? loop_header->merge_id : 0;
                    if (dest_pos < PosOf(merge)) {
                        what = "continue target";
                    } else {
                        which = merge;
                    }
                }
                return Fail() << "Branch from block " << src << " to block " << dest
                              << " is an invalid exit from construct starting at block "
                              << src_construct->begin_id << "; branch bypasses " << what << " "
                              << which;
            }
            const Construct* dest_construct = dest_info->construct;
            if (dest_construct == nullptr) {
                VESK_ASSERT(Reader, dest_construct);
                return false;
            }
            // A construct may be entered from outside only at its first block. If the target is
            // further inside, the source must already be in the same construct, otherwise the edge
            // goes around the header.
            if (dest == dest_construct->begin_id || dest_construct->ContainsPos(src_pos)) {
                if (kind == CfgEdgeKind::kCaseFallThrough) {
                    return Fail() << "Fallthrough not permitted in WGSL";
                }
            } else {
                return Fail() << "Branch from " << src << " to " << dest << " bypasses "
                              << (dest_construct->kind == Construct::kContinue ? "continue target "
                                                                               : "header ")
                              << dest_construct->begin_id << " (dominance rule violated)";
            }
        }

        if (num_backedges > 1) {
            return Fail() << "Block " << src << " has too many backedges: " << num_backedges;
        }
        // Two plain forward edges split the control flow, and only a header says where the paths
        // meet again. A conditional branch to the loop's merge block and to the next block has one
        // plain edge, so it needs no merge instruction.
        if (normal_forward_edges.size() > 1 && src_info->merge_id == 0) {
            return Fail() << "Control flow diverges at block " << src << " (to "
                          << normal_forward_edges[0] << ", " << normal_forward_edges[1]
                          << ") but it is not a structured header (it has no merge "
                             "instruction)";
        }
        // Here a block conditionally leaves an if and otherwise goes on inside it. With header 10
        // and merge block 40, block 20 branching to 40 or 30 is such a case. WGSL has no statement
        // that leaves an if early, so the header is given the name of a guard variable.
        if (src_info->merge_id == 0 && normal_forward_edges.size() + if_break_edges.size() > 1) {
            for (uint32_t if_break_dest : if_break_edges) {
                const BlockInfo* dest_info = GetBlockInfo(if_break_dest);
                BlockInfo* header_info =
                    dest_info ? GetBlockInfo(dest_info->merge_header_id) : nullptr;
                // Several blocks may leave the same if early. The test for an empty name makes
                // them share the first one, derived from a base such as guard10 for header 10.
                if (header_info != nullptr && header_info->guard_var_name.empty()) {
                    header_info->guard_var_name =
                        namer_.MakeDerivedName("guard" + std::to_string(header_info->id));
                }
            }
        }
    }
    return parser_.success();
}

// Finds where the clauses of each if-selection start and where they rejoin before the merge block,
// if they do. The edge kinds must have been set first, since both the branch kinds and the search
// for the rejoining block read them.
bool FunctionEmitter::FindIfClauseHeads() {
    if (!parser_.success()) {
        return false;
    }
    for (const auto& owned : constructs_) {
        const Construct* construct = owned.get();
        if (construct->kind != Construct::kIfSelection) {
            continue;
        }
        const uint32_t header = construct->begin_id;
        BlockInfo* header_info = GetBlockInfo(header);
        const Instruction* branch = header_info ? TerminatorOf(*header_info->spirv_block) : nullptr;
        if (branch == nullptr || branch->opcode() != spv::Op::OpBranchConditional) {
            VESK_ASSERT(Reader,
                        branch != nullptr && branch->opcode() == spv::Op::OpBranchConditional);
            return false;
        }
        const uint32_t true_head = InWord(*branch, 1);
        const uint32_t false_head = InWord(*branch, 2);
        const BlockInfo* true_info = GetBlockInfo(true_head);
        const BlockInfo* false_info = GetBlockInfo(false_head);
        if (true_info == nullptr || false_info == nullptr) {
            VESK_ASSERT(Reader, true_info && false_info);
            return false;
        }
        const uint32_t true_pos = true_info->order_pos;
        const uint32_t false_pos = false_info->order_pos;

        auto kind_of = [&](uint32_t dest) {
            auto found = header_info->edge_kind.find(dest);
            // An edge with no recorded kind is taken as a plain forward edge.
            return found == header_info->edge_kind.end() ? CfgEdgeKind::kForward : found->second;
        };
        header_info->true_edge_kind = kind_of(true_head);
        header_info->false_edge_kind = kind_of(false_head);

        const bool contains_true = construct->ContainsPos(true_pos);
        const bool contains_false = construct->ContainsPos(false_pos);
        // A target outside the construct is an exit, such as the merge block, so that side has no
        // clause and its head is left unset.
        if (contains_true) {
            header_info->then_head = true_head;
        }
        if (contains_false) {
            header_info->else_head = false_head;
        }

        if (contains_true && true_info->merge_header_id != 0 &&
            true_info->merge_header_id != header) {
            return Fail() << "Block " << true_head << " is the true branch for if-selection header "
                          << header << " and also the merge block for header block "
                          << true_info->merge_header_id << " (violates dominance rule)";
        }
        if (!contains_false) {
            continue;
        }
        if (false_info->merge_header_id != 0 && false_info->merge_header_id != header) {
            return Fail() << "Block " << false_head
                          << " is the false branch for if-selection header " << header
                          << " and also the merge block for header block "
                          << false_info->merge_header_id << " (violates dominance rule)";
        }
        // Paths can rejoin early only when both sides have a clause of their own. With one clause,
        // or with both branches going to the same block, there is no premerge head to look for.
        if (!contains_true || true_head == false_head) {
            continue;
        }
        // The last block of whichever clause comes first decides the premerge head.
        const uint32_t end_first_clause_pos = std::max(true_pos, false_pos) - 1;
        VESK_ASSERT(Reader, end_first_clause_pos < block_order_.size());
        if (end_first_clause_pos >= block_order_.size()) {
            return false;
        }
        const uint32_t end_first_clause = block_order_[end_first_clause_pos];
        const BlockInfo* end_info = GetBlockInfo(end_first_clause);
        if (end_info == nullptr) {
            return false;
        }
        uint32_t premerge_target = 0;
        uint32_t if_break_target = 0;
        // Say header 10 has clauses 20 and 30, both branching to 50, which goes on to merge block
        // 99. The order is 10, 20, 30, 50, 99, so block 20 ends the first clause, and its forward
        // edge to 50 makes 50 the premerge head. If 20 branched to 30 instead, the head of the
        // second clause would be the premerge head.
        for (const auto& [dest, kind] : end_info->edge_kind) {
            if (kind == CfgEdgeKind::kForward) {
                const BlockInfo* dest_info = GetBlockInfo(dest);
                // A forward edge to a block outside the if-selection says nothing about where its
                // clauses rejoin.
                if (dest_info == nullptr || !construct->ContainsPos(dest_info->order_pos)) {
                    continue;
                }
                if (premerge_target != 0) {
                    return Fail() << "invalid structure: then-clause headed by block " << true_head
                                  << " ending at block " << end_first_clause
                                  << " has two forward edges to within selection"
                                  << " going to " << premerge_target << " and " << dest;
                }
                premerge_target = dest;
                header_info->premerge_head = dest;
                // The merge block of a nested header should be reached through that header. As the
                // premerge head it would also be reached from the other clause, without passing
                // the header.
                if (dest_info->merge_header_id != 0) {
                    return Fail() << "Block " << dest << " is the merge block for "
                                  << dest_info->merge_header_id
                                  << " but has alternate paths reaching it, starting from"
                                  << " blocks " << true_head << " and " << false_head
                                  << " which are the true and false branches for the"
                                  << " if-selection header block " << header
                                  << " (violates dominance rule)";
                }
            } else if (kind == CfgEdgeKind::kIfBreak) {
                if_break_target = dest;
            }
        }
        // One block may not both leave the selection and go on to the premerge head.
        if (premerge_target != 0 && if_break_target != 0) {
            return Fail() << "Block " << end_first_clause << " in if-selection headed at block "
                          << header << " branches to both the merge block " << if_break_target
                          << " and also to block " << premerge_target << " later in the selection";
        }
    }
    return parser_.success();
}

}  // namespace vesk::reader::spirv
