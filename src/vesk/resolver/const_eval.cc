// Copyright 2026 The vesk Authors
//
// The core of the constant evaluator: diagnostics, scalar and zero values, the two
// "cannot be represented" messages, value conversion, literals, construction and access.

#include "vesk/resolver/const_eval.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/constant/composite.h"
#include "vesk/constant/scalar.h"
#include "vesk/constant/splat.h"
#include "vesk/program_builder.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/hashmap.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

// Constant evaluation gives bit-exact IEEE 754 results, signed zeros included; fast-math
// would let the compiler reassociate, contract and drop signs of zero.
#ifdef __FAST_MATH__
#error "the constant evaluator must not be compiled with -ffast-math"
#endif

namespace vesk::resolver {
namespace {

/// The scalar kinds of the evaluator.
enum class Kind { kAInt, kAFloat, kI32, kU32, kF32, kF16, kBool, kNone };

/// @returns the scalar kind of `ty`, kNone for a null or non-scalar type
Kind KindOf(const type::Type* ty) {
    // Null and composite types both end as kNone, so MakeScalar can reject them with the same
    // single comparison that catches a wrong scalar type.
    if (!ty) {
        return Kind::kNone;
    }
    if (ty->Is<type::AbstractInt>()) {
        return Kind::kAInt;
    }
    if (ty->Is<type::AbstractFloat>()) {
        return Kind::kAFloat;
    }
    if (ty->Is<type::I32>()) {
        return Kind::kI32;
    }
    if (ty->Is<type::U32>()) {
        return Kind::kU32;
    }
    if (ty->Is<type::F32>()) {
        return Kind::kF32;
    }
    if (ty->Is<type::F16>()) {
        return Kind::kF16;
    }
    if (ty->Is<type::Bool>()) {
        return Kind::kBool;
    }
    return Kind::kNone;
}

/// @returns the kind of the number type T
template <typename T>
constexpr Kind KindOfNumber() {
    if constexpr (std::is_same_v<T, AInt>) {
        return Kind::kAInt;
    } else if constexpr (std::is_same_v<T, AFloat>) {
        return Kind::kAFloat;
    } else if constexpr (std::is_same_v<T, i32>) {
        return Kind::kI32;
    } else if constexpr (std::is_same_v<T, u32>) {
        return Kind::kU32;
    } else if constexpr (std::is_same_v<T, f32>) {
        return Kind::kF32;
    } else if constexpr (std::is_same_v<T, f16>) {
        return Kind::kF16;
    } else {
        static_assert(std::is_same_v<T, bool>, "not a scalar kind");
        return Kind::kBool;
    }
}

/// @returns the type name of the number kind T as messages show it
template <typename T>
constexpr const char* KindName() {
    if constexpr (std::is_same_v<T, AInt>) {
        return "abstract-int";
    } else if constexpr (std::is_same_v<T, AFloat>) {
        return "abstract-float";
    } else if constexpr (std::is_same_v<T, i32>) {
        return "i32";
    } else if constexpr (std::is_same_v<T, u32>) {
        return "u32";
    } else if constexpr (std::is_same_v<T, f32>) {
        return "f32";
    } else {
        static_assert(std::is_same_v<T, f16>, "not a number kind");
        return "f16";
    }
}

/// @returns the double `d` rounded to the nearest float, an infinity when it lies beyond the
/// float range (without relying on the undefined out-of-range conversion)
float ToFloat(double d) {
    constexpr double kMax = std::numeric_limits<float>::max();
    // fabs lets one test serve both signs. A NaN fails it, because comparisons with NaN are false,
    // and is picked out next. Within the range the cast is defined and rounds.
    if (std::fabs(d) <= kMax) {
        return static_cast<float>(d);
    }
    if (std::isnan(d)) {
        return std::numeric_limits<float>::quiet_NaN();
    }
    // Halfway between the largest float and 2^128: from there on rounding gives infinity.
    constexpr double kInfinityThreshold = 0x1.ffffffp127;
    // Values above the largest float but under the threshold round down to it. At the threshold
    // itself the tie goes to the even neighbour, which is 2^128, so 0x1.ffffffp127 becomes
    // infinity. For a literal, MakeScalar then reports that infinity as unrepresentable.
    const float magnitude = std::fabs(d) < kInfinityThreshold
                                ? std::numeric_limits<float>::max()
                                : std::numeric_limits<float>::infinity();
    return d < 0 ? -magnitude : magnitude;
}

/// The range of a number kind, for the checks of a conversion. Integer bounds are held as
/// int64_t and floating-point bounds as double, both exactly.
template <typename T>
struct Range;
// FitOf does not use these bounds for a floating-point source, since 2^63 - 1 is not an exact
// double and would round up to 2^63. Clamped does use them.
template <>
struct Range<AInt> {
    static constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();
    static constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
};
template <>
struct Range<i32> {
    static constexpr int64_t kHighest = std::numeric_limits<int32_t>::max();
    static constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
};
// The bounds are int64_t and not uint32_t, so that a negative source compares as less than 0
// instead of wrapping to a large value.
template <>
struct Range<u32> {
    static constexpr int64_t kHighest = std::numeric_limits<uint32_t>::max();
    static constexpr int64_t kLowest = 0;
};
template <>
struct Range<AFloat> {
    static constexpr double kHighest = std::numeric_limits<double>::max();
    static constexpr double kLowest = std::numeric_limits<double>::lowest();
};
template <>
struct Range<f32> {
    static constexpr double kHighest = std::numeric_limits<float>::max();
    static constexpr double kLowest = std::numeric_limits<float>::lowest();
};
template <>
struct Range<f16> {
    // The largest finite half-precision value: (2 - 2^-10) * 2^15 = 65536 - 32.
    static constexpr double kHighest = 65504.0;
    static constexpr double kLowest = -65504.0;
};

/// @returns the highest (`above`) or lowest value of the kind TO
template <typename TO>
TO Clamped(bool above) {
    // For u32, a value above the range gives 4294967295 and one below gives 0. For the
    // floating-point kinds the result is the largest finite value of the sign, so clamping does
    // not bring in an infinity.
    return TO(above ? Range<TO>::kHighest : Range<TO>::kLowest);
}

/// Where a value lies with regard to the range of a conversion's target kind.
enum class Fit { kFits, kAbove, kBelow };

/// @returns whether `v` (of the number kind FROM) lies in the range of the kind TO. The
/// comparisons are exact; a value on a bound fits. Floating-point values are compared before
/// any truncation, so 2147483647.5 does not fit i32 and -0.5 does not fit u32.
template <typename TO, typename FROM>
Fit FitOf(FROM v) {
    // An integer source is compared as int64_t, which holds i32, u32 and AInt values exactly.
    // Compared as a double, a large AInt could be rounded across a bound.
    if constexpr (IsIntegral<FROM>) {
        const int64_t x = static_cast<int64_t>(v.value);
        // An i32 of -1 therefore counts as fitting u32, and ConvertInRange turns it into
        // 4294967295 without a message.
        if constexpr (!std::is_same_v<FROM, AInt> && IsIntegral<TO>) {
            return Fit::kFits;  // i32 and u32 keep their 32 bits; AInt holds them all
        } else if constexpr (IsIntegral<TO>) {
            if (x > Range<TO>::kHighest) {
                return Fit::kAbove;
            }
            if (x < Range<TO>::kLowest) {
                return Fit::kBelow;
            }
            return Fit::kFits;
        } else if constexpr (std::is_same_v<TO, f16>) {
            // The bound applies before rounding: 65505 is above the range, although the nearest
            // f16 would be 65504.
            if (x > 65504) {
                return Fit::kAbove;
            }
            if (x < -65504) {
                return Fit::kBelow;
            }
            return Fit::kFits;
        } else {
            return Fit::kFits;  // every 64-bit integer lies within the f32 and AFloat ranges
        }
    } else {
        const double d = static_cast<double>(v.value);
        if constexpr (std::is_same_v<TO, AInt>) {
            // [-2^63, 2^63): both ends exact doubles.
            if (d >= 0x1p63) {
                return Fit::kAbove;
            }
            if (d < -0x1p63) {
                return Fit::kBelow;
            }
            return Fit::kFits;
        } else {
            // The bounds of the 32-bit integer kinds convert to double exactly, so for u32 the
            // value 4294967295.0 fits and 4294967295.5 is above.
            if (d > static_cast<double>(Range<TO>::kHighest)) {
                return Fit::kAbove;
            }
            if (d < static_cast<double>(Range<TO>::kLowest)) {
                return Fit::kBelow;
            }
            return Fit::kFits;
        }
    }
}

/// @returns `v` (of the kind FROM) converted to the kind TO; `v` lies in the range of TO
template <typename TO, typename FROM>
TO ConvertInRange(FROM v) {
    if constexpr (std::is_same_v<TO, FROM>) {
        return v;
    } else if constexpr (IsIntegral<TO>) {
        if constexpr (IsIntegral<FROM>) {
            // Same value, or the 32 bits kept between i32 and u32.
            using Raw = typename TO::type;
            // The cast to the unsigned type is defined modulo 2^32, so i32 -1 becomes 4294967295,
            // and u32 4294967295 goes back to -1. An AInt source has passed FitOf, so it loses no
            // bits here.
            return TO(static_cast<Raw>(static_cast<std::make_unsigned_t<Raw>>(v.value)));
        } else {
            // Truncated toward zero; in range, so the conversion is defined.
            return TO(static_cast<typename TO::type>(static_cast<double>(v.value)));
        }
    } else if constexpr (std::is_same_v<TO, AFloat>) {
        // An AInt with a magnitude beyond 2^53 may be rounded to a nearby double here. FitOf
        // reports it as fitting, so no message is given for it.
        return AFloat(static_cast<double>(v.value));
    } else if constexpr (std::is_same_v<TO, f32>) {
        // An AInt goes through the nearest double first, then to the nearest float.
        return f32(static_cast<float>(static_cast<double>(v.value)));
    } else {
        static_assert(std::is_same_v<TO, f16>);
        return f16(f16::Quantize(static_cast<float>(static_cast<double>(v.value))));
    }
}

/// Converts the scalar `v` of the kind FROM to the scalar type `target` of the kind TO.
template <typename TO, typename FROM>
ConstEval::Result ConvertTo(ConstEval& ce, FROM v, const type::Type* target, const Source& source) {
    // There are three paths: to bool by comparison with zero, from bool to 1 or 0, and between
    // numbers through FitOf. The first two cannot fail. Results come from SharedScalar and not
    // from MakeScalar, since the switch in ConvertScalarFrom has already matched the kind to
    // `target`.
    if constexpr (std::is_same_v<TO, bool>) {
        bool out = false;
        if constexpr (std::is_same_v<FROM, bool>) {
            out = v;
        } else {
            // Both zeros of the floating-point kinds are false, as at run time.
            out = v.value != 0;
        }
        return ce.SharedScalar(target, out);
    } else if constexpr (std::is_same_v<FROM, bool>) {
        return ce.SharedScalar(target, TO(v ? 1 : 0));
    } else {
        const Fit fit = FitOf<TO>(v);
        if (fit == Fit::kFits) {
            return ce.SharedScalar(target, ConvertInRange<TO>(v));
        }
        const bool above = fit == Fit::kAbove;
        // Decides, with the condition below, whether leaving the range is reported. Abstract
        // sources and floating-point targets are: an AInt 3000000000 to i32 is an error. An f32 of
        // 3e9 to i32 is not reported and gives 2147483647.
        constexpr bool kAbstractSource = std::is_same_v<FROM, AInt> || std::is_same_v<FROM, AFloat>;
        if (kAbstractSource || IsFloatingPoint<TO>) {
            ce.AddError(UnrepresentableValueMessage(v, target->FriendlyName()), source);
            // Under runtime semantics AddError has given a warning, and evaluation goes on with
            // the clamped value: an AInt 70000 to f16 gives 65504.
            if (!ce.UseRuntimeSemantics()) {
                return utils::Failure;
            }
        }
        // A floating-point value saturates at the ends of an integer range.
        return ce.SharedScalar(target, Clamped<TO>(above));
    }
}

/// Converts the scalar `v` of the kind FROM to the scalar type `target`.
template <typename FROM>
ConstEval::Result ConvertScalarFrom(ConstEval& ce,
                                    FROM v,
                                    const type::Type* target,
                                    const Source& source) {
    // Second half of the dispatch: ConvertScalar has fixed FROM, and this switch fixes TO, so each
    // of the 7 times 7 pairs of kinds gets its own ConvertTo. A new kind needs a case here and a
    // test in ConvertScalar.
    switch (KindOf(target)) {
        case Kind::kAInt:
            return ConvertTo<AInt>(ce, v, target, source);
        case Kind::kAFloat:
            return ConvertTo<AFloat>(ce, v, target, source);
        case Kind::kI32:
            return ConvertTo<i32>(ce, v, target, source);
        case Kind::kU32:
            return ConvertTo<u32>(ce, v, target, source);
        case Kind::kF32:
            return ConvertTo<f32>(ce, v, target, source);
        case Kind::kF16:
            return ConvertTo<f16>(ce, v, target, source);
        case Kind::kBool:
            return ConvertTo<bool>(ce, v, target, source);
        case Kind::kNone:
            break;
    }
    VESK_INTERNAL_ERROR(Resolver, ce.Builder().Diagnostics())
        << "const-eval conversion of a scalar to the non-scalar type "
        << (target ? target->FriendlyName() : "<null>");
    return utils::Failure;
}

/// Converts the scalar value `value` to the scalar type `target`.
ConstEval::Result ConvertScalar(ConstEval& ce,
                                const constant::Value* value,
                                const type::Type* target,
                                const Source& source) {
    // First half of the dispatch: the dynamic type of the constant gives FROM. `value` must not be
    // null; ConvertValue and ConvertElements test that before they call.
    if (auto* s = value->As<constant::Scalar<AFloat>>()) {
        return ConvertScalarFrom(ce, s->value, target, source);
    }
    if (auto* s = value->As<constant::Scalar<AInt>>()) {
        return ConvertScalarFrom(ce, s->value, target, source);
    }
    if (auto* s = value->As<constant::Scalar<u32>>()) {
        return ConvertScalarFrom(ce, s->value, target, source);
    }
    if (auto* s = value->As<constant::Scalar<i32>>()) {
        return ConvertScalarFrom(ce, s->value, target, source);
    }
    if (auto* s = value->As<constant::Scalar<f32>>()) {
        return ConvertScalarFrom(ce, s->value, target, source);
    }
    if (auto* s = value->As<constant::Scalar<f16>>()) {
        return ConvertScalarFrom(ce, s->value, target, source);
    }
    if (auto* s = value->As<constant::Scalar<bool>>()) {
        return ConvertScalarFrom(ce, s->value, target, source);
    }
    VESK_INTERNAL_ERROR(Resolver, ce.Builder().Diagnostics())
        << "const-eval conversion of an unhandled value kind";
    return utils::Failure;
}

/// @returns the structure type of `ty`, or null
const type::Struct* AsStruct(const type::Type* ty) {
    return ty ? ty->As<type::Struct>() : nullptr;
}

}  // namespace

ConstEval::ConstEval(ProgramBuilder* b, bool use_runtime_semantics)
    : builder_(b), use_runtime_semantics_(use_runtime_semantics) {}

////////////////////////////////////////////////////////////////////////////////////////////////
// Core
////////////////////////////////////////////////////////////////////////////////////////////////

void ConstEval::AddError(std::string_view message, const Source& source) const {
    // Under runtime semantics the problem is just a warning, and callers carry on with a
    // substitute: a clamped value in ConvertTo, a zero in MakeScalar and IndexAccess. This method
    // does not stop the evaluation, so the caller must look at the mode itself after the call and
    // return either the substitute or a failure.
    if (use_runtime_semantics_) {
        builder_->Diagnostics().AddWarning(diag::System::Resolver, message, source);
    } else {
        builder_->Diagnostics().AddError(diag::System::Resolver, message, source);
    }
}

void ConstEval::AddNote(std::string_view message, const Source& source) const {
    builder_->Diagnostics().AddNote(diag::System::Resolver, message, source);
}

// Makes a scalar constant after two checks: the type must match the kind of `v`, and a
// floating-point `v` must be finite. After both, the value comes from the cache in SharedScalar.
// Code that calls SharedScalar directly skips these checks and must have settled them itself.
template <typename NumberT>
ConstEval::Result ConstEval::MakeScalar(const Source& source, const type::Type* t, NumberT v) {
    // The kind of a scalar type matching the value's is the one check of the common case.
    if (KindOf(t) != KindOfNumber<NumberT>()) {
        if (!t || !t->IsScalar()) {
            VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics())
                << "VESK_ASSERT(Resolver, t->is_scalar())";
            return utils::Failure;
        }
        // A scalar whose value does not match its type would corrupt every later reader.
        VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics())
            << "MakeScalar: the value's kind does not match the type " << t->FriendlyName();
        return utils::Failure;
    }
    if constexpr (IsFloatingPoint<NumberT>) {
        // Catches NaN and infinities, such as a literal that ToFloat carried past the float range.
        if (!std::isfinite(v.value)) {
            AddError(UnrepresentableValueMessage(v, t->FriendlyName()), source);
            if (use_runtime_semantics_) {
                // This does not recurse endlessly: MakeZero comes back here with the value 0,
                // which is finite.
                return MakeZero(t);
            }
            return utils::Failure;
        }
    }
    return SharedScalar(t, v);
}

