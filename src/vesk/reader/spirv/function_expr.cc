// Copyright 2026 The vesk Authors
//
// Combinatorial value expressions of the function emitter: arithmetic, comparisons, logic,
// shifts, conversions, selection and composite construction.

#include <iterator>
#include <limits>
#include <string>
#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/literal_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/function.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"

namespace vesk::reader::spirv {
namespace {

using Instruction = spvtools::opt::Instruction;
using Op = spv::Op;

/// @returns the WGSL operator of an opcode that becomes a binary expression; kNone for others.
/// The unordered float comparisons and the shifts are not among them.
ast::BinaryOp BinaryOpFor(Op opcode) {
    // Several opcodes share an operator because WGSL picks signed, unsigned or float behaviour
    // from the operand types, while SPIR-V puts it in the opcode. The operands must therefore
    // already have the signedness that the opcode implies when the expression is built.
    switch (opcode) {
        case Op::OpIAdd:
        case Op::OpFAdd:
            return ast::BinaryOp::kAdd;
        case Op::OpISub:
        case Op::OpFSub:
            return ast::BinaryOp::kSubtract;
        case Op::OpIMul:
        case Op::OpFMul:
        // WGSL overloads `*` for scalar, vector and matrix operands, so these differ just in
        // operand types. Operand order has to be kept, since vector times matrix and matrix times
        // vector are different products.
        case Op::OpVectorTimesScalar:
        case Op::OpMatrixTimesScalar:
        case Op::OpVectorTimesMatrix:
        case Op::OpMatrixTimesVector:
        case Op::OpMatrixTimesMatrix:
            return ast::BinaryOp::kMultiply;
        case Op::OpUDiv:
        case Op::OpSDiv:
        case Op::OpFDiv:
            return ast::BinaryOp::kDivide;
        case Op::OpUMod:
        // The remainder opcodes take the sign of the dividend, as `%` does in WGSL: -7 and 3 give
        // -1. OpFMod takes the sign of the divisor, so it is absent here and is expanded by
        // TranslateFloatModulo.
        case Op::OpSRem:
        case Op::OpFRem:
            return ast::BinaryOp::kModulo;
        case Op::OpLogicalEqual:
        case Op::OpIEqual:
        case Op::OpFOrdEqual:
            return ast::BinaryOp::kEqual;
        case Op::OpLogicalNotEqual:
        case Op::OpINotEqual:
        case Op::OpFOrdNotEqual:
            return ast::BinaryOp::kNotEqual;
        // The logical operators are the non-short-circuit forms on bool.
        case Op::OpLogicalOr:
        case Op::OpBitwiseOr:
            return ast::BinaryOp::kOr;
        case Op::OpLogicalAnd:
        case Op::OpBitwiseAnd:
            return ast::BinaryOp::kAnd;
        case Op::OpBitwiseXor:
            return ast::BinaryOp::kXor;
        case Op::OpUGreaterThan:
        case Op::OpSGreaterThan:
        case Op::OpFOrdGreaterThan:
            return ast::BinaryOp::kGreaterThan;
        case Op::OpUGreaterThanEqual:
        case Op::OpSGreaterThanEqual:
        case Op::OpFOrdGreaterThanEqual:
            return ast::BinaryOp::kGreaterThanEqual;
        case Op::OpULessThan:
        case Op::OpSLessThan:
        case Op::OpFOrdLessThan:
            return ast::BinaryOp::kLessThan;
        case Op::OpULessThanEqual:
        case Op::OpSLessThanEqual:
        case Op::OpFOrdLessThanEqual:
            return ast::BinaryOp::kLessThanEqual;
        default:
            return ast::BinaryOp::kNone;
    }
}

/// @returns the operator whose negation an unordered float comparison is; kNone for other
/// opcodes
ast::BinaryOp NegatedUnorderedCompare(uint32_t opcode) {
    // The table is indexed by the distance from OpFUnordEqual, so its rows must follow the
    // numbering of the SPIR-V opcodes. The ordered comparisons that lie in between hold kNone to
    // keep the later rows in place.
    constexpr uint32_t kFirst = static_cast<uint32_t>(Op::OpFUnordEqual);
    static constexpr ast::BinaryOp kTable[] = {
        ast::BinaryOp::kNotEqual,          // FUnordEqual
        ast::BinaryOp::kNone,              // FOrdNotEqual
        ast::BinaryOp::kEqual,             // FUnordNotEqual
        ast::BinaryOp::kNone,              // FOrdLessThan
        ast::BinaryOp::kGreaterThanEqual,  // FUnordLessThan
        ast::BinaryOp::kNone,              // FOrdGreaterThan
        ast::BinaryOp::kLessThanEqual,     // FUnordGreaterThan
        ast::BinaryOp::kNone,              // FOrdLessThanEqual
        ast::BinaryOp::kGreaterThan,       // FUnordLessThanEqual
        ast::BinaryOp::kNone,              // FOrdGreaterThanEqual
        ast::BinaryOp::kLessThan,          // FUnordGreaterThanEqual
    };
    // The test against kFirst has to come first: for a smaller opcode the unsigned subtraction
    // would wrap around.
    if (opcode < kFirst || opcode - kFirst >= std::size(kTable)) {
        return ast::BinaryOp::kNone;
    }
    return kTable[opcode - kFirst];
}

/// @returns the unary operator of an opcode that becomes a unary expression, or null
const ast::UnaryOp* UnaryOpFor(Op opcode) {
    // These have static storage because the function returns their addresses; a pointer to an
    // ordinary local would dangle in the caller.
    static constexpr ast::UnaryOp kNegation = ast::UnaryOp::kNegation;
    static constexpr ast::UnaryOp kNot = ast::UnaryOp::kNot;
    static constexpr ast::UnaryOp kComplement = ast::UnaryOp::kComplement;
    switch (opcode) {
        case Op::OpSNegate:
        case Op::OpFNegate:
            return &kNegation;
        case Op::OpLogicalNot:
            return &kNot;
        case Op::OpNot:
            return &kComplement;
        default:
            return nullptr;
    }
}

/// @returns the builtin function that a one-operand opcode becomes a call of, or null
const char* OneArgumentBuiltinFor(Op opcode) {
    switch (opcode) {
        case Op::OpTranspose:
            return "transpose";
        case Op::OpAny:
            return "any";
        case Op::OpAll:
            return "all";
        default:
            return nullptr;
    }
}

/// Collects the 32-bit words of a scalar or vector constant, a null component giving 0.
/// @returns false for any other constant, or one with wider components
bool ConstantWords(const spvtools::opt::analysis::Constant* constant,
                   utils::Vector<uint32_t, 4>* words) {
    // Callers pass the result of a constant lookup straight in, so an id with no declared constant
    // arrives here as null and is answered with false.
    if (constant == nullptr) {
        return false;
    }
    // Appends the word of one scalar. A null constant stores no words, so its 0 is pushed
    // explicitly.
    auto scalar_word = [&](const spvtools::opt::analysis::Constant* c) {
        if (c->AsNullConstant() != nullptr) {
            words->Push(0);
            return true;
        }
        const auto* scalar = c->AsScalarConstant();
        // A 64-bit scalar occupies two words and is refused here, since each pushed entry has to
        // stand for one whole component.
        if (scalar == nullptr || scalar->words().size() != 1) {
            return false;
        }
        words->Push(scalar->words()[0]);
        return true;
    };
    if (const auto* vector = constant->AsVectorConstant()) {
        for (const auto* component : vector->GetComponents()) {
            // Components pushed before a refused one stay in `words`, so its content is meaningful
            // only when the function returns true.
            if (component == nullptr || !scalar_word(component)) {
                return false;
            }
        }
        return true;
    }
    // A null vector carries no component list, so its length is taken from the type. A null vec3
    // gives three zero words.
    if (constant->AsNullConstant() != nullptr && constant->type()->AsVector() != nullptr) {
        for (uint32_t i = 0; i < constant->type()->AsVector()->element_count(); i++) {
            words->Push(0);
        }
        return true;
    }
    return scalar_word(constant);
}

/// @returns true when one of `words`, read as an f32, is an infinity or a NaN
bool HasNonFiniteFloatBits(const utils::Vector<uint32_t, 4>& words) {
    for (uint32_t word : words) {
        // The mask selects the eight exponent bits of an f32, which are all ones just for
        // infinities and NaNs. The largest finite value, 0x7f7fffff, masks to 0x7f000000 and
        // passes as finite; -infinity, 0xff800000, matches because the sign bit is not in the
        // mask.
        if ((word & 0x7f800000u) == 0x7f800000u) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Turns one instruction into a typed expression by trying the opcode groups in turn: plain
// operators, one-operand builtins, other builtins, then the cases that need their own expansion.
// An empty result can mean an operand that could not be produced, an ignored instruction or an
// opcode with no case here, and not all of these record a failure. Some cases also append `let`
// statements, so a call can change the statement list as well as return a value.
TypedExpression FunctionEmitter::TranslateValueInstruction(const Instruction& inst) {
    if (!inst.HasResultId() || inst.result_id() == 0) {
        return {};
    }
    const Type* result_type = nullptr;
    // An instruction without a type id leaves result_type null. A type id that cannot be converted
    // is a failure, reported here once for the cases below.
    if (inst.type_id() != 0) {
        result_type = parser_.ConvertType(inst.type_id());
        if (result_type == nullptr) {
            Fail() << "couldn't convert result type for: " << inst.PrettyPrint();
            return {};
        }
    }
    const Op opcode = inst.opcode();
    auto& b = builder_;

    if (const ast::BinaryOp op = BinaryOpFor(opcode); op != ast::BinaryOp::kNone) {
        auto lhs = OperandValue(inst, 0);
        if (!lhs) {
            return {};
        }
        // WGSL wants both operands of integer arithmetic and comparison to have the same type,
        // whereas SPIR-V lets their signedness differ. The first operand, already rectified for
        // the opcode, sets the type that the second is matched to.
        auto rhs = parser_.MatchSecondOperandSignedness(inst, lhs.type, OperandValue(inst, 1));
        if (!rhs) {
            return {};
        }
        const auto* expr = b.create<ast::BinaryExpression>(Source{}, op, lhs.expr, rhs.expr);
        // WGSL derives the type of integer arithmetic from the operands, while SPIR-V may declare
        // a result of the other signedness. The operand type is passed along with the declared one
        // so that such a difference can be bridged by a cast.
        return parser_.CastToDeclaredResultType({result_type, expr}, inst, lhs.type);
    }

    if (const ast::UnaryOp* op = UnaryOpFor(opcode)) {
        auto operand = OperandValue(inst, 0);
        if (!operand) {
            return {};
        }
        const auto* expr = b.create<ast::UnaryOpExpression>(Source{}, *op, operand.expr);
        return parser_.CastToDeclaredResultType({result_type, expr}, inst, operand.type);
    }

    if (opcode == Op::OpIsNan || opcode == Op::OpIsInf) {
        return TranslateFloatClassTest(inst);
    }

    if (const char* name = OneArgumentBuiltinFor(opcode)) {
        auto operand = OperandValue(inst, 0);
        if (!operand) {
            return {};
        }
        return {result_type, b.Call(Source{}, b.Ident(name), operand.expr)};
    }

    // An opcode that maps to no builtin leaves this switch and is tried against the groups below.
    // The two bit-field builtins go to builders of their own, and the other mapped opcodes share
    // the general call.
    switch (BuiltinForOpcode(static_cast<uint32_t>(opcode))) {
        case builtin::Function::kNone:
            break;
        case builtin::Function::kInsertBits:
            return MakeInsertBitsCall(inst);
        case builtin::Function::kExtractBits:
            return MakeExtractBitsCall(inst);
        default:
            return MakeBuiltinCall(inst);
    }

    switch (opcode) {
        case Op::OpFMod:
            return TranslateFloatModulo(inst);
        case Op::OpAccessChain:
        case Op::OpInBoundsAccessChain:
            return TranslateAccessChain(inst);
        case Op::OpBitcast: {
            auto operand = OperandValue(inst, 0);
            if (!operand) {
                return {};
            }
            // A bitcast of a constant is a constant expression in WGSL, and one that gives an
            // infinity or a NaN is an error there; the constant is bound to a `let` first, so
            // the bitcast happens at run time as in SPIR-V.
            if (result_type->UnwrapAlias()->IsFloatScalarOrVector()) {
                utils::Vector<uint32_t, 4> words;
                const uint32_t operand_id = inst.GetSingleWordInOperand(0);
                // The order of these tests matters: ConstantWords fills `words` before
                // HasNonFiniteFloatBits reads them. Scalar overrides are left out because their
                // declared words are just a default that can be replaced when the pipeline is
                // created. With a plain u32 constant 0x7fc00000, a NaN as f32, all three tests
                // hold and the operand moves into a `let`.
                if (parser_.ScalarOverrideIds().count(operand_id) == 0 &&
                    ConstantWords(constant_mgr_->FindDeclaredConstant(operand_id), &words) &&
                    HasNonFiniteFloatBits(words)) {
                    operand = RunTimeValue(operand, namer_.Name(inst.result_id()) + "_bits");
                    if (!operand) {
                        return {};
                    }
                }
            }
            return {result_type, b.create<ast::BitcastExpression>(Source{}, result_type->Build(b),
                                                                  operand.expr)};
        }
        case Op::OpSDot:
        case Op::OpUDot:
        case Op::OpSUDot:
        case Op::OpSDotAccSat:
        case Op::OpUDotAccSat:
        case Op::OpSUDotAccSat:
            return TranslateIntegerDot(inst, result_type);
        case Op::OpShiftRightLogical:
        case Op::OpShiftRightArithmetic:
        case Op::OpShiftLeftLogical: {
            auto value = OperandValue(inst, 0);
            if (!value) {
                return {};
            }
            // The shift amount is always unsigned.
            auto amount = parser_.BitcastToUnsigned(OperandValue(inst, 1));
            if (!amount) {
                return {};
            }
            // WGSL has a single `>>`, which fills with zeros for an unsigned left operand and with
            // the sign bit for a signed one. The value is therefore cast to suit the opcode. An
            // arithmetic shift of the u32 0x80000000 by 4 must give 0xf8000000; without the cast
            // to signed it would give 0x08000000.
            ast::BinaryOp op = ast::BinaryOp::kShiftRight;
            if (opcode == Op::OpShiftRightLogical) {
                value = parser_.BitcastToUnsigned(std::move(value));
            } else if (opcode == Op::OpShiftRightArithmetic) {
                value = parser_.BitcastToSigned(std::move(value));
            } else {
                // A left shift gives the same bits for either signedness, so the value keeps the
                // type it has.
                op = ast::BinaryOp::kShiftLeft;
            }
            const auto* expr =
                b.create<ast::BinaryExpression>(Source{}, op, value.expr, amount.expr);
            // The casts above may have left the value with a signedness other than the declared
            // one. value.type is read after them, so it describes the shifted expression as built.
            return parser_.CastToDeclaredResultType({result_type, expr}, inst, value.type);
        }
        default:
            break;
    }

    // An unordered comparison is true when an operand is NaN, so it is written as the negation of
    // the opposite ordered one. FUnordLessThan of NaN and 1 becomes !(NaN >= 1), which is !false
    // and so true; for 2 and 1 it becomes !(2 >= 1), which is false. The operands are floats and
    // the result is bool, so no signedness needs matching.
    if (const ast::BinaryOp op = NegatedUnorderedCompare(static_cast<uint32_t>(opcode));
        op != ast::BinaryOp::kNone) {
        auto lhs = OperandValue(inst, 0);
        if (!lhs) {
            return {};
        }
        auto rhs = OperandValue(inst, 1);
        if (!rhs) {
            return {};
        }
        const auto* compare = b.create<ast::BinaryExpression>(Source{}, op, lhs.expr, rhs.expr);
        return {result_type,
                b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kNot, compare)};
    }

    switch (opcode) {
        case Op::OpUndef:
            // SPIR-V lets an undefined value be anything, so the null value of the type is a valid
            // choice and keeps the output deterministic.
            return parser_.MakeNullExpression(result_type);
        case Op::OpExtInst: {
            // An ignored instruction yields an empty result without a recorded failure, so an
            // empty result alone must not be taken for an error.
            if (parser_.IsIgnoredExtendedInstruction(inst)) {
                return {};
            }
            if (parser_.IsGlslExtendedInstruction(inst)) {
                return TranslateGlslStd450(inst);
            }
            Fail() << "unhandled extended instruction import with ID "
                   << inst.GetSingleWordInOperand(0);
            return {};
        }
        case Op::OpArrayLength:
            return TranslateArrayLength(inst);
        case Op::OpVectorExtractDynamic: {
            auto vector = OperandValue(inst, 0);
            if (!vector) {
                return {};
            }
            auto index = OperandValue(inst, 1);
            if (!index) {
                return {};
            }
            // SPIR-V gives an undefined value for an index past the end; WGSL refuses such an
            // index when it is a constant, so it is taken at run time.
            if (const auto* vector_type = vector.type->UnwrapReference()->As<Vector>();
                vector_type != nullptr && IsConstantIndexPastEnd(index.expr, vector_type->size)) {
                // The `let` turns the index into a run-time value, so an index of 5 into a vec4 no
                // longer counts as a constant that the WGSL rules reject.
                index = RunTimeValue(index, namer_.Name(inst.result_id()) + "_index");
                if (!index) {
                    return {};
                }
            }
            return {result_type,
                    b.create<ast::IndexAccessorExpression>(Source{}, vector.expr, index.expr)};
        }
        case Op::OpVectorShuffle:
            return TranslateVectorShuffle(inst);
        case Op::OpCompositeExtract:
            return TranslateCompositeExtract(inst);
        case Op::OpCompositeConstruct: {
            // SPIR-V may build a vector from a mix of scalars and smaller vectors, such as a vec4
            // from a vec2 and two scalars. WGSL constructors accept the same mix, so the operands
            // are passed on in order without being split.
            utils::Vector<const ast::Expression*, 8> args;
            for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
                auto arg = OperandValue(inst, i);
                if (!arg) {
                    return {};
                }
                args.Push(arg.expr);
            }
            return {result_type, b.Call(Source{}, result_type->Build(b).expr, std::move(args))};
        }
        case Op::OpConvertSToF:
        case Op::OpConvertUToF:
        case Op::OpConvertFToS:
        case Op::OpConvertFToU:
            return TranslateNumericConversion(inst);
        case Op::OpSelect:
            return TranslateSelect(inst);
        default:
            return {};
    }
}

// Fetches an operand by its position among the in-operands, which do not count the result type and
// result id. The value is adjusted to the signedness the opcode expects before it is returned.
// Callers must test the result, since it is empty when the id has no value or the value has no
// type.
TypedExpression FunctionEmitter::OperandValue(const Instruction& inst, uint32_t operand_index) {
    auto value = ValueForId(inst.GetSingleWordInOperand(operand_index));
    if (!value || value.type == nullptr) {
        return {};
    }
    return parser_.RectifyOperandSignedness(inst, std::move(value));
}

// Converts a u32 scalar or vector to the signed type of the same size and hands anything else back
// as it came, an empty value included. The WGSL conversion from u32 to i32 keeps the bits, so
// 4294967295u becomes -1.
TypedExpression FunctionEmitter::AsSignedIfUnsigned(TypedExpression value) {
    if (!value || value.type == nullptr) {
        return value;
    }
    // The reference is stripped just for the type test. A value that needs no conversion is
    // returned with its original type, reference and all.
    const Type* type = value.type->UnwrapReference();
    if (type->Is<U32>()) {
        return {type_store_.I32(), builder_.Call(Source{}, builder_.Ident("i32"), value.expr)};
    }
    if (type->IsUnsignedIntegerVector()) {
        const Type* signed_type = type_store_.Vector(type_store_.I32(), type->As<Vector>()->size);
        return {signed_type,
                builder_.Call(Source{}, signed_type->Build(builder_).expr, value.expr)};
    }
    return value;
}

// Answers false for an id that is not a declared constant, for a constant that is not a float
// scalar, and for a 64-bit float, whose value takes two words and is not what GetFloat reads.
bool FunctionEmitter::IsFloatOneConstant(uint32_t id) {
    const auto* constant = constant_mgr_->FindDeclaredConstant(id);
    if (constant == nullptr) {
        return false;
    }
    const auto* float_constant = constant->AsFloatConstant();
    if (float_constant == nullptr || float_constant->words().size() != 1) {
        return false;
    }
    return float_constant->GetFloat() == 1.0f;
}

// Expands the modulo whose result takes the sign of the divisor, which WGSL's `%` does not
// provide. For x = -7 and y = 3, the quotient -2.33 is floored to -3, and -7 - 3 * -3 gives 2,
// where `%` would give -1.
TypedExpression FunctionEmitter::TranslateFloatModulo(const Instruction& inst) {
    auto x = OperandValue(inst, 0);
    if (!x) {
        return {};
    }
    auto y = OperandValue(inst, 1);
    if (!y) {
        return {};
    }
    // x - y * floor(x / y): both operands are used twice.
    x = ShareableValue(x, namer_.Name(inst.result_id()) + "_x");
    y = ShareableValue(y, namer_.Name(inst.result_id()) + "_y");
    if (!x || !y) {
        return {};
    }
    auto& b = builder_;
    const auto* quotient =
        b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kDivide, x.expr, y.expr);
    const auto* floored = b.Call(Source{}, b.Ident("floor"), quotient);
    const auto* product =
        b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kMultiply, y.expr, floored);
    return {x.type,
            b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kSubtract, x.expr, product)};
}

