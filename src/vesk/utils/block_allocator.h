// Copyright 2026 The vesk Authors
//
// utils::BlockAllocator<T>: an arena that owns objects derived from T (T has a
// virtual destructor). Objects are placed one after another in 64 KiB blocks by
// bumping an offset, never freed one by one, and destroyed together, in the order
// they were made, by Reset() or the allocator's destructor. Each object made is
// recorded in pages of 32 pointers that are bump-allocated in the same blocks.
// Addresses of objects stay fixed until the reset.
//
// A program's syntax-tree and semantic nodes number hundreds of thousands, most of classes whose
// destruction frees nothing. Such a class says so with `using DestroyedWithoutDestructor =
// Class;` (naming the class itself, so that a derived class does not inherit the claim). The
// allocators of these families are of another kind (AllocatorKind):
// - kSkippingDestructors: the allocator keeps its pages of every object, and records the objects
//   whose destructors run in a list of their own, which the reset walks;
// - kWalked: the objects whose destructors run are listed as well, and nothing else is recorded
//   per object: the objects are found by walking the blocks, each object's type record
//   (utils::TypeInfo) giving its size (objects lie one after another, 8 bytes aligned, and each
//   block keeps the number of bytes used). Every object made in such an allocator is of a class
//   with a type record of its own (Create() checks that its class derives from utils::Castable
//   of itself). This suits families that are seldom walked: a walk reads each object's record.
//
// Blocks come from a per-thread pool of released blocks (see detail::BlockPool), so a
// program made after another one was destroyed reuses its memory instead of asking the
// system for fresh pages.

#ifndef SRC_VESK_UTILS_BLOCK_ALLOCATOR_H_
#define SRC_VESK_UTILS_BLOCK_ALLOCATOR_H_

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "vesk/utils/castable.h"

namespace vesk::utils {

namespace detail {

/// Whether the objects of class `U` tell, once made, whether their destruction frees anything:
/// `U` declares `using ChecksHeldResources = U;` (naming itself, so that a derived class does
/// not inherit the claim) and `bool HoldsResources() const`, whose answer for an object never
/// changes after its construction and is false only when no field or base of the object holds a
/// resource. Allocators that skip destructors list only the objects that answer true.
template <typename U, typename = void>
struct ChecksHeldResources : std::false_type {};
template <typename U>
struct ChecksHeldResources<U, std::void_t<typename U::ChecksHeldResources>>
    : std::is_same<typename U::ChecksHeldResources, U> {};

/// A per-thread cache of released memory chunks of one fixed size, shared by every
/// block allocator and symbol table of the thread. Programs are made and destroyed
/// in quick succession (every transform makes one); reusing their chunks spares the
/// allocator and the page faults of fresh memory. At most kMaxCached chunks are
/// kept; the rest go back to the system. A full cache keeps the chunks at the highest
/// addresses (see Release()).
class BlockPool {
  public:
    /// The usable size of a chunk: 64 KiB of data and room for a block header.
    static constexpr size_t kChunkSize = 64 * 1024 + 64;
    /// The most chunks kept per thread (8 MiB)
    static constexpr size_t kMaxCached = 128;

    /// @returns a chunk of kChunkSize bytes, aligned to 16 bytes: the cached chunk at the
    /// lowest address, or a new one
    static void* Acquire();

    /// Gives a chunk from Acquire() back to the pool. A full pool keeps the chunks at the
    /// highest addresses and frees the lowest: held at the top of the heap, they keep the
    /// system allocator from giving that memory back after a large program, which the next
    /// one would fault in again page by page.
    static void Release(void* chunk);

    /// @returns the number of chunks cached by the calling thread
    static size_t CachedCount();

    /// Frees every chunk cached by the calling thread.
    static void Trim();
};

}  // namespace detail

/// How a block allocator keeps track of its objects (see the file comment)
enum class AllocatorKind {
    /// Every object is recorded in pages, and every destructor runs
    kRecorded,
    /// Every object is recorded in pages; the destructors that free nothing are skipped
    kSkippingDestructors,
    /// Objects are found through their type records; the destructors that free nothing are
    /// skipped
    kWalked,
};

/// An arena of objects derived from T.
template <typename T, AllocatorKind KIND = AllocatorKind::kRecorded>
class BlockAllocator {
  public:
    /// Bytes of payload in one block
    static constexpr size_t kBlockSize = 64 * 1024;
    /// Object pointers recorded per page
    static constexpr size_t kPageSize = 32;

