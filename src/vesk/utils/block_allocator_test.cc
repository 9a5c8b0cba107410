// Copyright 2026 The vesk Authors

#include "vesk/utils/block_allocator.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace vesk::utils {
namespace {

/// Every destroyed object's id, in order.
std::vector<int> destroyed;

struct Base {
    explicit Base(int i) : id(i) {}
    virtual ~Base() { destroyed.push_back(id); }
    int id;
};

/// 64 bytes: a vtable pointer, the id and padding.
struct Small : Base {
    explicit Small(int i) : Base(i) {}
    char pad[48];
};
static_assert(sizeof(Small) == 64);

/// Fills the rest of a block after a Small and its page of 32 pointers (272 bytes).
template <size_t SIZE>
struct Filler : Base {
    explicit Filler(int i) : Base(i) {}
    char pad[SIZE - 16];
};

constexpr size_t kPageBytes = 32 * sizeof(void*) + 2 * sizeof(void*);
constexpr size_t kRest = 65536 - 64 - kPageBytes;

class BlockAllocatorTest : public testing::Test {
  protected:
    void SetUp() override { destroyed.clear(); }
};

TEST_F(BlockAllocatorTest, PlacementInBlocks) {
    BlockAllocator<Base> allocator;
    // The first object lies at the start of the block and its page right after it;
    // an object that ends exactly at the block's end still fits.
    auto* first = allocator.Create<Small>(0);
    auto* exact = allocator.Create<Filler<kRest>>(1);
    static_assert(sizeof(Filler<kRest>) == kRest);
    EXPECT_EQ(reinterpret_cast<char*>(exact), reinterpret_cast<char*>(first) + 64 + kPageBytes);

    // One byte more (8 after alignment) starts a new block.
    BlockAllocator<Base> other;
    auto* a = other.Create<Small>(0);
    auto* b = other.Create<Filler<kRest + 8>>(1);
    EXPECT_NE(reinterpret_cast<char*>(b), reinterpret_cast<char*>(a) + 64 + kPageBytes);
    auto* c = other.Create<Small>(2);
    EXPECT_EQ(reinterpret_cast<char*>(c), reinterpret_cast<char*>(b) + sizeof(*b));
    EXPECT_EQ(other.Count(), 3u);
}

TEST_F(BlockAllocatorTest, ResetDestroysInCreationOrder) {
    for (int count : {32, 33, 0, 100, 3000}) {
        destroyed.clear();
        BlockAllocator<Base> allocator;
        std::vector<int> expected;
        for (int i = 0; i < count; i++) {
            allocator.Create<Base>(i);
            expected.push_back(i);
        }
        EXPECT_EQ(allocator.Count(), static_cast<size_t>(count));
        std::vector<int> visited;
        for (Base* object : allocator.Objects()) {
            visited.push_back(object->id);
        }
        EXPECT_EQ(visited, expected);
        allocator.Reset();
        EXPECT_EQ(destroyed, expected) << count;
        EXPECT_EQ(allocator.Count(), 0u);
        // After a reset the allocator behaves as new.
        allocator.Create<Base>(count);
        EXPECT_EQ(allocator.Count(), 1u);
    }
}

TEST_F(BlockAllocatorTest, Moves) {
    BlockAllocator<Base> a;
    a.Create<Base>(1);
    a.Create<Base>(2);
    BlockAllocator<Base> b(std::move(a));
    EXPECT_EQ(a.Count(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(b.Count(), 2u);

    BlockAllocator<Base> c;
    c.Create<Base>(3);
    c = std::move(b);  // destroys c's own object first
    EXPECT_EQ(destroyed, (std::vector<int>{3}));
    EXPECT_EQ(c.Count(), 2u);
    auto& alias = c;
    c = std::move(alias);
    EXPECT_EQ(c.Count(), 2u);
    EXPECT_EQ(destroyed, (std::vector<int>{3}));
    destroyed.clear();
    c.Reset();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));
}

TEST_F(BlockAllocatorTest, BlocksAreReusedThroughThePool) {
    using Pool = detail::BlockPool;
    Pool::Trim();
    ASSERT_EQ(Pool::CachedCount(), 0u);
    std::vector<void*> first_blocks;
    {
        BlockAllocator<Base> allocator;
        // Three blocks: each Filler nearly fills one.
        for (int i = 0; i < 3; i++) {
            first_blocks.push_back(allocator.Create<Filler<kRest>>(i));
        }
        EXPECT_EQ(Pool::CachedCount(), 0u);
    }
    EXPECT_EQ(Pool::CachedCount(), 3u);
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2}));

    // A new arena takes the cached blocks, most recently released first, and still places and
    // destroys its objects as usual.
    {
        BlockAllocator<Base> allocator;
        auto* object = allocator.Create<Small>(7);
        EXPECT_EQ(Pool::CachedCount(), 2u);
        EXPECT_NE(std::find(first_blocks.begin(), first_blocks.end(), static_cast<void*>(object)),
                  first_blocks.end());
        EXPECT_EQ(object->id, 7);
    }
    EXPECT_EQ(Pool::CachedCount(), 3u);

    // The pool keeps at most kMaxCached blocks; the others are freed.
    {
        BlockAllocator<Base> allocator;
        for (size_t i = 0; i < Pool::kMaxCached + 5; i++) {
            allocator.Create<Filler<kRest>>(static_cast<int>(i));
        }
        EXPECT_EQ(Pool::CachedCount(), 0u);
    }
    EXPECT_EQ(Pool::CachedCount(), Pool::kMaxCached);
    Pool::Trim();
    EXPECT_EQ(Pool::CachedCount(), 0u);
}