// Builds the dot product in its natural 32-bit type, adds the accumulator with saturation if the
// opcode has one, and lastly bitcasts to the declared type if that differs. The steps in between
// can rely on the operands having the natural signedness.
TypedExpression FunctionEmitter::TranslateIntegerDot(const Instruction& inst,
                                                     const Type* result_type) {
    const auto opcode = inst.opcode();
    const bool accumulates =
        opcode == Op::OpSDotAccSat || opcode == Op::OpUDotAccSat || opcode == Op::OpSUDotAccSat;
    // Only the packed form, four 8-bit integers in each 32-bit operand, has a WGSL
    // counterpart; its last operand is the packed vector format.
    if (inst.NumInOperands() != (accumulates ? 4u : 3u)) {
        Fail() << "integer dot product of vectors is not supported: " << inst.PrettyPrint();
        return {};
    }
    // The packed operands are bit patterns, so both are taken as u32 whatever their declared type.
    // The signedness of the bytes comes from the opcode, through the builtin or the unpacking
    // chosen below.
    auto lhs = parser_.BitcastToUnsigned(OperandValue(inst, 0));
    auto rhs = parser_.BitcastToUnsigned(OperandValue(inst, 1));
    if (!lhs || !rhs) {
        return {};
    }
    auto& b = builder_;
    const bool is_unsigned = opcode == Op::OpUDot || opcode == Op::OpUDotAccSat;
    // This is the type that the dot product expression itself has in WGSL; the accumulator is cast
    // to it below so that the sum has operands of one type.
    const Type* natural =
        is_unsigned ? static_cast<const Type*>(type_store_.U32()) : type_store_.I32();
    const ast::Expression* dot = nullptr;
    if (opcode == Op::OpSUDot || opcode == Op::OpSUDotAccSat) {
        // WGSL has no mixed-signedness packed dot product: the bytes are unpacked into vectors
        // of i32 first, where the four products and their sum cannot overflow. A byte b read
        // as signed is (b ^ 128) - 128.
        const Type* u32 = type_store_.U32();
        const auto* vec4u = type_store_.Vector(u32, 4);
        const auto* vec4i = type_store_.Vector(type_store_.I32(), 4);
        // Builds a vec4 of u32 literals. The u suffix keeps them the same type as the unpacked
        // words, as the bitwise operators require.
        auto vec4u_of = [&](uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
            utils::Vector<const ast::Expression*, 4> args;
            for (const uint32_t value : {x, y, z, w}) {
                args.Push(b.create<ast::IntLiteralExpression>(
                    Source{}, int64_t{value}, ast::IntLiteralExpression::Suffix::kU));
            }
            return b.Call(Source{}, vec4u->Build(b).expr, std::move(args));
        };
        // Unpacks a word into four u32 values, lowest byte first. For 0x04030201 the splat is
        // shifted right by 0, 8, 16 and 24 bits, and masking with 255 leaves (1, 2, 3, 4).
        auto bytes = [&](const ast::Expression* packed) {
            const auto* splat = b.Call(Source{}, vec4u->Build(b).expr, packed);
            const auto* shifted = b.create<ast::BinaryExpression>(
                Source{}, ast::BinaryOp::kShiftRight, splat, vec4u_of(0, 8, 16, 24));
            return b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAnd, shifted,
                                                   vec4u_of(255, 255, 255, 255));
        };
        // In the mixed form the first operand holds the signed bytes and the second the unsigned
        // ones, so just the first gets the sign step. Byte 255 becomes 127 and then -1; byte 127
        // becomes 255 and then 127.
        const auto* flipped = b.create<ast::BinaryExpression>(
            Source{}, ast::BinaryOp::kXor, bytes(lhs.expr), vec4u_of(128, 128, 128, 128));
        utils::Vector<const ast::Expression*, 1> bias{b.create<ast::IntLiteralExpression>(
            Source{}, int64_t{128}, ast::IntLiteralExpression::Suffix::kI)};
        // The conversion to i32 comes before the subtraction, so 127 - 128 is computed as a signed
        // -1. The bias constructor has a single argument, which WGSL spreads over the four
        // components.
        const auto* signed_bytes = b.create<ast::BinaryExpression>(
            Source{}, ast::BinaryOp::kSubtract, b.Call(Source{}, vec4i->Build(b).expr, flipped),
            b.Call(Source{}, vec4i->Build(b).expr, std::move(bias)));
        const auto* unsigned_bytes = b.Call(Source{}, vec4i->Build(b).expr, bytes(rhs.expr));
        // The extreme sums are 4 * -128 * 255 = -130560 and 4 * 127 * 255 = 129540, well inside an
        // i32.
        dot = b.Call(Source{}, b.Ident("dot"), signed_bytes, unsigned_bytes);
    } else {
        // The packed builtins need this extension in the module, so it is requested on the path
        // that calls them. The mixed form uses the ordinary `dot` and does without it.
        parser_.EnableExtension(builtin::Extension::kQuorvaneExperimentalDp4A);
        dot = b.Call(Source{}, b.Ident(is_unsigned ? "dot4U8Packed" : "dot4I8Packed"), lhs.expr,
                     rhs.expr);
    }
    if (accumulates) {
        TypedExpression acc = OperandValue(inst, 2);
        acc = is_unsigned ? parser_.BitcastToUnsigned(std::move(acc))
                          : parser_.BitcastToSigned(std::move(acc));
        if (!acc) {
            return {};
        }
        // The saturating sum: the accumulator is first clamped to where adding the product
        // cannot leave the range, so no step overflows. For a signed product d that is
        // max(min(acc, MAX - max(d, 0)), MIN - min(d, 0)) + d; an unsigned one is never
        // negative, so min(acc, MAX - d) + d.
        const std::string base = namer_.Name(inst.result_id());
        // The product appears in the clamp bounds and again in the final sum. Binding it to a
        // `let` means the dot product is written and evaluated once.
        const TypedExpression product = RunTimeValue({natural, dot}, base + "_dot");
        if (!product) {
            return {};
        }
        auto call = [&](const char* name, const ast::Expression* x, const ast::Expression* y) {
            return b.Call(Source{}, b.Ident(name), x, y);
        };
        auto minus = [&](const ast::Expression* x, const ast::Expression* y) {
            return b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kSubtract, x, y);
        };
        const ast::Expression* clamped = nullptr;
        // With acc = 4294967290 and a product of 10, the bound is 4294967295 - 10 = 4294967285.
        // The accumulator is lowered to it, and adding 10 gives exactly the greatest u32.
        if (is_unsigned) {
            const auto* max = b.create<ast::IntLiteralExpression>(
                Source{}, int64_t{0xffffffff}, ast::IntLiteralExpression::Suffix::kU);
            clamped = call("min", acc.expr, minus(max, product.expr));
        } else {
            auto i32 = [&](int64_t value) {
                return b.create<ast::IntLiteralExpression>(Source{}, value,
                                                           ast::IntLiteralExpression::Suffix::kI);
            };
            // A literal with the i suffix cannot spell the least i32.
            const auto* least =
                b.Call(Source{}, b.Ident("i32"),
                       utils::Vector<const ast::Expression*, 1>{b.create<ast::IntLiteralExpression>(
                           Source{}, int64_t{std::numeric_limits<int32_t>::min()},
                           ast::IntLiteralExpression::Suffix::kNone)});
            // For each sign of the product just one bound moves, and the other stays at the end of
            // the i32 range. With acc = 2147483000 and a product of 1000, `upper` is 2147482647
            // and the sum is 2147483647. With acc = -2147483000 and a product of -1000, `lower` is
            // -2147482648 and the sum is -2147483648.
            const auto* upper =
                minus(i32(std::numeric_limits<int32_t>::max()), call("max", product.expr, i32(0)));
            const auto* lower = minus(least, call("min", product.expr, i32(0)));
            clamped = call("max", call("min", acc.expr, upper), lower);
        }
        dot = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAdd, clamped, product.expr);
    }
    // The alias is stripped before the comparison, so a declared type that merely names the
    // natural one gets no bitcast. Otherwise the bitcast keeps the bits and changes just how they
    // are read.
    if (result_type->UnwrapAlias() != natural) {
        dot = b.create<ast::BitcastExpression>(Source{}, result_type->Build(b), dot);
    }
    return {result_type, dot};
}

