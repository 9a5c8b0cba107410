#include "vesk/transform/fresh_resolve_check.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::transform {
namespace {

class FreshResolveCheckTest : public testing::Test, public test::TransformTestBase {};

constexpr const char* kShader = R"(
enable f16;
struct S { a : f32, b : array<vec4<f16>, 3> }
@group(0) @binding(0) var<storage, read_write> buf : S;
const k = vec3(1, 2, 3);
override o : i32 = 4;
fn helper(p : ptr<function, i32>) -> i32 { *p += k.y; return *p; }
@compute @workgroup_size(2, 1, 1)
fn main(@builtin(local_invocation_index) i : u32) {
  var x = i32(i);
  for (var j = 0; j < o; j++) { x = helper(&x); }
  buf.a = f32(x) + f32(buf.b[1].z);
}
)";

TEST_F(FreshResolveCheckTest, ResolvedProgramAgreesWithItsCopy) {
    Program src = Parse(kShader);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    EXPECT_EQ(DiffWithFreshResolve(src), "");
}

TEST_F(FreshResolveCheckTest, DirectiveAddedInPlaceAgrees) {
    Program src = Parse(kShader);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    src.AddLeadingEnable(builtin::Extension::kQuorvaneDisableUniformityAnalysis);
    EXPECT_EQ(DiffWithFreshResolve(src), "");
}

TEST_F(FreshResolveCheckTest, ProgramThatWasNotResolvedDiffers) {
    Program src = Parse(kShader);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    ProgramBuilder b;
    CloneContext(&b, &src).Clone();
    b.SetResolveOnBuild(false);
    const Program unresolved(std::move(b));
    ASSERT_TRUE(unresolved.IsValid());
    const std::string diff = DiffWithFreshResolve(unresolved);
    EXPECT_NE(
        diff.find("carried none; fresh vesk::sem::GlobalVariable type ref<storage, S, read_write>"),
        std::string::npos)
        << diff;
    EXPECT_NE(diff.find("and "), std::string::npos) << diff;
}

TEST_F(FreshResolveCheckTest, ChainReportsADifferenceAsAnInternalError) {
    Program src = Parse(kShader);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const bool was_on = ChainChecking();
    SetChainChecking(true);
    Manager manager;
    manager.Add<DisableUniformityAnalysis>();
    manager.Add<test::FnTransform>([](const Program* in, const DataMap&, DataMap&) {
        ProgramBuilder b;
        CloneContext(&b, in).Clone();
        b.SetResolveOnBuild(false);
        return std::optional<Program>(Program(std::move(b)));
    });
    vesk::test::ExpectedIces ices;
    Output out = manager.Run(&src);
    SetChainChecking(was_on);
    EXPECT_FALSE(out.program.IsValid());
    const std::vector<std::string> reported = ices.Take();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("differs from a fresh resolve of its copy"), std::string::npos)
        << reported[0];

    // The same chain with steps that resolve passes the check.
    SetChainChecking(true);
    Manager sound;
    sound.Add<DisableUniformityAnalysis>();
    sound.Add<test::FnTransform>([](const Program* in, const DataMap&, DataMap&) {
        ProgramBuilder b;
        CloneContext(&b, in).Clone();
        return std::optional<Program>(Program(std::move(b)));
    });
    Output good = sound.Run(&src);
    SetChainChecking(was_on);
    EXPECT_TRUE(good.program.IsValid()) << Errors(good.program);
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
