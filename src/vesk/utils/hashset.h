// Copyright 2026 The vesk Authors
//
// utils::Hashset<K, N>: an open-addressing hash set with Robin-Hood probing (see
// utils/hashmap_base.h for the table). Keys iterate in slot order.

#ifndef SRC_VESK_UTILS_HASHSET_H_
#define SRC_VESK_UTILS_HASHSET_H_

#include <cstddef>
#include <utility>

#include "vesk/utils/hash.h"
#include "vesk/utils/hashmap_base.h"
#include "vesk/utils/vector.h"

namespace vesk::utils {

/// A hash set of K with N keys' worth of slots held inline.
template <typename K, size_t N, typename HASH = KeyHasher<K>, typename EQUAL = EqualTo<K>>
class Hashset : public HashmapBase<K, void, N, HASH, EQUAL> {
    using Base = HashmapBase<K, void, N, HASH, EQUAL>;

  public:
    using PutResult = typename Base::PutResult;
    using ConstIterator = typename Base::ConstIterator;

    /// Adds `key` unless an equal key is present.
    /// @returns a result that tests true unless the key was present
    template <typename K2 = K>
    PutResult Add(K2&& key) {
        return this->template Put<PutMode::kAdd>(std::forward<K2>(key));
    }

    /// @returns the keys in slot order
    template <size_t N2 = N>
    Vector<K, N2> ToVector() const {
        Vector<K, N2> out;
        out.Reserve(this->Count());
        for (const K& key : *this) {
            out.Push(key);
        }
        return out;
    }

    /// @returns an iterator to the first key (keys are never changed in place)
    ConstIterator begin() const { return Base::begin(); }
    /// @returns the end iterator
    ConstIterator end() const { return Base::end(); }
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_HASHSET_H_
