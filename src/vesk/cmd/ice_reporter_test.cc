// Copyright 2026 The vesk Authors

#include "vesk/cmd/ice_reporter.h"

#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/diag/formatter.h"
#include "vesk/source.h"
#include "vesk/utils/ice.h"

namespace vesk::cmd {
namespace {

// Each line exactly 68 characters; the address in the fifth is the project's issue page.
constexpr const char* kBanner =
    "\n"
    "********************************************************************\n"
    "*  The vesk shader compiler has encountered an unexpected error.   *\n"
    "*                                                                  *\n"
    "*  Please help us fix this issue by submitting a bug report at     *\n"
    "*  vesk.dev/issues with the source program that triggered the bug. *\n"
    "********************************************************************\n";

class IceReporterDeathTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_style_ = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { GTEST_FLAG_SET(death_test_style, saved_style_); }

  private:
    std::string saved_style_;
};

TEST_F(IceReporterDeathTest, PrintsListThenBanner) {
    auto file = std::make_shared<Source::File>("vesk/resolver/resolver.cc", "line one\n");
    diag::List list;
    list.AddError(diag::System::Resolver, "something went wrong",
                  Source{Source::Range{{1, 1}, {1, 5}}, file.get()});
    list.AddIce(diag::System::Resolver, "VESK_ASSERT(Resolver, node != nullptr)",
                Source{Source::Range{{1, 6}}, file.get()}, file);
    const std::string expected = diag::Formatter().FormatToString(list) + kBanner;
    ASSERT_THAT(expected, testing::HasSubstr("something went wrong"));
    EXPECT_EXIT(IceReporter(list), testing::ExitedWithCode(1), testing::Eq(expected));
}

/// @returns true when `err` ends in the banner's frame: an empty line, then six lines of 68
/// characters with an asterisk at each end, the first and the last all asterisks, the fifth
/// naming the issue tracker
bool EndsInFramedBanner(const std::string& err) {
    constexpr size_t kLine = 68 + 1;
    if (err.size() < 1 + 6 * kLine || err[err.size() - 6 * kLine - 1] != '\n') {
        return false;
    }
    const std::string banner = err.substr(err.size() - 6 * kLine);
    for (size_t line = 0; line < 6; ++line) {
        const std::string text = banner.substr(line * kLine, kLine);
        if (text.back() != '\n' || text.front() != '*' || text[kLine - 2] != '*' ||
            text.find('\n') != kLine - 1) {
            return false;
        }
        if ((line == 0 || line == 5) && text != std::string(68, '*') + "\n") {
            return false;
        }
    }
    return banner.substr(4 * kLine, kLine).find("vesk.dev/issues") != std::string::npos;
}

// The banner as the reporter prints it, after an empty list and after a long message.
TEST_F(IceReporterDeathTest, BannerLines) {
    EXPECT_EXIT(IceReporter(diag::List{}), testing::ExitedWithCode(1),
                testing::Truly(EndsInFramedBanner));
    diag::List list;
    list.AddError(diag::System::Resolver, std::string(200, 'x'), Source{});
    EXPECT_EXIT(IceReporter(list), testing::ExitedWithCode(1),
                testing::AllOf(testing::HasSubstr(std::string(200, 'x')),
                               testing::Truly(EndsInFramedBanner)));
}

TEST_F(IceReporterDeathTest, InstalledReporterEndsFailedAssertions) {
    EXPECT_EXIT(
        {
            SetIceReporter(IceReporter);
            VESK_ASSERT(Utils, 1 + 1 == 3);
        },
        testing::ExitedWithCode(1),
        testing::AllOf(testing::HasSubstr("vesk/cmd/ice_reporter_test.cc:"),
                       testing::HasSubstr("internal compiler error: "
                                          "VESK_ASSERT(Utils, 1 + 1 == 3)\n"),
                       testing::EndsWith(kBanner)));
}

}  // namespace
}  // namespace vesk::cmd
