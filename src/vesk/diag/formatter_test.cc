// Copyright 2026 The vesk Authors

#include "vesk/diag/formatter.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/diag/printer.h"

namespace vesk::diag {
namespace {

// Tests the formatter at two levels: the plain text it yields, and the styled runs it sends to a
// printer. RecordingPrinter stores each Write as a TextRun, so comparing runs checks where the
// style changes as well as the characters. Most cases build a diagnostic with Make and point it at
// the fixture's small file through Src; the marker test brings its own file with tabs and
// non-ASCII text.
struct TextRun {
    std::string text;
    Style style;
    bool operator==(const TextRun& rhs) const { return text == rhs.text && style == rhs.style; }
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print runs in failure
// messages, with line breaks shown as escapes.
void PrintTo(const TextRun& run, std::ostream* os) {
    *os << "{" << testing::PrintToString(run.text) << ", " << static_cast<int>(run.style.color)
        << (run.style.bold ? ", bold}" : "}");
}

class RecordingPrinter : public Printer {
  public:
    // Adds one run per call without merging, so a needless flush in the formatter would show up as
    // an extra run.
    void Write(const std::string& text, const Style& style) override {
        runs.push_back({text, style});
    }
    std::vector<TextRun> runs;
};

// With the defaults the diagnostic has neither location nor code, so its header is just severity
// and message.
Diagnostic Make(Severity severity,
                const std::string& message,
                const Source& source = {},
                const char* code = nullptr) {
    Diagnostic d;
    d.severity = severity;
    d.system = System::Resolver;
    d.message = message;
    d.source = source;
    d.code = code;
    return d;
}

class FormatterTest : public testing::Test {
  protected:
    Source::File file{"test.wgsl", "fn f() {\n  x = foo;\n}\n"};
    // The result points at the fixture's file, so it must not be used after the fixture is gone.
    Source Src(uint32_t line, uint32_t col, uint32_t end_line, uint32_t end_col) const {
        return Source{Source::Range{{line, col}, {end_line, end_col}}, &file};
    }
};

TEST_F(FormatterTest, Example) {
    List list{Make(Severity::kError, "unresolved identifier 'foo'", Src(2, 7, 2, 10))};
    EXPECT_EQ(list.Str(),
              "test.wgsl:2:7 error: unresolved identifier 'foo'\n  x = foo;\n      ^^^\n");

    // The same list is formatted again to check styles: the space after the location is plain, the
    // colon and message are bold, and only the marker line is cyan.
    RecordingPrinter printer;
    Formatter{}.Format(list, &printer);
    const Style plain{Color::kDefault, false};
    const Style bold{Color::kDefault, true};
    const std::vector<TextRun> expect{
        {"test.wgsl:2:7 ", plain},
        {"error", {Color::kRed, true}},
        {": unresolved identifier 'foo'\n", bold},
        {"  x = foo;\n", plain},
        {"      ^^^\n", {Color::kCyan, false}},
        {"\n", plain},
    };
    EXPECT_EQ(printer.runs, expect);
    // Str() turns off the final break that the default style adds, hence the difference of one
    // "\n".
    EXPECT_EQ(Formatter{}.FormatToString(list), list.Str() + "\n");
}

TEST_F(FormatterTest, SeverityNamesAndColours) {
    struct Case {
        Severity severity;
        const char* name;
        Color color;
    };
    const Case cases[] = {
        {Severity::kNote, "note", Color::kDefault},
        {Severity::kWarning, "warning", Color::kYellow},
        {Severity::kError, "error", Color::kRed},
        {Severity::kInternalCompilerError, "internal compiler error", Color::kMagenta},
        {Severity::kFatal, "fatal", Color::kMagenta},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrinter printer;
        Formatter{}.Format(List{Make(c.severity, "m", {}, "C1")}, &printer);
        // The code shares the severity's colour but is not bold. With no quoted source the final
        // break follows the message in the same bold run.
        const std::vector<TextRun> expect{
            {std::string(c.name) + " ", {c.color, true}},
            {"C1", {c.color, false}},
            {": m\n", {Color::kDefault, true}},
        };
        EXPECT_EQ(printer.runs, expect);
    }
}

TEST_F(FormatterTest, Prefixes) {
    Formatter::Style no_file;
    no_file.print_file = false;
    no_file.print_newline_at_end = false;
    // Copied from no_file, so this style prints neither path nor severity, only line and column
    // where there are any.
    Formatter::Style no_severity = no_file;
    no_severity.print_severity = false;
    Formatter::Style defaults;
    defaults.print_newline_at_end = false;
    Formatter::Style no_line = defaults;
    no_line.print_line = false;

    struct Case {
        Formatter::Style style;
        Diagnostic diag;
        const char* expect;
    };
    const Case cases[] = {
        {defaults, Make(Severity::kError, "msg"), "error: msg"},
        {no_severity, Make(Severity::kError, "msg"), "msg"},
        {no_severity, Make(Severity::kError, "msg", Source{Source::Range{{4, 0}}}), "4: msg"},
        {defaults, Make(Severity::kWarning, "msg", Source{Source::Range{{4, 2}}}),
         "4:2 warning: msg"},
        // A file with line 0: the path alone and no quoted line.
        {defaults, Make(Severity::kNote, "msg", Src(0, 0, 0, 0)), "test.wgsl note: msg"},
        {no_file, Make(Severity::kNote, "msg", Src(2, 3, 2, 4)),
         "2:3 note: msg\n  x = foo;\n  ^\n"},
        {no_line, Make(Severity::kNote, "msg", Src(2, 3, 2, 4)), "test.wgsl:2:3 note: msg"},
        {defaults, Make(Severity::kError, "", {}, ""), "error: "},
    };
    // The last case passes an empty string as its code, which is treated like a null one: no extra
    // space or text appears.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        EXPECT_EQ(Formatter{c.style}.FormatToString(List{c.diag}), c.expect);
    }
}

TEST_F(FormatterTest, ListLayout) {
    Formatter::Style at_end;
    Formatter::Style no_end;
    no_end.print_newline_at_end = false;
    EXPECT_EQ(Formatter{no_end}.FormatToString(List{}), "");
    // No diagnostic is written for an empty list, so the output is the final break alone.
    EXPECT_EQ(Formatter{at_end}.FormatToString(List{}), "\n");

    // One line break between diagnostics; after quoted lines that makes a blank line.
    List list{Make(Severity::kError, "a", Src(3, 1, 3, 2)), Make(Severity::kNote, "b"),
              Make(Severity::kNote, "c")};
    // The first diagnostic ends with the break of its marker line and the separator adds another,
    // which makes the blank line. The other two have no file, so one break separates them.
    EXPECT_EQ(list.Str(), "test.wgsl:3:1 error: a\n}\n^\n\nnote: b\nnote: c");
}

TEST_F(FormatterTest, Markers) {
    Source::File tabs{"t.wgsl",
                      "\tx = foo;\na\tb\nline one\nline two\nline three\n\xc3\xa9t\xc3\xa9\n"};
    auto src = [&](uint32_t l, uint32_t c, uint32_t el, uint32_t ec) {
        return Source{Source::Range{{l, c}, {el, ec}}, &tabs};
    };
    struct Case {
        Source source;
        size_t tab_width;
        const char* expect;
    };
    // Each expected text starts after the header line. In the third case a tab of width 3 sits
    // between two letters, so the marker is 1 + 3 + 1 = 5 carets. An end column of 99 is clipped
    // to the 8 characters of "line one", and an end column of 0 still gives one caret.
    const Case cases[] = {
        // Tabs widen the quoted line and the marker.
        {src(1, 2, 1, 3), 2, "  x = foo;\n  ^\n"},
        {src(1, 2, 1, 3), 4, "    x = foo;\n    ^\n"},
        {src(2, 1, 2, 4), 3, "a   b\n^^^^^\n"},
        {src(2, 2, 2, 3), 2, "a  b\n ^^\n"},
        // At least one caret.
        {src(3, 3, 3, 3), 2, "line one\n  ^\n"},
        {src(3, 3, 3, 0), 2, "line one\n  ^\n"},
        {src(3, 0, 3, 4), 2, "line one\n^^^\n"},
        {src(3, 1, 3, 99), 2, "line one\n^^^^^^^^\n"},
        // Several lines.
        {src(3, 6, 5, 5), 2, "line one\n     ^^^\nline two\n^^^^^^^^\nline three\n^^^^\n"},
        {src(3, 20, 4, 1), 2, "line one\n        \nline two\n\n"},
        // A non-ASCII line is quoted without a marker.
        {src(6, 1, 6, 3), 2, "\xc3\xa9t\xc3\xa9\n"},
        // Lines past the end of the file are not quoted.
        {src(6, 1, 90, 3), 2, "\xc3\xa9t\xc3\xa9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        Formatter::Style style;
        // The line and column still remain in the header, which is why it is cut off below.
        style.print_file = false;
        style.print_severity = false;
        style.print_newline_at_end = false;
        style.tab_width = c.tab_width;
        std::string out =
            Formatter{style}.FormatToString(List{Make(Severity::kError, "", c.source)});
        // The message is empty and the header has no break of its own, so the first one found is
        // where the quoted source begins.
        const auto header_end = out.find('\n');
        // Stops here if there is no break, since adding 1 to npos would wrap to 0 and compare the
        // whole text.
        ASSERT_NE(header_end, std::string::npos);
        EXPECT_EQ(out.substr(header_end + 1), c.expect);
    }
}

TEST_F(FormatterTest, LinesAfterAMarkerStayCyan) {
    RecordingPrinter printer;
    Formatter::Style style;
    style.print_newline_at_end = false;
    Formatter{style}.Format(List{Make(Severity::kWarning, "w", Src(1, 1, 2, 3))}, &printer);
    const Style plain{Color::kDefault, false};
    const Style cyan{Color::kCyan, false};
    const std::vector<TextRun> expect{
        {"test.wgsl:1:1 ", plain},
        {"warning", {Color::kYellow, true}},
        {": w\n", {Color::kDefault, true}},
        {"fn f() {\n", plain},
        {"^^^^^^^^\n  x = foo;\n^^\n", cyan},
    };
    EXPECT_EQ(printer.runs, expect);
}

TEST_F(FormatterTest, InternalErrorHasNoColumnAndNoQuotedLine) {
    auto ice_file = std::make_shared<Source::File>("vesk/resolver/resolver.cc", "");
    // Built before the pointer is moved into AddIce; the diagnostic then keeps the file alive for
    // Str().
    const Source src{Source::Range{{321, 0}}, ice_file.get()};
    List list;
    list.AddIce(System::Resolver, "msg", src, std::move(ice_file));
    EXPECT_EQ(list.Str(), "vesk/resolver/resolver.cc:321 internal compiler error: msg\n");
}

}  // namespace
}  // namespace vesk::diag
