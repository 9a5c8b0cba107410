// Copyright 2026 The vesk Authors
//
// utils::Hashmap<K, V, N>: an open-addressing hash map with Robin-Hood probing
// (see utils/hashmap_base.h for the table). Entries iterate in slot order.
//
//     utils::Hashmap<std::string, int, 8> map;
//     map.Add("one", 1);               // true unless "one" was present
//     if (int* v = map.Find("one")) {...}
//     for (auto& entry : map) { entry.key; entry.value; }
//
// Pointers to values (from Add, Replace, Find) stay valid only until the next
// insertion, removal or Clear. A Hashmap::Reference (from GetOrCreate) survives
// such changes: it looks its key up again when the map's generation changed.

#ifndef SRC_VESK_UTILS_HASHMAP_H_
#define SRC_VESK_UTILS_HASHMAP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap_base.h"

namespace vesk::utils {

namespace detail {

/// Raises "VESK_ASSERT(Utils, hashmap_reference_lookup != nullptr)" when
/// `hashmap_reference_lookup` is null.
void AssertHashmapReferenceLookup(const void* hashmap_reference_lookup);

}  // namespace detail

/// A hash map from K to V with N entries' worth of slots held inline.
template <typename K,
          typename V,
          size_t N,
          typename HASH = KeyHasher<K>,
          typename EQUAL = EqualTo<K>>
class Hashmap : public HashmapBase<K, V, N, HASH, EQUAL> {
    using Base = HashmapBase<K, V, N, HASH, EQUAL>;

  public:
    using Entry = typename Base::Entry;
    using PutResult = typename Base::PutResult;

    /// A handle to the value of a key that survives changes of the map.
    class Reference {
      public:
        /// @returns a pointer to the value, looked up again when the map changed
        /// since the last lookup; null (after an internal error) when the key is
        /// no longer in the map
        V* Get() {
            const uint64_t generation = map_->Generation();
            if (generation == generation_) {
                return value_;
            }
            value_ = map_->Find(key_);
            generation_ = generation;
            detail::AssertHashmapReferenceLookup(value_);
            return value_;
        }

        /// @returns a pointer to the value
        V* operator->() { return Get(); }
        /// @returns the value
        V& operator*() { return *Get(); }
        /// @returns a pointer to the value
        operator V*() { return Get(); }  // NOLINT(runtime/explicit)

      private:
        friend class Hashmap;
        Reference(Hashmap& map, const K& key, V* value, uint64_t generation)
            : map_(&map), key_(key), value_(value), generation_(generation) {}

        Hashmap* map_;
        K key_;
        V* value_;
        uint64_t generation_;
    };

    /// Adds `key` with `value` unless an equal key is present.
    /// @returns {kAdded, new value} or {kAlreadyPresent, stored value}
    template <typename K2 = K, typename V2 = V>
    PutResult Add(K2&& key, V2&& value) {
        return this->template Put<PutMode::kAdd>(std::forward<K2>(key), std::forward<V2>(value));
    }

    /// Adds `key` with `value`, or overwrites the key and value of an equal key.
    /// @returns {kAdded or kReplaced, the value}
    template <typename K2 = K, typename V2 = V>
    PutResult Replace(K2&& key, V2&& value) {
        return this->template Put<PutMode::kReplace>(std::forward<K2>(key),
                                                     std::forward<V2>(value));
    }

    /// @returns a pointer to the value of `key`, or null when absent
    template <typename K2 = K>
    V* Find(const K2& key) {
        HashmapIndex where = this->IndexOf(key);
        return where.found ? &this->slots_[where.index].entry->value : nullptr;
    }

    /// @returns a pointer to the value of `key`, or null when absent
    template <typename K2 = K>
    const V* Find(const K2& key) const {
        HashmapIndex where = this->IndexOf(key);
        return where.found ? &this->slots_[where.index].entry->value : nullptr;
    }

    /// @returns a copy of the value of `key`, or nothing when absent
    template <typename K2 = K>
    std::optional<V> Get(const K2& key) const {
        HashmapIndex where = this->IndexOf(key);
        if (where.found) {
            return this->slots_[where.index].entry->value;
        }
        return std::nullopt;
    }

    /// Adds `key` with a default-constructed value unless it is present.
    /// @returns a reference to the value stored for `key`
    Reference GetOrCreate(const K& key) {
        PutResult result = Add(key, V());
        return Reference(*this, key, result.value, this->Generation());
    }

    /// @returns a pointer to the value of `key`, made by `create()` (a callable
    /// without arguments returning a value) when the key is absent. While `create`
    /// runs the key is present with a default value; `create` may add to and
    /// remove from this map.
    template <typename CREATE>
    V* GetOrCreate(const K& key, CREATE&& create) {
        PutResult added = Add(key, V());
        if (added.action == MapAction::kAlreadyPresent) {
            return added.value;
        }
        const uint64_t generation = this->Generation();
        V value = create();
        if (this->Generation() == generation) {
            *added.value = std::move(value);
            return added.value;
        }
        return Replace(key, std::move(value)).value;
    }
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_HASHMAP_H_
