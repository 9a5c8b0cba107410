#include "vesk/reader/wgsl/lexer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <utility>

#include "absl/strings/charconv.h"
#include "vesk/number.h"
#include "vesk/reader/wgsl/keywords.h"
#include "vesk/reader/wgsl/token_ring.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/unicode.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

// The token list is reserved for one token per this many bytes of text (the corpus averages
// about five); denser text grows the list.
constexpr size_t kBytesPerToken = 4;
constexpr size_t kMinListSize = 64;
// A list longer than this is reserved for one token per kLargeBytesPerToken bytes instead. Such
// a reservation is mapped apart from the heap, and pages of it that are never written are never
// touched, so reserving generously costs address space only, while growing a list of a million
// tokens copies all of them into fresh pages (generated code runs at under three bytes a token).
constexpr size_t kLargeList = size_t{1} << 16;
constexpr size_t kLargeBytesPerToken = 2;
// The most tokens reserved up front, so that a huge text of mostly comments or blankspace does
// not reserve far more than it needs; a longer list grows.
constexpr size_t kMaxListSize = size_t{1} << 22;

/// @returns the number of tokens to reserve for a text of `size` bytes
size_t ReservedTokens(size_t size) {
    const size_t estimate = size / kBytesPerToken + kMinListSize;
    if (estimate <= kLargeList) {
        return estimate;
    }
    return std::min(size / kLargeBytesPerToken + kMinListSize, kMaxListSize);
}

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

bool IsHex(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

uint32_t HexValue(char ch) {
    if (ch >= '0' && ch <= '9') {
        return static_cast<uint32_t>(ch - '0');
    }
    if (ch >= 'a' && ch <= 'f') {
        return static_cast<uint32_t>(ch - 'a' + 10);
    }
    return static_cast<uint32_t>(ch - 'A' + 10);
}

// Classes of the bytes, for the scanning fast paths. Bytes from 0x80 on are in no class.
constexpr uint8_t kIdentStart = 1;     // [A-Za-z_]
constexpr uint8_t kIdentContinue = 2;  // [A-Za-z0-9_]
constexpr uint8_t kSpace = 4;          // ' ' and '\t'
constexpr uint8_t kDigit = 8;          // [0-9]
constexpr uint8_t kOperator = 16;      // the first bytes of the punctuation of several bytes

struct ByteClasses {
    uint8_t classes[256] = {};
    constexpr ByteClasses() {
        for (int c = 0; c < 128; c++) {
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            const bool digit = c >= '0' && c <= '9';
            classes[c] = static_cast<uint8_t>(
                (alpha ? kIdentStart : 0) | ((alpha || digit) ? kIdentContinue : 0) |
                (digit ? kDigit : 0) | ((c == ' ' || c == '\t') ? kSpace : 0));
        }
        for (char c : {'&', '/', '!', '=', '>', '<', '%', '-', '+', '*', '^', '|'}) {
            classes[static_cast<unsigned char>(c)] |= kOperator;
        }
    }
};
constexpr ByteClasses kByteClasses;

uint8_t ClassOf(char ch) {
    return kByteClasses.classes[static_cast<unsigned char>(ch)];
}

// `ch` must be an ASCII byte.
bool IsAsciiIdentStart(char ch) {
    return ClassOf(ch) & kIdentStart;
}

// `ch` must be an ASCII byte.
bool IsAsciiIdentContinue(char ch) {
    return ClassOf(ch) & kIdentContinue;
}

bool IsSpaceOrTab(char ch) {
    return ClassOf(ch) & kSpace;
}

// The kinds of the punctuation bytes that form a token of their own whatever follows them, and
// kUninitialized for every other byte.
struct SingleBytePunctuation {
    Token::Type types[256] = {};
    constexpr SingleBytePunctuation() {
        types[static_cast<unsigned char>('@')] = Token::Type::kAt;
        types[static_cast<unsigned char>('(')] = Token::Type::kLeftParen;
        types[static_cast<unsigned char>(')')] = Token::Type::kRightParen;
        types[static_cast<unsigned char>('[')] = Token::Type::kLeftBracket;
        types[static_cast<unsigned char>(']')] = Token::Type::kRightBracket;
        types[static_cast<unsigned char>('{')] = Token::Type::kLeftBrace;
        types[static_cast<unsigned char>('}')] = Token::Type::kRightBrace;
        types[static_cast<unsigned char>(':')] = Token::Type::kColon;
        types[static_cast<unsigned char>(',')] = Token::Type::kComma;
        types[static_cast<unsigned char>('.')] = Token::Type::kDot;
        types[static_cast<unsigned char>(';')] = Token::Type::kSemicolon;
        types[static_cast<unsigned char>('_')] = Token::Type::kUnderscore;
        types[static_cast<unsigned char>('~')] = Token::Type::kTilde;
    }
};
constexpr SingleBytePunctuation kSingleBytePunctuation;

// The kinds of the punctuation bytes that begin tokens of several bytes when they stand alone,
// and kUninitialized for every other byte. Every longer token that begins with one of them has
// one of the bytes of IsPunctuationTail() second.
struct OperatorPunctuation {
    Token::Type types[256] = {};
    constexpr OperatorPunctuation() {
        types[static_cast<unsigned char>('&')] = Token::Type::kAmp;
        types[static_cast<unsigned char>('/')] = Token::Type::kSlash;
        types[static_cast<unsigned char>('!')] = Token::Type::kBang;
        types[static_cast<unsigned char>('=')] = Token::Type::kEqualSign;
        types[static_cast<unsigned char>('>')] = Token::Type::kGreater;
        types[static_cast<unsigned char>('<')] = Token::Type::kLess;
        types[static_cast<unsigned char>('%')] = Token::Type::kPercent;
        types[static_cast<unsigned char>('-')] = Token::Type::kMinus;
        types[static_cast<unsigned char>('+')] = Token::Type::kPlus;
        types[static_cast<unsigned char>('*')] = Token::Type::kStar;
        types[static_cast<unsigned char>('^')] = Token::Type::kCaret;
        types[static_cast<unsigned char>('|')] = Token::Type::kPipe;
    }
};
constexpr OperatorPunctuation kOperatorPunctuation;

// @returns true for the bytes that may follow the first byte of a punctuation token of several
// bytes ("&&", "&=", "->", ">>=", ...)
bool IsPunctuationTail(char ch) {
    switch (ch) {
        case '=':
        case '&':
        case '|':
        case '<':
        case '>':
        case '-':
        case '+':
            return true;
        default:
            return false;
    }
}

// Appends the token of the name `str`: its keyword, or an identifier.
template <typename LIST>
inline void PushNameToken(LIST& tokens, const Source& source, std::string_view str) {
    const Token::Type keyword = KeywordToken(str);
    if (keyword != Token::Type::kIdentifier) {
        tokens.emplace_back(keyword, source);
    } else {
        tokens.emplace_back(Token::Type::kIdentifier, source, str);
    }
}

// Converts `text`, digits with at most one point and no exponent, to the nearest double when
// that takes a single exact operation: at most 15 significant digits form an integer below
// 2^53, and a power of ten up to 10^22 is a double, so one division rounds as a full
// conversion does. Returns false, leaving `value` alone, for any other text.
bool ShortDecimalToDouble(std::string_view text, double& value) {
    constexpr int kMaxDigits = 15;
    constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t mantissa = 0;
    int digits = 0;
    size_t fraction_digits = 0;
    bool after_point = false;
    for (char ch : text) {
        if (ch == '.') {
            after_point = true;
            continue;
        }
        fraction_digits += after_point ? 1 : 0;
        if (mantissa == 0 && ch == '0') {
            continue;  // a leading zero adds no significant digit
        }
        if (++digits > kMaxDigits) {
            return false;
        }
        mantissa = mantissa * 10 + static_cast<uint64_t>(ch - '0');
    }
    if (fraction_digits >= std::size(kPowersOfTen)) {
        return false;
    }
    value = static_cast<double>(mantissa) / kPowersOfTen[fraction_digits];
    return true;
}

// a + b, clamped to the int64 range instead of wrapping.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

}  // namespace

