// Copyright 2026 The vesk Authors

#include "vesk/transform/node_walk.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/statement.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class NodeWalkTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    // `array<f32, 4>` and `vec2<i32>` make templated identifiers, a class derived from
    // ast::Identifier; `a`, `i` and the rest make plain identifiers.
    Program Sample() {
        return Parse(R"(
var<private> a : array<f32, 4>;

fn f() {
  let k = vec2<i32>(1, 2);
  var i = 0;
  while (i < 4) {
    a[i] = 1.0;
    i++;
  }
}
)");
    }

    /// @returns the names of the identifiers `walk` visits, in visiting order
    template <typename WALK>
    static std::vector<std::string> Names(WALK&& walk) {
        std::vector<std::string> out;
        walk([&](const ast::Identifier* ident) { out.push_back(ident->symbol.Name()); });
        return out;
    }
};

TEST_F(NodeWalkTest, ExactOrDerivedClassInAllocationOrder) {
    Program program = Sample();
    ASSERT_TRUE(program.IsValid()) << Errors(program);

    // The reference: the allocator's own order, filtered by hand.
    std::vector<std::string> exact_ref;
    std::vector<std::string> derived_ref;
    std::vector<std::string> templated_ref;
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* ident = node->As<ast::Identifier>()) {
            derived_ref.push_back(ident->symbol.Name());
            (node->Is<ast::TemplatedIdentifier>() ? templated_ref : exact_ref)
                .push_back(ident->symbol.Name());
        }
    }
    ASSERT_EQ(templated_ref, (std::vector<std::string>{"array", "vec2"}));
    ASSERT_GT(exact_ref.size(), 4u);

    EXPECT_EQ(Names([&](auto&& fn) { ForEachExactly<ast::Identifier>(program, fn); }), exact_ref);
    EXPECT_EQ(Names([&](auto&& fn) { ForEachNode<ast::Identifier>(program, fn); }), derived_ref);
    EXPECT_EQ(Names([&](auto&& fn) { ForEachExactly<ast::TemplatedIdentifier>(program, fn); }),
              templated_ref);

    // Visiting order is creation order: node ids rise.
    std::vector<ast::NodeID> ids;
    ForEachNode<ast::Node>(program, [&](const ast::Node* node) { ids.push_back(node->node_id); });
    ASSERT_FALSE(ids.empty());
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_LT(ids[i - 1].value, ids[i].value) << "at " << i;
    }
}

TEST_F(NodeWalkTest, HasAny) {
    Program program = Sample();
    ASSERT_TRUE(program.IsValid()) << Errors(program);

    // ast::Variable and ast::Statement are bases only: no node is of the class itself.
    EXPECT_TRUE(HasAnyNode<ast::Variable>(program));
    EXPECT_FALSE(HasAnyExactly<ast::Variable>(program));
    EXPECT_TRUE(HasAnyNode<ast::Statement>(program));
    EXPECT_FALSE(HasAnyExactly<ast::Statement>(program));

    EXPECT_TRUE(HasAnyExactly<ast::WhileStatement>(program));
    EXPECT_FALSE(HasAnyExactly<ast::ForLoopStatement>(program));
    EXPECT_FALSE((HasAnyExactly<ast::ForLoopStatement, ast::LoopStatement>(program)));
    EXPECT_TRUE((HasAnyExactly<ast::ForLoopStatement, ast::WhileStatement>(program)));
    EXPECT_TRUE((HasAnyExactly<ast::Let, ast::ForLoopStatement>(program)));
    EXPECT_FALSE((HasAnyNode<ast::ForLoopStatement, ast::LoopStatement>(program)));
    EXPECT_TRUE((HasAnyNode<ast::LoopStatement, ast::Variable>(program)));
}

