// Copyright 2026 The vesk Authors
//
// Atomics, barriers, function calls and the builtin calls of core opcodes in the function
// emitter.

#include <string>
#include <utility>

#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/program_builder.h"
#include "vesk/reader/spirv/failure_stream.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/namer.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/reader/spirv/usage.h"
#include "vesk/transform/spirv_atomic.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {

namespace {

using Instruction = spvtools::opt::Instruction;

// Memory-semantics bits that a control barrier may carry.
constexpr uint32_t kAcquireRelease = 0x8;
// With the acquire-release bit it makes 0x48, the 72 that the tests use for storageBarrier.
// TranslateControlBarrier maps this bit to storageBarrier.
constexpr uint32_t kUniformMemory = 0x40;
// Selects workgroupBarrier. Together with the acquire-release bit it makes 0x108, which is the 264
// of the tests.
constexpr uint32_t kWorkgroupMemory = 0x100;
// Scopes.
constexpr uint32_t kScopeDevice = 1;
// The execution scope that a control barrier must have here, and also the memory scope that
// workgroupBarrier demands. For storageBarrier it is accepted next to kScopeDevice.
constexpr uint32_t kScopeWorkgroup = 2;

// The UniformConstant storage class.
constexpr uint32_t kUniformConstant = 0;

// A call of the builtin named `builtin`.
const ast::CallExpression* BuiltinCall(ProgramBuilder& b,
                                       builtin::Function builtin,
                                       utils::VectorRef<const ast::Expression*> args) {
    // Register yields the symbol of exactly this name, so the call resolves to the WGSL builtin.
    // Symbols().New, which TranslateAtomic uses for its stubs, would pick a fresh name when this
    // one is taken.
    const Symbol name = b.Symbols().Register(builtin::ToString(builtin));
    return b.Call(Source{}, b.Expr(name), std::move(args));
}

}  // namespace

// Tells whether an opcode belongs to TranslateAtomic. The set is deliberately wider than what can
// be translated: the flag and floating-point opcodes count as atomic here, and TranslateAtomic
// then refuses them with an "unsupported atomic op" message. An opcode added here also needs a
// case there, or it ends in the "unhandled atomic op" failure.
bool FunctionEmitter::IsAtomicOpcode(uint32_t opcode) {
    switch (static_cast<spv::Op>(opcode)) {
        case spv::Op::OpAtomicLoad:
        case spv::Op::OpAtomicStore:
        case spv::Op::OpAtomicExchange:
        case spv::Op::OpAtomicCompareExchange:
        case spv::Op::OpAtomicCompareExchangeWeak:
        case spv::Op::OpAtomicIIncrement:
        case spv::Op::OpAtomicIDecrement:
        case spv::Op::OpAtomicIAdd:
        case spv::Op::OpAtomicISub:
        case spv::Op::OpAtomicSMin:
        case spv::Op::OpAtomicUMin:
        case spv::Op::OpAtomicSMax:
        case spv::Op::OpAtomicUMax:
        case spv::Op::OpAtomicAnd:
        case spv::Op::OpAtomicOr:
        case spv::Op::OpAtomicXor:
        case spv::Op::OpAtomicFlagTestAndSet:
        case spv::Op::OpAtomicFlagClear:
        case spv::Op::OpAtomicFMinEXT:
        case spv::Op::OpAtomicFMaxEXT:
        case spv::Op::OpAtomicFAddEXT:
            return true;
        default:
            return false;
    }
}

