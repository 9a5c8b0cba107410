// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_SANITIZE_H_
#define SRC_VESK_WRITER_SPIRV_SANITIZE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "vesk/program.h"
#include "vesk/transform/data.h"
#include "vesk/transform/manager.h"
#include "vesk/writer/spirv/generator.h"

namespace vesk::writer::spirv {

/// @param options the writer options
/// @returns the configuration records that the sanitizer's transforms read
transform::DataMap SanitizerInputs(const Options& options);

/// Rewrites `program` with the transform chain of the SPIR-V writer, so that it holds only the
/// forms the Builder handles.
/// @param program the resolved program
/// @param options the writer options
/// @returns the sanitized program; the first transform result that is not valid ends the chain
/// and is returned
Program Sanitize(const Program* program, const Options& options);

/// Rewrites `program`, handed over, as Sanitize() rewrites a copy of it; the program is freed as
/// the chain's first step that makes a program resolves its output.
/// @param program the program, resolved, moved in
/// @param options the writer options
/// @returns the rewritten program
Program Sanitize(Program&& program, const Options& options);

/// @param options the writer options
/// @returns the transforms that Sanitize() runs for `options`, in order, to be run with
/// SanitizerInputs(`options`)
std::unique_ptr<transform::Manager> SanitizerChain(const Options& options);

/// @param options the writer options
/// @returns the keys (transform::TransformKey<T>()) of the transforms that Sanitize() runs
/// for `options`, in order (for tests of the chain's order)
std::vector<uint64_t> SanitizerTransformKeys(const Options& options);

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_SANITIZE_H_
