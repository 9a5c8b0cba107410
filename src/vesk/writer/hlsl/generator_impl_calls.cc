// Copyright 2026 The vesk Authors
//
// Builtin calls, value conversions and calls of program functions in the HLSL generator: the
// dispatch of builtins to their writers, the names of the builtins that map to one HLSL
// intrinsic, and the calls of the generated buffer functions, which are written in place.

#include <string>
#include <string_view>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/program.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/type/type.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/builtin_cases.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {

// Tries the cases in a fixed order: texture builtins first, then the builtins with a writer of
// their own in the switch, then the families told apart by predicates, and last the builtins that
// map to one intrinsic by name. The first match writes the whole call and returns. On false, `out`
// may already hold part of the call, for instance an opening parenthesis, so the caller must not
// use the text.
bool GeneratorImpl::EmitBuiltinCall(utils::TextStream& out,
                                    const sem::Call* call,
                                    const sem::Builtin* builtin) {
    const ast::CallExpression* expr = call->Declaration();
    if (builtin->IsTexture()) {
        return EmitTextureCall(out, call, builtin);
    }
    switch (builtin->Type()) {
        case builtin::Function::kAbs:
            if (builtin->ReturnType()->IsUnsignedIntegerScalarOrVector()) {
                // The absolute value of an unsigned integer is the integer itself; HLSL's abs()
                // would take it as signed.
                out << "(";
                if (!EmitExpression(out, expr->args[0])) {
                    return false;
                }
                out << ")";
                return true;
            }
            // Signed and floating-point arguments leave the switch here; no family below is meant
            // for abs, so they end in the name lookup as a plain `abs(x)`.
            break;
        case builtin::Function::kDegrees:
            return EmitDegreesCall(out, expr, builtin);
        // frexp and modf have names in HlslBuiltinName() as well, but they return here before the
        // lookup. HLSL hands back their second result through an out parameter while WGSL returns
        // a structure, so a direct call would not fit; a helper function such as `vesk_modf`
        // bridges the two.
        case builtin::Function::kFrexp:
            return EmitFrexpCall(out, expr, builtin);
        case builtin::Function::kModf:
            return EmitModfCall(out, expr, builtin);
        case builtin::Function::kQuantizeToF16:
            return EmitQuantizeToF16Call(out, expr, builtin);
        case builtin::Function::kSelect:
            return EmitSelectCall(out, expr);
        case builtin::Function::kSign:
            return EmitSignCall(out, call);
        case builtin::Function::kRadians:
            return EmitRadiansCall(out, expr, builtin);
        case builtin::Function::kTrunc:
            return EmitTruncCall(out, expr, builtin);
        default:
            break;
    }
    if (builtin->IsDataPacking()) {
        return EmitDataPackingCall(out, expr, builtin);
    }
    if (builtin->IsDataUnpacking()) {
        return EmitDataUnpackingCall(out, expr, builtin);
    }
    if (builtin->IsBarrier()) {
        return EmitBarrierCall(out, builtin);
    }
    // Atomics on workgroup variables only. Those on storage buffers are calls of generated helper
    // functions by now and go through EmitFunctionCall().
    if (builtin->IsAtomic()) {
        return EmitWorkgroupAtomicCall(out, expr, builtin);
    }
    if (builtin->IsDP4a()) {
        return EmitDP4aCall(out, expr, builtin);
    }

    // The name is looked up before any text is written, so an unsupported builtin leaves `out` as
    // it was. GenerateBuiltinName() has already added the error, hence the bare return.
    const std::string_view name = GenerateBuiltinName(builtin);
    if (name.empty()) {
        return false;
    }

    // HLSL's reversebits and countbits take unsigned integers only.
    if ((builtin->Type() == builtin::Function::kReverseBits ||
         builtin->Type() == builtin::Function::kCountOneBits) &&
        !call->Arguments().IsEmpty() &&
        call->Arguments()[0]->Type()->UnwrapRef()->IsSignedIntegerScalarOrVector()) {
        // The bits go in as unsigned and the result is cast back, because the expression around
        // the call expects a signed value: `countOneBits(x)` with an i32 `x` becomes
        // `asint(countbits(asuint(x)))`. Three parentheses are closed below, one for each call
        // opened here. An unsigned argument takes the plain form further down.
        out << "asint(" << name << "(asuint(";
        if (!EmitExpression(out, expr->args[0])) {
            return false;
        }
        out << ")))";
        return true;
    }

    // The general form keeps the arguments in source order, so it suits only intrinsics whose
    // parameters are ordered as in WGSL: `fma(a, b, c)` becomes `mad(a, b, c)`.
    out << name << "(";
    bool first = true;
    for (const ast::Expression* arg : expr->args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!EmitExpression(out, arg)) {
            return false;
        }
    }
    out << ")";
    return true;
}

