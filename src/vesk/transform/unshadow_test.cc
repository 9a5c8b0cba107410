/*
 * Checks that Unshadow renames a local declaration that hides an outer one, and that each use
 * still means the declaration it resolved to before. Most tests pass WGSL through the fixture's
 * Run() and compare the whole printed program, so the chosen suffixes are checked along with the
 * structure. One test goes through a Manager instead.
 */
#include "vesk/transform/unshadow.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class UnshadowTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs Unshadow alone on `wgsl` and returns the written result; the result must resolve.
    std::string Run(const std::string& wgsl) {
        Program src = Parse(wgsl);
        // EXPECT and not ASSERT: GoogleTest's fatal assertions return without a value, which a
        // function returning a string cannot do.
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        DataMap in, out;
        auto result = Unshadow().Apply(&src, in, out);
        // No program means that the transform had nothing to change. The marker is not valid WGSL,
        // so it cannot be mistaken for printed output.
        if (!result) {
            return "<skipped>";
        }
        EXPECT_TRUE(result->IsValid()) << Errors(*result);
        return Str(*result);
    }
};

TEST_F(UnshadowTest, LocalShadowingModuleVariableThroughManager) {
    Program src = Parse("var<private> x : i32; fn f() { var x : i32; x = 1i; }");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    Manager manager;
    manager.Add<Unshadow>();
    DataMap in, out;
    auto result = manager.Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->IsValid()) << Errors(*result);
    EXPECT_EQ(Str(*result), R"(var<private> x : i32;

fn f() {
  var x_1 : i32;
  x_1 = 1i;
}
)");
}

TEST_F(UnshadowTest, NothingShadowedIsSkipped) {
    EXPECT_EQ(Run("var<private> x : i32; fn f(a : i32) { var y : i32; y = a + x; }"), "<skipped>");
}

// In WGSL a local is in scope only after its own declaration. The initializer `x + 1i` therefore
// still reads the module variable, and only the later uses become x_1.
TEST_F(UnshadowTest, UsesBeforeTheLocalKeepTheModuleName) {
    EXPECT_EQ(Run(R"(
var<private> x : i32;
fn f() {
  x = 2i;
  var x = x + 1i;
  let y = &x;
  let z = x;
}
)"),
              R"(var<private> x : i32;

fn f() {
  x = 2i;
  var x_1 = (x + 1i);
  let y = &(x_1);
  let z = x_1;
}
)");
}

// The suffix is added to the full name: the outer x_1 hides nothing and stays, while the inner x_1
// becomes x_1_1.
TEST_F(UnshadowTest, NamesFollowCloneOrderAndSkipTakenNames) {
    // Shadowing of a later function, a struct, an alias and a const; x_1 already exists.
    EXPECT_EQ(Run(R"(
fn f(S : i32) -> i32 {
  var x_1 = S;
  let g = 1i;
  {
    var x_1 = 2i;
    const A = 3i;
    return x_1 + A + g;
  }
}
fn g() {}
struct S { a : i32 }
alias A = i32;
)"),
              R"(fn f(S_1 : i32) -> i32 {
  var x_1 = S_1;
  let g_1 = 1i;
  {
    var x_1_1 = 2i;
    const A_1 = 3i;
    return ((x_1_1 + A_1) + g_1);
  }
}

fn g() {
}

struct S {
  a : i32,
}

alias A = i32;
)");
}

// Attributes, address space, type and initializer must survive the rename. The initializer of `b`
// reads the parameter, so it becomes a_1, and `c` hides nothing and keeps its name.
TEST_F(UnshadowTest, RenamedDeclarationsKeepTheirParts) {
    EXPECT_EQ(Run(R"(
var<private> a : i32;
var<private> b : i32;
@fragment
fn main(@location(0) @interpolate(flat) a : i32) -> @location(0) vec4<f32> {
  var<function> b : i32 = a;
  let c : i32 = b;
  return vec4<f32>(f32(c));
}
)"),
              R"(var<private> a : i32;

var<private> b : i32;

@fragment
fn main(@location(0) @interpolate(flat) a_1 : i32) -> @location(0) vec4<f32> {
  var<function> b_1 : i32 = a_1;
  let c : i32 = b_1;
  return vec4<f32>(f32(c));
}
)");
}

// Numbers are not reused between functions: `f` takes x_1 and x_2, so the variable in `g` becomes
// x_3. The inner `let x = x` reads the outer let, hence x_1.
TEST_F(UnshadowTest, ThreeShadowsInOneModule) {
    EXPECT_EQ(Run(R"(
var<private> x : i32;
fn f() { let x = 1i; { let x = x; } }
fn g() { var x : i32; }
)"),
              R"(var<private> x : i32;

fn f() {
  let x_1 = 1i;
  {
    let x_2 = x_1;
  }
}

fn g() {
  var x_3 : i32;
}
)");
}

}  // namespace
}  // namespace vesk::transform
