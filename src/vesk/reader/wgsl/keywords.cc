// Copyright 2026 The vesk Authors
//
// The keywords and reserved words of WGSL.

#include "vesk/reader/wgsl/keywords.h"

#include <cstdint>
#include <iterator>

namespace vesk::reader::wgsl {

using Type = Token::Type;

Token::Type KeywordToken(std::string_view str) {
    switch (str.size()) {
        case 2:
            if (str == "if") {
                return Type::kIf;
            }
            if (str == "fn") {
                return Type::kFn;
            }
            break;
        case 3:
            if (str == "var") {
                return Type::kVar;
            }
            if (str == "let") {
                return Type::kLet;
            }
            if (str == "for") {
                return Type::kFor;
            }
            break;
        case 4:
            if (str == "true") {
                return Type::kTrue;
            }
            if (str == "loop") {
                return Type::kLoop;
            }
            if (str == "else") {
                return Type::kElse;
            }
            if (str == "case") {
                return Type::kCase;
            }
            break;
        case 5:
            if (str == "const") {
                return Type::kConst;
            }
            if (str == "false") {
                return Type::kFalse;
            }
            if (str == "break") {
                return Type::kBreak;
            }
            if (str == "while") {
                return Type::kWhile;
            }
            if (str == "alias") {
                return Type::kAlias;
            }
            break;
        case 6:
            if (str == "return") {
                return Type::kReturn;
            }
            if (str == "struct") {
                return Type::kStruct;
            }
            if (str == "switch") {
                return Type::kSwitch;
            }
            if (str == "enable") {
                return Type::kEnable;
            }
            break;
        case 7:
            if (str == "bitcast") {
                return Type::kBitcast;
            }
            if (str == "default") {
                return Type::kDefault;
            }
            if (str == "discard") {
                return Type::kDiscard;
            }
            break;
        case 8:
            if (str == "continue") {
                return Type::kContinue;
            }
            if (str == "override") {
                return Type::kOverride;
            }
            if (str == "requires") {
                return Type::kRequires;
            }
            break;
        case 10:
            if (str == "continuing") {
                return Type::kContinuing;
            }
            if (str == "diagnostic") {
                return Type::kDiagnostic;
            }
            break;
        case 11:
            if (str == "fallthrough") {
                return Type::kFallthrough;
            }
            break;
        case 12:
            if (str == "const_assert") {
                return Type::kConstAssert;
            }
            break;
        default:
            break;
    }
    return Type::kIdentifier;
}

namespace {

// Reserved words grouped by length; kReservedByLength[n] = {first index, count}.
constexpr std::string_view kReservedWords[] = {
    "as",
    "do",
    "of",
    "asm",
    "get",
    "mod",
    "mut",
    "new",
    "nil",
    "pub",
    "ref",
    "set",
    "std",
    "try",
    "use",
    "NULL",
    "Self",
    "auto",
    "cast",
    "enum",
    "from",
    "goto",
    "impl",
    "lowp",
    "meta",
    "move",
    "null",
    "pass",
    "priv",
    "self",
    "this",
    "type",
    "wgsl",
    "with",
    "async",
    "await",
    "catch",
    "class",
    "crate",
    "final",
    "highp",
    "macro",
    "match",
    "patch",
    "snorm",
    "super",
    "throw",
    "trait",
    "union",
    "unorm",
    "using",
    "where",
    "yield",
    "active",
    "become",
    "common",
    "delete",
    "demote",
    "export",
    "extern",
    "filter",
    "friend",
    "import",
    "inline",
    "layout",
    "module",
    "public",
    "shared",
    "sizeof",
    "smooth",
    "static",
    "target",
    "typeid",
    "typeof",
    "unless",
    "unsafe",
    "alignas",
    "alignof",
    "compile",
    "concept",
    "extends",
    "finally",
    "fxgroup",
    "mediump",
    "mutable",
    "nullptr",
    "package",
    "precise",
    "require",
    "typedef",
    "unsized",
    "varying",
    "virtual",
    "abstract",
    "co_await",
    "co_yield",
    "coherent",
    "debugger",
    "decltype",
    "explicit",
    "external",
    "noexcept",
    "noinline",
    "operator",
    "premerge",
    "readonly",
    "register",
    "resource",
    "restrict",
    "template",
    "typename",
    "volatile",
    "attribute",
    "co_return",
    "consteval",
    "constexpr",
    "constinit",
    "interface",
    "namespace",
    "partition",
    "precision",
    "protected",
    "writeonly",
    "const_cast",
    "implements",
    "instanceof",
    "packoffset",
    "regardless",
    "subroutine",
    "groupshared",
    "macro_rules",
    "static_cast",
    "asm_fragment",
    "column_major",
    "dynamic_cast",
    "thread_local",
    "binding_array",
    "noperspective",
    "pixelfragment",
    "static_assert",
    "nointerpolation",
    "compile_fragment",
    "demote_to_helper",
    "reinterpret_cast",
};
constexpr uint8_t kReservedByLength[17][2] = {
    {0, 0},    {0, 0},   {0, 3},   {3, 12},  {15, 19}, {34, 19}, {53, 23}, {76, 17}, {93, 19},
    {112, 11}, {123, 6}, {129, 3}, {132, 4}, {136, 4}, {140, 0}, {140, 1}, {141, 3},
};

}  // namespace

bool IsReservedWord(std::string_view name) {
    if (name.size() >= 17) {
        return false;
    }
    const uint8_t* group = kReservedByLength[name.size()];
    for (size_t i = group[0], end = size_t(group[0]) + group[1]; i < end; i++) {
        if (kReservedWords[i] == name) {
            return true;
        }
    }
    return false;
}

std::vector<std::string_view> ReservedWords() {
    return {std::begin(kReservedWords), std::end(kReservedWords)};
}

bool IsKeywordOrReservedWord(std::string_view name) {
    return KeywordToken(name) != Type::kIdentifier || IsReservedWord(name);
}

}  // namespace vesk::reader::wgsl
