// Copyright 2026 The vesk Authors

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/module.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/var.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/function_test_support.h"
#include "vesk/writer/wgsl/generator_impl.h"

namespace vesk::reader::spirv::test {
namespace {

// These tests translate SPIR-V function bodies and compare the resulting WGSL text, error message
// or resolver diagnostics as whole strings. Emit prints the translated function without resolving
// it, while Resolve adds it to the AST with a set of private variables and lets the resolver judge
// it. Both return failures as strings with a bracketed prefix, so one comparison covers success
// and failure alike. The forced-edge tests instead run the emitter's steps one by one, because
// they have to change the analysis result before the statements are emitted.
class SpirvFunctionEmitTest : public ::testing::Test, public FunctionEmitterTestBase {
  protected:
    // Translates the body of "main" as the function main_1 and writes it as WGSL.
    std::string Emit(const std::string& body) {
        // The two failures carry different prefixes, so a case that expects a translation error
        // beginning with "<failed> " cannot pass on a module that did not even build.
        if (!BuildModule(FixtureModule(body))) {
            return "<module failed> " + error();
        }
        auto& fe = Emitter();
        const ast::BlockStatement* block = fe.BuildFunctionBody();
        if (block == nullptr) {
            return "<failed> " + error();
        }
        ProgramBuilder& b = parser().builder();
        const ast::Function* func =
            b.create<ast::Function>(Source{}, b.Ident("main_1"), utils::Empty, ast::Type{}, block,
                                    utils::Empty, utils::Empty);
        // The function is created but not added to the AST's function list, and the generator
        // prints it directly. With resolving off, the body can be printed without the rest of the
        // program being checked. The switch has to be set before the builder is moved into the
        // program.
        b.SetResolveOnBuild(false);
        Program program(std::move(b));
        writer::wgsl::GeneratorImpl gen(&program);
        gen.EmitFunction(func);
        return gen.MainBuffer()->String();
    }

    // Translates the body of "main" as main_1, declares the fixture's private variables, and
    // resolves the program.
    // @returns the program's diagnostics: empty when it is valid
    std::string Resolve(const std::string& body) {
        if (!BuildModule(FixtureModule(body))) {
            return "<module failed> " + error();
        }
        const ast::BlockStatement* block = Emitter().BuildFunctionBody();
        if (block == nullptr) {
            return "<failed> " + error();
        }
        ProgramBuilder& b = parser().builder();
        // Unlike in Emit, the function joins the AST here, because the resolver has to reach the
        // body through the program.
        b.AST().AddFunction(b.create<ast::Function>(Source{}, b.Ident("main_1"), utils::Empty,
                                                    ast::Type{}, block, utils::Empty,
                                                    utils::Empty));
        auto global = [&](const char* name, ast::Type type) {
            b.AST().AddGlobalVariable(b.create<ast::Var>(Source{}, b.Ident(name), type,
                                                         b.Expr(builtin::AddressSpace::kPrivate),
                                                         nullptr, nullptr, utils::Empty));
        };
        // The variables are added only when the AST has none, since declaring a name twice at
        // module scope would itself be a resolver error. The types match how the bodies use them:
        // c and d are branch conditions, s is a switch selector, and x and y take integer stores.
        if (b.AST().GlobalVariables().IsEmpty()) {
            global("c", b.ty.bool_());
            global("d", b.ty.bool_());
            global("s", b.ty.i32());
            global("x", b.ty.i32());
            global("y", b.ty.i32());
        }
        // Resolving has stayed on, so constructing the program is what fills the diagnostics
        // returned below.
        Program program(std::move(b));
        return program.Diagnostics().Str();
    }
};

// Block 20 can leave the selection early while block 30 still belongs to it, and a WGSL if has no
// jump to its end. The variable guard10, named after header block 10, starts as true, is cleared
// on each branch to %99 inside the selection, and wraps the remaining blocks. With c and d both
// true it becomes false before the second if, so x is not written.
TEST_F(SpirvFunctionEmitTest, FlowGuard) {
    EXPECT_EQ(Emit(R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %20 %99
%20 = OpLabel
%21 = OpLoad %bool %d
      OpBranchConditional %21 %99 %30
%30 = OpLabel
      OpStore %x %int_1
      OpBranch %99
%99 = OpLabel
      OpReturn
)"),
              R"(fn main_1() {
  let x_11 : bool = c;
  var guard10 : bool = true;
  if (x_11) {
    let x_21 : bool = d;
    if (x_21) {
      guard10 = false;
    }
    if (guard10) {
      x = 1i;
      guard10 = false;
    }
  }
  return;
}
)");
}

// Block 30 reaches the continue target from the middle of the body and needs a continue statement,
// while block 40 comes last and simply runs on into the continuing block. The true target of block
// 50 is the loop header, so the loop is left when d is false, and the condition of break if comes
// out negated.
TEST_F(SpirvFunctionEmitTest, LoopWithIfBodyAndBreakIfInContinuing) {
    EXPECT_EQ(Emit(R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
%21 = OpLoad %bool %c
      OpLoopMerge %99 %50 None
      OpBranchConditional %21 %30 %40
%30 = OpLabel
      OpStore %x %int_1
      OpBranch %50
%40 = OpLabel
      OpStore %x %int_2
      OpBranch %50
%50 = OpLabel
%51 = OpLoad %bool %d
      OpBranchConditional %51 %20 %99
%99 = OpLabel
      OpReturn
)"),
              R"(fn main_1() {
  loop {
    let x_21 : bool = c;
    if (x_21) {
      x = 1i;
      continue;
    } else {
      x = 2i;
    }

    continuing {
      let x_51 : bool = d;
      break if !(x_51);
    }
  }
  return;
}
)");
}