Lexer::Lexer(const Source::File* file)
    : file_(file), num_lines_(file->content.lines.size()), lines_(file->content.lines.data()) {
    if (num_lines_ != 0) {
        line_ = lines_[0];
    }
    StartLine();
}

Lexer::~Lexer() = default;

std::string_view Lexer::Substr(size_t pos, size_t count) const {
    if (pos >= line_.size()) {
        return {};
    }
    return line_.substr(pos, count);
}

void Lexer::AdvanceLine() {
    line_number_++;
    pos_ = 0;
    line_ = line_number_ - 1 < num_lines_ ? lines_[line_number_ - 1] : std::string_view{};
    StartLine();
}

void Lexer::StartLine() {
    // A column of the line is at most one past its end, far below the largest column unless
    // the line is huge.
    constexpr size_t kPlainColumns = std::numeric_limits<uint32_t>::max() / 2;
    plain_location_ = line_number_ < kPlainColumns && line_.size() < kPlainColumns;
    line_location_ = static_cast<uint32_t>(line_number_);
}

bool Lexer::IsEof() const {
    return num_lines_ == 0 || (line_number_ >= num_lines_ && IsEol());
}

bool Lexer::IsNullCharacter() const {
    return Pos() < line_.size() && line_[Pos()] == '\0';
}

Source::Location Lexer::Here() const {
    if (plain_location_) {
        return Source::Location{line_location_, static_cast<uint32_t>(pos_ + 1)};
    }
    return Source::Location::Saturated(line_number_, pos_ + 1);
}

Source Lexer::BeginSource() const {
    return Source(Source::Range(Here()), file_);
}

void Lexer::EndSource(Source& source) const {
    source.range.end = Here();
}

std::vector<Token> Lexer::Tokenize() {
    std::vector<Token> tokens;
    tokens.reserve(ReservedTokens(file_->content.data.size()));
    Lex(tokens, std::numeric_limits<size_t>::max());
    return tokens;
}