TEST_F(BlockAllocatorTest, FullPoolKeepsTheHighestChunks) {
    using Pool = detail::BlockPool;
    using Order = std::vector<void*> (*)(const std::vector<void*>& ascending);
    const std::pair<const char*, Order> orders[] = {
        {"ascending", [](const std::vector<void*>& ascending) { return ascending; }},
        {"descending",
         [](const std::vector<void*>& ascending) {
             return std::vector<void*>(ascending.rbegin(), ascending.rend());
         }},
        {"interleaved",
         [](const std::vector<void*>& ascending) {
             std::vector<void*> out;
             for (size_t i = 0, j = ascending.size(); i < j; i++) {
                 out.push_back(ascending[i]);
                 if (i < --j) {
                     out.push_back(ascending[j]);
                 }
             }
             return out;
         }},
    };
    // Whatever the order of release, a full pool keeps the chunks at the highest addresses,
    // frees the others, and hands the kept ones out lowest first.
    for (const auto& [name, order] : orders) {
        SCOPED_TRACE(name);
        Pool::Trim();
        std::vector<void*> chunks;
        for (size_t i = 0; i < Pool::kMaxCached + 8; i++) {
            chunks.push_back(Pool::Acquire());
        }
        std::sort(chunks.begin(), chunks.end(), std::less<void*>());
        const std::vector<void*> highest(chunks.end() - Pool::kMaxCached, chunks.end());
        for (void* chunk : order(chunks)) {
            Pool::Release(chunk);
        }
        ASSERT_EQ(Pool::CachedCount(), Pool::kMaxCached);
        std::vector<void*> acquired;
        for (size_t i = 0; i < Pool::kMaxCached; i++) {
            acquired.push_back(Pool::Acquire());
        }
        EXPECT_EQ(acquired, highest);
        for (void* chunk : acquired) {
            Pool::Release(chunk);
        }
    }
    Pool::Trim();
    EXPECT_EQ(Pool::CachedCount(), 0u);
}

/// The base of a family whose allocators skip the destructors of the classes that declare
/// they free nothing.
struct Node {
    using SkipsDestructors = Node;
    explicit Node(int i) : id(i) {}
    virtual ~Node() { destroyed.push_back(id); }
    int id;
};

/// Declares that its destruction frees nothing: its destructor is skipped.
struct Leaf : Node {
    using DestroyedWithoutDestructor = Leaf;
    explicit Leaf(int i) : Node(i) {}
};

/// Declares that its destruction frees nothing, in a family that runs every destructor.
struct Claims : Base {
    using DestroyedWithoutDestructor = Claims;
    explicit Claims(int i) : Base(i) {}
};

/// Inherits the declaration's name but not the claim: destroyed.
struct LeafChild : Leaf {
    explicit LeafChild(int i) : Leaf(i) {}
};

// A family that skips destructors destroys the other objects in creation order, over more than
// one page of them, and still visits every object in creation order; moving the allocator keeps
// both. A family without the declaration destroys a class that declares it (the tests above: every
// object of Base is destroyed).
TEST_F(BlockAllocatorTest, SkippedDestructorsInFamiliesThatAllowThem) {
    BlockAllocator<Node> allocator;
    std::vector<int> all;
    std::vector<int> kept;
    for (int i = 0; i < 100; i++) {
        switch (i % 3) {
            case 0:
                allocator.Create<Node>(i);
                kept.push_back(i);
                break;
            case 1:
                allocator.Create<Leaf>(i);
                break;
            default:
                allocator.Create<LeafChild>(i);
                kept.push_back(i);
                break;
        }
        all.push_back(i);
    }
    BlockAllocator<Node> moved(std::move(allocator));
    EXPECT_EQ(moved.Count(), 100u);
    std::vector<int> visited;
    for (const Node* object : moved.Objects()) {
        visited.push_back(object->id);
    }
    EXPECT_EQ(visited, all);
    moved.Reset();
    EXPECT_EQ(destroyed, kept);

    destroyed.clear();
    {
        BlockAllocator<Base> plain;
        plain.Create<Claims>(7);
    }
    EXPECT_EQ(destroyed, (std::vector<int>{7}));
}

}  // namespace
}  // namespace vesk::utils
