// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/tree_depth.h"

#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/function_test_support.h"
#include "vesk/reader/spirv/parser.h"

namespace vesk::reader::spirv::test {
namespace {

using ::testing::HasSubstr;

// `1i + 1i + ... + 1i`, left-deep, whose deepest operand lies `depth` levels below the root.
const ast::Expression* AddChain(ProgramBuilder& b, size_t depth) {
    auto one = [&] {
        return b.create<ast::IntLiteralExpression>(Source{}, 1,
                                                   ast::IntLiteralExpression::Suffix::kI);
    };
    const ast::Expression* expr = one();
    for (size_t i = 0; i < depth; i++) {
        expr = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAdd, expr, one());
    }
    return expr;
}

// `fn f() { let a = <chain>; }`
void AddFunctionWithChain(ProgramBuilder& b, size_t depth) {
    const auto* let =
        b.create<ast::Let>(Source{}, b.Ident("a"), ast::Type{}, AddChain(b, depth), utils::Empty);
    b.Func(Source{}, "f", utils::Empty, ast::Type{},
           utils::Vector<const ast::Statement*, 1>{
               b.create<ast::VariableDeclStatement>(Source{}, let)});
}

// `fn f() { {{ ... { return; } ... }} }` with `blocks` nested blocks in the body
void AddFunctionWithNestedBlocks(ProgramBuilder& b, size_t blocks) {
    const ast::Statement* inner = b.create<ast::ReturnStatement>(Source{});
    for (size_t i = 0; i < blocks; i++) {
        inner = b.create<ast::BlockStatement>(
            Source{}, utils::Vector<const ast::Statement*, 1>{inner}, utils::Empty);
    }
    b.Func(Source{}, "f", utils::Empty, ast::Type{},
           utils::Vector<const ast::Statement*, 1>{inner});
}

TEST(SpirvTreeDepthTest, ExpressionDepthCountsOperandLevels) {
    ProgramBuilder b;
    EXPECT_EQ(ExpressionDepth(nullptr), 0u);
    EXPECT_EQ(ExpressionDepth(AddChain(b, 0)), 0u);
    EXPECT_EQ(ExpressionDepth(AddChain(b, 3)), 3u);
    EXPECT_EQ(ExpressionDepth(AddChain(b, 512)), 512u);
    // The count stops once past the limit.
    EXPECT_EQ(ExpressionDepth(AddChain(b, 100000)), 513u);
}

// Heights measured for one statement serve the later statements that share the expression:
// `let a = <chain of 400>; let b = <the same chain> + 1i + ...;` is too deep only when the
// second statement's own levels take it past the limit.
TEST(SpirvTreeDepthTest, SharedExpressionsCountInEveryStatement) {
    for (const size_t more : {112u, 113u}) {
        ProgramBuilder b;
        const ast::Expression* shared = AddChain(b, 400);
        const ast::Expression* deeper = shared;
        for (size_t i = 0; i < more; i++) {
            deeper = b.create<ast::BinaryExpression>(
                Source{}, ast::BinaryOp::kAdd, deeper,
                b.create<ast::IntLiteralExpression>(Source{}, 1,
                                                    ast::IntLiteralExpression::Suffix::kI));
        }
        auto let = [&](const char* name, const ast::Expression* init) {
            return b.create<ast::VariableDeclStatement>(
                Source{},
                b.create<ast::Let>(Source{}, b.Ident(name), ast::Type{}, init, utils::Empty));
        };
        b.Func(Source{}, "f", utils::Empty, ast::Type{},
               utils::Vector<const ast::Statement*, 2>{let("a", shared), let("b", deeper)});
        EXPECT_EQ(CheckTreeDepth(b.AST()),
                  more == 112u ? "" : "reached max expression depth of 512")
            << more;
    }
}

struct DepthCase {
    const char* name;
    bool expression;  // an expression chain, else nested blocks
    size_t size;
    const char* error;  // empty when the module is within the limits
};

class SpirvTreeDepthLimitTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SpirvTreeDepthLimitTest, FinishedModuleHasOneErrorOrNone) {
    const DepthCase& param = GetParam();
    ProgramBuilder b;
    if (param.expression) {
        AddFunctionWithChain(b, param.size);
    } else {
        AddFunctionWithNestedBlocks(b, param.size);
    }
    const Program program = FinishTranslatedModule(std::move(b), Options{});
    if (std::string(param.error).empty()) {
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        return;
    }
    EXPECT_FALSE(program.IsValid());
    EXPECT_EQ(program.Diagnostics().Count(), 1u);
    EXPECT_EQ(program.Diagnostics().Str(), std::string("error: ") + param.error);
}

