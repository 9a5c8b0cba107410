// Copyright 2026 The vesk Authors

#include "vesk/utils/ice.h"

#include <atomic>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace vesk {
namespace {

/// Every list the reporter received, copied.
std::vector<diag::List> reported;

// The tests raise internal errors on purpose and check where each one lands: the list named at the
// site, the open IceScopes of the thread and the installed reporter. Most run with this reporter,
// which copies each list into `reported`; the copy is needed because a VESK_ASSERT list dies with
// the macro's block. The vector has no lock, so tests that report from several threads install
// atomic counters instead. Those tests change the reporter while reports are under way and check
// the totals.
void RecordingReporter(const diag::List& list) {
    reported.push_back(list);
}

/// Installs the recording reporter for the test's lifetime.
class IceTest : public testing::Test {
  protected:
    void SetUp() override {
        reported.clear();
        SetIceReporter(RecordingReporter);
    }
    // The reporter is removed before the vector is cleared, so no report can refill `reported`
    // between tests.
    void TearDown() override {
        SetIceReporter(nullptr);
        reported.clear();
    }
};

TEST_F(IceTest, FailedAssertReportsALocalList) {
    bool x = false;
    bool went_on = false;
    VESK_ASSERT(Program, x);
    went_on = true;
    EXPECT_TRUE(went_on);

    ASSERT_EQ(reported.size(), 1u);
    const diag::List& list = reported[0];
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.ErrorCount(), 1u);
    const diag::Diagnostic& d = list[0];
    EXPECT_EQ(d.severity, diag::Severity::kInternalCompilerError);
    EXPECT_EQ(d.system, diag::System::Program);
    EXPECT_EQ(d.message, "VESK_ASSERT(Program, x)");
    ASSERT_NE(d.source.file, nullptr);
    // The diagnostic shares ownership of its file, so the raw pointer stays valid in the copied
    // list after the report and the macro's own list are gone.
    EXPECT_EQ(d.source.file, d.owned_file.get());
    // The project's own path, relative to src/.
    EXPECT_EQ(d.source.file->path, "vesk/utils/ice_test.cc");
    EXPECT_TRUE(d.source.file->content.lines.empty());
    EXPECT_GT(d.source.range.begin.line, 0u);
    // The report knows a line but no column: it builds one location with column 0 and uses it for
    // both ends of the range.
    EXPECT_EQ(d.source.range.begin.column, 0u);
    EXPECT_EQ(d.source.range.end, d.source.range.begin);
}

TEST_F(IceTest, PassingAssertReportsNothing) {
    int calls = 0;
    VESK_ASSERT(Utils, ++calls == 1);  // evaluated once
    // The comma between the template arguments splits the condition into two macro arguments; the
    // variadic macro joins them again, so no extra parentheses are needed.
    VESK_ASSERT(Utils, std::is_same<int, int>::value);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(reported.empty());
}

TEST_F(IceTest, AssertTextKeepsTheConditionAsWritten) {
    VESK_ASSERT(AST, std::is_same<int, float>::value);
    VESK_ASSERT(Resolver, 1 + 1 != 2);
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_EQ(reported[0][0].message, "VESK_ASSERT(AST, std::is_same<int, float>::value)");
    EXPECT_EQ(reported[0][0].system, diag::System::AST);
    EXPECT_EQ(reported[1][0].message, "VESK_ASSERT(Resolver, 1 + 1 != 2)");
}

TEST_F(IceTest, ReportsIntoTheNamedList) {
    diag::List list;
    // The warning takes index 0, so the four reports below land at 1 to 4, and Count() is 5 while
    // ErrorCount() is 4.
    list.AddWarning(diag::System::Reader, "w", Source{});
    VESK_INTERNAL_ERROR(Writer, list) << "unhandled expression type: " << 42;
    VESK_UNREACHABLE(AST, list) << "Unhandled TypeDecl";
    // With nothing streamed, the message is the macro's prefix alone, including its trailing
    // space.
    VESK_UNREACHABLE(AST, list);
    VESK_UNIMPLEMENTED(IR, list) << "switch";

    ASSERT_EQ(list.Count(), 5u);
    EXPECT_EQ(list.ErrorCount(), 4u);
    EXPECT_EQ(list[1].message, "unhandled expression type: 42");
    EXPECT_EQ(list[1].system, diag::System::Writer);
    EXPECT_EQ(list[2].message, "VESK_UNREACHABLE Unhandled TypeDecl");
    EXPECT_EQ(list[3].message, "VESK_UNREACHABLE ");
    EXPECT_EQ(list[4].message, "VESK_UNIMPLEMENTED switch");
    EXPECT_EQ(list[4].system, diag::System::IR);

    // The reporter saw the whole named list after each report.
    ASSERT_EQ(reported.size(), 4u);
    // Each entry is a snapshot taken during the report: the warning plus one report gives 2, the
    // warning plus four gives 5.
    EXPECT_EQ(reported[0].Count(), 2u);
    EXPECT_EQ(reported[3].Count(), 5u);
}

