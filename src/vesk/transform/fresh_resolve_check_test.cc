/*
 * Checks the comparison with a fresh resolve from both sides: programs that should agree with it
 * and one that should not. A parsed shader must give an empty difference, and so must the output
 * of a two-step chain, however its second step makes its program or declines. The last test clones
 * the same shader with resolving turned off and expects differences to be reported.
 */
#include "vesk/transform/fresh_resolve_check.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/module.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::transform {
namespace {

class FreshResolveCheckTest : public testing::Test, public test::TransformTestBase {};

// The last test looks for the type text of `buf`, so changing its address space, its access mode
// or the name `S` here means changing the expected string there.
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

/// How the step after a directive-only step makes its program
enum class NextStep {
    /// Through ResolveOutput() with its inputs
    kResolveOutput,
    /// By building a program of its own
    kOwnProgram,
    /// Built but not resolved
    kUnresolved,
    /// It declines
    kDeclines,
};

class FreshResolveCheckDirectiveTest : public testing::TestWithParam<NextStep>,
                                       public test::TransformTestBase {};

TEST_P(FreshResolveCheckDirectiveTest, DirectiveHandedOnByAChainAgrees) {
    Program src = Parse(kShader);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const NextStep next = GetParam();
    Manager manager;
    // Added first, so that the step below receives a program that already has the directive and
    // has to hand it on.
    manager.Add<DisableUniformityAnalysis>();
    manager.Add<test::FnTransform>(
        [next](const Program* in, const DataMap& inputs, DataMap&) -> std::optional<Program> {
            if (next == NextStep::kDeclines) {
                return std::nullopt;
            }
            // The clone makes no edits, so a directive in its output can only come from `in`.
            ProgramBuilder b;
            CloneContext(&b, in).Clone();
            if (next == NextStep::kResolveOutput) {
                return Transform::ResolveOutput(std::move(b), inputs);
            }
            // Only two values get here: true for kOwnProgram, false for kUnresolved.
            b.SetResolveOnBuild(next == NextStep::kOwnProgram);
            return Program(std::move(b));
        });
    // Set up ahead of the run, so that the check after it covers internal errors raised while the
    // chain runs.
    vesk::test::ExpectedIces ices;
    Output out = manager.Run(&src);
    ASSERT_TRUE(out.program.IsValid()) << Errors(out.program);
    EXPECT_TRUE(ices.Take().empty());
    const sem::Module* module = out.program.Sem().Module();
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(
        module->Extensions().Contains(builtin::Extension::kQuorvaneDisableUniformityAnalysis));
    const std::string text = Str(out.program);
    EXPECT_EQ(text.find("enable quorvane_disable_uniformity_analysis;"), 0u) << text;
    // "enable " takes 7 characters, so the name in the leading directive starts at index 7.
    // Searching from 8 passes over that one and finds only a repeat.
    EXPECT_EQ(text.find("quorvane_disable_uniformity_analysis", 8), std::string::npos) << text;
    EXPECT_EQ(DiffWithFreshResolve(out.program), "");
}

// A new NextStep value is tested only once it is listed here.
INSTANTIATE_TEST_SUITE_P(,
                         FreshResolveCheckDirectiveTest,
                         testing::Values(NextStep::kResolveOutput,
                                         NextStep::kOwnProgram,
                                         NextStep::kUnresolved,
                                         NextStep::kDeclines));

TEST_F(FreshResolveCheckTest, ProgramThatWasNotResolvedDiffers) {
    Program src = Parse(kShader);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    ProgramBuilder b;
    CloneContext(&b, &src).Clone();
    b.SetResolveOnBuild(false);
    const Program unresolved(std::move(b));
    // An unresolved program still counts as valid, so IsValid() alone does not show that semantic
    // information is there.
    ASSERT_TRUE(unresolved.IsValid());
    const std::string diff = DiffWithFreshResolve(unresolved);
    EXPECT_NE(
        diff.find("carried none; fresh vesk::sem::GlobalVariable type ref<storage, S, read_write>"),
        std::string::npos)
        << diff;
    EXPECT_NE(diff.find("and "), std::string::npos) << diff;
}

}  // namespace
}  // namespace vesk::transform
