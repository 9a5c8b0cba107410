// Copyright 2026 The vesk Authors

#include "vesk/diag/diagnostic.h"

#include <ostream>

#include "vesk/diag/formatter.h"

namespace vesk::diag {

// Builds diagnostics and collects them in an ordered list that counts errors as they arrive. The
// AddNote, AddWarning, AddError and AddIce helpers fill a record through Make and pass it to
// Add(const Diagnostic&), the one place that raises the count. Text output goes through Str, which
// hands the list to Formatter.
const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::kNote:
            return "note";
        case Severity::kWarning:
            return "warning";
        case Severity::kError:
            return "error";
        case Severity::kInternalCompilerError:
            return "internal compiler error";
        case Severity::kFatal:
            return "fatal";
    }
    // Reached for values outside the enumerators, such as static_cast<Severity>(9).
    return "";
}

Diagnostic::Diagnostic() = default;
Diagnostic::Diagnostic(const Diagnostic&) = default;
Diagnostic::Diagnostic(Diagnostic&&) = default;
Diagnostic::~Diagnostic() = default;
Diagnostic& Diagnostic::operator=(const Diagnostic&) = default;
Diagnostic& Diagnostic::operator=(Diagnostic&&) = default;

List::List() = default;

// Goes through Add for each element, because copying the vector alone would leave error_count_ at
// 0.
List::List(std::initializer_list<Diagnostic> list) {
    for (const auto& diag : list) {
        Add(diag);
    }
}

List::List(const std::vector<Diagnostic>& list) {
    for (const auto& diag : list) {
        Add(diag);
    }
}

List::List(const List&) = default;

List::List(List&& other) : entries_(std::move(other.entries_)), error_count_(other.error_count_) {
    other.entries_.clear();
}

List::~List() = default;

List& List::operator=(const List&) = default;

List& List::operator=(List&& other) {
    // Without this check a self-move would reach the clear() below and lose the entries.
    if (this != &other) {
        entries_ = std::move(other.entries_);
        // Move assignment of a vector leaves the source valid but unspecified, so clear() is what
        // makes it empty.
        other.entries_.clear();
        error_count_ = other.error_count_;
    }
    return *this;
}

void List::Add(const Diagnostic& diag) {
    if (IsError(diag.severity)) {
        error_count_++;
    }
    entries_.push_back(diag);
}

void List::Add(const List& list) {
    // Appending while iterating over the same vector would invalidate the iterators once it
    // reallocates, so a self-append walks a copy. A list of 3 entries with 2 errors becomes 6 with
    // 4.
    if (&list == this) {
        List copy(list);
        Add(copy);
        return;
    }
    for (const auto& diag : list) {
        Add(diag);
    }
}

namespace {

Diagnostic Make(Severity severity, System system, std::string_view message, const Source& source) {
    Diagnostic diag;
    diag.severity = severity;
    diag.system = system;
    diag.source = source;
    // The text is copied, so the view only has to stay valid during the call.
    diag.message = std::string(message);
    return diag;
}

}  // namespace

void List::AddNote(System system, std::string_view message, const Source& source) {
    Add(Make(Severity::kNote, system, message, source));
}

void List::AddWarning(System system, std::string_view message, const Source& source) {
    Add(Make(Severity::kWarning, system, message, source));
}

void List::AddError(System system, std::string_view message, const Source& source) {
    Add(Make(Severity::kError, system, message, source));
}

void List::AddError(System system, std::string_view message) {
    Add(Make(Severity::kError, system, message, Source{}));
}

void List::AddIce(System system,
                  std::string_view message,
                  const Source& source,
                  std::shared_ptr<Source::File> file) {
    auto diag = Make(Severity::kInternalCompilerError, system, message, source);
    diag.owned_file = std::move(file);
    Add(diag);
}

std::string List::Str() const {
    Formatter::Style style;
    // Only the break added after the last diagnostic is turned off; text that ends in quoted
    // source still ends with the break of its marker line.
    style.print_newline_at_end = false;
    return Formatter{style}.FormatToString(*this);
}

std::ostream& operator<<(std::ostream& out, const List& list) {
    return out << list.Str();
}

}  // namespace vesk::diag
