// Copyright 2026 The vesk Authors
//
// Constant evaluation of the operators: the checked scalar arithmetic kernel shared by the
// operators and the builtins, the element-wise arithmetic on values, the matrix products,
// bitcast, and the unary, comparison, logical, bitwise and shift operators.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/resolver/const_eval_elementwise.h"
#include "vesk/type/matrix.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

// Evaluates operators whose operands are known as constants and reports results that cannot be
// represented. An operator entry point checks its arguments, then takes composite values apart
// down to scalar elements, where a dispatch on the element kind picks the concrete number type,
// and the element results are put together again. Arithmetic runs through a checked scalar kernel,
// from which the dot products and determinants are built as well. A result is a value, a failure,
// or null where no constant value is produced. Under runtime semantics a scalar error is still
// reported, but evaluation goes on with a substitute value.
void ReportUnhandledElementKind(ConstEval& eval, const type::Type* ty) {
    VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
        << "unhandled element type " << (ty ? ty->FriendlyName() : std::string("<null>"));
}

namespace {

/// True for the floating-point number kinds.
template <typename T>
constexpr bool kIsFloatKind =
    std::is_same_v<T, AFloat> || std::is_same_v<T, f32> || std::is_same_v<T, f16>;

/// The failure protocol of the kernel: reports "'a op b' cannot be represented as '<kind>'" at
/// `source`, then fails, or under runtime semantics goes on with `replacement`.
template <typename T>
utils::Result<T> OperationFailed(ConstEval& eval,
                                 const Source& source,
                                 T a,
                                 const char* op,
                                 T b,
                                 T replacement) {
    // The error is added before the mode is looked at, so a caller that receives a value cannot
    // conclude that nothing was reported. The operation picks the substitute: under runtime
    // semantics 7 / 0 reports and gives 7, because Div passes its left operand, while 7 % 0
    // reports and gives 0.
    eval.AddError(UnrepresentableOperationMessage(a, op, b), source);
    if (eval.UseRuntimeSemantics()) {
        return replacement;
    }
    return utils::Failure;
}

/// @returns the magnitude of `v` as an unsigned 64-bit value (2^63 for the lowest value)
uint64_t Magnitude(int64_t v) {
    // Negating in unsigned arithmetic keeps the lowest value defined: -v would overflow int64_t
    // there, while 0 - 2^63 modulo 2^64 is again 2^63. For -5 the cast gives 2^64 - 5 and the
    // subtraction gives 5.
    return v < 0 ? uint64_t{0} - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

/// @returns true when the exact product a * b lies outside the signed 64-bit range
bool MulOverflows(int64_t a, int64_t b) {
    // Zero has to leave early, since Magnitude(b) is a divisor below. It also means that differing
    // signs imply a strictly negative product from here on.
    if (a == 0 || b == 0) {
        return false;
    }
    const bool negative = (a < 0) != (b < 0);
    // The signed range reaches one step further down than up, so a negative product may have a
    // magnitude of 2^63 and a positive one at most 2^63 - 1.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    // Dividing the limit avoids forming the product, which might not fit. Rounding down loses
    // nothing, because the magnitudes are integers. For b = 2, a = 2^62 exceeds (2^63 - 1) / 2 =
    // 2^62 - 1 and overflows, while a = -2^62 equals 2^63 / 2 and gives exactly the lowest value.
    return Magnitude(a) > limit / Magnitude(b);
}

/// Checks the number of arguments of an evaluation function; a wrong count is an internal error.
bool CheckArgCount(ConstEval& eval, ConstEval::Arguments args, size_t count, const char* name) {
    if (args.Length() == count) {
        // A null argument is refused as well as a wrong count. The operators rely on this: once
        // the check returns true they dereference their arguments without testing them again.
        for (size_t i = 0; i < count; i++) {
            if (args[i] == nullptr) {
                VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
                    << name << ": argument " << i << " has no value";
                return false;
            }
        }
        return true;
    }
    VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
        << name << " expects " << count << " arguments, got " << args.Length();
    return false;
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////////////////////
// Checked scalar arithmetic
////////////////////////////////////////////////////////////////////////////////////////////////

template <typename NumberT>
utils::Result<NumberT> ConstEval::Add(const Source& source, NumberT a, NumberT b) {
    // The kind decides how overflow is treated. AInt is tested before the addition, the
    // floating-point kinds are computed first and then tested for a finite result, and i32 and u32
    // wrap silently, so for those two kinds the call cannot fail.
    if constexpr (std::is_same_v<NumberT, AInt>) {
        constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
        constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
        // The bound is moved to the other side so that the test itself cannot overflow: kMax - b
        // stays in range for a positive b, and kMin - b for a negative one. With a = kMax and b =
        // 1, a is greater than kMax - 1 and the addition is refused before signed overflow, which
        // is undefined in C++, can happen.
        if ((b.value > 0 && a.value > kMax - b.value) ||
            (b.value < 0 && a.value < kMin - b.value)) {
            return OperationFailed(*this, source, a, "+", b, AInt(0));
        }
        return AInt(a.value + b.value);
    } else if constexpr (kIsFloatKind<NumberT>) {
        const NumberT r(a.value + b.value);  // f16: the float sum, quantized
        // Overflow shows up as an infinity in the rounded result, for example 3e38 + 3e38 in f32.
        // The test has to look at r and not at the raw sum, since the narrower kind may overflow
        // where the float sum does not.
        if (!std::isfinite(r.value)) {
            return OperationFailed(*this, source, a, "+", b, NumberT(0));
        }
        return r;
    } else {
        return a + b;  // i32 and u32 wrap
    }
}

// Follows the same three-way split as Add: AInt is tested beforehand, floats are tested
// afterwards, and i32 and u32 wrap. For u32, 0 - 1 therefore gives 4294967295 without a report.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Sub(const Source& source, NumberT a, NumberT b) {
    if constexpr (std::is_same_v<NumberT, AInt>) {
        constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
        constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
        // Subtracting a negative b can only pass the upper bound, and subtracting a positive b
        // only the lower one, so each half tests one side. With a = kMin and b = 1, a is less than
        // kMin + 1 and the operation fails. Neither kMax + b nor kMin + b can overflow under its
        // sign condition.
        if ((b.value < 0 && a.value > kMax + b.value) ||
            (b.value > 0 && a.value < kMin + b.value)) {
            return OperationFailed(*this, source, a, "-", b, AInt(0));
        }
        return AInt(a.value - b.value);
    } else if constexpr (kIsFloatKind<NumberT>) {
        const NumberT r(a.value - b.value);
        if (!std::isfinite(r.value)) {
            return OperationFailed(*this, source, a, "-", b, NumberT(0));
        }
        return r;
    } else {
        return a - b;
    }
}

// Multiplies under the same rules as Add and Sub, with the AInt range test moved out to
// MulOverflows. The dot products and determinants call this for each of their products, so a
// change in its failure behaviour reaches all of them.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Mul(const Source& source, NumberT a, NumberT b) {
    if constexpr (std::is_same_v<NumberT, AInt>) {
        if (MulOverflows(a.value, b.value)) {
            return OperationFailed(*this, source, a, "*", b, AInt(0));
        }
        return a * b;  // in range: the wrapping product is the exact one
    } else if constexpr (kIsFloatKind<NumberT>) {
        const NumberT r(a.value * b.value);
        // Only a result that is too large is caught here. A product too small for the kind rounds
        // to a subnormal or to zero, which is finite and is returned as an ordinary value.
        if (!std::isfinite(r.value)) {
            return OperationFailed(*this, source, a, "*", b, NumberT(0));
        }
        return r;
    } else {
        return a * b;
    }
}

// Unlike the kernel operations above, integer division can fail for i32 and u32 too, as there is
// no quotient to wrap to. Every failing branch hands over the dividend as the substitute, so under
// runtime semantics x / 0 evaluates to x. Integer quotients round toward zero: -7 / 2 gives -3.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Div(const Source& source, NumberT a, NumberT b) {
    if constexpr (std::is_same_v<NumberT, AInt> || std::is_same_v<NumberT, i32>) {
        using T = typename NumberT::type;
        // Both conditions must be excluded before dividing, since each is undefined behaviour in
        // C++. The lowest value divided by -1 has no representable quotient: for i32, -2147483648
        // / -1 would be 2147483648, one more than the maximum.
        if ((a.value == std::numeric_limits<T>::min() && b.value == -1) || b.value == 0) {
            return OperationFailed(*this, source, a, "/", b, a);
        }
        return NumberT(a.value / b.value);
    } else if constexpr (std::is_same_v<NumberT, u32>) {
        if (b.value == 0) {
            return OperationFailed(*this, source, a, "/", b, a);
        }
        return NumberT(a.value / b.value);
    } else {
        if (b.value == 0) {  // either zero
            return OperationFailed(*this, source, a, "/", b, a);
        }
        const NumberT q(a.value / b.value);  // f16: the float quotient, quantized
        // A nonzero divisor can still overflow the quotient when it is small: in f32, 1e38 / 0.1
        // would be 1e39, which becomes an infinity and is reported.
        if (!std::isfinite(q.value)) {
            return OperationFailed(*this, source, a, "/", b, a);
        }
        return q;
    }
}

