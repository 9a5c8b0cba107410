// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/generator_impl_ir.h"

#include <algorithm>
#include <string>
#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/constant/value.h"
#include "vesk/ir/binary.h"
#include "vesk/ir/block.h"
#include "vesk/ir/constant.h"
#include "vesk/ir/function.h"
#include "vesk/ir/function_terminator.h"
#include "vesk/ir/instruction.h"
#include "vesk/ir/module.h"
#include "vesk/ir/var.h"
#include "vesk/number.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/u32.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"

namespace vesk::writer::spirv {

// Lowers an IR module to SPIR-V words. Generate() walks the functions, and the emitters below it
// fill the sections of one shared module, which is encoded at the end. Types and constants get
// their ids at first use and are remembered in maps keyed by their IR objects, so that later uses
// share one declaration. Something that cannot be written adds an error and sets the shared
// failed_ flag; emitters that owe an id then return 0, callers stop at their next check of the
// flag, and Generate() gives up the half-built module.
size_t GeneratorImplIr::FunctionTypeHasher::operator()(const FunctionType& ft) const {
    uint64_t hash = ft.return_type_id;
    for (uint32_t id : ft.param_type_ids) {
        // Multiplying before mixing in the next id makes the order of the parameters count.
        // EmitFunction() passes an empty list, so there the hash is the return type's id itself.
        hash = hash * 0x100000001b3ull ^ id;
    }
    return static_cast<size_t>(hash);
}

GeneratorImplIr::GeneratorImplIr(const ir::Module* module, bool zero_init_workgroup_memory)
    : ir_(module), zero_init_workgroup_memory_(zero_init_workgroup_memory) {}

GeneratorImplIr::~GeneratorImplIr() = default;

bool GeneratorImplIr::Generate() {
    module_.PushCapability(SpvCapabilityShader);
    module_.PushMemoryModel(SpvOpMemoryModel,
                            {Word(SpvAddressingModelLogical), Word(SpvMemoryModelGLSL450)});
    // A shader module needs an entry point. The syntax-tree path adds an empty one to a program
    // without any; this one does not yet.
    const bool has_entry_point =
        std::any_of(ir_->functions.begin(), ir_->functions.end(), [](const ir::Function* func) {
            return func->pipeline_stage != ir::Function::PipelineStage::kUndefined;
        });
    // An empty function list ends here too, since any_of over nothing is false. The loop below
    // then stops before its first function.
    if (!has_entry_point) {
        NotWrittenYet("modules without entry points");
    }
    for (const ir::Function* func : ir_->functions) {
        if (failed_) {
            break;
        }
        EmitFunction(func);
    }
    // A module that breaks SPIR-V's limits cannot be written at all.
    module_.Iterate([&](const Instruction& inst) {
        // The flag is tested for each instruction, so the first one that is too long is reported
        // and the rest are skipped.
        if (!failed_) {
            const std::string message = CheckInstructionLength(inst);
            if (!message.empty()) {
                LimitExceeded(message);
            }
        }
    });
    // The internal errors raised in EmitEntryPoint() and Value() do not set failed_, so the
    // diagnostics are asked as well.
    if (failed_ || diagnostics_.ContainsErrors()) {
        return false;
    }
    // The bound goes into the header ahead of the module's words, so each id must have been handed
    // out by now.
    writer_.WriteHeader(module_.IdBound());
    writer_.WriteModule(&module_);
    return true;
}

void GeneratorImplIr::EmitFunction(const ir::Function* func) {
    // The IR keeps no parameters: written without them, the function would have another
    // signature, and an entry point would lose its inputs.
    if (func->parameter_count != 0) {
        NotWrittenYet("function parameters");
        return;
    }
    // Drawn before anything else of the function, because the name, the execution mode and the
    // entry point refer to the function by this id before its declaration exists.
    const uint32_t id = module_.NextId();
    OperandList name_operands = {id, func->name.Name()};
    if (std::string message = CheckInstructionLimits("OpName", name_operands); !message.empty()) {
        LimitExceeded(message);
        return;
    }
    module_.PushDebug(SpvOpName, std::move(name_operands));
    if (func->pipeline_stage != ir::Function::PipelineStage::kUndefined) {
        EmitEntryPoint(func, id);
    }

    // A failure inside EmitEntryPoint() does not return at once; the check after this call catches
    // it together with a return type that cannot be written.
    const uint32_t return_type_id = Type(func->return_type);
    if (failed_) {
        return;
    }
    FunctionType function_type{return_type_id, {}};
    uint32_t function_type_id = 0;
    // SPIR-V forbids declaring the same function type twice, so functions with equal signatures
    // must share one id. Two void functions without parameters give one OpTypeFunction.
    if (auto it = function_types_.find(function_type); it != function_types_.end()) {
        function_type_id = it->second;
    } else {
        function_type_id = module_.NextId();
        module_.PushType(SpvOpTypeFunction, {function_type_id, return_type_id});
        function_types_.emplace(function_type, function_type_id);
    }

    Instruction declaration(
        SpvOpFunction, {return_type_id, id, Word(SpvFunctionControlMaskNone), function_type_id});
    const uint32_t label_id = module_.NextId();
    // EmitBlock() and EmitBinary() append to this member, so it has to be in place before the body
    // is emitted.
    current_function_ = Function(std::move(declaration), Word(label_id), {});
    EmitBlock(func->start_target);
    // Pushed even when the body failed halfway; that does no harm, because Generate() writes no
    // words once failed_ is set.
    module_.PushFunction(std::move(current_function_));
    current_function_ = Function();
}

void GeneratorImplIr::EmitEntryPoint(const ir::Function* func, uint32_t id) {
    uint32_t model = 0;
    switch (func->pipeline_stage) {
        case ir::Function::PipelineStage::kCompute: {
            // An entry point without a recorded size gets a LocalSize of 1 1 1.
            const auto size = func->workgroup_size.value_or(std::array<uint32_t, 3>{1, 1, 1});
            module_.PushExecutionMode(SpvOpExecutionMode, {id, Word(SpvExecutionModeLocalSize),
                                                           size[0], size[1], size[2]});
            model = SpvExecutionModelGLCompute;
            break;
        }
        case ir::Function::PipelineStage::kFragment:
            // SPIR-V requires a fragment entry point to state its origin; a vertex entry point
            // needs no execution mode.
            module_.PushExecutionMode(SpvOpExecutionMode,
                                      {id, Word(SpvExecutionModeOriginUpperLeft)});
            model = SpvExecutionModelFragment;
            break;
        case ir::Function::PipelineStage::kVertex:
            model = SpvExecutionModelVertex;
            break;
        default:
            VESK_INTERNAL_ERROR(Writer, diagnostics_) << "undefined pipeline stage for entry point";
            return;
    }
    // No interface ids follow the name: functions with parameters are refused earlier, and neither
    // outputs nor module-scope variables are written.
    OperandList operands = {model, id, func->name.Name()};
    if (std::string message = CheckInstructionLimits("OpEntryPoint", operands); !message.empty()) {
        LimitExceeded(message);
        return;
    }
    module_.PushEntryPoint(SpvOpEntryPoint, std::move(operands));
}

void GeneratorImplIr::LimitExceeded(const std::string& message) {
    // The IR keeps no source locations, so the error carries none.
    diagnostics_.AddError(diag::System::Writer, "SPIR-V limit exceeded: " + message);
    // Unlike NotWrittenYet(), this does not look at the flag first: its callers reach it while
    // failed_ is still unset, which keeps the report to one error.
    failed_ = true;
}

void GeneratorImplIr::NotWrittenYet(const std::string& what) {
    // Only the first: what follows it may depend on it, and a second message would say nothing
    // new about the program.
    if (!failed_) {
        diagnostics_.AddError(diag::System::Writer,
                              "the IR path of the SPIR-V writer does not write this yet: " + what);
        failed_ = true;
    }
}

void GeneratorImplIr::EmitBlock(const ir::Block* block) {
    if (block == nullptr) {
        NotWrittenYet("unimplemented branch target");
        return;
    }
    for (const ir::Instruction* inst : block->instructions) {
        uint32_t id = 0;
        if (auto* binary = inst->As<ir::Binary>()) {
            id = EmitBinary(binary);
        } else {
            NotWrittenYet(std::string("unimplemented instruction: ") + inst->TypeInfo().name);
        }
        // Covers both an instruction of another kind and an operand or type refused inside
        // EmitBinary(). Leaving here keeps the placeholder id 0 out of values_.
        if (failed_) {
            return;
        }
        // Later instructions name this one as an operand by its pointer, and Value() finds its id
        // here.
        values_[inst] = id;
    }
    // The body must be one block that leaves the function directly. An `if` or a `loop` branches
    // to another kind of node and is refused here.
    if (!block->branch.target || !block->branch.target->Is<ir::FunctionTerminator>()) {
        NotWrittenYet("unimplemented branch target");
        return;
    }
    if (!block->branch.args.IsEmpty()) {
        // A function that returns a value needs OpReturnValue and, for an entry point, an
        // output variable; neither is written yet.
        NotWrittenYet("unimplemented return value");
        return;
    }
    current_function_.push_inst(SpvOpReturn, {});
}

uint32_t GeneratorImplIr::EmitBinary(const ir::Binary* binary) {
    // The result id is drawn before those of the type and the operands. For the first addition `1
    // + 2` of a module with one function, the sum is %5, its type %6 and the constants %7 and %8.
    // SPIR-V does not ask for ids in rising order.
    const uint32_t id = module_.NextId();
    uint32_t opcode = SpvOpNop;
    switch (binary->kind) {
        case ir::Binary::Kind::kAdd:
            opcode = binary->Type()->IsIntegerScalarOrVector() ? SpvOpIAdd : SpvOpFAdd;
            break;
        default:
            NotWrittenYet("unimplemented binary instruction: " +
                          std::to_string(static_cast<uint32_t>(binary->kind)));
            return 0;
    }
    // Types and constants go to the module's own section, not to the current function, so they
    // stand ahead of the addition that uses them.
    const uint32_t type_id = Type(binary->Type());
    const uint32_t lhs_id = Value(binary->lhs);
    const uint32_t rhs_id = Value(binary->rhs);
    current_function_.push_inst(opcode, {type_id, id, lhs_id, rhs_id});
    return id;
}

uint32_t GeneratorImplIr::Value(const ir::Value* value) {
    if (auto* constant = As<ir::Constant>(value)) {
        return Constant(constant);
    }
    if (auto* inst = As<ir::Instruction>(value)) {
        // An operand is found only if its instruction was emitted earlier, so the order of
        // instructions in the block matters.
        auto it = values_.find(inst);
        if (it != values_.end()) {
            return it->second;
        }
        // A function's own variables are refused where they are declared, ahead of any use, so
        // an unwritten variable is one of the module's, which are not written.
        if (inst->Is<ir::Var>()) {
            NotWrittenYet("module-scope variables");
            return 0;
        }
        VESK_INTERNAL_ERROR(Writer, diagnostics_) << "missing instruction result";
        return 0;
    }
    NotWrittenYet(std::string("unhandled value node: ") +
                  (value ? value->TypeInfo().name : "<null>"));
    return 0;
}

uint32_t GeneratorImplIr::Type(const type::Type* type) {
    // The key is the pointer, so this relies on equal types being one object. Two objects for i32
    // would declare OpTypeInt 32 1 twice, which SPIR-V does not allow.
    if (auto it = types_.find(type); it != types_.end()) {
        return it->second;
    }
    const uint32_t id = module_.NextId();
    if (Is<type::Void>(type)) {
        module_.PushType(SpvOpTypeVoid, {id});
    } else if (Is<type::Bool>(type)) {
        module_.PushType(SpvOpTypeBool, {id});
    } else if (Is<type::I32>(type)) {
        // The last operand is the signedness: 1 for i32, 0 for u32.
        module_.PushType(SpvOpTypeInt, {id, Word(32), Word(1)});
    } else if (Is<type::U32>(type)) {
        module_.PushType(SpvOpTypeInt, {id, Word(32), Word(0)});
    } else if (Is<type::F32>(type)) {
        module_.PushType(SpvOpTypeFloat, {id, Word(32)});
    } else if (Is<type::F16>(type)) {
        // A 16-bit float type is invalid without this capability. It is requested here so that
        // modules without f16 do not demand it.
        module_.PushCapability(SpvCapabilityFloat16);
        module_.PushType(SpvOpTypeFloat, {id, Word(16)});
    } else {
        NotWrittenYet("unhandled type: " + (type ? type->FriendlyName() : std::string("<null>")));
        return 0;
    }
    // Reached only for a type that was written, so the map holds no id without a declaration.
    types_[type] = id;
    return id;
}

uint32_t GeneratorImplIr::Constant(const ir::Constant* constant) {
    // Found by object, not by value: one constant used for both operands is declared once, while
    // two objects holding the same number get two declarations, which SPIR-V permits.
    if (auto it = constants_.find(constant); it != constants_.end()) {
        return it->second;
    }
    const uint32_t id = module_.NextId();
    const constant::Value* value = constant->value;
    const type::Type* type = value->Type();
    // Must come before the constant is pushed, since both go to the same section and the type has
    // to be declared first.
    const uint32_t type_id = Type(type);
    if (type->Is<type::Bool>()) {
        // A bool constant has no value operand; the opcode itself says true or false.
        module_.PushType(value->ValueAs<bool>() ? SpvOpConstantTrue : SpvOpConstantFalse,
                         {type_id, id});
    } else if (type->Is<type::I32>()) {
        // The cast keeps the two's complement bits, so -1 is written as 0xFFFFFFFF.
        module_.PushType(SpvOpConstant,
                         {type_id, id, static_cast<uint32_t>(value->ValueAs<i32>().value)});
    } else if (type->Is<type::U32>()) {
        module_.PushType(SpvOpConstant, {type_id, id, value->ValueAs<u32>().value});
    } else if (type->Is<type::F32>()) {
        module_.PushType(SpvOpConstant, {type_id, id, Operand(value->ValueAs<f32>().value)});
    } else if (type->Is<type::F16>()) {
        // A 16-bit constant still fills a whole word, with its bits in the low half: 1.0 is
        // 0x3C00.
        module_.PushType(
            SpvOpConstant,
            {type_id, id, static_cast<uint32_t>(value->ValueAs<f16>().BitsRepresentation())});
    } else {
        // When Type() has already refused the type, its message stands, because NotWrittenYet()
        // keeps the first one.
        NotWrittenYet("unhandled constant type: " + type->FriendlyName());
        return 0;
    }
    constants_[constant] = id;
    return id;
}

}  // namespace vesk::writer::spirv
