/*
 * Checks the promotion of side effects into declarations by running it on small WGSL sources and
 * comparing the printed result with written text. Two tables of cases drive most of it, and both
 * wrap their statements in a function placed after the shared `kPrelude`. The body cases go
 * through the transform on its own and then through its edit form, which must give an equal
 * program or decline. The fused cases put the expansion of compound assignments in front and
 * compare one shared clone with the two steps run in turn. Generated names count up from
 * `vesk_symbol`, so the expected texts also pin the order in which declarations are made.
 */
#include "vesk/transform/promote_side_effects_to_decl.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

// Fixture for the tests that write out a whole source program, with its own functions, instead of
// a body placed after `kPrelude`.
class PromoteSideEffectsToDeclTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    // Runs the default-constructed transform, hence `Fusing::kAlone`. The result is the printed
    // program, or "<skipped>" where the transform leaves the program alone.
    std::string Run(const std::string& wgsl) {
        return RunTransform(PromoteSideEffectsToDecl(), wgsl);
    }
};

TEST_F(PromoteSideEffectsToDeclTest, OperandsBeforeCallsAndShortCircuit) {
    // In `a + f()` the read of `a` comes before the call, so it is saved in `vesk_symbol` and the
    // call goes to `vesk_symbol_1`. In `f() + a` the read comes after, so only the call moves, to
    // `vesk_symbol_2`, and `a` stays in place. `b && t()` becomes a `var` holding `b` and an `if`
    // that calls `t()` only when `b` is true. `t()` merely returns a constant, yet it is still
    // promoted: a call to a user function counts whatever its body does.
    EXPECT_EQ(Run(R"(
var<private> g : i32;
fn f() -> i32 { g = g + 1; return g; }
fn t() -> bool { return true; }
fn h(b : bool) { var a = 1i; let r = a + f(); let s = f() + a; let u = b && t(); }
)"),
              R"(var<private> g : i32;

fn f() -> i32 {
  g = (g + 1);
  return g;
}

fn t() -> bool {
  return true;
}

fn h(b : bool) {
  var a = 1i;
  let vesk_symbol = a;
  let vesk_symbol_1 = f();
  let r = (vesk_symbol + vesk_symbol_1);
  let vesk_symbol_2 = f();
  let s = (vesk_symbol_2 + a);
  var vesk_symbol_3 = b;
  if (vesk_symbol_3) {
    vesk_symbol_3 = t();
  }
  let u = vesk_symbol_3;
}
)");
}

// Without side effects there is nothing to reorder, loop headers and else-ifs included.
TEST_F(PromoteSideEffectsToDeclTest, NoSideEffectsDeclines) {
    // The loop header assigns `j` and the body assigns `a`, but there is no call. Only calls count
    // as side effects here, so plain assignments give the transform no work.
    const std::string wgsl = R"(fn f(i : i32) -> i32 {
  var a = i;
  for(var j = 0i; (j < 4i); j = (j + 1i)) {
    a = (a + j);
  }
  if ((a > 2i)) {
    return a;
  } else if ((a < 0i)) {
    return 0i;
  }
  return (a * 2i);
}
)";
    EXPECT_EQ(Run(wgsl), "<skipped>");
}

/// A case: the body of the function `h` (the declarations shared by all cases come first) and
/// the written body after the transform, or null when the transform declines.
struct BodyCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters gtest accepts. It is also the key looked up in `kReshaped`: renaming a reshaped
    // case means changing that set too.
    const char* name;
    // Statements only, ending with a newline, because the closing brace of `h` is appended
    // directly after them.
    const char* body;
    // Compared character for character, so it must follow the printer's own form: two-space
    // indents, parentheses around each binary expression, and a final newline.
    const char* expected;
};

/// Declarations shared by the cases: f and g are user functions with side effects.
constexpr const char* kPrelude = R"(var<private> P : i32;

