// Copyright 2026 The vesk Authors

#include "vesk/utils/text_stream.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "vesk/utils/stream_number_text_test_support.h"
#include "vesk/utils/string_stream.h"

namespace vesk::utils {
namespace {

// The argument's own type selects the operator under test: a float goes to AppendFloat(), an
// int16_t to the integer template. The text is copied out before the stream is destroyed.
template <typename T>
std::string Text(const T& value) {
    TextStream s;
    s << value;
    return s.str();
}

TEST(TextStreamTest, AppendsEachKindOfValue) {
    TextStream s;
    const char* null_text = nullptr;
    // The typed null pointer selects the const char* operator, which skips it. The explicit length
    // 3 carries the embedded nul through; a plain literal would end at "d".
    s << "a" << null_text << std::string("bc") << std::string_view("d\0e", 3) << 'f' << ' ';
    s << int16_t{-7} << ' ' << 42 << ' ' << 42u << ' ' << int64_t{-9} << ' ' << size_t{10};
    // The length is needed here too, or the expected string would stop at the nul. The 22
    // characters are 7 for "abcd\0ef" and 3 for each of the five numbers with its leading space.
    EXPECT_EQ(s.str(), std::string("abcd\0ef -7 42 42 -9 10", 22));
    EXPECT_EQ(s.size(), 22u);
    EXPECT_FALSE(s.empty());

    // Take() hands over the text and leaves an empty string behind, so the stream can be written
    // to again.
    EXPECT_EQ(s.Take(), std::string("abcd\0ef -7 42 42 -9 10", 22));
    EXPECT_TRUE(s.empty());
    s << 1.5f << ' ' << 0.25;
    EXPECT_EQ(s.str(), "1.5 0.25");
    // Replacing the text does not lock it: later writes continue after the new content.
    s.str("x");
    s << 'y';
    EXPECT_EQ(s.str(), "xy");
}

// The text a "C"-locale standard stream gives an integer.
template <typename T>
std::string StreamInteger(T value) {
    std::ostringstream s;
    // Without this the reference text would depend on the global locale, which may group digits.
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

TEST(TextStreamTest, IntegersAsAStreamWritesThem) {
    // The limits test the widening to 64 bits before conversion: the smallest int32_t must keep
    // its sign.
    EXPECT_EQ(Text(std::numeric_limits<int32_t>::min()),
              StreamInteger(std::numeric_limits<int32_t>::min()));
    EXPECT_EQ(Text(std::numeric_limits<int32_t>::max()),
              StreamInteger(std::numeric_limits<int32_t>::max()));
    EXPECT_EQ(Text(std::numeric_limits<uint32_t>::max()),
              StreamInteger(std::numeric_limits<uint32_t>::max()));
    // The smallest int64_t has no positive counterpart, so negating it first would overflow.
    EXPECT_EQ(Text(std::numeric_limits<int64_t>::min()),
              StreamInteger(std::numeric_limits<int64_t>::min()));
    // Passing this through a signed type would print "-1"; the unsigned branch keeps all 20
    // digits.
    EXPECT_EQ(Text(std::numeric_limits<uint64_t>::max()),
              StreamInteger(std::numeric_limits<uint64_t>::max()));
    EXPECT_EQ(Text(std::numeric_limits<int16_t>::min()), "-32768");
    EXPECT_EQ(Text(0), "0");
    EXPECT_EQ(Text(0u), "0");
}

constexpr float kFloatInf = std::numeric_limits<float>::infinity();
// Negating a NaN flips only its sign bit, which is how the "-nan" cases below are made.
constexpr float kFloatNan = std::numeric_limits<float>::quiet_NaN();
constexpr double kDoubleInf = std::numeric_limits<double>::infinity();
constexpr double kDoubleNan = std::numeric_limits<double>::quiet_NaN();

struct FloatCase {
    float value;
    const char* text;
};

class TextStreamFloatTest : public testing::TestWithParam<FloatCase> {};

// Compares three results for each value: the literal text, the reference helper's text and the
// output of StringStream. The literals would still catch a change that altered the other two
// alike.
TEST_P(TextStreamFloatTest, SameTextAsTheStream) {
    const FloatCase& c = GetParam();
    EXPECT_EQ(Text(c.value), c.text);
    // The 9 matches the general precision that AppendFloat() uses; the two must change together.
    EXPECT_EQ(Text(c.value), test::StreamNumberText(c.value, 9));
    // StringStream has its own float operator, so agreement between the classes is checked, not
    // assumed.
    StringStream old_class;
    old_class << c.value;
    EXPECT_EQ(old_class.str(), c.text);
}

// The small values show where the forms switch. 1e-10f still reads back from 20 digits after the
// point and stays fixed, while the smallest normal float becomes all zeros and takes the general
// form. 0.000000059604644775390625f has 24 decimals, but the first 20 are enough to recover the
// float.
INSTANTIATE_TEST_SUITE_P(
    Values,
    TextStreamFloatTest,
    testing::Values(FloatCase{0.0f, "0.0"},
                    FloatCase{-0.0f, "-0.0"},
                    FloatCase{1.0f, "1.0"},
                    FloatCase{-1.5f, "-1.5"},
                    FloatCase{0.1f, "0.10000000149011611938"},
                    FloatCase{16777216.0f, "16777216.0"},
                    FloatCase{1e30f, "1000000015047466219876688855040.0"},
                    FloatCase{1e-30f, "1e-30"},
                    FloatCase{1e-10f, "0.00000000010000000134"},
                    FloatCase{std::numeric_limits<float>::max(),
                              "340282346638528859811704183484516925440.0"},
                    FloatCase{std::numeric_limits<float>::lowest(),
                              "-340282346638528859811704183484516925440.0"},
                    FloatCase{std::numeric_limits<float>::min(), "1.17549435e-38"},
                    FloatCase{std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
                    FloatCase{-std::numeric_limits<float>::denorm_min(), "-1.40129846e-45"},
                    // The f16 extremes, held in floats.
                    FloatCase{65504.0f, "65504.0"},
                    FloatCase{0.00006103515625f, "0.00006103515625"},
                    FloatCase{0.000000059604644775390625f, "0.00000005960464477539"},
                    FloatCase{kFloatInf, "inf"},
                    FloatCase{-kFloatInf, "-inf"},
                    FloatCase{kFloatNan, "nan"},
                    FloatCase{-kFloatNan, "-nan"}));

struct DoubleCase {
    double value;
    const char* text;
};

class TextStreamDoubleTest : public testing::TestWithParam<DoubleCase> {};

// The same three-way comparison as for floats, with the 17 digits of AppendDouble() as the general
// precision.
TEST_P(TextStreamDoubleTest, SameTextAsTheStream) {
    const DoubleCase& c = GetParam();
    EXPECT_EQ(Text(c.value), c.text);
    EXPECT_EQ(Text(c.value), test::StreamNumberText(c.value, 17));
    StringStream old_class;
    old_class << c.value;
    EXPECT_EQ(old_class.str(), c.text);
}

// 0.1 + 0.2 must show the sum's rounding rather than "0.3". 1e-300 prints short because the
// general form drops trailing zeros, while 1e-30 differs from 1 in its 17th digit. The suite name
// "Values" can be used again since the fixture is part of the full test name.
INSTANTIATE_TEST_SUITE_P(Values,
                         TextStreamDoubleTest,
                         testing::Values(DoubleCase{0.0, "0.0"},
                                         DoubleCase{-0.0, "-0.0"},
                                         DoubleCase{2.0, "2.0"},
                                         DoubleCase{0.1, "0.10000000000000000555"},
                                         DoubleCase{0.1 + 0.2, "0.30000000000000004441"},
                                         DoubleCase{1e30, "1000000000000000019884624838656.0"},
                                         DoubleCase{1e-30, "1.0000000000000001e-30"},
                                         DoubleCase{1e-300, "1e-300"},
                                         DoubleCase{std::numeric_limits<double>::min(),
                                                    "2.2250738585072014e-308"},
                                         DoubleCase{std::numeric_limits<double>::denorm_min(),
                                                    "4.9406564584124654e-324"},
                                         DoubleCase{kDoubleInf, "inf"},
                                         DoubleCase{-kDoubleInf, "-inf"},
                                         DoubleCase{kDoubleNan, "nan"},
                                         DoubleCase{-kDoubleNan, "-nan"}));

// Before the zeros are cut, the fixed form takes 309 digits, the point and 20 decimals, or 331
// characters with a sign. The conversion buffer must hold them all, or the text would switch to
// the general form.
TEST(TextStreamTest, LargestDoubleHasAllItsDigits) {
    const double max = std::numeric_limits<double>::max();
    const std::string text = Text(max);
    EXPECT_EQ(text.size(), 311u);  // 309 digits, the point and one zero
    EXPECT_EQ(text, test::StreamNumberText(max, 17));
    EXPECT_EQ(Text(-max), "-" + text);
}

TEST(TextStreamTest, AStringStreamIsATextStream) {
    // Writes through the TextStream base and through the standard stream share one text, in
    // order; the standard stream keeps its own formatting state.
    StringStream s;
    // The operators are not virtual, so the reference's type decides: writes through it skip the
    // standard stream.
    TextStream& base = s;
    s << std::hex << 255 << " ";
    // Stays decimal although std::hex is still set on the standard stream.
    base << 255 << " ";
    // The base set before the write through TextStream still applies, giving "ff"; the float
    // ignores it.
    s << 255 << std::dec << " " << 255.5f;
    base << 'x';
    EXPECT_EQ(s.str(), "ff 255 ff 255.5x");
    EXPECT_EQ(base.str(), "ff 255 ff 255.5x");
    // The buffer points at the string object, not at its characters, so replacing the content
    // leaves the standard stream attached. The next write starts the new text.
    s.str("");
    s << 3;
    EXPECT_EQ(s.str(), "3");
}

}  // namespace
}  // namespace vesk::utils
