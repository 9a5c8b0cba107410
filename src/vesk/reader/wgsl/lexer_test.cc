/*
 * Checks the WGSL lexer by turning its tokens back into text and comparing that with the expected
 * text. Table cases run through Dump(), which lexes a text, classifies its template brackets and
 * prints each token, with source ranges where a case asks for them. The other tests look at the
 * token list itself: longest punctuation match, views into the file text, error positions, random
 * input and large input. LexChecked() adds the rules that hold whatever the text is: one final
 * token, in last place, and no internal error.
 */
#include "vesk/reader/wgsl/lexer.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/wgsl/classify_template_args.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

// Counts internal-error reports while alive.
class IceCounter {
  public:
    // The count is static because the reporter is a plain function without an object, so it is set
    // back to zero here; otherwise reports from an earlier test would be counted again. Two
    // counters alive at once would share one count.
    IceCounter() {
        count_ = 0;
        SetIceReporter(&Record);
    }
    // Takes Record out again. A test therefore declares its counter before it lexes and reads
    // Count() while the counter still lives.
    ~IceCounter() { SetIceReporter(nullptr); }
    int Count() const { return count_; }

  private:
    // The reported list is ignored; the tests need to know how many reports came, not what they
    // said.
    static void Record(const diag::List&) { count_++; }
    static int count_;
};
int IceCounter::count_ = 0;

// Seventeen significant digits are enough to tell any two doubles apart, so a result that is off
// by one rounding step shows up in the text. That is why 0.3 is dumped as 0.29999999999999999,
// while 1.5 stays 1.5.
std::string FormatDouble(double value) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.17g", value);
    return buf;
}

// One token as text: the kind's short name, its value in parentheses and, when asked for, its
// source range as @line:column-line:column.
std::string DumpToken(const Token& t, bool with_source) {
    // Literals of equal value but different suffix get different names, so a lost suffix fails a
    // case: 12 is int(12), 12u is u32(12) and 12f is f32(12).
    std::string out;
    switch (t.type()) {
        case Type::kIdentifier:
            out = "id(" + t.Text() + ")";
            break;
        case Type::kError:
            out = "error(" + t.Text() + ")";
            break;
        case Type::kFloatLiteral:
            out = "float(" + FormatDouble(t.FloatValue()) + ")";
            break;
        case Type::kFloatLiteralF:
            out = "f32(" + FormatDouble(t.FloatValue()) + ")";
            break;
        case Type::kFloatLiteralH:
            out = "f16(" + FormatDouble(t.FloatValue()) + ")";
            break;
        case Type::kIntLiteral:
            out = "int(" + std::to_string(t.IntValue()) + ")";
            break;
        case Type::kIntLiteralI:
            out = "i32(" + std::to_string(t.IntValue()) + ")";
            break;
        case Type::kIntLiteralU:
            out = "u32(" + std::to_string(t.IntValue()) + ")";
            break;
        case Type::kEndOfFile:
            out = "EOF";
            break;
        // Brackets that classification has changed are written apart from plain "<" and ">", so a
        // case can show which of the two a bracket became.
        case Type::kTemplateListStart:
            out = "tmpl<";
            break;
        case Type::kTemplateListEnd:
            out = "tmpl>";
            break;
        // Keywords, punctuation and placeholders are dumped by their type name, as in "fn", "&&"
        // or "placeholder".
        default:
            out = std::string(Token::TypeName(t.type()));
            break;
    }
    if (with_source) {
        const auto& r = t.source().range;
        out += "@" + std::to_string(r.begin.line) + ":" + std::to_string(r.begin.column) + "-" +
               std::to_string(r.end.line) + ":" + std::to_string(r.end.column);
    }
    return out;
}

// The lexer may go away on return because the tokens point into the file, not into the lexer. The
// file is the caller's and must stay alive as long as the returned tokens are used.
std::vector<Token> Lex(const Source::File& file) {
    Lexer lexer(&file);
    auto tokens = lexer.Tokenize();
    ClassifyTemplateArgs(tokens);
    return tokens;
}

