// Copyright 2026 The vesk Authors
//
// Constant evaluation of the trigonometric, hyperbolic, exponential, logarithmic, power, root,
// floating-point decomposition and rounding builtins.
//
// The numbers are those of the host C mathematics library: the double functions for
// abstract-float elements, the float functions for f32 and f16 elements (see Math<T> below; a
// bare ::acos on a float would compute in double). f16 arguments are read quantized and every
// f16 result is quantized before it becomes a value, so a result beyond 65504 in magnitude turns
// infinite and is rejected.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/resolver/const_eval_elementwise.h"
#include "vesk/type/manager.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

#if defined(__FAST_MATH__)
#error "constant evaluation needs IEEE floating-point semantics: do not build with -ffast-math"
#endif

namespace vesk::resolver {
namespace {

////////////////////////////////////////////////////////////////////////////////////////////////
// Per-kind C mathematics
////////////////////////////////////////////////////////////////////////////////////////////////

/// The C mathematics functions of a float kind: the double functions for AFloat, the float
/// functions for f32 and f16 (whose callers quantize arguments and results).
template <typename T>
struct Math;

template <>
struct Math<AFloat> {
    static double acos(double x) { return ::acos(x); }
    static double acosh(double x) { return ::acosh(x); }
    static double asin(double x) { return ::asin(x); }
    static double asinh(double x) { return ::asinh(x); }
    static double atan(double x) { return ::atan(x); }
    static double atanh(double x) { return ::atanh(x); }
    static double atan2(double y, double x) { return ::atan2(y, x); }
    static double cos(double x) { return ::cos(x); }
    static double cosh(double x) { return ::cosh(x); }
    static double sin(double x) { return ::sin(x); }
    static double sinh(double x) { return ::sinh(x); }
    static double tan(double x) { return ::tan(x); }
    static double tanh(double x) { return ::tanh(x); }
    static double exp(double x) { return ::exp(x); }
    static double exp2(double x) { return ::exp2(x); }
    static double log(double x) { return ::log(x); }
    static double log2(double x) { return ::log2(x); }
    static double pow(double x, double y) { return ::pow(x, y); }
    static double ceil(double x) { return ::ceil(x); }
    static double floor(double x) { return ::floor(x); }
    static double trunc(double x) { return ::trunc(x); }
    static double round(double x) { return ::round(x); }
    static double modf(double x, double* whole) { return ::modf(x, whole); }
};

template <>
struct Math<f32> {
    static float acos(float x) { return ::acosf(x); }
    static float acosh(float x) { return ::acoshf(x); }
    static float asin(float x) { return ::asinf(x); }
    static float asinh(float x) { return ::asinhf(x); }
    static float atan(float x) { return ::atanf(x); }
    static float atanh(float x) { return ::atanhf(x); }
    static float atan2(float y, float x) { return ::atan2f(y, x); }
    static float cos(float x) { return ::cosf(x); }
    static float cosh(float x) { return ::coshf(x); }
    static float sin(float x) { return ::sinf(x); }
    static float sinh(float x) { return ::sinhf(x); }
    static float tan(float x) { return ::tanf(x); }
    static float tanh(float x) { return ::tanhf(x); }
    static float exp(float x) { return ::expf(x); }
    static float exp2(float x) { return ::exp2f(x); }
    static float log(float x) { return ::logf(x); }
    static float log2(float x) { return ::log2f(x); }
    static float pow(float x, float y) { return ::powf(x, y); }
    static float ceil(float x) { return ::ceilf(x); }
    static float floor(float x) { return ::floorf(x); }
    static float trunc(float x) { return ::truncf(x); }
    static float round(float x) { return ::roundf(x); }
    static float modf(float x, float* whole) { return ::modff(x, whole); }
};

/// f16 computes in single precision; the callers quantize.
template <>
struct Math<f16> : Math<f32> {};

/// @returns `v` brought to the grid of the kind T: f16::Quantize for f16, unchanged otherwise
template <typename T>
typename T::type Quantized(typename T::type v) {
    if constexpr (std::is_same_v<T, f16>) {
        return f16::Quantize(v);
    } else {
        return v;
    }
}

/// @returns the scalar `v` read in the kind T (quantized for f16), as T's storage type
template <typename T>
typename T::type Read(const constant::Value* v) {
    return v->ValueAs<T>().value;
}

/// @returns the name of the float kind T in messages
template <typename T>
const char* KindName() {
    if constexpr (std::is_same_v<T, AFloat>) {
        return "abstract-float";
    } else if constexpr (std::is_same_v<T, f32>) {
        return "f32";
    } else {
        return "f16";
    }
}

/// @returns "<base>^<value> cannot be represented as '<kind name>'", the overflow message of
/// exp and exp2
template <typename NumberT>
std::string UnrepresentableExponentialMessage(std::string_view base, NumberT value) {
    utils::StringStream ss;
    ss << base << "^" << value << " cannot be represented as '" << KindName<NumberT>() << "'";
    return ss.str();
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Shared element handling
////////////////////////////////////////////////////////////////////////////////////////////////

/// Reports an internal error and returns false when `args` holds fewer than `n` values. The
/// intrinsic table only hands over the arguments of the builtin's overloads; this keeps a broken
/// caller from reading past the list.
bool HasArgs(ConstEval& eval, ConstEval::Arguments args, size_t n, const char* name) {
    if (args.Length() >= n) {
        return true;
    }
    VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
        << name << "() const-eval expects " << n << " arguments, got " << args.Length();
    return false;
}

/// Reports `message` as an evaluation error. Under runtime semantics (a warning) the result is
/// the zero of `el_ty`, else failure.
ConstEval::Result ErrorOrZero(ConstEval& eval,
                              std::string_view message,
                              const Source& source,
                              const type::Type* el_ty) {
    eval.AddError(message, source);
    if (eval.UseRuntimeSemantics()) {
        return eval.MakeZero(el_ty);
    }
    return utils::Failure;
}

/// Applies `fn` to every element of `arg`. `fn(T{}, element type, x)` receives the kind T of the
/// element (AFloat, f32 or f16, tested in that order), the element's type and its value read in
/// that kind (f16: quantized), and returns the element's result.
template <typename F>
ConstEval::Result EachFloat(ConstEval& eval,
                            const type::Type* ty,
                            const constant::Value* arg,
                            F&& fn) {
    auto element = [&](const constant::Value* e) -> ConstEval::Result {
        return DispatchKind<AFloat, f32, f16>(eval, e->Type(), [&](auto kind) -> ConstEval::Result {
            using T = decltype(kind);
            return fn(kind, e->Type(), Read<T>(e));
        });
    };
    return ApplyElementwise(eval.Builder(), ty, element, 0, arg);
}

/// As EachFloat, for two arguments walked in step: `fn(T{}, element type, x, y)`, the kind and
/// the element type taken from the first argument, the second read in the same kind.
template <typename F>
ConstEval::Result EachFloatPair(ConstEval& eval,
                                const type::Type* ty,
                                const constant::Value* arg0,
                                const constant::Value* arg1,
                                F&& fn) {
    auto element = [&](const constant::Value* a, const constant::Value* b) -> ConstEval::Result {
        return DispatchKind<AFloat, f32, f16>(eval, a->Type(), [&](auto kind) -> ConstEval::Result {
            using T = decltype(kind);
            return fn(kind, a->Type(), Read<T>(a), Read<T>(b));
        });
    };
    return ApplyElementwise(eval.Builder(), ty, element, 0, arg0, arg1);
}

/// Evaluates a one-argument builtin computed by the C function `fn(T{}, x)`. When `in_domain`
/// rejects the argument, `domain_message` is reported and the function is not called.
template <typename FN, typename IN_DOMAIN>
ConstEval::Result Function1(ConstEval& eval,
                            const type::Type* ty,
                            ConstEval::Arguments args,
                            const Source& source,
                            const char* name,
                            FN&& fn,
                            IN_DOMAIN&& in_domain,
                            const char* domain_message) {
    if (!HasArgs(eval, args, 1, name)) {
        return utils::Failure;
    }
    return EachFloat(eval, ty, args[0], [&](auto kind, const type::Type* el_ty, auto x) {
        using T = decltype(kind);
        if (!in_domain(x)) {
            return ErrorOrZero(eval, domain_message, source, el_ty);
        }
        return eval.MakeScalar(source, el_ty, T(Quantized<T>(fn(kind, x))));
    });
}

/// The domain of a function defined everywhere.
constexpr auto kEverywhere = [](auto) { return true; };

/// The "when calculating <name>" note of a builtin that failed in a checked operation.
void AddWhenCalculatingNote(ConstEval& eval, const char* name, const Source& source) {
    eval.AddNote(std::string("when calculating ") + name, source);
}

/// `degrees` (kDegrees) and `radians`: the argument times the checked quotient 180 / pi (or
/// pi / 180) of the kind.
template <bool kDegrees>
ConstEval::Result Scale(ConstEval& eval,
                        const type::Type* ty,
                        ConstEval::Arguments args,
                        const Source& source) {
    const char* name = kDegrees ? "degrees" : "radians";
    if (!HasArgs(eval, args, 1, name)) {
        return utils::Failure;
    }
    return EachFloat(
        eval, ty, args[0], [&](auto kind, const type::Type* el_ty, auto x) -> ConstEval::Result {
            using T = decltype(kind);
            T k180;
            T pi;
            if constexpr (std::is_same_v<T, AFloat>) {
                k180 = T(180.0);
                pi = T(3.141592653589793);  // 0x400921FB54442D18
            } else {
                // f32: 0x40490FDB; f16: quantized from it to 3.140625
                k180 = T(180.0f);
                pi = T(3.14159265358979323846f);
            }
            auto scale = kDegrees ? eval.Div(source, k180, pi) : eval.Div(source, pi, k180);
            if (!scale) {
                AddWhenCalculatingNote(eval, name, source);
                return utils::Failure;
            }
            auto r = eval.Mul(source, T(x), scale.Get());
            if (!r) {
                AddWhenCalculatingNote(eval, name, source);
                return utils::Failure;
            }
            return eval.MakeScalar(source, el_ty, r.Get());
        });
}

/// `exp` and `exp2`: the function `fn(T{}, x)`, whose non-finite result is reported with
/// UnrepresentableExponentialMessage.
template <typename FN>
ConstEval::Result Exponential(ConstEval& eval,
                              const type::Type* ty,
                              ConstEval::Arguments args,
                              const Source& source,
                              const char* name,
                              const char* base,
                              FN&& fn) {
    if (!HasArgs(eval, args, 1, name)) {
        return utils::Failure;
    }
    return EachFloat(eval, ty, args[0], [&](auto kind, const type::Type* el_ty, auto x) {
        using T = decltype(kind);
        const auto r = Quantized<T>(fn(kind, x));
        if (!std::isfinite(r)) {
            return ErrorOrZero(eval, UnrepresentableExponentialMessage(base, T(x)), source, el_ty);
        }
        return eval.MakeScalar(source, el_ty, T(r));
    });
}

/// `ceil`, `floor` and `trunc`: `fn(T{}, x)`, quantized for f16.
template <typename FN>
ConstEval::Result Rounding(ConstEval& eval,
                           const type::Type* ty,
                           ConstEval::Arguments args,
                           const Source& source,
                           const char* name,
                           FN&& fn) {
    return Function1(eval, ty, args, source, name, fn, kEverywhere, "");
}

/// @returns x - trunc(x) in the kind T (f16: computed in single precision, then quantized)
template <typename T>
typename T::type FractPart(typename T::type x) {
    return Quantized<T>(x - Math<T>::trunc(x));
}

/// @returns trunc(x) in the kind T (f16: quantized)
template <typename T>
typename T::type WholePart(typename T::type x) {
    return Quantized<T>(Math<T>::trunc(x));
}

/// @returns x rounded to the nearest whole number, halfway cases to the even one, in the kind T
template <typename T>
typename T::type RoundHalfToEven(typename T::type x) {
    using S = typename T::type;
    S integral = Quantized<T>(S(0));
    const S frac = Math<T>::modf(x, &integral);
    S r;
    if (std::fabs(frac) == Quantized<T>(S(0.5))) {
        // x lies halfway between two whole numbers. k is the magnitude of the whole number at
        // or just below x, so its parity decides between floor(x) and ceil(x).
        S k = integral;
        if (std::signbit(k)) {
            k = std::fabs(k - S(1));
        }
        // k < 2^53 (double) or 2^24 (float): a value with a half fraction is below those.
        const uint64_t whole = static_cast<uint64_t>(k);
        r = (whole & 1) ? Math<T>::ceil(x) : Math<T>::floor(x);
    } else {
        r = Math<T>::round(x);
    }
    return Quantized<T>(r);
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////////////////////
// Trigonometric and hyperbolic builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::acos(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "acos", [](auto k, auto x) { return Math<decltype(k)>::acos(x); },
        [](auto x) { return !(x < -1 || x > 1); },
        "acos must be called with a value in the range [-1 .. 1] (inclusive)");
}

ConstEval::Result ConstEval::acosh(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "acosh",
        [](auto k, auto x) { return Math<decltype(k)>::acosh(x); }, [](auto x) { return !(x < 1); },
        "acosh must be called with a value >= 1.0");
}

ConstEval::Result ConstEval::asin(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "asin", [](auto k, auto x) { return Math<decltype(k)>::asin(x); },
        [](auto x) { return !(x < -1 || x > 1); },
        "asin must be called with a value in the range [-1 .. 1] (inclusive)");
}

