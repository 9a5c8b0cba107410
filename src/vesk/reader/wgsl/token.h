#ifndef SRC_VESK_READER_WGSL_TOKEN_H_
#define SRC_VESK_READER_WGSL_TOKEN_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "vesk/source.h"

namespace vesk::reader::wgsl {

/// One lexical unit of WGSL text: a kind, the source range it came from and an optional value
/// (a number, a name or an error message).
class Token {
  public:
    /// The token kinds. The numeric values are fixed: `TypeName` indexes its table by them.
    enum class Type : int32_t {
        kError = -2,
        kUninitialized = 0,
        kPlaceholder = 1,
        kEndOfFile = 2,
        kIdentifier = 3,
        kFloatLiteral = 4,
        kFloatLiteralF = 5,
        kFloatLiteralH = 6,
        kIntLiteral = 7,
        kIntLiteralI = 8,
        kIntLiteralU = 9,

        kAmp = 10,
        kAmpAmp = 11,
        kArrow = 12,
        kAt = 13,
        kSlash = 14,
        kBang = 15,
        kLeftBracket = 16,
        kRightBracket = 17,
        kLeftBrace = 18,
        kRightBrace = 19,
        kColon = 20,
        kComma = 21,
        kEqualSign = 22,
        kEqualEqual = 23,
        kTemplateListEnd = 24,
        kGreater = 25,
        kGreaterEqual = 26,
        kGreaterGreater = 27,
        kTemplateListStart = 28,
        kLess = 29,
        kLessEqual = 30,
        kLessLess = 31,
        kPercent = 32,
        kMinus = 33,
        kMinusMinus = 34,
        kBangEqual = 35,
        kDot = 36,
        kPlus = 37,
        kPlusPlus = 38,
        kPipe = 39,
        kPipePipe = 40,
        kLeftParen = 41,
        kRightParen = 42,
        kSemicolon = 43,
        kStar = 44,
        kTilde = 45,
        kUnderscore = 46,
        kCaret = 47,
        kPlusEqual = 48,
        kMinusEqual = 49,
        kStarEqual = 50,
        kSlashEqual = 51,
        kPercentEqual = 52,
        kAmpEqual = 53,
        kPipeEqual = 54,
        kCaretEqual = 55,
        kGreaterGreaterEqual = 56,
        kLessLessEqual = 57,

        kAlias = 58,
        kBitcast = 59,
        kBreak = 60,
        kCase = 61,
        kConst = 62,
        kConstAssert = 63,
        kContinue = 64,
        kContinuing = 65,
        kDefault = 66,
        kDiagnostic = 67,
        kDiscard = 68,
        kElse = 69,
        kEnable = 70,
        kFallthrough = 71,
        kFalse = 72,
        kFn = 73,
        kFor = 74,
        kIf = 75,
        kLet = 76,
        kLoop = 77,
        kOverride = 78,
        kRequires = 79,
        kReturn = 80,
        kStruct = 81,
        kSwitch = 82,
        kTrue = 83,
        kVar = 84,
        kWhile = 85,
    };

    /// @returns the display name of `type` ("<unknown>" for a value that is no kind)
    static std::string_view TypeName(Type type);

    /// An uninitialized token with an empty source.
    Token() = default;
    /// A token without a value.
    Token(Type type, const Source& source) : type_(type), source_(source) {}
    /// A token whose text is a view (kept, not copied).
    Token(Type type, const Source& source, std::string_view view)
        : type_(type), kind_(ValueKind::kView), source_(source) {
        value_.view = {view.data(), view.size()};
    }
    /// A token that owns a copy of `str`.
    Token(Type type, const Source& source, const std::string& str);
    /// A token whose text is a constant message (kept as a view).
    Token(Type type, const Source& source, const char* str)
        : Token(type, source, std::string_view(str)) {}
    /// An integer-valued token.
    Token(Type type, const Source& source, int64_t val) : type_(type), source_(source) {
        value_.int_value = val;
    }
    /// A float-valued token.
    Token(Type type, const Source& source, double val)
        : type_(type), kind_(ValueKind::kFloat), source_(source) {
        value_.float_value = val;
    }

    Token(Token&&) noexcept = default;
    Token(const Token& other);
    ~Token() = default;
    Token& operator=(Token&&) noexcept = default;
    Token& operator=(const Token& other);

    /// @returns the kind of the token
    Type type() const { return type_; }
    /// Changes the kind of the token, keeping source and value.
    void SetType(Type type) { type_ = type; }
    /// @returns true when the token is of kind `t`
    bool Is(Type t) const { return type_ == t; }

    /// @returns the source range of the token
    const Source& source() const { return source_; }

    bool IsError() const { return type_ == Type::kError; }
    bool IsEof() const { return type_ == Type::kEndOfFile; }
    bool IsIdentifier() const { return type_ == Type::kIdentifier; }
    bool IsPlaceholder() const { return type_ == Type::kPlaceholder; }
    /// @returns true for the integer and float literal kinds
    bool IsLiteral() const { return type_ >= Type::kFloatLiteral && type_ <= Type::kIntLiteralU; }

    /// @returns the token as text for messages: the name or message of identifier and error
    /// tokens, the number (with its suffix) of literal tokens, and "" for every other kind.
    std::string Text() const;

    /// @returns a view of the text of an identifier token, or an empty view for any other kind
    std::string_view IdentifierView() const {
        return type_ == Type::kIdentifier ? TextView() : std::string_view();
    }

    /// @returns true when the token holds a copy of its text, which its destructor frees; the
    /// destructor of any other token does nothing
    bool OwnsText() const { return kind_ == ValueKind::kOwned; }

    /// @returns the value of a float literal token
    double FloatValue() const { return value_.float_value; }
    /// @returns the value of an integer literal token
    int64_t IntValue() const { return value_.int_value; }

    /// @returns the display name of this token's kind
    std::string_view TypeName() const { return TypeName(type_); }

  private:
    /// What `value_` holds. An owned text lives in `owned_`, the union is then unused.
    enum class ValueKind : uint8_t { kInt, kFloat, kView, kOwned };

    /// The text of a view or owned value.
    std::string_view TextView() const {
        if (kind_ == ValueKind::kView) {
            return std::string_view(value_.view.data, value_.view.size);
        }
        if (kind_ == ValueKind::kOwned) {
            return *owned_;
        }
        return {};
    }

    Type type_ = Type::kUninitialized;
    ValueKind kind_ = ValueKind::kInt;
    Source source_;
    union {
        int64_t int_value = 0;
        double float_value;
        struct {
            const char* data;
            size_t size;
        } view;
    } value_;
    std::unique_ptr<std::string> owned_;
    /// Pads a token to 64 bytes: lists find a token by its number with a shift.
    uint64_t padding_ = 0;
};

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_TOKEN_H_
