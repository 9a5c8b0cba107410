// Copyright 2026 The vesk Authors
//
// GLSL.std.450 extended instructions of the function emitter: calls of the WGSL builtins of the
// same meaning, inline expansions of the scalar forms that WGSL lacks, and the inline inverse of
// 2x2, 3x3 and 4x4 matrices.

#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/enum_converter.h"
#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

using Instruction = spvtools::opt::Instruction;

// GLSL.std.450 instruction numbers that are translated by hand.
constexpr uint32_t kDeterminant = 33;
// The table has no name for this number, so a result that is not scalar has to branch to
// ExpandMatrixInverse before the name lookup. A scalar result takes no such branch and ends in the
// "unhandled" failure.
constexpr uint32_t kMatrixInverse = 34;
// Tested ahead of the result type conversion, since the translated call takes its type from
// operand 2. Scalars and vectors go the same way.
constexpr uint32_t kLdexp = 53;
// From here to kRefract a number needs hand translation only when the result is a scalar; a vector
// result finds its builtin in the table. Normalize gives normalize(x_32) for a %v3float result but
// sign(x_15) for a %float one.
constexpr uint32_t kNormalize = 69;
constexpr uint32_t kFaceForward = 70;
constexpr uint32_t kReflect = 71;
constexpr uint32_t kRefract = 72;

/// The WGSL builtin of each GLSL.std.450 instruction, by instruction number minus 1; empty when
/// WGSL has none.
constexpr const char* kBuiltinNames[81] = {
    "round",             // 1 Round
    "round",             // 2 RoundEven
    "trunc",             // 3 Trunc
    "abs",               // 4 FAbs
    "abs",               // 5 SAbs
    "sign",              // 6 FSign
    "sign",              // 7 SSign
    "floor",             // 8 Floor
    "ceil",              // 9 Ceil
    "fract",             // 10 Fract
    "radians",           // 11 Radians
    "degrees",           // 12 Degrees
    "sin",               // 13 Sin
    "cos",               // 14 Cos
    "tan",               // 15 Tan
    "asin",              // 16 Asin
    "acos",              // 17 Acos
    "atan",              // 18 Atan
    "sinh",              // 19 Sinh
    "cosh",              // 20 Cosh
    "tanh",              // 21 Tanh
    "",                  // 22 Asinh
    "",                  // 23 Acosh
    "",                  // 24 Atanh
    "atan2",             // 25 Atan2
    "pow",               // 26 Pow
    "exp",               // 27 Exp
    "log",               // 28 Log
    "exp2",              // 29 Exp2
    "log2",              // 30 Log2
    "sqrt",              // 31 Sqrt
    "inverseSqrt",       // 32 InverseSqrt
    "determinant",       // 33 Determinant
    "",                  // 34 MatrixInverse
    "",                  // 35 Modf
    "",                  // 36 ModfStruct
    "min",               // 37 FMin
    "min",               // 38 UMin
    "min",               // 39 SMin
    "max",               // 40 FMax
    "max",               // 41 UMax
    "max",               // 42 SMax
    "clamp",             // 43 FClamp
    "clamp",             // 44 UClamp
    "clamp",             // 45 SClamp
    "mix",               // 46 FMix
    "",                  // 47 IMix
    "step",              // 48 Step
    "smoothstep",        // 49 SmoothStep
    "fma",               // 50 Fma
    "",                  // 51 Frexp
    "",                  // 52 FrexpStruct
    "ldexp",             // 53 Ldexp
    "pack4x8snorm",      // 54 PackSnorm4x8
    "pack4x8unorm",      // 55 PackUnorm4x8
    "pack2x16snorm",     // 56 PackSnorm2x16
    "pack2x16unorm",     // 57 PackUnorm2x16
    "pack2x16float",     // 58 PackHalf2x16
    "",                  // 59 PackDouble2x32
    "unpack2x16snorm",   // 60 UnpackSnorm2x16
    "unpack2x16unorm",   // 61 UnpackUnorm2x16
    "unpack2x16float",   // 62 UnpackHalf2x16
    "unpack4x8snorm",    // 63 UnpackSnorm4x8
    "unpack4x8unorm",    // 64 UnpackUnorm4x8
    "",                  // 65 UnpackDouble2x32
    "length",            // 66 Length
    "distance",          // 67 Distance
    "cross",             // 68 Cross
    "normalize",         // 69 Normalize
    "faceForward",       // 70 FaceForward
    "reflect",           // 71 Reflect
    "refract",           // 72 Refract
    "firstTrailingBit",  // 73 FindILsb
    "firstLeadingBit",   // 74 FindSMsb
    "firstLeadingBit",   // 75 FindUMsb
    "",                  // 76 InterpolateAtCentroid
    "",                  // 77 InterpolateAtSample
    "",                  // 78 InterpolateAtOffset
    "min",               // 79 NMin
    "max",               // 80 NMax
    "clamp",             // 81 NClamp
};

}  // namespace

