// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_LOOP_H_
#define SRC_VESK_IR_LOOP_H_

#include "vesk/ir/branch.h"
#include "vesk/ir/flow_node.h"

namespace vesk::ir {

/// Loop repeats its body; the continuing block runs before each new iteration.
class Loop final : public utils::Castable<Loop, FlowNode> {
  public:
    Loop();
    ~Loop() override;

    /// The first block of the body
    Branch start;
    /// The continuing block
    Branch continuing;
    /// The block after the loop
    Branch merge;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_LOOP_H_