// Builds the NaN and infinity tests from integer operations on the bits of the value. Both tests
// share one expression and differ in the comparison operator alone.
TypedExpression FunctionEmitter::TranslateFloatClassTest(const Instruction& inst) {
    const Type* result_type = parser_.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        return {};
    }
    auto operand = OperandValue(inst, 0);
    if (!operand) {
        return {};
    }
    const Type* operand_type = operand.type->UnwrapReference();
    if (!operand_type->IsFloatScalarOrVector()) {
        Fail() << "operand of a NaN or infinity test must be floating point scalar or vector: "
               << inst.PrettyPrint();
        return {};
    }
    // WGSL has no such test: the magnitude bits of the value, its sign cleared, are compared
    // with those of infinity. Greater is a NaN, equal an infinity.
    auto& b = builder_;
    const Type* bits_type = parser_.UnsignedIntTypeOfShape(operand_type);
    if (bits_type == nullptr) {
        return {};
    }
    // Gives the constant the shape of the operand: a u32 literal for a scalar, or a vector built
    // from that one literal. WGSL compares vectors component by component, so a vec3 operand
    // yields a vec3 of bool.
    auto bits_constant = [&](uint32_t value) -> const ast::Expression* {
        const ast::Expression* literal = b.create<ast::IntLiteralExpression>(
            Source{}, int64_t{value}, ast::IntLiteralExpression::Suffix::kU);
        if (bits_type->Is<Vector>()) {
            return b.Call(Source{}, bits_type->Build(b).expr,
                          utils::Vector<const ast::Expression*, 1>{literal});
        }
        return literal;
    };
    const auto* bits =
        b.create<ast::BitcastExpression>(Source{}, bits_type->Build(b), operand.expr);
    // Clearing the sign bit lets one comparison serve both signs: -infinity, 0xff800000, becomes
    // 0x7f800000 and equals the infinity constant. A NaN such as 0x7fc00000 is greater than it,
    // and finite values are smaller.
    const auto* magnitude = b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kAnd, bits,
                                                            bits_constant(0x7fffffffu));
    const ast::BinaryOp compare =
        inst.opcode() == Op::OpIsNan ? ast::BinaryOp::kGreaterThan : ast::BinaryOp::kEqual;
    return {result_type, b.create<ast::BinaryExpression>(Source{}, compare, magnitude,
                                                         bits_constant(0x7f800000u))};
}