  private:
    struct Block {
        alignas(16) unsigned char data[kBlockSize];
        Block* next;
        /// The bytes of `data` in use, once the block is no longer the current one
        uint64_t used;
    };
    static_assert(sizeof(Block) <= detail::BlockPool::kChunkSize);

    struct Page {
        T* ptrs[kPageSize];
        Page* next;
        Page* prev;
    };

  public:
    /// Iterator over the objects of an allocator that records them, in creation order
    template <bool IS_CONST>
    class PageIterator {
      public:
        using Ptr = std::conditional_t<IS_CONST, const T*, T*>;
        /// @returns the object
        Ptr operator*() const { return page_->ptrs[index_]; }
        /// Advances to the next object
        PageIterator& operator++() {
            if (++index_ == kPageSize) {
                page_ = page_->next;
                index_ = 0;
            }
            return *this;
        }
        bool operator==(const PageIterator& o) const {
            return page_ == o.page_ && index_ == o.index_;
        }
        bool operator!=(const PageIterator& o) const { return !(*this == o); }

      private:
        friend class BlockAllocator;
        PageIterator(Page* page, size_t index) : page_(page), index_(index) {}
        Page* page_;
        size_t index_;
    };

    /// Iterator over the objects of an allocator whose objects are found by walking its blocks,
    /// in creation order
    template <bool IS_CONST>
    class WalkIterator {
      public:
        using Ptr = std::conditional_t<IS_CONST, const T*, T*>;
        /// @returns the object
        Ptr operator*() const { return Object(); }
        /// Advances to the next object
        WalkIterator& operator++() {
            offset_ += Object()->TypeInfo().size;
            if (__builtin_expect(offset_ >= limit_, 0)) {
                NextBlock();
            }
            return *this;
        }
        bool operator==(const WalkIterator& o) const {
            return block_ == o.block_ && offset_ == o.offset_;
        }
        bool operator!=(const WalkIterator& o) const { return !(*this == o); }

      private:
        friend class BlockAllocator;
        WalkIterator(const BlockAllocator* allocator, Block* block, uint64_t offset)
            : allocator_(allocator),
              block_(block),
              offset_(offset),
              limit_(block ? allocator->UsedBytes(block) : 0) {}
        T* Object() const { return reinterpret_cast<T*>(block_->data + offset_); }
        /// Moves on to the next block at the end of one, except at the end of the current block,
        /// where the walk ends
        void NextBlock() {
            if (block_ == allocator_->current_block_) {
                limit_ = UINT64_MAX;
                return;
            }
            block_ = block_->next;
            offset_ = 0;
            limit_ = allocator_->UsedBytes(block_);
        }
        const BlockAllocator* allocator_;
        Block* block_;
        uint64_t offset_;
        /// The bytes in use in `block_` when the walk entered it
        uint64_t limit_;
    };

    /// The iterator over the objects
    template <bool IS_CONST>
    using IteratorT = std::conditional_t<KIND == AllocatorKind::kWalked,
                                         WalkIterator<IS_CONST>,
                                         PageIterator<IS_CONST>>;

    /// A range over the objects, in creation order
    template <bool IS_CONST>
    class View {
      public:
        /// @returns an iterator to the first object
        IteratorT<IS_CONST> begin() const { return allocator_->Begin<IS_CONST>(); }
        /// @returns the end iterator
        IteratorT<IS_CONST> end() const { return allocator_->End<IS_CONST>(); }

      private:
        friend class BlockAllocator;
        explicit View(const BlockAllocator* allocator) : allocator_(allocator) {}
        const BlockAllocator* allocator_;
    };

    /// Constructs an empty allocator.
    BlockAllocator() = default;

    /// Destroys every object (in creation order) and frees every block.
    ~BlockAllocator() { Reset(); }

    BlockAllocator(const BlockAllocator&) = delete;
    BlockAllocator& operator=(const BlockAllocator&) = delete;

    /// Takes the other allocator's objects and blocks; the other is left empty.
    BlockAllocator(BlockAllocator&& other) { TakeFrom(other); }

    /// Resets this allocator, then takes the other's objects and blocks; the other is
    /// left empty. Assigning an allocator to itself changes nothing.
    BlockAllocator& operator=(BlockAllocator&& other) {
        if (this != &other) {
            Reset();
            TakeFrom(other);
        }
        return *this;
    }

