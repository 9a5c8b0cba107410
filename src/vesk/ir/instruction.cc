// Copyright 2026 The vesk Authors

#include "vesk/ir/instruction.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Instruction);

namespace vesk::ir {

Instruction::Instruction() = default;

Instruction::~Instruction() = default;

}  // namespace vesk::ir
