// Copyright 2026 The vesk Authors

#include "vesk/cmd/ice_reporter.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "vesk/diag/diagnostic.h"
#include "vesk/diag/formatter.h"
#include "vesk/diag/printer.h"

namespace vesk::cmd {
namespace {

/// Where bug reports go.
constexpr std::string_view kIssueTracker = "vesk.dev/issues";

/// The width of every banner line, the asterisks of the frame included.
constexpr size_t kBannerWidth = 68;

constexpr std::string_view kBugReportTail = " with the source program that triggered the bug.";
static_assert(1 + 2 + kIssueTracker.size() + kBugReportTail.size() + 1 <= kBannerWidth,
              "the issue tracker address does not fit in the banner");

/// @returns `text` framed by an asterisk on each side, blank-padded to the banner width
std::string FramedLine(std::string_view text) {
    std::string line = "*";
    line += text;
    line.resize(kBannerWidth - 1, ' ');
    line += "*\n";
    return line;
}

std::string Banner() {
    const std::string stars = std::string(kBannerWidth, '*') + "\n";
    std::string banner = "\n";
    banner += stars;
    banner += FramedLine("  The vesk shader compiler has encountered an unexpected error.");
    banner += FramedLine("");
    banner += FramedLine("  Please help us fix this issue by submitting a bug report at");
    banner += FramedLine("  " + std::string(kIssueTracker) + std::string(kBugReportTail));
    banner += stars;
    return banner;
}

}  // namespace

void IceReporter(const diag::List& diagnostics) {
    // Nothing is released: the process ends here.
    auto printer = diag::Printer::Create(stderr, true);
    diag::Formatter formatter;
    formatter.Format(diagnostics, printer.get());
    diag::Style style;
    style.color = diag::Color::kRed;
    style.bold = true;
    printer->Write(Banner(), style);
    std::exit(1);
}

}  // namespace vesk::cmd