const DepthCase kDepthCases[] = {
    DepthCase{"Expression512", true, 512, ""},
    DepthCase{"Expression513", true, 513, "reached max expression depth of 512"},
    DepthCase{"Expression100000", true, 100000, "reached max expression depth of 512"},
    // The body counts 1 and the return statement 1 more than its innermost block.
    DepthCase{"Blocks125", false, 125, ""},
    DepthCase{"Blocks126", false, 126,
              "statement nesting depth / chaining length exceeds limit of 127"},
    DepthCase{"Blocks100000", false, 100000,
              "statement nesting depth / chaining length exceeds limit of 127"},
};

INSTANTIATE_TEST_SUITE_P(SpirvTreeDepth,
                         SpirvTreeDepthLimitTest,
                         ::testing::ValuesIn(kDepthCases),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             return info.param.name;
                         });

// The resolver itself, on the trees it can walk: the limits the reader checks are its own.
class SpirvTreeDepthResolverTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(SpirvTreeDepthResolverTest, ResolverAgreesOnTheLimit) {
    const DepthCase& param = GetParam();
    ProgramBuilder b;
    if (param.expression) {
        AddFunctionWithChain(b, param.size);
    } else {
        AddFunctionWithNestedBlocks(b, param.size);
    }
    const Program program(std::move(b));
    if (std::string(param.error).empty()) {
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    } else {
        EXPECT_FALSE(program.IsValid());
        EXPECT_THAT(program.Diagnostics().Str(), HasSubstr(param.error));
    }
}

/// @returns the cases of kDepthCases whose trees the resolver can walk
std::vector<DepthCase> ResolverCases() {
    std::vector<DepthCase> cases;
    for (const DepthCase& c : kDepthCases) {
        if (c.size <= 1000) {
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(SpirvTreeDepth,
                         SpirvTreeDepthResolverTest,
                         ::testing::ValuesIn(ResolverCases()),
                         [](const ::testing::TestParamInfo<DepthCase>& info) {
                             return info.param.name;
                         });

class SpirvTreeDepthReaderTest : public ::testing::Test, public FunctionEmitterTestBase {};

// One selection whose blocks each either leave it or go on to the next block: every block
// nests the rest of the selection in one more flow guard.
std::string GuardChain(uint32_t length) {
    std::string body = R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %100 %99
)";
    for (uint32_t i = 0; i < length; i++) {
        const uint32_t id = 100 + i;
        body += "%" + std::to_string(id) + " = OpLabel\n";
        body += i + 1 < length ? "OpBranchConditional %11 %99 %" + std::to_string(id + 1) + "\n"
                               : "OpBranch %99\n";
    }
    return body + "%99 = OpLabel\nOpReturn\n";
}

TEST_F(SpirvTreeDepthReaderTest, DeepGuardChainEndsInOneError) {
    EXPECT_EQ(ReadWithoutValidation(FixtureModule(GuardChain(20000))),
              "<failed> statement nesting depth / chaining length exceeds limit of 127");
}

TEST_F(SpirvTreeDepthReaderTest, ShallowGuardChainLoads) {
    EXPECT_THAT(ReadWithoutValidation(FixtureModule(GuardChain(40))),
                HasSubstr("fn main_1() {\n  let x_11 : bool = c;\n  var guard10 : bool = true;\n"));
}

TEST_F(SpirvTreeDepthReaderTest, LongBranchChainLoads) {
    std::string body;
    const uint32_t kLength = 100000;
    for (uint32_t i = 0; i < kLength; i++) {
        body += "%" + std::to_string(10 + i) + " = OpLabel\n";
        body += i + 1 < kLength ? "OpBranch %" + std::to_string(11 + i) + "\n" : "OpReturn\n";
    }
    EXPECT_THAT(ReadWithoutValidation(FixtureModule(body)),
                HasSubstr("fn main_1() {\n  return;\n}\n"));
}

}  // namespace
}  // namespace vesk::reader::spirv::test
