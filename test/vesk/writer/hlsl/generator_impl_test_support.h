// Copyright 2026 The vesk Authors
//
// Test fixture for the HLSL generator's expressions and statements: writes WGSL through the
// whole HLSL writer and, when glslangValidator is installed, compiles the result.

#ifndef SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_TEST_SUPPORT_H_
#define SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_TEST_SUPPORT_H_

#include <string>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/transform/test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"

namespace vesk::writer::hlsl::test {

/// Writes WGSL as HLSL through the whole writer.
class HlslWriterTest : public ::testing::Test, public transform::test::TransformTestBase {
  protected:
    /// Parses `wgsl` (it must be valid) and writes it as HLSL.
    Result Run(const std::string& wgsl, const Options& options = {}) {
        Program program = Parse(wgsl);
        EXPECT_TRUE(program.IsValid()) << Errors(program);
        return Generate(&program, options);
    }

    /// Expects the first entry point of `result` to compile.
    void ExpectCompiles(const Result& result, const std::string& tag) {
        if (!HaveGlslang()) {
            return;
        }
        ASSERT_FALSE(result.entry_points.empty());
        const auto& [entry, stage] = result.entry_points[0];
        EXPECT_EQ(CompileFailure(result.hlsl, stage, entry, "hlsl2_" + tag), "") << result.hlsl;
    }
};

}  // namespace vesk::writer::hlsl::test

#endif  // SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_TEST_SUPPORT_H_
