// Copyright 2026 The vesk Authors
//
// utils::BlockAllocator<T>: an arena that owns objects derived from T (T has a
// virtual destructor). Objects are placed one after another in 64 KiB blocks by
// bumping an offset, never freed one by one, and destroyed together, in the order
// they were made, by Reset() or the allocator's destructor. Each object made is
// recorded in pages of 32 pointers that are bump-allocated in the same blocks.
// Addresses of objects stay fixed until the reset.
//
// A class whose destruction frees nothing (its fields and bases hold no resources) can say so
// with `using DestroyedWithoutDestructor = Class;` (naming the class itself, so that a derived
// class does not inherit the claim). Most syntax-tree and semantic nodes are such classes, and a
// program holds hundreds of thousands of them. The base T of a family of such classes declares
// `using SkipsDestructors = T;`: its allocators then record, in a second list of pages, the
// objects whose destructors run, and the reset walks only that list. The allocators of other
// families keep one list and run every destructor.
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

/// Whether `U` declares that its destruction frees nothing (see the file comment).
template <typename U, typename = void>
struct DestroyedWithoutDestructor : std::false_type {};
template <typename U>
struct DestroyedWithoutDestructor<U, std::void_t<typename U::DestroyedWithoutDestructor>>
    : std::is_same<typename U::DestroyedWithoutDestructor, U> {};

/// Whether the allocators of the family based on `T` keep the list of objects whose destructors
/// run (see the file comment).
template <typename T, typename = void>
struct SkipsDestructors : std::false_type {};
template <typename T>
struct SkipsDestructors<T, std::void_t<typename T::SkipsDestructors>>
    : std::is_same<typename T::SkipsDestructors, T> {};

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
        IteratorT<IS_CONST> begin() const { return {allocator_->objects_.first, 0}; }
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
        Record(object, objects_);
        if constexpr (kSkipsDestructors && !detail::DestroyedWithoutDestructor<U>::value) {
            Record(object, destroyed_);
        }
        count_++;
        return object;
    }

    /// Destroys every object, in creation order, and frees every block. The
    /// allocator is empty afterwards.
    void Reset() {
        const PageList& destroyed = kSkipsDestructors ? destroyed_ : objects_;
        for (Page* page = destroyed.first; page != nullptr; page = page->next) {
            size_t n = (page == destroyed.current) ? destroyed.index : kPageSize;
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
    /// Whether the objects whose destructors run have a list of their own
    static constexpr bool kSkipsDestructors = detail::SkipsDestructors<T>::value;

    template <bool IS_CONST>
    IteratorT<IS_CONST> End() const {
        if (objects_.current != nullptr && objects_.index < kPageSize) {
            return {objects_.current, static_cast<size_t>(objects_.index)};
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

    /// A list of pages of recorded objects
    struct PageList {
        /// The first page
        Page* first = nullptr;
        /// The last page, which receives the next object
        Page* current = nullptr;
        /// The number of objects in `current`
        uint64_t index = kPageSize;
    };

    /// Records `object` in `list`. The common case is kept inline.
    __attribute__((always_inline)) void Record(T* object, PageList& list) {
        if (__builtin_expect(list.index >= kPageSize, 0)) {
            NewPage(list);
        }
        list.current->ptrs[list.index++] = object;
    }

    /// Starts a new page of `list`.
    __attribute__((noinline)) void NewPage(PageList& list) {
        Page* page = static_cast<Page*>(Allocate(sizeof(Page), alignof(Page)));
        page->prev = list.current;
        Append(page, list.first, list.current);
        list.index = 0;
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
        objects_ = other.objects_;
        destroyed_ = other.destroyed_;
        count_ = other.count_;
        other.SetEmpty();
    }

    void SetEmpty() {
        first_block_ = nullptr;
        current_block_ = nullptr;
        offset_ = kBlockSize;
        objects_ = PageList{};
        destroyed_ = PageList{};
        count_ = 0;
    }

    Block* first_block_ = nullptr;
    Block* current_block_ = nullptr;
    uint64_t offset_ = kBlockSize;
    /// Every object, in creation order
    PageList objects_;
    /// When kSkipsDestructors, the objects whose destructors run, in creation order
    PageList destroyed_;
    uint64_t count_ = 0;
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_BLOCK_ALLOCATOR_H_