@group(0) @binding(0) var<uniform> U : i32;

@group(0) @binding(1) var<storage, read> RO : i32;

@group(0) @binding(2) var T : texture_2d<f32>;

var<workgroup> W : atomic<i32>;

const C = 3i;

fn f() -> i32 {
  P = (P + 1i);
  return P;
}

fn g(x : i32, y : i32) -> i32 {
  return (x + y);
}

fn t() -> bool {
  return (P > 0i);
}

)";

// Hands each `BodyCase` to both parameterized tests below, so a new row in the table is checked
// against its written text and also against the edit form.
class PromoteSideEffectsToDeclBodyTest : public ::testing::TestWithParam<BodyCase>,
                                         public test::TransformTestBase {};

TEST_P(PromoteSideEffectsToDeclBodyTest, Body) {
    const BodyCase& c = GetParam();
    const std::string result = RunTransform(PromoteSideEffectsToDecl(),
                                            std::string(kPrelude) + "fn h() {\n" + c.body + "}\n");
    // A null `expected` has to return here, since adding a null `const char*` to a `std::string`
    // is undefined.
    if (c.expected == nullptr) {
        EXPECT_EQ(result, "<skipped>");
        return;
    }
    // The prelude is expected back unchanged, so it must already be in the printer's form and hold
    // nothing the transform would rewrite. An edit to it that breaks either rule fails every case
    // with an expected body.
    EXPECT_EQ(result, std::string(kPrelude) + "fn h() {\n" + c.expected + "}\n");
}

/// The cases whose else-ifs or loop headers are reshaped before the declarations are placed
const std::set<std::string> kReshaped = {
    "ElseIfBecomesElseBlock", "ElseIfConditionOperandsGoInsideTheElse", "WhileConditionWithCall",
    "ForInitializerWithCall", "ForContinuingWithHoist"};

