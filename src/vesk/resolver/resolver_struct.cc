// Copyright 2026 The vesk Authors
//
// Type declarations: aliases and structures with their memory layout.

#include <algorithm>
#include <string>

#include "vesk/ast/alias.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/function.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/atomic.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

namespace {

/// The largest byte offset or size of a structure
constexpr uint64_t kMaxByteSize = 0xffffffff;

/// The largest nesting depth of structures and arrays
constexpr uint64_t kMaxNestingDepth = 255;

/// The largest number of members of a structure
constexpr size_t kMaxStructMembers = 16383;

/// Rounds `value` up to a multiple of `alignment`.
/// @returns false, leaving `out` alone, when the result does not fit in 64 bits
bool RoundUp(uint64_t alignment, uint64_t value, uint64_t& out) {
    // An alignment of 0 must leave here too, because the modulo below would divide by zero. With 0
    // or 1 every value already counts as aligned.
    if (alignment <= 1) {
        out = value;
        return true;
    }
    const uint64_t remainder = value % alignment;
    if (remainder == 0) {
        out = value;
        return true;
    }
    // The step is what is missing to the next multiple: for alignment 16 and value 4 the remainder
    // is 4, the step 12 and the result 16.
    const uint64_t step = alignment - remainder;
    // The test comes before the addition, since an unsigned sum would wrap to a small number that
    // looks valid. The caller can still print what it put in `out` before the call.
    if (value > UINT64_MAX - step) {
        return false;
    }
    out = value + step;
    return true;
}

}  // namespace

// Resolves an alias or a structure and records the resulting type for the declaration. A null
// result means the declaration failed, and then nothing is recorded for it here.
const type::Type* Resolver::TypeDecl(const ast::TypeDecl* decl) {
    // Neither Alias() nor Structure() marks the name node, so it is done here for both.
    Mark(decl->name);
    const type::Type* type = nullptr;
    if (auto* alias = AsExactly<ast::Alias>(decl)) {
        type = Alias(alias);
    } else if (auto* str = AsExactly<ast::Struct>(decl)) {
        type = Structure(str);
    } else {
        VESK_UNREACHABLE(Resolver, diagnostics_) << "Unhandled TypeDecl";
        return nullptr;
    }
    if (type == nullptr) {
        return nullptr;
    }
    builder_->Sem().Add(decl, type);
    return type;
}

// An alias makes no type of its own: the result is the very type its expression names, so `alias A
// = array<S, 2>` yields the array type itself.
const type::Type* Resolver::Alias(const ast::Alias* alias) {
    auto* type_expr = TypeExpression(alias->type.expr);
    if (type_expr == nullptr || type_expr->Type() == nullptr) {
        return nullptr;
    }
    if (!validator_.Alias(alias)) {
        return nullptr;
    }
    return type_expr->Type();
}

