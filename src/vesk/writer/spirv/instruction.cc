// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/instruction.h"

#include <utility>

namespace vesk::writer::spirv {

uint32_t OperandLength(const Operand& operand) {
    if (auto* str = std::get_if<std::string>(&operand)) {
        return static_cast<uint32_t>((str->length() + 4) / 4);
    }
    return 1;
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
