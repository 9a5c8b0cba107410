// BuiltinPolyfill::AsCloned: the programs on which it stands for BuiltinPolyfill, and the program
// it makes there, alone and on a clone context that a later step edits too.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/ast/var.h"
#include "vesk/builtin/address_space.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform::polyfill_as_cloned_test {

/// Adds `var<private> added : u32;` to the module itself as it registers its edits, as
/// CanonicalizeEntryPointIO adds the global variables of an interface it writes as globals.
class AddsGlobal final : public vesk::utils::Castable<AddsGlobal, EditTransform> {
  public:
    bool Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const override {
        ProgramBuilder& b = *ctx.dst;
        b.AST().AddGlobalVariable(b.create<ast::Var>(Source{}, b.Ident("added"), b.ty.u32(),
                                                     b.Expr(builtin::AddressSpace::kPrivate),
                                                     nullptr, nullptr, vesk::utils::Empty));
        return true;
    }

    bool FusesAfter(Aspects, const Program*, const DataMap&) const override { return true; }
};

}  // namespace vesk::transform::polyfill_as_cloned_test

VESK_INSTANTIATE_TYPEINFO(vesk::transform::polyfill_as_cloned_test::AddsGlobal);

namespace vesk::transform {
namespace {

using Builtins = BuiltinPolyfill::Builtins;
using polyfill_as_cloned_test::AddsGlobal;

/// A program, and whether AsCloned stands for BuiltinPolyfill on it
struct AsClonedCase {
    const char* name;
    const char* wgsl;
    bool rewrites;
};

std::ostream& operator<<(std::ostream& out, const AsClonedCase& c) {
    return out << c.name;
}

/// @returns the switches of the HLSL and SPIR-V writers' chains that the cases reach
Builtins Switches() {
    Builtins b;
    b.count_leading_zeros = true;
    b.integer_clamp = true;
    b.shift_amount_modulo = true;
    b.float_to_int = true;
    b.integer_div_mod = true;
    b.float_mod = true;
    b.workgroup_uniform_load = true;
    b.bgra8unorm = true;
    return b;
}

class BuiltinPolyfillAsClonedTest : public ::testing::TestWithParam<AsClonedCase>,
                                    public test::TransformTestBase {
  protected:
    BuiltinPolyfillAsClonedTest() { inputs.Add<BuiltinPolyfill::Config>(Switches()); }

    DataMap inputs;
};

// Where Rewrites() holds, AsCloned makes BuiltinPolyfill's program; elsewhere it declines.
TEST_P(BuiltinPolyfillAsClonedTest, MakesBuiltinPolyfillsProgramWhereItRewrites) {
    const AsClonedCase& c = GetParam();
    Program src = Parse(c.wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    EXPECT_EQ(BuiltinPolyfill::AsCloned::Rewrites(&src, inputs), c.rewrites);
    std::vector<const EditTransform*> forms;
    EXPECT_EQ(BuiltinPolyfill{BuiltinPolyfill::Fusing::kAsCloned}.EditForms(&src, inputs, forms),
              c.rewrites);
    // By default it always runs itself.
    EXPECT_FALSE(BuiltinPolyfill{}.EditForms(&src, inputs, forms));
    const std::string alone = RunTransform(BuiltinPolyfill{}, c.wgsl, inputs);
    ASSERT_NE(alone, "<skipped>");
    EXPECT_EQ(RunTransform(BuiltinPolyfill::AsCloned{}, c.wgsl, inputs),
              c.rewrites ? alone : "<skipped>");
    EXPECT_TRUE(ices.Take().empty());
}

// Sharing the context with a step after it that adds to the module itself, the helpers stand
// where that step, run on BuiltinPolyfill's program, leaves them: behind what it adds, ahead of
// the module's declarations.
TEST_P(BuiltinPolyfillAsClonedTest, HelpersStandBehindWhatALaterStepAdds) {
    const AsClonedCase& c = GetParam();
    if (!c.rewrites) {
        GTEST_SKIP() << "BuiltinPolyfill runs itself";
    }
    Program src = Parse(c.wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const BuiltinPolyfill::AsCloned as_cloned;
    const AddsGlobal adds;
    DataMap fused_outputs, outputs;
    std::optional<Program> fused = EditOnOneClone({&as_cloned, &adds}, &src, inputs, fused_outputs);
    Manager one_by_one;
    one_by_one.Add<BuiltinPolyfill>();
    one_by_one.Add<AddsGlobal>();
    std::optional<Program> expected = one_by_one.Apply(&src, inputs, outputs);
    ASSERT_TRUE(fused.has_value());
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(fused->IsValid()) << Errors(*fused);
    EXPECT_EQ(Str(*fused), Str(*expected));
    EXPECT_EQ(Str(*fused).rfind("var<private> added : u32;", 0), 0u) << Str(*fused);
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    BuiltinPolyfillAsClonedTest,
    ::testing::Values(
        // Helpers made by the scan, in two functions, one used twice, and a clamp inside another
        // helper's argument.
        AsClonedCase{"HelpersOfTheScan", R"(
fn f(x : u32, y : i32) -> u32 { return countLeadingZeros(x) + u32(clamp(y, 0, 4)); }
@compute @workgroup_size(1) fn main() {
  let a = countLeadingZeros(f(7u, countLeadingZeros(3)));
  _ = i32(f32(a) * 0.5);
}
)",
                     true},
        // Rewrites without helpers: a shift amount masked in place, a bgra8unorm store.
        AsClonedCase{"NoHelper", R"(
@group(0) @binding(0) var t : texture_storage_2d<bgra8unorm, write>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {
  textureStore(t, vec2u(i), vec4f(f32(i << i)));
}
)",
                     true},
        // Operators' helpers, which stand before the function whose clone makes them: one per
        // function, a division used again in a later function and a modulo of another type
        // there, beside a helper of the scan; and a float modulo.
        AsClonedCase{"OneOperatorHelperPerFunction", R"(
fn f(x : u32) -> u32 { return countLeadingZeros(x); }
fn g(x : i32, y : i32) -> i32 { return (x / y) / (y / x); }
@compute @workgroup_size(1) fn main() {
  _ = g(1, 2) / g(3, 4);
  _ = vec2u(f(1u)) % vec2u(3u);
}
)",
                     true},
        AsClonedCase{"FloatModulo", "fn g(x : f32, y : f32) -> f32 { return x % y; }", true},
        // Functions whose clones make two operators' helpers or more: their order is that of
        // the clone's walk, which reaches an operator before its operands (not the order in
        // which the operators were made), and a call's arguments before its target.
        AsClonedCase{"TwoOperatorHelpersInOneFunction", R"(
fn g(x : i32, y : i32, u : u32, v : u32) -> u32 { return u32(x / y) + u % v; }
)",
                     true},
        AsClonedCase{"OperatorHelpersInTheOrderOfTheClone", R"(
fn f(a : i32, b : i32, c : i32) -> i32 { return (a % b) / c; }
fn g(a : u32, b : vec2<u32>) -> vec2<u32> { return max(b / vec2(a), vec2(a % 2u)) % b; }
fn h(x : f32, y : f32, a : i32) -> f32 { return (x % y) * f32(a / 2) + f32(f(a, a, a) % a); }
)",
                     true},
        // The helper of a function right after an entry point would be what follows the entry
        // point, before which CanonicalizeEntryPointIO puts its wrapper.
        AsClonedCase{"OperatorHelperAfterEntryPoint", R"(
@compute @workgroup_size(1) fn main() { _ = countLeadingZeros(1u); }
fn g(x : i32, y : i32) -> i32 { return x / y; }
)",
                     false},
        // workgroupUniformLoad()'s helper takes a pointer and comes with a directive.
        AsClonedCase{"WorkgroupUniformLoad", R"(
var<workgroup> w : u32;
@compute @workgroup_size(1) fn main() { _ = workgroupUniformLoad(&w); }
)",
                     false}),
    [](const ::testing::TestParamInfo<AsClonedCase>& info) { return info.param.name; });

// Without a Config, there is nothing to rewrite.
TEST(BuiltinPolyfillAsClonedConfigTest, DeclinesWithoutConfig) {
    test::TransformTestBase base;
    Program src = base.Parse("fn f(x : u32) -> u32 { return countLeadingZeros(x); }");
    ASSERT_TRUE(src.IsValid());
    EXPECT_FALSE(BuiltinPolyfill::AsCloned::Rewrites(&src, DataMap{}));
    EXPECT_EQ(base.RunTransform(BuiltinPolyfill::AsCloned{}, "fn f() {}"), "<skipped>");
}

}  // namespace
}  // namespace vesk::transform