ConstEval::Result ConstEval::asinh(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "asinh",
        [](auto k, auto x) { return Math<decltype(k)>::asinh(x); }, kEverywhere, "");
}

ConstEval::Result ConstEval::atan(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "atan", [](auto k, auto x) { return Math<decltype(k)>::atan(x); },
        kEverywhere, "");
}

ConstEval::Result ConstEval::atanh(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "atanh",
        [](auto k, auto x) { return Math<decltype(k)>::atanh(x); },
        [](auto x) { return !(x <= -1 || x >= 1); },
        "atanh must be called with a value in the range (-1 .. 1) (exclusive)");
}

ConstEval::Result ConstEval::atan2(const type::Type* ty, Arguments args, const Source& source) {
    if (!HasArgs(*this, args, 2, "atan2")) {
        return utils::Failure;
    }
    return EachFloatPair(
        *this, ty, args[0], args[1], [&](auto kind, const type::Type* el_ty, auto y, auto x) {
            using T = decltype(kind);
            return MakeScalar(source, el_ty, T(Quantized<T>(Math<T>::atan2(y, x))));
        });
}

ConstEval::Result ConstEval::cos(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "cos", [](auto k, auto x) { return Math<decltype(k)>::cos(x); },
        kEverywhere, "");
}

ConstEval::Result ConstEval::cosh(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "cosh", [](auto k, auto x) { return Math<decltype(k)>::cosh(x); },
        kEverywhere, "");
}