// Gives the remainder of a division that rounds toward zero, so a nonzero result has the sign of
// the dividend: -7 % 3 is -1. The failing cases mirror those of Div, but the substitute is 0 and
// not the dividend.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Mod(const Source& source, NumberT a, NumberT b) {
    if constexpr (std::is_same_v<NumberT, AInt> || std::is_same_v<NumberT, i32>) {
        using T = typename NumberT::type;
        // The lowest value % -1 is mathematically 0, yet it is refused together with a zero
        // divisor, because C++ leaves the remainder undefined when the matching quotient does not
        // fit.
        if ((a.value == std::numeric_limits<T>::min() && b.value == -1) || b.value == 0) {
            return OperationFailed(*this, source, a, "%", b, NumberT(0));
        }
        return NumberT(a.value % b.value);
    } else if constexpr (std::is_same_v<NumberT, u32>) {
        if (b.value == 0) {
            return OperationFailed(*this, source, a, "%", b, NumberT(0));
        }
        return NumberT(a.value % b.value);
    } else {
        if (b.value == 0) {
            return OperationFailed(*this, source, a, "%", b, NumberT(0));
        }
        // a - trunc(a / b) * b, each step rounded in the kind's precision (f16: in float, then
        // quantized once).
        using T = typename NumberT::type;
        // Keeping every intermediate in T fixes where rounding takes place, which std::fmod would
        // not reproduce, as it computes an exact remainder. For 5.5 % 2 the steps are q = 2.75, t
        // = 2, m = 4 and r = 1.5.
        const T q = a.value / b.value;
        const T t = std::trunc(q);
        const T m = t * b.value;
        const NumberT r(a.value - m);
        // The quotient may overflow even though the true remainder is small. In f32, 1e38 % 1e-10
        // makes q, t and m infinite, so r is not finite and the operation is reported as failing.
        if (!std::isfinite(r.value)) {
            return OperationFailed(*this, source, a, "%", b, NumberT(0));
        }
        return r;
    }
}

// Computes a1 * b1 + a2 * b2, with the left elements passed first and the right ones after them.
// Each step is checked on its own, so f32 inputs whose products overflow fail even where the two
// would cancel. For i32 and u32 neither Mul nor Add can fail, and the sum wraps.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Dot2(const Source& source,
                                       NumberT a1,
                                       NumberT a2,
                                       NumberT b1,
                                       NumberT b2) {
    auto p1 = Mul(source, a1, b1);
    if (!p1) {
        return utils::Failure;
    }
    auto p2 = Mul(source, a2, b2);
    if (!p2) {
        return utils::Failure;
    }
    return Add(source, p1.Get(), p2.Get());
}

// Adds the three products from left to right, as (p1 + p2) + p3. The order is part of the result:
// floats round after each addition, and for AInt a partial sum can leave the range although the
// full sum would fit, for example the largest value plus 1 plus -1.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Dot3(const Source& source,
                                       NumberT a1,
                                       NumberT a2,
                                       NumberT a3,
                                       NumberT b1,
                                       NumberT b2,
                                       NumberT b3) {
    auto p1 = Mul(source, a1, b1);
    if (!p1) {
        return utils::Failure;
    }
    auto p2 = Mul(source, a2, b2);
    if (!p2) {
        return utils::Failure;
    }
    auto p3 = Mul(source, a3, b3);
    if (!p3) {
        return utils::Failure;
    }
    auto s = Add(source, p1.Get(), p2.Get());
    if (!s) {
        return utils::Failure;
    }
    return Add(source, s.Get(), p3.Get());
}

// Extends the left-to-right scheme of Dot3 to ((p1 + p2) + p3) + p4. The four products are formed
// before any addition, so when a product and a sum would both fail, the product is the one
// reported first.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Dot4(const Source& source,
                                       NumberT a1,
                                       NumberT a2,
                                       NumberT a3,
                                       NumberT a4,
                                       NumberT b1,
                                       NumberT b2,
                                       NumberT b3,
                                       NumberT b4) {
    auto p1 = Mul(source, a1, b1);
    if (!p1) {
        return utils::Failure;
    }
    auto p2 = Mul(source, a2, b2);
    if (!p2) {
        return utils::Failure;
    }
    auto p3 = Mul(source, a3, b3);
    if (!p3) {
        return utils::Failure;
    }
    auto p4 = Mul(source, a4, b4);
    if (!p4) {
        return utils::Failure;
    }
    auto s1 = Add(source, p1.Get(), p2.Get());
    if (!s1) {
        return utils::Failure;
    }
    auto s2 = Add(source, s1.Get(), p3.Get());
    if (!s2) {
        return utils::Failure;
    }
    return Add(source, s2.Get(), p4.Get());
}

