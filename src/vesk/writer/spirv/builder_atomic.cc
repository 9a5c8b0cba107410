// Copyright 2026 The vesk Authors
//
// Atomic builtins and the control barrier of the SPIR-V builder.

#include "spirv/unified1/spirv.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/bool.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/pointer.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/builtin_cases.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {

// Emits SPIR-V for the barrier and atomic builtins, which GenerateBuiltinCall() hands over once it
// has resolved the result type. Both methods follow one pattern: turn scopes and memory semantics
// into constant ids, generate the operands, then push the instruction into the current function.
// An id of 0 from any generator means failure and becomes a false return, so nothing is pushed
// with a missing operand. The atomics run with relaxed ordering, and ordering between invocations
// comes from the barriers.
bool Builder::GenerateControlBarrierBuiltin(const sem::Builtin* builtin) {
    uint32_t semantics = 0;
    switch (builtin->Type()) {
        case builtin::Function::kStorageBarrier:
            // Acquire-release alone names no memory to order; the second bit selects it. Storage
            // buffers fall under UniformMemory, workgroup variables under WorkgroupMemory.
            semantics = SpvMemorySemanticsAcquireReleaseMask | SpvMemorySemanticsUniformMemoryMask;
            break;
        case builtin::Function::kWorkgroupBarrier:
            semantics =
                SpvMemorySemanticsAcquireReleaseMask | SpvMemorySemanticsWorkgroupMemoryMask;
            break;
        // Not barriers: GenerateBuiltinCall() sends only barriers here.
        case builtin::Function::kNone:
        VESK_TEXTURE_BUILTIN_CASES:
        VESK_ATOMIC_BUILTIN_CASES:
        VESK_OTHER_BUILTIN_CASES:
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
                << "unexpected barrier builtin type " << builtin::ToString(builtin->Type());
            return false;
    }
    // Both barriers synchronise the workgroup's invocations and order its memory.
    const uint32_t execution = GenerateConstantIfNeeded(ScalarConstant::U32(SpvScopeWorkgroup));
    const uint32_t memory = GenerateConstantIfNeeded(ScalarConstant::U32(SpvScopeWorkgroup));
    const uint32_t semantics_id = GenerateConstantIfNeeded(ScalarConstant::U32(semantics));
    if (execution == 0 || memory == 0 || semantics_id == 0) {
        return false;
    }
    return push_function_inst(SpvOpControlBarrier, {execution, memory, semantics_id});
}

