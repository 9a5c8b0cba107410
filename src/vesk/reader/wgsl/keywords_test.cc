// Copyright 2026 The vesk Authors

#include "vesk/reader/wgsl/keywords.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/source.h"

namespace vesk::reader::wgsl {
namespace {

/// @returns true when a declaration named `name` fails to parse
bool DeclarationFails(std::string_view name) {
    Source::File file("", "alias " + std::string(name) + " = i32;");
    ParserImpl parser(&file);
    return !parser.Parse();
}

struct WordCase {
    const char* name;
    bool is_word;
};

class WgslKeywordsTest : public testing::TestWithParam<WordCase> {};

// The query agrees with the lexer and the parser: a declaration fails exactly on a word.
TEST_P(WgslKeywordsTest, AgreesWithTheParser) {
    EXPECT_EQ(IsKeywordOrReservedWord(GetParam().name), GetParam().is_word);
    EXPECT_EQ(DeclarationFails(GetParam().name), GetParam().is_word);
}

INSTANTIATE_TEST_SUITE_P(WgslKeywordsTest,
                         WgslKeywordsTest,
                         testing::Values(
                             // Keywords, the shortest and the longest among them
                             WordCase{"fn", true},
                             WordCase{"if", true},
                             WordCase{"alias", true},
                             WordCase{"true", true},
                             WordCase{"diagnostic", true},
                             WordCase{"const_assert", true},
                             // Reserved words
                             WordCase{"as", true},
                             WordCase{"self", true},
                             WordCase{"demote_to_helper", true},
                             // Predeclared names and ordinary identifiers are no words
                             WordCase{"vec4f", false},
                             WordCase{"position", false},
                             WordCase{"abs", false},
                             WordCase{"main", false},
                             WordCase{"fn_1", false},
                             WordCase{"Fn", false},
                             WordCase{"demote_to_helpers", false},
                             WordCase{"x", false}));

TEST(WgslKeywordsListTest, EveryReservedWordIsRefused) {
    const auto words = ReservedWords();
    ASSERT_GT(words.size(), 100u);
    for (std::string_view word : words) {
        EXPECT_TRUE(IsReservedWord(word)) << word;
        EXPECT_EQ(KeywordToken(word), Token::Type::kIdentifier) << word;
        EXPECT_TRUE(DeclarationFails(word)) << word;
        // One character more or less makes an ordinary name.
        EXPECT_FALSE(IsKeywordOrReservedWord(std::string(word) + "_")) << word;
    }
}

TEST(WgslKeywordsListTest, KeywordTokens) {
    EXPECT_EQ(KeywordToken("fn"), Token::Type::kFn);
    EXPECT_EQ(KeywordToken("continuing"), Token::Type::kContinuing);
    EXPECT_EQ(KeywordToken("const_assert"), Token::Type::kConstAssert);
    EXPECT_EQ(KeywordToken("const_asserts"), Token::Type::kIdentifier);
    EXPECT_EQ(KeywordToken(""), Token::Type::kIdentifier);
}

TEST(WgslKeywordsListTest, EveryKeywordKindIsLexedAsItself) {
    // The keyword kinds are the values from kAlias to kWhile, each displayed as its spelling.
    // A byte more or less, or another first byte of the same length, makes a name.
    for (int value = static_cast<int>(Token::Type::kAlias);
         value <= static_cast<int>(Token::Type::kWhile); value++) {
        const auto type = static_cast<Token::Type>(value);
        const std::string word(Token::TypeName(type));
        EXPECT_EQ(KeywordToken(word), type) << word;
        EXPECT_EQ(KeywordToken(word + "s"), Token::Type::kIdentifier) << word;
        EXPECT_EQ(KeywordToken(word.substr(0, word.size() - 1)), Token::Type::kIdentifier) << word;
        EXPECT_EQ(KeywordToken("q" + word.substr(1)), Token::Type::kIdentifier) << word;
        EXPECT_EQ(KeywordToken("\xC3" + word.substr(1)), Token::Type::kIdentifier) << word;
    }
}

}  // namespace
}  // namespace vesk::reader::wgsl