// Turns an atomic instruction into a call of a body-less stub function that carries the wanted
// builtin as an attribute; a later transform replaces the stub by the real atomic builtin. The
// switch picks the builtin and operand indices, then the arguments are built and checked, and the
// AST gets its new function after those checks. An instruction without a result type, such as
// OpAtomicStore, becomes a statement, others become a definition. Returns false on failure.
bool FunctionEmitter::TranslateAtomic(const Instruction& inst) {
    // The in-operands after the pointer that each opcode passes, in WGSL argument order. The
    // scope and memory-semantics operands are dropped.
    builtin::Function builtin = builtin::Function::kNone;
    // Holds in-operand indices, not ids. For most opcodes in-operand 0 is the pointer, 1 the
    // scope, 2 the memory semantics and 3 the value, which is why 3 recurs below. The pointer is
    // handled apart and has no entry here.
    utils::Vector<uint32_t, 2> operands;
    // Set for increment and decrement, which have no value operand. The literal is made further
    // down, because its suffix depends on the result type.
    bool literal_one = false;
    switch (inst.opcode()) {
        case spv::Op::OpAtomicLoad:
            builtin = builtin::Function::kAtomicLoad;
            break;
        case spv::Op::OpAtomicStore:
            builtin = builtin::Function::kAtomicStore;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicExchange:
            builtin = builtin::Function::kAtomicExchange;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicCompareExchange:
        case spv::Op::OpAtomicCompareExchangeWeak:
            // Both map to the weak form; the comparator comes before the value.
            builtin = builtin::Function::kAtomicCompareExchangeWeak;
            // Compare-exchange has two semantics operands, which shifts the value to index 4 and
            // the comparator to 5. For operands ua, 2, 0, 0, 1, 2 the value is 1 and the
            // comparator 2, so the call reads (ua, 2u, 1u).
            operands.Push(5);
            operands.Push(4);
            break;
        case spv::Op::OpAtomicIIncrement:
            // WGSL has no increment builtin, so this becomes an atomicAdd of a literal one;
            // decrement becomes an atomicSub of one in the same way.
            builtin = builtin::Function::kAtomicAdd;
            literal_one = true;
            break;
        case spv::Op::OpAtomicIDecrement:
            builtin = builtin::Function::kAtomicSub;
            literal_one = true;
            break;
        case spv::Op::OpAtomicIAdd:
            builtin = builtin::Function::kAtomicAdd;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicISub:
            builtin = builtin::Function::kAtomicSub;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicSMin:
        case spv::Op::OpAtomicUMin:
            builtin = builtin::Function::kAtomicMin;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicSMax:
        case spv::Op::OpAtomicUMax:
            builtin = builtin::Function::kAtomicMax;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicAnd:
            builtin = builtin::Function::kAtomicAnd;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicOr:
            builtin = builtin::Function::kAtomicOr;
            operands.Push(3);
            break;
        case spv::Op::OpAtomicXor:
            builtin = builtin::Function::kAtomicXor;
            operands.Push(3);
            break;
        // These are recognised by IsAtomicOpcode but have no WGSL builtin to map to, so they get a
        // message of their own that differs from the one for an unknown opcode.
        case spv::Op::OpAtomicFlagTestAndSet:
        case spv::Op::OpAtomicFlagClear:
        case spv::Op::OpAtomicFMinEXT:
        case spv::Op::OpAtomicFMaxEXT:
        case spv::Op::OpAtomicFAddEXT:
            return Fail() << "unsupported atomic op: " << inst.PrettyPrint();
        default:
            return Fail() << "unhandled atomic op: " << inst.PrettyPrint();
    }
    // Checks the indices before OperandValue reads them, so a truncated instruction ends in a
    // message and not in a read past its operands.
    for (uint32_t index : operands) {
        if (index >= inst.NumInOperands()) {
            return Fail() << "unhandled atomic op: " << inst.PrettyPrint();
        }
    }
    // A load leaves the index list empty, so the loop above checks nothing for it. This test
    // guarantees the pointer at in-operand 0 for that case too.
    if (inst.NumInOperands() == 0) {
        return Fail() << "unhandled atomic op: " << inst.PrettyPrint();
    }

    utils::Vector<TypedExpression, 4> args;
    // The clean-up takes the first argument as the atomic memory location itself (a reference
    // that it takes the address of): a pointer value is passed dereferenced.
    TypedExpression location = OperandValue(inst, 0);
    // A variable such as ua arrives as a reference and stays as it is. A pointer held in a let,
    // for instance x_50, has a pointer type and is passed as *(x_50).
    if (location && location.type && location.type->Is<Pointer>()) {
        location = Dereference(location);
    }
    args.Push(location);
    for (uint32_t index : operands) {
        args.Push(OperandValue(inst, index));
    }
    // Stays null when the instruction defines no value. From here on null means "emit a call
    // statement and give the stub no return type".
    const Type* result_type = nullptr;
    if (inst.type_id() != 0) {
        result_type = parser_.ConvertType(inst.type_id());
        if (result_type == nullptr) {
            return false;
        }
    }
    if (result_type != nullptr) {
        // atomicMin and atomicMax compare with the signedness of the location's type, and WGSL
        // has no way to compare an atomic's value with the other one.
        const Type* value_type = result_type->UnwrapAlias();
        const spv::Op opcode = inst.opcode();
        const bool signed_op = opcode == spv::Op::OpAtomicSMin || opcode == spv::Op::OpAtomicSMax;
        const bool unsigned_op = opcode == spv::Op::OpAtomicUMin || opcode == spv::Op::OpAtomicUMax;
        // The same bits order differently by signedness: 0xFFFFFFFF is -1 as i32 but 4294967295 as
        // u32, so against 1 a signed minimum keeps it and an unsigned one picks 1. A mismatch
        // between opcode and type would silently change the result, hence the failure. Matching
        // pairs, such as OpAtomicSMin on i32, pass through.
        if ((signed_op && value_type->Is<U32>()) || (unsigned_op && value_type->Is<I32>())) {
            return Fail() << "unsupported: "
                          << (signed_op ? "signed atomic minimum or maximum of an unsigned"
                                        : "unsigned atomic minimum or maximum of a signed")
                          << " integer, which WGSL cannot express: " << inst.PrettyPrint();
        }
    }
    // The literal needs the type of the atomic: an i32 result gives 1i and a u32 result 1u.
    // Without an integer scalar result type there is no suffix to choose, so the instruction is
    // refused.
    if (literal_one) {
        const Type* one_type = result_type ? result_type->UnwrapAlias() : nullptr;
        if (one_type == nullptr || !one_type->IsIntegerScalar()) {
            return Fail() << "unhandled atomic op: " << inst.PrettyPrint();
        }
        const auto suffix = one_type->Is<I32>() ? ast::IntLiteralExpression::Suffix::kI
                                                : ast::IntLiteralExpression::Suffix::kU;
        args.Push({one_type, builder_.create<ast::IntLiteralExpression>(Source{}, 1, suffix)});
    }
    // One check covers the location, the operands and the literal, since they were pushed above
    // without a test. It has to precede the parameter loop, which dereferences the type of each
    // argument.
    for (const TypedExpression& arg : args) {
        if (!arg || arg.type == nullptr) {
            return false;
        }
    }
    // Operand and type conversion can record a failure in the parser and still hand back a value.
    // Stopping here keeps a stub for such an instruction out of the module.
    if (!parser_.success()) {
        return false;
    }

    // The stub: one body-less function per instruction.
    utils::Vector<const ast::Parameter*, 4> params;
    // Filled in step with params, so argument i of the call matches parameter p<i> of the stub.
    utils::Vector<const ast::Expression*, 4> call_args;
    for (size_t i = 0; i < args.Length(); i++) {
        // The parameter takes its type from the argument. For the reference ua this builds the
        // plain u32, so an atomicAdd stub reads (p0 : u32, p1 : u32).
        params.Push(builder_.create<ast::Parameter>(Source{},
                                                    builder_.Ident("p" + std::to_string(i)),
                                                    args[i].type->Build(builder_), utils::Empty));
        call_args.Push(args[i].expr);
    }
    // New makes the name unique in the module: the first atomicAdd gives stub_atomicAdd and the
    // next one stub_atomicAdd_1. Nothing may rely on the name to find the builtin; that is what
    // the Stub attribute is for.
    const Symbol stub_name =
        builder_.Symbols().New(std::string("stub_") + builtin::ToString(builtin));
    parser_.NoteAtomicStub();
    // The Stub attribute tells the transform which builtin to put in. The second attribute is
    // needed because a function without a body would otherwise be rejected by validation. The
    // tests read the two by position, so their order matters there.
    utils::Vector<const ast::Attribute*, 2> attributes{
        builder_.create<transform::SpirvAtomic::Stub>(builtin),
        builder_.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody),
    };
    // An empty ast::Type stands for "returns nothing", as for atomicStore.
    const ast::Type return_type = result_type ? result_type->Build(builder_) : ast::Type{};
    builder_.AST().AddFunction(
        builder_.create<ast::Function>(Source{}, builder_.Ident(stub_name), std::move(params),
                                       return_type, nullptr, std::move(attributes), utils::Empty));

    const ast::CallExpression* call =
        builder_.Call(Source{}, builder_.Expr(stub_name), std::move(call_args));
    if (result_type == nullptr) {
        AppendStatement(builder_.create<ast::CallStatement>(Source{}, call));
        return true;
    }
    // The definition has the SPIR-V result type even for compare-exchange, whose WGSL builtin
    // returns a structure. Taking old_value out of that structure is left to the transform that
    // replaces the stub.
    return EmitDefinitionOrHoistedWrite(inst, {result_type, call});
}