// Lays out the members in one pass, keeping the end of the last member and the largest alignment
// so far, then creates the type from the finished list. The first error ends the work with null.
// Steps that need the type itself (atomic sources, owners, validation, nesting depth) can only
// follow its creation.
const sem::Struct* Resolver::Structure(const ast::Struct* str) {
    // The limit is skipped for a structure whose attributes turn this validation off. It is tested
    // before any member is resolved, so an oversized structure yields one error and no member
    // work.
    if (validator_.IsValidationEnabled(str->attributes, ast::ValidationKind::kIgnoreStructMember) &&
        str->members.Length() > kMaxStructMembers) {
        AddError("struct '" + str->name->symbol.Name() + "' has " +
                     std::to_string(str->members.Length()) + " members, maximum is " +
                     std::to_string(kMaxStructMembers),
                 str->source);
        return nullptr;
    }

    if (!validator_.DuplicateAttributes(str->attributes)) {
        return nullptr;
    }
    for (auto* attr : str->attributes) {
        if (!Mark(attr)) {
            return nullptr;
        }
        // Internal attributes are the only kind a structure declaration accepts; any other falls
        // through to the error below.
        if (auto* internal = attr->As<ast::InternalAttribute>()) {
            if (!InternalAttribute(internal)) {
                return nullptr;
            }
            continue;
        }
        ReportAttributeNotValid(attr, "struct declarations");
        return nullptr;
    }

    // Add() hands back the member first stored under a symbol, or null for a new name, which lets
    // the note point to the earlier definition.
    detail::FirstOfKey<Symbol, const ast::StructMember*> seen_members(str->members.Length());
    utils::Vector<sem::StructMember*, 8> members;
    // Up to eight members fit in the vector's inline storage; for more, the space is reserved once
    // instead of growing during the loop.
    if (str->members.Length() > 8) {
        members.Reserve(str->members.Length());
    }

    // Offsets are summed in 64 bits so that a layout past 0xffffffff can be seen and reported
    // rather than wrapping in 32 bits. Between members this holds the end of the last one, before
    // any padding.
    uint64_t struct_offset = 0;
    // Starting at 1 gives a structure a usable alignment even when no member raises it.
    uint64_t struct_align = 1;
    uint64_t max_member_depth = 0;

    for (const ast::StructMember* member : str->members) {
        Mark(member);
        Mark(member->name);
        if (const ast::StructMember* const* first =
                seen_members.Add(member->name->symbol, member)) {
            AddError("redefinition of '" + member->name->symbol.Name() + "'", member->source);
            AddNote("previous definition is here", (*first)->source);
            return nullptr;
        }

        auto* type_expr = TypeExpression(member->type.expr);
        if (type_expr == nullptr || type_expr->Type() == nullptr) {
            return nullptr;
        }
        const type::Type* type = type_expr->Type();

        max_member_depth = std::max(max_member_depth, NestingDepth(type));

        if (!validator_.IsPlain(type)) {
            AddError(sem_.TypeName(type) + " cannot be used as the type of a structure member",
                     member->source);
            return nullptr;
        }

        // These are the type's natural values, which the attributes below may replace. The
        // alignment is kept at 1 or more so that a zero never reaches the semantic member.
        uint64_t align = std::max<uint64_t>(type->Align(), 1);
        uint64_t size = type->Size();
        uint64_t offset = struct_offset;
        bool has_offset_attr = false;
        bool has_align_attr = false;
        bool has_size_attr = false;
        type::StructMemberAttributes attributes;

        // With duplicates rejected first, the loop can overwrite offset, alignment or size without
        // looking for an earlier value.
        if (!validator_.DuplicateAttributes(member->attributes)) {
            return nullptr;
        }
        for (auto* attr : member->attributes) {
            if (!Mark(attr)) {
                return nullptr;
            }
            if (auto* offset_attr = AsExactly<ast::StructMemberOffsetAttribute>(attr)) {
                const sem::ValueExpression* value = nullptr;
                {
                    // The inner scope limits the constant-only stage to this one expression; the
                    // previous limit is back before the value is examined.
                    detail::Restore<StageLimit> restore(stage_limit_);
                    stage_limit_ = {sem::EvaluationStage::kConstant, "@offset value"};
                    value = Materialize(ValueExpression(offset_attr->expr));
                }
                if (value == nullptr) {
                    return nullptr;
                }
                if (value->ConstantValue() == nullptr) {
                    AddError("@offset must be constant expression", offset_attr->expr->source);
                    return nullptr;
                }
                // An integer is taken as its 64 bits; a float is truncated toward zero, saturated
                // to the signed 64-bit range, then taken as its 64 bits.
                const auto explicit_offset =
                    static_cast<uint64_t>(value->ConstantValue()->ValueAs<AInt>().value);
                // The comparison is with the end of the previous member, not its start, so overlap
                // is refused too: after an f32 at 0, an offset of 2 fails as 2 < 4, while 4 is
                // accepted. A negative offset is a huge unsigned number here and is left to the
                // range check after rounding.
                if (explicit_offset < struct_offset) {
                    AddError("offsets must be in ascending order", attr->source);
                    return nullptr;
                }
                offset = explicit_offset;
                has_offset_attr = true;
            } else if (auto* align_attr = AsExactly<ast::StructMemberAlignAttribute>(attr)) {
                constexpr const char* kAlignMessage =
                    "@align value must be a positive, power-of-two integer";
                auto explicit_align =
                    U32Attribute(attr, align_attr->expr, "@align",
                                 "@align must be an i32 or u32 value", kAlignMessage);
                if (!explicit_align) {
                    return nullptr;
                }
                const uint32_t value = explicit_align.Get();
                // A power of two shares no bit with the number below it: 8 & 7 is 0, but 12 & 11
                // is 8, so 12 is refused. Zero would pass the bit test and needs its own.
                if (value == 0 || (value & (value - 1)) != 0) {
                    AddError(kAlignMessage, attr->source);
                    return nullptr;
                }
                // This replaces the natural alignment. An f32 that would start at 28 moves to 32
                // when aligned to 8, and the value also counts toward the alignment of the whole
                // structure.
                align = value;
                has_align_attr = true;
            } else if (auto* size_attr = AsExactly<ast::StructMemberSizeAttribute>(attr)) {
                constexpr const char* kSizeMessage = "@size must be a positive integer";
                auto explicit_size =
                    U32Attribute(attr, size_attr->expr, "@size",
                                 "@size must be an i32 or u32 value", kSizeMessage);
                if (!explicit_size) {
                    return nullptr;
                }
                if (explicit_size.Get() == 0) {
                    AddError(kSizeMessage, attr->source);
                    return nullptr;
                }
                // A size equal to the natural one is allowed; 2 for a four-byte f32 is not.
                if (explicit_size.Get() < type->Size()) {
                    AddError("@size must be at least as big as the type's size (" +
                                 std::to_string(type->Size()) + ")",
                             attr->source);
                    return nullptr;
                }
                // Only the room reserved for the member grows, pushing later members back; the
                // member's type keeps its own size.
                size = explicit_size.Get();
                has_size_attr = true;
            } else if (auto* location = AsExactly<ast::LocationAttribute>(attr)) {
                auto value = LocationAttribute(location);
                if (!value) {
                    return nullptr;
                }
                attributes.location = value.Get();
            } else if (auto* builtin_attr = AsExactly<ast::BuiltinAttribute>(attr)) {
                auto value = BuiltinAttribute(builtin_attr);
                if (!value) {
                    return nullptr;
                }
                attributes.builtin = value.Get();
            } else if (auto* interpolate = AsExactly<ast::InterpolateAttribute>(attr)) {
                auto value = InterpolateAttribute(interpolate);
                if (!value) {
                    return nullptr;
                }
                attributes.interpolation = value.Get();
            } else if (IsExactly<ast::InvariantAttribute>(attr)) {
                attributes.invariant = true;
            } else if (IsExactly<ast::StrideAttribute>(attr)) {
                // A stride is an error unless the member also carries the attribute that turns
                // this validation off. Even then it has no effect on the layout computed here.
                if (validator_.IsValidationEnabled(member->attributes,
                                                   ast::ValidationKind::kIgnoreStride)) {
                    ReportAttributeNotValid(attr, "struct members");
                    return nullptr;
                }
            } else if (auto* internal = attr->As<ast::InternalAttribute>()) {
                if (!InternalAttribute(internal)) {
                    return nullptr;
                }
            } else {
                ReportAttributeNotValid(attr, "struct members");
                return nullptr;
            }
        }

        // Attributes may come in any order, so the conflict can only be judged once all of them
        // have been read.
        if (has_offset_attr && (has_align_attr || has_size_attr)) {
            AddError("@offset cannot be used with @align or @size", member->source);
            return nullptr;
        }

        // When rounding up would pass 2^64 - 1 the offset is reported as it was written.
        uint64_t rounded = offset;
        // Explicit offsets take the same path as computed ones. After 1073741823 u32 elements the
        // end is 4294967292; a vec4<f32> needs a multiple of 16, so 4 is added and the result,
        // 0x100000000, is refused.
        if (!RoundUp(align, offset, rounded) || rounded > kMaxByteSize) {
            AddError("struct member offset (0x" + detail::ToHex(rounded) +
                         ") must not exceed 0xffffffff bytes",
                     member->source);
            return nullptr;
        }
        offset = rounded;

        // The range check above makes the narrowing of the offset lossless. The index is the
        // list's length before the push, so it counts from zero in declaration order.
        auto* sem_member = builder_->Types().Create<sem::StructMember>(
            member, member->name->symbol, type, static_cast<uint32_t>(members.Length()),
            static_cast<uint32_t>(offset), static_cast<uint32_t>(align),
            static_cast<uint32_t>(size), attributes);
        builder_->Sem().Add(member, sem_member);
        members.Push(sem_member);

        // No tail padding is added: a vec3<f32> at 16 ends at 28, and a following f32 can start
        // right there. An end past 0xffffffff is caught at the next member or by the size check
        // below.
        struct_offset = offset + size;
        struct_align = std::max(struct_align, align);
    }

    // Kept before rounding, for the unpadded size. Members ending at 36 with alignment 16 give 36
    // here and a full size of 48. Since rounding never lowers the value, the check below covers
    // both numbers.
    const uint64_t size_no_padding = struct_offset;
    uint64_t struct_size = struct_offset;
    if (!RoundUp(struct_align, struct_offset, struct_size) || struct_size > kMaxByteSize) {
        AddError(
            "struct size (0x" + detail::ToHex(struct_size) + ") must not exceed 0xffffffff bytes",
            str->source);
        return nullptr;
    }

    // The type is built from pointers to const members, while the mutable list is kept because the
    // owners are still to be set.
    utils::Vector<const sem::StructMember*, 8> const_members;
    const_members.Reserve(members.Length());
    for (sem::StructMember* member : members) {
        const_members.Push(member);
    }
    const sem::Struct* out = builder_->Types().GetStruct<sem::Struct>(
        str->name->symbol, str, str->name->symbol, const_members,
        static_cast<uint32_t>(struct_align), static_cast<uint32_t>(struct_size),
        static_cast<uint32_t>(size_no_padding));
    if (out == nullptr) {
        return nullptr;
    }

    // Remembers one source location that explains why this structure holds an atomic: the member
    // itself, or the location already stored for a member's type, which carries it outward through
    // nested structures. The first hit is enough.
    for (sem::StructMember* member : members) {
        const type::Type* member_ty = member->Type();
        if (IsExactly<type::Atomic>(member_ty)) {
            atomic_sources_.Add(out, &member->Declaration()->source);
            break;
        }
        if (const Source* const* found = atomic_sources_.Find(member_ty)) {
            const Source* atomic_source = *found;
            atomic_sources_.Add(out, atomic_source);
            break;
        }
    }

    // Members exist before their structure, so the link back to it has to be filled in afterwards.
    for (sem::StructMember* member : members) {
        member->SetOwner(out);
    }

    // Outside a function there is no current function to ask, and the stage is kNone.
    const ast::PipelineStage stage = current_function_
                                         ? current_function_->Declaration()->PipelineStage()
                                         : ast::PipelineStage::kNone;
    if (!validator_.Structure(out, stage)) {
        return nullptr;
    }

    // The structure adds one level to its deepest member: with only scalars the depth is 1, with a
    // vec2 and a mat2x2 it is max(1, 2) + 1 = 3.
    const uint64_t depth = max_member_depth + 1;
    if (depth > kMaxNestingDepth) {
        AddError("struct '" + str->name->symbol.Name() + "' has nesting depth of " +
                     std::to_string(depth) + ", maximum is " + std::to_string(kMaxNestingDepth),
                 str->source);
        return nullptr;
    }
    // Stored only after every check has passed; NestingDepth() reads it when this structure is
    // used as a member of another.
    nesting_depths_.Add(out, depth);
    return out;
}

// A matrix counts 2 because its columns are vectors, which count 1. Other types use the depth
// recorded for them, and those without one, such as scalars, count 0.
uint64_t Resolver::NestingDepth(const type::Type* type) const {
    if (type->Is<type::Vector>()) {
        return 1;
    }
    if (IsExactly<type::Matrix>(type)) {
        return 2;
    }
    if (const uint64_t* depth = nesting_depths_.Find(type)) {
        return *depth;
    }
    return 0;
}

}  // namespace vesk::resolver
