// Copyright 2026 The vesk Authors
//
// Expressions, values and declarations written by the HLSL generator, through the whole
// writer; the output compiles.

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/writer/hlsl/generator_impl_test_support.h"

namespace vesk::writer::hlsl {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Appended to the source of each case, so cases must not declare a `main` of their own; those that
// need a second entry point call it `other`.
constexpr const char* kEmptyMain = "@compute @workgroup_size(1) fn main() {}\n";
// The float comes before the integer, which fixes the order in the expected brace lists, such as
// `{1.0f, 2}`. The closing newline lets the rest of a module be appended directly.
constexpr const char* kStructS = "struct S { a : f32, b : i32 }\n";

struct ExprCase {
    // Names the generated test and is also handed to the compile check, so it has to be a valid
    // identifier and unique within the suite.
    const char* name;
    std::string wgsl;
    std::vector<std::string> lines;  // lines expected in the output, without their indent
    // Set to false for the cases whose text the compile check is not expected to take: the 16-bit
    // float literal and the two with a zero-array cast. Their lines are still compared.
    bool compile = true;
};

class HlslExpressionTest : public test::HlslWriterTest,
                           public ::testing::WithParamInterface<ExprCase> {};

// Runs one case through the whole writer: the source plus an empty entry point is generated, each
// expected line is looked up in the text, and the text is then compiled. The lines are searched
// for independently, so their order is not checked, and neither is what stands between them.
TEST_P(HlslExpressionTest, Lines) {
    const ExprCase& c = GetParam();
    Options options;
    // The expected lines hold indices exactly as the source gives them, for instance the bare `i`
    // in `((uint[2])0)[i]`, so the robustness step is turned off.
    options.disable_robustness = true;
    Result result = Run(c.wgsl + kEmptyMain, options);
    // Stops the case here on failure, since there would be no complete text to search or compile.
    ASSERT_TRUE(result.success) << result.error;
    for (const std::string& line : c.lines) {
        // The newline pins the end of the line but nothing pins its start. Leading spaces in an
        // expected text are therefore part of the match, and `    vesk_tmp = c;` also shows that
        // the assignment is nested at least that deep.
        EXPECT_THAT(result.hlsl, HasSubstr(line + "\n")) << result.hlsl;
    }
    EXPECT_TRUE(ices.Take().empty());
    if (c.compile) {
        ExpectCompiles(result, c.name);
    }
}

// Constant and run-time operands take different routes, which is why some constructs appear twice:
// `vec3<f32>(1.0)` is folded to `(1.0f).xxx`, while `vec4<f32>(x)` gives `float4((x).xxxx)`. In
// LogicalOr the outer `&&` claims vesk_tmp before its left-hand side asks for a name, so the inner
// `||` gets vesk_tmp_1 although its lines come first. The suffixes in c and c_1 likewise follow
// the order in which the array constants are met, so reordering a source changes the expected
// names.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    HlslExpressionTest,
    ::testing::Values(
        ExprCase{"Splat",
                 "fn f() -> vec3<f32> { let v = vec3<f32>(1.0); return v; }",
                 {"  const float3 v = (1.0f).xxx;"}},
        ExprCase{"BoolSplat",
                 "fn f() -> vec4<bool> { let v = vec4(true); return v; }",
                 {"  const bool4 v = (true).xxxx;"}},
        ExprCase{"Vector",
                 "fn f() -> vec3<f32> { let v = vec3<f32>(1.0, 2.0, 3.0); return v; }",
                 {"  const float3 v = float3(1.0f, 2.0f, 3.0f);"}},
        ExprCase{"Matrix",
                 "fn f() -> mat2x2<f32> { let m = mat2x2<f32>(1.0, 0.0, 0.0, 1.0); return m; }",
                 {"  const float2x2 m = float2x2(float2(1.0f, 0.0f), float2(0.0f, 1.0f));"}},
        ExprCase{"Integers",
                 "fn f() -> i32 { let u = 4294967295u; let i = -1; if (u == 0u) { return 0; } "
                 "return i; }",
                 {"  const uint u = 4294967295u;", "  const int i = -1;"}},
        ExprCase{"Half",
                 "enable f16;\nfn f() -> f16 { let h = 1.5h; return h; }",
                 {"  const float16_t h = float16_t(1.5h);"},
                 /* compile */ false},
        // glslang does not take a cast of 0 to an array type, which DXC accepts.
        ExprCase{"ZeroArray",
                 "fn f() -> f32 { var a : array<f32, 4>; return a[1]; }\n"
                 "var<private> p : array<i32, 2>;\n"
                 "@compute @workgroup_size(1) fn other() { p[0] = 1; }",
                 {"static int p[2] = (int[2])0;", "  float a[4] = (float[4])0;", "  return a[1];"},
                 /* compile */ false},
        // A brace list is no expression: an array constant inside one is declared first.
        ExprCase{"ConstantArraysInsideExpressions",
                 "struct M { m0 : u32, m1 : array<vec2i, 2> }\n"
                 "const MC0 = M(3u, array(vec2i(1, 32), vec2i(100)));\n"
                 "const N = array(array(5u, 6u), array(7u, 8u));\n"
                 "fn f(i : u32) -> u32 { var v : M; v.m1 = MC0.m1; "
                 "return N[1][i] + u32(v.m1[i].x); }",
                 {"  const int2 c[2] = {int2(1, 32), (100).xx};", "  v.m1 = c;",
                  "  const uint c_1[2] = {7u, 8u};"}},
        // The cast binds looser than the index.
        ExprCase{"ZeroArrayIndexed",
                 "struct Z { a : array<u32, 2> }\nconst ZS = Z();\n"
                 "fn f(i : u32) -> u32 { return ZS.a[i] + 5u; }",
                 {"  return (((uint[2])0)[i] + 5u);"},
                 /* compile */ false},
        ExprCase{"ArrayBraces",
                 "fn f() -> i32 { var a = array<i32, 3>(1, 2, 3); return a[0]; }",
                 {"  int a[3] = {1, 2, 3};"}},
        ExprCase{"ZeroStructure",
                 std::string(kStructS) + "fn f() -> f32 { var s : S; return s.a; }",
                 {"  S s = (S)0;", "  return s.a;"}},
        ExprCase{"StructureLet",
                 std::string(kStructS) + "fn f() -> i32 { let s = S(1.0, 2); return s.b; }",
                 {"  const S s = {1.0f, 2};"}},
        ExprCase{"RuntimeConstructors",
                 std::string(kStructS) + "fn f(x : f32, i : i32) -> vec4<f32> { let s = S(x, i); "
                                         "let a = array<f32, 2>(x, s.a); return vec4<f32>(x) + "
                                         "vec4<f32>(a[0], x, 1.0, 2.0); }",
                 {"  const S s = {x, i};", "  const float a[2] = {x, s.a};",
                  "  return (float4((x).xxxx) + float4(a[0], x, 1.0f, 2.0f));"}},
        ExprCase{"MatrixProducts",
                 "fn f(m : mat3x3<f32>, v : vec3<f32>) -> vec3<f32> { "
                 "let a = m * v; let b = v * m; let c = 2.0 * m; let d = m * m; "
                 "return a + b + c[0] + d[1]; }",
                 {"  const float3 a = mul(v, m);", "  const float3 b = mul(m, v);",
                  "  const float3x3 c = (2.0f * m);", "  const float3x3 d = mul(m, m);",
                  "  return (((a + b) + c[0]) + d[1]);"}},
        ExprCase{"UnaryOperators",
                 "fn f(x : i32, b : bool) -> i32 { var y = x; let p = &y; "
                 "if (!b) { return ~x; } return -(*p); }",
                 {"  if (!(b)) {", "    return ~(x);", "  return -(y);"}},
        ExprCase{"Bitcasts",
                 "fn f(v : vec2<f32>) -> vec2<i32> { return bitcast<vec2<i32>>(v); }\n"
                 "fn g(x : f32, u : u32) -> f32 { return bitcast<f32>(bitcast<u32>(x) + u); }",
                 {"  return asint(v);", "  return asfloat((asuint(x) + u));"}},
        ExprCase{"MembersAndSwizzles",
                 std::string(kStructS) +
                     "fn f(s : S, v : vec4<f32>) -> vec2<f32> { return v.zy * s.a + v.xx; }",
                 {"  return ((v.zy * s.a) + v.xx);"}},
        ExprCase{"SelectSignQuantize",
                 "fn f(a : vec3<f32>, b : vec3<f32>, c : bool, i : i32) -> vec3<f32> { "
                 "let s = select(a, b, c); let t = sign(a); let u = sign(i); "
                 "let q = quantizeToF16(b); return s + t + q + f32(u); }",
                 {"  const float3 s = (c ? b : a);", "  const float3 t = float3(sign(a));",
                  "  const int u = int(sign(i));", "  const float3 q = f16tof32(f32tof16(b));"}},
        ExprCase{"LogicalOr",
                 "fn f(a : bool, b : bool, c : bool) -> bool { return (a || b) && c; }",
                 {"  bool vesk_tmp_1 = a;", "  if (!vesk_tmp_1) {", "    vesk_tmp_1 = b;",
                  "  bool vesk_tmp = (vesk_tmp_1);", "  if (vesk_tmp) {", "    vesk_tmp = c;",
                  "  return (vesk_tmp);"}},
        ExprCase{"ShortCircuitRightHandSideStaysInside",
                 "fn f(a : bool, b : bool, c : bool) -> bool { return a && (b || c); }",
                 {"  bool vesk_tmp = a;", "  if (vesk_tmp) {", "    bool vesk_tmp_1 = b;",
                  "    if (!vesk_tmp_1) {", "      vesk_tmp_1 = c;", "    }",
                  "    vesk_tmp = (vesk_tmp_1);", "  return (vesk_tmp);"}},
        ExprCase{"ConstantExpressionsAsValues",
                 "const k = 3;\nfn f() -> i32 { const c = k * 2; let x = c + 1; return x; }",
                 {"  const int x = 7;"}},
        ExprCase{"PrivateVariables",
                 std::string(kStructS) + "var<private> q = vec2(1.0, 2.0);\nvar<private> s : S;\n"
                                         "@compute @workgroup_size(1) fn other() { q.x = s.a; }",
                 {"static float2 q = float2(1.0f, 2.0f);", "static S s = (S)0;"}}),
    [](const ::testing::TestParamInfo<ExprCase>& info) { return info.param.name; });