namespace {

/// @returns the bits of the number or boolean `v`: distinct values of one kind give distinct
/// bits, and the two zeros of a floating-point kind differ
template <typename NumberT>
uint64_t BitsOf(NumberT v) {
    if constexpr (std::is_same_v<NumberT, bool>) {
        return v ? 1u : 0u;
    } else if constexpr (std::is_same_v<NumberT, AFloat>) {
        uint64_t bits = 0;
        // The bits are copied as they are. Comparing the numbers instead would treat 0.0 and -0.0
        // as equal and could hand out a cached +0 for -0.
        std::memcpy(&bits, &v.value, sizeof(bits));
        return bits;
    } else if constexpr (std::is_same_v<NumberT, f32> || std::is_same_v<NumberT, f16>) {
        static_assert(sizeof(v.value) == sizeof(uint32_t));
        uint32_t bits = 0;
        std::memcpy(&bits, &v.value, sizeof(bits));
        return bits;
    } else {
        using Unsigned = std::make_unsigned_t<typename NumberT::type>;
        // Goes through the unsigned type of the same width, so i32 -1 gives 0xFFFFFFFF and is not
        // sign-extended to 64 bits. The u32 4294967295 has the same bits; the type kept in the
        // slot tells the two apart.
        return static_cast<Unsigned>(v.value);
    }
}

}  // namespace

