/*
 * Checks what a token reports about itself: the name of its type, the text rebuilt from its type
 * and value, and its value accessors. Two tests are tables whose rows are compared in a loop; the
 * third follows single tokens through construction, moving and retyping. The rows do not depend on
 * one another, so one can be added without touching the rest.
 */
#include "vesk/reader/wgsl/token.h"

#include <string>

#include "gtest/gtest.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

TEST(TokenTest, TypeNames) {
    struct {
        // The number is cast to the enum, so rows can also probe values that have no name of their
        // own: -3, -1 and 86 give "<unknown>".
        int value;
        std::string_view name;
    } const cases[] = {
        {-3, "<unknown>"},
        {-2, "error"},
        {-1, "<unknown>"},
        {0, "uninitialized"},
        {1, "placeholder"},
        {2, "end of file"},
        {4, "abstract float literal"},
        {9, "'u'-suffixed integer literal"},
        {24, ">"},
        {25, ">"},
        {28, "<"},
        {29, "<"},
        {56, ">>="},
        {57, "<<="},
        {58, "alias"},
        {63, "const_assert"},
        {85, "while"},
        {86, "<unknown>"},
        {1000, "<unknown>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Token::TypeName(static_cast<Type>(c.value)), c.name) << c.value;
    }
}

// Floating-point values print with six decimals and the suffix of their type, so 1.5 gives
// "1.500000", and the integer 3 of type kIntLiteralI gives "3i". Keywords and punctuation give an
// empty string, even kFn built with the text "fn".
TEST(TokenTest, Text) {
    const Source src;
    std::string owned = "owned message";
    struct {
        Token token;
        std::string text;
    } const cases[] = {
        {Token(Type::kFloatLiteralF, src, 0.100000001490116119384765625), "0.100000f"},
        {Token(Type::kFloatLiteral, src, 1.5), "1.500000"},
        {Token(Type::kFloatLiteralH, src, -2.0), "-2.000000h"},
        {Token(Type::kFloatLiteral, src, 1e20), "100000000000000000000.000000"},
        {Token(Type::kIntLiteral, src, int64_t{-42}), "-42"},
        {Token(Type::kIntLiteralI, src, int64_t{3}), "3i"},
        {Token(Type::kIntLiteralU, src, int64_t{7}), "7u"},
        {Token(Type::kIdentifier, src, std::string_view("name")), "name"},
        {Token(Type::kIdentifier, src, owned), "owned message"},
        {Token(Type::kError, src, "constant message"), "constant message"},
        {Token(Type::kSemicolon, src), ""},
        {Token(Type::kFn, src, std::string_view("fn")), ""},
        {Token(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.token.Text(), c.text) << Token::TypeName(c.token.type());
    }
}

TEST(TokenTest, ValuesAndViews) {
    Source src;
    src.range.begin = {2, 3};
    src.range.end = {2, 7};

    Token none;
    EXPECT_EQ(none.type(), Type::kUninitialized);
    EXPECT_EQ(none.IntValue(), 0);

    std::string owned = "abc";
    Token ident(Type::kIdentifier, src, owned);
    owned = "xyz";  // the token keeps its own copy
    EXPECT_EQ(ident.IdentifierView(), "abc");
    EXPECT_EQ(ident.source(), src);

    Token moved(std::move(ident));
    EXPECT_EQ(moved.IdentifierView(), "abc");
    EXPECT_EQ(moved.Text(), "abc");

    Token err(Type::kError, src, std::string("message"));
    EXPECT_EQ(err.IdentifierView(), "");

    Token f(Type::kFloatLiteral, src, 2.5);
    EXPECT_EQ(f.FloatValue(), 2.5);
    // Retyping keeps the stored 2.5; what changes is the suffix that Text() adds.
    f.SetType(Type::kFloatLiteralF);
    EXPECT_EQ(f.Text(), "2.500000f");
    EXPECT_TRUE(f.IsLiteral());
    EXPECT_FALSE(Token(Type::kIdentifier, src).IsLiteral());
}

}  // namespace
}  // namespace vesk::reader::wgsl
