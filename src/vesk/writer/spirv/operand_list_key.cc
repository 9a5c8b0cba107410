// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/operand_list_key.h"

#include <cstring>
#include <string>

namespace vesk::writer::spirv {
namespace {

// Reduces an operand list to one 64-bit hash when a key is built, so lookups need not walk the
// operands again. Each operand is hashed on its own with FNV-1a, then folded into a running value
// that starts from the list's length.
constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t Fnv(uint64_t hash, const unsigned char* bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        hash ^= bytes[i];
        hash *= kFnvPrime;
    }
    return hash;
}

/// FNV-1a over the `count` low bytes of `value`, least significant first, whatever the host
/// byte order.
uint64_t FnvLittleEndian(uint64_t value, size_t count) {
    // Holds a whole uint64_t, so `count` must not exceed 8.
    unsigned char bytes[8];
    for (size_t i = 0; i < count; i++) {
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return Fnv(kFnvOffsetBasis, bytes, count);
}

}  // namespace

uint64_t HashOperand(const Operand& operand) {
    if (auto* u = std::get_if<uint32_t>(&operand)) {
        return FnvLittleEndian(*u, 4);
    }
    if (auto* f = std::get_if<float>(&operand)) {
        uint32_t bits = 0;
        // True for -0.0 as well as +0.0 when they are left at zero bits: the two compare equal, so
        // they must hash alike.
        if (*f != 0.0f) {
            std::memcpy(&bits, f, sizeof(bits));
        }
        return FnvLittleEndian(bits, 4);
    }
    const std::string& str = std::get<std::string>(operand);
    return Fnv(kFnvOffsetBasis, reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

OperandListKey::OperandListKey(const OperandList& list) : list_(list) {
    uint64_t hash = FnvLittleEndian(static_cast<uint64_t>(list_.size()), 8);
    for (const Operand& operand : list_) {
        const uint64_t h = HashOperand(operand);
        // Mixing in the shifted running hash makes the result depend on operand order.
        hash ^= h + ((hash >> 2) ^ 0x9e3779b97f4a7c16ull);
    }
    hash_ = hash;
}

bool OperandListKey::operator==(const OperandListKey& other) const {
    // std::variant's == compares the alternative first, then the values with their own ==.
    return hash_ == other.hash_ && list_ == other.list_;
}

}  // namespace vesk::writer::spirv