// Maps a control barrier to workgroupBarrier, storageBarrier, both in that order, or nothing.
// Scopes and semantics must be constants, because they decide which calls are made. Semantics bits
// are cleared as they are dealt with, and what is left at the end counts as unsupported.
bool FunctionEmitter::TranslateControlBarrier(const Instruction& inst) {
    // Filled in operand order: execution scope, memory scope, memory semantics.
    uint32_t values[3] = {};
    for (uint32_t i = 0; i < 3; i++) {
        // A missing operand and one that is not a declared constant, such as a loaded value, both
        // give null here and share one message.
        const spvtools::opt::analysis::Constant* constant =
            i < inst.NumInOperands()
                ? constant_mgr_->FindDeclaredConstant(inst.GetSingleWordInOperand(i))
                : nullptr;
        if (constant == nullptr) {
            return Fail() << "invalid or missing operands for control barrier";
        }
        if (const auto* scalar = constant->AsScalarConstant()) {
            if (scalar->words().empty()) {
                return Fail() << "invalid or missing operands for control barrier";
            }
            // A null constant is a valid way to write zero and is handled by the next branch;
            // composite constants fall through to the failure.
            values[i] = scalar->words()[0];
        } else if (constant->AsNullConstant() != nullptr) {
            values[i] = 0;
        } else {
            return Fail() << "invalid or missing operands for control barrier";
        }
    }
    const uint32_t execution = values[0];
    const uint32_t memory = values[1];
    uint32_t semantics = values[2];

    // The WGSL barriers synchronise the invocations of one workgroup, so another execution scope
    // has no equivalent.
    if (execution != kScopeWorkgroup) {
        return Fail() << "unsupported control barrier execution scope: "
                      << "expected Workgroup, got: " << SpirvEnumName(SpirvEnum::kScope, execution);
    }
    // Semantics of 256, workgroup memory without the 0x8 bit, fail here, since the WGSL barriers
    // have acquire and release ordering.
    if ((semantics & kAcquireRelease) == 0) {
        return Fail() << "control barrier semantics requires acquire and release";
    }
    // Clearing handled bits drives the final check. With 328 (0x148) this leaves 0x140, the
    // workgroup branch leaves 0x40 and the storage branch 0, so both calls are made. With 8 alone
    // nothing remains: no statement is emitted and the barrier still succeeds.
    semantics &= ~kAcquireRelease;
    if ((semantics & kWorkgroupMemory) != 0) {
        // The memory scope is shared by both kinds of memory. Semantics of 328 with Device scope
        // therefore fail here, although storageBarrier alone would accept that scope.
        if (memory != kScopeWorkgroup) {
            return Fail() << "workgroupBarrier requires workgroup memory scope";
        }
        AppendStatement(builder_.create<ast::CallStatement>(
            Source{}, BuiltinCall(builder_, builtin::Function::kWorkgroupBarrier, utils::Empty)));
        semantics &= ~kWorkgroupMemory;
    }
    if ((semantics & kUniformMemory) != 0) {
        // Device is the scope of storage memory; Workgroup is what our own SPIR-V writer emits
        // for storageBarrier, which orders the storage accesses of one workgroup.
        if (memory != kScopeDevice && memory != kScopeWorkgroup) {
            return Fail() << "storageBarrier requires device memory scope";
        }
        AppendStatement(builder_.create<ast::CallStatement>(
            Source{}, BuiltinCall(builder_, builtin::Function::kStorageBarrier, utils::Empty)));
        semantics &= ~kUniformMemory;
    }
    // A bit that neither branch took has no WGSL barrier. For 2056 (0x808) the value 0x800 is left
    // over, and it is reported as ImageMemory.
    if (semantics != 0) {
        return Fail() << "unsupported control barrier semantics: "
                      << SpirvEnumName(SpirvEnum::kMemorySemantics, semantics);
    }
    return true;
}