// A small cache in front of value creation: a key has one slot, which is overwritten on a miss.
// Equal scalars are therefore often the same object but not always, and different pointers do not
// prove that two values differ.
template <typename NumberT>
const constant::Value* ConstEval::SharedScalar(const type::Type* t, NumberT v) {
    const uint64_t bits = BitsOf(v);
    // The type takes part in the slot, so that the abstract and the concrete forms of one value
    // (a literal and its materialization) do not keep taking each other's slot.
    const uint64_t key = (bits + (reinterpret_cast<uintptr_t>(t) >> 4)) * 0x9E3779B97F4A7C15ull;
    // The multiplication carries differences into the high bits, and the shift keeps the top
    // kRecentScalarsLog2 of them, so the index is below 2^kRecentScalarsLog2. The table must have
    // that many slots.
    RecentScalar& slot = recent_scalars_[key >> (64 - kRecentScalarsLog2)];
    // Type and bits are both compared in full, because different keys can share a slot.
    if (slot.type == t && slot.bits == bits) {
        return slot.value;
    }
    const constant::Value* value = builder_->create<constant::Scalar<NumberT>>(t, v);
    slot = RecentScalar{t, bits, value};
    return value;
}

// The same kind of cache for composites of 2 to 4 elements; other counts are created directly.
// Elements are compared by address and not by value, so a hit needs the element objects themselves
// to be shared, which SharedScalar makes likely.
const constant::Value* ConstEval::SharedComposite(const type::Type* ty, Arguments elements) {
    const size_t count = elements.Length();
    if (count < 2 || count > 4) {
        return CreateComposite(*builder_, ty, std::move(elements));
    }
    RecentComposite key;
    key.type = ty;
    uint64_t hash = reinterpret_cast<uintptr_t>(ty) >> 4;
    for (size_t i = 0; i < count; i++) {
        const constant::Value* el = elements[i];
        // An element without value leaves the composite without value. For the cached counts this
        // is decided here, before a slot is read or written.
        if (el == nullptr) {
            return nullptr;
        }
        key.elements[i] = el;
        // The running hash is multiplied at each step, so the order of the elements counts: (a, b)
        // and (b, a) usually land in different slots.
        hash = (hash ^ (reinterpret_cast<uintptr_t>(el) >> 3)) * 0x9E3779B97F4A7C15ull;
    }
    RecentComposite& slot = recent_composites_[hash >> (64 - kRecentCompositesLog2)];
    if (slot.type == ty && slot.elements == key.elements) {
        return slot.value;
    }
    key.value = CreateComposite(*builder_, ty, std::move(elements));
    slot = key;
    return key.value;
}

