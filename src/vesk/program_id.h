#ifndef SRC_VESK_PROGRAM_ID_H_
#define SRC_VESK_PROGRAM_ID_H_

#include <cstddef>
#include <cstdint>

#include "vesk/diag/diagnostic.h"

namespace vesk {

/// The identity of one program (builder). Every node and symbol carries the id of the program that
/// made it, so that objects of different programs can never be mixed silently. 0 is the invalid
/// id; a default-constructed id is invalid.
class ProgramID {
  public:
    /// The invalid id.
    constexpr ProgramID() = default;

    /// Wraps a raw id value.
    constexpr explicit ProgramID(uint32_t value) : value_(value) {}

    /// @returns the next id of the process-wide counter. The first id handed out is 1.
    static ProgramID New();

    /// @returns true unless this is the invalid id (0).
    constexpr bool IsValid() const { return value_ != 0; }

    /// @returns the raw value of the id.
    constexpr uint32_t Value() const { return value_; }

    constexpr bool operator==(const ProgramID& other) const { return value_ == other.value_; }
    constexpr bool operator!=(const ProgramID& other) const { return value_ != other.value_; }

  private:
    uint32_t value_ = 0;
};

/// @returns the id itself.
inline ProgramID ProgramIDFor(ProgramID id) {
    return id;
}

/// @returns the invalid id for a null pointer.
inline ProgramID ProgramIDFor(std::nullptr_t) {
    return ProgramID();
}

/// The out-of-line part of AssertProgramIDsEqual(), for ids that differ: reports unless
/// `allow_invalid` is set and either id is invalid.
void ReportProgramIDsDiffer(ProgramID a,
                            ProgramID b,
                            bool allow_invalid,
                            diag::System system,
                            const char* message,
                            const char* file,
                            size_t line);

/// The check behind VESK_ASSERT_PROGRAM_IDS_EQUAL and VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID.
/// Returns at once when `a` equals `b`, or when `allow_invalid` is set and either id is invalid.
/// Otherwise raises an internal compiler error for `system` at `file`:`line` with `message` as its
/// text, and returns once the installed reporter (if any) returns.
/// Inline for the common cases of equal ids and, where allowed, an invalid id (a null node):
/// every cloned node and most of their children are checked.
inline void AssertProgramIDsEqual(ProgramID a,
                                  ProgramID b,
                                  bool allow_invalid,
                                  diag::System system,
                                  const char* message,
                                  const char* file,
                                  size_t line) {
    if (a != b && !(allow_invalid && (!a.IsValid() || !b.IsValid()))) {
        ReportProgramIDsDiffer(a, b, allow_invalid, system, message, file, line);
    }
}

}  // namespace vesk

/// Raises an internal compiler error unless the program ids of `a` and `b` are equal. The ids are
/// taken with ProgramIDFor(), which has overloads for ids, symbols, nodes, programs and builders.
#define VESK_ASSERT_PROGRAM_IDS_EQUAL(system, a, b)                            \
    ::vesk::AssertProgramIDsEqual(                                             \
        ProgramIDFor(a), ProgramIDFor(b), false, ::vesk::diag::System::system, \
        "VESK_ASSERT_PROGRAM_IDS_EQUAL(" #system "," #a ", " #b ")", __FILE__, __LINE__)

/// Like VESK_ASSERT_PROGRAM_IDS_EQUAL, but passes when either id is invalid (a null node, the
/// invalid symbol, an object that belongs to no program).
#define VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(system, a, b)                  \
    ::vesk::AssertProgramIDsEqual(                                            \
        ProgramIDFor(a), ProgramIDFor(b), true, ::vesk::diag::System::system, \
        "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(" #system ", " #a ", " #b ")", __FILE__, __LINE__)

#endif  // SRC_VESK_PROGRAM_ID_H_
