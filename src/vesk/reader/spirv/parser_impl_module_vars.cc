// Copyright 2026 The vesk Authors
//
// Module-scope declarations: the module's types, overrides for specialization constants and
// module-scope variables, and the declaration makers the function emitter shares.

#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/var.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv {
namespace {

using Op = spv::Op;

// Storage class numbers from the SPIR-V specification. They are compared with in-operand 0 of an
// OpVariable and, for Image, of an OpTypePointer.
constexpr uint32_t kStorageClassUniformConstant = 0;
constexpr uint32_t kStorageClassInput = 1;
constexpr uint32_t kStorageClassUniform = 2;
constexpr uint32_t kStorageClassOutput = 3;
constexpr uint32_t kStorageClassWorkgroup = 4;
constexpr uint32_t kStorageClassImage = 11;
constexpr uint32_t kStorageClassStorageBuffer = 12;
// Both decorations carry one value, so their entries are two words long: the number here, then the
// SpecId or the byte offset.
constexpr uint32_t kDecorationSpecId = 1;
constexpr uint32_t kDecorationOffset = 35;

}  // namespace

// Works in three scans over the module's types and values. The first checks that each buffer
// variable points to a structure, the second converts the types, and the third checks the layout
// of uniform buffers. The third relies on the first having refused malformed variables. The
// pointer type of the Position member is settled last.
bool ParserImpl::RegisterModuleTypes() {
    if (!succeeded_) {
        return false;
    }
    for (const auto& inst : spirv_module_->types_values()) {
        if (inst.opcode() != Op::OpVariable || inst.NumInOperands() < 1) {
            continue;
        }
        const uint32_t storage_class = inst.GetSingleWordInOperand(0);
        if (storage_class != kStorageClassStorageBuffer && storage_class != kStorageClassUniform) {
            continue;
        }
        const Instruction* ptr = def_use_->GetDef(inst.type_id());
        if (ptr == nullptr || ptr->opcode() != Op::OpTypePointer) {
            return Fail() << "OpVariable type expected to be a pointer: " << inst.PrettyPrint();
        }
        // In-operand 1 of a pointer type is the pointee. An array of structures or a bare scalar
        // as the buffer's type ends in the same message.
        const Instruction* pointee =
            ptr->NumInOperands() > 1 ? def_use_->GetDef(ptr->GetSingleWordInOperand(1)) : nullptr;
        if (pointee == nullptr || pointee->opcode() != Op::OpTypeStruct) {
            // Reported, and the scan goes on.
            Fail() << "WGSL does not support arrays of buffers: " << inst.PrettyPrint();
        }
    }
    for (const auto& inst : spirv_module_->types_values()) {
        const uint32_t id = inst.result_id();
        // A pointer to a texel serves only the image atomics, which RegisterHandleUsage()
        // refuses: unused, it stands for nothing in WGSL.
        if (inst.opcode() == Op::OpTypePointer && inst.NumInOperands() > 0 &&
            inst.GetSingleWordInOperand(0) == kStorageClassImage) {
            continue;
        }
        // types_values() also lists constants and variables. GetType() finds nothing for their
        // ids, so only the types among them are converted.
        if (id != 0 && type_analysis_->GetType(id) != nullptr) {
            ConvertType(id);
        }
    }
    for (const auto& inst : spirv_module_->types_values()) {
        // The scans above may report a failure and go on, so it is looked for here before this
        // scan relies on what they checked.
        if (!succeeded_) {
            return false;
        }
        if (inst.opcode() != Op::OpVariable || inst.NumInOperands() < 1 ||
            inst.GetSingleWordInOperand(0) != kStorageClassUniform) {
            continue;
        }
        const Instruction* ptr = def_use_->GetDef(inst.type_id());
        // The pointer needs no second test: the first scan has refused Uniform variables whose
        // type is not a pointer to a structure.
        const uint32_t pointee = ptr->GetSingleWordInOperand(1);
        // A BufferBlock structure in SPIR-V's Uniform class is a storage buffer, and the 16-byte
        // spacing is a rule of WGSL's uniform address space alone.
        if (buffer_block_type_ids_.count(pointee) == 0 && !CheckUniformMemberSpacing(pointee)) {
            return false;
        }
    }
    auto& info = position_builtin_;
    // An access chain into the Position member needs the member's reference type only, which
    // ReferenceTypeTo() makes without the pointer type where it can: the pointer type is then not
    // looked for. Where it cannot, the pointer type is found (or declared) and converted now.
    if (info.struct_type_id != 0 && info.position_member_pointer_type_id == 0 &&
        !MakesReferenceWithoutPointerType(info.position_member_type_id)) {
        info.position_member_pointer_type_id = type_analysis_->FindPointerToType(
            info.position_member_type_id, static_cast<spv::StorageClass>(info.storage_class));
        ConvertType(info.position_member_pointer_type_id);
    }
    return succeeded_;
}