// The template bodies are in this source file, so the kinds used from other sources must be
// instantiated here. A new number kind needs a line in both lists.
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, AInt);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, AFloat);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, i32);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, u32);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, f32);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, f16);
template ConstEval::Result ConstEval::MakeScalar(const Source&, const type::Type*, bool);

template const constant::Value* ConstEval::SharedScalar(const type::Type*, AInt);
template const constant::Value* ConstEval::SharedScalar(const type::Type*, AFloat);
template const constant::Value* ConstEval::SharedScalar(const type::Type*, i32);
template const constant::Value* ConstEval::SharedScalar(const type::Type*, u32);
template const constant::Value* ConstEval::SharedScalar(const type::Type*, f32);
template const constant::Value* ConstEval::SharedScalar(const type::Type*, f16);
template const constant::Value* ConstEval::SharedScalar(const type::Type*, bool);

// Builds the zero of a type of whatever nesting, or gives null when a part has no zero, such as an
// array without a constant count. `zeros` lives for one call; scalar zeros can also be shared
// between calls, through SharedScalar.
const constant::Value* ConstEval::MakeZero(const type::Type* type) {
    if (!type) {
        return nullptr;
    }
    // The zero of every type met, so that equal types (structure members of one type, say)
    // share one zero value. The type graph is walked with an explicit stack, children first,
    // so that deeply nested types cannot exhaust the call stack.
    utils::Hashmap<const type::Type*, const constant::Value*, 8> zeros;
    auto zero_of = [&](const type::Type* ty) -> const constant::Value* {
        const constant::Value* const* found = zeros.Find(ty);
        return found ? *found : nullptr;
    };
    auto for_each_child = [&](const type::Type* ty, auto&& f) {
        if (auto* vec = ty->As<type::Vector>()) {
            f(vec->type());
        } else if (auto* mat = ty->As<type::Matrix>()) {
            f(mat->ColumnType());
        } else if (auto* arr = ty->As<type::Array>()) {
            // Without a constant count the array has no zero, so its element type is not visited,
            // and `build` gives null for the array.
            if (arr->ConstantCount()) {
                f(arr->ElemType());
            }
        } else if (auto* str = ty->As<type::Struct>()) {
            for (auto* member : str->Members()) {
                f(member->Type());
            }
        }
    };
    auto scalar_zero = [&](const type::Type* ty) -> const constant::Value* {
        Result r;
        switch (KindOf(ty)) {
            case Kind::kAInt:
                r = MakeScalar(Source{}, ty, AInt(0));
                break;
            case Kind::kAFloat:
                r = MakeScalar(Source{}, ty, AFloat(0));
                break;
            case Kind::kI32:
                r = MakeScalar(Source{}, ty, i32(0));
                break;
            case Kind::kU32:
                r = MakeScalar(Source{}, ty, u32(0));
                break;
            case Kind::kF32:
                r = MakeScalar(Source{}, ty, f32(0));
                break;
            case Kind::kF16:
                r = MakeScalar(Source{}, ty, f16(0));
                break;
            case Kind::kBool:
                r = MakeScalar(Source{}, ty, false);
                break;
            case Kind::kNone:
                return nullptr;
        }
        if (!r || !r.Get()) {
            VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics()) << "VESK_ASSERT(Resolver, el)";
            return nullptr;
        }
        return r.Get();
    };
    auto build = [&](const type::Type* ty) -> const constant::Value* {
        if (auto* vec = ty->As<type::Vector>()) {
            auto* el = zero_of(vec->type());
            // One element object serves the whole vector through the width given to the splat; the
            // same is done for matrix columns and array elements below.
            return el ? builder_->create<constant::Splat>(ty, el, vec->Width()) : nullptr;
        }
        if (auto* mat = ty->As<type::Matrix>()) {
            auto* col = zero_of(mat->ColumnType());
            return col ? builder_->create<constant::Splat>(ty, col, mat->Columns()) : nullptr;
        }
        if (auto* arr = ty->As<type::Array>()) {
            auto count = arr->ConstantCount();
            auto* el = count ? zero_of(arr->ElemType()) : nullptr;
            return el ? builder_->create<constant::Splat>(ty, el, *count) : nullptr;
        }
        if (auto* str = ty->As<type::Struct>()) {
            utils::Vector<const constant::Value*, 4> members;
            const type::Type* first_ty = nullptr;
            // If the members share one type, a single splat is enough: a structure of two f32
            // becomes a splat of 0.0 with the count 2. Without members one_type stays true, so the
            // emptiness test is needed before members[0] is read.
            bool one_type = true;
            for (auto* member : str->Members()) {
                auto* zero = zero_of(member->Type());
                if (!zero) {
                    return nullptr;
                }
                first_ty = first_ty ? first_ty : member->Type();
                one_type = one_type && member->Type() == first_ty;
                members.Push(zero);
            }
            if (one_type && !members.IsEmpty()) {
                return builder_->create<constant::Splat>(ty, members[0], members.Length());
            }
            return CreateComposite(*builder_, ty, std::move(members));
        }
        return scalar_zero(ty);
    };

    // A type is handled in two visits: the first pushes its children, and at the second they are
    // done, so that `build` can find their zeros in `zeros`.
    struct Frame {
        const type::Type* ty;
        bool children_pushed;
    };
    utils::Vector<Frame, 8> stack{Frame{type, false}};
    while (!stack.IsEmpty()) {
        // A copy and not a reference, because pushing children can move the storage of the stack.
        const Frame top = stack.Back();
        // One type may be on the stack several times, for instance pushed by two members before
        // either was built. The later copies are dropped here.
        if (zeros.Contains(top.ty)) {
            stack.Pop();
            continue;
        }
        if (!top.children_pushed) {
            // Set before the children are pushed, since Back() may be a child afterwards.
            stack.Back().children_pushed = true;
            for_each_child(top.ty, [&](const type::Type* child) {
                if (child && !zeros.Contains(child)) {
                    stack.Push(Frame{child, false});
                }
            });
            continue;
        }
        stack.Pop();
        // A null result is recorded too, so that a type without a zero is not built again.
        zeros.Replace(top.ty, build(top.ty));
    }
    return zero_of(type);
}

