// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_STORE_H_
#define SRC_VESK_IR_STORE_H_

#include "vesk/ir/instruction.h"

namespace vesk::ir {

/// Store writes a value through a pointer. It has no result.
class Store final : public utils::Castable<Store, Instruction> {
  public:
    /// Constructor. A null operand is an internal error; it is then left out of the usages.
    /// @param to the pointer stored through
    /// @param from the value stored
    Store(Value* to, Value* from);
    ~Store() override;

    /// The pointer stored through
    Value* to = nullptr;
    /// The value stored
    Value* from = nullptr;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_STORE_H_