// The file lives only inside this function, so the result is built as owned text while the tokens
// can still be read.
std::string Dump(const std::string& text, bool with_source) {
    Source::File file("test.wgsl", text);
    std::string out;
    for (const auto& t : Lex(file)) {
        if (!out.empty()) {
            out += " ";
        }
        out += DumpToken(t, with_source);
    }
    return out;
}

// One row of the table below. Most rows leave out the last field and compare kinds and values;
// rows about positions set it to true.
struct Case {
    std::string input;
    std::string expected;      // the dumped tokens after template-list classification
    bool with_source = false;  // whether `expected` shows source ranges
};

// Shortens the input to 60 bytes in test output, since some inputs hold a run of 400 or 600 zeros.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << "'" << (c.input.size() > 60 ? c.input.substr(0, 60) + "..." : c.input) << "'";
}

// Long enough to leave the range of a double, which ends near 1.8e308: a "1" before the 400 zeros
// is 1e400 and too large, while "0." before them and a "1" after them is too small and reads as
// zero. Both strings stand above kCases because its rows are built from them, and objects in one
// source file are initialized in order.
const std::string k400Zeros(400, '0');
const std::string k600Zeros(600, '0');

// Inputs with a null byte pass their length to std::string, which would otherwise stop at that
// byte. Columns count bytes, so a name of two Greek letters, four bytes long, ends at column 5.
// For brackets, take a<b<c>>=d: the lexer gives ">>=" and two placeholders, and classification
// turns these three slots into "tmpl>", "tmpl>" and "=". In x>>=y no "<" is open, so the same
// three slots stay as they were.
const Case kCases[] = {
    // Blankspace, comments and the end of the file.
    {"", "EOF@1:1-1:1", true},
    {" \t\n  x \r\n", "id(x)@2:3-2:4 EOF@2:5-2:5", true},
    {"\t\u200e\n\u200fx", "id(x)@2:4-2:5 EOF@2:5-2:5", true},
    {"a // b\nc", "id(a) id(c) EOF"},
    {"/* a /* b */ c */ x", "id(x)@1:19-1:20 EOF@1:20-1:20", true},
    {"/* a /* b */", "error(unterminated block comment)@1:1-1:2", true},
    {"/*\n*/x", "id(x)@2:3-2:4 EOF@2:4-2:4", true},
    {std::string("a // \0 b", 8), "id(a)@1:1-1:2 error(null character found)@1:6-1:6", true},
    {std::string("a\0", 2), "id(a) error(null character found)"},
    {"a $", "id(a)@1:1-1:2 error(invalid character found)@1:3-1:3", true},
    {"x \xff", "id(x)@1:1-1:2 error(invalid UTF-8)@1:3-1:3", true},
    {"x\xffy", "error(invalid UTF-8)@1:1-1:1", true},
    {"// \xff is fine in a comment\nx", "id(x) EOF"},
    // Positions after the tokens read outside the common paths (a float, comments, composite
    // punctuation, an error), on the same line and on the next ones.
    {"1.5 x\n  y.z",
     "float(1.5)@1:1-1:4 id(x)@1:5-1:6 id(y)@2:3-2:4 .@2:4-2:5 id(z)@2:5-2:6 EOF@2:6-2:6", true},
    {"a/*\n*/ b // c\nd", "id(a)@1:1-1:2 id(b)@2:4-2:5 id(d)@3:1-3:2 EOF@3:2-3:2", true},
    {"a >>= b\n-c 07",
     "id(a)@1:1-1:2 >>=@1:3-1:6 placeholder@1:4-1:6 placeholder@1:5-1:6 id(b)@1:7-1:8 "
     "-@2:1-2:2 id(c)@2:2-2:3 error(integer literal cannot have leading 0s)@2:4-2:4",
     true},

    // Identifiers and keywords.
    {"fn fnx _ __x _a const_assert", "fn id(fnx) _ _ id(_x) id(_a) const_assert EOF"},
    {"alias bitcast break case const continue continuing default diagnostic discard else",
     "alias bitcast break case const continue continuing default diagnostic discard else EOF"},
    {"enable fallthrough false for if let loop override requires return struct switch true",
     "enable fallthrough false for if let loop override requires return struct switch true EOF"},
    {"var while If FN", "var while id(If) id(FN) EOF"},
    {"\xce\xb1\xce\xb2 x\xc2\xb7", "id(\xce\xb1\xce\xb2)@1:1-1:5 id(x\xc2\xb7)@1:6-1:9 EOF@1:9-1:9",
     true},

    // Punctuation, longest match first, with the placeholders after "&&", ">=", ">>", "--" and
    // ">>=" (no "<" is pending, so nothing is cut).
    {"x>>=y",
     "id(x)@1:1-1:2 >>=@1:2-1:5 placeholder@1:3-1:5 placeholder@1:4-1:5 id(y)@1:5-1:6 "
     "EOF@1:6-1:6",
     true},
    {"a&&b", "id(a) && placeholder id(b) EOF"},
    {"& &= || |= | ^ ^= ~ @ ! != == = -> -- -= - ++ += + * *= / /= % %=",
     "& &= || |= | ^ ^= ~ @ ! != == = -> -- placeholder -= - ++ += + * *= / /= % %= EOF"},
    {"> >= >> >>= < <= << <<=",
     "> >= placeholder >> placeholder >>= placeholder placeholder < <= << <<= EOF"},
    {"( ) [ ] { } : , . ;", "( ) [ ] { } : , . ; EOF"},

    // Integer literals.
    {"0 0u 7i 123 4294967295u 2147483647i",
     "int(0) u32(0) i32(7) int(123) u32(4294967295) i32(2147483647) EOF"},
    {"0x1f 0XaBu 0x7fffffffffffffff", "int(31) u32(171) int(9223372036854775807) EOF"},
    // Around the longest number the short decimal path reads (18 digits) and its sources.
    {"999999999999999999 1000000000000000000 9223372036854775807 5x",
     "int(999999999999999999) int(1000000000000000000) int(9223372036854775807) int(5) id(x) "
     "EOF"},
    {"12u 3i\n 0", "u32(12)@1:1-1:4 i32(3)@1:5-1:7 int(0)@2:2-2:3 EOF@2:3-2:3", true},
    {"4294967296u", "error(value cannot be represented as 'u32')@1:1-1:1", true},
    {"2147483648i", "error(value cannot be represented as 'i32')"},
    {"9223372036854775808", "error(value cannot be represented as 'abstract-int')"},
    {"0x8000000000000000", "error(value cannot be represented as 'abstract-int')"},
    {"012", "error(integer literal cannot have leading 0s)@1:1-1:1", true},
    {"00", "error(integer literal cannot have leading 0s)"},
    {"0xg", "error(integer or float hex literal has no significant digits)@1:1-1:1", true},
    {"-1", "- int(1) EOF"},

    // Decimal float literals.
    {"1.5 .5 5. 01.5 1e3 12f 2h 1E+2 2.5e-1",
     "float(1.5) float(0.5) float(5) float(1.5) float(1000) f32(12) f16(2) float(100) "
     "float(0.25) EOF"},
    {"1.5f", "f32(1.5)@1:1-1:5 EOF@1:5-1:5", true},
    // Rounded to nearest, with 15 and 16 significant digits and 22 and 23 fraction digits.
    {"0.3 2.675 123456789.012345 1234567890.123456 0.0000000000000000000001 "
     "0.00000000000000000000001",
     "float(0.29999999999999999) float(2.6749999999999998) float(123456789.012345) "
     "float(1234567890.123456) float(1e-22) float(9.9999999999999996e-24) EOF"},
    {"1e", "error(incomplete exponent for floating point literal: 1e)"},
    {"2.5e+ x", "error(incomplete exponent for floating point literal: 2.5e+)"},
    {"1e-400", "float(0) EOF"},
    {"0." + k400Zeros + "1e2", "float(0) EOF"},
    {"0." + k400Zeros + "1", "float(0) EOF"},
    {"1e400", "error(value cannot be represented as 'abstract-float')@1:1-1:6", true},
    {"3.5e38f", "error(value cannot be represented as 'f32')@1:1-1:1", true},
    {"3.4028235e38f", "error(value cannot be represented as 'f32')"},
    {"3.4028234e38f", "f32(3.4028234663852886e+38) EOF"},
    {"65520h", "error(value cannot be represented as 'f16')"},
    {"65504h 1.0009765625h 1.00048828125h", "f16(65504) f16(1.0009765625) f16(1) EOF"},
    {"0.1f", "f32(0.10000000149011612) EOF"},
    // Overflow is never taken for underflow, whatever the sign of the exponent.
    {"1" + k400Zeros + "e-1", "error(value cannot be represented as 'abstract-float')"},
    {"0.01e99999999999999999999", "error(value cannot be represented as 'abstract-float')"},
    {"0.01e99999999999999999999f", "error(value cannot be represented as 'f32')"},
    {"1e-99999999999999999999 0.0e99999999999999999999", "float(0) float(0) EOF"},
    {"2.4e-324 4.9e-324", "float(0) float(4.9406564584124654e-324) EOF"},

    // Hexadecimal float literals.
    {"0x1p0 0x1.8p1 0x.8p0 0x1.8 0X1P+2 0x1.8f",
     "float(1) float(3) float(0.5) float(1.5) float(4) float(1.55859375) EOF"},
    {"0x1.8p1", "float(3)@1:1-1:8 EOF@1:8-1:8", true},
    {"0x1p-1074", "float(4.9406564584124654e-324) EOF"},
    {"0x1p-1075 0x0p0 0x.0p99 0x0p-99999999999999999999999",
     "float(0) float(0) float(0) float(0) EOF"},
    {"0x1p", "error(expected an exponent value for hex float)@1:1-1:1", true},
    {"0x1p1024", "error(value cannot be represented as 'abstract-float')@1:1-1:9", true},
    {"0x1p128f", "error(value cannot be represented as 'f32')"},
    {"0x1p16h", "error(value cannot be represented as 'f16')"},
    {"0x1p-149f 0x1.fffffep127f", "f32(1.4012984643248171e-45) f32(3.4028234663852886e+38) EOF"},
    {"0x1.8p-149f", "error(value cannot be exactly represented as 'f32')@1:1-1:12", true},
    {"0x1p-150f", "error(value cannot be exactly represented as 'f32')"},
    {"0x1.000001p0f", "error(value cannot be exactly represented as 'f32')"},
    {"0x1.001p0h", "error(value cannot be exactly represented as 'f16')"},
    {"0x1p-24h 0x1.ffcp15h", "f16(5.9604644775390625e-08) f16(65504) EOF"},
    {"0x1.0000000000000001p0", "float(1) EOF"},  // the last of 64 fraction bits
    {"0x1.00000000000000001p0", "error(mantissa is too large for hex float)@1:1-1:1", true},
    {"0x1.0000000000000000000p0", "float(1) EOF"},
    {"0x1.fffffffffffffffp0", "float(1.9999999999999998) EOF"},  // truncated, not rounded
    {"0x1p9223372036854774785", "error(exponent is too large for hex float)"},
    {"0x1p18446744073709551616", "error(exponent is too large for hex float)"},
    {"0x1p25000000000000000000", "error(exponent is too large for hex float)"},
    // Huge exponents saturate instead of wrapping: overflow upwards, exact zero downwards.
    {"0x2p9223372036854774784", "error(value cannot be represented as 'abstract-float')"},
    {"0x." + k600Zeros + "1p-9223372036854774784", "float(0) EOF"},
    {"0x." + k600Zeros + "1p-9223372036854774784f", "f32(0) EOF"},

    // Template-list classification.
    {"array<vec4<f32>>",
     "id(array)@1:1-1:6 tmpl<@1:6-1:7 id(vec4)@1:7-1:11 tmpl<@1:11-1:12 id(f32)@1:12-1:15 "
     "tmpl>@1:15-1:17 tmpl>@1:16-1:17 EOF@1:17-1:17",
     true},
    {"array<f32, 4>", "id(array) tmpl< id(f32) , int(4) tmpl> EOF"},
    {"a < b && c > d", "id(a) < id(b) && placeholder id(c) > id(d) EOF"},
    {"a < b || c > d", "id(a) < id(b) || id(c) > id(d) EOF"},
    {"a<b>=c", "id(a) tmpl< id(b) tmpl> = id(c) EOF"},
    {"a<b>>=c", "id(a) tmpl< id(b) tmpl> >= placeholder id(c) EOF"},
    {"a<b<c>>=d", "id(a) tmpl< id(b) tmpl< id(c) tmpl> tmpl> = id(d) EOF"},
    {"a<b>c", "id(a) tmpl< id(b) tmpl> id(c) EOF"},
    {"x[i < j] > k", "id(x) [ id(i) < id(j) ] > id(k) EOF"},
    {"f(a<b, c>d)", "id(f) ( id(a) tmpl< id(b) , id(c) tmpl> id(d) ) EOF"},
    {"x >> y", "id(x) >> placeholder id(y) EOF"},
    {"a < b; c > d", "id(a) < id(b) ; id(c) > id(d) EOF"},
    {"var<private> bitcast<u32>(x)",
     "var tmpl< id(private) tmpl> bitcast tmpl< id(u32) tmpl> ( id(x) ) EOF"},
    {"a<(b>c)>", "id(a) tmpl< ( id(b) > id(c) ) tmpl> EOF"},
};

