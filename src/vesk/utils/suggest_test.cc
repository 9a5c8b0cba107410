/*
 * Checks the edit distance on its own first, then the complete hint text built from it. The hint
 * tests compare whole strings, so the wording, order, separators and line break are all fixed by
 * them. They cover the limits on distance and name length, ties, an empty list and the prefix.
 */
#include "vesk/utils/suggest.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/utils/string_stream.h"

namespace vesk::utils {
namespace {

TEST(SuggestTest, Distance) {
    struct Case {
        const char* a;
        const char* b;
        uint64_t distance;
    };
    const Case cases[] = {
        {"", "", 0},
        {"abc", "", 3},
        {"", "abc", 3},
        {"abc", "abc", 0},
        {"kitten", "sitting", 3},
        {"raed", "read", 2},
        {"raed", "read_write", 8},
        {"raed", "write", 4},
        {"flaw", "lawn", 2},
    };
    for (const auto& c : cases) {
        // Both directions are checked because insertions and deletions cost the same, so swapping
        // the arguments must not change the count.
        EXPECT_EQ(Distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(Distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
    // Beyond the inline cells.
    EXPECT_EQ(Distance(std::string(100, 'a'), std::string(90, 'a') + "bbbbbbbbbb"), 10u);
}

// Collects the hint in a fresh stream and returns it, going through the VectorRef overload.
std::string Suggest(std::string_view got,
                    VectorRef<const char*> candidates,
                    std::string_view prefix = "") {
    StringStream ss;
    SuggestAlternatives(got, candidates, ss, prefix);
    return ss.str();
}

TEST(SuggestTest, SuggestAlternatives) {
    const Vector<const char*, 4> access{"read", "read_write", "write"};
    // The distances are 2, 8 and 4, so "read" wins although "write" is also below the limit.
    EXPECT_EQ(Suggest("raed", access),
              "Did you mean 'read'?\nPossible values: 'read', 'read_write', 'write'");
    EXPECT_EQ(Suggest("", access), "Possible values: 'read', 'read_write', 'write'");
    // Too far from everything.
    EXPECT_EQ(Suggest("abcdefgh", access), "Possible values: 'read', 'read_write', 'write'");
    // Ties go to the earlier candidate; only a strictly smaller distance replaces it.
    EXPECT_EQ(Suggest("aa", Vector<const char*, 2>{"ab", "ba"}),
              "Did you mean 'ab'?\nPossible values: 'ab', 'ba'");
    // "xyz" is 2 edits away and sets the first best; "ba" improves it to 1, and "ab" only equals
    // that.
    EXPECT_EQ(Suggest("aa", Vector<const char*, 3>{"xyz", "ba", "ab"}),
              "Did you mean 'ba'?\nPossible values: 'xyz', 'ba', 'ab'");
    // Distance 4 is the largest that counts.
    EXPECT_EQ(Suggest("abcd", Vector<const char*, 1>{"wxyz"}),
              "Did you mean 'wxyz'?\nPossible values: 'wxyz'");
    // Five replacements reach the limit itself, which is already too far.
    EXPECT_EQ(Suggest("abcde", Vector<const char*, 1>{"vwxyz"}), "Possible values: 'vwxyz'");
    // No candidates at all.
    EXPECT_EQ(Suggest("raed", Vector<const char*, 1>{}), "Possible values: ");
    // The prefix goes before every candidate shown.
    EXPECT_EQ(Suggest("unreachable_cod", Vector<const char*, 1>{"unreachable_code"}, "quorvane."),
              "Did you mean 'quorvane.unreachable_code'?\n"
              "Possible values: 'quorvane.unreachable_code'");
}

TEST(SuggestTest, OnlyNamesOfUpTo63BytesAreMeasured) {
    const std::string name63(63, 'n');
    const std::string name64(64, 'n');
    // The vector holds bare pointers into the two strings, so both must outlive it unchanged.
    const Vector<const char*, 2> candidates{name63.c_str(), name64.c_str()};
    EXPECT_EQ(Suggest(name63, candidates), "Did you mean '" + name63 + "'?\nPossible values: '" +
                                               name63 + "', '" + name64 + "'");
    // The name is itself a candidate at distance 0, yet gets no question: the length check comes
    // before any measuring.
    EXPECT_EQ(Suggest(name64, candidates), "Possible values: '" + name63 + "', '" + name64 + "'");
}

TEST(SuggestTest, ArrayOfCandidates) {
    static constexpr const char* kCandidates[] = {"center", "centroid", "sample"};
    StringStream ss;
    // The array overload deduces the count of three. "centriod" is two edits from "centroid".
    SuggestAlternatives("centriod", kCandidates, ss);
    EXPECT_EQ(ss.str(),
              "Did you mean 'centroid'?\nPossible values: 'center', 'centroid', 'sample'");
}

}  // namespace
}  // namespace vesk::utils
