#include "vesk/number.h"

#include <cmath>
#include <cstring>

#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk {

namespace {

constexpr uint32_t kF32SignMask = 0x80000000u;
constexpr uint32_t kF32ExponentMask = 0x7f800000u;
constexpr uint32_t kF32MantissaMask = 0x007fffffu;
constexpr uint32_t kF32MantissaBits = 23;
constexpr uint32_t kF32ExponentBias = 127;

constexpr uint16_t kF16SignMask = 0x8000u;
constexpr uint16_t kF16ExponentMask = 0x7c00u;
constexpr uint16_t kF16MantissaMask = 0x03ffu;
constexpr uint32_t kF16MantissaBits = 10;
constexpr uint32_t kF16ExponentBias = 15;

// Range of float biased exponents whose values are half-precision subnormals (2^-24 up to, but
// excluding, 2^-14).
constexpr uint32_t kMinF32BiasedExpForF16SubnormalNumber = 103;
constexpr uint32_t kMaxF32BiasedExpForF16SubnormalNumber = 112;
// Range of float biased exponents whose values are half-precision normals (2^-14 to 65504).
constexpr uint32_t kMinF32BiasedExpForF16NormalNumber = 113;
constexpr uint32_t kMaxF32BiasedExpForF16NormalNumber = 142;
// Difference of the float and half-precision exponent biases.
constexpr uint32_t kF32F16BiasDifference = kF32ExponentBias - kF16ExponentBias;  // 112

constexpr uint16_t kF16NaNBits = 0x7e00u;
constexpr uint16_t kF16PositiveInfinityBits = 0x7c00u;
constexpr uint16_t kF16NegativeInfinityBits = 0xfc00u;
constexpr uint32_t kF32QuietNaNBits = 0x7fc00000u;

uint32_t BitsOf(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof(u));
    return u;
}

float FloatOf(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof(f));
    return f;
}

}  // namespace

float f16::Quantize(float x) {
    if (x > kHighestValue) {
        return std::numeric_limits<float>::infinity();
    }
    if (x < kLowestValue) {
        return -std::numeric_limits<float>::infinity();
    }
    // Zeros, infinities and NaNs stay as they are.
    if (x == 0.0f || std::isinf(x) || std::isnan(x)) {
        return x;
    }

    uint32_t u = BitsOf(x);
    const float magnitude = std::fabs(x);
    if (magnitude >= kSmallestValue) {
        // Normal in half precision: keep the top 10 mantissa bits, truncating toward zero.
        constexpr uint32_t kDiscardMask = (1u << (kF32MantissaBits - kF16MantissaBits)) - 1u;
        return FloatOf(u & ~kDiscardMask);
    }
    if (magnitude < kSmallestSubnormalValue) {
        // Below the smallest subnormal: flush to a zero of the same sign.
        return x > 0.0f ? 0.0f : -0.0f;
    }

    // Subnormal in half precision: the representable values are multiples of 2^-24, so clear the
    // mantissa bits below that.
    const uint32_t biased_exponent_original = (u & kF32ExponentMask) >> kF32MantissaBits;
    VESK_ASSERT(Semantic, (kMinF32BiasedExpForF16SubnormalNumber <= biased_exponent_original) &&
                              (biased_exponent_original <= kMaxF32BiasedExpForF16SubnormalNumber));
    // 2^(e-127) with e in [103, 112]; the multiple of 2^-24 keeps (e - 103) mantissa bits.
    const uint32_t discard_bits = 126 - biased_exponent_original;
    VESK_ASSERT(Semantic, (14 <= discard_bits) && (discard_bits <= kF32MantissaBits));
    if (discard_bits <= kF32MantissaBits) {
        u &= ~((1u << discard_bits) - 1u);
    }
    return FloatOf(u);
}

