// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_WGSL_GENERATOR_H_
#define SRC_VESK_WRITER_WGSL_GENERATOR_H_

#include <string>

namespace vesk {
class Program;
}  // namespace vesk

namespace vesk::writer::wgsl {

/// The options of the WGSL writer; it reads none.
struct Options {};

/// The result of a WGSL generation.
struct Result {
    /// True when the generator reported no diagnostic of any severity
    bool success = false;
    /// The formatted diagnostics of the generation
    std::string error;
    /// The generated text, possibly partial after a failure
    std::string wgsl;
};

/// Writes `program` as WGSL text. The program is printed as its syntax tree stands, also when it
/// is not valid; only a few constructs need its semantic information (structure layouts).
/// @param program the program
/// @param options the options
/// @returns the result
Result Generate(const Program* program, const Options& options);

}  // namespace vesk::writer::wgsl

#endif  // SRC_VESK_WRITER_WGSL_GENERATOR_H_
