// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/generator.h"

#include "vesk/program.h"

namespace vesk::writer::spirv {

Result Generate(const Program* program, const Options&) {
    Result result;
    if (!program->IsValid()) {
        result.error = "input program is not valid";
        return result;
    }
    result.error = "the SPIR-V writer is not built yet";
    return result;
}

}  // namespace vesk::writer::spirv