// Tells whether a constant holds an infinity or NaN in some component, by its bits. Scalar
// overrides are answered with false, since their declared value is not final.
bool FunctionEmitter::IsNonFiniteFloatConstant(uint32_t id) {
    const auto* constant = constant_mgr_->FindDeclaredConstant(id);
    if (constant == nullptr || parser_.ScalarOverrideIds().count(id) != 0) {
        return false;
    }
    const auto* type = constant->type();
    if (const auto* vector = type->AsVector()) {
        type = vector->element_type();
    }
    // The bit test assumes the f32 layout, so floats of other widths are turned away before their
    // words are looked at.
    if (type->AsFloat() == nullptr || type->AsFloat()->width() != 32) {
        return false;
    }
    utils::Vector<uint32_t, 4> words;
    return ConstantWords(constant, &words) && HasNonFiniteFloatBits(words);
}

// Rebuilds a constant from its bits: the words become u32 literals, a `let` holds them, and a
// bitcast gives back the declared type. The `let` keeps the bitcast from being a constant
// expression, which WGSL would reject if it gave an infinity or a NaN.
TypedExpression FunctionEmitter::RunTimeFloatConstant(uint32_t id) {
    const Instruction* def = def_use_mgr_->GetDef(id);
    utils::Vector<uint32_t, 4> words;
    if (def == nullptr || !ConstantWords(constant_mgr_->FindDeclaredConstant(id), &words)) {
        Fail() << "internal error: not a float constant: " << id;
        return {};
    }
    const Type* type = parser_.ConvertType(def->type_id());
    if (type == nullptr) {
        return {};
    }
    const Type* bits_type = parser_.UnsignedIntTypeOfShape(type->UnwrapAlias());
    if (bits_type == nullptr) {
        return {};
    }
    auto& b = builder_;
    utils::Vector<const ast::Expression*, 4> literals;
    for (uint32_t word : words) {
        // The word is widened without a sign, so 0xff800000 is written as 4286578688u and not as a
        // negative number, which the u suffix does not allow.
        literals.Push(b.create<ast::IntLiteralExpression>(Source{}, int64_t{word},
                                                          ast::IntLiteralExpression::Suffix::kU));
    }
    // A scalar constant has exactly one word, and its literal is used directly. For a vector all
    // the literals go into the constructor instead.
    const ast::Expression* bits = literals[0];
    if (bits_type->Is<Vector>()) {
        bits = b.Call(Source{}, bits_type->Build(b).expr, std::move(literals));
    }
    auto value = RunTimeValue({bits_type, bits}, namer_.Name(id) + "_bits");
    if (!value) {
        return {};
    }
    return {type, b.create<ast::BitcastExpression>(Source{}, type->Build(b), value.expr)};
}