template <typename LIST>
bool Lexer::Lex(LIST& tokens, size_t until) {
    // The common tokens are read in this loop: blankspace of spaces, tabs and line ends, ASCII
    // names, short decimal integers and the punctuation that never combines with the next
    // byte. Everything else goes through ScanToken(), which ends the list with an end-of-file
    // or error token.
    //
    // The loop keeps the read position and the current line in locals, which the stores of the
    // tokens cannot change, and hands the position over around every call that reads it.
    const Source::File* const file = file_;
    const char* text = line_.data();
    size_t size = line_.size();
    size_t pos = Pos();
    bool plain_location = plain_location_;
    uint32_t line_location = line_location_;
    auto reload = [&] {
        text = line_.data();
        size = line_.size();
        pos = Pos();
        plain_location = plain_location_;
        line_location = line_location_;
    };
    // The location of byte `at` of the current line, as Here() gives it there. The fast paths
    // below only run on lines whose locations need no saturation.
    auto location_at = [&](size_t at) {
        return Source::Location{line_location, static_cast<uint32_t>(at + 1)};
    };
    while (tokens.size() < until) {
        while (true) {
            while (pos < size && IsSpaceOrTab(text[pos])) {
                pos++;
            }
            if (pos < size || line_number_ >= num_lines_) {
                break;
            }
            AdvanceLine();
            reload();
        }

        if (pos < size && plain_location) {
            const char lead = text[pos];
            const uint8_t lead_class = ClassOf(lead);
            const Source::Location begin = location_at(pos);
            if (lead_class & kIdentStart) {
                size_t end = pos + 1;
                while (end < size && IsAsciiIdentContinue(text[end])) {
                    end++;
                }
                const bool ascii_end = end >= size || static_cast<unsigned char>(text[end]) < 0x80;
                // "_" alone and names beginning "__" are no identifiers: the '_' is
                // punctuation.
                const bool is_name = lead != '_' || (end - pos > 1 && text[pos + 1] != '_');
                if (ascii_end && is_name) {
                    const std::string_view str(text + pos, end - pos);
                    pos = end;
                    PushNameToken(tokens, Source(Source::Range(begin, location_at(end)), file),
                                  str);
                    continue;
                }
            } else if (lead_class & kDigit) {
                SetPos(pos);
                if (ScanDecimalInteger(tokens)) {
                    pos = Pos();
                    continue;
                }
            } else if (const Type single = kSingleBytePunctuation.types[static_cast<uint8_t>(lead)];
                       single != Type::kUninitialized) {
                // A point before a digit starts a number.
                if (lead != '.' || pos + 1 >= size || !(ClassOf(text[pos + 1]) & kDigit)) {
                    pos++;
                    tokens.emplace_back(single,
                                        Source(Source::Range(begin, location_at(pos)), file));
                    continue;
                }
            } else if (lead_class & kOperator) {
                // A '/' before '/' or '*' starts a comment.
                if (lead != '/' || pos + 1 >= size ||
                    (text[pos + 1] != '/' && text[pos + 1] != '*')) {
                    if (pos + 1 >= size || !IsPunctuationTail(text[pos + 1])) {
                        // The byte alone: none of the tokens that it begins is longer here.
                        pos++;
                        tokens.emplace_back(kOperatorPunctuation.types[static_cast<uint8_t>(lead)],
                                            Source(Source::Range(begin, location_at(pos)), file));
                        continue;
                    }
                    SetPos(pos);
                    TryPunctuation(tokens);
                    pos = Pos();
                    continue;
                }
            }
        }

        SetPos(pos);
        ScanToken(tokens);
        reload();
        const Type type = tokens.back().type();
        if (type == Type::kError || type == Type::kEndOfFile) {
            return true;
        }
    }
    SetPos(pos);
    return false;
}

template <typename LIST>
bool Lexer::ScanDecimalInteger(LIST& tokens) {
    // Up to 18 digits cannot overflow an int64. Longer numbers, those with a leading zero, and
    // those that go on as a float or hex literal take the general path.
    constexpr size_t kMaxDigits = 18;
    const char* text = line_.data();
    const size_t size = line_.size();
    const size_t start = Pos();
    size_t end = start;
    int64_t value = 0;
    while (end < size && (ClassOf(text[end]) & kDigit)) {
        if (end - start == kMaxDigits) {
            return false;
        }
        value = value * 10 + (text[end] - '0');
        end++;
    }
    if (text[start] == '0' && end - start > 1) {
        return false;
    }
    Type type = Type::kIntLiteral;
    size_t length = end - start;
    if (end < size) {
        switch (text[end]) {
            case '.':
            case 'e':
            case 'E':
            case 'f':
            case 'h':
            case 'x':
            case 'X':
                return false;
            case 'u':
                if (value > 4294967295) {
                    return false;
                }
                type = Type::kIntLiteralU;
                length++;
                break;
            case 'i':
                if (value > 2147483647) {
                    return false;
                }
                type = Type::kIntLiteralI;
                length++;
                break;
            default:
                break;
        }
    }
    const Source::Location begin = Here();
    Advance(length);
    tokens.emplace_back(type, Source(Source::Range(begin, Here()), file_), value);
    return true;
}

