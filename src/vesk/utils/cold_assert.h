// Copyright 2026 The vesk Authors
//
// VESK_ASSERT_COLD: VESK_ASSERT (vesk/utils/ice.h) for code that runs for every node, type or
// value made. The condition is tested inline; a failure is reported out of line, by a cold
// function, with the same message, file and line as VESK_ASSERT gives. A function that holds
// such checks needs no room on its stack for a report and, where it calls nothing else, no
// saved registers.

#ifndef SRC_VESK_UTILS_COLD_ASSERT_H_
#define SRC_VESK_UTILS_COLD_ASSERT_H_

#include <cstddef>

#include "vesk/diag/diagnostic.h"

namespace vesk::utils::detail {

/// Reports a failed assertion: an internal compiler error of `system` at `file`:`line` with
/// `text` as its message, in a list of its own, as VESK_ASSERT does.
[[gnu::cold, gnu::noinline]] void ReportFailedAssertion(diag::System system,
                                                        const char* text,
                                                        const char* file,
                                                        size_t line);

}  // namespace vesk::utils::detail

/// VESK_ASSERT with the report out of line (see the file comment).
#define VESK_ASSERT_COLD(system, ...)                                                       \
    do {                                                                                    \
        if (__builtin_expect(!(__VA_ARGS__), 0)) {                                          \
            ::vesk::utils::detail::ReportFailedAssertion(                                   \
                ::vesk::diag::System::system, "VESK_ASSERT(" #system ", " #__VA_ARGS__ ")", \
                __FILE__, __LINE__);                                                        \
        }                                                                                   \
    } while (false)

#endif  // SRC_VESK_UTILS_COLD_ASSERT_H_
