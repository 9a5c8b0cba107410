// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_ROOT_TERMINATOR_H_
#define SRC_VESK_IR_ROOT_TERMINATOR_H_

#include "vesk/ir/flow_node.h"

namespace vesk::ir {

/// RootTerminator is the exit node of the module-scope root block.
class RootTerminator final : public utils::Castable<RootTerminator, FlowNode> {
  public:
    RootTerminator();
    ~RootTerminator() override;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_ROOT_TERMINATOR_H_
