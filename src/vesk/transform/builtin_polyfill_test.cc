/*
 * Checks how integer, float and conversion operations in WGSL source are rewritten into calls to
 * generated `vesk_` helper functions, and when the source is left alone. A test switches on fields
 * of `Builtins`, passes WGSL text through the transform, and compares the printed module, or loads
 * the module into an evaluator and calls the helpers by name. Two parameterized suites share one
 * shape: a table row sets the switches through a function pointer and states the helper it
 * expects. The value tests take their reference results from constant evaluation of the original
 * expression, so helper and builtin are compared on the same literal. Helper names carry a suffix
 * that depends on the order of the calls in the source, so reordering functions inside a test
 * module changes the names to look up.
 */
#include "vesk/transform/builtin_polyfill.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/call_expression.h"
#include "vesk/transform/builtin_polyfill_test_evaluator.h"

namespace vesk::transform {
namespace {

using Level = BuiltinPolyfill::Level;
using Builtins = BuiltinPolyfill::Builtins;
using test::EvalValue;

class BuiltinPolyfillTest : public test::BuiltinPolyfillTestBase {};

/// @returns the text of `out` from the line that starts with `header` up to and including the
/// closing brace of that function, or "<no such function>"
std::string FunctionText(const std::string& out, const std::string& header) {
    const size_t start = out.find(header);
    if (start == std::string::npos) {
        return "<no such function>";
    }
    // The closing brace is matched only at column zero, so the indented braces of an inner `if`
    // block do not end the text early. The 3 added to `end` covers the newline, the brace and the
    // final newline, which is why expected texts end in a line break.
    const size_t end = out.find("\n}\n", start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end + 3 - start);
}

// Configuration and decision

TEST_F(BuiltinPolyfillTest, SkippedWithoutConfigOrMatches) {
    const std::string wgsl = "fn f(x : f32) -> f32 { return acosh(x); }";
    // No `Config` is supplied here, while the next line supplies one with no switch set; both must
    // count as nothing to do.
    EXPECT_EQ(RunTransform(BuiltinPolyfill{}, wgsl), "<skipped>");
    EXPECT_EQ(Run(wgsl, Builtins{}), "<skipped>");
    Builtins b;
    b.acosh = Level::kRangeCheck;
    b.integer_div_mod = true;
    b.shift_amount_modulo = true;
    // Constant expressions are left to constant evaluation.
    EXPECT_EQ(Run("fn f() -> f32 { return acosh(2.0); }", b), "<skipped>");
    // Both operators have their switch on, yet their operands are literals, so neither the
    // division nor the shift may be rewritten.
    EXPECT_EQ(Run("fn f() -> i32 { return 7 / 2 + (1i << 3u); }", b), "<skipped>");
    EXPECT_TRUE(ices.Take().empty());
}

TEST_F(BuiltinPolyfillTest, IntegerDivision) {
    Builtins b;
    b.integer_div_mod = true;
    // `select(f, t, cond)` yields `t` when `cond` holds, so the divisor becomes 1 for a zero
    // divisor and for -2147483648 / -1, whose quotient does not fit in i32. With divisor 1 the
    // helper returns `lhs` in both cases. The `|` and `&` are used instead of short-circuit forms,
    // and the same expression also works per component for vectors.
    EXPECT_EQ(Run("fn f(a : i32, b : i32) -> i32 { return a / b; }", b),
              R"(fn vesk_div(lhs : i32, rhs : i32) -> i32 {
  return (lhs / select(rhs, 1, ((rhs == 0) | ((lhs == -2147483648) & (rhs == -1)))));
}

fn f(a : i32, b : i32) -> i32 {
  return vesk_div(a, b);
}
)");
}

// Pins the order of the output. Helpers for the builtin call and the conversion stand at the top
// of the module, the one for `%` stands directly before the function that uses it, and the shift
// gets no helper at all. The order of the source functions stays a, b, c, d.
TEST_F(BuiltinPolyfillTest, WalkHelpersFirstThenOperatorHelpersBeforeTheirDeclaration) {
    Builtins b;
    b.acosh = Level::kRangeCheck;
    b.float_to_int = true;
    b.shift_amount_modulo = true;
    b.integer_div_mod = true;
    const std::string out = Run(R"(
fn a(x : f32) -> f32 { return acosh(x); }
fn b(v : f32) -> i32 { return i32(v); }
fn c(x : i32, y : u32) -> i32 { return x << y; }
fn d(x : u32, y : u32) -> u32 { return x % y; }
)",
                                b);
    EXPECT_EQ(out, R"(fn vesk_acosh(x : f32) -> f32 {
  return select(acosh(x), 0.0, (x < 1.0));
}

fn vesk_ftoi(v : f32) -> i32 {
  return select(2147483647, select(i32(v), -2147483648, (v < -2147483648.0)), (v <= 2147483520.0));
}

fn a(x : f32) -> f32 {
  return vesk_acosh(x);
}

fn b(v : f32) -> i32 {
  return vesk_ftoi(v);
}

fn c(x : i32, y : u32) -> i32 {
  return (x << (y & 31));
}

fn vesk_mod(lhs : u32, rhs : u32) -> u32 {
  return (lhs % select(rhs, 1, (rhs == 0)));
}

fn d(x : u32, y : u32) -> u32 {
  return vesk_mod(x, y);
}
)");
}