// Gives an empty string both for a number outside 1 to 81 and for one whose table entry is empty,
// so a caller has a single test for "no builtin". The parameter is unsigned: 0 has to be refused
// before the subtraction below, which would wrap around.
std::string FunctionEmitter::GlslStd450BuiltinName(uint32_t ext_opcode) {
    if (ext_opcode < 1 || ext_opcode > std::size(kBuiltinNames)) {
        return "";
    }
    // Number 1 reads index 0 and number 81 reads index 80, the last entry. A row added or dropped
    // in the middle of the table would shift the names of the rows after it.
    return kBuiltinNames[ext_opcode - 1];
}

// Tries the special forms first and the name table last: Ldexp, then scalar results that need
// their own expression, then the matrix inverse, then a plain builtin call. An empty
// TypedExpression is the failure result, returned as soon as an operand or type cannot be made.
TypedExpression FunctionEmitter::TranslateGlslStd450(const Instruction& inst) {
    // In-operand 0 of OpExtInst is the id of the imported set and 1 is the instruction number, so
    // the arguments start at 2 throughout this function.
    const uint32_t ext_opcode = inst.GetSingleWordInOperand(1);
    auto& b = builder_;
    // The F suffix makes the literal a concrete f32, written 0.0f or 2.0f, and not an abstract
    // float.
    auto f32_literal = [&](double value) {
        return b.create<ast::FloatLiteralExpression>(Source{}, value,
                                                     ast::FloatLiteralExpression::Suffix::kF);
    };
    // Makes one node per call, so the grouping of an expression follows from how the calls nest
    // and not from operator precedence.
    auto binary = [&](ast::BinaryOp op, const ast::Expression* lhs, const ast::Expression* rhs) {
        return b.create<ast::BinaryExpression>(Source{}, op, lhs, rhs);
    };

    // A uint exponent becomes i32(x_11) and a v2uint one becomes vec2i(x_19), while an int
    // exponent is passed on as it is.
    if (ext_opcode == kLdexp) {
        auto x = OperandValue(inst, 2);
        if (!x) {
            return {};
        }
        // WGSL takes the exponent as i32: a u32 exponent is converted by value.
        auto exponent = AsSignedIfUnsigned(OperandValue(inst, 3));
        if (!exponent) {
            return {};
        }
        return {x.type, b.Call(Source{}, b.Ident("ldexp"), x.expr, exponent.expr)};
    }

    const Type* result_type = parser_.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        return {};
    }
    // The WGSL builtins normalize, faceForward, reflect and refract take vectors only, so the
    // split is made on the result type. A vector result skips this switch and is served by the
    // table.
    if (result_type->IsScalar()) {
        switch (ext_opcode) {
            case kDeterminant: {
                auto m = OperandValue(inst, 2);
                if (!m) {
                    return {};
                }
                // The assertion reports a broken invariant, and the test after it makes this
                // function give an empty result should the assertion return. The same pair guards
                // the operands of FaceForward, Reflect and Refract.
                VESK_ASSERT(Reader, m.type->Is<Matrix>());
                if (!m.type->Is<Matrix>()) {
                    return {};
                }
                return {type_store_.F32(), b.Call(Source{}, b.Ident("determinant"), m.expr)};
            }
            case kNormalize: {
                // A scalar normalizes to its sign: 1 for positive values, -1 for negative ones.
                auto x = OperandValue(inst, 2);
                if (!x) {
                    return {};
                }
                // For 0.0 this gives 0.0, where a division by the length would be 0 / 0.
                return {type_store_.F32(), b.Call(Source{}, b.Ident("sign"), x.expr)};
            }
            case kFaceForward: {
                auto normal = OperandValue(inst, 2);
                auto incident = OperandValue(inst, 3);
                auto nref = OperandValue(inst, 4);
                if (!normal || !incident || !nref) {
                    return {};
                }
                VESK_ASSERT(Reader, normal.type->Is<F32>());
                VESK_ASSERT(Reader, incident.type->Is<F32>());
                VESK_ASSERT(Reader, nref.type->Is<F32>());
                if (!normal.type->Is<F32>() || !incident.type->Is<F32>() || !nref.type->Is<F32>()) {
                    return {};
                }
                // select(-normal, normal, incident * nref < 0.0f)
                const auto* negated = b.create<ast::UnaryOpExpression>(
                    Source{}, ast::UnaryOp::kNegation, normal.expr);
                // In one dimension this product is the dot product of incident and nref. With
                // normal 3, incident 2 and nref 4 it is 8, so the result is -3; with incident -2
                // it is -8 and the result is 3.
                const auto* product = binary(ast::BinaryOp::kMultiply, incident.expr, nref.expr);
                const auto* is_negative =
                    binary(ast::BinaryOp::kLessThan, product, f32_literal(0.0));
                // WGSL's select takes the value for false first, so the negated normal leads. A
                // product of exactly 0 is not below 0 and yields the negated normal too.
                return {type_store_.F32(),
                        b.Call(Source{}, b.Ident("select"), negated, normal.expr, is_negative)};
            }
            case kReflect: {
                auto incident = OperandValue(inst, 2);
                auto normal = OperandValue(inst, 3);
                if (!incident || !normal) {
                    return {};
                }
                VESK_ASSERT(Reader, incident.type->Is<F32>());
                VESK_ASSERT(Reader, normal.type->Is<F32>());
                if (!incident.type->Is<F32>() || !normal.type->Is<F32>()) {
                    return {};
                }
                // incident - 2.0f * (normal * (normal * incident))
                const auto* inner = binary(ast::BinaryOp::kMultiply, normal.expr, incident.expr);
                // The inner product stands for dot(normal, incident). With incident 3 and normal
                // 0.5 the steps are inner 1.5, outer 0.75, twice 1.5 and a result of 1.5; with
                // normal 1 they are 3, 3, 6 and -3.
                const auto* outer = binary(ast::BinaryOp::kMultiply, normal.expr, inner);
                const auto* twice = binary(ast::BinaryOp::kMultiply, f32_literal(2.0), outer);
                return {type_store_.F32(), binary(ast::BinaryOp::kSubtract, incident.expr, twice)};
            }
            case kRefract: {
                auto incident = OperandValue(inst, 2);
                auto normal = OperandValue(inst, 3);
                auto eta = OperandValue(inst, 4);
                if (!incident || !normal || !eta) {
                    return {};
                }
                VESK_ASSERT(Reader, incident.type->Is<F32>());
                VESK_ASSERT(Reader, normal.type->Is<F32>());
                VESK_ASSERT(Reader, eta.type->Is<F32>());
                // Also stops when the parser has already recorded a failure, so that no refract
                // call is built after one.
                if (!parser_.success() || !incident.type->Is<F32>() || !normal.type->Is<F32>() ||
                    !eta.type->Is<F32>()) {
                    return {};
                }
                // WGSL's refract takes vectors: refract(vec2f(i, 0), vec2f(n, 0), eta).x
                const auto* incident_vec =
                    b.Call(Source{}, b.Ident("vec2f"), incident.expr, f32_literal(0.0));
                const auto* normal_vec =
                    b.Call(Source{}, b.Ident("vec2f"), normal.expr, f32_literal(0.0));
                // Padding both vectors with 0 keeps their dot product at i * n, so the x component
                // follows the scalar formula and y stays 0. With i = -1, n = 1 and eta = 0.5 the
                // call gives (-1, 0), and x is -1.
                const auto* call =
                    b.Call(Source{}, b.Ident("refract"), incident_vec, normal_vec, eta.expr);
                return {eta.type,
                        b.create<ast::MemberAccessorExpression>(Source{}, call, b.Ident("x"))};
            }
            // Other scalar results, such as Sin of a float, leave the switch for the name table.
            // So does MatrixInverse with a scalar result, because its expansion hangs on the else
            // of this branch.
            default:
                break;
        }
    } else if (ext_opcode == kMatrixInverse) {
        return ExpandMatrixInverse(inst);
    }

    const std::string name = GlslStd450BuiltinName(ext_opcode);
    // Covers numbers without a WGSL builtin, such as Asinh, and numbers outside the table.
    if (name.empty()) {
        Fail() << "unhandled GLSL.std.450 instruction "
               << SpirvEnumName(SpirvEnum::kGlslStd450, ext_opcode);
        return {};
    }
    utils::Vector<const ast::Expression*, 4> args;
    const Type* first_operand_type = nullptr;
    // Passes the arguments on in their SPIR-V order. FClamp has five in-operands, so i runs over
    // 2, 3 and 4 and the call gets three arguments.
    for (uint32_t i = 2; i < inst.NumInOperands(); i++) {
        auto operand = OperandValue(inst, i);
        if (!operand) {
            // A failure that is already recorded says more than this one, so the general message
            // is added only when there is none. Without it an empty operand could end the
            // translation with no message.
            if (parser_.success()) {
                Fail() << "unexpected failure to make an operand";
            }
            return {};
        }
        if (i == 2) {
            first_operand_type = operand.type;
        }
        args.Push(operand.expr);
    }
    // The call is labelled with the declared result type, and the cast helper settles a difference
    // in signedness. SAbs with a %uint result becomes bitcast<u32>(abs(bitcast<i32>(x_11))).
    return parser_.CastToDeclaredResultType(
        {result_type, b.Call(Source{}, b.Ident(name), std::move(args))}, inst, first_operand_type);
}

