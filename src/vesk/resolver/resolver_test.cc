// Copyright 2026 The vesk Authors

#include "vesk/resolver/resolver.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/const.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/resolver/resolver_test_support.h"
#include "vesk/sem/module.h"
#include "vesk/source.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::resolver {
namespace {

using ResolverDriverTest = ResolverTest;

// Even without declarations a module must be made, so callers can tell an empty program from one
// that was not resolved. The pointer is asserted first because the next line reads through it.
TEST_F(ResolverDriverTest, EmptyModule) {
    EXPECT_TRUE(Resolve(""));
    EXPECT_EQ(Diagnostics(), "");
    ASSERT_NE(Builder().Sem().Module(), nullptr);
    EXPECT_TRUE(Builder().Sem().Module()->DependencyOrderedDeclarations().IsEmpty());
}

// Parses through the reader directly rather than the fixture, so that each step accounts for a
// single resolve.
TEST(ResolverCountTest, EachResolveIsCountedOnItsThread) {
    // The counter may already be above zero from earlier tests on this thread, so only differences
    // from this value are checked.
    const uint64_t before = Resolver::ResolvesOnThisThread();
    Source::File valid("valid.wgsl", "const c = 1;");
    EXPECT_TRUE(reader::wgsl::Parse(&valid).IsValid());
    EXPECT_EQ(Resolver::ResolvesOnThisThread(), before + 1);
    // A program that fails to resolve was still resolved once; one that fails to parse was not.
    Source::File invalid("invalid.wgsl", "const c : bool = 1;");
    EXPECT_FALSE(reader::wgsl::Parse(&invalid).IsValid());
    EXPECT_EQ(Resolver::ResolvesOnThisThread(), before + 2);
}

// A null module is the sign that resolving never began, and each diagnostic must come from the
// reader for the same reason.
TEST_F(ResolverDriverTest, ParseErrorStopsBeforeResolving) {
    EXPECT_FALSE(Resolve("const c = ;"));
    EXPECT_EQ(Builder().Sem().Module(), nullptr);
    for (const diag::Diagnostic& d : Builder().Diagnostics()) {
        EXPECT_EQ(d.system, diag::System::Reader) << d.message;
    }
}

// The error in `a` must not stop the module from being built: both declarations are listed, the
// failed one included.
TEST_F(ResolverDriverTest, FailingDeclarationStillMakesTheModule) {
    EXPECT_FALSE(Resolve("const a = b;\nconst c = 1;"));
    EXPECT_EQ(Diagnostics(), "1:11 error: unresolved identifier 'b'\n");
    ASSERT_NE(Builder().Sem().Module(), nullptr);
    EXPECT_EQ(Builder().Sem().Module()->DependencyOrderedDeclarations().Length(), 2u);
}

// Enabling the same extension twice is accepted and leaves a single entry in the module.
TEST_F(ResolverDriverTest, EnabledExtensionsReachTheModule) {
    EXPECT_TRUE(Resolve("enable f16;\nenable f16;"));
    ASSERT_NE(Builder().Sem().Module(), nullptr);
    EXPECT_EQ(Builder().Sem().Module()->Extensions().Length(), 1u);
}

// The expected ids for the overrides named a, b and c, whatever order the ids are given out in.
struct OverrideIdCase {
    const char* wgsl;
    uint16_t a;
    uint16_t b;
    uint16_t c;
};

class ResolverOverrideIdTest : public ResolverTest,
                               public testing::WithParamInterface<OverrideIdCase> {};

TEST_P(ResolverOverrideIdTest, AssignsIds) {
    ASSERT_TRUE(Resolve(GetParam().wgsl)) << Diagnostics();
    EXPECT_EQ(Global("a")->OverrideId(), GetParam().a);
    EXPECT_EQ(Global("b")->OverrideId(), GetParam().b);
    EXPECT_EQ(Global("c")->OverrideId(), GetParam().c);
}

// Explicit ids are taken first wherever they stand, and the others then get the lowest free number
// in declaration order. With `a` at 1, `b` gets 0 and `c` skips to 2. In the third case `b` claims
// 0 although it follows `a`, so `a` gets 1. 65535 is the largest id that fits in 16 bits.
INSTANTIATE_TEST_SUITE_P(
    ResolverDriverTest,
    ResolverOverrideIdTest,
    testing::Values(
        OverrideIdCase{"@id(1) override a : i32;\noverride b : i32;\noverride c : i32;", 1, 0, 2},
        OverrideIdCase{"@id(0) override a : i32;\noverride b : i32;\noverride c : i32;", 0, 1, 2},
        OverrideIdCase{"override a : i32;\n@id(0) override b : i32;\noverride c : i32;", 1, 0, 2},
        OverrideIdCase{"override a : i32;\noverride b : i32;\n@id(65535) override c : i32;", 0, 1,
                       65535}));

struct ErrorCase {
    const char* wgsl;
    const char* diagnostics;
};

class ResolverOverrideIdErrorTest : public ResolverTest,
                                    public testing::WithParamInterface<ErrorCase> {};

// The text is compared as a whole, so a failing override must give exactly one message and no
// follow-up errors.
TEST_P(ResolverOverrideIdErrorTest, Reports) {
    EXPECT_FALSE(Resolve(GetParam().wgsl));
    EXPECT_EQ(Diagnostics(), GetParam().diagnostics);
}

// 65536 is the first id out of range, and a negative id has a message of its own. An override with
// neither type nor initializer is reported at column 10, its name, because no attribute is
// involved.
INSTANTIATE_TEST_SUITE_P(
    ResolverDriverTest,
    ResolverOverrideIdErrorTest,
    testing::Values(
        ErrorCase{"@id(65536) override a : i32;",
                  "1:2 error: @id value must be between 0 and 65535\n"},
        ErrorCase{"@id(1.0) override a : i32;", "1:2 error: @id must be an i32 or u32 value\n"},
        ErrorCase{"@id(-1) override a : i32;", "1:2 error: @id value must be non-negative\n"},
        ErrorCase{"@location(0) override a : i32;",
                  "1:2 error: @location is not valid for 'override' declaration\n"},
        ErrorCase{"override a;",
                  "1:10 error: override declaration requires a type or "
                  "initializer\n"}));

TEST_F(ResolverDriverTest, OrphanNodeIsReported) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    ProgramBuilder b;
    // The literal is created in the builder but attached to no declaration, so walking the AST
    // cannot reach it.
    b.create<ast::IntLiteralExpression>(Source{}, 1, ast::IntLiteralExpression::Suffix::kI);
    EXPECT_FALSE(Run(b));
    ASSERT_EQ(b.Diagnostics().Count(), 1u);
    const diag::Diagnostic& ice = b.Diagnostics()[0];
    EXPECT_EQ(ice.severity, diag::Severity::kInternalCompilerError);
    EXPECT_EQ(ice.system, diag::System::Resolver);
    // A result of 0 from rfind() with start position 0 means that the message begins with this
    // text. What follows "At: " is not compared, and the pointer line below is only checked for
    // its label, as an address differs from run to run.
    EXPECT_EQ(ice.message.rfind("AST node 'vesk::ast::IntLiteralExpression' was not reached by "
                                "the resolver\nAt: ",
                                0),
              0u)
        << ice.message;
    EXPECT_NE(ice.message.find("\nPointer: "), std::string::npos) << ice.message;
}