// Computes a * d - c * b, so Det2(1, 2, 3, 4) is 4 - 6 = -2. Reading the arguments by rows or by
// columns gives the same determinant, but c comes before b in the second product, which is the
// order an error message shows.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Det2(const Source& source,
                                       NumberT a,
                                       NumberT b,
                                       NumberT c,
                                       NumberT d) {
    auto p1 = Mul(source, a, d);
    if (!p1) {
        return utils::Failure;
    }
    auto p2 = Mul(source, c, b);
    if (!p2) {
        return utils::Failure;
    }
    return Sub(source, p1.Get(), p2.Get());
}

// Expands along a, d and g, taking the arguments as three consecutive triples (a, b, c), (d, e, f)
// and (g, h, i). Each of the three is multiplied by the 2x2 determinant that omits its own triple
// and position, with signs +, -, +. For the diagonal 2, 3, 4 the first term is 2 * (3 * 4 - 0) =
// 24 and the others vanish.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Det3(const Source& source,
                                       NumberT a,
                                       NumberT b,
                                       NumberT c,
                                       NumberT d,
                                       NumberT e,
                                       NumberT f,
                                       NumberT g,
                                       NumberT h,
                                       NumberT i) {
    // Each minor is multiplied by its factor before the next one is computed. Under strict
    // semantics this decides which error is reported, since the first failing step ends the
    // evaluation.
    auto m1 = Det2(source, e, f, h, i);
    if (!m1) {
        return utils::Failure;
    }
    auto p1 = Mul(source, a, m1.Get());
    if (!p1) {
        return utils::Failure;
    }
    auto m2 = Det2(source, b, c, h, i);
    if (!m2) {
        return utils::Failure;
    }
    auto p2 = Mul(source, d, m2.Get());
    if (!p2) {
        return utils::Failure;
    }
    auto m3 = Det2(source, b, c, e, f);
    if (!m3) {
        return utils::Failure;
    }
    auto p3 = Mul(source, g, m3.Get());
    if (!p3) {
        return utils::Failure;
    }
    auto s = Sub(source, p1.Get(), p2.Get());
    if (!s) {
        return utils::Failure;
    }
    return Add(source, s.Get(), p3.Get());
}

// Expands along a, e, i and m, the first members of four consecutive groups of four, with signs +,
// -, +, -. Every minor drops one group and the first member of the others, and is itself expanded
// by Det3. An overflow in any intermediate step fails the whole determinant under strict
// semantics, even if the final value would be representable.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Det4(const Source& source,
                                       NumberT a,
                                       NumberT b,
                                       NumberT c,
                                       NumberT d,
                                       NumberT e,
                                       NumberT f,
                                       NumberT g,
                                       NumberT h,
                                       NumberT i,
                                       NumberT j,
                                       NumberT k,
                                       NumberT l,
                                       NumberT m,
                                       NumberT n,
                                       NumberT o,
                                       NumberT p) {
    auto m1 = Det3(source, f, g, h, j, k, l, n, o, p);
    if (!m1) {
        return utils::Failure;
    }
    auto p1 = Mul(source, a, m1.Get());
    if (!p1) {
        return utils::Failure;
    }
    // The rows of arguments for the minors must keep their original order. Swapping two of the
    // triples passed to Det3 would flip the sign of that minor and thereby of its term.
    auto m2 = Det3(source, b, c, d, j, k, l, n, o, p);
    if (!m2) {
        return utils::Failure;
    }
    auto p2 = Mul(source, e, m2.Get());
    if (!p2) {
        return utils::Failure;
    }
    auto m3 = Det3(source, b, c, d, f, g, h, n, o, p);
    if (!m3) {
        return utils::Failure;
    }
    auto p3 = Mul(source, i, m3.Get());
    if (!p3) {
        return utils::Failure;
    }
    auto m4 = Det3(source, b, c, d, f, g, h, j, k, l);
    if (!m4) {
        return utils::Failure;
    }
    auto p4 = Mul(source, m, m4.Get());
    if (!p4) {
        return utils::Failure;
    }
    auto s1 = Sub(source, p1.Get(), p2.Get());
    if (!s1) {
        return utils::Failure;
    }
    auto s2 = Add(source, s1.Get(), p3.Get());
    if (!s2) {
        return utils::Failure;
    }
    return Sub(source, s2.Get(), p4.Get());
}

// Reports its own message and not the one used by the binary operations, but follows the same
// protocol: fail, or under runtime semantics go on with 0. No finiteness test is needed after the
// root, since the square root of a finite non-negative number is finite.
template <typename NumberT>
utils::Result<NumberT> ConstEval::Sqrt(const Source& source, NumberT x) {
    static_assert(kIsFloatKind<NumberT>, "Sqrt is defined for the floating-point kinds");
    if (x.value < 0) {  // -0.0 passes and gives -0.0
        AddError("sqrt must be called with a value >= 0", source);
        if (UseRuntimeSemantics()) {
            return NumberT(0);
        }
        return utils::Failure;
    }
    return NumberT(std::sqrt(x.value));  // f16: the float root, quantized
}

// The kernel templates are defined in this source file, so other translation units can link
// against them only for the kinds instantiated here. A new number kind needs an entry in the list
// below before it can be used elsewhere.
#define VESK_INSTANTIATE_KERNEL(T)                                              \
    template utils::Result<T> ConstEval::Add(const Source&, T, T);              \
    template utils::Result<T> ConstEval::Sub(const Source&, T, T);              \
    template utils::Result<T> ConstEval::Mul(const Source&, T, T);              \
    template utils::Result<T> ConstEval::Div(const Source&, T, T);              \
    template utils::Result<T> ConstEval::Mod(const Source&, T, T);              \
    template utils::Result<T> ConstEval::Dot2(const Source&, T, T, T, T);       \
    template utils::Result<T> ConstEval::Dot3(const Source&, T, T, T, T, T, T); \
    template utils::Result<T> ConstEval::Dot4(const Source&, T, T, T, T, T, T, T, T);
// The determinants and Sqrt are kept apart because they are provided for the floating-point kinds
// alone. Sqrt would not even compile for an integer kind, as its static_assert would fire.
#define VESK_INSTANTIATE_FLOAT_KERNEL(T)                                                         \
    template utils::Result<T> ConstEval::Det2(const Source&, T, T, T, T);                        \
    template utils::Result<T> ConstEval::Det3(const Source&, T, T, T, T, T, T, T, T, T);         \
    template utils::Result<T> ConstEval::Det4(const Source&, T, T, T, T, T, T, T, T, T, T, T, T, \
                                              T, T, T, T);                                       \
    template utils::Result<T> ConstEval::Sqrt(const Source&, T);
// These lines must come after the definitions of the templates, since an explicit instantiation
// needs the body. The macros are undefined right afterwards so that their names do not reach
// further code.
VESK_INSTANTIATE_KERNEL(AInt)
VESK_INSTANTIATE_KERNEL(AFloat)
VESK_INSTANTIATE_KERNEL(i32)
VESK_INSTANTIATE_KERNEL(u32)
VESK_INSTANTIATE_KERNEL(f32)
VESK_INSTANTIATE_KERNEL(f16)
VESK_INSTANTIATE_FLOAT_KERNEL(AFloat)
VESK_INSTANTIATE_FLOAT_KERNEL(f32)
VESK_INSTANTIATE_FLOAT_KERNEL(f16)
#undef VESK_INSTANTIATE_KERNEL
#undef VESK_INSTANTIATE_FLOAT_KERNEL

