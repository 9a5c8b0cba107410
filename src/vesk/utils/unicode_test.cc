// Copyright 2026 The vesk Authors

#include "vesk/utils/unicode.h"

#include <string>

#include "gtest/gtest.h"

namespace vesk::utils {
namespace {

// Runs tables of inputs through the UTF-8 decoder and the identifier predicates, then checks the
// range tables those predicates search and the ASCII test. The decoder cases record what is
// accepted as well as what is refused, and each goes through both Decode overloads. The predicates
// binary-search the range tables, so the ordering checks guard a precondition of the identifier
// results.
TEST(UnicodeTest, Decode) {
    struct Case {
        // A std::string carries its own length, which keeps the one-byte NUL input distinct from
        // the empty one.
        std::string bytes;
        uint32_t code_point;
        // Zero marks failure; the code point alone cannot, since a decoded NUL also gives 0 but
        // with length 1.
        size_t length;
    };
    // For C2 B5, the lead leaves 0xC2 & 0x1F = 2, and (2 << 6) | 0x35 gives 0xB5.
    const Case cases[] = {
        {"", 0, 0},
        {"A", 'A', 1},
        {std::string("\0", 1), 0, 1},
        {"\x7f", 0x7f, 1},
        {"\xc2\xb5", 0xB5, 2},
        {"\xc0\x80", 0, 0},  // overlong lead
        {"\xc1\xbf", 0, 0},  // overlong lead
        {"\x80", 0, 0},      // lone continuation byte
        {"\xbf", 0, 0},      // lone continuation byte
        {"\xe2\x80\xa8", 0x2028, 3},
        {"\xe2\x80\x41", 0, 0},       // second continuation byte missing
        {"\xe2\x80", 0, 0},           // cut short
        {"\xed\xa0\x80", 0xD800, 3},  // a surrogate is not rejected
        {"\xe0\x80\x80", 0, 3},       // nor an overlong three-byte form
        {"\xf0\x9f\x98\x80", 0x1F600, 4},
        {"\xf0\x9f\x98", 0, 0},  // cut short
        {"\xf4\x90\x80\x80", 0x110000, 4},
        {"\xf5\x80\x80\x80", 0, 0},
        {"\xff", 0, 0},
        {"\xc2\xc0", 0x80, 2},  // only the top bit of a following byte is tested
        {"A\xc2\xb5", 'A', 1},  // only the first code point is decoded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        const auto result = utf8::Decode(c.bytes);
        EXPECT_EQ(result.code_point.value, c.code_point);
        EXPECT_EQ(result.length, c.length);
        // The pointer form sees the same bytes.
        EXPECT_EQ(utf8::Decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()),
                  result);
    }
}

TEST(UnicodeTest, IdentifierClasses) {
    struct Case {
        uint32_t code_point;
        bool start;
        bool cont;
    };
    // Several values sit on table edges: 0x3134A ends the last start range and 0x3134B lies just
    // past it. 0xFFFFFFFF is above every range, so the search returns the end pointer, which must
    // not be dereferenced.
    const Case cases[] = {
        {'a', true, true},       {'Z', true, true},        {'_', false, true},
        {'0', false, true},      {'9', false, true},       {' ', false, false},
        {'$', false, false},     {0x7f, false, false},     {0xA9, false, false},
        {0xAA, true, true},      {0xB5, true, true},       {0xB7, false, true},
        {0xD7, false, false},    {0x300, false, true},     {0x3B1, true, true},
        {0x200C, false, false},  {0x200D, false, false},   {0x2028, false, false},
        {0x4E00, true, true},    {0x30000, true, true},    {0x3134A, true, true},
        {0x3134B, false, false}, {0xE0100, false, true},   {0xE01EF, false, true},
        {0xE01F0, false, false}, {0x10FFFF, false, false}, {0xFFFFFFFF, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code_point);
        EXPECT_EQ(CodePoint{c.code_point}.IsXIDStart(), c.start);
        EXPECT_EQ(CodePoint{c.code_point}.IsXIDContinue(), c.cont);
    }
}

TEST(UnicodeTest, Tables) {
    // The counts are asserted, not just expected, because the fixed indexes 654 and 362 below
    // would read out of bounds in shorter tables.
    ASSERT_EQ(kXIDStartRangeCount, 655u);
    ASSERT_EQ(kXIDContinueOnlyRangeCount, 363u);
    EXPECT_EQ(kXIDStartRanges[0].first, 0x41u);
    EXPECT_EQ(kXIDStartRanges[654].last, 0x3134Au);
    EXPECT_EQ(kXIDContinueOnlyRanges[0].first, 0x30u);
    EXPECT_EQ(kXIDContinueOnlyRanges[362].last, 0xE01EFu);

    // Sorted, disjoint, never adjacent; the two tables share no code point.
    for (const auto* table : {&kXIDStartRanges[0], &kXIDContinueOnlyRanges[0]}) {
        const size_t count =
            table == kXIDStartRanges ? kXIDStartRangeCount : kXIDContinueOnlyRangeCount;
        for (size_t i = 0; i < count; i++) {
            EXPECT_LE(table[i].first, table[i].last);
            if (i > 0) {
                // A range ending at 0x5A needs the next to start at 0x5C or later; one starting at
                // 0x5B should have been merged.
                EXPECT_GT(table[i].first, table[i - 1].last + 1);
            }
        }
    }
    for (size_t i = 0; i < kXIDContinueOnlyRangeCount; i++) {
        for (uint32_t cp : {kXIDContinueOnlyRanges[i].first, kXIDContinueOnlyRanges[i].last}) {
            EXPECT_FALSE(CodePoint{cp}.IsXIDStart()) << cp;
            EXPECT_TRUE(CodePoint{cp}.IsXIDContinue()) << cp;
        }
    }
}

TEST(UnicodeTest, IsASCII) {
    EXPECT_TRUE(IsASCII(""));
    EXPECT_TRUE(IsASCII("abc\x7f"));
    // Where char is signed, 0x80 is negative, so this relies on IsASCII comparing bytes as
    // unsigned.
    EXPECT_FALSE(IsASCII("ab\x80"));
    EXPECT_FALSE(IsASCII("\xc2\xb5"));
}

}  // namespace
}  // namespace vesk::utils
