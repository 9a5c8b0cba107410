// Copyright 2026 The vesk Authors

#include "vesk/utils/block_allocator.h"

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

/// The chunks cached by one thread. Trivially destructible, so that it stays usable while
/// other thread-local and static objects are destroyed; the Guard frees the chunks.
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
    if (cache.count < kMaxCached && !cache.closed) {
        Poison(chunk);
        cache.chunks[cache.count++] = chunk;
        return;
    }
    ::operator delete(chunk, kAlignment);
}

size_t BlockPool::CachedCount() {
    return ThreadCache().count;
}

void BlockPool::Trim() {
    ThreadCache().Free();
}

}  // namespace vesk::utils::detail