// Checks that the member after a nested structure starts a multiple of 16 bytes after that
// structure's own start. With the structure at offset 16, a next member at 48 passes (32 bytes),
// while one at 40 is refused (24 bytes, 8 left over). struct_id has to name a structure, since its
// definition is used without a test.
bool ParserImpl::CheckUniformMemberSpacing(uint32_t struct_id) {
    // The structures the buffer holds, as members or array elements at any depth, each once.
    std::vector<uint32_t> pending{struct_id};
    // The outer structure is in the set from the start, and each id is queued only when it is
    // first inserted. A structure used by several members is checked once.
    std::unordered_set<uint32_t> seen{struct_id};
    auto is_struct = [this](uint32_t id) {
        const Instruction* def = def_use_->GetDef(id);
        return def != nullptr && def->opcode() == Op::OpTypeStruct;
    };
    while (!pending.empty()) {
        const uint32_t id = pending.back();
        pending.pop_back();
        const Instruction* def = def_use_->GetDef(id);
        const uint32_t num_members = def->NumInOperands();
        const auto decorations = AllMemberDecorationsOf(id, num_members);
        // The signed 64-bit result leaves room for -1 as the mark of a missing Offset, and lets
        // the subtraction below hold the difference of two 32-bit offsets in either direction
        // without wrapping.
        auto offset_of = [&](uint32_t member) -> int64_t {
            for (const auto& decoration : decorations[member]) {
                if (decoration.size() == 2 && decoration[0] == kDecorationOffset) {
                    return decoration[1];
                }
            }
            return -1;
        };
        for (uint32_t member = 0; member < num_members; member++) {
            uint32_t type_id = def->GetSingleWordInOperand(member);
            // The element of an array, of an array of arrays...
            for (const Instruction* type = def_use_->GetDef(type_id);
                 type != nullptr &&
                 (type->opcode() == Op::OpTypeArray || type->opcode() == Op::OpTypeRuntimeArray);
                 type = def_use_->GetDef(type_id)) {
                // In-operand 0 of both array types is the element type. The loop ends at the first
                // type that is not an array, so an array of arrays of a structure leads to that
                // structure.
                type_id = type->GetSingleWordInOperand(0);
            }
            if (is_struct(type_id) && seen.insert(type_id).second) {
                pending.push_back(type_id);
            }
            // This looks at the previous member's own type, not at the element type found above:
            // an array of structures does not set off the spacing test, though its element
            // structure is still queued. The first member has nothing before it.
            if (member == 0 || !is_struct(def->GetSingleWordInOperand(member - 1))) {
                continue;
            }
            const int64_t previous = offset_of(member - 1);
            const int64_t offset = offset_of(member);
            // Without an Offset on both members there is no distance to judge. Members listed in
            // descending order of offset give a negative difference, which is held to the same
            // multiple.
            if (previous < 0 || offset < 0 || (offset - previous) % 16 == 0) {
                continue;
            }
            return Fail() << "member " << member << " of structure %" << id << " ("
                          << names_.Name(id) << ") lies " << (offset - previous)
                          << " bytes after the start of the structure member before it, in a "
                             "uniform buffer: WGSL's uniform address space needs a multiple of "
                             "16 bytes there";
        }
    }
    return true;
}

