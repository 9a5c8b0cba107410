// Copyright 2026 The vesk Authors

#include "vesk/source.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/utils/string_stream.h"

namespace vesk {
namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const Source::FileContent& content) {
    return Lines(content.lines.begin(), content.lines.end());
}

TEST(SourceFileTest, LineSplitting) {
    struct Case {
        std::string text;
        Lines lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\n", {"a"}},
        {"a", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\n\r", {"a", ""}},
        {"a\r\nb\u2028c\n\n", {"a", "b", "c", ""}},
        {"a\rb\vc\fd", {"a", "b", "c", "d"}},
        {"a\u0085b\u2029c", {"a", "b", "c"}},
        {"\u00a2\u20ac\u2027\n", {"\u00a2\u20ac\u2027"}},  // leads shared with breaks
        {"a\xff"
         "b\nc",
         {"a\xff"
          "b",
          "c"}},                         // an invalid byte stays in the line
        {"a\xe2\x80\n", {"a\xe2\x80"}},  // a cut-short sequence before a break
        {"\r\r\n", {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        Source::File file("f.wgsl", c.text);
        EXPECT_EQ(file.path, "f.wgsl");
        EXPECT_EQ(file.content.data, c.text);
        EXPECT_EQ(LinesOf(file.content), c.lines);
    }
}

// Line breaks, and bytes close to them that break nothing, at every offset of the words that the
// splitter scans at once.
TEST(SourceFileTest, LineSplittingAtEveryOffset) {
    for (const char* line_break : {"\n", "\v", "\f", "\r", "\r\n", "\u0085", "\u2028", "\u2029"}) {
        for (size_t offset = 0; offset < 20; offset++) {
            const std::string before(offset, 'a');
            const std::string after(20 - offset, 'b');
            SCOPED_TRACE(testing::PrintToString(line_break) + " at " + std::to_string(offset));
            Source::FileContent content(before + line_break + after);
            EXPECT_EQ(LinesOf(content), (Lines{before, after}));
        }
    }
    for (const char* other : {"\t", "\x0e", "\x1f", "\u00a2", "\u20ac", "\x7f"}) {
        for (size_t offset = 0; offset < 20; offset++) {
            const std::string text =
                std::string(offset, 'a') + other + std::string(20 - offset, 'b');
            SCOPED_TRACE(testing::PrintToString(text));
            EXPECT_EQ(LinesOf(Source::FileContent(text)), Lines{text});
        }
    }
}

// The splitter reads 16 bytes at a time: breaks, and bytes that share a lead with a break, at
// every offset of several such blocks, and lines that start in the middle of a block.
TEST(SourceFileTest, LineSplittingAcrossBlocks) {
    constexpr size_t kLength = 50;
    for (const char* line_break : {"\n", "\v", "\f", "\r", "\r\n", "\u0085", "\u2028", "\u2029"}) {
        for (size_t offset = 0; offset < kLength; offset++) {
            const std::string before(offset, 'a');
            const std::string after(kLength - offset, 'b');
            SCOPED_TRACE(testing::PrintToString(line_break) + " at " + std::to_string(offset));
            EXPECT_EQ(LinesOf(Source::FileContent(before + line_break + after)),
                      (Lines{before, after}));
        }
    }
    for (const char* other : {"\t", "\x0e", "\xc2", "\u00a2", "\u20ac", "\u2027", "\xe2\x80"}) {
        for (size_t offset = 0; offset < kLength; offset++) {
            const std::string text =
                std::string(offset, 'a') + other + std::string(kLength - offset, 'b');
            SCOPED_TRACE(testing::PrintToString(text));
            EXPECT_EQ(LinesOf(Source::FileContent(text)), Lines{text});
        }
    }
    // Short lines of every length, one after another, with each kind of break.
    for (const char* line_break : {"\n", "\r\n", "\u2028"}) {
        std::string text;
        Lines lines;
        for (size_t length = 0; length < 40; length++) {
            lines.push_back(std::string(length, static_cast<char>('a' + length % 26)));
            text += lines.back() + line_break;
        }
        SCOPED_TRACE(testing::PrintToString(line_break));
        EXPECT_EQ(LinesOf(Source::FileContent(text)), lines);
    }
}

TEST(SourceFileTest, CopiedContentViewsItsOwnText) {
    auto original = std::make_unique<Source::FileContent>("first\nsecond\n\nlast");
    Source::FileContent copy(*original);
    original.reset();
    ASSERT_EQ(copy.lines.size(), 4u);
    EXPECT_EQ(LinesOf(copy), (Lines{"first", "second", "", "last"}));
    for (auto line : copy.lines) {
        EXPECT_GE(line.data(), copy.data.data());
        EXPECT_LE(line.data() + line.size(), copy.data.data() + copy.data.size());
    }
}

std::string Str(const Source& source) {
    utils::StringStream out;
    out << source;
    return out.str();
}

TEST(SourceTest, StreamWithoutLines) {
    Source::File file("path/f.wgsl", "");
    EXPECT_EQ(Str(Source{}), "");
    EXPECT_EQ(Str(Source{Source::Range{{3, 4}}}), "3:4");
    EXPECT_EQ(Str(Source{Source::Range{{3, 0}}}), "3:");
    EXPECT_EQ(Str(Source{Source::Range{}, &file}), "path/f.wgsl:");
    EXPECT_EQ(Str(Source{Source::Range{{5, 2}}, &file}), "path/f.wgsl:5:2\n\n");
}

TEST(SourceTest, StreamMarksCoveredColumns) {
    Source::File file("f.wgsl", "abcdef\nxyz\n\tlmn\n");
    struct Case {
        Source::Range range;
        const char* expect;
    };
    const Case cases[] = {
        // One line: begin - 1 spaces, end - begin carets, at least one.
        {{{1, 2}, {1, 5}}, "f.wgsl:1:2\n\nabcdef\n ^^^\n"},
        {{{1, 3}, {1, 3}}, "f.wgsl:1:3\n\nabcdef\n  ^\n"},
        {{{1, 1}, {1, 7}}, "f.wgsl:1:1\n\nabcdef\n^^^^^^\n"},
        // Several lines: tabs are not expanded.
        {{{1, 3}, {3, 3}}, "f.wgsl:1:3\n\nabcdef\n  ^^^^\nxyz\n^^^\n\tlmn\n^^\n"},
        // Lines past the end of the file are passed over.
        {{{2, 1}, {9, 2}}, "f.wgsl:2:1\n\nxyz\n^^^\n\tlmn\n^^^^\n"},
        // Unsettled ranges are clamped to the line.
        {{{1, 0}, {1, 3}}, "f.wgsl:1:\n\nabcdef\n^^^\n"},
        {{{1, 20}, {1, 22}}, "f.wgsl:1:20\n\nabcdef\n      ^^\n"},
        {{{1, 20}, {2, 2}}, "f.wgsl:1:20\n\nabcdef\n      \nxyz\n^\n"},
        {{{1, 0}, {2, 0}}, "f.wgsl:1:\n\nabcdef\n^^^^^^\nxyz\n\n"},
        {{{1, 5}, {1, 2}}, "f.wgsl:1:5\n\nabcdef\n    ^\n"},
        // The largest column a location holds.
        {{{1, UINT32_MAX}, {1, UINT32_MAX}}, "f.wgsl:1:4294967295\n\nabcdef\n      ^\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(Str(Source{c.range, &file}), c.expect);
    }
}

TEST(SourceTest, BeginEndAndComparison) {
    Source::File file("f", "x");
    Source src{Source::Range{{1, 2}, {3, 4}}, &file};
    EXPECT_EQ(src.Begin(), (Source{Source::Range{{1, 2}, {1, 2}}, &file}));
    EXPECT_EQ(src.End(), (Source{Source::Range{{3, 4}, {3, 4}}, &file}));
    EXPECT_NE(src, Source{src.range});
    EXPECT_TRUE((Source::Location{1, 9} < Source::Location{2, 1}));
    EXPECT_FALSE((Source::Location{2, 1} < Source::Location{2, 1}));
}

TEST(SourceTest, SaturatedLocation) {
    struct Case {
        size_t line;
        size_t column;
        Source::Location expect;
    };
    constexpr size_t kMax = UINT32_MAX;
    const Case cases[] = {
        {0, 0, {0, 0}},
        {7, 12, {7, 12}},
        {kMax - 1, kMax - 1, {UINT32_MAX - 1, UINT32_MAX - 1}},
        {kMax, kMax, {UINT32_MAX, UINT32_MAX}},
        // Past the range of a location: the largest value, never a wrapped one.
        {kMax + 1, 3, {UINT32_MAX, 3}},
        {3, kMax + 2, {3, UINT32_MAX}},
        {SIZE_MAX, SIZE_MAX, {UINT32_MAX, UINT32_MAX}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.column));
        const Source::Location loc = Source::Location::Saturated(c.line, c.column);
        EXPECT_EQ(loc.line, c.expect.line);
        EXPECT_EQ(loc.column, c.expect.column);
    }
}

}  // namespace
}  // namespace vesk
