// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_WRITER_SPIRV_OPERAND_LIST_KEY_H_
#define SRC_VESK_WRITER_SPIRV_OPERAND_LIST_KEY_H_

#include <cstddef>
#include <cstdint>

#include "vesk/writer/spirv/instruction.h"

namespace vesk::writer::spirv {

/// A map key made of an operand list, used to find instructions already built from equal
/// operands. The hash is computed once at construction.
class OperandListKey {
  public:
    /// Constructor
    /// @param list the operands, copied
    explicit OperandListKey(const OperandList& list);

    /// @returns the operands
    const OperandList& List() const { return list_; }
    /// @returns the hash of the operands
    uint64_t Hash() const { return hash_; }

    /// @returns true when both lists hold the same alternatives with equal values (floats
    /// compare with ==, so +0.0 equals -0.0)
    bool operator==(const OperandListKey& other) const;
    /// @returns the negation of ==
    bool operator!=(const OperandListKey& other) const { return !(*this == other); }

    /// std::hash-style hasher
    struct Hasher {
        /// @returns the key's hash
        size_t operator()(const OperandListKey& key) const {
            return static_cast<size_t>(key.Hash());
        }
    };

  private:
    OperandList list_;
    uint64_t hash_;
};

/// @returns the hash of one operand: FNV-1a-64 over an integer's 4 bytes (least significant
/// first), over a float's bit pattern (+0.0 and -0.0 both hashed as the integer 0), or over a
/// string's bytes
uint64_t HashOperand(const Operand& operand);

}  // namespace vesk::writer::spirv

#endif  // SRC_VESK_WRITER_SPIRV_OPERAND_LIST_KEY_H_
