// Copyright 2026 The vesk Authors

#include "vesk/utils/string_stream.h"

#include <cstdio>
#include <locale>

namespace vesk::utils {

namespace {

/// Appends the text of a float or double to `out`.
/// @param general_precision the precision of the general form used when the fixed form loses
/// the value
template <typename T>
void WriteFloat(std::stringstream& out, T value, int general_precision) {
    // The fixed form with 20 digits after the point, read back from the same stream.
    std::stringstream fixed;
    fixed.flags(fixed.flags() | std::ios_base::showpoint | std::ios_base::fixed);
    fixed.imbue(std::locale::classic());
    fixed.precision(20);
    fixed << value;

    double read_back = 0;
    fixed >> read_back;

    if (static_cast<T>(read_back) == value) {
        std::string text = fixed.str();
        // Cut trailing zeros, keeping at least one digit after the point.
        size_t len = text.size();
        while (len >= 2 && text[len - 1] == '0' && text[len - 2] != '.') {
            len--;
        }
        text.resize(len);
        out << text;
        return;
    }

    // The fixed form lost the value (tiny magnitudes), or the value is a NaN or an infinity.
    std::stringstream general;
    general.imbue(std::locale::classic());
    general.precision(general_precision);
    general << value;
    out << general.str();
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
