/*
 * Tests the statement nodes: their kind names, the checks in their constructors, the search for a
 * default selector, and cloning. The name and constructor tests run over tables, so a new case is
 * usually one more row. The constructor table builds nodes from two separate programs and compares
 * the recorded assertion messages with an expected list. The clone tests build a tree with the
 * fixture's builder, copy it into a destination program and then inspect node ids, source ranges
 * and structure.
 */
#include <functional>
#include <string>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/test_support.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"

namespace vesk::ast::test {

/// A block statement of a class of its own, to show that kind names match exact classes only.
class SubBlock : public utils::Castable<SubBlock, BlockStatement> {
  public:
    using Base::Base;
};

}  // namespace vesk::ast::test

// SubBlock needs type information of its own; its address then differs from that of
// BlockStatement, which is what the exact match in StatementKindName tells apart.
VESK_INSTANTIATE_TYPEINFO(vesk::ast::test::SubBlock);

namespace vesk::ast {
namespace {

using AstStatementTest = AstTest;
using StmtList = utils::Vector<const Statement*, 2>;
using AttrList = utils::Vector<const Attribute*, 1>;

// Checks the name of each class in the lookup table, then the fallback for classes that have no
// row.
TEST_F(AstStatementTest, KindNames) {
    auto* block = b.create<BlockStatement>(Source{}, StmtList{}, AttrList{});
    // A selector with a null expression is the default selector, so no literal is needed here.
    auto* sel = b.create<CaseSelector>(Source{}, nullptr);
    auto* call = b.Call(Source{}, Name("f"), utils::Vector<const Expression*, 1>{});
    auto* let = b.create<Let>(Source{}, b.Ident("l"), Type{}, Name("x"), AttrList{});
    // The first twelve rows have names of their own. The last seven expect the fallback
    // "statement", among them SubBlock, although its base class is listed as "block statement".
    const std::pair<const Statement*, const char*> cases[] = {
        {b.create<AssignmentStatement>(Source{}, Name("a"), Name("b")), "assignment statement"},
        {block, "block statement"},
        {b.create<BreakStatement>(Source{}), "break statement"},
        {b.create<CaseStatement>(Source{}, utils::Vector<const CaseSelector*, 1>{sel}, block),
         "case statement"},
        {b.create<CallStatement>(Source{}, call), "function call"},
        {b.create<ContinueStatement>(Source{}), "continue statement"},
        {b.create<DiscardStatement>(Source{}), "discard statement"},
        {b.create<IfStatement>(Source{}, Name("c"), block, nullptr, AttrList{}), "if statement"},
        {b.create<LoopStatement>(Source{}, block, nullptr, AttrList{}), "loop statement"},
        {b.create<ReturnStatement>(Source{}), "return statement"},
        {b.create<SwitchStatement>(Source{}, Name("s"), utils::Vector<const CaseStatement*, 1>{},
                                   AttrList{}, AttrList{}),
         "switch statement"},
        {b.create<VariableDeclStatement>(Source{}, let), "variable declaration"},
        {b.create<ForLoopStatement>(Source{}, nullptr, nullptr, nullptr, block, AttrList{}),
         "statement"},
        {b.create<WhileStatement>(Source{}, Name("c"), block, AttrList{}), "statement"},
        {b.create<CompoundAssignmentStatement>(Source{}, Name("a"), Name("b"), BinaryOp::kAdd),
         "statement"},
        {b.create<IncrementDecrementStatement>(Source{}, Name("a"), true), "statement"},
        {b.create<BreakIfStatement>(Source{}, Name("c")), "statement"},
        {b.create<ConstAssert>(Source{}, Name("c")), "statement"},
        {b.create<test::SubBlock>(Source{}, StmtList{}, AttrList{}), "statement"},
    };
    for (auto& [stmt, name] : cases) {
        // EXPECT_STREQ compares the characters and not the pointers. The class name is added to a
        // failure because seven rows share the same expected text and could not be told apart by
        // it.
        EXPECT_STREQ(StatementKindName(stmt), name) << stmt->TypeInfo().name;
    }
}

// One row of the constructor test. The build function creates nodes in the helper's program and
// may take children from the second builder to provoke a program id mismatch.
struct CheckCase {
    const char* name;
    std::function<void(AstHelper& t, ProgramBuilder& other)> build;
    // The expected assertion messages in the order they are reported; an empty list means that
    // construction must report nothing.
    std::vector<std::string> messages;
};

// Checks which arguments the constructors reject. The expected strings hold the text of the
// assertion with its arguments, so renaming a checked member or rewording a condition in a
// constructor means changing the row here too.
TEST_F(AstStatementTest, ConstructorChecks) {
    // Takes the builder as a parameter so that a row can make an empty block in either program.
    auto block = [](ProgramBuilder& pb) {
        return pb.create<BlockStatement>(Source{}, StmtList{}, AttrList{});
    };
    const CheckCase cases[] = {
        {"while without condition",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<WhileStatement>(Source{}, nullptr, block(t.b), AttrList{});
         },
         {"VESK_ASSERT(AST, cond)"}},
        {"while without anything",
         [&](AstHelper& t, ProgramBuilder&) {
             // A failed check does not end the constructor, so both missing parts are reported,
             // the condition before the body.
             t.b.create<WhileStatement>(Source{}, nullptr, nullptr, AttrList{});
         },
         {"VESK_ASSERT(AST, cond)", "VESK_ASSERT(AST, body)"}},
        {"if whose else is a return statement",
         [&](AstHelper& t, ProgramBuilder&) {
             // A return statement is a Statement, so this compiles; the class of the else branch
             // is checked only at run time.
             t.b.create<IfStatement>(Source{}, t.Name("c"), block(t.b),
                                     t.b.create<ReturnStatement>(Source{}), AttrList{});
         },
         {"VESK_ASSERT(AST, (else_statement->IsAnyOf<IfStatement, BlockStatement>()))"}},
        {"if whose else comes from another program",
         [&](AstHelper& t, ProgramBuilder& other) {
             // The else branch has an accepted class here, so the program id check is the only one
             // that fails.
             t.b.create<IfStatement>(Source{}, t.Name("c"), block(t.b), block(other), AttrList{});
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, else_statement, program_id)"}},
        {"an else of a class derived from BlockStatement passes",
         [&](AstHelper& t, ProgramBuilder&) {
             // IsAnyOf accepts derived classes, unlike StatementKindName, which does not treat a
             // SubBlock as a block.
             t.b.create<IfStatement>(Source{}, t.Name("c"), block(t.b),
                                     t.b.create<test::SubBlock>(Source{}, StmtList{}, AttrList{}),
                                     AttrList{});
         },
         {}},
        {"if without condition and body",
         [&](AstHelper& t, ProgramBuilder&) {
             // The else branch is null as well but adds no message, because it is optional.
             t.b.create<IfStatement>(Source{}, nullptr, nullptr, nullptr, AttrList{});
         },
         {"VESK_ASSERT(AST, condition)", "VESK_ASSERT(AST, body)"}},
        {"for without anything",
         [&](AstHelper& t, ProgramBuilder&) {
             // The initializer, condition and continuing statement may all be null, as in `for
             // (;;) {}`, so only the body is reported.
             t.b.create<ForLoopStatement>(Source{}, nullptr, nullptr, nullptr, nullptr, AttrList{});
         },
         {"VESK_ASSERT(AST, body)"}},
        {"for with parts of another program",
         [&](AstHelper& t, ProgramBuilder& other) {
             // All four children belong to the other program, which gives one message for each, in
             // the order initializer, condition, continuing, body.
             auto* other_block = block(other);
             t.b.create<ForLoopStatement>(
                 Source{}, other.create<BreakStatement>(Source{}), other.Expr(other.Ident("c")),
                 other.create<BreakStatement>(Source{}), other_block, AttrList{});
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, initializer, program_id)",
          "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, condition, program_id)",
          "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, continuing, program_id)",
          "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, body, program_id)"}},
        {"loop without continuing passes",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<LoopStatement>(Source{}, block(t.b), nullptr, AttrList{});
         },
         {}},
        {"case without selectors",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<CaseStatement>(Source{}, utils::Vector<const CaseSelector*, 1>{},
                                       block(t.b));
         },
         {"VESK_ASSERT(AST, !selectors.IsEmpty())"}},
        {"block with a null statement and a null attribute",
         [&](AstHelper& t, ProgramBuilder&) {
             // Each list holds one null element and is not empty. Statements are checked before
             // attributes, which sets the order of the two messages.
             t.b.create<BlockStatement>(Source{}, StmtList{nullptr}, AttrList{nullptr});
         },
         {"VESK_ASSERT(AST, stmt)", "VESK_ASSERT(AST, attr)"}},
        {"switch with a null case",
         [&](AstHelper& t, ProgramBuilder&) {
             // An empty case list is accepted, as the KindNames test shows, but a null element in
             // it is not.
             t.b.create<SwitchStatement>(Source{}, t.Name("s"),
                                         utils::Vector<const CaseStatement*, 1>{nullptr},
                                         AttrList{}, AttrList{});
         },
         {"VESK_ASSERT(AST, stmt)"}},
        {"assignment without sides",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<AssignmentStatement>(Source{}, nullptr, nullptr);
         },
         {"VESK_ASSERT(AST, lhs)", "VESK_ASSERT(AST, rhs)"}},
        {"compound assignment does not check its operator",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<CompoundAssignmentStatement>(Source{}, t.Name("a"), t.Name("b"),
                                                     BinaryOp::kNone);
         },
         {}},
        {"increment without operand is not reported",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<IncrementDecrementStatement>(Source{}, nullptr, false);
         },
         {}},
        {"return of a value of another program",
         [&](AstHelper& t, ProgramBuilder& other) {
             t.b.create<ReturnStatement>(Source{}, other.Expr(other.Ident("v")));
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, value, program_id)"}},
        {"null children of single-child statements",
         [&](AstHelper& t, ProgramBuilder&) {
             // Four statements are built in one row, so their messages add up in the order of
             // creation.
             t.b.create<BreakIfStatement>(Source{}, nullptr);
             t.b.create<CallStatement>(Source{}, nullptr);
             t.b.create<VariableDeclStatement>(Source{}, nullptr);
             t.b.create<ConstAssert>(Source{}, nullptr);
         },
         {"VESK_ASSERT(AST, condition)", "VESK_ASSERT(AST, expr)", "VESK_ASSERT(AST, variable)",
          "VESK_ASSERT(AST, cond)"}},
        {"const assertion of another program",
         [&](AstHelper& t, ProgramBuilder& other) {
             t.b.create<ConstAssert>(Source{}, other.Expr(other.Ident("c")));
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, cond, program_id)"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets fresh programs, so nodes from one row cannot affect the next.
        AstHelper t;
        ProgramBuilder other;
        // The recorder has to exist before build runs, since the constructors report while the
        // nodes are being created.
        IceRecorder ice;
        c.build(t, other);
        // Comparing the whole list makes a missing, extra or reordered message fail the row.
        EXPECT_EQ(ice.Take(), c.messages);
    }
}

