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

/// Lowers a resolved program into an IR module.
/// The lowering is not built yet: a valid program gives the failure
/// "IR lowering is not built yet", an invalid one "input program is not valid".
/// @param program the program
/// @returns the module, or the failure text
utils::Result<Module, std::string> FromProgram(const Program* program);

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_FROM_PROGRAM_H_
