// Copyright 2026 The vesk Authors
//
// The definition analysis of the function emitter: every definition gets a DefInfo, and each
// value learns whether it can stay an expression, needs a named `let`, or needs a `var` hoisted
// into an enclosing construct. Phis get their state variables and the writes to them.

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vesk/program_builder.h"
#include "vesk/reader/spirv/enum_converter.h"
#include "vesk/reader/spirv/function.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_type.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

using Instruction = spvtools::opt::Instruction;

// SPIR-V built-ins that need special treatment.
constexpr uint32_t kBuiltInPointSize = 1;
constexpr uint32_t kBuiltInSampleId = 18;
constexpr uint32_t kBuiltInSampleMask = 20;
constexpr uint32_t kBuiltInNumWorkgroups = 24;
constexpr uint32_t kBuiltInWorkgroupId = 26;
constexpr uint32_t kBuiltInLocalInvocationId = 27;
constexpr uint32_t kBuiltInGlobalInvocationId = 28;
constexpr uint32_t kBuiltInLocalInvocationIndex = 29;
constexpr uint32_t kBuiltInVertexIndex = 42;
constexpr uint32_t kBuiltInInstanceIndex = 43;

constexpr uint32_t kStorageClassInput = 1;

// GLSL.std.450 instructions that use an operand several times.
constexpr uint32_t kGlslFaceForward = 70;
constexpr uint32_t kGlslReflect = 71;

uint32_t InId(const Instruction& inst, uint32_t index) {
    if (index >= inst.NumInOperands()) {
        return 0;
    }
    const auto& words = inst.GetInOperand(index).words;
    return words.empty() ? 0 : words[0];
}

}  // namespace

bool FunctionEmitter::RegisterSpecialBuiltins() {
    const auto& special = parser_.SpecialBuiltinIds();
    if (special.empty()) {
        return true;
    }
    // Only the special built-ins that this function names are registered: a module of many
    // entry points declares many of them, and registering all of them in every function would
    // make the work grow with the functions times the built-ins. A built-in is reached only
    // through an operand, so the function's operands find every one it can look up.
    std::vector<std::pair<uint32_t, uint32_t>> used;
    for (const auto& block : function_) {
        for (const auto& inst : block) {
            for (uint32_t i = 0; i < inst.NumOperands(); i++) {
                const spvtools::opt::Operand& operand = inst.GetOperand(i);
                if (!spvIsInIdType(operand.type) || operand.words.empty()) {
                    continue;
                }
                if (auto found = special.find(operand.words[0]); found != special.end()) {
                    used.emplace_back(found->first, found->second);
                }
            }
        }
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());

    size_t index = def_info_.Count();
    for (const auto& [id, builtin] : used) {
        const Instruction* var = def_use_mgr_->GetDef(id);
        VESK_ASSERT(Reader, var != nullptr);
        if (var == nullptr) {
            return false;
        }
        DefInfo* info = &def_storage_.emplace_back(index, *var);
        switch (builtin) {
            case kBuiltInSampleId:
            case kBuiltInNumWorkgroups:
            case kBuiltInWorkgroupId:
            case kBuiltInLocalInvocationId:
            case kBuiltInGlobalInvocationId:
            case kBuiltInLocalInvocationIndex:
            case kBuiltInVertexIndex:
            case kBuiltInInstanceIndex:
                break;
            case kBuiltInPointSize:
                info->omission = Omission::kPointSizePointer;
                break;
            case kBuiltInSampleMask:
                if (InId(*var, 0) == kStorageClassInput) {
                    sample_mask_in_id_ = id;
                    info->omission = Omission::kSampleMaskInPointer;
                } else {
                    sample_mask_out_id_ = id;
                    info->omission = Omission::kSampleMaskOutPointer;
                }
                break;
            default:
                return Fail() << "unrecognized special builtin: "
                              << SpirvEnumName(SpirvEnum::kBuiltIn, builtin);
        }
        def_info_.Replace(id, info);
        index++;
    }
    return true;
}