// Has no state of its own; it gives the parameterized test below its row type.
class LexerTokenDumpTest : public testing::TestWithParam<Case> {};

// The counter is made before lexing, because an internal error need not change the dump: a row
// passes when its text matches and nothing was reported.
TEST_P(LexerTokenDumpTest, Dump) {
    IceCounter ices;
    const Case& c = GetParam();
    EXPECT_EQ(Dump(c.input, c.with_source), c.expected);
    EXPECT_EQ(ices.Count(), 0);
}

// Makes one test out of each row of kCases, so a new row needs no other change.
INSTANTIATE_TEST_SUITE_P(LexerTest, LexerTokenDumpTest, testing::ValuesIn(kCases));

TEST(LexerTest, PunctuationIsTheLongestMatch) {
    // Every punctuation byte followed by two bytes from those that may combine with it and some
    // that may not (or by the end of the line): the first token is the longest punctuation
    // spelling that the text begins with, and ends right after it.
    struct Spelling {
        // The spelling is also the measure of the token: its length gives the end column that is
        // checked below.
        const char* text;
        Type type;
    };
    const Spelling kSpellings[] = {
        {"&", Type::kAmp},
        {"&&", Type::kAmpAmp},
        {"&=", Type::kAmpEqual},
        {"/", Type::kSlash},
        {"/=", Type::kSlashEqual},
        {"!", Type::kBang},
        {"!=", Type::kBangEqual},
        {"=", Type::kEqualSign},
        {"==", Type::kEqualEqual},
        {">", Type::kGreater},
        {">=", Type::kGreaterEqual},
        {">>", Type::kGreaterGreater},
        {">>=", Type::kGreaterGreaterEqual},
        {"<", Type::kLess},
        {"<=", Type::kLessEqual},
        {"<<", Type::kLessLess},
        {"<<=", Type::kLessLessEqual},
        {"%", Type::kPercent},
        {"%=", Type::kPercentEqual},
        {"-", Type::kMinus},
        {"->", Type::kArrow},
        {"--", Type::kMinusMinus},
        {"-=", Type::kMinusEqual},
        {"+", Type::kPlus},
        {"++", Type::kPlusPlus},
        {"+=", Type::kPlusEqual},
        {"*", Type::kStar},
        {"*=", Type::kStarEqual},
        {"^", Type::kCaret},
        {"^=", Type::kCaretEqual},
        {"|", Type::kPipe},
        {"||", Type::kPipePipe},
        {"|=", Type::kPipeEqual},
    };
    // Bytes such as "a", "(" or ";" extend no punctuation and must end the match, and "\n" puts
    // the end of the line right after the first or second byte.
    const std::string kFollowers[] = {"=", "&", "|", "<", ">", "-", "+", "a", "1",
                                      " ", "(", ";", "!", "*", "%", "^", "\n"};
    // With 12 first bytes and 17 choices for each of the two followers this makes 3468 texts, few
    // enough to try them all.
    for (const char* lead : {"&", "/", "!", "=", ">", "<", "%", "-", "+", "*", "^", "|"}) {
        for (const std::string& second : kFollowers) {
            for (const std::string& third : kFollowers) {
                const std::string text = std::string(lead) + second + third;
                // Comment openers are not punctuation tokens, so the table has no answer for them.
                if (text.compare(0, 2, "//") == 0 || text.compare(0, 2, "/*") == 0) {
                    continue;  // a comment
                }
                const Spelling* want = nullptr;
                for (const Spelling& spelling : kSpellings) {
                    const std::string_view word(spelling.text);
                    // Keeps the longest spelling found so far, whatever the order of the table.
                    // For ">>=" the candidate goes from ">" to ">>" and then to ">>=".
                    if (text.compare(0, word.size(), word) == 0 &&
                        (want == nullptr || word.size() > std::string_view(want->text).size())) {
                        want = &spelling;
                    }
                }
                // Each first byte is itself a spelling in the table, so a null here means that the
                // table lacks an entry. The assertion leaves the test before the pointer is used.
                ASSERT_NE(want, nullptr) << text;
                // The leading "x" is token 0 and fills column 1, so the punctuation is token 1 and
                // starts at column 2. It must end at column 2 plus its length, which is 5 for
                // ">>=".
                Source::File file("test.wgsl", "x" + text);
                const auto tokens = Lexer(&file).Tokenize();
                // Stops before tokens[1] is read from a list that is too short.
                ASSERT_GE(tokens.size(), 2u) << text;
                EXPECT_EQ(tokens[1].type(), want->type) << text;
                EXPECT_EQ(tokens[1].source().range.end.column,
                          2 + std::string_view(want->text).size())
                    << text;
            }
        }
    }
}