template <typename NumberT>
std::string UnrepresentableValueMessage(NumberT value, std::string_view type_name) {
    utils::StringStream ss;
    ss << "value " << value << " cannot be represented as "
       << "'" << type_name << "'";
    return ss.str();
}

// The type in the message follows from the kind of the operands, so both must be of one kind and
// no type object is needed.
template <typename NumberT>
std::string UnrepresentableOperationMessage(NumberT a, std::string_view op, NumberT b) {
    utils::StringStream ss;
    ss << "'" << a << " " << op << " " << b << "' cannot be represented as '" << KindName<NumberT>()
       << "'";
    return ss.str();
}

#define VESK_INSTANTIATE_MESSAGES(T)                                          \
    template std::string UnrepresentableValueMessage<T>(T, std::string_view); \
    template std::string UnrepresentableOperationMessage<T>(T, std::string_view, T);
// bool is left out, because KindName has no name for it and would not compile.
VESK_INSTANTIATE_MESSAGES(AInt)
VESK_INSTANTIATE_MESSAGES(AFloat)
VESK_INSTANTIATE_MESSAGES(i32)
VESK_INSTANTIATE_MESSAGES(u32)
VESK_INSTANTIATE_MESSAGES(f32)
VESK_INSTANTIATE_MESSAGES(f16)
#undef VESK_INSTANTIATE_MESSAGES