////////////////////////////////////////////////////////////////////////////////////////////////
// Element-wise arithmetic on values
////////////////////////////////////////////////////////////////////////////////////////////////

namespace {

/// Applies the checked scalar operation `op` (called as op(a, b) on two numbers of one kind)
/// element by element to `a` and `b` with the binary application.
template <typename OP>
ConstEval::Result ArithmeticValues(ConstEval& eval,
                                   const Source& source,
                                   const type::Type* ty,
                                   const constant::Value* a,
                                   const constant::Value* b,
                                   OP&& op) {
    // Works on one pair of scalars. The kind is taken from the left scalar alone and the right one
    // is read as the same T, so both operands must already have been converted to a common element
    // kind.
    auto element = [&](const constant::Value* l, const constant::Value* r) -> ConstEval::Result {
        return DispatchKind<AInt, AFloat, f32, i32, u32, f16>(
            eval, l->Type(), [&](auto zero) -> ConstEval::Result {
                using T = decltype(zero);
                // A failure here has already been reported by the kernel and is only passed on.
                // Under runtime semantics v holds the substitute value, so the remaining elements
                // are still evaluated and can report errors of their own.
                utils::Result<T> v = op(l->ValueAs<T>(), r->ValueAs<T>());
                if (!v) {
                    return utils::Failure;
                }
                // The element keeps the type of the left operand's scalar, while ty describes the
                // complete result and is used when the elements are put together.
                return eval.MakeScalar(source, l->Type(), v.Get());
            });
    };
    return ApplyBinary(eval.Builder(), ty, element, a, b);
}

}  // namespace

// Binds the scalar kernel operation to the shared element walk. The generic lambda lets one call
// site serve all six number kinds, since the kind becomes known only inside the dispatch.
ConstEval::Result ConstEval::AddValues(const Source& source,
                                       const type::Type* ty,
                                       const constant::Value* a,
                                       const constant::Value* b) {
    return ArithmeticValues(*this, source, ty, a, b,
                            [&](auto x, auto y) { return Add(source, x, y); });
}

ConstEval::Result ConstEval::SubValues(const Source& source,
                                       const type::Type* ty,
                                       const constant::Value* a,
                                       const constant::Value* b) {
    return ArithmeticValues(*this, source, ty, a, b,
                            [&](auto x, auto y) { return Sub(source, x, y); });
}

ConstEval::Result ConstEval::MulValues(const Source& source,
                                       const type::Type* ty,
                                       const constant::Value* a,
                                       const constant::Value* b) {
    return ArithmeticValues(*this, source, ty, a, b,
                            [&](auto x, auto y) { return Mul(source, x, y); });
}

// Dividing by a vector with a zero component is judged per element: under runtime semantics
// vec2(6, 8) / vec2(2, 0) for integers reports the second element and gives (3, 8).
ConstEval::Result ConstEval::DivValues(const Source& source,
                                       const type::Type* ty,
                                       const constant::Value* a,
                                       const constant::Value* b) {
    return ArithmeticValues(*this, source, ty, a, b,
                            [&](auto x, auto y) { return Div(source, x, y); });
}

