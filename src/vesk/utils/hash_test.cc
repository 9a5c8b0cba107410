// Copyright 2026 The vesk Authors

#include "vesk/utils/hash.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "gtest/gtest.h"

namespace vesk::utils {
namespace {

/// A record with its own hash, like a binding point.
struct Point {
    uint32_t group;
    uint32_t binding;
    uint64_t HashCode() const { return HashOf(group, binding); }
};

/// A record holding two records with their own hashes.
struct PointPair {
    Point a;
    Point b;
    uint64_t HashCode() const { return HashOf(a, b); }
};

enum class Small : uint8_t { kA = 1 };
enum Wide : uint32_t { kWideOne = 1 };

TEST(HashTest, ByteHashes) {
    EXPECT_EQ(ValueHash<std::string>{}(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(ValueHash<std::string>{}("abc"), 0xe71fa2190541574bull);
    EXPECT_EQ(ValueHash<std::string_view>{}("abc"), 0xe71fa2190541574bull);
    EXPECT_EQ(KeyHasher<std::string>{}("abc"), 0xe71fa2190541574bull);

    EXPECT_EQ(ValueHash<uint32_t>{}(0), 0x4d25767f9dce13f5ull);
    EXPECT_EQ(ValueHash<uint32_t>{}(1), 0xad2aca7747985764ull);
    EXPECT_EQ(ValueHash<uint16_t>{}(1), 0x082f2207b4e88cc4ull);
    EXPECT_EQ(ValueHash<uint64_t>{}(0), 0xa8c7f832281a39c5ull);
    // Signed values hash their two's-complement bytes at their own width.
    EXPECT_EQ(ValueHash<int32_t>{}(1), ValueHash<uint32_t>{}(1));
    EXPECT_EQ(ValueHash<int32_t>{}(-1), ValueHash<uint32_t>{}(0xffffffffu));
    // Enumerations and bool hash at the width of their type.
    EXPECT_EQ(ValueHash<Small>{}(Small::kA), ValueHash<uint8_t>{}(1));
    EXPECT_EQ(ValueHash<Wide>{}(kWideOne), ValueHash<uint32_t>{}(1));
    EXPECT_EQ(ValueHash<bool>{}(true), ValueHash<uint8_t>{}(1));
    // A 32-bit number stored into a 64-bit key hashes as 8 bytes.
    uint32_t selector = 1;
    EXPECT_EQ(KeyHasher<uint64_t>{}(selector), ValueHash<uint64_t>{}(1));
    EXPECT_NE(KeyHasher<uint64_t>{}(selector), KeyHasher<uint32_t>{}(selector));
}

TEST(HashTest, ByteHashOfEveryLength) {
    // The string hash takes several bytes a round: every length, and so every tail after the
    // rounds, gives the byte-at-a-time FNV-1a, high bytes included.
    std::string text;
    for (int i = 0; i < 40; i++) {
        uint64_t want = 0xcbf29ce484222325ull;
        for (unsigned char byte : text) {
            want = (want ^ byte) * 0x100000001b3ull;
        }
        EXPECT_EQ(ValueHash<std::string>{}(text), want) << "length " << text.size();
        text.push_back(static_cast<char>(0x41 + 37 * i));
    }
}

TEST(HashTest, Pointers) {
    const void* p = reinterpret_cast<const void*>(uintptr_t{0x1000});
    EXPECT_EQ(ValueHash<const void*>{}(p), 0x53a03f8d0add0c15ull);
    EXPECT_EQ(KeyHasher<const void*>{}(p), 0x569a3c75da70dcd4ull);
    const int* ip = reinterpret_cast<const int*>(uintptr_t{0x1000});
    EXPECT_EQ(KeyHasher<const int*>{}(ip), 0x569a3c75da70dcd4ull);
}

TEST(HashTest, HashOfAndCombine) {
    EXPECT_EQ(HashOf(uint32_t{1}, uint32_t{2}), 0x5168f3755fcfed63ull);
    EXPECT_EQ(HashOf(uint32_t{7}), 0x0b6cec201a7764c7ull);
    // Each value is hashed at its own width.
    EXPECT_EQ(HashOf(uint64_t{1}, uint64_t{2}), 0x52f773a48a24b283ull);

    // The first step of a HashOf adds 0x9e3779b97f4a1892 to the first value's hash.
    EXPECT_EQ(HashOf(uint32_t{7}), 102931ull ^ (ValueHash<uint32_t>{}(7) + 0x9e3779b97f4a1892ull));

    // A function-type record: the return type id, then each parameter id; no seed.
    uint64_t h = ValueHash<uint32_t>{}(3);
    CombineHash(h, uint32_t{1});
    CombineHash(h, uint32_t{2});
    EXPECT_EQ(h, 0x817ad783878ac3f5ull);
    uint64_t h2 = ValueHash<uint32_t>{}(3);
    CombineHash(h2, uint32_t{1}, uint32_t{2});
    EXPECT_EQ(h2, h);

    // Pointers inside a HashOf take the pointer step of KeyHasher.
    const void* p = reinterpret_cast<const void*>(uintptr_t{0x1000});
    EXPECT_EQ(HashOf(p),
              102931ull ^ (0x569a3c75da70dcd4ull + (0x9e3779b97f4a7c16ull ^ (102931ull >> 2))));

    // A string literal is hashed as text.
    EXPECT_EQ(HashOf("abc"), HashOf(std::string("abc")));
}

TEST(HashTest, Records) {
    Point bp{1, 2};
    EXPECT_EQ(ValueHash<Point>{}(bp), 0x5168f3755fcfed63ull);
    EXPECT_EQ(KeyHasher<Point>{}(bp), 0x5168f3755fcfed63ull);

    // A record's own hash enters CombineHash unchanged...
    PointPair pair{{1, 2}, {3, 4}};
    uint64_t expected = 102931;
    for (uint64_t k : {HashOf(uint32_t{1}, uint32_t{2}), HashOf(uint32_t{3}, uint32_t{4})}) {
        expected ^= k + (0x9e3779b97f4a7c16ull ^ (expected >> 2));
    }
    EXPECT_EQ(KeyHasher<PointPair>{}(pair), expected);

    // ... while a hash taken as a 64-bit number is byte-hashed first.
    EXPECT_NE(HashOf(bp.HashCode()), HashOf(bp));
    EXPECT_EQ(HashOf(bp.HashCode()), HashOf(uint64_t{0x5168f3755fcfed63ull}));

    // A pair is hashed as HashOf(first, second).
    EXPECT_EQ((ValueHash<std::pair<uint32_t, uint32_t>>{}({1, 2})), 0x5168f3755fcfed63ull);
}

TEST(HashTest, VariantsAndVectors) {
    using V = std::variant<uint32_t, int16_t>;
    EXPECT_EQ(ValueHash<V>{}(V{uint32_t{1}}), ValueHash<uint32_t>{}(1));
    EXPECT_EQ(ValueHash<V>{}(V{int16_t{1}}), ValueHash<uint16_t>{}(1));

    EXPECT_EQ((ValueHash<Vector<uint32_t, 4>>{}({})), 0xa8c7f832281a39c5ull);
    Vector<uint32_t, 4> v{1, 2};
    uint64_t expected = ValueHash<uint64_t>{}(2);
    CombineHash(expected, uint32_t{1}, uint32_t{2});
    EXPECT_EQ(ValueHash<decltype(v)>{}(v), expected);
    EXPECT_EQ(KeyHasher<decltype(v)>{}(v), expected);
    EXPECT_EQ(ValueHash<VectorRef<uint32_t>>{}(v), expected);
}

}  // namespace
}  // namespace vesk::utils
