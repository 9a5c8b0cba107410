// Copyright 2026 The vesk Authors
//
// vesk-cyclet with `--format spirv`, run as a process.

#include <string>

#include "gmock/gmock.h"
#include "vesk/cmd/cyclet_run_helper.h"

#ifdef VESK_CYCLET_PATH

namespace vesk::writer::spirv {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

using cmd::test::ToolRun;

// Runs the command-line tool on small WGSL programs and checks its exit code and printed text: 0
// when SPIR-V is written, 1 with a located diagnostic when the writer refuses the program. The
// helper fixes the tool path, the format and the `spvw_` prefix, which the file name expected in
// the last case depends on.
ToolRun RunCyclet(const std::string& name, const std::string& wgsl) {
    return cmd::test::RunCycletOn(VESK_CYCLET_PATH, "spirv", "spvw_" + name, wgsl);
}

TEST(SpirvWriterCycletTest, ExitCodes) {
    // The loop leaves with r at 6, the first value above 5.
    ToolRun loop = RunCyclet("loop", R"(
@group(0) @binding(0) var<storage, read_write> o : i32;
@compute @workgroup_size(1) fn main() {
  var r = 0;
  loop { if (r > 5) { break; } continuing { r = r + 1; } }
  o = r;
}
)");
    EXPECT_EQ(loop.exit_code, 0) << loop.output;
    EXPECT_THAT(loop.output, Not(HasSubstr("Failed to generate")));

    ToolRun override_run = RunCyclet("override", R"(override k : f32 = 1.0;
@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(k); }
)");
    EXPECT_EQ(override_run.exit_code, 1);
    // Column 10 is `k`, after the nine characters of `override `; the caret line has nine spaces
    // to match.
    EXPECT_THAT(override_run.output,
                EndsWith("_override.wgsl:1:10 error: override-expressions should have been "
                         "removed with the SubstituteOverride transform\noverride k : f32 = "
                         "1.0;\n         ^\n\n"));

    ToolRun relaxed = RunCyclet("relaxed", R"(enable quorvane_internal_relaxed_uniform_layout;
@compute @workgroup_size(1) fn main() {}
)");
    EXPECT_EQ(relaxed.exit_code, 1);
    // Column 8 is the extension name, which follows `enable `.
    EXPECT_THAT(relaxed.output,
                HasSubstr("Failed to generate: " + ::testing::TempDir() +
                          "spvw_relaxed.wgsl:1:8 error: SPIR-V backend does not support "
                          "extension 'quorvane_internal_relaxed_uniform_layout'\n"));
}

}  // namespace
}  // namespace vesk::writer::spirv

#endif  // VESK_CYCLET_PATH
