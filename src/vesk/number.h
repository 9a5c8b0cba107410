#ifndef SRC_VESK_NUMBER_H_
#define SRC_VESK_NUMBER_H_

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "vesk/utils/result.h"

namespace vesk::utils {
class StringStream;
}  // namespace vesk::utils

namespace vesk {

namespace detail {
/// Tag type of the half-precision number kind, whose values are stored in a float.
struct NumberKindF16 {};

/// The storage type of a number kind.
template <typename T>
struct NumberStorage {
    using type = T;
};
template <>
struct NumberStorage<NumberKindF16> {
    using type = float;
};
}  // namespace detail

/// A value of one of the numeric kinds of the shading language. `T` is the storage type, or
/// detail::NumberKindF16 for half precision. Numbers convert implicitly to their storage type, so
/// they compare and mix with plain values as that type does.
template <typename T>
struct Number {
    /// The type of `value`.
    using type = typename detail::NumberStorage<T>::type;

    /// The largest finite value of the kind.
    static constexpr type kHighestValue = std::numeric_limits<type>::max();
    /// The lowest finite value of the kind.
    static constexpr type kLowestValue = std::numeric_limits<type>::lowest();
    /// The smallest positive value: 1 for integers, the smallest normal value for floats.
    static constexpr type kSmallestValue =
        std::is_integral_v<type> ? type(1) : std::numeric_limits<type>::min();

    constexpr Number() = default;

    /// Builds a number from a value, converted to the storage type.
    template <typename U, typename = std::enable_if_t<std::is_arithmetic_v<U>>>
    explicit constexpr Number(U v) : value(static_cast<type>(v)) {}

    /// Builds a number from a number of another kind, converting its value.
    template <typename U>
    explicit constexpr Number(Number<U> other) : value(static_cast<type>(other.value)) {}

    /// @returns the value
    constexpr operator type() const { return value; }

    constexpr Number operator-() const {
        if constexpr (std::is_integral_v<type>) {
            using U = std::make_unsigned_t<type>;
            return Number(static_cast<type>(U(0) - static_cast<U>(value)));
        } else {
            return Number(-value);
        }
    }

    /// The value.
    type value = {};
};

/// Half precision: the value is kept in a float that is always exactly representable in IEEE
/// half precision; every construction from a float goes through Quantize().
template <>
struct Number<detail::NumberKindF16> {
    using type = float;

    /// The largest finite half-precision value.
    static constexpr type kHighestValue = 65504.0f;
    /// The lowest finite half-precision value.
    static constexpr type kLowestValue = -65504.0f;
    /// The smallest positive normal half-precision value, 2^-14.
    static constexpr type kSmallestValue = 0x1p-14f;
    /// The smallest positive subnormal half-precision value, 2^-24.
    static constexpr type kSmallestSubnormalValue = 0x1p-24f;

    constexpr Number() = default;

    /// Builds a number from a value, converted to float and quantized.
    template <typename U, typename = std::enable_if_t<std::is_arithmetic_v<U>>>
    explicit Number(U v) : value(Quantize(static_cast<float>(v))) {}

    /// Builds a number from a number of another kind, converted to float and quantized.
    template <typename U>
    explicit Number(Number<U> other) : value(Quantize(static_cast<float>(other.value))) {}

    /// @returns the value
    constexpr operator type() const { return value; }

    Number operator-() const { return Number(-value); }

    /// @returns `x` brought to half precision: values beyond +/-65504 become infinite, finite
    /// values are truncated toward zero to the half-precision grid (magnitudes below 2^-24 become a
    /// zero of the same sign). Zeros, infinities and NaNs are returned unchanged.
    static float Quantize(float x);

    /// @returns the IEEE half-precision bit pattern of the value (0x7e00 for any NaN).
    uint16_t BitsRepresentation() const;

    /// @returns the number with the IEEE half-precision bit pattern `bits` (any NaN pattern gives
    /// the positive quiet NaN).
    static Number FromBits(uint16_t bits);

    /// The value, always on the half-precision grid.
    type value = 0.0f;
};

/// Abstract integer (64 bits).
using AInt = Number<int64_t>;
/// Abstract float (double).
using AFloat = Number<double>;
/// 32-bit signed integer.
using i32 = Number<int32_t>;
/// 32-bit unsigned integer.
using u32 = Number<uint32_t>;
/// 32-bit float.
using f32 = Number<float>;
/// 16-bit float, stored in a float.
using f16 = Number<detail::NumberKindF16>;

/// True for the Number instances.
template <typename T>
struct IsNumber : std::false_type {};
template <typename T>
struct IsNumber<Number<T>> : std::true_type {};
template <typename T>
constexpr bool IsNumberV = IsNumber<T>::value;

/// True for the floating-point kinds (AFloat, f32, f16) and the host floating-point types.
template <typename T>
constexpr bool IsFloatingPoint = std::is_floating_point_v<T> || std::is_same_v<T, AFloat> ||
                                 std::is_same_v<T, f32> || std::is_same_v<T, f16>;

/// True for the integer kinds (AInt, i32, u32) and the host integer types.
template <typename T>
constexpr bool IsIntegral = std::is_integral_v<T> || std::is_same_v<T, AInt> ||
                            std::is_same_v<T, i32> || std::is_same_v<T, u32>;

/// Arithmetic of two numbers of one kind, in the storage type. Signed integer kinds wrap on
/// overflow (two's complement) instead of overflowing the host type; callers that need checked
/// arithmetic test the operands first.
namespace detail {
template <typename T>
constexpr T WrapAdd(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) + static_cast<U>(b));
    } else {
        return a + b;
    }
}
template <typename T>
constexpr T WrapSub(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        return static_cast<T>(static_cast<U>(a) - static_cast<U>(b));
    } else {
        return a - b;
    }
}
template <typename T>
constexpr T WrapMul(T a, T b) {
    if constexpr (std::is_integral_v<T>) {
        using U = std::make_unsigned_t<T>;
        // Promote narrow unsigned types so the product cannot overflow a signed int.
        using W = std::conditional_t<(sizeof(U) < sizeof(unsigned)), unsigned, U>;
        return static_cast<T>(static_cast<W>(static_cast<U>(a)) *
                              static_cast<W>(static_cast<U>(b)));
    } else {
        return a * b;
    }
}
}  // namespace detail

