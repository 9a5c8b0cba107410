// Copyright 2026 The vesk Authors
//
// Compiles generated HLSL with glslangValidator, for the HLSL writer's tests.

#ifndef SRC_VESK_WRITER_HLSL_GLSLANG_TEST_SUPPORT_H_
#define SRC_VESK_WRITER_HLSL_GLSLANG_TEST_SUPPORT_H_

#include <string>

#include "vesk/ast/pipeline_stage.h"

namespace vesk::writer::hlsl::test {

/// @returns true when glslangValidator can be run
bool HaveGlslang();

/// @returns the glslangValidator stage name of a pipeline stage
const char* GlslangStage(ast::PipelineStage stage);

/// Compiles `hlsl` with glslangValidator for one entry point.
/// @param tag a name for the temporary file, apart from those of other tests
/// @returns "" on success, else the tool's output
std::string CompileFailure(const std::string& hlsl,
                           ast::PipelineStage stage,
                           const std::string& entry,
                           const std::string& tag);

}  // namespace vesk::writer::hlsl::test

#endif  // SRC_VESK_WRITER_HLSL_GLSLANG_TEST_SUPPORT_H_
