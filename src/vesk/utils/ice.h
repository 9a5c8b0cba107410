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

#ifndef SRC_VESK_UTILS_ICE_H_
#define SRC_VESK_UTILS_ICE_H_

#include <cstddef>

#include "vesk/diag/diagnostic.h"
#include "vesk/utils/string_stream.h"

namespace vesk {

/// The function called with the diagnostics list after each internal-error report.
using IceReporter = void (*)(const diag::List&);

/// Installs the process-wide internal-error reporter, replacing any earlier one.
/// @param reporter the reporter, or nullptr to remove it
void SetIceReporter(IceReporter reporter);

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
