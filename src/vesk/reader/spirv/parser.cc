// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser.h"

#include <utility>

#include "vesk/program_builder.h"

namespace vesk::reader::spirv {

Program Parse(const std::vector<uint32_t>&, const Options&) {
    ProgramBuilder builder;
    builder.Diagnostics().AddError(diag::System::Reader, "the SPIR-V reader is not built yet");
    return Program(std::move(builder));
}

}  // namespace vesk::reader::spirv
