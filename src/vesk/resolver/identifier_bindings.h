// Copyright 2026 The vesk Authors
//
// resolver::IdentifierBindings: what each identifier of a program names, as the dependency scan
// found it. Identifiers are looked up by their node id, which is dense within a program, so a
// binding costs a slot of an index and an entry, with no hashing; entries iterate in the order
// they were added.
//
// The values live apart from the entries, each made once and shared by every identifier that
// names the same thing: an entry is two pointers, which the entry list moves as plain bytes when
// it grows, and the address of a value never changes.
//
// Every resolve of a transform chain makes bindings of about the same size, so the index and
// the entry list are handed from the bindings of one resolve to the next on the same thread. The
// index and the entry list are not cleared in between: a slot is believed only when it names one
// of the bindings made so far whose key is the identifier looked up, which a slot left by earlier
// bindings never does for an identifier these bindings have not bound.

#ifndef SRC_VESK_RESOLVER_IDENTIFIER_BINDINGS_H_
#define SRC_VESK_RESOLVER_IDENTIFIER_BINDINGS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vesk/ast/identifier.h"
#include "vesk/resolver/resolved_identifier.h"
#include "vesk/utils/block_allocator.h"

namespace vesk::resolver {

class IdentifierBindings {
  public:
    /// One binding
    struct Entry {
        /// The identifier
        const ast::Identifier* key;
        /// What it names; made by NewValue()
        const ResolvedIdentifier* value;
    };

    /// Constructor: takes the storage that the last bindings of this thread left, if any
    IdentifierBindings();
    /// Move constructor
    IdentifierBindings(IdentifierBindings&&) = default;
    /// Destructor: leaves the storage to the next bindings of this thread, unless it is large
    ~IdentifierBindings();

    /// Sizes the bindings for identifiers whose node ids are below `node_id_count`; others
    /// still fit, at the cost of growing the index.
    void Reserve(uint64_t node_id_count) {
        const size_t count = static_cast<size_t>(node_id_count);
        if (index_size_ < count) {
            index_.resize(count);
            KeepIndex();
        }
        // About one node in five is an identifier.
        if (entry_capacity_ < count / 4) {
            entries_.resize(count / 4);
            KeepEntries();
        }
    }

    /// Keeps `value` for as long as the bindings live.
    /// @returns the kept value, to bind identifiers to with Add()
    const ResolvedIdentifier* NewValue(ResolvedIdentifier value) {
        return values_.Create(std::move(value));
    }

    /// Binds `ident` to `value` unless it is bound already.
    /// @param ident the identifier
    /// @param value a value made by NewValue() of these bindings, or another that outlives them
    /// @returns true when the binding was added
    bool Add(const ast::Identifier* ident, const ResolvedIdentifier* value) {
        const size_t id = static_cast<size_t>(ident->node_id.value);
        if (id >= index_size_) {
            GrowIndex(id);
        }
        uint32_t& slot = index_data_[id];
        if (IsEntryOf(slot, ident)) {
            return false;
        }
        if (entry_count_ == entry_capacity_) {
            GrowEntries();
        }
        entry_data_[entry_count_++] = Entry{ident, value};
        slot = static_cast<uint32_t>(entry_count_);
        return true;
    }

    /// Binds `ident` to a new value `value` unless it is bound already.
    /// @returns true when the binding was added
    bool Add(const ast::Identifier* ident, ResolvedIdentifier value) {
        return Add(ident, NewValue(std::move(value)));
    }

    /// @returns what `ident` names, or null when it is not bound
    const ResolvedIdentifier* Find(const ast::Identifier* ident) const {
        const uint64_t id = ident->node_id.value;
        if (id >= index_size_) {
            return nullptr;
        }
        const uint32_t slot = index_data_[static_cast<size_t>(id)];
        if (!IsEntryOf(slot, ident)) {
            return nullptr;
        }
        return entry_data_[slot - 1].value;
    }

    /// @returns the number of bindings
    size_t Count() const { return entry_count_; }

    /// @returns the first binding, in the order they were added
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    /// @returns the end of the bindings
    std::vector<Entry>::const_iterator end() const {
        return entries_.begin() + static_cast<std::ptrdiff_t>(entry_count_);
    }

  private:
    /// The capacity of the entry list once it holds one
    static constexpr size_t kMinCapacity = 64;

    /// @returns true when the index slot `slot` is that of the entry of `ident`: 0 and the
    /// slots that earlier bindings left name no entry, or the entry of another identifier
    bool IsEntryOf(uint32_t slot, const ast::Identifier* ident) const {
        // Slot 0 wraps to the largest value, which no entry count reaches.
        const size_t entry = static_cast<uint32_t>(slot - 1u);
        return entry < entry_count_ && entry_data_[entry].key == ident;
    }

    /// Makes room in the index for node id `id`. Node ids mostly come in increasing order: the
    /// index grows by at least half at a time.
    __attribute__((noinline)) void GrowIndex(size_t id) {
        index_.resize(std::max(id + 1, index_.size() + index_.size() / 2));
        KeepIndex();
    }

    /// Doubles the room of the entry list. A program has dozens of identifiers at least: the
    /// smallest sizes are skipped.
    __attribute__((noinline)) void GrowEntries() {
        entries_.resize(std::max<size_t>(kMinCapacity, 2 * entries_.size()));
        KeepEntries();
    }

    /// Notes the address and the size of the index after it changed.
    void KeepIndex() {
        index_data_ = index_.data();
        index_size_ = index_.size();
    }

    /// Notes the address and the room of the entry list after it changed.
    void KeepEntries() {
        entry_data_ = entries_.data();
        entry_capacity_ = entries_.size();
    }

    /// For each node id, one more than the index of its entry; 0 for none
    std::vector<uint32_t> index_;
    /// The entries: the first `entry_count_` are the bindings, the others room for more. The
    /// list is sized to its room, so that an entry is added by a store.
    std::vector<Entry> entries_;
    /// The addresses and sizes of the two lists, kept apart: a vector's size is a difference of
    /// two pointers, divided by the size of an element. Set by KeepIndex() and KeepEntries().
    uint32_t* index_data_ = nullptr;
    size_t index_size_ = 0;
    Entry* entry_data_ = nullptr;
    size_t entry_capacity_ = 0;
    /// The number of bindings
    size_t entry_count_ = 0;
    /// The values of the entries; an arena never moves what it holds
    utils::BlockAllocator<ResolvedIdentifier> values_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_IDENTIFIER_BINDINGS_H_
