// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_UTILS_UNICODE_H_
#define SRC_VESK_UTILS_UNICODE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

namespace vesk::utils {

/// A Unicode code point.
struct CodePoint {
    /// Constructor: code point 0.
    constexpr CodePoint() = default;
    /// Constructor
    /// @param v the code point value
    constexpr CodePoint(uint32_t v) : value(v) {}  // NOLINT: implicit

    /// @returns the code point value
    constexpr operator uint32_t() const { return value; }

    /// @returns true if this code point may start an identifier (XID_Start)
    bool IsXIDStart() const;

    /// @returns true if this code point may continue an identifier (XID_Continue)
    bool IsXIDContinue() const;

    /// The code point value
    uint32_t value = 0;
};

/// An inclusive range of code points, used by the identifier tables.
struct CodePointRange {
    /// The first code point of the range
    uint32_t first;
    /// The last code point of the range (inclusive)
    uint32_t last;
};

/// The identifier tables: code points with XID_Start, and code points with XID_Continue
/// but not XID_Start, as sorted, disjoint, maximal ranges.
/// @{
extern const CodePointRange kXIDStartRanges[];
extern const size_t kXIDStartRangeCount;
extern const CodePointRange kXIDContinueOnlyRanges[];
extern const size_t kXIDContinueOnlyRangeCount;
/// @}

namespace utf8 {

/// The result of decoding one code point.
struct DecodeResult {
    /// The decoded code point; 0 when decoding failed
    CodePoint code_point;
    /// The number of bytes used (1 to 4); 0 when decoding failed
    size_t length = 0;

    /// @returns true if both fields are equal
    bool operator==(const DecodeResult& other) const {
        return code_point.value == other.code_point.value && length == other.length;
    }
    /// @returns true if any field differs
    bool operator!=(const DecodeResult& other) const { return !(*this == other); }
};

/// Decodes the code point at the start of `ptr`.
/// @param ptr the UTF-8 bytes
/// @param len the number of bytes available
/// @returns the code point and its encoded length, or {0, 0} when no valid code point starts
/// there
DecodeResult Decode(const uint8_t* ptr, size_t len);

/// Decodes the code point at the start of `text`.
/// @param text the UTF-8 text
/// @returns the code point and its encoded length, or {0, 0}
inline DecodeResult Decode(std::string_view text) {
    return Decode(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

}  // namespace utf8

/// @returns true if every byte of `text` is below 0x80 (also for an empty text)
bool IsASCII(std::string_view text);

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_UNICODE_H_
