#include "vesk/transform/promote_initializers_to_let.h"

#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/const.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// A case: a whole program and its written result ("<skipped>" for the empty optional).
struct Case {
    const char* name;
    const char* wgsl;
    const char* expected;
};

class PromoteInitializersToLetTest : public ::testing::TestWithParam<Case>,
                                     public test::TransformTestBase {};

TEST_P(PromoteInitializersToLetTest, Program) {
    EXPECT_EQ(RunTransform(PromoteInitializersToLet(), GetParam().wgsl), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PromoteInitializersToLet,
                         PromoteInitializersToLetTest,
                         ::testing::Values(Case{"ReturnedStructure",
                                                R"(struct S { a : i32, b : i32, }
fn f(x : i32) -> S { return S(x, 2); }
)",
                                                R"(struct S {
  a : i32,
  b : i32,
}

fn f(x : i32) -> S {
  let vesk_symbol : S = S(x, 2);
  return vesk_symbol;
}
)"},
                                           Case{"WholeInitializersAndVectorsStay",
                                                R"(struct S { a : i32, b : i32, }
const G = array<i32, 2>(1, 2);
fn g(v : vec2<i32>) -> i32 { return v.x; }
fn f(x : i32) -> i32 {
  let s = S(x, 2);
  var a = array<i32, 2>(x, x);
  return g(vec2<i32>(x, x)) + s.a + a[0];
}
)",
                                                "<skipped>"},
                                           Case{"NestedConstructorsArgumentsAndAssignments",
                                                R"(struct S { a : i32, b : i32, }
fn g(s : S) -> i32 { return s.a; }
fn f(x : i32) {
  var arr : array<S, 2>;
  arr = array<S, 2>(S(x, 1), S(2, x));
  let y = g(S(x, x)) + 1;
}
)",
                                                R"(struct S {
  a : i32,
  b : i32,
}

fn g(s : S) -> i32 {
  return s.a;
}

fn f(x : i32) {
  var arr : array<S, 2>;
  let vesk_symbol : S = S(x, 1);
  let vesk_symbol_1 : S = S(2, x);
  let vesk_symbol_2 : array<S, 2u> = array<S, 2>(vesk_symbol, vesk_symbol_1);
  arr = vesk_symbol_2;
  let vesk_symbol_3 : S = S(x, x);
  let y = (g(vesk_symbol_3) + 1);
}
)"},
                                           Case{"ConstantChainsAndConditions",
                                                R"(const A = array<i32, 3>(1, 2, 3);
fn f(i : i32, c : bool) -> i32 {
  var r = A[i];
  if (c) { } else if (array<bool, 1>(c)[0]) { r = 1; }
  return r;
}
)",
                                                R"(const A = array<i32, 3>(1, 2, 3);

fn f(i : i32, c : bool) -> i32 {
  let vesk_symbol : array<i32, 3u> = A;
  var r = vesk_symbol[i];
  if (c) {
  } else {
    let vesk_symbol_1 : array<bool, 1u> = array<bool, 1>(c);
    if (vesk_symbol_1[0]) {
      r = 1;
    }
  }
  return r;
}
)"},
                                           // The only constructor is abstract and at module
                                           // scope, reached through two constants.
                                           Case{"AbstractModuleConstantThroughConstants",
                                                R"(const A = array(1, 2, 3);
const B = A;
fn f(i : i32) -> i32 { return B[i]; }
)",
                                                R"(const A = array(1, 2, 3);

const B = A;

fn f(i : i32) -> i32 {
  let vesk_symbol : array<i32, 3u> = B;
  return vesk_symbol[i];
}
)"},
                                           // Struct-typed values that no constructor makes: a
                                           // parameter passed on and a member of a buffer.
                                           Case{"StructValuesWithoutConstructors",
                                                R"(struct S { a : i32, b : i32, }
@group(0) @binding(0) var<storage> buf : array<S, 2>;
fn g(s : S) -> i32 { return s.a; }
fn f(s : S) -> i32 { return g(s) + g(buf[1]); }
)",
                                                "<skipped>"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return info.param.name;
                         });

/// An edit that appends `count` module-scope constants to the module, each named by New() as the
/// clone reaches the end of the module: names made after the edits of the steps that share the
/// clone context with it were registered.
class ConstantsAtTheEnd final : public EditTransform {
  public:
    explicit ConstantsAtTheEnd(int count) : count_(count) {}