// Checks that a case statement finds a default selector anywhere in its list, and that null
// entries do not count as one.
TEST_F(AstStatementTest, ContainsDefault) {
    auto* block = b.create<BlockStatement>(Source{}, StmtList{}, AttrList{});
    auto* one = b.create<CaseSelector>(Source{}, b.Expr(Source{}, 1));
    auto* two = b.create<CaseSelector>(Source{}, b.Expr(Source{}, 2));
    auto* def = b.create<CaseSelector>(Source{}, nullptr);
    // The default comes second, as in `case 1, default`, so looking at the first selector alone
    // would not be enough.
    auto* with_default =
        b.create<CaseStatement>(Source{}, utils::Vector<const CaseSelector*, 2>{one, def}, block);
    auto* without =
        b.create<CaseStatement>(Source{}, utils::Vector<const CaseSelector*, 2>{one, two}, block);
    EXPECT_TRUE(with_default->ContainsDefault());
    EXPECT_FALSE(without->ContainsDefault());
    EXPECT_TRUE(def->IsDefault());

    // A null selector (reported by the constructor) is not taken for the default selector.
    IceRecorder ice;
    // The null comes first, so the search has to step over it without dereferencing it and then go
    // on to the literal 1.
    auto* with_null = b.create<CaseStatement>(
        Source{}, utils::Vector<const CaseSelector*, 2>{nullptr, one}, block);
    EXPECT_FALSE(with_null->ContainsDefault());
    // Covers the early return for a null statement.
    EXPECT_STREQ(StatementKindName(nullptr), "statement");
}

