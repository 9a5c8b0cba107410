// Copyright 2026 The vesk Authors
//
// Constant evaluation of the integer bit builtins (countLeadingZeros ... insertBits), the data
// packing and unpacking builtins (pack2x16float ... unpack4x8unorm) and the sign, magnitude,
// extremum and reduction builtins (abs, sign, saturate, min, max, all, any).
//
// The bit builtins work on the 32-bit pattern of i32 and u32 elements in unsigned arithmetic, so
// no signed value is ever shifted and no shift reaches the width of its operand.

#include "vesk/resolver/const_eval.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval_elementwise.h"
#include "vesk/type/type.h"
#include "vesk/utils/vector.h"

namespace vesk::resolver {
namespace {

/// The message of an out-of-range offset and count of extractBits and insertBits. The unbalanced
/// quote before `count` belongs to the established text and is kept.
constexpr const char* kBitRangeMessage =
    "'offset + 'count' must be less than or equal to the bit width of 'e'";

/// @returns the 32-bit pattern of an i32 (`is_signed`) or u32 element
uint32_t BitsOf(const constant::Value* e, bool is_signed) {
    if (is_signed) {
        return static_cast<uint32_t>(e->ValueAs<i32>().value);
    }
    return e->ValueAs<u32>().value;
}

/// @returns the number of consecutive 0 bits from bit 31 downward (32 for 0)
uint32_t CountLeadingZeros(uint32_t v) {
    uint32_t n = 0;
    for (uint32_t bit = 0x80000000u; bit != 0 && (v & bit) == 0; bit >>= 1) {
        n++;
    }
    return n;
}

/// @returns the number of consecutive 0 bits from bit 0 upward (32 for 0)
uint32_t CountTrailingZeros(uint32_t v) {
    uint32_t n = 0;
    for (uint32_t bit = 1u; bit != 0 && (v & bit) == 0; bit <<= 1) {
        n++;
    }
    return n;
}

/// @returns the number of 1 bits
uint32_t CountOneBits(uint32_t v) {
    uint32_t n = 0;
    for (; v != 0; v &= v - 1) {
        n++;
    }
    return n;
}

/// @returns the position of the most significant bit that differs from bit 31 for a signed
/// element, of the most significant 1 bit for an unsigned one; 0xFFFFFFFF (-1 as i32) when there
/// is none (0 and, when signed, -1)
uint32_t FirstLeadingBit(uint32_t v, bool is_signed) {
    if (is_signed && (v & 0x80000000u) != 0) {
        // A negative value: its highest 0 bit is the highest 1 bit of the complement.
        v = ~v;
    }
    if (v == 0) {
        return 0xFFFFFFFFu;
    }
    return 31 - CountLeadingZeros(v);
}

/// @returns the position of the least significant 1 bit, 0xFFFFFFFF (-1 as i32) for 0
uint32_t FirstTrailingBit(uint32_t v) {
    return v == 0 ? 0xFFFFFFFFu : CountTrailingZeros(v);
}

/// @returns the bits of `v` in reverse order
uint32_t ReverseBits(uint32_t v) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < 32; i++) {
        r = (r << 1) | ((v >> i) & 1u);
    }
    return r;
}

/// @returns the mask of `count` bits starting at bit `offset`; 0 < count < 32, offset + count <= 32
uint32_t FieldMask(uint32_t offset, uint32_t count) {
    return ~(0xFFFFFFFFu << count) << offset;
}

/// Applies `fn` (pattern, is_signed) -> pattern to every i32 or u32 element of `e`.
template <typename F>
ConstEval::Result ApplyBitFunction(ConstEval& eval,
                                   const type::Type* ty,
                                   const constant::Value* e,
                                   const Source& source,
                                   F&& fn) {
    auto element = [&](const constant::Value* el) -> ConstEval::Result {
        return DispatchKind<i32, u32>(eval, el->Type(), [&](auto zero) -> ConstEval::Result {
            using T = decltype(zero);
            constexpr bool kSigned = std::is_same_v<T, i32>;
            const uint32_t r = fn(BitsOf(el, kSigned), kSigned);
            return eval.MakeScalar(source, el->Type(), T(r));
        });
    };
    return ApplyElementwise(eval.Builder(), ty, element, 0, e);
}

