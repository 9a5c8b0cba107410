// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_UTILS_ICE_TEST_HELPER_H_
#define SRC_VESK_UTILS_ICE_TEST_HELPER_H_

#include <string>
#include <utility>
#include <vector>

#include "vesk/utils/ice.h"

namespace vesk::test {

/// For a test that raises internal errors on purpose: while it lives, reports are recorded
/// instead of failing the test. The test binary's own reporter comes back for the next test.
class ExpectedIces {
  public:
    ExpectedIces() {
        Messages().clear();
        SetIceReporter(&Record);
    }
    ~ExpectedIces() {
        SetIceReporter(nullptr);
        Messages().clear();
    }

    /// @returns the messages recorded so far, and forgets them
    std::vector<std::string> Take() { return std::move(Messages()); }

  private:
    static std::vector<std::string>& Messages() {
        static std::vector<std::string> messages;
        return messages;
    }
    static void Record(const diag::List& list) {
        if (list.Count() > 0) {
            Messages().push_back(list[list.Count() - 1].message);
        }
    }
};

}  // namespace vesk::test

#endif  // SRC_VESK_UTILS_ICE_TEST_HELPER_H_
