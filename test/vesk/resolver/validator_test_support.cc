// Copyright 2026 The vesk Authors

#include "vesk/resolver/validator_test_support.h"

namespace vesk::resolver::test {

// Writes the form {severity, position, "message"}. The message is not escaped, so a quote inside
// it appears as it is.
std::ostream& operator<<(std::ostream& out, const Diag& d) {
    return out << "{" << d.severity << ", " << d.position << ", \"" << d.message << "\"}";
}

// Appends to both vectors in step, so that index i names the same diagnostic in each. `out` is not
// cleared first.
void Collect(const diag::List& list, Validated& out) {
    for (const diag::Diagnostic& d : list) {
        out.diagnostics.push_back(Diag{diag::SeverityName(d.severity),
                                       std::to_string(d.source.range.begin.line) + ":" +
                                           std::to_string(d.source.range.begin.column),
                                       d.message});
        out.ranges.push_back(d.source.range);
    }
}

Validated Validate(const std::string& wgsl) {
    Source::File file("test.wgsl", wgsl);
    Program program = reader::wgsl::Parse(&file);
    Validated out;
    // The diagnostics are collected whether or not the program is valid, so warnings of a valid
    // program are seen too.
    out.valid = program.IsValid();
    Collect(program.Diagnostics(), out);
    return out;
}

// GoogleTest finds this overload through the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// The severity text must equal what diag::SeverityName gives in Collect, since Diag compares it as
// a string.
Diag Error(std::string position, std::string message) {
    return Diag{"error", std::move(position), std::move(message)};
}

Diag Warning(std::string position, std::string message) {
    return Diag{"warning", std::move(position), std::move(message)};
}

Diag Note(std::string position, std::string message) {
    return Diag{"note", std::move(position), std::move(message)};
}

}  // namespace vesk::resolver::test