// A helper is shared by calls with the same operand types, across functions too. Here `i / i` and
// `i / 2` both use the i32 helper, since the literal 2 takes the type of the other operand, and
// `h` reuses the helper first needed in `f`. The vec3 forms need their own signature, so they get
// a numbered name.
TEST_F(BuiltinPolyfillTest, HelpersAreMadeOncePerKeyAndNamedUniquely) {
    Builtins b;
    b.acosh = Level::kRangeCheck;
    b.integer_clamp = true;
    b.integer_div_mod = true;
    const std::string out = Run(R"(
fn vesk_clamp() {}
fn f(x : f32, v : vec3<f32>, i : i32, u : vec3<u32>) -> f32 {
  let a = acosh(x);
  let av = acosh(v);
  let c = clamp(i, i, i) + clamp(i, 1, 2);
  let d = clamp(u, u, u);
  let e = i / i + i / 2;
  let g = u / u;
  return acosh(x) + acosh(acosh(x));
}
fn h(i : i32) -> i32 { return i / i; }
)",
                                b);
    EXPECT_NE(out.find("fn vesk_acosh(x : f32) -> f32"), std::string::npos) << out;
    EXPECT_NE(out.find("fn vesk_acosh_1(x : vec3<f32>) -> vec3<f32>"), std::string::npos) << out;
    // A user function holds the name "vesk_clamp".
    EXPECT_NE(out.find("fn vesk_clamp_1(e : i32, low : i32, high : i32) -> i32"), std::string::npos)
        << out;
    EXPECT_NE(out.find("fn vesk_clamp_2(e : vec3<u32>, low : vec3<u32>, high : vec3<u32>)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("fn vesk_div(lhs : i32, rhs : i32)"), std::string::npos) << out;
    EXPECT_NE(out.find("fn vesk_div_1(lhs : vec3<u32>, rhs : vec3<u32>)"), std::string::npos)
        << out;
    // The numbers checked here are the first unused ones. Two signatures of acosh and of division
    // take the plain name and `_1`; clamp starts at `_1` because its plain name is taken, so its
    // first unused number is 3.
    EXPECT_EQ(out.find("vesk_acosh_2"), std::string::npos) << out;
    EXPECT_EQ(out.find("vesk_clamp_3"), std::string::npos) << out;
    EXPECT_EQ(out.find("vesk_div_2"), std::string::npos) << out;
    EXPECT_NE(out.find("let av = vesk_acosh_1(v);"), std::string::npos) << out;
    EXPECT_NE(out.find("let c = (vesk_clamp_1(i, i, i) + vesk_clamp_1(i, 1, 2));"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("let e = (vesk_div(i, i) + vesk_div(i, 2));"), std::string::npos) << out;
    // Nested calls: the inner replacement stands inside the outer call's arguments.
    EXPECT_NE(out.find("return (vesk_acosh(x) + vesk_acosh(vesk_acosh(x)));"), std::string::npos)
        << out;
    EXPECT_NE(out.find("return vesk_div(i, i);"), std::string::npos) << out;
}

TEST_F(BuiltinPolyfillTest, OverrideExpressionsOutsideFunctionBodiesStay) {
    // Override initializers, array counts and attributes must stay override-expressions,
    // which cannot call a helper; an override-stage expression in a function body is rewritten.
    Builtins b;
    b.integer_div_mod = true;
    b.acosh = Level::kRangeCheck;
    // The same `o / 2` occurs as an initializer, as a workgroup size and in the body of `f`, and
    // only the last becomes a call. The extra parentheses in the expected text come from printing
    // a binary expression, not from a rewrite.
    EXPECT_EQ(Run(R"(
override o : i32 = 4;
override p : i32 = o / 2;
override q : f32 = acosh(f32(o));
var<workgroup> w : array<i32, o % 3>;
@compute @workgroup_size(o / 2)
fn main() { _ = w[0]; }
fn f() -> i32 { return o / 2; }
)",
                  b),
              R"(override o : i32 = 4;

override p : i32 = (o / 2);

override q : f32 = acosh(f32(o));

var<workgroup> w : array<i32, (o % 3)>;

@compute @workgroup_size((o / 2))
fn main() {
  _ = w[0];
}

fn vesk_div(lhs : i32, rhs : i32) -> i32 {
  return (lhs / select(rhs, 1, ((rhs == 0) | ((lhs == -2147483648) & (rhs == -1)))));
}

fn f() -> i32 {
  return vesk_div(o, 2);
}
)");
}

// Float `%` follows its own switch and has its own name, so it does not use up numbers of the
// integer helper: `f` gets `vesk_mod`, and the two float signatures get `vesk_float_mod` and
// `vesk_float_mod_1`.
TEST_F(BuiltinPolyfillTest, IntegerAndFloatModulo) {
    Builtins b;
    b.integer_div_mod = true;
    b.float_mod = true;
    const std::string out = Run(R"(
fn f(a : i32, b : i32) -> i32 { return a % b; }
fn g(a : f32, b : f32) -> f32 { return a % b; }
fn h(a : f32, b : vec2<f32>) -> vec2<f32> { return a % b; }
)",
                                b);
    EXPECT_NE(out.find("fn f(a : i32, b : i32) -> i32 {\n  return vesk_mod(a, b);"),
              std::string::npos)
        << out;
    EXPECT_EQ(FunctionText(out, "fn vesk_float_mod("),
              R"(fn vesk_float_mod(lhs : f32, rhs : f32) -> f32 {
  return (lhs - (trunc((lhs / rhs)) * rhs));
}
)");
    // With one scalar and one vector operand, the scalar is first spread into `l`, so that the
    // division, `trunc` and subtraction work on equal types. The parameter itself keeps its scalar
    // type, so the call site can pass its operands unchanged.
    EXPECT_EQ(FunctionText(out, "fn vesk_float_mod_1("),
              R"(fn vesk_float_mod_1(lhs : f32, rhs : vec2<f32>) -> vec2<f32> {
  let l = vec2<f32>(lhs);
  return (l - (trunc((l / rhs)) * rhs));
}
)");
    EXPECT_NE(out.find("fn g(a : f32, b : f32) -> f32 {\n  return vesk_float_mod(a, b);"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("fn vesk_mod_1"), std::string::npos) << out;
}

