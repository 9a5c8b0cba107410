// Copyright 2026 The vesk Authors

#include "vesk/utils/string_stream.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "vesk/utils/stream_number_text_test_support.h"

namespace vesk::utils {
namespace {

// Each call uses a fresh stream, so no base, precision or earlier text carries over from one value
// to the next.
template <typename T>
std::string Str(const T& value) {
    StringStream s;
    s << value;
    return s.str();
}

// Covers both forms of AppendFloat(). 0.1f keeps all 20 digits after the point, while 1.0f loses
// its trailing zeros down to "1.0". 1e-30f would be all zeros in the fixed form and read back as
// 0, so it falls back to "1e-30".
TEST(StringStreamTest, Float) {
    struct Case {
        float value;
        const char* expect;
    };
    const Case cases[] = {
        {1.0f, "1.0"},
        {0.5f, "0.5"},
        {3.0f, "3.0"},
        {2.0f, "2.0"},
        {-0.0f, "-0.0"},
        {0.1f, "0.10000000149011611938"},
        {123.456f, "123.45600128173828125"},
        {1e30f, "1000000015047466219876688855040.0"},
        {1e-30f, "1e-30"},
        {-1.5f, "-1.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(Str(c.value), c.expect);
    }
}

// The fallback has 17 digits here, so 1e-30 shows the rounding of the nearest double, which the
// 9-digit float form hides.
TEST(StringStreamTest, Double) {
    struct Case {
        double value;
        const char* expect;
    };
    const Case cases[] = {
        {1.0, "1.0"},
        {0.5, "0.5"},
        {2.0, "2.0"},
        {-0.0, "-0.0"},
        {0.1, "0.10000000000000000555"},
        {123.456, "123.45600000000000306954"},
        {1e30, "1000000000000000019884624838656.0"},
        {1e-30, "1.0000000000000001e-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(Str(c.value), c.expect);
    }
}

TEST(StringStreamTest, NonFiniteTakeTheGeneralForm) {
    EXPECT_EQ(Str(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(Str(-std::numeric_limits<double>::infinity()), "-inf");
    EXPECT_EQ(Str(std::nan("")), "nan");
}

TEST(StringStreamTest, FloatsAndDoublesMatchTheStreamForm) {
    // Bit patterns over every exponent, subnormals and the extremes included.
    uint64_t state = 0x9e3779b97f4a7c15ull;
    // A xorshift generator with a fixed seed: each run checks the same values, so a failure can be
    // repeated. The state must not be zero, or it would stay zero.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 20000; i++) {
        // One draw feeds both types: the upper 32 bits become the float and all 64 the double.
        const uint64_t bits = next();
        float f;
        const uint32_t fbits = static_cast<uint32_t>(bits >> 32);
        // memcpy reinterprets the bits without breaking the aliasing rules.
        std::memcpy(&f, &fbits, sizeof(f));
        double d;
        std::memcpy(&d, &bits, sizeof(d));
        // Patterns with all exponent bits set are infinities or NaNs, which are skipped here.
        if (std::isfinite(f)) {
            // ASSERT ends the test at the first mismatch instead of flooding the log, and the
            // printed bits identify the value.
            ASSERT_EQ(Str(f), test::StreamNumberText(f, 9)) << fbits;
        }
        if (std::isfinite(d)) {
            ASSERT_EQ(Str(d), test::StreamNumberText(d, 17)) << bits;
        }
    }
    // Random draws are unlikely to hit these exact limits, so they are checked by name.
    for (float f : {std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                    std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max()}) {
        EXPECT_EQ(Str(f), test::StreamNumberText(f, 9));
    }
    for (double d : {std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                     std::numeric_limits<double>::denorm_min(), 0.1 + 0.2}) {
        EXPECT_EQ(Str(d), test::StreamNumberText(d, 17));
    }
}

TEST(StringStreamTest, IntegersAndTextAreForwarded) {
    // A user locale with digit grouping must not leak into the stream.
    struct Grouping : std::numpunct<char> {
        char do_thousands_sep() const override { return ','; }
        // The string holds one character of value 3, meaning groups of three digits: 1234567 would
        // become "1,234,567".
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale owns the facet and deletes it with its last reference, so nothing here frees it.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new Grouping));
    // The stream must be built while the grouping locale is global; otherwise the test would not
    // show that the constructor replaces it.
    StringStream s;
    s << 1234567 << " " << uint64_t{18446744073709551615ull} << " " << std::string("x") << 'c'
      << " " << -42;
    std::locale::global(previous);
    EXPECT_EQ(s.str(), "1234567 18446744073709551615 xc -42");

    // Manipulators reach the underlying stream; hexadecimal digits are lower case.
    StringStream m;
    m << std::hex << 255 << std::dec << " " << 255 << std::endl;
    EXPECT_EQ(m.str(), "ff 255\n");
}

TEST(StringStreamTest, CodePoint) {
    struct Case {
        uint32_t value;
        const char* expect;
    };
    const Case cases[] = {
        {7, "'\\a'"},
        {8, "'\\b'"},
        {9, "'\\t'"},
        {10, "'\\n'"},
        {11, "'\\v'"},
        {12, "'\\f'"},
        {13, "'\\r'"},
        {'a', "'a'"},
        {126, "'~'"},
        {127, "'U+7f'"},
        {0xE9, "'U+e9'"},
        {0x2028, "'U+2028'"},
        {0x10FFFF, "'U+10ffff'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(Str(CodePoint{c.value}), c.expect);
    }
    // Control values below 7 are written as a raw byte.
    EXPECT_EQ(Str(CodePoint{0}), std::string("'\0'", 3));
    // The escape ends at the closing quote, which is not a hexadecimal digit.
    EXPECT_EQ(Str(CodePoint{6}), "'\x06'");
    // The code point form leaves the integer base alone.
    StringStream s;
    s << CodePoint{0xff} << 255;
    EXPECT_EQ(s.str(), "'U+ff'255");
}

}  // namespace
}  // namespace vesk::utils