TEST(LexerTest, IdentifierViewsReferToTheFileText) {
    Source::File file("test.wgsl", "let name = 1;");
    auto tokens = Lex(file);
    ASSERT_GE(tokens.size(), 2u);
    ASSERT_TRUE(tokens[1].IsIdentifier());
    const std::string_view view = tokens[1].IdentifierView();
    EXPECT_EQ(view, "name");
    // Comparing addresses, not just characters, shows that the view is no copy: "name" starts at
    // byte 4 of the text, after "let ".
    EXPECT_EQ(view.data(), file.content.data.data() + 4);
    EXPECT_EQ(tokens[1].source().file, &file);
}

TEST(LexerTest, TextOfLexedLiterals) {
    Source::File file("test.wgsl", "0.1f 7u 0x1.8p1 -3i 2.5h");
    std::string text;
    for (const auto& t : Lex(file)) {
        text += t.Text() + "|";
    }
    // Float text has six decimals and its suffix, if any, so the hexadecimal literal comes out as
    // 3.000000. The minus sign and the end of the file have no text and add just their "|", which
    // gives the two places with "||".
    EXPECT_EQ(text, "0.100000f|7u|3.000000||3i|2.500000h||");
}

// Tokenizes `text`; checks that the list ends with its only end-of-file or error token, and that
// no internal error was reported.
std::vector<Token> LexChecked(const Source::File& file) {
    // The checks here are EXPECT macros because an ASSERT macro returns without a value, which
    // does not compile in a function that returns a list.
    IceCounter ices;
    auto tokens = Lex(file);
    EXPECT_EQ(ices.Count(), 0);
    EXPECT_FALSE(tokens.empty());
    size_t ends = 0;
    for (const auto& t : tokens) {
        // Adds one for each final token. The sum must be 1 and the last token must be a final one,
        // so a final token in the middle of the list fails one of the two checks.
        ends += t.IsError() || t.IsEof();
    }
    EXPECT_EQ(ends, 1u);
    EXPECT_TRUE(tokens.back().IsError() || tokens.back().IsEof());
    return tokens;
}

