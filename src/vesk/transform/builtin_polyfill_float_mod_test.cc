// The precise floating-point modulo helpers of BuiltinPolyfill.

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/builtin_polyfill_test_evaluator.h"

namespace vesk::transform {
namespace {

using Builtins = BuiltinPolyfill::Builtins;

/// @returns the text of `out` from `header` to the end of that function
std::string FunctionText(const std::string& out, const std::string& header) {
    const size_t start = out.find(header);
    if (start == std::string::npos) {
        return "<no such function>";
    }
    const size_t end = out.find("\n}\n", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end + 3 - start);
}

class BuiltinPolyfillFloatModTest : public test::BuiltinPolyfillTestBase {
  protected:
    std::string RunFloatMod(const std::string& wgsl) {
        Builtins b;
        b.float_mod = true;
        return Run(wgsl, b);
    }
};

TEST_F(BuiltinPolyfillFloatModTest, ScalarHelperStandsBeforeItsUser) {
    const std::string out = RunFloatMod("fn f(a : f32, b : f32) -> f32 { return a % b; }");
    EXPECT_NE(out.find(R"(fn vesk_float_mod(lhs : f32, rhs : f32) -> f32 {
  return (lhs - (trunc((lhs / rhs)) * rhs));
}

fn f(a : f32, b : f32) -> f32 {
  return vesk_float_mod(a, b);
})"),
              std::string::npos)
        << out;
}

// Vector and scalar operands are widened in the helper; the same operand types share one helper
// and different ones are numbered in the order of first use; f16 helpers stay in f16.
TEST_F(BuiltinPolyfillFloatModTest, WideningSharingAndNumbering) {
    const std::string out = RunFloatMod(R"(
enable f16;
fn f(a : vec3<f32>, b : f32) -> vec3<f32> { return a % b; }
fn g(a : vec3<f32>, b : f32, h : f16) -> f16 {
  let x = a % b;
  return h % h;
}
)");
    EXPECT_EQ(FunctionText(out, "fn vesk_float_mod("),
              R"(fn vesk_float_mod(lhs : vec3<f32>, rhs : f32) -> vec3<f32> {
  let r = vec3<f32>(rhs);
  return (lhs - (trunc((lhs / r)) * r));
}
)");
    EXPECT_EQ(FunctionText(out, "fn vesk_float_mod_1("),
              R"(fn vesk_float_mod_1(lhs : f16, rhs : f16) -> f16 {
  return (lhs - (trunc((lhs / rhs)) * rhs));
}
)");
    EXPECT_NE(out.find("let x = vesk_float_mod(a, b);"), std::string::npos) << out;
    EXPECT_NE(out.find("return vesk_float_mod_1(h, h);"), std::string::npos) << out;
    EXPECT_EQ(out.find("vesk_float_mod_2"), std::string::npos) << out;
}

// Constant expressions and integer operands are not this polyfill's business; with the switch
// off nothing changes.
TEST_F(BuiltinPolyfillFloatModTest, LeftAlone) {
    EXPECT_EQ(RunFloatMod(R"(
const c = 5.5 % 2.0;
fn f(i : i32, j : i32) -> f32 {
  let k = i % j;
  return c + (7.0f % 3.0f);
}
)"),
              "<skipped>");
    EXPECT_EQ(Run("fn f(a : f32, b : f32) -> f32 { return a % b; }", Builtins{}), "<skipped>");
}

}  // namespace
}  // namespace vesk::transform
