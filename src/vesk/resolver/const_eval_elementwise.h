// Copyright 2026 The vesk Authors
//
// Element-wise application for the constant evaluator's source files (internal header).
//
// Most operators and builtins are defined on scalars and applied element by element to vectors
// and matrices. An element function takes scalar constant values and returns a
// ConstEval::Result; the walkers below apply it to every element, in ascending order, and
// combine each level's results with CreateComposite (a Splat when all are equal, null when any
// is null). The first failing element ends the walk and its failure is returned; the remaining
// elements are not evaluated. The walks are iterative: no recursion whatever the nesting.
//
//     // Element-wise checked subtraction of two values of one shape, or a scalar and a vector:
//     auto sub = [&](const constant::Value* a, const constant::Value* b) -> ConstEval::Result {
//         return DispatchKind<AInt, AFloat, f32, i32, u32, f16>(
//             eval, a->Type(), [&](auto zero) -> ConstEval::Result {
//                 using T = decltype(zero);
//                 auto r = eval.Sub(source, a->ValueAs<T>(), b->ValueAs<T>());
//                 if (!r) {
//                     return utils::Failure;
//                 }
//                 return eval.MakeScalar(source, a->Type(), r.Get());
//             });
//     };
//     return ApplyBinary(eval.Builder(), ty, sub, lhs, rhs);
//
//     // A builtin whose arguments share one shape; the element function may take the running
//     // index as its last parameter to read the matching element of an argument it does not walk:
//     return ApplyElementwise(eval.Builder(), ty, [&](const constant::Value* e, size_t i) {...},
//                             /* index */ 0, args[0]);

#ifndef SRC_VESK_RESOLVER_CONST_EVAL_ELEMENTWISE_H_
#define SRC_VESK_RESOLVER_CONST_EVAL_ELEMENTWISE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "vesk/constant/value.h"
#include "vesk/number.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"
#include "vesk/utils/vector.h"

