// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_CMD_PRINT_PROGRAM_H_
#define SRC_VESK_CMD_PRINT_PROGRAM_H_

#include <iosfwd>
#include <string>

namespace vesk {
class Program;
}  // namespace vesk

namespace vesk::cmd {

/// Writes a newline, `program` as WGSL text and a newline to `out`, flushing after each
/// newline. Whatever text the WGSL writer produced is written, also when it failed.
/// @param out the stream
/// @param program the program
void PrintProgramAsWgsl(std::ostream& out, const Program* program);

/// The tool's program printer, for Program::printer.
/// @param program the program
/// @returns `program` as WGSL text, or "error: " and the WGSL writer's error text when it has
/// one
std::string WgslProgramPrinter(const Program* program);

}  // namespace vesk::cmd

#endif  // SRC_VESK_CMD_PRINT_PROGRAM_H_
