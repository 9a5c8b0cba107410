// Copyright 2026 The vesk Authors
//
// Constant evaluation of the vector geometry builtins (dot, length, distance, normalize, cross,
// faceForward, reflect, refract), the matrix builtins (determinant, transpose) and the clamping,
// interpolation and selection builtins (clamp, fma, mix, smoothstep, step, select).
//
// Every formula is a fixed sequence of the checked operations of the arithmetic kernel (Add,
// Sub, Mul, Div, Sqrt, Dot2..4, Det2..4) and of the element-wise value operations, so an
// overflow is reported by the operation that meets it, with its operands in the order the
// formula passes them. Most builtins then add a "when calculating <name>" note and fail. Under
// runtime semantics the checked operations warn and go on with their replacement values, so
// nothing fails and no note is added.
//
// fma rounds twice (the product, then the sum, each in the element kind). The build passes
// -ffp-contract=off, so the compiler cannot fuse a multiplication and an addition anywhere here.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/resolver/const_eval_elementwise.h"
#include "vesk/type/matrix.h"
#include "vesk/type/type.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

namespace vesk::resolver {
namespace {

/// Checks that an evaluation function got `count` argument values, none of them null. The
/// intrinsic table and the resolver guarantee both; a broken caller gets an internal error
/// instead of a read past the list.
/// @returns true when the arguments are usable
bool CheckArgs(ConstEval& eval, ConstEval::Arguments args, size_t count, const char* name) {
    // The count is tested first, so the loop below cannot index past the list. The error names the
    // builtin, and the caller only has to return a failure.
    if (args.Length() != count) {
        VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
            << name << "() const-eval expects " << count << " arguments, got " << args.Length();
        return false;
    }
    for (size_t i = 0; i < count; i++) {
        if (args[i] == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
                << name << "() const-eval: argument " << i << " has no value";
            return false;
        }
    }
    return true;
}

/// Reads the first `n` elements of `value` into `out`. A missing element means that the value
/// does not have the shape the overload promised: an internal error.
/// @returns true when every element is present
template <size_t N>
bool ReadElements(ConstEval& eval,
                  const constant::Value* value,
                  uint32_t n,
                  std::array<const constant::Value*, N>& out) {
    // `n` must not exceed N, because `out` is written without a check of its own. Entries from n
    // on keep what the caller put there, null in the callers here. An element need not be a
    // scalar: transpose reads the columns of a matrix this way.
    for (uint32_t k = 0; k < n; k++) {
        out[k] = value->Index(k);
        if (out[k] == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, eval.Builder().Diagnostics())
                << "constant of type " << value->Type()->FriendlyName() << " has no element " << k;
            return false;
        }
    }
    return true;
}

/// Adds the note "when calculating <name>" at `source`.
void AddWhenCalculatingNote(ConstEval& eval, const char* name, const Source& source) {
    // Called once the failing operation has reported its error, so that the note follows the
    // message it explains.
    eval.AddNote(std::string("when calculating ") + name, source);
}

/// Returns `result`, after adding the note "when calculating <name>" when it is a failure.
ConstEval::Result NoteOnFailure(ConstEval& eval,
                                ConstEval::Result result,
                                const char* name,
                                const Source& source) {
    // Tests for failure and not for a null value: a successful result that holds nullptr means "no
    // constant value" and passes through without a note. The caller's formula is evaluated as an
    // argument, so its errors are added before this note.
    if (!result) {
        AddWhenCalculatingNote(eval, name, source);
    }
    return result;
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////////////////////
// Vector geometry builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::Dot(const Source& source,
                                 const constant::Value* a,
                                 const constant::Value* b) {
    // Shared by dot, faceForward, reflect and refract, and by length, distance and normalize
    // through Length. There are three outcomes which callers must keep apart: a failure, a success
    // holding nullptr when an operand has no constant value, and a success holding the scalar. No
    // note is added here, as the name of the builtin is known only to the caller.
    if (a == nullptr || b == nullptr) {
        return nullptr;  // no constant value
    }
    const type::Vector* vec_ty = a->Type()->As<type::Vector>();
    VESK_ASSERT(Resolver, vec_ty);
    if (vec_ty == nullptr) {
        return utils::Failure;  // there is no vector to read
    }
    const uint32_t n = vec_ty->Width();
    // The bound protects the two arrays of four below and lets the default branch of the switch
    // stand for a width of 4.
    if (n < 2 || n > 4) {
        VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics()) << "Expected vector";
        return utils::Failure;
    }
    std::array<const constant::Value*, 4> as{};
    std::array<const constant::Value*, 4> bs{};
    if (!ReadElements(*this, a, n, as) || !ReadElements(*this, b, n, bs)) {
        return utils::Failure;
    }
    // The kind of the first element selects T for both vectors, so they must have the same element
    // type. The integer kinds are listed because dot also accepts integer vectors; the other users
    // pass floating-point ones. `zero` serves only to name the type.
    return DispatchKind<AInt, AFloat, f32, i32, u32, f16>(
        *this, as[0]->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            auto l = [&](size_t k) { return as[k]->ValueAs<T>(); };
            auto r = [&](size_t k) { return bs[k]->ValueAs<T>(); };
            utils::Result<T> v;
            // The components of `a` are passed first, then those of `b`. For (1, 2, 3) and (4, 5,
            // 6) the result is 4 + 10 + 18 = 32.
            switch (n) {
                case 2:
                    v = Dot2(source, l(0), l(1), r(0), r(1));
                    break;
                case 3:
                    v = Dot3(source, l(0), l(1), l(2), r(0), r(1), r(2));
                    break;
                default:
                    v = Dot4(source, l(0), l(1), l(2), l(3), r(0), r(1), r(2), r(3));
                    break;
            }
            if (!v) {
                return utils::Failure;
            }
            // The type of the result comes from the elements of `a`, so dot() has no use for the
            // type it is given.
            return MakeScalar(source, vec_ty->type(), v.Get());
        });
}

