// Copyright 2026 The vesk Authors

#include "vesk/ir/from_program.h"

#include <utility>

#include "vesk/ir/builder_impl.h"
#include "vesk/program.h"
#include "vesk/utils/ice.h"

namespace vesk::ir {

// Checks the program, then lowers it with BuilderImpl inside an IceScope opened beforehand. An
// internal error raised during the build turns even a finished module into a failure, its text
// joined to the builder's diagnostics.
utils::Result<Module, std::string> FromProgram(const Program* program) {
    IceScope ices;
    if (!program->IsValid()) {
        std::string error = "input program is not valid";
        ices.AppendTo(error);
        return error;
    }
    BuilderImpl impl(program);
    auto result = impl.Build();
    if (!result || ices.Raised()) {
        diag::List diagnostics = impl.diagnostics;
        ices.AddTo(diagnostics);
        return diagnostics.Str();
    }
    return result.Move();
}

}  // namespace vesk::ir
