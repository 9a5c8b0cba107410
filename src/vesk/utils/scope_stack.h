// Copyright 2026 The vesk Authors
//
// utils::ScopeStack<K, V>: maps keys to values through nested scopes. A key set in
// an inner scope hides the same key in the outer ones until the inner scope is
// popped. Missing values read as V's zero value (V{}).

#ifndef SRC_VESK_UTILS_SCOPE_STACK_H_
#define SRC_VESK_UTILS_SCOPE_STACK_H_

#include <cstddef>
#include <utility>

#include "vesk/utils/hashmap.h"
#include "vesk/utils/vector.h"

namespace vesk::utils {

/// A stack of scopes, each a map from K to V. Never empty: the outermost scope
/// stays.
template <typename K, typename V>
class ScopeStack {
  public:
    /// Constructs a stack holding one empty scope.
    ScopeStack() { stack_.Push({}); }

    /// Opens a new, empty innermost scope.
    void Push() { stack_.Push({}); }

    /// Removes the innermost scope, unless it is the only one.
    void Pop() {
        if (stack_.Length() > 1) {
            stack_.Pop();
        }
    }

    /// Sets `key` to `value` in the innermost scope.
    /// @returns the value `key` had in the innermost scope, or the zero value
    V Set(const K& key, V value) {
        auto added = stack_.Back().Add(key, value);
        if (added.action == MapAction::kAlreadyPresent && added.value != nullptr) {
            V previous = std::move(*added.value);
            *added.value = std::move(value);
            return previous;
        }
        return V{};
    }

    /// @returns the value of `key` in the innermost scope that holds it, or the zero
    /// value
    V Get(const K& key) const {
        for (size_t i = stack_.Length(); i > 0; i--) {
            if (const V* value = stack_[i - 1].Find(key)) {
                return *value;
            }
        }
        return V{};
    }

    /// @returns the number of scopes
    size_t Depth() const { return stack_.Length(); }

    /// @returns the innermost scope, for reading its entries
    const Hashmap<K, V, 4>& Innermost() const { return stack_.Back(); }

    /// Removes every scope and starts again with one empty scope.
    void Clear() {
        stack_.Clear();
        stack_.Push({});
    }

  private:
    /// The scopes, outermost first
    Vector<Hashmap<K, V, 4>, 8> stack_;
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_SCOPE_STACK_H_
