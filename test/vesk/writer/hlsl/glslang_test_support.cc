// Copyright 2026 The vesk Authors

#include "vesk/writer/hlsl/glslang_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "gtest/gtest.h"

namespace vesk::writer::hlsl::test {

// Runs generated HLSL through glslangValidator as a child process and turns the result into a
// string, empty on success. The search for the tool runs once per process and its answer is kept.
bool HaveGlslang() {
    static const bool have = std::system("command -v glslangValidator >/dev/null 2>&1") == 0;
    return have;
}

const char* GlslangStage(ast::PipelineStage stage) {
    switch (stage) {
        case ast::PipelineStage::kCompute:
            return "comp";
        case ast::PipelineStage::kFragment:
            return "frag";
        default:
            return "vert";
    }
}

std::string CompileFailure(const std::string& hlsl,
                           ast::PipelineStage stage,
                           const std::string& entry,
                           const std::string& tag) {
    // The process id keeps concurrent runs of the suite (several build trees) apart.
    const std::string path =
        ::testing::TempDir() + "hlsl_" + std::to_string(getpid()) + "_" + tag + ".hlsl";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool opens it.
    std::ofstream(path, std::ios::binary) << hlsl;
    const std::string command = std::string("glslangValidator -D -V -S ") + GlslangStage(stage) +
                                " -e " + entry + " '" + path + "' -o '" + path + ".spv' 2>&1";
    std::string output;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        // Reads to the end of the output before pclose(), so the tool cannot block on a full pipe.
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            output.append(buffer, n);
        }
        status = pclose(pipe);
    }
    std::remove(path.c_str());
    std::remove((path + ".spv").c_str());
    // The initial -1, kept when popen() fails, does not count as a normal exit.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return "";
    }
    return output.empty() ? "glslangValidator failed" : output;
}

}  // namespace vesk::writer::hlsl::test
