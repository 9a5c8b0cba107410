// Copyright 2026 The vesk Authors
//
// The keywords and reserved words of WGSL: the lexer turns keywords into their own tokens, the
// parser refuses reserved words as names, and the SPIR-V reader keeps both out of the names it
// makes.
#ifndef SRC_VESK_READER_WGSL_KEYWORDS_H_
#define SRC_VESK_READER_WGSL_KEYWORDS_H_

#include <string_view>
#include <vector>

#include "vesk/reader/wgsl/token.h"

namespace vesk::reader::wgsl {

/// @returns the token type of the keyword `str` (Token::Type::kFn for "fn", ...), or
/// Token::Type::kIdentifier when `str` is no keyword
Token::Type KeywordToken(std::string_view str);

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
