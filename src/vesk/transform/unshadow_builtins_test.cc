// Copyright 2026 The vesk Authors

#include "vesk/transform/unshadow_builtins.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/entry_point_name_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/module.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/unshadow.h"

namespace vesk::transform {
namespace {

// Serves the single tests directly and is also the base of the parameterized fixture below, so
// both kinds parse, run and print programs through the same helpers.
class UnshadowBuiltinsTest : public ::testing::Test, public test::TransformTestBase {};

// One row of the table below: a WGSL program and the text that the transform must give for it. The
// members point at string literals, which live for the whole run, so a row can be copied freely.
struct RenameCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    const char* wgsl;
    // Compared as a whole, so blank lines and the parentheses that the writer adds count too. A
    // program with nothing to rename expects `<skipped>`.
    const char* expected;
};

class UnshadowBuiltinsRenameTest : public UnshadowBuiltinsTest,
                                   public ::testing::WithParamInterface<RenameCase> {};

// Runs one row without a configuration. The rows declare plain functions only, so the treatment of
// entry points plays no part here.
TEST_P(UnshadowBuiltinsRenameTest, Renames) {
    EXPECT_EQ(RunTransform(UnshadowBuiltins(), GetParam().wgsl), GetParam().expected);
}

// A renamed declaration gets a numbered suffix, and the uses that resolve to it follow. In
// LocalInsideModuleName the constant becomes u32_1 and the inner let u32_2, so `x` still reads 4i
// while the other operand reads 2i. In ModuleScopeBuiltinValue the local `position` keeps its name
// and `f` uses 2.0, but `g` has no such local and returns position_1.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    UnshadowBuiltinsRenameTest,
    ::testing::Values(RenameCase{"NothingHidden",
                                 "var<private> x : u32; fn f(position : vec4f, a : u32) -> u32 "
                                 "{ let sample = a; return min(sample, x); }",
                                 "<skipped>"},
                      // The program's own calls follow the declaration; nothing else is named min.
                      RenameCase{"ModuleFunction",
                                 "fn min(a : u32, b : u32) -> u32 { return 7u; }\n"
                                 "fn f() -> u32 { return min(1u, 2u) + max(1u, 2u); }",
                                 R"(fn min_1(a : u32, b : u32) -> u32 {
  return 7u;
}

fn f() -> u32 {
  return (min_1(1u, 2u) + max(1u, 2u));
}
)"},
                      // A local hides the builtin only in its scope: the call before it, and the
                      // call in the other function, are the builtin.
                      RenameCase{"LocalLetAndParameter",
                                 "fn f(select : bool) -> i32 { let a = min(1i, 2i); let min = a; "
                                 "return min + i32(select); }\n"
                                 "fn g() -> i32 { return min(3i, 4i); }",
                                 R"(fn f(select_1 : bool) -> i32 {
  let a = min(1i, 2i);
  let min_1 = a;
  return (min_1 + i32(select_1));
}

fn g() -> i32 {
  return min(3i, 4i);
}
)"},
                      // A module-scope name used inside the scope of a local of the same name means
                      // the local; both are renamed, each on its own.
                      RenameCase{"LocalInsideModuleName",
                                 "const u32 = 4i;\n"
                                 "fn f() -> i32 { let x = u32; { let u32 = 2i; return u32 + x; } }",
                                 R"(const u32_1 = 4i;

fn f() -> i32 {
  let x = u32_1;
  {
    let u32_2 = 2i;
    return (u32_2 + x);
  }
}
)"},
                      RenameCase{"AliasAndStructure",
                                 "alias u32 = i32;\nstruct vec4 { read : u32 }\n"
                                 "fn f(v : vec4) -> u32 { return v.read + u32(1); }",
                                 R"(alias u32_1 = i32;

struct vec4_1 {
  read : u32_1,
}

fn f(v : vec4_1) -> u32_1 {
  return (v.read + u32_1(1));
}
)"},
                      // Builtin values and interpolation words only count at module scope.
                      RenameCase{
                          "ModuleScopeBuiltinValue",
                          "const position = 1.0;\nvar<private> flat : f32;\n"
                          "fn f(sample : f32) -> f32 { let position = 2.0; "
                          "return position + sample + flat; }\nfn g() -> f32 { return position; }",
                          R"(const position_1 = 1.0;

var<private> flat_1 : f32;

fn f(sample : f32) -> f32 {
  let position = 2.0;
  return ((position + sample) + flat_1);
}

fn g() -> f32 {
  return position_1;
}
)"},
                      // Access modes, address spaces and texel formats.
                      RenameCase{"Enumerants",
                                 "fn read() -> u32 { return 1u; }\nvar<private> storage : u32;\n"
                                 "fn f(rgba8unorm : u32) -> u32 { var function = rgba8unorm; "
                                 "return read() + storage + function; }",
                                 R"(fn read_1() -> u32 {
  return 1u;
}

