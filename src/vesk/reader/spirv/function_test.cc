// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/function.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/reader/spirv/function_test_support.h"

namespace vesk::reader::spirv::test {
namespace {

class SpirvFunctionEmitterTest : public ::testing::Test, public FunctionEmitterTestBase {};

// A function declared without blocks, after "main".
const char* const kDeclarationOnly = R"(
%500 = OpFunction %void None %voidfn
       OpFunctionEnd
)";

TEST_F(SpirvFunctionEmitterTest, FunctionWithoutBlocksEmitsNothing) {
    ASSERT_TRUE(BuildModule(FixtureModule("%10 = OpLabel\nOpReturn\n", kDeclarationOnly)))
        << error();
    auto& fe = Emitter(500);
    EXPECT_TRUE(fe.EmitFunction());
    EXPECT_TRUE(parser().success());
    EXPECT_EQ(error(), "");
    EXPECT_TRUE(parser().builder().AST().Functions().IsEmpty());
}

TEST_F(SpirvFunctionEmitterTest, EarlierFailureStopsTheEmitterSilently) {
    ASSERT_TRUE(BuildModule(FixtureModule("%10 = OpLabel\nOpReturn\n"))) << error();
    parser().Fail() << "earlier failure";
    auto& fe = Emitter();
    EXPECT_FALSE(fe.EmitFunction());
    EXPECT_EQ(error(), "earlier failure");
    EXPECT_TRUE(parser().builder().AST().Functions().IsEmpty());
}

// A control-flow failure ends the whole parse with exactly the pass's message: the passes run
// before anything else is translated.
TEST_F(SpirvFunctionEmitterTest, ParseStopsAtTheFirstFailingPass) {
    EXPECT_FALSE(ParseAll(FixtureModule(R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpBranch %10
)")));
    EXPECT_EQ(error(), "Block 20 branches to function entry block 10");
}

// The validator accepts OpTerminateInvocation through its extension; WGSL has no form for it.
TEST_F(SpirvFunctionEmitterTest, TerminateInvocationFailsThroughTheWholeParse) {
    ParserImpl parser(Assemble(R"(
               OpCapability Shader
               OpExtension "SPV_KHR_terminate_invocation"
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
               OpTerminateInvocation
               OpFunctionEnd
)"));
    EXPECT_FALSE(parser.Parse());
    EXPECT_EQ(parser.error().rfind("unhandled instruction with opcode OpTerminateInvocation: ", 0),
              0u)
        << parser.error();
}

}  // namespace
}  // namespace vesk::reader::spirv::test
