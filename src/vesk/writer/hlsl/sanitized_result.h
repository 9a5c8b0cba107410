// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_HLSL_SANITIZED_RESULT_H_
#define SRC_VESK_WRITER_HLSL_SANITIZED_RESULT_H_

#include <cstdint>
#include <unordered_set>

#include "vesk/program.h"

namespace vesk::writer::hlsl {

/// The program that the HLSL sanitizer chain gives, with the array-length indices it uses.
struct SanitizedResult {
    /// Constructor: an empty program and no indices.
    SanitizedResult();
    /// Move constructor: moves the program and the set.
    SanitizedResult(SanitizedResult&&);
    /// Destructor
    ~SanitizedResult();

    /// The sanitized program
    Program program;
    /// The indices of the array lengths that the sanitized program reads from the uniform
    /// buffer
    std::unordered_set<uint32_t> used_array_length_from_uniform_indices;
};

}  // namespace vesk::writer::hlsl

#endif  // SRC_VESK_WRITER_HLSL_SANITIZED_RESULT_H_
