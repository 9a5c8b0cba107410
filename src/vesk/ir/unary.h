// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_UNARY_H_
#define SRC_VESK_IR_UNARY_H_

#include <cstdint>

#include "vesk/ir/instruction.h"

namespace vesk::ir {

/// Unary is an instruction with one operand.
class Unary final : public utils::Castable<Unary, Instruction> {
  public:
    /// The operation. The values are fixed: the SPIR-V generator depends on them.
    enum class Kind : uint32_t {
        kAddressOf = 0,
        kComplement = 1,
        kIndirection = 2,
        kNegation = 3,
    };

    /// Constructor. A null operand is an internal error; it is then left out of the usages.
    /// @param kind the operation
    /// @param result_type the type of the result
    /// @param val the operand
    Unary(Kind kind, const type::Type* result_type, Value* val);
    ~Unary() override;

    /// @returns the result type
    const type::Type* Type() const override { return result_type; }

    /// The operation
    Kind kind;
    /// The type of the result
    const type::Type* result_type = nullptr;
    /// The operand
    Value* val_ = nullptr;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_UNARY_H_
