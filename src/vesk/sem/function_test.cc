/*
 * Tests the recording and query methods of semantic functions, and the root and user tracking of
 * variables. The tests build semantic nodes by hand through the fixture instead of resolving
 * shader source, then record globals, callees or users and compare the lists that come back. Nodes
 * are compared by pointer, so the expectations check identity as well as order. The call-graph
 * tests create the functions, record their references and query only afterwards, as a list is
 * assembled from what is recorded when the query runs.
 */
#include "vesk/sem/function.h"

#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/var.h"
#include "vesk/sem/test_support.h"
#include "vesk/sem/variable.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/f32.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/texture.h"

namespace vesk::sem {
namespace {

// Global() builds a declaration and its semantic node together, and Vars() drops the second half
// of result pairs so that expectations can list variables alone.
class SemFunctionTest : public SemTest {
  protected:
    const type::Type* F32() { return Types().Get<type::F32>(); }

    /// Makes a module-scope variable with the given attributes and its semantic node.
    const GlobalVariable* Global(std::string_view name,
                                 const type::Type* store,
                                 builtin::AddressSpace space,
                                 std::optional<BindingPoint> bp,
                                 utils::Vector<const ast::Attribute*, 2> attrs = {}) {
        // The declaration leaves type, address space and access unset: the queries read those from
        // the semantic node and use the declaration only for its attributes.
        auto* decl = Var(Source{}, name,
                         VarOptions(*this, ast::Type{}, builtin::AddressSpace::kUndefined,
                                    builtin::Access::kUndefined, nullptr, std::move(attrs)));
        // The store type is wrapped in a reference, so the type-based queries find it only by
        // unwrapping.
        auto* ty = Types().Get<type::Reference>(store, space, builtin::Access::kRead);
        return create<GlobalVariable>(decl, ty, EvaluationStage::kRuntime, space,
                                      builtin::Access::kRead, nullptr, bp);
    }

