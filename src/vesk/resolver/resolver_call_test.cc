// Copyright 2026 The vesk Authors

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/constant/value.h"
#include "vesk/resolver/resolver_test_support.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/function_expression.h"
#include "vesk/sem/index_accessor_expression.h"
#include "vesk/sem/load.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/member_accessor_expression.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/variable.h"
#include "vesk/type/reference.h"

namespace vesk::resolver {
namespace {

// Fixture for tests that load a whole WGSL source and then inspect the semantic nodes of the
// finished program. The tests reach calls inside functions through Initializer(), and module-scope
// ones through the global's own node.
class ResolverCallTest : public ResolverProgramTest {
  protected:
    /// @returns the initializer of the `let` or `var` declared by statement `index` of `fn`
    const sem::ValueExpression* Initializer(const std::string& fn, size_t index) {
        // The index counts all statements in the body, not just declarations. An unknown function,
        // an index past the end or a statement that declares nothing gives null, which the tests
        // catch with an assertion before using the node.
        const ast::Function* func = FindFunction(fn);
        if (func == nullptr || index >= func->body->statements.Length()) {
            return nullptr;
        }
        auto* decl = func->body->statements[index]->As<ast::VariableDeclStatement>();
        if (decl == nullptr) {
            return nullptr;
        }
        return Prog().Sem().Get<sem::ValueExpression>(decl->variable->initializer);
    }
};

// Pairs a source with the complete diagnostic text it must produce, including notes, blank lines
// and the final newline.
struct ErrorCase {
    const char* wgsl;
    const char* diagnostics;
};

class ResolverCallErrorTest : public ResolverProgramTest,
                              public testing::WithParamInterface<ErrorCase> {};

// The text is compared as a whole, so an additional or reordered diagnostic fails the case just as
// a wrong message does.
TEST_P(ResolverCallErrorTest, Reports) {
    EXPECT_FALSE(Load(GetParam().wgsl).IsValid());
    EXPECT_EQ(Diagnostics(), GetParam().diagnostics);
}

// Positions are line:column, counted from 1, and are part of the expectation. For `array(1u, 2u,
// 3i)` the notes name argument 0 and argument 2, the first one that disagrees, while the agreeing
// argument 1 is not mentioned; `array()` has no arguments and so no notes. A bad swizzle character
// is reported at the character itself, so `v.xq` gives column 14, whereas size, mixing and member
// errors point at the start of the swizzle in column 13. Moving text inside a source shifts these
// numbers.
INSTANTIATE_TEST_SUITE_P(
    ResolverCallTest,
    ResolverCallErrorTest,
    testing::Values(
        ErrorCase{"fn f() { var a : i32; a(); }",
                  "1:23 error: cannot use var 'a' as call target\n"
                  "1:10 note: var 'a' declared here\n"},
        ErrorCase{"fn f() { g(); }", "1:10 error: unresolved call target 'g'\n"},
        ErrorCase{"fn f() { let x = max(1i, 1u); }",
                  "1:18 error: no matching call to max(i32, u32)\n\n2 candidate functions:\n"
                  "  max(T, T) -> T  where: T is abstract-float, abstract-int, f32, i32, u32 or "
                  "f16\n"
                  "  max(vecN<T>, vecN<T>) -> vecN<T>  where: T is abstract-float, abstract-int, "
                  "f32, i32, u32 or f16\n\n"},
        ErrorCase{"const b = bool(1i, 2i);",
                  "1:11 error: no matching constructor for bool(i32, i32)\n\n"
                  "2 candidate constructors:\n"
                  "  bool(bool) -> bool\n"
                  "  bool() -> bool\n"
                  "\n1 candidate conversion:\n"
                  "  bool<T>(T) -> bool  where: T is abstract-int, abstract-float, f32, f16, i32 "
                  "or u32\n\n"},
        ErrorCase{"const a = array(1u, 2i);",
                  "1:11 error: cannot infer common array element type from constructor "
                  "arguments\n"
                  "1:17 note: argument 0 is of type 'u32'\n"
                  "1:21 note: argument 1 is of type 'i32'\n"},
        ErrorCase{"const a = array(1u, 2u, 3i);",
                  "1:11 error: cannot infer common array element type from constructor "
                  "arguments\n"
                  "1:17 note: argument 0 is of type 'u32'\n"
                  "1:25 note: argument 2 is of type 'i32'\n"},
        ErrorCase{"const a = array();",
                  "1:11 error: cannot infer common array element type from constructor "
                  "arguments\n"},
        ErrorCase{"fn g() -> i32 { return 1; }\nfn f() { let x = g<i32>(); }",
                  "2:18 error: function 'g' does not take template arguments\n"
                  "1:1 note: function 'g' declared here\n"},
        ErrorCase{"@group(0) @binding(0) var s : sampler;\nfn f() { let x = sampler(s); }",
                  "2:18 error: type is not constructible\n"},
        ErrorCase{"const c = f16(1.0);",
                  "1:11 error: f16 type used without 'f16' extension enabled\n"},
        ErrorCase{"fn f() {\n  var v : vec4<f32>;\n  let s = v.xq;\n}",
                  "3:14 error: invalid vector swizzle character\n"},
        ErrorCase{"fn f() {\n  var v : vec4<f32>;\n  let s = v.xyzwx;\n}",
                  "3:13 error: invalid vector swizzle size\n"},
        ErrorCase{"fn f() {\n  var v : vec4<f32>;\n  let s = v.xg;\n}",
                  "3:13 error: invalid mixing of vector swizzle characters rgba with xyzw\n"},
        ErrorCase{"fn f() {\n  var v : vec2<f32>;\n  let s = v.z;\n}",
                  "3:13 error: invalid vector swizzle member\n"},
        ErrorCase{"fn f() {\n  var v : vec4<f32>;\n  let s = v[1.0];\n}",
                  "3:13 error: index must be of type 'i32' or 'u32', found: 'f32'\n"},
        ErrorCase{"struct S { a : i32 }\nfn f() {\n  var s : S;\n  let x = s.c;\n}",
                  "4:13 error: struct member c not found\n"},
        ErrorCase{"fn f() {\n  let v = 1.0f;\n  let x = v[0];\n}",
                  "3:12 error: cannot index type 'f32'\n"},
        ErrorCase{"fn f() {\n  let v = 1.0f;\n  let x = v.x;\n}",
                  "3:13 error: invalid member accessor expression. Expected vector or struct, "
                  "got 'f32'\n"},
        ErrorCase{"const a = array(1, 2, 3);\nconst x = a[3];",
                  "2:13 error: index 3 out of bounds [0..2]\n"}));

// The square root of a negative constant would be an error if it were folded. The empty
// diagnostics show that the right operand was skipped, and the whole expression still has the
// constant value false.
TEST_F(ResolverCallTest, ShortCircuitSkipsBuiltinEvaluation) {
    ASSERT_TRUE(Load("const c = false && (sqrt(-1.0) > 0.0);").IsValid()) << Diagnostics();
    EXPECT_EQ(Diagnostics(), "");
    ASSERT_NE(Global("c")->ConstantValue(), nullptr);
    EXPECT_FALSE(Global("c")->ConstantValue()->ValueAs<bool>());
}

// Follows one call through argument preparation, the call node and the links between caller and
// callee.
TEST_F(ResolverCallTest, UserFunctionCall) {
    ASSERT_TRUE(Load("fn f(x : f32) -> f32 { return x; }\n"
                     "fn g() { let y = f(1); }")
                    .IsValid())
        << Diagnostics();
    auto* call = As<sem::Call>(Initializer("g", 0));
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call->Arguments().Length(), 1u);
    auto* arg = call->Arguments()[0];
    // The literal 1 is an abstract integer, so it has to be materialized to the f32 of parameter x
    // before the call node is built.
    EXPECT_TRUE(arg->Is<sem::Materialize>());
    EXPECT_EQ(arg->Type()->FriendlyName(), "f32");
    // Although f merely returns its constant argument, a user function call is not folded and is
    // assumed to have side effects.
    EXPECT_EQ(call->Stage(), sem::EvaluationStage::kRuntime);
    EXPECT_EQ(call->ConstantValue(), nullptr);
    EXPECT_TRUE(call->HasSideEffects());

