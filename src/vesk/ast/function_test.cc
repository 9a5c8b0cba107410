/*
 * Tests function nodes, function lists and call expressions: which bad children the constructors
 * report, which candidate a lookup picks, and in what order cloning hands out node ids. Nodes come
 * from the fixture's builder `b`. Where a test builds nodes that break a rule, an IceRecorder
 * declared beforehand collects the failed asserts, and Take() returns and empties that collection,
 * so an expectation sees just the messages since the previous Take().
 */
#include <string>
#include <vector>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/test_support.h"

namespace vesk::ast {
namespace {

using AstFunctionTest = AstTest;
using AttrList = utils::Vector<const Attribute*, 2>;
using ParamList = utils::Vector<const Parameter*, 2>;

TEST_F(AstFunctionTest, ConstructorChecks) {
    // A second builder supplies nodes with a different program ID, which the ID checks must tell
    // apart from those of `b`.
    ProgramBuilder other;
    IceRecorder ice;
    auto* templated =
        b.TemplatedIdent(Source{}, "f", utils::Vector<const Expression*, 1>{Name("T")});
    // A templated name is reported and the function is still built.
    auto* f = b.create<Function>(Source{}, templated, ParamList{}, Type{}, nullptr, AttrList{},
                                 AttrList{});
    EXPECT_EQ(f->name, templated);
    EXPECT_EQ(ice.Take(),
              std::vector<std::string>{"VESK_ASSERT(AST, !name->Is<TemplatedIdentifier>())"});

    // Without body and return type there is nothing to report.
    auto* g = b.create<Function>(Source{}, b.Ident("g"), ParamList{}, Type{}, nullptr, AttrList{},
                                 AttrList{});
    EXPECT_EQ(g->body, nullptr);
    EXPECT_FALSE(g->return_type);
    // The earlier Take() emptied the recorder, so an empty result here speaks for `g` alone.
    EXPECT_TRUE(ice.Take().empty());

    // These nodes have the right types and differ only in their owner, so they trip the ID checks
    // and no others.
    auto* foreign_param = other.create<Parameter>(Source{}, other.Ident("p"), Type{}, utils::Empty);
    auto* foreign_attr = other.create<StageAttribute>(Source{}, PipelineStage::kVertex);
    auto* foreign_body = other.create<BlockStatement>(Source{}, utils::Empty, utils::Empty);
    // One call breaks several rules at once. The null name gives a single message, the null
    // parameter fails the type check, foreign_param fails the ID check, and foreign_attr is
    // reported once for each of the two attribute lists.
    b.create<Function>(Source{}, nullptr, ParamList{nullptr, foreign_param},
                       Type{other.Expr(other.Ident("i32"))}, foreign_body, AttrList{foreign_attr},
                       AttrList{foreign_attr});
    // The seven messages follow the order of the checks in the constructor and quote their
    // expressions, so moving a check or renaming a variable such as `attr` there changes this
    // list.
    EXPECT_EQ(ice.Take(), (std::vector<std::string>{
                              "VESK_ASSERT(AST, name)",
                              "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, return_ty, program_id)",
                              "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, body, program_id)",
                              "VESK_ASSERT(AST, vesk::Is<Parameter>(param))",
                              "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, param, program_id)",
                              "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id)",
                              "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id)",
                          }));
}

TEST_F(AstFunctionTest, PipelineStageAndLookups) {
    auto stage = [&](PipelineStage s) { return b.create<StageAttribute>(Source{}, s); };
    auto* loc = b.create<LocationAttribute>(Source{}, b.Expr(Source{}, 0));
    auto func = [&](const char* name, AttrList attrs) {
        return b.create<Function>(Source{}, b.Ident(name), ParamList{}, Type{}, nullptr,
                                  std::move(attrs), AttrList{});
    };
    // Shares its name with main_vs but has no stage, so that a lookup by name and one by name and
    // stage give different answers.
    auto* helper = func("main", AttrList{loc});
    // The location attribute comes first, so the stage search has to go past an attribute of
    // another kind.
    auto* two = func("two", AttrList{loc, stage(PipelineStage::kFragment)});
    auto* main_vs =
        func("main", AttrList{stage(PipelineStage::kVertex), stage(PipelineStage::kCompute)});
    EXPECT_EQ(helper->PipelineStage(), PipelineStage::kNone);
    EXPECT_FALSE(helper->IsEntryPoint());
    EXPECT_EQ(two->PipelineStage(), PipelineStage::kFragment);
    EXPECT_EQ(main_vs->PipelineStage(), PipelineStage::kVertex);
    EXPECT_TRUE(main_vs->IsEntryPoint());

    FunctionList list;
    list.Add(helper);
    list.Add(two);
    list.Add(main_vs);
    // Both functions named "main" match; helper wins because it was added first.
    EXPECT_EQ(list.Find(b.Sym("main")), helper);
    // helper has the right name but the stage kNone, so the search goes on to the third entry.
    EXPECT_EQ(list.Find(b.Sym("main"), PipelineStage::kVertex), main_vs);
    // The name and the stage both occur in the list, but on different functions: the fragment
    // stage belongs to "two".
    EXPECT_EQ(list.Find(b.Sym("main"), PipelineStage::kFragment), nullptr);
    EXPECT_EQ(list.Find(b.Sym("missing")), nullptr);
    EXPECT_TRUE(list.HasStage(PipelineStage::kFragment));
    // kCompute is only the second stage attribute of main_vs, so it doesn't count.
    EXPECT_FALSE(list.HasStage(PipelineStage::kCompute));
}

TEST_F(AstFunctionTest, CloneOrder) {
    auto* param = b.create<Parameter>(Source{}, b.Ident("p"), Type{Name("i32")}, utils::Empty);
    auto* body = b.create<BlockStatement>(Source{}, utils::Empty, utils::Empty);
    auto* attr = b.create<StageAttribute>(Source{}, PipelineStage::kFragment);
    auto* ret_attr = b.create<LocationAttribute>(Source{}, b.Expr(Source{}, 0));
    // The function gets a source position of its own, so that the range comparison at the end has
    // something to tell apart.
    auto* f = b.create<Function>(At(7, 1), b.Ident("f"), ParamList{param}, Type{Name("f32")}, body,
                                 AttrList{attr}, AttrList{ret_attr});
    auto* out = CloneIntoDst(f);
    ASSERT_NE(out, nullptr);
    // Lists the copies in the order Clone must create them, with the function itself last because
    // its children are cloned before it.
    const Node* order[] = {out->name, out->params[0],     out->return_type.expr,
                           out->body, out->attributes[0], out->return_type_attributes[0],
                           out};
    // Comparing neighbours is enough to prove the whole order: seven entries take six comparisons,
    // with i from 1 to 6.
    for (size_t i = 1; i < std::size(order); i++) {
        EXPECT_LT(order[i - 1]->node_id.value, order[i]->node_id.value) << "position " << i;
    }
    EXPECT_EQ(out->source.range, f->source.range);
    EXPECT_EQ(out->PipelineStage(), PipelineStage::kFragment);
}

TEST_F(AstFunctionTest, CallChecksAndCloneOrder) {
    {
        // The inner scope limits the recorder to the bad call; the valid call and its clone below
        // run without it.
        IceRecorder ice;
        auto* call = b.create<CallExpression>(
            Source{}, nullptr, utils::Vector<const Expression*, 2>{Name("x"), nullptr});
        // A null argument is reported but keeps its place in the list, so the length stays 2.
        EXPECT_EQ(call->args.Length(), 2u);
        EXPECT_EQ(call->args[1], nullptr);
        EXPECT_EQ(ice.Take(),
                  (std::vector<std::string>{"VESK_ASSERT(AST, target)", "VESK_ASSERT(AST, arg)"}));
    }
    auto* call = b.Call(Source{}, Name("f"),
                        utils::Vector<const Expression*, 2>{Name("a"), b.Expr(Source{}, 2)});
    auto* out = CloneIntoDst(call);
    ASSERT_NE(out, nullptr);
    // The length is asserted before args[0] and args[1] are read, since ASSERT_EQ leaves the test
    // on failure.
    ASSERT_EQ(out->args.Length(), 2u);
    // The arguments are cloned before the target.
    EXPECT_LT(out->args[0]->node_id.value, out->args[1]->node_id.value);
    // Together with the lines around it this fixes one chain of rising ids: first argument, second
    // argument, target identifier, target, call.
    EXPECT_LT(out->args[1]->node_id.value, out->target->identifier->node_id.value);
    EXPECT_LT(out->target->node_id.value, out->node_id.value);
    EXPECT_EQ(out->target->identifier->symbol.Name(), "f");
}

TEST_F(AstFunctionTest, LookupsSkipNullEntries) {
    // A null function (reported when it was added) must not break the lookups.
    IceRecorder ice;
    // The null attribute makes PipelineStage() step over an empty entry, both in the direct call
    // at the end and through the list lookups.
    auto* f = b.create<Function>(Source{}, b.Ident("f"), ParamList{}, Type{}, nullptr,
                                 AttrList{nullptr}, AttrList{});
    auto* unnamed =
        b.create<Function>(Source{}, nullptr, ParamList{}, Type{}, nullptr, AttrList{}, AttrList{});
    FunctionList list;
    list.Add(nullptr);
    list.Add(unnamed);
    // `f` goes in last, so each Find() has to get past the null entry and the unnamed function
    // before it can match.
    list.Add(f);
    EXPECT_EQ(list.Find(b.Sym("f")), f);
    EXPECT_EQ(list.Find(b.Sym("f"), PipelineStage::kNone), f);
    // No entry has this stage, so HasStage() runs through the whole list, including the null
    // function and the null attribute of `f`.
    EXPECT_FALSE(list.HasStage(PipelineStage::kVertex));
    EXPECT_EQ(f->PipelineStage(), PipelineStage::kNone);
}

}  // namespace
}  // namespace vesk::ast
