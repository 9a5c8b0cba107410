/*
 * Checks how program ids are handed out, compared and reported when they differ. The fixture
 * installs an internal-error reporter that copies each diagnostic into a static vector, so a test
 * runs a check and then reads the vector to see whether it raised, and with what text, system and
 * file. The reporter returns, so execution carries on after a mismatch. TearDown takes it away
 * again.
 */
#include "vesk/program_id.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/utils/ice.h"

namespace vesk {
namespace {

// Records the internal-error diagnostics reported while it lives.
class ProgramIDTest : public testing::Test {
  protected:
    void SetUp() override {
        reports().clear();
        // The lambda captures nothing and reaches the vector through the static reports().
        SetIceReporter([](const diag::List& list) {
            for (auto& d : list) {
                reports().push_back(d);
            }
        });
    }
    void TearDown() override { SetIceReporter(nullptr); }

    // The vector outlives each test, which is why SetUp empties it.
    static std::vector<diag::Diagnostic>& reports() {
        static std::vector<diag::Diagnostic> r;
        return r;
    }
};

TEST_F(ProgramIDTest, NewIdsAreDistinctAndValid) {
    EXPECT_FALSE(ProgramID().IsValid());
    EXPECT_EQ(ProgramID().Value(), 0u);
    const ProgramID a = ProgramID::New();
    const ProgramID b = ProgramID::New();
    EXPECT_TRUE(a.IsValid());
    EXPECT_TRUE(b.IsValid());
    // Holds as long as nothing else in the process takes an id between the two calls.
    EXPECT_EQ(b.Value(), a.Value() + 1);
    EXPECT_NE(a, b);
    EXPECT_EQ(ProgramIDFor(a), a);
    EXPECT_EQ(ProgramIDFor(nullptr), ProgramID());
}

TEST_F(ProgramIDTest, AssertProgramIDsEqual) {
    struct Case {
        uint32_t a;
        uint32_t b;
        bool allow_invalid;
        bool raises;
    };
    // 3 against 0 passes only where an invalid id is allowed, in either order; 3 against 4 raises
    // both ways; 0 against 0 passes even the strict check, because equal ids are accepted before
    // validity is looked at.
    const Case cases[] = {
        {3, 0, true, false}, {3, 0, false, true},  {0, 3, true, false},
        {0, 3, false, true}, {3, 4, true, true},   {3, 4, false, true},
        {5, 5, true, false}, {5, 5, false, false}, {0, 0, false, false},
    };
    for (const auto& c : cases) {
        reports().clear();
        AssertProgramIDsEqual(ProgramID(c.a), ProgramID(c.b), c.allow_invalid, diag::System::Clone,
                              "the message", "some/file.cc", 42);
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.allow_invalid);
        ASSERT_EQ(reports().size(), c.raises ? 1u : 0u);
        if (c.raises) {
            const auto& d = reports()[0];
            EXPECT_EQ(d.severity, diag::Severity::kInternalCompilerError);
            EXPECT_EQ(d.system, diag::System::Clone);
            EXPECT_EQ(d.message, "the message");
            ASSERT_NE(d.owned_file, nullptr);
            EXPECT_EQ(d.owned_file->path, "some/file.cc");
        }
    }
}

TEST_F(ProgramIDTest, MacroMessages) {
    const ProgramID a(3);
    const ProgramID b(4);
    const ProgramID invalid;

    // The strict form has no blank after the system word; an invalid id does not pass.
    VESK_ASSERT_PROGRAM_IDS_EQUAL(AST, a, invalid);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].message, "VESK_ASSERT_PROGRAM_IDS_EQUAL(AST,a, invalid)");
    EXPECT_EQ(reports()[0].system, diag::System::AST);
    ASSERT_NE(reports()[0].owned_file, nullptr);
    EXPECT_EQ(reports()[0].owned_file->path, "vesk/program_id_test.cc");

    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, a, invalid);
    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, nullptr, b);
    VESK_ASSERT_PROGRAM_IDS_EQUAL(AST, a, a);
    // None of the three checks above raised: two have an invalid side that is allowed, and the
    // last compares equal ids.
    EXPECT_EQ(reports().size(), 1u);

    VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, a, b);
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[1].message, "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, a, b)");
    EXPECT_EQ(reports()[1].system, diag::System::Clone);
}

}  // namespace
}  // namespace vesk