// Lets module-scope pointers come from variables alone, since WGSL has no other pointer value at
// module scope. A null pointer is refused even when nothing uses it, while an undefined one is
// tolerated as long as nothing reads it.
bool ParserImpl::CheckPointerRoots() {
    if (!succeeded_) {
        return false;
    }
    // Names and decorations do not read a value.
    auto used = [this](const Instruction& inst) {
        // WhileEachUser() stops and returns false at the first user for which the callback returns
        // false. The negation is therefore true as soon as one user is neither a name nor a
        // decoration.
        return !def_use_->WhileEachUser(&inst, [](const Instruction* user) {
            return user->opcode() == Op::OpName || user->IsDecoration();
        });
    };
    for (const auto& inst : spirv_module_->types_values()) {
        // Type declarations are in the same list but have no result type, so they have no pointer
        // value to check.
        if (inst.type_id() == 0) {
            continue;
        }
        const auto* type = type_analysis_->GetType(inst.type_id());
        if (type == nullptr || type->AsPointer() == nullptr) {
            continue;
        }
        switch (inst.opcode()) {
            case Op::OpVariable:
                break;
            case Op::OpConstantNull:
                return Fail() << "null pointer is not valid: " << inst.PrettyPrint();
            case Op::OpUndef:
                // An optimizer may leave an unused one behind: nothing reads it, so it is
                // dropped.
                if (!used(inst)) {
                    break;
                }
                return Fail() << "undef pointer is not valid: " << inst.PrettyPrint();
            default:
                return Fail() << "module-scope pointer is not valid: " << inst.PrettyPrint();
        }
    }
    return succeeded_;
}

// Turns scalar specialization constants into WGSL overrides, with the constant's value as the
// default. Composite constants and OpSpecConstantOp fall to the default case and are passed over.
// An id enters scalar_override_ids_ only when its override was really made.
bool ParserImpl::EmitSpecConstantOverrides() {
    if (!succeeded_) {
        return false;
    }
    auto& b = program_builder_;
    for (const auto& inst : spirv_module_->types_values()) {
        const Type* ty = nullptr;
        const ast::Expression* init = nullptr;
        switch (inst.opcode()) {
            case Op::OpSpecConstantTrue:
            case Op::OpSpecConstantFalse:
                ty = ConvertType(inst.type_id());
                if (ty == nullptr) {
                    continue;
                }
                init = b.create<ast::BoolLiteralExpression>(
                    Source{}, inst.opcode() == Op::OpSpecConstantTrue);
                break;
            case Op::OpSpecConstant: {
                ty = ConvertType(inst.type_id());
                // One word is enough because only the 32-bit types i32, u32 and f32 are accepted
                // below; a constant of another type fails.
                const uint32_t word = inst.NumInOperands() > 0 ? inst.GetSingleWordInOperand(0) : 0;
                if (ty != nullptr && ty->Is<I32>()) {
                    // The cast to int32_t comes before the widening so that the sign is kept: the
                    // word 0xFFFFFFFF becomes -1, whereas widening it directly would give
                    // 4294967295, which an i32 literal cannot hold.
                    init = b.create<ast::IntLiteralExpression>(
                        Source{}, int64_t{static_cast<int32_t>(word)},
                        ast::IntLiteralExpression::Suffix::kI);
                } else if (ty != nullptr && ty->Is<U32>()) {
                    init = b.create<ast::IntLiteralExpression>(
                        Source{}, int64_t{word}, ast::IntLiteralExpression::Suffix::kU);
                } else if (ty != nullptr && ty->Is<F32>()) {
                    float value = 0;
                    // The word holds the bits of the float, not a number to convert: 0x3F800000
                    // becomes 1.0. memcpy reads them without breaking the aliasing rules.
                    std::memcpy(&value, &word, sizeof(value));
                    init = b.create<ast::FloatLiteralExpression>(
                        Source{}, static_cast<double>(value),
                        ast::FloatLiteralExpression::Suffix::kF);
                } else {
                    return Fail() << " invalid result type for OpSpecConstant "
                                  << inst.PrettyPrint();
                }
                break;
            }
            default:
                continue;
        }
        Attributes attributes;
        for (const auto& decoration : DecorationsOf(inst.result_id())) {
            if (decoration.size() == 2 && decoration[0] == kDecorationSpecId) {
                const uint32_t spec_id = decoration[1];
                // WGSL limits the value of @id to 16 bits, so 65535 passes and 65536 is refused.
                if (spec_id > 65535) {
                    return Fail() << "SpecId too large. WGSL override IDs must be between 0 and "
                                     "65535: ID %"
                                  << inst.result_id() << " has SpecId " << spec_id;
                }
                attributes.list.Push(b.create<ast::IdAttribute>(
                    Source{},
                    b.create<ast::IntLiteralExpression>(Source{}, int64_t{spec_id},
                                                        ast::IntLiteralExpression::Suffix::kNone)));
                // The first SpecId found is the one used. A constant without any still becomes an
                // override, just without an @id attribute.
                break;
            }
        }
        if (MakeOverride(inst.result_id(), ty, init, std::move(attributes)) != nullptr) {
            scalar_override_ids_.insert(inst.result_id());
        }
    }
    return succeeded_;
}

