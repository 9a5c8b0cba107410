// Copyright 2026 The vesk Authors
//
// The system's hashing functions. They are exact, bit for bit: hash maps place
// entries by these hashes and iterate in slot order, so the values decide the
// order of every pass that walks a map.
//
//  * utils::ValueHash<T>   the value hash of one value:
//      - integers, enumerations, bool: FNV-1a over the bytes of the value at the
//        width of T, least significant byte first;
//      - pointers: FNV-1a over the 8 bytes of the address;
//      - strings and string views: FNV-1a over the characters;
//      - records: their own `uint64_t HashCode() const`, unchanged;
//      - std::variant: the value hash of the alternative held;
//      - std::pair: utils::HashOf(first, second);
//      - utils::Vector / utils::VectorRef: the value hash of the element count as
//        a 64-bit number, then utils::CombineHash with each element.
//    A kind of value may also be given a hash by specializing utils::ValueHash.
//  * utils::KeyHasher<T>   the default hasher of utils::Hashmap / utils::Hashset:
//    the value hash, except for pointers, whose byte hash F is folded once more
//    into F ^ (F >> 4).
//  * utils::CombineHash(hash, values...)  folds values into `hash`.
//  * utils::HashOf(values...)             the hash of several values.
//  * utils::MixHash, utils::AddressBits, utils::AddressHasher: a cheaper mix
//    (one xor and one multiplication per value) for caches and id tables whose
//    order no output depends on; it is never a value or key hash above.
//
// All arithmetic is on unsigned 64-bit values and wraps.

#ifndef SRC_VESK_UTILS_HASH_H_
#define SRC_VESK_UTILS_HASH_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "vesk/utils/vector.h"

namespace vesk::utils {

namespace detail {

/// FNV-1a 64-bit offset basis: the start of every byte hash
inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
/// FNV-1a 64-bit prime: the multiplier after each byte
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;
/// Constant added by CombineHash
inline constexpr uint64_t kHashCombineConstant = 0x9e3779b97f4a7c16ull;
/// Start value of HashOf
inline constexpr uint64_t kHashOfSeed = 102931;

/// @returns FNV-1a over the `size` bytes at `data`
inline uint64_t FnvBytes(const char* data, size_t size) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    uint64_t hash = kFnvOffsetBasis;
    // Four bytes a round: the same steps, with a quarter of the loop's counting and branching.
    size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        hash = (hash ^ bytes[i]) * kFnvPrime;
        hash = (hash ^ bytes[i + 1]) * kFnvPrime;
        hash = (hash ^ bytes[i + 2]) * kFnvPrime;
        hash = (hash ^ bytes[i + 3]) * kFnvPrime;
    }
    for (; i < size; i++) {
        hash = (hash ^ bytes[i]) * kFnvPrime;
    }
    return hash;
}

/// @returns FNV-1a over the `BYTES` low bytes of `value`, least significant first
template <size_t BYTES>
constexpr uint64_t FnvInteger(uint64_t value) {
    uint64_t hash = kFnvOffsetBasis;
    for (size_t i = 0; i < BYTES; i++) {
        hash = (hash ^ ((value >> (8 * i)) & 0xffu)) * kFnvPrime;
    }
    return hash;
}

/// @returns `value` as the unsigned 64-bit number whose low sizeof(T) bytes are
/// the bytes of `value`
template <typename T>
constexpr uint64_t IntegerBits(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? 1u : 0u;
    } else if constexpr (std::is_enum_v<T>) {
        return IntegerBits(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return static_cast<uint64_t>(static_cast<std::make_unsigned_t<T>>(value));
    }
}

template <typename T, typename = void>
struct HasHashCode : std::false_type {};
template <typename T>
struct HasHashCode<T, std::void_t<decltype(std::declval<const T&>().HashCode())>> : std::true_type {
};

template <typename T>
inline constexpr bool kAlwaysFalse = false;

}  // namespace detail

/// The value hash of a T (see the top of this file).
template <typename T, typename = void>
struct ValueHash {
    /// @returns the value hash of `value`
    uint64_t operator()(const T& value) const {
        if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            static_assert(sizeof(T) <= 8);
            return detail::FnvInteger<sizeof(T)>(detail::IntegerBits(value));
        } else if constexpr (std::is_pointer_v<T>) {
            return detail::FnvInteger<8>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value)));
        } else if constexpr (detail::HasHashCode<T>::value) {
            return static_cast<uint64_t>(value.HashCode());
        } else {
            static_assert(detail::kAlwaysFalse<T>,
                          "no hash for this type: give it `uint64_t HashCode() const` or "
                          "specialize utils::ValueHash");
            return 0;
        }
    }
};

/// The value hash of a string: FNV-1a over its characters.
template <>
struct ValueHash<std::string> {
    /// @returns the hash of the characters of `value`
    uint64_t operator()(std::string_view value) const {
        return detail::FnvBytes(value.data(), value.size());
    }
};