// Maps a builtin to the one HLSL intrinsic that stands for it, or to an empty view if there is
// none. The switch has no default label, so a compiler that warns about unhandled enumerators
// points here when a builtin is added. A new builtin belongs in the empty group unless a plain
// call with the same arguments is correct.
std::string_view HlslBuiltinName(builtin::Function function) {
    switch (function) {
        case builtin::Function::kAbs:
        case builtin::Function::kAcos:
        case builtin::Function::kAll:
        case builtin::Function::kAny:
        case builtin::Function::kAsin:
        case builtin::Function::kAtan:
        case builtin::Function::kAtan2:
        case builtin::Function::kCeil:
        case builtin::Function::kClamp:
        case builtin::Function::kCos:
        case builtin::Function::kCosh:
        case builtin::Function::kCross:
        case builtin::Function::kDeterminant:
        case builtin::Function::kDistance:
        case builtin::Function::kDot:
        case builtin::Function::kExp:
        case builtin::Function::kExp2:
        case builtin::Function::kFloor:
        case builtin::Function::kFrexp:
        case builtin::Function::kLdexp:
        case builtin::Function::kLength:
        case builtin::Function::kLog:
        case builtin::Function::kLog2:
        case builtin::Function::kMax:
        case builtin::Function::kMin:
        case builtin::Function::kModf:
        case builtin::Function::kNormalize:
        case builtin::Function::kPow:
        case builtin::Function::kReflect:
        case builtin::Function::kRefract:
        case builtin::Function::kRound:
        case builtin::Function::kSaturate:
        case builtin::Function::kSin:
        case builtin::Function::kSinh:
        case builtin::Function::kSmoothstep:
        case builtin::Function::kSqrt:
        case builtin::Function::kStep:
        case builtin::Function::kTan:
        case builtin::Function::kTanh:
        case builtin::Function::kTranspose:
            // These are spelled alike in WGSL and HLSL, so the builtin's own name serves.
            return builtin::ToString(function);
        case builtin::Function::kCountOneBits:
            return "countbits";
        case builtin::Function::kDpdx:
            return "ddx";
        case builtin::Function::kDpdxCoarse:
            return "ddx_coarse";
        case builtin::Function::kDpdxFine:
            return "ddx_fine";
        case builtin::Function::kDpdy:
            return "ddy";
        case builtin::Function::kDpdyCoarse:
            return "ddy_coarse";
        case builtin::Function::kDpdyFine:
            return "ddy_fine";
        case builtin::Function::kFaceForward:
            return "faceforward";
        // HLSL's own `fma` takes doubles only, so `mad` is the form that accepts these operands.
        case builtin::Function::kFma:
            return "mad";
        case builtin::Function::kFract:
            return "frac";
        // HLSL has a single `fwidth`, so the coarse and fine variants share it, unlike ddx and
        // ddy, which have both.
        case builtin::Function::kFwidth:
        case builtin::Function::kFwidthCoarse:
        case builtin::Function::kFwidthFine:
            return "fwidth";
        case builtin::Function::kInverseSqrt:
            return "rsqrt";
        case builtin::Function::kMix:
            return "lerp";
        case builtin::Function::kReverseBits:
            return "reversebits";
        // Written by EmitBuiltinCall() without a single intrinsic, or lowered by the sanitizer.
        case builtin::Function::kNone:
        case builtin::Function::kAcosh:
        case builtin::Function::kArrayLength:
        case builtin::Function::kAsinh:
        case builtin::Function::kAtanh:
        case builtin::Function::kCountLeadingZeros:
        case builtin::Function::kCountTrailingZeros:
        case builtin::Function::kDegrees:
        case builtin::Function::kDot4I8Packed:
        case builtin::Function::kDot4U8Packed:
        case builtin::Function::kExtractBits:
        case builtin::Function::kFirstLeadingBit:
        case builtin::Function::kFirstTrailingBit:
        case builtin::Function::kInsertBits:
        case builtin::Function::kPack2X16Float:
        case builtin::Function::kPack2X16Snorm:
        case builtin::Function::kPack2X16Unorm:
        case builtin::Function::kPack4X8Snorm:
        case builtin::Function::kPack4X8Unorm:
        case builtin::Function::kQuantizeToF16:
        case builtin::Function::kRadians:
        case builtin::Function::kSelect:
        case builtin::Function::kSign:
        case builtin::Function::kTrunc:
        case builtin::Function::kUnpack2X16Float:
        case builtin::Function::kUnpack2X16Snorm:
        case builtin::Function::kUnpack2X16Unorm:
        case builtin::Function::kUnpack4X8Snorm:
        case builtin::Function::kUnpack4X8Unorm:
        case builtin::Function::kWorkgroupUniformLoad:
        case builtin::Function::kVeskMaterialize:
        // Each macro stands for a run of case labels without the last colon, which is why a colon
        // follows it here.
        VESK_TEXTURE_BUILTIN_CASES:
        VESK_ATOMIC_BUILTIN_CASES:
        VESK_BARRIER_BUILTIN_CASES:
            break;
    }
    return {};
}