// Tells whether the result of an instruction is a texture or sampler handle: an image, a sampler,
// or a pointer into UniformConstant storage. A sampled image value gives false. The instruction
// must have a result type; callers test type_id() first, as TranslateFunctionCall does.
bool FunctionEmitter::HasHandleType(const Instruction& inst) {
    VESK_ASSERT(Reader, inst.type_id() != 0u);
    if (inst.type_id() == 0u) {
        return false;
    }
    const auto* spirv_type = type_mgr_->GetType(inst.type_id());
    VESK_ASSERT(Reader, spirv_type);
    if (spirv_type == nullptr) {
        return false;
    }
    if (spirv_type->AsImage() != nullptr || spirv_type->AsSampler() != nullptr) {
        return true;
    }
    if (const auto* pointer = spirv_type->AsPointer()) {
        // The pointee is not looked at: the storage class alone decides.
        return static_cast<uint32_t>(pointer->storage_class()) == kUniformConstant;
    }
    return false;
}

// Lets a caller pass the result of a definition lookup directly; null counts as "not a handle".
bool FunctionEmitter::HasHandleType(const Instruction* inst) {
    return inst != nullptr && HasHandleType(*inst);
}

// Finds the SPIR-V parameter that receives argument `index`, counted from zero without the callee
// operand. Returns null when the callee is not found or has fewer parameters, so the caller must
// test the result.
const Instruction* FunctionEmitter::CalleeParameter(const Instruction& call, uint32_t index) {
    spvtools::opt::Function* callee = ir_context_.GetFunction(call.GetSingleWordInOperand(0));
    const Instruction* found = nullptr;
    uint32_t count = 0;
    if (callee != nullptr) {
        callee->ForEachParam([&](const Instruction* param) {
            // The counter steps on for each parameter, so the comparison holds once. The walk is
            // not cut short after the match.
            if (count++ == index) {
                found = param;
            }
        });
    }
    return found;
}