// The caller supplies the result type and the result id. Every path that yields a value must
// define exactly that id, because the caller returns it as the value of the call.
bool Builder::GenerateAtomicBuiltin(const sem::Call* call,
                                    const sem::Builtin* builtin,
                                    Operand result_type,
                                    Operand result_id) {
    auto* pointer = builtin->Parameters()[0]->Type()->As<type::Pointer>();
    if (pointer == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "the first parameter of " << builtin::ToString(builtin->Type())
            << " is not a pointer";
        return false;
    }
    const builtin::AddressSpace address_space = pointer->AddressSpace();

    uint32_t memory_id = 0;
    // The memory scope follows the pointer's address space: storage memory can be shared across
    // the whole device, workgroup memory within one workgroup. Other address spaces are rejected
    // here.
    switch (address_space) {
        case builtin::AddressSpace::kStorage:
            memory_id = GenerateConstantIfNeeded(ScalarConstant::U32(SpvScopeDevice));
            break;
        case builtin::AddressSpace::kWorkgroup:
            memory_id = GenerateConstantIfNeeded(ScalarConstant::U32(SpvScopeWorkgroup));
            break;
        default:
            VESK_UNREACHABLE(Writer, builder_.Diagnostics())
                << "unhandled atomic address space " << address_space;
            return false;
    }
    if (memory_id == 0) {
        return false;
    }

    // None means relaxed: the operation is atomic but orders no other memory access.
    const uint32_t semantics_id =
        GenerateConstantIfNeeded(ScalarConstant::U32(SpvMemorySemanticsMaskNone));
    if (semantics_id == 0) {
        return false;
    }

    const auto& args = call->Arguments();
    const uint32_t pointer_id = GenerateExpression(args[0]);
    if (pointer_id == 0) {
        return false;
    }

    // Stays 0 for a load, which has the pointer as its sole argument. Otherwise it is the last
    // argument, which for compare-exchange is the new value and not the comparator.
    uint32_t value_id = 0;
    if (args.Length() > 1) {
        value_id = GenerateExpression(args[args.Length() - 1]);
        if (value_id == 0) {
            return false;
        }
    }

    // Max and min have separate signed and unsigned opcodes. The bits 0xFFFFFFFF are -1 as i32 but
    // 4294967295 as u32, so against 1 the signed maximum is 1 and the unsigned one 0xFFFFFFFF.
    auto is_i32 = [&](size_t param) {
        return builtin->Parameters()[param]->Type()->Is<type::I32>();
    };

    uint32_t op = SpvOpNop;
    switch (builtin->Type()) {
        // Load and store return early because their operands differ from the shared form at the
        // end: a load has no value, a store has no result type or id.
        case builtin::Function::kAtomicLoad:
            return push_function_inst(
                SpvOpAtomicLoad, {result_type, result_id, pointer_id, memory_id, semantics_id});
        case builtin::Function::kAtomicStore:
            return push_function_inst(SpvOpAtomicStore,
                                      {pointer_id, memory_id, semantics_id, value_id});
        case builtin::Function::kAtomicAdd:
            op = SpvOpAtomicIAdd;
            break;
        case builtin::Function::kAtomicSub:
            op = SpvOpAtomicISub;
            break;
        case builtin::Function::kAtomicMax:
            op = is_i32(1) ? SpvOpAtomicSMax : SpvOpAtomicUMax;
            break;
        case builtin::Function::kAtomicMin:
            op = is_i32(1) ? SpvOpAtomicSMin : SpvOpAtomicUMin;
            break;
        case builtin::Function::kAtomicAnd:
            op = SpvOpAtomicAnd;
            break;
        case builtin::Function::kAtomicOr:
            op = SpvOpAtomicOr;
            break;
        case builtin::Function::kAtomicXor:
            op = SpvOpAtomicXor;
            break;
        case builtin::Function::kAtomicExchange:
            op = SpvOpAtomicExchange;
            break;
        // The builtin takes (pointer, comparator, value), while the instruction wants the value
        // before the comparator. With 5 in memory, comparator 5 and value 9, memory becomes 9 and
        // the result is {5, true}; with comparator 4, memory stays 5 and the result is {5, false}.
        case builtin::Function::kAtomicCompareExchangeWeak: {
            const uint32_t comparator_id = GenerateExpression(args[1]);
            if (comparator_id == 0) {
                return false;
            }
            // result_type is the two-member result struct, but the instruction yields the bare
            // integer, so its type is taken from the value parameter.
            const uint32_t value_type_id =
                GenerateTypeIfNeeded(call->Target()->Parameters()[2]->Type());
            if (value_type_id == 0) {
                return false;
            }
            const uint32_t bool_type_id = GenerateTypeIfNeeded(builder_.Types().Get<type::Bool>());
            if (bool_type_id == 0) {
                return false;
            }
            // The equal and the unequal semantics are both None.
            const uint32_t old_value_id = module_.NextId();
            if (!push_function_inst(SpvOpAtomicCompareExchange,
                                    {value_type_id, old_value_id, pointer_id, memory_id,
                                     semantics_id, semantics_id, value_id, comparator_id})) {
                return false;
            }
            // The instruction returns just the old value. The exchange took place exactly when
            // that equals the comparator.
            const uint32_t exchanged_id = module_.NextId();
            if (!push_function_inst(SpvOpIEqual,
                                    {bool_type_id, exchanged_id, old_value_id, comparator_id})) {
                return false;
            }
            // The operands must match the member order of the result struct: old value first, then
            // the flag.
            return push_function_inst(SpvOpCompositeConstruct,
                                      {result_type, result_id, old_value_id, exchanged_id});
        }
        // Not atomic builtins: GenerateBuiltinCall() sends only atomic builtins here.
        case builtin::Function::kNone:
        VESK_TEXTURE_BUILTIN_CASES:
        VESK_BARRIER_BUILTIN_CASES:
        VESK_OTHER_BUILTIN_CASES:
            VESK_UNREACHABLE(Writer, builder_.Diagnostics())
                << "unhandled atomic builtin " << builtin::ToString(builtin->Type());
            return false;
    }
    // Shared form of the read-modify-write operations, each of which returns the value held before
    // the operation.
    return push_function_inst(
        op, {result_type, result_id, pointer_id, memory_id, semantics_id, value_id});
}

}  // namespace vesk::writer::spirv
