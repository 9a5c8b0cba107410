// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_HLSL_SANITIZE_H_
#define SRC_VESK_WRITER_HLSL_SANITIZE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/data.h"
#include "vesk/transform/manager.h"
#include "vesk/writer/hlsl/sanitized_result.h"

namespace vesk::writer::hlsl {

struct Options;

/// @param options the writer options
/// @returns the configuration records that the sanitizer's transforms read
transform::DataMap SanitizerInputs(const Options& options);

/// Rewrites a copy of `program` with the transform chain that the HLSL generator relies on.
/// @param program the program, resolved and valid
/// @param options the writer options (only the transform-related fields are read)
/// @returns the rewritten program (invalid when a transform failed) and the array-length
/// indices the rewritten program reads
SanitizedResult Sanitize(const Program* program, const Options& options);

/// Rewrites `program`, handed over, as Sanitize() rewrites a copy of it; the program is freed as
/// soon as the chain's first step that makes a program has copied it (see transform::Manager).
/// @param program the program, resolved and valid, moved in
/// @param options the writer options (only the transform-related fields are read)
/// @returns the rewritten program and the array-length indices it reads, as Sanitize() does
SanitizedResult Sanitize(Program&& program, const Options& options);

/// @param options the writer options
/// @returns the transforms that Sanitize() runs for `options`, in order, to be run with
/// SanitizerInputs(`options`)
std::unique_ptr<transform::Manager> SanitizerChain(const Options& options);

/// @param options the writer options
/// @returns the keys (transform::TransformKey<T>()) of the transforms that Sanitize() runs
/// for `options`, in order (for tests of the chain's order)
std::vector<uint64_t> SanitizerTransformKeys(const Options& options);

}  // namespace vesk::writer::hlsl

#endif  // SRC_VESK_WRITER_HLSL_SANITIZE_H_