    auto* f = Prog().Sem().Get(FindFunction("f"));
    auto* g = Prog().Sem().Get(FindFunction("g"));
    // The same node must appear in both directions, as a call site of f and as a direct call of g,
    // so pointers are compared here.
    ASSERT_EQ(f->CallSites().size(), 1u);
    EXPECT_EQ(f->CallSites()[0], call);
    ASSERT_EQ(g->DirectCalls().size(), 1u);
    EXPECT_EQ(g->DirectCalls()[0], call);
    EXPECT_TRUE(g->TransitivelyCalledFunctions().Contains(f));
    // The target identifier of the call must map to a function expression that refers to the
    // callee.
    auto* target = Prog().Sem().Get<sem::FunctionExpression>(call->Declaration()->target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Function(), f);
}

// The chain is main, b, a, and v is touched only in a. The test separates what a function
// references itself from what it reaches through calls.
TEST_F(ResolverCallTest, CallGraphAndAncestorEntryPoints) {
    ASSERT_TRUE(Load("var<private> v : i32;\n"
                     "fn a() { v = 1; }\n"
                     "fn b() { a(); }\n"
                     "@compute @workgroup_size(1) fn main() { b(); }")
                    .IsValid())
        << Diagnostics();
    auto* a = Prog().Sem().Get(FindFunction("a"));
    auto* b = Prog().Sem().Get(FindFunction("b"));
    auto* main = Prog().Sem().Get(FindFunction("main"));
    // The two functions are b, called directly, and a, reached through b.
    EXPECT_EQ(main->TransitivelyCalledFunctions().Length(), 2u);
    EXPECT_TRUE(main->TransitivelyReferencedGlobals().Contains(Global("v")));
    EXPECT_TRUE(b->TransitivelyReferencedGlobals().Contains(Global("v")));
    // b names no global in its own body, so v must show up in its transitive list alone.
    EXPECT_TRUE(b->DirectlyReferencedGlobals().IsEmpty());
    // Entry points travel the other way, from main down to a, even though main does not call a
    // itself.
    ASSERT_EQ(a->AncestorEntryPoints().size(), 1u);
    EXPECT_EQ(a->AncestorEntryPoints()[0], main);
}

// The transitive lists of a call graph with shared callees: each callee in the order of its
// first call followed by what it calls; the variables and the overrides that they depend on in
// the order they are met, a call bringing in the callee's variables where it stands.
TEST_F(ResolverCallTest, TransitiveListsOfASharedCallGraph) {
    ASSERT_TRUE(Load("override n : u32 = 4;\n"
                     "var<workgroup> arr : array<i32, n>;\n"
                     "var<private> p1 : i32;\n"
                     "var<private> p2 : i32;\n"
                     "var<private> p3 : i32;\n"
                     "fn c() { p3 = 1; }\n"
                     "fn d() { arr[0] = p1; }\n"
                     "fn a() { p1 = 2; c(); }\n"
                     "fn b() { c(); p2 = 3; d(); }\n"
                     "@compute @workgroup_size(1) fn main() { p2 = 4; a(); b(); p3 = 5; a(); }")
                    .IsValid())
        << Diagnostics();
    auto fn = [&](const char* name) { return Prog().Sem().Get(FindFunction(name)); };
    // Turns a list of functions or variables into their names in list order, so a failure prints
    // something readable and the order is checked too.
    auto names = [&](auto&& list) {
        std::vector<std::string> out;
        for (auto* node : list) {
            out.push_back(node->Declaration()->name->symbol.Name());
        }
        return out;
    };
    using Strings = std::vector<std::string>;
    // main calls a first, which brings in c; then b, whose call of c adds nothing new, followed by
    // d. The second call of a changes nothing.
    EXPECT_EQ(names(fn("main")->TransitivelyCalledFunctions()), (Strings{"a", "c", "b", "d"}));
    // p2 is written before the first call. Calling a adds p1, then p3 through c. In b, p3 and p2
    // are already present, and d adds arr together with n, the override that sizes it.
    EXPECT_EQ(names(fn("main")->TransitivelyReferencedGlobals()),
              (Strings{"p2", "p1", "p3", "arr", "n"}));
    EXPECT_EQ(names(fn("b")->TransitivelyCalledFunctions()), (Strings{"c", "d"}));
    // Starting from b the order differs: c gives p3, then comes p2, and d gives arr, its override
    // n, and p1 last because it stands on the right of the assignment.
    EXPECT_EQ(names(fn("b")->TransitivelyReferencedGlobals()),
              (Strings{"p3", "p2", "arr", "n", "p1"}));
    // main reaches a and c along more than one path, yet it must be listed once for each callee.
    for (const char* callee : {"a", "b", "c", "d"}) {
        ASSERT_EQ(fn(callee)->AncestorEntryPoints().size(), 1u) << callee;
        EXPECT_EQ(fn(callee)->AncestorEntryPoints()[0], fn("main")) << callee;
    }
}

// Covers a folded call at module scope and a runtime call with mixed arguments inside a function.
TEST_F(ResolverCallTest, BuiltinCalls) {
    ASSERT_TRUE(Load("const c = max(1, 2.5);\n"
                     "fn f() { var x = 2.0; let y = max(x, 1.0); }")
                    .IsValid())
        << Diagnostics();
    // The integer 1 is converted for the abstract-float overload, and the larger value 2.5 is the
    // result.
    EXPECT_EQ(Global("c")->ConstantValue()->ValueAs<f32>(), 2.5f);

    // Statement 0 declares x, so index 1 is the initializer of y.
    auto* call = As<sem::Call>(Initializer("f", 1));
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->Stage(), sem::EvaluationStage::kRuntime);
    ASSERT_EQ(call->Arguments().Length(), 2u);
    // x is a variable and must be loaded, while the abstract literal 1.0 must be materialized. The
    // load also makes the call a runtime one.
    EXPECT_TRUE(call->Arguments()[0]->Is<sem::Load>());
    EXPECT_TRUE(call->Arguments()[1]->Is<sem::Materialize>());
    auto* f = Prog().Sem().Get(FindFunction("f"));
    // The max in the initializer of c lies outside any function, so f counts just its own call.
    EXPECT_EQ(f->DirectlyCalledBuiltins().Length(), 1u);
}

