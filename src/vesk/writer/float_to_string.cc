// Copyright 2026 The vesk Authors

#include "vesk/writer/float_to_string.h"

#include <cstdint>
#include <cstring>

#include "vesk/utils/ice.h"
#include "vesk/utils/text_stream.h"

namespace vesk::writer {

namespace {

/// The layout of an IEEE 754 binary format.
template <typename BITS>
struct Format {
    /// The number of fraction bits
    int fraction_bits;
    /// The number of exponent bits
    int exponent_bits;
    /// The number of hexadecimal digits that hold the fraction, left-justified
    int hex_digits;
    /// The exponent written for infinities and NaNs: one above the largest finite exponent
    int special_exponent;
    /// The exponent of the smallest normal number
    int min_normal_exponent;
};

constexpr Format<uint32_t> kFloatFormat{23, 8, 6, 128, -126};
constexpr Format<uint64_t> kDoubleFormat{52, 11, 13, 1024, -1022};

/// Writes `field` (a fraction left-justified in `digits` hexadecimal digits) with leading zeros
/// and without trailing zeros; at least one digit stays.
template <typename BITS>
void WriteHexFraction(std::string& out, BITS field, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    char text[16];
    for (int i = digits - 1; i >= 0; i--) {
        text[i] = kHex[field & 0xf];
        field >>= 4;
    }
    int len = digits;
    while (len > 1 && text[len - 1] == '0') {
        len--;
    }
    out.append(text, static_cast<size_t>(len));
}

/// The exact text of the bit pattern `bits` in the format `fmt`. `append_decimal` appends the
/// decimal text of a non-negative zero or normal number.
template <typename BITS, typename VALUE>
std::string ExactString(BITS bits,
                        const Format<BITS>& fmt,
                        void (*append_decimal)(std::string&, VALUE)) {
    std::string out;
    const int total_bits = static_cast<int>(sizeof(BITS) * 8);
    const BITS sign_bit = BITS{1} << (total_bits - 1);
    if (bits & sign_bit) {
        out += '-';
        bits &= ~sign_bit;
    }
    const BITS fraction_mask = (BITS{1} << fmt.fraction_bits) - 1;
    const BITS exponent_mask = (BITS{1} << fmt.exponent_bits) - 1;
    const BITS fraction = bits & fraction_mask;
    const BITS exponent = (bits >> fmt.fraction_bits) & exponent_mask;
    const int field_bits = fmt.hex_digits * 4;

    if (exponent != 0 && exponent != exponent_mask) {
        // Normal number.
        VALUE magnitude;
        std::memcpy(&magnitude, &bits, sizeof(bits));
        append_decimal(out, magnitude);
        return out;
    }
    if (exponent == 0 && fraction == 0) {
        append_decimal(out, VALUE(0));
        return out;
    }

    out += "0x";
    if (exponent == exponent_mask) {
        if (fraction == 0) {
            // Infinity.
            out += "1p+";
        } else {
            // NaN: the fraction bits are the digits.
            out += "1.";
            WriteHexFraction(out, BITS(fraction << (field_bits - fmt.fraction_bits)),
                             fmt.hex_digits);
            out += "p+";
        }
        utils::AppendInteger(out, int64_t{fmt.special_exponent});
        return out;
    }

    // Subnormal: shift the highest set bit out of the fraction field and write the rest.
    diag::List diagnostics;
    if (fraction == 0) {
        VESK_INTERNAL_ERROR(Writer, diagnostics) << "VESK_ASSERT(Writer, mantissa != 0)";
        return out;
    }
    int leading_zeros = 0;
    while (!(fraction & (BITS{1} << (fmt.fraction_bits - 1 - leading_zeros)))) {
        leading_zeros++;
    }
    const int exponent_value = fmt.min_normal_exponent - 1 - leading_zeros;
    // The bits below the leading one, shifted up to follow directly below it.
    const int rest_bits = fmt.fraction_bits - 1 - leading_zeros;
    const BITS rest = fraction & ((BITS{1} << rest_bits) - 1);
    out += '1';
    if (rest != 0) {
        out += '.';
        WriteHexFraction(out, BITS(rest << (field_bits - rest_bits)), fmt.hex_digits);
    }
    out += 'p';
    utils::AppendInteger(out, int64_t{exponent_value});
    return out;
}

}  // namespace

std::string FloatToString(float value) {
    std::string out;
    utils::AppendFloat(out, value);
    return out;
}

std::string DoubleToString(double value) {
    std::string out;
    utils::AppendDouble(out, value);
    return out;
}

std::string FloatToExactString(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return ExactString<uint32_t, float>(bits, kFloatFormat, utils::AppendFloat);
}

std::string DoubleToExactString(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return ExactString<uint64_t, double>(bits, kDoubleFormat, utils::AppendDouble);
}

}  // namespace vesk::writer
