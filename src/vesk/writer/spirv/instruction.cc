// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/instruction.h"

#include <cstddef>
#include <utility>

namespace vesk::writer::spirv {

// Measures instructions in 32-bit words and words the errors for those that exceed SPIR-V's
// limits. OperandLength gives the size of one operand, and both WordLength and
// CheckInstructionLimits add these up on top of one word for the opcode. CheckInstructionLength
// measures a finished instruction first and asks CheckInstructionLimits for a message only if it
// is too long.
uint32_t OperandLength(const Operand& operand) {
    if (auto* str = std::get_if<std::string>(&operand)) {
        // Adds the terminating null and rounds up to whole words: "abc" takes 1 word, "main" takes
        // 2 and an empty string still takes 1.
        return static_cast<uint32_t>((str->length() + 4) / 4);
    }
    return 1;
}

// Returns an empty string if the operands fit. Characters are checked as each string is met and
// words only at the end, so a name that breaks both limits is reported by its characters.
std::string CheckInstructionLimits(const char* name, const OperandList& operands) {
    size_t words = 1;
    for (const Operand& operand : operands) {
        if (auto* str = std::get_if<std::string>(&operand)) {
            // Count code points: every byte of UTF-8 but the continuation bytes starts one.
            size_t characters = 0;
            for (char c : *str) {
                characters += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
            }
            if (characters > kMaxStringCharacters) {
                return std::string(name) + " needs a literal string of " +
                       std::to_string(characters) + " characters, more than the " +
                       std::to_string(kMaxStringCharacters) + " a literal string can hold";
            }
        }
        words += OperandLength(operand);
    }
    if (words > kMaxInstructionWords) {
        return std::string(name) + " needs " + std::to_string(words) + " words, more than the " +
               std::to_string(kMaxInstructionWords) + " an instruction can hold";
    }
    return {};
}

std::string CheckInstructionLength(const Instruction& inst) {
    if (inst.WordLength() <= kMaxInstructionWords) {
        return {};
    }
    const std::string name = "the instruction of opcode " + std::to_string(inst.opcode());
    return CheckInstructionLimits(name.c_str(), inst.operands());
}

Instruction::Instruction(uint32_t opcode, OperandList operands)
    : opcode_(opcode), operands_(std::move(operands)) {}

Instruction::Instruction(const Instruction&) = default;
Instruction::Instruction(Instruction&&) noexcept = default;
Instruction::~Instruction() = default;
Instruction& Instruction::operator=(const Instruction&) = default;
Instruction& Instruction::operator=(Instruction&&) noexcept = default;

uint32_t Instruction::WordLength() const {
    uint32_t size = 1;
    for (const Operand& operand : operands_) {
        size += OperandLength(operand);
    }
    return size;
}

}  // namespace vesk::writer::spirv