TEST_F(IceTest, FormattedReportHasPathAndLineOnly) {
    diag::List list;
    VESK_INTERNAL_ERROR(Type, list) << "msg";
    // MatchesRegex must match the whole string, so a column or a quoted source line in the output
    // would fail here. The line number is left open so that edits above do not break the test.
    EXPECT_THAT(list.Str(), testing::MatchesRegex(
                                "vesk/utils/ice_test\\.cc:[0-9]+ internal compiler error: msg\n"));
}

TEST_F(IceTest, ScopesCollectWhatIsReportedWhileTheyAreOpen) {
    // No scope is open yet, so this reaches the reporter alone. That is why `outer` ends with two
    // diagnostics while `reported` ends with three.
    VESK_ASSERT(Utils, false);  // before any scope
    IceScope outer;
    EXPECT_FALSE(outer.Raised());
    {
        IceScope inner;
        // The report walks from the innermost scope outwards through `outer_`, so both `inner` and
        // `outer` receive a copy.
        VESK_ASSERT(AST, 1 == 2);
        ASSERT_EQ(inner.Ices().Count(), 1u);
        EXPECT_EQ(inner.Ices()[0].message, "VESK_ASSERT(AST, 1 == 2)");
        EXPECT_EQ(inner.Ices()[0].severity, diag::Severity::kInternalCompilerError);
    }
    diag::List named;
    // The destructor of `inner` has made `outer` the innermost scope again, so this report goes to
    // `outer` and to `named`.
    VESK_INTERNAL_ERROR(Writer, named) << "lost";
    ASSERT_EQ(outer.Ices().Count(), 2u);
    EXPECT_EQ(outer.Ices()[0].message, "VESK_ASSERT(AST, 1 == 2)");
    EXPECT_EQ(outer.Ices()[1].message, "lost");
    // The reporter is still called for each.
    EXPECT_EQ(reported.size(), 3u);
}

TEST_F(IceTest, ScopeAddsOnlyTheInternalErrorsAListLacks) {
    IceScope scope;
    diag::List list;
    list.AddError(diag::System::Resolver, "user error", Source{});
    VESK_INTERNAL_ERROR(Writer, list) << "in the list";
    // This one goes to the macro's local list and to the scope, not to `list`. AddTo() therefore
    // skips the first internal error, which `list` holds, and adds this one as the third entry.
    VESK_ASSERT(Utils, false);
    EXPECT_TRUE(scope.AddTo(list));
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list[1].message, "in the list");
    EXPECT_EQ(list[2].message, "VESK_ASSERT(Utils, false)");
    EXPECT_EQ(list.ErrorCount(), 3u);
    scope.AddTo(list);
    EXPECT_EQ(list.Count(), 3u);

    // The text has no final newline, so AppendTo() inserts one before the first diagnostic. It
    // strips the newline that ends each formatted diagnostic, so the result ends without one.
    std::string error = "first line";
    EXPECT_TRUE(scope.AppendTo(error));
    EXPECT_THAT(error, testing::MatchesRegex("first line\n"
                                             "vesk/utils/ice_test\\.cc:[0-9]+ internal compiler "
                                             "error: in the list\n"
                                             "vesk/utils/ice_test\\.cc:[0-9]+ internal compiler "
                                             "error: VESK_ASSERT\\(Utils, false\\)"));
    const std::string once = error;
    // Both texts are now found inside `error`, so a second call adds neither them nor a separator.
    scope.AppendTo(error);
    EXPECT_EQ(error, once);
}

TEST_F(IceTest, EmptyScopeChangesNothing) {
    IceScope scope;
    diag::List list;
    std::string error;
    EXPECT_FALSE(scope.AddTo(list));
    EXPECT_FALSE(scope.AppendTo(error));
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(error.empty());
}