// The corpus files are expected to lex to their end, so an error token fails here with the file
// name, its message and its position.
TEST(LexerTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    size_t files = 0;
    for (const auto& [name, text] : utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl")) {
        Source::File file(name, text);
        auto tokens = LexChecked(file);
        ASSERT_FALSE(tokens.empty());
        EXPECT_TRUE(tokens.back().IsEof()) << name << ": " << tokens.back().Text() << " at "
                                           << tokens.back().source().range.begin.line << ":"
                                           << tokens.back().source().range.begin.column;
        files++;
    }
    // Without this the test would pass on a directory that has no matching file.
    EXPECT_GT(files, 0u);
}

// The seed is fixed, so each run sees the same bytes and a failing round can be repeated. In 4096
// random bytes about 16 are null, and a null byte is an error even inside a comment, so the list
// is expected to end in an error.
TEST(LexerTest, RandomBytesEndInOneErrorToken) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 20; round++) {
        std::string text(4096, '\0');
        for (auto& ch : text) {
            ch = static_cast<char>(rng() & 0xff);
        }
        Source::File file("random.wgsl", text);
        auto tokens = LexChecked(file);
        EXPECT_TRUE(tokens.back().IsError()) << "round " << round;
        EXPECT_FALSE(tokens.back().Text().empty());
    }
}