// p and q both depend on the runtime parameter x and must share one constructor target, although q
// also passes a literal. The constant call c has a target of its own, which is why the pointers
// are compared for equality once and for difference once.
TEST_F(ResolverCallTest, StructureConstructorsAreShared) {
    ASSERT_TRUE(Load("struct S { a : i32, b : i32 }\n"
                     "fn f(x : i32) { let p = S(x, x); let q = S(x, 1); }\n"
                     "const c = S(1, 2);")
                    .IsValid())
        << Diagnostics();
    auto* p = As<sem::Call>(Initializer("f", 0));
    auto* q = As<sem::Call>(Initializer("f", 1));
    auto* c = As<sem::Call>(Global("c")->Initializer());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(p->Target()->Is<sem::ValueConstructor>());
    EXPECT_EQ(p->Target(), q->Target());
    EXPECT_NE(p->Target(), c->Target());
    EXPECT_EQ(p->Target()->Parameters().Length(), 2u);
    EXPECT_EQ(c->Stage(), sem::EvaluationStage::kConstant);
    ASSERT_NE(c->ConstantValue(), nullptr);
    // Member 1 is b, which received the second argument, 2.
    EXPECT_EQ(c->ConstantValue()->Index(1)->ValueAs<i32>(), 2);
    // The target S of the constructor call must be registered as a type expression with the same
    // type as the call.
    auto* type_expr = Prog().Sem().Get<sem::TypeExpression>(c->Declaration()->target);
    ASSERT_NE(type_expr, nullptr);
    EXPECT_EQ(type_expr->Type(), c->Type());
}