// Converts between integer and float with a WGSL type constructor call. The operand is checked
// against the opcode first, because a constructor would also accept a kind of operand that the
// opcode does not allow.
TypedExpression FunctionEmitter::TranslateNumericConversion(const Instruction& inst) {
    const Type* result_type = parser_.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        return {};
    }
    auto operand = OperandValue(inst, 0);
    if (!operand) {
        return {};
    }
    const Type* operand_type = operand.type->UnwrapReference();
    const Type* conversion_type = nullptr;
    switch (inst.opcode()) {
        case Op::OpConvertSToF:
        case Op::OpConvertUToF:
            if (!operand_type->IsIntegerScalarOrVector()) {
                Fail() << "operand for conversion to floating point must be integral scalar or "
                          "vector: "
                       << inst.PrettyPrint();
                return {};
            }
            conversion_type = result_type;
            break;
        case Op::OpConvertFToS:
            if (!operand_type->IsFloatScalarOrVector()) {
                Fail() << "operand for conversion to signed integer must be floating point "
                          "scalar or vector: "
                       << inst.PrettyPrint();
                return {};
            }
            // The target takes its vector size from the operand and its signedness from the
            // opcode, not from the declared result. An OpConvertFToS declared as u32 becomes an
            // i32 conversion followed by a bitcast to u32, so -1.0 gives 0xffffffff; a direct u32
            // conversion would clamp it to 0.
            conversion_type = parser_.SignedIntTypeOfShape(operand_type);
            break;
        case Op::OpConvertFToU:
            if (!operand_type->IsFloatScalarOrVector()) {
                Fail() << "operand for conversion to unsigned integer must be floating point "
                          "scalar or vector: "
                       << inst.PrettyPrint();
                return {};
            }
            conversion_type = parser_.UnsignedIntTypeOfShape(operand_type);
            break;
        default:
            return {};
    }
    if (conversion_type == nullptr) {
        return {};
    }
    auto& b = builder_;
    const Source source = parser_.SourceOfInstruction(&inst);
    const ast::Expression* expr = b.Call(source, conversion_type->Build(b).expr, operand.expr);
    if (conversion_type == result_type) {
        return {result_type, expr};
    }
    return {result_type, b.create<ast::BitcastExpression>(source, result_type->Build(b), expr)};
}

