// Copyright 2026 The vesk Authors

#include "vesk/transform/node_walk.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/statement.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/sanitize.h"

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

TEST_F(NodeWalkTest, ExactOrDerivedClass) {
    Program program = Sample();
    ASSERT_TRUE(program.IsValid()) << Errors(program);

    // The reference: the tree's own order, filtered by hand.
    std::vector<std::string> exact_ref;
    std::vector<std::string> derived_ref;
    std::vector<std::string> templated_ref;
    const auto nodes = TreeOrder::Of(program);
    for (const ast::Node* node : *nodes) {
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
}

// The walks follow the tree, not the order in which the nodes were made: here a call made
// before the others stands last in its function, and a function made first stands last.
TEST_F(NodeWalkTest, WalksFollowTheTreeNotTheOrderOfMaking) {
    ProgramBuilder b;
    auto call = [&b](const char* name) {
        return b.create<ast::CallStatement>(Source{}, b.Call(Source{}, b.Ident(name), {}));
    };
    const ast::CallStatement* w_body = call("x");
    const ast::Function* w = b.create<ast::Function>(
        Source{}, b.Ident("w"), utils::Empty, ast::Type{},
        b.Block(utils::Vector<const ast::Statement*, 1>{w_body}), utils::Empty, utils::Empty);
    const ast::CallStatement* made_first = call("z");
    for (const char* name : {"x", "z", "y"}) {
        b.Func(Source{}, name, utils::Empty, ast::Type{}, utils::Empty);
    }
    b.Func(Source{}, "f", utils::Empty, ast::Type{},
           utils::Vector<const ast::Statement*, 3>{call("x"), call("y"), made_first});
    b.AST().AddGlobalDeclaration(w);
    Program program(std::move(b));
    ASSERT_TRUE(program.IsValid()) << Errors(program);

    auto callees = [&](auto&& walk) {
        std::vector<std::string> out;
        walk([&](const ast::CallExpression* call) {
            out.push_back(call->target->identifier->symbol.Name());
        });
        return out;
    };
    std::vector<std::string> made;
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (auto* call = node->As<ast::CallExpression>()) {
            made.push_back(call->target->identifier->symbol.Name());
        }
    }
    ASSERT_EQ(made, (std::vector<std::string>{"x", "z", "x", "y"}));
    const std::vector<std::string> tree{"x", "y", "z", "x"};
    EXPECT_EQ(callees([&](auto&& fn) { ForEachNode<ast::CallExpression>(program, fn); }), tree);
    EXPECT_EQ(callees([&](auto&& fn) { ForEachExactly<ast::CallExpression>(program, fn); }), tree);
    std::vector<std::string> census;
    for (const ast::CallExpression* call : NodeCensus::Of(&program).Nodes<ast::CallExpression>()) {
        census.push_back(call->target->identifier->symbol.Name());
    }
    EXPECT_EQ(census, tree);
    std::vector<std::string> tried;
    EXPECT_TRUE(AnyNode<ast::CallExpression>(program, [&](const ast::CallExpression* call) {
        tried.push_back(call->target->identifier->symbol.Name());
        return call == made_first->expr;
    }));
    EXPECT_EQ(tried, (std::vector<std::string>{"x", "y", "z"}));
}

// A walk that, while it reads one program, walks another, reads each in the order of its tree.
TEST_F(NodeWalkTest, WalkInsideAWalkOfAnotherProgram) {
    Program program = Sample();
    Program other = Parse("fn h() { let q = 1; let r = q; }");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    ASSERT_TRUE(other.IsValid()) << Errors(other);
    std::vector<std::string> outer;
    size_t inner = 0;
    ForEachExactly<ast::Identifier>(program, [&](const ast::Identifier* ident) {
        outer.push_back(ident->symbol.Name());
        ForEachExactly<ast::Let>(other, [&](const ast::Let*) { inner++; });
    });
    EXPECT_EQ(outer, Names([&](auto&& fn) { ForEachExactly<ast::Identifier>(program, fn); }));
    EXPECT_EQ(inner, outer.size() * 2);
}

/// @returns a plain clone of `src`, whose nodes are made in the order of the clone
Program PlainClone(const Program& src) {
    ProgramBuilder b;
    CloneContext ctx(&b, &src);
    ctx.Clone();
    return Program(std::move(b));
}