// Checks that cloning creates children before their parent, and that names and source ranges
// survive the copy.
TEST_F(AstStatementTest, CloneNumbersBlockInPostOrder) {
    // { a = b; }
    auto* assign = b.create<AssignmentStatement>(At(2, 5), Name("a"), Name("b"));
    // The block and the assignment get different positions, so a copy that took the other node's
    // source would be noticed.
    auto* block = b.create<BlockStatement>(At(1, 1), StmtList{assign}, AttrList{});
    auto* out = CloneIntoDst(block);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(out->statements.Length(), 1u);
    auto* out_assign = out->statements[0]->As<AssignmentStatement>();
    ASSERT_NE(out_assign, nullptr);
    auto* out_a = out_assign->lhs->As<IdentifierExpression>();
    auto* out_b = out_assign->rhs->As<IdentifierExpression>();
    // Post-order for `a = b;` in a block: identifier a is 1, its expression 2, identifier b 3, its
    // expression 4, the assignment 5 and the block 6.
    const Node* order[] = {out_a->identifier, out_a, out_b->identifier, out_b, out_assign, out};
    for (uint64_t i = 0; i < std::size(order); i++) {
        // Node ids in the destination start at 1 while the index starts at 0, hence the added one.
        EXPECT_EQ(order[i]->node_id.value, i + 1) << "position " << i;
    }
    // The copies live in another program, so the names are compared as text.
    EXPECT_EQ(out_a->identifier->symbol.Name(), "a");
    EXPECT_EQ(out_b->identifier->symbol.Name(), "b");
    EXPECT_EQ(out->source.range, block->source.range);
    EXPECT_EQ(out_assign->source.range, assign->source.range);
}