// Translates a selection between two values into a call of `select`. An operand type that the
// builtin cannot take gives an empty result without recording a failure, leaving the decision to
// the caller.
TypedExpression FunctionEmitter::TranslateSelect(const Instruction& inst) {
    auto condition = OperandValue(inst, 0);
    if (!condition) {
        return {};
    }
    auto true_value = OperandValue(inst, 1);
    if (!true_value) {
        return {};
    }
    auto false_value = OperandValue(inst, 2);
    if (!false_value) {
        return {};
    }
    const Type* operand_type = true_value.type->UnwrapReference();
    if (!operand_type->Is<Vector>() && !operand_type->IsScalar()) {
        return {};  // structures, arrays and matrices are not selected by value
    }
    auto& b = builder_;
    // WGSL puts the false value first and the condition last, the reverse of the SPIR-V order. The
    // result has the type of the true value with any reference removed, since the call yields a
    // plain value.
    return {operand_type,
            b.Call(Source{}, b.Ident("select"), false_value.expr, true_value.expr, condition.expr)};
}

// Produces `arrayLength(&s.member)` from a pointer to a structure and a member index. WGSL wants a
// pointer to the array itself, so the structure is dereferenced, the member accessed and its
// address taken again.
TypedExpression FunctionEmitter::TranslateArrayLength(const Instruction& inst) {
    if (inst.NumInOperands() != 2) {
        Fail() << "invalid array length: requires 2 operands: " << inst.PrettyPrint();
        return {};
    }
    const uint32_t pointer_id = inst.GetSingleWordInOperand(0);
    // This operand is a literal member number and not the id of a constant, so it is used as read.
    const uint32_t member_index = inst.GetSingleWordInOperand(1);
    std::string member_name;
    if (const Instruction* pointer = def_use_mgr_->GetDef(pointer_id)) {
        const Instruction* pointer_type = def_use_mgr_->GetDef(pointer->type_id());
        if (pointer_type != nullptr && pointer_type->opcode() == Op::OpTypePointer &&
            pointer_type->NumInOperands() == 2) {
            // The in-operands of a pointer type are the storage class and then the pointee type,
            // so operand 1 identifies the structure whose member is named. If any link of this
            // lookup is absent, the name stays empty and the failure below is reported.
            member_name =
                namer_.GetMemberName(pointer_type->GetSingleWordInOperand(1), member_index);
        }
    }
    if (member_name.empty()) {
        Fail() << "struct index out of bounds for array length: " << inst.PrettyPrint();
        return {};
    }
    auto structure = ValueForId(pointer_id);
    if (!structure || structure.type == nullptr) {
        return {};
    }
    if (structure.type->Is<Pointer>()) {
        structure = Dereference(structure);
        if (!structure) {
            return {};
        }
    }
    const Type* result_type = parser_.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        return {};
    }
    auto& b = builder_;
    const auto* member =
        b.create<ast::MemberAccessorExpression>(Source{}, structure.expr, b.Ident(member_name));
    const auto* address =
        b.create<ast::UnaryOpExpression>(Source{}, ast::UnaryOp::kAddressOf, member);
    return {result_type, b.Call(Source{}, b.Ident("arrayLength"), address)};
}