// At module scope there is no function body in which a constant could be declared first, so nested
// structures and arrays have to stay inside the one initializer. The variables are used by `main`,
// which makes it a complete program to compile.
TEST_F(HlslExpressionTest, ModuleScopeStructureInitializerIsNotHoisted) {
    Result result = Run(std::string(kStructS) +
                        "struct T { s : S, n : array<S, 2> }\n"
                        "var<private> p : S = S(1.0, 2);\n"
                        "var<private> t = T(S(3.0, 4), array(S(), S(5.0, 6)));\n"
                        "@compute @workgroup_size(1) fn main() { p.a = t.s.a; }");
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_THAT(result.hlsl, HasSubstr("\nstatic S p = {1.0f, 2};\n"));
    // Non-zero parts become nested brace lists, whereas the all-zero `S()` inside the array is
    // written as the cast `(S)0`; both forms may be mixed in one list.
    EXPECT_THAT(result.hlsl, HasSubstr("\nstatic T t = {{3.0f, 4}, {(S)0, {5.0f, 6}}};\n"));
    // A structure constant moved to a declaration of its own would begin with this text.
    EXPECT_THAT(result.hlsl, Not(HasSubstr("const S")));
    ExpectCompiles(result, "GlobalStructInit");
}

// HLSL's asint, asuint and asfloat have no counterpart for half floats, so the writer has to
// report an error instead of composing a name from the type.
TEST_F(HlslExpressionTest, BitcastToHalfFails) {
    Result result = Run("enable f16;\nfn f(h : f16) -> f16 { return bitcast<f16>(h); }\n" +
                        std::string(kEmptyMain));
    EXPECT_FALSE(result.success);
    EXPECT_THAT(result.error, HasSubstr("Unable to do bitcast to type f16"));
    // Joining `as` and the type name would give this text; its absence shows that the refusal
    // comes before anything is appended.
    EXPECT_THAT(result.hlsl, Not(HasSubstr("asfloat16_t")));
}

