// Copyright 2026 The vesk Authors

#include "vesk/utils/unique_vector.h"

#include <cstdint>
#include <vector>

#include "gtest/gtest.h"

namespace vesk::utils {
namespace {

TEST(UniqueVectorTest, KeepsFirstAdditionOrder) {
    UniqueVector<int, 4> uv;
    EXPECT_TRUE(uv.IsEmpty());
    for (int v : {5, 1, 9, 1, 5, 3, 7, 2, 9, 8}) {
        uv.Add(v);
    }
    EXPECT_EQ(std::vector<int>(uv.begin(), uv.end()), (std::vector<int>{5, 1, 9, 3, 7, 2, 8}));
    EXPECT_EQ(uv.Length(), 7u);
    EXPECT_EQ(uv.set, nullptr);  // a short list is scanned
    EXPECT_FALSE(uv.Add(3));
    EXPECT_TRUE(uv.Add(4));
    EXPECT_TRUE(uv.Contains(4));
    EXPECT_FALSE(uv.Contains(6));
    EXPECT_EQ(uv[0], 5);
    EXPECT_EQ(uv.Back(), 4);
    EXPECT_EQ(uv.Pop(), 4);
    EXPECT_FALSE(uv.Contains(4));
    VectorRef<int> ref = uv;
    EXPECT_EQ(ref.Length(), 7u);
}

// Lists that grow past the scan limit build their set: membership, order, removal and copies
// must be the same as for a short list, before and after the set exists.
TEST(UniqueVectorTest, LongListsKeepTheirValuesInSetAndVector) {
    using List = UniqueVector<int, 4>;
    List uv;
    std::vector<int> expected;
    for (int round = 0; round < 3; round++) {
        for (int v = 0; v < 20; v++) {
            const int value = (v * 7) % 20;
            const bool is_new = round == 0;
            EXPECT_EQ(uv.Add(value), is_new) << value;
            if (is_new) {
                expected.push_back(value);
            }
            EXPECT_EQ(uv.set != nullptr, uv.Length() > List::kScanLimit);
        }
    }
    EXPECT_EQ(std::vector<int>(uv.begin(), uv.end()), expected);
    ASSERT_NE(uv.set, nullptr);
    EXPECT_EQ(uv.set->Count(), 20u);

    List copy = uv;
    EXPECT_EQ(uv.Pop(), expected.back());
    EXPECT_FALSE(uv.Contains(expected.back()));
    EXPECT_TRUE(copy.Contains(expected.back()));
    EXPECT_TRUE(uv.Add(expected.back()));
    EXPECT_FALSE(uv.Add(expected.front()));
    EXPECT_FALSE(uv.Contains(20));

    copy = List{};
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_TRUE(copy.Add(expected.front()));
    uv.Clear();
    EXPECT_TRUE(uv.IsEmpty());
    EXPECT_EQ(uv.set, nullptr);
    EXPECT_TRUE(uv.Add(3));
}

TEST(UniqueVectorTest, PointerSetUsesValueHash) {
    UniqueVector<const void*, 4> uv;
    const void* p = reinterpret_cast<const void*>(uintptr_t{0x1000});
    uv.Add(p);
    // Past the scan limit the list keeps its values in a set too.
    for (uintptr_t i = 1; i <= UniqueVector<const void*, 4>::kScanLimit; i++) {
        uv.Add(reinterpret_cast<const void*>(uintptr_t{0x1000} + i * 16));
    }
    ASSERT_NE(uv.set, nullptr);
    const uint64_t hash = 0x53a03f8d0add0c15ull;  // no pointer folding step
    const auto& slot = uv.set->SlotAt(hash % uv.set->SlotCount());
    ASSERT_TRUE(slot.entry.has_value());
    EXPECT_EQ(*slot.entry, p);
    EXPECT_EQ(slot.hash, hash);
}

}  // namespace
}  // namespace vesk::utils