TEST_F(ResolverDriverTest, SharedNodeIsReported) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    ProgramBuilder b;
    // A single literal node serves as the initializer of both constants. The first use is normal;
    // meeting the node again under `b` breaks the rule that a node has one place in the tree.
    auto* one =
        b.create<ast::IntLiteralExpression>(Source{}, 1, ast::IntLiteralExpression::Suffix::kNone);
    b.AST().AddGlobalVariable(b.Const(Source{}, "a", one));
    b.AST().AddGlobalVariable(b.Const(Source{}, "b", one));
    EXPECT_FALSE(Run(b));
    // Only the fixed part of the message is searched for, since the text after "At: " is not the
    // subject of this test.
    EXPECT_NE(Diagnostics().find("AST node 'vesk::ast::IntLiteralExpression' was encountered twice "
                                 "in the same AST of a Program\nAt: "),
              std::string::npos)
        << Diagnostics();
}

TEST_F(ResolverDriverTest, WrappedUnresolvedProgram) {
    // The wrapping builder continues the node ids of the program, so ids run past the number of
    // nodes the builder itself made.
    auto file = std::make_unique<Source::File>("test.wgsl", "const c = 1;");
    reader::wgsl::ParserImpl parser(file.get());
    ASSERT_TRUE(parser.Parse());
    // This must come before the builder is moved into the Program; otherwise building the program
    // would already resolve it, and the run below would not be the first.
    parser.builder().SetResolveOnBuild(false);
    Program program(std::move(parser.builder()));
    ProgramBuilder wrapped = ProgramBuilder::Wrap(&program);
    EXPECT_TRUE(Run(wrapped)) << Diagnostics();
    // Finding `c` shows that a declaration made by the first builder was resolved through the
    // wrapping one.
    EXPECT_NE(Global("c"), nullptr);
}

// A misspelled rule is only a warning, so resolving still succeeds. Column 17 is the start of the
// rule name, and the suggestion comes from the known rules.
TEST_F(ResolverDriverTest, UnknownDiagnosticRuleWarns) {
    EXPECT_TRUE(Resolve("diagnostic(off, derivative_uniform);"));
    EXPECT_EQ(Diagnostics(),
              "1:17 warning: unrecognized diagnostic rule 'derivative_uniform'\n"
              "Did you mean 'derivative_uniformity'?\n"
              "Possible values: 'derivative_uniformity'\n");
}

// A core rule and a namespaced one are stored in the same table under different kinds of key. The
// third directive uses an unknown namespace, which is accepted without a warning, hence the empty
// diagnostics.
TEST_F(ResolverDriverTest, DiagnosticDirectiveSetsModuleSeverity) {
    EXPECT_TRUE(
        Resolve("diagnostic(off, derivative_uniformity);\n"
                "diagnostic(info, quorvane.unreachable_code);\n"
                "diagnostic(error, other.rule);"));
    EXPECT_EQ(Diagnostics(), "");
    const auto& severities = Builder().Sem().Module()->DiagnosticSeverities();
    auto* core = severities.Find(
        builtin::DiagnosticRule{builtin::CoreDiagnosticRule::kDerivativeUniformity});
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(*core, builtin::DiagnosticSeverity::kOff);
    auto* namespaced = severities.Find(
        builtin::DiagnosticRule{builtin::NamespacedDiagnosticRule::kUnreachableCode});
    ASSERT_NE(namespaced, nullptr);
    EXPECT_EQ(*namespaced, builtin::DiagnosticSeverity::kInfo);
}

// Unlike a rule in a foreign namespace, an unknown rule in a known namespace does warn, and the
// possible values are limited to the rules of that namespace.
TEST_F(ResolverDriverTest, UnknownNamespacedRuleWarns) {
    EXPECT_TRUE(Resolve("diagnostic(off, quorvane.unreachable_cod);"));
    EXPECT_EQ(Diagnostics(),
              "1:17 warning: unrecognized diagnostic rule 'quorvane.unreachable_cod'\n"
              "Did you mean 'quorvane.unreachable_code'?\n"
              "Possible values: 'quorvane.unreachable_code'\n");
}

}  // namespace
}  // namespace vesk::resolver
