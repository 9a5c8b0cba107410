// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_INSTRUCTION_H_
#define SRC_VESK_WRITER_SPIRV_INSTRUCTION_H_

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace vesk::writer::spirv {

/// One operand of an instruction: an integer word (ids, literals, enumerants), the bits of an
/// f32 literal, or a literal string.
using Operand = std::variant<uint32_t, float, std::string>;

/// @returns an integer operand holding `value`
inline Operand Word(uint32_t value) {
    return Operand{value};
}

/// The operands of an instruction, in encoding order.
using OperandList = std::vector<Operand>;

/// @returns the number of words `operand` occupies: 1 for an integer or a float; for a string
/// of n bytes, (n + 4) / 4 (the bytes, a terminating NUL and zero padding)
uint32_t OperandLength(const Operand& operand);

/// The most words an encoded instruction can take: its word count is written in 16 bits.
constexpr uint32_t kMaxInstructionWords = 0xffff;
/// The most characters (Unicode code points) a literal string can hold.
constexpr uint32_t kMaxStringCharacters = 0xffff;

/// Checks an instruction against SPIR-V's limits on the length of an instruction and of its
/// literal strings.
/// @param name the instruction's name, for the message (e.g. "OpName")
/// @param operands the instruction's operands
/// @returns the empty string when the instruction fits, else a message naming the limit
std::string CheckInstructionLimits(const char* name, const OperandList& operands);

/// An instruction: an opcode and its operands (result type and result id included).
class Instruction {
  public:
    /// Constructor
    /// @param opcode the opcode
    /// @param operands the operands, taken over
    Instruction(uint32_t opcode, OperandList operands);
    /// Copy constructor
    Instruction(const Instruction&);
    /// Move constructor
    Instruction(Instruction&&) noexcept;
    ~Instruction();

    /// Copy assignment
    Instruction& operator=(const Instruction&);
    /// Move assignment
    Instruction& operator=(Instruction&&) noexcept;

    /// @returns the opcode
    uint32_t opcode() const { return opcode_; }
    /// @returns the operands
    const OperandList& operands() const { return operands_; }

    /// @returns the number of words of the encoded instruction, the opcode word included
    uint32_t WordLength() const;

  private:
    uint32_t opcode_;
    OperandList operands_;
};

/// A list of instructions.
using InstructionList = std::vector<Instruction>;

/// Checks that `inst` is no longer than an instruction can be. Only an instruction over the
/// word limit is looked at more closely, by CheckInstructionLimits().
/// @param inst the instruction
/// @returns the empty string when the instruction fits, else a message naming the opcode and
/// the limit
std::string CheckInstructionLength(const Instruction& inst);

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_INSTRUCTION_H_