// Wraps the lookup so that an empty name also leaves an error, for example "Unknown builtin
// method: acosh". Callers need only test for emptiness and must not report it again.
std::string_view GeneratorImpl::GenerateBuiltinName(const sem::Builtin* builtin) {
    const std::string_view name = HlslBuiltinName(builtin->Type());
    if (name.empty()) {
        diagnostics_.AddError(diag::System::Writer,
                              std::string("Unknown builtin method: ") + builtin->str());
    }
    return name;
}

// Writes a conversion as the target type applied to its single argument: `i32(li)` becomes
// `int(li)`.
bool GeneratorImpl::EmitValueConversion(utils::TextStream& out,
                                        const sem::Call* call,
                                        const sem::ValueConversion* conv) {
    if (!EmitType(out, conv->Target(), builtin::AddressSpace::kUndefined,
                  builtin::Access::kReadWrite, "")) {
        return false;
    }
    out << "(";
    // The emptiness test comes first so that args[0] is not read from an empty list. Both failures
    // return after the type and the parenthesis have been written.
    if (call->Declaration()->args.IsEmpty() || !EmitExpression(out, call->Declaration()->args[0])) {
        return false;
    }
    out << ")";
    return true;
}

// Chooses among three forms by the attributes on the callee's declaration: a buffer size query, a
// buffer read or write put in place of the call, or an ordinary call by name. The first two
// replace the call entirely, so their callees need no HLSL function.
bool GeneratorImpl::EmitFunctionCall(utils::TextStream& out,
                                     const sem::Call* call,
                                     const sem::Function* func) {
    const ast::CallExpression* expr = call->Declaration();
    const ast::Function* decl = func->Declaration();

    for (const ast::Attribute* attr : decl->attributes) {
        if (attr->Is<transform::CalculateArrayLength::BufferSizeIntrinsic>()) {
            // Both arguments are read by index below: the buffer, then the variable that receives
            // its size.
            if (expr->args.Length() < 2) {
                VESK_INTERNAL_ERROR(Writer, diagnostics_)
                    << "buffer size intrinsic needs two arguments";
                return false;
            }
            // The callee's name is dropped and the buffer becomes the object of the method call.
            // The size comes back through the argument, so the text has no value and must stand as
            // a statement.
            if (!EmitExpression(out, expr->args[0])) {
                return false;
            }
            out << ".GetDimensions(";
            if (!EmitExpression(out, expr->args[1])) {
                return false;
            }
            out << ")";
            return true;
        }
    }

    // Only the first attribute of this kind counts: each branch below either returns or leaves the
    // loop.
    for (const ast::Attribute* attr : decl->attributes) {
        auto* intrinsic = attr->As<transform::DecomposeMemoryAccess::Intrinsic>();
        if (intrinsic == nullptr) {
            continue;
        }
        switch (intrinsic->address_space) {
            case builtin::AddressSpace::kStorage:
                if (!intrinsic->IsAtomic()) {
                    return EmitStorageBufferAccess(out, expr, intrinsic);
                }
                // This leaves the switch only; the break after the switch then ends the loop, and
                // the helper is called by name as in `sbatomicStore(0u, 1)`.
                break;  // A call of the atomic helper function.
            case builtin::AddressSpace::kUniform:
                // No atomic test is needed here, since WGSL allows atomics in the workgroup and
                // storage address spaces only.
                return EmitUniformBufferAccess(out, expr, intrinsic);
            default:
                VESK_UNREACHABLE(Writer, diagnostics_)
                    << "unsupported DecomposeMemoryAccess::Intrinsic address space:"
                    << intrinsic->address_space;
                return false;
        }
        break;
    }

    // Reached by ordinary program functions and by the storage atomic helpers, whose arguments are
    // the byte offset followed by the operands.
    out << NameOf(decl->name->symbol) << "(";
    bool first = true;
    for (const ast::Expression* arg : expr->args) {
        if (!first) {
            out << ", ";
        }
        first = false;
        if (!EmitExpression(out, arg)) {
            return false;
        }
    }
    out << ")";
    return true;
}

}  // namespace vesk::writer::hlsl