bool FunctionEmitter::RegisterLocalDefinitions() {
    size_t index = def_info_.Count();
    for (const uint32_t block_id : block_order_) {
        const BlockInfo* block_info = GetBlockInfo(block_id);
        if (block_info == nullptr) {
            continue;
        }
        for (const auto& inst : *block_info->spirv_block) {
            const uint32_t result_id = inst.result_id();
            if (result_id == 0 || inst.opcode() == spv::Op::OpLabel) {
                continue;
            }
            DefInfo* def = &def_storage_.emplace_back(index++, inst);
            def->local = DefInfo::LocalInfo{};
            def->local->def_block_pos = block_info->order_pos;
            def_info_.Replace(result_id, def);

            const auto* type = type_mgr_->GetType(inst.type_id());
            if (type != nullptr && type->AsPointer() != nullptr) {
                uint32_t root = 0;
                switch (inst.opcode()) {
                    case spv::Op::OpUndef:
                        // An optimizer may leave an unused one behind: nothing reads it, so
                        // it is dropped.
                        if (def_use_mgr_->WhileEachUser(&inst, [](const Instruction* user) {
                                return user->opcode() == spv::Op::OpName || user->IsDecoration();
                            })) {
                            def->omission = Omission::kUnread;
                            continue;
                        }
                        return Fail() << "undef pointer is not valid: " << inst.PrettyPrint();
                    case spv::Op::OpVariable:
                        root = result_id;
                        break;
                    case spv::Op::OpAccessChain:
                    case spv::Op::OpInBoundsAccessChain:
                    case spv::Op::OpCopyObject:
                        root = InId(inst, 0);
                        break;
                    default:
                        return Fail() << "pointer defined in function from unknown opcode: "
                                      << inst.PrettyPrint();
                }
                def->pointer_info = PointerInfoOf(root);
            }
            // Opaque handles, and pointers to them, are not emitted as values.
            while (type != nullptr && type->AsPointer() != nullptr) {
                type = type->AsPointer()->pointee_type();
            }
            if (type != nullptr &&
                (type->AsImage() || type->AsSampler() || type->AsSampledImage())) {
                def->omission = Omission::kOpaqueHandle;
            }
        }
    }
    return true;
}

PointerInfo FunctionEmitter::PointerInfoOf(uint32_t id) const {
    for (const UniformBuiltinInput& input : uniform_builtin_inputs_) {
        if (input.var_id == id) {
            // Held in a function-scope variable of the translated entry point.
            return {builtin::AddressSpace::kFunction, builtin::Access::kUndefined};
        }
    }
    if (const DefInfo* info = GetDefInfo(id)) {
        if (info->inst->opcode() == spv::Op::OpVariable) {
            return PointerInfoOfDeclaration(*info->inst);
        }
        return info->pointer_info;
    }
    const Instruction* inst = def_use_mgr_->GetDef(id);
    VESK_ASSERT(Reader, inst);
    if (inst == nullptr) {
        return {};
    }
    return PointerInfoOfDeclaration(*inst);
}

PointerInfo FunctionEmitter::PointerInfoOfDeclaration(
    const spvtools::opt::Instruction& inst) const {
    switch (inst.opcode()) {
        case spv::Op::OpFunctionParameter: {
            const Type* type = parser_.ConvertType(inst.type_id());
            const auto* pointer = type ? type->As<Pointer>() : nullptr;
            if (pointer == nullptr) {
                return {};
            }
            return {pointer->address_space, builtin::Access::kUndefined};
        }
        case spv::Op::OpVariable: {
            // A module-scope variable has the address space and access the module parser gave
            // its declaration (Input and Output variables become private ones).
            if (const ModuleVariable* var = parser_.ModuleVariables().Find(inst.result_id())) {
                return {var->address_space, var->access};
            }
            return {builtin::AddressSpace::kFunction, builtin::Access::kUndefined};
        }
        default:
            VESK_ASSERT(Reader, false && "expected a memory object declaration");
            return {};
    }
}

void FunctionEmitter::RecordUse(uint32_t id, const BlockInfo& using_block) {
    DefInfo* def = GetDefInfo(id);
    if (def == nullptr || !def->local.has_value()) {
        return;
    }
    auto& local = *def->local;
    local.use_count++;
    local.first_use_pos = std::min(local.first_use_pos, using_block.order_pos);
    local.last_use_pos = std::max(local.last_use_pos, using_block.order_pos);
    const BlockInfo* def_block = local.def_block_pos < block_order_.size()
                                     ? GetBlockInfo(block_order_[local.def_block_pos])
                                     : nullptr;
    if (def_block == nullptr || def_block->construct != using_block.construct) {
        local.used_outside_construct = true;
    }
}

