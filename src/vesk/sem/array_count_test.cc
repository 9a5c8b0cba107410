/*
 * Checks that the type manager makes one node per override variable or expression, and that the
 * two count classes never compare equal. The fixture builds the variables directly from AST nodes,
 * without parsing or resolving a program. Both tests request counts through the shared manager and
 * compare the returned pointers, then look at names and, for the named count, at an array built on
 * it.
 */
#include "vesk/sem/array_count.h"

#include "gtest/gtest.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/override.h"
#include "vesk/program_id.h"
#include "vesk/sem/variable.h"
#include "vesk/source.h"
#include "vesk/symbol_table.h"
#include "vesk/type/array.h"
#include "vesk/type/f32.h"
#include "vesk/type/manager.h"

namespace vesk::sem {
namespace {

/// Two override variables `n` and `m`, built by hand.
class SemArrayCountTest : public testing::Test {
  protected:
    // Members are initialised in declaration order, and later ones use earlier ones: the id feeds
    // the symbol table, which feeds the names, then the declarations, then the variables.
    // Reordering them would use objects before they are constructed.
    ProgramID pid = ProgramID::New();
    SymbolTable symbols{pid};
    type::Manager ty;
    ast::Identifier n_name{pid, ast::NodeID{1}, Source{}, symbols.Register("n")};
    ast::Override n_decl{pid,
                         ast::NodeID{2},
                         Source{},
                         &n_name,
                         ast::Type{},
                         nullptr,
                         utils::VectorRef<const ast::Attribute*>{}};
    ast::Identifier m_name{pid, ast::NodeID{3}, Source{}, symbols.Register("m")};
    ast::Override m_decl{pid,
                         ast::NodeID{4},
                         Source{},
                         &m_name,
                         ast::Type{},
                         nullptr,
                         utils::VectorRef<const ast::Attribute*>{}};
    GlobalVariable n{&n_decl, ty.Get<type::F32>(), EvaluationStage::kOverride,
                     builtin::AddressSpace::kUndefined, builtin::Access::kUndefined};
    GlobalVariable m{&m_decl, ty.Get<type::F32>(), EvaluationStage::kOverride,
                     builtin::AddressSpace::kUndefined, builtin::Access::kUndefined};
};

TEST_F(SemArrayCountTest, Named) {
    auto* count_n = ty.Get<NamedOverrideArrayCount>(&n);
    auto* count_m = ty.Get<NamedOverrideArrayCount>(&m);
    EXPECT_EQ(ty.Get<NamedOverrideArrayCount>(&n), count_n);
    // The hashes collide, so this inequality depends on Equals comparing the variables.
    EXPECT_NE(count_n, count_m);
    // All named counts share one hash.
    EXPECT_EQ(count_n->unique_hash, count_m->unique_hash);
    EXPECT_EQ(count_n->variable, &n);
    EXPECT_EQ(count_n->FriendlyName(), "n");

    auto* f32 = ty.Get<type::F32>();
    auto* arr = ty.Get<type::Array>(f32, count_n, 4u, 4u, 4u, 4u);
    EXPECT_EQ(arr->FriendlyName(), "array<f32, n>");
    EXPECT_EQ(arr->Flags(), type::Flags{type::Flag::kFixedFootprint});
    // The footprint is flagged as fixed although the count has no constant value to report.
    EXPECT_FALSE(arr->ConstantCount().has_value());
}

TEST_F(SemArrayCountTest, Unnamed) {
    // The expressions are only compared by address here.
    auto* e1 = reinterpret_cast<const ValueExpression*>(&n);
    // These pointers must never be dereferenced, as they really point to GlobalVariable objects.
    // The unnamed count only stores and compares them, and its FriendlyName returns a literal.
    auto* e2 = reinterpret_cast<const ValueExpression*>(&m);
    auto* count_1 = ty.Get<UnnamedOverrideArrayCount>(e1);
    auto* count_2 = ty.Get<UnnamedOverrideArrayCount>(e2);
    EXPECT_EQ(ty.Get<UnnamedOverrideArrayCount>(e1), count_1);
    EXPECT_NE(count_1, count_2);
    EXPECT_EQ(count_1->expr, e1);
    EXPECT_EQ(count_1->FriendlyName(), "[unnamed override-expression]");

    // A named and an unnamed count are never equal.
    auto* named = ty.Get<NamedOverrideArrayCount>(&n);
    // Both counts hold the address of `n`, so only the class check in Equals can tell them apart.
    // Each direction runs a different override.
    EXPECT_FALSE(named->Equals(*count_1));
    EXPECT_FALSE(count_1->Equals(*named));
}

}  // namespace
}  // namespace vesk::sem
