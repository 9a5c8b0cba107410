/*
 * Tests the semantic table and the severity search built on it. The first group uses a local Info
 * to check growth, double recording, moving and the override lists. The second group shares a
 * fixture that links an expression, two blocks, a function and a module, then sets severities at
 * different scopes to see which one is found. Internal errors are collected in Ices(), so tests
 * check both the returned value and whether an assertion fired.
 */
#include "vesk/sem/info.h"

#include "vesk/ast/block_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/function.h"
#include "vesk/sem/module.h"
#include "vesk/sem/test_support.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/f32.h"

namespace vesk::sem {
namespace {

using Severity = builtin::DiagnosticSeverity;

class SemInfoTest : public SemTest {};

TEST_F(SemInfoTest, AddGrowsTheTableAndGetNeverDoes) {
    Info info;
    auto* a = Expr("a");
    EXPECT_EQ(info.Get(a), nullptr);
    EXPECT_EQ(info.Size(), 0u);

    // Uses up ids so that recording `far` leaves a run of unrecorded slots before it.
    for (int i = 0; i < 40; i++) {
        AllocateNodeID();
    }
    auto* far = Expr("far");
    auto* node = create<ValueExpression>(far, Types().Get<type::F32>(), EvaluationStage::kRuntime,
                                         nullptr, nullptr, false);
    info.Add(far, node);
    // The table grows just enough to hold the highest recorded id, hence id + 1 entries.
    EXPECT_EQ(info.Size(), far->node_id.value + 1);
    EXPECT_EQ(info.Get(far), node);
    EXPECT_EQ(info.Get<ValueExpression>(far), node);
    // The entry exists but is not a Variable, so the typed lookup gives null.
    EXPECT_EQ(info.Get<Variable>(far), nullptr);
    EXPECT_EQ(info.GetVal(far), node);
    // Skipped ids read as null; ids beyond the end too, without growing.
    EXPECT_EQ(info.Get(a), nullptr);
    auto* later = Expr("later");
    EXPECT_EQ(info.Get(later), nullptr);
    EXPECT_EQ(info.Size(), far->node_id.value + 1);
    // A bare nullptr would be ambiguous among the Get() overloads.
    EXPECT_EQ(info.Get(static_cast<const ast::Node*>(nullptr)), nullptr);
    EXPECT_TRUE(Ices().empty());
}

TEST_F(SemInfoTest, SecondAddIsAnInternalErrorAndStillStores) {
    Info info;
    auto* a = Expr("a");
    auto* f32 = Types().Get<type::F32>();
    auto* first =
        create<ValueExpression>(a, f32, EvaluationStage::kRuntime, nullptr, nullptr, false);
    auto* second =
        create<ValueExpression>(a, f32, EvaluationStage::kRuntime, nullptr, nullptr, false);
    // The table is still empty, so this already takes the AddSlow() path; the slot it creates is
    // null and no assertion fires.
    info.Add(a, first);
    EXPECT_TRUE(Ices().empty());
    // The slot is now taken, which sends Add() to AddSlow() again, this time tripping its
    // assertion before the store.
    info.Add(a, second);
    // ASSERT_EQ ends the test on a mismatch, so the indexing below cannot run on an empty list.
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Semantic, nodes_[ast_node->node_id.value] == nullptr)");
    EXPECT_EQ(info.Get(a), second);
}

TEST_F(SemInfoTest, MoveTakesTheTableOver) {
    Info info;
    auto* a = Expr("a");
    auto* node = create<ValueExpression>(a, Types().Get<type::F32>(), EvaluationStage::kRuntime,
                                         nullptr, nullptr, false);
    info.Add(a, node);
    // A null override is enough here, since the test only asks whether a list exists for the key.
    info.AddTransitivelyReferencedOverride(node, nullptr);
    Info moved(std::move(info));
    EXPECT_EQ(moved.Get(a), node);
    EXPECT_NE(moved.TransitivelyReferencedOverrides(node), nullptr);
    // The source table was cleared by the move, so its length is 0 and the id of `a` lies beyond
    // it.
    EXPECT_EQ(info.Get(a), nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(info.TransitivelyReferencedOverrides(node), nullptr);
    Info assigned;
    // Covers operator=, which moves the members separately from the constructor used above.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.Get(a), node);
}

TEST_F(SemInfoTest, TransitivelyReferencedOverrides) {
    Info info;
    auto* f32 = Types().Get<type::F32>();
    auto* o1 =
        create<GlobalVariable>(nullptr, f32, EvaluationStage::kOverride,
                               builtin::AddressSpace::kUndefined, builtin::Access::kUndefined);
    auto* o2 =
        create<GlobalVariable>(nullptr, f32, EvaluationStage::kOverride,
                               builtin::AddressSpace::kUndefined, builtin::Access::kUndefined);
    // The type serves only as a key, as any CastableBase pointer can. No map exists yet at this
    // point.
    EXPECT_EQ(info.TransitivelyReferencedOverrides(f32), nullptr);
    info.AddTransitivelyReferencedOverride(f32, o2);
    info.AddTransitivelyReferencedOverride(f32, o1);
    info.AddTransitivelyReferencedOverride(f32, o2);
    auto* list = info.TransitivelyReferencedOverrides(f32);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Length(), 2u);
    // Order follows the first insertion, not the creation of the variables, and the repeated o2
    // adds nothing.
    EXPECT_EQ((*list)[0], o2);
    EXPECT_EQ((*list)[1], o1);
    // The map exists by now, so this covers a key that is absent from it.
    EXPECT_EQ(info.TransitivelyReferencedOverrides(o1), nullptr);
}

// A function with a nested block holding one expression, and a module, with severity maps.
class SemInfoSeverityTest : public SemTest {
  protected:
    // Links the scopes so that a search from `expr` visits inner, body, sem_func and module in
    // that order. Only the module has a severity at first, so every test starts from kError.
    void SetUp() override {
        SemTest::SetUp();
        expr = Expr("x");
        inner_block = Block({});
        func = Func(Source{}, "f", {}, ast::Type{}, {});
        sem_func = create<sem::Function>(func);
        body = create<FunctionBlockStatement>(sem_func);
        inner = create<BlockStatement>(inner_block, body, sem_func);
        sem_expr = create<ValueExpression>(expr, Types().Get<type::F32>(),
                                           EvaluationStage::kRuntime, inner, nullptr, false);
        module = create<sem::Module>(utils::Vector<const ast::Node*, 1>{},
                                     utils::UniqueVector<builtin::Extension, 4>{});
        // `body` gets no table entry; the search reaches it only as the parent of `inner`.
        Sem().Add(expr, sem_expr);
        Sem().Add(inner_block, inner);
        Sem().Add(func, sem_func);
        Sem().SetModule(module);
        module->DiagnosticSeverities().Replace(kRule, Severity::kError);
    }

