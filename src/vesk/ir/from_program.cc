// Copyright 2026 The vesk Authors

#include "vesk/ir/from_program.h"

#include "vesk/program.h"

namespace vesk::ir {

utils::Result<Module, std::string> FromProgram(const Program* program) {
    if (!program->IsValid()) {
        return std::string("input program is not valid");
    }
    return std::string("IR lowering is not built yet");
}

}  // namespace vesk::ir
