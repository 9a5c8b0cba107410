/*
 * Checks that cloning AST nodes into a second program keeps their class and their fields. Each
 * test creates its nodes through b, moves b into program, and then clones from program into dst
 * with a CloneContext. The order matters: all source nodes must exist before the move. One test
 * goes through a list of node classes, and the other looks for children that end up in the wrong
 * slot.
 */
#include <string>
#include <vector>
#include "vesk/clone_context.h"

#include "vesk/ast/alias.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/let.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/override.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/test_support.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/ast/workgroup_attribute.h"

namespace vesk::ast {
namespace {

using AstCloneTest = AstTest;
using AttrList = utils::Vector<const Attribute*, 1>;
using StmtList = utils::Vector<const Statement*, 1>;

/// @returns the name of an identifier expression, or "<not a name>"
std::string NameOf(const Node* node) {
    // A failed cast gives null. The placeholder then appears as a readable mismatch in EXPECT_EQ
    // instead of a null dereference.
    auto* e = As<IdentifierExpression>(node);
    return e ? e->identifier->symbol.Name() : "<not a name>";
}

// Clones one node of each listed class and compares the class of the copy with that of the
// original.
TEST_F(AstCloneTest, EveryClassClonesIntoItsOwnClass) {
    // A lambda, so that each use creates a new block instead of sharing one node between parents.
    auto block = [&] { return b.create<BlockStatement>(Source{}, StmtList{}, AttrList{}); };
    auto lit = [&](int32_t v) { return b.Expr(Source{}, v); };
    // The rule, the call and the let are not list entries themselves; they are cloned as children
    // of the DiagnosticAttribute, CallStatement and VariableDeclStatement below.
    auto* rule = b.create<DiagnosticRuleName>(Source{}, b.Ident("r"));
    auto* call = b.Call(Source{}, Name("f"), utils::Vector<const Expression*, 1>{Name("x")});
    auto* let = b.create<Let>(Source{}, b.Ident("l"), Type{}, lit(1), AttrList{});
    // The spot checks at the end of the test use fixed positions in this list (0, 1, 14, 23 and
    // 24), so add new entries at the end.
    std::vector<const Node*> nodes = {
        b.create<TemplatedIdentifier>(Source{}, b.Sym("array"),
                                      utils::Vector<const Expression*, 2>{Name("f32"), lit(4)},
                                      utils::Vector<const Attribute*, 1>{}),
        b.create<UnaryOpExpression>(Source{}, UnaryOp::kNegation, Name("u")),
        b.create<Const>(Source{}, b.Ident("c"), Type{Name("i32")}, lit(2), AttrList{}),
        b.create<Override>(Source{}, b.Ident("o"), Type{}, nullptr, AttrList{}),
        b.create<Alias>(Source{}, b.Ident("A"), Type{Name("u32")}),
        b.create<MustUseAttribute>(Source{}),
        b.create<InvariantAttribute>(Source{}),
        b.create<LocationAttribute>(Source{}, lit(1)),
        b.create<BindingAttribute>(Source{}, lit(2)),
        b.create<IdAttribute>(Source{}, lit(3)),
        b.create<StructMemberOffsetAttribute>(Source{}, lit(4)),
        b.create<StructMemberAlignAttribute>(Source{}, lit(5)),
        b.create<StructMemberSizeAttribute>(Source{}, lit(6)),
        b.create<BuiltinAttribute>(Source{}, Name("position")),
        b.create<DiagnosticAttribute>(
            Source{}, DiagnosticControl(builtin::DiagnosticSeverity::kWarning, rule)),
        b.create<WhileStatement>(Source{}, Name("w"), block(), AttrList{}),
        b.create<BreakIfStatement>(Source{}, Name("bi")),
        b.create<CallStatement>(Source{}, call),
        b.create<VariableDeclStatement>(Source{}, let),
        b.create<ConstAssert>(Source{}, Name("ca")),
        b.create<BreakStatement>(Source{}),
        b.create<ContinueStatement>(Source{}),
        b.create<DiscardStatement>(Source{}),
        b.create<ReturnStatement>(Source{}, Name("rv")),
        b.create<IncrementDecrementStatement>(Source{}, Name("i"), false),
    };
    // Has to come before the move. The nodes are loose pieces that use names such as f and x,
    // which this test never declares, so they do not form a program that could be resolved.
    b.SetResolveOnBuild(false);
    // The raw pointers in nodes are still used after this move, so program has to stay alive while
    // ctx clones from it.
    program = std::make_unique<Program>(std::move(b));
    CloneContext ctx(&dst, program.get());
    for (auto* node : nodes) {
        // The loop runs the same checks for each entry, so the trace adds the class name to a
        // failure.
        SCOPED_TRACE(node->TypeInfo().name);
        auto* out = ctx.Clone(node);
        // ASSERT, not EXPECT, because the next lines dereference out.
        ASSERT_NE(out, nullptr);
        // Compares addresses, so a class that cloned itself as its base class would fail here.
        EXPECT_EQ(&out->TypeInfo(), &node->TypeInfo());
        // Fails if Clone hands back the source node or creates the copy in the wrong program.
        EXPECT_EQ(out->program_id, dst.ID());
    }
    EXPECT_TRUE(dst.IsValid());

    // Spot checks of fields that are easy to mix up.
    auto* ti = ctx.Clone(nodes[0])->As<TemplatedIdentifier>();
    // Stops the test before the indexing below if the arguments were lost.
    ASSERT_EQ(ti->arguments.Length(), 2u);
    EXPECT_EQ(NameOf(ti->arguments[0]), "f32");
    EXPECT_EQ(ti->symbol.Name(), "array");
    auto* neg = ctx.Clone(nodes[1])->As<UnaryOpExpression>();
    EXPECT_EQ(neg->op, UnaryOp::kNegation);
    // Counting from 0, BuiltinAttribute is entry 13 and DiagnosticAttribute is entry 14.
    auto* diag = ctx.Clone(nodes[14])->As<DiagnosticAttribute>();
    EXPECT_EQ(diag->control.severity, builtin::DiagnosticSeverity::kWarning);
    EXPECT_EQ(diag->control.rule_name->String(), "r");
    auto* ret = ctx.Clone(nodes[23])->As<ReturnStatement>();
    EXPECT_EQ(NameOf(ret->value), "rv");
    // The list has 25 entries, so 24 is the last one. It was created with false, which shows
    // whether the flag survives the clone.
    auto* dec = ctx.Clone(nodes[24])->As<IncrementDecrementStatement>();
    EXPECT_FALSE(dec->increment);
    EXPECT_EQ(NameOf(dec->lhs), "i");
}

// Gives each slot its own name, so that two children swapped by a Clone method show up as a wrong
// name.
TEST_F(AstCloneTest, SiblingsKeepTheirPlaces) {
    // Builds a block with the single statement name = v, so the name on the left identifies the
    // block.
    auto block = [&](const char* name) {
        auto* s = b.create<AssignmentStatement>(Source{}, Name(name), Name("v"));
        return b.create<BlockStatement>(Source{}, StmtList{s}, AttrList{});
    };
    // Reads that name back: for the copy of block("then1") it returns "then1". It expects the
    // first statement to be an assignment.
    auto first_lhs = [](const BlockStatement* blk) {
        return NameOf(blk->statements[0]->As<AssignmentStatement>()->lhs);
    };
    auto* inner_if =
        b.create<IfStatement>(Source{}, Name("c2"), block("then2"), block("else2"), AttrList{});
    // The outer if has another if as its else, while the inner one has a block, so both forms of
    // else_statement are cloned.
    auto* if_stmt =
        b.create<IfStatement>(Source{}, Name("c1"), block("then1"), inner_if, AttrList{});
    // The initializer is a break only to give it a different class from the compound assignment in
    // the continuing slot.
    auto* for_stmt = b.create<ForLoopStatement>(
        Source{}, b.create<BreakStatement>(Source{}), Name("cond"),
        b.create<CompoundAssignmentStatement>(Source{}, Name("x"), Name("y"), BinaryOp::kShiftLeft),
        block("body"), AttrList{});
    auto* wg = b.create<WorkgroupAttribute>(Source{}, Name("wx"), Name("wy"), Name("wz"));
    auto* interp = b.create<InterpolateAttribute>(Source{}, Name("flat"), Name("center"));
    // The address space and the access are neighbouring arguments of the same kind, so a swap
    // would still compile.
    auto* var = b.create<Var>(Source{}, b.Ident("v"), Type{}, Name("storage"), Name("read"),
                              nullptr, AttrList{});

    b.SetResolveOnBuild(false);
    program = std::make_unique<Program>(std::move(b));
    CloneContext ctx(&dst, program.get());

    auto* out_if = ctx.Clone(if_stmt);
    EXPECT_EQ(NameOf(out_if->condition), "c1");
    EXPECT_EQ(first_lhs(out_if->body), "then1");
    auto* out_inner = out_if->else_statement->As<IfStatement>();
    // Null would mean that the else branch came back as some other class.
    ASSERT_NE(out_inner, nullptr);
    EXPECT_EQ(NameOf(out_inner->condition), "c2");
    EXPECT_EQ(first_lhs(out_inner->else_statement->As<BlockStatement>()), "else2");

    auto* out_for = ctx.Clone(for_stmt);
    EXPECT_TRUE(out_for->initializer->Is<BreakStatement>());
    EXPECT_EQ(NameOf(out_for->condition), "cond");
    auto* cont = out_for->continuing->As<CompoundAssignmentStatement>();
    ASSERT_NE(cont, nullptr);
    EXPECT_EQ(NameOf(cont->lhs), "x");
    EXPECT_EQ(NameOf(cont->rhs), "y");
    EXPECT_EQ(cont->op, BinaryOp::kShiftLeft);
    EXPECT_EQ(first_lhs(out_for->body), "body");
    // initializer, condition, continuing, body, then the loop itself
    EXPECT_LT(out_for->initializer->node_id.value, out_for->condition->node_id.value);
    // Ids grow as dst creates nodes, so these comparisons pin the order in which the loop's
    // children are cloned. Names inside a child take ids as well, such as x and y before
    // continuing, so the ids need not be consecutive.
    EXPECT_LT(out_for->condition->node_id.value, out_for->continuing->node_id.value);
    EXPECT_LT(out_for->continuing->node_id.value, out_for->body->node_id.value);
    // The loop is created last, from children that already exist.
    EXPECT_LT(out_for->body->node_id.value, out_for->node_id.value);

    auto* out_wg = ctx.Clone(wg);
    // Three operands of one type, each with its own name, so any mix-up between them is caught.
    EXPECT_EQ(NameOf(out_wg->x), "wx");
    EXPECT_EQ(NameOf(out_wg->y), "wy");
    EXPECT_EQ(NameOf(out_wg->z), "wz");
    auto* out_interp = ctx.Clone(interp);
    EXPECT_EQ(NameOf(out_interp->type), "flat");
    EXPECT_EQ(NameOf(out_interp->sampling), "center");
    auto* out_var = ctx.Clone(var);
    // Checked together with the access below, since exchanged values would fail both lines.
    EXPECT_EQ(NameOf(out_var->declared_address_space), "storage");
    EXPECT_EQ(NameOf(out_var->declared_access), "read");
}

}  // namespace
}  // namespace vesk::ast
