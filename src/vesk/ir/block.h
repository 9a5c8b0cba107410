// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_BLOCK_H_
#define SRC_VESK_IR_BLOCK_H_

#include "vesk/ir/branch.h"
#include "vesk/ir/flow_node.h"

namespace vesk::ir {

class Instruction;

/// Block is a straight-line list of instructions with one outgoing branch.
class Block final : public utils::Castable<Block, FlowNode> {
  public:
    Block();
    ~Block() override;

    /// @returns true while the block's branch has no target
    bool IsUnbranched() const override { return branch.target == nullptr; }

    /// The block's one outgoing edge
    Branch branch;
    /// The instructions, in execution order
    utils::Vector<const Instruction*, 16> instructions;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_BLOCK_H_