TEST(LexerTest, RandomNumberLikeText) {
    // Short texts over the characters of number literals, comments and template brackets: each
    // ends in one final token without an internal error.
    const std::string alphabet = "0123456789abcdefxXpPeE.+-fhiu_<>=/*( \n";
    // A fixed seed again, so that a failing text turns up in the same round on the next run.
    std::mt19937 rng(777);
    // Lengths run from 1 to 24 bytes. The tokens themselves are not looked at, since for random
    // text there is no expected list to compare with.
    for (int round = 0; round < 600; round++) {
        std::string text(1 + rng() % 24, ' ');
        for (auto& ch : text) {
            ch = alphabet[rng() % alphabet.size()];
        }
        Source::File file("random.wgsl", text);
        LexChecked(file);
        // The checks in LexChecked() do not print the text, so the first failure adds it and ends
        // the loop, which keeps the output to one input.
        if (HasFailure()) {
            ADD_FAILURE() << "input: " << text;
            break;
        }
    }
}

TEST(LexerTest, InvalidUtf8OutsideAComment) {
    Source::File file("test.wgsl", "fn main() {\n  let x = 1;\xc0\x80\n}\n");
    auto tokens = LexChecked(file);
    ASSERT_TRUE(tokens.back().IsError());
    EXPECT_EQ(tokens.back().Text(), "invalid UTF-8");
    EXPECT_EQ(tokens.back().source().range.begin.line, 2u);
    EXPECT_EQ(tokens.back().source().range.begin.column, 13u);
}

TEST(LexerTest, OneMegabyteOfParentheses) {
    Source::File file("parens.wgsl", std::string(1 << 20, '('));
    auto tokens = LexChecked(file);
    // Each of the 1048576 parentheses is a token of its own, and the end of the file adds one
    // more.
    ASSERT_EQ(tokens.size(), (1u << 20) + 1);
    EXPECT_TRUE(tokens.back().IsEof());
    EXPECT_TRUE(tokens[12345].Is(Type::kLeftParen));
}

TEST(LexerTest, LongNestedCommentsAndLines) {
    std::string text;
    for (int i = 0; i < 1000; i++) {
        text += "/* ";
    }
    text += "\n";
    for (int i = 0; i < 1000; i++) {
        text += "*/\n";
    }
    text += "x";
    Source::File file("test.wgsl", text);
    auto tokens = LexChecked(file);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].IdentifierView(), "x");
    EXPECT_EQ(tokens[0].source().range.begin.line, 1002u);
}

}  // namespace
}  // namespace vesk::reader::wgsl