ConstEval::Result ConstEval::Length(const Source& source,
                                    const type::Type* ty,
                                    const constant::Value* c) {
    // Also reached from distance with the difference of its arguments, which may have no value.
    if (c == nullptr) {
        return nullptr;
    }
    // Needed because Dot accepts only vectors, while length and distance are also defined for
    // scalars.
    if (!c->Type()->Is<type::Vector>()) {
        // The length of a scalar is its magnitude; no square root, cannot fail.
        return DispatchKind<AFloat, f32, f16>(*this, c->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            return MakeScalar(source, ty, T(std::abs(c->ValueAs<T>().value)));
        });
    }
    // The length is the root of the vector's dot product with itself: (1, 2, 2) gives 1 + 4 + 4 =
    // 9 and then 3. A square can overflow although the length would fit: for an f32 vector (1e20,
    // 0) it is 1e40, beyond the largest f32 of about 3.4e38.
    Result d = Dot(source, c, c);
    // Returns both a failure and a missing value as they are, so the caller can still tell them
    // apart. The value must not be read before this test.
    if (!d || d.Get() == nullptr) {
        return d;
    }
    const constant::Value* sum = d.Get();
    return DispatchKind<AFloat, f32, f16>(*this, sum->Type(), [&](auto zero) -> Result {
        using T = decltype(zero);
        utils::Result<T> s = Sqrt(source, sum->ValueAs<T>());
        if (!s) {
            return utils::Failure;
        }
        return MakeScalar(source, ty, s.Get());
    });
}

ConstEval::Result ConstEval::dot(const type::Type*, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 2, "dot")) {
        return utils::Failure;
    }
    return NoteOnFailure(*this, Dot(source, args[0], args[1]), "dot", source);
}

ConstEval::Result ConstEval::length(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 1, "length")) {
        return utils::Failure;
    }
    // The one place that adds the note for length, since Length itself stays silent for the sake
    // of distance and normalize.
    return NoteOnFailure(*this, Length(source, ty, args[0]), "length", source);
}

ConstEval::Result ConstEval::distance(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 2, "distance")) {
        return utils::Failure;
    }
    // The difference has the type of the operands, not `ty`, which is the scalar type of the
    // result. For (1, 1) and (4, 5) it is (-3, -4), and Length gives the root of 9 + 16, which is
    // 5. Scalar operands take the scalar path of Length.
    Result diff = SubValues(source, args[0]->Type(), args[0], args[1]);
    if (!diff) {
        AddWhenCalculatingNote(*this, "distance", source);
        return utils::Failure;
    }
    return NoteOnFailure(*this, Length(source, ty, diff.Get()), "distance", source);
}