ConstEval::Result ConstEval::degrees(const type::Type* ty, Arguments args, const Source& source) {
    return Scale<true>(*this, ty, args, source);
}

ConstEval::Result ConstEval::radians(const type::Type* ty, Arguments args, const Source& source) {
    return Scale<false>(*this, ty, args, source);
}

ConstEval::Result ConstEval::sin(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "sin", [](auto k, auto x) { return Math<decltype(k)>::sin(x); },
        kEverywhere, "");
}

ConstEval::Result ConstEval::sinh(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "sinh", [](auto k, auto x) { return Math<decltype(k)>::sinh(x); },
        kEverywhere, "");
}

ConstEval::Result ConstEval::tan(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "tan", [](auto k, auto x) { return Math<decltype(k)>::tan(x); },
        kEverywhere, "");
}

ConstEval::Result ConstEval::tanh(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "tanh", [](auto k, auto x) { return Math<decltype(k)>::tanh(x); },
        kEverywhere, "");
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Exponential, logarithmic, power and root builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::exp(const type::Type* ty, Arguments args, const Source& source) {
    return Exponential(*this, ty, args, source, "exp", "e",
                       [](auto k, auto x) { return Math<decltype(k)>::exp(x); });
}

ConstEval::Result ConstEval::exp2(const type::Type* ty, Arguments args, const Source& source) {
    return Exponential(*this, ty, args, source, "exp2", "2",
                       [](auto k, auto x) { return Math<decltype(k)>::exp2(x); });
}