////////////////////////////////////////////////////////////////////////////////////////////////
// Value conversion
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::ConvertValue(const type::Type* target_ty,
                                          const constant::Value* value,
                                          const Source& source) {
    // With the same type the value itself is returned, so its identity is kept. A null value
    // passes by both tests and ends as an internal error in ConvertElements.
    if (value && value->Type() == target_ty) {
        return value;
    }
    // A scalar, the most common value, is converted without the frame of a composite's walk.
    if (value && target_ty && !value->IsAnyOf<constant::Splat, constant::Composite>()) {
        return ConvertScalar(*this, value, target_ty, source);
    }
    return ConvertElements(value, target_ty, source);
}

// Converts composites with an explicit stack, so deep nesting does not use up the call stack.
// `start` either answers at once or pushes a frame; the loop hands answers to the frame on top
// until the outermost composite is built. The first failure, or the first element without value,
// ends the whole conversion.
ConstEval::Result ConstEval::ConvertElements(const constant::Value* value,
                                             const type::Type* target_ty,
                                             const Source& source) {
    // A scalar needs none of the bookkeeping of composites below.
    if (value && target_ty && !value->IsAnyOf<constant::Splat, constant::Composite>()) {
        return value->Type() == target_ty ? Result{value}
                                          : ConvertScalar(*this, value, target_ty, source);
    }

    // A composite being converted: its elements are converted one after the other.
    struct Frame {
        const constant::Value* value;  // the Splat or Composite
        const type::Type* target;      // its target type
        // Set when members may have different types; an element then takes its target from the
        // member of the same index.
        const type::Struct* target_struct;
        const type::Type* element_target;  // the target of every element, unless a structure
        // It is 1 for a splat: its single element stands for all, and the result is a splat again.
        size_t count;                      // the number of elements to convert
        size_t next = 0;
        utils::Vector<const constant::Value*, 4> converted{};
    };
    // Most composites are vectors and matrices of a few levels: their frames and their
    // conversions fit in the inline storage of these tables.
    utils::Vector<Frame, 4> stack;

    // Values met more than once (shared elements, as zero values have) are converted once, so
    // that the converted elements are shared too and compare equal by pointer.
    utils::Hashmap<std::pair<const constant::Value*, const type::Type*>, const constant::Value*, 16>
        done;

    auto ice = [&]() { return VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics()); };

    // Converts `v` to `t`: gives the result of a scalar at once, or pushes the frame of a
    // composite and gives nothing.
    auto start = [&](const constant::Value* v, const type::Type* t) -> std::optional<Result> {
        if (!v || !t) {
            ice() << "const-eval conversion of a null value or to a null type";
            return Result{utils::Failure};
        }
        if (v->Type() == t) {
            return Result{v};
        }
        // The key holds the target type as well as the value, since one shared value can be needed
        // in several types, as when two members holding the same 1 become f32 and i32.
        if (const constant::Value* const* found = done.Find(std::make_pair(v, t))) {
            return Result{*found};
        }
        if (v->IsAnyOf<constant::Splat, constant::Composite>()) {
            const bool is_splat = v->Is<constant::Splat>();
            const size_t n = v->NumElements();
            const type::Struct* str = AsStruct(t);
            const type::Type* el_ty = nullptr;
            if (str) {
                // A splat has one element to convert, so the members of the target must share one
                // type. The loop leaves el_ty null on a mismatch, and it also stays null for a
                // structure without members; both are internal errors.
                if (is_splat) {
                    for (auto* member : str->Members()) {
                        if (el_ty && member->Type() != el_ty) {
                            el_ty = nullptr;
                            break;
                        }
                        el_ty = member->Type();
                    }
                    if (!el_ty) {
                        ice() << "inconsistent target struct member types for SplatConvert";
                        return Result{utils::Failure};
                    }
                } else if (str->Members().Length() != n) {
                    ice() << "const-eval conversion of structure has mismatched element counts";
                    return Result{utils::Failure};
                }
            } else {
                el_ty = type::Type::ElementOf(t);
                if (el_ty == t) {
                    ice() << "const-eval conversion of a composite to the type "
                          << t->FriendlyName();
                    return Result{utils::Failure};
                }
            }
            // target_struct is null for a splat even if `t` is a structure, so that its element is
            // converted to el_ty.
            stack.Push(Frame{v, t, is_splat ? nullptr : str, el_ty, is_splat ? 1 : n});
            stack.Back().converted.Reserve(stack.Back().count);
            return std::nullopt;
        }
        Result converted = ConvertScalar(*this, v, t, source);
        if (converted && converted.Get()) {
            done.Add(std::make_pair(v, t), converted.Get());
        }
        return converted;
    };

    // An empty `result` means that the frame on top has work to do; a set one waits to be handed
    // to it. A composite of 1 and 2 runs as follows: push, convert 1, hand over, convert 2, hand
    // over, build, pop.
    std::optional<Result> result = start(value, target_ty);
    while (!stack.IsEmpty()) {
        if (!result) {
            Frame& f = stack.Back();
            if (f.next < f.count) {
                const size_t i = f.next++;
                const constant::Value* el = f.value->Index(i);
                const type::Type* el_ty =
                    f.target_struct ? f.target_struct->Members()[i]->Type() : f.element_target;
                // `start` may push a frame and move the stack's storage, so `f` must not be used
                // after this call.
                result = start(el, el_ty);
                continue;
            }
            // Every element converted: build the composite.
            if (auto* splat = f.value->As<constant::Splat>()) {
                result = Result{
                    builder_->create<constant::Splat>(f.target, f.converted[0], splat->count)};
            } else {
                result = Result{CreateComposite(*builder_, f.target, std::move(f.converted))};
            }
            // `f` refers to the top of the stack, so it has to be recorded before Pop removes it.
            if (result->Get()) {
                done.Add(std::make_pair(f.value, f.target), result->Get());
            }
            stack.Pop();
            continue;
        }
        // Hand the result of an element to the composite that waits for it.
        if (!*result) {
            return utils::Failure;  // the first failing element ends the conversion
        }
        if (!result->Get()) {
            return Result{nullptr};  // an element without value leaves the whole without value
        }
        stack.Back().converted.Push(result->Get());
        // Clears the answer so that the next turn asks the frame for its next element.
        result.reset();
    }
    // The stack is empty, so this belongs to the outermost value. It is set: either `start`
    // answered without pushing a frame, or the last frame left its composite here when it was
    // popped.
    return *result;
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Literals, construction and access
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::EvalLiteral(const type::Type* ty,
                                         const ast::LiteralExpression* literal) {
    // A null literal falls through the three tests to the internal error at the end. The suffix
    // picks the number kind, and MakeScalar checks that this kind matches `ty`.
    if (auto* lit = literal ? literal->As<ast::BoolLiteralExpression>() : nullptr) {
        return MakeScalar(lit->source, ty, lit->value);
    }
    if (auto* lit = literal ? literal->As<ast::IntLiteralExpression>() : nullptr) {
        // Takes the low 32 bits through unsigned types, so that the casts are defined for negative
        // values too: -1 gives 0xFFFFFFFF, which the i suffix turns back into -1.
        const uint32_t low_bits = static_cast<uint32_t>(static_cast<uint64_t>(lit->value));
        switch (lit->suffix) {
            case ast::IntLiteralExpression::Suffix::kNone:
                return MakeScalar(lit->source, ty, AInt(lit->value));
            case ast::IntLiteralExpression::Suffix::kI:
                return MakeScalar(lit->source, ty, i32(static_cast<int32_t>(low_bits)));
            case ast::IntLiteralExpression::Suffix::kU:
                return MakeScalar(lit->source, ty, u32(low_bits));
        }
    }
    if (auto* lit = literal ? literal->As<ast::FloatLiteralExpression>() : nullptr) {
        switch (lit->suffix) {
            case ast::FloatLiteralExpression::Suffix::kNone:
                return MakeScalar(lit->source, ty, AFloat(lit->value));
            case ast::FloatLiteralExpression::Suffix::kF:
                // A value past the float range becomes an infinity here, which MakeScalar then
                // reports: 1e39 with the f suffix is such a case.
                return MakeScalar(lit->source, ty, f32(ToFloat(lit->value)));
            case ast::FloatLiteralExpression::Suffix::kH:
                return MakeScalar(lit->source, ty, f16(ToFloat(lit->value)));
        }
    }
    VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics()) << "unhandled literal in EvalLiteral";
    return utils::Failure;
}

