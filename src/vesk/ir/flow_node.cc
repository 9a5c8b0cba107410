// Copyright 2026 The vesk Authors

#include "vesk/ir/flow_node.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::FlowNode);

namespace vesk::ir {

FlowNode::FlowNode() = default;

FlowNode::~FlowNode() = default;

}  // namespace vesk::ir