// The source calls acosh twice with the same signature, and the comparison is with a vector of
// exactly one message. A failed helper therefore has to be remembered like a built one, or the
// second call would report again.
TEST_F(BuiltinPolyfillTest, UnhandledLevelIsReportedOncePerOverload) {
    for (Level level : {Level::kClampArguments}) {
        Builtins b;
        b.acosh = level;
        Program src = Parse("fn f(x : f32) -> f32 { return acosh(x) + acosh(x); }");
        ASSERT_TRUE(src.IsValid());
        DataMap inputs;
        inputs.Add<BuiltinPolyfill::Config>(b);
        DataMap outputs;
        std::optional<Program> result = BuiltinPolyfill{}.Apply(&src, inputs, outputs);
        EXPECT_EQ(ices.Take(), std::vector<std::string>{"unhandled polyfill level: 1"});
        // No replacement was registered, so nothing changed.
        EXPECT_FALSE(result.has_value());
    }
}

// The division gives the transform something to change, so unlike the case above a program comes
// back. It is expected to be invalid, yet it must still hold both acosh calls and the finished
// division helper call, so the failure of one helper does not disturb the replacement of another.
TEST_F(BuiltinPolyfillTest, UnhandledLevelKeepsTheCallsBesideOtherChanges) {
    Builtins b;
    b.acosh = Level::kClampArguments;
    b.integer_div_mod = true;
    Program src =
        Parse("fn f(x : f32, i : i32) -> f32 { return acosh(x) + acosh(x) + f32(i / i); }");
    ASSERT_TRUE(src.IsValid());
    DataMap inputs;
    inputs.Add<BuiltinPolyfill::Config>(b);
    DataMap outputs;
    std::optional<Program> result = BuiltinPolyfill{}.Apply(&src, inputs, outputs);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_EQ(ices.Take(), std::vector<std::string>{"unhandled polyfill level: 1"});
    EXPECT_EQ(Calls(*result, "acosh").size(), 2u);
    EXPECT_EQ(Calls(*result, "vesk_div").size(), 1u);
}

/// One decision of the driver: the configuration, a function body over the parameters
/// `x : f32`, `v2 : vec2<f32>`, `v3 : vec3<f32>`, `v4 : vec4<f32>`, `i : i32`, `u : u32`,
/// `vi : vec2<i32>`, `vu : vec2<u32>`, and the helper the body's call becomes ("" when it is
/// left alone).
struct DecisionCase {
    // Becomes the last part of the generated test name, so it must be unique within the table and
    // use only characters that GoogleTest accepts there.
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*configure)(Builtins&);
    // Inserted as the right-hand side of `_ = ...;`, so it has to be an expression and not a
    // statement.
    const char* expr;
    const char* helper;
};

// GoogleTest uses this operator to print a parameter in failure messages; without it the struct
// would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const DecisionCase& c) {
    return out << c.name;
}

class BuiltinPolyfillDecisionTest : public test::BuiltinPolyfillTestBase,
                                    public ::testing::WithParamInterface<DecisionCase> {};

