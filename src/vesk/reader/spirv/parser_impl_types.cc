// Copyright 2026 The vesk Authors
//
// Type translation of the SPIR-V module parser: SPIR-V types to reader types, with the structure
// and array declarations they need, and the decoration readers shared by the module-level steps.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vesk/ast/alias.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"

namespace vesk::reader::spirv {
namespace {

namespace spv_analysis = spvtools::opt::analysis;

// SPIR-V decorations, built-ins and opcodes used here.
constexpr uint32_t kDecorationRelaxedPrecision = 0;
constexpr uint32_t kDecorationBlock = 2;
constexpr uint32_t kDecorationBufferBlock = 3;
constexpr uint32_t kDecorationRowMajor = 4;
constexpr uint32_t kDecorationColMajor = 5;
constexpr uint32_t kDecorationArrayStride = 6;
constexpr uint32_t kDecorationMatrixStride = 7;
constexpr uint32_t kDecorationBuiltIn = 11;
constexpr uint32_t kDecorationNoPerspective = 13;
constexpr uint32_t kDecorationFlat = 14;
constexpr uint32_t kDecorationCentroid = 16;
constexpr uint32_t kDecorationSample = 17;
constexpr uint32_t kDecorationRestrict = 19;
constexpr uint32_t kDecorationNonWritable = 24;
constexpr uint32_t kDecorationNonReadable = 25;
constexpr uint32_t kDecorationLocation = 30;
constexpr uint32_t kDecorationOffset = 35;
constexpr uint32_t kDecorationRestrictPointer = 5355;
constexpr uint32_t kBuiltInPosition = 0;
constexpr uint32_t kBuiltInPointSize = 1;
constexpr uint32_t kBuiltInClipDistance = 3;
constexpr uint32_t kBuiltInCullDistance = 4;
constexpr uint32_t kStorageClassPrivate = 6;

// How many type conversions may be under way inside one another: a little more than the
// deepest nesting the module's type-size limit admits (about 1400 levels). Only types reached
// through forward pointers escape that limit, and they stop here.
constexpr size_t kMaxTypeConversionDepth = 1500;

// Appends the decoration that `inst` carries from in-operand `first` on to `list`, unless it is
// Restrict or RestrictPointer or a decoration of its kind is already listed.
void AppendDecoration(const spvtools::opt::Instruction& inst,
                      uint32_t first,
                      DecorationList& list) {
    // The decoration is the words of the operands from `first` on, its kind the first of them:
    // the kind is looked at before the words are copied.
    const uint32_t count = inst.NumInOperands();
    size_t words = 0;
    const uint32_t* kind = nullptr;
    for (uint32_t i = first; i < count; i++) {
        const auto& operand_words = inst.GetInOperand(i).words;
        if (kind == nullptr && operand_words.size() != 0) {
            kind = &operand_words[0];
        }
        words += operand_words.size();
    }
    if (kind != nullptr) {
        if (*kind == kDecorationRestrict || *kind == kDecorationRestrictPointer) {
            return;
        }
        for (const auto& existing : list) {
            if (!existing.empty() && existing[0] == *kind) {
                return;
            }
        }
    }
    Decoration& decoration = list.emplace_back();
    decoration.reserve(words);
    for (uint32_t i = first; i < count; i++) {
        const auto& operand_words = inst.GetInOperand(i).words;
        decoration.insert(decoration.end(), operand_words.begin(), operand_words.end());
    }
}

/// @returns the size WGSL gives the translated structure whose members have the types `members`
/// and the decorations `decorations`, when each member is a 32-bit scalar or a vector of them,
/// placed by an Offset decoration and otherwise decorated only in ways that add no attribute;
/// otherwise 0, for a size not worked out here. The members are laid out as the resolver lays
/// out members with an offset attribute.
uint32_t NaturalStructSize(const TypeList& members,
                           const std::vector<DecorationList>& decorations) {
    if (members.empty() || members.size() != decorations.size()) {
        return 0;
    }
    auto scalar_32 = [](const Type* ty) {
        return IsExactly<F32>(ty) || IsExactly<I32>(ty) || IsExactly<U32>(ty);
    };
    auto round_up = [](uint64_t alignment, uint64_t value) {
        return (value + alignment - 1) / alignment * alignment;
    };
    uint64_t end = 0;
    uint64_t struct_align = 1;
    for (size_t i = 0; i < members.size(); i++) {
        uint64_t size = 0;
        uint64_t align = 0;
        const Type* ty = members[i];
        if (scalar_32(ty)) {
            size = 4;
            align = 4;
        } else if (IsExactly<Vector>(ty) &&
                   scalar_32(static_cast<const Vector*>(ty)->element_type)) {
            const uint32_t width = static_cast<const Vector*>(ty)->size;
            if (width < 2 || width > 4) {
                return 0;
            }
            size = 4u * width;
            align = width == 2 ? 8 : 16;
        } else {
            return 0;
        }
        bool has_offset = false;
        uint64_t offset = 0;
        for (const Decoration& decoration : decorations[i]) {
            if (decoration.empty()) {
                return 0;
            }
            switch (decoration[0]) {
                case kDecorationOffset:
                    if (decoration.size() != 2) {
                        return 0;
                    }
                    has_offset = true;
                    offset = decoration[1];
                    break;
                case kDecorationNonWritable:
                case kDecorationNonReadable:
                case kDecorationRelaxedPrecision:
                    break;
                default:
                    return 0;
            }
        }
        if (!has_offset || offset < end) {
            return 0;
        }
        offset = round_up(align, offset);
        end = offset + size;
        struct_align = std::max(struct_align, align);
    }
    const uint64_t size = round_up(struct_align, end);
    return size <= std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(size) : 0;
}

}  // namespace

const Type* ParserImpl::ConvertType(uint32_t type_id, PtrAs ptr_as) {
    if (!succeeded_) {
        return nullptr;
    }
    if (type_analysis_ == nullptr) {
        Fail() << "ConvertType called when the internal module has not been built";
        return nullptr;
    }
    const uint64_t key = (uint64_t{type_id} << 32) | static_cast<uint32_t>(ptr_as);
    if (const Type* const* cached = converted_types_.Find(key)) {
        return *cached;
    }
    if (types_in_conversion_.Contains(type_id)) {
        Fail() << "SPIR-V type with ID " << type_id
               << " contains itself: " << DescribeType(type_id);
        return nullptr;
    }
    if (types_in_conversion_.Count() >= kMaxTypeConversionDepth) {
        Fail() << "SPIR-V type with ID " << type_id
               << " is nested too deeply: " << DescribeType(type_id);
        return nullptr;
    }
    types_in_conversion_.Add(type_id);
    const Type* result = ConvertTypeUncached(type_id, ptr_as);
    types_in_conversion_.Remove(type_id);
    if (result != nullptr && succeeded_) {
        converted_types_.Add(key, result);
    }
    return result;
}

uint32_t ParserImpl::PointerTypeTo(uint32_t pointee_type_id, uint32_t storage_class) {
    const uint64_t key = (uint64_t{pointee_type_id} << 32) | storage_class;
    if (const uint32_t* found = pointer_types_.Find(key)) {
        return *found;
    }
    // The analysis returns the first matching pointer type of the module, declaring one at the
    // end when there is none; types are only ever added at the end, so a later search would
    // find the same one. A failed search (0) is not kept.
    const uint32_t id = type_analysis_->FindPointerToType(
        pointee_type_id, static_cast<spv::StorageClass>(storage_class));
    if (id != 0) {
        pointer_types_.Add(key, id);
    }
    return id;
}

const Type* ParserImpl::ReferenceTypeTo(uint32_t pointee_type_id, uint32_t storage_class) {
    if (!succeeded_) {
        return nullptr;
    }
    // The pointer type that PointerTypeTo() finds has the pair's storage class and pointee: the
    // first pointer type of the module that matches, or, when the pointee is of a kind that is
    // declared once (a scalar, vector, matrix, image, ...), the pointer type to that one
    // declaration. Converted as a reference, it is a reference to the converted pointee in the
    // address space of its storage class (ConvertOpTypePointer), whichever type that is. When the
    // pointee has been converted already, that conversion is found without a failure and without
    // a side effect, so the reference is made here from the pair alone, without the analysis's
    // search through the module's types or the pointer type it would declare. Declaring one
    // records nothing the reader looks at later: the declared type is no operand of any type or
    // value of the module, no location is given to it, and its id is known only to
    // PointerTypeTo(). Its conversion would record the new id among the buffer types, where only
    // the conversions of arrays and pointers with that id as element or pointee look.
    //
    // Left to the pointer type: a pointee not yet converted (its conversion may fail naming the
    // pointer type), the structure of the Position built-in (a pointer to it records itself in
    // PositionBuiltin()), and a module whose id bound might run out while pointer types are
    // declared (a declaration past the bound fails the conversion): each pointer type declared
    // takes one id, at most one per index operand of the module's access chains, so a bound
    // below the limit by more than the module's word count never runs out.
    const uint64_t key = (uint64_t{pointee_type_id} << 32) | storage_class;
    if (const Type* const* found = reference_types_.Find(key)) {
        return *found;
    }
    if (!MakesReferenceWithoutPointerType(pointee_type_id)) {
        return ConvertType(PointerTypeTo(pointee_type_id, storage_class), PtrAs::Ref);
    }
    const Type* pointee =
        *converted_types_.Find((uint64_t{pointee_type_id} << 32) | uint32_t(PtrAs::Ptr));
    // As ConvertOpTypePointer() does.
    builtin::AddressSpace address_space = enums_.ToAddressSpace(storage_class);
    if (!succeeded_) {
        return nullptr;
    }
    if (address_space == builtin::AddressSpace::kUniform &&
        buffer_block_type_ids_.count(pointee_type_id)) {
        address_space = builtin::AddressSpace::kStorage;
    }
    if (address_space == builtin::AddressSpace::kIn ||
        address_space == builtin::AddressSpace::kOut) {
        address_space = builtin::AddressSpace::kPrivate;
    }
    const Type* reference =
        type_store_.Reference(pointee, address_space, builtin::Access::kUndefined);
    reference_types_.Add(key, reference);
    return reference;
}

bool ParserImpl::MakesReferenceWithoutPointerType(uint32_t pointee_type_id) {
    if (references_without_pointer_types_ < 0) {
        references_without_pointer_types_ = uint64_t{spirv_module_->IdBound()} + words_.size() + 1 <
                                                    uint64_t{module_context_->max_id_bound()}
                                                ? 1
                                                : 0;
    }
    return succeeded_ && references_without_pointer_types_ == 1 &&
           pointee_type_id != position_builtin_.struct_type_id &&
           converted_types_.Find((uint64_t{pointee_type_id} << 32) |
                                 static_cast<uint32_t>(PtrAs::Ptr)) != nullptr;
}

const Type* ParserImpl::ConvertTypeUncached(uint32_t type_id, PtrAs ptr_as) {
    const SpvType* spirv_type = type_analysis_->GetType(type_id);
    if (spirv_type == nullptr) {
        Fail() << "ID is not a SPIR-V type: " << type_id;
        return nullptr;
    }
    switch (spirv_type->kind()) {
        case SpvType::kVoid:
        case SpvType::kImage:
        case SpvType::kSampler:
        case SpvType::kSampledImage:
            // Handle types follow from how the handles are used.
            return type_store_.Void();
        case SpvType::kBool:
            return type_store_.Bool();
        case SpvType::kInteger:
            return ConvertOpTypeInt(*spirv_type);
        case SpvType::kFloat:
            return ConvertOpTypeFloat(*spirv_type);
        case SpvType::kVector:
            return ConvertOpTypeVector(*spirv_type);
        case SpvType::kMatrix:
            return ConvertOpTypeMatrix(*spirv_type);
        case SpvType::kArray:
            return ConvertOpTypeArray(type_id, *spirv_type);
        case SpvType::kRuntimeArray:
            return ConvertOpTypeRuntimeArray(type_id, *spirv_type);
        case SpvType::kStruct:
            return ConvertOpTypeStruct(type_id, *spirv_type);
        case SpvType::kPointer:
            return ConvertOpTypePointer(type_id, ptr_as);
        case SpvType::kFunction:
            return nullptr;
        default:
            break;
    }
    Fail() << "unknown SPIR-V type with ID " << type_id << ": " << DescribeType(type_id);
    return nullptr;
}

const Type* ParserImpl::ConvertOpTypeInt(const SpvType& int_ty) {
    const auto* int_type = int_ty.AsInteger();
    if (int_type->width() == 32) {
        return int_type->IsSigned() ? static_cast<const Type*>(type_store_.I32())
                                    : static_cast<const Type*>(type_store_.U32());
    }
    Fail() << "unhandled integer width: " << int_type->width();
    return nullptr;
}

const Type* ParserImpl::ConvertOpTypeFloat(const SpvType& float_ty) {
    const auto* float_type = float_ty.AsFloat();
    if (float_type->width() == 32) {
        return type_store_.F32();
    }
    Fail() << "unhandled float width: " << float_type->width();
    return nullptr;
}

const Type* ParserImpl::ConvertOpTypeVector(const SpvType& vec_ty) {
    const auto* vec_type = vec_ty.AsVector();
    const Type* element = ConvertType(type_analysis_->GetId(vec_type->element_type()));
    if (element == nullptr) {
        return nullptr;
    }
    return type_store_.Vector(element, vec_type->element_count());
}

const Type* ParserImpl::ConvertOpTypeMatrix(const SpvType& mat_ty) {
    const auto* mat_type = mat_ty.AsMatrix();
    const auto* column_type = mat_type->element_type()->AsVector();
    if (column_type == nullptr) {
        Fail() << "internal error: matrix column type is not a vector";
        return nullptr;
    }
    const Type* element = ConvertType(type_analysis_->GetId(column_type->element_type()));
    if (element == nullptr) {
        return nullptr;
    }
    return type_store_.Matrix(element, mat_type->element_count(), column_type->element_count());
}

const Type* ParserImpl::ConvertOpTypeArray(uint32_t type_id, const SpvType& arr_ty) {
    const auto* arr_type = arr_ty.AsArray();
    // The element is taken from the instruction itself: the type manager's id of the element
    // may name another, structurally equal type.
    const Instruction* def = def_use_->GetDef(type_id);
    if (def == nullptr || def->NumInOperands() < 2) {
        Fail() << "internal error: invalid array type ID " << type_id;
        return nullptr;
    }
    const uint32_t element_type_id = def->GetSingleWordInOperand(0);
    const Type* element = ConvertType(element_type_id);
    if (element == nullptr) {
        return nullptr;
    }
    // Structurally equal arrays share one analysis type, so every message and decoration
    // lookup goes by this array's own id.
    const uint32_t array_id = type_id;
    const auto& length_info = arr_type->length_info();
    if (length_info.words.empty()) {
        Fail() << "internal error: Array length info is invalid";
        return nullptr;
    }
    if (length_info.words[0] != spv_analysis::Array::LengthInfo::kConstant) {
        Fail() << "Array type " << array_id << " length is a specialization constant";
        return nullptr;
    }
    const auto* constant = constant_analysis_->FindDeclaredConstant(length_info.id);
    if (constant == nullptr) {
        Fail() << "Array type " << array_id << " length ID " << length_info.id
               << " does not name an OpConstant";
        return nullptr;
    }
    const uint64_t num_elements = constant->GetZeroExtendedValue();
    if (num_elements > 0xffffffffu) {
        Fail() << "Array type " << array_id
               << " has too many elements (more than can fit in 32 bits): " << num_elements;
        return nullptr;
    }
    uint32_t stride = 0;
    if (!ReadArrayStride(type_id, &stride)) {
        return nullptr;
    }
    if (buffer_block_type_ids_.count(element_type_id)) {
        buffer_block_type_ids_.insert(array_id);
    }
    const auto* array = type_store_.Array(element, static_cast<uint32_t>(num_elements), stride);
    NoteArrayStride(array);
    return AliasArrayType(type_id, arr_ty, array);
}

const Type* ParserImpl::ConvertOpTypeRuntimeArray(uint32_t type_id, const SpvType& rtarr_ty) {
    // As for sized arrays, the element comes from the instruction itself.
    const Instruction* def = def_use_->GetDef(type_id);
    if (def == nullptr || def->NumInOperands() < 1) {
        Fail() << "internal error: invalid runtime array type ID " << type_id;
        return nullptr;
    }
    const Type* element = ConvertType(def->GetSingleWordInOperand(0));
    if (element == nullptr) {
        return nullptr;
    }
    uint32_t stride = 0;
    if (!ReadArrayStride(type_id, &stride)) {
        return nullptr;
    }
    const auto* array = type_store_.Array(element, 0, stride);
    NoteArrayStride(array);
    return AliasArrayType(type_id, rtarr_ty, array);
}

bool ParserImpl::LayoutIsDropped(uint32_t type_id) {
    if (!layout_dropped_type_ids_.has_value()) {
        constexpr uint32_t kStorageClassWorkgroup = 4;
        constexpr uint32_t kStorageClassPrivate = 6;
        constexpr uint32_t kStorageClassFunction = 7;
        // The types reachable from the pointee types of the given roots, through array elements
        // and structure members. Each type is entered once, so the walk is linear.
        auto reachable = [&](std::vector<uint32_t> pending) {
            std::unordered_set<uint32_t> reached;
            while (!pending.empty()) {
                const uint32_t id = pending.back();
                pending.pop_back();
                if (!reached.insert(id).second) {
                    continue;
                }
                const Instruction* def = def_use_->GetDef(id);
                if (def == nullptr) {
                    continue;
                }
                switch (def->opcode()) {
                    case spv::Op::OpTypeArray:
                    case spv::Op::OpTypeRuntimeArray:
                        if (def->NumInOperands() > 0) {
                            pending.push_back(def->GetSingleWordInOperand(0));
                        }
                        break;
                    case spv::Op::OpTypeStruct:
                        for (uint32_t i = 0; i < def->NumInOperands(); i++) {
                            pending.push_back(def->GetSingleWordInOperand(i));
                        }
                        break;
                    default:
                        break;
                }
            }
            return reached;
        };
        std::vector<uint32_t> without_layout;
        std::vector<uint32_t> with_layout;
        for (const Instruction& type : spirv_module_->types_values()) {
            if (type.opcode() != spv::Op::OpTypePointer || type.NumInOperands() != 2) {
                continue;
            }
            const uint32_t storage_class = type.GetSingleWordInOperand(0);
            const bool has_layout = storage_class != kStorageClassWorkgroup &&
                                    storage_class != kStorageClassPrivate &&
                                    storage_class != kStorageClassFunction;
            (has_layout ? with_layout : without_layout).push_back(type.GetSingleWordInOperand(1));
        }
        auto& dropped = layout_dropped_type_ids_.emplace();
        if (!without_layout.empty()) {
            const auto laid_out = reachable(std::move(with_layout));
            for (const uint32_t id : reachable(std::move(without_layout))) {
                if (laid_out.count(id) == 0) {
                    dropped.insert(id);
                }
            }
        }
        // A type that holds a bool is never in host-shareable memory. A type is declared after
        // its parts, so one pass in declaration order finds them all.
        std::unordered_set<uint32_t> holds_bool;
        for (const Instruction& type : spirv_module_->types_values()) {
            bool holds = false;
            switch (type.opcode()) {
                case spv::Op::OpTypeBool:
                    holds = true;
                    break;
                case spv::Op::OpTypeVector:
                case spv::Op::OpTypeArray:
                case spv::Op::OpTypeRuntimeArray:
                    holds = type.NumInOperands() > 0 &&
                            holds_bool.count(type.GetSingleWordInOperand(0)) != 0;
                    break;
                case spv::Op::OpTypeStruct:
                    for (uint32_t i = 0; i < type.NumInOperands() && !holds; i++) {
                        holds = holds_bool.count(type.GetSingleWordInOperand(i)) != 0;
                    }
                    break;
                default:
                    break;
            }
            if (holds) {
                holds_bool.insert(type.result_id());
                dropped.insert(type.result_id());
            }
        }
    }
    return layout_dropped_type_ids_->count(type_id) != 0;
}

bool ParserImpl::ReadArrayStride(uint32_t type_id, uint32_t* stride) {
    *stride = 0;
    for (const auto& decoration : DecorationsOf(type_id)) {
        if (decoration.size() == 2 && decoration[0] == kDecorationArrayStride) {
            if (decoration[1] == 0) {
                return Fail() << "invalid array type ID " << type_id << ": ArrayStride can't be 0";
            }
            // Memory without an explicit layout lays the array out by itself.
            if (!LayoutIsDropped(type_id)) {
                *stride = decoration[1];
            }
            continue;
        }
        auto& out = Fail() << "invalid array type ID " << type_id << ": unknown decoration ";
        if (decoration.empty()) {
            out << "(empty)";
        } else {
            out << SpirvEnumName(SpirvEnum::kDecoration, decoration[0]);
        }
        return out << " with " << decoration.size() << " total words";
    }
    return true;
}

const Type* ParserImpl::AliasArrayType(uint32_t type_id, const SpvType& spv_ty, const Type* ty) {
    if (!succeeded_) {
        return nullptr;
    }
    if (spv_ty.AsArray() != nullptr) {
        // The only decoration an array may have is its stride, dropped outside laid-out memory.
        if (DecorationsOf(type_id).empty() || LayoutIsDropped(type_id)) {
            return ty;
        }
        names_.SuggestName(type_id, "Arr");
    } else if (spv_ty.AsRuntimeArray() != nullptr) {
        names_.SuggestName(type_id, "RTArr");
    } else {
        return ty;
    }
    if (ty == nullptr) {
        Fail() << "internal error: no type registered for SPIR-V ID: " << type_id;
        return nullptr;
    }
    // An array of images or samplers has a void element here (a handle's type follows from
    // its use), so it cannot be spelled as a WGSL type: declare no alias for it.
    const Type* element = ty;
    while (const auto* arr = element->UnwrapAlias()->As<Array>()) {
        element = arr->element_type;
    }
    if (element->UnwrapAlias()->Is<Void>()) {
        return ty;
    }
    const Symbol sym = program_builder_.Symbols().Register(names_.Name(type_id));
    AddTypeDeclOnce(program_builder_.create<ast::Alias>(Source{}, program_builder_.Ident(sym),
                                                        ty->Build(program_builder_)));
    return type_store_.Alias(sym, ty);
}

void ParserImpl::IndexDecorations() {
    decorations_by_id_.clear();
    member_decorations_by_id_.clear();
    group_decorations_.clear();
    // The decorations of a group may come before the group itself: the groups are known first.
    for (const auto& inst : spirv_module_->annotations()) {
        if (inst.opcode() == spv::Op::OpDecorationGroup && inst.result_id() != 0) {
            group_decorations_[inst.result_id()];
        }
    }
    for (const auto& inst : spirv_module_->annotations()) {
        const uint32_t count = inst.NumInOperands();
        switch (inst.opcode()) {
            case spv::Op::OpDecorate: {
                if (count < 2) {
                    break;
                }
                const uint32_t target = inst.GetSingleWordInOperand(0);
                auto group = group_decorations_.find(target);
                if (group != group_decorations_.end()) {
                    group->second.push_back(&inst);
                } else {
                    decorations_by_id_[target].push_back({&inst, 0, 0});
                }
                break;
            }
            case spv::Op::OpMemberDecorate:
                if (count >= 3) {
                    member_decorations_by_id_[inst.GetSingleWordInOperand(0)].push_back(
                        {&inst, 0, inst.GetSingleWordInOperand(1)});
                }
                break;
            case spv::Op::OpGroupDecorate:
                for (uint32_t i = 1; i < count; i++) {
                    decorations_by_id_[inst.GetSingleWordInOperand(i)].push_back(
                        {nullptr, inst.GetSingleWordInOperand(0), 0});
                }
                break;
            case spv::Op::OpGroupMemberDecorate:
                // The operands after the group are pairs of a structure and a member index.
                for (uint32_t i = 1; i + 1 < count; i += 2) {
                    member_decorations_by_id_[inst.GetSingleWordInOperand(i)].push_back(
                        {nullptr, inst.GetSingleWordInOperand(0),
                         inst.GetSingleWordInOperand(i + 1)});
                }
                break;
            default:
                break;
        }
    }
}

void ParserImpl::AppendGroupDecorations(uint32_t group_id, DecorationList& list) const {
    auto group = group_decorations_.find(group_id);
    if (group == group_decorations_.end()) {
        return;
    }
    for (const auto* inst : group->second) {
        AppendDecoration(*inst, 1, list);
    }
}

std::vector<DecorationList> ParserImpl::AllMemberDecorationsOf(uint32_t struct_id,
                                                               uint32_t num_members) {
    std::vector<DecorationList> result(num_members);
    auto sources = member_decorations_by_id_.find(struct_id);
    if (sources == member_decorations_by_id_.end()) {
        return result;
    }
    for (const DecorationSource& source : sources->second) {
        if (source.member >= num_members) {
            continue;
        }
        if (source.inst != nullptr) {
            AppendDecoration(*source.inst, 2, result[source.member]);
        } else {
            AppendGroupDecorations(source.group_id, result[source.member]);
        }
    }
    return result;
}

DecorationList ParserImpl::DecorationsOf(uint32_t id) {
    DecorationList result;
    auto sources = decorations_by_id_.find(id);
    if (sources == decorations_by_id_.end()) {
        return result;
    }
    for (const DecorationSource& source : sources->second) {
        if (source.inst != nullptr) {
            AppendDecoration(*source.inst, 1, result);
        } else {
            AppendGroupDecorations(source.group_id, result);
        }
    }
    return result;
}

DecorationList ParserImpl::MemberDecorationsOf(uint32_t struct_id, uint32_t member_index) {
    auto all = AllMemberDecorationsOf(struct_id, member_index + 1);
    return std::move(all[member_index]);
}

std::string ParserImpl::DescribeType(uint32_t type_id) const {
    if (def_use_ != nullptr) {
        if (const Instruction* def = def_use_->GetDef(type_id)) {
            return def->PrettyPrint();
        }
    }
    return "SPIR-V type " + std::to_string(type_id);
}

const Type* ParserImpl::ConvertOpTypeStruct(uint32_t type_id, const SpvType& struct_ty) {
    const auto* struct_type = struct_ty.AsStruct();
    const auto struct_decorations = DecorationsOf(type_id);
    if (struct_decorations.size() == 1) {
        const auto& decoration = struct_decorations[0];
        const uint32_t kind = decoration.empty() ? ~0u : decoration[0];
        if (kind == kDecorationBufferBlock) {
            buffer_block_type_ids_.insert(type_id);
        } else if (kind != kDecorationBlock) {
            auto& out = Fail() << "struct with ID " << type_id << " has unrecognized decoration: ";
            if (decoration.empty()) {
                out << "(empty)";
            } else {
                out << SpirvEnumName(SpirvEnum::kDecoration, kind);
            }
        }
    } else if (struct_decorations.size() > 1) {
        Fail() << "can't handle a struct with more than one decoration: struct " << type_id
               << " has " << struct_decorations.size();
        return nullptr;
    }

    // The member types come from the instruction itself: the analysis gives structurally
    // equal structures one type, so its id of a member's type may name another structure.
    const Instruction* def = def_use_->GetDef(type_id);
    if (def == nullptr || def->NumInOperands() != struct_type->element_types().size()) {
        Fail() << "internal error: invalid structure type ID " << type_id;
        return nullptr;
    }
    const uint32_t num_members = def->NumInOperands();
    if (num_members == 0) {
        Fail() << "WGSL does not support empty structures. can't convert type: "
               << DescribeType(type_id);
        return nullptr;
    }
    auto member_decorations = AllMemberDecorationsOf(type_id, num_members);
    if (LayoutIsDropped(type_id)) {
        // Memory without an explicit layout places the members by itself.
        for (auto& decorations : member_decorations) {
            decorations.erase(std::remove_if(decorations.begin(), decorations.end(),
                                             [](const Decoration& decoration) {
                                                 return !decoration.empty() &&
                                                        (decoration[0] == kDecorationOffset ||
                                                         decoration[0] == kDecorationMatrixStride);
                                             }),
                              decorations.end());
        }
    }

    TypeList member_types;
    utils::Vector<const ast::StructMember*, 8> ast_members;
    uint32_t num_non_writable_members = 0;
    for (uint32_t member_index = 0; member_index < num_members; member_index++) {
        const uint32_t member_type_id = def->GetSingleWordInOperand(member_index);
        const Type* member_ty = ConvertType(member_type_id);
        if (member_ty == nullptr) {
            return nullptr;
        }
        member_types.push_back(member_ty);

        const auto& decorations = member_decorations[member_index];
        bool is_builtin = false;
        for (const auto& decoration : decorations) {
            if (decoration.empty()) {
                Fail() << "malformed SPIR-V decoration: it's empty";
                return nullptr;
            }
            if (decoration[0] != kDecorationBuiltIn || decoration.size() < 2) {
                continue;
            }
            switch (decoration[1]) {
                case kBuiltInPosition:
                    position_builtin_.struct_type_id = type_id;
                    position_builtin_.position_member_index = static_cast<int32_t>(member_index);
                    position_builtin_.position_member_type_id = member_type_id;
                    is_builtin = true;
                    break;
                case kBuiltInPointSize:
                    position_builtin_.point_size_member_index = static_cast<int32_t>(member_index);
                    is_builtin = true;
                    break;
                case kBuiltInClipDistance:
                case kBuiltInCullDistance:
                    is_builtin = true;
                    break;
                default:
                    Fail() << "unrecognized builtin "
                           << SpirvEnumName(SpirvEnum::kBuiltIn, decoration[1]);
                    return nullptr;
            }
        }
        if (is_builtin) {
            continue;
        }

        bool is_non_writable = false;
        utils::Vector<const ast::Attribute*, 4> attributes;
        for (const auto& decoration : decorations) {
            switch (decoration[0]) {
                case kDecorationLocation:
                case kDecorationFlat:
                case kDecorationNoPerspective:
                case kDecorationCentroid:
                case kDecorationSample:
                    // Read from the member by the pipeline interface translation.
                    continue;
                case kDecorationNonWritable:
                    is_non_writable = true;
                    continue;
                default:
                    break;
            }
            for (const auto* attribute :
                 MemberAttributesFromDecoration(type_id, member_index, member_ty, decoration)) {
                attributes.Push(attribute);
            }
            if (!succeeded_) {
                return nullptr;
            }
        }
        if (is_non_writable) {
            num_non_writable_members++;
        }
        const std::string member_name = names_.GetMemberName(type_id, member_index);
        ast_members.Push(program_builder_.create<ast::StructMember>(
            Source{}, program_builder_.Ident(member_name), member_ty->Build(program_builder_),
            std::move(attributes)));
    }
    if (ast_members.IsEmpty()) {
        // Only built-in members: the structure is translated by other means.
        return nullptr;
    }

    names_.SuggestName(type_id, "S");
    const Symbol sym = program_builder_.Symbols().Register(names_.Name(type_id));
    const auto* ast_struct = program_builder_.create<ast::Struct>(
        Source{}, program_builder_.Ident(sym), std::move(ast_members), utils::Empty);
    if (num_non_writable_members == num_members) {
        read_only_struct_names_.insert(sym);
    }
    AddTypeDeclOnce(ast_struct);
    const uint32_t natural_size = NaturalStructSize(member_types, member_decorations);
    const auto* result = type_store_.Struct(sym, std::move(member_types), natural_size);
    struct_id_by_name_[sym] = type_id;
    return result;
}

utils::Vector<const ast::Attribute*, 2> ParserImpl::MemberAttributesFromDecoration(
    uint32_t struct_id,
    uint32_t member_index,
    const Type* member_ty,
    const Decoration& decoration) {
    if (decoration.empty()) {
        Fail() << "malformed SPIR-V decoration: it's empty";
        return {};
    }
    const size_t num_operands = decoration.size() - 1;
    switch (decoration[0]) {
        case kDecorationRelaxedPrecision:
        case kDecorationColMajor:
        case kDecorationNonWritable:
        case kDecorationNonReadable:
            return {};
        case kDecorationRowMajor:
            Fail() << "WGSL does not support row-major matrices: can't translate member "
                   << member_index << " of " << DescribeType(struct_id);
            return {};
        case kDecorationOffset: {
            if (num_operands != 1) {
                Fail() << "malformed Offset decoration: expected 1 literal operand, has "
                       << num_operands << ": member " << member_index << " of "
                       << DescribeType(struct_id);
                return {};
            }
            const auto* offset = program_builder_.create<ast::IntLiteralExpression>(
                Source{}, int64_t{decoration[1]}, ast::IntLiteralExpression::Suffix::kNone);
            return {program_builder_.create<ast::StructMemberOffsetAttribute>(Source{}, offset)};
        }
        case kDecorationMatrixStride: {
            if (num_operands != 1) {
                Fail() << "malformed MatrixStride decoration: expected 1 literal operand, has "
                       << num_operands << ": member " << member_index << " of "
                       << DescribeType(struct_id);
                return {};
            }
            const uint32_t stride = decoration[1];
            const Type* unwrapped = member_ty->UnwrapAlias();
            while (const auto* arr = unwrapped->As<Array>()) {
                unwrapped = arr->element_type->UnwrapAlias();
            }
            const auto* mat = unwrapped->As<Matrix>();
            if (mat == nullptr) {
                Fail() << "MatrixStride cannot be applied to type <no-type-info>";
                return {};
            }
            const uint32_t natural_stride = mat->rows == 2 ? 8 : 16;
            if (stride == natural_stride) {
                return {};
            }
            if (member_ty->Is<Matrix>()) {
                translated_features_.member_strides = true;
                return {
                    program_builder_.create<ast::StrideAttribute>(Source{}, stride),
                    program_builder_.create<ast::DisableValidationAttribute>(
                        ast::ValidationKind::kIgnoreStride),
                };
            }
            Fail() << "custom matrix strides not currently supported on array of matrices";
            return {};
        }
        default:
            break;
    }
    Fail() << "unhandled member decoration: "
           << SpirvEnumName(SpirvEnum::kDecoration, decoration[0]) << " on member " << member_index
           << " of " << DescribeType(struct_id);
    return {};
}

const Type* ParserImpl::ConvertOpTypePointer(uint32_t type_id, PtrAs ptr_as) {
    const Instruction* def = def_use_->GetDef(type_id);
    if (def == nullptr || def->NumInOperands() < 2) {
        Fail() << "internal error: invalid pointer type ID " << type_id;
        return nullptr;
    }
    const uint32_t storage_class = def->GetSingleWordInOperand(0);
    const uint32_t pointee_type_id = def->GetSingleWordInOperand(1);
    if (pointee_type_id == position_builtin_.struct_type_id) {
        position_builtin_.pointer_type_id = type_id;
        position_builtin_.storage_class = kStorageClassPrivate;
        return nullptr;
    }
    // The storage class is checked first: a pointer in a class WGSL lacks is refused without
    // looking into a pointee that may lead back to the pointer itself.
    builtin::AddressSpace address_space = enums_.ToAddressSpace(storage_class);
    if (!succeeded_) {
        return nullptr;
    }
    const Type* pointee = ConvertType(pointee_type_id);
    if (pointee == nullptr) {
        Fail() << "SPIR-V pointer type with ID " << type_id << " has invalid pointee type "
               << pointee_type_id;
        return nullptr;
    }
    if (address_space == builtin::AddressSpace::kUniform &&
        buffer_block_type_ids_.count(pointee_type_id)) {
        buffer_block_type_ids_.insert(type_id);
        address_space = builtin::AddressSpace::kStorage;
    }
    if (address_space == builtin::AddressSpace::kIn ||
        address_space == builtin::AddressSpace::kOut) {
        address_space = builtin::AddressSpace::kPrivate;
    }
    switch (ptr_as) {
        case PtrAs::Ptr:
            return type_store_.Pointer(pointee, address_space, builtin::Access::kUndefined);
        case PtrAs::Ref:
            return type_store_.Reference(pointee, address_space, builtin::Access::kUndefined);
    }
    Fail() << "invalid value for ptr_as: " << static_cast<uint32_t>(ptr_as);
    return nullptr;
}

std::string ParserImpl::GetMemberNameForSymbol(const Struct* s, uint32_t member_index) {
    auto found = struct_id_by_name_.find(s->name);
    if (found == struct_id_by_name_.end()) {
        Fail() << "no structure type registered for symbol";
        return "";
    }
    return names_.GetMemberName(found->second, member_index);
}

void ParserImpl::AddTypeDeclOnce(const ast::TypeDecl* decl) {
    if (declared_type_names_.insert(decl->name->symbol).second) {
        program_builder_.AST().AddTypeDecl(decl);
    }
}

}  // namespace vesk::reader::spirv