// Literals 1 and 2 share block 20 and become one clause, while 4 and the default both go to the
// merge block and become one empty clause at the end. The clause for block 30 is expected before
// the one for block 20, the reverse of their order in the module text.
TEST_F(SpirvFunctionEmitTest, SwitchClausesInBlockOrder) {
    EXPECT_EQ(Emit(R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 1 %20 2 %20 3 %30 4 %99
%20 = OpLabel
      OpStore %x %int_1
      OpBranch %99
%30 = OpLabel
      OpStore %x %int_2
      OpBranch %99
%99 = OpLabel
      OpReturn
)"),
              R"(fn main_1() {
  let x_11 : i32 = s;
  switch(x_11) {
    case 3i: {
      x = 2i;
    }
    case 1i, 2i: {
      x = 1i;
    }
    case 4i, default: {
    }
  }
  return;
}
)");
}

// Without a case at the merge block, the default clause stands alone and is empty.
TEST_F(SpirvFunctionEmitTest, SwitchDefaultAtMerge) {
    // The empty clause still has to be written, because a WGSL switch needs a default clause.
    EXPECT_EQ(Emit(R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 1 %20
%20 = OpLabel
      OpStore %x %int_1
      OpBranch %99
%99 = OpLabel
      OpReturn
)"),
              R"(fn main_1() {
  let x_11 : i32 = s;
  switch(x_11) {
    case 1i: {
      x = 1i;
    }
    default: {
    }
  }
  return;
}
)");
}

// The two phis swap their values on every iteration, so both old values are copied into constants
// before either variable is written. Starting from 1 and 2, the first pass gives 2 and 1;
// assigning directly one after the other would give 2 and 2. The variables are declared outside
// the loop because they are also read after it.
TEST_F(SpirvFunctionEmitTest, LoopHeaderPhisAreWrittenAsParallelCopies) {
    EXPECT_EQ(Emit(R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
%21 = OpPhi %int %int_1 %10 %22 %30
%22 = OpPhi %int %int_2 %10 %21 %30
%23 = OpLoad %bool %c
      OpLoopMerge %99 %30 None
      OpBranchConditional %23 %30 %99
%30 = OpLabel
      OpBranch %20
%99 = OpLabel
      OpStore %x %21
      OpStore %y %22
      OpReturn
)"),
              R"(fn main_1() {
  var x_21 : i32;
  var x_22 : i32;
  x_21 = 1i;
  x_22 = 2i;
  loop {
    let x_23 : bool = c;
    if (x_23) {
    } else {
      break;
    }

    continuing {
      let x_21_c30 = x_21;
      let x_22_c30 = x_22;
      x_21 = x_22_c30;
      x_22 = x_21_c30;
    }
  }
  x = x_21;
  y = x_22;
  return;
}
)");
}

