// Copyright 2026 The vesk Authors
//
// The keywords and reserved words of WGSL: the lexer turns keywords into their own tokens, the
// parser refuses reserved words as names, and the SPIR-V reader keeps both out of the names it
// makes.
#ifndef SRC_VESK_READER_WGSL_KEYWORDS_H_
#define SRC_VESK_READER_WGSL_KEYWORDS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vesk/reader/wgsl/token.h"

namespace vesk::reader::wgsl {

namespace detail {

/// The first bytes and lengths of the keywords: bit `n` of `lengths[b]` is set when a keyword of
/// `n` bytes begins with the byte `b`.
struct KeywordShapes {
    uint16_t lengths[128] = {};
    constexpr KeywordShapes() {
        for (std::string_view word :
             {"alias",    "bitcast",     "break",    "case",       "const",   "const_assert",
              "continue", "continuing",  "default",  "diagnostic", "discard", "else",
              "enable",   "fallthrough", "false",    "fn",         "for",     "if",
              "let",      "loop",        "override", "requires",   "return",  "struct",
              "switch",   "true",        "var",      "while"}) {
            lengths[static_cast<unsigned char>(word[0])] |=
                static_cast<uint16_t>(1u << word.size());
        }
    }
};
inline constexpr KeywordShapes kKeywordShapes;

/// KeywordToken() of a text whose first byte and length a keyword has.
Token::Type MatchKeyword(std::string_view str);

}  // namespace detail

/// @returns the token type of the keyword `str` (Token::Type::kFn for "fn", ...), or
/// Token::Type::kIdentifier when `str` is no keyword. Most names are told apart from every
/// keyword by their first byte and length alone, here, before any comparison.
inline Token::Type KeywordToken(std::string_view str) {
    const size_t size = str.size();
    if (size == 0 || size >= 16 || static_cast<unsigned char>(str[0]) >= 128 ||
        ((detail::kKeywordShapes.lengths[static_cast<unsigned char>(str[0])] >> size) & 1) == 0) {
        return Token::Type::kIdentifier;
    }
    return detail::MatchKeyword(str);
}

/// @returns true when `name` is a reserved word of WGSL: lexed as an identifier, but no
/// declaration may take it
bool IsReservedWord(std::string_view name);

/// @returns every reserved word of WGSL, shortest first
std::vector<std::string_view> ReservedWords();

/// @returns true when `name` is a keyword or a reserved word of WGSL, so that no declaration can
/// take it as its name
bool IsKeywordOrReservedWord(std::string_view name);

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_KEYWORDS_H_
