// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_INSTRUCTION_H_
#define SRC_VESK_IR_INSTRUCTION_H_

#include "vesk/ir/value.h"

namespace vesk::ir {

/// Instruction is the base of the IR instructions. An instruction is the value of its own
/// result, so later instructions name it as an operand.
class Instruction : public utils::Castable<Instruction, Value> {
  public:
    ~Instruction() override;

  protected:
    Instruction();
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_INSTRUCTION_H_