// The only incoming value of %41 comes from block 50, which no path from the entry block reaches.
// The merge block still stores %41 to x, so the variable must be declared even though no live
// predecessor supplies a value.
TEST_F(SpirvFunctionEmitTest, PhiWithOnlyDeadPredecessorsIsDeclared) {
    const std::string text = Emit(R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %40 None
      OpBranchConditional %11 %20 %30
%20 = OpLabel
      OpReturn
%30 = OpLabel
      OpReturn
%50 = OpLabel
      OpBranch %40
%40 = OpLabel
%41 = OpPhi %int %int_1 %50
      OpStore %x %41
      OpReturn
)");
    // Only the declaration is pinned down; the rest of the output may change without failing this
    // test.
    EXPECT_NE(text.find("  var x_41 : i32;\n"), std::string::npos) << text;
}

// The name becomes part of the generated test's name, so it must be unique and made of letters and
// digits. The error is given without the "<failed> " prefix, which the test adds.
struct EmitErrorCase {
    const char* name;
    const char* body;
    const char* error;
};

class SpirvFunctionEmitErrorTest : public SpirvFunctionEmitTest,
                                   public ::testing::WithParamInterface<EmitErrorCase> {};

// The comparison is for equality, not for a substring, so a second message appended to the first
// one also fails the test.
TEST_P(SpirvFunctionEmitErrorTest, WholeMessage) {
    EXPECT_EQ(Emit(GetParam().body), std::string("<failed> ") + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    SpirvFunctionEmit,
    SpirvFunctionEmitErrorTest,
    ::testing::Values(
        // A terminator without a WGSL form fails rather than vanishing.
        EmitErrorCase{
            "TerminateInvocation", R"(
%10 = OpLabel
      OpTerminateInvocation
)",
            "unhandled instruction with opcode OpTerminateInvocation: OpTerminateInvocation"},
        EmitErrorCase{"SwitchWithoutMerge", R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSwitch %11 %99
%99 = OpLabel
      OpReturn
)",
                      "invalid structured control flow: found an OpSwitch that is not preceded "
                      "by an OpSelectionMerge: OpSwitch %11 %99"}),
    [](const ::testing::TestParamInfo<EmitErrorCase>& info) { return info.param.name; });

// Edge kinds that valid modules never give a conditional branch: the branch translation still
// reports them, with its own texts.
struct ForcedEdgeCase {
    const char* name;
    const char* body;
    // Here block and target are result ids from the body, and together they select the edge that
    // is given a new kind.
    uint32_t block;
    uint32_t target;
    CfgEdgeKind kind;
    const char* error;
};

class SpirvFunctionEmitForcedEdgeTest : public SpirvFunctionEmitTest,
                                        public ::testing::WithParamInterface<ForcedEdgeCase> {};

TEST_P(SpirvFunctionEmitForcedEdgeTest, BranchFails) {
    // The body itself is valid, so the analysis succeeds and classifies its edges normally. The
    // test then replaces one classification before emission reads it.
    const ForcedEdgeCase& param = GetParam();
    ASSERT_TRUE(AnalyseBody(param.body)) << error();
    auto& fe = emitter();
    // In the first case the edge from 50 back to header 20 is turned into a loop break. The other
    // edge, from 50 to 99, already leaves the loop, so both sides now break and the emitter has to
    // report it.
    fe.GetBlockInfo(param.block)->edge_kind[param.target] = param.kind;
    // The preparation steps are asserted one at a time, so the expected failure can only come from
    // EmitBodyStatements.
    ASSERT_TRUE(fe.RegisterSpecialBuiltins() && fe.RegisterLocalDefinitions()) << error();
    fe.FindValuesNeedingNamedOrHoistedDefinition();
    ASSERT_TRUE(fe.EmitFunctionScopeVariables()) << error();
    EXPECT_FALSE(fe.EmitBodyStatements());
    EXPECT_EQ(error(), param.error);
}

