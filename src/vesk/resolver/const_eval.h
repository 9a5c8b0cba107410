// Copyright 2026 The vesk Authors
//
// ConstEval: compile-time evaluation of constant expressions.
//
// The resolver owns one ConstEval and calls it by name (literals, array and structure
// construction, value conversion, index, member and swizzle access, bitcast) or through the
// ConstEvalFunction that the intrinsic table stores with each overload of a builtin, operator,
// value constructor or conversion.
//
// Every operation returns a ConstEval::Result, read in three ways:
//   * success with a value: the evaluated constant;
//   * success with null: no constant value, nothing reported (not an error);
//   * failure: a diagnostic (an error, or an internal compiler error) has been reported.
// Under runtime semantics (`use_runtime_semantics`) every evaluation error is reported as a
// warning instead, and evaluation goes on with a replacement value defined by the operation.
//
// The implementation is split by area:
//   const_eval.cc           core, value conversion, literals, construction and access
//   const_eval_ops.cc       element-wise walkers, checked arithmetic kernel, operators, bitcast
//   const_eval_geometry.cc  vector geometry, matrix, clamping/interpolation/selection builtins
//   const_eval_math.cc      trigonometric, exponential, decomposition and rounding builtins
//   const_eval_bits.cc      integer bit, packing and sign/extremum/reduction builtins
//
// Note for implementers: several builtin entries are named like C functions (sqrt, floor,
// abs, ...). Inside ConstEval member functions always call the C library with `std::`, or the
// member is found first.

#ifndef SRC_VESK_RESOLVER_CONST_EVAL_H_
#define SRC_VESK_RESOLVER_CONST_EVAL_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "vesk/number.h"
#include "vesk/source.h"
#include "vesk/utils/result.h"
#include "vesk/utils/vector.h"