ConstEval::Result ConstEval::normalize(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 1, "normalize")) {
        return utils::Failure;
    }
    // `ty` is the vector type of the result, while the length needs the type of its element.
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    Result len = Length(source, el_ty, args[0]);
    // The order of the three tests matters: a failure has no value to get, and a null value must
    // be ruled out before AllZero is called on it.
    if (!len) {
        AddWhenCalculatingNote(*this, "normalize", source);
        return utils::Failure;
    }
    if (len.Get() == nullptr) {
        return nullptr;
    }
    // The length is tested and not the components, because the length is the divisor below.
    if (len.Get()->AllZero()) {
        // Not a failure of an operation of the formula: no note.
        AddError("zero length vector can not be normalized", source);
        // Under runtime semantics evaluation must go on, so the builtin yields a zero vector in
        // place of the division by zero.
        if (UseRuntimeSemantics()) {
            return MakeZero(ty);
        }
        return utils::Failure;
    }
    // Divides each component by the one scalar length: (1, 2, 2) becomes (1/3, 2/3, 2/3). The
    // result is returned directly, so no normalize note is added here if the division fails.
    return DivValues(source, ty, args[0], len.Get());
}

ConstEval::Result ConstEval::cross(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 2, "cross")) {
        return utils::Failure;
    }
    std::array<const constant::Value*, 3> u{};
    std::array<const constant::Value*, 3> v{};
    // If the first vector cannot be read the second is not tried, so one internal error is
    // reported and not two.
    if (!ReadElements(*this, args[0], 3, u) || !ReadElements(*this, args[1], 3, v)) {
        return utils::Failure;
    }
    const type::Type* el_ty = type::Type::ElementOf(args[0]->Type());

    // p*s - r*q, with the products in that order.
    auto component = [&](const constant::Value* p, const constant::Value* q,
                         const constant::Value* r, const constant::Value* s) -> Result {
        // Each component of the product is one 2x2 determinant. The four scalars must share an
        // element kind, since p alone selects T.
        return DispatchKind<AFloat, f32, f16>(*this, p->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            utils::Result<T> det =
                Det2(source, p->ValueAs<T>(), q->ValueAs<T>(), r->ValueAs<T>(), s->ValueAs<T>());
            if (!det) {
                return utils::Failure;
            }
            return MakeScalar(source, el_ty, det.Get());
        });
    };

    // u[1] * v[2] - v[1] * u[2]. For u = (1, 2, 3) and v = (4, 5, 6) this is 12 - 15 = -3. The
    // components are evaluated in turn and the first failure ends the builtin, without a note.
    Result x = component(u[1], u[2], v[1], v[2]);
    if (!x) {
        return utils::Failure;
    }
    // Here `v` comes first, which gives the y component its sign without a negation: v[0] * u[2] -
    // u[0] * v[2], in the example 12 - 6 = 6. Exchanging the vectors would flip the sign.
    Result y = component(v[0], v[2], u[0], u[2]);
    if (!y) {
        return utils::Failure;
    }
    // u[0] * v[1] - v[0] * u[1], in the example 5 - 8 = -3.
    Result z = component(u[0], u[1], v[0], v[1]);
    if (!z) {
        return utils::Failure;
    }
    utils::Vector<const constant::Value*, 3> els{x.Get(), y.Get(), z.Get()};
    return CreateComposite(Builder(), ty, els);
}

ConstEval::Result ConstEval::faceForward(const type::Type* ty,
                                         Arguments args,
                                         const Source& source) {
    if (!CheckArgs(*this, args, 3, "faceForward")) {
        return utils::Failure;
    }
    // Only the sign of this product matters for the result, yet an overflow while computing it
    // fails the builtin.
    Result d = Dot(source, args[1], args[2]);
    if (!d) {
        AddWhenCalculatingNote(*this, "faceForward", source);
        return utils::Failure;
    }
    if (d.Get() == nullptr) {
        return nullptr;
    }
    const constant::Value* dv = d.Get();
    // The dispatch returns a plain bool here instead of a constant, as the sign is used at once
    // and does not become a value of the program.
    utils::Result<bool> negative =
        DispatchKind<AFloat, f32, f16>(*this, dv->Type(), [&](auto zero) -> utils::Result<bool> {
            using T = decltype(zero);
            return dv->ValueAs<T>().value < 0;  // -0.0 is not negative
        });
    if (!negative) {
        return utils::Failure;
    }
    // A negative product keeps the first argument, and zero or a positive one negates it. For (1,
    // 2, 3) with (1, 0, 0) twice, the product is 1 and the result is (-1, -2, -3).
    if (negative.Get()) {
        return args[0];  // the argument itself, not a copy
    }
    // The negation operator takes its operand as an argument list, hence the list of one.
    utils::Vector<const constant::Value*, 1> neg_args{args[0]};
    return EvalNegationOperator(ty, neg_args, source);
}

