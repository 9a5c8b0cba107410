// Copyright 2026 The vesk Authors
//
// utils::UniqueVector<T, N>: an insertion-ordered list without duplicates. The
// values are kept in a utils::Vector (in order of first addition) and in a
// utils::Hashset for membership tests. The set hashes with utils::ValueHash, so a
// pointer element is hashed by the byte hash of its address alone.

#ifndef SRC_VESK_UTILS_UNIQUE_VECTOR_H_
#define SRC_VESK_UTILS_UNIQUE_VECTOR_H_

#include <cstddef>
#include <utility>

#include "vesk/utils/hash.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/vector.h"

namespace vesk::utils {

/// An insertion-ordered vector of unique values.
template <typename T, size_t N, typename HASH = ValueHash<T>, typename EQUAL = EqualTo<T>>
struct UniqueVector {
    using ConstIterator = const T*;
    using ConstReverseIterator = typename Vector<T, N>::const_reverse_iterator;

    /// Constructs an empty unique vector.
    UniqueVector() = default;

    /// Constructs a unique vector of the distinct values of `values`, in order.
    explicit UniqueVector(VectorRef<T> values) {
        for (const T& value : values) {
            Add(value);
        }
    }

    /// Adds `value` unless it is present.
    /// @returns true when the value was added
    bool Add(const T& value) {
        if (set.Add(value)) {
            vector.Push(value);
            return true;
        }
        return false;
    }

    /// @returns true when `value` is present
    bool Contains(const T& value) const { return set.Contains(value); }

    /// @returns the value at index `i`, in order of addition
    const T& operator[](size_t i) const { return vector[i]; }

    /// @returns true when there is no value
    bool IsEmpty() const { return vector.IsEmpty(); }
    /// @returns the number of values
    size_t Length() const { return vector.Length(); }

    /// Removes every value.
    void Clear() {
        vector.Clear();
        set.Clear();
    }

    /// @returns the first value
    const T& Front() const { return vector.Front(); }
    /// @returns the last value
    const T& Back() const { return vector.Back(); }

    /// Removes and returns the last value.
    T Pop() {
        set.Remove(vector.Back());
        return vector.Pop();
    }

    /// @returns the values in order of addition
    operator VectorRef<T>() const { return vector; }  // NOLINT(runtime/explicit)

    /// @returns an iterator to the first value
    ConstIterator begin() const { return vector.begin(); }
    /// @returns the end iterator
    ConstIterator end() const { return vector.end(); }
    /// @returns a reverse iterator to the last value
    ConstReverseIterator rbegin() const { return vector.rbegin(); }
    /// @returns the reverse end iterator
    ConstReverseIterator rend() const { return vector.rend(); }

    /// The values in order of first addition
    Vector<T, N> vector;
    /// The same values, for membership tests
    Hashset<T, N, HASH, EQUAL> set;
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_UNIQUE_VECTOR_H_
