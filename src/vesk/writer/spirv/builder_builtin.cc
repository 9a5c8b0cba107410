// Copyright 2026 The vesk Authors
//
// Calls of builtin functions other than the texture and atomic ones: GLSL.std.450 and core
// instructions.

#include <utility>

#include "spirv/unified1/GLSL.std.450.h"
#include "spirv/unified1/spirv.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/bool.h"
#include "vesk/type/manager.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/builtin_cases.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {

// Translates a builtin call into SPIR-V instructions and yields the id of its value, with 0
// standing for failure throughout. GenerateBuiltinCall() resolves the result type, declares
// capabilities and passes texture, barrier and atomic calls to their own methods. For the rest, a
// switch picks an opcode: plain cases break to a shared tail that appends the arguments in order,
// while cases that need reordered, widened or extra operands push their own instructions and
// return. Builtins without a case there are looked up in GlslStd450InstructionFor(), which maps
// them to an extended instruction number, by result type where signedness or floatness matters.
uint32_t GlslStd450InstructionFor(const sem::Builtin* builtin, const type::Type* ret) {
    switch (builtin->Type()) {
        case builtin::Function::kAcos:
            return GLSLstd450Acos;
        case builtin::Function::kAcosh:
            return GLSLstd450Acosh;
        case builtin::Function::kAsin:
            return GLSLstd450Asin;
        case builtin::Function::kAsinh:
            return GLSLstd450Asinh;
        case builtin::Function::kAtan:
            return GLSLstd450Atan;
        case builtin::Function::kAtan2:
            return GLSLstd450Atan2;
        case builtin::Function::kAtanh:
            return GLSLstd450Atanh;
        case builtin::Function::kCeil:
            return GLSLstd450Ceil;
        case builtin::Function::kClamp:
            // The N variants of clamp, max and min have defined results for NaN operands, unlike
            // their F counterparts. Integers need the signedness, as the same bits compare
            // differently: 0xFFFFFFFF is the largest u32 but -1 as i32.
            if (ret->IsFloatScalarOrVector()) {
                return GLSLstd450NClamp;
            }
            return ret->IsUnsignedIntegerScalarOrVector() ? GLSLstd450UClamp : GLSLstd450SClamp;
        case builtin::Function::kCos:
            return GLSLstd450Cos;
        case builtin::Function::kCosh:
            return GLSLstd450Cosh;
        case builtin::Function::kCross:
            return GLSLstd450Cross;
        case builtin::Function::kDegrees:
            return GLSLstd450Degrees;
        case builtin::Function::kDeterminant:
            return GLSLstd450Determinant;
        case builtin::Function::kDistance:
            return GLSLstd450Distance;
        case builtin::Function::kExp:
            return GLSLstd450Exp;
        case builtin::Function::kExp2:
            return GLSLstd450Exp2;
        case builtin::Function::kFaceForward:
            return GLSLstd450FaceForward;
        case builtin::Function::kFloor:
            return GLSLstd450Floor;
        case builtin::Function::kFma:
            return GLSLstd450Fma;
        case builtin::Function::kFract:
            return GLSLstd450Fract;
        // The struct forms of frexp and modf return both parts as one composite value, so no
        // pointer operand for the second part is needed.
        case builtin::Function::kFrexp:
            return GLSLstd450FrexpStruct;
        case builtin::Function::kInverseSqrt:
            return GLSLstd450InverseSqrt;
        case builtin::Function::kLdexp:
            return GLSLstd450Ldexp;
        case builtin::Function::kLength:
            return GLSLstd450Length;
        case builtin::Function::kLog:
            return GLSLstd450Log;
        case builtin::Function::kLog2:
            return GLSLstd450Log2;
        case builtin::Function::kMax:
            if (ret->IsFloatScalarOrVector()) {
                return GLSLstd450NMax;
            }
            return ret->IsUnsignedIntegerScalarOrVector() ? GLSLstd450UMax : GLSLstd450SMax;
        case builtin::Function::kMin:
            if (ret->IsFloatScalarOrVector()) {
                return GLSLstd450NMin;
            }
            return ret->IsUnsignedIntegerScalarOrVector() ? GLSLstd450UMin : GLSLstd450SMin;
        case builtin::Function::kMix:
            return GLSLstd450FMix;
        case builtin::Function::kModf:
            return GLSLstd450ModfStruct;
        case builtin::Function::kNormalize:
            return GLSLstd450Normalize;
        case builtin::Function::kPack2X16Float:
            return GLSLstd450PackHalf2x16;
        case builtin::Function::kPack2X16Snorm:
            return GLSLstd450PackSnorm2x16;
        case builtin::Function::kPack2X16Unorm:
            return GLSLstd450PackUnorm2x16;
        case builtin::Function::kPack4X8Snorm:
            return GLSLstd450PackSnorm4x8;
        case builtin::Function::kPack4X8Unorm:
            return GLSLstd450PackUnorm4x8;
        case builtin::Function::kPow:
            return GLSLstd450Pow;
        case builtin::Function::kRadians:
            return GLSLstd450Radians;
        case builtin::Function::kReflect:
            return GLSLstd450Reflect;
        case builtin::Function::kRefract:
            return GLSLstd450Refract;
        // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. GLSLstd450Round would leave
        // the direction of a tie to the implementation.
        case builtin::Function::kRound:
            return GLSLstd450RoundEven;
        case builtin::Function::kSign:
            return ret->IsSignedIntegerScalarOrVector() ? GLSLstd450SSign : GLSLstd450FSign;
        case builtin::Function::kSin:
            return GLSLstd450Sin;
        case builtin::Function::kSinh:
            return GLSLstd450Sinh;
        case builtin::Function::kSmoothstep:
            return GLSLstd450SmoothStep;
        case builtin::Function::kSqrt:
            return GLSLstd450Sqrt;
        case builtin::Function::kStep:
            return GLSLstd450Step;
        case builtin::Function::kTan:
            return GLSLstd450Tan;
        case builtin::Function::kTanh:
            return GLSLstd450Tanh;
        case builtin::Function::kTrunc:
            return GLSLstd450Trunc;
        case builtin::Function::kUnpack2X16Float:
            return GLSLstd450UnpackHalf2x16;
        case builtin::Function::kUnpack2X16Snorm:
            return GLSLstd450UnpackSnorm2x16;
        case builtin::Function::kUnpack2X16Unorm:
            return GLSLstd450UnpackUnorm2x16;
        case builtin::Function::kUnpack4X8Snorm:
            return GLSLstd450UnpackSnorm4x8;
        case builtin::Function::kUnpack4X8Unorm:
            return GLSLstd450UnpackUnorm4x8;
        // Not a GLSL.std.450 instruction.
        case builtin::Function::kNone:
        // GenerateBuiltinCall() handles abs before it would consult this table, because the
        // unsigned case needs no instruction at all.
        case builtin::Function::kAbs:
        case builtin::Function::kAll:
        case builtin::Function::kAny:
        case builtin::Function::kArrayLength:
        case builtin::Function::kCountLeadingZeros:
        case builtin::Function::kCountOneBits:
        case builtin::Function::kCountTrailingZeros:
        case builtin::Function::kDot:
        case builtin::Function::kDot4I8Packed:
        case builtin::Function::kDot4U8Packed:
        case builtin::Function::kDpdx:
        case builtin::Function::kDpdxCoarse:
        case builtin::Function::kDpdxFine:
        case builtin::Function::kDpdy:
        case builtin::Function::kDpdyCoarse:
        case builtin::Function::kDpdyFine:
        case builtin::Function::kExtractBits:
        case builtin::Function::kFirstLeadingBit:
        case builtin::Function::kFirstTrailingBit:
        case builtin::Function::kFwidth:
        case builtin::Function::kFwidthCoarse:
        case builtin::Function::kFwidthFine:
        case builtin::Function::kInsertBits:
        case builtin::Function::kQuantizeToF16:
        case builtin::Function::kReverseBits:
        case builtin::Function::kSaturate:
        case builtin::Function::kSelect:
        case builtin::Function::kStorageBarrier:
        case builtin::Function::kTranspose:
        case builtin::Function::kWorkgroupBarrier:
        case builtin::Function::kWorkgroupUniformLoad:
        VESK_TEXTURE_BUILTIN_CASES:
        VESK_ATOMIC_BUILTIN_CASES:
        case builtin::Function::kVeskMaterialize:
            // 0 is free to mean "none", since the instruction set reserves that number as invalid.
            // The caller reports it as an error.
            return 0;
    }
    return 0;  // a value outside the enumeration
}

