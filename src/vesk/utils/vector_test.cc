// Copyright 2026 The vesk Authors

#include "vesk/utils/vector.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace vesk::utils {
namespace {

/// @returns true when the vector's elements live inside the vector object
template <typename T, size_t N>
bool IsInline(const Vector<T, N>& v) {
    auto* data = reinterpret_cast<const char*>(v.begin());
    auto* self = reinterpret_cast<const char*>(&v);
    return data >= self && data < self + sizeof(v);
}

/// Records the order in which elements are destroyed.
struct Tracked {
    Tracked() : Tracked(-1, nullptr) {}
    Tracked(int i, std::vector<int>* log) : id(i), destroyed(log) {}
    Tracked(const Tracked& other) = default;
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() {
        if (destroyed != nullptr) {
            destroyed->push_back(id);
        }
    }
    int id;
    std::vector<int>* destroyed;
};

TEST(VectorTest, GrowthAndCapacities) {
    int objects[20];
    Vector<int*, 8> v;
    EXPECT_EQ(v.Capacity(), 8u);
    EXPECT_TRUE(v.IsEmpty());
    for (int i = 0; i < 8; i++) {
        v.Push(&objects[i]);
    }
    EXPECT_EQ(v.Capacity(), 8u);
    EXPECT_TRUE(IsInline(v));
    v.Push(&objects[8]);
    EXPECT_EQ(v.Capacity(), 16u);
    EXPECT_TRUE(v.IsHeap());
    for (int i = 9; i < 17; i++) {
        v.Push(&objects[i]);
    }
    EXPECT_EQ(v.Capacity(), 32u);
    EXPECT_EQ(v.Length(), 17u);
    for (int i = 0; i < 17; i++) {
        EXPECT_EQ(v[static_cast<size_t>(i)], &objects[i]);
    }
    EXPECT_EQ(v.Front(), &objects[0]);
    EXPECT_EQ(v.Back(), &objects[16]);

    // N = 0 starts on the heap with room for two.
    Vector<int, 0> heap;
    EXPECT_EQ(heap.Capacity(), 0u);
    heap.Push(1);
    EXPECT_EQ(heap.Capacity(), 2u);
    EXPECT_TRUE(heap.IsHeap());

    // Reserve never shrinks; Clear keeps the storage.
    v.Reserve(4);
    EXPECT_EQ(v.Capacity(), 32u);
    v.Clear();
    EXPECT_EQ(v.Length(), 0u);
    EXPECT_EQ(v.Capacity(), 32u);
}

// Length and capacity are 32 bits wide: a request past them throws, as a standard container
// does past its max_size(), instead of wrapping to a small capacity. The vector is unchanged.
TEST(VectorTest, MoreElementsThanAVectorHoldsThrowsLengthError) {
    Vector<uint8_t, 4> v{1, 2, 3};
    EXPECT_THROW(v.Reserve(static_cast<size_t>(kMaxVectorLength) + 1), std::length_error);
    EXPECT_THROW(v.Resize(static_cast<size_t>(kMaxVectorLength) + 1), std::length_error);
    EXPECT_THROW(v.Resize(static_cast<size_t>(kMaxVectorLength) + 1, uint8_t{7}),
                 std::length_error);
    EXPECT_EQ(v.Length(), 3u);
    EXPECT_EQ(v.Capacity(), 4u);
    EXPECT_EQ(v.Back(), 3u);
}

TEST(VectorTest, PushOwnElementWhileGrowing) {
    Vector<std::string, 2> v;
    v.Push("a long string that is allocated on the heap, not in the string");
    v.Push("b");
    ASSERT_EQ(v.Length(), v.Capacity());
    v.Push(v[0]);  // the storage of v[0] moves during this push
    v.Push(std::move(v[1]));
    v.Emplace(v[0]);
    ASSERT_EQ(v.Length(), 5u);
    EXPECT_EQ(v[2], v[0]);
    EXPECT_EQ(v[3], "b");
    EXPECT_EQ(v[4], v[0]);
}

TEST(VectorTest, PopResizeAndDestructionOrder) {
    std::vector<int> destroyed;
    {
        Vector<Tracked, 2> v;
        for (int i = 0; i < 5; i++) {
            v.Emplace(i, &destroyed);
        }
        destroyed.clear();  // moves during growth destroyed old copies

        Tracked last = v.Pop();
        EXPECT_EQ(last.id, 4);
        EXPECT_EQ(v.Length(), 4u);
        EXPECT_EQ(destroyed, (std::vector<int>{4}));  // the moved-out slot
        last.destroyed = nullptr;

        destroyed.clear();
        v.Resize(2);  // destroys exactly the trailing elements, last first
        EXPECT_EQ(destroyed, (std::vector<int>{3, 2}));
        destroyed.clear();
    }
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1}));  // destruction in order

    Vector<int, 4> ints{1, 2};
    ints.Resize(6);
    EXPECT_EQ(ints, (Vector<int, 4>{1, 2, 0, 0, 0, 0}));
    ints.Resize(7, 9);
    EXPECT_EQ(ints.Back(), 9);
}

