/*
 * Tests the numeric kinds: rounding to half precision, the 16-bit patterns in both directions,
 * printing, wrapping arithmetic and range-checked conversion. Most tests feed chosen boundary
 * values to one operation and compare with exact results, while the pattern test also runs through
 * all 65536 half-precision encodings. Where a zero's sign or a NaN matters, results are compared
 * as raw bits or with sign and NaN predicates, since float equality cannot judge them. The tests
 * share only the two helpers and two constants below, so they can run in any order.
 */
#include "vesk/number.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "gtest/gtest.h"
#include "vesk/utils/string_stream.h"

namespace vesk {
namespace {

using namespace vesk::number_suffixes;  // NOLINT

// Exposes the raw pattern, which tells +0 from -0 and lets a NaN match itself; float equality does
// neither.
uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

template <typename T>
std::string Print(T value) {
    utils::StringStream ss;
    ss << value;
    return ss.str();
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(NumberTest, F16Quantize) {
    struct Case {
        float in;
        float out;
    };
    // Expected values follow truncation toward zero, not rounding to nearest. For 0x1.ffcp-15 the
    // biased exponent is 112, so 126 - 112 = 14 mantissa bits are cleared and nine remain, which
    // gives 0x1.ff8p-15.
    const Case cases[] = {
        {65504.0f, 65504.0f},
        {65505.0f, kInf},
        {65519.0f, kInf},  // would round down to 65504, but is above it
        {-65505.0f, -kInf},
        {1.0009765625f, 1.0009765625f},  // 1 + 2^-10
        {1.00048828125f, 1.0f},          // 1 + 2^-11, truncated
        {-1.00146484375f, -1.0009765625f},
        {0x1p-14f, 0x1p-14f},          // smallest normal
        {0x1.ffcp-15f, 0x1.ff8p-15f},  // largest subnormal region, truncated
        {0x1p-24f, 0x1p-24f},          // smallest subnormal
        {0x1p-25f, 0.0f},              // below it: +0
        {3 * 0x1p-25f, 0x1p-24f},      // 1.5 * 2^-24 truncates to 2^-24
        {0.333333343f, 0.333251953125f},
        {kInf, kInf},
        {-kInf, -kInf},
        {0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Bits(f16::Quantize(c.in)), Bits(c.out)) << c.in;
    }
    // Negative tiny values keep their sign.
    EXPECT_TRUE(std::signbit(f16::Quantize(-0x1p-25f)));
    // This passes for either zero because -0 equals +0, so the sign needs its own check above.
    EXPECT_EQ(f16::Quantize(-0x1p-25f), 0.0f);
    EXPECT_TRUE(std::signbit(f16::Quantize(-0.0f)));
    // A NaN fails both range comparisons in Quantize() and reaches the branch that returns it
    // unchanged.
    EXPECT_TRUE(std::isnan(f16::Quantize(kNaN)));
    // Construction quantizes.
    EXPECT_EQ(f16(1.00048828125f).value, 1.0f);
    // The literal operator narrows to float and then constructs an f16, so it truncates as well.
    EXPECT_EQ((1.00048828125_h).value, 1.0f);
}

TEST(NumberTest, F16BitsRepresentation) {
    struct Case {
        float value;
        uint16_t bits;
    };
    // For -2.0 the float's biased exponent 128 becomes 128 - 112 = 16, and 16 << 10 with the sign
    // bit gives 0xc000. For the subnormal 2^-15 the restored leading one 0x800000 is shifted down
    // by 14, which gives 0x0200.
    const Case cases[] = {
        {1.0f, 0x3c00},      {-2.0f, 0xc000},    {65504.0f, 0x7bff},
        {-65504.0f, 0xfbff}, {0x1p-24f, 0x0001}, {-0x1p-24f, 0x8001},
        {0x1p-14f, 0x0400},  {0x1p-15f, 0x0200}, {0.0f, 0x0000},
        {-0.0f, 0x8000},     {kInf, 0x7c00},     {-kInf, 0xfc00},
        {kNaN, 0x7e00},      {-kNaN, 0x7e00},    {0.333251953125f, 0x3555},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f16(c.value).BitsRepresentation(), c.bits) << c.value;
    }
}

TEST(NumberTest, F16FromBits) {
    EXPECT_EQ(f16::FromBits(0x3555).value, 0.333251953125f);
    EXPECT_EQ(f16::FromBits(0x8001).value, -0x1p-24f);
    // A subnormal is normalized while decoding: 0x0200 needs one shift to reach bit 10, which
    // lowers the biased exponent from 113 to 112, that is 2^-15.
    EXPECT_EQ(f16::FromBits(0x0200).value, 0x1p-15f);
    EXPECT_EQ(f16::FromBits(0x7c00).value, kInf);
    EXPECT_EQ(f16::FromBits(0xfc00).value, -kInf);
    // Compared as bits because a lost sign would still satisfy a float comparison with -0.
    EXPECT_EQ(Bits(f16::FromBits(0x8000).value), 0x80000000u);
    // Any NaN pattern gives the positive quiet NaN.
    EXPECT_EQ(Bits(f16::FromBits(0x7e01).value), 0x7fc00000u);
    EXPECT_EQ(Bits(f16::FromBits(0xfe00).value), 0x7fc00000u);
    EXPECT_EQ(Bits(f16::FromBits(0x7c01).value), 0x7fc00000u);

    // Every pattern that is not a NaN survives the round trip; every NaN comes back as 0x7e00.
    for (uint32_t bits = 0; bits <= 0xffff; bits++) {
        // The counter is 32 bits wide so that it can pass 0xffff and end the loop; a 16-bit one
        // would wrap to 0.
        const f16 value = f16::FromBits(static_cast<uint16_t>(bits));
        // An all-ones exponent with a zero mantissa is an infinity, so 0x7c00 and 0xfc00 must
        // round-trip unchanged.
        const bool is_nan = (bits & 0x7c00) == 0x7c00 && (bits & 0x03ff) != 0;
        ASSERT_EQ(value.BitsRepresentation(), is_nan ? 0x7e00 : bits) << std::hex << bits;
        // Quantizing a decoded value again must change nothing, not even the sign of a zero.
        ASSERT_EQ(Bits(f16::Quantize(value.value)), Bits(value.value)) << std::hex << bits;
    }
}

TEST(NumberTest, Printing) {
    EXPECT_EQ(Print(ConversionFailure::kExceedsPositiveLimit),
              "value exceeds positive limit for type");
    EXPECT_EQ(Print(ConversionFailure::kExceedsNegativeLimit),
              "value exceeds negative limit for type");
    // The enum has a fixed underlying type, so 2 is a legal value without an enumerator; it leaves
    // the switch and reaches the fallback text.
    EXPECT_EQ(Print(static_cast<ConversionFailure>(2)), "<unknown>");

    // The lowest value is written as a subtraction because 9223372036854775808 does not fit a
    // signed 64-bit literal.
    EXPECT_EQ(Print(AInt(-9223372036854775807LL - 1)), "-9223372036854775808");
    EXPECT_EQ(Print(i32(-5)), "-5");
    EXPECT_EQ(Print(u32(4294967295u)), "4294967295");
    EXPECT_EQ(Print(AFloat(0.5)), "0.5");
    EXPECT_EQ(Print(f32(1.0f)), "1.0");
    // Near 0.1 the half-precision step is 2^-14, so 1638.4 steps truncate to 1638, and 1638 /
    // 16384 is the printed number.
    EXPECT_EQ(Print(f16(0.1f)), "0.0999755859375");
}

TEST(NumberTest, ValuesAndArithmetic) {
    EXPECT_EQ(AInt::kHighestValue, 9223372036854775807LL);
    EXPECT_EQ(i32::kLowestValue, -2147483647 - 1);
    EXPECT_EQ(u32::kHighestValue, 4294967295u);
    EXPECT_EQ(f16::kHighestValue, 65504.0f);
    EXPECT_EQ(f16::kSmallestValue, 0x1p-14f);

    EXPECT_EQ((1_i + 2_i).value, 3);
    EXPECT_EQ((2_a * 3_a).value, 6);
    EXPECT_EQ((1.5_f - 0.5_f).value, 1.0f);
    // Integer kinds wrap instead of overflowing the host type.
    EXPECT_EQ((i32(i32::kHighestValue) + 1_i).value, i32::kLowestValue);
    // The true product 2^31 is one above the highest i32 and wraps back to -2^31; negation below
    // does the same.
    EXPECT_EQ((i32(i32::kLowestValue) * i32(-1)).value, i32::kLowestValue);
    EXPECT_EQ((-i32(i32::kLowestValue)).value, i32::kLowestValue);
    EXPECT_EQ((0_u - 1_u).value, 4294967295u);
    // f16 arithmetic stays on the half-precision grid.
    EXPECT_EQ((f16(65504.0f) + f16(32.0f)).value, kInf);

    static_assert(IsFloatingPoint<f16> && IsFloatingPoint<AFloat> && !IsFloatingPoint<i32>);
    static_assert(IsIntegral<u32> && IsIntegral<AInt> && !IsIntegral<f32>);
    static_assert(IsNumberV<f16> && !IsNumberV<float>);
    // Numbers declare no comparison operators; these compare through the implicit conversion to
    // the storage type.
    EXPECT_TRUE(1_a < 2_a);
    EXPECT_TRUE(f32(2.0f) == 2.0f);
}

TEST(NumberTest, CheckedConvert) {
    // Generic because the result type changes with the target kind.
    auto ok = [](auto result) { return result.Get(); };
    EXPECT_EQ(ok(CheckedConvert<i32>(AInt(2147483647))).value, 2147483647);
    EXPECT_EQ(CheckedConvert<i32>(AInt(2147483648LL)).Failure(),
              ConversionFailure::kExceedsPositiveLimit);
    EXPECT_EQ(CheckedConvert<u32>(AInt(-1)).Failure(), ConversionFailure::kExceedsNegativeLimit);
    EXPECT_EQ(ok(CheckedConvert<u32>(AInt(4294967295LL))).value, 4294967295u);
    EXPECT_EQ(ok(CheckedConvert<i32>(f32(-3.75f))).value, -3);
    // NaN compares false against both limits, so CheckedConvert() tests for it explicitly and
    // reports it as a positive excess.
    EXPECT_EQ(CheckedConvert<i32>(f32(std::numeric_limits<float>::quiet_NaN())).Failure(),
              ConversionFailure::kExceedsPositiveLimit);
    EXPECT_EQ(ok(CheckedConvert<f16>(AFloat(65504.0))).value, 65504.0f);
    // The range is checked before quantizing, so 65505 is a failure here and not an infinity.
    EXPECT_EQ(CheckedConvert<f16>(AInt(65505)).Failure(), ConversionFailure::kExceedsPositiveLimit);
    EXPECT_EQ(CheckedConvert<f32>(AFloat(-1e300)).Failure(),
              ConversionFailure::kExceedsNegativeLimit);
    // Losing precision is not a failure; only the range decides.
    EXPECT_EQ(ok(CheckedConvert<f16>(f32(1.00048828125f))).value, 1.0f);
    EXPECT_EQ(ok(CheckedConvert<AInt>(AInt(AInt::kHighestValue))).value, AInt::kHighestValue);
    // The input is 2^63, one above the highest AInt. Limits are compared as long double because
    // 2^63 - 1 converted to double would itself round to 2^63 and the two would compare equal.
    EXPECT_EQ(CheckedConvert<AInt>(AFloat(9223372036854775808.0)).Failure(),
              ConversionFailure::kExceedsPositiveLimit);
}

}  // namespace
}  // namespace vesk
