// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_VAR_H_
#define SRC_VESK_IR_VAR_H_

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/ir/instruction.h"

namespace vesk::ir {

/// Var declares a variable; its value is the pointer to the variable.
class Var final : public utils::Castable<Var, Instruction> {
  public:
    /// Constructor. The initializer starts null and is not a usage.
    /// @param type the variable's type
    /// @param address_space the address space
    /// @param access the access mode
    Var(const type::Type* type, builtin::AddressSpace address_space, builtin::Access access);
    ~Var() override;

    /// @returns the variable's type
    const type::Type* Type() const override { return type; }

    /// The variable's type (a reference type for a declared `var`)
    const type::Type* type = nullptr;
    /// The address space
    builtin::AddressSpace address_space;
    /// The access mode
    builtin::Access access;
    /// The initial value, or null
    Value* initializer = nullptr;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_VAR_H_
