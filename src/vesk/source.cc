// Copyright 2026 The vesk Authors

#include "vesk/source.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vesk/utils/string_stream.h"
#include "vesk/utils/unicode.h"

namespace vesk {
namespace {

/// The bytes that may start a line break: LF, VT, FF, CR and the lead bytes of NEL (C2 85) and
/// of U+2028/U+2029 (E2 80 A8/A9).
constexpr std::array<bool, 256> kMayStartLineBreak = [] {
    std::array<bool, 256> table{};
    for (unsigned byte : {0x0Au, 0x0Bu, 0x0Cu, 0x0Du, 0xC2u, 0xE2u}) {
        table[byte] = true;
    }
    return table;
}();

/// @returns true when a line break may start with `byte`
constexpr bool MayStartLineBreak(unsigned char byte) {
    return kMayStartLineBreak[byte];
}

/// @returns true when one of the 8 bytes of `word` may start a line break: a byte from 0x0A to
/// 0x0D, or a byte with the high bit set (which covers 0xC2 and 0xE2)
constexpr bool WordMayHoldLineBreak(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    if ((word & kHighBits) != 0) {
        return true;
    }
    // Every byte is below 0x80 now, so no sum below carries into the next byte: a byte gets its
    // high bit from adding 0x76 exactly when it is at least 0x0A, and from adding 0x72 exactly
    // when it is at least 0x0E.
    const uint64_t at_least_0a = (word + 0x76 * kOnes) & kHighBits;
    const uint64_t at_least_0e = (word + 0x72 * kOnes) & kHighBits;
    return (at_least_0a & ~at_least_0e) != 0;
}

/// @returns the offset of the first byte at or after `pos` that may start a line break, or `size`
/// when there is none. Reads 16 bytes at a time where SSE2 is there, then 8 at a time; in a word
/// of ASCII bytes the first byte from 0x0A to 0x0D is found from the word's bits.
size_t FindLineBreakStart(const unsigned char* bytes, size_t pos, size_t size) {
#if defined(__SSE2__)
    // 16 bytes at a time: a byte from 0x0A to 0x0D becomes one from 0x80 to 0x83 when 0x76 is
    // added, the only bytes below 0x84 as signed numbers; 0xC2 and 0xE2 are compared for.
    const __m128i shift = _mm_set1_epi8(0x76);
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0x84));
    const __m128i nel_lead = _mm_set1_epi8(static_cast<char>(0xC2));
    const __m128i separator_lead = _mm_set1_epi8(static_cast<char>(0xE2));
    for (; size - pos >= 16; pos += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + pos));
        const __m128i controls = _mm_cmplt_epi8(_mm_add_epi8(chunk, shift), limit);
        const __m128i leads =
            _mm_or_si128(_mm_cmpeq_epi8(chunk, nel_lead), _mm_cmpeq_epi8(chunk, separator_lead));
        const int found = _mm_movemask_epi8(_mm_or_si128(controls, leads));
        if (found != 0) {
            return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
        }
    }
#endif
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    while (pos < size) {
        if (size - pos >= sizeof(uint64_t)) {
            uint64_t word;
            std::memcpy(&word, bytes + pos, sizeof(word));
            if (!WordMayHoldLineBreak(word)) {
                pos += sizeof(word);
                continue;
            }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            if ((word & kHighBits) == 0) {
                // As in WordMayHoldLineBreak(): the high bit of each byte from 0x0A to 0x0D. The
                // first byte of the text is the lowest byte of the word.
                const uint64_t at_least_0a = (word + 0x76 * kOnes) & kHighBits;
                const uint64_t at_least_0e = (word + 0x72 * kOnes) & kHighBits;
                const uint64_t breaks = at_least_0a & ~at_least_0e;
                return pos + static_cast<size_t>(__builtin_ctzll(breaks) / 8);
            }
#endif
        }
        for (const size_t end = std::min(pos + sizeof(uint64_t), size); pos < end; pos++) {
            if (MayStartLineBreak(bytes[pos])) {
                return pos;
            }
        }
    }
    return size;
}