/// The value hash of a string view: FNV-1a over its characters.
template <>
struct ValueHash<std::string_view> : ValueHash<std::string> {};

/// The hasher of hash-map and hash-set keys: the value hash, except for pointers.
template <typename T, typename = void>
struct KeyHasher : ValueHash<T> {};

/// The key hash of a pointer: F = FNV-1a over the 8 bytes of the address, then
/// F ^ (F >> 4).
template <typename T>
struct KeyHasher<T*> {
    /// @returns the key hash of `ptr`
    uint64_t operator()(T* ptr) const {
        uint64_t f = detail::FnvInteger<8>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr)));
        return f ^ (f >> 4);
    }
};

/// The multiplier of MixHash: 2^64 divided by the golden ratio, odd
inline constexpr uint64_t kMixMultiplier = 0x9E3779B97F4A7C15ull;

/// @returns `hash` with `value` mixed in by one xor and one multiplication
inline uint64_t MixHash(uint64_t hash, uint64_t value) {
    return (hash ^ value) * kMixMultiplier;
}

/// @returns the bits of the address `ptr`
inline uint64_t AddressBits(const void* ptr) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ptr));
}

/// The hasher of pointer keys for tables looked up on hot paths: the address bits above the
/// 16-byte allocation alignment, spread by MixHash.
struct AddressHasher {
    /// @returns the hash of `ptr`
    uint64_t operator()(const void* ptr) const { return MixHash(0, AddressBits(ptr) >> 4); }
};

namespace detail {

/// @returns the hash that CombineHash folds in for `value`
template <typename T>
uint64_t CombinedValueHash(const T& value) {
    if constexpr (std::is_array_v<T>) {
        // A character array (a string literal) is hashed as text, never by address.
        static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>);
        return ValueHash<std::string_view>{}(std::string_view(value));
    } else {
        return KeyHasher<T>{}(value);
    }
}

}  // namespace detail

/// Folds each of `values`, in order, into `hash`: for each value v,
/// hash ^= KeyHasher(v) + (0x9e3779b97f4a7c16 ^ (hash >> 2)).
template <typename... ARGS>
void CombineHash(uint64_t& hash, const ARGS&... values) {
    ((hash ^= detail::CombinedValueHash(values) + (detail::kHashCombineConstant ^ (hash >> 2))),
     ...);
}

/// @returns the hash of `values`: 102931 combined with each value in order
template <typename... ARGS>
uint64_t HashOf(const ARGS&... values) {
    uint64_t hash = detail::kHashOfSeed;
    CombineHash(hash, values...);
    return hash;
}

/// The value hash of a variant: that of the alternative it holds. A variant that
/// holds nothing throws std::bad_variant_access.
template <typename... TYPES>
struct ValueHash<std::variant<TYPES...>> {
    /// @returns the hash of the held alternative
    uint64_t operator()(const std::variant<TYPES...>& value) const {
        return std::visit([](const auto& v) { return ValueHash<std::decay_t<decltype(v)>>{}(v); },
                          value);
    }
};

/// The value hash of a pair: HashOf(first, second).
template <typename A, typename B>
struct ValueHash<std::pair<A, B>> {
    /// @returns the hash of the pair
    uint64_t operator()(const std::pair<A, B>& value) const {
        return HashOf(value.first, value.second);
    }
};

/// The value hash of a vector: its length as a 64-bit number, combined with each
/// element in order.
template <typename T, size_t N>
struct ValueHash<Vector<T, N>> {
    /// @returns the hash of the vector
    uint64_t operator()(const Vector<T, N>& vector) const {
        uint64_t hash = ValueHash<uint64_t>{}(static_cast<uint64_t>(vector.Length()));
        for (const auto& el : vector) {
            CombineHash(hash, el);
        }
        return hash;
    }
};

/// The value hash of a vector reference: as for the vector.
template <typename T>
struct ValueHash<VectorRef<T>> {
    /// @returns the hash of the referenced elements
    uint64_t operator()(const VectorRef<T>& vector) const {
        uint64_t hash = ValueHash<uint64_t>{}(static_cast<uint64_t>(vector.Length()));
        for (const auto& el : vector) {
            CombineHash(hash, el);
        }
        return hash;
    }
};

/// The default key equality of hash maps and hash sets: operator==.
template <typename T>
struct EqualTo {
    /// @returns true when `a` and `b` are equal
    bool operator()(const T& a, const T& b) const { return a == b; }
};

/// String keys compare by their characters; lookups may pass any string-like key.
template <>
struct EqualTo<std::string> {
    /// @returns true when `a` and `b` hold the same characters
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

/// String-view keys compare by their characters.
template <>
struct EqualTo<std::string_view> : EqualTo<std::string> {};

}  // namespace vesk::utils

#endif  // SRC_VESK_UTILS_HASH_H_
