// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/statement_builder.h"

#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/function_test_support.h"

namespace vesk::reader::spirv::test {
namespace {

// Checks how gathered statements become AST nodes, first on frames and placeholders alone and then
// through the function emitter. The first tests make nodes with a bare program builder, run
// Build() or Finalize() directly, and compare node pointers, so a copied or misplaced statement is
// noticed. The loop tests take their input from a table of small bodies and check when an exit is
// added. The emitter tests start from a small parsed module, push statements and guards by hand,
// and read back the resulting function body.
class SpirvStatementStackTest : public ::testing::Test {
  protected:
    const ast::Statement* Break() { return b.create<ast::BreakStatement>(Source{}); }
    const ast::CaseStatement* Case(int32_t value) {
        auto* selector = b.create<ast::CaseSelector>(Source{}, b.Expr(Source{}, value));
        auto* body = b.create<ast::BlockStatement>(Source{}, utils::Empty, utils::Empty);
        return b.create<ast::CaseStatement>(
            Source{}, utils::Vector<const ast::CaseSelector*, 1>{selector}, body);
    }

    // The same builder makes the parts and is passed to Build() and Finalize(), so the parts and
    // the result belong to one program.
    ProgramBuilder b;
};

TEST_F(SpirvStatementStackTest, SwitchBuilderListsCasesInReverseOfAddition) {
    const auto* c1 = Case(1);
    const auto* c2 = Case(2);
    const auto* c3 = Case(3);
    SwitchStatementBuilder builder(b.Expr("sel"));
    // The cases go in as 3, 2, 1, the order the builder expects, and must come out as 1, 2, 3.
    builder.cases.Push(c3);
    builder.cases.Push(c2);
    builder.cases.Push(c1);
    auto* built = builder.Build(&b)->As<ast::SwitchStatement>();
    ASSERT_NE(built, nullptr);
    EXPECT_THAT(built->body, ::testing::ElementsAre(c1, c2, c3));
    EXPECT_EQ(built->condition, builder.condition);
}

TEST_F(SpirvStatementStackTest, EmptyFrameStillRunsItsHandler) {
    int calls = 0;
    // An empty list cannot report 99, so a zero afterwards shows that the handler itself wrote the
    // length.
    size_t length = 99;
    StatementFrame frame(nullptr, 20, [&](const StatementList& list) {
        calls++;
        length = list.Length();
    });
    frame.Finalize(&b);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(frame.IsFinalized());
}

// A placeholder keeps its position among its siblings, wherever it stands when the list
// outgrows its inline storage.
class SpirvStatementStackPlaceTest : public SpirvStatementStackTest,
                                     public ::testing::WithParamInterface<size_t> {};

TEST_P(SpirvStatementStackPlaceTest, BuilderKeepsItsPlace) {
    const size_t place = GetParam();
    // The list keeps 8 entries inline, so 20 statements are enough to make it outgrow that storage
    // while the frame is being filled.
    constexpr size_t kLength = 20;
    std::vector<const ast::Statement*> plain;
    // With a null handler, Finalize() only replaces the placeholders; the result is then read from
    // the frame itself.
    StatementFrame frame(nullptr, 0, nullptr);
    auto* cond = b.create<ast::BoolLiteralExpression>(Source{}, true);
    IfStatementBuilder* if_builder = nullptr;
    for (size_t i = 0; i < kLength; i++) {
        if (i == place) {
            auto owned = std::make_unique<IfStatementBuilder>(cond);
            // The plain pointer is kept because ownership moves to the frame below. The frame
            // keeps its placeholders after Finalize(), so the pointer can still be read in the
            // checks at the end.
            if_builder = owned.get();
            if_builder->body = b.create<ast::BlockStatement>(Source{}, utils::Empty, utils::Empty);
            frame.AddBuilder(std::move(owned));
            // A null entry keeps the indices of `plain` in step with those of the frame; it is
            // never compared, since this position is checked as an `if` instead.
            plain.push_back(nullptr);
        } else {
            plain.push_back(Break());
            frame.Add(plain.back());
        }
    }
    frame.Finalize(&b);
    const auto& list = frame.GetStatements();
    // Nothing is dropped: the `if` has an empty body, but `omit_when_empty` is false by default,
    // so it is built all the same.
    ASSERT_EQ(list.Length(), kLength);
    for (size_t i = 0; i < kLength; i++) {
        if (i == place) {
            auto* built = list[i]->As<ast::IfStatement>();
            ASSERT_NE(built, nullptr);
            EXPECT_EQ(built->condition, cond);
            EXPECT_EQ(built->body, if_builder->body);
            EXPECT_EQ(built->else_statement, nullptr);
        } else {
            EXPECT_EQ(list[i], plain[i]) << "position " << i;
        }
    }
}

// Position 3 lies within the 8 inline entries, so that placeholder is already in the list when it
// grows. Position 9 is appended after the growth.
INSTANTIATE_TEST_SUITE_P(SpirvStatementStack,
                         SpirvStatementStackPlaceTest,
                         ::testing::Values(size_t{3}, size_t{9}));

// A loop with no exit of its own begins with `if (false) { break; }`; any exit it has leaves it
// as it is. Each case makes the loop's body and continuing block in `b`; `returning` is the set
// that the loops of one function share.
struct LoopExitCase {
    // Serves as the test's name suffix, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and receive all they
    // need as arguments. An output that a case leaves alone stays null, as the test sets it
    // beforehand.
    void (*make)(ProgramBuilder& b,
                 std::unordered_set<const ast::Statement*>* returning,
                 const ast::BlockStatement** body,
                 const ast::BlockStatement** continuing);
    // True when the built loop should start with the added exit, false when its body should be the
    // very block that `make` produced.
    bool exit_added;
};

// GoogleTest uses this to print the parameter; otherwise it would show the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const LoopExitCase& c) {
    return out << c.name;
}

using Stmts = utils::Vector<const ast::Statement*, 2>;

// The parameter is a vector reference, so callers can pass either a `Stmts` list or
// `utils::Empty`.
const ast::BlockStatement* BlockOf(ProgramBuilder& b,
                                   utils::VectorRef<const ast::Statement*> stmts) {
    return b.create<ast::BlockStatement>(Source{}, stmts, utils::Empty);
}

// Each statement gets a block of its own, so the search for exits has to go through the `if` and
// then a block to find it. Without `else_stmt` the else is null, which the search must skip.
const ast::Statement* IfOf(ProgramBuilder& b,
                           const ast::Statement* then_stmt,
                           const ast::Statement* else_stmt = nullptr) {
    return b.create<ast::IfStatement>(Source{}, b.Expr("c"), BlockOf(b, Stmts{then_stmt}),
                                      else_stmt ? BlockOf(b, Stmts{else_stmt}) : nullptr,
                                      utils::Empty);
}

const ast::Statement* SwitchOf(ProgramBuilder& b, const ast::Statement* stmt) {
    // The selector has no expression. That has no bearing on these cases, because the search for
    // exits reads only the clause's body.
    auto* selector = b.create<ast::CaseSelector>(Source{}, nullptr);
    auto* clause = b.create<ast::CaseStatement>(
        Source{}, utils::Vector<const ast::CaseSelector*, 1>{selector}, BlockOf(b, Stmts{stmt}));
    return b.create<ast::SwitchStatement>(Source{}, b.Expr("sel"),
                                          utils::Vector<const ast::CaseStatement*, 1>{clause},
                                          utils::Empty, utils::Empty);
}

// A loop built before the one under test, holding `stmt` and a break of its own.
const ast::Statement* InnerLoopOf(ProgramBuilder& b,
                                  std::unordered_set<const ast::Statement*>* returning,
                                  const ast::Statement* stmt) {
    // Sharing the set matters: Build() adds this inner loop to it only when `stmt` holds a return,
    // and the outer loop learns of that return from the set alone.
    LoopStatementBuilder inner(returning);
    // The closing `break` gives the inner loop an exit of its own, so nothing is put in front of
    // its body. It is also the break that must not count for the outer loop.
    inner.body = BlockOf(b, Stmts{IfOf(b, stmt), b.create<ast::BreakStatement>(Source{})});
    return inner.Build(&b);
}

class SpirvLoopExitTest : public SpirvStatementStackTest,
                          public ::testing::WithParamInterface<LoopExitCase> {};

TEST_P(SpirvLoopExitTest, LoopWithoutExitGetsOneNeverTaken) {
    std::unordered_set<const ast::Statement*> returning;
    LoopStatementBuilder builder(&returning);
    const ast::BlockStatement* body = nullptr;
    const ast::BlockStatement* continuing = nullptr;
    // This has to run before builder.Build(), because a case with an inner loop builds that loop
    // here and so fills the set that the outer loop then consults.
    GetParam().make(b, &returning, &body, &continuing);
    builder.body = body;
    builder.continuing = continuing;
    const auto* loop = builder.Build(&b)->As<ast::LoopStatement>();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->continuing, continuing);
    if (!GetParam().exit_added) {
        // The pointers must be equal: a loop that has an exit keeps its body block and does not
        // get a copy with the same statements.
        EXPECT_EQ(loop->body, body);
        return;
    }
    // Exactly one statement is added. For the empty body that makes a length of 1, and the
    // comparison loop at the end has nothing to do.
    ASSERT_EQ(loop->body->statements.Length(), body->statements.Length() + 1);
    const auto* exit = loop->body->statements[0]->As<ast::IfStatement>();
    ASSERT_NE(exit, nullptr);
    const auto* condition = exit->condition->As<ast::BoolLiteralExpression>();
    ASSERT_NE(condition, nullptr);
    EXPECT_FALSE(condition->value);
    EXPECT_EQ(exit->else_statement, nullptr);
    ASSERT_EQ(exit->body->statements.Length(), 1u);
    EXPECT_TRUE(exit->body->statements[0]->Is<ast::BreakStatement>());
    // The original statements follow the added exit, each moved up by one position and still the
    // same node.
    for (size_t i = 0; i < body->statements.Length(); i++) {
        EXPECT_EQ(loop->body->statements[i + 1], body->statements[i]);
    }
}

