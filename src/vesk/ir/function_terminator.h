// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_FUNCTION_TERMINATOR_H_
#define SRC_VESK_IR_FUNCTION_TERMINATOR_H_

#include "vesk/ir/flow_node.h"

namespace vesk::ir {

/// FunctionTerminator is the single exit node of a function.
class FunctionTerminator final : public utils::Castable<FunctionTerminator, FlowNode> {
  public:
    FunctionTerminator();
    ~FunctionTerminator() override;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_FUNCTION_TERMINATOR_H_
