// Copyright 2026 The vesk Authors
//
// Test fixture for the HLSL generator's expressions and statements: writes WGSL through the
// whole HLSL writer and, when glslangValidator is installed, compiles the result.

#ifndef SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_TEST_HELPER_H_
#define SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_TEST_HELPER_H_

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/transform/test_helper.h"
#include "vesk/writer/hlsl/generator.h"

namespace vesk::writer::hlsl::test {

/// @returns true when glslangValidator is installed
inline bool HaveGlslang() {
    static const bool have = std::system("command -v glslangValidator >/dev/null 2>&1") == 0;
    return have;
}

/// Compiles `hlsl` with glslangValidator.
/// @returns the tool's output on failure, "" on success
inline std::string CompileHlsl(const std::string& hlsl,
                               const std::string& stage,
                               const std::string& entry,
                               const std::string& tag) {
    const std::string path = ::testing::TempDir() + "hlsl2_" + tag + ".hlsl";
    std::ofstream(path, std::ios::binary) << hlsl;
    const std::string command = "glslangValidator -D -V -S " + stage + " -e " + entry + " '" +
                                path + "' -o '" + path + ".spv' 2>&1";
    std::string output;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            output.append(buffer, n);
        }
        status = pclose(pipe);
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return "";
    }
    return output.empty() ? "glslangValidator failed" : output;
}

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
        const char* stage_name = stage == ast::PipelineStage::kCompute    ? "comp"
                                 : stage == ast::PipelineStage::kFragment ? "frag"
                                                                          : "vert";
        EXPECT_EQ(CompileHlsl(result.hlsl, stage_name, entry, tag), "") << result.hlsl;
    }
};

}  // namespace vesk::writer::hlsl::test

#endif  // SRC_VESK_WRITER_HLSL_GENERATOR_IMPL_TEST_HELPER_H_
