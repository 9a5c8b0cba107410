// Copyright 2026 The vesk Authors

#include "vesk/utils/text_stream.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace vesk::utils {

namespace {

/// Appends the text of a float or double to `out`.
/// @param general_precision the precision of the general form used when the fixed form loses
/// the value
template <typename T>
void AppendFloatingPoint(std::string& out, T value, int general_precision) {
    if (!std::isfinite(value)) {
        // What a "C"-locale stream prints in its general form.
        if (std::signbit(value)) {
            out += '-';
        }
        out += std::isinf(value) ? "inf" : "nan";
        return;
    }

    // The fixed form with 20 digits after the point. The conversions are exact and
    // locale-free, so this is the text a "C"-locale stream prints with that precision.
    char buf[400];
    char* const end = buf + sizeof(buf);
    auto fixed = std::to_chars(buf, end, value, std::chars_format::fixed, 20);
    if (fixed.ec == std::errc{}) {
        double read_back = 0;
        auto parsed = std::from_chars(buf, fixed.ptr, read_back);
        if (parsed.ec == std::errc{} && static_cast<T>(read_back) == value) {
            // Cut trailing zeros, keeping at least one digit after the point.
            const char* last = fixed.ptr;
            while (last - buf >= 2 && last[-1] == '0' && last[-2] != '.') {
                last--;
            }
            out.append(buf, static_cast<size_t>(last - buf));
            return;
        }
    }

    // The fixed form lost the value (tiny magnitudes).
    auto general = std::to_chars(buf, end, value, std::chars_format::general, general_precision);
    out.append(buf, static_cast<size_t>(general.ptr - buf));
}

template <typename T>
void AppendDecimal(std::string& out, T value) {
    char buf[24];  // the digits of any 64-bit integer and its sign
    auto result = std::to_chars(buf, buf + sizeof(buf), value);
    out.append(buf, static_cast<size_t>(result.ptr - buf));
}

}  // namespace

void AppendFloat(std::string& out, float value) {
    AppendFloatingPoint(out, value, 9);
}

void AppendDouble(std::string& out, double value) {
    AppendFloatingPoint(out, value, 17);
}

void AppendInteger(std::string& out, int64_t value) {
    AppendDecimal(out, value);
}

void AppendInteger(std::string& out, uint64_t value) {
    AppendDecimal(out, value);
}

}  // namespace vesk::utils