ConstEval::Result ConstEval::reflect(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 2, "reflect")) {
        return utils::Failure;
    }
    const constant::Value* e1 = args[0];
    const constant::Value* e2 = args[1];
    const type::Type* el_ty = type::Type::ElementOf(ty);

    // The formula sits in a lambda so that its early returns all pass through the one
    // NoteOnFailure at the end. The second vector is used as it is: its length is not checked or
    // normalized. For e1 = (1, -1, 0) and e2 = (0, 1, 0) the product is -1, doubled -2, times e2
    // (0, -2, 0), and the result is (1, 1, 0).
    auto body = [&]() -> Result {
        // e1 - 2 * dot(e2, e1) * e2
        Result d = Dot(source, e2, e1);
        if (!d || d.Get() == nullptr) {
            return d;
        }
        const constant::Value* dv = d.Get();
        Result twice = DispatchKind<AFloat, f32, f16>(*this, dv->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            // Doubled without a range check: an overflow is caught by MakeScalar. For f16 the
            // sum d + d equals 2 * d in float and is quantized by T's constructor.
            const T v = dv->ValueAs<T>();
            return MakeScalar(source, el_ty, T(v.value + v.value));
        });
        // MakeScalar can fail on the doubled value, so this has to be tested before the value is
        // used as a factor.
        if (!twice || twice.Get() == nullptr) {
            return twice;
        }
        // The scalar is the left operand and the vector the right one; an overflow message names
        // its operands in that order.
        Result p = MulValues(source, ty, twice.Get(), e2);
        if (!p || p.Get() == nullptr) {
            return p;
        }
        return SubValues(source, ty, e1, p.Get());
    };
    return NoteOnFailure(*this, body(), "reflect", source);
}

