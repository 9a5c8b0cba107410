// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_FUNCTION_H_
#define SRC_VESK_WRITER_SPIRV_FUNCTION_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "vesk/writer/spirv/instruction.h"

namespace vesk::writer::spirv {

/// A function definition of the module model. The entry label and OpFunctionEnd are not
/// stored: Iterate() makes them. An encoded function keeps its variables and body instructions
/// as their encoded words alone, written when each is pushed, so that no instruction of a body
/// is stored, copied and encoded again (see Module::EncodeFunctionsOnPush()).
class Function {
  public:
    /// Constructor: an invalid function (its declaration has opcode 0)
    Function();
    /// Constructor
    /// @param declaration the OpFunction instruction
    /// @param label_op the id of the first block's label
    /// @param params the OpFunctionParameter instructions
    /// @param encoded true for a function that keeps its variables and body encoded
    Function(Instruction declaration,
             Operand label_op,
             InstructionList params,
             bool encoded = false);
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
    /// @returns the operand of the entry OpLabel
    const Operand& label_operand() const { return label_op_; }

    /// Appends an instruction to the body.
    /// @param opcode the opcode
    /// @param operands the operands, taken over
    void push_inst(uint32_t opcode, OperandList operands);
    /// Appends an instruction to the body; an encoded function stores no operand list for it.
    /// @param opcode the opcode
    /// @param operands the operands
    void push_inst(uint32_t opcode, std::initializer_list<Operand> operands);
    /// Appends an OpVariable to the variables that open the first block.
    /// @param operands the operands, taken over
    void push_var(OperandList operands);

    /// @returns true for a function that keeps its variables and body encoded
    bool Encoded() const { return encoded_; }
    /// @returns the parameters
    const InstructionList& params() const { return params_; }
    /// @returns the variables; empty for an encoded function
    const InstructionList& variables() const { return vars_; }
    /// @returns the body instructions after the variables; empty for an encoded function
    const InstructionList& instructions() const { return instructions_; }
    /// @returns the words of the variables of an encoded function
    const std::vector<uint32_t>& variable_words() const { return var_words_; }
    /// @returns the words of the body instructions of an encoded function
    const std::vector<uint32_t>& instruction_words() const { return instruction_words_; }
    /// @returns the message of CheckInstructionLength() for the first variable, then the first
    /// body instruction, of an encoded function that is too long; empty when all fit
    const std::string& oversized_instruction() const;
    /// @returns the number of variables
    size_t variable_count() const { return variable_count_; }
    /// @returns the opcode of the last body instruction, 0 when there is none
    uint32_t last_opcode() const { return last_opcode_; }

    /// Calls `callback` with the declaration, the parameters, the entry OpLabel, the variables,
    /// the instructions and an OpFunctionEnd, in this order. An encoded function's variables
    /// and body instructions are not among them.
    void Iterate(const std::function<void(const Instruction&)>& callback) const;

    /// @returns the number of words of the whole function
    uint32_t WordLength() const;

  private:
    /// Appends an instruction to `words`, noting the first one that is too long
    void Encode(uint32_t opcode,
                const Operand* operands,
                size_t count,
                std::vector<uint32_t>& words,
                std::string& oversized);

    Instruction declaration_;
    Operand label_op_;
    InstructionList params_;
    InstructionList vars_;
    InstructionList instructions_;
    bool encoded_ = false;
    uint32_t last_opcode_ = 0;
    size_t variable_count_ = 0;
    std::vector<uint32_t> var_words_;
    std::vector<uint32_t> instruction_words_;
    std::string oversized_var_;
    std::string oversized_instruction_;
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_FUNCTION_H_
