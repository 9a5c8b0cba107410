// Copyright 2026 The vesk Authors
//
// vesk-cyclet on SPIR-V assembly whose function bodies the reader translates, run as a process.

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/reader/spirv/function_test_support.h"

#ifdef VESK_CYCLET_PATH

namespace vesk::cmd {
namespace {

using ::testing::HasSubstr;

struct StderrRun {
    std::string err;
    int exit_code = -1;
};

// Assembles `text` into a scratch .spv file and runs the tool on it with `--format none`.
StderrRun RunOnAssembly(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name + ".spv";
    const std::vector<uint32_t> words = reader::spirv::test::Assemble(text);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()),
               static_cast<std::streamsize>(words.size() * sizeof(uint32_t)));
    const std::string command =
        std::string(VESK_CYCLET_PATH) + " --format none '" + path + "' 2>&1 1>/dev/null";
    StderrRun run;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
            run.err.append(buffer, n);
        }
        const int status = pclose(pipe);
        run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return run;
}

TEST(CycletSpirvReaderTest, SwitchFallThroughIsRejected) {
    const StderrRun run = RunOnAssembly("spvr_fallthrough", reader::spirv::test::FixtureModule(R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 20 %20 30 %30
%20 = OpLabel
      OpBranch %30
%30 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)"));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_THAT(run.err, HasSubstr("Fallthrough not permitted in WGSL")) << run.err;
}

TEST(CycletSpirvReaderTest, TranslatedBodyLoads) {
    const StderrRun run = RunOnAssembly("spvr_store", reader::spirv::test::FixtureModule(R"(
%10 = OpLabel
      OpStore %x %int_1
      OpReturn
)"));
    // No writer runs for `--format none`, so no writer run succeeds: the exit code is 1 even
    // for a module that loads, which prints nothing.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace vesk::cmd

#endif  // VESK_CYCLET_PATH
