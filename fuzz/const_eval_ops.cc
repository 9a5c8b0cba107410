// libFuzzer target: the constant evaluator's operators. The input chooses an operator, an element
// kind, operand shapes and the operands' bits, always within what the operators' overloads
// admit; each operator entry is called with and without runtime semantics. Checked: no sanitizer
// report and no internal error; without runtime semantics a failure adds exactly one error and
// a success adds no diagnostic; with runtime semantics the evaluation never fails and adds no
// error; every value has the result type asked for.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vesk/constant/scalar.h"
#include "vesk/number.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/const_eval.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/vector.h"

namespace vesk {
namespace {

using resolver::ConstEval;

/// Reads the input from the front; past the end every read gives zeros.
class Reader {
  public:
    // The buffer is borrowed, not copied, so it must stay alive while this object is in use.
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Assembles the value little-endian: the bytes 0x34, 0x12 give 0x1234. `bytes` must be at most
    // 8, because a ninth byte would be shifted by 64, which is undefined for a 64-bit value.
    uint64_t Bits(size_t bytes) {
        uint64_t v = 0;
        for (size_t i = 0; i < bytes; i++) {
            v |= uint64_t{Byte()} << (8 * i);
        }
        return v;
    }
    // `pos_` stops at `size_`, so a short or empty input still decodes to a complete case, with
    // zeros for everything missing.
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    /// @returns a value below `n`
    uint32_t Pick(uint32_t n) { return Byte() % n; }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Decode takes kinds from the tables below and never casts a number to this enum, so the order
// here carries no meaning.
enum class Kind : uint8_t { kAInt, kAFloat, kI32, kU32, kF32, kF16, kBool };

/// A shape: a scalar (0 columns, 0 rows), a vector (0 columns, N rows) or a matrix.
struct Shape {
    uint32_t columns = 0;
    uint32_t rows = 0;
};

/// The evaluation of one operator in one builder.
class Harness {
  public:
    // `eval_` keeps working on this object's own builder, so the diagnostics that Check counts are
    // those of this one evaluation.
    explicit Harness(bool runtime) : eval_(&b_, runtime), runtime_(runtime) {}

    const type::Type* Scalar(Kind k) {
        switch (k) {
            case Kind::kAInt:
                return b_.Types().Get<type::AbstractInt>();
            case Kind::kAFloat:
                return b_.Types().Get<type::AbstractFloat>();
            case Kind::kI32:
                return b_.Types().Get<type::I32>();
            case Kind::kU32:
                return b_.Types().Get<type::U32>();
            case Kind::kF32:
                return b_.Types().Get<type::F32>();
            case Kind::kF16:
                return b_.Types().Get<type::F16>();
            case Kind::kBool:
                break;
        }
        return b_.Types().Get<type::Bool>();
    }

    // Builds the type from the inside out: element, then column vector, then matrix. Shape{3, 2}
    // becomes a matrix of three columns, each a vector of two elements.
    const type::Type* TypeOf(Kind k, Shape s) {
        const type::Type* el = Scalar(k);
        if (s.rows == 0) {
            return el;
        }
        const type::Vector* vec = b_.Types().Get<type::Vector>(el, s.rows);
        if (s.columns == 0) {
            return vec;
        }
        return b_.Types().Get<type::Matrix>(vec, s.columns);
    }

