// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_READER_SPIRV_PARSER_H_
#define SRC_VESK_READER_SPIRV_PARSER_H_

#include <cstdint>
#include <vector>

#include "vesk/program.h"

namespace vesk::reader::spirv {

/// The options of the SPIR-V reader.
struct Options {
    /// Turns the derivative_uniformity rule off for the translated module
    bool relax_derivative_uniformity = false;
};

/// Translates the SPIR-V module `input` into a program.
/// The SPIR-V reader is not built yet: every call gives an invalid program holding the one
/// error "the SPIR-V reader is not built yet" (system Reader, no source).
/// @param input the words of the module
/// @param options the options
/// @returns the program
Program Parse(const std::vector<uint32_t>& input, const Options& options);

}  // namespace vesk::reader::spirv

#endif  // SRC_VESK_READER_SPIRV_PARSER_H_
