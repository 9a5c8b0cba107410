// Copyright 2026 The vesk Authors

#include "vesk/utils/unicode.h"

#include <algorithm>

namespace vesk::utils {

#include "vesk/utils/unicode_tables.inc"

namespace {

/// @returns true if `cp` lies in one of the `count` sorted ranges of `table`
bool InRanges(const CodePointRange* table, size_t count, uint32_t cp) {
    const CodePointRange* end = table + count;
    // The first range whose last code point is not below `cp`.
    const CodePointRange* it = std::lower_bound(
        table, end, cp, [](const CodePointRange& r, uint32_t v) { return r.last < v; });
    return it != end && it->first <= cp;
}

/// The number of bytes of a UTF-8 sequence, by its first byte; 0 when the byte cannot start
/// one.
constexpr uint8_t kSequenceLength[256] = {
    // 0x00 - 0x7F: one byte
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    1,
    // 0x80 - 0xBF: continuation bytes
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 0xC0 - 0xC1: overlong leads; 0xC2 - 0xDF: two bytes
    0,
    0,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    2,
    // 0xE0 - 0xEF: three bytes
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    3,
    // 0xF0 - 0xF4: four bytes; 0xF5 - 0xFF: never valid
    4,
    4,
    4,
    4,
    4,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};

}  // namespace

bool CodePoint::IsXIDStart() const {
    if ((value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z')) {
        return true;
    }
    if (value < 0xAA) {
        return false;
    }
    return InRanges(kXIDStartRanges, kXIDStartRangeCount, value);
}

bool CodePoint::IsXIDContinue() const {
    if (value == '_' || (value >= '0' && value <= '9') || (value >= 'a' && value <= 'z') ||
        (value >= 'A' && value <= 'Z')) {
        return true;
    }
    if (value >= 0xAA && InRanges(kXIDStartRanges, kXIDStartRangeCount, value)) {
        return true;
    }
    return InRanges(kXIDContinueOnlyRanges, kXIDContinueOnlyRangeCount, value);
}

namespace utf8 {

DecodeResult Decode(const uint8_t* ptr, size_t len) {
    if (len < 1) {
        return {};
    }
    const uint8_t lead = ptr[0];
    if (lead < 0x80) {
        return {CodePoint{lead}, 1};
    }
    const size_t n = kSequenceLength[lead];
    if (n == 0 || len < n) {
        return {};
    }
    uint32_t cp = 0;
    switch (n) {
        case 2:
            cp = lead & 0x1Fu;
            break;
        case 3:
            cp = lead & 0x0Fu;
            break;
        default:
            cp = lead & 0x07u;
            break;
    }
    for (size_t i = 1; i < n; i++) {
        const uint8_t byte = ptr[i];
        if ((byte & 0x80u) == 0) {
            return {};
        }
        cp = (cp << 6) | (byte & 0x3Fu);
    }
    return {CodePoint{cp}, n};
}

}  // namespace utf8

bool IsASCII(std::string_view text) {
    for (char c : text) {
        if (static_cast<uint8_t>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace vesk::utils