TEST(VectorTest, CopyFromBorrowedReference) {
    Vector<int, 8> source{1, 2, 3};
    Vector<int, 8> copy;
    copy = VectorRef<int>(source);
    EXPECT_EQ(copy.Capacity(), 8u);
    EXPECT_TRUE(IsInline(copy));
    EXPECT_EQ(copy, source);
    EXPECT_EQ(source.Length(), 3u);
    EXPECT_NE(copy.begin(), source.begin());

    // A borrowed heap vector is copied too.
    Vector<int, 2> heap{1, 2, 3, 4, 5};
    ASSERT_TRUE(heap.IsHeap());
    VectorRef<int> borrowed(heap);
    EXPECT_FALSE(borrowed.CanMove());
    Vector<int, 2> taken(std::move(borrowed));
    EXPECT_EQ(heap.Length(), 5u);
    EXPECT_NE(taken.begin(), heap.begin());
    EXPECT_EQ(taken.Capacity(), 5u);  // a heap array of exactly the length

    // Copying to a vector that has room keeps its storage.
    Vector<int, 2> big{1, 2, 3, 4, 5, 6, 7, 8};
    const int* storage = big.begin();
    big = VectorRef<int>(source);
    EXPECT_EQ(big.begin(), storage);
    EXPECT_EQ(big.Length(), 3u);
}

TEST(VectorTest, TakeOverFromMovedHeapVector) {
    Vector<int, 4> source{1, 2, 3, 4, 5};
    ASSERT_TRUE(source.IsHeap());
    const int* storage = source.begin();

    VectorRef<int> ref(std::move(source));
    EXPECT_TRUE(ref.CanMove());
    VectorRef<int> copied_ref(ref);  // a copy only borrows
    EXPECT_FALSE(copied_ref.CanMove());

    Vector<int, 8> dest(std::move(ref));
    EXPECT_EQ(dest.begin(), storage);
    EXPECT_EQ(dest.Length(), 5u);
    EXPECT_EQ(source.Length(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.Capacity(), 0u);
    EXPECT_EQ(source.begin(), nullptr);

    // The emptied source still works, starting again in its inline storage.
    source.Push(7);
    EXPECT_EQ(source.Capacity(), 4u);
    EXPECT_TRUE(IsInline(source));
    EXPECT_EQ(source[0], 7);

    // Moving a heap vector directly takes its storage too.
    Vector<int, 8> again(std::move(dest));
    EXPECT_EQ(again.begin(), storage);
    EXPECT_TRUE(dest.IsEmpty());  // NOLINT(bugprone-use-after-move)
}

TEST(VectorTest, MovedInlineVectorIsCopied) {
    Vector<int, 4> source{1, 2};
    VectorRef<int> ref(std::move(source));
    EXPECT_FALSE(ref.CanMove());
    Vector<int, 4> dest(std::move(ref));
    EXPECT_TRUE(IsInline(dest));
    EXPECT_EQ(dest, (Vector<int, 4>{1, 2}));
    EXPECT_EQ(source.Length(), 2u);  // NOLINT(bugprone-use-after-move)

    Vector<int, 4> direct(std::move(source));
    EXPECT_TRUE(IsInline(direct));
    EXPECT_EQ(direct, dest);

    // Into a smaller inline capacity: a heap array of exactly the length.
    Vector<int, 4> three{1, 2, 3};
    Vector<int, 2> small(std::move(three));
    EXPECT_TRUE(small.IsHeap());
    EXPECT_EQ(small.Capacity(), 3u);
}

TEST(VectorTest, SelfAssignment) {
    Vector<std::string, 2> v{"a", "b", "c"};
    auto& alias = v;
    v = alias;
    EXPECT_EQ(v, (Vector<std::string, 2>{"a", "b", "c"}));
    v = std::move(alias);
    EXPECT_EQ(v, (Vector<std::string, 2>{"a", "b", "c"}));
    v = VectorRef<std::string>(v);
    EXPECT_EQ(v.Length(), 3u);
}

TEST(VectorTest, InsertEraseAndIteration) {
    Vector<int, 4> v{1, 2, 3, 4};
    v.Insert(1, 9);
    EXPECT_EQ(v, (Vector<int, 4>{1, 9, 2, 3, 4}));
    v.Erase(0, 2);
    EXPECT_EQ(v, (Vector<int, 4>{2, 3, 4}));
    std::vector<int> reversed(v.rbegin(), v.rend());
    EXPECT_EQ(reversed, (std::vector<int>{4, 3, 2}));
    VectorRef<int> ref(v);
    EXPECT_EQ(ref.Length(), 3u);
    EXPECT_EQ(ref.Front(), 2);
    EXPECT_EQ(ref.Back(), 4);
    EXPECT_EQ(VectorRef<int>().Length(), 0u);
    EXPECT_TRUE(VectorRef<int>().IsEmpty());
}

}  // namespace
}  // namespace vesk::utils
