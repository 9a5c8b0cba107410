// Copyright 2026 The vesk Authors
//
// Internal compiler errors. A broken internal invariant is reported, never thrown:
//
//     VESK_ASSERT(Resolver, node != nullptr);                  // reports when false
//     VESK_INTERNAL_ERROR(Writer, builder.Diagnostics()) << "unhandled: " << name;
//     VESK_UNREACHABLE(AST, diagnostics) << "Unhandled TypeDecl";
//     VESK_UNIMPLEMENTED(IR, diagnostics) << "switch";
//
// The first argument is a diag::System name. The report appends an internal-compiler-error
// diagnostic to a diagnostics list (VESK_ASSERT: a fresh local list; the others: the list
// named at the site) and calls the reporter installed with SetIceReporter, if any. Control
// then goes on at the site: code after VESK_UNREACHABLE & co. must still return something
// sensible.
//
// The library's entry points (the readers, the writers, the transform manager, the IR builder,
// the inspector's queries) open an IceScope for the length of the call. Every internal error
// reported on the thread while it is open is collected by it, whether or not a reporter is
// installed, and the entry point then fails with those diagnostics in its result: a call during
// which an invariant broke never reports success.

#ifndef SRC_VESK_UTILS_ICE_H_
#define SRC_VESK_UTILS_ICE_H_

#include <cstddef>
#include <string>

#include "vesk/diag/diagnostic.h"
#include "vesk/utils/string_stream.h"

namespace vesk {

/// The function called with the diagnostics list after each internal-error report.
using IceReporter = void (*)(const diag::List&);

/// Installs the process-wide internal-error reporter, replacing any earlier one. It may be
/// called at any time, also while other threads report: the hook is an atomic pointer, and each
/// report calls the reporter installed when it reports (or none), never a mix. A reporter that
/// was just replaced may still be running on another thread, so it must stay callable (it is a
/// plain function) and be safe to call from any thread that reports.
/// @param reporter the reporter, or nullptr to remove it
void SetIceReporter(IceReporter reporter);

/// @returns the installed internal-error reporter, or nullptr
IceReporter GetIceReporter();

/// Makes the next IceScope opened on this thread report an internal error as it opens, with the
/// message "injected internal error". For the tests of the entry points' handling of internal
/// errors, which have no input that breaks an invariant.
void InjectIceIntoNextScope();

/// Collects the internal-error diagnostics reported on this thread while it lives, in addition
/// to the reporting the sites do. Scopes nest: a report reaches every open scope of the thread.
/// Open it as a local of the call it guards.
class IceScope {
  public:
    IceScope();
    ~IceScope();

    /// @returns true when an internal error was reported while this scope was open
    bool Raised() const { return !ices_.IsEmpty(); }

    /// @returns the internal-error diagnostics reported while this scope was open, in order
    const diag::List& Ices() const { return ices_; }

    /// Adds to `list` each internal-error diagnostic of this scope that `list` does not already
    /// hold (same message, system and source line).
    /// @param list the diagnostics of the call's result
    /// @returns true when an internal error was reported while this scope was open
    bool AddTo(diag::List& list) const;

    /// Appends to `error` the formatted text of each internal-error diagnostic of this scope that
    /// `error` does not already hold, each on a line of its own.
    /// @param error the error text of the call's result
    /// @returns true when an internal error was reported while this scope was open
    bool AppendTo(std::string& error) const;

  private:
    IceScope(const IceScope&) = delete;
    IceScope& operator=(const IceScope&) = delete;

    friend class IceReport;

    /// The scope that was innermost when this one opened.
    IceScope* const outer_;
    diag::List ices_;
};

/// An internal-error report. Built by the assertion macros; collects a message and reports
/// when it is destroyed at the end of the statement.
class IceReport {
  public:
    /// Constructor
    /// @param file the product source file of the site
    /// @param line the line of the site
    /// @param system the subsystem named at the site
    /// @param diagnostics the list that receives the diagnostic
    IceReport(const char* file, size_t line, diag::System system, diag::List& diagnostics);

    /// Destructor: appends the internal-compiler-error diagnostic to the list and calls the
    /// reporter.
    ~IceReport();

    /// Appends `value` to the message.
    /// @param value the value
    /// @returns this report
    template <typename T>
    IceReport& operator<<(const T& value) {
        message_ << value;
        return *this;
    }

  private:
    IceReport(const IceReport&) = delete;
    IceReport& operator=(const IceReport&) = delete;

    const char* const file_;
    const size_t line_;
    const diag::System system_;
    diag::List& diagnostics_;
    utils::StringStream message_;
};

}  // namespace vesk

/// Reports an internal compiler error into `diagnostics`. Stream the message into it.
#define VESK_INTERNAL_ERROR(system, diagnostics) \
    ::vesk::IceReport(__FILE__, __LINE__, ::vesk::diag::System::system, diagnostics)

/// Reports an unreachable point into `diagnostics`. Stream the message into it.
#define VESK_UNREACHABLE(system, diagnostics) \
    VESK_INTERNAL_ERROR(system, diagnostics) << "VESK_UNREACHABLE "

/// Reports an unimplemented feature into `diagnostics`. Stream the message into it.
#define VESK_UNIMPLEMENTED(system, diagnostics) \
    VESK_INTERNAL_ERROR(system, diagnostics) << "VESK_UNIMPLEMENTED "

/// Reports an internal compiler error into a local diagnostics list when the condition is
/// false. The message is the macro call as written, e.g. "VESK_ASSERT(AST, x != nullptr)".
#define VESK_ASSERT(system, ...)                                 \
    do {                                                         \
        if (!(__VA_ARGS__)) {                                    \
            ::vesk::diag::List vesk_assert_diagnostics;          \
            VESK_INTERNAL_ERROR(system, vesk_assert_diagnostics) \
                << "VESK_ASSERT(" #system ", " #__VA_ARGS__ ")"; \
        }                                                        \
    } while (false)

#endif  // SRC_VESK_UTILS_ICE_H_