// Clones a loop that holds a switch and a plain return, to check nesting, the order of cases and
// children that are null.
TEST_F(AstStatementTest, CloneKeepsStructure) {
    auto* block = b.create<BlockStatement>(Source{}, StmtList{}, AttrList{});
    auto* one = b.create<CaseSelector>(Source{}, b.Expr(Source{}, 1));
    auto* def = b.create<CaseSelector>(Source{}, nullptr);
    auto* case1 =
        b.create<CaseStatement>(Source{}, utils::Vector<const CaseSelector*, 1>{one}, block);
    // The default case gets a block of its own, so no node is reached twice when the loop is
    // cloned.
    auto* case2 =
        b.create<CaseStatement>(Source{}, utils::Vector<const CaseSelector*, 1>{def},
                                b.create<BlockStatement>(Source{}, StmtList{}, AttrList{}));
    auto* sw = b.create<SwitchStatement>(Source{}, Name("s"),
                                         utils::Vector<const CaseStatement*, 2>{case1, case2},
                                         AttrList{}, AttrList{});
    auto* ret = b.create<ReturnStatement>(Source{});
    auto* loop = b.create<LoopStatement>(
        Source{}, b.create<BlockStatement>(Source{}, StmtList{sw, ret}, AttrList{}), nullptr,
        AttrList{});

    auto* out = CloneIntoDst(loop);
    ASSERT_NE(out, nullptr);
    // An absent continuing block must stay null and not turn into an empty block.
    EXPECT_EQ(out->continuing, nullptr);
    ASSERT_EQ(out->body->statements.Length(), 2u);
    auto* out_sw = out->body->statements[0]->As<SwitchStatement>();
    ASSERT_NE(out_sw, nullptr);
    // The length is asserted first because the lines below index both cases.
    ASSERT_EQ(out_sw->body.Length(), 2u);
    // The cases must keep their order: the one with literal 1 first, the default second.
    EXPECT_FALSE(out_sw->body[0]->ContainsDefault());
    EXPECT_EQ(out_sw->body[0]->selectors[0]->expr->As<IntLiteralExpression>()->value, 1);
    EXPECT_TRUE(out_sw->body[1]->ContainsDefault());
    // Selectors are cloned before the body of a case.
    EXPECT_LT(out_sw->body[0]->selectors[0]->node_id.value, out_sw->body[0]->body->node_id.value);
    auto* out_ret = out->body->statements[1]->As<ReturnStatement>();
    ASSERT_NE(out_ret, nullptr);
    // A null value must survive cloning, so the copy is still a return without a value.
    EXPECT_EQ(out_ret->value, nullptr);
}

}  // namespace
}  // namespace vesk::ast
