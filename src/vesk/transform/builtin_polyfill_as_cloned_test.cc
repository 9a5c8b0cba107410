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
#include "vesk/transform/robustness.h"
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

// Where RewritesAsCloned() holds, AsCloned makes BuiltinPolyfill's program; elsewhere it declines.
TEST_P(BuiltinPolyfillAsClonedTest, MakesBuiltinPolyfillsProgramWhereItRewrites) {
    const AsClonedCase& c = GetParam();
    Program src = Parse(c.wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    EXPECT_EQ(BuiltinPolyfill::RewritesAsCloned(&src, inputs), c.rewrites);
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

/// A program whose texture calls Robustness clamps with clamp() calls, which BuiltinPolyfill
/// rewrites
struct ClampCase {
    const char* name;
    const char* wgsl;
    /// Whether Robustness writes clamp() calls
    bool clamp_calls = true;
    /// The texture arguments that Robustness's edit form clamps
    Robustness::TextureArguments texture_arguments = Robustness::TextureArguments::kPlain;
};

std::ostream& operator<<(std::ostream& out, const ClampCase& c) {
    return out << c.name;
}

class RobustClampsTest : public ::testing::TestWithParam<ClampCase>,
                         public test::TransformTestBase {};

// Robustness's edit form and AsCloned, on one clone context, make the program of Robustness and
// BuiltinPolyfill one after another: AsCloned makes the helpers of the clamp() calls of signed
// texture arguments first, as BuiltinPolyfill meets them first in Robustness's program, and the
// calls call them; without the integer clamp polyfill the calls stay clamp() calls.
TEST_P(RobustClampsTest, AsClonedRewritesTheClampsOfSignedTextureArguments) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    for (bool integer_clamp : {true, false}) {
        SCOPED_TRACE(integer_clamp);
        Builtins switches = Switches();
        switches.integer_clamp = integer_clamp;
        DataMap inputs;
        inputs.Add<BuiltinPolyfill::Config>(switches);
        ASSERT_EQ(Robustness::WritesClampCalls(&src, inputs), GetParam().clamp_calls);
        const Robustness robustness{GetParam().texture_arguments};
        const BuiltinPolyfill polyfill{BuiltinPolyfill::Fusing::kAsCloned};
        std::vector<const EditTransform*> forms;
        ASSERT_TRUE(robustness.EditForms(&src, inputs, forms));
        ASSERT_TRUE(polyfill.EditForms(&src, inputs, forms));
        ASSERT_EQ(forms.size(), 2u);
        EXPECT_EQ((forms[0]->Changes(&src, inputs) & kBuiltinCalls) != 0, GetParam().clamp_calls);
        EXPECT_TRUE(forms[1]->FusesAfter(forms[0]->Changes(&src, inputs), &src, inputs));
        DataMap fused_outputs, outputs;
        std::optional<Program> fused = EditOnOneClone(forms, &src, inputs, fused_outputs);
        Manager one_by_one;
        one_by_one.Add<Robustness>();
        one_by_one.Add<BuiltinPolyfill>();
        std::optional<Program> expected = one_by_one.Apply(&src, inputs, outputs);
        ASSERT_TRUE(fused.has_value());
        ASSERT_TRUE(expected.has_value());
        ASSERT_TRUE(fused->IsValid()) << Errors(*fused);
        EXPECT_EQ(Str(*fused), Str(*expected));
        EXPECT_EQ(test::SymbolsOf(*fused), test::SymbolsOf(*expected));
        EXPECT_EQ(Str(*fused).find("vesk_clamp") != std::string::npos,
                  integer_clamp && GetParam().clamp_calls);
    }
    // Before a step that clones the whole program, the clamps are made in the order of its clone,
    // node for node.
    DataMap inputs;
    const RobustIndices indices{GetParam().texture_arguments};
    const AddsGlobal adds;
    DataMap fused_outputs, outputs;
    std::optional<Program> fused = EditOnOneClone({&indices, &adds}, &src, inputs, fused_outputs);
    Manager one_by_one;
    one_by_one.Add<Robustness>();
    one_by_one.Add<AddsGlobal>();
    std::optional<Program> expected = one_by_one.Apply(&src, inputs, outputs);
    ASSERT_TRUE(fused.has_value());
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(Str(*fused), Str(*expected));
    EXPECT_EQ(test::NodesOf(*fused), test::NodesOf(*expected));
    EXPECT_EQ(test::SymbolsOf(*fused), test::SymbolsOf(*expected));
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    RobustClampsTest,
    ::testing::Values(
        // No rewrite of BuiltinPolyfill's own: only the clamp of the coordinates.
        ClampCase{"SignedCoords", R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn f(c : vec2<i32>, v : vec4<f32>) { textureStore(t, c, v); }
)"},
        // A level, signed coordinates and a signed array index, of two types, twice.
        ClampCase{"LevelCoordsAndArrayIndex", R"(
@group(0) @binding(0) var t : texture_2d_array<f32>;
fn f(c : vec2<i32>, i : i32, l : u32) -> vec4<f32> {
  let a = textureLoad(t, c, i, l);
  return a + textureLoad(t, c.yx, i, 0);
}
)"},
        // A scalar coordinate, and the source's own clamps: one of the same type, which calls
        // the same helper, and one of another, whose helper follows.
        ClampCase{"SourceClamps", R"(
@group(0) @binding(0) var t : texture_1d<f32>;
fn f(x : i32, u : vec2<u32>) -> vec4<f32> {
  let a = clamp(u, vec2(1u), vec2(4u));
  return textureLoad(t, x, 0) + vec4(f32(clamp(x, 1, 2)), f32(a.x), 0.0, 0.0);
}
)"},
        // Helpers of the scan ahead of the texture call in the source, which follow.
        ClampCase{"HelpersOfTheScan", R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
fn g(x : u32) -> u32 { return countLeadingZeros(x); }
fn f(c : vec2<i32>, v : vec4<f32>) { _ = g(u32(v.x)); textureStore(t, c, v); }
)"},
        // Robustness clones the coordinates it clamps as it walks the source, ahead of their
        // clamp() calls: the helpers of their calls come first, then those of the clamps.
        ClampCase{"ComputedCoords", R"(
@group(0) @binding(0) var t : texture_2d<f32>;
fn f(x : vec2<f32>, i : u32) -> vec4<f32> {
  let k = countLeadingZeros(i);
  return textureLoad(t, vec2<i32>(floor(x)), 0) + vec4(f32(k));
}
)",
                  true, Robustness::TextureArguments::kComputed},
        // Robustness clones the indices it clamps, and the arrays whose lengths it reads, as it
        // walks the source: the helpers of their calls come before those of the rest.
        ClampCase{"HelperInAnIndex", R"(
@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;
var<private> a : array<u32, 4>;
fn f(c : vec2<i32>, v : vec4<f32>, i : u32) -> u32 {
  let k = countLeadingZeros(i);
  textureStore(t, c, v);
  return a[u32(v.x)] + k;
}
)"},
        ClampCase{"HelperInAnIndexWithoutTextures", R"(
@group(0) @binding(0) var<storage, read_write> b : array<u32>;
var<private> a : array<u32, 4>;
fn f(i : u32, x : f32) -> u32 {
  let k = countLeadingZeros(i);
  return a[u32(x)] + b[i] + k;
}
)",
                  false}),
    [](const ::testing::TestParamInfo<ClampCase>& info) { return info.param.name; });

// Without a Config, there is nothing to rewrite.
TEST(BuiltinPolyfillAsClonedConfigTest, DeclinesWithoutConfig) {
    test::TransformTestBase base;
    Program src = base.Parse("fn f(x : u32) -> u32 { return countLeadingZeros(x); }");
    ASSERT_TRUE(src.IsValid());
    EXPECT_FALSE(BuiltinPolyfill::RewritesAsCloned(&src, DataMap{}));
    EXPECT_EQ(base.RunTransform(BuiltinPolyfill::AsCloned{}, "fn f() {}"), "<skipped>");
}

}  // namespace
}  // namespace vesk::transform