// Pairs a constant expression with the friendly name of the type it must have.
struct TypeCase {
    const char* expr;
    const char* type;
};

class ResolverConstructorTypeTest : public ResolverProgramTest,
                                    public testing::WithParamInterface<TypeCase> {};

TEST_P(ResolverConstructorTypeTest, TypeOfC) {
    // The expression becomes the initializer of a const without a declared type, so the type of c
    // is the expression's own, and abstract types stay visible.
    ASSERT_TRUE(Load(std::string("const c = ") + GetParam().expr + ";").IsValid()) << Diagnostics();
    EXPECT_EQ(Global("c")->Type()->FriendlyName(), GetParam().type);
    // Each expression must also fold, not merely get a type.
    EXPECT_NE(Global("c")->ConstantValue(), nullptr);
}

// The cases show when a type stays abstract: `array(1, 2.0)` settles on abstract-float, but a
// single `2u` pulls the array to u32, and explicit or aliased types such as `vec2f` fix f32. The
// access cases check that a swizzle, an index and a member of a builtin's result keep the element
// type.
INSTANTIATE_TEST_SUITE_P(ResolverCallTest,
                         ResolverConstructorTypeTest,
                         testing::Values(TypeCase{"array(1, 2.0)", "array<abstract-float, 2>"},
                                         TypeCase{"array(1, 2u)", "array<u32, 2>"},
                                         TypeCase{"array<i32, 2>(1, 2)", "array<i32, 2>"},
                                         TypeCase{"vec3(1, 2, 3)", "vec3<abstract-int>"},
                                         TypeCase{"vec3<f32>(1, 2, 3)", "vec3<f32>"},
                                         TypeCase{"vec2f(1)", "vec2<f32>"},
                                         TypeCase{"mat2x2(1.0, 2.0, 3.0, 4.0)",
                                                  "mat2x2<abstract-float>"},
                                         TypeCase{"i32(2.5)", "i32"},
                                         TypeCase{"bitcast<u32>(1.0)", "u32"},
                                         TypeCase{"vec4(1, 2, 3, 4).zyx", "vec3<abstract-int>"},
                                         TypeCase{"array(1, 2, 3)[1]", "abstract-int"},
                                         TypeCase{"mat3x2<f32>()[0]", "vec2<f32>"},
                                         TypeCase{"modf(1.5).fract", "abstract-float"}));

