// Copyright 2026 The vesk Authors

#include "vesk/utils/string_stream.h"

#include <cstdio>
#include <locale>

namespace vesk::utils {

// No put area is ever set up, so a character written singly lands here and goes straight into the
// shared text. An eof argument appends nothing, and not_eof() maps it to another value because
// returning eof would signal failure to the stream.
StringStream::AppendBuffer::int_type StringStream::AppendBuffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        text_->push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
}

// Takes a run of characters in one append; the returned count equals the request, since a shorter
// one would count as a failed write.
std::streamsize StringStream::AppendBuffer::xsputn(const char* s, std::streamsize n) {
    if (n > 0) {
        text_->append(s, static_cast<size_t>(n));
    }
    return n;
}

StringStream::StringStream() {
    sstream_.flags(sstream_.flags() | std::ios_base::showpoint | std::ios_base::fixed);
    // A new stream starts with the global locale, which may group digits.
    sstream_.imbue(std::locale::classic());
    sstream_.precision(9);
}

StringStream::~StringStream() = default;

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
    // Formatting here instead of with std::hex leaves the stream's base unchanged. Eight digits
    // and the nul fit.
    char hex[16];
    std::snprintf(hex, sizeof(hex), "%x", static_cast<unsigned>(value));
    sstream_ << "'U+" << hex << '\'';
    return *this;
}

}  // namespace vesk::utils
