// Copyright 2026 The vesk Authors
//
// vesk-cyclet with `--format hlsl`, run as a process.

#include <string>

#include "gmock/gmock.h"
#include "vesk/cmd/cyclet_run_helper.h"

#ifdef VESK_CYCLET_PATH

namespace vesk::writer::hlsl {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using cmd::test::ToolRun;

// Runs the command-line tool on small WGSL sources and checks its exit code and output: 0 for a
// plain compute shader, 1 when the writer reports an error. The name passed in gets a prefix
// before it goes to the shared helper.
ToolRun RunCyclet(const std::string& name, const std::string& wgsl) {
    return cmd::test::RunCycletOn(VESK_CYCLET_PATH, "hlsl", "hlsl1_" + name, wgsl);
}

TEST(HlslWriterCycletTest, ExitCodes) {
    ToolRun ok = RunCyclet("ok", "@compute @workgroup_size(1) fn main() {}\n");
    EXPECT_EQ(ok.exit_code, 0) << ok.output;
    EXPECT_THAT(ok.output, Not(HasSubstr("Failed to generate")));

    // The override fails the run although the entry point never uses it, because the writer visits
    // each module-scope declaration.
    ToolRun over = RunCyclet("override",
                             "override k : f32 = 1.0;\n@compute @workgroup_size(1) fn main() {}\n");
    EXPECT_EQ(over.exit_code, 1) << over.output;
    EXPECT_THAT(over.output,
                HasSubstr("Failed to generate: error: override-expressions should have been "
                          "removed with the SubstituteOverride transform"));

    // The expected position 1:8 is where the extension name starts: "enable " takes the first
    // seven columns.
    ToolRun relaxed = RunCyclet("relaxed",
                                "enable quorvane_internal_relaxed_uniform_layout;\n"
                                "@compute @workgroup_size(1) fn main() {}\n");
    EXPECT_EQ(relaxed.exit_code, 1) << relaxed.output;
    EXPECT_THAT(relaxed.output, HasSubstr("Failed to generate: "));
    EXPECT_THAT(relaxed.output, HasSubstr("1:8 error: HLSL backend does not support extension "
                                          "'quorvane_internal_relaxed_uniform_layout'"));
}

}  // namespace
}  // namespace vesk::writer::hlsl

#endif  // VESK_CYCLET_PATH