TEST_F(NodeWalkTest, AnyStopsAtTheFirstAcceptedNode) {
    Program program = Sample();
    ASSERT_TRUE(program.IsValid()) << Errors(program);

    // The predicate sees only nodes of the class and is not called after it accepts one.
    std::vector<std::string> seen;
    const bool found_a = AnyExactly<ast::Identifier>(program, [&](const ast::Identifier* ident) {
        seen.push_back(ident->symbol.Name());
        return ident->symbol.Name() == "a";
    });
    EXPECT_TRUE(found_a);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "a");
    for (size_t i = 0; i + 1 < seen.size(); ++i) {
        EXPECT_NE(seen[i], "a");
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "array"), 0);

    // A templated identifier is not exactly an identifier.
    EXPECT_FALSE(AnyExactly<ast::Identifier>(
        program, [](const ast::Identifier* ident) { return ident->symbol.Name() == "vec2"; }));
    EXPECT_TRUE(AnyNode<ast::Identifier>(
        program, [](const ast::Identifier* ident) { return ident->symbol.Name() == "vec2"; }));

    int calls = 0;
    EXPECT_FALSE(AnyNode<ast::Let>(program, [&](const ast::Let*) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
}

/// The question of the test below: the number of `let`s of a program, with the number of times
/// it was worked out
struct LetCount {
    size_t lets = 0;
};

// An answer is worked out once per program, however often asked, and anew for another program,
// also one made where an earlier one stood.
TEST_F(NodeWalkTest, LastAnswerIsKeptForTheProgramAskedAbout) {
    int worked = 0;
    auto count = [&worked](const Program* program) {
        worked++;
        LetCount answer;
        ForEachExactly<ast::Let>(*program, [&](const ast::Let*) { answer.lets++; });
        return answer;
    };
    std::optional<Program> slot;
    slot.emplace(Parse("fn f() { let a = 1; let b = 2; }"));
    ASSERT_TRUE(slot->IsValid()) << Errors(*slot);
    const Program* first = &*slot;
    EXPECT_EQ(LastAnswer<LetCount>(first, count).lets, 2u);
    EXPECT_EQ(LastAnswer<LetCount>(first, count).lets, 2u);
    EXPECT_EQ(worked, 1);

    Program other = Parse("fn f() { let a = 1; }");
    EXPECT_EQ(LastAnswer<LetCount>(&other, count).lets, 1u);
    EXPECT_EQ(LastAnswer<LetCount>(first, count).lets, 2u);
    EXPECT_EQ(worked, 3);

    slot.reset();
    slot.emplace(Parse("fn f() { let a = 1; let b = 2; let c = 3; }"));
    ASSERT_EQ(&*slot, first);
    EXPECT_EQ(LastAnswer<LetCount>(&*slot, count).lets, 3u);
    EXPECT_EQ(worked, 4);
}

/// @returns true when the census of `program` lists for class T exactly the nodes that a walk
/// visits, in the same order
template <typename T>
bool CensusListsAsAWalk(const Program& program) {
    std::vector<const T*> walked;
    ForEachNode<T>(program, [&](const T* node) { walked.push_back(node); });
    return !walked.empty() && NodeCensus::Of(&program).Nodes<T>() == walked;
}

// The census holds each class's nodes as a walk finds them, for the program asked about: after
// another program's census, the first one's is taken again.
TEST_F(NodeWalkTest, CensusListsTheNodesOfEachClassInOrder) {
    Program program = Parse(R"(
var<private> a : array<f32, 4>;
fn g(p : ptr<function, i32>) -> i32 { return *p; }
fn f() {
  var i = 0;
  let k = vec2<i32>(1, g(&i));
  _ = k;
  a[i] = a[k.x];
  g(&(*(&i)));
  loop {
    var j = i + g(&i);
    a[j] = f32(-j);
    break;
  }
}
)");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    Program other = Parse("fn h() { var x = 1; x = 2; }");
    for (const Program* asked : {&program, &other, &program}) {
        SCOPED_TRACE(asked == &program ? "program" : "other");
        EXPECT_TRUE(CensusListsAsAWalk<ast::VariableDeclStatement>(*asked));
        EXPECT_TRUE(CensusListsAsAWalk<ast::AssignmentStatement>(*asked));
        if (asked == &program) {
            EXPECT_TRUE(CensusListsAsAWalk<ast::CallExpression>(*asked));
            EXPECT_TRUE(CensusListsAsAWalk<ast::CallStatement>(*asked));
            EXPECT_TRUE(CensusListsAsAWalk<ast::IndexAccessorExpression>(*asked));
            EXPECT_TRUE(CensusListsAsAWalk<ast::UnaryOpExpression>(*asked));
        } else {
            EXPECT_TRUE(NodeCensus::Of(asked).Nodes<ast::CallExpression>().empty());
            EXPECT_TRUE(NodeCensus::Of(asked).Nodes<ast::IndexAccessorExpression>().empty());
        }
    }
}

}  // namespace
}  // namespace vesk::transform
