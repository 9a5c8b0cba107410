// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_FUNCTION_H_
#define SRC_VESK_WRITER_SPIRV_FUNCTION_H_

#include <cstdint>
#include <functional>

#include "vesk/writer/spirv/instruction.h"

namespace vesk::writer::spirv {

/// A function definition of the module model. The entry label and OpFunctionEnd are not
/// stored: Iterate() makes them.
class Function {
  public:
    /// Constructor: an invalid function (its declaration has opcode 0)
    Function();
    /// Constructor
    /// @param declaration the OpFunction instruction
    /// @param label_op the id of the first block's label
    /// @param params the OpFunctionParameter instructions
    Function(Instruction declaration, Operand label_op, InstructionList params);
    /// Copy constructor
    Function(const Function&);
    /// Move constructor
    Function(Function&&) noexcept;
    ~Function();

    /// Copy assignment
    Function& operator=(const Function&);
    /// Move assignment
    Function& operator=(Function&&) noexcept;

    /// @returns true when the declaration is an OpFunction
    bool IsValid() const { return declaration_.opcode() == 54; }

    /// @returns the OpFunction instruction
    const Instruction& declaration() const { return declaration_; }
    /// @returns the id of the first block's label
    uint32_t label_id() const;

    /// Appends an instruction to the body.
    /// @param opcode the opcode
    /// @param operands the operands, taken over
    void push_inst(uint32_t opcode, OperandList operands);
    /// Appends an OpVariable to the variables that open the first block.
    /// @param operands the operands, taken over
    void push_var(OperandList operands);

    /// @returns the parameters
    const InstructionList& params() const { return params_; }
    /// @returns the variables
    const InstructionList& variables() const { return vars_; }
    /// @returns the body instructions after the variables
    const InstructionList& instructions() const { return instructions_; }

    /// Calls `callback` with the declaration, the parameters, the entry OpLabel, the variables,
    /// the instructions and an OpFunctionEnd, in this order.
    void Iterate(const std::function<void(const Instruction&)>& callback) const;

    /// @returns the number of words of the whole function
    uint32_t WordLength() const;

  private:
    Instruction declaration_;
    Operand label_op_;
    InstructionList params_;
    InstructionList vars_;
    InstructionList instructions_;
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_FUNCTION_H_