// Checks folded values where the previous cases check types.
TEST_F(ResolverCallTest, ConstantFolding) {
    ASSERT_TRUE(Load("const a = bitcast<u32>(1.0);\n"
                     "const b = vec4(1, 2, 3, 4).w;\n"
                     "const c = array(5, 6, 7)[2];\n"
                     "const d = modf(1.5).fract;")
                    .IsValid())
        << Diagnostics();
    // 1.0 as an f32 has sign 0, biased exponent 127 and fraction 0; 127 shifted left by 23 bits is
    // 0x3f800000.
    EXPECT_EQ(Global("a")->ConstantValue()->ValueAs<u32>(), 0x3f800000u);
    EXPECT_EQ(Global("b")->ConstantValue()->ValueAs<AInt>(), 4);
    // Indices start at 0, so [2] selects the third element, 7.
    EXPECT_EQ(Global("c")->ConstantValue()->ValueAs<AInt>(), 7);
    // modf splits 1.5 into a whole part of 1 and a fraction of 0.5, which binary floating point
    // holds exactly, so comparing for equality works.
    EXPECT_EQ(Global("d")->ConstantValue()->ValueAs<AFloat>(), 0.5);
}

// Statements 0 and 1 declare s and a, hence p, q and r are statements 2, 3 and 4. The two
// assignments at the end need accesses that stay references and would make the program invalid
// otherwise.
TEST_F(ResolverCallTest, AccessesOfReferences) {
    ASSERT_TRUE(Load("struct S { m : vec3<f32> }\n"
                     "fn f(i : i32) {\n"
                     "  var s : S;\n"
                     "  var a : array<f32, 4>;\n"
                     "  let p = s.m.y;\n"
                     "  let q = s.m.xy;\n"
                     "  let r = a[i];\n"
                     "  s.m.x = 1.0;\n"
                     "  a[i] = 2.0;\n"
                     "}")
                    .IsValid())
        << Diagnostics();
    // The initializers are loaded; the accesses under the loads keep their references.
    auto* p = As<sem::Load>(Initializer("f", 2));
    // Selecting the single component y keeps the reference, so the load sits outside the swizzle.
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->Reference()->Type()->Is<type::Reference>());
    EXPECT_TRUE(p->Reference()->Is<sem::Swizzle>());

    // A swizzle of several components yields a value and not a reference. The load therefore moves
    // inside, onto the object s.m, and the swizzle itself is the initializer.
    auto* q = As<sem::Swizzle>(Initializer("f", 3));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->Type()->FriendlyName(), "vec2<f32>");
    EXPECT_TRUE(q->Object()->Is<sem::Load>());

    auto* r = As<sem::Load>(Initializer("f", 4));
    ASSERT_NE(r, nullptr);
    auto* index = As<sem::IndexAccessorExpression>(r->Reference());
    ASSERT_NE(index, nullptr);
    // The index access under the load keeps the address space and access mode of the variable a,
    // and its root identifier leads back to that variable.
    EXPECT_EQ(index->Type()->FriendlyName(), "ref<function, f32, read_write>");
    EXPECT_EQ(index->RootIdentifier()->Declaration()->name->symbol.Name(), "a");
}

