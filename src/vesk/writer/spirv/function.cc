// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/function.h"

#include <utility>

namespace vesk::writer::spirv {
namespace {
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpLabel = 248;
constexpr uint32_t kOpFunctionEnd = 56;
}  // namespace

Function::Function() : declaration_(0, {}), label_op_(uint32_t{0}) {}

Function::Function(Instruction declaration, Operand label_op, InstructionList params)
    : declaration_(std::move(declaration)),
      label_op_(std::move(label_op)),
      params_(std::move(params)) {
    instructions_.reserve(64);
}

Function::Function(const Function&) = default;
Function::Function(Function&&) noexcept = default;
Function::~Function() = default;
Function& Function::operator=(const Function&) = default;
Function& Function::operator=(Function&&) noexcept = default;

uint32_t Function::label_id() const {
    auto* id = std::get_if<uint32_t>(&label_op_);
    return id ? *id : 0;
}

void Function::push_inst(uint32_t opcode, OperandList operands) {
    instructions_.emplace_back(opcode, std::move(operands));
}

void Function::push_var(OperandList operands) {
    vars_.emplace_back(kOpVariable, std::move(operands));
}

void Function::Iterate(const std::function<void(const Instruction&)>& callback) const {
    callback(declaration_);
    for (const Instruction& param : params_) {
        callback(param);
    }
    callback(Instruction(kOpLabel, {label_op_}));
    for (const Instruction& var : vars_) {
        callback(var);
    }
    for (const Instruction& inst : instructions_) {
        callback(inst);
    }
    callback(Instruction(kOpFunctionEnd, {}));
}

uint32_t Function::WordLength() const {
    // The entry OpLabel takes 2 words and OpFunctionEnd 1.
    uint32_t size = declaration_.WordLength() + 3;
    for (const InstructionList* list : {&params_, &vars_, &instructions_}) {
        for (const Instruction& inst : *list) {
            size += inst.WordLength();
        }
    }
    return size;
}

}  // namespace vesk::writer::spirv