// The per-element rule is that of Mod, so under runtime semantics an element with a zero divisor
// becomes 0, where DivValues would keep the dividend.
ConstEval::Result ConstEval::ModValues(const Source& source,
                                       const type::Type* ty,
                                       const constant::Value* a,
                                       const constant::Value* b) {
    return ArithmeticValues(*this, source, ty, a, b,
                            [&](auto x, auto y) { return Mod(source, x, y); });
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Arithmetic operators
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::EvalAddOperator(const type::Type* ty,
                                             Arguments args,
                                             const Source& source) {
    // The check has to come first, because args[0] and args[1] are read without a further test.
    // The operator entry points add just this check, and the arithmetic proper stays in the value
    // functions.
    if (!CheckArgCount(*this, args, 2, "+")) {
        return utils::Failure;
    }
    return AddValues(source, ty, args[0], args[1]);
}

ConstEval::Result ConstEval::EvalSubtractOperator(const type::Type* ty,
                                                  Arguments args,
                                                  const Source& source) {
    if (!CheckArgCount(*this, args, 2, "-")) {
        return utils::Failure;
    }
    return SubValues(source, ty, args[0], args[1]);
}

// Covers the element-wise product only. The products of linear algebra between matrices and
// vectors have their own entry points below, which combine rows and columns instead of matching
// positions.
ConstEval::Result ConstEval::EvalMultiplyOperator(const type::Type* ty,
                                                  Arguments args,
                                                  const Source& source) {
    if (!CheckArgCount(*this, args, 2, "*")) {
        return utils::Failure;
    }
    return MulValues(source, ty, args[0], args[1]);
}

ConstEval::Result ConstEval::EvalDivideOperator(const type::Type* ty,
                                                Arguments args,
                                                const Source& source) {
    if (!CheckArgCount(*this, args, 2, "/")) {
        return utils::Failure;
    }
    return DivValues(source, ty, args[0], args[1]);
}

ConstEval::Result ConstEval::EvalRemainderOperator(const type::Type* ty,
                                                   Arguments args,
                                                   const Source& source) {
    if (!CheckArgCount(*this, args, 2, "%")) {
        return utils::Failure;
    }
    return ModValues(source, ty, args[0], args[1]);
}

namespace {

/// The element context of the matrix products: the evaluator, the operator's source and the
/// scalar element type of the result.
struct DotContext {
    // Held by reference, so the evaluator has to outlive the context. The matrix products create
    // the context as a local and use it only during their own call.
    ConstEval& eval;
    const Source source;
    // The type given to the resulting scalar. The number kind used for computing comes from the
    // operands instead, so this type must be of that same kind.
    const type::Type* const element_type;
};

/// The dot product of the n left and the n right scalar values (n = 2, 3 or 4), the products
/// left[k] * right[k] summed from k = 0 upwards, as a scalar of the context's element type.
ConstEval::Result DotOfElements(const DotContext& ctx,
                                const constant::Value* const* left,
                                const constant::Value* const* right,
                                uint32_t n) {
    // A missing element makes the whole dot product yield null and not a failure, and nothing is
    // reported. The test must precede the dispatch, which reads the type of left[0].
    for (uint32_t k = 0; k < n; k++) {
        if (left[k] == nullptr || right[k] == nullptr) {
            return nullptr;
        }
    }
    // Integer kinds are not listed, so the dot product is carried out only for the floating-point
    // kinds. The first left element decides the kind for all 2n values.
    return DispatchKind<AFloat, f32, f16>(
        ctx.eval, left[0]->Type(), [&](auto zero) -> ConstEval::Result {
            using T = decltype(zero);
            auto l = [&](uint32_t k) { return left[k]->ValueAs<T>(); };
            auto r = [&](uint32_t k) { return right[k]->ValueAs<T>(); };
            // Starts out without a value and is set by the matching case. The accessors below cast
            // to T on each use, so only the first n entries of the arrays are touched.
            utils::Result<T> v;
            switch (n) {
                case 2:
                    v = ctx.eval.Dot2(ctx.source, l(0), l(1), r(0), r(1));
                    break;
                case 3:
                    v = ctx.eval.Dot3(ctx.source, l(0), l(1), l(2), r(0), r(1), r(2));
                    break;
                case 4:
                    v = ctx.eval.Dot4(ctx.source, l(0), l(1), l(2), l(3), r(0), r(1), r(2), r(3));
                    break;
                default:
                    VESK_INTERNAL_ERROR(Resolver, ctx.eval.Builder().Diagnostics())
                        << "dot product of " << n << " elements";
                    return utils::Failure;
            }
            if (!v) {
                return utils::Failure;
            }
            return ctx.eval.MakeScalar(ctx.source, ctx.element_type, v.Get());
        });
}

/// @returns `ty` as a matrix type, or null after an internal error
const type::Matrix* ExpectMatrix(ConstEval& eval, const type::Type* ty) {
    auto* mat = ty ? ty->As<type::Matrix>() : nullptr;
    if (mat == nullptr) {
        VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
            << "expected a matrix, got " << (ty ? ty->FriendlyName() : std::string("<null>"));
    }
    return mat;
}

/// @returns `ty` as a vector type, or null after an internal error
const type::Vector* ExpectVector(ConstEval& eval, const type::Type* ty) {
    auto* vec = ty ? ty->As<type::Vector>() : nullptr;
    if (vec == nullptr) {
        VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
            << "expected a vector, got " << (ty ? ty->FriendlyName() : std::string("<null>"));
    }
    return vec;
}

/// @returns element `i` of `value`, or null when `value` is null
const constant::Value* ElementOrNull(const constant::Value* value, uint32_t i) {
    return value ? value->Index(i) : nullptr;
}

}  // namespace

// Element r of the result is the dot product of matrix row r and the vector. With the columns (1,
// 2) and (3, 4) and the vector (5, 6), row 0 gives 1 * 5 + 3 * 6 = 23 and row 1 gives 2 * 5 + 4 *
// 6 = 34.
ConstEval::Result ConstEval::EvalMatrixTimesVector(const type::Type* ty,
                                                   Arguments args,
                                                   const Source& source) {
    if (!CheckArgCount(*this, args, 2, "matrix * vector")) {
        return utils::Failure;
    }
    const constant::Value* m = args[0];
    const constant::Value* v = args[1];
    auto* mat_ty = ExpectMatrix(*this, m->Type());
    auto* vec_ty = ExpectVector(*this, v->Type());
    // The vector needs one element for each matrix column, and the result has one for each row.
    // Both types are tested for null first, because ExpectMatrix and ExpectVector return null
    // after reporting a wrong type.
    if (mat_ty == nullptr || vec_ty == nullptr || vec_ty->Width() != mat_ty->Columns()) {
        return utils::Failure;
    }
    const DotContext ctx{*this, source, vec_ty->type()};
    const uint32_t columns = mat_ty->Columns();
    utils::Vector<const constant::Value*, 4> result;
    for (uint32_t r = 0; r < mat_ty->Rows(); r++) {
        // The arrays have room for four entries, the largest dimension the dot product accepts,
        // and unused places stay null. They are set up anew for each row, so nothing carries over
        // from the previous one.
        const constant::Value* left[4] = {};
        const constant::Value* right[4] = {};
        for (uint32_t k = 0; k < columns; k++) {
            // A matrix is indexed by column first, so walking along row r means taking element r
            // of each column k in turn. Exchanging the two indices would multiply by the
            // transposed matrix.
            left[k] = ElementOrNull(m->Index(k), r);
            right[k] = v->Index(k);
        }
        auto el = DotOfElements(ctx, left, right, columns);
        if (!el) {
            return utils::Failure;
        }
        result.Push(el.Get());
    }
    return CreateComposite(Builder(), ty, result);
}

// Element c of the result is the dot product of the vector and matrix column c. With the vector
// (5, 6) and the columns (1, 2) and (3, 4) this gives 1 * 5 + 2 * 6 = 17 and 3 * 5 + 4 * 6 = 39,
// which differs from the product taken the other way round.
ConstEval::Result ConstEval::EvalVectorTimesMatrix(const type::Type* ty,
                                                   Arguments args,
                                                   const Source& source) {
    if (!CheckArgCount(*this, args, 2, "vector * matrix")) {
        return utils::Failure;
    }
    const constant::Value* v = args[0];
    const constant::Value* m = args[1];
    auto* vec_ty = ExpectVector(*this, v->Type());
    auto* mat_ty = ExpectMatrix(*this, m->Type());
    // Here the vector has to match the number of rows, since it is paired with whole columns. The
    // result then has as many elements as the matrix has columns.
    if (mat_ty == nullptr || vec_ty == nullptr || vec_ty->Width() != mat_ty->Rows()) {
        return utils::Failure;
    }
    const DotContext ctx{*this, source, vec_ty->type()};
    const uint32_t rows = mat_ty->Rows();
    utils::Vector<const constant::Value*, 4> result;
    for (uint32_t c = 0; c < mat_ty->Columns(); c++) {
        const constant::Value* left[4] = {};
        const constant::Value* right[4] = {};
        for (uint32_t k = 0; k < rows; k++) {
            left[k] = ElementOrNull(m->Index(c), k);  // the matrix column is the left operand
            right[k] = v->Index(k);
        }
        auto el = DotOfElements(ctx, left, right, rows);
        if (!el) {
            return utils::Failure;
        }
        result.Push(el.Get());
    }
    return CreateComposite(Builder(), ty, result);
}

// Column c of the result is a multiplied by column c of b. With a = (1, 2), (3, 4) and b = (5, 6),
// (7, 8), both given by columns, the result has the columns (23, 34) and (31, 46).
ConstEval::Result ConstEval::EvalMatrixTimesMatrix(const type::Type* ty,
                                                   Arguments args,
                                                   const Source& source) {
    if (!CheckArgCount(*this, args, 2, "matrix * matrix")) {
        return utils::Failure;
    }
    const constant::Value* a = args[0];
    const constant::Value* b = args[1];
    auto* a_ty = ExpectMatrix(*this, a->Type());
    auto* b_ty = ExpectMatrix(*this, b->Type());
    auto* r_ty = ExpectMatrix(*this, ty);
    // The shared dimension must agree: the columns of a are summed against the rows of b. The
    // result takes its rows from a and its columns from b, which is how the two outer loops are
    // bounded.
    if (a_ty == nullptr || b_ty == nullptr || r_ty == nullptr || a_ty->Columns() != b_ty->Rows()) {
        return utils::Failure;
    }
    const DotContext ctx{*this, source, a_ty->type()};
    const uint32_t inner = a_ty->Columns();
    utils::Vector<const constant::Value*, 4> columns;
    for (uint32_t c = 0; c < b_ty->Columns(); c++) {
        utils::Vector<const constant::Value*, 4> column;
        for (uint32_t r = 0; r < a_ty->Rows(); r++) {
            const constant::Value* left[4] = {};
            const constant::Value* right[4] = {};
            for (uint32_t k = 0; k < inner; k++) {
                left[k] = ElementOrNull(a->Index(k), r);   // row r of a
                right[k] = ElementOrNull(b->Index(c), k);  // column c of b
            }
            auto el = DotOfElements(ctx, left, right, inner);
            if (!el) {
                return utils::Failure;
            }
            column.Push(el.Get());
        }
        // Each finished column becomes a composite of its own before the matrix is built from the
        // columns. The result type is needed as a matrix type just for this, to supply the column
        // type.
        columns.Push(CreateComposite(Builder(), r_ty->ColumnType(), column));
    }
    return CreateComposite(Builder(), ty, columns);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Bitcast and unary operators
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::Bitcast(const type::Type* ty,
                                     const constant::Value* value,
                                     const Source& source) {
    // A null operand gives null and no error, unlike in the operators, which treat a null argument
    // as an internal error in CheckArgCount.
    if (value == nullptr) {
        return nullptr;
    }
    if (value->Type() == ty) {
        return value;  // the same type: the same bits
    }
    // The target's scalar type serves every element, so the conversion below is one scalar to one
    // scalar. That works only because source and target elements are both 32 bits wide once the
    // 16-bit kind has been turned away.
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    if (IsElementKind<f16>(el_ty) ||
        IsElementKind<f16>(type::Type::DeepestElementOf(value->Type()))) {
        // A bitcast that changes the element count per bit, such as vec2<f16> to u32, has no
        // element-wise rule: it is left to run time.
        return nullptr;
    }
    // Converts in two stages, from the source kind to a 32-bit pattern and from the pattern to the
    // target kind. This way three source and three target kinds need no separate code for each of
    // the nine pairs.
    auto element = [&](const constant::Value* e) -> Result {
        utils::Result<uint32_t> bits = DispatchKind<f32, i32, u32>(
            *this, e->Type(), [&](auto zero) -> utils::Result<uint32_t> {
                using T = decltype(zero);
                if constexpr (std::is_same_v<T, f32>) {
                    const float f = e->ValueAs<f32>().value;
                    uint32_t pattern = 0;
                    // Copying the bytes reads the bit pattern without breaking C++ aliasing rules,
                    // and without changing the number as a cast would: 1.0f becomes 0x3F800000, or
                    // 1065353216, and not 1.
                    std::memcpy(&pattern, &f, sizeof(pattern));
                    return pattern;
                } else {
                    // Converting i32 to uint32_t works modulo 2^32 and so keeps the bits: -1
                    // becomes 0xFFFFFFFF. For u32 the cast changes nothing.
                    return static_cast<uint32_t>(e->ValueAs<T>().value);
                }
            });
        if (!bits) {
            return utils::Failure;
        }
        const uint32_t pattern = bits.Get();
        return DispatchKind<u32, i32, f32>(*this, el_ty, [&](auto zero) -> Result {
            using T = decltype(zero);
            if constexpr (std::is_same_v<T, f32>) {
                float f = 0;
                std::memcpy(&f, &pattern, sizeof(f));
                return MakeScalar(source, el_ty, f32(f));
            } else if constexpr (std::is_same_v<T, i32>) {
                return MakeScalar(source, el_ty, i32(static_cast<int32_t>(pattern)));
            } else {
                return MakeScalar(source, el_ty, u32(pattern));
            }
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, value);
}

// Flips every bit of each integer element. In two's complement that equals -x - 1, so a signed 5
// becomes -6, while u32 0 becomes 4294967295. No input can overflow, hence there is no error path.
ConstEval::Result ConstEval::EvalComplementOperator(const type::Type* ty,
                                                    Arguments args,
                                                    const Source& source) {
    if (!CheckArgCount(*this, args, 1, "~")) {
        return utils::Failure;
    }
    auto element = [&](const constant::Value* e) -> Result {
        return DispatchKind<AInt, i32, u32>(*this, e->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            using S = typename T::type;
            return MakeScalar(source, e->Type(), T(static_cast<S>(~e->ValueAs<T>().value)));
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

// Negation does not go through Sub, so an AInt or i32 element never reports an overflow here.
// Unsigned elements are not among the accepted kinds.
ConstEval::Result ConstEval::EvalNegationOperator(const type::Type* ty,
                                                  Arguments args,
                                                  const Source& source) {
    if (!CheckArgCount(*this, args, 1, "unary -")) {
        return utils::Failure;
    }
    auto element = [&](const constant::Value* e) -> Result {
        return DispatchKind<AInt, AFloat, i32, f32, f16>(
            *this, e->Type(), [&](auto zero) -> Result {
                using T = decltype(zero);
                // Integers: two's-complement negation (the lowest value negates to itself).
                // Floats: the sign bit inverted; f16 quantized again.
                return MakeScalar(source, e->Type(), -e->ValueAs<T>());
            });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

ConstEval::Result ConstEval::EvalNotOperator(const type::Type* ty,
                                             Arguments args,
                                             const Source& source) {
    if (!CheckArgCount(*this, args, 1, "!")) {
        return utils::Failure;
    }
    auto element = [&](const constant::Value* e) -> Result {
        // The dispatch lists bool alone, so an operand with number elements is not negated as if
        // it were a truth value. Vectors are handled element by element like scalars.
        return DispatchKind<bool>(*this, e->Type(), [&](bool) -> Result {
            return MakeScalar(source, e->Type(), !e->ValueAs<bool>());
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0]);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Comparison, logical and bitwise operators
////////////////////////////////////////////////////////////////////////////////////////////////

namespace {

/// @returns the raw value of a number, or the bool itself
template <typename T>
auto Raw(T v) {
    // Bool is a plain C++ type without a value member, whereas the number kinds wrap their value.
    // Removing that difference here lets one comparison lambda serve both.
    if constexpr (std::is_same_v<T, bool>) {
        return v;
    } else {
        return v.value;
    }
}

/// Applies `op` (a comparison of two raw values of one kind) element by element; the element
/// results are bool scalars. KINDS are the element kinds the operator accepts.
template <typename... KINDS, typename OP>
ConstEval::Result Compare(ConstEval& eval,
                          const type::Type* ty,
                          ConstEval::Arguments args,
                          const Source& source,
                          const char* name,
                          OP op) {
    if (!CheckArgCount(eval, args, 2, name)) {
        return utils::Failure;
    }
    // The result type differs from the operand type: comparing two vectors of numbers gives a
    // vector of bools. The element type therefore comes from ty, while the dispatch goes by the
    // left operand.
    const type::Type* bool_ty = type::Type::DeepestElementOf(ty);
    auto element = [&](const constant::Value* l, const constant::Value* r) -> ConstEval::Result {
        return DispatchKind<KINDS...>(eval, l->Type(), [&](auto zero) -> ConstEval::Result {
            using T = decltype(zero);
            // Floating-point values compare as IEEE 754 does: 0.0 == -0.0.
            const bool v = op(Raw(l->ValueAs<T>()), Raw(r->ValueAs<T>()));
            return eval.MakeScalar(source, bool_ty, v);
        });
    };
    return ApplyElementwise(eval.Builder(), ty, element, 0, args[0], args[1]);
}

/// Applies the bitwise operation `op` (on two raw values of one kind) element by element; the
/// result elements have the operands' kind.
template <typename... KINDS, typename OP>
ConstEval::Result Bitwise(ConstEval& eval,
                          const type::Type* ty,
                          ConstEval::Arguments args,
                          const Source& source,
                          const char* name,
                          OP op) {
    if (!CheckArgCount(eval, args, 2, name)) {
        return utils::Failure;
    }
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    auto element = [&](const constant::Value* l, const constant::Value* r) -> ConstEval::Result {
        return DispatchKind<KINDS...>(eval, l->Type(), [&](auto zero) -> ConstEval::Result {
            using T = decltype(zero);
            if constexpr (std::is_same_v<T, bool>) {
                // The operators & and | promote bools to int, so the outcome is compared with 0 to
                // turn it back into a bool. Without that, the scalar would be created from an int.
                const bool v = op(l->ValueAs<bool>(), r->ValueAs<bool>()) != 0;
                return eval.MakeScalar(source, el_ty, v);
            } else {
                using S = typename T::type;
                // Casting to S brings the outcome back to the exact storage type of the kind,
                // whatever type the integer promotions gave the expression. Bitwise results always
                // fit, so nothing has to be checked.
                const S v = static_cast<S>(op(l->ValueAs<T>().value, r->ValueAs<T>().value));
                return eval.MakeScalar(source, el_ty, T(v));
            }
        });
    };
    return ApplyElementwise(eval.Builder(), ty, element, 0, args[0], args[1]);
}

}  // namespace

// Accepts bool besides the number kinds, which the ordering operators do not. Kinds are compared
// exactly, with no tolerance for floating-point rounding.
ConstEval::Result ConstEval::EvalEqualOperator(const type::Type* ty,
                                               Arguments args,
                                               const Source& source) {
    return Compare<AInt, AFloat, i32, u32, f32, f16, bool>(
        *this, ty, args, source, "==", [](auto a, auto b) { return a == b; });
}

// Written as the negation of equality, so for every pair of values exactly one of == and != is
// true, including a floating-point NaN, which is unequal to itself.
ConstEval::Result ConstEval::EvalNotEqualOperator(const type::Type* ty,
                                                  Arguments args,
                                                  const Source& source) {
    return Compare<AInt, AFloat, i32, u32, f32, f16, bool>(
        *this, ty, args, source, "!=", [](auto a, auto b) { return !(a == b); });
}

// The ordering operators leave bool out of their kinds. Integers are compared in their own
// signedness, so as u32 the pattern 0xFFFFFFFF is the largest value, while as i32 it is -1 and
// less than 0.
ConstEval::Result ConstEval::EvalLessThanOperator(const type::Type* ty,
                                                  Arguments args,
                                                  const Source& source) {
    return Compare<AInt, AFloat, i32, u32, f32, f16>(*this, ty, args, source, "<",
                                                     [](auto a, auto b) { return a < b; });
}

ConstEval::Result ConstEval::EvalGreaterThanOperator(const type::Type* ty,
                                                     Arguments args,
                                                     const Source& source) {
    return Compare<AInt, AFloat, i32, u32, f32, f16>(*this, ty, args, source, ">",
                                                     [](auto a, auto b) { return a > b; });
}

// Uses its own comparison and not the negation of >, since the two differ for a NaN, where every
// ordering comparison is false.
ConstEval::Result ConstEval::EvalLessThanEqualOperator(const type::Type* ty,
                                                       Arguments args,
                                                       const Source& source) {
    return Compare<AInt, AFloat, i32, u32, f32, f16>(*this, ty, args, source,
                                                     "<=", [](auto a, auto b) { return a <= b; });
}

ConstEval::Result ConstEval::EvalGreaterThanEqualOperator(const type::Type* ty,
                                                          Arguments args,
                                                          const Source& source) {
    return Compare<AInt, AFloat, i32, u32, f32, f16>(*this, ty, args, source,
                                                     ">=", [](auto a, auto b) { return a >= b; });
}

// Works on two scalar bools and does not walk elements, so ty is used directly as the scalar type.
// Both arguments must be present, because CheckArgCount rejects a null one even when the left
// value would already settle the result.
ConstEval::Result ConstEval::EvalLogicalAndOperator(const type::Type* ty,
                                                    Arguments args,
                                                    const Source& source) {
    if (!CheckArgCount(*this, args, 2, "&&")) {
        return utils::Failure;
    }
    const bool v = args[0]->ValueAs<bool>() && args[1]->ValueAs<bool>();
    return MakeScalar(source, ty, v);
}

ConstEval::Result ConstEval::EvalLogicalOrOperator(const type::Type* ty,
                                                   Arguments args,
                                                   const Source& source) {
    if (!CheckArgCount(*this, args, 2, "||")) {
        return utils::Failure;
    }
    const bool v = args[0]->ValueAs<bool>() || args[1]->ValueAs<bool>();
    return MakeScalar(source, ty, v);
}

// Serves integers and bools. On bools it acts per element, so it also covers bool vectors, which
// the logical operator && above does not.
ConstEval::Result ConstEval::EvalAndOperator(const type::Type* ty,
                                             Arguments args,
                                             const Source& source) {
    return Bitwise<AInt, i32, u32, bool>(*this, ty, args, source, "&",
                                         [](auto a, auto b) { return a & b; });
}

ConstEval::Result ConstEval::EvalOrOperator(const type::Type* ty,
                                            Arguments args,
                                            const Source& source) {
    return Bitwise<AInt, i32, u32, bool>(*this, ty, args, source, "|",
                                         [](auto a, auto b) { return a | b; });
}

// Bool is not in the list, which sets this operator apart from & and |. For integers, 6 ^ 3 gives
// 5, that is 110 ^ 011 = 101 in binary.
ConstEval::Result ConstEval::EvalXorOperator(const type::Type* ty,
                                             Arguments args,
                                             const Source& source) {
    return Bitwise<AInt, i32, u32>(*this, ty, args, source, "^",
                                   [](auto a, auto b) { return a ^ b; });
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Shift operators
////////////////////////////////////////////////////////////////////////////////////////////////

namespace {

// The width of 32 is fixed in the text, which suits the i32 and u32 branches that use it. The AInt
// branch has 64 bits and reports an excessive amount with a different message.
constexpr const char* kShiftLeftWidthMessage =
    "shift left value must be less than the bit width of the lhs, which is 32";
constexpr const char* kShiftRightWidthMessage =
    "shift right value must be less than the bit width of the lhs, which is 32";
constexpr const char* kSignChangeMessage = "shift left operation results in sign change";

/// Checks the entry of a shift: the rhs's element type must be u32.
bool CheckShiftArgs(ConstEval& eval, ConstEval::Arguments args, const char* name) {
    if (!CheckArgCount(eval, args, 2, name)) {
        return false;
    }
    // The shift functions read each amount as u32 without looking at its kind, so the kind has to
    // be settled here. Only the element type is checked, not whether both operands have the same
    // number of elements.
    if (!IsElementKind<u32>(type::Type::DeepestElementOf(args[1]->Type()))) {
        VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
            << "Element type of rhs of " << name << " must be a u32";
        return false;
    }
    return true;
}

/// @returns the 64-bit two's-complement value `v` shifted right arithmetically by `n` < 64
int64_t ArithmeticShiftRight(int64_t v, uint32_t n) {
    // Right-shifting a negative signed value was implementation-defined before C++20, so the shift
    // is done unsigned. For a negative v the complement is non-negative, and shifting it in zeros
    // and complementing back fills with ones: -8 >> 1 goes through 7 and 3 to -4. An n of 64 or
    // more would be undefined.
    return v < 0 ? ~static_cast<int64_t>(~static_cast<uint64_t>(v) >> n)
                 : static_cast<int64_t>(static_cast<uint64_t>(v) >> n);
}

}  // namespace

ConstEval::Result ConstEval::EvalShiftLeftOperator(const type::Type* ty,
                                                   Arguments args,
                                                   const Source& source) {
    if (!CheckShiftArgs(*this, args, "ShiftLeft")) {
        return utils::Failure;
    }
    // The result scalars take the element type of ty, while the branch below is chosen by the left
    // operand. The two have to be of the same kind, and the right operand has no influence on
    // either.
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    auto element = [&](const constant::Value* l, const constant::Value* r) -> Result {
        // The amount is a u32 for every kind of lhs.
        const uint32_t amount = r->ValueAs<u32>().value;
        return DispatchKind<AInt, i32, u32>(*this, l->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            if constexpr (std::is_same_v<T, AInt>) {
                const AInt v = l->ValueAs<AInt>();
                uint32_t n = amount;
                if (n >= 64) {
                    // Zero stays zero under any shift, so it is the one value for which an amount
                    // of 64 or more is accepted without a report.
                    if (v.value == 0) {
                        return MakeScalar(source, el_ty, AInt(0));
                    }
                    AddError(UnrepresentableOperationMessage(v, "<<", AInt(amount)), source);
                    if (!UseRuntimeSemantics()) {
                        return utils::Failure;
                    }
                    // Reached only under runtime semantics. Setting the amount to 0 avoids the
                    // undefined shift by 64 or more and returns the left value unchanged, unlike
                    // the 32-bit kinds, which reduce the amount modulo 32.
                    n = 0;
                } else {
                    // The top n + 1 bits must all be equal, or the sign would change.
                    const uint64_t mask = ~uint64_t{0} << (63 - n);
                    // With n = 1 the mask covers the two highest bits. The value 2^62 has 01 there
                    // and would turn negative, so it is reported, while -1 has 11 and shifts to
                    // -2. With n = 0 only the sign bit is covered, which can never differ from
                    // itself.
                    const uint64_t top = static_cast<uint64_t>(v.value) & mask;
                    if (top != 0 && top != mask) {
                        AddError(kSignChangeMessage, source);
                        if (!UseRuntimeSemantics()) {
                            return utils::Failure;
                        }
                    }
                }
                // The shift is done on the unsigned pattern, as shifting a negative signed value
                // left was undefined before C++20. After a sign change under runtime semantics the
                // shifted bits are still returned as they come out.
                const uint64_t bits = static_cast<uint64_t>(v.value) << n;
                return MakeScalar(source, el_ty, AInt(static_cast<int64_t>(bits)));
            } else {
                const uint32_t v = static_cast<uint32_t>(l->ValueAs<T>().value);
                uint32_t n = amount;
                if (n >= 32) {
                    AddError(kShiftLeftWidthMessage, source);
                    if (!UseRuntimeSemantics()) {
                        return utils::Failure;
                    }
                    // Continues with the low five bits of the amount, so a shift by 33 acts as a
                    // shift by 1. The checks that follow use the reduced n, and one element can
                    // therefore report both a width error and a lost-bits or sign error.
                    n %= 32;
                }
                if constexpr (std::is_same_v<T, i32>) {
                    // The 32-bit form of the test above. For 1 << 31 the mask covers all bits and
                    // top is 1, so a sign change is reported, whereas -1 << 31 has every bit set
                    // and correctly gives the lowest i32.
                    const uint32_t mask = ~uint32_t{0} << (31 - n);
                    const uint32_t top = v & mask;
                    if (top != 0 && top != mask) {
                        AddError(kSignChangeMessage, source);
                        if (!UseRuntimeSemantics()) {
                            return utils::Failure;
                        }
                    }
                    return MakeScalar(source, el_ty, i32(static_cast<int32_t>(v << n)));
                } else {
                    // An unsigned shift may not lose set bits: 0x80000000 << 1 leaves 1 in v >> 31
                    // and is reported, while 1 << 31 leaves 0 and passes. The test for n = 0 comes
                    // first because v >> 32 would be undefined. The message shows the amount as
                    // written, not the reduced one.
                    if (n != 0 && (v >> (32 - n)) != 0) {
                        AddError(UnrepresentableOperationMessage(u32(v), "<<", u32(amount)),
                                 source);
                        if (!UseRuntimeSemantics()) {
                            return utils::Failure;
                        }
                    }
                    return MakeScalar(source, el_ty, u32(v << n));
                }
            }
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]);
}

// Shifts to the right with the sign kept for AInt and i32 and with zeros moved in for u32. Bits
// that fall off the low end are dropped without a report, so the only error is an amount of 32 or
// more on a 32-bit kind.
ConstEval::Result ConstEval::EvalShiftRightOperator(const type::Type* ty,
                                                    Arguments args,
                                                    const Source& source) {
    if (!CheckShiftArgs(*this, args, "ShiftRight")) {
        return utils::Failure;
    }
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    auto element = [&](const constant::Value* l, const constant::Value* r) -> Result {
        const uint32_t amount = r->ValueAs<u32>().value;
        return DispatchKind<AInt, i32, u32>(*this, l->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            if constexpr (std::is_same_v<T, AInt>) {
                const int64_t v = l->ValueAs<AInt>().value;
                // A shift by the width or more gives 0, for a negative value too.
                const int64_t result = amount >= 64 ? 0 : ArithmeticShiftRight(v, amount);
                return MakeScalar(source, el_ty, AInt(result));
            } else {
                uint32_t n = amount;
                if (n >= 32) {
                    AddError(kShiftRightWidthMessage, source);
                    if (!UseRuntimeSemantics()) {
                        return utils::Failure;
                    }
                    // As for the left shift, runtime semantics keep the low five bits of the
                    // amount, so a shift by 32 becomes a shift by 0 and returns the value itself.
                    n %= 32;
                }
                if constexpr (std::is_same_v<T, i32>) {
                    // Widening to 64 bits copies the sign into the upper half, so the shared
                    // 64-bit helper gives the right i32 result. With n below 32 the outcome lies
                    // within the i32 range and the narrowing cast loses nothing.
                    const int64_t v = l->ValueAs<i32>().value;
                    return MakeScalar(source, el_ty,
                                      i32(static_cast<int32_t>(ArithmeticShiftRight(v, n))));
                } else {
                    return MakeScalar(source, el_ty, u32(l->ValueAs<u32>().value >> n));
                }
            }
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]);
}

}  // namespace vesk::resolver