std::vector<DefInfo*> FunctionEmitter::DefsInIndexOrder() {
    std::vector<DefInfo*> defs;
    defs.reserve(def_info_.Count());
    // The records are made in index order, one per id, so when none was replaced the storage
    // holds exactly the records of def_info_, already in order.
    if (def_storage_.size() == def_info_.Count()) {
        for (DefInfo& def : def_storage_) {
            defs.push_back(&def);
        }
        return defs;
    }
    for (const auto& entry : def_info_) {
        defs.push_back(entry.value);
    }
    std::sort(defs.begin(), defs.end(),
              [](const DefInfo* a, const DefInfo* b) { return a->def_index < b->def_index; });
    return defs;
}

void FunctionEmitter::FindValuesNeedingNamedOrHoistedDefinition() {
    const auto defs = DefsInIndexOrder();

    // Values that one translation uses several times.
    auto name_it = [&](uint32_t id) {
        if (DefInfo* def = GetDefInfo(id)) {
            def->needs_named_let = true;
        }
    };
    for (const DefInfo* def : defs) {
        const Instruction& inst = *def->inst;
        switch (inst.opcode()) {
            case spv::Op::OpVectorShuffle:
            case spv::Op::OpOuterProduct:
                name_it(InId(inst, 0));
                name_it(InId(inst, 1));
                break;
            default:
                if (parser_.IsGlslExtendedInstruction(inst)) {
                    const uint32_t ext_opcode = InId(inst, 1);
                    if (ext_opcode == kGlslReflect) {
                        name_it(InId(inst, 2));
                        name_it(InId(inst, 3));
                    } else if (ext_opcode == kGlslFaceForward) {
                        name_it(InId(inst, 2));
                    }
                }
                break;
        }
    }

    // Uses, and the phis' state variables and writes.
    for (const uint32_t block_id : block_order_) {
        const BlockInfo* block_info = GetBlockInfo(block_id);
        if (block_info == nullptr) {
            continue;
        }
        for (const auto& inst : *block_info->spirv_block) {
            if (inst.opcode() != spv::Op::OpPhi) {
                // The ids among the operands, in order, as Instruction::ForEachInId() gives
                // them, without a std::function call for each.
                for (uint32_t i = 0; i < inst.NumOperands(); i++) {
                    const spvtools::opt::Operand& operand = inst.GetOperand(i);
                    if (spvIsInIdType(operand.type)) {
                        RecordUse(operand.words[0], *block_info);
                    }
                }
                continue;
            }
            DefInfo* phi = GetDefInfo(inst.result_id());
            if (phi == nullptr || !phi->local.has_value()) {
                continue;
            }
            auto& phi_local = *phi->local;
            phi_local.is_phi = true;
            bool counted_a_pair = false;
            for (uint32_t i = 0; i + 1 < inst.NumInOperands(); i += 2) {
                const uint32_t value_id = InId(inst, i);
                BlockInfo* pred = GetBlockInfo(InId(inst, i + 1));
                if (pred == nullptr || pred->order_pos == kInvalidBlockPos) {
                    continue;  // The predecessor is dead: it writes nothing.
                }
                counted_a_pair = true;
                RecordUse(value_id, *block_info);
                phi_local.first_use_pos = std::min(phi_local.first_use_pos, pred->order_pos);
                phi_local.last_use_pos = std::max(phi_local.last_use_pos, pred->order_pos);
                pred->phi_writes.Push(PhiWrite{inst.result_id(), value_id});
            }
            // A phi whose predecessors are all dead has no state to carry; its variable, if it
            // is used at all, is hoisted below like any other value.
            if (!counted_a_pair) {
                continue;
            }
            const Construct* scope =
                EnclosingScopeOf(phi_local.first_use_pos, phi_local.last_use_pos);
            if (scope != nullptr) {
                if (BlockInfo* scope_head = GetBlockInfo(scope->begin_id)) {
                    scope_head->phi_vars_declared_here.Push(inst.result_id());
                }
            }
        }
    }

    // The construct whose statements hold the definition; null for a value without uses.
    auto defining_construct = [&](const DefInfo& def) -> const Construct* {
        if (!def.local.has_value() || def.omission == Omission::kOpaqueHandle ||
            def.local->use_count == 0) {
            return nullptr;
        }
        const auto& local = *def.local;
        const BlockInfo* def_block = local.def_block_pos < block_order_.size()
                                         ? GetBlockInfo(block_order_[local.def_block_pos])
                                         : nullptr;
        const Construct* def_construct = def_block ? def_block->construct : nullptr;
        // A header's own statements are emitted before its `if` or `switch`.
        if (def_construct != nullptr && local.def_block_pos == def_construct->begin_pos &&
            (def_construct->kind == Construct::kIfSelection ||
             def_construct->kind == Construct::kSwitchSelection) &&
            def_construct->parent != nullptr) {
            def_construct = def_construct->parent;
        }
        return def_construct;
    };
    auto used_beyond = [](const DefInfo& def, const Construct& def_construct) {
        const auto& local = *def.local;
        return local.is_phi ||
               !def_construct.ContainsPos(std::min(local.def_block_pos, local.first_use_pos)) ||
               !def_construct.ContainsPos(local.last_use_pos);
    };

    // WGSL cannot keep a pointer in a variable: an access chain, or a copy of a pointer, used
    // beyond its construct is written out again at each use instead. Its operands are then used
    // there too, so they are counted at the first and the last use, which gives them a name or a
    // variable that those uses can see. A pointer's base is defined before it, so going from the
    // last definition back reaches a base only after every pointer built on it.
    auto forms_pointer = [&](const Instruction& inst) {
        switch (inst.opcode()) {
            case spv::Op::OpAccessChain:
            case spv::Op::OpInBoundsAccessChain:
                return true;
            case spv::Op::OpCopyObject: {
                const auto* type = type_mgr_->GetType(inst.type_id());
                return type != nullptr && type->AsPointer() != nullptr;
            }
            default:
                return false;
        }
    };
    for (auto it = defs.rbegin(); it != defs.rend(); ++it) {
        DefInfo* def = *it;
        const Construct* def_construct = defining_construct(*def);
        if (def_construct == nullptr || def->omission != Omission::kKeep ||
            !forms_pointer(*def->inst) || !used_beyond(*def, *def_construct)) {
            continue;
        }
        def->sink_to_uses = true;
        const BlockInfo* first_use = GetBlockInfo(block_order_[def->local->first_use_pos]);
        const BlockInfo* last_use = GetBlockInfo(block_order_[def->local->last_use_pos]);
        for (uint32_t i = 0; i < def->inst->NumInOperands(); i++) {
            const uint32_t operand = InId(*def->inst, i);
            if (first_use != nullptr) {
                RecordUse(operand, *first_use);
            }
            if (last_use != nullptr) {
                RecordUse(operand, *last_use);
            }
        }
    }

    // Placement.
    for (DefInfo* def : defs) {
        const Construct* def_construct = defining_construct(*def);
        if (def_construct == nullptr || def->sink_to_uses) {
            continue;
        }
        const auto& local = *def->local;
        const uint32_t first_pos = std::min(local.def_block_pos, local.first_use_pos);
        const uint32_t last_pos = local.last_use_pos;

        auto hoist_into = [&](const Construct* scope) {
            if (scope == nullptr) {
                return;
            }
            def->needs_hoisted_var = true;
            if (BlockInfo* scope_head = GetBlockInfo(scope->begin_id)) {
                scope_head->hoisted_def_ids.Push(def->inst->result_id());
            }
        };
        if (used_beyond(*def, *def_construct)) {
            hoist_into(EnclosingScopeOf(first_pos, last_pos));
            continue;
        }
        if (def->pointer_info.address_space != builtin::AddressSpace::kUndefined ||
            !local.used_outside_construct) {
            continue;
        }
        const Construct* scope = EnclosingScopeOf(first_pos, last_pos);
        if (scope == def_construct) {
            def->needs_named_let = true;
        } else {
            hoist_into(scope);
        }
    }
}

}  // namespace vesk::reader::spirv