// The cases pair exits that count with lookalikes that do not. A `break` in an else clause counts,
// but one in a switch does not, while a `return` in that same switch does. The two inner loop
// cases differ mainly in the statement handed to the inner loop: with `continue` the set stays
// empty and the outer loop gets the added exit, with `return` the inner loop is in the set and the
// outer body is kept.
INSTANTIATE_TEST_SUITE_P(
    SpirvStatementStack,
    SpirvLoopExitTest,
    ::testing::Values(
        LoopExitCase{"EmptyBody",
                     [](ProgramBuilder& b,
                        std::unordered_set<const ast::Statement*>*,
                        const ast::BlockStatement** body,
                        const ast::BlockStatement**) { *body = BlockOf(b, utils::Empty); },
                     true},
        LoopExitCase{"BreakInElse",
                     [](ProgramBuilder& b,
                        std::unordered_set<const ast::Statement*>*,
                        const ast::BlockStatement** body,
                        const ast::BlockStatement**) {
                         *body =
                             BlockOf(b, Stmts{IfOf(b, b.create<ast::ContinueStatement>(Source{}),
                                                   b.create<ast::BreakStatement>(Source{}))});
                     },
                     false},
        LoopExitCase{"BreakIfInContinuing",
                     [](ProgramBuilder& b,
                        std::unordered_set<const ast::Statement*>*,
                        const ast::BlockStatement** body,
                        const ast::BlockStatement** continuing) {
                         *body = BlockOf(b, utils::Empty);
                         *continuing = BlockOf(
                             b, Stmts{b.create<ast::BreakIfStatement>(Source{}, b.Expr("c"))});
                     },
                     false},
        LoopExitCase{"ReturnInIf",
                     [](ProgramBuilder& b,
                        std::unordered_set<const ast::Statement*>*,
                        const ast::BlockStatement** body,
                        const ast::BlockStatement**) {
                         *body =
                             BlockOf(b, Stmts{IfOf(b, b.create<ast::ReturnStatement>(Source{}))});
                     },
                     false},
        LoopExitCase{"ReturnInSwitch",
                     [](ProgramBuilder& b,
                        std::unordered_set<const ast::Statement*>*,
                        const ast::BlockStatement** body,
                        const ast::BlockStatement**) {
                         *body = BlockOf(
                             b, Stmts{SwitchOf(b, b.create<ast::ReturnStatement>(Source{}))});
                     },
                     false},
        // The break leaves the switch only.
        LoopExitCase{"BreakOfASwitch",
                     [](ProgramBuilder& b,
                        std::unordered_set<const ast::Statement*>*,
                        const ast::BlockStatement** body,
                        const ast::BlockStatement**) {
                         *body = BlockOf(
                             b, Stmts{SwitchOf(b, b.create<ast::BreakStatement>(Source{}))});
                     },
                     true},
        // The break leaves the inner loop only.
        LoopExitCase{"BreakOfAnInnerLoop",
                     [](ProgramBuilder& b,
                        std::unordered_set<const ast::Statement*>* returning,
                        const ast::BlockStatement** body,
                        const ast::BlockStatement**) {
                         *body = BlockOf(
                             b, Stmts{InnerLoopOf(b, returning,
                                                  b.create<ast::ContinueStatement>(Source{}))});
                     },
                     true},
        // A return leaves every loop around it, also from an inner loop.
        LoopExitCase{"ReturnInAnInnerLoop",
                     [](ProgramBuilder& b,
                        std::unordered_set<const ast::Statement*>* returning,
                        const ast::BlockStatement** body,
                        const ast::BlockStatement**) {
                         *body = BlockOf(
                             b,
                             Stmts{IfOf(b, InnerLoopOf(b, returning,
                                                       b.create<ast::ReturnStatement>(Source{})))});
                     },
                     false}),
    [](const ::testing::TestParamInfo<LoopExitCase>& info) {
        return std::string(info.param.name);
    });