// Builds the matrix column by column: column i is the first vector scaled by component i of the
// second. For (1, 2, 3) and (10, 20) that gives the columns (10, 20, 30) and (20, 40, 60).
TypedExpression FunctionEmitter::TranslateOuterProduct(const Instruction& inst) {
    const Type* result_type = parser_.ConvertType(inst.type_id());
    auto column = OperandValue(inst, 0);  // Vector 1: the rows
    auto row = OperandValue(inst, 1);     // Vector 2: the columns
    // The type lookups tolerate missing operands, so that one combined test can report them
    // together with mismatched types. The matrix must have one column per component of the second
    // vector and one row per component of the first.
    const auto* matrix = result_type != nullptr ? result_type->As<Matrix>() : nullptr;
    const auto* column_type = column.type ? column.type->UnwrapReference()->As<Vector>() : nullptr;
    const auto* row_type = row.type ? row.type->UnwrapReference()->As<Vector>() : nullptr;
    if (!column || !row || matrix == nullptr || column_type == nullptr || row_type == nullptr ||
        matrix->element_type != column_type->element_type ||
        matrix->element_type != row_type->element_type || matrix->columns != row_type->size ||
        matrix->rows != column_type->size) {
        Fail() << "invalid outer product instruction: bad types " << inst.PrettyPrint();
        return {};
    }
    auto& b = builder_;
    utils::Vector<const ast::Expression*, 4> columns;
    for (uint32_t i = 0; i < matrix->columns; i++) {
        utils::Vector<const ast::Expression*, 4> elements;
        for (uint32_t j = 0; j < matrix->rows; j++) {
            const ast::Identifier* row_component = SwizzleComponent(i);
            const ast::Identifier* column_component = SwizzleComponent(j);
            if (row_component == nullptr || column_component == nullptr) {
                return {};
            }
            const auto* lhs =
                b.create<ast::MemberAccessorExpression>(Source{}, row.expr, row_component);
            const auto* rhs =
                b.create<ast::MemberAccessorExpression>(Source{}, column.expr, column_component);
            elements.Push(
                b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kMultiply, lhs, rhs));
        }
        // The first vector has as many components as the matrix has rows, so its type also serves
        // as the constructor of a matrix column.
        columns.Push(b.Call(Source{}, column_type->Build(b).expr, std::move(elements)));
    }
    return {result_type, b.Call(Source{}, matrix->Build(b).expr, std::move(columns))};
}