// Creates the override and adds it to the module itself, unlike MakeVar(), which leaves that to
// its caller. The decorations go first because the type is passed by address and may be replaced,
// and type->Build() has to see the final one. Null means that nothing was added.
const ast::Override* ParserImpl::MakeOverride(uint32_t id,
                                              const Type* type,
                                              const ast::Expression* init,
                                              Attributes attributes) {
    if (!ConvertDecorationsForVariable(id, &type, attributes, false)) {
        return nullptr;
    }
    auto& b = program_builder_;
    const Symbol sym = b.Symbols().Register(names_.Name(id));
    const auto* decl = b.create<ast::Override>(Source{}, b.Ident(sym), type->Build(b), init,
                                               std::move(attributes.list));
    b.AST().AddGlobalVariable(decl);
    return decl;
}

// Emits the module-scope variables in module order, except for the variable of the Position block,
// which is only noted in the loop and is emitted last as a plain gl_Position. Handle variables
// take their types from the recorded usage, so RegisterHandleUsage() has to come before this.
bool ParserImpl::EmitGlobalVariables() {
    if (!succeeded_) {
        return false;
    }
    auto& info = position_builtin_;
    auto add_variable = [&](uint32_t id, const ast::Var* var, builtin::AddressSpace address_space,
                            builtin::Access access) {
        program_builder_.AST().AddGlobalVariable(var);
        // The AST receives the variable in any case, while module_variables_ keeps the first entry
        // for an id.
        if (module_variables_.Find(id) == nullptr) {
            module_variables_.Add(id, ModuleVariable{var, address_space, access});
        }
    };
    for (const auto& inst : spirv_module_->types_values()) {
        if (inst.opcode() != Op::OpVariable || inst.NumInOperands() < 1) {
            continue;
        }
        const uint32_t id = inst.result_id();
        const uint32_t storage_class = inst.GetSingleWordInOperand(0);
        // The Position block is recognized by its pointer type. If none was found, pointer_type_id
        // is 0, which no variable has as its type, and the test does not match.
        if ((storage_class == kStorageClassInput || storage_class == kStorageClassOutput) &&
            inst.type_id() == info.pointer_type_id) {
            // The record has room for one such variable, and a nonzero id shows that it is taken.
            // A module with Position blocks for both input and output of the same type is refused
            // here.
            if (info.per_vertex_var_id != 0) {
                return Fail() << "unsupported: multiple Position built-in variables in the same "
                                 "module";
            }
            info.per_vertex_var_id = id;
            // Id 0 is not valid in SPIR-V, so it serves as the mark for no initializer.
            info.per_vertex_var_init_id =
                inst.NumInOperands() >= 2 ? inst.GetSingleWordInOperand(1) : 0;
            continue;
        }
        builtin::AddressSpace address_space = enums_.ToAddressSpace(storage_class);
        // The conversion of the storage class reports an unknown one through the failure state, so
        // that is tested before the address space is used.
        if (!succeeded_) {
            return false;
        }
        if (address_space == builtin::AddressSpace::kFunction ||
            address_space == builtin::AddressSpace::kPushConstant) {
            return Fail() << "invalid SPIR-V storage class "
                          << SpirvEnumName(SpirvEnum::kStorageClass, storage_class)
                          << " for module scope variable: " << inst.PrettyPrint();
        }
        const Type* store_type = nullptr;
        if (storage_class == kStorageClassUniformConstant) {
            // The declared type does not decide between, say, a depth and a sampled texture, so
            // ConvertType() is not asked here. The store type comes from how the variable is used.
            store_type = GetHandleTypeForSpirvHandle(inst);
            if (store_type == nullptr) {
                return false;
            }
        } else {
            const Type* ty = ConvertType(inst.type_id());
            if (ty == nullptr) {
                return Fail() << "internal error: failed to register Vesk AST type for SPIR-V "
                                 "type with ID: "
                              << inst.type_id();
            }
            const auto* ptr = ty->As<Pointer>();
            if (ptr == nullptr) {
                return Fail() << "variable with ID " << id << " has non-pointer type "
                              << inst.type_id();
            }
            store_type = ptr->pointee;
            // The address space of the converted pointer replaces the one derived from the storage
            // class above, so that variable and pointer type agree.
            address_space = ptr->address_space;
            VESK_ASSERT(Reader, store_type != nullptr);
        }
        const ast::Expression* init = nullptr;
        if (inst.NumInOperands() >= 2 && storage_class == kStorageClassWorkgroup) {
            // WGSL gives workgroup memory no initializer and zeroes it: a null initializer is
            // what it does already, any other one it cannot do.
            const Instruction* value = def_use_->GetDef(inst.GetSingleWordInOperand(1));
            if (value == nullptr || value->opcode() != Op::OpConstantNull) {
                return Fail() << "unsupported: a workgroup variable initialized other than by "
                                 "OpConstantNull: "
                              << inst.PrettyPrint();
            }
        } else if (inst.NumInOperands() >= 2) {
            init = MakeConstantExpression(inst.GetSingleWordInOperand(1)).expr;
            if (!succeeded_) {
                return false;
            }
        }
        const builtin::Access access = VarAccess(store_type, address_space);
        // A null variable is simply not added. If it came from an error, the failure state carries
        // that to the return value at the end.
        if (const auto* var = MakeVar(id, address_space, access, store_type, init, Attributes{})) {
            add_variable(id, var, address_space, access);
        }
    }
    if (info.per_vertex_var_id != 0) {
        // The name has to be suggested before MakeVar(), which looks up the name for this id when
        // it registers the symbol.
        names_.SuggestName(info.per_vertex_var_id, "gl_Position");
        const ast::Expression* init = nullptr;
        if (info.per_vertex_var_init_id != 0) {
            const Instruction* def = def_use_->GetDef(info.per_vertex_var_init_id);
            // The block's initializer has to list its members one by one, because only the one for
            // Position is taken over. OpConstantNull lists none and is refused with the rest.
            if (def == nullptr || (def->opcode() != Op::OpConstantComposite &&
                                   def->opcode() != Op::OpSpecConstantComposite)) {
                return Fail() << "gl_PerVertex initializer too complex. only "
                                 "OpCompositeConstruct and OpSpecConstantComposite are "
                                 "supported: "
                              << (def != nullptr ? def->PrettyPrint() : std::string());
            }
            // The member's index is also its place among the composite's operands: with index 0, a
            // composite of %a and %b gives %a as the initializer of gl_Position.
            const uint32_t index = static_cast<uint32_t>(info.position_member_index);
            if (index >= def->NumInOperands()) {
                return Fail() << "gl_PerVertex initializer has too few members: "
                              << def->PrettyPrint();
            }
            init = MakeConstantExpression(def->GetSingleWordInOperand(index)).expr;
            if (!succeeded_) {
                return false;
            }
        }
        // The variable gets the type of the member, not of the block, since the other members of
        // the block are not emitted with it.
        const Type* store_type = ConvertType(info.position_member_type_id);
        const builtin::AddressSpace address_space = enums_.ToAddressSpace(info.storage_class);
        const builtin::Access access = VarAccess(store_type, address_space);
        if (const auto* var = MakeVar(info.per_vertex_var_id, address_space, access, store_type,
                                      init, Attributes{})) {
            add_variable(info.per_vertex_var_id, var, address_space, access);
        }
    }
    return succeeded_;
}