    /// Makes a U (which is T or derives from T) from `args`. The allocator owns it.
    /// @returns the new object
    template <typename U = T, typename... ARGS>
    U* Create(ARGS&&... args) {
        static_assert(std::is_same_v<T, U> || std::is_base_of_v<T, U>,
                      "U must be T or derive from T");
        static_assert(sizeof(U) <= kBlockSize, "object larger than a block");
        static_assert(alignof(U) <= 16, "object alignment above 16 bytes");
        if constexpr (kWalked) {
            static_assert(std::is_base_of_v<Castable<U, typename U::VeskCastableBaseClass>, U>,
                          "an object found by its type record needs a type record of its own");
            static_assert(alignof(U) <= 8 && sizeof(U) % 8 == 0,
                          "objects found by their type records lie 8 bytes apart");
            void* mem = Allocate(sizeof(U), 8);
            U* object = new (mem) U(std::forward<ARGS>(args)...);
            if constexpr (!DestroyedWithoutDestructor<U>::value) {
                if (NeedsDestructor(object)) {
                    destroyed_.Push(object);
                }
            }
            count_++;
            return object;
        } else {
            void* mem = Allocate(sizeof(U), alignof(U));
            U* object = new (mem) U(std::forward<ARGS>(args)...);
            Record(object);
            if constexpr (kSkips && !DestroyedWithoutDestructor<U>::value) {
                if (NeedsDestructor(object)) {
                    destroyed_.Push(object);
                }
            }
            count_++;
            return object;
        }
    }

    /// Destroys every object, in creation order, and frees every block. The
    /// allocator is empty afterwards.
    void Reset() {
        if constexpr (kSkips) {
            destroyed_.DestroyAll();
        } else {
            for (Page* page = first_page_; page != nullptr; page = page->next) {
                size_t n = (page == current_page_) ? index_ : kPageSize;
                for (size_t i = 0; i < n; i++) {
                    page->ptrs[i]->~T();
                }
            }
        }
        Block* block = first_block_;
        while (block != nullptr) {
            Block* next = block->next;
            detail::BlockPool::Release(block);
            block = next;
        }
        SetEmpty();
    }

    /// @returns the number of objects made since the last reset
    size_t Count() const { return static_cast<size_t>(count_); }

    /// @returns the objects in creation order
    View<false> Objects() { return View<false>(this); }
    /// @returns the objects in creation order
    View<true> Objects() const { return View<true>(this); }

  private:
    /// Whether the objects are found by walking the blocks, without records
    static constexpr bool kWalked = KIND == AllocatorKind::kWalked;
    /// Whether the objects whose destructors run have a list of their own
    static constexpr bool kSkips = KIND != AllocatorKind::kRecorded;
    /// Whether `U` declares that its destruction frees nothing
    template <typename U>
    using DestroyedWithoutDestructor = detail::DestroyedWithoutDestructor<U>;

    /// @returns false when `object`, just made, says that its destruction frees nothing
    template <typename U>
    static bool NeedsDestructor(const U* object) {
        if constexpr (detail::ChecksHeldResources<U>::value) {
            return object->HoldsResources();
        } else {
            return true;
        }
    }

    /// @returns the bytes in use in `block`
    uint64_t UsedBytes(const Block* block) const {
        return block == current_block_ ? offset_ : block->used;
    }

    template <bool IS_CONST>
    IteratorT<IS_CONST> Begin() const {
        if constexpr (kWalked) {
            return {this, count_ != 0 ? first_block_ : nullptr, 0};
        } else {
            return {first_page_, 0};
        }
    }

    template <bool IS_CONST>
    IteratorT<IS_CONST> End() const {
        if constexpr (kWalked) {
            // The end of the objects is the free space of the current block. Once the current
            // block is full, the walk moves on from it to its next block, null.
            if (count_ == 0) {
                return {this, nullptr, 0};
            }
            return {this, current_block_, offset_};
        } else {
            if (current_page_ != nullptr && index_ < kPageSize) {
                return {current_page_, index_};
            }
            return {nullptr, 0};
        }
    }

    /// @returns `size` bytes at the next multiple of `align` (at least 8) in the
    /// current block, starting a new block when they do not fit. Every object made comes
    /// through here: the common case is kept inline, the new block out of line.
    __attribute__((always_inline)) void* Allocate(size_t size, size_t align) {
        if (align < 8) {
            align = 8;
        }
        const uint64_t offset = (offset_ + align - 1) & ~static_cast<uint64_t>(align - 1);
        if (__builtin_expect(offset + size > kBlockSize, 0)) {
            return AllocateInNewBlock(size);
        }
        void* mem = current_block_->data + offset;
        offset_ = offset + size;
        return mem;
    }

