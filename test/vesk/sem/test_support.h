#ifndef SRC_VESK_SEM_TEST_SUPPORT_H_
#define SRC_VESK_SEM_TEST_SUPPORT_H_

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"
#include "vesk/utils/ice.h"

namespace vesk::sem {

/// A test fixture with a program builder that records the messages of internal errors raised
/// while a test runs.
class SemTest : public testing::Test, public ProgramBuilder {
  protected:
    void SetUp() override {
        Ices().clear();
        SetIceReporter([](const diag::List& list) {
            for (auto& d : list) {
                Ices().push_back(d.message);
            }
        });
    }
    void TearDown() override { SetIceReporter(nullptr); }

    /// @returns the messages of the internal errors reported so far
    static std::vector<std::string>& Ices() {
        static std::vector<std::string> ices;
        return ices;
    }
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_TEST_SUPPORT_H_