ConstEval::Result ConstEval::refract(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 3, "refract")) {
        return utils::Failure;
    }
    const constant::Value* e1 = args[0];
    const constant::Value* e2 = args[1];
    const constant::Value* eta = args[2];
    const type::Type* el_ty = type::Type::ElementOf(ty);

    // With e1 = (0.6, -0.8), e2 = (0, 1) and eta = 0.5: d = -0.8, k = 1 - 0.25 * 0.36 = 0.91 and
    // its root is about 0.954. The factor of e2 is -0.4 + 0.954 = 0.554, and the result is about
    // (0.3, -0.954). As in reflect, the lambda gathers the exits for one note.
    auto body = [&]() -> Result {
        // eta * e1 - (eta * d + sqrt(k)) * e2, with d = dot(e2, e1) and
        // k = 1 - eta * eta * (1 - d * d)
        Result d = Dot(source, e2, e1);
        if (!d || d.Get() == nullptr) {
            return d;
        }
        const constant::Value* dv = d.Get();

        // The type T exists only inside a dispatch, so k is wrapped in a constant to carry it out
        // to the test and the second dispatch below. eta selects the kind, and the dot product is
        // read in the same one.
        Result k = DispatchKind<AFloat, f32, f16>(*this, eta->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            const T one(1);
            const T e = eta->ValueAs<T>();
            const T dot = dv->ValueAs<T>();
            // The steps build k from the inside: t1 is eta squared, t2 is d squared, t3 is 1 - t2,
            // t4 is t1 * t3 and t5 is k. Each is tested before the next one reads it, so the first
            // overflow is the one reported.
            auto t1 = Mul(source, e, e);
            if (!t1) {
                return utils::Failure;
            }
            auto t2 = Mul(source, dot, dot);
            if (!t2) {
                return utils::Failure;
            }
            auto t3 = Sub(source, one, t2.Get());
            if (!t3) {
                return utils::Failure;
            }
            auto t4 = Mul(source, t1.Get(), t3.Get());
            if (!t4) {
                return utils::Failure;
            }
            auto t5 = Sub(source, one, t4.Get());
            if (!t5) {
                return utils::Failure;
            }
            return MakeScalar(source, el_ty, t5.Get());
        });
        if (!k || k.Get() == nullptr) {
            return k;
        }
        const constant::Value* kv = k.Get();
        // This must come before the square root, which has no real result for a negative k. With
        // eta = 1.5 and d = -0.6, k is 1 - 2.25 * 0.64 = -0.44 and the zero vector is returned as
        // a success. Reading k as AFloat lets one comparison serve the different kinds.
        if (kv->ValueAs<AFloat>().value < 0) {
            return MakeZero(ty);  // total internal reflection; 0 and -0.0 are not below zero
        }

        // eta * e1 is computed before the factor of e2, so if both would overflow, the error of
        // this product is the one reported.
        Result a = MulValues(source, ty, eta, e1);
        if (!a || a.Get() == nullptr) {
            return a;
        }

        // The factor of e2: eta * d + sqrt(k). The root is taken first, then the product, then
        // their sum. k is at least zero at this point.
        Result f = DispatchKind<AFloat, f32, f16>(*this, eta->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            auto s = Sqrt(source, kv->ValueAs<T>());
            if (!s) {
                return utils::Failure;
            }
            auto m = Mul(source, eta->ValueAs<T>(), dv->ValueAs<T>());
            if (!m) {
                return utils::Failure;
            }
            auto sum = Add(source, m.Get(), s.Get());
            if (!sum) {
                return utils::Failure;
            }
            return MakeScalar(source, el_ty, sum.Get());
        });
        if (!f || f.Get() == nullptr) {
            return f;
        }

        // Scales e2 by the factor, with the scalar on the left as in the product for e1.
        Result b = MulValues(source, ty, f.Get(), e2);
        if (!b || b.Get() == nullptr) {
            return b;
        }
        return SubValues(source, ty, a.Get(), b.Get());
    };
    return NoteOnFailure(*this, body(), "refract", source);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Matrix builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::determinant(const type::Type* ty,
                                         Arguments args,
                                         const Source& source) {
    // The count is checked outside the lambda, so a wrong argument list gives the internal error
    // without the note.
    if (!CheckArgs(*this, args, 1, "determinant")) {
        return utils::Failure;
    }
    const constant::Value* m = args[0];

    auto body = [&]() -> Result {
        const type::Matrix* mat_ty = m->Type()->As<type::Matrix>();
        if (mat_ty == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
                << "determinant of a non-matrix " << m->Type()->FriendlyName();
            return utils::Failure;
        }
        const uint32_t n = mat_ty->Rows();
        // The limit of 4 keeps n * n within the 16 entries of the arrays below.
        if (n < 2 || n > 4) {
            VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
                << "Unexpected number of matrix rows";
            return utils::Failure;
        }
        // The loops below use n for the columns as well as for the rows, so a matrix that is not
        // square must be turned away first.
        if (mat_ty->Columns() != n) {
            VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
                << "determinant of a non-square matrix " << mat_ty->FriendlyName();
            return utils::Failure;
        }

        // The elements column by column: m[0][0], m[0][1], .., m[n-1][n-1].
        std::array<const constant::Value*, 16> els{};
        // Element r of column c goes to index c * n + r: in a 3x3 matrix, row 2 of column 1 lands
        // at 5. The list is packed by n, not by 4, which is the order in which the calls below
        // take it.
        for (uint32_t c = 0; c < n; c++) {
            std::array<const constant::Value*, 4> column{};
            const constant::Value* col = m->Index(c);
            if (col == nullptr) {
                VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
                    << "matrix constant has no column " << c;
                return utils::Failure;
            }
            if (!ReadElements(*this, col, n, column)) {
                return utils::Failure;
            }
            for (uint32_t r = 0; r < n; r++) {
                els[c * n + r] = column[r];
            }
        }

        return DispatchKind<AFloat, f32, f16>(*this, els[0]->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            // Just the first n * n entries are filled and read; the rest keep their initial value.
            std::array<T, 16> v{};
            for (uint32_t i = 0; i < n * n; i++) {
                v[i] = els[i]->ValueAs<T>();
            }
            utils::Result<T> det;
            // The elements are passed by columns. For the columns (1, 2) and (3, 4), Det2 gives 1
            // * 4 - 3 * 2 = -2. Reading them as rows would give the same value, as a matrix and
            // its transpose have equal determinants.
            switch (n) {
                case 2:
                    det = Det2(source, v[0], v[1], v[2], v[3]);
                    break;
                case 3:
                    det = Det3(source, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
                    break;
                default:
                    det = Det4(source, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                               v[10], v[11], v[12], v[13], v[14], v[15]);
                    break;
            }
            if (!det) {
                return utils::Failure;
            }
            return MakeScalar(source, ty, det.Get());
        });
    };
    return NoteOnFailure(*this, body(), "determinant", source);
}