    bool Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const override {
        ProgramBuilder* b = ctx.dst;
        for (int i = 0; i < count_; i++) {
            ctx.InsertBack(ctx.src->AST().GlobalDeclarations(), [b]() -> const ast::Node* {
                auto* one = b->create<ast::IntLiteralExpression>(
                    Source{}, 1, ast::IntLiteralExpression::Suffix::kI);
                return b->Const(Source{}, b->Ident(b->Symbols().New()), ast::Type{}, one,
                                utils::Empty);
            });
        }
        return true;
    }

  private:
    const int count_;
};

struct SharedCase {
    const char* name;
    const char* wgsl;
    /// The constants the edit before PromoteInitializersToLet names during the clone
    int constants;
};

class PromoteInitializersToLetSharedTest : public ::testing::TestWithParam<SharedCase>,
                                           public test::TransformTestBase {};

// On a clone context shared with an earlier edit, the moved constructors get the names that
// PromoteInitializersToLet gives the program the edit makes alone: after the names the edit makes
// during the clone, whether or not the names it reserved before the clone had their lengths.
TEST_P(PromoteInitializersToLetSharedTest, NamesAfterTheEarlierEdit) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const ConstantsAtTheEnd earlier(GetParam().constants);
    const PromoteInitializersToLet promote;
    std::vector<const EditTransform*> forms{&earlier};
    ASSERT_TRUE(promote.EditForms(&src, {}, forms));
    ASSERT_EQ(forms.size(), 2u);

    DataMap outputs;
    std::optional<Program> fused = EditOnOneClone(forms, &src, {}, outputs);
    std::optional<Program> first = earlier.Apply(&src, {}, outputs);
    ASSERT_TRUE(fused && first);
    std::optional<Program> second = promote.Apply(&*first, {}, outputs);
    ASSERT_TRUE(second);
    ASSERT_TRUE(fused->IsValid()) << Errors(*fused);
    EXPECT_EQ(Str(*fused), Str(*second));
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    PromoteInitializersToLetSharedTest,
    ::testing::Values(
        // The placeholder reserved for "vesk_symbol" is too short for "vesk_symbol_1".
        SharedCase{"ReservedTooShort",
                   R"(struct S { a : i32, }
fn g(s : S) -> i32 { return s.a; }
fn f(x : i32) -> i32 { return g(S(x)); }
)",
                   1},
        // Reserved with the lengths they get: vesk_symbol_1 and vesk_symbol_2 become
        // vesk_symbol_3 and vesk_symbol_4.
        SharedCase{"ReservedAsLong",
                   R"(struct S { a : i32, }
const vesk_symbol = 0;
fn g(s : S) -> i32 { return s.a; }
fn f(x : i32) -> i32 { return g(S(x)) + g(S(x + vesk_symbol)); }
)",
                   2},
        // Past vesk_symbol_9 the names grow by a digit; the moved values of two functions and
        // a constant one are named in the order of the tree.
        SharedCase{"ReservedOneDigitShort",
                   R"(struct S { a : i32, }
const A = array<i32, 2>(1, 2);
fn g(s : S) -> i32 { return s.a; }
fn f(x : i32) -> i32 { return g(S(x)); }
fn h(i : i32) -> i32 { return A[i] + g(S(i)); }
)",
                   9}),
    [](const ::testing::TestParamInfo<SharedCase>& info) { return info.param.name; });

struct FusesCase {
    const char* name;
    const char* wgsl;
    /// What the steps before it change
    Aspects earlier;
    bool fuses;
    /// The interface form of CanonicalizeEntryPointIO
    CanonicalizeEntryPointIO::ShaderStyle style = CanonicalizeEntryPointIO::ShaderStyle::kStructs;
};

class PromoteInitializersToLetFusesTest : public ::testing::TestWithParam<FusesCase>,
                                          public test::TransformTestBase {};

// It fuses after the steps that make no constructor it would move, where every constructor it
// moves sits in a statement of a plain block.
TEST_P(PromoteInitializersToLetFusesTest, FusesAfter) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap inputs;
    inputs.Add<CanonicalizeEntryPointIO::Config>(GetParam().style);
    const PromoteInitializersToLet promote;
    std::vector<const EditTransform*> forms;
    ASSERT_TRUE(promote.EditForms(&src, inputs, forms));
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]->FusesAfter(GetParam().earlier, &src, inputs), GetParam().fuses);
}

