// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_SCALAR_CONSTANT_H_
#define SRC_VESK_WRITER_SPIRV_SCALAR_CONSTANT_H_

#include <cstdint>
#include <cstring>
#include <functional>

namespace vesk::writer::spirv {

/// The value and kind of one scalar constant, used as a map key. Bytes not used by the kind
/// are zero, so equal values have equal patterns; floats compare by their bits.
struct ScalarConstant {
    /// The kind of the constant
    enum class Kind : uint32_t {
        kBool = 0,
        kU32 = 1,
        kI32 = 2,
        kF32 = 3,
        kF16 = 4,
    };

    /// The value bits
    uint64_t bits = 0;
    /// The kind
    Kind kind = Kind::kBool;

    /// @returns a bool constant
    static ScalarConstant Bool(bool value) { return {value ? 1u : 0u, Kind::kBool}; }
    /// @returns a u32 constant
    static ScalarConstant U32(uint32_t value) { return {value, Kind::kU32}; }
    /// @returns an i32 constant
    static ScalarConstant I32(int32_t value) { return {static_cast<uint32_t>(value), Kind::kI32}; }
    /// @returns an f32 constant
    static ScalarConstant F32(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        return {bits, Kind::kF32};
    }
    /// @returns an f16 constant from its 16-bit pattern
    static ScalarConstant F16Bits(uint16_t bits) { return {bits, Kind::kF16}; }

    /// @returns true when the kinds and the bits are equal
    bool operator==(const ScalarConstant& other) const {
        return kind == other.kind && bits == other.bits;
    }
    /// @returns the negation of ==
    bool operator!=(const ScalarConstant& other) const { return !(*this == other); }

    /// std::hash-style hasher
    struct Hasher {
        /// @returns the hash of `c`
        size_t operator()(const ScalarConstant& c) const {
            return std::hash<uint64_t>()(c.bits * 31 + static_cast<uint32_t>(c.kind));
        }
    };
};

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_SCALAR_CONSTANT_H_