var<private> storage_1 : u32;

fn f(rgba8unorm_1 : u32) -> u32 {
  var function_1 = rgba8unorm_1;
  return ((read_1() + storage_1) + function_1);
}
)"}),
    [](const ::testing::TestParamInfo<RenameCase>& info) { return info.param.name; });

// Renaming an entry point must not change the name it is known by from outside. The function's
// symbol changes, while EntryPointNameOf() still gives the name that the source declared.
TEST_F(UnshadowBuiltinsTest, EntryPointKeepsItsDeclaredName) {
    Program src = Parse(
        "@compute @workgroup_size(1) fn min() {}\n"
        "@compute @workgroup_size(1) fn min_1() {}\n"
        "@compute @workgroup_size(1) fn main() { _ = max(1, 2); }");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // `in` stays empty, so the default configuration applies, under which entry points are renamed
    // like other functions.
    DataMap in, out;
    auto result = UnshadowBuiltins().Apply(&src, in, out);
    // These are assertions because the lines below dereference the result and index its functions.
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->IsValid()) << Errors(*result);
    auto funcs = result->AST().Functions();
    ASSERT_EQ(funcs.Length(), 3u);
    // `min` hides the builtin, but the next function already owns min_1, so the suffix moves on to
    // 2.
    EXPECT_EQ(funcs[0]->name->symbol.Name(), "min_2");
    EXPECT_EQ(ast::EntryPointNameOf(funcs[0]), "min");
    EXPECT_EQ(funcs[1]->name->symbol.Name(), "min_1");
    // This function was not renamed, so its symbol and its entry point name agree.
    EXPECT_EQ(ast::EntryPointNameOf(funcs[1]), "min_1");
    EXPECT_EQ(ast::EntryPointNameOf(funcs[2]), "main");

    // The attribute survives later transforms, which clone it; a second run renames nothing.
    auto again = UnshadowBuiltins().Apply(&*result, in, out);
    EXPECT_FALSE(again.has_value());
    Manager manager;
    manager.Add<Unshadow>();
    // The input is the renamed program, where the symbol is min_2. Finding "min" afterwards shows
    // that the name came along with the function and was not taken from its symbol.
    Output cloned = manager.Run(&*result, in);
    ASSERT_TRUE(cloned.program.IsValid()) << Errors(cloned.program);
    EXPECT_EQ(ast::EntryPointNameOf(cloned.program.AST().Functions()[0]), "min");
}

// With the option off, an entry point keeps its name even where that hides a builtin, while other
// functions are still renamed.
TEST_F(UnshadowBuiltinsTest, EntryPointsKeptWhenConfigured) {
    DataMap in;
    in.Add<UnshadowBuiltins::Config>(/* rename_entry_points */ false);
    // The only clash is the entry point itself, so nothing is left to do and the run is skipped.
    EXPECT_EQ(RunTransform(UnshadowBuiltins(), "@compute @workgroup_size(1) fn min() {}", in),
              "<skipped>");
    // The plain function `max` becomes max_1 and the call inside the entry point follows it, while
    // `min` stays as declared.
    EXPECT_EQ(RunTransform(UnshadowBuiltins(),
                           "fn max() {}\n@compute @workgroup_size(1) fn min() { max(); }", in),
              R"(fn max_1() {
}

@compute @workgroup_size(1)
fn min() {
  max_1();
}
)");
}

}  // namespace
}  // namespace vesk::transform
