// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_IF_H_
#define SRC_VESK_IR_IF_H_

#include "vesk/ir/branch.h"
#include "vesk/ir/flow_node.h"

namespace vesk::ir {

/// If chooses between two arms by a condition; both continue at the merge block.
class If final : public utils::Castable<If, FlowNode> {
  public:
    If();
    ~If() override;

    /// Taken when the condition holds
    Branch true_;
    /// Taken when the condition does not hold
    Branch false_;
    /// Where control continues after both arms
    Branch merge;
    /// The condition, or null until set
    Value* condition = nullptr;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_IF_H_