// Runs each row twice: once through the full transform, to see the printed result, and once
// through HasWork(), whose answer has to match whether a helper is expected.
TEST_P(BuiltinPolyfillDecisionTest, Call) {
    const DecisionCase& c = GetParam();
    Builtins b;
    c.configure(b);
    // The module also declares `o`, which lets a row use an override-stage operand. The parameters
    // of `f` are runtime values, so an expression over them cannot be folded to a constant.
    const std::string wgsl = std::string(R"(override o : i32;
fn f(x : f32, v2 : vec2<f32>, v3 : vec3<f32>, v4 : vec4<f32>, i : i32, u : u32, vi : vec2<i32>, vu : vec2<u32>) {
  _ = )") + c.expr + ";\n}\n";
    const std::string out = Run(wgsl, b);
    if (std::string(c.helper).empty()) {
        EXPECT_EQ(out, "<skipped>");
    } else {
        // The opening parenthesis ends the match, so a numbered name such as `vesk_mod_1` does not
        // pass for `vesk_mod`. Both the declaration and the call are checked, since either could
        // appear without the other.
        EXPECT_NE(out.find(std::string("fn ") + c.helper + "("), std::string::npos) << out;
        EXPECT_NE(out.find(std::string("_ = ") + c.helper + "("), std::string::npos) << out;
    }
    // HasWork() decides without building the helpers, and must decide as Apply() does.
    Program src = Parse(wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap inputs;
    inputs.Add<BuiltinPolyfill::Config>(b);
    EXPECT_EQ(BuiltinPolyfill{}.HasWork(&src, inputs),
              std::string(c.helper).empty() ? Transform::Work::kNone : Transform::Work::kSome);
}

// HasWork() keeps the answer of its last program: asked again with other switches, it answers
// for those.
TEST_F(BuiltinPolyfillTest, HasWorkAnswersForTheSwitchesItIsGiven) {
    Program src = Parse("fn f(u : u32) -> u32 { return countLeadingZeros(u) + (u << u); }");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // Takes the same `src` each time but builds new switches and a new transform object, so the
    // switches are the only thing that differs between two questions.
    auto work = [&](void (*configure)(Builtins&)) {
        Builtins b;
        configure(b);
        DataMap inputs;
        inputs.Add<BuiltinPolyfill::Config>(b);
        return BuiltinPolyfill{}.HasWork(&src, inputs);
    };
    auto clz = [](Builtins& b) { b.count_leading_zeros = true; };
    auto none = [](Builtins&) {};
    auto shift = [](Builtins& b) { b.shift_amount_modulo = true; };
    // The expected answers alternate, so an answer carried over from the preceding question would
    // fail at each later step. The two active switches also concern different parts of the source:
    // `clz` the builtin call, `shift` the `<<` operator.
    EXPECT_EQ(work(clz), Transform::Work::kSome);
    EXPECT_EQ(work(none), Transform::Work::kNone);
    EXPECT_EQ(work(shift), Transform::Work::kSome);
    EXPECT_EQ(work(none), Transform::Work::kNone);
}

// Many rows come in pairs that mark the limit of a switch: integer clamp and sign are replaced but
// their f32 forms are not, reflect is replaced for vec2 but not vec3, and conversions only when
// going from float to integer. `i / o` and `u % 0u` are rewritten because one operand is not
// constant, so the whole is no constant expression. The last two rows show that the integer and
// float switches for `%` do not affect each other.
INSTANTIATE_TEST_SUITE_P(
    BuiltinPolyfillTest,
    BuiltinPolyfillDecisionTest,
    ::testing::Values(
        DecisionCase{"ClampF32", [](Builtins& b) { b.integer_clamp = true; }, "clamp(x, x, x)", ""},
        DecisionCase{"ClampVec2I32", [](Builtins& b) { b.integer_clamp = true; },
                     "clamp(vi, vi, vi)", "vesk_clamp"},
        DecisionCase{"ClampU32", [](Builtins& b) { b.integer_clamp = true; }, "clamp(u, u, u)",
                     "vesk_clamp"},
        DecisionCase{"ReflectVec2F32", [](Builtins& b) { b.reflect_vec2_f32 = true; },
                     "reflect(v2, v2)", "vesk_reflect"},
        DecisionCase{"ReflectVec3F32", [](Builtins& b) { b.reflect_vec2_f32 = true; },
                     "reflect(v3, v3)", ""},
        DecisionCase{"SignI32", [](Builtins& b) { b.integer_sign = true; }, "sign(i)", "vesk_sign"},
        DecisionCase{"SignF32", [](Builtins& b) { b.integer_sign = true; }, "sign(x)", ""},
        DecisionCase{"SaturateF32", [](Builtins& b) { b.saturate = true; }, "saturate(x)",
                     "vesk_saturate"},
        DecisionCase{"AsinhF32", [](Builtins& b) { b.asinh = true; }, "asinh(v3)", "vesk_sinh"},
        DecisionCase{"AtanhFull", [](Builtins& b) { b.atanh = Level::kFull; }, "atanh(x)",
                     "vesk_atanh"},
        DecisionCase{"F32ToI32", [](Builtins& b) { b.float_to_int = true; }, "i32(x)", "vesk_ftoi"},
        DecisionCase{"Vec2F32ToVec2U32", [](Builtins& b) { b.float_to_int = true; },
                     "vec2<u32>(v2)", "vesk_ftou"},
        DecisionCase{"I32ToU32", [](Builtins& b) { b.float_to_int = true; }, "u32(i)", ""},
        DecisionCase{"I32ToF32", [](Builtins& b) { b.float_to_int = true; }, "f32(i)", ""},
        DecisionCase{"OverrideStageDivision", [](Builtins& b) { b.integer_div_mod = true; },
                     "i / o", "vesk_div"},
        DecisionCase{"ConstantDivisorZeroAtRuntime", [](Builtins& b) { b.integer_div_mod = true; },
                     "u % 0u", "vesk_mod"},
        DecisionCase{"FloatModOnly", [](Builtins& b) { b.integer_div_mod = true; }, "x % x", ""},
        DecisionCase{"IntegerDivModOffFloatModOn", [](Builtins& b) { b.float_mod = true; }, "i % i",
                     ""}),
    [](const ::testing::TestParamInfo<DecisionCase>& info) { return info.param.name; });

// Exact helper bodies

struct BodyCase {
    const char* name;
    void (*configure)(Builtins&);
    // A complete WGSL function whose body uses the operation; its parameter types determine the
    // helper's signature.
    const char* function;
    // The complete expected text, from `fn` to the newline after the closing brace. The part
    // before the first `{` is also used to find the helper in the output.
    const char* helper;
};

std::ostream& operator<<(std::ostream& out, const BodyCase& c) {
    return out << c.name;
}

class BuiltinPolyfillBodyTest : public test::BuiltinPolyfillTestBase,
                                public ::testing::WithParamInterface<BodyCase> {};

TEST_P(BuiltinPolyfillBodyTest, Helper) {
    const BodyCase& c = GetParam();
    Builtins b;
    c.configure(b);
    const std::string out = Run(c.function, b);
    const std::string helper = c.helper;
    // Searching for the whole signature means that a wrong parameter or return type is reported as
    // "<no such function>" instead of as a difference in the body.
    EXPECT_EQ(FunctionText(out, helper.substr(0, helper.find('{'))), helper) << out;
}

// The signed modulo ORs both operands and tests the top bit, so a negative component in either one
// leads to `l - (l / r) * r`; otherwise plain `%` is used. For -7 and 3 that is -7 - (-2 * 3) =
// -1. In the sign helper the outer `select` handles zero, so the inner one only has to tell 1 from
// -1. In the unsigned conversion the outer condition is `v <= 4294967040.0`, which NaN fails, so
// NaN gives the maximum.
INSTANTIATE_TEST_SUITE_P(
    BuiltinPolyfillTest,
    BuiltinPolyfillBodyTest,
    ::testing::Values(
        BodyCase{"AcoshFull", [](Builtins& b) { b.acosh = Level::kFull; },
                 "fn f(x : vec3<f32>) -> vec3<f32> { return acosh(x); }",
                 R"(fn vesk_acosh(x : vec3<f32>) -> vec3<f32> {
  return log((x + sqrt(((x * x) - 1))));
}
)"},
        BodyCase{"AcoshRangeCheckVector", [](Builtins& b) { b.acosh = Level::kRangeCheck; },
                 "fn f(x : vec3<f32>) -> vec3<f32> { return acosh(x); }",
                 R"(fn vesk_acosh(x : vec3<f32>) -> vec3<f32> {
  return select(acosh(x), vec3<f32>(0.0), (x < vec3<f32>(1.0)));
}
)"},
        BodyCase{"Asinh", [](Builtins& b) { b.asinh = true; },
                 "fn f(x : f32) -> f32 { return asinh(x); }",
                 R"(fn vesk_sinh(x : f32) -> f32 {
  return log((x + sqrt(((x * x) + 1))));
}
)"},
        BodyCase{"AtanhRangeCheck", [](Builtins& b) { b.atanh = Level::kRangeCheck; },
                 "fn f(x : f32) -> f32 { return atanh(x); }",
                 R"(fn vesk_atanh(x : f32) -> f32 {
  return select(atanh(x), 0.0, (abs(x) >= 1.0));
}
)"},
        BodyCase{"AtanhFull", [](Builtins& b) { b.atanh = Level::kFull; },
                 "fn f(x : f32) -> f32 { return atanh(x); }",
                 R"(fn vesk_atanh(x : f32) -> f32 {
  return (log(((1 + x) / (1 - x))) * 0.5);
}
)"},
        BodyCase{"ClampInteger", [](Builtins& b) { b.integer_clamp = true; },
                 "fn f(x : vec2<i32>) -> vec2<i32> { return clamp(x, x, x); }",
                 R"(fn vesk_clamp(e : vec2<i32>, low : vec2<i32>, high : vec2<i32>) -> vec2<i32> {
  return min(max(e, low), high);
}
)"},
        BodyCase{"Reflect", [](Builtins& b) { b.reflect_vec2_f32 = true; },
                 "fn f(x : vec2<f32>) -> vec2<f32> { return reflect(x, x); }",
                 R"(fn vesk_reflect(e1 : vec2<f32>, e2 : vec2<f32>) -> vec2<f32> {
  let factor = (-2.0 * dot(e1, e2));
  return (e1 + (factor * e2));
}
)"},
        BodyCase{"Saturate", [](Builtins& b) { b.saturate = true; },
                 "fn f(x : vec2<f32>) -> vec2<f32> { return saturate(x); }",
                 R"(fn vesk_saturate(v : vec2<f32>) -> vec2<f32> {
  return clamp(v, vec2<f32>(0), vec2<f32>(1));
}
)"},
        BodyCase{"SignVector", [](Builtins& b) { b.integer_sign = true; },
                 "fn f(x : vec4<i32>) -> vec4<i32> { return sign(x); }",
                 R"(fn vesk_sign(v : vec4<i32>) -> vec4<i32> {
  return select(select(vec4(-1), vec4(1), (v > vec4(0))), vec4(0), (v == vec4(0)));
}
)"},
        BodyCase{"FloatToUnsignedVector", [](Builtins& b) { b.float_to_int = true; },
                 "fn f(x : vec2<f32>) -> vec2<u32> { return vec2<u32>(x); }",
                 R"(fn vesk_ftou(v : vec2<f32>) -> vec2<u32> {
  return select(vec2(4294967295), select(vec2<u32>(v), vec2(0), (v < vec2(0.0))), (v <= vec2(4294967040.0)));
}
)"},
        BodyCase{"DivideVectorByScalar", [](Builtins& b) { b.integer_div_mod = true; },
                 "fn f(x : vec3<i32>, y : i32) -> vec3<i32> { return x / y; }",
                 R"(fn vesk_div(lhs : vec3<i32>, rhs : i32) -> vec3<i32> {
  let r = vec3<i32>(rhs);
  return (lhs / select(r, vec3(1), ((r == vec3(0)) | ((lhs == vec3(-2147483648)) & (r == vec3(-1))))));
}
)"},
        BodyCase{"SignedModuloScalarByVector", [](Builtins& b) { b.integer_div_mod = true; },
                 "fn f(x : i32, y : vec2<i32>) -> vec2<i32> { return x % y; }",
                 R"(fn vesk_mod(lhs : i32, rhs : vec2<i32>) -> vec2<i32> {
  let l = vec2<i32>(lhs);
  let rhs_or_one = select(rhs, vec2(1), ((rhs == vec2(0)) | ((l == vec2(-2147483648)) & (rhs == vec2(-1)))));
  if (any(((vec2<u32>((l | rhs_or_one)) & vec2<u32>(2147483648u)) != vec2<u32>(0u)))) {
    return (l - ((l / rhs_or_one) * rhs_or_one));
  } else {
    return (l % rhs_or_one);
  }
}
)"}),
    [](const ::testing::TestParamInfo<BodyCase>& info) { return info.param.name; });

