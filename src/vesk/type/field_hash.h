// Copyright 2026 The vesk Authors
//
// type::FieldHash: the unique hash of the type classes that the resolver requests often
// (references, pointers, vectors, matrices, arrays, atomics). The type manager only probes its
// table with the hash and never walks it, so the hash decides nothing but the cost of a request:
// it takes one multiplication per field, where utils::HashOf takes one per byte.

#ifndef SRC_VESK_TYPE_FIELD_HASH_H_
#define SRC_VESK_TYPE_FIELD_HASH_H_

#include <cstdint>
#include <type_traits>

#include "vesk/utils/hash.h"

namespace vesk::type {

namespace detail {

/// @returns the bits of the identifying field `field`: the address of a pointer, the value of a
/// number or enumerator
template <typename T>
uint64_t FieldBits(const T& field) {
    if constexpr (std::is_pointer_v<T>) {
        return utils::AddressBits(field);
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<uint64_t>(static_cast<std::underlying_type_t<T>>(field));
    } else {
        static_assert(std::is_integral_v<T>, "a field is a pointer, an enumerator or a number");
        return static_cast<uint64_t>(field);
    }
}

}  // namespace detail

/// @param class_hash the hash of the class of the node
/// @param fields the identifying fields of the node
/// @returns the unique hash of the node: the fields mixed into `class_hash` in order, the high
/// bits folded into the low ones that pick the slot of the manager's table
template <typename... FIELDS>
uint64_t FieldHash(uint64_t class_hash, const FIELDS&... fields) {
    uint64_t hash = class_hash;
    ((hash = utils::MixHash(hash, detail::FieldBits(fields))), ...);
    return hash ^ (hash >> 32);
}

}  // namespace vesk::type

#endif  // SRC_VESK_TYPE_FIELD_HASH_H_
