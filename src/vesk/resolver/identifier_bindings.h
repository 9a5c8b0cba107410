// Copyright 2026 The vesk Authors
//
// resolver::IdentifierBindings: what each identifier of a program names, as the dependency scan
// found it. Identifiers are looked up by their node id, which is dense within a program, so a
// binding costs a slot of an index and an entry, with no hashing; entries iterate in the order
// they were added.

#ifndef SRC_VESK_RESOLVER_IDENTIFIER_BINDINGS_H_
#define SRC_VESK_RESOLVER_IDENTIFIER_BINDINGS_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vesk/ast/identifier.h"
#include "vesk/resolver/resolved_identifier.h"

namespace vesk::resolver {

class IdentifierBindings {
  public:
    /// One binding
    struct Entry {
        /// The identifier
        const ast::Identifier* key;
        /// What it names
        ResolvedIdentifier value;
    };

    /// Binds `ident` to `value` unless it is bound already.
    /// @returns true when the binding was added
    bool Add(const ast::Identifier* ident, ResolvedIdentifier value) {
        const uint64_t id = ident->node_id.value;
        if (id >= index_.size()) {
            index_.resize(static_cast<size_t>(id) + 1, 0);
        }
        uint32_t& slot = index_[static_cast<size_t>(id)];
        if (slot != 0 && entries_[slot - 1].key == ident) {
            return false;
        }
        entries_.push_back(Entry{ident, std::move(value)});
        slot = static_cast<uint32_t>(entries_.size());
        return true;
    }

    /// @returns what `ident` names, or null when it is not bound
    const ResolvedIdentifier* Find(const ast::Identifier* ident) const {
        const uint64_t id = ident->node_id.value;
        if (id >= index_.size()) {
            return nullptr;
        }
        const uint32_t slot = index_[static_cast<size_t>(id)];
        if (slot == 0 || entries_[slot - 1].key != ident) {
            return nullptr;
        }
        return &entries_[slot - 1].value;
    }

    /// @returns the number of bindings
    size_t Count() const { return entries_.size(); }

    /// @returns the first binding, in the order they were added
    std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    /// @returns the end of the bindings
    std::vector<Entry>::const_iterator end() const { return entries_.end(); }

  private:
    /// For each node id, one more than the index of its entry; 0 for none
    std::vector<uint32_t> index_;
    std::vector<Entry> entries_;
};

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_IDENTIFIER_BINDINGS_H_