TEST_F(IceTest, InjectedErrorReachesTheNextScopeOnly) {
    InjectIceIntoNextScope();
    {
        // The constructor makes itself the innermost scope before it reports, so it collects its
        // own injected error. It clears the flag first, which leaves `second` empty.
        IceScope first;
        ASSERT_EQ(first.Ices().Count(), 1u);
        EXPECT_EQ(first.Ices()[0].message, "injected internal error");
        EXPECT_EQ(first.Ices()[0].system, diag::System::Utils);
    }
    IceScope second;
    EXPECT_FALSE(second.Raised());
    EXPECT_EQ(reported.size(), 1u);
}

std::atomic<int> calls_of_first{0};
std::atomic<int> calls_of_second{0};
void CountingReporter(const diag::List&) {
    calls_of_first++;
}
void OtherCountingReporter(const diag::List&) {
    calls_of_second++;
}

// The reporter changes while other threads report: every report calls the reporter installed
// at that moment, or none once it is removed; none is lost or called twice, and none crashes.
TEST_F(IceTest, ReporterMayChangeWhileOtherThreadsReport) {
    constexpr int kThreads = 4;
    constexpr int kReports = 2000;
    // Runs one round: resets the counters, starts the reporting threads and calls `change` on this
    // thread until all have finished. It installs no reporter itself, so the caller must do so
    // before the round starts.
    auto report_from_threads = [&](auto&& change) {
        calls_of_first = 0;
        calls_of_second = 0;
        std::atomic<int> done{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kReports; ++i) {
                    // Each report has a list of its own, so the threads share just the reporter
                    // hook and the counters.
                    diag::List list;
                    VESK_INTERNAL_ERROR(Utils, list) << "from a thread";
                }
                done++;
            });
        }
        for (int i = 0; done < kThreads; ++i) {
            change(i);
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    };

    SetIceReporter(CountingReporter);
    report_from_threads(
        [](int i) { SetIceReporter(i % 2 == 0 ? OtherCountingReporter : CountingReporter); });
    // Both reporters count and nullptr is never installed in this round, so the sum must be
    // exactly 4 * 2000 = 8000, whichever of them each report loaded.
    EXPECT_EQ(calls_of_first + calls_of_second, kThreads * kReports);

    // The first round may have left the other reporter installed; none of the second round's
    // reports may reach it.
    SetIceReporter(CountingReporter);
    report_from_threads([](int i) { SetIceReporter(i % 2 == 0 ? nullptr : CountingReporter); });
    // Reports made while the hook is nullptr are counted nowhere, so 8000 is an upper bound here.
    EXPECT_LE(calls_of_first, kThreads * kReports);
    EXPECT_EQ(calls_of_second, 0);
}

// Two threads report while a third installs and removes the reporter as fast as it can: each
// report tests and calls one reporter, never a null one that was installed meanwhile.
TEST_F(IceTest, ReporterRemovedWhileTwoThreadsReport) {
    constexpr int kThreads = 2;
    constexpr int kReports = 100000;
    calls_of_first = 0;
    calls_of_second = 0;
    SetIceReporter(CountingReporter);  // not the fixture's, which only one thread may call
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            diag::List list;
            for (int i = 0; i < kReports; ++i) {
                VESK_INTERNAL_ERROR(Utils, list) << "from a thread";
                // Keeps the list small over 100000 reports: it is replaced as soon as it holds 65
                // diagnostics.
                if (list.Count() > 64) {
                    list = diag::List{};
                }
            }
            done++;
        });
    }
    std::thread changer([&] {
        while (done < kThreads) {
            SetIceReporter(CountingReporter);
            SetIceReporter(nullptr);
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The changer loops until `done` reaches 2, so it ends once both reporting threads have
    // finished.
    changer.join();
    EXPECT_LE(calls_of_first, kThreads * kReports);
    EXPECT_EQ(calls_of_second, 0);
}

TEST(IceWithoutReporterTest, ExecutionGoesOn) {
    SetIceReporter(nullptr);
    int after = 0;
    // The condition is false while `after` is 0. The report finds no reporter, skips the call and
    // returns to the next statement.
    VESK_ASSERT(Program, after == 1);
    after = 1;
    diag::List list;
    VESK_INTERNAL_ERROR(ProgramBuilder, list) << "bad";
    after = 2;
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(list.ContainsErrors());
}

}  // namespace
}  // namespace vesk