/// The offset and count of extractBits and insertBits, checked and clamped.
struct BitRange {
    uint32_t offset = 0;
    uint32_t count = 0;
};

/// Checks `offset` and `count` against the 32-bit width. An out-of-range pair is reported at
/// `source`; it fails, or under runtime semantics is clamped to the width.
utils::Result<BitRange> CheckBitRange(ConstEval& eval,
                                      const Source& source,
                                      const constant::Value* offset_value,
                                      const constant::Value* count_value) {
    const uint32_t offset = offset_value->ValueAs<u32>().value;
    const uint32_t count = count_value->ValueAs<u32>().value;
    // The 32-bit sum may wrap (offset 4294967295, count 1); the separate bounds catch that.
    const uint32_t end = offset + count;
    if (offset <= 32 && count <= 32 && end <= 32) {
        return BitRange{offset, count};
    }
    eval.AddError(kBitRangeMessage, source);
    if (!eval.UseRuntimeSemantics()) {
        return utils::Failure;
    }
    BitRange range;
    range.offset = offset < 32 ? offset : 32;
    range.count = count < 32 - range.offset ? count : 32 - range.offset;
    return range;
}

/// @returns the `count` bits of `e` from bit `offset`, moved to bit 0; sign-extended from the
/// field's top bit when `is_signed`
uint32_t ExtractBits(uint32_t e, BitRange range, bool is_signed) {
    if (range.count == 0) {
        return 0;
    }
    if (range.count == 32) {
        return e;
    }
    const uint32_t mask = FieldMask(range.offset, range.count);
    const uint32_t v = (e & mask) >> range.offset;
    if (is_signed && (v & (1u << (range.count - 1))) != 0) {
        return v | ~(mask >> range.offset);
    }
    return v;
}

/// @returns `e` with its `count` bits from bit `offset` replaced by the low bits of `n`
uint32_t InsertBits(uint32_t e, uint32_t n, BitRange range) {
    if (range.count == 0) {
        return e;
    }
    if (range.count == 32) {
        return n;
    }
    const uint32_t mask = FieldMask(range.offset, range.count);
    return e ^ (mask & (e ^ (n << range.offset)));
}

/// Clamps `v` to [lo, hi]; a value equal to a bound (either zero included) is kept.
float ClampF32(float v, float lo, float hi) {
    return (v < lo) ? lo : ((v > hi) ? hi : v);
}

/// Packs the components of the vector `e` into one u32, each component clamped to [lo, hi],
/// scaled by `scale`, rounded with floorf(x + 0.5) and stored in `bits` bits (two's complement
/// for negative values), component 0 in the lowest bits.
uint32_t PackNormalized(const constant::Value* e,
                        uint32_t components,
                        float lo,
                        float hi,
                        float scale,
                        uint32_t bits) {
    const uint32_t field_mask = (1u << bits) - 1u;
    uint32_t result = 0;
    for (uint32_t i = 0; i < components; i++) {
        const float c = ClampF32(e->Index(i)->ValueAs<f32>().value, lo, hi);
        // c * scale + 0.5 lies within [-scale + 0.5, scale + 0.5]: the conversion is in range.
        const auto n = static_cast<int32_t>(std::floor(c * scale + 0.5f));
        result |= (static_cast<uint32_t>(n) & field_mask) << (i * bits);
    }
    return result;
}