// A mask is enough here: a u32 amount of 33 becomes 33 & 31 = 1, which is below the 32-bit width.
// Since the mask is a single operation it is written into the expression, and for a vector amount
// the 31 is spread to the same vector type. The last check makes sure no helper was declared as
// well.
TEST_F(BuiltinPolyfillTest, ShiftAmountIsMaskedInline) {
    Builtins b;
    b.shift_amount_modulo = true;
    const std::string out = Run(R"(
fn f(x : vec2<u32>, y : vec2<u32>, i : i32, s : u32) -> vec2<u32> {
  let a = (i >> s);
  return (x << y);
}
)",
                                b);
    EXPECT_NE(out.find("let a = (i >> (s & 31));"), std::string::npos) << out;
    EXPECT_NE(out.find("return (x << (y & vec2<u32>(31)));"), std::string::npos) << out;
    EXPECT_EQ(out.find("fn vesk"), std::string::npos) << out;
}

// Values of the helpers

TEST_F(BuiltinPolyfillTest, FloatToIntegerValues) {
    Builtins b;
    b.float_to_int = true;
    auto* eval = Load(R"(
fn a(v : f32) -> i32 { return i32(v); }
fn b(v : f32) -> u32 { return u32(v); }
)",
                      b);
    ASSERT_NE(eval, nullptr);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* fn;
        float in;
        // 64 bits wide so that one column can hold both -2147483648 and 4294967295.
        int64_t out;
    };
    // 2147483520 is 2^31 - 128 and 4294967040 is 2^32 - 256, the largest f32 values below each
    // limit; the next f32 would already be out of range. Larger inputs and NaN fail the `<=` test
    // and give the maximum. -3.0e9 passes that test but is below the lower bound, so it gives the
    // minimum, while -2147483648.0 is not below it and goes through the plain conversion.
    for (const Case& c : std::vector<Case>{
             {"vesk_ftoi", 3.7f, 3},
             {"vesk_ftoi", -3.7f, -3},
             {"vesk_ftoi", 2147483520.0f, 2147483520},
             {"vesk_ftoi", 3.0e9f, 2147483647},
             {"vesk_ftoi", nan, 2147483647},
             {"vesk_ftoi", -3.0e9f, -2147483648ll},
             {"vesk_ftoi", -2147483648.0f, -2147483648ll},
             {"vesk_ftou", -1.0f, 0},
             {"vesk_ftou", 4294967040.0f, 4294967040ll},
             {"vesk_ftou", 5.0e9f, 4294967295ll},
             {"vesk_ftou", nan, 4294967295ll},
             {"vesk_ftou", 7.9f, 7},
         }) {
        auto v = eval->Call(c.fn, {EvalValue::F32(c.in)});
        ASSERT_TRUE(v) << eval->error;
        // Compares bit patterns so that one check serves both types: an expected -3 is cast to
        // 4294967293, which is also what the i32 result holds as raw bits.
        EXPECT_EQ(v->bits, static_cast<uint32_t>(c.out)) << c.fn << "(" << c.in << ")";
        // In range, the helper agrees with the conversion itself.
        const bool is_i32 = std::string(c.fn) == "vesk_ftoi";
        const float upper = is_i32 ? 2147483520.0f : 4294967040.0f;
        const float lower = is_i32 ? -2147483648.0f : 0.0f;
        // Every comparison with NaN is false, so NaN skips this block just as the out-of-range
        // inputs do.
        if (c.in >= lower && c.in <= upper) {
            auto expected =
                ConstEval(std::string(is_i32 ? "i32(" : "u32(") + Wgsl(EvalValue::F32(c.in)) + ")");
            ASSERT_TRUE(expected) << c.in;
            EXPECT_EQ(v->bits, expected->bits) << c.fn << "(" << c.in << ")";
        }
    }
}