INSTANTIATE_TEST_SUITE_P(
    SpirvFunctionEmit,
    SpirvFunctionEmitForcedEdgeTest,
    ::testing::Values(ForcedEdgeCase{"BothBranchesOfContinuingBreak", R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpLoopMerge %99 %50 None
      OpBranch %50
%50 = OpLabel
%51 = OpLoad %bool %d
      OpBranchConditional %51 %20 %99
%99 = OpLabel
      OpReturn
)",
                                     50, 20, CfgEdgeKind::kLoopBreak,
                                     "Both branches of if inside continuing break."},
                      ForcedEdgeCase{"ConditionalFallThrough", R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %20 %99
%20 = OpLabel
%21 = OpLoad %bool %d
      OpBranchConditional %21 %99 %30
%30 = OpLabel
      OpBranch %99
%99 = OpLabel
      OpReturn
)",
                                     20, 30, CfgEdgeKind::kCaseFallThrough,
                                     "Fallthrough not supported in WGSL"}),
    [](const ::testing::TestParamInfo<ForcedEdgeCase>& info) { return info.param.name; });

// One selection whose blocks each either leave it or go on to the next block: every block
// nests the rest of the selection in one more flow guard.
std::string GuardChain(uint32_t length) {
    std::string body = R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %100 %99
)";
    // Block ids start at 100 to stay clear of 10, 11 and the merge block 99. For a length of 3,
    // blocks 100 and 101 each branch to 99 or to the next block, and 102 branches only to 99. All
    // of them reuse %11 as the condition.
    for (uint32_t i = 0; i < length; i++) {
        const uint32_t id = 100 + i;
        body += "%" + std::to_string(id) + " = OpLabel\n";
        body += i + 1 < length ? "OpBranchConditional %11 %99 %" + std::to_string(id + 1) + "\n"
                               : "OpBranch %99\n";
    }
    return body + "%99 = OpLabel\nOpReturn\n";
}

// The chain is far deeper than the limit, so translation must give up with a null body. Comparing
// the whole error text also shows that the message is recorded once, not once for each nesting
// level.
TEST_F(SpirvFunctionEmitTest, DeepFlowGuardsEndInOneError) {
    ASSERT_TRUE(BuildModule(FixtureModule(GuardChain(20000)))) << error();
    EXPECT_EQ(Emitter().BuildFunctionBody(), nullptr);
    EXPECT_EQ(error(), "statement nesting depth / chaining length exceeds limit of 127");
}

// Forty guards stay below the nesting limit. The test goes through Resolve because Emit would
// print the text without the resolver checking its depth.
TEST_F(SpirvFunctionEmitTest, ShallowFlowGuardsResolve) {
    EXPECT_EQ(Resolve(GuardChain(40)), "");
}

// The depth counts the function body, the n nested blocks and the innermost return, which makes n
// + 2. The two checks lie on either side of the limit of 127: 125 nested blocks give 127 and 126
// give 128.
TEST(SpirvStatementDepthTest, CountsAsTheResolverDoes) {
    ProgramBuilder b;
    // fn body { {{ ... { return; } ... }} } with n nested blocks
    auto nested = [&](size_t n) {
        const ast::Statement* inner = b.create<ast::ReturnStatement>(Source{});
        for (size_t i = 0; i < n; i++) {
            inner = b.create<ast::BlockStatement>(
                Source{}, utils::Vector<const ast::Statement*, 1>{inner}, utils::Empty);
        }
        return b.create<ast::BlockStatement>(
            Source{}, utils::Vector<const ast::Statement*, 1>{inner}, utils::Empty);
    };
    EXPECT_EQ(StatementDepth(nested(125)), 127u);
    EXPECT_EQ(StatementDepth(nested(126)), 128u);
}

}  // namespace
}  // namespace vesk::reader::spirv::test