    template <typename PAIRS>
    static std::vector<const GlobalVariable*> Vars(const PAIRS& pairs) {
        std::vector<const GlobalVariable*> out;
        for (auto& p : pairs) {
            out.push_back(p.first);
        }
        return out;
    }
};

TEST_F(SemFunctionTest, ResourceQueries) {
    using AS = builtin::AddressSpace;
    auto* sampler = Types().Get<type::Sampler>(type::SamplerKind::kSampler);
    auto* cmp = Types().Get<type::Sampler>(type::SamplerKind::kComparisonSampler);
    auto* tex = Types().Get<type::SampledTexture>(type::TextureDimension::k2d, F32());
    auto* ms = Types().Get<type::MultisampledTexture>(type::TextureDimension::k2d, F32());
    auto* depth = Types().Get<type::DepthTexture>(type::TextureDimension::k2d);

    auto* u = Global("u", F32(), AS::kUniform, BindingPoint{0, 1});
    // u2 and smp2 match their queries in everything but the binding point, so their absence from
    // the results shows that one is required.
    auto* u_nobp = Global("u2", F32(), AS::kUniform, std::nullopt);
    auto* s = Global("s", F32(), AS::kStorage, BindingPoint{0, 2});
    auto* smp = Global("smp", sampler, AS::kHandle, BindingPoint{1, 0});
    auto* smp_nobp = Global("smp2", sampler, AS::kHandle, std::nullopt);
    auto* csmp = Global("csmp", cmp, AS::kHandle, BindingPoint{1, 1});
    auto* t = Global("t", tex, AS::kHandle, BindingPoint{2, 0});
    auto* m = Global("m", ms, AS::kHandle, BindingPoint{2, 1});
    auto* d = Global("d", depth, AS::kHandle, BindingPoint{2, 2});
    auto* pos1 = create<ast::BuiltinAttribute>(Source{}, Expr("position"));
    auto* pos2 = create<ast::BuiltinAttribute>(Source{}, Expr("frag_depth"));
    // Two builtin attributes on one variable: the query must return a single pair holding the
    // first, pos1.
    auto* bi = Global("bi", F32(), AS::kPrivate, std::nullopt, {pos1, pos2});
    auto* loc_attr = create<ast::LocationAttribute>(Source{}, Expr(Source{}, 1));
    auto* loc = Global("loc", F32(), AS::kPrivate, std::nullopt, {loc_attr});

    auto* fn = create<Function>(Func(Source{}, "f", {}, ast::Type{}, {}));
    // Twelve additions, with u given twice, leave eleven variables. The order differs from that of
    // creation above, so the results can be seen to follow the recording.
    for (auto* g : {d, m, t, csmp, smp_nobp, smp, s, u_nobp, u, bi, loc, u}) {
        fn->AddTransitivelyReferencedGlobal(g);
    }
    ASSERT_EQ(fn->TransitivelyReferencedGlobals().Length(), 11u);

    using Vs = std::vector<const GlobalVariable*>;
    EXPECT_EQ(Vars(fn->TransitivelyReferencedUniformVariables()), Vs{u});
    EXPECT_EQ(fn->TransitivelyReferencedUniformVariables()[0].second, (BindingPoint{0, 1}));
    EXPECT_EQ(Vars(fn->TransitivelyReferencedStorageBufferVariables()), Vs{s});
    EXPECT_EQ(Vars(fn->TransitivelyReferencedSamplerVariables()), Vs{smp});
    EXPECT_EQ(Vars(fn->TransitivelyReferencedComparisonSamplerVariables()), Vs{csmp});
    // Only t is listed: d is a depth texture and m has the multisampled class, and both fail the
    // exact class test.
    EXPECT_EQ(Vars(fn->TransitivelyReferencedSampledTextureVariables()), Vs{t});
    EXPECT_EQ(Vars(fn->TransitivelyReferencedMultisampledTextureVariables()), Vs{m});
    // Subclasses of type::Texture match here, and the result keeps the recording order d, m, t,
    // not the creation order t, m, d.
    EXPECT_EQ(Vars(fn->TransitivelyReferencedVariablesOfType<type::Texture>()), (Vs{d, m, t}));
    EXPECT_EQ(Vars(fn->TransitivelyReferencedVariablesOfType<type::DepthTexture>()), Vs{d});

    // bi and loc have no binding point, yet they are found, because the attribute queries do not
    // ask for one.
    auto builtins = fn->TransitivelyReferencedBuiltinVariables();
    ASSERT_EQ(builtins.size(), 1u);
    EXPECT_EQ(builtins[0].first, bi);
    EXPECT_EQ(builtins[0].second, pos1);
    auto locations = fn->TransitivelyReferencedLocationVariables();
    ASSERT_EQ(locations.size(), 1u);
    EXPECT_EQ(locations[0].first, loc);
    EXPECT_EQ(locations[0].second, loc_attr);
}

TEST_F(SemFunctionTest, ConstructionAndLists) {
    auto* plain = create<Function>(Func(Source{}, "plain", {}, ast::Type{}, {}));
    EXPECT_FALSE(plain->MustUse());
    EXPECT_EQ(plain->Stage(), EvaluationStage::kRuntime);
    EXPECT_EQ(plain->ReturnType(), nullptr);
    EXPECT_EQ(plain->Behaviors(), Behaviors(Behavior::kNext));
    EXPECT_EQ(plain->WorkgroupSize(), (sem::WorkgroupSize{1u, 1u, 1u}));
    EXPECT_EQ(plain->DiscardStatement(), nullptr);
    EXPECT_FALSE(plain->ReturnLocation().has_value());
    EXPECT_EQ(plain->DiagnosticSeverities().Count(), 0u);

    auto* must_use = create<Function>(
        Func(Source{}, "mu", {}, ast::Type{}, {},
             utils::Vector<const ast::Attribute*, 1>{create<ast::MustUseAttribute>(Source{})}));
    EXPECT_TRUE(must_use->MustUse());

    // Parameters added later are owned by the function.
    auto* param = create<Parameter>(nullptr, 0u, F32(), builtin::AddressSpace::kUndefined,
                                    builtin::Access::kUndefined);
    plain->AddParameter(param);
    plain->SetReturnType(F32());
    EXPECT_EQ(param->Owner(), plain);
    EXPECT_EQ(plain->Parameters().Length(), 1u);
    EXPECT_EQ(plain->ReturnType(), F32());

    auto* ep = create<Function>(Func(Source{}, "main", {}, ast::Type{}, {}));
    plain->AddAncestorEntryPoint(ep);
    EXPECT_TRUE(plain->HasAncestorEntryPoint(Sym("main")));
    EXPECT_FALSE(plain->HasAncestorEntryPoint(Sym("plain")));

    // Three calls record two callees, since ep repeats, and ep keeps the first place. Neither
    // callee records references of its own, so the list ends there.
    plain->AddCallee(ep);
    plain->AddCallee(must_use);
    plain->AddCallee(ep);
    ASSERT_EQ(plain->TransitivelyCalledFunctions().Length(), 2u);
    EXPECT_EQ(plain->TransitivelyCalledFunctions()[0], ep);

    auto* g =
        create<GlobalVariable>(nullptr, F32(), EvaluationStage::kRuntime,
                               builtin::AddressSpace::kUndefined, builtin::Access::kUndefined);
    // A pair is compared as a whole, null sampler included: (g, null) twice and (g, g) once leave
    // two entries.
    plain->AddTextureSamplerPair(g, nullptr);
    plain->AddTextureSamplerPair(g, nullptr);
    plain->AddTextureSamplerPair(g, g);
    EXPECT_EQ(plain->TextureSamplerPairs().Length(), 2u);
}

// The transitive lists are assembled from the recorded references: a callee's references take
// the place of the call, each function and variable is listed once, at its first place.
TEST_F(SemFunctionTest, TransitiveListsFollowTheRecordingOrder) {
    using AS = builtin::AddressSpace;
    auto* g1 = Global("g1", F32(), AS::kPrivate, std::nullopt);
    auto* g2 = Global("g2", F32(), AS::kPrivate, std::nullopt);
    auto* g3 = Global("g3", F32(), AS::kPrivate, std::nullopt);
    auto* g4 = Global("g4", F32(), AS::kPrivate, std::nullopt);
    auto* g5 = Global("g5", F32(), AS::kPrivate, std::nullopt);
    auto fn = [&](const char* name) {
        return create<Function>(Func(Source{}, name, {}, ast::Type{}, {}));
    };
    auto* c = fn("c");
    c->AddTransitivelyReferencedGlobal(g3);
    auto* d = fn("d");
    d->AddTransitivelyReferencedGlobal(g4);
    d->AddTransitivelyReferencedGlobal(g1);
    auto* a = fn("a");
    a->AddTransitivelyReferencedGlobal(g1);
    a->AddCallee(c);
    auto* b = fn("b");
    b->AddCallee(c);
    b->AddTransitivelyReferencedGlobal(g2);
    b->AddCallee(d);
    auto* top = fn("top");
    top->AddTransitivelyReferencedGlobal(g2);
    top->AddCallee(a);
    top->AddCallee(b);
    top->AddTransitivelyReferencedGlobal(g5);
    // a is already recorded, so this call changes neither list. g1 below is new among top's own
    // references but is met earlier through a.
    top->AddCallee(a);
    top->AddTransitivelyReferencedGlobal(g1);

    using Fs = std::vector<const Function*>;
    using Gs = std::vector<const GlobalVariable*>;
    // The list is returned by value, so it is kept in a local: begin() and end() must come from
    // the same object.
    auto fns = [](const Function* f) {
        auto list = f->TransitivelyCalledFunctions();
        return Fs(list.begin(), list.end());
    };
    auto globals = [](const Function* f) {
        auto list = f->TransitivelyReferencedGlobals();
        return Gs(list.begin(), list.end());
    };
    // Walking top gives g2, then a with g1 and, through it, c with g3. Next, b finds c already
    // entered, repeats g2, and reaches d, which gives g4 and repeats g1. Last come g5 and a
    // repeated g1. The functions are thus met as a, c, b, d.
    EXPECT_EQ(fns(top), (Fs{a, c, b, d}));
    EXPECT_EQ(globals(top), (Gs{g2, g1, g3, g4, g5}));
    EXPECT_EQ(fns(b), (Fs{c, d}));
    EXPECT_EQ(globals(b), (Gs{g3, g2, g4, g1}));
    EXPECT_EQ(fns(c), Fs{});
    EXPECT_EQ(globals(c), Gs{g3});
}

// A chain of functions, each calling the next and naming its own variable: every function keeps
// only its own references, and the lists of the first are walked without native recursion.
TEST_F(SemFunctionTest, LongCallChainLists) {
    // Merged copies would need 50000 * 49999 / 2 = 1,249,975,000 callee entries over the chain.
    // The recorded references are 50000 variables plus 49999 calls, or 99,999. A recursive walk
    // would nest 50000 levels deep here.
    constexpr size_t kLength = 50000;
    std::vector<Function*> chain;
    std::vector<const GlobalVariable*> vars;
    for (size_t i = 0; i < kLength; i++) {
        // The walk never reads declarations, so null ones will do, and the constructor treats them
        // as having no attributes.
        chain.push_back(create<Function>(nullptr));
        vars.push_back(create<GlobalVariable>(nullptr, F32(), EvaluationStage::kRuntime,
                                              builtin::AddressSpace::kPrivate,
                                              builtin::Access::kReadWrite));
    }
    // This needs a second loop, because the next function must exist before a call of it can be
    // recorded.
    for (size_t i = 0; i < kLength; i++) {
        chain[i]->AddTransitivelyReferencedGlobal(vars[i]);
        if (i + 1 < kLength) {
            chain[i]->AddCallee(chain[i + 1]);
        }
    }
    auto called = chain[0]->TransitivelyCalledFunctions();
    // The first function is not among its own callees, hence 49999, while its own variable does
    // count in the 50000 globals below.
    ASSERT_EQ(called.Length(), kLength - 1);
    EXPECT_EQ(called[0], chain[1]);
    EXPECT_EQ(called[kLength - 2], chain[kLength - 1]);
    auto globals = chain[0]->TransitivelyReferencedGlobals();
    ASSERT_EQ(globals.Length(), kLength);
    EXPECT_EQ(globals[0], vars[0]);
    EXPECT_EQ(globals[kLength - 1], vars[kLength - 1]);
    EXPECT_EQ(chain[kLength - 2]->TransitivelyCalledFunctions().Length(), 1u);
}

TEST_F(SemFunctionTest, VariableUsers) {
    auto* f32 = F32();
    auto* ref = Types().Get<type::Reference>(f32, builtin::AddressSpace::kFunction,
                                             builtin::Access::kReadWrite);
    auto* ptr = Types().Get<type::Pointer>(f32, builtin::AddressSpace::kFunction,
                                           builtin::Access::kReadWrite);
    auto* v = create<LocalVariable>(nullptr, ref, EvaluationStage::kRuntime,
                                    builtin::AddressSpace::kFunction, builtin::Access::kReadWrite,
                                    nullptr, nullptr);
    auto* use_v = create<VariableUser>(Expr("v"), nullptr, v);
    v->AddUser(use_v);
    EXPECT_EQ(use_v->RootIdentifier(), v);
    EXPECT_EQ(use_v->Type(), ref);
    EXPECT_EQ(use_v->Variable(), v);

    // let p = &v; a use of p leads back to v.
    auto* addr_of = create<ValueExpression>(Expr("v"), ptr, EvaluationStage::kRuntime, nullptr,
                                            nullptr, false, v);
    auto* p = create<LocalVariable>(nullptr, ptr, EvaluationStage::kRuntime,
                                    builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
                                    nullptr, nullptr);
    // The initializer is set before use_p is created, so it is in place whenever the root is
    // looked up.
    p->SetInitializer(addr_of);
    auto* use_p = create<VariableUser>(Expr("p"), nullptr, p);
    EXPECT_EQ(use_p->RootIdentifier(), v);

    // A pointer parameter has no initializer: the root is the parameter.
    auto* param = create<Parameter>(nullptr, 0u, ptr, builtin::AddressSpace::kUndefined,
                                    builtin::Access::kUndefined);
    EXPECT_EQ(create<VariableUser>(Expr("param"), nullptr, param)->RootIdentifier(), param);

    auto* use_v2 = create<VariableUser>(Expr("v"), nullptr, v);
    v->AddUser(use_v2);
    // Users are listed in the order added. use_p is not among them, though its root is v, because
    // it was never passed to AddUser().
    ASSERT_EQ(v->Users().Length(), 2u);
    EXPECT_EQ(v->Users()[0], use_v);
    EXPECT_EQ(v->Users()[1], use_v2);
    EXPECT_TRUE(Ices().empty());
}

}  // namespace
}  // namespace vesk::sem
