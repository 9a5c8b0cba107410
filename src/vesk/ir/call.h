// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_CALL_H_
#define SRC_VESK_IR_CALL_H_

#include "vesk/ir/instruction.h"
#include "vesk/utils/vector.h"

namespace vesk::ir {

/// Call is the base of the instructions that take a list of arguments.
class Call : public utils::Castable<Call, Instruction> {
  public:
    ~Call() override;

    /// @returns the result type
    const type::Type* Type() const override { return result_type; }

    /// The type of the result
    const type::Type* result_type = nullptr;
    /// The arguments, in order
    utils::Vector<Value*, 1> args;

  protected:
    /// Constructor. Records the call in the usages of each argument, in order.
    /// @param result_type the type of the result
    /// @param args the arguments
    Call(const type::Type* result_type, utils::VectorRef<Value*> args);
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_CALL_H_
