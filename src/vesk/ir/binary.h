// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_BINARY_H_
#define SRC_VESK_IR_BINARY_H_

#include <cstdint>

#include "vesk/ir/instruction.h"

namespace vesk::ir {

/// Binary is an instruction with two operands.
class Binary final : public utils::Castable<Binary, Instruction> {
  public:
    /// The operation. The values are fixed: the SPIR-V generator depends on them.
    enum class Kind : uint32_t {
        kAdd = 0,
        kSubtract = 1,
        kMultiply = 2,
        kDivide = 3,
        kModulo = 4,
        kAnd = 5,
        kOr = 6,
        kXor = 7,
        kEqual = 8,
        kNotEqual = 9,
        kLessThan = 10,
        kGreaterThan = 11,
        kLessThanEqual = 12,
        kGreaterThanEqual = 13,
        kShiftLeft = 14,
        kShiftRight = 15,
    };

    /// Constructor. A null operand is an internal error; it is then left out of the usages.
    /// @param kind the operation
    /// @param result_type the type of the result
    /// @param lhs the left operand
    /// @param rhs the right operand
    Binary(Kind kind, const type::Type* result_type, Value* lhs, Value* rhs);
    ~Binary() override;

    /// @returns the result type
    const type::Type* Type() const override { return result_type; }

    /// The operation
    Kind kind;
    /// The type of the result
    const type::Type* result_type = nullptr;
    /// The left operand
    Value* lhs = nullptr;
    /// The right operand
    Value* rhs = nullptr;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_BINARY_H_
