// Copyright 2026 The vesk Authors
//
// utils::UniqueVector<T, N>: an insertion-ordered list without duplicates. The
// values are kept in a utils::Vector (in order of first addition). Membership is
// tested by a scan of the vector while it is short, and by a utils::Hashset built
// once it grows past a few values; most lists stay short, and an empty set inside
// each would be most of their size. The set hashes with utils::ValueHash, so a
// pointer element is hashed by the byte hash of its address alone.

#ifndef SRC_VESK_UTILS_UNIQUE_VECTOR_H_
#define SRC_VESK_UTILS_UNIQUE_VECTOR_H_

#include <cstddef>
#include <memory>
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

    /// The most values tested by a scan of the vector; a longer list builds its set.
    static constexpr size_t kScanLimit = 8;

    /// Constructs an empty unique vector.
    UniqueVector() = default;

    /// Constructs a unique vector of the distinct values of `values`, in order.
    explicit UniqueVector(VectorRef<T> values) {
        for (const T& value : values) {
            Add(value);
        }
    }

    /// Copy constructor
    UniqueVector(const UniqueVector& other)
        : vector(other.vector), set(other.set ? std::make_unique<Set>(*other.set) : nullptr) {}

    /// Move constructor
    UniqueVector(UniqueVector&& other) = default;

    /// Copy assignment
    UniqueVector& operator=(const UniqueVector& other) {
        if (this != &other) {
            vector = other.vector;
            set = other.set ? std::make_unique<Set>(*other.set) : nullptr;
        }
        return *this;
    }

    /// Move assignment
    UniqueVector& operator=(UniqueVector&& other) = default;

    /// Adds `value` unless it is present.
    /// @returns true when the value was added
    bool Add(const T& value) {
        if (set) {
            if (!set->Add(value)) {
                return false;
            }
            vector.Push(value);
            return true;
        }
        if (ScanFor(value)) {
            return false;
        }
        vector.Push(value);
        if (vector.Length() > kScanLimit) {
            set = std::make_unique<Set>();
            for (const T& v : vector) {
                set->Add(v);
            }
        }
        return true;
    }

    /// @returns true when `value` is present
    bool Contains(const T& value) const { return set ? set->Contains(value) : ScanFor(value); }

    /// @returns the value at index `i`
    const T& operator[](size_t i) const { return vector[i]; }

    /// @returns true when there is no value
    bool IsEmpty() const { return vector.IsEmpty(); }
    /// @returns the number of values
    size_t Length() const { return vector.Length(); }

    /// Removes every value.
    void Clear() {
        vector.Clear();
        set.reset();
    }

    /// @returns the first value
    const T& Front() const { return vector.Front(); }
    /// @returns the last value
    const T& Back() const { return vector.Back(); }

    /// Removes and returns the last value.
    T Pop() {
        if (set) {
            set->Remove(vector.Back());
        }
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

    /// The set of a list longer than kScanLimit
    using Set = Hashset<T, kScanLimit * 2, HASH, EQUAL>;

    /// The values in order of first addition
    Vector<T, N> vector;
    /// The same values, for membership tests, once the list has grown past kScanLimit; null
    /// before
    std::unique_ptr<Set> set;

  private:
    /// @returns true when the vector holds `value`
    bool ScanFor(const T& value) const {
        for (const T& v : vector) {
            if (EQUAL{}(v, value)) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_UNIQUE_VECTOR_H_