// At this level the helpers compute logarithms and do not call the builtin, so the results are
// compared with a tolerance.
TEST_F(BuiltinPolyfillTest, FullLevelValues) {
    Builtins b;
    b.acosh = Level::kFull;
    b.atanh = Level::kFull;
    auto* eval = Load("fn f(x : f32) -> f32 { return acosh(x) + atanh(x); }", b);
    ASSERT_NE(eval, nullptr);
    struct Case {
        const char* helper;
        const char* builtin;
        float x;
    };
    // 1.0 is the lower end of the acosh domain, where the formula becomes log(1 + sqrt(0)) = 0.
    for (const Case& c : {Case{"vesk_acosh", "acosh", 1.0f}, Case{"vesk_acosh", "acosh", 2.0f},
                          Case{"vesk_acosh", "acosh", 100.0f}, Case{"vesk_atanh", "atanh", 0.5f},
                          Case{"vesk_atanh", "atanh", -0.25f}, Case{"vesk_atanh", "atanh", 0.0f}}) {
        auto got = eval->Call(c.helper, {EvalValue::F32(c.x)});
        ASSERT_TRUE(got) << eval->error;
        auto expected = ConstEval(std::string(c.builtin) + "(" + Wgsl(EvalValue::F32(c.x)) + ")");
        ASSERT_TRUE(expected);
        // The tolerance grows with the result but does not drop below 1e-5, which matters for the
        // rows whose expected value is 0, where a purely relative bound would demand equality.
        EXPECT_NEAR(got->f, expected->f, 1e-5f * std::max(1.0f, std::fabs(expected->f)))
            << c.helper << "(" << c.x << ")";
    }
    // atanh(0.5) = log(1.5 / 0.5) / 2
    EXPECT_NEAR(eval->Call("vesk_atanh", {EvalValue::F32(0.5f)})->f, std::log(3.0f) / 2, 1e-6f);
}

