#ifndef SRC_VESK_CONSTANT_VALUE_H_
#define SRC_VESK_CONSTANT_VALUE_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>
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

    /// Reads the scalar as the number kind T (AInt, AFloat, i32, u32, f32, f16) or as bool.
    /// Integers (AInt, i32, u32 and bool, held as an AInt) convert as C++ does: to i32 and u32 the
    /// low 32 bits are kept, to the float kinds the nearest value is taken (f16 then quantized),
    /// to bool any non-zero value is true. Floating-point values are truncated toward zero for the
    /// integer kinds (saturating at the ends of the 64-bit range, NaN reading as 0; u32 keeps the
    /// low 32 bits of the 64-bit integer) and rounded to the nearest value for f32 and f16. A
    /// composite reads as 0.
    /// @returns the scalar value as T
    template <typename T>
    T ValueAs() const {
        const ScalarVariant v = ScalarValue();
        if (auto* f = std::get_if<AFloat>(&v)) {
            const double d = f->value;
            if constexpr (std::is_same_v<T, bool>) {
                return d != 0.0;
            } else if constexpr (std::is_same_v<T, AFloat>) {
                return AFloat(d);
            } else if constexpr (std::is_same_v<T, AInt> || std::is_same_v<T, i32> ||
                                 std::is_same_v<T, u32>) {
                return T(TruncateToInt64(d));
            } else {
                return T(static_cast<float>(d));
            }
        }
        const int64_t i = std::holds_alternative<AInt>(v) ? std::get<AInt>(v).value : 0;
        if constexpr (std::is_same_v<T, bool>) {
            return i != 0;
        } else if constexpr (std::is_same_v<T, i32>) {
            // The low 32 bits, read as a two's-complement value.
            const uint32_t bits = static_cast<uint32_t>(i);
            return i32(static_cast<int32_t>(bits));
        } else if constexpr (std::is_same_v<T, u32>) {
            return u32(static_cast<uint32_t>(i));
        } else if constexpr (std::is_same_v<T, f32> || std::is_same_v<T, f16>) {
            return T(static_cast<float>(i));
        } else {
            return T(i);
        }
    }

    /// @returns true when this value is deeply equal to `other`
    bool Equal(const Value* other) const;

    /// Compares two values by their scalar values.
    static bool EqualScalars(const Value* a, const Value* b);

  private:
    /// @returns `d` truncated toward zero, saturated to the 64-bit range; NaN gives 0
    static int64_t TruncateToInt64(double d) {
        if (std::isnan(d)) {
            return 0;
        }
        // 2^63 is exactly representable as a double; every double below it converts safely.
        if (d >= 9223372036854775808.0) {
            return INT64_MAX;
        }
        if (d <= -9223372036854775808.0) {
            return INT64_MIN;
        }
        return static_cast<int64_t>(d);
    }
};

}  // namespace vesk::constant

#endif  // SRC_VESK_CONSTANT_VALUE_H_
