/*
 * Implements constants that hold one number or boolean, for a fixed set of kinds. Hashing and the
 * zero test treat floating-point numbers apart from integers: both zeros share a hash, yet only
 * +0.0 counts as zero. Comparison goes through ScalarValue(), which widens each kind to one of two
 * common forms.
 */
#include "vesk/constant/scalar.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "vesk/constant/clone_context.h"
#include "vesk/type/type.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/hash.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::constant::Scalar<vesk::AInt>);
VESK_INSTANTIATE_TYPEINFO(vesk::constant::Scalar<vesk::AFloat>);
VESK_INSTANTIATE_TYPEINFO(vesk::constant::Scalar<vesk::i32>);
VESK_INSTANTIATE_TYPEINFO(vesk::constant::Scalar<vesk::u32>);
VESK_INSTANTIATE_TYPEINFO(vesk::constant::Scalar<vesk::f32>);
VESK_INSTANTIATE_TYPEINFO(vesk::constant::Scalar<vesk::f16>);
VESK_INSTANTIATE_TYPEINFO(vesk::constant::Scalar<bool>);

namespace vesk::constant {
namespace {

template <typename T>
constexpr bool kIsFloat =
    std::is_same_v<T, AFloat> || std::is_same_v<T, f32> || std::is_same_v<T, f16>;

/// @returns the raw value of a number or boolean
template <typename T>
auto Raw(T v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v;
    } else {
        return v.value;
    }
}

/// @returns the value as it enters the hash: the bit pattern of a floating-point number, with
/// both zeros hashed as +0.0, and the value itself for integers and booleans.
template <typename T>
auto HashedBits(T v) {
    auto raw = Raw(v);
    if constexpr (kIsFloat<T>) {
        using Bits = std::conditional_t<sizeof(raw) == 8, uint64_t, uint32_t>;
        Bits bits = 0;
        // Both zeros compare equal to 0, so -0.0 skips the copy and keeps the all-zero bits of
        // +0.0.
        if (raw != 0) {
            std::memcpy(&bits, &raw, sizeof(bits));
        }
        return bits;
    } else {
        return raw;
    }
}

}  // namespace

template <typename T>
Scalar<T>::Scalar(const type::Type* t, T v) : type(t), value(v) {
    if constexpr (kIsFloat<T>) {
        // Infinities and NaN are reported as internal errors; integers and booleans have nothing
        // to check.
        VESK_ASSERT_COLD(Constant, std::isfinite(v.value));
    }
}

template <typename T>
Scalar<T>::~Scalar() = default;

template <typename T>
bool Scalar<T>::AllZero() const {
    if constexpr (std::is_same_v<T, bool>) {
        return !value;
    } else if constexpr (kIsFloat<T>) {
        // The sign test is needed because -0.0 == 0 holds, and -0.0 must not pass as zero.
        return value.value == 0 && !std::signbit(value.value);
    } else {
        return value.value == 0;
    }
}

template <typename T>
uint64_t Scalar<T>::Hash() const {
    return utils::HashOf(type, HashedBits(value));
}

template <typename T>
const Value* Scalar<T>::Clone(ConstantCloneContext& ctx) const {
    auto* ty = type->Clone(ctx.type_ctx);
    return ctx.dst->template Create<Scalar<T>>(ty, value);
}

template <typename T>
Value::ScalarVariant Scalar<T>::ScalarValue() const {
    if constexpr (kIsFloat<T>) {
        return AFloat(static_cast<double>(value.value));
    } else {
        // The 64-bit form holds the i32 and u32 ranges without loss; true becomes 1 and false 0.
        return AInt(static_cast<int64_t>(Raw(value)));
    }
}

// The member templates are defined in this file, so a further kind needs a line here, an extern
// declaration in the header and type information above.
template class Scalar<AInt>;
template class Scalar<AFloat>;
template class Scalar<i32>;
template class Scalar<u32>;
template class Scalar<f32>;
template class Scalar<f16>;
template class Scalar<bool>;

}  // namespace vesk::constant