uint16_t f16::BitsRepresentation() const {
    if (std::isnan(value)) {
        return kF16NaNBits;
    }
    if (std::isinf(value)) {
        return value > 0 ? kF16PositiveInfinityBits : kF16NegativeInfinityBits;
    }

    const uint32_t u = BitsOf(value);
    const uint16_t sign = (u & kF32SignMask) ? kF16SignMask : 0;
    const uint32_t biased_exponent = (u & kF32ExponentMask) >> kF32MantissaBits;
    const uint32_t mantissa = u & kF32MantissaMask;

    if (value == 0.0f) {
        return sign;
    }
    if (biased_exponent >= kMinF32BiasedExpForF16NormalNumber &&
        biased_exponent <= kMaxF32BiasedExpForF16NormalNumber) {
        const uint16_t f16_exp_part =
            static_cast<uint16_t>((biased_exponent - kF32F16BiasDifference) << kF16MantissaBits);
        VESK_ASSERT(Semantic, (f16_exp_part & ~kF16ExponentMask) == 0);
        return static_cast<uint16_t>(sign | f16_exp_part |
                                     (mantissa >> (kF32MantissaBits - kF16MantissaBits)));
    }
    if (biased_exponent >= kMinF32BiasedExpForF16SubnormalNumber &&
        biased_exponent <= kMaxF32BiasedExpForF16SubnormalNumber) {
        // Restore the implicit leading one, then shift it down to the subnormal position.
        const uint32_t shift = 126 - biased_exponent;
        return static_cast<uint16_t>(sign | ((mantissa | 0x800000u) >> shift));
    }

    // Not reachable for a quantized value.
    diag::List diagnostics;
    VESK_UNREACHABLE(Semantic, diagnostics);
    return kF16NaNBits;
}

f16 f16::FromBits(uint16_t bits) {
    if (bits == kF16PositiveInfinityBits) {
        return f16(std::numeric_limits<float>::infinity());
    }
    if (bits == kF16NegativeInfinityBits) {
        return f16(-std::numeric_limits<float>::infinity());
    }

    const uint32_t sign = (bits & kF16SignMask) ? kF32SignMask : 0u;
    if ((bits & static_cast<uint16_t>(~kF16SignMask)) == 0) {
        return f16(FloatOf(sign));
    }

    const uint32_t exponent_field = (bits & kF16ExponentMask) >> kF16MantissaBits;
    uint32_t mantissa = bits & kF16MantissaMask;
    if (exponent_field == 31) {
        // Any NaN pattern becomes the positive quiet NaN; its payload is dropped.
        f16 result;
        result.value = FloatOf(kF32QuietNaNBits);
        return result;
    }

    uint32_t biased_exponent;
    if (exponent_field != 0) {
        biased_exponent = exponent_field + kF32F16BiasDifference;
    } else {
        // Subnormal: normalize the mantissa until its implicit leading bit (bit 10) is set.
        biased_exponent = kF32F16BiasDifference + 1;
        while ((mantissa & (1u << kF16MantissaBits)) == 0) {
            mantissa <<= 1;
            biased_exponent--;
        }
        mantissa &= kF16MantissaMask;
    }
    const uint32_t u = sign | (biased_exponent << kF32MantissaBits) |
                       (mantissa << (kF32MantissaBits - kF16MantissaBits));
    return f16(FloatOf(u));
}

utils::StringStream& operator<<(utils::StringStream& out, ConversionFailure failure) {
    switch (failure) {
        case ConversionFailure::kExceedsPositiveLimit:
            return out << "value exceeds positive limit for type";
        case ConversionFailure::kExceedsNegativeLimit:
            return out << "value exceeds negative limit for type";
    }
    return out << "<unknown>";
}

utils::StringStream& operator<<(utils::StringStream& out, AInt value) {
    return out << value.value;
}
utils::StringStream& operator<<(utils::StringStream& out, AFloat value) {
    return out << value.value;
}
utils::StringStream& operator<<(utils::StringStream& out, i32 value) {
    return out << value.value;
}
utils::StringStream& operator<<(utils::StringStream& out, u32 value) {
    return out << value.value;
}
utils::StringStream& operator<<(utils::StringStream& out, f32 value) {
    return out << value.value;
}
utils::StringStream& operator<<(utils::StringStream& out, f16 value) {
    return out << value.value;
}

}  // namespace vesk