// Forward declarations
namespace vesk {
class ProgramBuilder;
}  // namespace vesk
namespace vesk::ast {
class LiteralExpression;
}  // namespace vesk::ast
namespace vesk::constant {
class Value;
}  // namespace vesk::constant
namespace vesk::sem {
class StructMember;
class ValueExpression;
}  // namespace vesk::sem
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::resolver {

/// ConstEval evaluates constant expressions into constant::Values made in the builder.
class ConstEval {
  public:
    /// The result of an evaluation: a value, null (no constant value), or failure (reported).
    using Result = utils::Result<const constant::Value*>;

    /// The argument list of an evaluation function.
    using Arguments = utils::VectorRef<const constant::Value*>;

    /// Constructor
    /// @param b the program builder: its type manager, constant allocator and diagnostics
    /// @param use_runtime_semantics when true, errors are reported as warnings and evaluation
    /// goes on with replacement values
    explicit ConstEval(ProgramBuilder* b, bool use_runtime_semantics = false);

    /// @returns the program builder
    ProgramBuilder& Builder() const { return *builder_; }

    /// @returns true when errors are warnings and evaluation goes on with replacement values
    bool UseRuntimeSemantics() const { return use_runtime_semantics_; }

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Core: diagnostics and value creation (const_eval.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Reports an evaluation error at `source` (system Resolver): a warning under runtime
    /// semantics, else an error.
    /// @param message the message
    /// @param source the source of the expression
    void AddError(std::string_view message, const Source& source) const;

    /// Adds a note at `source` (system Resolver), whatever the semantics.
    /// @param message the message
    /// @param source the source of the expression
    void AddNote(std::string_view message, const Source& source) const;

    /// Makes a scalar of the number kind NumberT (AInt, AFloat, i32, u32, f32, f16 or bool).
    /// A non-finite floating-point value is reported as "value <v> cannot be represented as
    /// '<type>'" at `source`: the result is a failure, or under runtime semantics the zero of
    /// the type. An f16 value must already be quantized. A type that is not a scalar is an
    /// internal error and a failure.
    /// @param source the source of the expression
    /// @param t the scalar type of the kind NumberT
    /// @param v the value
    /// @returns the scalar, or failure
    template <typename NumberT>
    Result MakeScalar(const Source& source, const type::Type* t, NumberT v);

    /// Returns the scalar of type `t` holding `v`: the one made earlier by this evaluator for the
    /// same type and the same bits when it is still in the small table of recent scalars, else a
    /// new one. Values are compared by their bits, so -0.0 and 0.0 stay apart. `t` must be the
    /// scalar type of the kind NumberT and a floating-point `v` finite.
    /// @param t the scalar type of the kind NumberT
    /// @param v the value
    /// @returns the scalar
    template <typename NumberT>
    const constant::Value* SharedScalar(const type::Type* t, NumberT v);

    /// Returns the composite of type `ty` made of `elements`, as CreateComposite() makes it: the
    /// one made earlier by this evaluator for the same type and the very same element values when
    /// it is still in the small table of recent composites, else a new one. Only lists of two to
    /// four elements are looked up.
    /// @param ty the composite type
    /// @param elements the elements
    /// @returns the composite, or null when an element is null
    const constant::Value* SharedComposite(const type::Type* ty, Arguments elements);

    /// @param type the type
    /// @returns the zero value of `type`, or null for a type without a zero value (null,
    /// runtime- or override-sized arrays, structures holding one, non-constructible types)
    const constant::Value* MakeZero(const type::Type* type);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Value conversion (const_eval.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Converts a constant value to a type of the same shape, element by element.
    /// @param target_ty the target type
    /// @param value the value, never null
    /// @param source the source where every conversion error is reported
    /// @returns `value` itself when it already has the target type, the converted value, or
    /// failure
    Result ConvertValue(const type::Type* target_ty,
                        const constant::Value* value,
                        const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Literals, construction and access, called by the resolver by name (const_eval.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// @param ty the type of the literal chosen by the resolver
    /// @param literal the literal expression
    /// @returns the scalar value of the literal, or failure
    Result EvalLiteral(const type::Type* ty, const ast::LiteralExpression* literal);

    /// Array and structure construction.
    /// @param ty the constructed type
    /// @param args the argument values (possibly null)
    /// @returns the zero value without arguments, the argument itself when it is one of type
    /// `ty`, else the composite of the arguments (null when any argument is null)
    Result CompositeConstruct(const type::Type* ty, Arguments args);

    /// Index access, also for an object without constant value: a constant index is checked
    /// against the element count of the object's type.
    /// @param el_ty the element type (a reference when the object is a reference)
    /// @param obj_expr the indexed object
    /// @param idx_expr the index
    /// @returns the element, null when the index or the object is not constant, or failure
    Result IndexAccess(const type::Type* el_ty,
                       const sem::ValueExpression* obj_expr,
                       const sem::ValueExpression* idx_expr);

    /// @param obj_expr the structure value
    /// @param member the accessed member
    /// @returns the member's value, or null when the object is not constant
    Result StructMember(const sem::ValueExpression* obj_expr, const sem::StructMember* member);

    /// @param ty the result type
    /// @param vec_expr the vector value
    /// @param indices the component indices
    /// @returns the swizzled value, or null when the vector is not constant
    Result Swizzle(const type::Type* ty,
                   const sem::ValueExpression* vec_expr,
                   utils::VectorRef<uint32_t> indices);

    /// Bitcast of a constant (const_eval_ops.cc).
    /// @param ty the target type
    /// @param value the operand value, already materialized to a concrete type
    /// @param source the source of the bitcast expression
    /// @returns the reinterpreted value, or failure
    Result Bitcast(const type::Type* ty, const constant::Value* value, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Evaluation functions of value constructors and conversions (const_eval.cc)
    // Shape: (result type, argument values, source of the call) -> Result
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// The zero value of the result type: `T()`.
    Result ZeroValue(const type::Type* ty, Arguments args, const Source& source);
    /// The one argument, of the result type: `T(e)`.
    Result Identity(const type::Type* ty, Arguments args, const Source& source);
    /// The one argument converted to the result type: `T(e)` with another element kind.
    Result Conversion(const type::Type* ty, Arguments args, const Source& source);
    /// A vector of the one scalar argument: `vecN<T>(s)`.
    Result VectorSplat(const type::Type* ty, Arguments args, const Source& source);
    /// A vector of scalar arguments: `vecN<T>(a, b, ...)`.
    Result VectorFromElements(const type::Type* ty, Arguments args, const Source& source);
    /// A vector of scalar and vector arguments, flattened: `vec4<T>(vec2<T>(...), c, d)`.
    Result VectorFromFlattened(const type::Type* ty, Arguments args, const Source& source);
    /// A matrix of scalars in column-major order: `matCxR<T>(a, b, ...)`.
    Result MatrixFromScalars(const type::Type* ty, Arguments args, const Source& source);
    /// A matrix of column vectors: `matCxR<T>(c0, c1, ...)`.
    Result MatrixFromColumns(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Checked scalar arithmetic (const_eval_ops.cc)
    // NumberT is AInt, AFloat, i32, u32, f32 or f16 (Det* and Sqrt: AFloat, f32, f16). Failing
    // results are reported at `source` and fail, or give a replacement value under runtime
    // semantics. i32 and u32 addition, subtraction and multiplication wrap.
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// @returns a + b
    template <typename NumberT>
    utils::Result<NumberT> Add(const Source& source, NumberT a, NumberT b);
    /// @returns a - b
    template <typename NumberT>
    utils::Result<NumberT> Sub(const Source& source, NumberT a, NumberT b);
    /// @returns a * b
    template <typename NumberT>
    utils::Result<NumberT> Mul(const Source& source, NumberT a, NumberT b);
    /// @returns a / b
    template <typename NumberT>
    utils::Result<NumberT> Div(const Source& source, NumberT a, NumberT b);
    /// @returns a % b (the remainder of truncated division)
    template <typename NumberT>
    utils::Result<NumberT> Mod(const Source& source, NumberT a, NumberT b);
    /// @returns a1*b1 + a2*b2
    template <typename NumberT>
    utils::Result<NumberT> Dot2(const Source& source,
                                NumberT a1,
                                NumberT a2,
                                NumberT b1,
                                NumberT b2);
    /// @returns a1*b1 + a2*b2 + a3*b3
    template <typename NumberT>
    utils::Result<NumberT> Dot3(const Source& source,
                                NumberT a1,
                                NumberT a2,
                                NumberT a3,
                                NumberT b1,
                                NumberT b2,
                                NumberT b3);
    /// @returns a1*b1 + a2*b2 + a3*b3 + a4*b4
    template <typename NumberT>
    utils::Result<NumberT> Dot4(const Source& source,
                                NumberT a1,
                                NumberT a2,
                                NumberT a3,
                                NumberT a4,
                                NumberT b1,
                                NumberT b2,
                                NumberT b3,
                                NumberT b4);
    /// @returns the determinant of the 2x2 matrix with the columns (a, b) and (c, d)
    template <typename NumberT>
    utils::Result<NumberT> Det2(const Source& source, NumberT a, NumberT b, NumberT c, NumberT d);
    /// @returns the determinant of the 3x3 matrix with the columns (a, b, c), (d, e, f), (g, h, i)
    template <typename NumberT>
    utils::Result<NumberT> Det3(const Source& source,
                                NumberT a,
                                NumberT b,
                                NumberT c,
                                NumberT d,
                                NumberT e,
                                NumberT f,
                                NumberT g,
                                NumberT h,
                                NumberT i);
    /// @returns the determinant of the 4x4 matrix with the columns (a..d), (e..h), (i..l), (m..p)
    template <typename NumberT>
    utils::Result<NumberT> Det4(const Source& source,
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
                                NumberT p);
    /// @returns the square root of x (x < 0 is an error)
    template <typename NumberT>
    utils::Result<NumberT> Sqrt(const Source& source, NumberT x);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Element-wise arithmetic on two values (const_eval_ops.cc)
    // Shape: (source, result type, left value, right value) -> Result
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// Element-wise checked addition.
    Result AddValues(const Source& source,
                     const type::Type* ty,
                     const constant::Value* a,
                     const constant::Value* b);
    /// Element-wise checked subtraction.
    Result SubValues(const Source& source,
                     const type::Type* ty,
                     const constant::Value* a,
                     const constant::Value* b);
    /// Element-wise checked multiplication.
    Result MulValues(const Source& source,
                     const type::Type* ty,
                     const constant::Value* a,
                     const constant::Value* b);
    /// Element-wise checked division.
    Result DivValues(const Source& source,
                     const type::Type* ty,
                     const constant::Value* a,
                     const constant::Value* b);
    /// Element-wise checked remainder.
    Result ModValues(const Source& source,
                     const type::Type* ty,
                     const constant::Value* a,
                     const constant::Value* b);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Operators (const_eval_ops.cc)
    // Shape: (result type, argument values, source of the expression) -> Result
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `+`
    Result EvalAddOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `-` (binary)
    Result EvalSubtractOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `*`, element-wise and scalar forms
    Result EvalMultiplyOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `*`, matrix times vector
    Result EvalMatrixTimesVector(const type::Type* ty, Arguments args, const Source& source);
    /// `*`, vector times matrix
    Result EvalVectorTimesMatrix(const type::Type* ty, Arguments args, const Source& source);
    /// `*`, matrix times matrix
    Result EvalMatrixTimesMatrix(const type::Type* ty, Arguments args, const Source& source);
    /// `/`
    Result EvalDivideOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `%`
    Result EvalRemainderOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `~`
    Result EvalComplementOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `-` (unary)
    Result EvalNegationOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `!`
    Result EvalNotOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `==`
    Result EvalEqualOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `!=`
    Result EvalNotEqualOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `<`
    Result EvalLessThanOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `>`
    Result EvalGreaterThanOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `<=`
    Result EvalLessThanEqualOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `>=`
    Result EvalGreaterThanEqualOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `&&`
    Result EvalLogicalAndOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `||`
    Result EvalLogicalOrOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `&`
    Result EvalAndOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `|`
    Result EvalOrOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `^`
    Result EvalXorOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `<<`
    Result EvalShiftLeftOperator(const type::Type* ty, Arguments args, const Source& source);
    /// `>>`
    Result EvalShiftRightOperator(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Vector geometry builtins (const_eval_geometry.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// The dot product of two vector values of one vector type, as a scalar of its element type.
    Result Dot(const Source& source, const constant::Value* a, const constant::Value* b);
    /// The length of a scalar or vector value, as a scalar of type `ty`.
    Result Length(const Source& source, const type::Type* ty, const constant::Value* c);

    /// `dot`
    Result dot(const type::Type* ty, Arguments args, const Source& source);
    /// `length`
    Result length(const type::Type* ty, Arguments args, const Source& source);
    /// `distance`
    Result distance(const type::Type* ty, Arguments args, const Source& source);
    /// `normalize`
    Result normalize(const type::Type* ty, Arguments args, const Source& source);
    /// `cross`
    Result cross(const type::Type* ty, Arguments args, const Source& source);
    /// `faceForward`
    Result faceForward(const type::Type* ty, Arguments args, const Source& source);
    /// `reflect`
    Result reflect(const type::Type* ty, Arguments args, const Source& source);
    /// `refract`
    Result refract(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Matrix builtins (const_eval_geometry.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `determinant`
    Result determinant(const type::Type* ty, Arguments args, const Source& source);
    /// `transpose`
    Result transpose(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Trigonometric, hyperbolic, degrees and radians builtins (const_eval_math.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `acos`
    Result acos(const type::Type* ty, Arguments args, const Source& source);
    /// `acosh`
    Result acosh(const type::Type* ty, Arguments args, const Source& source);
    /// `asin`
    Result asin(const type::Type* ty, Arguments args, const Source& source);
    /// `asinh`
    Result asinh(const type::Type* ty, Arguments args, const Source& source);
    /// `atan`
    Result atan(const type::Type* ty, Arguments args, const Source& source);
    /// `atanh`
    Result atanh(const type::Type* ty, Arguments args, const Source& source);
    /// `atan2`
    Result atan2(const type::Type* ty, Arguments args, const Source& source);
    /// `cos`
    Result cos(const type::Type* ty, Arguments args, const Source& source);
    /// `cosh`
    Result cosh(const type::Type* ty, Arguments args, const Source& source);
    /// `degrees`
    Result degrees(const type::Type* ty, Arguments args, const Source& source);
    /// `radians`
    Result radians(const type::Type* ty, Arguments args, const Source& source);
    /// `sin`
    Result sin(const type::Type* ty, Arguments args, const Source& source);
    /// `sinh`
    Result sinh(const type::Type* ty, Arguments args, const Source& source);
    /// `tan`
    Result tan(const type::Type* ty, Arguments args, const Source& source);
    /// `tanh`
    Result tanh(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Exponential, logarithmic, power and root builtins (const_eval_math.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `exp`
    Result exp(const type::Type* ty, Arguments args, const Source& source);
    /// `exp2`
    Result exp2(const type::Type* ty, Arguments args, const Source& source);
    /// `log`
    Result log(const type::Type* ty, Arguments args, const Source& source);
    /// `log2`
    Result log2(const type::Type* ty, Arguments args, const Source& source);
    /// `pow`
    Result pow(const type::Type* ty, Arguments args, const Source& source);
    /// `sqrt`
    Result sqrt(const type::Type* ty, Arguments args, const Source& source);
    /// `inverseSqrt`
    Result inverseSqrt(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Floating-point decomposition builtins (const_eval_math.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `ldexp`
    Result ldexp(const type::Type* ty, Arguments args, const Source& source);
    /// `frexp`
    Result frexp(const type::Type* ty, Arguments args, const Source& source);
    /// `modf`
    Result modf(const type::Type* ty, Arguments args, const Source& source);
    /// `quantizeToF16`
    Result quantizeToF16(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Rounding builtins (const_eval_math.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `ceil`
    Result ceil(const type::Type* ty, Arguments args, const Source& source);
    /// `floor`
    Result floor(const type::Type* ty, Arguments args, const Source& source);
    /// `fract`
    Result fract(const type::Type* ty, Arguments args, const Source& source);
    /// `round`
    Result round(const type::Type* ty, Arguments args, const Source& source);
    /// `trunc`
    Result trunc(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Integer bit builtins (const_eval_bits.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `countLeadingZeros`
    Result countLeadingZeros(const type::Type* ty, Arguments args, const Source& source);
    /// `countOneBits`
    Result countOneBits(const type::Type* ty, Arguments args, const Source& source);
    /// `countTrailingZeros`
    Result countTrailingZeros(const type::Type* ty, Arguments args, const Source& source);
    /// `firstLeadingBit`
    Result firstLeadingBit(const type::Type* ty, Arguments args, const Source& source);
    /// `firstTrailingBit`
    Result firstTrailingBit(const type::Type* ty, Arguments args, const Source& source);
    /// `reverseBits`
    Result reverseBits(const type::Type* ty, Arguments args, const Source& source);
    /// `extractBits`
    Result extractBits(const type::Type* ty, Arguments args, const Source& source);
    /// `insertBits`
    Result insertBits(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Packing and unpacking builtins (const_eval_bits.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `pack2x16float`
    Result pack2x16float(const type::Type* ty, Arguments args, const Source& source);
    /// `pack2x16snorm`
    Result pack2x16snorm(const type::Type* ty, Arguments args, const Source& source);
    /// `pack2x16unorm`
    Result pack2x16unorm(const type::Type* ty, Arguments args, const Source& source);
    /// `pack4x8snorm`
    Result pack4x8snorm(const type::Type* ty, Arguments args, const Source& source);
    /// `pack4x8unorm`
    Result pack4x8unorm(const type::Type* ty, Arguments args, const Source& source);
    /// `unpack2x16float`
    Result unpack2x16float(const type::Type* ty, Arguments args, const Source& source);
    /// `unpack2x16snorm`
    Result unpack2x16snorm(const type::Type* ty, Arguments args, const Source& source);
    /// `unpack2x16unorm`
    Result unpack2x16unorm(const type::Type* ty, Arguments args, const Source& source);
    /// `unpack4x8snorm`
    Result unpack4x8snorm(const type::Type* ty, Arguments args, const Source& source);
    /// `unpack4x8unorm`
    Result unpack4x8unorm(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Sign, magnitude, extremum and reduction builtins (const_eval_bits.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `abs`
    Result abs(const type::Type* ty, Arguments args, const Source& source);
    /// `sign`
    Result sign(const type::Type* ty, Arguments args, const Source& source);
    /// `saturate`
    Result saturate(const type::Type* ty, Arguments args, const Source& source);
    /// `min`
    Result min(const type::Type* ty, Arguments args, const Source& source);
    /// `max`
    Result max(const type::Type* ty, Arguments args, const Source& source);
    /// `all`
    Result all(const type::Type* ty, Arguments args, const Source& source);
    /// `any`
    Result any(const type::Type* ty, Arguments args, const Source& source);

    ////////////////////////////////////////////////////////////////////////////////////////////
    // Clamping, interpolation and selection builtins (const_eval_geometry.cc)
    ////////////////////////////////////////////////////////////////////////////////////////////

    /// `clamp`
    Result clamp(const type::Type* ty, Arguments args, const Source& source);
    /// `fma`
    Result fma(const type::Type* ty, Arguments args, const Source& source);
    /// `mix`
    Result mix(const type::Type* ty, Arguments args, const Source& source);
    /// `smoothstep`
    Result smoothstep(const type::Type* ty, Arguments args, const Source& source);
    /// `step`
    Result step(const type::Type* ty, Arguments args, const Source& source);
    /// `select` with a bool condition
    Result selectScalarCondition(const type::Type* ty, Arguments args, const Source& source);
    /// `select` with a vector of bool condition
    Result selectVectorCondition(const type::Type* ty, Arguments args, const Source& source);

  private:
    /// Converts `value` to `target_ty` element by element, without the same-type shortcut of
    /// ConvertValue at the top level.
    Result ConvertElements(const constant::Value* value,
                           const type::Type* target_ty,
                           const Source& source);

    ProgramBuilder* const builder_;
    const bool use_runtime_semantics_;

    /// A scalar made by SharedScalar(), found again by its type and bits.
    struct RecentScalar {
        const type::Type* type = nullptr;
        uint64_t bits = 0;
        const constant::Value* value = nullptr;
    };
    /// The number of slots of the recent scalars, a power of two
    static constexpr uint32_t kRecentScalarsLog2 = 7;
    /// The recent scalars, one per slot: a new scalar takes the place of the one it hashes with.
    /// Literals and their conversions repeat few values (0, 1, 2.0 ...) in a module, and
    /// sharing them keeps one value of each in the program instead of one per use.
    std::array<RecentScalar, 1u << kRecentScalarsLog2> recent_scalars_{};

    /// A composite made by SharedComposite(), found again by its type and its elements
    struct RecentComposite {
        const type::Type* type = nullptr;
        /// The elements, null after the last
        std::array<const constant::Value*, 4> elements{};
        const constant::Value* value = nullptr;
    };
    /// The number of slots of the recent composites, a power of two
    static constexpr uint32_t kRecentCompositesLog2 = 5;
    /// The recent composites, one per slot. Their elements are mostly shared scalars, so that a
    /// constructor written many times with the same literals finds the one composite made.
    std::array<RecentComposite, 1u << kRecentCompositesLog2> recent_composites_{};
};

/// A pointer to an evaluation function of ConstEval, as the intrinsic tables store them.
using ConstEvalFunction = ConstEval::Result (ConstEval::*)(const type::Type* result_ty,
                                                           ConstEval::Arguments args,
                                                           const Source& source);

/// @returns "value <v> cannot be represented as '<type_name>'", the value printed as its kind
/// prints (NumberT: AInt, AFloat, i32, u32, f32 or f16)
template <typename NumberT>
std::string UnrepresentableValueMessage(NumberT value, std::string_view type_name);

/// @returns "'<a> <op> <b>' cannot be represented as '<kind name>'" where the kind name is that
/// of NumberT: "abstract-int", "abstract-float", "i32", "u32", "f32" or "f16"
template <typename NumberT>
std::string UnrepresentableOperationMessage(NumberT a, std::string_view op, NumberT b);

}  // namespace vesk::resolver

#endif  // SRC_VESK_RESOLVER_CONST_EVAL_H_
