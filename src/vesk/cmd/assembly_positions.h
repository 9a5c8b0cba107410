// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_ASSEMBLY_POSITIONS_H_
#define SRC_VESK_CMD_ASSEMBLY_POSITIONS_H_

#include <string_view>
#include <vector>

#include "vesk/source.h"

namespace vesk::cmd {

/// Finds where each instruction of SPIR-V assembly text begins, as the assembler divides the
/// text: an instruction starts at a word "%id" followed by the word "=", or else at a word
/// that begins with "Op" and a capital letter. Comments (";" to the end of the line) and quoted
/// strings are skipped; lines and columns count from 1, columns in bytes.
/// @param text the assembly text
/// @returns the range of the first word of each instruction (the result id, or the opcode), in
/// the order of the module's instructions
std::vector<Source::Range> AssemblyInstructionRanges(std::string_view text);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_ASSEMBLY_POSITIONS_H_