/// @returns the encoded length of the line break that starts at `offset` of `text`, or 0 when
/// no line break starts there. Only called where MayStartLineBreak() holds for the byte.
size_t LineBreakLength(std::string_view text, size_t offset) {
    const auto decoded = utils::utf8::Decode(text.substr(offset));
    switch (decoded.code_point.value) {
        case 0x0A:    // LF
        case 0x0B:    // VT
        case 0x0C:    // FF
        case 0x85:    // NEL
        case 0x2028:  // LINE SEPARATOR
        case 0x2029:  // PARAGRAPH SEPARATOR
            return decoded.length;
        case 0x0D: {  // CR, or CR LF as one break
            const auto next = utils::utf8::Decode(text.substr(offset + 1));
            return next.length == 1 && next.code_point.value == 0x0A ? 2 : 1;
        }
        default:
            return 0;  // Not a break, or no valid code point at this byte.
    }
}

/// The list of lines is reserved for one line per this many bytes of text (the corpus averages
/// about 30), up to kMaxReservedLines; more lines grow it. The limit keeps a large file of long
/// lines from holding a much longer list than it needs.
constexpr size_t kReservedBytesPerLine = 20;
constexpr size_t kMaxReservedLines = size_t{1} << 14;

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(std::min(text.size() / kReservedBytesPerLine + 1, kMaxReservedLines));
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t line_start = 0;
    for (size_t pos = 0; pos < size;) {
        pos = FindLineBreakStart(bytes, pos, size);
        if (pos == size) {
            break;
        }
        // A line feed, the common break, needs no decoding.
        if (size_t len = bytes[pos] == '\n' ? 1 : LineBreakLength(text, pos); len > 0) {
            lines.emplace_back(text.data() + line_start, pos - line_start);
            pos += len;
            line_start = pos;
        } else {
            pos++;
        }
    }
    if (line_start < text.size()) {
        lines.push_back(text.substr(line_start));
    }
    return lines;
}

/// @returns the views of `lines`, which point into `old_text`, rebuilt over `new_text` at the
/// same offsets and lengths
std::vector<std::string_view> CopyRelativeTo(const std::vector<std::string_view>& lines,
                                             std::string_view old_text,
                                             std::string_view new_text) {
    std::vector<std::string_view> out;
    out.reserve(lines.size());
    for (auto line : lines) {
        const size_t offset = std::min<size_t>(line.data() - old_text.data(), new_text.size());
        out.push_back(new_text.substr(offset, line.size()));
    }
    return out;
}

void Repeat(utils::StringStream& out, char c, size_t n) {
    out << std::string(n, c);
}

}  // namespace

Source::FileContent::FileContent(std::string_view text) : data(text), lines(SplitLines(data)) {}

Source::FileContent::FileContent(const FileContent& other)
    : data(other.data), lines(CopyRelativeTo(other.lines, other.data, data)) {}

Source::FileContent::~FileContent() = default;

Source::File::~File() = default;

utils::StringStream& operator<<(utils::StringStream& out, const Source& source) {
    const auto& rng = source.range;
    if (source.file) {
        out << source.file->path << ":";
    }
    if (rng.begin.line == 0) {
        return out;
    }
    out << rng.begin.line << ":";
    if (rng.begin.column) {
        out << rng.begin.column;
    }
    if (!source.file) {
        return out;
    }

    out << "\n\n";
    const auto& lines = source.file->content.lines;
    const size_t last_line = std::min<size_t>(rng.end.line, lines.size());
    for (size_t line_num = rng.begin.line; line_num <= last_line; line_num++) {
        const std::string_view line = lines[line_num - 1];
        const size_t len = line.size();
        out << line << "\n";

        const bool is_first = line_num == rng.begin.line;
        const bool is_last = line_num == rng.end.line;
        // The columns before the begin column. A begin column of 0 or past the end of the
        // line is clamped to the line.
        const size_t skip = std::min<size_t>(rng.begin.column > 0 ? rng.begin.column - 1 : 0, len);
        if (is_first && is_last) {
            const size_t carets =
                rng.end.column > rng.begin.column ? rng.end.column - rng.begin.column : 1;
            Repeat(out, ' ', skip);
            Repeat(out, '^', carets);
        } else if (is_first) {
            Repeat(out, ' ', skip);
            Repeat(out, '^', len - skip);
        } else if (is_last) {
            Repeat(out, '^', rng.end.column > 0 ? rng.end.column - 1 : 0);
        } else {
            Repeat(out, '^', len);
        }
        out << "\n";
    }
    return out;
}

}  // namespace vesk
