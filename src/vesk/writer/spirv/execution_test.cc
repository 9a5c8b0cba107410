// Copyright 2026 The vesk Authors
//
// Execution tests: small compute shaders are written as SPIR-V, run on a Vulkan device
// (lavapipe in CI) and their output buffer is compared with values worked out by hand from
// WGSL's rules. The same shaders are also written as HLSL, turned into SPIR-V by
// glslangValidator's HLSL front end, run and compared with the same values.
//
// Every shader has the output buffer `o` at @binding(0), in a buffer of exactly as many words
// as the expected values, each word starting as kFill; the optional input words are a
// read-only storage buffer at @binding(1) and the optional uniform words a uniform buffer at
// @binding(2), and the optional texels a texture_2d<u32> at @binding(3). The entry point is
// `main`.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#ifdef VESK_CYCLET_PATH
#include "vesk/cmd/writer_options.h"
#endif

namespace vesk::writer::spirv {
namespace {

using test::RunnerBuffer;
using test::VulkanRunner;

/// The value of every output word before the dispatch: words the shader does not write keep it
constexpr uint32_t kFill = 0xcdcdcdcdu;

/// @returns the bits of `f`
uint32_t F(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

/// @returns the bits of `i`
constexpr uint32_t I(int32_t i) {
    return static_cast<uint32_t>(i);
}

/// @returns word `k` of the uniform buffer of the layout tests: a float near 1
constexpr uint32_t W(uint32_t k) {
    return 0x3f800000u + k;
}

/// @returns the first `n` words of the uniform buffer of the layout tests
std::vector<uint32_t> UniformWords(uint32_t n) {
    std::vector<uint32_t> words;
    for (uint32_t k = 0; k < n; ++k) {
        words.push_back(W(k));
    }
    return words;
}

/// One compute shader with the output it must give.
struct ExecCase {
    /// The name of the case
    const char* name;
    /// The WGSL program
    std::string wgsl;
    /// The words of `o` after the run
    std::vector<uint32_t> expected;
    /// The words of the read-only storage buffer at @binding(1), if any
    std::vector<uint32_t> input = {};
    /// The words of the uniform buffer at @binding(2), if any
    std::vector<uint32_t> uniform = {};
    /// The number of workgroups
    uint32_t groups = 1;
    /// When set, what glslang's HLSL front end gets wrong in this program: the HLSL is compiled
    /// but its result is not compared
    const char* glslang_limit = nullptr;
    /// The texels of the texture_2d<u32> at @binding(3), if any, row after row
    std::vector<uint32_t> texture = {};
    /// The width of that texture
    uint32_t texture_width = 0;
};

std::ostream& operator<<(std::ostream& out, const ExecCase& c) {
    return out << c.name;
}

/// glslang cannot parse HLSL's cast of 0 to an array type, `(T[N])0`
constexpr const char* kZeroArrayCast = "the zero-array cast (T[N])0 is not parsed";

#define OUT "@group(0) @binding(0) var<storage, read_write> o : array<u32>;\n"
#define IN "@group(0) @binding(1) var<storage, read> src : array<u32>;\n"
#define MAIN "@compute @workgroup_size(1) fn main() {\n"

const ExecCase kCases[] = {
    // abs() of unsigned values is the value itself, of signed ones its magnitude, whatever the
    // top bit holds.
    {"AbsOfUnsignedAndSigned",
     OUT IN MAIN "  o[0] = abs(src[0]);\n"
                 "  let v = abs(vec2u(src[0], src[1]));\n"
                 "  o[1] = v.x;\n"
                 "  o[2] = v.y;\n"
                 "  o[3] = u32(abs(i32(src[1])));\n"
                 "  o[4] = abs(4294967295u);\n"
                 "}\n",
     {0xfffffffdu, 0xfffffffdu, 0x80000005u, 0x7ffffffbu, 0xffffffffu},
     {0xfffffffdu, 0x80000005u}},
    // Programs that declare names of builtins. Generated code must still call the builtins.
    {"UserMinBesideRuntimeArrayIndex",
     OUT IN "fn min(a : u32, b : u32) -> u32 { return 7u; }\n" MAIN "  o[src[0]] = 5u;\n"
            "  o[0] = min(1u, 2u);\n"
            "}\n",
     // index 10 is clamped to the last element
     {7, kFill, kFill, 5},
     {10}},
    {"UserMinBesideExtractBits",
     OUT IN "fn min(a : u32, b : u32) -> u32 { return 7u; }\n" MAIN
            "  o[0] = extractBits(src[0], 4u, 8u);\n"
            "  o[1] = extractBits(src[0], src[1], src[2]);\n"
            "}\n",
     // 0xabcdef12 >> 4 = 0x0abcdef1, low 8 bits 0xf1; offset 28 leaves 4 bits: 0xa
     {0xf1, 0xa},
     {0xabcdef12u, 28, 8}},
    {"UserSelectBesideDivision",
     OUT IN "fn select(f : i32, t : i32, c : bool) -> i32 { return 55; }\n" MAIN
            "  let a = i32(src[0]);\n"
            "  let b = i32(src[1]);\n"
            "  o[0] = u32(a / b);\n"
            "  o[1] = u32(a % b);\n"
            "  o[2] = u32(select(1, 2, true));\n"
            "}\n",
     {I(-3), I(-1), 55},
     {I(-7), 2}},
    {"UserClampBesideSaturate",
     OUT IN "fn clamp(e : f32, lo : f32, hi : f32) -> f32 { return 42.0; }\n" MAIN
            "  o[0] = bitcast<u32>(saturate(bitcast<f32>(src[0])));\n"
            "  o[1] = bitcast<u32>(saturate(bitcast<f32>(src[1])));\n"
            "  o[2] = bitcast<u32>(saturate(bitcast<f32>(src[2])));\n"
            "  o[3] = bitcast<u32>(clamp(1.0, 2.0, 3.0));\n"
            "}\n",
     {F(1.0f), F(0.0f), F(0.25f), F(42.0f)},
     {F(1.5f), F(-0.5f), F(0.25f)}},
    {"UserClampBesideTextureLoad",
     OUT IN "@group(0) @binding(3) var t : texture_2d<u32>;\n"
            "fn clamp(e : vec2<i32>, lo : vec2<i32>, hi : vec2<i32>) -> vec2<i32> {\n"
            "  return vec2<i32>(5, 5);\n"
            "}\n" MAIN "  let c = vec2<i32>(i32(src[1]), i32(src[0]));\n"
            "  o[0] = textureLoad(t, c, 0).x;\n"
            "  o[1] = u32(clamp(c, c, c).x);\n"
            "}\n",
     // (-1, 100) is clamped to (0, 1) of the 2x2 texture
     {12, 5},
     {100, 0xffffffffu},
     {},
     1,
     nullptr,
     {10, 11, 12, 13},
     2},
    {"UserMaxAndMinOfI32BesideIndex",
     OUT IN "fn max(a : i32, b : i32) -> i32 { return a - b; }\n"
            "fn min(a : i32, b : i32) -> i32 { return a * b; }\n" MAIN
            "  o[0] = u32(max(10, 3) + min(2, 4));\n"
            "  o[src[0]] = 9u;\n"
            "}\n",
     {15, 9},
     {100}},
    {"LetNamedMinBesideIndex",
     OUT IN MAIN "  let min = src[1];\n"
                 "  o[src[0]] = min;\n"
                 "}\n",
     {kFill, kFill, 33},
     {100, 33}},
    {"ParameterNamedMinBesideIndex",
     OUT IN "fn f(min : u32, i : u32) { o[i] = min; }\n" MAIN "  f(44u, src[0]);\n"
            "}\n",
     {kFill, 44},
     {100}},
    {"UserArrayLength",
     OUT IN "fn arrayLength(x : u32) -> u32 { return x + 1u; }\n" MAIN
            "  o[src[0]] = arrayLength(5u);\n"
            "}\n",
     {kFill, kFill, 6},
     {50}},
    {"UserReadBesideArrayLength",
     OUT "fn read() -> u32 { return 3u; }\n" MAIN "  o[0] = arrayLength(&o) + read();\n"
         "}\n",
     {7, kFill, kFill, kFill}},
    {"AliasU32BesideCountLeadingZeros",
     "alias u32 = i32;\n"
     "@group(0) @binding(0) var<storage, read_write> o : array<i32>;\n"
     "@group(0) @binding(1) var<storage, read> src : array<i32>;\n" MAIN
     "  o[0] = countLeadingZeros(src[0]);\n"
     "  o[1] = countLeadingZeros(src[1]);\n"
     "  o[2] = countLeadingZeros(src[2]);\n"
     "  o[3] = u32(-4);\n"
     "}\n",
     {8, 32, 0, I(-4)},
     {0x00f00000u, 0, 0xffffffffu}},
    {"UserAsuintBesideStore",
     OUT "fn asuint(x : u32) -> u32 { return x + 1000u; }\n" MAIN "  o[0] = 5u;\n"
         "  o[1] = asuint(1u);\n"
         "}\n",
     {5, 1001}},

    // A variable declared without initializer in a loop body starts at zero every iteration.
    {"VarWithoutInitializerInLoopBody",
     OUT IN "struct S { a : u32, b : u32 }\n" MAIN "  var s = 0u;\n"
            "  var t = 0u;\n"
            "  var r = 0u;\n"
            "  for (var i = 0u; i < src[0]; i++) {\n"
            "    var x : u32;\n"
            "    x += i;\n"
            "    s += x;\n"
            "    var a : array<u32, 2>;\n"
            "    a[1] += i;\n"
            "    t += a[1];\n"
            "    var st : S;\n"
            "    st.b += i;\n"
            "    r += st.b;\n"
            "  }\n"
            "  o[0] = s;\n"
            "  o[1] = t;\n"
            "  o[2] = r;\n"
            "}\n",
     // 0 + 1 + 2 + 3
     {6, 6, 6},
     {4},
     {},
     1,
     kZeroArrayCast},

    // Std140 with a uniform structure passed by pointer.
    {"Std140Mat2x2PointerParameter",
     "enable quorvane_experimental_full_ptr_parameters;\n" OUT "struct S { m : mat2x2<f32> }\n"
     "@group(0) @binding(2) var<uniform> u : S;\n"
     "fn g(p : ptr<uniform, S>) -> f32 { return (*p).m[0].x; }\n"
     "fn h(p : ptr<uniform, S>) -> f32 { return (*p).m[1].y; }\n" MAIN
     "  o[0] = bitcast<u32>(g(&u));\n"
     "  o[1] = bitcast<u32>(h(&u));\n"
     "}\n",
     // mat2x2<f32> in a uniform buffer: columns of 8 bytes
     {F(1.0f), F(4.0f)},
     {},
     {F(1.0f), F(2.0f), F(3.0f), F(4.0f)}},

    // Robustness: out-of-bounds indexes are clamped to the last element (WGSL lets a read give
    // any element in bounds; the clamp makes it the last one, and a signed index is taken as
    // u32 first, so -1 is clamped too).
    {"RuntimeArrayIndexClamp",
     OUT IN MAIN "  o[src[0]] = 1u;\n"
                 "  o[0] = src[src[1]];\n"
                 "  let i = i32(src[1]);\n"
                 "  o[1] = src[i];\n"
                 "  o[2] = src[2];\n"
                 "}\n",
     {13, 13, 11, 1},
     {100, 0xffffffffu, 11, 12, 13}},
    {"FixedArrayVectorAndMatrixIndexClamp",
     OUT IN "var<private> a = array<u32, 4>(10u, 11u, 12u, 13u);\n" MAIN "  let big = src[0];\n"
            "  let neg = i32(src[1]);\n"
            "  o[0] = a[big];\n"
            "  o[1] = a[neg];\n"
            "  var f = array<u32, 3>(20u, 21u, 22u);\n"
            "  f[big] = 29u;\n"
            "  o[2] = f[2];\n"
            "  let v = vec4<u32>(30u, 31u, 32u, 33u);\n"
            "  o[3] = v[big];\n"
            "  var w = vec3<u32>(0u, 0u, 0u);\n"
            "  w[neg] = 7u;\n"
            "  o[4] = w.z;\n"
            "  let m = mat3x3<f32>(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0);\n"
            "  o[5] = u32(m[big][big]);\n"
            "  o[6] = u32(m[big].x);\n"
            "  var mm = mat2x2<f32>(1.0, 2.0, 3.0, 4.0);\n"
            "  mm[neg] = vec2<f32>(8.0, 9.0);\n"
            "  o[7] = u32(mm[1][0] + mm[0][1]);\n"
            "  o[8] = a[src[2]];\n"
            "}\n",
     {13, 13, 29, 33, 7, 9, 7, 10, 12},
     {100, 0xffffffffu, 2}},
    // Arrays of arrays of matrices of four shapes with initializers: module-scope private
    // variables, a constant and a function variable, indexed by constants, by values read at
    // run time and inside a loop. (glslang reads the HLSL's brace initializers of these right.)
    {"ArraysOfArraysOfMatricesInitialized",
     OUT IN
     "var<private> a : array<array<mat2x2f, 2>, 2> = array(array(mat2x2f(1, 2, 3, 4), mat2x2f(5, "
     "6, 7, 8)), array(mat2x2f(9, 10, 11, 12), mat2x2f(13, 14, 15, 16)));\n"
     "const c = array(array(mat3x2f(1, 2, 3, 4, 5, 6), mat3x2f(7, 8, 9, 10, 11, 12)), "
     "array(mat3x2f(13, 14, 15, 16, 17, 18), mat3x2f(19, 20, 21, 22, 23, 24)));\n"
     "var<private> b : array<array<mat4x4f, 2>, 3> = array(array(mat4x4f(1, 2, 3, 4, 5, 6, 7, 8, "
     "9, 10, 11, 12, 13, 14, 15, 16), mat4x4f(17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, "
     "30, 31, 32)), array(mat4x4f(33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48), "
     "mat4x4f(49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64)), array(mat4x4f(65, "
     "66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80), mat4x4f(81, 82, 83, 84, 85, 86, "
     "87, 88, 89, 90, 91, 92, 93, 94, 95, 96)));\n" MAIN "  let i = src[0];\n"
     "  let j = src[1];\n"
     "  let k = src[2];\n"
     "  let r = src[3];\n"
     "  o[0] = u32(a[i][j][r][j]);\n"
     "  o[1] = u32(a[1][1][0][1]);\n"
     "  o[2] = u32(c[i][i][k][r]);\n"
     "  o[3] = u32(c[0][1][2][0]);\n"
     "  var s = 0.0;\n"
     "  var t = 0.0;\n"
     "  for (var n = 0u; n < 2u; n++) {\n"
     "    s += a[n][j][n][r];\n"
     "    t += c[n][i][k][n];\n"
     "  }\n"
     "  o[4] = u32(s);\n"
     "  o[5] = u32(t);\n"
     "  o[6] = u32(b[k][i][k + 1][r]);\n"
     "  var f : array<array<mat2x3f, 2>, 2> = array(array(mat2x3f(1, 2, 3, 4, 5, 6), mat2x3f(7, 8, "
     "9, 10, 11, 12)), array(mat2x3f(13, 14, 15, 16, 17, 18), mat2x3f(19, 20, 21, 22, 23, 24)));\n"
     "  o[7] = u32(f[i][j][i][k]);\n"
     "}\n",
     {11, 14, 24, 11, 14, 35, 94, 18},
     {1, 0, 2, 1}},
    {"TextureLoadClamp",
     OUT IN "@group(0) @binding(3) var t : texture_2d<u32>;\n" MAIN "  let big = i32(src[0]);\n"
            "  let neg = i32(src[1]);\n"
            "  o[0] = textureLoad(t, vec2<i32>(neg, big), 0).x;\n"
            "  o[1] = textureLoad(t, vec2<i32>(1, 0), 0).x;\n"
            "  o[2] = textureLoad(t, vec2<u32>(src[0], 0u), 0).x;\n"
            "  o[3] = textureLoad(t, vec2<i32>(0, 1), big).x;\n"
            "  o[4] = textureDimensions(t).x;\n"
            "  o[5] = textureLoad(t, vec2<i32>(big, big), neg).x;\n"
            "  o[6] = textureLoad(t, vec2<i32>(1, 1), 0).w;\n"
            "}\n",
     // texels (x, y): (0, 0) 10, (1, 0) 11, (0, 1) 12, (1, 1) 13; coordinates and level are
     // clamped into range; r32uint reads as (r, 0, 0, 1)
     {12, 11, 11, 12, 2, 13, 1},
     {100, 0xffffffffu},
     {},
     1,
     nullptr,
     {10, 11, 12, 13},
     2},
    {"TextureLoadNegativeAbstractLevel",
     OUT "@group(0) @binding(3) var t : texture_2d<u32>;\n"
         "const L = -1;\n" MAIN "  o[0] = textureLoad(t, vec2<i32>(1, 0), -1).x;\n"
         "  o[1] = textureLoad(t, vec2(-1, 1), ~0).x;\n"
         "  o[2] = textureLoad(t, vec2<u32>(1u, 1u), L).x;\n"
         "  o[3] = textureDimensions(t, -1).y;\n"
         "}\n",
     // a negative level is clamped to the last (the only) level, as a negative i32 is;
     // coordinates (-1, 1) are clamped to (0, 1)
     {11, 12, 13, 2},
     {},
     {},
     1,
     nullptr,
     {10, 11, 12, 13},
     2},
    {"ArrayLength",
     OUT IN MAIN "  o[0] = arrayLength(&o);\n"
                 "  o[1] = arrayLength(&src);\n"
                 "  o[2] = src[arrayLength(&src) - 1u];\n"
                 "}\n",
     {3, 5, 44},
     {0, 0, 0, 0, 44}},
    {"ArrayLengthOfAMemberArray",
     OUT "struct B { n : u32, d : array<vec2<u32>> }\n"
         "@group(0) @binding(1) var<storage, read> b : B;\n" MAIN
         // 28 bytes, the array at offset 8 with a stride of 8: two elements
         "  o[0] = arrayLength(&b.d);\n"
         "  o[1] = b.d[1].y;\n"
         "  o[2] = b.d[b.n].x;\n"
         "}\n",
     {2, 44, 3},
     {9, 0, 1, 2, 3, 44, 0}},

    // Integer division and remainder: x / 0 is x, x % 0 is 0, and so are MIN / -1 and MIN % -1.
    {"SignedDivisionAndModulo",
     OUT IN MAIN "  let a = i32(src[0]);\n"
                 "  let z = i32(src[1]);\n"
                 "  let m = i32(src[2]);\n"
                 "  let n = i32(src[3]);\n"
                 "  let b = i32(src[4]);\n"
                 "  o[0] = u32(a / z);\n"
                 "  o[1] = u32(a % z);\n"
                 "  o[2] = u32(m / n);\n"
                 "  o[3] = u32(m % n);\n"
                 "  o[4] = u32(-a / 2);\n"
                 "  o[5] = u32(-a % 2);\n"
                 "  o[6] = u32(a % b);\n"
                 "  o[7] = u32(-a % b);\n"
                 "  o[8] = u32(a / b);\n"
                 "  let v = vec2<i32>(a, -a) / vec2<i32>(z, b);\n"
                 "  o[9] = u32(v.x);\n"
                 "  o[10] = u32(v.y);\n"
                 "  let w = vec2<i32>(m, a) % vec2<i32>(n, z);\n"
                 "  o[11] = u32(w.x);\n"
                 "  o[12] = u32(w.y);\n"
                 "  o[13] = u32(m / 2);\n"
                 "  let v2 = vec2<i32>(a, m) / n;\n"
                 "  o[14] = u32(v2.x);\n"
                 "  o[15] = u32(v2.y);\n"
                 "}\n",
     {7, 0, 0x80000000u, 0, I(-3), I(-1), 1, I(-1), I(-3), 7, 3, 0, 0, 0xc0000000u, I(-7),
      0x80000000u},
     {7, 0, 0x80000000u, 0xffffffffu, I(-2)}},
    // Unsigned operations on values of 2^31 and above, where a signed opcode gives another
    // result; signed ones where an unsigned opcode would.
    {"UnsignedAndSignedOpcodes",
     OUT IN MAIN "  let big = src[0];\n"
                 "  let top = src[1];\n"
                 "  let one = src[2];\n"
                 "  let zero = src[3];\n"
                 "  let ten = src[4];\n"
                 "  let ones = src[5];\n"
                 "  o[0] = big / (one + one);\n"
                 "  o[1] = ones % ten;\n"
                 "  o[2] = top / 3u;\n"
                 "  o[3] = top % 3u;\n"
                 "  o[4] = ten / zero;\n"
                 "  o[5] = ten % zero;\n"
                 "  o[6] = ones / top;\n"
                 "  o[7] = select(0u, 1u, top >= one);\n"
                 "  o[8] = select(0u, 1u, ones > ten);\n"
                 "  o[9] = select(0u, 1u, one < top);\n"
                 "  o[10] = select(0u, 1u, top <= one);\n"
                 "  o[11] = select(0u, 1u, big >= ones);\n"
                 "  o[12] = max(top, one);\n"
                 "  o[13] = min(top, one);\n"
                 "  o[14] = top >> 31u;\n"
                 "  o[15] = bitcast<u32>(f32(ones));\n"
                 "  o[16] = clamp(ones, one, top);\n"
                 "  let v = vec2<u32>(big, ones) / vec2<u32>(2u, top);\n"
                 "  o[17] = v.x;\n"
                 "  o[18] = v.y;\n"
                 "  o[19] = select(0u, 1u, all(vec2<u32>(top, ones) > vec2<u32>(one, ten)));\n"
                 "  let sm = i32(top);\n"
                 "  o[20] = select(0u, 1u, sm < i32(one));\n"
                 "  o[21] = u32(sm >> 31u);\n"
                 "  o[22] = u32(max(sm, 1));\n"
                 "  o[23] = u32(min(sm, 1));\n"
                 "  o[24] = bitcast<u32>(f32(sm));\n"
                 "  o[25] = u32(clamp(i32(ones), -3, 3));\n"
                 "  o[26] = select(0u, 1u, i32(ones) >= 0);\n"
                 "  o[27] = u32(abs(sm));\n"
                 "}\n",
     {0x7fffffffu,
      5,
      0x2aaaaaaau,
      2,
      10,
      0,
      1,
      1,
      1,
      1,
      0,
      0,
      0x80000000u,
      1,
      1,
      F(4294967296.0f),
      0x80000000u,
      0x7fffffffu,
      1,
      1,
      1,
      0xffffffffu,
      1,
      0x80000000u,
      F(-2147483648.0f),
      I(-1),
      0,
      0x80000000u},
     {0xfffffffeu, 0x80000000u, 1, 0, 10, 0xffffffffu}},

    // Float to integer conversions saturate.
    {"FloatToIntegerSaturates",
     OUT IN "fn x(i : u32) -> f32 { return bitcast<f32>(src[i]); }\n" MAIN
            "  o[0] = u32(i32(x(0)));\n"
            "  o[1] = u32(i32(x(1)));\n"
            "  o[2] = u32(x(2));\n"
            "  o[3] = u32(x(3));\n"
            "  o[4] = u32(x(4));\n"
            "  o[5] = u32(i32(x(5)));\n"
            "  o[6] = u32(x(6));\n"
            "  o[7] = u32(i32(x(7)));\n"
            "  o[8] = u32(i32(x(8)));\n"
            "  o[9] = u32(i32(x(9)));\n"
            "  o[10] = u32(x(10));\n"
            "  o[11] = u32(x(11));\n"
            "  let v = vec2<i32>(vec2<f32>(x(0), x(1)));\n"
            "  o[12] = u32(v.x);\n"
            "  o[13] = u32(v.y);\n"
            "  let w = vec2<u32>(vec2<f32>(x(2), x(3)));\n"
            "  o[14] = w.x;\n"
            "  o[15] = w.y;\n"
            "}\n",
     {0x7fffffffu, 0x80000000u, 0, 0xffffffffu, 3000000000u, I(-2), 2, 0x7fffff80u, 0x7fffffffu,
      0x80000000u, 0xffffff00u, 0, 0x7fffffffu, 0x80000000u, 0, 0xffffffffu},
     {F(3e9f), F(-3e9f), F(-5.0f), F(5e9f), F(3e9f), F(-2.7f), F(2.9f), F(2147483520.0f),
      F(2147483648.0f), F(-2147483648.0f), F(4294967040.0f), F(-0.5f)}},

    // Bit builtins with offsets and counts that reach or pass 32, and shifts by 32 and more
    // (the amount is taken modulo 32).
    {"BitBuiltinsAtTheirEdges",
     OUT IN MAIN "  let e = src[0];\n"
                 "  let z = src[1];\n"
                 "  let v32 = src[2];\n"
                 "  let v28 = src[3];\n"
                 "  let v40 = src[4];\n"
                 "  let v100 = src[5];\n"
                 "  let v4 = src[6];\n"
                 "  let v8 = src[7];\n"
                 "  let one = src[8];\n"
                 "  let ones = src[9];\n"
                 "  let top = src[10];\n"
                 "  let s = src[11];\n"
                 "  o[0] = extractBits(e, v28, v8);\n"
                 "  o[1] = extractBits(e, v40, v8);\n"
                 "  o[2] = extractBits(e, z, v32);\n"
                 "  o[3] = extractBits(e, v4, v100);\n"
                 "  o[4] = u32(extractBits(i32(e), v28, v8));\n"
                 "  o[5] = u32(extractBits(i32(s), v4, v8));\n"
                 "  o[6] = u32(extractBits(i32(e), v32, one));\n"
                 "  o[7] = u32(extractBits(i32(e), z, v32));\n"
                 "  o[8] = insertBits(ones, z, v28, v8);\n"
                 "  o[9] = insertBits(s, ones, v40, v4);\n"
                 "  o[10] = insertBits(z, e, z, v32);\n"
                 "  o[11] = insertBits(z, ones, v4, v100);\n"
                 "  o[12] = countLeadingZeros(z);\n"
                 "  o[13] = countLeadingZeros(one);\n"
                 "  o[14] = countLeadingZeros(top);\n"
                 "  o[15] = u32(countLeadingZeros(i32(ones)));\n"
                 "  o[16] = countTrailingZeros(z);\n"
                 "  o[17] = countTrailingZeros(top);\n"
                 "  o[18] = u32(countTrailingZeros(i32(z)));\n"
                 "  o[19] = firstLeadingBit(z);\n"
                 "  o[20] = firstLeadingBit(one);\n"
                 "  o[21] = firstLeadingBit(top);\n"
                 "  o[22] = u32(firstLeadingBit(i32(ones)));\n"
                 "  o[23] = u32(firstLeadingBit(i32(z)));\n"
                 "  o[24] = u32(firstLeadingBit(i32(top)));\n"
                 "  o[25] = u32(firstLeadingBit(-2i * i32(one)));\n"
                 "  o[26] = u32(firstLeadingBit(i32(s)));\n"
                 "  o[27] = firstTrailingBit(z);\n"
                 "  o[28] = firstTrailingBit(top);\n"
                 "  o[29] = u32(firstTrailingBit(i32(z)));\n"
                 "  o[30] = u32(firstTrailingBit(i32(top)));\n"
                 "  o[31] = countOneBits(ones);\n"
                 "  o[32] = reverseBits(one);\n"
                 "  o[33] = one << v32;\n"
                 "  o[34] = one << (v32 + one);\n"
                 "  o[35] = top >> (v32 + one);\n"
                 "  o[36] = u32(i32(top) >> (v32 + one));\n"
                 "  o[37] = countLeadingZeros(s);\n"
                 "  o[38] = firstLeadingBit(s);\n"
                 "  o[39] = countTrailingZeros(e);\n"
                 "  let ve = extractBits(vec2<u32>(e, s), v28, v8);\n"
                 "  o[40] = ve.x;\n"
                 "  o[41] = ve.y;\n"
                 "  let vc = countLeadingZeros(vec2<u32>(z, s));\n"
                 "  o[42] = vc.x;\n"
                 "  o[43] = vc.y;\n"
                 "}\n",
     {0xa,         0,           0xabcdef12u, 0x0abcdef1u,
      0xfffffffau, 0x67,        0,           0xabcdef12u,
      0x0fffffffu, 0x12345678u, 0xabcdef12u, 0xfffffff0u,
      32,          31,          0,           0,
      32,          31,          32,          0xffffffffu,
      0,           31,          0xffffffffu, 0xffffffffu,
      30,          0,           28,          0xffffffffu,
      31,          0xffffffffu, 31,          32,
      0x80000000u, 1,           2,           0x40000000u,
      0xc0000000u, 3,           28,          1,
      0xa,         0x1,         32,          3},
     {0xabcdef12u, 0, 32, 28, 40, 100, 4, 8, 1, 0xffffffffu, 0x80000000u, 0x12345678u}},
    {"FloatAndIntegerPolyfills",
     OUT IN "fn x(i : u32) -> f32 { return bitcast<f32>(src[i]); }\n" MAIN
            "  o[0] = bitcast<u32>(saturate(x(0)));\n"
            "  o[1] = bitcast<u32>(saturate(x(1)));\n"
            "  o[2] = bitcast<u32>(saturate(x(2)));\n"
            "  let q = quantizeToF16(vec2<f32>(x(3), x(4)));\n"
            "  o[3] = bitcast<u32>(q.x);\n"
            "  o[4] = bitcast<u32>(q.y);\n"
            "  o[5] = u32(clamp(i32(src[5]), -3, 3));\n"
            "  o[6] = u32(clamp(i32(src[6]), -3, 3));\n"
            "  let vc = clamp(vec2<u32>(src[5], src[6]), vec2<u32>(2u), vec2<u32>(8u));\n"
            "  o[7] = vc.x;\n"
            "  o[8] = vc.y;\n"
            "}\n",
     // quantizeToF16(0.1) is the half nearest 0.1: 1638 / 16384
     {F(1.0f), F(0.0f), F(0.25f), F(1.0f), F(0.0999755859375f), I(-3), 3, 8, 5},
     {F(1.5f), F(-0.5f), F(0.25f), F(1.0001f), F(0.1f), I(-5), 5}},

    {"LdexpFrexpAndAnyOfAScalar",
     OUT IN "fn x(i : u32) -> f32 { return bitcast<f32>(src[i]); }\n" MAIN
            "  o[0] = bitcast<u32>(ldexp(x(0), i32(src[1])));\n"
            "  let fr = frexp(x(2));\n"
            "  o[1] = bitcast<u32>(fr.fract);\n"
            "  o[2] = u32(fr.exp);\n"
            "  o[3] = select(0u, 1u, any(src[3] != 0u));\n"
            "  o[4] = select(0u, 1u, all(src[1] == 0u));\n"
            "}\n",
     // 1.5 * 2^10; -12 = -0.75 * 2^4
     {F(1536.0f), F(-0.75f), 4, 1, 0},
     {F(1.5f), 10, F(-12.0f), 1},
     {},
     1,
     "ldexp(x, int), any() of a scalar and the sign of frexp are mistranslated"},

    // Workgroup memory starts zeroed in every workgroup.
    {"WorkgroupMemoryStartsZeroed",
     OUT "struct P { a : vec3<u32>, b : u32 }\n"
         "var<workgroup> w : array<u32, 4>;\n"
         "var<workgroup> n : atomic<u32>;\n"
         "var<workgroup> p : P;\n"
         "@compute @workgroup_size(4)\n"
         "fn main(@builtin(local_invocation_index) l : u32,\n"
         "        @builtin(workgroup_id) g : vec3<u32>) {\n"
         "  let before = w[l] + p.a.x + p.a.z + p.b;\n"
         "  workgroupBarrier();\n"
         "  w[l] = 1000u + l;\n"
         "  if (l == 0u) { p = P(vec3<u32>(5u), 6u); }\n"
         "  atomicAdd(&n, 1u);\n"
         "  workgroupBarrier();\n"
         "  o[g.x * 4u + l] = before + atomicLoad(&n) * 100u + w[3u - l] - (1003u - l) +\n"
         "                    workgroupUniformLoad(&p.b) - 6u;\n"
         "}\n",
     std::vector<uint32_t>(32, 400),
     {},
     {},
     8},

    // Stores through a run-time index into one component of workgroup data: each invocation
    // stores its own component, and no store may undo another invocation's.
    {"WorkgroupVectorComponentByIndex",
     OUT "var<workgroup> wv : vec4<u32>;\n"
         "@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) l : u32) {\n"
         "  wv[l] = l + 1u;\n"
         "  workgroupBarrier();\n"
         "  if (l == 0u) { for (var c = 0u; c < 4u; c++) { o[c] = wv[c]; } }\n"
         "}\n",
     {1, 2, 3, 4},
     {},
     {},
     2},
    {"WorkgroupMatrixColumnByIndex",
     OUT "var<workgroup> wm : mat4x4<f32>;\n"
         "@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) l : u32) {\n"
         "  wm[l] = vec4<f32>(f32(l) + 1.0, 0.5, f32(l), 2.0);\n"
         "  workgroupBarrier();\n"
         "  if (l == 0u) {\n"
         "    for (var c = 0u; c < 16u; c++) { o[c] = bitcast<u32>(wm[c / 4u][c % 4u]); }\n"
         "  }\n"
         "}\n",
     {F(1), F(0.5), F(0), F(2), F(2), F(0.5), F(1), F(2), F(3), F(0.5), F(2), F(2), F(4), F(0.5),
      F(3), F(2)}},
    {"WorkgroupMatrixElementByIndices",
     OUT "var<workgroup> wm : mat2x2<f32>;\n"
         "@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) l : u32) {\n"
         "  wm[l / 2u][l % 2u] = f32(l) + 1.0;\n"
         "  workgroupBarrier();\n"
         "  if (l == 0u) { for (var c = 0u; c < 4u; c++) { o[c] = bitcast<u32>(wm[c / 2u][c % "
         "2u]); } }\n"
         "}\n",
     {F(1), F(2), F(3), F(4)}},
    // One of the two indices constant, the other chosen at run time; a matrix that is not
    // square.
    {"WorkgroupMatrixElementByOneIndex",
     OUT "var<workgroup> wm : mat3x2<f32>;\n"
         "@compute @workgroup_size(6) fn main(@builtin(local_invocation_index) l : u32) {\n"
         "  let v = f32(l) + 1.0;\n"
         "  if (l < 2u) {\n"
         "    wm[0][l] = v;\n"
         "  } else if (l < 4u) {\n"
         "    wm[l - 1u][0] = v;\n"
         "  } else {\n"
         "    wm[l - 3u][1] = v;\n"
         "  }\n"
         "  workgroupBarrier();\n"
         "  if (l == 0u) { for (var c = 0u; c < 6u; c++) { o[c] = bitcast<u32>(wm[c / 2u][c % "
         "2u]); } }\n"
         "}\n",
     {F(1), F(2), F(3), F(5), F(4), F(6)}},
    {"WorkgroupArrayOfVectorsComponentByIndex",
     OUT "var<workgroup> wa : array<vec2<u32>, 3>;\n"
         "@compute @workgroup_size(6) fn main(@builtin(local_invocation_index) l : u32) {\n"
         "  wa[l / 2u][l % 2u] = l + 10u;\n"
         "  workgroupBarrier();\n"
         "  if (l == 0u) { for (var c = 0u; c < 6u; c++) { o[c] = wa[c / 2u][c % 2u]; } }\n"
         "}\n",
     {10, 11, 12, 13, 14, 15}},
    // A signed index into a vector of signed elements, beside a member that one invocation
    // stores alone.
    {"WorkgroupStructureVectorMemberByIndex",
     OUT "struct P { a : u32, v : vec4<i32> }\n"
         "var<workgroup> p : P;\n"
         "@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) l : u32) {\n"
         "  p.v[i32(l)] = i32(l) - 8;\n"
         "  if (l == 3u) { p.a = 7u; }\n"
         "  workgroupBarrier();\n"
         "  if (l == 0u) {\n"
         "    o[0] = p.a;\n"
         "    for (var c = 0; c < 4; c++) { o[c + 1] = bitcast<u32>(p.v[c]); }\n"
         "  }\n"
         "}\n",
     {7, I(-8), I(-7), I(-6), I(-5)}},
    // The stores in helpers that take no pointer, one a compound assignment.
    {"WorkgroupComponentStoresInHelpers",
     OUT "var<workgroup> wf : vec3<f32>;\n"
         "var<workgroup> wc : vec4<u32>;\n"
         "fn put(i : u32, v : f32) { wf[i] = v; }\n"
         "fn bump(i : u32) { wc[i] += i + 1u; }\n"
         "@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) l : u32) {\n"
         "  if (l < 3u) { put(l, f32(l) * 2.0 + 0.5); }\n"
         "  bump(l);\n"
         "  workgroupBarrier();\n"
         "  if (l == 0u) {\n"
         "    for (var c = 0u; c < 3u; c++) { o[c] = bitcast<u32>(wf[c]); }\n"
         "    for (var c = 0u; c < 4u; c++) { o[c + 3u] = wc[c]; }\n"
         "  }\n"
         "}\n",
     {F(0.5), F(2.5), F(4.5), 1, 2, 3, 4}},
    // A value that is indexed (a constructor, a swizzle, a sum, a select) is evaluated before an
    // index whose call changes what the value read; a variable indexed so is loaded after it,
    // as is a constant.
    {"IndexedValueBeforeTheIndexsSideEffects",
     OUT "var<private> P : u32 = 5u;\n"
         "var<private> Q : vec2<u32> = vec2<u32>(5u, 6u);\n"
         "fn f() -> u32 { P = 9u; Q = vec2<u32>(9u); return 0u; }\n"
         "fn g() -> i32 { P = 9u; return 0i; }\n" MAIN "  o[0] = vec2<u32>(P, 1u)[f()];\n"
         "  P = 5u;\n"
         "  o[1] = select(vec2<u32>(P, 1u), vec2<u32>(2u), vec2<bool>(false, true))[f()];\n"
         "  P = 5u;\n"
         "  o[2] = (vec2<u32>(P) + 1u)[min(f(), 1u)];\n"
         "  Q = vec2<u32>(5u, 6u);\n"
         "  o[3] = Q.yx[f()];\n"
         "  Q = vec2<u32>(5u, 6u);\n"
         "  o[4] = Q[f()];\n"
         "  P = 5u;\n"
         "  o[5] = bitcast<u32>(vec2<i32>(i32(P), 3i)[g()] + array<i32, 2>(4i, 7i)[g()]);\n"
         "}\n",
     {5, 5, 6, 6, 9, 9}},
    // Indices with side effects are evaluated once, in order: the array index, the component
    // index, the value.
    {"WorkgroupComponentIndexEvaluatedOnceInOrder",
     OUT "var<workgroup> wv : vec4<u32>;\n"
         "var<workgroup> n : atomic<u32>;\n"
         "var<workgroup> wa : array<vec2<u32>, 4>;\n"
         "var<workgroup> wb : array<vec2<u32>, 4>;\n"
         "var<private> k : u32;\n"
         "fn next() -> u32 { k += 1u; return k - 1u; }\n"
         "@compute @workgroup_size(4) fn main(@builtin(local_invocation_index) l : u32) {\n"
         "  wv[atomicAdd(&n, 1u)] = 1u;\n"
         "  wa[l][next()] = next() * 10u + l;\n"
         "  wb[next() - 2u + l][l % 2u] = k;\n"
         "  workgroupBarrier();\n"
         "  if (l == 0u) {\n"
         "    for (var c = 0u; c < 4u; c++) { o[c] = wv[c]; }\n"
         "    o[4] = atomicLoad(&n);\n"
         "    for (var c = 0u; c < 8u; c++) { o[c + 5u] = wa[c / 2u][c % 2u]; }\n"
         "    for (var c = 0u; c < 8u; c++) { o[c + 13u] = wb[c / 2u][c % 2u]; }\n"
         "  }\n"
         "}\n",
     {1, 1, 1, 1, 4, 10, 0, 11, 0, 12, 0, 13, 0, 3, 0, 0, 3, 3, 0, 0, 3}},
    // One invocation: two array indices, the component index and the value each advance a
    // counter, and are evaluated in that order, once.
    {"WorkgroupComponentStoreOfSideEffects",
     OUT "var<workgroup> w : array<array<vec2<u32>, 2>, 2>;\n"
         "var<private> k : u32;\n"
         "fn next() -> u32 { k += 1u; return k - 1u; }\n"
         "@compute @workgroup_size(1) fn main() {\n"
         "  w[next()][next()][next() - 2u] = next() * 10u + 1u;\n"
         "  for (var c = 0u; c < 8u; c++) { o[c] = w[c / 4u][(c / 2u) % 2u][c % 2u]; }\n"
         "  o[8] = k;\n"
         "}\n",
     {0, 0, 31, 0, 0, 0, 0, 0, 4}},
    // One invocation stores different values into the components one after another: each case
    // stores its own component alone, and the case after it does not run.
    {"WorkgroupComponentStoresOfDifferentValues",
     OUT "var<workgroup> wv : vec2<u32>;\n"
         "var<workgroup> wm : mat2x2<f32>;\n"
         "@compute @workgroup_size(1) fn main() {\n"
         "  var i = 1u;\n"
         "  wv[i] = 7u;\n"
         "  i = 0u;\n"
         "  wv[i] = 5u;\n"
         "  var c = 1u;\n"
         "  var r = 0u;\n"
         "  wm[c][r] = 2.0;\n"
         "  c = 0u;\n"
         "  r = 1u;\n"
         "  wm[c][r] = 3.0;\n"
         "  r = 0u;\n"
         "  wm[c][r] = 1.0;\n"
         "  o[0] = wv[0];\n"
         "  o[1] = wv[1];\n"
         "  for (var e = 0u; e < 4u; e++) { o[e + 2u] = bitcast<u32>(wm[e / 2u][e % 2u]); }\n"
         "}\n",
     {5, 7, F(1), F(3), F(2), F(0)}},

    // Atomics and the values they return.
    {"UnsignedAtomics",
     "struct Out { a : atomic<u32>, r : array<u32, 12> }\n"
     "@group(0) @binding(0) var<storage, read_write> o : Out;\n"
     "@compute @workgroup_size(1) fn main() {\n"
     "  atomicStore(&o.a, 10u);\n"
     "  o.r[0] = atomicAdd(&o.a, 5u);\n"
     "  o.r[1] = atomicSub(&o.a, 20u);\n"
     "  o.r[2] = atomicMax(&o.a, 7u);\n"
     "  o.r[3] = atomicMin(&o.a, 7u);\n"
     "  o.r[4] = atomicAnd(&o.a, 6u);\n"
     "  o.r[5] = atomicOr(&o.a, 9u);\n"
     "  o.r[6] = atomicXor(&o.a, 5u);\n"
     "  o.r[7] = atomicExchange(&o.a, 99u);\n"
     "  let x = atomicCompareExchangeWeak(&o.a, 99u, 3u);\n"
     "  o.r[8] = x.old_value;\n"
     "  o.r[9] = select(0u, 1u, x.exchanged);\n"
     "  let y = atomicCompareExchangeWeak(&o.a, 99u, 4u);\n"
     "  o.r[10] = y.old_value;\n"
     "  o.r[11] = select(0u, 1u, y.exchanged);\n"
     "}\n",
     // 10 +5 = 15, -20 wraps to 0xfffffffb, which stays the unsigned maximum
     {3, 10, 15, 0xfffffffbu, 0xfffffffbu, 7, 6, 15, 10, 99, 1, 3, 0}},
    {"SignedAtomics",
     "struct Out { b : atomic<i32>, r : array<i32, 5> }\n"
     "@group(0) @binding(0) var<storage, read_write> o : Out;\n"
     "@compute @workgroup_size(1) fn main() {\n"
     "  atomicStore(&o.b, -5);\n"
     "  o.r[0] = atomicMax(&o.b, 3);\n"
     "  o.r[1] = atomicMin(&o.b, -10);\n"
     "  o.r[2] = atomicAdd(&o.b, -1);\n"
     "  o.r[3] = atomicMax(&o.b, -20);\n"
     "  o.r[4] = atomicLoad(&o.b);\n"
     "}\n",
     {I(-11), I(-5), 3, I(-10), I(-11), I(-11)},
     {},
     {},
     1,
     "signed Interlocked* is lowered as unsigned"},
    {"AtomicsAcrossInvocations",
     "struct Out { n : atomic<u32>, m : atomic<u32>, k : atomic<u32> }\n"
     "@group(0) @binding(0) var<storage, read_write> o : Out;\n"
     "var<workgroup> c : atomic<u32>;\n"
     "@compute @workgroup_size(64) fn main(@builtin(local_invocation_index) l : u32) {\n"
     "  atomicAdd(&o.n, 1u);\n"
     "  atomicMin(&o.m, l + 7u);\n"
     "  if (atomicAdd(&c, 1u) == 63u) {\n"
     "    atomicAdd(&o.k, 1u);\n"
     "  }\n"
     "}\n",
     // 4 workgroups of 64: n counts 256 from the fill value, k one per workgroup
     {kFill + 256, 7, kFill + 4},
     {},
     {},
     4},

    // Uniform buffer layout: word k of the buffer is 0x3f800000 + k (floats near 1).
    {"UniformBufferLayout",
     "struct U {\n"
     "  m3 : mat3x3<f32>,\n"
     "  v : vec3<f32>,\n"
     "  s : f32,\n"
     "  a : array<vec4<u32>, 2>,\n"
     "  m2 : mat2x2<f32>,\n"
     "  m32 : mat3x2<f32>,\n"
     "  t : u32,\n"
     "}\n"
     "@group(0) @binding(2) var<uniform> u : U;\n" OUT IN MAIN "  let i = src[0];\n"
     "  o[0] = bitcast<u32>(u.m3[0][0]);\n"
     "  o[1] = bitcast<u32>(u.m3[1][2]);\n"
     "  o[2] = bitcast<u32>(u.m3[2][1]);\n"
     "  o[3] = bitcast<u32>(u.v.x);\n"
     "  o[4] = bitcast<u32>(u.v.z);\n"
     "  o[5] = bitcast<u32>(u.s);\n"
     "  o[6] = u.a[0].y;\n"
     "  o[7] = u.a[1].w;\n"
     "  o[8] = bitcast<u32>(u.m2[0][1]);\n"
     "  o[9] = bitcast<u32>(u.m2[1][0]);\n"
     "  let m = u.m2;\n"
     "  o[10] = bitcast<u32>(m[1][1]);\n"
     "  o[11] = bitcast<u32>(u.m32[2][1]);\n"
     "  o[12] = bitcast<u32>(u.m32[1][0]);\n"
     "  o[13] = u.t;\n"
     "  o[14] = bitcast<u32>(u.m2[i].y);\n"
     "  o[15] = u.a[i].x;\n"
     "  o[16] = bitcast<u32>(u.m3[i].z);\n"
     "  let m32 = u.m32;\n"
     "  o[17] = bitcast<u32>(m32[0][1]);\n"
     "  let v = u.v;\n"
     "  o[18] = bitcast<u32>(v.y);\n"
     "  o[19] = bitcast<u32>(u.m3[2].x);\n"
     "  o[20] = bitcast<u32>(u.m32[i].y);\n"
     "  o[21] = u.a[src[1]].x;\n"
     "  o[22] = bitcast<u32>(u.m2[src[1]].y);\n"
     "}\n",
     // offsets: m3 0 (columns 16 apart), v 48, s 60, a 64, m2 96 (columns 8 apart), m32 112,
     // t 136; 144 bytes
     {W(0),  W(6),  W(9),  W(12), W(14), W(15), W(17), W(23), W(25), W(26), W(27), W(33),
      W(30), W(34), W(27), W(20), W(6),  W(29), W(13), W(8),  W(31), W(20), W(27)},
     // index 100 is clamped to the last element or column
     {1, 100},
     UniformWords(36)},

    {"UniformBufferWholeStructLoad",
     "struct U {\n"
     "  m3 : mat3x3<f32>,\n"
     "  v : vec3<f32>,\n"
     "  s : f32,\n"
     "  a : array<vec4<u32>, 2>,\n"
     "  m2 : mat2x2<f32>,\n"
     "  m32 : mat3x2<f32>,\n"
     "  t : u32,\n"
     "}\n"
     "@group(0) @binding(2) var<uniform> u : U;\n" OUT MAIN "  let whole = u;\n"
     "  o[0] = bitcast<u32>(whole.m3[1][2]);\n"
     "  o[1] = bitcast<u32>(whole.v.y);\n"
     "  o[2] = bitcast<u32>(whole.s);\n"
     "  o[3] = whole.a[1].w;\n"
     "  o[4] = bitcast<u32>(whole.m2[1][0]);\n"
     "  o[5] = bitcast<u32>(whole.m32[0][1]);\n"
     "  o[6] = whole.t;\n"
     "}\n",
     {W(6), W(13), W(15), W(23), W(26), W(29), W(34)},
     {},
     UniformWords(36),
     1,
     kZeroArrayCast},

    // Pointer parameters.
    {"PointerParameters",
     OUT IN "var<private> arr = array<u32, 4>(0u, 5u, 0u, 0u);\n"
            "fn inc(p : ptr<function, u32>) { *p += 1u; }\n"
            "fn put(p : ptr<private, array<u32, 4>>, i : u32, v : u32) { (*p)[i] = v; }\n"
            "fn swap(p : ptr<function, vec2<u32>>) { *p = (*p).yx; }\n"
            "fn deep(p : ptr<function, u32>) { inc(p); inc(p); }\n" MAIN "  var x = 5u;\n"
            "  inc(&x);\n"
            "  deep(&x);\n"
            "  o[0] = x;\n"
            "  put(&arr, src[0], 9u);\n"
            "  o[1] = arr[2];\n"
            "  o[2] = arr[0];\n"
            "  var v = vec2<u32>(1u, 2u);\n"
            "  swap(&v);\n"
            "  o[3] = v.x;\n"
            "  o[4] = v.y;\n"
            "  put(&arr, src[1], 1u);\n"
            "  o[5] = arr[3];\n"
            "}\n",
     {8, 9, 0, 2, 1, 1},
     {2, 100}},
    {"PointerParametersToMembersAndBuffers",
     "enable quorvane_experimental_full_ptr_parameters;\n" OUT IN
     "struct S { a : u32, b : array<u32, 3> }\n"
     "var<workgroup> wv : u32;\n"
     "fn wadd(p : ptr<workgroup, u32>, v : u32) -> u32 { *p += v; return *p; }\n"
     "fn bump(p : ptr<function, u32>) { *p += 10u; }\n"
     "fn store(p : ptr<storage, array<u32>, read_write>, i : u32, v : u32) { (*p)[i] = v; }\n"
     "fn first(p : ptr<storage, array<u32>, read>) -> u32 { return (*p)[0]; }\n" MAIN
     "  var s : S;\n"
     "  bump(&s.a);\n"
     "  bump(&s.b[src[0]]);\n"
     "  bump(&s.b[1]);\n"
     "  o[0] = s.a;\n"
     "  o[1] = s.b[1];\n"
     "  store(&o, 2u, first(&src));\n"
     "  store(&o, src[2], 7u);\n"
     "  o[3] = wadd(&wv, 3u) + wadd(&wv, 4u);\n"
     "}\n",
     // index 50 of o is clamped to 4
     {10, 20, 1, 10, 7},
     {1, 0, 50}},

    // Constant arrays inside expressions: assigned, indexed at run time, nested, of structures,
    // passed to and returned from functions, in select(), comparisons, declarations and loops.
    {"ConstantArraysInsideExpressions",
     OUT IN "struct S { m0 : u32, m1 : array<vec2i, 2> }\n"
            "struct T { a : array<S, 2>, n : array<array<u32, 2>, 2> }\n"
            "const MC0 = S(3u, array(vec2i(1, 32), vec2i(100)));\n"
            "const A = array(2u, 4294967295u);\n"
            "const N = array(array(5u, 6u), array(7u, 8u));\n"
            "const AS = array(S(1u, array(vec2i(2), vec2i(3, 4))),\n"
            "                 S(5u, array(vec2i(6), vec2i(7, 8))));\n"
            "const MT = T(AS, N);\n"
            "fn pick(a : array<u32, 2>, i : u32) -> u32 { return a[min(i, 1u)]; }\n"
            "fn make() -> array<u32, 2> { return N[1]; }\n"
            "fn members() -> array<vec2i, 2> { return MT.a[1].m1; }\n" MAIN "  let i = src[0];\n"
            "  let j = src[1];\n"
            "  var v : S;\n"
            "  v.m1 = MC0.m1;\n"
            "  o[0] = u32(v.m1[0].y);\n"
            "  o[1] = u32(v.m1[i].x);\n"
            "  o[2] = A[min(i, 1u)];\n"
            "  o[3] = N[i][j] + u32(MC0.m1[i][j]) * 10u;\n"
            "  o[4] = u32(AS[i].m1[j].y + MT.a[j].m1[i].y * 10);\n"
            "  o[5] = pick(A, j) + pick(MT.n[1], i) * 10u;\n"
            "  o[6] = make()[i] + u32(members()[i].x) * 10u;\n"
            "  o[7] = select(N[j][i], A[j], i == 1u);\n"
            "  o[8] = u32(A[i] == 4294967295u) + u32(N[i][i] > 7u) * 2u +\n"
            "         u32(any(MC0.m1[i] != vec2i(100))) * 4u;\n"
            "  let l = MC0.m1;\n"
            "  const c = N[1];\n"
            "  var w = MT.n[i];\n"
            "  o[9] = u32(l[i].x) + c[j] + w[j];\n"
            "  var sum = 0u;\n"
            "  for (var k = 0u; k < A[j]; k++) { sum += N[k & 1u][k >> 1u]; }\n"
            "  while (sum < MT.n[i][1] * 2u) { sum++; }\n"
            "  loop {\n"
            "    sum += AS[j].m0;\n"
            "    continuing { break if sum >= N[j][i] + 20u; }\n"
            "  }\n"
            "  o[10] = sum;\n"
            "}\n",
     // i = 1, j = 0; N[1][0] + 100 * 10; AS[1].m1[0].y + AS[0].m1[1].y * 10; ...; the loops:
     // 5 + 7, then up to 16, then by 1 up to 26
     {32, 100, 0xffffffffu, 1007, 46, 82, 78, 2, 3, 114, 26},
     {1, 0}},
    // A zero array indexed inside an expression: the cast binds looser than the index.
    {"ZeroArraysIndexedInsideExpressions",
     OUT IN "struct Z { a : array<u32, 2>, b : array<array<u32, 2>, 2> }\n"
            "const ZS = Z();\n" MAIN "  let i = src[0];\n"
            "  o[0] = array<u32, 2>()[min(i, 1u)] + 5u;\n"
            "  o[1] = ZS.b[i][i] + ZS.a[i] + 6u;\n"
            "  o[2] = array<array<u32, 2>, 2>()[i][0] + 7u;\n"
            "}\n",
     {5, 6, 7},
     {1},
     {},
     1,
     kZeroArrayCast},

    // Stores into a local structure through a pointer whose index reads the member array of a
    // buffer: the buffer is only read. A matrix element, a vector element and a member array of
    // the local; a storage index; private and workgroup pointees; indices with side effects.
    {"LocalStoresWithIndicesReadFromBufferMembers",
     "enable quorvane_experimental_full_ptr_parameters;\n" OUT
     "struct S1 { m2 : mat3x3<f32>, v : vec3<f32>, a : array<vec4<f32>, 2> }\n"
     "struct U { u0 : array<vec4<i32>, 1> }\n"
     "@group(0) @binding(1) var<storage, read> sb : U;\n"
     "@group(0) @binding(2) var<uniform> ub : U;\n"
     "var<private> pv : S1;\n"
     "var<workgroup> wv : S1;\n"
     "var<private> counter : i32;\n"
     "fn bump() -> i32 { counter += 1; return counter; }\n"
     "fn f1(i : u32, q0 : ptr<function, S1>) {\n"
     "  (*q0).m2[0u][clamp(ub.u0[i % 1u].x, 0i, 2i)] = 1.0f;\n"
     "}\n"
     "fn f2(i : u32, q0 : ptr<function, S1>) {\n"
     "  (*q0).m2[1u][clamp(sb.u0[i % 1u].y, 0i, 2i)] = 2.0f;\n"
     "}\n"
     "fn f3(i : u32, q0 : ptr<function, S1>) { (*q0).v[clamp(ub.u0[i].z, 0i, 2i)] = 3.0f; }\n"
     "fn f4(i : u32, q0 : ptr<private, S1>) {\n"
     "  (*q0).m2[2u][clamp(ub.u0[i % 1u].x, 0i, 2i)] = 4.0f;\n"
     "}\n"
     "fn f5(i : u32, q0 : ptr<workgroup, S1>) {\n"
     "  (*q0).m2[ub.u0[i].w][clamp(sb.u0[i].z, 0i, 2i)] = 5.0f;\n"
     "}\n"
     "fn f6(q0 : ptr<function, S1>) {\n"
     "  (*q0).m2[clamp(bump(), 0i, 2i)][clamp(ub.u0[0].x + bump(), 0i, 2i)] = 6.0f;\n"
     "}\n"
     "fn f7(i : u32, q0 : ptr<function, S1>) {\n"
     "  (*q0).a[clamp(ub.u0[i].w, 0i, 1i)][clamp(ub.u0[i].x, 0i, 3i)] = 7.0f;\n"
     "}\n" MAIN "  var s : S1;\n"
     "  f1(0u, &s);\n"
     "  f2(0u, &s);\n"
     "  f3(0u, &s);\n"
     "  f4(0u, &pv);\n"
     "  f5(0u, &wv);\n"
     "  var t : S1;\n"
     "  f6(&t);\n"
     "  f7(0u, &t);\n"
     "  o[0] = bitcast<u32>(s.m2[0][1]);\n"
     "  o[1] = bitcast<u32>(s.m2[1][2]);\n"
     "  o[2] = bitcast<u32>(s.v[0]);\n"
     "  o[3] = bitcast<u32>(pv.m2[2][1]);\n"
     "  o[4] = bitcast<u32>(wv.m2[1][1]);\n"
     "  o[5] = bitcast<u32>(t.m2[1][2]);\n"
     "  o[6] = u32(counter);\n"
     "  o[7] = bitcast<u32>(t.a[1][1]);\n"
     "  o[8] = bitcast<u32>(s.m2[0][0] + s.m2[1][1] + s.v[1] + t.m2[0][0] + t.a[0][1]);\n"
     "}\n",
     // f6: the column index bumps first (1), the row index then reads 1 + 2, clamped to 2
     {F(1), F(2), F(3), F(4), F(5), F(6), 2, F(7), F(0)},
     {0, 2, 1, 0},
     {1, 2, 0, 1}},

    // Loops with continue, continuing and break-if; a continue inside a switch.
    {"LoopsWithContinue",
     OUT IN MAIN "  var s = 0u;\n"
                 "  for (var i = 0u; i < src[0]; i++) {\n"
                 "    if (i % 3u == 0u) { continue; }\n"
                 "    s += i;\n"
                 "  }\n"
                 "  o[0] = s;\n"
                 "  var j = 0u;\n"
                 "  var t = 0u;\n"
                 "  loop {\n"
                 "    if (j >= src[0]) { break; }\n"
                 "    if (j == 4u) { continue; }\n"
                 "    t += j;\n"
                 "    continuing { j += 1u; }\n"
                 "  }\n"
                 "  o[1] = t;\n"
                 "  var k = 0u;\n"
                 "  var n = 0u;\n"
                 "  loop {\n"
                 "    n += k;\n"
                 "    continuing {\n"
                 "      k += 2u;\n"
                 "      break if k > src[0];\n"
                 "    }\n"
                 "  }\n"
                 "  o[2] = n;\n"
                 "  var w = 0u;\n"
                 "  var c = 0u;\n"
                 "  while (w < src[0]) {\n"
                 "    w++;\n"
                 "    if ((w & 1u) == 1u) { continue; }\n"
                 "    c += w;\n"
                 "  }\n"
                 "  o[3] = c;\n"
                 "  var p = 0u;\n"
                 "  for (var a = 0u; a < 3u; a++) {\n"
                 "    for (var b = 0u; b < 10u; b++) {\n"
                 "      if (b == a) { break; }\n"
                 "      p += 10u;\n"
                 "    }\n"
                 "  }\n"
                 "  o[4] = p;\n"
                 "  var q = 0u;\n"
                 "  for (var i = 0u; i < 6u; i++) {\n"
                 "    switch (i) {\n"
                 "      case 1u, 3u: { continue; }\n"
                 "      default: { q += i; }\n"
                 "    }\n"
                 "    q += 100u;\n"
                 "  }\n"
                 "  o[5] = q;\n"
                 "}\n",
     // 1+2+4+5+7+8; 45-4; 0+2+4+6+8+10; 2+4+6+8+10; 10+20; 100+102+104+105
     {27, 41, 30, 30, 30, 411},
     {10}},

    // Switch on signed and unsigned selectors, with default among other selectors and a break.
    {"Switch",
     OUT IN "fn f(x : i32) -> u32 {\n"
            "  switch (x) {\n"
            "    case 0: { return 10u; }\n"
            "    case 1, 2: { return 20u; }\n"
            "    case -1: { return 30u; }\n"
            "    case 7, default: { return 40u; }\n"
            "  }\n"
            "}\n"
            "fn g(x : u32) -> u32 {\n"
            "  var r = 0u;\n"
            "  switch (x) {\n"
            "    case 4294967295u: { r = 1u; }\n"
            "    case 2147483648u: { r = 2u; }\n"
            "    case 3u: {\n"
            "      if (r == 0u) { break; }\n"
            "      r = 99u;\n"
            "    }\n"
            "    default: { r = 4u; }\n"
            "  }\n"
            "  return r + 100u;\n"
            "}\n" MAIN "  for (var i = 0u; i < 6u; i++) { o[i] = f(i32(src[i])); }\n"
            "  o[6] = g(src[6]);\n"
            "  o[7] = g(src[7]);\n"
            "  o[8] = g(src[8]);\n"
            "  o[9] = g(src[9]);\n"
            "}\n",
     {10, 20, 30, 40, 40, 40, 101, 102, 100, 104},
     {0, 2, 0xffffffffu, 7, 100, 0x80000000u, 0xffffffffu, 0x80000000u, 3, 5}},
};

#undef OUT
#undef IN
#undef MAIN

/// Runs every case on every road it takes.
class ExecutionTest : public ::testing::TestWithParam<ExecCase>, public test::SpirvTestBase {
  protected:
    /// Runs `spirv` for the current case.
    /// @returns the words of `o`, or an empty vector after adding a failure
    std::vector<uint32_t> Run(const std::vector<uint32_t>& spirv,
                              const std::string& entry,
                              std::vector<RunnerBuffer> buffers = {}) {
        const ExecCase& c = GetParam();
        buffers.insert(buffers.begin(), RunnerBuffer{});
        buffers[0] = {RunnerBuffer::Kind::kStorage, 0,
                      std::vector<uint32_t>(c.expected.size(), kFill)};
        if (!c.input.empty()) {
            buffers.push_back({RunnerBuffer::Kind::kStorage, 1, c.input});
        }
        if (!c.uniform.empty()) {
            buffers.push_back({RunnerBuffer::Kind::kUniform, 2, c.uniform});
        }
        if (!c.texture.empty()) {
            buffers.push_back({RunnerBuffer::Kind::kTexture2DUint, 3, c.texture, c.texture_width});
        }
        std::string error = VulkanRunner::Get().Run(spirv, entry, buffers, c.groups);
        if (!error.empty()) {
            ADD_FAILURE() << error << "\n" << Disassemble(spirv);
            return {};
        }
        return buffers[0].words;
    }

    /// @returns the HLSL of the program compiled to SPIR-V by glslangValidator, or an empty
    /// vector after adding a failure
    std::vector<uint32_t> HlslToSpirv(const std::string& hlsl, const std::string& entry) {
        // The process id keeps concurrent runs of the suite (several build trees) apart.
        const std::string path = ::testing::TempDir() + "exec_" + std::to_string(getpid()) + "_" +
                                 GetParam().name + ".hlsl";
        std::ofstream(path, std::ios::binary) << hlsl;
        const std::string command = "glslangValidator -D -V -S comp -e " + entry + " '" + path +
                                    "' -o '" + path + ".spv' > '" + path + ".log' 2>&1";
        const int status = std::system(command.c_str());
        std::vector<uint32_t> words;
        if (status == 0) {
            std::ifstream in(path + ".spv", std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            words.resize(bytes.size() / 4);
            std::memcpy(words.data(), bytes.data(), words.size() * 4);
        } else if (!GetParam().glslang_limit) {
            std::ifstream log(path + ".log");
            std::stringstream text;
            text << log.rdbuf();
            ADD_FAILURE() << "glslangValidator failed:\n" << text.str() << "\n" << hlsl;
        }
        std::remove(path.c_str());
        std::remove((path + ".spv").c_str());
        std::remove((path + ".log").c_str());
        return words;
    }

    /// @returns the words in hexadecimal, for messages
    static std::string Hex(const std::vector<uint32_t>& words) {
        std::stringstream out;
        out << std::hex;
        for (uint32_t w : words) {
            out << " 0x" << w;
        }
        return out.str();
    }
};

TEST_P(ExecutionTest, SpirvWriterOutputRunsRight) {
    VESK_REQUIRE_VULKAN_DEVICE();
    const ExecCase& c = GetParam();
    Program program = Parse(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();

    struct Variant {
        const char* name;
        Options options;
    };
    std::vector<Variant> variants;
    variants.push_back({"default options", Options{}});
#ifdef VESK_CYCLET_PATH
    {
        // The options that vesk-cyclet builds.
        auto bindings = cmd::GenerateExternalTextureBindings(&program);
        ASSERT_TRUE(bindings) << bindings.Failure();
        Options tool;
        tool.external_texture_options.bindings_map = bindings.Get();
        variants.push_back({"the tool's options", tool});
    }
#endif
    if (VulkanRunner::Get().ZeroInitWorkgroupMemory()) {
        Options zero_init;
        zero_init.use_zero_init_extension = true;
        variants.push_back({"use_zero_init_extension", zero_init});
    }
    for (const Variant& variant : variants) {
        SCOPED_TRACE(variant.name);
        Result result = Generate(&program, variant.options);
        ASSERT_TRUE(result.success) << result.error;
        ASSERT_EQ(Validate(result.spirv), "") << Disassemble(result.spirv);
        std::vector<uint32_t> got = Run(result.spirv, "main");
        EXPECT_EQ(got, c.expected)
            << "got:     " << Hex(got) << "\nexpected:" << Hex(c.expected) << "\n"
            << Disassemble(result.spirv);
    }
    EXPECT_TRUE(ices.Take().empty());
}

TEST_P(ExecutionTest, HlslWriterOutputRunsRight) {
    VESK_REQUIRE_VULKAN_DEVICE();
    if (!hlsl::test::HaveGlslang()) {
        if (test::RunningInCI()) {
            FAIL() << "glslangValidator missing in CI";
        }
        GTEST_SKIP() << "glslangValidator not found";
    }
    const ExecCase& c = GetParam();
    Program program = Parse(c.wgsl);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    {
        // With default options (array lengths from GetDimensions) the text is only compiled.
        hlsl::Result defaults = hlsl::Generate(&program, hlsl::Options{});
        ASSERT_TRUE(defaults.success) << defaults.error;
        ASSERT_EQ(defaults.entry_points.size(), 1u);
        if (!c.glslang_limit) {
            EXPECT_FALSE(HlslToSpirv(defaults.hlsl, defaults.entry_points[0].first).empty());
        }
    }
    // glslang gives ByteAddressBuffer::GetDimensions in words where HLSL means bytes, which
    // would shrink every bounds clamp of a runtime array: the lengths are read from a uniform
    // buffer at @binding(30) instead, which holds the sizes in bytes.
    hlsl::Options options;
    options.array_length_from_uniform.sizes_buffer_binding = BindingPoint{0, 30};
    options.array_length_from_uniform.size_index_by_binding = {{BindingPoint{0, 0}, 0},
                                                               {BindingPoint{0, 1}, 1}};
    hlsl::Result result = hlsl::Generate(&program, options);
    ASSERT_TRUE(result.success) << result.error;
    ASSERT_EQ(result.entry_points.size(), 1u);
    std::vector<uint32_t> spirv = HlslToSpirv(result.hlsl, result.entry_points[0].first);
    if (c.glslang_limit && spirv.empty()) {
        GTEST_SKIP() << "glslang cannot compile this HLSL: " << c.glslang_limit;
    }
    ASSERT_FALSE(spirv.empty());
    std::vector<RunnerBuffer> sizes;
    if (!result.used_array_length_from_uniform_indices.empty()) {
        sizes.push_back({RunnerBuffer::Kind::kUniform,
                         30,
                         {static_cast<uint32_t>(c.expected.size() * 4),
                          static_cast<uint32_t>(c.input.size() * 4), 0, 0}});
    }
    std::vector<uint32_t> got = Run(spirv, result.entry_points[0].first, sizes);
    if (c.glslang_limit) {
        // Compiled and run, but glslang's reading of this HLSL is not to be trusted.
        GTEST_SKIP() << "not compared, glslang's limit: " << c.glslang_limit << "; got" << Hex(got);
    }
    EXPECT_EQ(got, c.expected) << "got:     " << Hex(got) << "\nexpected:" << Hex(c.expected)
                               << "\n"
                               << result.hlsl;
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ExecutionTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExecCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::writer::spirv
