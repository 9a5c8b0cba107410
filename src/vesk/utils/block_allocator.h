// Copyright 2026 The vesk Authors
//
// utils::BlockAllocator<T>: an arena that owns objects derived from T (T has a
// virtual destructor). Objects are placed one after another in 64 KiB blocks by
// bumping an offset, never freed one by one, and destroyed together, in the order
// they were made, by Reset() or the allocator's destructor. Each object made is
// recorded in pages of 32 pointers that are bump-allocated in the same blocks.
// Addresses of objects stay fixed until the reset.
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

namespace vesk::utils {

namespace detail {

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

/// An arena of objects derived from T.
template <typename T>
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
    };
    static_assert(sizeof(Block) <= detail::BlockPool::kChunkSize);

    struct Page {
        T* ptrs[kPageSize];
        Page* next;
        Page* prev;
    };

  public:
    /// Iterator over the objects, in creation order
    template <bool IS_CONST>
    class IteratorT {
      public:
        using Ptr = std::conditional_t<IS_CONST, const T*, T*>;
        /// @returns the object
        Ptr operator*() const { return page_->ptrs[index_]; }
        /// Advances to the next object
        IteratorT& operator++() {
            if (++index_ == kPageSize) {
                page_ = page_->next;
                index_ = 0;
            }
            return *this;
        }
        bool operator==(const IteratorT& o) const { return page_ == o.page_ && index_ == o.index_; }
        bool operator!=(const IteratorT& o) const { return !(*this == o); }

      private:
        friend class BlockAllocator;
        IteratorT(Page* page, size_t index) : page_(page), index_(index) {}
        Page* page_;
        size_t index_;
    };

    /// A range over the objects, in creation order
    template <bool IS_CONST>
    class View {
      public:
        /// @returns an iterator to the first object
        IteratorT<IS_CONST> begin() const { return {allocator_->first_page_, 0}; }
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
        void* mem = Allocate(sizeof(U), alignof(U));
        U* object = new (mem) U(std::forward<ARGS>(args)...);
        Record(object);
        count_++;
        return object;
    }

    /// Destroys every object, in creation order, and frees every block. The
    /// allocator is empty afterwards.
    void Reset() {
        for (Page* page = first_page_; page != nullptr; page = page->next) {
            size_t n = (page == current_page_) ? index_ : kPageSize;
            for (size_t i = 0; i < n; i++) {
                page->ptrs[i]->~T();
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
    template <bool IS_CONST>
    IteratorT<IS_CONST> End() const {
        if (current_page_ != nullptr && index_ < kPageSize) {
            return {current_page_, index_};
        }
        return {nullptr, 0};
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
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_BLOCK_ALLOCATOR_H_