    /// @returns `size` bytes at the start of a new block
    __attribute__((noinline)) void* AllocateInNewBlock(size_t size) {
        Block* block = new (detail::BlockPool::Acquire()) Block;
        block->used = 0;
        if (current_block_ != nullptr) {
            current_block_->used = offset_;
        }
        Append(block, first_block_, current_block_);
        offset_ = size;
        return block->data;
    }

    /// Records `object` for its destruction. The common case is kept inline.
    __attribute__((always_inline)) void Record(T* object) {
        if (__builtin_expect(index_ >= kPageSize, 0)) {
            NewPage();
        }
        current_page_->ptrs[index_++] = object;
    }

    /// Starts a new page of recorded objects.
    __attribute__((noinline)) void NewPage() {
        Page* page = static_cast<Page*>(Allocate(sizeof(Page), alignof(Page)));
        page->prev = current_page_;
        Append(page, first_page_, current_page_);
        index_ = 0;
    }

    /// Links `node` (a Block or a Page) after `last`, the end of the list that starts at
    /// `first`, and makes it the end.
    template <typename NODE>
    static void Append(NODE* node, NODE*& first, NODE*& last) {
        node->next = nullptr;
        if (last != nullptr) {
            last->next = node;
        } else {
            first = node;
        }
        last = node;
    }

    void TakeFrom(BlockAllocator& other) {
        first_block_ = other.first_block_;
        current_block_ = other.current_block_;
        offset_ = other.offset_;
        first_page_ = other.first_page_;
        current_page_ = other.current_page_;
        index_ = other.index_;
        count_ = other.count_;
        destroyed_.TakeFrom(other.destroyed_);
        other.SetEmpty();
    }

    void SetEmpty() {
        first_block_ = nullptr;
        current_block_ = nullptr;
        offset_ = kBlockSize;
        first_page_ = nullptr;
        current_page_ = nullptr;
        index_ = kPageSize;
        count_ = 0;
    }

    Block* first_block_ = nullptr;
    Block* current_block_ = nullptr;
    uint64_t offset_ = kBlockSize;
    Page* first_page_ = nullptr;
    Page* current_page_ = nullptr;
    uint64_t index_ = kPageSize;
    uint64_t count_ = 0;
    /// A list of objects, in chunks of their own (not in the blocks, which a walk reads as
    /// objects only)
    class ObjectList {
      public:
        ObjectList() = default;
        ObjectList(const ObjectList&) = delete;
        ObjectList& operator=(const ObjectList&) = delete;
        ~ObjectList() { Free(); }

        /// Appends `object`. The common case is kept inline.
        __attribute__((always_inline)) void Push(T* object) {
            if (__builtin_expect(index_ == kChunkLength, 0)) {
                NewChunk();
            }
            last_->objects[index_++] = object;
        }

        /// Destroys the objects, in the order they were appended, and empties the list.
        void DestroyAll() {
            for (Chunk* chunk = first_; chunk != nullptr; chunk = chunk->next) {
                const size_t n = chunk == last_ ? index_ : kChunkLength;
                for (size_t i = 0; i < n; i++) {
                    chunk->objects[i]->~T();
                }
            }
            Free();
        }

        /// Takes the objects of `other`, which is left empty; this list must be empty.
        void TakeFrom(ObjectList& other) {
            first_ = other.first_;
            last_ = other.last_;
            index_ = other.index_;
            other.first_ = nullptr;
            other.last_ = nullptr;
            other.index_ = kChunkLength;
        }

      private:
        static constexpr size_t kChunkLength = 255;
        struct Chunk {
            T* objects[kChunkLength];
            Chunk* next;
        };

        __attribute__((noinline)) void NewChunk() {
            Chunk* chunk = new Chunk;
            chunk->next = nullptr;
            if (last_ != nullptr) {
                last_->next = chunk;
            } else {
                first_ = chunk;
            }
            last_ = chunk;
            index_ = 0;
        }

        void Free() {
            while (first_ != nullptr) {
                Chunk* next = first_->next;
                delete first_;
                first_ = next;
            }
            last_ = nullptr;
            index_ = kChunkLength;
        }

        Chunk* first_ = nullptr;
        Chunk* last_ = nullptr;
        size_t index_ = kChunkLength;
    };

    /// When kSkips, the objects whose destructors run, in creation order
    ObjectList destroyed_;
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_BLOCK_ALLOCATOR_H_
