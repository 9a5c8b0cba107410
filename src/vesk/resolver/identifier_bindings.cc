// Copyright 2026 The vesk Authors

#include "vesk/resolver/identifier_bindings.h"

namespace vesk::resolver {

namespace {

/// The storage that the last bindings of a thread left for the next.
struct SpareStorage {
    std::vector<uint32_t> index;
    std::vector<IdentifierBindings::Entry> entries;
};

/// The largest index kept for the next bindings (256 KiB): the transform chains of ordinary
/// shaders stay well below it, and a very large program does not keep its index alive after its
/// resolve.
constexpr size_t kMaxSpareIndex = size_t{1} << 16;
/// The largest entry list kept for the next bindings (256 KiB)
constexpr size_t kMaxSpareEntries = size_t{1} << 14;

SpareStorage& ThreadSpare() {
    thread_local SpareStorage spare;
    return spare;
}

}  // namespace

IdentifierBindings::IdentifierBindings() {
    SpareStorage& spare = ThreadSpare();
    index_.swap(spare.index);
    entries_.swap(spare.entries);
    KeepIndex();
    KeepEntries();
}

IdentifierBindings::~IdentifierBindings() {
    SpareStorage& spare = ThreadSpare();
    if (index_.capacity() <= kMaxSpareIndex && index_.capacity() > spare.index.capacity()) {
        spare.index.swap(index_);
    }
    // The entries are left as they are: the next bindings start with none of them bound.
    if (entries_.capacity() <= kMaxSpareEntries && entries_.capacity() > spare.entries.capacity()) {
        spare.entries.swap(entries_);
    }
}

}  // namespace vesk::resolver
