// Copyright 2026 The vesk Authors
//
// The keywords and reserved words of WGSL.

#include "vesk/reader/wgsl/keywords.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace vesk::reader::wgsl {

using Type = Token::Type;

// Sorts names into keywords, reserved words and plain identifiers. KeywordToken() in the header
// screens a text by first byte and length and passes the survivors to the matcher here, so a new
// keyword has to be added both to the header's list and to this switch. Reserved words take
// another path: two tables built at compile time from kReservedWords, a shape filter and then a
// hash table of indices, let IsReservedWord() reject most names early and confirm the rest by
// comparing bytes. The tables are constant, so the queries share no changing state and may run in
// any order.
Token::Type detail::MatchKeyword(std::string_view str) {
    // Switching on the length first leaves at most five comparisons, each between texts of equal
    // size.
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
        // No keyword has 0, 1, 9 or more than 12 bytes.
        default:
            break;
    }
    // Texts that share only first byte and length with a keyword end here: "fox" passes the
    // header's filter because of "for", but matches nothing.
    return Type::kIdentifier;
}

namespace {

// The reserved words, shortest first.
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
constexpr size_t kNumReservedWords = sizeof(kReservedWords) / sizeof(kReservedWords[0]);

// The reserved words in an open-addressing hash table: a name is looked up with one hash and,
// most often, a single slot.
constexpr size_t kReservedTableBits = 9;
// A power of two, 512, so that a probe can wrap with a mask and the hash can be cut to exactly 9
// bits.
constexpr size_t kReservedTableSize = size_t{1} << kReservedTableBits;
constexpr uint8_t kEmptySlot = 0xff;
// Keeps each index within a uint8_t and distinct from the empty marker. It also caps the table at
// 254 used slots of 512, so a probe always reaches an empty slot and ends.
static_assert(kNumReservedWords < kEmptySlot);

// Mixes the length with the first, last, middle and second bytes; `name` must not be empty. For
// "as", h runs 2, 159, 5044, 156479, 4850964, and the multiplication and shift give slot 317.
constexpr size_t ReservedHash(std::string_view name) {
    const size_t size = name.size();
    uint32_t h = static_cast<uint32_t>(size);
    h = h * 31 + static_cast<unsigned char>(name[0]);
    h = h * 31 + static_cast<unsigned char>(name[size - 1]);
    h = h * 31 + static_cast<unsigned char>(name[size / 2]);
    // A name of one byte has no second byte, so its first is used again.
    h = h * 31 + static_cast<unsigned char>(name[size > 1 ? 1 : 0]);
    // The product wraps at 32 bits; its top 9 bits are kept because the lower bits of h all carry
    // into them.
    return (h * 0x9E3779B1u) >> (32 - kReservedTableBits);
}

struct ReservedTable {
    // Indices into kReservedWords, or kEmptySlot.
    uint8_t slots[kReservedTableSize] = {};
    constexpr ReservedTable() {
        // Zero is a valid index (that of "as"), so the zeroed slots must be marked empty before
        // any word is placed.
        for (auto& slot : slots) {
            slot = kEmptySlot;
        }
        for (size_t i = 0; i < kNumReservedWords; i++) {
            size_t slot = ReservedHash(kReservedWords[i]);
            // On a collision the word moves to the next free slot, from 511 on to 0.
            // IsReservedWord() must step in the same way to find it.
            while (slots[slot] != kEmptySlot) {
                slot = (slot + 1) & (kReservedTableSize - 1);
            }
            slots[slot] = static_cast<uint8_t>(i);
        }
    }
};
constexpr ReservedTable kReservedTable;

// The first bytes and lengths of the reserved words: bit `n` of `lengths[b]` is set when a word of
// `n` bytes begins with the byte `b`. Two names in three differ from every word in these alone.
struct ReservedShapes {
    // 32 bits wide because reserved words reach 16 bytes, one bit too many for a uint16_t. "as"
    // and "asm" set bits 2 and 3 of the entry for 'a'.
    uint32_t lengths[128] = {};
    constexpr ReservedShapes() {
        for (std::string_view word : kReservedWords) {
            lengths[static_cast<unsigned char>(word[0])] |= uint32_t{1} << word.size();
        }
    }
};
constexpr ReservedShapes kReservedShapes;
// Guards the constructor above: an empty word has no first byte, a length of 32 would shift too
// far, and a byte from 128 on would index past the array.
static_assert([] {
    for (std::string_view word : kReservedWords) {
        if (word.empty() || word.size() >= 32 || static_cast<unsigned char>(word[0]) >= 128) {
            return false;
        }
    }
    return true;
}());

}  // namespace

bool IsReservedWord(std::string_view name) {
    // The order matters: the name must be known to be non-empty before its first byte is read, and
    // the length and byte must be in range before the shift and the index. "vec4f" stops here,
    // since no reserved word of 5 bytes begins with 'v'; "abs" goes on because of "asm".
    if (name.empty() || name.size() >= 32 || static_cast<unsigned char>(name[0]) >= 128 ||
        ((kReservedShapes.lengths[static_cast<unsigned char>(name[0])] >> name.size()) & 1) == 0) {
        return false;
    }
    for (size_t slot = ReservedHash(name);; slot = (slot + 1) & (kReservedTableSize - 1)) {
        const uint8_t index = kReservedTable.slots[slot];
        // An empty slot proves the name absent: words are never removed, and insertion would have
        // filled this slot before going further.
        if (index == kEmptySlot) {
            return false;
        }
        const std::string_view word = kReservedWords[index];
        // The sizes are compared first so that memcmp stays within both texts; the first byte
        // spares most calls to it.
        if (word.size() == name.size() && word[0] == name[0] &&
            std::memcmp(word.data(), name.data(), name.size()) == 0) {
            return true;
        }
    }
}

// The vector is new on each call, but its views point at string literals and stay valid after it
// is gone.
std::vector<std::string_view> ReservedWords() {
    return {std::begin(kReservedWords), std::end(kReservedWords)};
}

// Matching is exact and case-sensitive: "fn" is a word and "Fn" is not. An empty name gives false,
// as both queries reject it.
bool IsKeywordOrReservedWord(std::string_view name) {
    return KeywordToken(name) != Type::kIdentifier || IsReservedWord(name);
}

}  // namespace vesk::reader::wgsl