template <typename T>
inline Number<T> operator+(Number<T> a, Number<T> b) {
    return Number<T>(detail::WrapAdd(a.value, b.value));
}
template <typename T>
inline Number<T> operator-(Number<T> a, Number<T> b) {
    return Number<T>(detail::WrapSub(a.value, b.value));
}
template <typename T>
inline Number<T> operator*(Number<T> a, Number<T> b) {
    return Number<T>(detail::WrapMul(a.value, b.value));
}
/// Division; the caller must rule out a zero integer divisor and the lowest value divided by -1.
template <typename T>
inline Number<T> operator/(Number<T> a, Number<T> b) {
    return Number<T>(a.value / b.value);
}

/// The ways a checked numeric conversion fails.
enum class ConversionFailure : uint32_t {
    kExceedsPositiveLimit,  // the value is above the largest value of the target type
    kExceedsNegativeLimit,  // the value is below the lowest value of the target type
};

/// Writes "value exceeds positive limit for type", "value exceeds negative limit for type", or
/// "<unknown>" for any other value.
utils::StringStream& operator<<(utils::StringStream& out, ConversionFailure failure);

/// Converts `from` to the number kind TO when its value lies within TO's finite range
/// [TO::kLowestValue, TO::kHighestValue]. Floating-point values going to an integer kind are
/// truncated toward zero; values going to f16 are quantized. A value above the range (including
/// +infinity and NaN) fails with kExceedsPositiveLimit, one below it with kExceedsNegativeLimit.
template <typename TO, typename FROM>
utils::Result<TO, ConversionFailure> CheckedConvert(Number<FROM> from) {
    // long double holds every value of the integer and floating-point kinds exactly.
    const long double value = static_cast<long double>(from.value);
    if (std::isnan(value) || value > static_cast<long double>(TO::kHighestValue)) {
        return ConversionFailure::kExceedsPositiveLimit;
    }
    if (value < static_cast<long double>(TO::kLowestValue)) {
        return ConversionFailure::kExceedsNegativeLimit;
    }
    return TO(from.value);
}

/// Writes a number: integers in decimal, AFloat with the double form and f32 and f16 with the
/// float form of utils::StringStream.
utils::StringStream& operator<<(utils::StringStream& out, AInt value);
utils::StringStream& operator<<(utils::StringStream& out, AFloat value);
utils::StringStream& operator<<(utils::StringStream& out, i32 value);
utils::StringStream& operator<<(utils::StringStream& out, u32 value);
utils::StringStream& operator<<(utils::StringStream& out, f32 value);
utils::StringStream& operator<<(utils::StringStream& out, f16 value);

/// Literal suffixes for numbers: 1_a (AInt), 1.5_fa (AFloat), 1_i (i32), 1_u (u32), 1.5_f (f32),
/// 1.5_h (f16).
namespace number_suffixes {
constexpr AInt operator""_a(unsigned long long v) {  // NOLINT
    return AInt(static_cast<int64_t>(v));
}
constexpr AFloat operator""_a(long double v) {  // NOLINT
    return AFloat(static_cast<double>(v));
}
constexpr AFloat operator""_fa(long double v) {  // NOLINT
    return AFloat(static_cast<double>(v));
}
constexpr AFloat operator""_fa(unsigned long long v) {  // NOLINT
    return AFloat(static_cast<double>(v));
}
constexpr i32 operator""_i(unsigned long long v) {  // NOLINT
    return i32(static_cast<int32_t>(v));
}
constexpr u32 operator""_u(unsigned long long v) {  // NOLINT
    return u32(static_cast<uint32_t>(v));
}
constexpr f32 operator""_f(long double v) {  // NOLINT
    return f32(static_cast<float>(v));
}
constexpr f32 operator""_f(unsigned long long v) {  // NOLINT
    return f32(static_cast<float>(v));
}
inline f16 operator""_h(long double v) {  // NOLINT
    return f16(static_cast<float>(v));
}
inline f16 operator""_h(unsigned long long v) {  // NOLINT
    return f16(static_cast<float>(v));
}
}  // namespace number_suffixes

}  // namespace vesk

#endif  // SRC_VESK_NUMBER_H_