namespace vesk::resolver {

////////////////////////////////////////////////////////////////////////////////////////////////
// Element kinds
////////////////////////////////////////////////////////////////////////////////////////////////

/// The scalar type class of the element kind T (AInt, AFloat, i32, u32, f32, f16 or bool).
template <typename T>
struct ElementKindTraits;
template <>
struct ElementKindTraits<AInt> {
    using TypeClass = type::AbstractInt;
};
template <>
struct ElementKindTraits<AFloat> {
    using TypeClass = type::AbstractFloat;
};
template <>
struct ElementKindTraits<i32> {
    using TypeClass = type::I32;
};
template <>
struct ElementKindTraits<u32> {
    using TypeClass = type::U32;
};
template <>
struct ElementKindTraits<f32> {
    using TypeClass = type::F32;
};
template <>
struct ElementKindTraits<f16> {
    using TypeClass = type::F16;
};
template <>
struct ElementKindTraits<bool> {
    using TypeClass = type::Bool;
};

/// @param ty a type, possibly null
/// @returns true when `ty` is exactly the scalar type of the element kind T (an identity test of
/// the type record, no walk of base classes)
template <typename T>
bool IsElementKind(const type::Type* ty) {
    using TypeClass = typename ElementKindTraits<T>::TypeClass;
    return IsExactly<TypeClass>(ty);
}

/// Reports the internal error of an element-kind dispatch that met a type it does not handle
/// (null included), on the builder's diagnostics.
void ReportUnhandledElementKind(ConstEval& eval, const type::Type* ty);

namespace elementwise_detail {

template <typename F, typename FIRST, typename... REST>
auto Dispatch(const type::Type* ty, F& fn, bool& matched) -> decltype(fn(FIRST{})) {
    if (IsElementKind<FIRST>(ty)) {
        matched = true;
        return fn(FIRST{});
    }
    if constexpr (sizeof...(REST) > 0) {
        return Dispatch<F, REST...>(ty, fn, matched);
    } else {
        return utils::Failure;
    }
}

}  // namespace elementwise_detail

/// Element-kind dispatch. Tests `ty` against the scalar types of KINDS in the order given and
/// calls `fn` with a value-initialized number of the first kind that matches (`fn(AInt{})`,
/// `fn(f16{})`, `fn(bool{})` ...); `fn` is typically a generic lambda reading its operands with
/// constant::Value::ValueAs<decltype(zero)>(). Returns what `fn` returns. When no kind matches
/// (or `ty` is null) an internal error is reported and the result is a failure, so `fn`'s
/// return type must be constructible from utils::Failure.
/// @param eval the evaluator, whose builder receives the internal error
/// @param ty the type of the element that decides the kind
/// @param fn the function to call
template <typename... KINDS, typename F>
auto DispatchKind(ConstEval& eval, const type::Type* ty, F&& fn) {
    bool matched = false;
    auto result =
        elementwise_detail::Dispatch<std::remove_reference_t<F>, KINDS...>(ty, fn, matched);
    if (!matched) {
        ReportUnhandledElementKind(eval, ty);
    }
    return result;
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Walkers
////////////////////////////////////////////////////////////////////////////////////////////////

namespace elementwise_detail {

/// One level of a walk: a composite result being built from the elements of its arguments.
template <size_t K>
struct Level {
    /// The result type of this level
    const type::Type* type = nullptr;
    /// The arguments whose elements are walked
    std::array<const constant::Value*, K> args{};
    /// Per argument: true when the argument is a scalar that meets every element
    std::array<bool, K> whole{};
    /// The number of elements of this level
    uint32_t count = 0;
    /// The next element to evaluate
    uint32_t next = 0;
    /// The running index of element 0
    size_t index = 0;
    /// The results of the elements evaluated so far
    utils::Vector<const constant::Value*, 8> elements;
};

/// Decides whether the arguments `args` form a composite level. For the n-ary walk the first
/// argument's type decides: a type that is its own element is a scalar. For the binary walk the
/// larger element count of the two operands decides, and a scalar operand meets every element.
/// @returns true and fills `level` for a composite, false for scalars
template <bool kBinary, size_t K>
bool Split(const type::Type* ty,
           const std::array<const constant::Value*, K>& args,
           size_t index,
           Level<K>& level) {
    uint32_t count = 0;
    if constexpr (kBinary) {
        std::array<uint32_t, K> counts{};
        for (size_t k = 0; k < K; k++) {
            counts[k] = 1;
            type::Type::ElementOf(args[k]->Type(), &counts[k]);
            count = counts[k] > count ? counts[k] : count;
        }
        if (count <= 1) {
            return false;
        }
        for (size_t k = 0; k < K; k++) {
            level.whole[k] = counts[k] == 1;
        }
    } else {
        const type::Type* arg_ty = args[0]->Type();
        if (type::Type::ElementOf(arg_ty, &count) == arg_ty) {
            return false;
        }
    }
    level.type = ty;
    level.args = args;
    level.count = count;
    level.index = index;
    if (count > level.elements.Capacity()) {
        level.elements.Reserve(count);
    }
    return true;
}

/// Calls the element function with the scalar arguments, and with the running index when the
/// function takes one as its last parameter.
template <typename F, size_t K, size_t... I>
ConstEval::Result Call(F& fn,
                       const std::array<const constant::Value*, K>& args,
                       size_t index,
                       std::index_sequence<I...>) {
    if constexpr (std::is_invocable_v<F&, decltype(args[I])..., size_t>) {
        return fn(args[I]..., index);
    } else {
        return fn(args[I]...);
    }
}

/// The walk shared by ApplyElementwise and ApplyBinary, with an explicit stack of levels.
template <bool kBinary, typename F, size_t K>
ConstEval::Result Walk(ProgramBuilder& builder,
                       const type::Type* ty,
                       F& fn,
                       size_t index,
                       const std::array<const constant::Value*, K>& args) {
    constexpr auto kSeq = std::make_index_sequence<K>{};
    for (auto* arg : args) {
        if (arg == nullptr) {
            return nullptr;  // no constant value: nothing to evaluate
        }
    }
    utils::Vector<Level<K>, 2> stack;
    {
        Level<K> top;
        if (!Split<kBinary>(ty, args, index, top)) {
            ConstEval::Result r = Call(fn, args, index, kSeq);
            if (!r) {
                return utils::Failure;  // also after the internal error of a never-set result
            }
            return r;
        }
        stack.Push(std::move(top));
    }
    while (true) {
        Level<K>& level = stack.Back();
        if (level.next == level.count) {
            const constant::Value* composite = CreateComposite(builder, level.type, level.elements);
            stack.Pop();
            if (stack.IsEmpty()) {
                return composite;
            }
            stack.Back().elements.Push(composite);
            continue;
        }
        const uint32_t i = level.next++;
        const size_t el_index = level.index + i;
        std::array<const constant::Value*, K> els{};
        bool missing = false;
        for (size_t k = 0; k < K; k++) {
            els[k] = level.whole[k] ? level.args[k] : level.args[k]->Index(i);
            missing = missing || els[k] == nullptr;
        }
        if (missing) {
            // An element without constant value makes the composite of this level null.
            level.elements.Push(nullptr);
            continue;
        }
        const type::Type* el_ty = type::Type::ElementOf(level.type);
        Level<K> child;
        if (Split<kBinary>(el_ty, els, el_index, child)) {
            stack.Push(std::move(child));  // `level` is no longer valid
            continue;
        }
        ConstEval::Result r = Call(fn, els, el_index, kSeq);
        if (!r) {
            return utils::Failure;
        }
        level.elements.Push(r.Get());
    }
}

}  // namespace elementwise_detail

/// N-ary application: applies `fn` to the arguments when the first is a scalar, else to their
/// elements at each index, level by level (vectors, matrix columns, nested composites). All
/// arguments have the shape of the first, which gives the element counts. The result type of a
/// lower level is type::Type::ElementOf of the level above.
/// @param builder the builder that makes the composites
/// @param ty the result type of the top level
/// @param fn the element function, called as fn(e1, ..., ek) or, when it takes one more
/// `size_t` parameter, fn(e1, ..., ek, index); `index` is the running index: the `index` given
/// here plus the element's position within each level
/// @param index the running index of the top level (usually 0)
/// @param args the k arguments (1 to 4), constant::Value pointers
/// @returns the result of `fn` for scalar arguments; else the composite of the element
/// results (null when any element is null or any argument is null), or the first failure
template <typename F, typename... ARGS>
ConstEval::Result ApplyElementwise(ProgramBuilder& builder,
                                   const type::Type* ty,
                                   F&& fn,
                                   size_t index,
                                   ARGS... args) {
    static_assert(sizeof...(ARGS) >= 1, "at least one argument");
    std::array<const constant::Value*, sizeof...(ARGS)> list{args...};
    return elementwise_detail::Walk<false>(builder, ty, fn, index, list);
}

/// Binary application: applies `fn` to (c0, c1) when both are scalars; otherwise walks the larger
/// operand element by element, pairing each element with the matching element of the other
/// operand, or with the other operand itself when that is a scalar (vector + scalar,
/// scalar * matrix ...).
/// @param builder the builder that makes the composites
/// @param ty the result type, of the shape of the larger operand
/// @param fn the element function, called as fn(left element, right element)
/// @param c0 the left operand
/// @param c1 the right operand
/// @returns the result of `fn` for two scalars; else the composite of the element results, or
/// the first failure
template <typename F>
ConstEval::Result ApplyBinary(ProgramBuilder& builder,
                              const type::Type* ty,
                              F&& fn,
                              const constant::Value* c0,
                              const constant::Value* c1) {
    std::array<const constant::Value*, 2> list{c0, c1};
    return elementwise_detail::Walk<true>(builder, ty, fn, 0, list);
}

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_CONST_EVAL_ELEMENTWISE_H_
