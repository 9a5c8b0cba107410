/*
 * Tests the constructor checks, keywords and cloning of variable declarations, along with aliases,
 * structures and structure members. The constructor checks are table-driven: each entry builds
 * nodes and lists the assertion messages it must raise, in order. The clone tests build a source
 * tree, copy it into a second builder and compare node ids, which show the order in which the
 * copies were made.
 */
#include <functional>
#include <string>
#include <vector>
#include "vesk/clone_context.h"

#include "vesk/ast/alias.h"
#include "vesk/ast/const.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/test_support.h"
#include "vesk/ast/var.h"

namespace vesk::ast {
namespace {

using AstVariableTest = AstTest;
using AttrList = utils::Vector<const Attribute*, 1>;

// One row of ConstructorChecks: `build` creates the nodes, and `messages` holds the assertion
// texts expected from it, empty when the nodes are valid.
struct CheckCase {
    const char* name;
    // `other` is a second builder, for nodes that belong to a different program than those of `t`.
    std::function<void(AstHelper& t, ProgramBuilder& other)> build;
    std::vector<std::string> messages;
};

TEST_F(AstVariableTest, ConstructorChecks) {
    // Builds the identifier `t<T>`, which no declaration may use as its name.
    auto templated = [](ProgramBuilder& pb) {
        return pb.TemplatedIdent(Source{}, "t",
                                 utils::Vector<const Expression*, 1>{pb.Expr(pb.Ident("T"))});
    };
    const CheckCase cases[] = {
        {"let without initializer",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<Let>(Source{}, t.b.Ident("l"), Type{}, nullptr, AttrList{});
         },
         {"VESK_ASSERT(AST, init != nullptr)"}},
        {"const without initializer",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<Const>(Source{}, t.b.Ident("c"), Type{}, nullptr, AttrList{});
         },
         {"VESK_ASSERT(AST, init != nullptr)"}},
        {"var and parameter without initializer are valid",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<Var>(Source{}, t.b.Ident("v"), Type{}, nullptr, nullptr, nullptr,
                             AttrList{});
             t.b.create<Parameter>(Source{}, t.b.Ident("p"), Type{t.Name("i32")}, AttrList{});
         },
         {}},
        {"let with null name and no initializer: the variable checks come first",
         [&](AstHelper& t, ProgramBuilder&) {
             // C++ runs the base constructor before the body of the derived one, hence the order
             // of the messages. The null name adds no third message, because the templated-name
             // check is skipped for it.
             t.b.create<Let>(Source{}, nullptr, Type{}, nullptr, AttrList{});
         },
         {"VESK_ASSERT(AST, name)", "VESK_ASSERT(AST, init != nullptr)"}},
        {"variable with a templated name",
         [&](AstHelper& t, ProgramBuilder&) {
             // An override is valid without an initializer, so the templated name is the sole
             // fault reported.
             t.b.create<Override>(Source{}, templated(t.b), Type{}, nullptr, AttrList{});
         },
         {"VESK_ASSERT(AST, !name->Is<TemplatedIdentifier>())"}},
        {"initializer of another program; attributes are not checked",
         [&](AstHelper& t, ProgramBuilder& other) {
             // The attribute and its argument both come from `other`, so creating them raises
             // nothing by itself.
             auto* attr = other.create<GroupAttribute>(Source{}, other.Expr(Source{}, 0));
             t.b.create<Var>(Source{}, t.b.Ident("v"), Type{}, nullptr, nullptr,
                             other.Expr(other.Ident("x")), AttrList{attr});
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, initializer, program_id)"}},
        {"alias without type",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<Alias>(Source{}, t.b.Ident("A"), Type{});
         },
         {"VESK_ASSERT(AST, type)"}},
        {"type declaration with a templated name",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<Alias>(Source{}, templated(t.b), Type{t.Name("i32")});
         },
         {"VESK_ASSERT(AST, !name->Is<TemplatedIdentifier>())"}},
        {"structure with a null member and a null attribute",
         [&](AstHelper& t, ProgramBuilder&) {
             // Each list holds a single null entry, giving one message per list, members before
             // attributes.
             t.b.create<Struct>(Source{}, t.b.Ident("S"),
                                utils::Vector<const StructMember*, 1>{nullptr}, AttrList{nullptr});
         },
         {"VESK_ASSERT(AST, mem)", "VESK_ASSERT(AST, attr)"}},
        {"structure member without name and type",
         [&](AstHelper& t, ProgramBuilder&) {
             t.b.create<StructMember>(Source{}, nullptr, Type{}, AttrList{});
         },
         {"VESK_ASSERT(AST, name)", "VESK_ASSERT(AST, type)"}},
        {"structure member with an attribute of another program",
         [&](AstHelper& t, ProgramBuilder& other) {
             // Unlike the variable case above, a structure member does check the program of its
             // attributes.
             auto* attr = other.create<GroupAttribute>(Source{}, other.Expr(Source{}, 0));
             t.b.create<StructMember>(Source{}, t.b.Ident("m"), Type{t.Name("i32")},
                                      AttrList{attr});
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, attr, program_id)"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh builders and a fresh recorder for each row keep nodes and messages from leaking
        // into the next one.
        AstHelper t;
        ProgramBuilder other;
        // Must exist before `build` runs in order to catch the assertions raised there.
        IceRecorder ice;
        c.build(t, other);
        // Compares the whole list, so a missing, extra or misplaced message fails the row.
        EXPECT_EQ(ice.Take(), c.messages);
    }
}

