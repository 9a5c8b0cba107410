// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_SWITCH_H_
#define SRC_VESK_IR_SWITCH_H_

#include "vesk/ir/branch.h"
#include "vesk/ir/flow_node.h"

namespace vesk::ir {

class Constant;

/// Switch branches to the case whose selector matches the condition.
class Switch final : public utils::Castable<Switch, FlowNode> {
  public:
    /// One selector of a case
    struct CaseSelector {
        /// The case value, or null for the default selector
        const Constant* val = nullptr;
    };

    /// One case
    struct Case {
        /// The selectors, in order
        utils::Vector<CaseSelector, 4> selectors;
        /// The first block of the case
        Branch start;
    };

    Switch();
    ~Switch() override;

    /// The block after the switch
    Branch merge;
    /// The cases, in source order
    utils::Vector<Case, 4> cases;
    /// The selector value, or null until set
    Value* condition = nullptr;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_SWITCH_H_