// No arguments mean the zero value, and a single argument that already has the type is passed
// through. Otherwise the arguments are the elements, and SharedComposite gives null if one of 2 to
// 4 elements has no value.
ConstEval::Result ConstEval::CompositeConstruct(const type::Type* ty, Arguments args) {
    if (args.IsEmpty()) {
        return MakeZero(ty);
    }
    if (args.Length() == 1 && args[0] && args[0]->Type() == ty) {
        return args[0];
    }
    return SharedComposite(ty, std::move(args));
}

// Checks the index before it looks at the object's value, so a constant index out of bounds is
// reported even if the object has no constant value. `idx_expr` must have a declaration, because
// the error is placed at its source.
ConstEval::Result ConstEval::IndexAccess(const type::Type* el_ty,
                                         const sem::ValueExpression* obj_expr,
                                         const sem::ValueExpression* idx_expr) {
    if (!obj_expr || !idx_expr) {
        VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics())
            << "IndexAccess without object or index";
        return utils::Failure;
    }
    const constant::Value* idx_val = idx_expr->ConstantValue();
    // A successful result that holds null means "not a constant". It differs from Failure, for
    // which a diagnostic has been given.
    if (!idx_val) {
        return Result{nullptr};
    }

    int64_t idx = 0;
    const auto scalar = idx_val->ScalarValue();
    if (auto* i = std::get_if<AInt>(&scalar)) {
        idx = i->value;
    } else if (auto* f = std::get_if<AFloat>(&scalar)) {
        // Index values are integers; a floating-point one is truncated, saturating.
        const double d = f->value;
        // The tests come before the cast, which is undefined outside the int64_t range. So 1e30
        // becomes the highest int64_t and fails the bounds check of a sized object, a NaN becomes
        // 0, and 2.9 becomes 2.
        idx = d >= 0x1p63     ? std::numeric_limits<int64_t>::max()
              : d < -0x1p63   ? std::numeric_limits<int64_t>::min()
              : std::isnan(d) ? 0
                              : static_cast<int64_t>(d);
    }

    uint32_t count = 0;  // stays 0 for runtime- and override-sized arrays
    if (auto* obj_ty = obj_expr->Type()) {
        // A reference is unwrapped first, as the count belongs to the type it refers to.
        type::Type::ElementOf(obj_ty->UnwrapRef(), &count);
    }
    // A negative index is refused even when the count is unknown; the upper bound is tested just
    // when it is known. With a count of 4, the index 4 gives "index 4 out of bounds [0..3]".
    if (idx < 0 || (count != 0 && idx >= static_cast<int64_t>(count))) {
        utils::StringStream msg;
        msg << "index " << idx << " out of bounds";
        if (count != 0) {
            msg << " [0.." << (count - 1) << "]";
        }
        AddError(msg.str(), idx_expr->Declaration()->source);
        if (use_runtime_semantics_) {
            return MakeZero(el_ty);
        }
        return utils::Failure;
    }

    const constant::Value* obj_val = obj_expr->ConstantValue();
    if (!obj_val) {
        return Result{nullptr};
    }
    return obj_val->Index(static_cast<size_t>(idx));
}

