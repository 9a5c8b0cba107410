// Copyright 2026 The vesk Authors

#include "vesk/cmd/print_program.h"

#include <ostream>

#include "vesk/writer/wgsl/generator.h"

namespace vesk::cmd {

// Both functions run the WGSL writer with default options; the first writes the text without
// looking at `result.error`, while in the second a non-empty error replaces the text.
void PrintProgramAsWgsl(std::ostream& out, const Program* program) {
    auto result = writer::wgsl::Generate(program, writer::wgsl::Options{});
    out << std::endl << result.wgsl << std::endl;
}

std::string WgslProgramPrinter(const Program* program) {
    auto result = writer::wgsl::Generate(program, writer::wgsl::Options{});
    if (!result.error.empty()) {
        return "error: " + result.error;
    }
    return result.wgsl;
}

}  // namespace vesk::cmd
