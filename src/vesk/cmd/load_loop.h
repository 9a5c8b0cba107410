// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_LOAD_LOOP_H_
#define SRC_VESK_CMD_LOAD_LOOP_H_

#include <cstdint>
#include <string>

#include "vesk/cmd/load_program.h"

namespace vesk::cmd {

/// The tool's load stage: reads `filename` once and parses it `count` times, each time into a
/// new program that replaces the previous one. A name ending in ".wgsl" with something in
/// front of the ending is read as WGSL text, one ending in ".spvasm" as SPIR-V assembly, which
/// is assembled once (as LoadProgramInfo() does); any other name as SPIR-V words. The
/// diagnostics of the parses are neither printed nor looked at. A file that cannot be read, or
/// assembly text that does not assemble, ends the process with exit code 1 after its message.
/// @param filename the input file name
/// @param count the number of parses, at least 1
/// @returns the program of the last parse and, for WGSL, the file it points into
ProgramInfo LoadLoop(const std::string& filename, int32_t count);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_LOAD_LOOP_H_
