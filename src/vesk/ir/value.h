// Copyright 2026 The vesk Authors

#ifndef SRC_VESK_IR_VALUE_H_
#define SRC_VESK_IR_VALUE_H_

#include "vesk/utils/castable.h"
#include "vesk/utils/unique_vector.h"

// Forward declarations
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::ir {

class Instruction;

/// Value is the root of the IR values: constants and the results of instructions.
class Value : public utils::Castable<Value, utils::CastableBase> {
  public:
    ~Value() override;

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;

    /// @returns the type of the value; null for the base class
    virtual const type::Type* Type() const { return nullptr; }

    /// The instructions that take this value as an operand, each once, in creation order
    utils::UniqueVector<const Instruction*, 4> usages;

  protected:
    Value();
};

}  // namespace vesk::ir

#endif  // SRC_VESK_IR_VALUE_H_
