// Copyright 2026 The vesk Authors
//
// The helper of the validator's tests: reads WGSL text into a program and returns whether the
// program is valid together with its diagnostics, each as (severity, "line:column", message).
#ifndef SRC_VESK_RESOLVER_VALIDATOR_TEST_SUPPORT_H_
#define SRC_VESK_RESOLVER_VALIDATOR_TEST_SUPPORT_H_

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
std::ostream& operator<<(std::ostream& out, const Diag& d);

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
void Collect(const diag::List& list, Validated& out);

/// Reads and resolves `wgsl`.
/// @returns the validity and the diagnostics of the program
Validated Validate(const std::string& wgsl);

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
void PrintTo(const Case& c, std::ostream* os);

/// @returns the name of a table test's case
std::string CaseName(const testing::TestParamInfo<Case>& info);

/// Shorthands for expected diagnostics
Diag Error(std::string position, std::string message);
/// @copydoc Error
Diag Warning(std::string position, std::string message);
/// @copydoc Error
Diag Note(std::string position, std::string message);

}  // namespace vesk::resolver::test

#endif  // SRC_VESK_RESOLVER_VALIDATOR_TEST_SUPPORT_H_
