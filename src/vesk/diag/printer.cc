// Copyright 2026 The vesk Authors

#include "vesk/diag/printer.h"

#include <unistd.h>

namespace vesk::diag {
namespace {

/// The escape sequence that ends a coloured run.
constexpr char kReset[] = "\x1b[0m";

/// Writes runs to a C stream, with ANSI colours when the stream is a terminal.
class PrinterConsole : public Printer {
  public:
    // The colour decision is made once, here, and kept for the printer's life. Redirecting the
    // descriptor later does not change it, so a redirection has to be in place before the printer
    // is created.
    PrinterConsole(FILE* file, bool use_colors)
        : file_(file), colors_(UseColors(file, use_colors)) {}

    void Write(const std::string& text, const Style& style) override {
        if (file_ == nullptr) {
            return;
        }
        // An empty escape stands for "no colouring" and switches off the reset below as well, so a
        // default-coloured run is written bare and without a flush.
        const std::string escape = colors_ ? ConsoleEscapeForStyle(style) : std::string();
        if (!escape.empty()) {
            std::fwrite(escape.data(), 1, escape.size(), file_);
            std::fflush(file_);
        }
        std::fwrite(text.data(), 1, text.size(), file_);
        if (!escape.empty()) {
            // The array's size counts the closing zero byte, so 5 - 1 = 4 bytes are written.
            std::fwrite(kReset, 1, sizeof(kReset) - 1, file_);
            std::fflush(file_);
        }
    }

  private:
    static bool UseColors(FILE* file, bool use_colors) {
        if (file == nullptr || !use_colors) {
            return false;
        }
        int fd = -1;
        // The stream is recognised by its pointer. A stream opened by other means gets no colours,
        // even if it leads to a terminal.
        if (file == stdout) {
            fd = STDOUT_FILENO;
        } else if (file == stderr) {
            fd = STDERR_FILENO;
        } else {
            return false;
        }
        // Redirected to a file or a pipe: no escape bytes.
        return isatty(fd) == 1;
    }

    FILE* const file_;
    const bool colors_;
};

}  // namespace

std::string ConsoleEscapeForStyle(const Style& style) {
    const char* color = nullptr;
    bool bold = style.bold;
    switch (style.color) {
        case Color::kDefault:
            return "";  // The terminal's own attributes; bold is ignored.
        case Color::kBlack:
            color = "30";
            bold = false;
            break;
        case Color::kRed:
            color = "31";
            break;
        case Color::kGreen:
            color = "32";
            break;
        case Color::kYellow:
            color = "33";
            break;
        case Color::kBlue:
            color = "34";
            break;
        case Color::kMagenta:
            color = "35";
            break;
        case Color::kCyan:
            color = "36";
            break;
        case Color::kWhite:
            color = "37";
            break;
        // An enum value can hold a number outside the list, and without this case `color` would
        // still be null when it is appended below.
        default:
            color = "30";  // Unknown colours print black, not bold.
            bold = false;
            break;
    }
    std::string out = "\x1b[";
    // Bold goes before the colour in the same sequence: bold blue gives "\x1b[" + "1;" + "34" +
    // "m". Bold black has lost its flag above and gives "\x1b[30m".
    if (bold) {
        out += "1;";
    }
    out += color;
    out += "m";
    return out;
}

std::unique_ptr<Printer> Printer::Create(FILE* file, bool use_colors) {
    return std::make_unique<PrinterConsole>(file, use_colors);
}

Printer::~Printer() = default;

StringPrinter::StringPrinter() = default;

StringPrinter::~StringPrinter() = default;

std::string StringPrinter::Str() const {
    return stream_.str();
}

void StringPrinter::Write(const std::string& text, const Style&) {
    stream_ << text;
}

}  // namespace vesk::diag
