// Copyright 2026 The vesk Authors
//
// The helper of the validator's tests: reads WGSL text into a program and returns whether the
// program is valid together with its diagnostics, each as (severity, "line:column", message).
#ifndef SRC_VESK_RESOLVER_VALIDATOR_TEST_HELPER_H_
#define SRC_VESK_RESOLVER_VALIDATOR_TEST_HELPER_H_

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"

namespace vesk::resolver::test {

/// One diagnostic, reduced to what the tests compare.
struct Diag {
    /// "error", "warning", "note", ...
    std::string severity;
    /// "line:column" of the start of the diagnostic's source
    std::string position;
    /// The message
    std::string message;

    /// @returns true when all fields are equal
    bool operator==(const Diag& other) const {
        return severity == other.severity && position == other.position && message == other.message;
    }
};

/// Prints a Diag for test failure messages.
inline std::ostream& operator<<(std::ostream& out, const Diag& d) {
    return out << "{" << d.severity << ", " << d.position << ", \"" << d.message << "\"}";
}

/// The outcome of reading a program.
struct Validated {
    /// True when the program is valid
    bool valid = false;
    /// Every diagnostic, in order
    std::vector<Diag> diagnostics;
    /// The full source range of each diagnostic, in the same order
    std::vector<Source::Range> ranges;

    /// @returns the diagnostics that are errors (internal errors included)
    std::vector<Diag> Errors() const {
        std::vector<Diag> out;
        for (const Diag& d : diagnostics) {
            if (d.severity != "warning" && d.severity != "note") {
                out.push_back(d);
            }
        }
        return out;
    }
};

/// Converts a diagnostics list.
inline void Collect(const diag::List& list, Validated& out) {
    for (const diag::Diagnostic& d : list) {
        out.diagnostics.push_back(Diag{diag::SeverityName(d.severity),
                                       std::to_string(d.source.range.begin.line) + ":" +
                                           std::to_string(d.source.range.begin.column),
                                       d.message});
        out.ranges.push_back(d.source.range);
    }
}

/// Reads and resolves `wgsl`.
/// @returns the validity and the diagnostics of the program
inline Validated Validate(const std::string& wgsl) {
    Source::File file("test.wgsl", wgsl);
    Program program = reader::wgsl::Parse(&file);
    Validated out;
    out.valid = program.IsValid();
    Collect(program.Diagnostics(), out);
    return out;
}

/// One program of a table test and what reading it gives.
struct Case {
    /// The name of the test
    const char* name;
    /// The WGSL text
    std::string wgsl;
    /// The expected validity
    bool valid;
    /// The expected diagnostics, in order
    std::vector<Diag> diagnostics;
};

/// Prints a Case by its name in test failure messages.
inline void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

/// @returns the name of a table test's case
inline std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

/// Shorthands for expected diagnostics
inline Diag Error(std::string position, std::string message) {
    return Diag{"error", std::move(position), std::move(message)};
}
/// @copydoc Error
inline Diag Warning(std::string position, std::string message) {
    return Diag{"warning", std::move(position), std::move(message)};
}
/// @copydoc Error
inline Diag Note(std::string position, std::string message) {
    return Diag{"note", std::move(position), std::move(message)};
}

}  // namespace vesk::resolver::test

#endif  // SRC_VESK_RESOLVER_VALIDATOR_TEST_HELPER_H_
