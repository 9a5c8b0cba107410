// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_FLOW_NODE_H_
#define SRC_VESK_IR_FLOW_NODE_H_

#include "vesk/utils/castable.h"
#include "vesk/utils/vector.h"

namespace vesk::ir {

/// FlowNode is the base of the nodes of a function's flow graph.
class FlowNode : public utils::Castable<FlowNode, utils::CastableBase> {
  public:
    ~FlowNode() override;

    FlowNode(const FlowNode&) = delete;
    FlowNode& operator=(const FlowNode&) = delete;

    /// @returns true for a block whose outgoing branch is not set yet; false for every other node
    virtual bool IsUnbranched() const { return false; }

    /// The nodes that transfer control into this node: the structural parent first (if any),
    /// then every block that branched here, in the order the branches were made
    utils::Vector<FlowNode*, 2> inbound_branches;

  protected:
    FlowNode();
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_FLOW_NODE_H_
