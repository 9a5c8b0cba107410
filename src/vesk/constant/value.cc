/*
 * Decides whether two constants are deeply equal. The hash and the type reject most pairs early;
 * then the type tells how many elements to compare, and each pair of elements goes through the
 * same test again until scalars are reached.
 */
#include "vesk/constant/value.h"

#include <cmath>

#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/matrix.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::constant::Value);

namespace vesk::constant {
namespace {

/// Compares the first `count` elements of `a` and `b` one by one.
bool EqualElements(const Value* a, const Value* b, size_t count) {
    for (size_t i = 0; i < count; i++) {
        const Value* ea = a->Index(i);
        const Value* eb = b->Index(i);
        if (ea == nullptr || eb == nullptr) {
            // A composite with fewer elements than its type holds: equal only when both lack it.
            if (ea != eb) {
                return false;
            }
            continue;
        }
        if (!ea->Equal(eb)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Value::Value() = default;

Value::~Value() = default;

bool Value::Equal(const Value* other) const {
    // A matching hash alone proves nothing, since +0.0 and -0.0 share one, so the comparison goes
    // on below.
    if (Hash() != other->Hash()) {
        return false;
    }
    const type::Type* ty = Type();
    // Types are compared by address, so both values must use the same type object.
    if (ty != other->Type()) {
        return false;
    }
    if (ty == nullptr) {
        return EqualScalars(this, other);
    }
    if (auto* vec = ty->As<type::Vector>()) {
        return EqualElements(this, other, vec->Width());
    }
    if (IsExactly<type::Matrix>(ty)) {
        return EqualElements(this, other, static_cast<const type::Matrix*>(ty)->Columns());
    }
    if (IsExactly<type::Array>(ty)) {
        auto* count = static_cast<const type::Array*>(ty)->Count();
        // Without a constant count there is no length to compare by, so such arrays are unequal
        // even to themselves.
        if (count == nullptr || !IsExactly<type::ConstantArrayCount>(count)) {
            return false;
        }
        return EqualElements(this, other,
                             static_cast<const type::ConstantArrayCount*>(count)->value);
    }
    if (auto* str = ty->As<type::Struct>()) {
        return EqualElements(this, other, str->Members().Length());
    }
    return EqualScalars(this, other);
}

// Looks at the scalar forms only, not at the types. Called directly, it finds an i32 3 and a u32 3
// equal, as both read as an AInt.
bool Value::EqualScalars(const Value* a, const Value* b) {
    const ScalarVariant va = a->ScalarValue();
    const ScalarVariant vb = b->ScalarValue();
    VESK_ASSERT(Resolver, !std::holds_alternative<std::monostate>(va));
    VESK_ASSERT(Resolver, !std::holds_alternative<std::monostate>(vb));
    // Once the kinds are known to match, the std::get calls below cannot throw.
    if (va.index() != vb.index()) {
        return false;
    }
    if (auto* ia = std::get_if<AInt>(&va)) {
        return ia->value == std::get<AInt>(vb).value;
    }
    if (auto* fa = std::get_if<AFloat>(&va)) {
        const double x = fa->value;
        const double y = std::get<AFloat>(vb).value;
        // The sign bits are compared because == takes 0.0 and -0.0 as equal.
        return x == y && std::signbit(x) == std::signbit(y);
    }
    // Both hold nothing: already reported above.
    return false;
}

}  // namespace vesk::constant