template <typename LIST>
void Lexer::ScanToken(LIST& tokens) {
    if (auto t = SkipBlankspaceAndComments()) {
        tokens.push_back(std::move(*t));
        return;
    }

    const size_t pos = Pos();
    const char* text = line_.data();
    const size_t size = line_.size();
    const char lead = text[pos];

    if ((ClassOf(lead) & kDigit) || lead == '.') {
        // Every number literal starts with a digit or (".5") a point; a point before anything
        // but a digit is punctuation.
        if (lead != '.' || (pos + 1 < size && (ClassOf(text[pos + 1]) & kDigit))) {
            if (auto t = TryNumber()) {
                tokens.push_back(std::move(*t));
                return;
            }
        }
    } else if (static_cast<unsigned char>(lead) >= 0x80 || IsAsciiIdentStart(lead)) {
        if (TryIdentifier(tokens)) {
            return;
        }
    }

    if (TryPunctuation(tokens)) {
        return;
    }

    Source source = BeginSource();
    if (IsNullCharacter()) {
        tokens.emplace_back(Type::kError, source, "null character found");
    } else {
        tokens.emplace_back(Type::kError, source, "invalid character found");
    }
}

std::optional<Token> Lexer::TryNumber() {
    std::optional<Token> t = TryHexFloat();
    if (!t) {
        t = TryHexInteger();
    }
    if (!t) {
        t = TryFloat();
    }
    if (!t) {
        t = TryInteger();
    }
    return t;
}

std::optional<Token> Lexer::SkipBlankspaceAndComments() {
    while (true) {
        // Blankspace: spaces, tabs, U+200E, U+200F and line ends, up to the end of the file.
        while (true) {
            size_t pos = Pos();
            while (pos < line_.size() && (line_[pos] == ' ' || line_[pos] == '\t')) {
                pos++;
            }
            SetPos(pos);
            if (pos >= line_.size()) {
                if (line_number_ >= num_lines_) {
                    break;  // end of file
                }
                AdvanceLine();
                continue;
            }
            if (static_cast<unsigned char>(line_[pos]) < 0x80) {
                break;
            }
            auto decoded = utils::utf8::Decode(reinterpret_cast<const uint8_t*>(line_.data() + pos),
                                               line_.size() - pos);
            if (decoded.length == 0) {
                return Token{Type::kError, BeginSource(), "invalid UTF-8"};
            }
            const uint32_t cp = decoded.code_point;
            if (cp == 0x200E || cp == 0x200F) {
                Advance(decoded.length);
                continue;
            }
            break;
        }

        // Then one comment. Once neither a comment nor blankspace follows, a further pass
        // would move no further.
        const size_t line_before_comment = line_number_;
        const size_t pos_before_comment = pos_;
        if (At(Pos()) == '/') {
            if (auto t = SkipComment()) {
                return t;
            }
        }
        if (line_number_ == line_before_comment && pos_ == pos_before_comment) {
            break;
        }
    }

    if (IsEof()) {
        return Token{Type::kEndOfFile, BeginSource()};
    }
    return std::nullopt;
}

std::optional<Token> Lexer::SkipComment() {
    const size_t pos = Pos();
    if (pos + 1 >= line_.size() || line_[pos] != '/') {
        return std::nullopt;
    }

    if (line_[pos + 1] == '/') {
        // Line comment: everything up to the end of the line.
        const void* nul = std::memchr(line_.data() + pos + 2, '\0', line_.size() - pos - 2);
        if (nul != nullptr) {
            SetPos(static_cast<size_t>(static_cast<const char*>(nul) - line_.data()));
            return Token{Type::kError, BeginSource(), "null character found"};
        }
        SetPos(line_.size());
        return std::nullopt;
    }

    if (line_[pos + 1] == '*') {
        // Block comment; these nest.
        Source source = BeginSource();
        Advance(2);
        size_t depth = 1;
        while (!IsEof() && depth > 0) {
            const size_t p = Pos();
            const char ch = At(p);
            if (ch == '/' && At(p + 1) == '*') {
                Advance(2);
                depth++;
            } else if (ch == '*' && At(p + 1) == '/') {
                Advance(2);
                depth--;
            } else if (IsEol()) {
                AdvanceLine();
            } else if (IsNullCharacter()) {
                return Token{Type::kError, BeginSource(), "null character found"};
            } else {
                Advance(1);
            }
        }
        if (depth > 0) {
            source.range.end = Source::Location::Saturated(source.range.begin.line,
                                                           size_t{source.range.begin.column} + 1);
            return Token{Type::kError, source, "unterminated block comment"};
        }
    }
    return std::nullopt;
}