// Exercises both ways of recording: f gets its pair from the builtin call, main by taking over f's
// pair.
TEST_F(ResolverCallTest, TextureSamplerPairs) {
    ASSERT_TRUE(Load("@group(0) @binding(0) var t : texture_2d<f32>;\n"
                     "@group(0) @binding(1) var s : sampler;\n"
                     "fn f(tex : texture_2d<f32>, smp : sampler, uv : vec2<f32>) -> vec4<f32> "
                     "{ return textureSample(tex, smp, uv); }\n"
                     "@fragment fn main() -> @location(0) vec4<f32> { "
                     "return f(t, s, vec2<f32>(0.5, 0.5)); }")
                    .IsValid())
        << Diagnostics();
    auto* f = Prog().Sem().Get(FindFunction("f"));
    ASSERT_EQ(f->TextureSamplerPairs().Length(), 1u);
    // Inside f the pair consists of the parameters themselves, since f does not know which
    // variables its callers pass.
    EXPECT_EQ(f->TextureSamplerPairs()[0].first, f->Parameters()[0]);
    EXPECT_EQ(f->TextureSamplerPairs()[0].second, f->Parameters()[1]);

    auto* main = Prog().Sem().Get(FindFunction("main"));
    ASSERT_EQ(main->TextureSamplerPairs().Length(), 1u);
    // For main, tex and smp are replaced by the arguments in their positions, t and s.
    EXPECT_EQ(main->TextureSamplerPairs()[0].first, Global("t"));
    EXPECT_EQ(main->TextureSamplerPairs()[0].second, Global("s"));
}

// Both loads use the same texture without a sampler, so the two recordings must end up as one pair
// with a null sampler.
TEST_F(ResolverCallTest, TextureLoadPairsWithoutSampler) {
    ASSERT_TRUE(Load("@group(0) @binding(0) var t : texture_2d<f32>;\n"
                     "fn f() { let a = textureLoad(t, vec2(0, 0), 0); "
                     "let b = textureLoad(t, vec2(1, 1), 0); }")
                    .IsValid())
        << Diagnostics();
    auto* f = Prog().Sem().Get(FindFunction("f"));
    ASSERT_EQ(f->TextureSamplerPairs().Length(), 1u);
    EXPECT_EQ(f->TextureSamplerPairs()[0].first, Global("t"));
    EXPECT_EQ(f->TextureSamplerPairs()[0].second, nullptr);
}

// Unlike a call target, a plain identifier gets the message `unresolved identifier`. Column 11 is
// the position of b.
TEST_F(ResolverCallTest, UnresolvedIdentifierThroughTheReader) {
    EXPECT_FALSE(Load("const a = b;").IsValid());
    EXPECT_EQ(Diagnostics(), "1:11 error: unresolved identifier 'b'\n");
}

}  // namespace
}  // namespace vesk::resolver