// The failure stops the writer also inside abs() of an unsigned value, which is written as
// the value itself.
TEST_F(HlslExpressionTest, BitcastToHalfInAbsOfUnsignedFails) {
    // The failing bitcast lies two levels down, under a conversion and the builtin, so the false
    // result has to be passed up through both for the writer to report failure.
    Result result =
        Run("enable f16;\nfn f(h : f16) -> u32 { return abs(u32(bitcast<f16>(h))); }\n" +
            std::string(kEmptyMain));
    EXPECT_FALSE(result.success);
    EXPECT_THAT(result.error, HasSubstr("Unable to do bitcast to type f16"));
}

// Guards the loop that writes left-nested operators without recursion. Written recursively, the
// 512 operators and the innermost operand would make 513 levels, one more than the depth limit of
// 512; with the loop each operand is only at depth 2.
TEST_F(HlslExpressionTest, LongOperatorChain) {
    std::string sum = "a";
    for (int i = 0; i < 512; i++) {
        sum += " + a";
    }
    Result result = Run("fn f(a : i32) -> i32 { return " + sum + "; }\n" + kEmptyMain);
    ASSERT_TRUE(result.success) << result.error;
    // All opening parentheses come first and one closes after each added operand: two operators
    // would give `((a + a) + a)`. The operand is a parameter, so nothing can be folded and the
    // full chain has to appear.
    std::string expected = std::string(512, '(') + "a";
    for (int i = 0; i < 512; i++) {
        expected += " + a)";
    }
    EXPECT_THAT(result.hlsl, HasSubstr("  return " + expected + ";\n"));
    ExpectCompiles(result, "LongChain");
}

}  // namespace
}  // namespace vesk::writer::hlsl