std::optional<Token> Lexer::TryHexFloat() {
    constexpr int64_t kExponentBias = 1023;
    constexpr int64_t kExponentMax = 2046;  // (1 << 11) - 2; all ones is infinity / NaN
    constexpr uint64_t kExponentMask = (1u << 11) - 1;
    constexpr uint64_t kMantissaBits = 52;
    constexpr uint64_t kMantissaMsb = kMantissaBits - 1;
    constexpr uint64_t kMantissaShiftRight = 64 - kMantissaBits;

    const size_t start = Pos();
    size_t end = start;

    Source source = BeginSource();

    // 0[xX]
    if (At(end) == '0' && (At(end + 1) == 'x' || At(end + 1) == 'X')) {
        end += 2;
    } else {
        return std::nullopt;
    }

    // [0-9a-fA-F]* integer digits
    const size_t integer_begin = end;
    while (IsHex(At(end))) {
        end++;
    }
    const size_t integer_end = end;

    // .?
    bool hex_point = false;
    if (At(end) == '.') {
        hex_point = true;
        end++;
    }

    // [0-9a-fA-F]* fraction digits
    const size_t fraction_begin = end;
    while (IsHex(At(end))) {
        end++;
    }
    const size_t fraction_end = end;

    if (integer_begin == integer_end && fraction_begin == fraction_end) {
        return std::nullopt;
    }

    const bool has_exponent = At(end) == 'p' || At(end) == 'P';
    if (has_exponent) {
        end++;
    }
    if (!has_exponent && !hex_point) {
        // Not a float: at best a hex integer.
        return std::nullopt;
    }

    // The significant bits. The leading 1 bit is implicit in the double format, so it is only
    // stored when it comes from the fraction digits (it is shifted out again below).
    uint64_t mantissa = 0;
    int64_t next_bit = 63;        // the position the next stored bit goes to
    int64_t exponent_adjust = 0;  // the exponent contributed by the digits themselves
    bool seen_one_bit = false;
    bool integer_has_one_bit = false;

    for (size_t i = integer_begin; i < integer_end; i++) {
        const uint32_t nibble = HexValue(At(i));
        for (int bit = 3; bit >= 0; bit--) {
            const uint64_t v = (nibble >> bit) & 1u;
            if (seen_one_bit) {
                if (next_bit < 0) {
                    return Token{Type::kError, source, "mantissa is too large for hex float"};
                }
                mantissa |= v << next_bit;
                next_bit--;
                exponent_adjust++;
            } else if (v == 1) {
                seen_one_bit = true;
                integer_has_one_bit = true;
            }
        }
    }

    for (size_t i = fraction_begin; i < fraction_end; i++) {
        const uint32_t nibble = HexValue(At(i));
        for (int bit = 3; bit >= 0; bit--) {
            const uint64_t v = (nibble >> bit) & 1u;
            if (v == 1) {
                seen_one_bit = true;
            }
            if (!seen_one_bit) {
                exponent_adjust--;
            } else {
                if (v == 1) {
                    if (next_bit < 0) {
                        return Token{Type::kError, source, "mantissa is too large for hex float"};
                    }
                    mantissa |= uint64_t{1} << next_bit;
                }
                next_bit--;
            }
        }
    }

    const bool is_zero = !seen_one_bit;
    VESK_ASSERT(Reader, !is_zero || mantissa == 0);

    // ((p|P)(\+|-)?[0-9]+)?[fh]?
    uint64_t input_exponent = 0;
    bool negative_exponent = false;
    bool has_f_suffix = false;
    bool has_h_suffix = false;
    if (has_exponent) {
        if (At(end) == '+') {
            end++;
        } else if (At(end) == '-') {
            negative_exponent = true;
            end++;
        }

        bool has_exponent_digits = false;
        while (IsDigit(At(end))) {
            has_exponent_digits = true;
            const uint64_t digit = static_cast<uint64_t>(At(end) - '0');
            // The exponent of a zero value does not matter, so it may grow without limit.
            if (!is_zero && input_exponent > (std::numeric_limits<uint64_t>::max() - digit) / 10) {
                return Token{Type::kError, source, "exponent is too large for hex float"};
            }
            input_exponent = input_exponent * 10 + digit;
            end++;
        }

        if (!has_exponent_digits) {
            return Token{Type::kError, source, "expected an exponent value for hex float"};
        }

        if (At(end) == 'f') {
            has_f_suffix = true;
            end++;
        } else if (At(end) == 'h') {
            has_h_suffix = true;
            end++;
        }
    }

    Advance(end - start);
    EndSource(source);

    int64_t signed_exponent = 0;
    if (!is_zero) {
        constexpr uint64_t kMaxInputExponent =
            static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - kExponentBias;
        if (input_exponent > kMaxInputExponent) {
            return Token{Type::kError, source, "exponent is too large for hex float"};
        }
        // The input exponent fits an int64, but adding the digits' own exponent and the bias may
        // not: saturate, so that a huge exponent stays huge (overflow) or hugely negative (zero).
        const int64_t e = static_cast<int64_t>(input_exponent);
        signed_exponent = SaturatingAdd(negative_exponent ? -e : e, exponent_adjust);
        signed_exponent = SaturatingAdd(signed_exponent, kExponentBias);

        // The leading 1 becomes the implicit bit. When it came from the fraction it was stored
        // at the top of the mantissa: drop it there.
        if (!integer_has_one_bit) {
            mantissa <<= 1;
            signed_exponent = SaturatingAdd(signed_exponent, -1);
        }
    }

    // The fraction field in the low 52 bits.
    mantissa >>= kMantissaShiftRight;

    if (!is_zero && signed_exponent <= 0) {
        // Subnormal: put the implicit 1 back and shift until the exponent is 0. Bits shifted out
        // are dropped (the value is truncated).
        mantissa >>= 1;
        mantissa |= uint64_t{1} << kMantissaMsb;
        while (signed_exponent < 0) {
            mantissa >>= 1;
            signed_exponent++;
            if (mantissa == 0) {
                signed_exponent = 0;
            }
        }
    }

    if (signed_exponent > kExponentMax) {
        if (has_f_suffix) {
            return Token{Type::kError, source, "value cannot be represented as 'f32'"};
        }
        if (has_h_suffix) {
            return Token{Type::kError, source, "value cannot be represented as 'f16'"};
        }
        return Token{Type::kError, source, "value cannot be represented as 'abstract-float'"};
    }

    uint64_t result_bits = mantissa;
    result_bits |= (static_cast<uint64_t>(signed_exponent) & kExponentMask) << kMantissaBits;
    double result = 0;
    std::memcpy(&result, &result_bits, sizeof(result));

    if (has_f_suffix || has_h_suffix) {
        // The literal must be exactly representable: only the top `valid_mantissa_bits` bits of
        // the double's fraction field may be set.
        int valid_mantissa_bits = 0;
        const double magnitude = std::fabs(result);
        if (has_f_suffix) {
            if (result > 3.4028234663852886e38) {
                return Token{Type::kError, source, "value cannot be represented as 'f32'"};
            }
            if (magnitude >= 1.1754943508222875e-38) {  // 2^-126: normal
                valid_mantissa_bits = 23;
            } else if (magnitude >= 1.401298464324817e-45) {  // 2^-149: subnormal
                VESK_ASSERT(Reader, (874 <= signed_exponent) && (signed_exponent <= 896));
                const int unbiased_exponent =
                    static_cast<int>(signed_exponent) - static_cast<int>(kExponentBias);
                VESK_ASSERT(Reader, (-149 <= unbiased_exponent) && (unbiased_exponent <= -127));
                valid_mantissa_bits = unbiased_exponent + 149;
            } else if (magnitude != 0.0) {
                return Token{Type::kError, source, "value cannot be exactly represented as 'f32'"};
            }
            VESK_ASSERT(Reader, (0 <= valid_mantissa_bits) && (valid_mantissa_bits <= 23));
            if (result_bits & ((uint64_t{1} << (kMantissaBits - valid_mantissa_bits)) - 1)) {
                return Token{Type::kError, source, "value cannot be exactly represented as 'f32'"};
            }
            return Token{Type::kFloatLiteralF, source, result};
        }

        if (result > 65504.0) {
            return Token{Type::kError, source, "value cannot be represented as 'f16'"};
        }
        if (magnitude >= 6.103515625e-05) {  // 2^-14: normal
            valid_mantissa_bits = 10;
        } else if (magnitude >= 5.9604644775390625e-08) {  // 2^-24: subnormal
            VESK_ASSERT(Reader, (999 <= signed_exponent) && (signed_exponent <= 1008));
            const int unbiased_exponent =
                static_cast<int>(signed_exponent) - static_cast<int>(kExponentBias);
            VESK_ASSERT(Reader, (-24 <= unbiased_exponent) && (unbiased_exponent <= -15));
            valid_mantissa_bits = unbiased_exponent + 24;
        } else if (magnitude != 0.0) {
            return Token{Type::kError, source, "value cannot be exactly represented as 'f16'"};
        }
        VESK_ASSERT(Reader, (0 <= valid_mantissa_bits) && (valid_mantissa_bits <= 10));
        if (result_bits & ((uint64_t{1} << (kMantissaBits - valid_mantissa_bits)) - 1)) {
            return Token{Type::kError, source, "value cannot be exactly represented as 'f16'"};
        }
        return Token{Type::kFloatLiteralH, source, result};
    }

    return Token{Type::kFloatLiteral, source, result};
}