// The emitter's side of the stack: appending, guards, and the function body.
class SpirvEmitterStatementStackTest : public ::testing::Test, public FunctionEmitterTestBase {
  protected:
    void SetUp() override {
        // The block holds nothing but a return; the tests supply their own statements. If the
        // module fails to build, the fatal assertion in SetUp() keeps the test body from running.
        ASSERT_TRUE(BuildModule(FixtureModule("%10 = OpLabel\nOpReturn\n"))) << error();
    }
};

TEST_F(SpirvEmitterStatementStackTest, AppendingNullChangesNothing) {
    auto& fe = Emitter();
    auto& b = parser().builder();
    const ast::Statement* first = b.create<ast::BreakStatement>(Source{});
    // AppendStatement() hands back its argument, null included, so a caller can use the result
    // directly. The null must neither enter the list nor change what LastStatement() reports.
    EXPECT_EQ(fe.AppendStatement(first), first);
    EXPECT_EQ(fe.AppendStatement(nullptr), nullptr);
    ASSERT_EQ(fe.statements_stack().Length(), 1u);
    EXPECT_THAT(fe.statements_stack().Back().GetStatements(), ::testing::ElementsAre(first));
    EXPECT_EQ(fe.LastStatement(), first);
}

TEST_F(SpirvEmitterStatementStackTest, GuardsWrapTheStatementsUpToTheirEndBlock) {
    auto& fe = Emitter();
    auto& b = parser().builder();
    const ast::Statement* inner = b.create<ast::BreakStatement>(Source{});
    const ast::Statement* after = b.create<ast::BreakStatement>(Source{});

    fe.PushGuard("guard10", 99);
    fe.PushTrueGuard(98);
    // The three frames are the bottom one for the function body, the one for `guard10` and the one
    // for the true guard. The last pushed is on top, hence the end id 98.
    ASSERT_EQ(fe.statements_stack().Length(), 3u);
    EXPECT_EQ(fe.statements_stack().Back().GetEndId(), 98u);
    fe.AppendStatement(inner);
    // Close the frames as the block walk does: innermost first.
    for (int i = 0; i < 2; i++) {
        // Finalize() comes before Pop() because its handler passes the gathered list on, and the
        // frame is gone once popped. The inner guard must close first, since finalizing the frame
        // of `guard10` builds the inner `if` and needs its body to be set.
        fe.statements_stack().Back().Finalize(&b);
        fe.statements_stack().Pop();
    }
    // Only the bottom frame is left now, so this statement becomes a sibling of the outer `if` and
    // not part of a guard.
    fe.AppendStatement(after);

    // The placeholder in the bottom frame must have become a real `if` here. The expected body is
    // `if (guard10) { if (true) { inner } }` followed by `after`, so two statements at the top
    // level.
    const auto body = fe.FunctionBodyStatements();
    ASSERT_EQ(body.Length(), 2u);
    auto* outer_if = body[0]->As<ast::IfStatement>();
    ASSERT_NE(outer_if, nullptr);
    auto* guard = outer_if->condition->As<ast::IdentifierExpression>();
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->identifier->symbol.Name(), "guard10");
    EXPECT_EQ(outer_if->else_statement, nullptr);
    ASSERT_EQ(outer_if->body->statements.Length(), 1u);
    auto* true_if = outer_if->body->statements[0]->As<ast::IfStatement>();
    ASSERT_NE(true_if, nullptr);
    auto* literal = true_if->condition->As<ast::BoolLiteralExpression>();
    ASSERT_NE(literal, nullptr);
    EXPECT_TRUE(literal->value);
    EXPECT_THAT(true_if->body->statements, ::testing::ElementsAre(inner));
    EXPECT_EQ(body[1], after);
}

}  // namespace
}  // namespace vesk::reader::spirv::test
