// Copyright 2026 The vesk Authors

#include "vesk/writer/float_to_string.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/wgsl/lexer.h"
#include "vesk/source.h"

namespace vesk::writer {
namespace {

// Checks the decimal and exact float text in two ways: against fixed bit patterns with known text,
// and by feeding random values through the WGSL lexer and comparing the bits that come back.
// Values start as raw bit patterns and are copied with memcpy in both directions, so subnormal
// numbers, NaN payloads and the sign of zero can be named directly. The lexing tests join 1000
// texts into one source, then match token i with value i, which holds only while each text lexes
// to exactly one token.
float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

double DoubleOf(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof(d));
    return d;
}

// 0.1f has a 20-digit fixed text that reads back exactly, so that form is kept. With 20 digits
// after the point 1e-30f would read as zero, so the general form is used instead.
TEST(FloatToStringTest, DecimalText) {
    EXPECT_EQ(FloatToString(1.0f), "1.0");
    EXPECT_EQ(FloatToString(0.1f), "0.10000000149011611938");
    EXPECT_EQ(FloatToString(1e-30f), "1e-30");
    EXPECT_EQ(DoubleToString(0.1), "0.10000000000000000555");
    EXPECT_EQ(DoubleToString(1e-300), "1e-300");
}

TEST(FloatToStringTest, ExactFloatBitPatterns) {
    struct Case {
        uint32_t bits;
        const char* text;
    };
    // For 0x00000003 the highest set fraction bit has 21 zeros above it, so the exponent is -126 -
    // 1 - 21 = -148; the one bit left is moved to the top of the 24-bit digit field, giving
    // 0x800000 and, once trailing zeros are cut, "0x1.8p-148". The 0x00420000 row checks that the
    // zero leading the digits of "08" survives.
    const Case cases[] = {
        {0x00000000, "0.0"},
        {0x80000000, "-0.0"},
        {0x3f800000, "1.0"},
        {0xc0200000, "-2.5"},
        {0x00000001, "0x1p-149"},
        {0x00000003, "0x1.8p-148"},
        {0x00400000, "0x1p-127"},
        {0x00600000, "0x1.8p-127"},
        {0x007fffff, "0x1.fffffcp-127"},
        {0x80000001, "-0x1p-149"},
        {0x7f800000, "0x1p+128"},
        {0xff800000, "-0x1p+128"},
        {0x7fc00000, "0x1.8p+128"},
        {0x7f800001, "0x1.000002p+128"},
        {0x00420000, "0x1.08p-127"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FloatToExactString(FloatOf(c.bits)), c.text);
    }
}

TEST(FloatToStringTest, ExactDoubleBitPatterns) {
    struct Case {
        uint64_t bits;
        const char* text;
    };
    // The 52 fraction bits fill 13 hexadecimal digits exactly, so a NaN fraction of 1 appears
    // unshifted as 0000000000001, whereas the 23-bit float fraction moves up by one bit and 1
    // shows as 000002.
    const Case cases[] = {
        {0x0000000000000000, "0.0"},         {0x8000000000000000, "-0.0"},
        {0x3ff0000000000000, "1.0"},         {0xc004000000000000, "-2.5"},
        {0x0000000000000001, "0x1p-1074"},   {0x0008000000000000, "0x1p-1023"},
        {0x000c000000000000, "0x1.8p-1023"}, {0x0008400000000000, "0x1.08p-1023"},
        {0x7ff0000000000000, "0x1p+1024"},   {0xfff0000000000000, "-0x1p+1024"},
        {0x7ff8000000000000, "0x1.8p+1024"}, {0x7ff0000000000001, "0x1.0000000000001p+1024"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DoubleToExactString(DoubleOf(c.bits)), c.text);
    }
}

/// Lexes `texts`, joined by spaces, and returns the literal tokens in order.
std::vector<reader::wgsl::Token> Lex(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += text;
        joined += ' ';
    }
    Source::File file("float.wgsl", joined);
    reader::wgsl::Lexer lexer(&file);
    std::vector<reader::wgsl::Token> tokens = lexer.Tokenize();
    // The callers compare the token count with the number of texts, so the end marker must not be
    // counted.
    tokens.pop_back();  // end of file
    return tokens;
}

// The exact text of random finite non-negative numbers must lex back to the same bits. The
// numbers are lexed in batches: one token list per number would cost far more than the check.
TEST(FloatToStringTest, ExactFloatTextLexesBackToTheSameBits) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937 rng(20260101);
    for (int batch = 0; batch < 100; batch++) {
        std::vector<uint32_t> values;
        std::vector<std::string> texts;
        while (values.size() < 1000) {
            // Clearing the sign bit keeps one token per value, since WGSL lexes a leading minus as
            // a token of its own.
            uint32_t bits = static_cast<uint32_t>(rng()) & 0x7fffffffu;
            // Indices 0, 16, 32 up to 992 are masked, so at least 63 of the 1000 values in a batch
            // have a zero exponent field. A masked value can't be rejected as non-finite below.
            if (values.size() % 16 == 0) {
                bits &= 0x007fffffu;  // a share of subnormal numbers
            }
            if ((bits & 0x7f800000u) == 0x7f800000u) {
                continue;  // not finite
            }
            values.push_back(bits);
            // The suffix makes the token an f32 literal. In hexadecimal text it follows the
            // decimal exponent, so it isn't read as another digit.
            texts.push_back(FloatToExactString(FloatOf(bits)) + "f");
        }
        std::vector<reader::wgsl::Token> tokens = Lex(texts);
        // This must stop the test on a mismatch, because the loop below indexes both lists with
        // the same i.
        ASSERT_EQ(tokens.size(), values.size());
        for (size_t i = 0; i < values.size(); i++) {
            ASSERT_EQ(tokens[i].type(), reader::wgsl::Token::Type::kFloatLiteralF) << texts[i];
            const float back = static_cast<float>(tokens[i].FloatValue());
            uint32_t back_bits;
            std::memcpy(&back_bits, &back, sizeof(back));
            ASSERT_EQ(back_bits, values[i]) << texts[i];
        }
    }
}

TEST(FloatToStringTest, ExactDoubleTextLexesBackAsAbstractFloat) {
    std::mt19937_64 rng(20260102);
    for (int batch = 0; batch < 100; batch++) {
        std::vector<uint64_t> values;
        std::vector<std::string> texts;
        while (values.size() < 1000) {
            uint64_t bits = rng() & 0x7fffffffffffffffull;
            if (values.size() % 16 == 0) {
                bits &= 0x000fffffffffffffull;  // a share of subnormal numbers
            }
            if ((bits & 0x7ff0000000000000ull) == 0x7ff0000000000000ull) {
                continue;  // not finite
            }
            values.push_back(bits);
            texts.push_back(DoubleToExactString(DoubleOf(bits)));
        }
        std::vector<reader::wgsl::Token> tokens = Lex(texts);
        ASSERT_EQ(tokens.size(), values.size());
        for (size_t i = 0; i < values.size(); i++) {
            // Without a suffix the literal stays an abstract float, whose value is compared here
            // at full 64-bit precision.
            ASSERT_EQ(tokens[i].type(), reader::wgsl::Token::Type::kFloatLiteral) << texts[i];
            const double back = tokens[i].FloatValue();
            uint64_t back_bits;
            std::memcpy(&back_bits, &back, sizeof(back));
            ASSERT_EQ(back_bits, values[i]) << texts[i];
        }
    }
}

}  // namespace
}  // namespace vesk::writer
