// Copyright 2026 The vesk Authors
//
// The internal-error reporter of the unit-test binary. Before each test starts, a listener
// installs a reporter that fails the running test with the report's message and the product
// source line that raised it, so that a broken invariant (a failed VESK_ASSERT, an unreachable
// branch) never goes unseen. A test that installs its own reporter replaces this one for as long
// as it keeps it installed; the next test starts with this one again.

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "vesk/utils/ice.h"

namespace vesk {
namespace {

/// Fails the running test with the last diagnostic of `list`, which the report has just added.
void FailTheRunningTest(const diag::List& list) {
    if (list.Count() == 0) {
        ADD_FAILURE() << "internal compiler error reported with an empty list";
        return;
    }
    const diag::Diagnostic& ice = list[list.Count() - 1];
    const char* path = ice.source.file ? ice.source.file->path.c_str() : "<unknown>";
    const int line = static_cast<int>(ice.source.range.begin.line);
    ADD_FAILURE_AT(path, line) << "internal compiler error: " << ice.message;
}

/// Installs FailTheRunningTest at the start and at the end of every test, so that it is also in
/// place between tests (suite set-up and tear-down) after a test removed its own reporter.
class IceReporterListener : public testing::EmptyTestEventListener {
  public:
    void OnTestStart(const testing::TestInfo&) override { SetIceReporter(&FailTheRunningTest); }
    void OnTestEnd(const testing::TestInfo&) override { SetIceReporter(&FailTheRunningTest); }
};

/// Registers the listener when the binary starts; the listener list owns it from then on.
const bool kListenerRegistered = [] {
    SetIceReporter(&FailTheRunningTest);
    testing::UnitTest::GetInstance()->listeners().Append(new IceReporterListener);
    return true;
}();

TEST(IceTestListenerTest, FailedAssertFailsTheTest) {
    ASSERT_TRUE(kListenerRegistered);
    EXPECT_NONFATAL_FAILURE(VESK_ASSERT(Utils, 1 + 1 == 3),
                            "internal compiler error: VESK_ASSERT(Utils, 1 + 1 == 3)");
    EXPECT_NONFATAL_FAILURE(
        {
            diag::List list;
            VESK_INTERNAL_ERROR(Writer, list) << "lost node " << 7;
        },
        "internal compiler error: lost node 7");
}

TEST(IceTestListenerTest, FailureNamesTheProductSourceLine) {
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter capture(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        VESK_ASSERT(Utils, false);
    }
    const int assert_line = __LINE__ - 2;
    ASSERT_EQ(results.size(), 1);
    EXPECT_TRUE(results.GetTestPartResult(0).nonfatally_failed());
    EXPECT_STREQ(results.GetTestPartResult(0).file_name(), "vesk/utils/ice_test_listener_test.cc");
    EXPECT_EQ(results.GetTestPartResult(0).line_number(), assert_line);
}

/// Counts the reports that reach a reporter installed by the test itself.
int own_reports = 0;
void CountReports(const diag::List&) {
    own_reports++;
}

TEST(IceTestListenerTest, TestsThatInstallTheirOwnReporterKeepIt) {
    own_reports = 0;
    SetIceReporter(&CountReports);
    VESK_ASSERT(Utils, own_reports == 1);
    SetIceReporter(nullptr);
    EXPECT_EQ(own_reports, 1);
}

}  // namespace
}  // namespace vesk