// Emits a call of a user function. The argument list is built in three parts: the SPIR-V
// arguments, the uniform built-in inputs that the callee needs, and the kill flag if the callee
// may kill. WGSL matches arguments by position, so the callee's declaration has to list its
// parameters in the same order.
bool FunctionEmitter::TranslateFunctionCall(const Instruction& inst) {
    if (inst.NumInOperands() == 0) {
        return Fail() << "unhandled instruction with opcode "
                      << SpirvEnumName(SpirvEnum::kOpcode, static_cast<uint32_t>(inst.opcode()))
                      << ": " << inst.PrettyPrint();
    }
    // The name comes from the namer, so it equals the one under which the callee is declared, for
    // example x_200 for %200.
    const Symbol callee = builder_.Symbols().Register(namer_.Name(inst.GetSingleWordInOperand(0)));

    utils::Vector<const ast::Expression*, 8> args;
    // Starts at 1 because in-operand 0 is the callee's id.
    for (uint32_t i = 1; i < inst.NumInOperands(); i++) {
        const uint32_t arg_id = inst.GetSingleWordInOperand(i);
        const Instruction* arg_def = def_use_mgr_->GetDef(arg_id);
        TypedExpression arg;
        // The type id is tested before HasHandleType, which asserts that it is not zero.
        if (arg_def != nullptr && arg_def->type_id() != 0 && HasHandleType(*arg_def)) {
            // Textures and samplers are passed as the variables they come from, traced on the
            // side of the parameter: the image of a sampled image passed to a texture.
            const Instruction* param = CalleeParameter(inst, i - 1);
            // A fallback from the recorded use of the argument. When the parameter and its type
            // are known, they decide instead in the next step.
            bool follow_image = parser_.HandleUsageOf(arg_id).is_texture;
            if (const auto* type = param ? type_mgr_->GetType(param->type_id()) : nullptr) {
                const auto* pointer = type->AsPointer();
                follow_image = (pointer ? pointer->pointee_type() : type)->AsImage() != nullptr;
            }
            const Instruction* decl =
                parser_.GetMemoryObjectDeclarationForHandle(arg_id, follow_image);
            if (decl == nullptr) {
                return Fail() << "invalid handle object passed as function parameter";
            }
            // The argument becomes the declaring variable or parameter, not the loaded value: for
            // %61 loaded from %300 the call gets x_300.
            arg = ValueForId(decl->result_id());
            arg.type = parser_.GetHandleTypeForSpirvHandle(*decl);
            // A parameter has the type of what its calls pass, which must be one type.
            if (arg.type != nullptr && param != nullptr &&
                parser_.GetHandleTypeForSpirvHandle(*param) != arg.type && parser_.success()) {
                return Fail() << "handles of different types are passed to parameter "
                              << namer_.Name(param->result_id()) << " of function "
                              << namer_.Name(inst.GetSingleWordInOperand(0)) << ": "
                              << inst.PrettyPrint();
            }
        } else {
            arg = OperandValue(inst, i);
        }
        if (!arg) {
            return false;
        }
        // WGSL needs an explicit address where SPIR-V passes a pointer: for the function variable
        // x_50 the argument becomes &(x_50).
        arg = AddressOfIfPointerResult(arg, arg_def);
        if (!arg) {
            return false;
        }
        args.Push(arg.expr);
    }
    // The callee's uniform built-in inputs follow its SPIR-V parameters.
    const uint32_t callee_id = inst.GetSingleWordInOperand(0);
    for (const ast::Expression* arg : UniformBuiltinCallArguments(callee_id)) {
        args.Push(arg);
    }
    // Used twice: it adds the kill flag as the last argument, and after the call it decides
    // whether the caller must react to a kill.
    const bool callee_may_kill = parser_.FactsOfFunction(callee_id).may_kill;
    if (callee_may_kill) {
        args.Push(KillFlagArgument());
    }
    if (!parser_.success()) {
        return false;
    }

    const ast::CallExpression* call =
        builder_.Call(Source{}, builder_.Expr(callee), std::move(args));
    const Type* result_type = parser_.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        return Fail() << "internal error: no mapped type result of call: " << inst.PrettyPrint();
    }
    // A void call yields no value, so it must be a statement. Other results go through the
    // definition path, which names them after their id, for example x_100.
    if (result_type->Is<Void>()) {
        AppendStatement(builder_.create<ast::CallStatement>(Source{}, call));
    } else if (!EmitDefinitionOrHoistedWrite(inst, {result_type, call})) {
        return false;
    }
    // A callee that may kill and has no return kills whenever it is called.
    return !callee_may_kill ||
           EndKilledInvocation(parser_.FactsOfFunction(callee_id).never_returns);
}