ConstEval::Result ConstEval::log(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "log", [](auto k, auto x) { return Math<decltype(k)>::log(x); },
        [](auto x) { return !(x <= 0); }, "log must be called with a value > 0");
}

ConstEval::Result ConstEval::log2(const type::Type* ty, Arguments args, const Source& source) {
    return Function1(
        *this, ty, args, source, "log2", [](auto k, auto x) { return Math<decltype(k)>::log2(x); },
        [](auto x) { return !(x <= 0); }, "log2 must be called with a value > 0");
}

ConstEval::Result ConstEval::pow(const type::Type* ty, Arguments args, const Source& source) {
    if (!HasArgs(*this, args, 2, "pow")) {
        return utils::Failure;
    }
    return EachFloatPair(
        *this, ty, args[0], args[1],
        [&](auto kind, const type::Type* el_ty, auto base, auto exponent) -> Result {
            using T = decltype(kind);
            auto reject = [&] {
                return ErrorOrZero(*this,
                                   UnrepresentableOperationMessage(T(base), "^", T(exponent)),
                                   source, el_ty);
            };
            // Only +0.0 counts as a zero base: pow(-0.0, y) is evaluated (and rejected below when
            // it is infinite).
            const bool positive_zero = base == 0 && !std::signbit(base);
            if (base < 0 || (positive_zero && exponent <= 0)) {
                return reject();
            }
            const auto r = Quantized<T>(Math<T>::pow(base, exponent));
            if (!std::isfinite(r)) {
                return reject();
            }
            return MakeScalar(source, el_ty, T(r));
        });
}