// Builds the adjugate of the matrix times 1 / determinant. The inverse determinant is appended as
// a let statement, and the returned expression names it, so the caller has to place that
// expression after the statements appended here.
TypedExpression FunctionEmitter::ExpandMatrixInverse(const Instruction& inst) {
    auto m = OperandValue(inst, 2);
    if (!m) {
        return {};
    }
    // The operand's type may be a reference to a matrix, so it is unwrapped before the cast.
    const Matrix* mat_ty = m.type->UnwrapReference()->As<Matrix>();
    VESK_ASSERT(Reader, mat_ty);
    if (mat_ty == nullptr) {
        return {};
    }
    // The code below uses the column count for both dimensions, which holds only for a square
    // matrix.
    VESK_ASSERT(Reader, mat_ty->columns == mat_ty->rows);
    if (mat_ty->columns != mat_ty->rows) {
        return {};
    }
    // The matrix is used up to 17 times.
    m = ShareableValue(m, namer_.Name(inst.result_id()) + "_m");
    // From here on m is the shareable form. A product as the operand of %51 turns into let x_51_m
    // = (x_35 * x_15), and the determinant and the elements then refer to that name.
    if (!m) {
        return {};
    }
    auto& b = builder_;
    using BinaryOp = ast::BinaryOp;
    auto binary = [&](BinaryOp op, const ast::Expression* lhs, const ast::Expression* rhs) {
        return b.create<ast::BinaryExpression>(Source{}, op, lhs, rhs);
    };
    auto negate = [&](const ast::Expression* e) {
        return b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kNegation, e);
    };

    // let s = 1.0f / determinant(m);
    const Symbol s = b.Symbols().Get(MakeFreshName("s"));
    // For the columns (2, 0) and (0, 4) the determinant is 8 and s is 0.125, so the diagonal of
    // the inverse becomes 0.125 * 4 = 0.5 and 0.125 * 2 = 0.25.
    const auto* inverse_determinant =
        binary(BinaryOp::kDivide,
               b.create<ast::FloatLiteralExpression>(Source{}, 1.0,
                                                     ast::FloatLiteralExpression::Suffix::kF),
               b.Call(Source{}, b.Ident("determinant"), m.expr));
    // A constant matrix whose determinant is zero has no inverse that WGSL can spell: its
    // inverse determinant is then worked out at run time.
    AppendStatement(b.create<ast::VariableDeclStatement>(
        Source{}, b.create<ast::Let>(
                      Source{}, b.Ident(s), ast::Type{},
                      KeepFailingConstantsAtRunTime(inverse_determinant, RunTimeOperandName(inst)),
                      utils::Empty)));

    // Makes a new identifier node per use, unlike the element nodes below, which are shared.
    auto s_ref = [&] { return b.Expr(s); };
    auto u32_literal = [&](uint32_t value) {
        return b.create<ast::IntLiteralExpression>(Source{}, int64_t{value},
                                                   ast::IntLiteralExpression::Suffix::kU);
    };
    // The elements m[i][j], column i and row j, each made once and shared by its uses.
    const ast::Expression* elements[4][4] = {};
    const uint32_t size = mat_ty->columns;
    // The bound of 4 keeps the indices inside the array for any column count. For sizes 2 and 3
    // the unused slots stay null, so the cases below may name only digits smaller than the size.
    for (uint32_t i = 0; i < size && i < 4; i++) {
        for (uint32_t j = 0; j < size && j < 4; j++) {
            elements[i][j] = b.create<ast::IndexAccessorExpression>(
                Source{}, b.create<ast::IndexAccessorExpression>(Source{}, m.expr, u32_literal(i)),
                u32_literal(j));
        }
    }
    // An element named by its two digits: 12 is column 1, row 2.
    auto e = [&](uint32_t ij) { return elements[ij / 10][ij % 10]; };
    auto mul = [&](const ast::Expression* lhs, const ast::Expression* rhs) {
        return binary(BinaryOp::kMultiply, lhs, rhs);
    };
    // The arguments arrive with different static types, such as a binary expression and a plain
    // expression; the cast gives them one common type.
    auto call = [&](const char* name, auto... args) -> const ast::Expression* {
        return b.Call(Source{}, b.Ident(name), static_cast<const ast::Expression*>(args)...);
    };

    switch (size) {
        // Swaps the diagonal and negates the rest, with s applied to each entry. Columns (2, 1)
        // and (5, 3) have determinant 1, and their inverse has the columns (3, -1) and (-5, 2).
        case 2: {
            // e(1) is m[0][1]: 1 / 10 is 0 and 1 % 10 is 1. The leading zero must stay unwritten,
            // as C++ reads 01 as octal.
            const auto* c0 = call("vec2f", mul(s_ref(), e(11)), mul(negate(s_ref()), e(1)));
            const auto* c1 = call("vec2f", mul(negate(s_ref()), e(10)), mul(s_ref(), e(0)));
            return {m.type, call("mat2x2f", c0, c1)};
        }
        case 3: {
            // (p * q) - (r * t)
            auto d = [&](uint32_t p, uint32_t q, uint32_t r, uint32_t t) -> const ast::Expression* {
                return binary(BinaryOp::kSubtract, mul(e(p), e(q)), mul(e(r), e(t)));
            };
            // The minus sign of a cofactor is folded into the order of the arguments: d(2, 21, 1,
            // 22) is m[0][2] * m[2][1] - m[0][1] * m[2][2], the negated minor. With 2, 3 and 4 on
            // the diagonal and 0 elsewhere, the first entry is 3 * 4 = 12, and 12 / 24 gives 0.5.
            const auto* c0 = call("vec3f", d(11, 22, 12, 21), d(2, 21, 1, 22), d(1, 12, 2, 11));
            const auto* c1 = call("vec3f", d(12, 20, 10, 22), d(0, 22, 2, 20), d(2, 10, 0, 12));
            const auto* c2 = call("vec3f", d(10, 21, 11, 20), d(1, 20, 0, 21), d(0, 11, 1, 10));
            return {m.type, mul(s_ref(), call("mat3x3f", c0, c1, c2))};
        }
        case 4: {
            // The 2x2 minors (p * q) - (r * t), each made once.
            std::map<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>, const ast::Expression*>
                minors;
            // The map yields a null pointer for a new key, which marks a minor not made yet; minor
            // is a reference, so the assignment stores it. The table below asks for 48 minors, but
            // only 18 are distinct.
            auto d = [&](uint32_t p, uint32_t q, uint32_t r, uint32_t t) {
                auto& minor = minors[{p, q, r, t}];
                if (minor == nullptr) {
                    minor = binary(BinaryOp::kSubtract, mul(e(p), e(q)), mul(e(r), e(t)));
                }
                return minor;
            };
            // One entry: a * d1 - c * d2 + e * d3 (P) or a * d1 + c * d2 - e * d3 (N), where
            // N entries start with a negated element.
            struct Entry {
                // True where the entry's column plus row is odd, the cofactors with a minus sign.
                bool n;
                // a, c and e name elements of one column of m, and d1, d2 and d3 are minors from
                // two other columns, their digits in the argument order of d.
                uint32_t a;
                uint32_t d1[4];
                uint32_t c;
                uint32_t d2[4];
                uint32_t e;
                uint32_t d3[4];
            };
            // kEntries[c][r] leaves out row c and column r of m; this swap of indices is the
            // transposition in the adjugate. With 2, 3, 4 and 5 on the diagonal and 0 elsewhere,
            // entry [0][0] is 3 * (4 * 5) = 60, and 60 / 120 gives 0.5.
            static constexpr Entry kEntries[4][4] = {
                {
                    {false, 11, {22, 33, 23, 32}, 12, {21, 33, 23, 31}, 13, {21, 32, 22, 31}},
                    {true, 1, {22, 33, 23, 32}, 2, {21, 33, 23, 31}, 3, {21, 32, 22, 31}},
                    {false, 1, {12, 33, 13, 32}, 2, {11, 33, 13, 31}, 3, {11, 32, 12, 31}},
                    {true, 1, {12, 23, 13, 22}, 2, {11, 23, 13, 21}, 3, {11, 22, 12, 21}},
                },
                {
                    {true, 10, {22, 33, 23, 32}, 12, {20, 33, 23, 30}, 13, {20, 32, 22, 30}},
                    {false, 0, {22, 33, 23, 32}, 2, {20, 33, 23, 30}, 3, {20, 32, 22, 30}},
                    {true, 0, {12, 33, 13, 32}, 2, {10, 33, 13, 30}, 3, {10, 32, 12, 30}},
                    {false, 0, {12, 23, 13, 22}, 2, {10, 23, 13, 20}, 3, {10, 22, 12, 20}},
                },
                {
                    {false, 10, {21, 33, 23, 31}, 11, {20, 33, 23, 30}, 13, {20, 31, 21, 30}},
                    {true, 0, {21, 33, 23, 31}, 1, {20, 33, 23, 30}, 3, {20, 31, 21, 30}},
                    {false, 0, {11, 33, 13, 31}, 1, {10, 33, 13, 30}, 3, {10, 31, 11, 30}},
                    {true, 0, {11, 23, 13, 21}, 1, {10, 23, 13, 20}, 3, {10, 21, 11, 20}},
                },
                {
                    {true, 10, {21, 32, 22, 31}, 11, {20, 32, 22, 30}, 12, {20, 31, 21, 30}},
                    {false, 0, {21, 32, 22, 31}, 1, {20, 32, 22, 30}, 2, {20, 31, 21, 30}},
                    {true, 0, {11, 32, 12, 31}, 1, {10, 32, 12, 30}, 2, {10, 31, 11, 30}},
                    {false, 0, {11, 22, 12, 21}, 1, {10, 22, 12, 20}, 2, {10, 21, 11, 20}},
                },
            };
            utils::Vector<const ast::Expression*, 4> columns;
            for (const auto& column : kEntries) {
                utils::Vector<const ast::Expression*, 4> entries;
                for (const Entry& entry : column) {
                    // Only the first factor is negated. With the signs chosen at the push below,
                    // an N entry is -a * d1 + c * d2 - e * d3, the exact negative of the P form.
                    const ast::Expression* a = entry.n ? negate(e(entry.a)) : e(entry.a);
                    const auto* t1 = mul(a, d(entry.d1[0], entry.d1[1], entry.d1[2], entry.d1[3]));
                    const auto* t2 =
                        mul(e(entry.c), d(entry.d2[0], entry.d2[1], entry.d2[2], entry.d2[3]));
                    const auto* t3 =
                        mul(e(entry.e), d(entry.d3[0], entry.d3[1], entry.d3[2], entry.d3[3]));
                    entries.Push(
                        entry.n ? binary(BinaryOp::kSubtract, binary(BinaryOp::kAdd, t1, t2), t3)
                                : binary(BinaryOp::kAdd, binary(BinaryOp::kSubtract, t1, t2), t3));
                }
                columns.Push(b.Call(Source{}, b.Ident("vec4f"), std::move(entries)));
            }
            // s scales the finished matrix once, and not its 16 entries one by one.
            return {m.type, mul(s_ref(), b.Call(Source{}, b.Ident("mat4x4f"), std::move(columns)))};
        }
        default:
            Fail() << "invalid matrix size for " << GlslStd450BuiltinName(kMatrixInverse);
            return {};
    }
}

}  // namespace vesk::reader::spirv
