// Copyright 2026 The vesk Authors
//
// The guard for tests that raise internal errors on purpose.

#ifndef SRC_VESK_UTILS_ICE_TEST_SUPPORT_H_
#define SRC_VESK_UTILS_ICE_TEST_SUPPORT_H_

#include <string>
#include <vector>

namespace vesk::test {

/// For a test that raises internal errors on purpose: while it lives, the newest message of
/// every report is recorded instead of failing the test. The test binary's own reporter comes
/// back for the next test.
class ExpectedIces {
  public:
    ExpectedIces();
    ~ExpectedIces();
    ExpectedIces(const ExpectedIces&) = delete;
    ExpectedIces& operator=(const ExpectedIces&) = delete;

    /// @returns the messages recorded so far, and forgets them
    std::vector<std::string> Take();
};

}  // namespace vesk::test

#endif  // SRC_VESK_UTILS_ICE_TEST_SUPPORT_H_