    /// Makes a finite scalar of kind `k` from 64 bits.
    const constant::Value* MakeScalar(Kind k, uint64_t bits) {
        const type::Type* ty = Scalar(k);
        auto& alloc = b_.ConstantNodes();
        switch (k) {
            case Kind::kAInt:
                // Any 64-bit pattern is a valid abstract integer, so nothing is filtered here; all
                // ones is -1.
                return alloc.Create<constant::Scalar<AInt>>(ty, AInt(static_cast<int64_t>(bits)));
            case Kind::kAFloat: {
                // The bits are reinterpreted, not converted: a pattern of 1 is the smallest
                // subnormal, not 1.0. Infinities and NaNs are replaced by 0 so that the operands
                // stay finite.
                double d = 0;
                std::memcpy(&d, &bits, sizeof(d));
                return alloc.Create<constant::Scalar<AFloat>>(ty, AFloat(std::isfinite(d) ? d : 0));
            }
            case Kind::kI32:
                // Only the low 32 bits count, so different 64-bit patterns may give the same
                // operand.
                return alloc.Create<constant::Scalar<i32>>(
                    ty, i32(static_cast<int32_t>(static_cast<uint32_t>(bits))));
            case Kind::kU32:
                return alloc.Create<constant::Scalar<u32>>(ty, u32(static_cast<uint32_t>(bits)));
            case Kind::kF32: {
                // Takes the low 32 bits as a float pattern; 0x7F800000, for example, is infinity
                // and becomes 0.
                const uint32_t b32 = static_cast<uint32_t>(bits);
                float f = 0;
                std::memcpy(&f, &b32, sizeof(f));
                return alloc.Create<constant::Scalar<f32>>(ty, f32(std::isfinite(f) ? f : 0.0f));
            }
            case Kind::kF16: {
                // Only the low 16 bits are used; 0x7C00 is infinity in this format and becomes 0.
                const f16 h = f16::FromBits(static_cast<uint16_t>(bits));
                return alloc.Create<constant::Scalar<f16>>(ty, std::isfinite(h.value) ? h : f16(0));
            }
            case Kind::kBool:
                break;
        }
        // Booleans use the lowest bit alone, so a pattern of 2 is false and 3 is true.
        return alloc.Create<constant::Scalar<bool>>(ty, (bits & 1) != 0);
    }

    /// Makes a value of kind `k` and shape `s`, its elements' bits read from `bits` in order.
    const constant::Value* MakeValue(Kind k, Shape s, const uint64_t* bits) {
        // A scalar takes just the first element of `bits`; the other shapes need Count(s)
        // elements.
        if (s.rows == 0) {
            return MakeScalar(k, bits[0]);
        }
        utils::Vector<const constant::Value*, 4> columns;
        // A vector is built as a single column, so both shapes share this loop. Elements are laid
        // out column by column: with 3 columns of 2 rows, column 2, row 1 comes from bits[5].
        for (uint32_t c = 0; c < (s.columns ? s.columns : 1); c++) {
            utils::Vector<const constant::Value*, 4> els;
            for (uint32_t r = 0; r < s.rows; r++) {
                els.Push(MakeScalar(k, bits[c * s.rows + r]));
            }
            columns.Push(CreateComposite(b_, TypeOf(k, Shape{0, s.rows}), els));
        }
        // A vector is already finished as the only column; a matrix still needs its columns
        // wrapped in a composite of the matrix type.
        return s.columns ? CreateComposite(b_, TypeOf(k, s), columns) : columns[0];
    }

    /// Checks the result of an evaluation that started with `errors` errors and `count`
    /// diagnostics.
    void Check(const ConstEval::Result& r, const type::Type* ty, size_t errors, size_t count) {
        const diag::List& diags = b_.Diagnostics();
        // Warnings are allowed here, so only the error count is compared, not the total number of
        // diagnostics.
        if (runtime_) {
            if (!r || diags.ErrorCount() != errors) {
                abort();  // runtime semantics never fails and reports warnings only
            }
        } else if (r) {
            if (diags.Count() != count) {
                abort();  // a success reports nothing
            }
        } else if (diags.Count() != count + 1 || diags.ErrorCount() != errors + 1) {
            abort();  // a failure reports exactly one error
        }
        // Types are compared by pointer, so the value must carry the very type object that was
        // passed to the operator. A success without a value has no type to compare and is
        // accepted.
        if (r && r.Get() != nullptr && r.Get()->Type() != ty) {
            abort();
        }
    }