// Where nothing needs reshaping, the edit form makes the transform's program node for node and
// name for name; elsewhere the transform gives no form, and the form itself declines.
TEST_P(PromoteSideEffectsToDeclBodyTest, EditFormMakesTheSameProgram) {
    const BodyCase& c = GetParam();
    Program src = Parse(std::string(kPrelude) + "fn h() {\n" + c.body + "}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const bool reshaped = kReshaped.count(c.name) != 0;
    // Asks where the calls are, not whether anything must move. `LoneCallsDecline` therefore fits,
    // although none of its calls needs a declaration.
    EXPECT_EQ(PromoteSideEffectsToDecl::FitsAsCloned(&src), !reshaped);
    std::vector<const EditTransform*> forms;
    // Only the returned flag is checked. The transform is a temporary that is destroyed at the end
    // of this statement, along with the form it owns, so `forms` must not be read afterwards.
    EXPECT_EQ(PromoteSideEffectsToDecl(PromoteSideEffectsToDecl::Fusing::kAsCloned)
                  .EditForms(&src, {}, forms),
              !reshaped);
    // The default `Fusing::kAlone` must give no form for any case, including those that fit.
    EXPECT_FALSE(PromoteSideEffectsToDecl().EditForms(&src, {}, forms));

    DataMap outputs;
    const std::optional<Program> whole = PromoteSideEffectsToDecl().Apply(&src, {}, outputs);
    // Applies the form directly, without asking `EditForms()` first, so the reshaped cases show
    // that the form declines by itself.
    const std::optional<Program> edited =
        PromoteSideEffectsToDecl::AsCloned().Apply(&src, {}, outputs);
    if (reshaped) {
        EXPECT_FALSE(edited.has_value());
        return;
    }
    // Both must give a program or neither. The assertion ends the test on a mismatch, which keeps
    // the dereference of `edited` below from reaching an empty optional.
    ASSERT_EQ(edited.has_value(), whole.has_value());
    if (whole) {
        EXPECT_EQ(Str(*edited), Str(*whole));
        // Equal text does not prove equal programs underneath, so the nodes and the symbols are
        // compared as well.
        EXPECT_EQ(test::NodesOf(*edited), test::NodesOf(*whole));
        EXPECT_EQ(test::SymbolsOf(*edited), test::SymbolsOf(*whole));
    }
}

// The rows fix which operands move and which stay. In `arr[i] = f()` the index is saved first, but
// the call stays because it is already the whole right-hand side. In `v[f()]` the variable `v` is
// a reference and stays, while `v.yx[f()]` reads a value that must be saved before the call.
// Constants, uniforms and read-only storage stay in place, as no call can change them. Reshaped
// loops keep their old body as a nested block, after the exit test.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    PromoteSideEffectsToDeclBodyTest,
    ::testing::Values(
        BodyCase{"LoneCallsDecline",
                 "  let x = f();\n  if (t()) {\n  }\n  _ = f();\n  g(1i, 2i);\n", nullptr},
        BodyCase{"CallArgumentsHoistedCallStays",
                 "  var a = 1i;\n  var x = 0i;\n  x = g(a, f());\n",
                 "  var a = 1i;\n  var x = 0i;\n  let vesk_symbol = a;\n"
                 "  let vesk_symbol_1 = f();\n  x = g(vesk_symbol, vesk_symbol_1);\n"},
        BodyCase{"IndexOfTargetBeforeRightHandSide",
                 "  var arr : array<i32, 4>;\n  var i = 1i;\n  arr[i] = f();\n",
                 "  var arr : array<i32, 4>;\n  var i = 1i;\n  let vesk_symbol = i;\n"
                 "  arr[vesk_symbol] = f();\n"},
        BodyCase{
            "ValueObjectBeforeTheIndex",
            "  var a = 1i;\n  let r = vec2<i32>(a, 2i)[f()];\n"
            "  var v = vec2<i32>(1i, 2i);\n  let s = v.yx[f()];\n",
            "  var a = 1i;\n  let vesk_symbol = vec2<i32>(a, 2i);\n  let vesk_symbol_1 = f();\n"
            "  let r = vesk_symbol[vesk_symbol_1];\n  var v = vec2<i32>(1i, 2i);\n"
            "  let vesk_symbol_2 = v.yx;\n  let vesk_symbol_3 = f();\n"
            "  let s = vesk_symbol_2[vesk_symbol_3];\n"},
        BodyCase{
            "ReferenceAndConstantObjectsAfterTheIndex",
            "  var v = vec2<i32>(1i, 2i);\n  let r = v[f()];\n"
            "  let s = vec2<i32>(C, 2i)[f()];\n",
            "  var v = vec2<i32>(1i, 2i);\n  let vesk_symbol = f();\n  let r = v[vesk_symbol];\n"
            "  let vesk_symbol_1 = f();\n  let s = vec2<i32>(C, 2i)[vesk_symbol_1];\n"},
        BodyCase{"LogicalOrNegatesTheCondition", "  var a = true;\n  let r = (a || t());\n",
                 "  var a = true;\n  var vesk_symbol = a;\n  if (!(vesk_symbol)) {\n"
                 "    vesk_symbol = t();\n  }\n  let r = vesk_symbol;\n"},
        BodyCase{"SideEffectFreeLeftOperandIsKeptWhole",
                 "  var a = true;\n  var b = false;\n  let r = ((a && b) || t());\n",
                 "  var a = true;\n  var b = false;\n  var vesk_symbol = (a && b);\n"
                 "  if (!(vesk_symbol)) {\n    vesk_symbol = t();\n  }\n  let r = vesk_symbol;\n"},
        BodyCase{"NestedShortCircuitHoistsInsideTheIf",
                 "  var a = 1i;\n  let r = (t() && ((a + f()) > 2i));\n",
                 "  var a = 1i;\n  var vesk_symbol = t();\n  if (vesk_symbol) {\n"
                 "    let vesk_symbol_1 = a;\n    let vesk_symbol_2 = f();\n"
                 "    vesk_symbol = ((vesk_symbol_1 + vesk_symbol_2) > 2i);\n  }\n"
                 "  let r = vesk_symbol;\n"},
        BodyCase{"AddressOfIsNeverHoisted", "  var arr : array<i32, 4>;\n  let p = &(arr[f()]);\n",
                 "  var arr : array<i32, 4>;\n  let vesk_symbol = f();\n"
                 "  let p = &(arr[vesk_symbol]);\n"},
        BodyCase{"ReadOnlyValuesAreNotHoisted",
                 "  let r = (((U + RO) + C) + f());\n  let s = textureLoad(T, vec2<i32>(f(), 0i), "
                 "0i);\n",
                 "  let vesk_symbol = f();\n  let r = (((U + RO) + C) + vesk_symbol);\n"
                 "  let vesk_symbol_1 = f();\n  let vesk_symbol_2 = vec2<i32>(vesk_symbol_1, 0i);\n"
                 "  let s = textureLoad(T, vesk_symbol_2, 0i);\n"},
        BodyCase{"SumBeforeCallIsOneDeclaration",
                 "  var a = 1i;\n  var b = 2i;\n  let r = (((a + b) + a) + f());\n",
                 "  var a = 1i;\n  var b = 2i;\n  let vesk_symbol = ((a + b) + a);\n"
                 "  let vesk_symbol_1 = f();\n  let r = (vesk_symbol + vesk_symbol_1);\n"},
        BodyCase{
            "ElseIfBecomesElseBlock",
            "  var a = 1i;\n  if ((a == 0i)) {\n  } else if ((f() == 1i)) {\n    a = 2i;\n  }\n",
            "  var a = 1i;\n  if ((a == 0i)) {\n  } else {\n    let vesk_symbol = f();\n"
            "    if ((vesk_symbol == 1i)) {\n      a = 2i;\n    }\n  }\n"},
        BodyCase{"ElseIfConditionOperandsGoInsideTheElse",
                 "  var a = 1i;\n  if ((a == 0i)) {\n  } else if ((a == f())) {\n  }\n",
                 "  var a = 1i;\n  if ((a == 0i)) {\n  } else {\n    let vesk_symbol = a;\n"
                 "    let vesk_symbol_1 = f();\n    if ((vesk_symbol == vesk_symbol_1)) {\n"
                 "    }\n  }\n"},
        BodyCase{"WhileConditionWithCall",
                 "  var a = 1i;\n  while(((a + f()) < 3i)) {\n    a = 2i;\n  }\n",
                 "  var a = 1i;\n  loop {\n    let vesk_symbol = a;\n    let vesk_symbol_1 = f();\n"
                 "    if (!(((vesk_symbol + vesk_symbol_1) < 3i))) {\n      break;\n    }\n"
                 "    {\n      a = 2i;\n    }\n  }\n"},
        BodyCase{"ForInitializerWithCall", "  for(var i = f(); (i < 4i); i = (i + 1i)) {\n  }\n",
                 "  {\n    var i = f();\n    loop {\n      if (!((i < 4i))) {\n        break;\n"
                 "      }\n      {\n      }\n\n      continuing {\n        i = (i + 1i);\n"
                 "      }\n    }\n  }\n"},
        BodyCase{"ForContinuingWithHoist",
                 "  var a = 0i;\n  for(var i = 0i; (i < 4i); a = (a + f())) {\n  }\n",
                 "  var a = 0i;\n  {\n    var i = 0i;\n    loop {\n      if (!((i < 4i))) {\n"
                 "        break;\n      }\n      {\n      }\n\n      continuing {\n"
                 "        let vesk_symbol = a;\n        let vesk_symbol_1 = f();\n"
                 "        a = (vesk_symbol + vesk_symbol_1);\n      }\n    }\n  }\n"},
        BodyCase{"LoopsWithoutHeaderSideEffectsStay",
                 "  var a = 0i;\n  for(var i = 0i; (i < 4i); i = (i + 1i)) {\n"
                 "    a = (a + f());\n  }\n  while((a < 3i)) {\n    a = f();\n  }\n",
                 "  var a = 0i;\n  for(var i = 0i; (i < 4i); i = (i + 1i)) {\n"
                 "    let vesk_symbol = a;\n    let vesk_symbol_1 = f();\n"
                 "    a = (vesk_symbol + vesk_symbol_1);\n  }\n  while((a < 3i)) {\n"
                 "    a = f();\n  }\n"},
        BodyCase{"SwitchAndReturnValues",
                 "  var a = 0i;\n  switch((a + f())) {\n    default: {\n"
                 "      return;\n    }\n  }\n",
                 "  var a = 0i;\n  let vesk_symbol = a;\n  let vesk_symbol_1 = f();\n"
                 "  switch((vesk_symbol + vesk_symbol_1)) {\n    default: {\n      return;\n"
                 "    }\n  }\n"},
        BodyCase{
            "AtomicBuiltinHasSideEffects", "  var a = 0i;\n  let r = (a + atomicAdd(&(W), 1i));\n",
            "  var a = 0i;\n  let vesk_symbol = a;\n  let vesk_symbol_1 = atomicAdd(&(W), 1i);\n"
            "  let r = (vesk_symbol + vesk_symbol_1);\n"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// The source already uses the first name the transform would take, so generated names start at
// `vesk_symbol_1`. Without this, the new `let` would clash with the user's variable in the same
// scope.
TEST_F(PromoteSideEffectsToDeclTest, UserNameVeskSymbolIsAvoided) {
    EXPECT_EQ(Run(R"(
var<private> P : i32;
fn f() -> i32 { P = 1i; return P; }
fn h() { var vesk_symbol = 1i; let r = vesk_symbol + f(); }
)"),
              R"(var<private> P : i32;

fn f() -> i32 {
  P = 1i;
  return P;
}

fn h() {
  var vesk_symbol = 1i;
  let vesk_symbol_1 = vesk_symbol;
  let vesk_symbol_2 = f();
  let r = (vesk_symbol_1 + vesk_symbol_2);
}
)");
}

// A `return` keeps its final expression. The declarations go before it in the block, first the
// read of `a`, then the call.
TEST_F(PromoteSideEffectsToDeclTest, ReturnValueOperandsAreHoisted) {
    EXPECT_EQ(Run(R"(
var<private> P : i32;
fn f() -> i32 { P = 1i; return P; }
fn h(p : i32) -> i32 { var a = p; return a * f(); }
)"),
              R"(var<private> P : i32;

fn f() -> i32 {
  P = 1i;
  return P;
}

fn h(p : i32) -> i32 {
  var a = p;
  let vesk_symbol = a;
  let vesk_symbol_1 = f();
  return (vesk_symbol * vesk_symbol_1);
}
)");
}

/// A case of the plain expansions of compound assignments and the declarations of the side
/// effects on one clone: statements of the body of `k`, and whether they share it.
struct FusedCase {
    const char* name;
    const char* body;
    // Whether the steps may share a clone. When false the span must still give the right program,
    // so the comparison runs either way.
    bool fuses;
};

// Hands each `FusedCase` to the test below, which checks both the decision to fuse and the program
// that results.
class PromoteSideEffectsToDeclFusedTest : public ::testing::TestWithParam<FusedCase>,
                                          public test::TransformTestBase {};

// ExpandCompoundAssignment and PromoteSideEffectsToDecl in a fused span make, where they share
// the clone, the program they make one after another, node for node and name for name.
TEST_P(PromoteSideEffectsToDeclFusedTest, SameAsOneAfterAnother) {
    const FusedCase& c = GetParam();
    // The same statements go into `k` and into the entry point, so names are generated in two
    // functions of one program. A clone that visited the blocks in another order would number them
    // differently.
    Program src = Parse(std::string(kPrelude) + "fn k() {\n" + c.body + "}\n" +
                        "@compute @workgroup_size(1) fn main() {\n" + c.body + "}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto steps = std::make_unique<Manager>();
    steps->Add<ExpandCompoundAssignment>();
    // The expansion must come first, since the edit form can only follow it. `kAsCloned` is needed
    // too: with the default the step gives no form and nothing could fuse.
    steps->Add<PromoteSideEffectsToDecl>(PromoteSideEffectsToDecl::Fusing::kAsCloned);
    const FusedSpan span(std::move(steps));
    EXPECT_EQ(span.Fuses(&src, {}), c.fuses);

    test::ScopedChainChecking off(false);
    DataMap fused_outputs, outputs;
    const std::optional<Program> fused = span.Apply(&src, {}, fused_outputs);
    // Runs the steps held by the span one after another, as the reference for the fused result.
    const std::optional<Program> expected = span.Span().Apply(&src, {}, outputs);
    // Each body holds at least one compound assignment, increment or decrement, so the first step
    // has work and a program must come back even for `NoSideEffects`.
    ASSERT_TRUE(fused.has_value());
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(fused->IsValid()) << Errors(*fused);
    EXPECT_EQ(Str(*fused), Str(*expected));
    EXPECT_EQ(test::NodesOf(*fused), test::NodesOf(*expected));
    EXPECT_EQ(test::SymbolsOf(*fused), test::SymbolsOf(*expected));
}

// Four rows must not fuse. `UpdatesBesideHoists` has `a -= g(a, f())`, whose value has side
// effects, so its expansion would itself need declarations. The two reshaping rows have a call in
// an else-if or in a loop header. `NoSideEffects` has no call at all. In
// `IncrementInAForContinuing` the header holds only `i++`, with no call, so the loop keeps its
// shape and the declarations go inside its body.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    PromoteSideEffectsToDeclFusedTest,
    ::testing::Values(
        FusedCase{"UpdatesBesideHoists",
                  "  var a = 1i;\n  a += 2i;\n  let r = (a + f());\n  a++;\n  a -= g(a, f());\n",
                  false},
        FusedCase{"UpdatesWithoutSideEffects",
                  "  var a = 1i;\n  a += 2i;\n  let r = (a + f());\n  a++;\n  a *= C;\n", true},
        FusedCase{"UpdateInsideARewrittenIf",
                  "  var a = 1i;\n  if (((a + f()) > 0i)) {\n    a += 1i;\n    a--;\n  }\n", true},
        FusedCase{"IncrementInAForContinuing",
                  "  var a = 0i;\n  for(var i = 0i; (i < 4i); i++) {\n    a = (a + f());\n"
                  "    a ^= i;\n  }\n",
                  true},
        FusedCase{"ShortCircuitBesideADecrement",
                  "  var b = true;\n  var n = 2u;\n  n--;\n  let u = (b && t());\n", true},
        FusedCase{"UserNameVeskSymbol",
                  "  var vesk_symbol = 1i;\n  vesk_symbol += 1i;\n"
                  "  let r = (vesk_symbol + f());\n",
                  true},
        FusedCase{"ElseIfNeedsReshaping",
                  "  var a = 1i;\n  a += 1i;\n  if ((a == 0i)) {\n  } else if ((a == f())) {\n"
                  "  }\n",
                  false},
        FusedCase{"ForConditionNeedsReshaping",
                  "  var a = 0i;\n  for(var i = 0i; (i < f()); i++) {\n    a += i;\n  }\n", false},
        FusedCase{"NoSideEffects", "  var a = 1i;\n  a += 2i;\n  let r = (a + C);\n", false}),
    [](const ::testing::TestParamInfo<FusedCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