std::optional<Token> Lexer::TryHexInteger() {
    const size_t start = Pos();
    if (!(At(start) == '0' && (At(start + 1) == 'x' || At(start + 1) == 'X'))) {
        return std::nullopt;
    }
    if (!IsHex(At(start + 2))) {
        return Token{Type::kError, BeginSource(),
                     "integer or float hex literal has no significant digits"};
    }
    return FinishInteger(start, 2, 16);
}

std::optional<Token> Lexer::TryFloat() {
    const size_t start = Pos();
    size_t end = start;

    Source source = BeginSource();
    bool has_mantissa_digits = false;

    // The value lies in [10^(k-1), 10^k) for the decimal exponent k of the first non-zero digit:
    // the count of integer digits from that digit on, or minus the zeros that precede it in the
    // fraction, plus the written exponent.
    bool has_significant_digit = false;
    int64_t significant_exponent = 0;

    // [0-9]*
    while (IsDigit(At(end))) {
        if (has_significant_digit) {
            significant_exponent++;
        } else if (At(end) != '0') {
            has_significant_digit = true;
            significant_exponent = 1;
        }
        has_mantissa_digits = true;
        end++;
    }

    // .?
    bool has_point = false;
    if (At(end) == '.') {
        has_point = true;
        end++;
    }

    // [0-9]*
    int64_t zeros_before_digit = 0;
    while (IsDigit(At(end))) {
        if (!has_significant_digit) {
            if (At(end) == '0') {
                zeros_before_digit++;
            } else {
                has_significant_digit = true;
                significant_exponent = -zeros_before_digit;
            }
        }
        has_mantissa_digits = true;
        end++;
    }

    if (!has_mantissa_digits) {
        return std::nullopt;
    }

    // ([eE][+-]?[0-9]+)?
    bool has_exponent = false;
    if (At(end) == 'e' || At(end) == 'E') {
        has_exponent = true;
        end++;
        bool negative_exponent = false;
        if (At(end) == '+' || At(end) == '-') {
            negative_exponent = At(end) == '-';
            end++;
        }

        bool has_digits = false;
        // Saturates far beyond any exponent a double can use, so that the sum below cannot wrap.
        constexpr int64_t kExponentLimit = int64_t{1} << 40;
        int64_t exponent = 0;
        while (IsDigit(At(end))) {
            has_digits = true;
            exponent = std::min(kExponentLimit, exponent * 10 + (At(end) - '0'));
            end++;
        }

        if (!has_digits) {
            return Token{Type::kError, source,
                         "incomplete exponent for floating point literal: " +
                             std::string(Substr(start, end - start))};
        }
        significant_exponent =
            SaturatingAdd(significant_exponent, negative_exponent ? -exponent : exponent);
    }

    const bool has_f_suffix = At(end) == 'f';
    const bool has_h_suffix = At(end) == 'h';

    if (!has_point && !has_exponent && !has_f_suffix && !has_h_suffix) {
        // Only digits: an integer.
        return std::nullopt;
    }

    const char* first = line_.data() + start;
    const char* end_ptr = line_.data() + end;
    double value = 0;
    bool overflow = false;
    if (has_exponent || !ShortDecimalToDouble(std::string_view(first, end - start), value)) {
        auto ret = absl::from_chars(first, end_ptr, value, absl::chars_format::general);
        overflow = ret.ec != std::errc();
        if (ret.ec == std::errc::result_out_of_range) {
            // Out of range in one of two directions. A value below 1 cannot overflow, so it
            // underflowed: that is 0.0. Anything else overflowed.
            if (!has_significant_digit || significant_exponent <= 0) {
                overflow = false;
                value = 0.0;
            }
        }
        VESK_ASSERT(Reader, end_ptr == ret.ptr);
    }

    Advance(end - start);

    if (has_f_suffix) {
        if (!overflow && std::fabs(value) <= 3.4028234663852886e38) {
            const float f = static_cast<float>(value);
            Advance(1);
            EndSource(source);
            return Token{Type::kFloatLiteralF, source, static_cast<double>(f)};
        }
        return Token{Type::kError, source, "value cannot be represented as 'f32'"};
    }

    if (has_h_suffix) {
        if (!overflow && std::fabs(value) <= 65504.0) {
            const float h = f16::Quantize(static_cast<float>(value));
            Advance(1);
            EndSource(source);
            return Token{Type::kFloatLiteralH, source, static_cast<double>(h)};
        }
        return Token{Type::kError, source, "value cannot be represented as 'f16'"};
    }

    EndSource(source);
    if (overflow || std::isinf(value)) {
        return Token{Type::kError, source, "value cannot be represented as 'abstract-float'"};
    }
    return Token{Type::kFloatLiteral, source, value};
}