    // Must stay declared before `eval_`: members are constructed in declaration order and
    // destroyed in reverse, so the builder exists for as long as the evaluator that points to it.
    ProgramBuilder b_;
    ConstEval eval_;
    const bool runtime_;
};

/// The operators, with the shapes and kinds their overloads admit.
enum class Op : uint8_t {
    // The numeric order decides which operator an input byte selects, so inserting or moving an
    // entry changes what existing inputs test. kCount has to stay last, as it bounds the pick in
    // Decode.
    kAdd,
    kSub,
    kMul,
    kDiv,
    kMod,
    kMatTimesVec,
    kVecTimesMat,
    kMatTimesMat,
    kComplement,
    kNegation,
    kNot,
    kEqual,
    kNotEqual,
    kLess,
    kGreater,
    kLessEqual,
    kGreaterEqual,
    kLogicalAnd,
    kLogicalOr,
    kAnd,
    kOr,
    kXor,
    kShiftLeft,
    kShiftRight,
    kBitcast,
    kCount,
};

constexpr Kind kNumeric[] = {Kind::kAInt, Kind::kAFloat, Kind::kI32,
                             Kind::kU32,  Kind::kF32,    Kind::kF16};
constexpr Kind kFloat[] = {Kind::kAFloat, Kind::kF32, Kind::kF16};
constexpr Kind kInteger[] = {Kind::kAInt, Kind::kI32, Kind::kU32};
// Leaves out kU32, since WGSL has no negation for unsigned integers.
constexpr Kind kSigned[] = {Kind::kAInt, Kind::kAFloat, Kind::kI32, Kind::kF32, Kind::kF16};
constexpr Kind kConcrete[] = {Kind::kI32, Kind::kU32, Kind::kF32, Kind::kF16};

template <size_t N>
Kind PickKind(Reader& in, const Kind (&kinds)[N]) {
    // N is deduced from the table, so the index is below its length and a table can grow without
    // changes here. Each pick uses up one input byte.
    return kinds[in.Pick(N)];
}

/// One decoded operation: the operator, the operand kinds and shapes, the result type's kind and
/// shape, and the bits of every operand element.
struct Case {
    Op op = Op::kAdd;
    Kind kind = Kind::kAInt;  // the left operand's kind
    Kind rhs_kind = Kind::kAInt;
    Kind result_kind = Kind::kAInt;
    Shape lhs, rhs, result;
    bool unary = false;
    // Sixteen elements hold the largest operand, a 4x4 matrix, since Decode limits each dimension
    // to 4.
    uint64_t lhs_bits[16] = {};
    uint64_t rhs_bits[16] = {};
};

// Zero dimensions count as one, so a scalar gives 1, a vector of three gives 3 and Shape{4, 2}
// gives 8. This has to agree with the number of elements MakeValue reads.
uint32_t Count(Shape s) {
    return (s.columns ? s.columns : 1) * (s.rows ? s.rows : 1);
}

Case Decode(Reader& in) {
    Case c;
    // The remainder keeps every byte usable: with 25 operators, byte 30 selects number 5,
    // kMatTimesVec.
    c.op = static_cast<Op>(in.Pick(static_cast<uint32_t>(Op::kCount)));
    // These three dimensions, each from 2 to 4, are read for every operator, even where unused.
    // The first five bytes therefore have the same role in all inputs, and changing one operand
    // byte does not shift the rest.
    const uint32_t n = 2 + in.Pick(3);  // vector width
    const uint32_t m = 2 + in.Pick(3);  // a second dimension
    const uint32_t k = 2 + in.Pick(3);  // a third dimension
    const Shape scalar{};
    const Shape vec{0, n};
    // The same-shape forms: scalar and scalar, or vector and vector.
    const Shape same = in.Pick(2) ? vec : scalar;
    switch (c.op) {
        case Op::kAdd:
        case Op::kSub:
        case Op::kMul:
        case Op::kDiv:
        case Op::kMod: {
            c.kind = PickKind(in, kNumeric);
            // Forms 0 to 3 are scalar and vector shapes; 4 to 6 ask for a matrix where the
            // operator and kind allow one.
            const uint32_t form = in.Pick(7);
            const bool matrix_ok = c.op == Op::kAdd || c.op == Op::kSub || c.op == Op::kMul;
            const bool float_kind =
                c.kind == Kind::kAFloat || c.kind == Kind::kF32 || c.kind == Kind::kF16;
            const Shape mat{m, n};
            // For kMul, form 5 is scalar times matrix, and forms 4 and 6 are matrix times scalar.
            // For kAdd and kSub, all three forms give two matrices of equal shape. The product of
            // two matrices has its own operator, kMatTimesMat.
            if (form >= 4 && matrix_ok && float_kind) {
                if (form == 4 && c.op != Op::kMul) {
                    c.lhs = c.rhs = mat;  // matrix +/- matrix
                } else if (form == 5 && c.op == Op::kMul) {
                    c.lhs = scalar;
                    c.rhs = mat;
                } else if (c.op == Op::kMul) {
                    c.lhs = mat;
                    c.rhs = scalar;
                } else {
                    c.lhs = c.rhs = mat;
                }
            } else {
                // A matrix form that is not allowed falls back to a simpler one: form 6 with kI32
                // becomes 6 % 4 = 2, vector and scalar.
                switch (form % 4) {
                    case 0:
                        c.lhs = c.rhs = scalar;
                        break;
                    case 1:
                        c.lhs = c.rhs = vec;
                        break;
                    case 2:
                        c.lhs = vec;
                        c.rhs = scalar;
                        break;
                    default:
                        c.lhs = scalar;
                        c.rhs = vec;
                        break;
                }
            }
            c.rhs_kind = c.result_kind = c.kind;
            // The result takes the shape of the operand that is not a scalar. For scalar and
            // vector, `lhs.rows` is 0, so the right shape is used; for two scalars either would
            // do.
            c.result = c.lhs.rows ? c.lhs : c.rhs;
            break;
        }
        case Op::kMatTimesVec:  // matCxR * vecC -> vecR
            c.kind = PickKind(in, kFloat);
            // The vector's length must equal the matrix's column count. With m = 3 and n = 2, a
            // matrix of 3 columns and 2 rows times a vector of 3 gives a vector of 2.
            c.lhs = Shape{m, n};
            c.rhs = Shape{0, m};
            c.result = Shape{0, n};
            c.rhs_kind = c.result_kind = c.kind;
            break;
        case Op::kVecTimesMat:  // vecR * matCxR -> vecC
            c.kind = PickKind(in, kFloat);
            // Here the vector's length must match the row count instead, and the result has one
            // element per column.
            c.lhs = Shape{0, n};
            c.rhs = Shape{m, n};
            c.result = Shape{0, m};
            c.rhs_kind = c.result_kind = c.kind;
            break;
        case Op::kMatTimesMat:  // matKxR * matCxK -> matCxR
            c.kind = PickKind(in, kFloat);
            // The left matrix's columns and the right one's rows share `k`. With k = 4, n = 2 and
            // m = 3, 4 columns by 2 rows times 3 columns by 4 rows gives 3 columns by 2 rows.
            c.lhs = Shape{k, n};
            c.rhs = Shape{m, k};
            c.result = Shape{m, n};
            c.rhs_kind = c.result_kind = c.kind;
            break;
        case Op::kComplement:
        case Op::kNegation:
        case Op::kNot:
            // Marks that no right operand exists, so no input bytes are read for it and Run passes
            // a single argument.
            c.unary = true;
            c.kind = c.op == Op::kComplement ? PickKind(in, kInteger)
                     : c.op == Op::kNegation ? PickKind(in, kSigned)
                                             : Kind::kBool;
            c.lhs = c.result = same;
            c.result_kind = c.kind;
            break;
        case Op::kEqual:
        case Op::kNotEqual:
        case Op::kLess:
        case Op::kGreater:
        case Op::kLessEqual:
        case Op::kGreaterEqual:
            c.kind = PickKind(in, kNumeric);
            // Booleans can be compared for equality but not ordered. The extra byte is read only
            // for the two equality operators, because the && stops before the pick for the others.
            if ((c.op == Op::kEqual || c.op == Op::kNotEqual) && in.Pick(7) == 0) {
                c.kind = Kind::kBool;
            }
            c.lhs = c.rhs = c.result = same;
            c.rhs_kind = c.kind;
            // Comparing vectors works element by element, so the result is a boolean vector of the
            // operands' width, not one boolean.
            c.result_kind = Kind::kBool;
            break;
        case Op::kLogicalAnd:
        case Op::kLogicalOr:
            // The shapes keep their scalar default, since && and || do not take vectors in WGSL.
            c.kind = c.rhs_kind = c.result_kind = Kind::kBool;
            break;
        case Op::kAnd:
        case Op::kOr:
        case Op::kXor:
            c.kind = PickKind(in, kInteger);
            // kXor is left out because WGSL defines ^ for integers only, while & and | also take
            // booleans.
            if (c.op != Op::kXor && in.Pick(4) == 0) {
                c.kind = Kind::kBool;
            }
            c.lhs = c.rhs = c.result = same;
            c.rhs_kind = c.result_kind = c.kind;
            break;
        case Op::kShiftLeft:
        case Op::kShiftRight:
            c.kind = c.result_kind = PickKind(in, kInteger);
            // The shift amount is u32 whatever the left kind is. Its bits are not limited to the
            // left operand's width: a small value of -1 becomes 4294967295, which exercises the
            // range checks.
            c.rhs_kind = Kind::kU32;
            c.lhs = c.rhs = c.result = same;
            break;
        case Op::kBitcast:
        case Op::kCount:
            // The pick never yields kCount; its label completes the switch, and this assignment
            // maps it to an operator that Run can handle.
            c.op = Op::kBitcast;
            c.unary = true;
            c.kind = PickKind(in, kConcrete);
            c.result_kind = PickKind(in, kConcrete);
            c.lhs = c.result = same;
            break;
    }
    // Operand bits: small numbers are likelier to hit edge cases, so one byte chooses between
    // a full 64-bit pattern and a small signed value.
    auto read = [&](uint64_t* out, uint32_t count) {
        for (uint32_t i = 0; i < count; i++) {
            // Bit 0 of the mode selects a full pattern; otherwise bit 1 asks for one flipped bit
            // on top of the small value. An exhausted input gives mode 0 and value 0, so the
            // remaining operands are zero.
            const uint8_t mode = in.Byte();
            if (mode & 1) {
                out[i] = in.Bits(8);
            } else {
                // Going through int8_t extends the sign, so byte 0xFE becomes -2 in all 64 bits
                // and stays -2 when cut to 32.
                out[i] =
                    static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(in.Byte())));
                if (mode & 2) {
                    // Reaches values next to the limits: small value 0 with bit 63 flipped is the
                    // lowest 64-bit integer, and -1 with bit 63 flipped is the highest. For
                    // narrower kinds, a flip above their width is cut off.
                    out[i] ^= uint64_t{1} << (in.Byte() % 64);
                }
            }
        }
    };
    read(c.lhs_bits, Count(c.lhs));
    if (!c.unary) {
        read(c.rhs_bits, Count(c.rhs));
    }
    return c;
}

void Run(const Case& c, bool runtime) {
    // Each run has its own builder, so diagnostics and values from one mode cannot affect the
    // checks of the other.
    Harness h(runtime);
    const constant::Value* lhs = h.MakeValue(c.kind, c.lhs, c.lhs_bits);
    const constant::Value* rhs = c.unary ? nullptr : h.MakeValue(c.rhs_kind, c.rhs, c.rhs_bits);
    const type::Type* ty = h.TypeOf(c.result_kind, c.result);
    // Taken after the operands are built and just before the evaluation, so Check sees only what
    // the operator itself reports.
    const size_t errors = h.b_.Diagnostics().ErrorCount();
    const size_t count = h.b_.Diagnostics().Count();
    ConstEval& e = h.eval_;
    ConstEval::Result r;
    if (c.op == Op::kBitcast) {
        // Called directly because it takes one value rather than a list of arguments, so it does
        // not fit the member pointer used below.
        r = e.Bitcast(ty, lhs, Source{});
    } else {
        resolver::ConstEvalFunction fn = nullptr;
        switch (c.op) {
            case Op::kAdd:
                fn = &ConstEval::EvalAddOperator;
                break;
            case Op::kSub:
                fn = &ConstEval::EvalSubtractOperator;
                break;
            case Op::kMul:
                fn = &ConstEval::EvalMultiplyOperator;
                break;
            case Op::kDiv:
                fn = &ConstEval::EvalDivideOperator;
                break;
            case Op::kMod:
                fn = &ConstEval::EvalRemainderOperator;
                break;
            case Op::kMatTimesVec:
                fn = &ConstEval::EvalMatrixTimesVector;
                break;
            case Op::kVecTimesMat:
                fn = &ConstEval::EvalVectorTimesMatrix;
                break;
            case Op::kMatTimesMat:
                fn = &ConstEval::EvalMatrixTimesMatrix;
                break;
            case Op::kComplement:
                fn = &ConstEval::EvalComplementOperator;
                break;
            case Op::kNegation:
                fn = &ConstEval::EvalNegationOperator;
                break;
            case Op::kNot:
                fn = &ConstEval::EvalNotOperator;
                break;
            case Op::kEqual:
                fn = &ConstEval::EvalEqualOperator;
                break;
            case Op::kNotEqual:
                fn = &ConstEval::EvalNotEqualOperator;
                break;
            case Op::kLess:
                fn = &ConstEval::EvalLessThanOperator;
                break;
            case Op::kGreater:
                fn = &ConstEval::EvalGreaterThanOperator;
                break;
            case Op::kLessEqual:
                fn = &ConstEval::EvalLessThanEqualOperator;
                break;
            case Op::kGreaterEqual:
                fn = &ConstEval::EvalGreaterThanEqualOperator;
                break;
            case Op::kLogicalAnd:
                fn = &ConstEval::EvalLogicalAndOperator;
                break;
            case Op::kLogicalOr:
                fn = &ConstEval::EvalLogicalOrOperator;
                break;
            case Op::kAnd:
                fn = &ConstEval::EvalAndOperator;
                break;
            case Op::kOr:
                fn = &ConstEval::EvalOrOperator;
                break;
            case Op::kXor:
                fn = &ConstEval::EvalXorOperator;
                break;
            case Op::kShiftLeft:
                fn = &ConstEval::EvalShiftLeftOperator;
                break;
            case Op::kShiftRight:
                fn = &ConstEval::EvalShiftRightOperator;
                break;
            // Bitcast was handled above and Decode never leaves kCount in a case, so arriving here
            // means that the two functions disagree.
            case Op::kBitcast:
            case Op::kCount:
                abort();
        }
        // The argument list must have the operator's exact operand count; `rhs` is null for a
        // unary one and must not be passed.
        if (c.unary) {
            r = (e.*fn)(ty, utils::Vector{lhs}, Source{});
        } else {
            r = (e.*fn)(ty, utils::Vector{lhs, rhs}, Source{});
        }
    }
    h.Check(r, ty, errors, count);
}

// Turns an internal error into a crash, which is what makes libFuzzer record the input as a
// finding.
void AbortOnInternalError(const diag::List&) {
    abort();
}

}  // namespace
}  // namespace vesk

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Installed before anything is built, so that an internal error while making the operands is
    // caught too.
    vesk::SetIceReporter(vesk::AbortOnInternalError);
    vesk::Reader in(data, size);
    // The input is decoded once, so both runs evaluate exactly the same operation and differ only
    // in their failure semantics.
    const vesk::Case c = vesk::Decode(in);
    vesk::Run(c, false);
    vesk::Run(c, true);
    return 0;
}