// Asks the namer for derived names until one is not yet a symbol of the program being built. Both
// have to be consulted, because the builder may hold symbols that the namer did not hand out.
std::string FunctionEmitter::MakeFreshName(const std::string& base) {
    std::string name = namer_.MakeDerivedName(base);
    while (builder_.Symbols().Get(name).IsValid()) {
        name = namer_.MakeDerivedName(base);
    }
    // Registering the name at once makes a later call see it as taken, even before a declaration
    // uses it.
    builder_.Symbols().Register(name);
    return name;
}

// Makes a value fit to be used more than once. Identifiers and literals are single nodes that can
// be repeated at no cost and are returned unchanged; anything larger is bound to a `let`. The test
// for an empty value must come first, as value.expr is read right after it.
TypedExpression FunctionEmitter::ShareableValue(TypedExpression value, const std::string& base) {
    if (!value || value.expr->IsAnyOf<ast::IdentifierExpression, ast::LiteralExpression>()) {
        return value;
    }
    return RunTimeValue(value, base);
}

// Evaluates a value into a new `let` and returns an identifier for it. In WGSL a `let` is never a
// constant expression, so this also keeps later uses out of constant evaluation.
TypedExpression FunctionEmitter::RunTimeValue(TypedExpression value, const std::string& base) {
    if (!value) {
        return value;
    }
    // Shared as a node, the value's tree would be repeated at each use once the program is
    // cloned, and a chain of such values would grow exponentially.
    auto& b = builder_;
    const std::string name = MakeFreshName(base);
    // The declaration is appended immediately, so it comes before the statement that will hold the
    // returned identifier. Its type is left blank for WGSL to infer from the initializer, while
    // the returned value keeps the type the caller gave.
    AppendStatement(b.create<ast::VariableDeclStatement>(
        Source{},
        b.create<ast::Let>(Source{}, b.Ident(name), ast::Type{}, value.expr, utils::Empty)));
    return {value.type, b.Expr(name)};
}

}  // namespace vesk::reader::spirv
