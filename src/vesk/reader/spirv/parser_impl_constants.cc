// Copyright 2026 The vesk Authors
//
// Constant expressions, zero values, and the bitcasts that bridge SPIR-V's operand signedness
// and WGSL's typed arithmetic.

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/const.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"

namespace vesk::reader::spirv {
namespace {

using Op = spv::Op;

// GLSL.std.450 extended instructions used by the signedness tables.
constexpr uint32_t kGlslSAbs = 5;
constexpr uint32_t kGlslSSign = 7;
constexpr uint32_t kGlslUMin = 38;
constexpr uint32_t kGlslSMin = 39;
constexpr uint32_t kGlslUMax = 41;
constexpr uint32_t kGlslSMax = 42;
constexpr uint32_t kGlslUClamp = 44;
constexpr uint32_t kGlslSClamp = 45;
constexpr uint32_t kGlslFindILsb = 73;
constexpr uint32_t kGlslFindSMsb = 74;
constexpr uint32_t kGlslFindUMsb = 75;

// Core opcodes whose operands WGSL must see as signed. SPIR-V puts the signedness in the opcode,
// while WGSL picks signed or unsigned arithmetic from the operand types. RectifyOperandSignedness
// uses this to turn OpSDiv on u32 operands into a division of i32 values.
bool CoreOperandsMustBeSigned(Op op) {
    switch (op) {
        case Op::OpConvertSToF:
        case Op::OpSNegate:
        case Op::OpSDiv:
        case Op::OpSRem:
        case Op::OpSMod:
        case Op::OpSGreaterThan:
        case Op::OpSGreaterThanEqual:
        case Op::OpSLessThan:
        case Op::OpSLessThanEqual:
            return true;
        default:
            return false;
    }
}

// The same rule for GLSL.std.450 extended instructions. The numbers here are a separate space from
// core opcodes, so this table may only be asked about a value that ExtOp extracted.
bool GlslOperandsMustBeSigned(uint32_t ext_op) {
    switch (ext_op) {
        case kGlslSAbs:
        case kGlslSSign:
        case kGlslSMin:
        case kGlslSMax:
        case kGlslSClamp:
        case kGlslFindSMsb:
            return true;
        default:
            return false;
    }
}

// Unsigned counterpart of CoreOperandsMustBeSigned. The two tables must stay disjoint, because
// RectifyOperandSignedness applies one conversion per operand and tests the unsigned flag first.
bool CoreOperandsMustBeUnsigned(Op op) {
    switch (op) {
        case Op::OpConvertUToF:
        case Op::OpUDiv:
        case Op::OpUMod:
        case Op::OpUGreaterThan:
        case Op::OpUGreaterThanEqual:
        case Op::OpULessThan:
        case Op::OpULessThanEqual:
            return true;
        default:
            return false;
    }
}

bool GlslOperandsMustBeUnsigned(uint32_t ext_op) {
    switch (ext_op) {
        case kGlslUMin:
        case kGlslUMax:
        case kGlslUClamp:
        case kGlslFindUMsb:
            return true;
        default:
            return false;
    }
}

// Binary operations that are indifferent to signedness in SPIR-V but need both operands to have
// one type in WGSL. The shifts are left out because a shift amount need not have the type of the
// value being shifted.
bool SecondOperandTakesFirstType(Op op) {
    switch (op) {
        case Op::OpIAdd:
        case Op::OpISub:
        case Op::OpIMul:
        case Op::OpIEqual:
        case Op::OpINotEqual:
        case Op::OpBitwiseOr:
        case Op::OpBitwiseXor:
        case Op::OpBitwiseAnd:
            return true;
        default:
            return false;
    }
}

// Operations whose WGSL result has the type of the first operand, whatever result type SPIR-V
// declares. Comparisons and conversions to float are absent, since their result type does not
// follow the operand.
bool CoreResultTakesFirstType(Op op) {
    switch (op) {
        case Op::OpSNegate:
        case Op::OpIAdd:
        case Op::OpISub:
        case Op::OpIMul:
        case Op::OpSDiv:
        case Op::OpSRem:
        case Op::OpSMod:
        case Op::OpShiftRightLogical:
        case Op::OpShiftRightArithmetic:
        case Op::OpShiftLeftLogical:
        case Op::OpBitwiseOr:
        case Op::OpBitwiseXor:
        case Op::OpBitwiseAnd:
        case Op::OpNot:
        case Op::OpBitReverse:
        case Op::OpBitCount:
            return true;
        default:
            return false;
    }
}

bool GlslResultTakesFirstType(uint32_t ext_op) {
    switch (ext_op) {
        case kGlslSAbs:
        case kGlslSSign:
        case kGlslUMin:
        case kGlslSMin:
        case kGlslUMax:
        case kGlslSMax:
        case kGlslUClamp:
        case kGlslSClamp:
        // FindILsb is in this table but in neither operand table: its operand keeps the signedness
        // it came with, and the result then follows that operand.
        case kGlslFindILsb:
        case kGlslFindSMsb:
        case kGlslFindUMsb:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Turns a constant's result ID into a typed WGSL expression. The workgroup size IDs are matched
// first, then the defining instruction decides. An empty TypedExpression means failure, and
// callers must test for it before using the expression.
TypedExpression ParserImpl::MakeConstantExpression(uint32_t id) {
    if (!succeeded_) {
        return {};
    }
    auto& b = program_builder_;
    const auto& wg = workgroup_size_decoration_;
    if (wg.decorated_id != 0) {
        // The workgroup size constant is rebuilt as a three-element vector from its recorded
        // component IDs, bypassing the opcode switch. That matters when it is an
        // OpSpecConstantComposite, which the switch rejects.
        if (id == wg.decorated_id) {
            TypedExpression components[3];
            for (int i = 0; i < 3; i++) {
                // This recursion normally ends in the component loop below, which matches the same
                // IDs.
                components[i] = MakeConstantExpression(wg.component_ids[i]);
                // A null argument must never reach the call.
                if (!components[i]) {
                    return {};
                }
            }
            const Type* vec_ty = type_store_.Vector(components[0].type, 3);
            return {vec_ty,
                    b.Call(Source{}, vec_ty->Build(b).expr,
                           utils::Vector<const ast::Expression*, 3>{
                               components[0].expr, components[1].expr, components[2].expr})};
        }
        // A workgroup size component takes its value from the decoration record, not from its
        // instruction. A component defined by OpSpecConstant would otherwise reach the default
        // case of the switch and fail.
        for (int i = 0; i < 3; i++) {
            if (id == wg.component_ids[i]) {
                const Type* ty = ConvertType(wg.component_type_id);
                const auto* spv_ty = type_analysis_->GetType(wg.component_type_id);
                if (ty == nullptr || spv_ty == nullptr) {
                    return {};
                }
                // Builds a constant from the single recorded 32-bit word, so the shared scalar
                // path can create the literal with the suffix its type needs.
                const auto* constant = constant_analysis_->GetConstant(
                    spv_ty, std::vector<uint32_t>{wg.component_values[i]});
                return MakeScalarConstantExpression(Source{}, ty, constant);
            }
        }
    }
    const Instruction* inst = def_use_->GetDef(id);
    if (inst == nullptr) {
        Fail() << "ID " << id << " is not a registered instruction";
        return {};
    }
    const Source source = SourceOfInstruction(inst);
    const Type* ty = ConvertType(inst->type_id());
    // An instruction with no convertible result type cannot produce a value, so the switch below
    // can rely on a non-null type.
    if (ty == nullptr) {
        return {};
    }
    switch (inst->opcode()) {
        // An undefined value may be anything in SPIR-V, so zero is a valid choice and lets OpUndef
        // share the null constant path.
        case Op::OpUndef:
        case Op::OpConstantNull:
            return {ty, MakeNullValue(ty)};
        case Op::OpConstantTrue:
        case Op::OpConstantFalse:
        case Op::OpConstant: {
            const auto* constant = constant_analysis_->FindDeclaredConstant(id);
            if (constant == nullptr) {
                Fail() << "ID " << id << " is not a constant";
                return {};
            }
            return MakeScalarConstantExpression(source, ty, constant);
        }
        case Op::OpConstantComposite: {
            // A composite that already has a module-scope const is referred to by name. Checking
            // this before visiting the components avoids rebuilding the tree and declaring the
            // const twice.
            auto named = named_constant_composites_.find(id);
            if (named != named_constant_composites_.end()) {
                return {ty, b.Expr(named->second)};
            }
            utils::Vector<const ast::Expression*, 4> args;
            for (uint32_t i = 0; i < inst->NumInOperands(); i++) {
                const uint32_t component_id = inst->GetSingleWordInOperand(i);
                // Components may be composites themselves. Their recursion finishes first, so any
                // const declared for a nested composite is added to the module before the one for
                // this composite.
                auto component = MakeConstantExpression(component_id);
                if (!component) {
                    // A nested failure adds a message at each level on the way out, which shows
                    // the path from the bad component to the outermost composite.
                    Fail() << "invalid constant with ID " << component_id;
                    return {};
                }
                args.Push(component.expr);
            }
            const auto* call = b.Call(source, ty->Build(b).expr, std::move(args));
            // A composite with exactly one use is written inline. Any other count goes on to
            // declare a named const, so a large table used in many places is spelled out once.
            if (def_use_->NumUses(id) == 1) {
                return {ty, call};
            }
            const Symbol sym = b.Symbols().Register(names_.Name(id));
            b.AST().AddGlobalDeclaration(
                b.create<ast::Const>(Source{}, b.Ident(sym), ast::Type{}, call, utils::Empty));
            // Records the symbol so that later requests for this ID take the early return above.
            // It is stored only after the whole composite was built successfully.
            named_constant_composites_.emplace(id, sym);
            return {ty, b.Expr(sym)};
        }
        case Op::OpSpecConstantComposite:
        case Op::OpSpecConstantOp:
            Fail() << "unimplemented: OpSpecConstantOp and OpSpecConstantComposite";
            return {};
        default:
            break;
    }
    Fail() << "unhandled constant instruction " << inst->PrettyPrint();
    return {};
}

// Builds the literal for an i32, u32, f32 or bool constant. The returned type is the plain scalar
// from the type store, so an alias passed as ty is dropped. A null type, a null constant or
// another type falls through to the failure at the end.
TypedExpression ParserImpl::MakeScalarConstantExpression(
    const Source& source,
    const Type* ty,
    const spvtools::opt::analysis::Constant* constant) {
    auto& b = program_builder_;
    const Type* unwrapped = ty != nullptr ? ty->UnwrapAlias() : nullptr;
    if (unwrapped != nullptr && constant != nullptr) {
        if (unwrapped->Is<I32>()) {
            const int32_t value = constant->GetS32();
            // In WGSL, -2147483648i is the negation of 2147483648i, which is one above the largest
            // i32. The code therefore emits i32(-2147483648), where the unsuffixed literal is in
            // range. The neighbouring value -2147483647 takes the ordinary path and keeps its
            // suffix.
            if (value == std::numeric_limits<int32_t>::min()) {
                // A literal with the i suffix cannot spell this value.
                const auto* literal = b.create<ast::IntLiteralExpression>(
                    source, int64_t{value}, ast::IntLiteralExpression::Suffix::kNone);
                return {type_store_.I32(),
                        b.Call(source, b.Ident(source, "i32"),
                               utils::Vector<const ast::Expression*, 1>{literal})};
            }
            return {type_store_.I32(),
                    b.create<ast::IntLiteralExpression>(source, int64_t{value},
                                                        ast::IntLiteralExpression::Suffix::kI)};
        }
        if (unwrapped->Is<U32>()) {
            // Widening from the unsigned getter keeps large values positive: 0xFFFFFFFF becomes
            // 4294967295u, not -1.
            return {type_store_.U32(),
                    b.create<ast::IntLiteralExpression>(source, int64_t{constant->GetU32()},
                                                        ast::IntLiteralExpression::Suffix::kU)};
        }
        if (unwrapped->Is<F32>()) {
            // The two range comparisons catch the infinities, but every ordered comparison with a
            // NaN is false, so NaN needs its own test. The largest finite values pass, as the
            // comparisons are strict.
            const float value = constant->GetFloat();
            // WGSL has no constant for an infinity or a NaN.
            if (value > std::numeric_limits<float>::max() ||
                value < -std::numeric_limits<float>::max() || std::isnan(value)) {
                Fail() << "value cannot be represented as 'f32': " << value;
                return {};
            }
            return {type_store_.F32(),
                    b.create<ast::FloatLiteralExpression>(source, static_cast<double>(value),
                                                          ast::FloatLiteralExpression::Suffix::kF)};
        }
        if (unwrapped->Is<Bool>()) {
            // A null boolean constant has no stored value to read, so it is handled first and
            // yields false.
            const bool value = constant->AsNullConstant() ? false
                                                          : constant->AsBoolConstant() &&
                                                                constant->AsBoolConstant()->value();
            return {type_store_.Bool(), b.create<ast::BoolLiteralExpression>(source, value)};
        }
    }
    Fail() << "expected scalar constant";
    return {};
}

// Builds an expression for the zero value of a type. It returns null after recording a failure if
// the type is null or has no zero value here, so the result must be checked before it goes into
// another expression.
const ast::Expression* ParserImpl::MakeNullValue(const Type* type) {
    if (type == nullptr) {
        Fail() << "trying to create null value for a null type";
        return nullptr;
    }
    auto& b = program_builder_;
    const Type* unwrapped = type->UnwrapAlias();
    if (unwrapped->Is<I32>()) {
        return b.create<ast::IntLiteralExpression>(Source{}, 0,
                                                   ast::IntLiteralExpression::Suffix::kI);
    }
    if (unwrapped->Is<U32>()) {
        return b.create<ast::IntLiteralExpression>(Source{}, 0,
                                                   ast::IntLiteralExpression::Suffix::kU);
    }
    if (unwrapped->Is<F32>()) {
        return b.create<ast::FloatLiteralExpression>(Source{}, 0.0,
                                                     ast::FloatLiteralExpression::Suffix::kF);
    }
    if (unwrapped->Is<Bool>()) {
        return b.create<ast::BoolLiteralExpression>(Source{}, false);
    }
    // WGSL defines a type constructor with no arguments as the zero value, as in vec3<f32>(). Even
    // a large array thus costs one call and its elements are not visited.
    if (unwrapped->IsAnyOf<Vector, Matrix, Array>()) {
        return b.Call(Source{}, unwrapped->Build(b).expr, utils::Empty);
    }
    if (const auto* s = unwrapped->As<Struct>()) {
        // A structure's members may nest deeply: build their zero values without recursion.
        struct Frame {
            const Struct* s;
            size_t next = 0;
            utils::Vector<const ast::Expression*, 8> args;
        };
        // Each frame is a structure under construction, with its next member index and finished
        // arguments. For S { i32, T { f32 } }, S collects 0i, T is pushed and collects 0.0f, then
        // T(0.0f) is popped into S, giving S(0i, T(0.0f)).
        std::vector<Frame> stack;
        stack.push_back(Frame{s, 0, {}});
        const ast::Expression* result = nullptr;
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.s->members.size()) {
                // The index advances before a nested structure is pushed, so the parent resumes at
                // the following member. The finished child is appended to the parent's arguments
                // at that point, which keeps them in member order.
                const Type* member = top.s->members[top.next++];
                const Type* member_unwrapped = member != nullptr ? member->UnwrapAlias() : nullptr;
                if (member_unwrapped != nullptr && member_unwrapped->Is<Struct>()) {
                    // Growing the vector may move the frames and leave top dangling. Nothing may
                    // touch top after this push, and the continue binds it again.
                    stack.push_back(Frame{member_unwrapped->As<Struct>(), 0, {}});
                    continue;
                }
                // Structures were dealt with above, so this call goes only one level deep. A null
                // member type also comes here and is reported by the callee.
                const auto* value = MakeNullValue(member);
                if (value == nullptr) {
                    return nullptr;
                }
                top.args.Push(value);
                continue;
            }
            // The arguments are moved out and the call is built while the frame still exists,
            // since pop_back destroys it. The call then becomes either the final result or an
            // argument of the enclosing structure.
            const auto* call = b.Call(Source{}, top.s->Build(b).expr, std::move(top.args));
            stack.pop_back();
            if (stack.empty()) {
                result = call;
            } else {
                stack.back().args.Push(call);
            }
        }
        return result;
    }
    Fail() << "can't make null value for type: " << unwrapped->TypeInfo().name;
    return nullptr;
}

// If no zero value can be made, the result still carries the type but has a null expression.
TypedExpression ParserImpl::MakeNullExpression(const Type* type) {
    return {type, MakeNullValue(type)};
}

namespace {
// Extracts the GLSL.std.450 instruction number. In-operand 0 of OpExtInst is the imported set and
// in-operand 1 the number within it. On false, ext_op is left unwritten.
bool ExtOp(const ParserImpl& p, const spvtools::opt::Instruction& inst, uint32_t* ext_op) {
    if (!p.IsGlslExtendedInstruction(inst) || inst.NumInOperands() < 2) {
        return false;
    }
    *ext_op = inst.GetSingleWordInOperand(1);
    return true;
}
}  // namespace

// Gives an operand the signedness its instruction demands. For OpUDiv, an i32 operand x becomes
// bitcast<u32>(x), which keeps the bits and changes only how they are read. An OpExtInst that
// ExtOp does not accept matches no table, so its operand passes through.
TypedExpression ParserImpl::RectifyOperandSignedness(const Instruction& inst,
                                                     TypedExpression&& operand) {
    bool must_be_signed = false;
    bool must_be_unsigned = false;
    uint32_t ext_op = 0;
    if (ExtOp(*this, inst, &ext_op)) {
        must_be_signed = GlslOperandsMustBeSigned(ext_op);
        must_be_unsigned = GlslOperandsMustBeUnsigned(ext_op);
    } else if (inst.opcode() != Op::OpExtInst) {
        must_be_signed = CoreOperandsMustBeSigned(inst.opcode());
        must_be_unsigned = CoreOperandsMustBeUnsigned(inst.opcode());
    }
    // This return precedes the null check, so an empty operand is reported only for instructions
    // that constrain signedness.
    if (!must_be_signed && !must_be_unsigned) {
        return std::move(operand);
    }
    if (operand.type == nullptr || operand.expr == nullptr) {
        Fail() << "internal error: RectifyOperandSignedness given a null expr";
        return {};
    }
    // An operand may be a reference to a variable, while a bitcast yields a plain value, so the
    // type is chosen from what the reference holds.
    const Type* type = operand.type->UnwrapReference();
    auto& b = program_builder_;
    // A null from either type helper means no conversion applies, for example when the operand
    // already has the right signedness. Control then reaches the final return with the operand
    // unchanged.
    if (must_be_unsigned) {
        if (const Type* unsigned_ty = UnsignedTypeFor(type)) {
            return {unsigned_ty, b.create<ast::BitcastExpression>(Source{}, unsigned_ty->Build(b),
                                                                  operand.expr)};
        }
    } else if (const Type* signed_ty = SignedTypeFor(type)) {
        return {signed_ty,
                b.create<ast::BitcastExpression>(Source{}, signed_ty->Build(b), operand.expr)};
    }
    return std::move(operand);
}

// Casts the second operand to the first one's type where WGSL needs them equal. For OpIAdd with an
// i32 and a u32, the second becomes bitcast<i32>(y). Types are compared by pointer, after
// references are removed from both sides.
TypedExpression ParserImpl::MatchSecondOperandSignedness(const Instruction& inst,
                                                         const Type* first_operand_type,
                                                         TypedExpression&& second_operand) {
    const Type* target =
        first_operand_type != nullptr ? first_operand_type->UnwrapReference() : nullptr;
    const Type* second =
        second_operand.type != nullptr ? second_operand.type->UnwrapReference() : nullptr;
    if (target != nullptr && second_operand.expr != nullptr && target != second &&
        SecondOperandTakesFirstType(inst.opcode())) {
        auto& b = program_builder_;
        return {target,
                b.create<ast::BitcastExpression>(Source{}, target->Build(b), second_operand.expr)};
    }
    return std::move(second_operand);
}

// Returns the type WGSL will give the result when the first operand decides it, or null when it
// does not. The argument should be the operand's type after RectifyOperandSignedness, because that
// is what WGSL sees.
const Type* ParserImpl::OperandDictatedResultType(const Instruction& inst,
                                                  const Type* first_operand_type) {
    if (first_operand_type == nullptr) {
        return nullptr;
    }
    uint32_t ext_op = 0;
    const bool dictated = ExtOp(*this, inst, &ext_op) ? GlslResultTakesFirstType(ext_op)
                                                      : CoreResultTakesFirstType(inst.opcode());
    return dictated ? first_operand_type->UnwrapReference() : nullptr;
}

// On entry, result.type is the type SPIR-V declares, though the expression may evaluate to
// another. OpIAdd on i32 operands with a declared u32 result yields an i32 in WGSL, so the sum is
// wrapped as bitcast<u32>(x + y). When both types agree, nothing is added.
TypedExpression ParserImpl::CastToDeclaredResultType(TypedExpression&& result,
                                                     const Instruction& inst,
                                                     const Type* first_operand_type) {
    const Type* forced = OperandDictatedResultType(inst, first_operand_type);
    if (forced != nullptr && result.type != nullptr && result.expr != nullptr &&
        forced != result.type) {
        auto& b = program_builder_;
        return {result.type,
                b.create<ast::BitcastExpression>(Source{}, result.type->Build(b), result.expr)};
    }
    return std::move(result);
}

// Converts only signed integer scalars and vectors. Anything else, including an empty value, is
// returned as it came, so callers can apply this without testing first.
TypedExpression ParserImpl::BitcastToUnsigned(TypedExpression&& value) {
    if (value.type != nullptr && value.expr != nullptr && value.type->IsSignedScalarOrVector()) {
        if (const Type* ty = UnsignedIntTypeOfShape(value.type)) {
            auto& b = program_builder_;
            return {ty, b.create<ast::BitcastExpression>(Source{}, ty->Build(b), value.expr)};
        }
    }
    return std::move(value);
}

TypedExpression ParserImpl::BitcastToSigned(TypedExpression&& value) {
    if (value.type != nullptr && value.expr != nullptr && value.type->IsUnsignedScalarOrVector()) {
        if (const Type* ty = SignedIntTypeOfShape(value.type)) {
            auto& b = program_builder_;
            return {ty, b.create<ast::BitcastExpression>(Source{}, ty->Build(b), value.expr)};
        }
    }
    return std::move(value);
}

// Maps a numeric scalar or vector to the i32 type with the same number of components, so vec3<f32>
// gives vec3<i32>. Unlike SignedTypeFor, it accepts floats and signed types and records a failure
// for a type it cannot map.
const Type* ParserImpl::SignedIntTypeOfShape(const Type* type) {
    if (type == nullptr) {
        Fail() << "no type provided";
        return nullptr;
    }
    if (type->IsAnyOf<F32, U32, I32>()) {
        return type_store_.I32();
    }
    if (const auto* vec = type->As<Vector>()) {
        return type_store_.Vector(type_store_.I32(), vec->size);
    }
    Fail() << "required numeric scalar or vector, but got " << type->TypeInfo().name;
    return nullptr;
}

const Type* ParserImpl::UnsignedIntTypeOfShape(const Type* type) {
    if (type == nullptr) {
        Fail() << "no type provided";
        return nullptr;
    }
    if (type->IsAnyOf<F32, U32, I32>()) {
        return type_store_.U32();
    }
    if (const auto* vec = type->As<Vector>()) {
        return type_store_.Vector(type_store_.U32(), vec->size);
    }
    Fail() << "required numeric scalar or vector, but got " << type->TypeInfo().name;
    return nullptr;
}

// Returns the signed counterpart only for u32 and vectors of u32. Null is the ordinary answer for
// all other types and records no failure; RectifyOperandSignedness takes it to mean that no cast
// is needed.
const Type* ParserImpl::SignedTypeFor(const Type* type) {
    if (type == nullptr) {
        return nullptr;
    }
    if (type->Is<U32>()) {
        return type_store_.I32();
    }
    if (const auto* vec = type->As<Vector>()) {
        if (vec->element_type->Is<U32>()) {
            return type_store_.Vector(type_store_.I32(), vec->size);
        }
    }
    return nullptr;
}

}  // namespace vesk::reader::spirv
