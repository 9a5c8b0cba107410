// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_DIAG_DIAGNOSTIC_H_
#define SRC_VESK_DIAG_DIAGNOSTIC_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk/source.h"

namespace vesk::diag {

/// The severity of a diagnostic.
enum class Severity : int32_t {
    kNote = 0,
    kWarning = 1,
    kError = 2,
    kInternalCompilerError = 3,
    kFatal = 4,
};

/// @returns true if `severity` counts as an error (error, internal compiler error, fatal)
inline bool IsError(Severity severity) {
    return severity >= Severity::kError;
}

/// @returns the name of `severity`, e.g. "error"; "" for an unknown value
const char* SeverityName(Severity severity);

/// The code of the subsystem that raised a diagnostic. These names are also the system words
/// of the assertion macros, e.g. VESK_ASSERT(Resolver, ...).
enum class System : int32_t {
    AST = 0,
    Clone = 1,
    Constant = 2,
    Inspector = 3,
    IR = 4,
    Program = 5,
    ProgramBuilder = 6,
    Reader = 7,
    Resolver = 8,
    Semantic = 9,
    Symbol = 10,
    // 11 is not used.
    Transform = 12,
    Type = 13,
    Utils = 14,
    Writer = 15,
};

/// One diagnostic.
class Diagnostic {
  public:
    /// Constructor: an error with no source, no message and no system.
    Diagnostic();
    /// Copy constructor: shares `owned_file`.
    Diagnostic(const Diagnostic&);
    /// Move constructor
    Diagnostic(Diagnostic&&);
    /// Destructor
    ~Diagnostic();
    /// Copy assignment
    Diagnostic& operator=(const Diagnostic&);
    /// Move assignment
    Diagnostic& operator=(Diagnostic&&);

    /// The severity
    Severity severity = Severity::kError;
    /// The source of the diagnostic
    Source source;
    /// The message
    std::string message;
    /// The subsystem that raised the diagnostic
    System system = System::AST;
    /// An optional code printed after the severity; nullptr for none
    const char* code = nullptr;
    /// The file that `source` points into when the diagnostic alone keeps it alive (internal
    /// errors)
    std::shared_ptr<Source::File> owned_file;
};

/// An ordered list of diagnostics with its error count.
class List {
  public:
    /// The iterator type
    using iterator = std::vector<Diagnostic>::const_iterator;

    /// Constructor
    List();
    /// Constructor
    /// @param list the diagnostics to copy, in order
    List(std::initializer_list<Diagnostic> list);
    /// Constructor
    /// @param list the diagnostics to copy, in order
    explicit List(const std::vector<Diagnostic>& list);
    /// Copy constructor
    List(const List&);
    /// Move constructor: `other` is left empty; the error count is copied.
    List(List&& other);
    /// Destructor
    ~List();

    /// Copy assignment
    List& operator=(const List&);
    /// Move assignment
    List& operator=(List&&);

    /// Appends a copy of `diag`.
    /// @param diag the diagnostic
    void Add(const Diagnostic& diag);

    /// Appends copies of all the diagnostics of `list`, in order.
    /// @param list the list
    void Add(const List& list);

    /// Appends a note.
    /// @param system the subsystem raising the note
    /// @param message the message
    /// @param source the source
    void AddNote(System system, std::string_view message, const Source& source);

    /// Appends a warning.
    /// @param system the subsystem raising the warning
    /// @param message the message
    /// @param source the source
    void AddWarning(System system, std::string_view message, const Source& source);

    /// Appends an error.
    /// @param system the subsystem raising the error
    /// @param message the message
    /// @param source the source
    void AddError(System system, std::string_view message, const Source& source);

    /// Appends an error without a source.
    /// @param system the subsystem raising the error
    /// @param message the message
    void AddError(System system, std::string_view message);

    /// Appends an internal compiler error.
    /// @param system the subsystem raising the error
    /// @param message the message
    /// @param source the source, pointing into `file`
    /// @param file the file kept alive by the diagnostic and its copies
    void AddIce(System system,
                std::string_view message,
                const Source& source,
                std::shared_ptr<Source::File> file);

    /// @returns true if the list holds a diagnostic of severity error or worse
    bool ContainsErrors() const { return error_count_ > 0; }
    /// @returns the number of diagnostics of severity error or worse
    size_t ErrorCount() const { return error_count_; }
    /// @returns the number of diagnostics
    size_t Count() const { return entries_.size(); }
    /// @returns true if the list is empty
    bool IsEmpty() const { return entries_.empty(); }
    /// @returns the first diagnostic
    iterator begin() const { return entries_.begin(); }
    /// @returns one past the last diagnostic
    iterator end() const { return entries_.end(); }
    /// @returns the diagnostic at `index`
    const Diagnostic& operator[](size_t index) const { return entries_[index]; }

    /// @returns the whole list formatted as text: file, severity and source lines, no line
    /// break after the last diagnostic
    std::string Str() const;

  private:
    std::vector<Diagnostic> entries_;
    size_t error_count_ = 0;
};

/// Writes the text of List::Str() to `out`.
/// @param out the stream
/// @param list the list
/// @returns `out`
std::ostream& operator<<(std::ostream& out, const List& list);

}  // namespace vesk::diag

#endif  // SRC_VESK_DIAG_DIAGNOSTIC_H_