TEST_F(BuiltinPolyfillTest, DivisionAndModuloValues) {
    Builtins b;
    b.integer_div_mod = true;
    auto* eval = Load(R"(
fn a(x : i32, y : i32) -> i32 { return (x / y) + (x % y); }
fn b(x : u32, y : u32) -> u32 { return (x / y) + (x % y); }
)",
                      b);
    ASSERT_NE(eval, nullptr);
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case {
        // 64-bit fields let the signed and the unsigned table share the type. `div` and `mod` are
        // the expected results.
        int64_t x, y, div, mod;
    };
    // Signed: the edge cases have defined results; the others agree with the constant
    // evaluator.
    for (const Case& c : std::vector<Case>{{7, 0, 7, 0},
                                           {-7, 0, -7, 0},
                                           {kMin, -1, kMin, 0},
                                           {kMin, 0, kMin, 0},
                                           {-7, 3, -2, -1},
                                           {7, -3, -2, 1},
                                           {-7, -3, 2, -1},
                                           {7, 3, 2, 1},
                                           {kMin, 3, -715827882, -2},
                                           {2147483647, -1, -2147483647, 0}}) {
        const EvalValue x = EvalValue::I32(static_cast<int32_t>(c.x));
        const EvalValue y = EvalValue::I32(static_cast<int32_t>(c.y));
        auto div = eval->Call("vesk_div", {x, y});
        ASSERT_TRUE(div) << eval->error;
        auto mod = eval->Call("vesk_mod", {x, y});
        ASSERT_TRUE(mod) << eval->error;
        EXPECT_EQ(div->AsI32(), c.div) << c.x << " / " << c.y;
        EXPECT_EQ(mod->AsI32(), c.mod) << c.x << " % " << c.y;
        // WGSL rejects a zero divisor and the overflowing -2147483648 / -1 in constant
        // expressions, so these rows have no reference value and rest on the table alone.
        if (c.y != 0 && !(c.x == kMin && c.y == -1)) {
            EXPECT_EQ(ConstEval(Wgsl(x) + " / " + Wgsl(y))->AsI32(), div->AsI32());
            EXPECT_EQ(ConstEval(Wgsl(x) + " % " + Wgsl(y))->AsI32(), mod->AsI32());
        }
    }
    for (const Case& c : std::vector<Case>{
             {7, 0, 7, 0}, {4294967295ll, 0, 4294967295ll, 0}, {4294967295ll, 10, 429496729, 5}}) {
        const EvalValue x = EvalValue::U32(static_cast<uint32_t>(c.x));
        const EvalValue y = EvalValue::U32(static_cast<uint32_t>(c.y));
        // The suffix `_1` belongs to the u32 helpers because `a`, which needs the i32 ones, comes
        // first in the module.
        auto div = eval->Call("vesk_div_1", {x, y});
        ASSERT_TRUE(div) << eval->error;
        auto mod = eval->Call("vesk_mod_1", {x, y});
        ASSERT_TRUE(mod) << eval->error;
        EXPECT_EQ(div->bits, static_cast<uint32_t>(c.div)) << c.x << " / " << c.y;
        EXPECT_EQ(mod->bits, static_cast<uint32_t>(c.mod)) << c.x << " % " << c.y;
    }
}

