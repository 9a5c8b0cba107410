// Copyright 2026 The vesk Authors

#include "vesk/diag/printer.h"

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "gtest/gtest.h"

namespace vesk::diag {
namespace {

TEST(StringPrinterTest, ConcatenatesRunsAndIgnoresStyles) {
    StringPrinter printer;
    EXPECT_EQ(printer.Str(), "");
    printer.Write("a", {Color::kRed, true});
    printer.Write("bc", {});
    // An empty run must leave the collected text unchanged.
    printer.Write("", {Color::kCyan, false});
    printer.Write("d\n", {Color::kMagenta, false});
    EXPECT_EQ(printer.Str(), "abcd\n");
}

std::string ReadAll(FILE* file) {
    // The flush pushes buffered output into the file before the position moves back to the start
    // for reading.
    std::fflush(file);
    std::rewind(file);
    std::string out;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof(buf), file)) > 0) {
        // Appending by count keeps zero bytes inside the text.
        out.append(buf, n);
    }
    return out;
}

TEST(ConsolePrinterTest, OtherStreamsGetBareText) {
    // A temporary file is neither stdout nor stderr, so both settings must give the same bytes.
    for (bool use_colors : {true, false}) {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        auto printer = Printer::Create(file, use_colors);
        printer->Write("error", {Color::kRed, true});
        printer->Write(": msg\n", {Color::kDefault, true});
        printer->Write(std::string("a\0b", 3), {Color::kCyan, false});
        // The length is explicit because a plain literal would stop at the zero byte: 11 bytes for
        // "error: msg\n" and 3 for "a\0b" make 14.
        EXPECT_EQ(ReadAll(file), std::string("error: msg\na\0b", 14));
        std::fclose(file);
    }
}

/// Points stdout at `fd` for the lifetime of the object.
class StdoutRedirect {
  public:
    explicit StdoutRedirect(int fd) : saved_(dup(STDOUT_FILENO)) {
        // Text buffered earlier has to reach the old target before the descriptor is switched.
        std::fflush(stdout);
        dup2(fd, STDOUT_FILENO);
    }
    ~StdoutRedirect() {
        // Flushing comes before the switch back, or text still buffered would land on the restored
        // stdout.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

  private:
    const int saved_;
};

/// Writes a bold red run and a default bold run to stdout with colours asked for, while stdout
/// is redirected to `write_fd`; returns what arrives at `read_fd`.
std::string PrintToStdoutVia(int write_fd, int read_fd) {
    {
        // The redirection must precede Create(), which checks for a terminal only once. The end of
        // this block flushes the last run, which Write() itself leaves in the buffer.
        StdoutRedirect redirect(write_fd);
        auto printer = Printer::Create(stdout, true);
        printer->Write("error", {Color::kRed, true});
        printer->Write(": msg\n", {Color::kDefault, true});
    }
    // Read until nothing more arrives for a while (a terminal may pass the bytes on late).
    std::string out;
    pollfd pfd{read_fd, POLLIN, 0};
    // The writing end stays open, so no end of file arrives and a bare read() would block. 200 ms
    // of silence ends the loop.
    while (poll(&pfd, 1, 200) > 0 && (pfd.revents & POLLIN) != 0) {
        char buf[256];
        const ssize_t n = read(read_fd, buf, sizeof(buf));
        if (n <= 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

TEST(ConsolePrinterTest, RedirectedStdoutGetsNoEscapes) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_EQ(PrintToStdoutVia(fds[1], fds[0]), "error: msg\n");
    close(fds[0]);
    close(fds[1]);
}

TEST(ConsolePrinterTest, TerminalStdoutGetsColours) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    termios raw{};
    tcgetattr(slave, &raw);
    // Raw mode turns off output processing, which could otherwise turn "\n" into "\r\n" and break
    // the comparison.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    EXPECT_EQ(PrintToStdoutVia(slave, master), "\x1b[1;31merror\x1b[0m: msg\n");
    close(master);
    close(slave);
}

TEST(ConsolePrinterTest, NullStreamWritesNothing) {
    auto printer = Printer::Create(nullptr, true);
    ASSERT_NE(printer, nullptr);
    printer->Write("text", {Color::kRed, true});  // must not crash
}

TEST(ConsolePrinterTest, StyleToEscape) {
    struct Case {
        Style style;
        const char* expect;
    };
    const Case cases[] = {
        {{Color::kDefault, false}, ""},
        {{Color::kDefault, true}, ""},  // bold is ignored for the default colour
        {{Color::kBlack, true}, "\x1b[30m"},
        {{Color::kRed, false}, "\x1b[31m"},
        {{Color::kRed, true}, "\x1b[1;31m"},
        {{Color::kGreen, true}, "\x1b[1;32m"},
        {{Color::kYellow, false}, "\x1b[33m"},
        {{Color::kBlue, false}, "\x1b[34m"},
        {{Color::kMagenta, true}, "\x1b[1;35m"},
        {{Color::kCyan, false}, "\x1b[36m"},
        {{Color::kWhite, true}, "\x1b[1;37m"},
        {{static_cast<Color>(42), true}, "\x1b[30m"},
    };
    for (const auto& c : cases) {
        // Names the colour's number in a failure message, since the cases share one check.
        SCOPED_TRACE(static_cast<int>(c.style.color));
        EXPECT_EQ(ConsoleEscapeForStyle(c.style), c.expect);
    }
}

}  // namespace
}  // namespace vesk::diag