constexpr const char* kPlain = R"(struct S { a : i32, }
fn g(s : S) -> i32 { return s.a; }
@fragment fn main(@location(0) @interpolate(flat) x : i32) -> @location(0) i32 {
  var r = g(S(x));
  if (x > 1) { r = g(S(r)); }
  return r;
}
)";

constexpr const char* kStructureInput = R"(struct In { @location(0) @interpolate(flat) x : i32, }
@fragment fn main(in : In) -> @location(0) i32 { return in.x; }
)";

constexpr const char* kStructureLoad = R"(struct S { a : i32, b : i32, }
@group(0) @binding(0) var<storage> buf : array<S, 2>;
@compute @workgroup_size(1) fn main() { let s = buf[1]; }
)";

constexpr const char* kScalarLoad = R"(struct S { a : i32, b : i32, }
@group(0) @binding(0) var<storage> buf : array<S, 2>;
fn g(s : S) -> i32 { return s.a; }
@compute @workgroup_size(1) fn main() { let s = g(S(buf[1].a, 2)); }
)";

constexpr const char* kInForLoopCondition = R"(struct S { a : i32, }
fn f(x : i32) {
  for (var i = 0; i < S(x).a; i++) { }
}
)";

constexpr const char* kInElseIf = R"(fn f(x : i32) -> i32 {
  if (x > 0) { return 1; } else if (array<i32, 1>(x)[0] > 2) { return 2; }
  return 3;
}
)";

constexpr const char* kInLoopBody = R"(struct S { a : i32, }
fn g(s : S) -> i32 { return s.a; }
fn f(x : i32) -> i32 {
  var r = 0;
  for (var i = 0; i < x; i++) { r += g(S(i)); }
  return r;
}
)";

INSTANTIATE_TEST_SUITE_P(
    ,
    PromoteInitializersToLetFusesTest,
    ::testing::Values(
        FusesCase{"First", kInElseIf, 0, true},
        FusesCase{"AfterClamps", kPlain, kIndexClamps | kCompoundAssignments, true},
        // BuiltinPolyfill's helpers construct no array or structure, and are named as its edits
        // are registered.
        FusesCase{"AfterBuiltinCalls", kPlain, kIndexClamps | kBuiltinCalls, true},
        FusesCase{"AfterOtherAspects", kPlain, kOtherAspects, false},
        FusesCase{"AfterWrappersOfPlainInputs", kPlain, kEntryPointInterface, true},
        // Built as the clone reaches them, the wrappers move their structure arguments into
        // the `let`s reserved for them.
        FusesCase{"AfterWrappersOfStructureInputs", kStructureInput, kEntryPointInterface, true},
        FusesCase{"AfterWrappersOfGlobals", kStructureInput, kEntryPointInterface, false,
                  CanonicalizeEntryPointIO::ShaderStyle::kGlobals},
        FusesCase{"AfterStructureLoads", kStructureLoad, kBufferAccesses, false},
        FusesCase{"AfterScalarLoads", kScalarLoad, kBufferAccesses, true},
        FusesCase{"StructureLoadsWithoutBufferAccesses", kStructureLoad, kIndexClamps, true},
        FusesCase{"ConstructorInForLoopCondition", kInForLoopCondition, kIndexClamps, false},
        FusesCase{"ConstructorInElseIf", kInElseIf, kIndexClamps, false},
        FusesCase{"ConstructorInLoopBody", kInLoopBody, kIndexClamps, true},
        // The loops that the steps ahead write (DecomposeMemoryAccess's copies of whole arrays,
        // the loops made of `for` and `while` statements) hold no constructor of their own.
        FusesCase{"AfterWholeArrayCopies", kPlain, kBufferAccesses | kLoops, true},
        FusesCase{"ConstructorInLoopBodyAfterLoops", kInLoopBody, kLoops, true},
        FusesCase{"ConstructorInForLoopConditionAfterLoops", kInForLoopCondition, kLoops, false}),
    [](const ::testing::TestParamInfo<FusesCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
