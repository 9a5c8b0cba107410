// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_DIAG_PRINTER_H_
#define SRC_VESK_DIAG_PRINTER_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "vesk/utils/string_stream.h"

namespace vesk::diag {

/// A text colour.
enum class Color : int32_t {
    kDefault = 0,
    kBlack = 1,
    kRed = 2,
    kGreen = 3,
    kYellow = 4,
    kBlue = 5,
    kMagenta = 6,
    kCyan = 7,
    kWhite = 8,
};

/// The style of a run of text.
struct Style {
    /// The colour
    Color color = Color::kDefault;
    /// Bold text
    bool bold = false;

    /// @returns true if both styles are equal
    bool operator==(const Style& rhs) const { return color == rhs.color && bold == rhs.bold; }
    /// @returns true if the styles differ
    bool operator!=(const Style& rhs) const { return !(*this == rhs); }
};

/// Where the diagnostic formatter sends its styled runs of text.
class Printer {
  public:
    /// Makes a console printer writing to `file`. Colours are used only when `use_colors` is
    /// set, `file` is stdout or stderr, and that stream is a terminal. A printer for a null
    /// `file` writes nothing.
    /// @param file the C stream to write to (not owned)
    /// @param use_colors whether colours are wanted
    /// @returns the new printer
    static std::unique_ptr<Printer> Create(FILE* file, bool use_colors);

    /// Destructor
    virtual ~Printer();

    /// Writes one run of text.
    /// @param text the text
    /// @param style the style of the text
    virtual void Write(const std::string& text, const Style& style) = 0;
};

/// A printer that collects the text and ignores the styles.
class StringPrinter : public Printer {
  public:
    /// Constructor
    StringPrinter();
    /// Destructor
    ~StringPrinter() override;

    /// @returns the text written so far
    std::string Str() const;

    /// Appends `text`; the style is ignored.
    /// @param text the text
    /// @param style ignored
    void Write(const std::string& text, const Style& style) override;

  private:
    utils::StringStream stream_;
};

/// @returns the ANSI escape sequence that the console printer writes before a run in `style`
/// when colours are on: "" for the default colour (bold is ignored there), otherwise an SGR
/// sequence such as "\x1b[1;31m" for bold red.
std::string ConsoleEscapeForStyle(const Style& style);

}  // namespace vesk::diag

#endif  // SRC_VESK_DIAG_PRINTER_H_