// No arithmetic takes place, so nothing can overflow and the source position is not used.
ConstEval::Result ConstEval::transpose(const type::Type* ty, Arguments args, const Source&) {
    if (!CheckArgs(*this, args, 1, "transpose")) {
        return utils::Failure;
    }
    const constant::Value* m = args[0];
    const type::Matrix* mat_ty = m->Type()->As<type::Matrix>();
    // `ty` is tested for null because the shape check below and its message both have to cope with
    // a missing result type.
    const type::Matrix* res_ty = ty ? ty->As<type::Matrix>() : nullptr;
    // The result must have the shape of the argument with columns and rows exchanged. The null
    // tests come first, so the sizes are read only from two matrices.
    if (mat_ty == nullptr || res_ty == nullptr || res_ty->Columns() != mat_ty->Rows() ||
        res_ty->Rows() != mat_ty->Columns()) {
        VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
            << "transpose of " << m->Type()->FriendlyName() << " to "
            << (ty ? ty->FriendlyName() : std::string("<null>"));
        return utils::Failure;
    }
    const uint32_t columns = mat_ty->Columns();
    const uint32_t rows = mat_ty->Rows();

    std::array<const constant::Value*, 4> in_columns{};
    // The elements of a matrix constant are its columns, so this reads whole vectors.
    if (!ReadElements(*this, m, columns, in_columns)) {
        return utils::Failure;
    }
    // The element values are shared with the argument: no value is read or copied.
    utils::Vector<const constant::Value*, 4> out_columns;
    // Output column j collects element j of each input column. The columns (1, 2, 3) and (4, 5, 6)
    // of a mat2x3 become (1, 4), (2, 5) and (3, 6) of a mat3x2.
    for (uint32_t j = 0; j < rows; j++) {
        utils::Vector<const constant::Value*, 4> column;
        for (uint32_t i = 0; i < columns; i++) {
            const constant::Value* el = in_columns[i]->Index(j);
            if (el == nullptr) {
                VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
                    << "matrix column " << i << " has no element " << j;
                return utils::Failure;
            }
            column.Push(el);
        }
        // The composite columns are built first, with the column type of the result, and then
        // serve as the elements of the result matrix.
        out_columns.Push(CreateComposite(Builder(), res_ty->ColumnType(), column));
    }
    return CreateComposite(Builder(), ty, out_columns);
}

////////////////////////////////////////////////////////////////////////////////////////////////
// Clamping, interpolation and selection builtins
////////////////////////////////////////////////////////////////////////////////////////////////

ConstEval::Result ConstEval::clamp(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 3, "clamp")) {
        return utils::Failure;
    }
    // Works on one component of the three arguments. They must share an element type, since e
    // alone selects the kind in which the bounds are read.
    auto element = [&](const constant::Value* e, const constant::Value* low,
                       const constant::Value* high) -> Result {
        return DispatchKind<AInt, AFloat, f32, i32, u32, f16>(
            *this, e->Type(), [&](auto zero) -> Result {
                using T = decltype(zero);
                const T lo = low->ValueAs<T>();
                const T hi = high->ValueAs<T>();
                // On equal values the earlier operand wins (e, then m): clamp(-0.0, 0.0, 1.0)
                // keeps -0.0. low > high gives high.
                const T m = lo > e->ValueAs<T>() ? lo : e->ValueAs<T>();
                // The upper bound is applied last, which is why it wins when the bounds are
                // crossed: e = 2, low = 3, high = 1 gives m = 3 and then 1. For 5 between 0 and 1,
                // m is 5 and the result is 1.
                const T r = hi < m ? hi : m;
                return MakeScalar(source, e->Type(), r);
            });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1], args[2]);
}

