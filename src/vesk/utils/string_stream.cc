// Copyright 2026 The vesk Authors

#include "vesk/utils/string_stream.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale>
#include <system_error>

namespace vesk::utils {

namespace {

/// Appends the text of a float or double to `out`.
/// @param general_precision the precision of the general form used when the fixed form loses
/// the value
template <typename T>
void WriteFloat(std::stringstream& out, T value, int general_precision) {
    if (!std::isfinite(value)) {
        std::stringstream general;
        general.imbue(std::locale::classic());
        general.precision(general_precision);
        general << value;
        out << general.str();
        return;
    }

    // The fixed form with 20 digits after the point. The conversions are exact and
    // locale-free, so this is the text a "C"-locale stream prints, without a stream per value.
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
            out.write(buf, last - buf);
            return;
        }
    }

    // The fixed form lost the value (tiny magnitudes).
    auto general = std::to_chars(buf, end, value, std::chars_format::general, general_precision);
    out.write(buf, general.ptr - buf);
}

}  // namespace

StringStream::StringStream() {
    sstream_.flags(sstream_.flags() | std::ios_base::showpoint | std::ios_base::fixed);
    sstream_.imbue(std::locale::classic());
    sstream_.precision(9);
}

StringStream::~StringStream() = default;

StringStream& StringStream::operator<<(float value) {
    WriteFloat(sstream_, value, 9);
    return *this;
}

StringStream& StringStream::operator<<(double value) {
    WriteFloat(sstream_, value, 17);
    return *this;
}

StringStream& StringStream::operator<<(CodePoint cp) {
    const uint32_t value = cp.value;
    switch (value) {
        case 7:
            sstream_ << "'\\a'";
            return *this;
        case 8:
            sstream_ << "'\\b'";
            return *this;
        case 9:
            sstream_ << "'\\t'";
            return *this;
        case 10:
            sstream_ << "'\\n'";
            return *this;
        case 11:
            sstream_ << "'\\v'";
            return *this;
        case 12:
            sstream_ << "'\\f'";
            return *this;
        case 13:
            sstream_ << "'\\r'";
            return *this;
        default:
            break;
    }
    if (value <= 126) {
        sstream_ << '\'' << static_cast<char>(value) << '\'';
        return *this;
    }
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%x", static_cast<unsigned>(value));
    sstream_ << "'U+" << hex << '\'';
    return *this;
}

}  // namespace vesk::utils
