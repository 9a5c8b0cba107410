// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_FROM_PROGRAM_H_
#define SRC_VESK_IR_FROM_PROGRAM_H_

#include <string>

#include "vesk/ir/module.h"
#include "vesk/utils/result.h"

namespace vesk {
class Program;
}  // namespace vesk

namespace vesk::ir {

/// Lowers a resolved program into an IR module. The module owns every type, constant value and
/// symbol it uses, so it stays readable after the program is destroyed.
/// @param program the program; an invalid one gives the failure "input program is not valid"
/// @returns the module, or the formatted diagnostics of the lowering
utils::Result<Module, std::string> FromProgram(const Program* program);

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_FROM_PROGRAM_H_