std::optional<Token> Lexer::TryInteger() {
    const size_t start = Pos();
    if (!IsDigit(At(start))) {
        return std::nullopt;
    }
    if (At(start) == '0' && IsDigit(At(start + 1))) {
        return Token{Type::kError, BeginSource(), "integer literal cannot have leading 0s"};
    }
    return FinishInteger(start, 0, 10);
}

Token Lexer::FinishInteger(size_t start, size_t prefix_length, int base) {
    Source source = BeginSource();

    const char* first = line_.data() + start + prefix_length;
    const char* last = line_.data() + line_.size();
    int64_t value = 0;
    auto res = std::from_chars(first, last, value, base);
    const bool usable = res.ec == std::errc();

    SetPos(static_cast<size_t>(res.ptr - line_.data()));

    const char suffix = At(Pos());
    if (suffix == 'u') {
        if (usable && value >= 0 && value <= 4294967295) {
            Advance(1);
            EndSource(source);
            return {Type::kIntLiteralU, source, value};
        }
        return {Type::kError, source, "value cannot be represented as 'u32'"};
    }
    if (suffix == 'i') {
        if (usable && value >= 0 && value <= 2147483647) {
            Advance(1);
            EndSource(source);
            return {Type::kIntLiteralI, source, value};
        }
        return {Type::kError, source, "value cannot be represented as 'i32'"};
    }
    if (usable) {
        EndSource(source);
        return {Type::kIntLiteral, source, value};
    }
    return {Type::kError, source, "value cannot be represented as 'abstract-int'"};
}

template <typename LIST>
bool Lexer::TryIdentifier(LIST& tokens) {
    const size_t start = Pos();
    size_t end = start;

    // The first code point: '_' or XID_Start.
    const char lead = At(start);
    if (static_cast<unsigned char>(lead) < 0x80) {
        if (!IsAsciiIdentStart(lead)) {
            return false;
        }
        end++;
    } else {
        auto decoded = utils::utf8::Decode(reinterpret_cast<const uint8_t*>(line_.data() + start),
                                           line_.size() - start);
        if (decoded.length == 0 || !decoded.code_point.IsXIDStart()) {
            return false;
        }
        end += decoded.length;
    }

    // Then XID_Continue code points.
    while (end < line_.size()) {
        const char ch = line_[end];
        if (static_cast<unsigned char>(ch) < 0x80) {
            if (!IsAsciiIdentContinue(ch)) {
                break;
            }
            end++;
            continue;
        }
        auto decoded = utils::utf8::Decode(reinterpret_cast<const uint8_t*>(line_.data() + end),
                                           line_.size() - end);
        if (decoded.length == 0) {
            tokens.emplace_back(Type::kError, BeginSource(), "invalid UTF-8");
            return true;
        }
        if (!decoded.code_point.IsXIDContinue()) {
            break;
        }
        end += decoded.length;
    }

    const std::string_view str = line_.substr(start, end - start);
    // "_" alone and names beginning "__" are no identifiers.
    if (str[0] == '_' && (str.size() == 1 || str[1] == '_')) {
        return false;
    }

    Source source = BeginSource();
    Advance(end - start);
    EndSource(source);
    PushNameToken(tokens, source, str);
    return true;
}