// Use the returned id and not the reserved one as the value of the call: for abs of an unsigned
// value and any/all of a scalar bool, the argument's own id comes back and result_id is never
// defined.
uint32_t Builder::GenerateBuiltinCall(const sem::Call* call, const sem::Builtin* builtin) {
    const Operand result = result_op();
    const uint32_t result_id = std::get<uint32_t>(result);

    // A call that is never evaluated may keep abstract types, and is written in the default
    // concrete ones (see WrittenType()).
    const type::Type* ret = WrittenType(builtin->ReturnType());
    // Resolved before the dispatch below, as the texture and atomic methods take this type id too.
    const uint32_t result_type_id = GenerateTypeIfNeeded(ret);
    if (result_type_id == 0) {
        return 0;
    }

    // The plain derivative opcodes are covered by the Shader capability; the Fine and Coarse ones
    // need this extra one.
    if (builtin->IsFineDerivative() || builtin->IsCoarseDerivative()) {
        module_.PushCapability(SpvCapabilityDerivativeControl);
    }
    if (builtin->IsImageQuery()) {
        module_.PushCapability(SpvCapabilityImageQuery);
    }

    // These three families leave here, before the argument helpers are set up. Their methods
    // return a bool, which is turned into the id or 0.
    if (builtin->IsTexture()) {
        return GenerateTextureBuiltin(call, builtin, Operand(result_type_id), result) ? result_id
                                                                                      : 0;
    }
    if (builtin->IsBarrier()) {
        // OpControlBarrier has no result, so no instruction defines this id. It tells the caller
        // that the call succeeded by not being 0.
        return GenerateControlBarrierBuiltin(builtin) ? result_id : 0;
    }
    if (builtin->IsAtomic()) {
        return GenerateAtomicBuiltin(call, builtin, Operand(result_type_id), result) ? result_id
                                                                                     : 0;
    }

    const auto& args = call->Arguments();
    const auto& params = builtin->Parameters();
    // Type decisions below use the written type, so a parameter that is still abstract is judged
    // by the concrete type it is emitted with.
    auto param_type = [&](size_t i) { return WrittenType(params[i]->Type()); };

    // The value of argument `i`: memory passed where the parameter is not a pointer is loaded,
    // and an abstract-int value passed for an abstract float is converted.
    auto arg_value_id = [&](size_t i) -> uint32_t {
        const sem::ValueExpression* arg = args[i];
        const uint32_t id = GenerateExpression(arg);
        if (id == 0) {
            return 0;
        }
        // For an expression of reference type the id denotes the memory, not its contents. A
        // pointer parameter wants that id as it is; a value parameter needs the load.
        if (!params[i]->Type()->Is<type::Pointer>()) {
            if (auto* ref = As<type::Reference>(arg->Type())) {
                return GenerateLoad(ref, id);
            }
        }
        return GenerateAbstractIntAsFloat(arg->Type(), params[i]->Type(), id);
    };

    // The list begins with result type and result id, the order SPIR-V expects for an instruction
    // with a result. Cases may add operands here before the tail appends the arguments.
    OperandList ops = {result_type_id, result_id};
    uint32_t op = SpvOpNop;

    // OpExtInst expects the import id and then the instruction number ahead of the arguments, so
    // this has to run before any argument is appended. The number is a literal operand, not the id
    // of a constant.
    auto push_glsl_std450 = [&](uint32_t inst) {
        ops.push_back(GetGLSLstd450Import());
        ops.emplace_back(inst);
        op = SpvOpExtInst;
    };

    switch (builtin->Type()) {
        case builtin::Function::kAbs:
            if (ret->IsUnsignedIntegerScalarOrVector()) {
                // abs of an unsigned value is the value itself.
                return arg_value_id(0);
            }
            // Unsigned types have already returned, so whatever is not a float is signed here.
            push_glsl_std450(ret->IsFloatScalarOrVector() ? GLSLstd450FAbs : GLSLstd450SAbs);
            break;
        case builtin::Function::kAny:
        case builtin::Function::kAll:
            // OpAny and OpAll accept vectors only. For a single bool the answer is the bool
            // itself.
            if (param_type(0)->Is<type::Bool>()) {
                return arg_value_id(0);
            }
            op = builtin->Type() == builtin::Function::kAny ? SpvOpAny : SpvOpAll;
            break;
        // OpArrayLength takes a pointer to the enclosing struct and a literal member index, not a
        // pointer to the array. The argument must therefore have the literal form &object.member,
        // so that the struct can be recovered from the syntax tree; a pointer in another form is
        // reported as an internal error.
        case builtin::Function::kArrayLength: {
            auto* address_of = As<ast::UnaryOpExpression>(args[0]->Declaration());
            if (address_of == nullptr || address_of->op != ast::UnaryOp::kAddressOf) {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                    << "arrayLength() expected pointer to member access, got "
                    << args[0]->Declaration()->TypeInfo().name;
                return 0;
            }
            auto* accessor = As<ast::MemberAccessorExpression>(address_of->expr);
            if (accessor == nullptr) {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                    << "arrayLength() expected pointer to member access, got pointer to "
                    << address_of->expr->TypeInfo().name;
                return 0;
            }
            // The object is generated, not the member access, and its id is passed without a load
            // because the instruction needs the struct's address.
            const uint32_t struct_id = GenerateExpression(accessor->object);
            if (struct_id == 0) {
                return 0;
            }
            ops.push_back(struct_id);
            // The object is a reference to the struct, so the reference is stripped before the
            // struct type is looked up.
            const type::Type* object_type = TypeOf(accessor->object)->UnwrapRef();
            auto* str = As<type::Struct>(object_type);
            if (str == nullptr) {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                    << "invalid type (" << object_type->FriendlyName()
                    << ") for runtime array length";
                return 0;
            }
            // A runtime-sized array can only be the last member of a struct, so the index comes
            // from the member count and not from the accessor: three members give index 2.
            ops.push_back(static_cast<uint32_t>(str->Members().Length() - 1));
            if (!push_function_inst(SpvOpArrayLength, std::move(ops))) {
                return 0;
            }
            return result_id;
        }
        case builtin::Function::kCountOneBits:
            op = SpvOpBitCount;
            break;
        case builtin::Function::kDot: {
            auto* vec = param_type(0)->As<type::Vector>();
            // OpDot is defined for floating-point vectors only, hence the expansion for integers.
            if (vec != nullptr && vec->type()->IsIntegerScalar()) {
                // No integer OpDot: multiply the components and sum the products.
                const uint32_t elem_id = GenerateTypeIfNeeded(vec->type());
                if (elem_id == 0) {
                    return 0;
                }
                // Both vectors are generated once, ahead of the loop, and each round extracts from
                // the same two ids.
                const uint32_t a = arg_value_id(0);
                if (a == 0) {
                    return 0;
                }
                const uint32_t b = arg_value_id(1);
                if (b == 0) {
                    return 0;
                }
                uint32_t sum = 0;
                const uint32_t width = vec->Width();
                // For width 3 the rounds give m0 = a0*b0, then s1 = m0 + m1, then result_id = s1 +
                // m2. For (1, 2, 3) and (4, 5, 6) the sums are 4, 14 and 32.
                for (uint32_t i = 0; i < width; i++) {
                    const uint32_t x = module_.NextId();
                    const uint32_t y = module_.NextId();
                    const uint32_t m = module_.NextId();
                    if (!push_function_inst(SpvOpCompositeExtract, {elem_id, x, a, i}) ||
                        !push_function_inst(SpvOpCompositeExtract, {elem_id, y, b, i}) ||
                        !push_function_inst(SpvOpIMul, {elem_id, m, x, y})) {
                        return 0;
                    }
                    // The first product starts the sum, which saves an addition to a zero
                    // constant.
                    if (i == 0) {
                        sum = m;
                        continue;
                    }
                    // The last addition must carry result_id, since that is what the case returns.
                    // This relies on a width of at least 2: with a single component no addition
                    // would run and the id would stay undefined.
                    const uint32_t s = (i == width - 1) ? result_id : module_.NextId();
                    if (!push_function_inst(SpvOpIAdd, {elem_id, s, sum, m})) {
                        return 0;
                    }
                    sum = s;
                }
                return result_id;
            }
            op = SpvOpDot;
            break;
        }
        case builtin::Function::kDot4I8Packed:
        case builtin::Function::kDot4U8Packed: {
            // The arguments are plain 32-bit integers, so a trailing format operand has to say
            // that each holds four 8-bit components. The shared tail adds nothing after the
            // arguments, which is why this case pushes the instruction itself.
            const uint32_t a = arg_value_id(0);
            if (a == 0) {
                return 0;
            }
            const uint32_t b = arg_value_id(1);
            if (b == 0) {
                return 0;
            }
            // The opcode decides how each byte is read: 0xFF counts as -1 in the signed form and
            // as 255 in the unsigned one.
            const uint32_t dot_op =
                builtin->Type() == builtin::Function::kDot4I8Packed ? SpvOpSDot : SpvOpUDot;
            if (!push_function_inst(dot_op,
                                    {result_type_id, result_id, a, b,
                                     uint32_t(SpvPackedVectorFormatPackedVectorFormat4x8Bit)})) {
                return 0;
            }
            return result_id;
        }
        case builtin::Function::kDpdx:
            op = SpvOpDPdx;
            break;
        case builtin::Function::kDpdxCoarse:
            op = SpvOpDPdxCoarse;
            break;
        case builtin::Function::kDpdxFine:
            op = SpvOpDPdxFine;
            break;
        case builtin::Function::kDpdy:
            op = SpvOpDPdy;
            break;
        case builtin::Function::kDpdyCoarse:
            op = SpvOpDPdyCoarse;
            break;
        case builtin::Function::kDpdyFine:
            op = SpvOpDPdyFine;
            break;
        case builtin::Function::kExtractBits:
            // Signedness decides how the upper bits are filled. A 4-bit field of 1111 extracts as
            // -1 with the signed opcode and as 15 with the unsigned one.
            op = param_type(0)->IsUnsignedIntegerScalarOrVector() ? SpvOpBitFieldUExtract
                                                                  : SpvOpBitFieldSExtract;
            break;
        case builtin::Function::kFwidth:
            op = SpvOpFwidth;
            break;
        case builtin::Function::kFwidthCoarse:
            op = SpvOpFwidthCoarse;
            break;
        case builtin::Function::kFwidthFine:
            op = SpvOpFwidthFine;
            break;
        case builtin::Function::kInsertBits:
            // Insertion only replaces bits and extends nothing, so one opcode serves both
            // signednesses.
            op = SpvOpBitFieldInsert;
            break;
        // Handled apart from the table lookup because the third argument may need widening before
        // it can be an operand.
        case builtin::Function::kMix: {
            const uint32_t import_id = GetGLSLstd450Import();
            const uint32_t a = arg_value_id(0);
            if (a == 0) {
                return 0;
            }
            const uint32_t b = arg_value_id(1);
            if (b == 0) {
                return 0;
            }
            uint32_t t = arg_value_id(2);
            if (t == 0) {
                return 0;
            }
            // FMix needs all its operands to have the result type. For mix(vec3, vec3, 0.25) the
            // factor is repeated as (0.25, 0.25, 0.25).
            if (ret->Is<type::Vector>() && param_type(2)->IsScalar()) {
                t = GenerateSplat(t, param_type(0));
                if (t == 0) {
                    return 0;
                }
            }
            if (!push_function_inst(SpvOpExtInst, {result_type_id, result_id, import_id,
                                                   uint32_t(GLSLstd450FMix), a, b, t})) {
                return 0;
            }
            return result_id;
        }
        case builtin::Function::kQuantizeToF16:
            op = SpvOpQuantizeToF16;
            break;
        case builtin::Function::kReverseBits:
            op = SpvOpBitReverse;
            break;
        case builtin::Function::kSelect: {
            // select(f, t, cond) is OpSelect(cond, t, f).
            uint32_t c = arg_value_id(2);
            if (c == 0) {
                return 0;
            }
            const uint32_t t = arg_value_id(1);
            if (t == 0) {
                return 0;
            }
            const uint32_t f = arg_value_id(0);
            if (f == 0) {
                return 0;
            }
            // With vector operands the choice is made per component from a vector of bools. A
            // scalar condition is therefore repeated to the result's width, so that every
            // component takes the same side: for a vec4 result, true becomes four trues.
            if (auto* vec = ret->As<type::Vector>(); vec && param_type(2)->IsScalar()) {
                auto* bool_vec = builder_.Types().Get<type::Vector>(
                    builder_.Types().Get<type::Bool>(), vec->Width());
                // Checked separately so that a failure to create the bool vector type ends the
                // call before the splat.
                if (GenerateTypeIfNeeded(bool_vec) == 0) {
                    return 0;
                }
                c = GenerateSplat(c, bool_vec);
                if (c == 0) {
                    return 0;
                }
            }
            if (!push_function_inst(SpvOpSelect, {result_type_id, result_id, c, t, f})) {
                return 0;
            }
            return result_id;
        }
        case builtin::Function::kTranspose:
            op = SpvOpTranspose;
            break;
        // What has no case above must be in the GLSL.std.450 table. A builtin found in neither
        // place, such as saturate or countLeadingZeros, ends in the error below and so must not
        // reach this method as a call.
        default: {
            const uint32_t inst = GlslStd450InstructionFor(builtin, ret);
            if (inst == 0) {
                VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                    << "unknown method " << builtin->str();
                return 0;
            }
            push_glsl_std450(inst);
            break;
        }
    }

    // Guards against a case that breaks without choosing an opcode, which would otherwise push an
    // OpNop with operands.
    if (op == SpvOpNop) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "unable to determine operator for: " << builtin->str();
        return 0;
    }
    // Shared tail for builtins whose operands are their arguments in source order. For extended
    // instructions the list already holds the import id and the instruction number, so the
    // arguments land behind those.
    for (size_t i = 0; i < args.Length(); i++) {
        const uint32_t id = arg_value_id(i);
        if (id == 0) {
            return 0;
        }
        ops.push_back(id);
    }
    // The list is moved from here and must not be read afterwards.
    if (!push_function_inst(op, std::move(ops))) {
        return 0;
    }
    return result_id;
}

}  // namespace vesk::writer::spirv