TEST_F(AstVariableTest, Kinds) {
    // Let and Const need an initializer and can share this one, since the nodes are neither
    // resolved nor cloned here.
    auto* init = b.Expr(Source{}, 1);
    const std::pair<const Variable*, const char*> cases[] = {
        {b.create<Var>(Source{}, b.Ident("a"), Type{}, nullptr, nullptr, nullptr, AttrList{}),
         "var"},
        {b.create<Let>(Source{}, b.Ident("b"), Type{}, init, AttrList{}), "let"},
        {b.create<Const>(Source{}, b.Ident("c"), Type{}, init, AttrList{}), "const"},
        {b.create<Override>(Source{}, b.Ident("d"), Type{}, nullptr, AttrList{}), "override"},
        {b.create<Parameter>(Source{}, b.Ident("e"), Type{Name("i32")}, AttrList{}), "parameter"},
    };
    for (auto& [var, kind] : cases) {
        EXPECT_STREQ(var->Kind(), kind);
    }
}

TEST_F(AstVariableTest, CloneVarNumbersChildrenInFieldOrder) {
    // This variable has every optional part set, so each child takes part in the order check;
    // `bare` below covers the absent parts.
    auto* attr = b.create<GroupAttribute>(Source{}, b.Expr(Source{}, 0));
    auto* var = b.create<Var>(At(3, 1), b.Ident("v"), Type{Name("i32")}, Name("private"),
                              Name("read_write"), b.Expr(Source{}, 4), AttrList{attr});
    auto* bare =
        b.create<Var>(Source{}, b.Ident("w"), Type{}, nullptr, nullptr, nullptr, AttrList{});
    auto* param = b.create<Parameter>(Source{}, b.Ident("p"), Type{Name("f32")}, AttrList{});
    // Has to be set before the move, because the Program takes over the builder's contents.
    b.SetResolveOnBuild(false);
    program = std::make_unique<Program>(std::move(b));
    CloneContext ctx(&dst, program.get());

    auto* out = ctx.Clone(var);
    ASSERT_NE(out, nullptr);
    // Lists the children in the order Var::Clone copies them, with the variable itself last
    // because it is created after them.
    const Node* order[] = {out->name,
                           out->type.expr,
                           out->declared_address_space,
                           out->declared_access,
                           out->initializer,
                           out->attributes[0],
                           out};
    // Comparing neighbours is enough: if each id is smaller than the next, the whole sequence
    // ascends. The ids need not be consecutive.
    for (size_t i = 1; i < std::size(order); i++) {
        EXPECT_LT(order[i - 1]->node_id.value, order[i]->node_id.value) << "position " << i;
    }
    EXPECT_EQ(out->source.range, var->source.range);
    EXPECT_EQ(out->initializer->As<IntLiteralExpression>()->value, 4);

    // Absent optional parts must stay absent in the copy and not turn into new nodes.
    auto* out_bare = ctx.Clone(bare);
    EXPECT_EQ(out_bare->declared_address_space, nullptr);
    EXPECT_EQ(out_bare->declared_access, nullptr);
    EXPECT_FALSE(out_bare->type);

    auto* out_param = ctx.Clone(param);
    EXPECT_EQ(out_param->initializer, nullptr);
    EXPECT_EQ(out_param->name->symbol.Name(), "p");
}

TEST_F(AstVariableTest, CloneStructKeepsMembers) {
    auto* m1 = b.create<StructMember>(Source{}, b.Ident("x"), Type{Name("f32")}, AttrList{});
    auto* m2 = b.create<StructMember>(Source{}, b.Ident("y"), Type{Name("i32")}, AttrList{});
    auto* s = b.create<Struct>(Source{}, b.Ident("S"),
                               utils::Vector<const StructMember*, 2>{m1, m2}, AttrList{});
    auto* out = CloneIntoDst(s);
    ASSERT_EQ(out->members.Length(), 2u);
    EXPECT_EQ(out->members[0]->name->symbol.Name(), "x");
    EXPECT_EQ(out->members[1]->name->symbol.Name(), "y");
    // The name is copied before the members, and the structure is created after them. The ids of
    // the two members are not compared with each other.
    EXPECT_LT(out->name->node_id.value, out->members[0]->node_id.value);
    EXPECT_LT(out->members[1]->node_id.value, out->node_id.value);
}

}  // namespace
}  // namespace vesk::ast
