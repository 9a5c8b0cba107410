// Copyright 2026 The vesk Authors

#include "vesk/diag/formatter.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "vesk/diag/diagnostic.h"
#include "vesk/diag/printer.h"
#include "vesk/utils/string_stream.h"

namespace vesk::diag {
namespace {

/// @returns the colour of `severity`
Color ColorFor(Severity severity) {
    // Notes take the default branch, as does a value outside the enumerators.
    switch (severity) {
        case Severity::kWarning:
            return Color::kYellow;
        case Severity::kError:
            return Color::kRed;
        case Severity::kInternalCompilerError:
        case Severity::kFatal:
            return Color::kMagenta;
        default:
            return Color::kDefault;
    }
}

/// @returns the location text: the line, and ":" and the column when the column is not 0
std::string LocationText(const Source::Location& loc) {
    utils::StringStream out;
    out << loc.line;
    if (loc.column != 0) {
        out << ":" << loc.column;
    }
    return out.str();
}

}  // namespace

/// The output state of one Format() call: the text written since the last flush, in the
/// current style.
struct Formatter::State {
    explicit State(Printer* p) : printer(p) {}

    /// Sets the style; a change first flushes the text written in the old style.
    void SetStyle(const diag::Style& new_style) {
        // Text in an unchanged style keeps gathering in the buffer and reaches the printer as one
        // Write. The flush has to precede the assignment, or the old text would be sent in the new
        // style.
        if (style != new_style) {
            Flush();
            style = new_style;
        }
    }

    /// Sends the buffered text to the printer in the current style.
    void Flush() {
        std::string text = buffer.str();
        // The printer gets no empty writes, even when the style changes several times in a row.
        if (!text.empty()) {
            printer->Write(text, style);
            // Emptying the buffer keeps the next flush from sending the same text again.
            buffer.str("");
        }
    }

    void Newline() { buffer << "\n"; }

    /// Appends `n` copies of `c`.
    void Repeat(char c, size_t n) { buffer << std::string(n, c); }

    template <typename T>
    State& operator<<(const T& value) {
        buffer << value;
        return *this;
    }

    Printer* const printer;
    diag::Style style;
    utils::StringStream buffer;
};

Formatter::Formatter() = default;

Formatter::Formatter(const Style& style) : style_(style) {}

void Formatter::Format(const List& list, Printer* printer) const {
    State state{printer};
    bool first = true;
    for (const auto& diag : list) {
        // Returns to the plain style before the separator, which otherwise would take the style
        // the previous diagnostic ended in.
        state.SetStyle({});
        if (!first) {
            state.Newline();
        }
        Format(diag, state);
        first = false;
    }
    if (style_.print_newline_at_end) {
        // Uses the style left by the last diagnostic: plain after quoted source, bold when only
        // the header was written. An empty list still gets this break.
        state.Newline();
    }
    // Text is sent only on a style change or a flush, so without this call the tail of the output
    // would be lost.
    state.Flush();
}

void Formatter::Format(const Diagnostic& diag, State& state) const {
    const auto& src = diag.source;
    const auto& rng = src.range;

    state.SetStyle({Color::kDefault, true});

    struct Chunk {
        std::string text;
        diag::Style style;
    };
    // The parts are gathered first because each is optional: spaces go only between parts, and the
    // colon appears only if there is at least one. At most three are added: location, severity and
    // code.
    std::vector<Chunk> prefix;
    prefix.reserve(3);

    if (style_.print_file && src.file != nullptr) {
        if (rng.begin.line > 0) {
            prefix.push_back({src.file->path + ":" + LocationText(rng.begin), {}});
        } else {
            prefix.push_back({src.file->path, {}});
        }
    } else if (rng.begin.line > 0) {
        prefix.push_back({LocationText(rng.begin), {}});
    }

    const Color color = ColorFor(diag.severity);
    if (style_.print_severity) {
        prefix.push_back({SeverityName(diag.severity), {color, true}});
    }
    if (diag.code != nullptr && diag.code[0] != '\0') {
        prefix.push_back({diag.code, {color, false}});
    }

    for (size_t i = 0; i < prefix.size(); i++) {
        if (i > 0) {
            // Written before the style changes, so the space belongs to the part on its left.
            state << " ";
        }
        state.SetStyle(prefix[i].style);
        state << prefix[i].text;
    }

    state.SetStyle({Color::kDefault, true});
    if (!prefix.empty()) {
        state << ": ";
    }
    state << diag.message;

    if (!style_.print_line || src.file == nullptr || rng.begin.line == 0) {
        return;
    }

    state.Newline();
    state.SetStyle({Color::kDefault, false});

    const auto& lines = src.file->content.lines;
    const size_t tab_width = style_.tab_width;
    // Clips the range to the file: an end line of 90 in a six-line file gives 6. A begin line past
    // the result means the loop does not run.
    const size_t last_line = std::min<size_t>(rng.end.line, lines.size());
    for (size_t line_num = rng.begin.line; line_num <= last_line; line_num++) {
        const std::string_view line = lines[line_num - 1];
        const size_t len = line.size();

        bool is_ascii = true;
        for (char c : line) {
            if (c == '\t') {
                state.Repeat(' ', tab_width);
            } else {
                state << c;
            }
            // char may be signed, in which case a byte from 0x80 up would be negative and the
            // comparison would fail without the cast.
            if (static_cast<unsigned char>(c) >= 0x80) {
                is_ascii = false;
            }
        }
        state.Newline();
        // Marker widths count one column per byte, which does not hold for multi-byte characters,
        // so such a line gets no marker.
        if (!is_ascii) {
            continue;
        }

        // The display width of the bytes [from, to) of the line, clipped to the line.
        auto width = [&](size_t from, size_t to) {
            to = std::min(to, len);
            size_t w = 0;
            for (size_t i = from; i < to; i++) {
                w += line[i] == '\t' ? tab_width : 1;
            }
            return w;
        };

        // The style is not reset for the next line, so later quoted lines are also written in
        // cyan.
        state.SetStyle({Color::kCyan, false});

        const size_t begin_col = rng.begin.column;
        const size_t end_col = rng.end.column;
        // Turns columns that start at 1 into byte offsets, with column 0 treated as the start of
        // the line. The end is exclusive: columns 7 to 10 give offsets 6 and 9, thus six spaces
        // and three carets on a line without tabs.
        const size_t p = begin_col > 0 ? begin_col - 1 : 0;
        const size_t e = end_col > 0 ? end_col - 1 : 0;
        const bool is_first = line_num == rng.begin.line;
        const bool is_last = line_num == rng.end.line;
        if (is_first && is_last) {
            if (begin_col >= 2) {
                state.Repeat(' ', width(0, p));
            }
            // An empty or reversed range has width 0 and still shows one caret.
            state.Repeat('^', std::max<size_t>(width(p, e), 1));
        } else if (is_first) {
            if (begin_col >= 2) {
                state.Repeat(' ', width(0, p));
            }
            // Marks from the begin column to the end of the line. For "line one", column 6 gives
            // five spaces and three carets; column 20 gives eight spaces and no caret, as both
            // widths are clipped.
            state.Repeat('^', width(p, len));
        } else if (is_last) {
            // Marks up to, but not including, the end column: column 5 gives four carets, column 1
            // none.
            state.Repeat('^', width(0, e));
        } else {
            state.Repeat('^', width(0, len));
        }
        state.Newline();
    }

    state.SetStyle({Color::kDefault, false});
}

std::string Formatter::FormatToString(const List& list) const {
    StringPrinter printer;
    Format(list, &printer);
    return printer.Str();
}

}  // namespace vesk::diag
