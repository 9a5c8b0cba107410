// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_FLOAT_TO_STRING_H_
#define SRC_VESK_WRITER_FLOAT_TO_STRING_H_

#include <string>

namespace vesk::writer {

/// @returns the decimal text of `value` as utils::AppendFloat() writes it: the fixed 20-digit
/// text with trailing zeros cut when it reads back exactly, else the general 9-digit form
std::string FloatToString(float value);

/// @returns the decimal text of `value` as utils::AppendDouble() writes it: the fixed 20-digit
/// text with trailing zeros cut when it reads back exactly, else the general 17-digit form
std::string DoubleToString(double value);

/// @returns text that denotes exactly the bit pattern of `value`: the sign, then the decimal
/// text of FloatToString() for zeros and normal numbers, and hexadecimal floating-point text
/// for subnormal numbers (0x1p-149), infinities (0x1p+128) and NaNs (0x1.8p+128, the fraction
/// bits as digits)
std::string FloatToExactString(float value);

/// @returns the 64-bit form of FloatToExactString(): infinities and NaNs take the exponent
/// 1024, subnormal numbers range from 0x1p-1023 down to 0x1p-1074
std::string DoubleToExactString(double value);

}  // namespace vesk::writer

#endif  // SRC_VESK_WRITER_FLOAT_TO_STRING_H_