ConstEval::Result ConstEval::fma(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 3, "fma")) {
        return utils::Failure;
    }
    // Unlike in mix, the note is added inside the element function, next to the step that failed.
    // For 1.5, 2.0 and 0.25 the product is 3 and the sum 3.25.
    auto element = [&](const constant::Value* e1, const constant::Value* e2,
                       const constant::Value* e3) -> Result {
        return DispatchKind<AFloat, f32, f16>(*this, e1->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            // Two roundings: the product is rounded to the kind before the sum.
            auto p = Mul(source, e1->ValueAs<T>(), e2->ValueAs<T>());
            if (!p) {
                AddWhenCalculatingNote(*this, "fma", source);
                return utils::Failure;
            }
            // The sum can overflow although the product fitted, so it has its own test.
            auto s = Add(source, p.Get(), e3->ValueAs<T>());
            if (!s) {
                AddWhenCalculatingNote(*this, "fma", source);
                return utils::Failure;
            }
            return MakeScalar(source, e1->Type(), s.Get());
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1], args[2]);
}

ConstEval::Result ConstEval::mix(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 3, "mix")) {
        return utils::Failure;
    }
    const constant::Value* factors = args[2];
    // The factor may be one scalar for a vector of operands, or a vector with a factor for each
    // component.
    const bool vector_factor = factors->Type()->Is<type::Vector>();
    auto element = [&](const constant::Value* e1, const constant::Value* e2, size_t i) -> Result {
        // The factor is looked up by the component index instead of being passed to
        // ApplyElementwise, because its shape can differ from that of the two operands.
        const constant::Value* factor = vector_factor ? factors->Index(i) : factors;
        if (factor == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
                << "mix() factor has no element " << i;
            return utils::Failure;
        }
        return DispatchKind<AFloat, f32, f16>(*this, e1->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            // e1 * (1 - factor) + e2 * factor, each step checked at once.
            const T f = factor->ValueAs<T>();
            // With 1, 3 and the factor 0.25 the steps are 0.75, 1 * 0.75 = 0.75, 3 * 0.25 = 0.75
            // and the sum 1.5. For finite operands, a factor of 1 makes the first product zero and
            // so gives e2 itself, which the shorter form e1 + (e2 - e1) * factor would not ensure
            // after rounding.
            auto a = Sub(source, T(1), f);
            if (!a) {
                return utils::Failure;
            }
            auto b = Mul(source, e1->ValueAs<T>(), a.Get());
            if (!b) {
                return utils::Failure;
            }
            auto c = Mul(source, e2->ValueAs<T>(), f);
            if (!c) {
                return utils::Failure;
            }
            auto r = Add(source, b.Get(), c.Get());
            if (!r) {
                return utils::Failure;
            }
            return MakeScalar(source, e1->Type(), r.Get());
        });
    };
    // The element function adds no note, so a failing component is explained here, after
    // ApplyElementwise has returned.
    return NoteOnFailure(*this, ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]),
                         "mix", source);
}

ConstEval::Result ConstEval::smoothstep(const type::Type* ty,
                                        Arguments args,
                                        const Source& source) {
    if (!CheckArgs(*this, args, 3, "smoothstep")) {
        return utils::Failure;
    }
    auto element = [&](const constant::Value* low, const constant::Value* high,
                       const constant::Value* x) -> Result {
        return DispatchKind<AFloat, f32, f16>(*this, low->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            // The steps below leave through this one exit, which adds the note after the error of
            // the failing operation.
            auto fail = [&]() -> Result {
                AddWhenCalculatingNote(*this, "smoothstep", source);
                return utils::Failure;
            };
            const T lo = low->ValueAs<T>();
            // Both differences are formed before either is tested: both may report.
            auto d = Sub(source, x->ValueAs<T>(), lo);
            // The width of the interval. It is not tested for zero here: when low equals high, the
            // zero goes to Div as the divisor.
            auto w = Sub(source, high->ValueAs<T>(), lo);
            if (!d || !w) {
                return fail();
            }
            auto q = Div(source, d.Get(), w.Get());
            if (!q) {
                return fail();
            }
            // The ratio clamped to [0, 1]; -0.0 stays -0.0.
            const T t = q.Get() < T(0) ? T(0) : (q.Get() > T(1) ? T(1) : q.Get());
            // t * t * (3 - 2 * t), evaluated as t2 * v. For the limits 0 and 1 and x = 0.25: t2 =
            // 0.0625, u = 0.5, v = 2.5 and the result is 0.15625. As with the differences above,
            // both products are formed before the test.
            auto t2 = Mul(source, t, t);
            auto u = Mul(source, T(2), t);
            if (!t2 || !u) {
                return fail();
            }
            auto v = Sub(source, T(3), u.Get());
            if (!v) {
                return fail();
            }
            // With t between 0 and 1, v lies between 1 and 3 and the result between 0 and 1.
            auto r = Mul(source, t2.Get(), v.Get());
            if (!r) {
                return fail();
            }
            return MakeScalar(source, low->Type(), r.Get());
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1], args[2]);
}

