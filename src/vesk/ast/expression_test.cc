/*
 * Tests the expression nodes in three respects: which checks their constructors report, what
 * Clone() preserves, and how operators and suffixes print. The constructor checks run from a
 * table, each case with two fresh programs and a recorder that collects the reports. The clone
 * tests build a tree in the fixture's builder, copy it into a second program, and compare values,
 * sources and the order of node ids.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "vesk/clone_context.h"

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/test_support.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/utils/string_stream.h"

namespace vesk::ast {
namespace {

using AstExpressionTest = AstTest;

// One constructor check: `build` creates a faulty node in `b`, taking foreign parts from `other`
// where needed, and `messages` lists the expected reports in the order they are raised.
struct CheckCase {
    const char* name;
    std::function<void(ProgramBuilder& b, ProgramBuilder& other)> build;
    std::vector<std::string> messages;
};

TEST_F(AstExpressionTest, ConstructorChecks) {
    // Makes an identifier expression in the given builder, so that a case can choose which program
    // owns an operand.
    auto name = [](ProgramBuilder& pb, const char* n) { return pb.Expr(pb.Ident(Source{}, n)); };
    const CheckCase cases[] = {
        {"binary without operator",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             pb.create<BinaryExpression>(Source{}, BinaryOp::kNone, name(pb, "a"), name(pb, "b"));
         },
         {"VESK_ASSERT(AST, op != BinaryOp::kNone)"}},
        {"binary with null lhs passes the lhs program-id check",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             // Only the null check is expected to report. The `_IF_VALID` program check on lhs
             // accepts a null pointer and adds no second message.
             pb.create<BinaryExpression>(Source{}, BinaryOp::kAdd, nullptr, name(pb, "b"));
         },
         {"VESK_ASSERT(AST, lhs)"}},
        {"binary with both operands of another program",
         [&](ProgramBuilder& pb, ProgramBuilder& other) {
             // The new node belongs to `pb` and both operands to `other`, so each operand is
             // reported, lhs first.
             pb.create<BinaryExpression>(Source{}, BinaryOp::kAdd, name(other, "a"),
                                         name(other, "b"));
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, lhs, program_id)",
          "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, rhs, program_id)"}},
        {"templated identifier without arguments",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             pb.create<TemplatedIdentifier>(Source{}, pb.Sym("array"),
                                            utils::Vector<const Expression*, 1>{},
                                            utils::Vector<const Attribute*, 1>{});
         },
         {"VESK_ASSERT(AST, !arguments.IsEmpty())"}},
        {"templated identifier with a null argument fails the strict check",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             // Arguments go through the strict program check, which rejects null. The valid first
             // argument raises nothing, so the single message comes from the second.
             pb.create<TemplatedIdentifier>(
                 Source{}, pb.Sym("array"),
                 utils::Vector<const Expression*, 2>{name(pb, "f32"), nullptr},
                 utils::Vector<const Attribute*, 1>{});
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL(AST,arg, program_id)"}},
        {"identifier with the invalid symbol",
         [&](ProgramBuilder& pb, ProgramBuilder&) { pb.create<Identifier>(Source{}, Symbol{}); },
         {"VESK_ASSERT(AST, symbol.IsValid())"}},
        {"identifier with a symbol of another program",
         [&](ProgramBuilder& pb, ProgramBuilder& other) {
             // The symbol is valid in itself but carries the id of `other`, so only the program
             // check reports it.
             pb.create<Identifier>(Source{}, other.Sym("x"));
         },
         {"VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, symbol, program_id)"}},
        {"identifier expression without identifier",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             // Two reports for one null pointer: the null check fires, and the strict program
             // check that follows does not accept null either.
             pb.create<IdentifierExpression>(Source{}, nullptr);
         },
         {"VESK_ASSERT(AST, identifier != nullptr)",
          "VESK_ASSERT_PROGRAM_IDS_EQUAL(AST,identifier, program_id)"}},
        {"member accessor with a templated member",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             // The member is a well-formed templated identifier of the same program, which leaves
             // the ban on templated members as the only rule broken.
             auto* member = pb.TemplatedIdent(Source{}, "m",
                                              utils::Vector<const Expression*, 1>{name(pb, "T")});
             pb.create<MemberAccessorExpression>(Source{}, name(pb, "s"), member);
         },
         {"VESK_ASSERT(AST, !member->Is<TemplatedIdentifier>())"}},
        {"index accessor without object and index",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             pb.create<IndexAccessorExpression>(Source{}, nullptr, nullptr);
         },
         {"VESK_ASSERT(AST, object)", "VESK_ASSERT(AST, idx)"}},
        {"unary without operand",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             pb.create<UnaryOpExpression>(Source{}, UnaryOp::kNot, nullptr);
         },
         {"VESK_ASSERT(AST, expr)"}},
        {"bitcast without type or expression",
         [&](ProgramBuilder& pb, ProgramBuilder&) {
             // A default Type{} holds no type expression, so the type and the operand are each
             // reported.
             pb.create<BitcastExpression>(Source{}, Type{}, nullptr);
         },
         {"VESK_ASSERT(AST, type)", "VESK_ASSERT(AST, expr)"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets new programs and a new recorder, so no report or node carries over from
        // the case before.
        ProgramBuilder pb;
        ProgramBuilder other;
        IceRecorder ice;
        c.build(pb, other);
        // Compares the whole list, so an extra, missing or reordered report fails the case.
        EXPECT_EQ(ice.Take(), c.messages);
    }
}

// Builds `a + b * c` and checks that each copied child is numbered before its parent.
TEST_F(AstExpressionTest, CloneNumbersBinaryTreeInPostOrder) {
    // The columns follow the text `a + b * c`: a at 1, + at 3, b at 5, * at 7 and c at 9. The
    // differing positions let the source comparison below notice a mix-up between nodes.
    auto* a_ident = b.Ident(At(1, 1), "a");
    auto* a = b.Expr(a_ident);
    auto* bb = b.Expr(b.Ident(At(1, 5), "b"));
    auto* c = b.Expr(b.Ident(At(1, 9), "c"));
    auto* mul = b.create<BinaryExpression>(At(1, 7), BinaryOp::kMultiply, bb, c);
    auto* add = b.create<BinaryExpression>(At(1, 3), BinaryOp::kAdd, a, mul);

    auto* out = CloneIntoDst(add);
    ASSERT_NE(out, nullptr);
    auto* out_mul = out->rhs->As<BinaryExpression>();
    ASSERT_NE(out_mul, nullptr);
    auto* out_a = out->lhs->As<IdentifierExpression>();
    auto* out_b = out_mul->lhs->As<IdentifierExpression>();
    auto* out_c = out_mul->rhs->As<IdentifierExpression>();
    // The pointers must be checked here, because the array below reads through them.
    ASSERT_TRUE(out_a && out_b && out_c);

    // Identifier a, expression a, identifier b, expression b, identifier c, expression c, b * c,
    // a + b * c: consecutive ids after the destination's module (id 0).
    const Node* order[] = {out_a->identifier, out_a, out_b->identifier, out_b,
                           out_c->identifier, out_c, out_mul,           out};
    // Position 0 must have id 1 and position 7 id 8, so a stray node created during the clone
    // would shift the ids and fail the test.
    for (uint64_t i = 0; i < std::size(order); i++) {
        EXPECT_EQ(order[i]->node_id.value, i + 1) << "position " << i;
        EXPECT_EQ(order[i]->program_id, dst.ID());
    }
    EXPECT_EQ(out->op, BinaryOp::kAdd);
    EXPECT_EQ(out_mul->op, BinaryOp::kMultiply);
    EXPECT_EQ(out_a->identifier->symbol.Name(), "a");

    // Every copy keeps the source of the node it was made from.
    const std::pair<const Node*, const Node*> pairs[] = {
        {out, add}, {out_mul, mul}, {out_a, a}, {out_a->identifier, a_ident}, {out_c, c}};
    for (auto& [copy, original] : pairs) {
        EXPECT_EQ(copy->source.range, original->source.range);
    }
}

// Uses values that a detour through a narrower type would damage: the largest int64_t cannot be
// held exactly by a double, and the smallest denormal double becomes zero as a float.
TEST_F(AstExpressionTest, CloneKeepsLiteralValuesAndSuffixes) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    const double kTiny = std::numeric_limits<double>::denorm_min();
    auto* i = b.create<IntLiteralExpression>(Source{}, kMax, IntLiteralExpression::Suffix::kNone);
    auto* u = b.create<IntLiteralExpression>(Source{}, 7, IntLiteralExpression::Suffix::kU);
    auto* f = b.create<FloatLiteralExpression>(Source{}, kTiny, FloatLiteralExpression::Suffix::kH);
    auto* t = b.create<BoolLiteralExpression>(Source{}, true);
    auto* idx = b.create<IndexAccessorExpression>(Source{}, Name("arr"), i);
    auto* mem = b.create<MemberAccessorExpression>(Source{}, idx, b.Ident("m"));
    utils::Vector<const Expression*, 4> list{u, f, t, b.create<PhonyExpression>(Source{})};
    auto* bc = b.create<BitcastExpression>(Source{}, Type{Name("f32")}, u);
    // Must be set before the builder is moved into the Program on the next line. Names such as
    // `arr` have no declaration in this test.
    b.SetResolveOnBuild(false);
    program = std::make_unique<Program>(std::move(b));
    // The context reads the nodes out of `program`, so that must outlive the clones below.
    CloneContext ctx(&dst, program.get());

    auto* i2 = ctx.Clone(i);
    auto* u2 = ctx.Clone(u);
    auto* f2 = ctx.Clone(f);
    auto* t2 = ctx.Clone(t);
    EXPECT_EQ(i2->value, kMax);
    EXPECT_EQ(i2->suffix, IntLiteralExpression::Suffix::kNone);
    EXPECT_EQ(u2->suffix, IntLiteralExpression::Suffix::kU);
    // Exact comparison is intended, since a copy has to hold the very same value.
    EXPECT_EQ(f2->value, kTiny);
    EXPECT_EQ(f2->suffix, FloatLiteralExpression::Suffix::kH);
    EXPECT_TRUE(t2->value);
    auto* mem2 = ctx.Clone(mem);
    EXPECT_EQ(mem2->member->symbol.Name(), "m");
    auto* idx2 = mem2->object->As<IndexAccessorExpression>();
    ASSERT_NE(idx2, nullptr);
    EXPECT_EQ(idx2->object->As<IdentifierExpression>()->identifier->symbol.Name(), "arr");
    EXPECT_EQ(idx2->index->As<IntLiteralExpression>()->value, kMax);
    // The object is cloned before the member, which shows in its smaller id.
    EXPECT_LT(idx2->node_id.value, mem2->member->node_id.value);
    auto* bc2 = ctx.Clone(bc);
    EXPECT_EQ(bc2->type->identifier->symbol.Name(), "f32");
    // The type is cloned before the operand. As `u` was already cloned once as `u2`, this also
    // shows that the operand gets a new copy here: reusing `u2` would give it an id below that of
    // the type.
    EXPECT_LT(bc2->type.expr->node_id.value, bc2->expr->node_id.value);
    // The list element has the static type Expression, so this checks that a clone through the
    // base pointer keeps the concrete class.
    EXPECT_NE(ctx.Clone(list[3])->As<PhonyExpression>(), nullptr);
}

TEST(AstPrinterTest, OperatorsAndSuffixes) {
    // A generic lambda, so that one helper serves the stream operators of all three enumerations.
    auto str = [](auto value) {
        utils::StringStream ss;
        ss << value;
        return ss.str();
    };
    EXPECT_EQ(str(UnaryOp::kAddressOf), "address-of");
    EXPECT_EQ(str(UnaryOp::kComplement), "complement");
    EXPECT_EQ(str(UnaryOp::kIndirection), "indirection");
    EXPECT_EQ(str(UnaryOp::kNegation), "negation");
    EXPECT_EQ(str(UnaryOp::kNot), "not");
    // A value without a name prints as empty text.
    EXPECT_EQ(str(static_cast<UnaryOp>(5)), "");
    EXPECT_EQ(str(IntLiteralExpression::Suffix::kNone), "");
    EXPECT_EQ(str(IntLiteralExpression::Suffix::kI), "i");
    EXPECT_EQ(str(IntLiteralExpression::Suffix::kU), "u");
    EXPECT_EQ(str(FloatLiteralExpression::Suffix::kNone), "");
    EXPECT_EQ(str(FloatLiteralExpression::Suffix::kF), "f");
    EXPECT_EQ(str(FloatLiteralExpression::Suffix::kH), "h");
}

// The type name is fully qualified, and Is() accepts the base classes of a node but not an
// unrelated branch such as LiteralExpression.
TEST_F(AstExpressionTest, ClassNames) {
    auto* e = b.create<BinaryExpression>(Source{}, BinaryOp::kAdd, Name("a"), Name("b"));
    EXPECT_STREQ(e->TypeInfo().name, "vesk::ast::BinaryExpression");
    EXPECT_TRUE(e->Is<Expression>());
    EXPECT_TRUE(e->Is<Node>());
    EXPECT_FALSE(e->Is<LiteralExpression>());
}

}  // namespace
}  // namespace vesk::ast
