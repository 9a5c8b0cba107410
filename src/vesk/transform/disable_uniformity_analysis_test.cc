#include "vesk/transform/disable_uniformity_analysis.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class DisableUniformityAnalysisTest : public ::testing::Test, public test::TransformTestBase {};

TEST_F(DisableUniformityAnalysisTest, DirectiveGoesFirst) {
    EXPECT_EQ(RunTransform(DisableUniformityAnalysis(), "enable f16;\nfn f() {}\n"),
              "enable quorvane_disable_uniformity_analysis;\nenable f16;\n\nfn f() {\n}\n");
    EXPECT_EQ(RunTransform(DisableUniformityAnalysis(), "fn f() {}\n"),
              "enable quorvane_disable_uniformity_analysis;\n\nfn f() {\n}\n");
}

TEST_F(DisableUniformityAnalysisTest, AlreadyEnabledAnywhere) {
    EXPECT_EQ(RunTransform(DisableUniformityAnalysis(),
                           "enable quorvane_disable_uniformity_analysis;\nfn f() {}\n"),
              "<skipped>");
    EXPECT_EQ(RunTransform(DisableUniformityAnalysis(),
                           "enable f16;\nenable f16, quorvane_disable_uniformity_analysis;\n"),
              "<skipped>");
}

TEST_F(DisableUniformityAnalysisTest, NonUniformBarrierIsAcceptedAfterwards) {
    // Without the extension the resolver rejects this barrier under non-uniform control flow.
    const std::string wgsl = R"(
@group(0) @binding(0) var<storage, read_write> s : i32;
@compute @workgroup_size(1)
fn main() { if (s == 0i) { workgroupBarrier(); } }
)";
    const Program refused = Parse(wgsl);
    ASSERT_FALSE(refused.IsValid());
    EXPECT_NE(
        Errors(refused).find("'workgroupBarrier' must only be called from uniform control flow"),
        std::string::npos)
        << Errors(refused);

    // The transform works on a valid program: the same one with the barrier under uniform
    // control flow, and the condition made non-uniform by a replacement during the clone, as a
    // later transform of a chain might do.
    Program src = Parse(R"(
@group(0) @binding(0) var<storage, read_write> s : i32;
@compute @workgroup_size(1)
fn main() { if (true) { workgroupBarrier(); } }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap outputs;
    std::optional<Program> off = DisableUniformityAnalysis().Apply(&src, DataMap{}, outputs);
    ASSERT_TRUE(off.has_value());
    ASSERT_TRUE(off->IsValid()) << Errors(*off);
    const std::string text = Str(*off);
    ASSERT_NE(text.find("if (true)"), std::string::npos) << text;
    std::string non_uniform = text;
    non_uniform.replace(non_uniform.find("if (true)"), 9, "if ((s == 0i))");
    const Program after = Parse(non_uniform);
    EXPECT_TRUE(after.IsValid()) << Errors(after) << "\n" << non_uniform;
}

}  // namespace
}  // namespace vesk::transform
