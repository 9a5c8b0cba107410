// Copyright 2026 The vesk Authors
//
// Barriers and atomics in the HLSL generator. HLSL has no atomic types: workgroup atomics are
// the Interlocked intrinsics on groupshared variables and storage atomics the Interlocked
// methods of RWByteAddressBuffer, all of which hand back the previous value through an out
// parameter, so every atomic writes a result variable before its statement.

#include <string>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/program.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/function.h"
#include "vesk/sem/variable.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/builtin_cases.h"
#include "vesk/writer/hlsl/generator_impl.h"

namespace vesk::writer::hlsl {

// Writes just the intrinsic call into `out`, with no line of its own and no semicolon, since a
// barrier has no value to keep in a result variable. Both forms end in WithGroupSync, so besides
// ordering memory accesses they hold each thread until its whole group has reached the call.
bool GeneratorImpl::EmitBarrierCall(utils::TextStream& out, const sem::Builtin* builtin) {
    switch (builtin->Type()) {
        case builtin::Function::kWorkgroupBarrier:
            // Orders accesses to groupshared memory, the storage that workgroup variables are
            // written as.
            out << "GroupMemoryBarrierWithGroupSync()";
            return true;
        case builtin::Function::kStorageBarrier:
            // Orders accesses to device memory, which covers the byte-address buffers that storage
            // variables become; groupshared data is not covered by this intrinsic.
            out << "DeviceMemoryBarrierWithGroupSync()";
            return true;
        // Not barriers: EmitBuiltinCall() sends only barriers here.
        case builtin::Function::kNone:
        // The remaining enumerators are listed through macros rather than a `default`, so a
        // compiler that checks enum switches can report a builtin that none of the lists names.
        VESK_TEXTURE_BUILTIN_CASES:
        VESK_ATOMIC_BUILTIN_CASES:
        VESK_OTHER_BUILTIN_CASES:
            break;
    }
    VESK_UNREACHABLE(Writer, diagnostics_) << "unexpected barrier builtin type " << builtin->str();
    return false;
}

// Works in two places at once: declarations and the Interlocked line go out through Line() ahead
// of the statement, while `out` receives the expression that stands for the call. For
// `atomicAdd(a, 5)` on an i32 the lines are `int atomic_result = 0;` and `InterlockedAdd(a, 5,
// atomic_result);`, and `out` gets `atomic_result`. Only the store differs, putting the call
// itself into `out`.
bool GeneratorImpl::EmitWorkgroupAtomicCall(utils::TextStream& out,
                                            const ast::CallExpression* expr,
                                            const sem::Builtin* builtin) {
    const std::string result = UniqueIdentifier("atomic_result");
    const type::Type* ret = builtin->ReturnType();
    // A void builtin has no type to declare the result with, so this step is skipped and the store
    // case below declares the variable from its value operand. For compare-exchange `ret` is the
    // result structure, and EmitValue() writes its zero value.
    if (!ret->Is<type::Void>()) {
        auto pre = Line();
        if (!EmitTypeAndName(pre, ret, builtin::AddressSpace::kUndefined,
                             builtin::Access::kUndefined, result)) {
            return false;
        }
        pre << " = ";
        if (!EmitValue(pre, ret, 0)) {
            return false;
        }
        pre << ";";
    }

    // The type of argument `i` without its reference, so that it can declare a plain local. The
    // compare-exchange case uses it for the copy of the comparand.
    auto arg_type = [&](size_t i) { return Sem().GetVal(expr->args[i])->Type()->UnwrapRef(); };
    // Shared form of the builtins whose arguments map one to one onto an intrinsic: the arguments
    // in source order, then the result variable as the trailing out argument. The call is a
    // complete line ending in a semicolon, and only the variable's name goes to `out`.
    auto interlocked = [&](const char* name) {
        auto pre = Line();
        pre << name << "(";
        for (size_t i = 0; i < expr->args.Length(); i++) {
            if (i > 0) {
                pre << ", ";
            }
            // HLSL has no InterlockedSub, so a subtraction is an addition of the negated operand;
            // argument 0 is the destination and is left alone. This holds for u32 too because the
            // arithmetic wraps: 7 - 5 becomes 7 + (2^32 - 5), which is 2 modulo 2^32.
            if (i == 1 && builtin->Type() == builtin::Function::kAtomicSub) {
                // The operand is negated; an operand that is itself negative is parenthesised,
                // since "--1" does not compile and "--(x)" would decrement x.
                utils::TextStream operand;
                // The operand goes into a stream of its own first, because its first character
                // decides how the minus sign is attached: `5` gives `-5`, while `-5` gives
                // `-(-5)`.
                if (!EmitExpression(operand, expr->args[i])) {
                    return false;
                }
                const std::string text = operand.str();
                if (!text.empty() && text[0] == '-') {
                    pre << "-(" << text << ")";
                } else {
                    pre << "-" << text;
                }
                continue;
            }
            if (!EmitExpression(pre, expr->args[i])) {
                return false;
            }
        }
        pre << ", " << result << ");";
        out << result;
        return true;
    };

    switch (builtin->Type()) {
        // An OR with 0 leaves the stored value as it is and hands back the previous one, which
        // makes it an atomic read.
        case builtin::Function::kAtomicLoad: {
            auto pre = Line();
            pre << "InterlockedOr(";
            if (!EmitExpression(pre, expr->args[0])) {
                return false;
            }
            pre << ", 0, " << result << ");";
            out << result;
            return true;
        }
        case builtin::Function::kAtomicStore: {
            // The builtin returns void, so the variable's type is taken from the value parameter.
            // The variable exists only to fill the out argument that InterlockedExchange requires;
            // the old value it receives is not used.
            const type::Type* value_type = builtin->Parameters()[1]->Type()->UnwrapRef();
            {
                auto pre = Line();
                if (!EmitTypeAndName(pre, value_type, builtin::AddressSpace::kUndefined,
                                     builtin::Access::kUndefined, result)) {
                    return false;
                }
                pre << " = ";
                if (!EmitValue(pre, value_type, 0)) {
                    return false;
                }
                pre << ";";
            }
            // The call is written to `out` without a semicolon, not as a line of its own: a store
            // yields no value, so the call itself is the expression.
            out << "InterlockedExchange(";
            if (!EmitExpression(out, expr->args[0])) {
                return false;
            }
            out << ", ";
            if (!EmitExpression(out, expr->args[1])) {
                return false;
            }
            out << ", " << result << ")";
            return true;
        }
        case builtin::Function::kAtomicAdd:
        case builtin::Function::kAtomicSub:
            return interlocked("InterlockedAdd");
        case builtin::Function::kAtomicMax:
            return interlocked("InterlockedMax");
        case builtin::Function::kAtomicMin:
            return interlocked("InterlockedMin");
        case builtin::Function::kAtomicAnd:
            return interlocked("InterlockedAnd");
        case builtin::Function::kAtomicOr:
            return interlocked("InterlockedOr");
        case builtin::Function::kAtomicXor:
            return interlocked("InterlockedXor");
        case builtin::Function::kAtomicExchange:
            return interlocked("InterlockedExchange");
        case builtin::Function::kAtomicCompareExchangeWeak: {
            // The declaration of the result variable has been written already, yet the structure
            // still precedes it in the output because `helpers_` is placed at the top. Repeated
            // calls are harmless, as EmitStructType() writes each structure once.
            if (!EmitStructType(&helpers_, ret->As<type::Struct>())) {
                return false;
            }
            // The comparand is used twice, in the intrinsic call and in the `exchanged` test, so
            // it is evaluated once into a variable. Writing the expression twice would repeat its
            // side effects and could compare against a different value.
            const std::string compare = UniqueIdentifier("atomic_compare_value");
            {
                auto pre = Line();
                if (!EmitTypeAndName(pre, arg_type(1), builtin::AddressSpace::kUndefined,
                                     builtin::Access::kUndefined, compare)) {
                    return false;
                }
                pre << " = ";
                if (!EmitExpression(pre, expr->args[1])) {
                    return false;
                }
                pre << ";";
            }
            {
                auto pre = Line();
                pre << "InterlockedCompareExchange(";
                if (!EmitExpression(pre, expr->args[0])) {
                    return false;
                }
                pre << ", " << compare << ", ";
                if (!EmitExpression(pre, expr->args[2])) {
                    return false;
                }
                // The member names `old_value` and `exchanged` are written as literal text here
                // and below, so they must match the members that EmitStructType() writes for this
                // structure.
                pre << ", " << result << ".old_value);";
            }
            // Has to follow the intrinsic line, which fills `old_value`. With 4 in memory,
            // comparand 4 and new value 9, `old_value` is 4 and `exchanged` is true; with 5 in
            // memory, `old_value` is 5, `exchanged` is false and memory keeps 5.
            Line() << result << ".exchanged = " << result << ".old_value == " << compare << ";";
            out << result;
            return true;
        }
        // Not atomic builtins: EmitBuiltinCall() sends only atomic builtins here.
        case builtin::Function::kNone:
        VESK_TEXTURE_BUILTIN_CASES:
        VESK_BARRIER_BUILTIN_CASES:
        VESK_OTHER_BUILTIN_CASES:
            break;
    }
    VESK_UNREACHABLE(Writer, diagnostics_) << "unsupported atomic builtin: " << builtin->str();
    return false;
}

// Writes a complete function definition instead of an expression. Each takes the offset into the
// buffer as its first parameter and names the buffer directly in its body, so one helper serves
// one buffer. The operation in `intrinsic` selects the body; the types come from the signature of
// `func`.
bool GeneratorImpl::EmitStorageAtomicIntrinsic(
    const ast::Function* func,
    const transform::DecomposeMemoryAccess::Intrinsic* intrinsic) {
    using Op = transform::DecomposeMemoryAccess::Intrinsic::Op;

    const sem::Function* sem = program_->Sem().Get(func);
    // Function and buffer names both pass through NameOf(), which gives the same written name for
    // every use, so the definition agrees with other places that write these names the same way.
    const std::string_view fn = NameOf(func->name->symbol);
    const std::string_view buffer = NameOf(intrinsic->Buffer()->identifier->symbol);
    const type::Type* ret = sem->ReturnType();
    // Parameter 0 is the offset and parameter 1 the value, or the comparand for compare-exchange.
    // A load has the offset alone, so `value_type` is null there and its case must not use it.
    const type::Type* value_type =
        sem->Parameters().Length() > 1 ? sem->Parameters()[1]->Type()->UnwrapRef() : nullptr;
    const auto undefined_space = builtin::AddressSpace::kUndefined;
    const auto undefined_access = builtin::Access::kUndefined;

    // Every form ends with the closing brace and an empty line, also after a failed type.
    auto close = [&](bool ok) {
        TextLine("}");
        Line();
        return ok;
    };

    // Shared form of the operations that take one value and return the previous one. The value
    // parameter is declared with `ret`, since operand and result have the same type here. The
    // closing brace is left to close(), which runs after this lambda has returned.
    auto rmw = [&](const char* method) {
        {
            auto decl = Line();
            if (!EmitTypeAndName(decl, ret, undefined_space, undefined_access, fn)) {
                return false;
            }
            decl << "(uint offset, ";
            if (!EmitTypeAndName(decl, ret, undefined_space, undefined_access, "value")) {
                return false;
            }
            decl << ") {";
        }
        // Lasts until the lambda returns, so the body is indented while the brace written by
        // close() is back at the level of the signature. The other cases wrap their bodies in
        // lambdas to the same effect.
        ScopedIndent indent(this);
        {
            auto l = Line();
            if (!EmitTypeAndName(l, ret, undefined_space, undefined_access, "original_value")) {
                return false;
            }
            l << " = 0;";
        }
        // The operand is always the parameter name, so a plain `-` is enough for a subtraction: it
        // gives `-value`, and the double minus that the workgroup form guards against cannot
        // arise.
        Line() << buffer << "." << method << "(offset, "
               << (intrinsic->op == Op::kAtomicSub ? "-" : "") << "value, original_value);";
        TextLine("return original_value;");
        return true;
    };

    switch (intrinsic->op) {
        // Reads by an OR with zero, as the workgroup load does, but `value` is here the out
        // argument and becomes the return value.
        case Op::kAtomicLoad: {
            bool ok = [&] {
                {
                    auto decl = Line();
                    if (!EmitTypeAndName(decl, ret, undefined_space, undefined_access, fn)) {
                        return false;
                    }
                    decl << "(uint offset) {";
                }
                ScopedIndent indent(this);
                {
                    auto l = Line();
                    if (!EmitTypeAndName(l, ret, undefined_space, undefined_access, "value")) {
                        return false;
                    }
                    l << " = 0;";
                }
                // A uint zero for a uint value: glslang takes the literal's own type for the
                // operation's operand and gives SPIR-V that mixes int and uint.
                Line() << buffer << ".InterlockedOr(offset, " << (ret->Is<type::U32>() ? "0u" : "0")
                       << ", value);";
                TextLine("return value;");
                return true;
            }();
            return close(ok);
        }
        // The only helper that returns nothing, so its signature starts with a literal `void` and
        // the value parameter takes its type from `value_type`.
        case Op::kAtomicStore: {
            bool ok = [&] {
                {
                    auto decl = Line();
                    decl << "void " << fn << "(uint offset, ";
                    if (!EmitTypeAndName(decl, value_type, undefined_space, undefined_access,
                                         "value")) {
                        return false;
                    }
                    decl << ") {";
                }
                ScopedIndent indent(this);
                {
                    // Receives the previous value that InterlockedExchange hands back. It needs no
                    // initial value because nothing reads it.
                    auto l = Line();
                    if (!EmitTypeAndName(l, value_type, undefined_space, undefined_access,
                                         "ignored")) {
                        return false;
                    }
                    l << ";";
                }
                Line() << buffer << ".InterlockedExchange(offset, value, ignored);";
                return true;
            }();
            return close(ok);
        }
        case Op::kAtomicAdd:
        case Op::kAtomicSub:
            return close(rmw("InterlockedAdd"));
        case Op::kAtomicMax:
            return close(rmw("InterlockedMax"));
        case Op::kAtomicMin:
            return close(rmw("InterlockedMin"));
        case Op::kAtomicAnd:
            return close(rmw("InterlockedAnd"));
        case Op::kAtomicOr:
            return close(rmw("InterlockedOr"));
        case Op::kAtomicXor:
            return close(rmw("InterlockedXor"));
        case Op::kAtomicExchange:
            return close(rmw("InterlockedExchange"));
        // The signature has three parameters: offset, comparand and new value, the last two of the
        // same type. The result structure is named but not declared here, so its declaration has
        // to stand ahead of this function in the output.
        case Op::kAtomicCompareExchangeWeak: {
            bool ok = [&] {
                {
                    auto decl = Line();
                    if (!EmitTypeAndName(decl, ret, undefined_space, undefined_access, fn)) {
                        return false;
                    }
                    decl << "(uint offset, ";
                    if (!EmitTypeAndName(decl, value_type, undefined_space, undefined_access,
                                         "compare")) {
                        return false;
                    }
                    decl << ", ";
                    if (!EmitTypeAndName(decl, value_type, undefined_space, undefined_access,
                                         "value")) {
                        return false;
                    }
                    decl << ") {";
                }
                ScopedIndent indent(this);
                {
                    auto l = Line();
                    if (!EmitTypeAndName(l, ret, undefined_space, undefined_access, "result")) {
                        return false;
                    }
                    l << "=";
                    if (!EmitValue(l, ret, 0)) {
                        return false;
                    }
                    l << ";";
                }
                Line() << buffer
                       << ".InterlockedCompareExchange(offset, compare, value, result.old_value);";
                // The comparand is a parameter and thus already evaluated, so it can be used twice
                // without the extra variable of the workgroup form. The test must follow the
                // exchange, which sets `old_value`.
                TextLine("result.exchanged = result.old_value == compare;");
                TextLine("return result;");
                return true;
            }();
            return close(ok);
        }
        // Reached for an operation that is not atomic. No signature has been written at this
        // point, so it returns without close(), which would add a stray brace.
        default:
            VESK_UNREACHABLE(Writer, diagnostics_)
                << "unsupported atomic DecomposeMemoryAccess::Intrinsic::Op: "
                << static_cast<uint32_t>(intrinsic->op);
            return false;
    }
}

}  // namespace vesk::writer::hlsl
