#include "vesk/transform/disable_uniformity_analysis.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_helper.h"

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
    EXPECT_FALSE(Parse(wgsl).IsValid());
    Program src = Parse("enable quorvane_disable_uniformity_analysis;\n" + wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
}

}  // namespace
}  // namespace vesk::transform