// Maps core opcodes to WGSL builtins by name alone. It says nothing about operand conversion,
// which MakeExtractBitsCall and MakeInsertBitsCall add. kNone marks an opcode without a builtin,
// and MakeCoreBuiltinCall turns that into an internal error.
builtin::Function FunctionEmitter::BuiltinForOpcode(uint32_t opcode) {
    switch (static_cast<spv::Op>(opcode)) {
        case spv::Op::OpDot:
            return builtin::Function::kDot;
        case spv::Op::OpBitFieldInsert:
            return builtin::Function::kInsertBits;
        // Both forms share one builtin, since extractBits takes its signedness from the operand.
        // MakeExtractBitsCall restores the difference by converting that operand.
        case spv::Op::OpBitFieldSExtract:
        case spv::Op::OpBitFieldUExtract:
            return builtin::Function::kExtractBits;
        case spv::Op::OpBitReverse:
            return builtin::Function::kReverseBits;
        case spv::Op::OpBitCount:
            return builtin::Function::kCountOneBits;
        case spv::Op::OpDPdx:
            return builtin::Function::kDpdx;
        case spv::Op::OpDPdy:
            return builtin::Function::kDpdy;
        case spv::Op::OpFwidth:
            return builtin::Function::kFwidth;
        case spv::Op::OpDPdxFine:
            return builtin::Function::kDpdxFine;
        case spv::Op::OpDPdyFine:
            return builtin::Function::kDpdyFine;
        case spv::Op::OpFwidthFine:
            return builtin::Function::kFwidthFine;
        case spv::Op::OpDPdxCoarse:
            return builtin::Function::kDpdxCoarse;
        case spv::Op::OpDPdyCoarse:
            return builtin::Function::kDpdyCoarse;
        case spv::Op::OpFwidthCoarse:
            return builtin::Function::kFwidthCoarse;
        default:
            return builtin::Function::kNone;
    }
}