ConstEval::Result ConstEval::step(const type::Type* ty, Arguments args, const Source& source) {
    if (!CheckArgs(*this, args, 2, "step")) {
        return utils::Failure;
    }
    auto element = [&](const constant::Value* edge, const constant::Value* x) -> Result {
        return DispatchKind<AFloat, f32, f16>(*this, edge->Type(), [&](auto zero) -> Result {
            using T = decltype(zero);
            // The edge is the first argument. A value equal to the edge gives 1, since only a
            // smaller one gives 0: step(1.0, 0.5) is 0 and step(1.0, 1.0) is 1.
            const T r = x->ValueAs<T>() < edge->ValueAs<T>() ? T(0) : T(1);
            return MakeScalar(source, edge->Type(), r);
        });
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]);
}

namespace {

/// The element work of both select forms: a new scalar of type `el_ty` holding the value of
/// `chosen`, read in the kind of `f`'s element.
ConstEval::Result SelectElement(ConstEval& eval,
                                const Source& source,
                                const type::Type* el_ty,
                                const constant::Value* f,
                                const constant::Value* chosen) {
    // `f` selects the kind even when the other operand was chosen, so both operands must have the
    // same element type. bool is in the list because select, unlike the arithmetic builtins here,
    // also takes bool operands.
    return DispatchKind<AInt, AFloat, f32, i32, u32, f16, bool>(
        eval, f->Type(), [&](auto zero) -> ConstEval::Result {
            using T = decltype(zero);
            return eval.MakeScalar(source, el_ty, chosen->ValueAs<T>());
        });
}

}  // namespace

ConstEval::Result ConstEval::selectScalarCondition(const type::Type* ty,
                                                   Arguments args,
                                                   const Source& source) {
    if (!CheckArgs(*this, args, 3, "select")) {
        return utils::Failure;
    }
    // One condition holds for all components, so it is read once, before the element function is
    // made.
    const bool cond = args[2]->ValueAs<bool>();
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    auto element = [&](const constant::Value* f, const constant::Value* t) -> Result {
        // The arguments come in the order false value, true value, condition: select(1.0, 2.0,
        // true) gives 2.0.
        return SelectElement(*this, source, el_ty, f, cond ? t : f);
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]);
}

ConstEval::Result ConstEval::selectVectorCondition(const type::Type* ty,
                                                   Arguments args,
                                                   const Source& source) {
    if (!CheckArgs(*this, args, 3, "select")) {
        return utils::Failure;
    }
    const constant::Value* conds = args[2];
    const type::Type* el_ty = type::Type::DeepestElementOf(ty);
    // The condition is a vector of bool and not of the operand type, so it is not passed along
    // with the operands but looked up by the component index.
    auto element = [&](const constant::Value* f, const constant::Value* t, size_t i) -> Result {
        const constant::Value* cond = conds->Index(i);
        if (cond == nullptr) {
            VESK_INTERNAL_ERROR(Resolver, Builder().Diagnostics())
                << "select() condition has no element " << i;
            return utils::Failure;
        }
        // Each component makes its own choice: (1, 2) and (3, 4) with the condition (true, false)
        // give (3, 2).
        return SelectElement(*this, source, el_ty, f, cond->ValueAs<bool>() ? t : f);
    };
    return ApplyElementwise(Builder(), ty, element, 0, args[0], args[1]);
}

}  // namespace vesk::resolver