// WGSL lets a variable state its access in the storage address space only, so other spaces get
// kUndefined. A storage buffer is read-only if its structure's name is in read_only_struct_names_;
// a store type without a name counts as read_write.
builtin::Access ParserImpl::VarAccess(const Type* store_type, builtin::AddressSpace address_space) {
    if (address_space != builtin::AddressSpace::kStorage) {
        return builtin::Access::kUndefined;
    }
    const auto* named = store_type != nullptr ? store_type->As<Named>() : nullptr;
    const bool read_only = named != nullptr && read_only_struct_names_.count(named->name);
    return read_only ? builtin::Access::kRead : builtin::Access::kReadWrite;
}

// Builds a variable from its parts without adding it to the AST or to module_variables_, which is
// left to the caller. A null result means that no variable was made.
const ast::Var* ParserImpl::MakeVar(uint32_t id,
                                    builtin::AddressSpace address_space,
                                    builtin::Access access,
                                    const Type* store_type,
                                    const ast::Expression* init,
                                    Attributes attributes) {
    if (store_type == nullptr) {
        Fail() << "internal error: can't make ast::Variable for null type";
        return nullptr;
    }
    // WGSL holds images and samplers only in module-scope handle variables.
    if (const Instruction* var = def_use_ != nullptr ? def_use_->GetDef(id) : nullptr;
        var != nullptr && var->opcode() == Op::OpVariable && var->NumInOperands() > 0) {
        const auto storage = static_cast<spv::StorageClass>(var->GetSingleWordInOperand(0));
        const SpvType* held = type_analysis_->GetType(var->type_id());
        held = held != nullptr && held->AsPointer() ? held->AsPointer()->pointee_type() : nullptr;
        // Arrays are unwrapped to any depth, so a Private array of samplers is refused just as a
        // single one is.
        while (held != nullptr && held->AsArray() != nullptr) {
            held = held->AsArray()->element_type();
        }
        if ((storage == spv::StorageClass::Function || storage == spv::StorageClass::Private) &&
            held != nullptr && (held->AsImage() || held->AsSampler() || held->AsSampledImage())) {
            Fail() << "an image or sampler is held in a "
                   << (storage == spv::StorageClass::Function ? "Function" : "Private")
                   << " variable, which WGSL cannot express: " << var->PrettyPrint();
            return nullptr;
        }
    }
    // WGSL writes texture and sampler variables without an address space, as in `var t :
    // texture_2d<f32>;`, so the handle space is dropped before the variable is built.
    if (address_space == builtin::AddressSpace::kHandle) {
        address_space = builtin::AddressSpace::kUndefined;
    }
    // Comes before store_type->Build() because the type is passed by address and may be replaced
    // along with the attributes being filled in.
    if (!ConvertDecorationsForVariable(id, &store_type, attributes,
                                       address_space != builtin::AddressSpace::kPrivate)) {
        return nullptr;
    }
    auto& b = program_builder_;
    const Symbol sym = b.Symbols().Register(names_.Name(id));
    return b.Var(Source{}, sym,
                 ProgramBuilder::VarOptions(b, store_type->Build(b), address_space, access, init,
                                            std::move(attributes.list)));
}

// Takes the type and initializer as they are: unlike the other makers it reads no decorations, has
// no attributes and does not return null for a decoration that cannot be converted.
const ast::Let* ParserImpl::MakeLet(uint32_t id, const Type* type, const ast::Expression* init) {
    auto& b = program_builder_;
    const Symbol sym = b.Symbols().Register(names_.Name(id));
    return b.create<ast::Let>(Source{}, b.Ident(sym), type->Build(b), init, utils::Empty);
}

// Follows the same order as MakeOverride(), decorations first and then the type, but hands the
// parameter back for the caller to put into a function. Null means that the decorations could not
// be applied.
const ast::Parameter* ParserImpl::MakeParameter(uint32_t id,
                                                const Type* type,
                                                Attributes attributes) {
    if (!ConvertDecorationsForVariable(id, &type, attributes, false)) {
        return nullptr;
    }
    auto& b = program_builder_;
    const Symbol sym = b.Symbols().Register(names_.Name(id));
    return b.create<ast::Parameter>(Source{}, b.Ident(sym), type->Build(b),
                                    std::move(attributes.list));
}

}  // namespace vesk::reader::spirv
