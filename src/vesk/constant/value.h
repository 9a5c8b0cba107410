#ifndef SRC_VESK_CONSTANT_VALUE_H_
#define SRC_VESK_CONSTANT_VALUE_H_

#include <cstddef>
#include <cstdint>
#include <variant>

#include "vesk/constant/node.h"
#include "vesk/number.h"

// Forward declarations
namespace vesk::type {
class Type;
}  // namespace vesk::type
namespace vesk::constant {
struct ConstantCloneContext;
}  // namespace vesk::constant

namespace vesk::constant {

/// Value is the base of every compile-time value: scalars, composites and splats.
/// Values are immutable and live in the constant-value allocator of their program.
class Value : public utils::Castable<Value, Node> {
  public:
    /// The scalar form of a value: nothing for composites, an AInt for integers and booleans, an
    /// AFloat for floating-point numbers.
    using ScalarVariant = std::variant<std::monostate, AInt, AFloat>;

    Value();
    ~Value() override;

    /// @returns the type of the value
    virtual const type::Type* Type() const = 0;

    /// @returns element `i`, or null when `i` is out of range or the value is a scalar
    virtual const Value* Index(size_t i) const = 0;

    /// @returns the number of elements (1 for a scalar)
    virtual size_t NumElements() const = 0;

    /// @returns true when every scalar element is zero (negative zero is not zero)
    virtual bool AllZero() const = 0;

    /// @returns true when at least one scalar element is zero
    virtual bool AnyZero() const = 0;

    /// @returns the hash of the value's type and value
    virtual uint64_t Hash() const = 0;

    /// @returns the value rebuilt in the destination of `ctx`
    virtual const Value* Clone(ConstantCloneContext& ctx) const = 0;

    /// @returns the value of a scalar as an AInt or AFloat, nothing for a composite
    virtual ScalarVariant ScalarValue() const = 0;

    /// @returns true when this value is deeply equal to `other`
    bool Equal(const Value* other) const;

    /// Compares two values by their scalar values.
    static bool EqualScalars(const Value* a, const Value* b);
};

}  // namespace vesk::constant

#endif  // SRC_VESK_CONSTANT_VALUE_H_