/// Unpacks `components` fields of `bits` bits from `e`, component 0 from the lowest bits, each
/// read as signed or unsigned and divided by `scale`; signed results below -1 become -1.
ConstEval::Result UnpackNormalized(ConstEval& eval,
                                   const type::Type* ty,
                                   const constant::Value* e,
                                   const Source& source,
                                   uint32_t components,
                                   bool is_signed,
                                   float scale,
                                   uint32_t bits) {
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    const uint32_t pattern = e->ValueAs<u32>().value;
    const uint32_t field_mask = (1u << bits) - 1u;
    const uint32_t sign_bit = 1u << (bits - 1);
    utils::Vector<const constant::Value*, 4> elements;
    for (uint32_t i = 0; i < components; i++) {
        const uint32_t field = (pattern >> (i * bits)) & field_mask;
        float x = 0.0f;
        if (is_signed) {
            // Two's complement of the field, without shifting a negative value.
            const int32_t v = (field & sign_bit) != 0
                                  ? static_cast<int32_t>(field) - static_cast<int32_t>(1u << bits)
                                  : static_cast<int32_t>(field);
            x = static_cast<float>(v) / scale;
            x = (-1.0f > x) ? -1.0f : x;
        } else {
            x = static_cast<float>(field) / scale;
        }
        auto el = eval.MakeScalar(source, el_ty, f32(x));
        if (!el) {
            return utils::Failure;
        }
        elements.Push(el.Get());
    }
    return CreateComposite(eval.Builder(), ty, elements);
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////////////////////
// Integer bit builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::countLeadingZeros(const type::Type* ty,
                                               Arguments args,
                                               const Source& source) {
    return ApplyBitFunction(*this, ty, args[0], source,
                            [](uint32_t v, bool) { return CountLeadingZeros(v); });
}

ConstEval::Result ConstEval::countOneBits(const type::Type* ty,
                                          Arguments args,
                                          const Source& source) {
    return ApplyBitFunction(*this, ty, args[0], source,
                            [](uint32_t v, bool) { return CountOneBits(v); });
}

ConstEval::Result ConstEval::countTrailingZeros(const type::Type* ty,
                                                Arguments args,
                                                const Source& source) {
    return ApplyBitFunction(*this, ty, args[0], source,
                            [](uint32_t v, bool) { return CountTrailingZeros(v); });
}

ConstEval::Result ConstEval::firstLeadingBit(const type::Type* ty,
                                             Arguments args,
                                             const Source& source) {
    return ApplyBitFunction(*this, ty, args[0], source, FirstLeadingBit);
}

ConstEval::Result ConstEval::firstTrailingBit(const type::Type* ty,
                                              Arguments args,
                                              const Source& source) {
    return ApplyBitFunction(*this, ty, args[0], source,
                            [](uint32_t v, bool) { return FirstTrailingBit(v); });
}

ConstEval::Result ConstEval::reverseBits(const type::Type* ty,
                                         Arguments args,
                                         const Source& source) {
    return ApplyBitFunction(*this, ty, args[0], source,
                            [](uint32_t v, bool) { return ReverseBits(v); });
}