namespace {

// How each in-operand of a core-opcode builtin call is passed: unchanged, converted to u32, or
// bitcast to the signed or the unsigned integer type of its shape.
enum class ArgKind { kAsIs, kAsU32, kSigned, kUnsigned };

}  // namespace

// The shared shape of the core-opcode builtin calls: the in-operands in order, some converted
// to u32, and the result bitcast to the declared type where WGSL derives another one.
static TypedExpression MakeCoreBuiltinCall(FunctionEmitter& fe,
                                           ParserImpl& parser,
                                           ProgramBuilder& b,
                                           const Instruction& inst,
                                           builtin::Function builtin,
                                           utils::VectorRef<ArgKind> kinds) {
    if (builtin == builtin::Function::kNone) {
        parser.Fail() << "internal error: no builtin for the instruction: " << inst.PrettyPrint();
        return {};
    }
    // Extra operands are tolerated and ignored: the loop below reads as many as there are kinds.
    if (inst.NumInOperands() < kinds.Length()) {
        parser.Fail() << "internal error: missing operands of the instruction: "
                      << inst.PrettyPrint();
        return {};
    }
    utils::Vector<const ast::Expression*, 4> args;
    const Type* first_operand_type = nullptr;
    for (uint32_t i = 0; i < kinds.Length(); i++) {
        TypedExpression arg = fe.OperandValue(inst, i);
        // A null argument skips the conversions and is caught by the one test after them, which
        // also catches a conversion that failed.
        if (arg && kinds[i] == ArgKind::kAsU32) {
            arg = fe.AsU32(arg);
        } else if (arg && kinds[i] == ArgKind::kSigned) {
            arg = parser.BitcastToSigned(std::move(arg));
        } else if (arg && kinds[i] == ArgKind::kUnsigned) {
            arg = parser.BitcastToUnsigned(std::move(arg));
        }
        if (!arg) {
            return {};
        }
        // Recorded after the conversion, so it is the type that WGSL will see and from which it
        // derives the type of the call.
        if (i == 0) {
            first_operand_type = arg.type;
        }
        args.Push(arg.expr);
    }
    const Type* result_type = parser.ConvertType(inst.type_id());
    if (result_type == nullptr) {
        parser.Fail() << "internal error: no mapped type result of call: " << inst.PrettyPrint();
        return {};
    }
    const ast::Expression* call = BuiltinCall(b, builtin, std::move(args));
    if (kinds[0] == ArgKind::kSigned || kinds[0] == ArgKind::kUnsigned) {
        // The call's type is that of its first operand, made to the opcode's signedness.
        const Type* call_type = first_operand_type->UnwrapReference();
        // With OpBitFieldSExtract declared as u32, the value was made i32 and so extractBits
        // yields i32; the bitcast brings it back to u32. If the types agree the call is returned
        // bare.
        if (call_type != result_type->UnwrapAlias()) {
            return {result_type,
                    b.create<ast::BitcastExpression>(Source{}, result_type->Build(b), call)};
        }
        return {result_type, call};
    }
    // For opcodes that keep their first operand unchanged, that operand's type tells whether a
    // cast is needed: OpBitCount declared as u32 on 2i becomes bitcast<u32>(countOneBits(2i)).
    return parser.CastToDeclaredResultType(TypedExpression{result_type, call}, inst,
                                           first_operand_type);
}