// A missing object value or member is treated as "not a constant" and gives no diagnostic.
ConstEval::Result ConstEval::StructMember(const sem::ValueExpression* obj_expr,
                                          const sem::StructMember* member) {
    const constant::Value* obj_val = obj_expr ? obj_expr->ConstantValue() : nullptr;
    if (!obj_val || !member) {
        return Result{nullptr};
    }
    return obj_val->Index(member->Index());
}

// One index gives the element itself and `ty` is not used; several give a vector of type `ty`, in
// which an index may repeat. The indices are not compared with the vector's width here, so the
// caller must pass indices that lie within it.
ConstEval::Result ConstEval::Swizzle(const type::Type* ty,
                                     const sem::ValueExpression* vec_expr,
                                     utils::VectorRef<uint32_t> indices) {
    const constant::Value* vec_val = vec_expr ? vec_expr->ConstantValue() : nullptr;
    if (!vec_val) {
        return Result{nullptr};
    }
    if (indices.Length() == 1) {
        return vec_val->Index(indices[0]);
    }
    utils::Vector<const constant::Value*, 4> elements;
    for (uint32_t i : indices) {
        elements.Push(vec_val->Index(i));
    }
    return SharedComposite(ty, std::move(elements));
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Value constructors and conversions
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::ZeroValue(const type::Type* ty, Arguments, const Source&) {
    return MakeZero(ty);
}

ConstEval::Result ConstEval::Identity(const type::Type*, Arguments args, const Source&) {
    if (args.IsEmpty()) {
        VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics()) << "Identity without argument";
        return utils::Failure;
    }
    return args[0];
}

// Works like ConvertValue, except that a null argument is not an internal error here: it means
// that the argument is not a constant, and so neither is the result.
ConstEval::Result ConstEval::Conversion(const type::Type* ty,
                                        Arguments args,
                                        const Source& source) {
    if (args.IsEmpty()) {
        VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics()) << "Conversion without argument";
        return utils::Failure;
    }
    if (!args[0]) {
        return Result{nullptr};
    }
    if (args[0]->Type() == ty) {
        return args[0];
    }
    return ConvertElements(args[0], ty, source);
}

// Uses args[0] alone and takes the count from the vector type, so a vec3 is made of one element
// and the count 3.
ConstEval::Result ConstEval::VectorSplat(const type::Type* ty, Arguments args, const Source&) {
    auto* vec = ty ? ty->As<type::Vector>() : nullptr;
    if (!vec || args.IsEmpty()) {
        VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics())
            << "VectorSplat needs a vector type and one argument";
        return utils::Failure;
    }
    if (!args[0]) {
        return Result{nullptr};
    }
    return builder_->create<constant::Splat>(ty, args[0], vec->Width());
}

ConstEval::Result ConstEval::VectorFromElements(const type::Type* ty,
                                                Arguments args,
                                                const Source&) {
    return SharedComposite(ty, std::move(args));
}

// Spreads the vectors among the arguments: a vec2 of 1 and 2 followed by 3 becomes the elements 1,
// 2, 3. One argument or element without value makes the whole not a constant. The total is not
// compared with the width of `ty`, so the caller must ensure that it matches.
ConstEval::Result ConstEval::VectorFromFlattened(const type::Type* ty,
                                                 Arguments args,
                                                 const Source&) {
    utils::Vector<const constant::Value*, 4> elements;
    for (const constant::Value* arg : args) {
        if (!arg) {
            return Result{nullptr};
        }
        if (auto* vec = arg->Type()->As<type::Vector>()) {
            for (uint32_t i = 0; i < vec->Width(); i++) {
                const constant::Value* el = arg->Index(i);
                if (!el) {
                    return Result{nullptr};
                }
                elements.Push(el);
            }
        } else {
            elements.Push(arg);
        }
    }
    return SharedComposite(ty, std::move(elements));
}

ConstEval::Result ConstEval::MatrixFromScalars(const type::Type* ty,
                                               Arguments args,
                                               const Source&) {
    auto* mat = ty ? ty->As<type::Matrix>() : nullptr;
    // The exact count keeps the indexing below inside `args`; the product is formed as size_t to
    // match Length().
    if (!mat || args.Length() != size_t{mat->Columns()} * mat->Rows()) {
        VESK_INTERNAL_ERROR(Resolver, builder_->Diagnostics())
            << "MatrixFromScalars needs a matrix type and one argument per element";
        return utils::Failure;
    }
    utils::Vector<const constant::Value*, 4> columns;
    for (uint32_t c = 0; c < mat->Columns(); c++) {
        utils::Vector<const constant::Value*, 4> column;
        for (uint32_t r = 0; r < mat->Rows(); r++) {
            // The arguments come column by column: with 2 columns of 3 rows, column 1 takes
            // args[3], args[4] and args[5].
            column.Push(args[c * mat->Rows() + r]);
        }
        columns.Push(CreateComposite(*builder_, mat->ColumnType(), std::move(column)));
    }
    return CreateComposite(*builder_, ty, std::move(columns));
}

ConstEval::Result ConstEval::MatrixFromColumns(const type::Type* ty,
                                               Arguments args,
                                               const Source&) {
    return SharedComposite(ty, std::move(args));
}

}  // namespace vesk::resolver
