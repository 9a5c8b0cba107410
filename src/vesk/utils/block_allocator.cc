// Copyright 2026 The vesk Authors

#include "vesk/utils/block_allocator.h"

#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VESK_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VESK_POOL_POISONING 1
#endif
#endif

#if defined(VESK_POOL_POISONING)
#include <sanitizer/asan_interface.h>
#endif

namespace vesk::utils::detail {

namespace {

/// Marks a cached chunk as unusable, so that a use of memory of a destroyed program is
/// still reported under AddressSanitizer.
void Poison([[maybe_unused]] void* chunk) {
#if defined(VESK_POOL_POISONING)
    ASAN_POISON_MEMORY_REGION(chunk, BlockPool::kChunkSize);
#endif
}

/// Makes a chunk taken from the cache usable again.
void Unpoison([[maybe_unused]] void* chunk) {
#if defined(VESK_POOL_POISONING)
    ASAN_UNPOISON_MEMORY_REGION(chunk, BlockPool::kChunkSize);
#endif
}

constexpr std::align_val_t kAlignment{16};

/// @returns the address of `chunk` as a number, for ordering chunks
uintptr_t Address(const void* chunk) {
    return reinterpret_cast<uintptr_t>(chunk);
}

/// The chunks cached by one thread, sorted by descending address. Trivially destructible, so
/// that it stays usable while other thread-local and static objects are destroyed; the Guard
/// frees the chunks.
struct Cache {
    void* chunks[BlockPool::kMaxCached];
    size_t count;
    /// Set once the thread's guard was destroyed: chunks released afterwards are freed.
    bool closed;

    void Free() {
        while (count > 0) {
            void* chunk = chunks[--count];
            Unpoison(chunk);
            ::operator delete(chunk, kAlignment);
        }
    }
};

thread_local Cache thread_cache;

/// Frees the chunks of the thread's cache when the thread ends.
struct Guard {
    ~Guard() {
        thread_cache.Free();
        thread_cache.closed = true;
    }
};

Cache& ThreadCache() {
    thread_local Guard guard;
    return thread_cache;
}

}  // namespace

void* BlockPool::Acquire() {
    Cache& cache = ThreadCache();
    if (cache.count > 0) {
        // The lowest chunk: those at the highest addresses stay cached the longest.
        void* chunk = cache.chunks[--cache.count];
        Unpoison(chunk);
        return chunk;
    }
    return ::operator new(kChunkSize, kAlignment);
}

void BlockPool::Release(void* chunk) {
    if (chunk == nullptr) {
        return;
    }
    Cache& cache = ThreadCache();
    if (cache.closed) {
        ::operator delete(chunk, kAlignment);
        return;
    }
    // A full cache keeps the chunks at the highest addresses and frees the lowest one. The heap
    // grows upwards and gives its top back to the system once enough of it is free; chunks held
    // there keep the top in place, so that a program as large as the last one finds its memory
    // still mapped rather than faulting it in afresh, page by page.
    if (cache.count == kMaxCached) {
        void* lowest = cache.chunks[cache.count - 1];
        if (Address(chunk) < Address(lowest)) {
            ::operator delete(chunk, kAlignment);
            return;
        }
        cache.count--;
        Unpoison(lowest);
        ::operator delete(lowest, kAlignment);
    }
    size_t i = cache.count;
    for (; i > 0 && Address(cache.chunks[i - 1]) < Address(chunk); i--) {
        cache.chunks[i] = cache.chunks[i - 1];
    }
    cache.chunks[i] = chunk;
    cache.count++;
    Poison(chunk);
}

size_t BlockPool::CachedCount() {
    return ThreadCache().count;
}

void BlockPool::Trim() {
    ThreadCache().Free();
}

}  // namespace vesk::utils::detail
