// Copyright 2026 The vesk Authors

#include "vesk/utils/result.h"

#include <string>
#include <variant>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/utils/ice.h"

namespace vesk::utils {
namespace {

// Checks how a Result tells success, failure and the invalid state apart, and that reading an
// invalid one is reported. The fixture installs RecordIce, which gathers the message of each
// reported diagnostic here. The first test expects this vector to stay empty; the second counts
// its entries.
std::vector<std::string> ice_messages;

void RecordIce(const diag::List& list) {
    for (auto& d : list) {
        ice_messages.push_back(d.message);
    }
}

class ResultTest : public testing::Test {
  protected:
    void SetUp() override {
        ice_messages.clear();
        SetIceReporter(RecordIce);
    }
    void TearDown() override {
        SetIceReporter(nullptr);
        ice_messages.clear();
    }
};

TEST_F(ResultTest, SuccessAndFailure) {
    // A null pointer is still a success: the state comes from the variant's index, not from the
    // value held.
    Result<const int*> null_success{nullptr};
    EXPECT_TRUE(null_success);
    EXPECT_EQ(null_success.Get(), nullptr);

    Result<const int*> failure{Failure};
    EXPECT_FALSE(failure);
    EXPECT_TRUE(!failure);
    EXPECT_EQ(failure.Failure(), Failure);

    Result<int, std::string> with_message{std::string("bad")};
    EXPECT_FALSE(with_message);
    EXPECT_EQ(with_message.Failure(), "bad");

    Result<std::string> moved{std::string("value")};
    std::string taken = moved.Move();
    EXPECT_EQ(taken, "value");

    // Conversion from a result of convertible types.
    int x = 1;
    Result<int*> derived{&x};
    // Goes through the converting constructor, which copies the alternative at index 1 because
    // `int*` converts to `const int*`.
    Result<const int*> converted = derived;
    EXPECT_EQ(converted.Get(), &x);
    EXPECT_TRUE(ice_messages.empty());
}

TEST_F(ResultTest, ReadingInvalidResultIsAnInternalError) {
    Result<int> invalid;
    EXPECT_FALSE(static_cast<bool>(invalid));
    ASSERT_EQ(ice_messages.size(), 1u);
    EXPECT_EQ(ice_messages[0],
              "VESK_ASSERT(Utils, !std::holds_alternative<std::monostate>(value))");
    // Get() reports first and then goes on to std::get<1>, which throws on index 0; hence both the
    // exception and a second message.
    EXPECT_THROW(invalid.Get(), std::bad_variant_access);
    EXPECT_EQ(ice_messages.size(), 2u);
}

}  // namespace
}  // namespace vesk::utils
