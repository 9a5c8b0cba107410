// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_CONSTANT_H_
#define SRC_VESK_IR_CONSTANT_H_

#include "vesk/ir/value.h"

// Forward declarations
namespace vesk::constant {
class Value;
}  // namespace vesk::constant

namespace vesk::ir {

/// Constant is an IR value that wraps a constant value of the module.
class Constant final : public utils::Castable<Constant, Value> {
  public:
    /// Constructor
    /// @param value the wrapped constant value
    explicit Constant(const constant::Value* value);
    ~Constant() override;

    /// @returns the type of the constant value
    const type::Type* Type() const override;

    /// The wrapped constant value
    const constant::Value* value = nullptr;
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_CONSTANT_H_
