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

/// Declares that its destruction frees nothing, in an allocator that runs every destructor.
struct Claims : Base {
    using DestroyedWithoutDestructor = Claims;
    explicit Claims(int i) : Base(i) {}
};

// An allocator of the kind that runs every destructor runs that of a class that declares it frees
// nothing (the tests above: every object of Base is destroyed).
TEST_F(BlockAllocatorTest, RecordedAllocatorRunsEveryDestructor) {
    {
        BlockAllocator<Base> plain;
        plain.Create<Claims>(7);
    }
    EXPECT_EQ(destroyed, (std::vector<int>{7}));
}

}  // namespace
}  // namespace vesk::utils

// The classes of the allocators that skip destructors: castable, each with a type record of its
// own, which a walk reads the size from.
namespace vesk::utils::block_allocator_test {

/// Every destroyed object's id, in order.
std::vector<int> destroyed;

class Node : public Castable<Node> {
  public:
    explicit Node(int i) : id(i) {}
    ~Node() override { destroyed.push_back(id); }
    const int id;
};

/// Declares that its destruction frees nothing: its destructor is skipped.
class Leaf : public Castable<Leaf, Node> {
  public:
    using DestroyedWithoutDestructor = Leaf;
    explicit Leaf(int i) : Base(i) {}
};

/// Derives from Leaf but not its claim: destroyed.
class LeafChild : public Castable<LeafChild, Leaf> {
  public:
    explicit LeafChild(int i) : Base(i) {}
};

/// Large enough that a few blocks fill: objects then follow one another across blocks, and some
/// blocks end with unused bytes.
class Big : public Castable<Big, Node> {
  public:
    using DestroyedWithoutDestructor = Big;
    explicit Big(int i) : Base(i) {}
    char pad[3000] = {};
};

/// Tells per object whether its destruction frees anything: only those that say so are destroyed.
class Checked : public Castable<Checked, Node> {
  public:
    using ChecksHeldResources = Checked;
    Checked(int i, bool holds) : Base(i), holds_(holds) {}
    bool HoldsResources() const { return holds_; }

  private:
    const bool holds_;
};

/// Derives from Checked but not its claim: always destroyed.
class CheckedChild : public Castable<CheckedChild, Checked> {
  public:
    CheckedChild(int i, bool holds) : Base(i, holds) {}
};

}  // namespace vesk::utils::block_allocator_test

VESK_INSTANTIATE_TYPEINFO(vesk::utils::block_allocator_test::Node);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::block_allocator_test::Leaf);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::block_allocator_test::LeafChild);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::block_allocator_test::Big);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::block_allocator_test::Checked);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::block_allocator_test::CheckedChild);

namespace vesk::utils::block_allocator_test {
namespace {

template <typename ALLOCATOR>
class SkippingBlockAllocatorTest : public testing::Test {
  protected:
    void SetUp() override { destroyed.clear(); }
};

using Kinds = testing::Types<BlockAllocator<Node, AllocatorKind::kSkippingDestructors>,
                             BlockAllocator<Node, AllocatorKind::kWalked>>;
TYPED_TEST_SUITE(SkippingBlockAllocatorTest, Kinds);

/// @returns the ids of the objects of `allocator`, as its walk visits them
template <typename ALLOCATOR>
std::vector<int> Visit(const ALLOCATOR& allocator) {
    std::vector<int> ids;
    for (const Node* object : allocator.Objects()) {
        ids.push_back(object->id);
    }
    return ids;
}

// Both kinds visit every object in creation order, over several blocks and a block end left
// unused, and destroy, in creation order, exactly the objects of the classes that do not declare
// they free nothing; moving and resetting keep that, and a reset allocator is as new.
TYPED_TEST(SkippingBlockAllocatorTest, VisitsAllAndDestroysTheOthers) {
    for (int count : {0, 1, 100, 300}) {
        SCOPED_TRACE(count);
        destroyed.clear();
        TypeParam allocator;
        EXPECT_TRUE(Visit(allocator).empty());
        std::vector<int> all;
        std::vector<int> kept;
        for (int i = 0; i < count; i++) {
            switch (i % 4) {
                case 0:
                    allocator.template Create<Node>(i);
                    kept.push_back(i);
                    break;
                case 1:
                    allocator.template Create<Leaf>(i);
                    break;
                case 2:
                    allocator.template Create<LeafChild>(i);
                    kept.push_back(i);
                    break;
                default:
                    allocator.template Create<Big>(i);
                    break;
            }
            all.push_back(i);
        }
        EXPECT_EQ(allocator.Count(), static_cast<size_t>(count));
        EXPECT_EQ(Visit(allocator), all);
        TypeParam moved(std::move(allocator));
        EXPECT_TRUE(Visit(allocator).empty());  // NOLINT(bugprone-use-after-move)
        EXPECT_EQ(Visit(moved), all);
        moved.Reset();
        EXPECT_EQ(destroyed, kept);
        EXPECT_TRUE(Visit(moved).empty());
        moved.template Create<Leaf>(count);
        EXPECT_EQ(Visit(moved), std::vector<int>{count});
    }
}

// An object of a class that tells whether it holds resources is destroyed exactly when it says
// so; a subclass that does not repeat the claim is always destroyed. The walk visits them all.
TYPED_TEST(SkippingBlockAllocatorTest, DestroysTheObjectsThatSayTheyHoldResources) {
    TypeParam allocator;
    allocator.template Create<Checked>(0, false);
    allocator.template Create<Checked>(1, true);
    allocator.template Create<CheckedChild>(2, false);
    allocator.template Create<Checked>(3, false);
    allocator.template Create<CheckedChild>(4, true);
    EXPECT_EQ(Visit(allocator), (std::vector<int>{0, 1, 2, 3, 4}));
    allocator.Reset();
    EXPECT_EQ(destroyed, (std::vector<int>{1, 2, 4}));
}

// A walk begun before more objects are made ends where the objects ended when it began, as a
// walk over pages does; one begun afterwards visits the new objects too.
TYPED_TEST(SkippingBlockAllocatorTest, WalkEndsAtTheEndItTook) {
    TypeParam allocator;
    for (int i = 0; i < 40; i++) {
        allocator.template Create<Big>(i);
    }
    std::vector<int> visited;
    for (const Node* object : allocator.Objects()) {
        visited.push_back(object->id);
        if (visited.size() == 1) {
            for (int i = 40; i < 60; i++) {
                allocator.template Create<Leaf>(i);
            }
        }
    }
    EXPECT_EQ(visited.size(), 40u);
    EXPECT_EQ(Visit(allocator).size(), 60u);
}

}  // namespace
}  // namespace vesk::utils::block_allocator_test
