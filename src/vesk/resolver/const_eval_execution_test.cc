// Copyright 2026 The vesk Authors
//
// The Vulkan device as a second oracle for the constant evaluator: each builtin call of the
// table is evaluated at compile time (a `const` declaration) and again at run time (its
// arguments read from a buffer), in one shader written as SPIR-V and run. The two results
// must agree: bit for bit where WGSL defines the result exactly, else within the accuracy
// that WGSL gives the builtin.

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"

namespace vesk::resolver {
namespace {

using writer::spirv::test::RunnerBuffer;
using writer::spirv::test::VulkanRunner;

/// One argument of a call: its WGSL type and the values of its components.
struct Arg {
    /// The WGSL type: a scalar, a vector or a matrix of f32, i32, u32 or bool
    std::string type;
    /// The components, in order (columns one after the other for a matrix)
    std::vector<double> values;
};

// Values are held as double, which represents f32, i32 and u32 values exactly, so one Arg type
// serves them all. Rounding to f32 is left to Bits and Literal: F(0.1) still holds the double
// nearest to 0.1.
Arg F(double v) {
    return {"f32", {v}};
}
Arg I(double v) {
    return {"i32", {v}};
}
// Values from 2147483648 up belong here and not in I, because Bits converts an i32 through
// int32_t, which cannot hold them.
Arg U(double v) {
    return {"u32", {v}};
}
// Bits turns the stored 1.0 or 0.0 into the word 1 or 0, and Literal turns it into true or false.
Arg B(bool v) {
    return {"bool", {v ? 1.0 : 0.0}};
}
// The number of values must be the component count of `type`, for example 4 for mat2x2<f32>.
// Nothing checks it here, and the test makes one input word and one constructor operand for each
// value.
Arg V(const char* type, std::vector<double> values) {
    return {type, std::move(values)};
}

/// How close the two results must be.
struct Accuracy {
    /// Units in the last place allowed between f32 results; 0 asks for equal bits
    uint32_t ulp = 0;
    /// An absolute difference that is also accepted, when not zero
    double absolute = 0;
};

// Two zero bounds select the comparison of bits, under which 0.0 and -0.0 are different results.
constexpr Accuracy kExact{};
constexpr Accuracy Ulp(uint32_t n) {
    return {n, 0};
}
// With a zero ULP bound the distance in value decides. Abs(0) would equal kExact and ask for equal
// bits.
constexpr Accuracy Abs(double a) {
    return {0, a};
}

/// One builtin call: `call` with $0, $1 … standing for the arguments.
struct ConstCase {
    /// The call
    const char* call;
    /// The arguments
    std::vector<Arg> args;
    /// The type of the result
    const char* result;
    /// The accuracy WGSL gives the builtin (f32 results only)
    Accuracy accuracy = kExact;
};

// GoogleTest prints the parameter of a failing test with this operator, so a row can be recognized
// by its call and arguments and not just by its index.
std::ostream& operator<<(std::ostream& out, const ConstCase& c) {
    out << c.call << " (";
    for (const Arg& a : c.args) {
        out << " " << a.type;
        for (double v : a.values) {
            out << " " << v;
        }
    }
    return out << " )";
}

// The lowest i32 has no positive counterpart, which makes it an edge case for abs, and only its
// sign bit is set, which makes it one for the shift and firstLeadingBit.
const double kMinI32 = -2147483648.0;

// The position of a row becomes the prefix of its test name, so a row added in the middle renames
// the tests after it. Many values sit on an edge: round(2.5) is a tie that goes to the even 2,
// countLeadingZeros(0u) has no set bit to find, and 2147483648u against 1u gives another answer if
// it is compared as signed. The result type must be a scalar or a vector, as ComponentsOf counts
// no matrix components.
const ConstCase kConstCases[] = {
    // Defined exactly by WGSL.
    {"abs($0)", {F(-2.5)}, "f32"},
    {"abs($0)", {I(kMinI32)}, "i32"},
    {"ceil($0)", {F(-1.5)}, "f32"},
    {"floor($0)", {F(-1.5)}, "f32"},
    {"round($0)", {F(2.5)}, "f32"},
    {"round($0)", {F(-3.5)}, "f32"},
    {"trunc($0)", {F(-2.75)}, "f32"},
    {"fract($0)", {F(-1.25)}, "f32"},
    {"sign($0)", {F(-3.0)}, "f32"},
    {"sign($0)", {I(-7)}, "i32"},
    {"min($0, $1)", {F(1.5), F(-2.0)}, "f32"},
    {"min($0, $1)", {U(2147483648.0), U(1)}, "u32"},
    {"max($0, $1)", {U(2147483648.0), U(1)}, "u32"},
    {"max($0, $1)", {I(-1), I(1)}, "i32"},
    {"clamp($0, $1, $2)", {F(5.0), F(0.0), F(1.0)}, "f32"},
    {"clamp($0, $1, $2)", {I(-5), I(-3), I(3)}, "i32"},
    {"clamp($0, $1, $2)", {U(4294967295.0), U(1), U(2147483648.0)}, "u32"},
    {"step($0, $1)", {F(1.0), F(0.5)}, "f32"},
    {"saturate($0)", {F(1.5)}, "f32"},
    {"select($0, $1, $2)", {F(1.0), F(2.0), B(true)}, "f32"},
    {"select($0, $1, $2)",
     {V("vec2<i32>", {1, 2}), V("vec2<i32>", {3, 4}), V("vec2<bool>", {1, 0})},
     "vec2<i32>"},
    {"ldexp($0, $1)", {F(1.5), I(10)}, "f32"},
    {"ldexp($0, $1)", {F(3.0), I(-3)}, "f32"},
    {"fma($0, $1, $2)", {F(1.5), F(2.0), F(0.25)}, "f32"},
    {"dot($0, $1)", {V("vec3<f32>", {1, 2, 3}), V("vec3<f32>", {4, 5, 6})}, "f32"},
    {"dot($0, $1)", {V("vec3<i32>", {1, -2, 3}), V("vec3<i32>", {4, 5, -6})}, "i32"},
    {"dot($0, $1)", {V("vec2<u32>", {2147483648.0, 2}), V("vec2<u32>", {1, 3})}, "u32"},
    {"cross($0, $1)", {V("vec3<f32>", {1, 2, 3}), V("vec3<f32>", {4, 5, 6})}, "vec3<f32>"},
    {"determinant($0)", {V("mat2x2<f32>", {1, 2, 3, 4})}, "f32"},
    {"countOneBits($0)", {U(4294967295.0)}, "u32"},
    {"countOneBits($0)", {I(-2)}, "i32"},
    {"reverseBits($0)", {U(1)}, "u32"},
    {"reverseBits($0)", {I(6)}, "i32"},
    {"countLeadingZeros($0)", {U(0)}, "u32"},
    {"countLeadingZeros($0)", {I(65535)}, "i32"},
    {"countTrailingZeros($0)", {U(0)}, "u32"},
    {"countTrailingZeros($0)", {I(-2147483648.0)}, "i32"},
    {"firstLeadingBit($0)", {U(0)}, "u32"},
    {"firstLeadingBit($0)", {I(-2)}, "i32"},
    {"firstLeadingBit($0)", {I(kMinI32)}, "i32"},
    {"firstTrailingBit($0)", {U(2147483648.0)}, "u32"},
    {"firstTrailingBit($0)", {I(0)}, "i32"},
    {"extractBits($0, $1, $2)", {U(0xabcdef12u), U(24), U(8)}, "u32"},
    {"extractBits($0, $1, $2)", {I(-1412567278), U(28), U(4)}, "i32"},
    {"extractBits($0, $1, $2)", {I(-1412567278), U(31), U(1)}, "i32"},
    {"extractBits($0, $1, $2)", {I(0x12345678), U(32), U(0)}, "i32"},
    {"insertBits($0, $1, $2, $3)", {U(4294967295.0), U(0), U(24), U(8)}, "u32"},
    {"insertBits($0, $1, $2, $3)", {I(0), I(-1), U(4), U(28)}, "i32"},
    {"quantizeToF16($0)", {F(0.1)}, "f32"},
    {"quantizeToF16($0)", {V("vec2<f32>", {1.0001, -2.5})}, "vec2<f32>"},
    {"pack2x16float($0)", {V("vec2<f32>", {1.5, -0.25})}, "u32"},
    {"unpack2x16float($0)", {U(0x3c00c000u)}, "vec2<f32>"},
    {"pack4x8snorm($0)", {V("vec4<f32>", {1.0, -1.0, 0.5, 0.0})}, "u32"},
    {"pack4x8unorm($0)", {V("vec4<f32>", {1.0, 0.0, 0.5, 0.25})}, "u32"},
    {"pack2x16snorm($0)", {V("vec2<f32>", {-1.0, 0.25})}, "u32"},
    {"pack2x16unorm($0)", {V("vec2<f32>", {1.0, 0.75})}, "u32"},
    {"modf($0).fract", {F(-1.5)}, "f32"},
    {"modf($0).whole", {F(-1.5)}, "f32"},
    {"frexp($0).fract", {F(-12.0)}, "f32"},
    {"frexp($0).exp", {F(12.0)}, "i32"},
    {"$0 % $1", {F(-7.5), F(2.0)}, "f32"},
    {"$0 / $1", {U(4294967295.0), U(10)}, "u32"},
    {"$0 % $1", {I(-7), I(2)}, "i32"},
    {"$0 >> $1", {I(kMinI32), U(31)}, "i32"},
    {"$0 >= $1", {U(2147483648.0), U(1)}, "bool"},
    {"i32($0)", {F(-2.75)}, "i32"},
    {"u32($0)", {F(3e9)}, "u32"},
    {"f32($0)", {U(4294967295.0)}, "f32"},
    {"f32($0)", {I(16777217)}, "f32"},

    // Approximated within the accuracy that WGSL gives.
    {"unpack4x8unorm($0)", {U(0x408000ffu)}, "vec4<f32>", Ulp(1)},
    {"unpack4x8snorm($0)", {U(0x0040817fu)}, "vec4<f32>", Ulp(1)},
    {"unpack2x16snorm($0)", {U(0x2000c001u)}, "vec2<f32>", Ulp(1)},
    {"degrees($0)", {F(1.0)}, "f32", Ulp(3)},
    {"radians($0)", {F(180.0)}, "f32", Ulp(3)},
    {"sqrt($0)", {F(2.0)}, "f32", Ulp(3)},
    {"inverseSqrt($0)", {F(2.0)}, "f32", Ulp(2)},
    {"length($0)", {V("vec3<f32>", {1, 2, 2})}, "f32", Ulp(4)},
    {"distance($0, $1)", {V("vec2<f32>", {1, 1}), V("vec2<f32>", {4, 5})}, "f32", Ulp(4)},
    {"normalize($0)", {V("vec3<f32>", {1, 2, 2})}, "vec3<f32>", Ulp(4)},
    {"exp($0)", {F(1.5)}, "f32", Ulp(6)},
    {"exp2($0)", {F(3.3)}, "f32", Ulp(10)},
    {"log($0)", {F(10.0)}, "f32", Ulp(3)},
    {"log2($0)", {F(10.0)}, "f32", Ulp(3)},
    {"log2($0)", {F(1.5)}, "f32", Abs(std::ldexp(1.0, -21))},
    {"pow($0, $1)", {F(2.0), F(10.0)}, "f32", Ulp(32)},
    {"pow($0, $1)", {F(1.5), F(2.5)}, "f32", Ulp(32)},
    {"sin($0)", {F(1.0)}, "f32", Abs(std::ldexp(1.0, -11))},
    {"cos($0)", {F(2.0)}, "f32", Abs(std::ldexp(1.0, -11))},
    {"tan($0)", {F(0.5)}, "f32", Abs(1e-3)},
    {"asin($0)", {F(0.5)}, "f32", Abs(1e-3)},
    {"acos($0)", {F(0.5)}, "f32", Abs(1e-3)},
    {"atan($0)", {F(2.0)}, "f32", Ulp(4096)},
    {"atan2($0, $1)", {F(1.0), F(-2.0)}, "f32", Ulp(4096)},
    {"sinh($0)", {F(0.75)}, "f32", Abs(1e-4)},
    {"cosh($0)", {F(0.75)}, "f32", Abs(1e-4)},
    {"tanh($0)", {F(0.75)}, "f32", Abs(1e-4)},
    {"asinh($0)", {F(1.5)}, "f32", Abs(1e-4)},
    {"acosh($0)", {F(2.0)}, "f32", Abs(1e-4)},
    {"atanh($0)", {F(0.5)}, "f32", Abs(1e-4)},
    {"mix($0, $1, $2)", {F(1.0), F(3.0), F(0.25)}, "f32", Ulp(2)},
    {"smoothstep($0, $1, $2)", {F(0.0), F(1.0), F(0.25)}, "f32", Ulp(4)},
    {"reflect($0, $1)",
     {V("vec3<f32>", {1, -1, 0}), V("vec3<f32>", {0, 1, 0})},
     "vec3<f32>",
     Ulp(2)},
    {"refract($0, $1, $2)",
     {V("vec2<f32>", {0.6, -0.8}), V("vec2<f32>", {0, 1}), F(0.5)},
     "vec2<f32>",
     Abs(1e-5)},
    {"faceForward($0, $1, $2)",
     {V("vec3<f32>", {1, 2, 3}), V("vec3<f32>", {1, 0, 0}), V("vec3<f32>", {1, 0, 0})},
     "vec3<f32>",
     kExact},
};

/// @returns the scalar type of `type`: the text between its angle brackets, or itself
std::string ScalarOf(const std::string& type) {
    // For "vec2<f32>" the bracket is at 4 and the size is 9, so the text starts at 5 and is 9 - 4
    // - 2 = 3 characters long: "f32". The 2 stands for the two brackets.
    auto open = type.find('<');
    if (open == std::string::npos) {
        return type;
    }
    return type.substr(open + 1, type.size() - open - 2);
}

/// @returns the number of components of `type`: 1 for scalars
uint32_t ComponentsOf(const std::string& type) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The digit after "vec" is the width. A matrix type would give 1 here; matrices are used just
    // as arguments, whose components are counted from their values.
    if (type.rfind("vec", 0) == 0) {
        return static_cast<uint32_t>(type[3] - '0');
    }
    return 1;
}

/// @returns the bits of `v` as a component of scalar type `scalar`
uint32_t Bits(const std::string& scalar, double v) {
    // The double is narrowed to float first, the same rounding that Literal applies, so both
    // evaluations start from the same f32.
    if (scalar == "f32") {
        float f = static_cast<float>(v);
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return bits;
    }
    // Going through int32_t keeps negative values defined: -2 becomes 0xfffffffe, while converting
    // a negative double straight to uint32_t has no defined result.
    if (scalar == "i32") {
        return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    // Serves u32 and bool. The value must lie in 0 to 4294967295.
    return static_cast<uint32_t>(v);
}

/// @returns `v` as a WGSL literal of scalar type `scalar`, exactly
std::string Literal(const std::string& scalar, double v) {
    char text[64];
    if (scalar == "f32") {
        // %a prints the float in hexadecimal without loss: 0.1 becomes 0x1.99999ap-4f, where a
        // short decimal form could name another float. The f suffix makes the literal an f32 and
        // not an abstract float, which would be evaluated in a wider kind. The value must be
        // finite, since infinity has no such literal.
        std::snprintf(text, sizeof(text), "%af", static_cast<double>(static_cast<float>(v)));
    } else if (scalar == "i32") {
        // The conversion wraps an abstract integer, so the lowest value can be written. With an i
        // suffix, 2147483648i would be out of range before the minus sign applies to it.
        std::snprintf(text, sizeof(text), "i32(%lld)", static_cast<long long>(v));
    } else if (scalar == "u32") {
        std::snprintf(text, sizeof(text), "%lluu", static_cast<unsigned long long>(v));
    } else {
        return v != 0 ? "true" : "false";
    }
    return text;
}

/// @returns the component read from word `word` of the input buffer at run time
std::string RuntimeComponent(const std::string& scalar, uint32_t word) {
    // The input buffer is an array of u32, and a component of whatever type takes exactly one word
    // of it.
    const std::string load = "src[" + std::to_string(word) + "]";
    if (scalar == "u32") {
        return load;
    }
    // WGSL has no bitcast to bool, so the word is compared with zero instead.
    if (scalar == "bool") {
        return "(" + load + " != 0u)";
    }
    // The bits stay unchanged: the word 0xc0200000 is read back as the f32 -2.5.
    return "bitcast<" + scalar + ">(" + load + ")";
}

/// Replaces $0, $1 … of `call` by `args`.
std::string Substitute(std::string call, const std::vector<std::string>& args) {
    // Going from the highest index down keeps "$1" from matching the start of "$10". Each search
    // begins again at the front, so the loop ends only because the inserted texts contain no "$".
    for (size_t i = args.size(); i-- > 0;) {
        const std::string key = "$" + std::to_string(i);
        for (size_t at = call.find(key); at != std::string::npos; at = call.find(key)) {
            call.replace(at, key.size(), args[i]);
        }
    }
    return call;
}

/// @returns the distance in units in the last place between two finite f32 bit patterns
uint64_t UlpDistance(uint32_t a, uint32_t b) {
    // Maps the sign and magnitude of a float to one number line, on which neighbouring floats
    // differ by 1, across exponent changes too. 0x00000001 maps to 1 and 0x80000001 to -1, so they
    // are 2 apart, and both zeros map to 0.
    auto key = [](uint32_t bits) -> int64_t {
        return (bits & 0x80000000u) ? -static_cast<int64_t>(bits & 0x7fffffffu)
                                    : static_cast<int64_t>(bits);
    };
    // The difference can reach almost 2^32, for the largest value against the lowest, and so needs
    // more than 32 bits.
    const int64_t d = key(a) - key(b);
    return static_cast<uint64_t>(d < 0 ? -d : d);
}

// The inverse of Bits for f32. Copying the bytes avoids the undefined behaviour of reading an
// integer through a float pointer.
float AsFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class ConstEvalExecutionTest : public ::testing::TestWithParam<ConstCase>,
                               public writer::spirv::test::SpirvTestBase {};

// Writes the call twice into one shader, once with literals and once with loads from `src`, runs
// it and compares the two halves of the output buffer. For abs(-2.5) the shader holds `const c =
// abs(-0x1.4p+1f);` and `let r = abs(bitcast<f32>(src[0]));`.
TEST_P(ConstEvalExecutionTest, CompileTimeAndRunTimeAgree) {
    VESK_REQUIRE_VULKAN_DEVICE();
    const ConstCase& c = GetParam();

    // One list of words serves all arguments in order. For the select row with three vec2
    // arguments, the words 0 and 1 hold the first, 2 and 3 the second, 4 and 5 the condition.
    std::vector<uint32_t> input;
    std::vector<std::string> consts;
    std::vector<std::string> runtime;
    for (const Arg& arg : c.args) {
        const std::string scalar = ScalarOf(arg.type);
        std::vector<std::string> literal;
        std::vector<std::string> loaded;
        for (double v : arg.values) {
            literal.push_back(Literal(scalar, v));
            // Has to come before the push below: the current size is the index of the word that
            // this value is about to take.
            loaded.push_back(RuntimeComponent(scalar, static_cast<uint32_t>(input.size())));
            input.push_back(Bits(scalar, v));
        }
        auto join = [&](const std::vector<std::string>& parts) {
            // A single value is used bare, and several are wrapped in the constructor of the type,
            // as in vec2<i32>(i32(1), i32(2)). The number of values decides, so a matrix is built
            // from its scalars column by column.
            if (arg.values.size() == 1) {
                return parts[0];
            }
            std::string text = arg.type + "(";
            for (size_t i = 0; i < parts.size(); ++i) {
                text += (i ? ", " : "") + parts[i];
            }
            return text + ")";
        };
        consts.push_back(join(literal));
        runtime.push_back(join(loaded));
    }

    const std::string result = c.result;
    const std::string scalar = ScalarOf(result);
    const uint32_t n = ComponentsOf(result);
    std::stringstream wgsl;
    // The output is declared as u32 words so that results of different types can be compared by
    // their bits. A const declaration accepts only an expression that can be evaluated at compile
    // time, while a load from a storage buffer is not such an expression, so r is left to the
    // device.
    wgsl << "@group(0) @binding(0) var<storage, read_write> o : array<u32>;\n"
         << "@group(0) @binding(1) var<storage, read> src : array<u32>;\n"
         << "@compute @workgroup_size(1) fn main() {\n"
         << "  const c = " << Substitute(c.call, consts) << ";\n"
         << "  let r = " << Substitute(c.call, runtime) << ";\n";
    for (uint32_t i = 0; i < n; ++i) {
        // A scalar cannot be indexed, so its suffix is empty.
        const std::string part = n == 1 ? "" : "[" + std::to_string(i) + "]";
        for (const char* value : {"c", "r"}) {
            std::string component = value + part;
            // A bool can neither be bitcast nor stored in a buffer, so it is written as 0 or 1.
            if (scalar == "bool") {
                component = "select(0u, 1u, " + component + ")";
            } else if (scalar != "u32") {
                component = "bitcast<u32>(" + component + ")";
            }
            // The compile-time components fill the first n words and the run-time ones the next n:
            // for a vec2, o[0] and o[1] come from c, o[2] and o[3] from r.
            wgsl << "  o[" << (value[0] == 'c' ? i : n + i) << "] = " << component << ";\n";
        }
    }
    wgsl << "}\n";

    Program program = Parse(wgsl.str());
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str() << "\n" << wgsl.str();
    writer::spirv::Result spirv = writer::spirv::Generate(&program, {});
    ASSERT_TRUE(spirv.success) << spirv.error;
    // The output starts with a nonzero fill, so a word the shader did not write is not mistaken
    // for a computed 0. The binding numbers match the declarations in the shader text.
    std::vector<RunnerBuffer> buffers = {
        {RunnerBuffer::Kind::kStorage, 0, std::vector<uint32_t>(2 * n, 0xcdcdcdcdu)},
        {RunnerBuffer::Kind::kStorage, 1, input},
    };
    // An empty string means success. The results are read back from the same `buffers` afterwards.
    ASSERT_EQ(VulkanRunner::Get().Run(spirv.spirv, "main", buffers), "") << wgsl.str();
    const std::vector<uint32_t>& out = buffers[0].words;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t at_compile_time = out[i];
        const uint32_t at_run_time = out[n + i];
        // Results that are not f32 are compared by their bits, whatever accuracy the row gives.
        if (scalar != "f32" || (c.accuracy.ulp == 0 && c.accuracy.absolute == 0)) {
            EXPECT_EQ(at_compile_time, at_run_time)
                << "component " << i << std::hex << ": compile time 0x" << at_compile_time
                << ", run time 0x" << at_run_time << "\n"
                << wgsl.str();
            continue;
        }
        const float a = AsFloat(at_compile_time);
        const float b = AsFloat(at_run_time);
        // Meeting one of the two bounds is enough, and a bound left at zero accepts nothing but
        // equal values. The subtraction is done in double, so the difference itself is not rounded
        // to f32.
        const bool close = UlpDistance(at_compile_time, at_run_time) <= c.accuracy.ulp ||
                           std::fabs(static_cast<double>(a) - b) <= c.accuracy.absolute;
        EXPECT_TRUE(close) << "component " << i << ": compile time " << a << ", run time " << b
                           << " (" << UlpDistance(at_compile_time, at_run_time) << " ULP)\n"
                           << wgsl.str();
    }
}

INSTANTIATE_TEST_SUITE_P(Builtins,
                         ConstEvalExecutionTest,
                         ::testing::ValuesIn(kConstCases),
                         [](const ::testing::TestParamInfo<ConstCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name and wants each name once. Both abs rows reduce to
                             // "abs0", and the index makes them 0_abs0 and 1_abs0.
                             std::string name;
                             for (char ch : std::string(info.param.call)) {
                                 // The cast matters where char is signed: isalnum is undefined for
                                 // negative values other than EOF.
                                 if (std::isalnum(static_cast<unsigned char>(ch))) {
                                     name += ch;
                                 }
                             }
                             return std::to_string(info.index) + "_" + name;
                         });

}  // namespace
}  // namespace vesk::resolver