    Severity At(const ast::Node* node) { return Sem().DiagnosticSeverity(node, kRule); }

    const builtin::DiagnosticRule kRule = builtin::CoreDiagnosticRule::kDerivativeUniformity;
    const ast::IdentifierExpression* expr = nullptr;
    const ast::BlockStatement* inner_block = nullptr;
    const ast::Function* func = nullptr;
    sem::Function* sem_func = nullptr;
    FunctionBlockStatement* body = nullptr;
    BlockStatement* inner = nullptr;
    ValueExpression* sem_expr = nullptr;
    sem::Module* module = nullptr;
};

// Sets a severity one scope further in at each step, so each new value must hide the one set
// before it.
TEST_F(SemInfoSeverityTest, InnermostScopeWins) {
    EXPECT_EQ(At(expr), Severity::kError);
    EXPECT_EQ(At(func), Severity::kError);
    sem_func->SetDiagnosticSeverity(kRule, Severity::kWarning);
    EXPECT_EQ(At(expr), Severity::kWarning);
    EXPECT_EQ(At(func), Severity::kWarning);
    body->SetDiagnosticSeverity(kRule, Severity::kInfo);
    EXPECT_EQ(At(expr), Severity::kInfo);
    EXPECT_EQ(At(inner_block), Severity::kInfo);
    inner->SetDiagnosticSeverity(kRule, Severity::kOff);
    EXPECT_EQ(At(expr), Severity::kOff);
    EXPECT_EQ(At(inner_block), Severity::kOff);
    // A function node is looked up from the function outward, so severities on its blocks do not
    // affect it.
    EXPECT_EQ(At(func), Severity::kWarning);
    // A rule of the other kind is looked up separately.
    EXPECT_EQ(Sem().DiagnosticSeverity(expr, builtin::NamespacedDiagnosticRule::kUnreachableCode),
              Severity::kUndefined);
    // The single error belongs to the lookup just above, which found no entry in any scope; the
    // earlier queries raised none.
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(Ices()[0],
              "VESK_ASSERT(Resolver, severity != builtin::DiagnosticSeverity::kUndefined)");
}

// The search passes over kUndefined on `inner` and returns kWarning from `body`, before it would
// consult the function.
TEST_F(SemInfoSeverityTest, UndefinedEntryDoesNotStopTheWalk) {
    inner->SetDiagnosticSeverity(kRule, Severity::kUndefined);
    sem_func->SetDiagnosticSeverity(kRule, Severity::kUndefined);
    body->SetDiagnosticSeverity(kRule, Severity::kWarning);
    EXPECT_EQ(At(expr), Severity::kWarning);
    EXPECT_TRUE(Ices().empty());
}

TEST_F(SemInfoSeverityTest, NodeWithoutSemanticObjectFallsBackToTheModule) {
    // A value different from the module's shows that the function is not consulted for a node
    // without an entry.
    sem_func->SetDiagnosticSeverity(kRule, Severity::kWarning);
    auto* unresolved = Expr("y");
    EXPECT_EQ(At(unresolved), Severity::kError);
    ASSERT_EQ(Ices().size(), 1u);
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Resolver, sem != nullptr)");
}

TEST_F(SemInfoSeverityTest, ExpressionOutsideFunctionsUsesTheModule) {
    sem_func->SetDiagnosticSeverity(kRule, Severity::kWarning);
    auto* global_expr = Expr("g");
    // The null statement argument places the expression outside every function. It does have an
    // entry, so unlike the unresolved node above it raises no internal error.
    Sem().Add(global_expr,
              create<ValueExpression>(global_expr, Types().Get<type::F32>(),
                                      EvaluationStage::kRuntime, nullptr, nullptr, false));
    EXPECT_EQ(At(global_expr), Severity::kError);
    EXPECT_TRUE(Ices().empty());
}

}  // namespace
}  // namespace vesk::sem
