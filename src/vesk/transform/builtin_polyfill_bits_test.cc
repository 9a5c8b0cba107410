/*
 * Checks the generated WGSL helpers in two ways. The text tests run the transform over a small
 * shader and compare the printed program, or parts of it, with expected WGSL. The value tests load
 * the transformed shader into an evaluator, call a helper directly and compare its bits with
 * constant evaluation of the same builtin or with fixed numbers. Helpers are found by name: the
 * first argument type gets the plain name and the second the suffix _1, so the order of functions
 * in a shader matters.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/builtin_polyfill_test_evaluator.h"

namespace vesk::transform {
namespace {

using Level = BuiltinPolyfill::Level;
using Builtins = BuiltinPolyfill::Builtins;
using test::EvalValue;

class BuiltinPolyfillBitsTest : public test::BuiltinPolyfillTestBase {};

// Fixes the whole text of one search helper. The decimal bounds are 2^16 - 1, 2^24 - 1, 2^28 - 1,
// 2^30 - 1 and 2^31 - 1. The last term is added and not or-ed, so that 0 gives 31 + 1 = 32.
TEST_F(BuiltinPolyfillBitsTest, CountLeadingZerosBody) {
    Builtins b;
    b.count_leading_zeros = true;
    EXPECT_EQ(Run("fn f(v : u32) -> u32 { return countLeadingZeros(v); }", b),
              R"(fn vesk_count_leading_zeros(v : u32) -> u32 {
  var x = u32(v);
  let b16 = select(0u, 16u, (x <= 65535u));
  x = (x << b16);
  let b8 = select(0u, 8u, (x <= 16777215u));
  x = (x << b8);
  let b4 = select(0u, 4u, (x <= 268435455u));
  x = (x << b4);
  let b2 = select(0u, 2u, (x <= 1073741823u));
  x = (x << b2);
  let b1 = select(0u, 1u, (x <= 2147483647u));
  let is_zero = select(0u, 1u, (x == 0u));
  return u32((((((b16 | b8) | b4) | b2) | b1) + is_zero));
}

fn f(v : u32) -> u32 {
  return vesk_count_leading_zeros(v);
}
)");
}

// For a vec3 the constants, conversions and conditions must all be spread over three components,
// while the helper keeps the shape of its scalar form.
TEST_F(BuiltinPolyfillBitsTest, VectorShapes) {
    Builtins b;
    b.first_leading_bit = true;
    b.first_trailing_bit = true;
    b.count_trailing_zeros = true;
    const std::string out = Run(R"(
fn f(v : vec3<i32>) -> vec3<i32> {
  return firstLeadingBit(v) + firstTrailingBit(v) + countTrailingZeros(v);
}
)",
                                b);
    // The mask 4294901760 is 0xffff0000, the upper half of the word. The sign test compares the
    // signed v and picks the complement for negative components.
    EXPECT_NE(out.find(R"(fn vesk_first_leading_bit(v : vec3<i32>) -> vec3<i32> {
  var x = select(vec3<u32>(v), vec3<u32>(~(v)), (v < vec3<i32>(0i)));
  let b16 = select(vec3<u32>(0u), vec3<u32>(16u), vec3<bool>((x & vec3<u32>(4294901760u))));
  x = (x >> b16);
)"),
              std::string::npos)
        << out;
    // Both first-bit helpers end with these two lines: all ones, or-ed in, become -1 in each i32
    // component that has no bit to find.
    EXPECT_NE(
        out.find(
            R"(  let is_zero = select(vec3<u32>(0u), vec3<u32>(4294967295u), (x == vec3<u32>(0u)));
  return vec3<i32>((((((b16 | b8) | b4) | b2) | b1) | is_zero));
)"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(R"(fn vesk_count_trailing_zeros(v : vec3<i32>) -> vec3<i32> {
  var x = vec3<u32>(v);
  let b16 = select(vec3<u32>(16u), vec3<u32>(0u), vec3<bool>((x & vec3<u32>(65535u))));
)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("return ((vesk_first_leading_bit(v) + vesk_first_trailing_bit(v)) + "
                       "vesk_count_trailing_zeros(v));"),
              std::string::npos)
        << out;
}

// Gives the two builtins different levels in one run, to show that each follows its own setting.
// The phony assignment lets insertBits be called on a type other than the function's result.
TEST_F(BuiltinPolyfillBitsTest, ExtractAndInsertBodies) {
    Builtins b;
    b.extract_bits = Level::kClampArguments;
    b.insert_bits = Level::kFull;
    const std::string out = Run(R"(
fn f(v : u32, w : vec2<i32>, o : u32, c : u32) -> u32 {
  _ = insertBits(w, w, o, c);
  return extractBits(v, o, c);
}
)",
                                b);
    // The offset and count stay scalar although the values are vectors, so s is spread to
    // vec2<u32> for the shift, and the u32 mask goes through i32 before it is spread.
    EXPECT_NE(
        out.find(
            R"(fn vesk_insert_bits(v : vec2<i32>, n : vec2<i32>, offset : u32, count : u32) -> vec2<i32> {
  let s = min(offset, 32u);
  let e = (s + min(count, (32u - s)));
  let mask = ((select(0u, (1u << s), (s < 32u)) - 1u) ^ (select(0u, (1u << e), (e < 32u)) - 1u));
  return ((select(vec2<i32>(), (n << vec2<u32>(s)), (s < 32u)) & vec2<i32>(i32(mask))) | (v & vec2<i32>(i32(~(mask)))));
}
)"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(R"(fn vesk_extract_bits(v : u32, offset : u32, count : u32) -> u32 {
  let s = min(offset, 32u);
  let e = (s + min(count, (32u - s)));
  return extractBits(v, s, (e - s));
}
)"),
              std::string::npos)
        << out;
}

// extract_bits has no case for kRangeCheck, so this drives the error path. Apply is called
// directly, because the test needs both the reported internal errors and the resulting program.
TEST_F(BuiltinPolyfillBitsTest, UnhandledBitLevel) {
    Builtins b;
    b.extract_bits = Level::kRangeCheck;
    b.count_leading_zeros = true;
    Program src = Parse(R"(
fn f(v : u32, o : u32) -> u32 { return extractBits(v, o, o) + extractBits(v, 1u, o) + countLeadingZeros(v); }
)");
    ASSERT_TRUE(src.IsValid());
    DataMap inputs;
    inputs.Add<BuiltinPolyfill::Config>(b);
    DataMap outputs;
    std::optional<Program> result = BuiltinPolyfill{}.Apply(&src, inputs, outputs);
    // Two calls with the same argument type lead to one report, not two.
    EXPECT_EQ(ices.Take(), std::vector<std::string>{"unhandled polyfill level: 2"});
    ASSERT_TRUE(result.has_value());
    // The calls that got no helper stay native, and the other builtin in the same expression is
    // still replaced.
    EXPECT_EQ(Calls(*result, "extractBits").size(), 2u);
    EXPECT_EQ(Calls(*result, "vesk_count_leading_zeros").size(), 1u);
}

// A bgra8unorm texture is redeclared as rgba8unorm, and each store to it swizzles its value to
// make up for the changed channel order. The array store has its value one argument later, and its
// product must be parenthesized so that the swizzle covers all of it. Texture o had the rgba
// format from the start and its store stays unswizzled.
TEST_F(BuiltinPolyfillBitsTest, Bgra8UnormStorageTexture) {
    Builtins b;
    b.bgra8unorm = true;
    EXPECT_EQ(Run(R"(
@group(0) @binding(0) var t : texture_storage_2d<bgra8unorm, write>;
@group(0) @binding(1) var a : texture_storage_2d_array<bgra8unorm, write>;
@group(0) @binding(2) var o : texture_storage_2d<rgba8unorm, write>;
fn f(c : vec2<i32>, v : vec4<f32>) {
  textureStore(t, c, v);
  textureStore(a, c, 1, v * 2.0);
  textureStore(o, c, v);
}
)",
                  b),
              R"(@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(1) var a : texture_storage_2d_array<rgba8unorm, write>;

@group(0) @binding(2) var o : texture_storage_2d<rgba8unorm, write>;

fn f(c : vec2<i32>, v : vec4<f32>) {
  textureStore(t, c, v.bgra);
  textureStore(a, c, 1, ((v * 2.0)).bgra);
  textureStore(o, c, v);
}
)");
    // With no bgra8unorm texture there is nothing to rewrite, and the transform is skipped.
    EXPECT_EQ(Run(R"(
@group(0) @binding(0) var o : texture_storage_2d<rgba8unorm, write>;
fn f(c : vec2<i32>, v : vec4<f32>) { textureStore(o, c, v); }
)",
                  b),
              "<skipped>");
    // The format named through an alias and in a parameter's type.
    EXPECT_EQ(Run(R"(
alias T = texture_storage_2d<bgra8unorm, write>;
@group(0) @binding(0) var t : T;
fn g(p : T, c : vec2<i32>, v : vec4<f32>) { textureStore(p, c, v); }
fn f(c : vec2<i32>, v : vec4<f32>) { g(t, c, v); }
)",
                  b),
              R"(alias T = texture_storage_2d<rgba8unorm, write>;

@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;

fn g(p : texture_storage_2d<rgba8unorm, write>, c : vec2<i32>, v : vec4<f32>) {
  textureStore(p, c, v.bgra);
}

fn f(c : vec2<i32>, v : vec4<f32>) {
  g(t, c, v);
}
)");
}

// Helpers are made per type, not per variable or call: both loads of a share one, and the array
// gets the second. The extension is enabled once for the two.
TEST_F(BuiltinPolyfillBitsTest, WorkgroupUniformLoad) {
    Builtins b;
    b.workgroup_uniform_load = true;
    EXPECT_EQ(Run(R"(
var<workgroup> a : i32;
var<workgroup> b : array<u32, 4>;
@compute @workgroup_size(1)
fn main() {
  let x = workgroupUniformLoad(&a);
  let y = workgroupUniformLoad(&b);
  let z = workgroupUniformLoad(&a);
}
)",
                  b),
              R"(enable quorvane_experimental_full_ptr_parameters;

fn vesk_workgroupUniformLoad(p : ptr<workgroup, i32>) -> i32 {
  workgroupBarrier();
  let result = *(p);
  workgroupBarrier();
  return result;
}

fn vesk_workgroupUniformLoad_1(p : ptr<workgroup, array<u32, 4u>>) -> array<u32, 4u> {
  workgroupBarrier();
  let result = *(p);
  workgroupBarrier();
  return result;
}

var<workgroup> a : i32;

var<workgroup> b : array<u32, 4>;

@compute @workgroup_size(1)
fn main() {
  let x = vesk_workgroupUniformLoad(&(a));
  let y = vesk_workgroupUniformLoad_1(&(b));
  let z = vesk_workgroupUniformLoad(&(a));
}
)");
    // A source that enables the extension already gets no second directive.
    const std::string out = Run(R"(
enable quorvane_experimental_full_ptr_parameters;
var<workgroup> a : i32;
@compute @workgroup_size(1)
fn main() { let x = workgroupUniformLoad(&a); }
)",
                                b);
    const std::string enable = "enable quorvane_experimental_full_ptr_parameters;";
    // This must be an ASSERT: if the directive were absent, npos + 1 would wrap to 0 in the next
    // search and that check would pass without proving anything.
    ASSERT_NE(out.find(enable), std::string::npos) << out;
    EXPECT_EQ(out.find(enable, out.find(enable) + 1), std::string::npos) << out;
}

// Scalar calls stay native, even inside an expression where vector calls are replaced. Both calls
// on a share the vec2 helper, and vec4 gets its own.
TEST_F(BuiltinPolyfillBitsTest, QuantizeToF16OnVectorsOnly) {
    Builtins b;
    b.quantize_vector_to_f16 = true;
    const std::string out = Run(R"(
fn f(x : f32, a : vec2<f32>, c : vec4<f32>) -> f32 {
  return quantizeToF16(x) + quantizeToF16(a).x + quantizeToF16(c).x + quantizeToF16(a).y;
}
)",
                                b);
    EXPECT_NE(out.find(R"(fn vesk_quantizeToF16(v : vec2<f32>) -> vec2<f32> {
  return vec2<f32>(quantizeToF16(v[0u]), quantizeToF16(v[1u]));
}
)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("fn vesk_quantizeToF16_1(v : vec4<f32>) -> vec4<f32> {"), std::string::npos)
        << out;
    EXPECT_NE(out.find("return (((quantizeToF16(x) + vesk_quantizeToF16(a).x) + "
                       "vesk_quantizeToF16_1(c).x) + vesk_quantizeToF16(a).y);"),
              std::string::npos)
        << out;
    EXPECT_EQ(Run("fn f(x : f32) -> f32 { return quantizeToF16(x); }", b), "<skipped>");
}

// The texture is passed as an argument, so t1 and t2 share one helper.
TEST_F(BuiltinPolyfillBitsTest, TextureSampleBaseClampToEdge) {
    Builtins b;
    b.texture_sample_base_clamp_to_edge = true;
    const std::string out = Run(R"(
@group(0) @binding(0) var t1 : texture_2d<f32>;
@group(0) @binding(1) var t2 : texture_2d<f32>;
@group(0) @binding(2) var s : sampler;
fn f(c : vec2<f32>) -> vec4<f32> {
  return textureSampleBaseClampToEdge(t1, s, c) + textureSampleBaseClampToEdge(t2, s, c);
}
)",
                                b);
    // The helper is printed ahead of the module's variables, so the text before the first @group
    // is the helper alone.
    EXPECT_EQ(
        out.substr(0, out.find("@group")),
        R"(fn vesk_textureSampleBaseClampToEdge(t : texture_2d<f32>, s : sampler, coord : vec2<f32>) -> vec4<f32> {
  let dims = vec2<f32>(textureDimensions(t, 0));
  let half_texel = (vec2<f32>(0.5) / dims);
  let clamped = clamp(coord, half_texel, (1 - half_texel));
  return textureSampleLevel(t, s, clamped, 0);
}

)");
    EXPECT_NE(out.find("return (vesk_textureSampleBaseClampToEdge(t1, s, c) + "
                       "vesk_textureSampleBaseClampToEdge(t2, s, c));"),
              std::string::npos)
        << out;
    // An external texture keeps the native builtin, so the transform is skipped.
    EXPECT_EQ(Run(R"(
@group(0) @binding(0) var t : texture_external;
@group(0) @binding(2) var s : sampler;
fn f(c : vec2<f32>) -> vec4<f32> { return textureSampleBaseClampToEdge(t, s, c); }
)",
                  b),
              "<skipped>");
}

// Values of the bit helpers against the constant evaluator of the builtins

const std::vector<uint32_t>& BitValues() {
    // 0 takes the is_zero path, and 0x10000 has its one bit just above the 16-bit boundary of the
    // first step. The values with the top bit set are negative as i32: 0xFFFFFFFF is -1, whose
    // complement is 0, and 0xFFFFFFFE is -2, whose first leading bit is 0 as i32 but 31 as u32.
    static const std::vector<uint32_t> values{
        0, 1, 2, 8, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE, 0x00F0F000, 12345678};
    return values;
}

TEST_F(BuiltinPolyfillBitsTest, SearchHelperValues) {
    Builtins b;
    b.count_leading_zeros = true;
    b.count_trailing_zeros = true;
    b.first_leading_bit = true;
    b.first_trailing_bit = true;
    // The i32 function must stay first: the table below expects the plain names for i32 and the
    // suffix _1 for u32.
    auto* eval = Load(R"(
fn i(v : i32) -> i32 { return countLeadingZeros(v) + countTrailingZeros(v) + firstLeadingBit(v) + firstTrailingBit(v); }
fn u(v : u32) -> u32 { return countLeadingZeros(v) + countTrailingZeros(v) + firstLeadingBit(v) + firstTrailingBit(v); }
)",
                      b);
    ASSERT_NE(eval, nullptr);
    struct Helper {
        const char* builtin;
        const char* i32_helper;
        const char* u32_helper;
    };
    for (const Helper& h :
         {Helper{"countLeadingZeros", "vesk_count_leading_zeros", "vesk_count_leading_zeros_1"},
          Helper{"countTrailingZeros", "vesk_count_trailing_zeros", "vesk_count_trailing_zeros_1"},
          Helper{"firstLeadingBit", "vesk_first_leading_bit", "vesk_first_leading_bit_1"},
          Helper{"firstTrailingBit", "vesk_first_trailing_bit", "vesk_first_trailing_bit_1"}}) {
        for (uint32_t bits : BitValues()) {
            // Each bit pattern is tried under both types, since a set top bit changes what
            // firstLeadingBit returns.
            for (const EvalValue& v :
                 {EvalValue::I32(static_cast<int32_t>(bits)), EvalValue::U32(bits)}) {
                const bool is_i32 = v.kind == EvalValue::Kind::kI32;
                auto got = eval->Call(is_i32 ? h.i32_helper : h.u32_helper, {v});
                ASSERT_TRUE(got) << eval->error;
                auto expected = ConstEval(std::string(h.builtin) + "(" + Wgsl(v) + ")");
                ASSERT_TRUE(expected) << h.builtin << "(" << Wgsl(v) << ")";
                // Comparing raw bits lets one check serve both types; -1 and 4294967295 have the
                // same bits.
                EXPECT_EQ(got->bits, expected->bits) << h.builtin << "(" << Wgsl(v) << ")";
            }
        }
    }
}

const std::vector<uint32_t>& FieldBounds() {
    // The bounds cover an empty field, the last bit, the full word, one past it, and the largest
    // u32, for which offset + count would wrap.
    static const std::vector<uint32_t> bounds{0, 1, 4, 31, 32, 33, 4294967295u};
    return bounds;
}

/// The field a builtin sees after the clamping of out-of-range offsets and counts.
std::pair<uint32_t, uint32_t> ClampField(uint32_t offset, uint32_t count) {
    // o is at most 32, so 32u - o cannot wrap. (4, 4294967295) becomes (4, 28), and (33, 4)
    // becomes (32, 0). Constant evaluation needs this, because WGSL rejects a constant field that
    // runs past bit 32.
    const uint32_t o = std::min(offset, 32u);
    return {o, std::min(count, 32u - o)};
}

class BuiltinPolyfillBitFieldTest : public test::BuiltinPolyfillTestBase,
                                    public ::testing::WithParamInterface<Level> {};

// Compares both bit-field helpers with constant evaluation for all 49 pairs of bounds at each
// level.
TEST_P(BuiltinPolyfillBitFieldTest, Values) {
    Builtins b;
    b.extract_bits = GetParam();
    b.insert_bits = GetParam();
    auto* eval = Load(R"(
fn i(v : i32, o : u32, c : u32) -> i32 { return extractBits(v, o, c) + insertBits(v, v, o, c); }
fn u(v : u32, o : u32, c : u32) -> u32 { return extractBits(v, o, c) + insertBits(v, v, o, c); }
)",
                      b);
    ASSERT_NE(eval, nullptr);
    // The negative i32 values show whether the extracted field is sign-extended; -2147483647 is
    // 0x80000001, with just the top and bottom bits set.
    const std::vector<EvalValue> values{EvalValue::I32(-1),          EvalValue::I32(0x12345678),
                                        EvalValue::I32(-2147483647), EvalValue::U32(0xFFFFFFFF),
                                        EvalValue::U32(0x87654321),  EvalValue::U32(0)};
    const EvalValue n_i32 = EvalValue::I32(0x5A5A5A5A);
    const EvalValue n_u32 = EvalValue::U32(0xA5A5A5A5);
    for (const EvalValue& v : values) {
        const bool is_i32 = v.kind == EvalValue::Kind::kI32;
        const EvalValue n = is_i32 ? n_i32 : n_u32;
        for (uint32_t offset : FieldBounds()) {
            for (uint32_t count : FieldBounds()) {
                // The helper receives the raw offset and count and must clamp them itself, while
                // the constant expression gets the clamped pair. args also carries the closing
                // parenthesis of that expression.
                const auto [o, c] = ClampField(offset, count);
                const std::string args = std::to_string(o) + "u, " + std::to_string(c) + "u)";
                const std::string where =
                    Wgsl(v) + ", " + std::to_string(offset) + "u, " + std::to_string(count) + "u";

                auto got = eval->Call(is_i32 ? "vesk_extract_bits" : "vesk_extract_bits_1",
                                      {v, EvalValue::U32(offset), EvalValue::U32(count)});
                ASSERT_TRUE(got) << "extractBits(" << where << "): " << eval->error;
                auto expected = ConstEval("extractBits(" + Wgsl(v) + ", " + args);
                ASSERT_TRUE(expected);
                EXPECT_EQ(got->bits, expected->bits) << "extractBits(" << where << ")";

                got = eval->Call(is_i32 ? "vesk_insert_bits" : "vesk_insert_bits_1",
                                 {v, n, EvalValue::U32(offset), EvalValue::U32(count)});
                ASSERT_TRUE(got) << "insertBits(" << where << "): " << eval->error;
                expected = ConstEval("insertBits(" + Wgsl(v) + ", " + Wgsl(n) + ", " + args);
                ASSERT_TRUE(expected);
                EXPECT_EQ(got->bits, expected->bits) << "insertBits(" << where << ")";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltinPolyfillBitsTest,
                         BuiltinPolyfillBitFieldTest,
                         ::testing::Values(Level::kClampArguments, Level::kFull),
                         [](const ::testing::TestParamInfo<Level>& info) {
                             // The text becomes part of the test name, and googletest requires
                             // these to be unique, so a further level in the list would need its
                             // own name here.
                             return info.param == Level::kFull ? "Full" : "ClampArguments";
                         });

TEST_F(BuiltinPolyfillBitsTest, BitFieldEdgeValues) {
    for (Level level : {Level::kClampArguments, Level::kFull}) {
        Builtins b;
        b.extract_bits = level;
        b.insert_bits = level;
        // insertBits is used on u32 alone, so its helper has the plain name, while the u32 form of
        // extractBits comes second and has the suffix _1.
        auto* eval = Load(R"(
fn i(v : i32, o : u32, c : u32) -> i32 { return extractBits(v, o, c); }
fn u(v : u32, o : u32, c : u32) -> u32 { return extractBits(v, o, c) + insertBits(v, v, o, c); }
)",
                          b);
        ASSERT_NE(eval, nullptr);
        const EvalValue all = EvalValue::U32(4294967295u);
        // The count is cut to 31, so bits 1 to 31 come down to bit 0 and give 0x7fffffff.
        auto v = eval->Call("vesk_extract_bits_1", {all, EvalValue::U32(1), all});
        ASSERT_TRUE(v) << eval->error;
        EXPECT_EQ(v->bits, 2147483647u);
        if (level == Level::kClampArguments) {
            // The native builtin receives the clamped field.
            ASSERT_EQ(eval->calls.size(), 3u);
            // The helper calls min twice before the builtin, which puts extractBits at index 2.
            EXPECT_EQ(eval->calls[2].name, "extractBits");
            EXPECT_EQ(eval->calls[2].args[1].bits, 1u);
            EXPECT_EQ(eval->calls[2].args[2].bits, 31u);
        } else {
            // An empty field has shr = 32, so select must supply 0; an arithmetic shift of the
            // ones would otherwise risk giving -1.
            v = eval->Call("vesk_extract_bits",
                           {EvalValue::I32(-1), EvalValue::U32(4), EvalValue::U32(0)});
            ASSERT_TRUE(v) << eval->error;
            EXPECT_EQ(v->AsI32(), 0);
            // Here shl is 0 and shr is 1, and the arithmetic shift of -1 keeps all ones.
            v = eval->Call("vesk_extract_bits", {EvalValue::I32(-1), EvalValue::U32(1), all});
            ASSERT_TRUE(v) << eval->error;
            EXPECT_EQ(v->AsI32(), -1);
        }
        // The mask is 1 ^ 0xffffffff = 0xfffffffe, so bit 0 keeps the 0 of v and all the other
        // bits come from n.
        v = eval->Call("vesk_insert_bits", {EvalValue::U32(0), all, EvalValue::U32(1), all});
        ASSERT_TRUE(v) << eval->error;
        EXPECT_EQ(v->bits, 4294967294u);
        // An offset of 32 leaves no room for the field whatever the count, so v must come back
        // unchanged.
        v = eval->Call("vesk_insert_bits",
                       {EvalValue::U32(0x1234), all, EvalValue::U32(32), EvalValue::U32(5)});
        ASSERT_TRUE(v) << eval->error;
        EXPECT_EQ(v->bits, 0x1234u);
    }
}

}  // namespace
}  // namespace vesk::transform