ConstEval::Result ConstEval::extractBits(const type::Type* ty,
                                         Arguments args,
                                         const Source& source) {
    auto element = [&](const constant::Value* e) -> Result {
        return DispatchKind<i32, u32>(*this, e->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            constexpr bool kSigned = std::is_same_v<T, i32>;
            auto range = CheckBitRange(*this, source, args[1], args[2]);
            if (!range) {
                return utils::Failure;
            }
            return MakeScalar(source, e->Type(),
                              T(ExtractBits(BitsOf(e, kSigned), range.Get(), kSigned)));
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

ConstEval::Result ConstEval::insertBits(const type::Type* ty,
                                        Arguments args,
                                        const Source& source) {
    auto element = [&](const constant::Value* e, const constant::Value* n) -> Result {
        return DispatchKind<i32, u32>(*this, e->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            constexpr bool kSigned = std::is_same_v<T, i32>;
            auto range = CheckBitRange(*this, source, args[2], args[3]);
            if (!range) {
                return utils::Failure;
            }
            return MakeScalar(source, e->Type(),
                              T(InsertBits(BitsOf(e, kSigned), BitsOf(n, kSigned), range.Get())));
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Packing and unpacking builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::pack2x16float(const type::Type* ty,
                                           Arguments args,
                                           const Source& source) {
    uint32_t result = 0;
    for (uint32_t i = 0; i < 2; i++) {
        const f32 v = args[0]->Index(i)->ValueAs<f32>();
        uint32_t pattern = 0;
        if (v.value > f16::kHighestValue || v.value < f16::kLowestValue) {
            AddError(UnrepresentableValueMessage(v, "f16"), source);
            if (!UseRuntimeSemantics()) {
                return utils::Failure;
            }
        } else {
            pattern = f16(v.value).BitsRepresentation();
        }
        result |= pattern << (16 * i);
    }
    return MakeScalar(source, ty, u32(result));
}

ConstEval::Result ConstEval::pack2x16snorm(const type::Type* ty,
                                           Arguments args,
                                           const Source& source) {
    return MakeScalar(source, ty, u32(PackNormalized(args[0], 2, -1.0f, 1.0f, 32767.0f, 16)));
}

ConstEval::Result ConstEval::pack2x16unorm(const type::Type* ty,
                                           Arguments args,
                                           const Source& source) {
    return MakeScalar(source, ty, u32(PackNormalized(args[0], 2, 0.0f, 1.0f, 65535.0f, 16)));
}

ConstEval::Result ConstEval::pack4x8snorm(const type::Type* ty,
                                          Arguments args,
                                          const Source& source) {
    return MakeScalar(source, ty, u32(PackNormalized(args[0], 4, -1.0f, 1.0f, 127.0f, 8)));
}

ConstEval::Result ConstEval::pack4x8unorm(const type::Type* ty,
                                          Arguments args,
                                          const Source& source) {
    return MakeScalar(source, ty, u32(PackNormalized(args[0], 4, 0.0f, 1.0f, 255.0f, 8)));
}

ConstEval::Result ConstEval::unpack2x16float(const type::Type* ty,
                                             Arguments args,
                                             const Source& source) {
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    const uint32_t pattern = args[0]->ValueAs<u32>().value;
    utils::Vector<const constant::Value*, 2> elements;
    for (uint32_t i = 0; i < 2; i++) {
        const f16 h = f16::FromBits(static_cast<uint16_t>(pattern >> (16 * i)));
        float x = h.value;
        if (x > std::numeric_limits<float>::max() || x < std::numeric_limits<float>::lowest()) {
            AddError(UnrepresentableValueMessage(h, "f32"), source);
            if (!UseRuntimeSemantics()) {
                return utils::Failure;
            }
            x = 0.0f;
        }
        // A NaN passes the test above and is refused by MakeScalar.
        auto el = MakeScalar(source, el_ty, f32(x));
        if (!el) {
            return utils::Failure;
        }
        elements.Push(el.Get());
    }
    return CreateComposite(Builder(), ty, elements);
}

ConstEval::Result ConstEval::unpack2x16snorm(const type::Type* ty,
                                             Arguments args,
                                             const Source& source) {
    return UnpackNormalized(*this, ty, args[0], source, 2, true, 32767.0f, 16);
}

ConstEval::Result ConstEval::unpack2x16unorm(const type::Type* ty,
                                             Arguments args,
                                             const Source& source) {
    return UnpackNormalized(*this, ty, args[0], source, 2, false, 65535.0f, 16);
}

ConstEval::Result ConstEval::unpack4x8snorm(const type::Type* ty,
                                            Arguments args,
                                            const Source& source) {
    return UnpackNormalized(*this, ty, args[0], source, 4, true, 127.0f, 8);
}

ConstEval::Result ConstEval::unpack4x8unorm(const type::Type* ty,
                                            Arguments args,
                                            const Source& source) {
    return UnpackNormalized(*this, ty, args[0], source, 4, false, 255.0f, 8);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Sign, magnitude, extremum and reduction builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::abs(const type::Type* ty, Arguments args, const Source& source) {
    auto element = [&](const constant::Value* e) -> Result {
        return DispatchKind<AInt, AFloat, f32, i32, u32, f16>(
            *this, e->Type(), [&](auto zero) -> Result {
                using T = decltype(zero);
                const T v = e->ValueAs<T>();
                if constexpr (std::is_same_v<T, AInt> || std::is_same_v<T, i32>) {
                    // The lowest value has no positive counterpart and is returned unchanged;
                    // negation wraps, so it is never computed in signed arithmetic.
                    return MakeScalar(source, e->Type(), v.value < 0 ? -v : v);
                } else if constexpr (std::is_same_v<T, u32>) {
                    return MakeScalar(source, e->Type(), v);
                } else {
                    // Clears the sign bit: -0.0 gives +0.0.
                    return MakeScalar(source, e->Type(), T(std::fabs(v.value)));
                }
            });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

ConstEval::Result ConstEval::sign(const type::Type* ty, Arguments args, const Source& source) {
    auto element = [&](const constant::Value* e) -> Result {
        return DispatchKind<AInt, AFloat, f32, i32, f16>(
            *this, e->Type(), [&](auto zero) -> Result {
                using T = decltype(zero);
                const T v = e->ValueAs<T>();
                // Both zeros give +0.0.
                const T r = v.value < 0 ? T(-1) : (v.value > 0 ? T(1) : T(0));
                return MakeScalar(source, e->Type(), r);
            });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

ConstEval::Result ConstEval::saturate(const type::Type* ty, Arguments args, const Source& source) {
    auto element = [&](const constant::Value* e) -> Result {
        return DispatchKind<AFloat, f32, f16>(*this, e->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            const T v = e->ValueAs<T>();
            // -0.0 is neither below 0 nor above 1 and is kept.
            const T r = v.value < 0 ? T(0) : (v.value > 1 ? T(1) : v);
            return MakeScalar(source, e->Type(), r);
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

ConstEval::Result ConstEval::min(const type::Type* ty, Arguments args, const Source& source) {
    auto element = [&](const constant::Value* a, const constant::Value* b) -> Result {
        return DispatchKind<AInt, AFloat, f32, i32, u32, f16>(
            *this, a->Type(), [&](auto zero) -> Result {
                using T = decltype(zero);
                const T va = a->ValueAs<T>();
                const T vb = b->ValueAs<T>();
                // Equal operands (0.0 and -0.0 among them) give the first.
                return MakeScalar(source, a->Type(), vb.value < va.value ? vb : va);
            });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]);
}

ConstEval::Result ConstEval::max(const type::Type* ty, Arguments args, const Source& source) {
    auto element = [&](const constant::Value* a, const constant::Value* b) -> Result {
        return DispatchKind<AInt, AFloat, f32, i32, u32, f16>(
            *this, a->Type(), [&](auto zero) -> Result {
                using T = decltype(zero);
                const T va = a->ValueAs<T>();
                const T vb = b->ValueAs<T>();
                // Equal operands (0.0 and -0.0 among them) give the first.
                return MakeScalar(source, a->Type(), vb.value > va.value ? vb : va);
            });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]);
}

ConstEval::Result ConstEval::all(const type::Type* ty, Arguments args, const Source& source) {
    // false is the zero of bool: all elements are true when none is zero.
    return MakeScalar(source, ty, !args[0]->AnyZero());
}

ConstEval::Result ConstEval::any(const type::Type* ty, Arguments args, const Source& source) {
    return MakeScalar(source, ty, !args[0]->AllZero());
}

}  // namespace vesk::resolver