/// @returns the problem with the order of the tree of `program`: it must hold each node the tree
/// reaches once (every node made but a wrapping builder's first module), and a plain clone of
/// the program must make its nodes in that order. Empty when there is none.
std::string TreeOrderProblem(const Program& program) {
    const auto order = TreeOrder::Of(program);
    std::unordered_set<const ast::Node*> visited(order->begin(), order->end());
    if (visited.size() != order->size()) {
        return "a node is visited twice";
    }
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (!visited.count(node) && !(node->Is<ast::Module>() && node != &program.AST())) {
            return std::string("a node is not visited: ") + node->TypeInfo().name;
        }
    }
    Program clone = PlainClone(program);
    if (!clone.IsValid()) {
        return "the clone is not valid";
    }
    std::vector<const ast::Node*> made;
    for (const ast::Node* node : clone.ASTNodes().Objects()) {
        made.push_back(node);
    }
    const TreeOrder::Nodes tree = *TreeOrder::Of(clone);
    if (made.size() != tree.size() || made.size() != order->size()) {
        return "the clone has another number of nodes";
    }
    for (size_t i = 0; i < made.size(); i++) {
        if (made[i] != tree[i]) {
            return std::string("the clone made a ") + made[i]->TypeInfo().name +
                   " where the tree has a " + tree[i]->TypeInfo().name;
        }
    }
    return "";
}

// Over the corpus and the programs both writers' chains make of it (which hold the internal
// attributes and the nodes the steps make): every node of the tree is visited once, in the
// order in which a clone makes the nodes.
TEST(TreeOrderCorpusTest, VisitsEveryNodeOnceInTheOrderOfAClone) {
    VESK_REQUIRE_CORPUS();
    std::vector<std::unique_ptr<Source::File>> files;
    size_t programs = 0;
    for (auto& [name, text] : utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl")) {
        files.push_back(std::make_unique<Source::File>(name, text));
        Program program = reader::wgsl::Parse(files.back().get());
        if (!program.IsValid()) {
            continue;
        }
        programs++;
        EXPECT_EQ(TreeOrderProblem(program), "") << name;
        Program spirv = writer::spirv::Sanitize(&program, writer::spirv::Options{});
        if (spirv.IsValid()) {
            EXPECT_EQ(TreeOrderProblem(spirv), "") << name << " (SPIR-V chain)";
        }
        writer::hlsl::SanitizedResult hlsl =
            writer::hlsl::Sanitize(&program, writer::hlsl::Options{});
        if (hlsl.program.IsValid()) {
            EXPECT_EQ(TreeOrderProblem(hlsl.program), "") << name << " (HLSL chain)";
        }
    }
    EXPECT_GT(programs, 50u);
}

// A module read from SPIR-V holds what WGSL cannot write: the explicit offsets of a block's
// members.
TEST(TreeOrderCorpusTest, SpirvModulesInTheOrderOfAClone) {
    VESK_REQUIRE_CORPUS();
    size_t programs = 0;
    for (const std::string& name : utils::CorpusFileNames(VESK_CORPUS_DIR "/../spirv", ".spv")) {
        std::ifstream in(std::string(VESK_CORPUS_DIR "/../spirv/") + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        Program program = reader::spirv::Parse(words, reader::spirv::Options{});
        if (!program.IsValid()) {
            continue;
        }
        programs++;
        EXPECT_EQ(TreeOrderProblem(program), "") << name;
    }
    EXPECT_GT(programs, 20u);
}

// The forms the corpus lacks: attributes of statements, a diagnostic directive and rules with a
// category, assertions, an override with an id, a phony assignment, a bitcast and an
// interpolation with a sampling.
TEST_F(NodeWalkTest, RareFormsInTheOrderOfAClone) {
    Program program = Parse(R"(
diagnostic(off, derivative_uniformity);
const_assert 1 < 2;
@id(3) override k : i32 = 2;
alias T = i32;
struct S { @size(8) a : f32, @align(16) b : f32, }
var<private> s : S;
@must_use fn g() -> T { return bitcast<i32>(1u); }
@compute @workgroup_size(1, 1, k) fn main() {
  var i = 0i;
  const_assert 2 > 1;
  _ = g();
  @diagnostic(off, quorvane.unreachable_code) for (var j = 0i; j < 2i; j++) { i++; }
  @diagnostic(off, derivative_uniformity) while (i < 9i) { i += 1i; }
  @diagnostic(off, derivative_uniformity) loop { i++; continuing { break if i > 12i; } }
  @diagnostic(off, derivative_uniformity) if (i > 1i) { i = 1i; } else if (i > 0i) { i = 2i; }
  @diagnostic(off, derivative_uniformity) switch (i) @diagnostic(off, derivative_uniformity) {
    case 1i, 2i { i = 3i; }
    default { }
  }
  @diagnostic(off, derivative_uniformity) { i = 4i; }
}
@fragment fn fs(@location(0) @interpolate(perspective, centroid) v : f32) -> @location(0) f32 {
  return v;
}
)");
    ASSERT_TRUE(program.IsValid()) << Errors(program);
    EXPECT_EQ(TreeOrderProblem(program), "");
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
