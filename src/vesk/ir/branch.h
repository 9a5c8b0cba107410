// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_BRANCH_H_
#define SRC_VESK_IR_BRANCH_H_

#include "vesk/utils/vector.h"

namespace vesk::ir {

class FlowNode;
class Value;

/// Branch is an edge of the flow graph.
struct Branch {
    /// The node control goes to; null while not set
    FlowNode* target = nullptr;
    /// The values the edge carries into its target (the returned value, for a branch to a
    /// function's end)
    utils::Vector<Value*, 2> args;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_BRANCH_H_
