// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_LOAD_PROGRAM_H_
#define SRC_VESK_CMD_LOAD_PROGRAM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spirv-tools/libspirv.h"
#include "spirv-tools/libspirv.hpp"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/source.h"

namespace vesk::cmd {

/// The kinds of input file, told by the file name's ending.
enum class InputFormat {
    kUnknown,
    kWgsl,
    kSpirv,
    kSpirvAsm,
};

/// @param filename a file name
/// @returns kWgsl for a name ending in ".wgsl", kSpirv for ".spv", kSpirvAsm for ".spvasm",
/// otherwise kUnknown
InputFormat InputFormatFromFilename(std::string_view filename);

/// Tells the kind of an input from its content: a SPIR-V binary when it begins with SPIR-V's
/// magic number in either byte order; otherwise SPIR-V assembly when its first character that
/// is not blank is ";" (a comment) or "%", or its first word begins with "Op" and a capital
/// letter, none of which can begin WGSL; otherwise WGSL.
/// @param data the input's bytes
/// @returns kSpirv, kSpirvAsm or kWgsl
InputFormat InputFormatFromContent(const std::vector<uint8_t>& data);

/// What to load.
struct LoadProgramOptions {
    /// The input file name as typed on the command line
    std::string filename;
    /// The options of the SPIR-V reader
    reader::spirv::Options spirv_reader_options;
};

/// A loaded program.
struct ProgramInfo {
    /// The file that the program's sources point into; set for WGSL input only. Declared
    /// before the program so that the program is destroyed first.
    std::unique_ptr<Source::File> source_file;
    /// The program, valid
    std::unique_ptr<Program> program;
};

/// Loads the file named in `options` into a valid program. The reader follows the name's
/// ending: ".wgsl" is WGSL text, ".spv" a SPIR-V binary, ".spvasm" SPIR-V assembly. The
/// program's diagnostics, if any, go to standard error (for an invalid program from SPIR-V,
/// after the program as WGSL on standard output). Every failure (unknown ending, a file that
/// cannot be read, assembly errors, an invalid program) ends the process with exit code 1.
/// @param options the options
/// @returns the program and, for WGSL, its file
ProgramInfo LoadProgramInfo(const LoadProgramOptions& options);

/// The message consumer of the SPIR-V assembler: writes "<line+1>:<column+1>: <message>" and a
/// newline to standard error.
/// @param level the level of the message, ignored
/// @param source the source name, ignored
/// @param position the position of the message, counted from 0
/// @param message the message
void AssemblerMessageConsumer(spv_message_level_t level,
                              const char* source,
                              const spv_position_t& position,
                              const char* message);

/// Assembles SPIR-V assembly text into words for the SPIR-V 1.3 (Vulkan 1.1) environment,
/// keeping the numeric ids of the text. The assembler's messages go to `consumer`.
/// @param text the assembly text, the whole of it
/// @param words the vector that receives the words
/// @param consumer the receiver of the assembler's messages; by default
/// AssemblerMessageConsumer(), which writes them to standard error
/// @returns true when the text assembled
bool AssembleSpirv(const std::vector<uint8_t>& text,
                   std::vector<uint32_t>* words,
                   const spvtools::MessageConsumer& consumer = AssemblerMessageConsumer);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_LOAD_PROGRAM_H_