template <typename LIST>
bool Lexer::TryPunctuation(LIST& tokens) {
    const size_t pos = Pos();
    const char c0 = At(pos);
    const Source::Location begin = Here();
    if (const Type single = kSingleBytePunctuation.types[static_cast<unsigned char>(c0)];
        single != Type::kUninitialized) {
        Advance(1);
        tokens.emplace_back(single, Source(Source::Range(begin, Here()), file_));
        return true;
    }
    const char c1 = At(pos + 1);
    const char c2 = At(pos + 2);

    Type type = Type::kUninitialized;
    size_t length = 1;
    switch (c0) {
        case '&':
            if (c1 == '&') {
                type = Type::kAmpAmp, length = 2;
            } else if (c1 == '=') {
                type = Type::kAmpEqual, length = 2;
            } else {
                type = Type::kAmp;
            }
            break;
        case '/':
            if (c1 == '=') {
                type = Type::kSlashEqual, length = 2;
            } else {
                type = Type::kSlash;
            }
            break;
        case '!':
            if (c1 == '=') {
                type = Type::kBangEqual, length = 2;
            } else {
                type = Type::kBang;
            }
            break;
        case '=':
            if (c1 == '=') {
                type = Type::kEqualEqual, length = 2;
            } else {
                type = Type::kEqualSign;
            }
            break;
        case '>':
            if (c1 == '=') {
                type = Type::kGreaterEqual, length = 2;
            } else if (c1 == '>' && c2 == '=') {
                type = Type::kGreaterGreaterEqual, length = 3;
            } else if (c1 == '>') {
                type = Type::kGreaterGreater, length = 2;
            } else {
                type = Type::kGreater;
            }
            break;
        case '<':
            if (c1 == '=') {
                type = Type::kLessEqual, length = 2;
            } else if (c1 == '<' && c2 == '=') {
                type = Type::kLessLessEqual, length = 3;
            } else if (c1 == '<') {
                type = Type::kLessLess, length = 2;
            } else {
                type = Type::kLess;
            }
            break;
        case '%':
            if (c1 == '=') {
                type = Type::kPercentEqual, length = 2;
            } else {
                type = Type::kPercent;
            }
            break;
        case '-':
            if (c1 == '>') {
                type = Type::kArrow, length = 2;
            } else if (c1 == '-') {
                type = Type::kMinusMinus, length = 2;
            } else if (c1 == '=') {
                type = Type::kMinusEqual, length = 2;
            } else {
                type = Type::kMinus;
            }
            break;
        case '+':
            if (c1 == '+') {
                type = Type::kPlusPlus, length = 2;
            } else if (c1 == '=') {
                type = Type::kPlusEqual, length = 2;
            } else {
                type = Type::kPlus;
            }
            break;
        case '*':
            if (c1 == '=') {
                type = Type::kStarEqual, length = 2;
            } else {
                type = Type::kStar;
            }
            break;
        case '^':
            if (c1 == '=') {
                type = Type::kCaretEqual, length = 2;
            } else {
                type = Type::kCaret;
            }
            break;
        case '|':
            if (c1 == '|') {
                type = Type::kPipePipe, length = 2;
            } else if (c1 == '=') {
                type = Type::kPipeEqual, length = 2;
            } else {
                type = Type::kPipe;
            }
            break;
        default:
            return false;
    }

    Advance(length);
    tokens.emplace_back(type, Source(Source::Range(begin, Here()), file_));

    // The tokens that a template list may cut are followed by a placeholder for each byte after
    // their first, which takes the rest when the first byte closes a list. Each placeholder
    // begins one column right of the token before it, so that the pieces keep their own begin
    // columns.
    size_t placeholders = 0;
    switch (type) {
        case Type::kAmpAmp:
        case Type::kGreaterEqual:
        case Type::kGreaterGreater:
        case Type::kMinusMinus:
            placeholders = 1;
            break;
        case Type::kGreaterGreaterEqual:
            placeholders = 2;
            break;
        default:
            break;
    }
    for (size_t i = 0; i < placeholders; i++) {
        Source source = tokens.back().source();
        source.range.begin = Source::Location::Saturated(source.range.begin.line,
                                                         size_t{source.range.begin.column} + 1);
        tokens.emplace_back(Type::kPlaceholder, source);
    }
    return true;
}

template bool Lexer::Lex(std::vector<Token>& tokens, size_t until);
template bool Lexer::Lex(TokenRing& tokens, size_t until);

}  // namespace vesk::reader::wgsl