ConstEval::Result ConstEval::sqrt(const type::Type* ty, Arguments args, const Source& source) {
    if (!HasArgs(*this, args, 1, "sqrt")) {
        return utils::Failure;
    }
    return EachFloat(*this, ty, args[0], [&](auto kind, const type::Type* el_ty, auto x) -> Result {
        using T = decltype(kind);
        auto r = Sqrt(source, T(x));
        if (!r) {
            return utils::Failure;
        }
        return MakeScalar(source, el_ty, r.Get());
    });
}

ConstEval::Result ConstEval::inverseSqrt(const type::Type* ty,
                                         Arguments args,
                                         const Source& source) {
    if (!HasArgs(*this, args, 1, "inverseSqrt")) {
        return utils::Failure;
    }
    return EachFloat(*this, ty, args[0], [&](auto kind, const type::Type* el_ty, auto x) -> Result {
        using T = decltype(kind);
        if (x <= 0) {
            return ErrorOrZero(*this, "inverseSqrt must be called with a value > 0", source, el_ty);
        }
        auto s = Sqrt(source, T(x));
        if (!s) {
            AddWhenCalculatingNote(*this, "inverseSqrt", source);
            return utils::Failure;
        }
        auto q = Div(source, T(1), s.Get());
        if (!q) {
            AddWhenCalculatingNote(*this, "inverseSqrt", source);
            return utils::Failure;
        }
        return MakeScalar(source, el_ty, q.Get());
    });
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Floating-point decomposition builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::ldexp(const type::Type* ty, Arguments args, const Source& source) {
    if (!HasArgs(*this, args, 2, "ldexp")) {
        return utils::Failure;
    }
    const constant::Value* e2 = args[1];
    const bool e2_is_vector = e2->Type()->Is<type::Vector>();
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    auto element = [&](const constant::Value* e1, size_t index) -> Result {
        const constant::Value* e2_el = e2_is_vector ? e2->Index(index) : e2;
        if (e2_el == nullptr) {
            return nullptr;
        }
        return DispatchKind<AFloat, f32, f16>(*this, e1->Type(), [&](auto kind) -> Result {
            using T = decltype(kind);
            // One more than the exponent bias of the element format.
            constexpr int64_t kLimit = std::is_same_v<T, AFloat> ? 1024
                                       : std::is_same_v<T, f32>  ? 128
                                                                 : 16;
            // The exponent is read in 64 bits for every kind: an abstract-int exponent may lie
            // outside the i32 range even with an f32 or f16 first argument.
            const int64_t exponent = e2_el->ValueAs<AInt>().value;
            if (exponent > kLimit) {
                utils::StringStream ss;
                ss << "e2 must be less than or equal to " << kLimit;
                return ErrorOrZero(*this, ss.str(), source, e1->Type());
            }
            // Below -2147483648 every finite value scales to a zero of its sign, as it does at
            // that exponent.
            constexpr int64_t kLowest = std::numeric_limits<int32_t>::min();
            const int e = static_cast<int>(exponent < kLowest ? kLowest : exponent);
            const double scaled = ::ldexp(static_cast<double>(Read<T>(e1)), e);
            return MakeScalar(source, el_ty,
                              T(Quantized<T>(static_cast<typename T::type>(scaled))));
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

ConstEval::Result ConstEval::frexp(const type::Type* ty, Arguments args, const Source& source) {
    if (!HasArgs(*this, args, 1, "frexp")) {
        return utils::Failure;
    }
    auto& types = Builder().Types();
    // Splits one scalar into its fraction and exponent values.
    auto split = [&](const constant::Value* x, Result& fract, Result& exp) {
        int e = 0;
        const double m = ::frexp(x->ValueAs<AFloat>().value, &e);
        const type::Type* x_ty = x->Type();
        if (IsElementKind<f32>(x_ty)) {
            fract = MakeScalar(source, types.Get<type::F32>(), f32(static_cast<float>(m)));
            exp = MakeScalar(source, types.Get<type::I32>(), i32(e));
        } else if (IsElementKind<f16>(x_ty)) {
            fract = MakeScalar(source, types.Get<type::F16>(), f16(static_cast<float>(m)));
            exp = MakeScalar(source, types.Get<type::I32>(), i32(e));
        } else if (IsElementKind<AFloat>(x_ty)) {
            fract = MakeScalar(source, types.Get<type::AbstractFloat>(), AFloat(m));
            exp = MakeScalar(source, types.Get<type::AbstractInt>(), AInt(int64_t{e}));
        } else {
            VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
                << "unhandled element type for frexp() const-eval: "
                << (x_ty ? x_ty->FriendlyName() : std::string("<null>"));
            fract = utils::Failure;
            exp = utils::Failure;
        }
    };

    const constant::Value* arg = args[0];
    if (auto* vec = arg->Type()->As<type::Vector>()) {
        const uint32_t width = vec->Width();
        utils::Vector<const constant::Value*, 4> fracts;
        utils::Vector<const constant::Value*, 4> exps;
        for (uint32_t i = 0; i < width; i++) {
            const constant::Value* el = arg->Index(i);
            if (el == nullptr) {
                return nullptr;
            }
            Result fract;
            Result exp;
            split(el, fract, exp);
            if (!fract || !exp) {
                return utils::Failure;
            }
            if (fract.Get() == nullptr || exp.Get() == nullptr) {
                return nullptr;
            }
            fracts.Push(fract.Get());
            exps.Push(exp.Get());
        }
        const auto* fract_ty = types.Get<type::Vector>(fracts[0]->Type(), width);
        const auto* exp_ty = types.Get<type::Vector>(exps[0]->Type(), width);
        utils::Vector<const constant::Value*, 2> members{
            CreateComposite(Builder(), fract_ty, fracts),
            CreateComposite(Builder(), exp_ty, exps),
        };
        return CreateComposite(Builder(), ty, members);
    }

    Result fract;
    Result exp;
    split(arg, fract, exp);
    if (!fract || !exp) {
        return utils::Failure;
    }
    utils::Vector<const constant::Value*, 2> members{fract.Get(), exp.Get()};
    return CreateComposite(Builder(), ty, members);
}

ConstEval::Result ConstEval::modf(const type::Type* ty, Arguments args, const Source& source) {
    if (!HasArgs(*this, args, 1, "modf")) {
        return utils::Failure;
    }
    const type::Type* arg_ty = args[0]->Type();
    auto fract = EachFloat(*this, arg_ty, args[0], [&](auto kind, const type::Type* el_ty, auto x) {
        using T = decltype(kind);
        return MakeScalar(source, el_ty, T(FractPart<T>(x)));
    });
    if (!fract) {
        return utils::Failure;
    }
    auto whole = EachFloat(*this, arg_ty, args[0], [&](auto kind, const type::Type* el_ty, auto x) {
        using T = decltype(kind);
        return MakeScalar(source, el_ty, T(WholePart<T>(x)));
    });
    if (!whole) {
        return utils::Failure;
    }
    utils::Vector<const constant::Value*, 2> members{fract.Get(), whole.Get()};
    return CreateComposite(Builder(), ty, members);
}

ConstEval::Result ConstEval::quantizeToF16(const type::Type* ty,
                                           Arguments args,
                                           const Source& source) {
    if (!HasArgs(*this, args, 1, "quantizeToF16")) {
        return utils::Failure;
    }
    auto element = [&](const constant::Value* e) -> Result {
        const f32 x = e->ValueAs<f32>();
        const float q = f16::Quantize(x.value);
        if (!std::isfinite(q)) {
            return ErrorOrZero(*this, UnrepresentableValueMessage(x, "f16"), source, e->Type());
        }
        return MakeScalar(source, e->Type(), f32(q));
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Rounding builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::ceil(const type::Type* ty, Arguments args, const Source& source) {
    return Rounding(*this, ty, args, source, "ceil",
                    [](auto k, auto x) { return Math<decltype(k)>::ceil(x); });
}

ConstEval::Result ConstEval::floor(const type::Type* ty, Arguments args, const Source& source) {
    return Rounding(*this, ty, args, source, "floor",
                    [](auto k, auto x) { return Math<decltype(k)>::floor(x); });
}

ConstEval::Result ConstEval::fract(const type::Type* ty, Arguments args, const Source& source) {
    // No clamp below 1: a negative argument of tiny magnitude gives exactly 1.0.
    return Rounding(*this, ty, args, source, "fract",
                    [](auto k, auto x) { return x - Math<decltype(k)>::floor(x); });
}

ConstEval::Result ConstEval::round(const type::Type* ty, Arguments args, const Source& source) {
    return Rounding(*this, ty, args, source, "round",
                    [](auto k, auto x) { return RoundHalfToEven<decltype(k)>(x); });
}

ConstEval::Result ConstEval::trunc(const type::Type* ty, Arguments args, const Source& source) {
    return Rounding(*this, ty, args, source, "trunc",
                    [](auto k, auto x) { return Math<decltype(k)>::trunc(x); });
}

}  // namespace vesk::resolver
