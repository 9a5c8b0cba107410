// Copyright 2026 The vesk Authors

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/constant/value.h"
#include "vesk/resolver/resolver_test_support.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/function.h"
#include "vesk/sem/if_statement.h"
#include "vesk/sem/loop_statement.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/struct.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {
namespace {

using ResolverStatementTest = ResolverProgramTest;

// Must match the text that InStatementScope() builds, including the number taken from
// kMaxStatementDepth.
constexpr const char* kDepthError =
    "statement nesting depth / chaining length exceeds limit of 127";

/// @returns `fn f() { ` + n `{` + ` return; ` + n `}` + ` }`
std::string NestedBlocks(size_t n) {
    // The function body is itself a scope and so is the return, so `n` blocks open n + 2 scopes in
    // all.
    return "fn f() { " + std::string(n, '{') + " return; " + std::string(n, '}') + " }";
}

/// @returns an if statement followed by n - 1 else-if clauses
std::string ElseIfChain(size_t n) {
    // The first `if` counts as clause 1, so the loop starts at 1 and a chain of 1 has no else-if.
    std::string wgsl = "fn f() { if true {}";
    for (size_t i = 1; i < n; i++) {
        wgsl += " else if true {}";
    }
    return wgsl + " }";
}

/// @returns the printed form of a behaviour set
std::string Str(sem::Behaviors behaviors) {
    // The text looks like `{Return, Next}`; the expectations below compare it exactly, so the
    // print order matters.
    utils::StringStream out;
    out << behaviors;
    return out.str();
}

// 125 blocks reach depth 1 + 125 + 1 = 127, which is allowed. One more block puts the return at
// depth 128, and the error points at it: 9 characters of `fn f() { `, 126 braces and a space put
// `return` in column 137.
TEST_F(ResolverStatementTest, NestingDepthLimit) {
    EXPECT_TRUE(Load(NestedBlocks(125)).IsValid()) << Diagnostics();
    EXPECT_EQ(Diagnostics(), "");

    EXPECT_FALSE(Load(NestedBlocks(126)).IsValid());
    EXPECT_EQ(Diagnostics(), "1:137 error: " + std::string(kDepthError) + "\n");
}

// Each else-if is nested in the clause before it, so clause n sits at depth n + 1 and its body at
// n + 2. Clause 125 ends at 127, just within the limit.
TEST_F(ResolverStatementTest, ElseIfChainLength) {
    EXPECT_TRUE(Load(ElseIfChain(125)).IsValid()) << Diagnostics();
    EXPECT_EQ(Diagnostics(), "");

    // The 126th clause's body would open the 128th scope.
    const std::string expected = "1:2018 error: " + std::string(kDepthError) + "\n";
    // The column is that of the body's brace: 19 characters for the first clause, 124 further
    // clauses of 16 characters make 2003, and the brace is the 15th character of the next one.
    EXPECT_FALSE(Load(ElseIfChain(126)).IsValid());
    EXPECT_EQ(Diagnostics(), expected);
    // A far longer chain must stop at the same clause with the same single error, rather than
    // recurse through all its clauses or report each one.
    EXPECT_FALSE(Load(ElseIfChain(100000)).IsValid());
    EXPECT_EQ(Diagnostics(), expected);
}

// A sum of 100000 terms must end in a single error about expression depth, not in one error for
// each level of nesting.
TEST_F(ResolverStatementTest, LongSumEndsInOneError) {
    std::string wgsl = "const x = 1";
    for (int i = 1; i < 100000; i++) {
        wgsl += " + 1";
    }
    EXPECT_FALSE(Load(wgsl + ";").IsValid());
    ASSERT_EQ(Prog().Diagnostics().Count(), 1u) << Diagnostics();
    EXPECT_EQ(Prog().Diagnostics().begin()->message, "reached max expression depth of 512");
}

// Code after a return gives a warning, not an error, so the program stays valid. The body's
// behaviours stop at {Return} because the unreachable `let` adds nothing.
TEST_F(ResolverStatementTest, ReturnMakesTheRestUnreachable) {
    ASSERT_TRUE(Load("fn f() { return; let x = 1; }").IsValid()) << Diagnostics();
    EXPECT_EQ(Diagnostics(), "1:18 warning: code is unreachable\n");
    const ast::Function* f = FindFunction("f");
    auto* body = Prog().Sem().Get<sem::BlockStatement>(f->body);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(Str(body->Behaviors()), "{Return}");
    EXPECT_TRUE(Prog().Sem().Get<sem::Statement>(f->body->statements[0])->IsReachable());
    EXPECT_FALSE(Prog().Sem().Get<sem::Statement>(f->body->statements[1])->IsReachable());
    // For the function as a whole a return is a normal end: its caller goes on, so Return shows up
    // as Next.
    EXPECT_EQ(Str(Prog().Sem().Get(f)->Behaviors()), "{Next}");
}

// The only case returns, so nothing falls out of the switch, and the second return is unreachable.
// Column 54 is where `return 2;` starts.
TEST_F(ResolverStatementTest, SwitchWhoseCasesAllReturn) {
    ASSERT_TRUE(Load("fn f() -> i32 { switch (1) { default { return 1; } } return 2; }").IsValid())
        << Diagnostics();
    EXPECT_EQ(Diagnostics(), "1:54 warning: code is unreachable\n");
    const ast::Function* f = FindFunction("f");
    auto* sw = Prog().Sem().Get<sem::SwitchStatement>(f->body->statements[0]);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(Str(sw->Behaviors()), "{Return}");
    ASSERT_EQ(sw->Cases().size(), 1u);
    ASSERT_EQ(sw->Cases()[0]->Selectors().size(), 1u);
    EXPECT_TRUE(sw->Cases()[0]->Selectors()[0]->IsDefault());
    EXPECT_FALSE(Prog().Sem().Get<sem::Statement>(f->body->statements[1])->IsReachable());
}

// One statement, placed first in a function body, and the exact printed set of behaviours expected
// for it.
struct BehaviorCase {
    const char* body;
    const char* behaviors;
};

class ResolverLoopBehaviorTest : public ResolverProgramTest,
                                 public testing::WithParamInterface<BehaviorCase> {};

TEST_P(ResolverLoopBehaviorTest, FirstStatement) {
    // The result of Load() is not checked, because some cases, such as `loop { }`, are invalid
    // programs. Their statement can still be looked up, since its node is registered before its
    // contents are resolved. The trailing return gives the function a value when the statement
    // falls through.
    Load(std::string("fn f() -> i32 { ") + GetParam().body + " return 0; }");
    const ast::Function* f = FindFunction("f");
    auto* stmt = Prog().Sem().Get<sem::Statement>(f->body->statements[0]);
    ASSERT_NE(stmt, nullptr) << Diagnostics();
    EXPECT_EQ(Str(stmt->Behaviors()), GetParam().behaviors) << Diagnostics();
}

// A break or continue is absorbed by the loop or switch it belongs to, so neither shows in the
// outer set; a break turns into Next. `loop { return 1; }` gives only {Return}, while `for (;
// true;) { return 2; }` also gives Next, because having a condition is enough for a way out, even
// when it is the literal `true`.
INSTANTIATE_TEST_SUITE_P(
    ResolverStatementTest,
    ResolverLoopBehaviorTest,
    testing::Values(BehaviorCase{"loop { }", "{}"},
                    BehaviorCase{"loop { if true { break; } }", "{Next}"},
                    BehaviorCase{"loop { return 1; }", "{Return}"},
                    BehaviorCase{"loop { continuing { break if true; } }", "{Next}"},
                    BehaviorCase{"for (;;) { }", "{}"},
                    BehaviorCase{"for (; true;) { continue; }", "{Next}"},
                    BehaviorCase{"for (; true;) { return 2; }", "{Return, Next}"},
                    BehaviorCase{"while true { break; }", "{Next}"},
                    BehaviorCase{"if true { return 1; }", "{Return, Next}"},
                    BehaviorCase{"if true { return 1; } else { return 2; }", "{Return}"},
                    BehaviorCase{"switch 1 { case 1 { break; } default { return 1; } }",
                                 "{Return, Next}"}));

// An empty set of behaviours means that control never leaves the loop, which is an error here; the
// message names the kind of loop.
TEST_F(ResolverStatementTest, LoopsWithoutExit) {
    EXPECT_FALSE(Load("fn f() { loop { } }").IsValid());
    EXPECT_EQ(Diagnostics(), "1:10 error: loop does not exit\n");
    EXPECT_FALSE(Load("fn f() { for (;;) { } }").IsValid());
    EXPECT_EQ(Diagnostics(), "1:10 error: for-loop does not exit\n");
}

// No declaration precedes the continue, so its recorded count is 0, and `x`, declared after it,
// would be skipped on the way to the continuing block that reads it. The error is followed by two
// notes: where `x` is declared and where it is used.
TEST_F(ResolverStatementTest, ContinueBypassingADeclaration) {
    EXPECT_FALSE(Load("fn f() { loop { if true { continue; } var x = 1; continuing { let y = x; "
                      "break if true; } } }")
                     .IsValid());
    EXPECT_EQ(Diagnostics(),
              "1:27 error: continue statement bypasses declaration of 'x'\n"
              "1:39 note: identifier 'x' declared here\n"
              "1:71 note: identifier 'x' referenced in continuing block here\n");
}

TEST_F(ResolverStatementTest, FirstContinueAndDiscardAreRecorded) {
    // The first continue sits inside an if, so it is found only by walking up through the parents
    // to the loop body. The second one, after `b`, would have recorded a count of 1.
    ASSERT_TRUE(Load("fn f() { var a = 0; loop { if true { continue; } var b = 1; continue; "
                     "continuing { break if a == 0; } } discard; discard; }")
                    .IsValid())
        << Diagnostics();
    const ast::Function* f = FindFunction("f");
    auto* loop = f->body->statements[1]->As<ast::LoopStatement>();
    auto* body = Prog().Sem().Get<sem::LoopBlockStatement>(loop->body);
    ASSERT_NE(body, nullptr);
    auto* first = loop->body->statements[0]->As<ast::IfStatement>()->body->statements[0];
    EXPECT_EQ(static_cast<const ast::Statement*>(body->FirstContinue()), first);
    // `a` belongs to the function body and `b` comes after the continue, so neither is counted.
    EXPECT_EQ(body->NumDeclsAtFirstContinue(), 0u);
    // Statement 2 is the first of the two discards, and the second must not replace it.
    EXPECT_EQ(Prog().Sem().Get(f)->DiscardStatement(),
              Prog().Sem().Get<sem::Statement>(f->body->statements[2]));
}

// Each of the three declarations counts once, in the nearest compound statement: `a` in the
// function body, `i` in the for statement itself and `b` in the loop body.
TEST_F(ResolverStatementTest, DeclarationsBelongToTheirCompoundStatement) {
    ASSERT_TRUE(Load("fn f() { var a = 1; for (var i = 0; i < 2; i++) { let b = i; } }").IsValid())
        << Diagnostics();
    const ast::Function* f = FindFunction("f");
    auto* body = Prog().Sem().Get<sem::BlockStatement>(f->body);
    EXPECT_EQ(body->NumDecls(), 1u);
    auto* for_loop = f->body->statements[1]->As<ast::ForLoopStatement>();
    auto* sem_for = Prog().Sem().Get<sem::CompoundStatement>(for_loop);
    ASSERT_NE(sem_for, nullptr);
    EXPECT_EQ(sem_for->NumDecls(), 1u);
    auto* loop_body = Prog().Sem().Get<sem::LoopBlockStatement>(for_loop->body);
    ASSERT_NE(loop_body, nullptr);
    // The loop body's parent is the for statement, so a walk up from the body also passes the
    // scope that holds `i`.
    EXPECT_EQ(loop_body->Parent(), sem_for);
    EXPECT_EQ(loop_body->NumDecls(), 1u);
}

// A program that must fail, with the complete diagnostics expected, so an additional error or
// warning also fails the test.
struct ErrorCase {
    const char* wgsl;
    const char* diagnostics;
};

class ResolverStatementErrorTest : public ResolverProgramTest,
                                   public testing::WithParamInterface<ErrorCase> {};

TEST_P(ResolverStatementErrorTest, Reports) {
    EXPECT_FALSE(Load(GetParam().wgsl).IsValid());
    EXPECT_EQ(Diagnostics(), GetParam().diagnostics);
}

// In `if 1 { let x : u32 = -1; }` only the error in the body appears: the body is resolved before
// the condition's type is checked, and its failure ends the statement. `if 1 {}` gets as far as
// that check. The @diagnostic case raises the usual unreachable-code warning to an error. The
// workgroup sizes multiply to 65536 * 65536 = 2^32, one more than 0xffffffff. The last case fails
// because `a` is a `let`, which makes the comparison a runtime expression.
INSTANTIATE_TEST_SUITE_P(
    ResolverStatementTest,
    ResolverStatementErrorTest,
    testing::Values(
        ErrorCase{"fn f(x : i32) { let k = 1; switch (x) { case k: {} default: {} } }",
                  "1:46 error: case selector must be a constant expression\n"},
        ErrorCase{"fn f(x : i32) { switch (x) { case 1.5f: {} default: {} } }",
                  "1:35 error: case selector must be an i32 or u32 value\n"},
        ErrorCase{"fn f() { @align(4) loop { break; } }",
                  "1:11 error: @align is not valid for loop statements\n"},
        ErrorCase{"fn f() { switch 1 @align(4) { default {} } }",
                  "1:20 error: @align is not valid for switch body\n"},
        ErrorCase{"fn f() { if 1 { let x : u32 = -1; } }",
                  "1:31 error: value -1 cannot be represented as 'u32'\n"},
        ErrorCase{"fn f() { if 1 {} }",
                  "1:13 error: if statement condition must be bool, got abstract-int\n"},
        ErrorCase{"fn f() { @diagnostic(error, quorvane.unreachable_code) { return; let x = 1; } }",
                  "1:66 error: code is unreachable\n"},
        ErrorCase{"fn f(@location(0) a : f32) {}",
                  "1:7 error: @location is not valid for non-entry point function parameters\n"},
        ErrorCase{"fn f(@group(0) a : f32) {}",
                  "1:7 error: @group is not valid for function parameters\n"},
        ErrorCase{"fn f() -> @location(0) f32 { return 1; }",
                  "1:12 error: @location is not valid for non-entry point function return "
                  "types\n"},
        ErrorCase{"@compute @workgroup_size(65536, 65536) fn main() {}",
                  "1:33 error: total workgroup grid size cannot exceed 0xffffffff\n"},
        ErrorCase{"@compute @workgroup_size(8i, 8u) fn main() {}",
                  "1:11 error: workgroup_size arguments must be of the same type, either i32 or "
                  "u32\n"},
        ErrorCase{"const_assert 1;",
                  "1:14 error: const assertion condition must be a bool, got 'abstract-int'\n"},
        ErrorCase{"const_assert false;", "1:1 error: const assertion failed\n"},
        ErrorCase{"fn f() { let a = 1; const_assert a == 1; }",
                  "1:34 error: const assertion requires a const-expression, but expression is a "
                  "runtime-expression\n"}));

TEST_F(ResolverStatementTest, RightHandSidesOfAssignments) {
    ASSERT_TRUE(Load("fn f() { var a : f32; a = 1; var b = 2; b += 1; _ = 3; }").IsValid())
        << Diagnostics();
    const ast::Function* f = FindFunction("f");
    // Handles both plain and compound assignments. Any other statement leaves `rhs` null.
    auto rhs_type = [&](size_t i) {
        const ast::Expression* rhs = nullptr;
        if (auto* assign = f->body->statements[i]->As<ast::AssignmentStatement>()) {
            rhs = assign->rhs;
        } else if (auto* compound =
                       f->body->statements[i]->As<ast::CompoundAssignmentStatement>()) {
            rhs = compound->rhs;
        }
        auto* value = Prog().Sem().Get<sem::ValueExpression>(rhs);
        return value ? value->Type()->FriendlyName() : std::string("<none>");
    };
    // The plain assignment converts its literal to the type of `a`. The compound and the phony
    // assignment leave theirs abstract, as neither converts its right side.
    EXPECT_EQ(rhs_type(1), "f32");
    EXPECT_EQ(rhs_type(3), "abstract-int");
    EXPECT_EQ(rhs_type(4), "abstract-int");
}

// With an f32 return type the literal 1 is converted and accepted. A void function leaves it
// unconverted, so the message shows 'abstract-int'.
TEST_F(ResolverStatementTest, ReturnedValues) {
    ASSERT_TRUE(Load("fn f() -> f32 { return 1; }").IsValid()) << Diagnostics();
    EXPECT_FALSE(Load("fn f() { return 1; }").IsValid());
    EXPECT_EQ(Diagnostics(),
              "1:10 error: return statement type must match its function return type, returned "
              "'abstract-int', expected 'void'\n");
}

// An assertion is allowed both at module scope and in a function; the one in the function gets a
// statement node like its neighbours.
TEST_F(ResolverStatementTest, ConstAssertions) {
    ASSERT_TRUE(Load("const_assert 1 == 1;\nfn f() { const_assert true; }").IsValid())
        << Diagnostics();
    const ast::Function* f = FindFunction("f");
    EXPECT_NE(Prog().Sem().Get<sem::Statement>(f->body->statements[0]), nullptr);
}

// The abstract literals 1 and 2 take the type of the switch value, so the second selector is the
// u32 value 2. Both selectors belong to a single case, and the default is the other.
TEST_F(ResolverStatementTest, SwitchSelectorType) {
    ASSERT_TRUE(Load("fn f(u : u32) { switch (u) { case 1, 2: {} default: {} } }").IsValid())
        << Diagnostics();
    const ast::Function* f = FindFunction("f");
    auto* sw = Prog().Sem().Get<sem::SwitchStatement>(f->body->statements[0]);
    ASSERT_EQ(sw->Cases().size(), 2u);
    const auto& selectors = sw->Cases()[0]->Selectors();
    ASSERT_EQ(selectors.size(), 2u);
    EXPECT_EQ(selectors[1]->Value()->Type()->FriendlyName(), "u32");
    EXPECT_EQ(selectors[1]->Value()->ValueAs<u32>(), 2u);
}

// One structure serves as both input and output of the fragment entry point, so it must collect
// both uses rather than only the last one seen.
TEST_F(ResolverStatementTest, EntryPointUsesOfStructures) {
    ASSERT_TRUE(Load("struct S { @location(0) a : f32 }\n"
                     "@fragment fn main(s : S) -> S { return s; }")
                    .IsValid())
        << Diagnostics();
    auto* func = Prog().Sem().Get(FindFunction("main"));
    auto* str = func->ReturnType()->As<type::Struct>();
    ASSERT_NE(str, nullptr);
    EXPECT_EQ(str->PipelineStageUses().count(type::PipelineStageUsage::kFragmentInput), 1u);
    EXPECT_EQ(str->PipelineStageUses().count(type::PipelineStageUsage::kFragmentOutput), 1u);
    ASSERT_EQ(func->Parameters().Length(), 1u);
    EXPECT_EQ(func->Parameters()[0]->Owner(), func);
}

// The attribute sits on the inner block, so the warning about `let x` is silenced there. The
// setting is stored on that block's node and must not reach the function, whose own count stays 0.
TEST_F(ResolverStatementTest, StatementDiagnosticSeverities) {
    ASSERT_TRUE(Load("fn f() { @diagnostic(off, quorvane.unreachable_code) { return; "
                     "let x = 1; } }")
                    .IsValid())
        << Diagnostics();
    EXPECT_EQ(Diagnostics(), "");
    const ast::Function* f = FindFunction("f");
    auto* block = Prog().Sem().Get<sem::BlockStatement>(f->body->statements[0]);
    EXPECT_EQ(block->DiagnosticSeverities().Count(), 1u);
    EXPECT_EQ(Prog().Sem().Get(f)->DiagnosticSeverities().Count(), 0u);
}

}  // namespace
}  // namespace vesk::resolver
