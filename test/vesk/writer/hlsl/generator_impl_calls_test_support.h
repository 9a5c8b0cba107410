// Copyright 2026 The vesk Authors
//
// Shared by the tests of the HLSL generator's calls, textures, atomics and buffer accesses and
// by its whole-corpus test: a fixture that writes WGSL as HLSL, and compilation of the result
// with glslangValidator when it is installed.

#ifndef SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_CALLS_TEST_SUPPORT_H_
#define SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_CALLS_TEST_SUPPORT_H_

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/pipeline_stage.h"
#include "vesk/program.h"
#include "vesk/transform/test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"

namespace vesk::writer::hlsl::test {

/// Writes WGSL programs as HLSL.
class HlslCallsTestBase : public transform::test::TransformTestBase {
  public:
    /// Parses and writes `wgsl`; the program must be valid.
    Result GenerateHlsl(const std::string& wgsl, const Options& options = {}) {
        Program program = Parse(wgsl);
        EXPECT_TRUE(program.IsValid()) << Errors(program);
        return Generate(&program, options);
    }

    /// Expects every entry point of a successful result to compile.
    static void ExpectCompiles(const Result& result, const std::string& tag) {
        if (!HaveGlslang()) {
            return;
        }
        EXPECT_FALSE(result.entry_points.empty());
        for (const auto& [entry, stage] : result.entry_points) {
            EXPECT_EQ(CompileFailure(result.hlsl, stage, entry, tag), "")
                << "entry point " << entry << " of:\n"
                << result.hlsl;
        }
    }
};

}  // namespace vesk::writer::hlsl::test

#endif  // SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_CALLS_TEST_SUPPORT_H_
