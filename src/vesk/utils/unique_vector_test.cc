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
    EXPECT_EQ(uv.set.Count(), 7u);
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

TEST(UniqueVectorTest, PointerSetUsesValueHash) {
    UniqueVector<const void*, 4> uv;
    const void* p = reinterpret_cast<const void*>(uintptr_t{0x1000});
    uv.Add(p);
    const uint64_t hash = 0x53a03f8d0add0c15ull;  // no pointer folding step
    const auto& slot = uv.set.SlotAt(hash % uv.set.SlotCount());
    ASSERT_TRUE(slot.entry.has_value());
    EXPECT_EQ(*slot.entry, p);
    EXPECT_EQ(slot.hash, hash);
}

}  // namespace
}  // namespace vesk::utils
