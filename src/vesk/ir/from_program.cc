// Copyright 2026 The vesk Authors

#include "vesk/ir/from_program.h"

#include <utility>

#include "vesk/ir/builder_impl.h"
#include "vesk/program.h"

namespace vesk::ir {

utils::Result<Module, std::string> FromProgram(const Program* program) {
    if (!program->IsValid()) {
        return std::string("input program is not valid");
    }
    BuilderImpl impl(program);
    auto result = impl.Build();
    if (!result) {
        diag::List diagnostics = impl.diagnostics;
        return diagnostics.Str();
    }
    return result.Move();
}

}  // namespace vesk::ir
