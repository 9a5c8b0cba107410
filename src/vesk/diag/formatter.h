// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_DIAG_FORMATTER_H_
#define SRC_VESK_DIAG_FORMATTER_H_

#include <cstddef>
#include <string>

namespace vesk::diag {

class Diagnostic;
class List;
class Printer;

/// Turns a diagnostics list into text: per diagnostic the location, severity and message,
/// then the quoted source lines with a marker line under the covered columns.
class Formatter {
  public:
    /// The formatting options.
    struct Style {
        /// Print the file path before the line and column
        bool print_file = true;
        /// Print the severity name
        bool print_severity = true;
        /// Quote the source lines with a marker line
        bool print_line = true;
        /// Add a line break after the last diagnostic
        bool print_newline_at_end = true;
        /// The number of columns of a tab
        size_t tab_width = 2;
    };

    /// Constructor: the default style.
    Formatter();
    /// Constructor
    /// @param style the style
    explicit Formatter(const Style& style);

    /// Writes the whole list to `printer`.
    /// @param list the list
    /// @param printer the printer
    void Format(const List& list, Printer* printer) const;

    /// @param list the list
    /// @returns the whole list formatted as text
    std::string FormatToString(const List& list) const;

  private:
    struct State;

    void Format(const Diagnostic& diag, State& state) const;

    Style style_;
};

}  // namespace vesk::diag

#endif  // SRC_VESK_DIAG_FORMATTER_H_