TEST_F(BuiltinPolyfillTest, FloatBuiltinValues) {
    Builtins b;
    b.atanh = Level::kRangeCheck;
    b.acosh = Level::kRangeCheck;
    b.asinh = true;
    b.float_mod = true;
    b.saturate = true;
    auto* eval = Load(R"(
fn f(x : f32, y : f32) -> f32 { return atanh(x) + acosh(x) + asinh(x) + (x % y) + saturate(x); }
)",
                      b);
    ASSERT_NE(eval, nullptr);
    // Reports a failed call without ending the test, since a GoogleTest `ASSERT_` macro cannot be
    // used in a function that returns a value. The NaN returned instead equals nothing, so the
    // caller's own comparison fails too.
    auto call = [&](const char* fn, std::vector<EvalValue> args) {
        auto v = eval->Call(fn, args);
        EXPECT_TRUE(v) << fn << ": " << eval->error;
        return v ? v->f : std::nanf("");
    };
    // Outside the domain of atanh (|x| >= 1) and acosh (x < 1) the helpers give 0.
    for (float x : {1.0f, 2.0f, -1.0f, -2.0f}) {
        EXPECT_EQ(call("vesk_atanh", {EvalValue::F32(x)}), 0.0f) << x;
    }
    for (float x : {0.5f, -3.0f}) {
        EXPECT_EQ(call("vesk_acosh", {EvalValue::F32(x)}), 0.0f) << x;
    }
    // In the domain they agree with the constant evaluator of the builtin.
    auto expect_builtin = [&](const char* fn, const char* builtin, std::vector<float> xs) {
        for (float x : xs) {
            auto expected = ConstEval(std::string(builtin) + "(" + Wgsl(EvalValue::F32(x)) + ")");
            ASSERT_TRUE(expected) << builtin << "(" << x << ")";
            EXPECT_NEAR(call(fn, {EvalValue::F32(x)}), expected->f,
                        1e-6f * std::max(1.0f, std::fabs(expected->f)))
                << fn << "(" << x << ")";
        }
    };
    expect_builtin("vesk_atanh", "atanh", {0.5f, -0.5f, 0.0f, 0.99f});
    expect_builtin("vesk_acosh", "acosh", {1.0f, 2.0f, 100.0f});
    expect_builtin("vesk_sinh", "asinh", {0.0f, 0.5f, -2.0f, 10.0f});
    expect_builtin("vesk_saturate", "saturate", {-1.0f, 0.25f, 3.0f});
    // Exact equality is possible because the quotients are cut to small integers and the products
    // are exact in f32: 7.5 % 2 is 7.5 - 3 * 2 = 1.5, and 1 % 0.375 is 1 - 2 * 0.375 = 0.25. The
    // mixed-sign pairs show that the result has the sign of the left operand.
    for (auto [x, y] : std::vector<std::pair<float, float>>{
             {7.5f, 2.0f}, {-7.5f, 2.0f}, {7.5f, -2.0f}, {1.0f, 0.375f}}) {
        auto expected = ConstEval(Wgsl(EvalValue::F32(x)) + " % " + Wgsl(EvalValue::F32(y)));
        ASSERT_TRUE(expected);
        EXPECT_EQ(call("vesk_float_mod", {EvalValue::F32(x), EvalValue::F32(y)}), expected->f)
            << x << " % " << y;
    }
}

TEST_F(BuiltinPolyfillTest, IntegerBuiltinValues) {
    Builtins b;
    b.integer_sign = true;
    b.integer_clamp = true;
    auto* eval = Load("fn f(x : i32) -> i32 { return sign(x) + clamp(x, -3, 5); }", b);
    ASSERT_NE(eval, nullptr);
    // Covers both ends of i32 and the neighbours of zero for sign, and values below, within and
    // above the clamp bounds: -5 gives -3, 0 stays 0 and 7 gives 5.
    for (int32_t x : {-5, 0, 7, std::numeric_limits<int32_t>::min(), 1, -1, 2147483647}) {
        const EvalValue v = EvalValue::I32(x);
        auto sign = eval->Call("vesk_sign", {v});
        ASSERT_TRUE(sign) << eval->error;
        EXPECT_EQ(sign->AsI32(), ConstEval("sign(" + Wgsl(v) + ")")->AsI32()) << x;
        auto clamp = eval->Call("vesk_clamp", {v, EvalValue::I32(-3), EvalValue::I32(5)});
        ASSERT_TRUE(clamp) << eval->error;
        // The `i` suffix fixes the bounds as i32, matching the arguments passed to the helper.
        EXPECT_EQ(clamp->AsI32(), ConstEval("clamp(" + Wgsl(v) + ", -3i, 5i)")->AsI32()) << x;
    }
}

}  // namespace
}  // namespace vesk::transform