// Signedness matters for the extracted field: bits 2 and 3 of 12 (binary 1100) are 11, which gives
// -1 when signed and 3 when unsigned. Offset and count may have either signedness in SPIR-V, but
// WGSL wants u32 for both.
TypedExpression FunctionEmitter::MakeExtractBitsCall(const Instruction& inst) {
    // extractBits extends the sign of a signed value only: the value takes the signedness the
    // opcode names.
    const ArgKind value_kind =
        inst.opcode() == spv::Op::OpBitFieldSExtract ? ArgKind::kSigned : ArgKind::kUnsigned;
    utils::Vector<ArgKind, 4> kinds{value_kind, ArgKind::kAsU32, ArgKind::kAsU32};
    return MakeCoreBuiltinCall(*this, parser_, builder_, inst, builtin::Function::kExtractBits,
                               kinds);
}

// Base and inserted value stay as they are, since inserting bits extends no sign. Offset and count
// are converted to u32, as WGSL requires.
TypedExpression FunctionEmitter::MakeInsertBitsCall(const Instruction& inst) {
    utils::Vector<ArgKind, 4> kinds{ArgKind::kAsIs, ArgKind::kAsIs, ArgKind::kAsU32,
                                    ArgKind::kAsU32};
    return MakeCoreBuiltinCall(*this, parser_, builder_, inst, builtin::Function::kInsertBits,
                               kinds);
}

// For opcodes whose operands match those of the WGSL builtin one to one, such as OpDot or the
// derivatives. The bit-field opcodes need their own makers because of the conversions.
TypedExpression FunctionEmitter::MakeBuiltinCall(const Instruction& inst) {
    utils::Vector<ArgKind, 4> kinds;
    for (uint32_t i = 0; i < inst.NumInOperands(); i++) {
        kinds.Push(ArgKind::kAsIs);
    }
    return MakeCoreBuiltinCall(*this, parser_, builder_, inst,
                               BuiltinForOpcode(static_cast<uint32_t>(inst.opcode())), kinds);
}

}  // namespace vesk::reader::spirv
