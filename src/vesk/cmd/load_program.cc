// Copyright 2026 The vesk Authors

#include "vesk/cmd/load_program.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "spirv-tools/libspirv.hpp"
#include "vesk/cmd/print_program.h"
#include "vesk/cmd/read_file.h"
#include "vesk/diag/formatter.h"
#include "vesk/diag/printer.h"
#include "vesk/reader/wgsl/parser.h"

namespace vesk::cmd {
namespace {

// Turns an input file into a parsed program, or ends the process with exit code 1.
// LoadProgramInfo() picks the format from the file name alone, reads the file and hands WGSL text
// or SPIR-V words to the matching reader; SPIR-V assembly first goes through AssembleSpirv(). All
// formats then share one tail that prints diagnostics and lets only a valid program through.
// InputFormatFromContent() is a separate classifier that works on the bytes instead of the name.
bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Being noreturn lets the unknown-format case below end without a break, so no path reaches the
// code after the switch without a program.
[[noreturn]] void Exit() {
    std::exit(1);
}

}  // namespace

// The match is case-sensitive, and a bare ".wgsl" counts as WGSL. The order of the tests is free:
// "a.spvasm" does not end in ".spv".
InputFormat InputFormatFromFilename(std::string_view filename) {
    if (EndsWith(filename, ".wgsl")) {
        return InputFormat::kWgsl;
    }
    if (EndsWith(filename, ".spv")) {
        return InputFormat::kSpirv;
    }
    if (EndsWith(filename, ".spvasm")) {
        return InputFormat::kSpirvAsm;
    }
    return InputFormat::kUnknown;
}

InputFormat InputFormatFromContent(const std::vector<uint8_t>& data) {
    if (data.size() >= 4) {
        // The SPIR-V magic number 0x07230203, as stored in either byte order.
        const bool little =
            data[0] == 0x03 && data[1] == 0x02 && data[2] == 0x23 && data[3] == 0x07;
        const bool big = data[0] == 0x07 && data[1] == 0x23 && data[2] == 0x02 && data[3] == 0x03;
        if (little || big) {
            return InputFormat::kSpirv;
        }
    }
    size_t i = 0;
    while (i < data.size() &&
           (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) {
        ++i;
    }
    // Zero for empty or all-blank data, which then falls through to WGSL; the size tests also keep
    // the indexing below in bounds.
    const size_t rest = data.size() - i;
    if (rest > 0 && (data[i] == ';' || data[i] == '%')) {
        return InputFormat::kSpirvAsm;
    }
    // The capital after "Op" separates opcodes from ordinary words: "OpCapability" matches, "Open"
    // does not.
    if (rest >= 3 && data[i] == 'O' && data[i + 1] == 'p' && data[i + 2] >= 'A' &&
        data[i + 2] <= 'Z') {
        return InputFormat::kSpirvAsm;
    }
    return InputFormat::kWgsl;
}

void AssemblerMessageConsumer(spv_message_level_t,
                              const char*,
                              const spv_position_t& position,
                              const char* message) {
    std::cerr << (position.line + 1) << ":" << (position.column + 1) << ": " << message
              << std::endl;
}

bool AssembleSpirv(const std::vector<uint8_t>& text,
                   std::vector<uint32_t>* words,
                   const spvtools::MessageConsumer& consumer) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    tools.SetMessageConsumer(consumer);
    // With this option a numeric id keeps its value: %10 in the text becomes id 10 in the words.
    return tools.Assemble(reinterpret_cast<const char*>(text.data()), text.size(), words,
                          SPV_TEXT_TO_BINARY_OPTION_PRESERVE_NUMERIC_IDS);
}

ProgramInfo LoadProgramInfo(const LoadProgramOptions& options) {
    const InputFormat format = InputFormatFromFilename(options.filename);
    ProgramInfo info;
    switch (format) {
        case InputFormat::kWgsl: {
            std::vector<uint8_t> data;
            if (!ReadFile(options.filename, &data)) {
                Exit();
            }
            const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
            // Stored in the result before parsing, because the program points into this file and
            // both must live on together.
            info.source_file = std::make_unique<Source::File>(options.filename, text);
            info.program = std::make_unique<Program>(reader::wgsl::Parse(info.source_file.get()));
            break;
        }
        case InputFormat::kSpirv: {
            std::vector<uint32_t> data;
            if (!ReadFile(options.filename, &data)) {
                Exit();
            }
            info.program =
                std::make_unique<Program>(reader::spirv::Parse(data, options.spirv_reader_options));
            break;
        }
        case InputFormat::kSpirvAsm: {
            std::vector<uint8_t> text;
            if (!ReadFile(options.filename, &text)) {
                Exit();
            }
            std::vector<uint32_t> data;
            if (!AssembleSpirv(text, &data)) {
                Exit();
            }
            info.program =
                std::make_unique<Program>(reader::spirv::Parse(data, options.spirv_reader_options));
            break;
        }
        case InputFormat::kUnknown:
            std::cerr << "Unknown input format" << std::endl;
            Exit();
    }

    const diag::List& diagnostics = info.program->Diagnostics();
    if (!diagnostics.IsEmpty()) {
        // An invalid program from SPIR-V is also shown as WGSL, on standard output, while the
        // diagnostics go to standard error.
        if (format != InputFormat::kWgsl && !info.program->IsValid()) {
            PrintProgramAsWgsl(std::cout, info.program.get());
        }
        auto printer = diag::Printer::Create(stderr, true);
        diag::Formatter().Format(diagnostics, printer.get());
    }
    // Warnings alone do not stop the load; they are printed and the program is returned.
    if (!info.program->IsValid()) {
        Exit();
    }
    return info;
}

}  // namespace vesk::cmd
