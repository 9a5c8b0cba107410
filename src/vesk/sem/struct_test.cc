/*
 * Tests semantic structures together with the expressions that read their members. The fixture
 * builds matching syntax-tree and semantic nodes, and each test takes its structure from there or
 * makes its own nodes. The tests cover identity in the type manager, cloning into another manager,
 * null declarations, and the evaluation stage that an access inherits from its object. Tests that
 * expect no internal errors check at the end that the recorded list is empty.
 */
#include "vesk/sem/struct.h"

#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/test_support.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/vector.h"

namespace vesk::sem {
namespace {

class SemStructTest : public SemTest {
  protected:
    /// Makes a structure declaration and its semantic structure with members `a: f32, b: i32`.
    const sem::Struct* MakeStruct(std::string_view name) {
        auto* ma = create<ast::StructMember>(Source{}, Ident("a"), ast::Type{Expr("f32")},
                                             utils::Vector<const ast::Attribute*, 1>{});
        auto* mb = create<ast::StructMember>(Source{}, Ident("b"), ast::Type{Expr("i32")},
                                             utils::Vector<const ast::Attribute*, 1>{});
        auto* decl = create<ast::Struct>(Source{}, Ident(name),
                                         utils::Vector<const ast::StructMember*, 2>{ma, mb},
                                         utils::Vector<const ast::Attribute*, 1>{});
        type::StructMemberAttributes attrs;
        // Only `a` carries an attribute, which lets the clone test see that attributes travel with
        // their member.
        attrs.location = 3u;
        auto* a = Types().Create<sem::StructMember>(ma, Sym("a"), Types().Get<type::F32>(), 0u, 0u,
                                                    4u, 4u, attrs);
        auto* b = Types().Create<sem::StructMember>(mb, Sym("b"), Types().Get<type::I32>(), 1u, 4u,
                                                    4u, 4u, type::StructMemberAttributes{});
        // The figures follow from two members of four bytes: `a` is at offset 0, `b` at 0 + 4 = 4,
        // and the size is 4 + 4 = 8. Nothing is left over at alignment 4, so the size without
        // padding is 8 too.
        auto* str = Types().Get<sem::Struct>(
            decl, Sym(name), utils::Vector<const sem::StructMember*, 2>{a, b}, 4u, 8u, 8u);
        return str;
    }
};

TEST_F(SemStructTest, SemanticStructureIsAStructureType) {
    auto* str = MakeStruct("S");
    ASSERT_NE(str, nullptr);
    EXPECT_NE(str->Declaration(), nullptr);
    ASSERT_EQ(str->Members().Length(), 2u);
    EXPECT_EQ(str->Members()[0]->Index(), 0u);
    EXPECT_EQ(str->Members()[1]->Index(), 1u);
    EXPECT_EQ(str->Members()[1]->Offset(), 4u);
    // Members() gives type::StructMember pointers, so the cast is needed to reach Declaration().
    auto* member = str->Members()[0]->As<sem::StructMember>();
    ASSERT_NE(member, nullptr);
    EXPECT_NE(member->Declaration(), nullptr);
    EXPECT_EQ(str->Size(), 8u);
    EXPECT_EQ(str->FriendlyName(), "S");

    // A plain structure of the same name is equal, and the manager returns the first one.
    type::Struct plain(Sym("S"), utils::Vector<const type::StructMember*, 1>{}, 4u, 4u, 4u);
    // The plain structure has no members and size 4, against two members and size 8, yet both
    // directions must compare equal: the name decides, not the layout.
    EXPECT_TRUE(str->Equals(plain));
    EXPECT_TRUE(plain.Equals(*str));
    EXPECT_EQ(MakeStruct("S"), str);
    EXPECT_NE(MakeStruct("T"), str);
    EXPECT_TRUE(Ices().empty());
}

TEST_F(SemStructTest, CloneGivesAPlainStructure) {
    auto* str = MakeStruct("S");
    // The destination has its own symbol table and type manager, so the clone must register its
    // name and its member types there rather than point back to the source.
    SymbolTable dst_symbols(ProgramID::New());
    type::Manager dst_types;
    type::TypeCloneContext ctx;
    ctx.src.st = &Symbols();
    ctx.dst.st = &dst_symbols;
    ctx.dst.ty = &dst_types;
    auto* cloned = str->Clone(ctx);
    ASSERT_NE(cloned, nullptr);
    // Comparing the type information demands the exact class. An Is<type::Struct>() test would
    // also accept a sem::Struct, which derives from it.
    EXPECT_EQ(&cloned->TypeInfo(), &utils::TypeInfo::Of<type::Struct>());
    EXPECT_EQ(cloned->FriendlyName(), "S");
    ASSERT_EQ(cloned->Members().Length(), 2u);
    EXPECT_FALSE(cloned->Members()[0]->Is<sem::StructMember>());
    EXPECT_EQ(cloned->Members()[0]->Attributes().location, 3u);
    // Types are compared by pointer, so this holds only if the clone took the i32 of the
    // destination manager.
    EXPECT_EQ(cloned->Members()[1]->Type(), dst_types.Get<type::I32>());
}

TEST_F(SemStructTest, NullDeclarationIsAnInternalError) {
    Types().Create<sem::StructMember>(nullptr, Sym("m"), Types().Get<type::F32>(), 0u, 0u, 4u, 4u,
                                      type::StructMemberAttributes{});
    Types().Get<sem::Struct>(nullptr, Sym("N"), utils::Vector<const sem::StructMember*, 1>{}, 1u,
                             0u, 0u);
    // One error is expected from each constructor. The lower bound also keeps the loop below from
    // passing on an empty list.
    ASSERT_GE(Ices().size(), 2u);
    for (auto& ice : Ices()) {
        EXPECT_EQ(ice, "VESK_ASSERT(Semantic, declaration != nullptr)");
    }
}

TEST_F(SemStructTest, MemberAccessTakesTheObjectStage) {
    auto* str = MakeStruct("S");
    // A stage other than kConstant has to come with a null constant, or the ValueExpression
    // constructor raises an error.
    auto* obj = create<ValueExpression>(Expr("s"), str, EvaluationStage::kOverride, nullptr,
                                        nullptr, false);
    // No stage is passed here, so the kOverride checked below can only come from the object.
    auto* access = create<StructMemberAccess>(Expr("a"), Types().Get<type::F32>(), nullptr, nullptr,
                                              obj, str->Members()[0], false);
    EXPECT_EQ(access->Stage(), EvaluationStage::kOverride);
    EXPECT_EQ(access->Object(), obj);
    EXPECT_EQ(access->Member(), str->Members()[0]);

    auto* vec = Types().Get<type::Vector>(Types().Get<type::F32>(), 4u);
    auto* v =
        create<ValueExpression>(Expr("v"), vec, EvaluationStage::kRuntime, nullptr, nullptr, false);
    // Indices 3 and 1 pick two of the four components, hence the result type of width 2. Their
    // order is part of the swizzle and must be kept.
    auto* swizzle =
        create<Swizzle>(Expr("v"), Types().Get<type::Vector>(Types().Get<type::F32>(), 2u), nullptr,
                        nullptr, v, utils::Vector<uint32_t, 2>{3u, 1u}, false);
    EXPECT_EQ(swizzle->Stage(), EvaluationStage::kRuntime);
    EXPECT_EQ(swizzle->Indices(), (utils::Vector<uint32_t, 4>{3u, 1u}));
    EXPECT_TRUE(Ices().empty());
}

}  // namespace
}  // namespace vesk::sem
