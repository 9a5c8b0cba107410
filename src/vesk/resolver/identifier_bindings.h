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
// index is not cleared in between: a slot is believed only when it names an entry of these
// bindings whose key is the identifier looked up, which a slot left by earlier bindings never
// does for an identifier these bindings have not bound.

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
        if (index_.size() < count) {
            index_.resize(count);
        }
        // About one node in five is an identifier.
        entries_.reserve(count / 4);
    }

    /// Keeps `value` for as long as the bindings live.
    /// @returns the kept value, to bind identifiers to with Add()
    const ResolvedIdentifier* NewValue(ResolvedIdentifier value) {
        return values_.Create(std::move(value));
    }

    /// Binds `ident` to `value` unless it is bound already.
    /// @param ident the identifier
    /// @param value a value made by NewValue() of these bindings
    /// @returns true when the binding was added
    bool Add(const ast::Identifier* ident, const ResolvedIdentifier* value) {
        const size_t id = static_cast<size_t>(ident->node_id.value);
        if (id >= index_.size()) {
            GrowIndex(id);
        }
        uint32_t& slot = index_[id];
        if (IsEntryOf(slot, ident)) {
            return false;
        }
        if (entries_.size() == entries_.capacity()) {
            GrowEntries();
        }
        entries_.push_back(Entry{ident, value});
        slot = static_cast<uint32_t>(entries_.size());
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
        if (id >= index_.size()) {
            return nullptr;
        }
        const uint32_t slot = index_[static_cast<size_t>(id)];
        if (!IsEntryOf(slot, ident)) {
            return nullptr;
        }
        return entries_[slot - 1].value;
    }

    /// @returns the number of bindings
    size_t Count() const { return entries_.size(); }

    /// @returns the first binding, in the order they were added
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    /// @returns the end of the bindings
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  private:
    /// The capacity of the entry list once it holds one
    static constexpr size_t kMinCapacity = 64;

    /// @returns true when the index slot `slot` is that of the entry of `ident`: 0 and the
    /// slots that earlier bindings left name no entry, or the entry of another identifier
    bool IsEntryOf(uint32_t slot, const ast::Identifier* ident) const {
        // Slot 0 wraps to the largest value, which no entry count reaches.
        const size_t entry = static_cast<uint32_t>(slot - 1u);
        return entry < entries_.size() && entries_[entry].key == ident;
    }

    /// Makes room in the index for node id `id`. Node ids mostly come in increasing order: the
    /// index grows by at least half at a time.
    __attribute__((noinline)) void GrowIndex(size_t id) {
        index_.resize(std::max(id + 1, index_.size() + index_.size() / 2));
    }

    /// Doubles the capacity of the entry list. A program has dozens of identifiers at least:
    /// the smallest sizes are skipped.
    __attribute__((noinline)) void GrowEntries() {
        entries_.reserve(std::max<size_t>(kMinCapacity, 2 * entries_.capacity()));
    }

    /// For each node id, one more than the index of its entry; 0 for none
    std::vector<uint32_t> index_;
    std::vector<Entry> entries_;
    /// The values of the entries; an arena never moves what it holds
    utils::BlockAllocator<ResolvedIdentifier> values_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_IDENTIFIER_BINDINGS_H_
