/*
 * Supplies the parts of a token that need more than a field read: display names for kinds, deep
 * copies, and text for messages. A name comes from a table addressed by the numeric kind, so the
 * enum in the header and the table must change together. Text is chosen by the token's kind, which
 * then decides whether the stored characters, the float or the integer is read. Copying keeps one
 * rule: two tokens never share an owned string.
 */
#include "vesk/reader/wgsl/token.h"

#include <cstdio>
#include <utility>

namespace vesk::reader::wgsl {
namespace {

// Display names, indexed by the numeric kind plus 2.
constexpr std::string_view kTypeNames[] = {
    "error",                         // -2
    "<unknown>",                     // -1
    "uninitialized",                 // 0
    "placeholder",                   // 1
    "end of file",                   // 2
    "identifier",                    // 3
    "abstract float literal",        // 4
    "'f'-suffixed float literal",    // 5
    "'h'-suffixed float literal",    // 6
    "abstract integer literal",      // 7
    "'i'-suffixed integer literal",  // 8
    "'u'-suffixed integer literal",  // 9
    "&",                             // 10
    "&&",                            // 11
    "->",                            // 12
    "@",                             // 13
    "/",                             // 14
    "!",                             // 15
    "[",                             // 16
    "]",                             // 17
    "{",                             // 18
    "}",                             // 19
    ":",                             // 20
    ",",                             // 21
    "=",                             // 22
    "==",                            // 23
    ">",                             // 24
    ">",                             // 25
    ">=",                            // 26
    ">>",                            // 27
    "<",                             // 28
    "<",                             // 29
    "<=",                            // 30
    "<<",                            // 31
    "%",                             // 32
    "-",                             // 33
    "--",                            // 34
    "!=",                            // 35
    ".",                             // 36
    "+",                             // 37
    "++",                            // 38
    "|",                             // 39
    "||",                            // 40
    "(",                             // 41
    ")",                             // 42
    ";",                             // 43
    "*",                             // 44
    "~",                             // 45
    "_",                             // 46
    "^",                             // 47
    "+=",                            // 48
    "-=",                            // 49
    "*=",                            // 50
    "/=",                            // 51
    "%=",                            // 52
    "&=",                            // 53
    "|=",                            // 54
    "^=",                            // 55
    ">>=",                           // 56
    "<<=",                           // 57
    "alias",                         // 58
    "bitcast",                       // 59
    "break",                         // 60
    "case",                          // 61
    "const",                         // 62
    "const_assert",                  // 63
    "continue",                      // 64
    "continuing",                    // 65
    "default",                       // 66
    "diagnostic",                    // 67
    "discard",                       // 68
    "else",                          // 69
    "enable",                        // 70
    "fallthrough",                   // 71
    "false",                         // 72
    "fn",                            // 73
    "for",                           // 74
    "if",                            // 75
    "let",                           // 76
    "loop",                          // 77
    "override",                      // 78
    "requires",                      // 79
    "return",                        // 80
    "struct",                        // 81
    "switch",                        // 82
    "true",                          // 83
    "var",                           // 84
    "while",                         // 85
};
// Kinds run from -2 to 85, which makes 88 entries. This catches a missing or extra name, but not
// two names in the wrong order.
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == 88);

// Prints `value` as the C format "%f" does (six digits after the point).
std::string FormatFixed(double value) {
    // With a null buffer and size 0, snprintf writes nothing and returns the length needed,
    // without the terminator: 2.5 gives 8, for "2.500000".
    int length = std::snprintf(nullptr, 0, "%f", value);
    // A negative result reports a formatting error; it must not reach the cast to size_t below,
    // where it would become a huge length.
    if (length <= 0) {
        return {};
    }
    std::string out(static_cast<size_t>(length), '\0');
    // The size passed includes the terminating null, which lands on the string's own terminator.
    // Without the + 1 the last digit would be cut off.
    std::snprintf(out.data(), out.size() + 1, "%f", value);
    return out;
}

}  // namespace

std::string_view Token::TypeName(Type type) {
    // Widened before adding, so that a kind near the top of int32_t can't overflow. kIdentifier
    // (3) gives index 5, "identifier".
    int64_t index = static_cast<int64_t>(type) + 2;
    // The bounds are those of the table: -2 maps to 0 and kWhile (85) to 87. The value -1 has no
    // enumerator but passes, and finds "<unknown>" in the table itself.
    if (index < 0 || index > 87) {
        return "<unknown>";
    }
    return kTypeNames[index];
}

// Chosen for a std::string argument, whose characters may not outlive the call; the string_view
// and const char* overloads keep only a pointer. `value_` stays at its default, as kOwned sends
// TextView() to `owned_`.
Token::Token(Type type, const Source& source, const std::string& str)
    : type_(type),
      kind_(ValueKind::kOwned),
      source_(source),
      owned_(std::make_unique<std::string>(str)) {}

Token::Token(const Token& other)
    : type_(other.type_), kind_(other.kind_), source_(other.source_), value_(other.value_) {
    // A unique_ptr can't be copied, so the string is duplicated. TokenRing::Grow relies on this:
    // the old and the new slot each destroy their own string. A view needs no such step, since its
    // pointer and size came along with `value_`, and the copy depends on the same characters.
    if (other.owned_) {
        owned_ = std::make_unique<std::string>(*other.owned_);
    }
}

Token& Token::operator=(const Token& other) {
    // The copy is finished in a temporary before it is moved in, so if allocating the string
    // throws, this token keeps its old value.
    if (this != &other) {
        *this = Token(other);
    }
    return *this;
}

std::string Token::Text() const {
    // Switches on `type_`, not `kind_`: a literal kind must have been built with the matching
    // number constructor, because the union is read without a check.
    switch (type_) {
        case Type::kIdentifier:
        case Type::kError:
            return std::string(TextView());
        case Type::kFloatLiteral:
            return FormatFixed(FloatValue());
        case Type::kFloatLiteralF:
            // The number is formatted anew rather than taken from the source, so a value of 2.5
            // gives "2.500000f" however it was spelled.
            return FormatFixed(FloatValue()) + "f";
        case Type::kFloatLiteralH:
            return FormatFixed(FloatValue()) + "h";
        case Type::kIntLiteral:
            return std::to_string(IntValue());
        case Type::kIntLiteralI:
            return std::to_string(IntValue()) + "i";
        case Type::kIntLiteralU:
            return std::to_string(IntValue()) + "u";
        // Operators, keywords, placeholders and end of file carry no text here; TypeName() gives
        // their names.
        default:
            return {};
    }
}

}  // namespace vesk::reader::wgsl
