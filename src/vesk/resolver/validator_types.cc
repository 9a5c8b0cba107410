// Copyright 2026 The vesk Authors
//
// The validator's type and declaration rules: type predicates, atomic, pointer and texture types,
// address-space access and memory layout, materialization and initializers, var / let / const /
// override declarations and parameters, and the expression rules (evaluation stage, bitcast,
// calls of builtins and user functions).

#include <string>

#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/let.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/constant/value.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/resolver/sem_helper.h"
#include "vesk/resolver/validator.h"
#include "vesk/sem/array_count.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/call.h"
#include "vesk/sem/function.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/value_constructor.h"
#include "vesk/sem/value_conversion.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/source.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/atomic.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/texture.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"
#include "vesk/utils/string_stream.h"

namespace vesk::resolver {

namespace {

using AddressSpace = builtin::AddressSpace;

/// The types met by one walk over a type and the types it contains.
using TypeWorklist = utils::Vector<const type::Type*, 16>;

/// The types a walk has already queued.
using TypeSet = utils::Hashset<const type::Type*, 16>;

/// Queues `ty` for a walk unless it was queued before.
void Enqueue(const type::Type* ty, TypeWorklist& work, TypeSet& seen) {
    // A null type is dropped here, so callers can pass one without a check of their own. Add
    // returns true just the first time it meets a type, so a structure with two members of the
    // same type queues that type once, and a walk ends after one visit per distinct type.
    if (ty != nullptr && seen.Add(ty)) {
        work.Push(ty);
    }
}

/// @returns true when `ty` is an array whose element count is an override expression
bool IsOverrideSizedArray(const type::Type* ty) {
    // References are unwrapped first, so the type of a variable can be passed as it is, and a null
    // type gives false. An array with a plain constant count, such as array<i32, 4>, also gives
    // false, because its count is neither of the two override kinds.
    auto* arr = AsExactly<type::Array>(ty ? ty->UnwrapRef() : nullptr);
    return arr != nullptr &&
           arr->Count()->IsAnyOf<sem::NamedOverrideArrayCount, sem::UnnamedOverrideArrayCount>();
}

/// Reports an array with an override element count used where only a workgroup `var` may hold it.
void AddOverrideSizedArrayError(const Validator& validator, const Source& source) {
    validator.AddError(
        "array with an 'override' element count can only be used as the store type of a "
        "'var<workgroup>'",
        source);
}

/// @returns the source of a declaration's type, or of its initializer when no type is written
const Source& TypeOrInitializerSource(const ast::Variable* decl) {
    // A written type wins over the initializer, since it is what the user would have to edit. A
    // declaration with neither still yields a source, its own, so a caller can report at the
    // result without a further check.
    if (decl->type) {
        return decl->type.expr->source;
    }
    return decl->initializer ? decl->initializer->source : decl->source;
}

/// @returns the error of an atomic in `address_space` with `access`, or the empty text when
/// atomics may live there
std::string AtomicAddressSpaceError(AddressSpace address_space, builtin::Access access) {
    // Workgroup memory accepts atomics whatever the access mode, while storage accepts them with
    // read_write and nothing else. Other address spaces, such as private, function or uniform,
    // fall through to the last message. Callers test for the empty text to tell success from
    // failure.
    if (address_space == AddressSpace::kWorkgroup) {
        return "";
    }
    if (address_space == AddressSpace::kStorage) {
        if (access == builtin::Access::kReadWrite) {
            return "";
        }
        return "atomic variables in <storage> address space must have read_write access mode";
    }
    return "atomic variables must have <storage> or <workgroup> address space";
}

/// @returns true when `ty` is f32, i32 or u32
bool IsF32I32OrU32(const type::Type* ty) {
    return ty != nullptr && ty->IsAnyOf<type::F32, type::I32, type::U32>();
}

/// @returns `value` rounded up to a multiple of 16
uint32_t RoundUpTo16(uint32_t value) {
    // The sum is formed in 64 bits so that adding 15 cannot wrap. With value 4 the result is 19 /
    // 16 = 1, times 16 = 16; with 16 it is 31 / 16 = 1, again 16; and 0 stays 0.
    return static_cast<uint32_t>((uint64_t{value} + 15) / 16 * 16);
}

/// @returns the text of an evaluation stage as used in messages
const char* StageText(sem::EvaluationStage stage) {
    // The switch has no default, so a compiler that checks enum switches can point out a stage
    // added later. The return below it covers values outside the enumerators.
    switch (stage) {
        case sem::EvaluationStage::kNotEvaluated:
            return "an unevaluated expression";
        case sem::EvaluationStage::kConstant:
            return "a const-expression";
        case sem::EvaluationStage::kOverride:
            return "an override-expression";
        case sem::EvaluationStage::kRuntime:
            return "a runtime-expression";
    }
    return "<unknown>";
}

/// @returns the number of components of `ty`: its width for a vector, 1 otherwise
uint32_t ComponentCount(const type::Type* ty) {
    // The type must not be null. A type that is not a vector counts as one component, matrices
    // included, so Bitcast admits numeric scalars and vectors alone before it compares counts.
    auto* vec = ty->As<type::Vector>();
    return vec ? vec->Width() : 1u;
}

/// @returns the component type of `ty`: its element type for a vector, `ty` otherwise
const type::Type* ComponentType(const type::Type* ty) {
    auto* vec = ty->As<type::Vector>();
    return vec ? vec->type() : ty;
}

/// @returns true when `call` is the expression of the call statement that `stmt` declares
bool IsCallStatementOf(const sem::Call* call, const sem::Statement* stmt) {
    // A call outside a statement, as in a module-scope initializer, has no statement and so is
    // never a call statement.
    if (stmt == nullptr) {
        return false;
    }
    // The comparison is by node, so it holds for the outermost call alone: in `f(g());` the call
    // of f matches and the call of g, whose result is used as an argument, does not.
    auto* call_stmt = AsExactly<ast::CallStatement>(stmt->Declaration());
    return call_stmt != nullptr && call_stmt->expr == call->Declaration();
}

/// @returns the name of a user function
std::string FunctionName(const sem::Function* fn) {
    return fn->Declaration()->name->symbol.Name();
}

/// @returns true for a type whose footprint is fixed without looking inside it: a scalar, a
/// vector, a matrix or an atomic
bool IsFixedFootprintLeaf(const type::Type* ty) {
    return ty->IsAnyOf<type::Vector, type::Matrix, type::Atomic>() || ty->IsScalar();
}

/// @returns true for a host-shareable scalar
bool IsHostShareableScalar(const type::Type* ty) {
    // bool is left out on purpose, although it is a scalar. IsHostShareable rests on this list,
    // both for its quick answer and for the leaves of its walk.
    return ty->IsAnyOf<type::I32, type::U32, type::F32, type::F16>();
}

}  // namespace

// -- Type predicates ----------------------------------------------------------------------------

bool Validator::IsPlain(const type::Type* type) const {
    // Atomics and arrays of every count are plain, while pointers, textures and samplers are not.
    // IsStorable adds the textures and samplers, and Parameter uses this test to decide which
    // types must also be constructible.
    if (type == nullptr) {
        return false;
    }
    return type->IsScalar() ||
           type->IsAnyOf<type::Atomic, type::Vector, type::Matrix, type::Array, type::Struct>();
}

// Walks the type with a worklist instead of recursion and fails at the first part whose size is
// not fixed. For an array of 4 structures S, where S has a member of type array<f32>, it pops the
// array, queues S, queues the member's type, and then fails on the runtime count.
bool Validator::IsFixedFootprint(const type::Type* type) const {
    // Most types asked about are scalars, vectors and matrices: they need no walk.
    if (type != nullptr && IsFixedFootprintLeaf(type)) {
        return true;
    }
    // Structures may share member types, so each type is looked at once.
    TypeWorklist work;
    TypeSet seen;
    Enqueue(type, work, seen);
    while (!work.IsEmpty()) {
        const type::Type* ty = work.Pop();
        if (IsFixedFootprintLeaf(ty)) {
            continue;
        }
        if (auto* arr = ty->As<type::Array>()) {
            // A runtime count is the one kind that fails. An array with an override count goes on
            // to its element type like one with a constant count, so callers that must refuse it
            // need IsOverrideSizedArray as well.
            if (arr->Count()->Is<type::RuntimeArrayCount>()) {
                return false;
            }
            Enqueue(arr->ElemType(), work, seen);
            continue;
        }
        if (auto* str = ty->As<type::Struct>()) {
            for (const type::StructMember* member : str->Members()) {
                Enqueue(member->Type(), work, seen);
            }
            continue;
        }
        // Types that are neither leaves nor containers, such as pointers, textures and samplers,
        // end up here, and one of them anywhere inside the type fails the whole of it.
        return false;
    }
    // For a null type nothing is queued and the loop never runs, so this test is what turns null
    // into false.
    return type != nullptr;
}

// Walks down to the scalars, each of which must be i32, u32, f32 or f16. A structure with a
// vec3<f32> and a bool member fails because of the bool. Array counts play no part: unlike in
// IsFixedFootprint, a runtime-sized array passes when its element type does.
bool Validator::IsHostShareable(const type::Type* type) const {
    // Most types asked about are numeric scalars and vectors of them: they need no walk.
    if (type != nullptr) {
        // This shortcut can only answer yes. A vector of bool is not rejected here but falls
        // through to the walk, which unpacks it and fails on its element type.
        const type::Type* el = type;
        if (auto* vec = type->As<type::Vector>()) {
            el = vec->type();
        }
        if (IsHostShareableScalar(el)) {
            return true;
        }
    }
    TypeWorklist work;
    TypeSet seen;
    Enqueue(type, work, seen);
    while (!work.IsEmpty()) {
        const type::Type* ty = work.Pop();
        if (IsHostShareableScalar(ty)) {
            continue;
        }
        if (auto* vec = ty->As<type::Vector>()) {
            Enqueue(vec->type(), work, seen);
            continue;
        }
        if (auto* mat = ty->As<type::Matrix>()) {
            Enqueue(mat->type(), work, seen);
            continue;
        }
        if (auto* arr = ty->As<type::Array>()) {
            Enqueue(arr->ElemType(), work, seen);
            continue;
        }
        if (auto* atomic = ty->As<type::Atomic>()) {
            Enqueue(atomic->Type(), work, seen);
            continue;
        }
        if (auto* str = ty->As<type::Struct>()) {
            for (const type::StructMember* member : str->Members()) {
                Enqueue(member->Type(), work, seen);
            }
            continue;
        }
        // Reached by bool and by types with no place in host memory, such as pointers and
        // samplers. Containers must be handled above this line, or they would be refused whatever
        // they hold.
        return false;
    }
    return type != nullptr;
}

// Pointers are neither plain nor in the second group, which is why Var refuses a variable that
// would store one. The null test is needed for the second operand alone, since IsPlain has its
// own.
bool Validator::IsStorable(const type::Type* type) const {
    return IsPlain(type) || (type != nullptr && type->IsAnyOf<type::Texture, type::Sampler>());
}

// -- Type rules ---------------------------------------------------------------------------------

bool Validator::Atomic(const ast::TemplatedIdentifier* a, const type::Atomic* s) const {
    if (s->Type()->IsAnyOf<type::U32, type::I32>()) {
        return true;
    }
    // The error points at the first template argument when there is one, since that is the type to
    // change, and otherwise at the identifier itself.
    AddError("atomic only supports i32 or u32 types",
             a->arguments.IsEmpty() ? a->source : a->arguments[0]->source);
    return false;
}

// Checks a written pointer type. What concerns the template arguments is tested here, and the rest
// is left to CheckAddressSpaceAccess, the same check that Var uses, so pointers and variables obey
// the same rules for address space, access and layout.
bool Validator::Pointer(const ast::TemplatedIdentifier* a, const type::Pointer* s) const {
    if (s->AddressSpace() == AddressSpace::kUndefined) {
        AddError("ptr missing address space", a->source);
        return false;
    }
    // The access mode is the third argument, as in ptr<storage, i32, read_write>. The argument
    // count is tested rather than the access of the type, because the type has an access even when
    // the user wrote none.
    if (a->arguments.Length() >= 3 && s->AddressSpace() != AddressSpace::kStorage) {
        AddError("only pointers in <storage> address space may specify an access mode", a->source);
        return false;
    }
    // A pointer type has no attributes of its own, so an empty list is passed, and no attribute
    // can switch off the push_constant check for it.
    return CheckAddressSpaceAccess(s->StoreType(), s->Access(), s->AddressSpace(), utils::Empty,
                                   a->source);
}

// Shared by Var and Pointer. The tests run from layout to address space to access to atomics and
// stop at the first failure, so one bad type gives one error with its notes. The store type must
// be non-null and already unwrapped from any reference.
bool Validator::CheckAddressSpaceAccess(const type::Type* store_ty,
                                        builtin::Access access,
                                        builtin::AddressSpace address_space,
                                        utils::VectorRef<const ast::Attribute*> attributes,
                                        const Source& source) const {
    if (!CheckAddressSpaceLayout(store_ty, address_space, source)) {
        return false;
    }

    // All three conditions must hold for an error: the space is push_constant, the extension is
    // off, and no attribute in the list disables the check. Generated declarations can carry such
    // an attribute where user code has to enable the extension.
    if (address_space == AddressSpace::kPushConstant &&
        !enabled_extensions_.Contains(builtin::Extension::kQuorvaneExperimentalPushConstant) &&
        IsValidationEnabled(attributes, ast::ValidationKind::kIgnoreAddressSpace)) {
        AddError(
            "use of variable address space 'push_constant' requires enabling extension "
            "'quorvane_experimental_push_constant'",
            source);
        return false;
    }

    // Write-only access is the one mode refused here; read and read_write both pass. Whether an
    // atomic may live with that mode is decided by the tests that follow.
    if (address_space == AddressSpace::kStorage && access == builtin::Access::kWrite) {
        AddError("access mode 'write' is not valid for the 'storage' address space", source);
        return false;
    }

    if (store_ty->Is<type::Atomic>()) {
        std::string error = AtomicAddressSpaceError(address_space, access);
        if (!error.empty()) {
            AddError(error, source);
            return false;
        }
    }

    if (store_ty->IsAnyOf<type::Struct, type::Array>()) {
        // Find returns a pointer to the stored source pointer, so there are two levels of null. A
        // null outer pointer means no atomic is recorded inside this type and the check is passed
        // over. A null inner pointer means the atomic has no source on record, and the note then
        // falls back to the source of the use.
        if (const Source* const* atomic_source = atomic_composite_info_.Find(store_ty)) {
            std::string error = AtomicAddressSpaceError(address_space, access);
            if (!error.empty()) {
                AddError(error, source);
                AddNote("atomic sub-type of '" + sem_.TypeName(store_ty) + "' is declared here",
                        *atomic_source ? **atomic_source : source);
                return false;
            }
        }
    }

    return true;
}

namespace {

/// The texts of the layout errors and notes. Kept out of the recursive layout check so that its
/// stack frame stays small.

std::string LayoutNote(const char* intro, const type::Struct* str) {
    return std::string(intro) + "\n" + str->Layout();
}

// Added as the last note at each structure level of the layout check, so that every level tells
// where its structure is used.
std::string UsageNote(const type::Type* store_ty, AddressSpace address_space) {
    utils::StringStream msg;
    msg << "'" << store_ty->FriendlyName() << "' used in address space '" << address_space
        << "' here";
    return msg.str();
}

std::string MemberOffsetError(const type::StructMember* member,
                              AddressSpace address_space,
                              uint32_t required_align) {
    utils::StringStream msg;
    msg << "the offset of a struct member of type '" << member->Type()->UnwrapRef()->FriendlyName()
        << "' in address space '" << address_space << "' must be a multiple of " << required_align
        << " bytes, but '" << member->Name().Name() << "' is currently at offset "
        << member->Offset() << ". Consider setting @align(" << required_align << ") on this member";
    return msg.str();
}

std::string MemberSpacingError(const type::StructMember* prev,
                               const type::StructMember* member,
                               uint32_t distance) {
    utils::StringStream msg;
    msg << "uniform storage requires that the number of bytes between the start of the previous "
           "member of type struct and the current member be a multiple of 16 bytes, but there "
           "are currently "
        << distance << " bytes between '" << prev->Name().Name() << "' and '"
        << member->Name().Name() << "'. Consider setting @align(16) on this member";
    return msg.str();
}

std::string ArrayStrideError(const type::Array* arr) {
    const type::Type* el = arr->ElemType();
    utils::StringStream msg;
    msg << "uniform storage requires that array elements are aligned to 16 bytes, but array "
           "element of type '"
        << el->FriendlyName() << "' has a stride of " << arr->Stride() << " bytes. ";
    // The advice depends on the element. An array of f32 has a stride of 4 and gets the vector or
    // struct hint; an array of vec2<f32> has a stride of 8 and gets the vec4 hint. Vectors of
    // 16-bit components miss the size test, since a vec4 of them has 8 bytes and would not reach
    // 16 either, and get the wrapping hint.
    if (el->IsScalar()) {
        msg << "Consider using a vector or struct as the element type instead.";
    } else if (auto* vec = el->As<type::Vector>(); vec && vec->type()->Size() == 4) {
        msg << "Consider using a vec4 instead.";
    } else if (IsExactly<sem::Struct>(el)) {
        msg << "Consider using the @size attribute on the last struct member.";
    } else {
        msg << "Consider wrapping the element type in a struct and using the @size attribute.";
    }
    return msg.str();
}

}  // namespace

// Checks offsets and strides of a store type for one address space, descending through structure
// members and array elements. On failure the innermost level adds the error, and each enclosing
// structure adds its layout and usage notes as the recursion unwinds, so the messages read from
// the inside out.
bool Validator::CheckAddressSpaceLayout(const type::Type* store_ty,
                                        builtin::AddressSpace address_space,
                                        const Source& source) const {
    // Only these address spaces constrain the layout; the others need no record.
    if (address_space != AddressSpace::kPushConstant && address_space != AddressSpace::kStorage &&
        address_space != AddressSpace::kUniform) {
        return true;
    }
    // Each pair is recorded before it is examined, so it is examined once, passing or not.
    if (!valid_storage_layouts_.Add(TypeAndAddressSpace{store_ty, address_space})) {
        return true;
    }

    // The test looks at the deepest element instead of the type itself, so f16 is found inside a
    // container too. Members of a structure get the same test when the recursion below reaches
    // them.
    if (address_space == AddressSpace::kPushConstant &&
        IsExactly<type::F16>(type::Type::DeepestElementOf(store_ty))) {
        AddError("using f16 types in 'push_constant' address space is not implemented yet", source);
        return false;
    }

    // The extension lifts the offset, member spacing and array stride rules. It does not stop the
    // recursion or the f16 test above. Note that the offset rule is lifted for storage and
    // push_constant as well as for uniform.
    const bool relaxed =
        enabled_extensions_.Contains(builtin::Extension::kQuorvaneInternalRelaxedUniformLayout);

    // The recursion follows structure members and array elements, so it is as deep as the type
    // nests, which the resolver bounds.
    if (auto* str = AsExactly<sem::Struct>(store_ty)) {
        const auto& members = str->Members();
        for (size_t i = 0; i < members.Length(); i++) {
            auto* member = members[i]->As<sem::StructMember>();
            const ast::StructMember* decl = member ? member->Declaration() : nullptr;
            // Without a declaration there is no source to report at, so such a member is not
            // examined. It can still serve as the previous member in the spacing test, which
            // indexes the member list directly.
            if (decl == nullptr) {
                continue;
            }
            const type::Type* member_ty = member->Type();
            // Uniform memory asks more of nested arrays and structures than their own alignment. A
            // structure of f32 members has alignment 4: at offset 4 it is accepted in storage,
            // where 4 % 4 is 0, but refused in uniform, where the alignment becomes 16 and 4 % 16
            // is 4.
            uint32_t required_align = member_ty->Align();
            if (address_space == AddressSpace::kUniform &&
                member_ty->IsAnyOf<type::Array, type::Struct>()) {
                required_align = RoundUpTo16(required_align);
            }

            // The member's own type is examined before its offset, so a fault deep inside is
            // reported in place of its consequences further out. The source handed down is that of
            // the member's type, which becomes the place named by the next level's usage note.
            if (!CheckAddressSpaceLayout(member_ty, address_space, decl->type.expr->source)) {
                AddNote(LayoutNote("see layout of struct:", str), str->Declaration()->source);
                AddNote(UsageNote(store_ty, address_space), source);
                return false;
            }

            // The test against 0 guards the remainder, since a modulo by zero is undefined
            // behaviour.
            if (!relaxed && required_align != 0 && member->Offset() % required_align != 0) {
                AddError(MemberOffsetError(member, address_space, required_align), decl->source);
                AddNote(LayoutNote("see layout of struct:", str), str->Declaration()->source);
                // The second layout is shown because the required alignment comes from the
                // member's own structure, and the user needs both to see why the offset is wrong.
                if (auto* member_str = AsExactly<sem::Struct>(member_ty)) {
                    AddNote(LayoutNote("and layout of struct member:", member_str),
                            member_str->Declaration()->source);
                }
                AddNote(UsageNote(store_ty, address_space), source);
                return false;
            }

            // This rule looks back from a member to the one before it, so it starts at the second.
            // If a structure at offset 0 holds a single f32 and the next member is an f32 at
            // offset 4, the distance is 4 and the check fails; with @align(16) the next member
            // moves to 16 and passes. The offset test alone would accept the first case.
            if (i > 0 && address_space == AddressSpace::kUniform && !relaxed) {
                const type::StructMember* prev = members[i - 1];
                if (auto* prev_str = prev->Type()->As<type::Struct>()) {
                    const uint32_t distance = member->Offset() - prev->Offset();
                    if (distance % 16 != 0) {
                        AddError(MemberSpacingError(prev, member, distance), decl->source);
                        AddNote(LayoutNote("see layout of struct:", str),
                                str->Declaration()->source);
                        if (auto* prev_sem = AsExactly<sem::Struct>(prev_str)) {
                            AddNote(LayoutNote("and layout of previous member struct:", prev_sem),
                                    prev_sem->Declaration()->source);
                        }
                        AddNote(UsageNote(store_ty, address_space), source);
                        return false;
                    }
                }
            }
        }
        return true;
    }

    if (auto* arr = store_ty->As<type::Array>()) {
        // Elements have no source of their own here, so the array's is passed on. They are checked
        // first, and a failure returns without a further note because the enclosing structure, if
        // there is one, adds its notes.
        if (!CheckAddressSpaceLayout(arr->ElemType(), address_space, source)) {
            return false;
        }
        // The stride rule applies to uniform alone. An array of f32 has a stride of 4 and fails,
        // while an array of vec4<f32> has a stride of 16 and passes.
        if (address_space == AddressSpace::kUniform && !relaxed && arr->Stride() % 16 != 0) {
            AddError(ArrayStrideError(arr), source);
            return false;
        }
    }
    return true;
}

// Tests access, then dimension, then texel format, and reports the first that fails. A missing
// access mode has its own message, apart from modes such as read that are written but not
// supported.
bool Validator::StorageTexture(const type::StorageTexture* t, const Source& source) const {
    switch (t->access()) {
        case builtin::Access::kWrite:
            break;
        case builtin::Access::kUndefined:
            AddError("storage texture missing access control", source);
            return false;
        default:
            AddError("storage textures currently only support 'write' access control", source);
            return false;
    }
    switch (t->dim()) {
        // The accepted dimensions are listed one by one, so a dimension added to the enum later is
        // refused until it is added here.
        case type::TextureDimension::k1d:
        case type::TextureDimension::k2d:
        case type::TextureDimension::k2dArray:
        case type::TextureDimension::k3d:
            break;
        default:
            AddError("cube dimensions for storage textures are not supported", source);
            return false;
    }
    if (t->texel_format() == builtin::TexelFormat::kUndefined) {
        AddError(
            "image format must be one of the texel formats specified for storage textues in "
            "https://gpuweb.github.io/gpuweb/wgsl/#texel-formats",
            source);
        return false;
    }
    return true;
}

bool Validator::SampledTexture(const type::SampledTexture* t, const Source& source) const {
    // The sampled type is unwrapped first, and IsF32I32OrU32 accepts null, so a texture without a
    // usable type gets the error below.
    if (!IsF32I32OrU32(t->type()->UnwrapRef())) {
        AddError("texture_2d<type>: type must be f32, i32 or u32", source);
        return false;
    }
    return true;
}

bool Validator::MultisampledTexture(const type::MultisampledTexture* t,
                                    const Source& source) const {
    // The dimension is tested before the component type, so a texture that is wrong in both
    // reports its dimension only.
    if (t->dim() != type::TextureDimension::k2d) {
        AddError("only 2d multisampled textures are supported", source);
        return false;
    }
    if (!IsF32I32OrU32(t->type()->UnwrapRef())) {
        AddError("texture_multisampled_2d<type>: type must be f32, i32 or u32", source);
        return false;
    }
    return true;
}

bool Validator::CheckMaterialization(const type::Type* to,
                                     const type::Type* from,
                                     const Source& source) const {
    // A rank of -1 means that no implicit conversion exists. Every other rank is accepted, however
    // costly, because the choice between conversions is not made here.
    if (type::Type::ConversionRank(from, to) == -1) {
        AddError("cannot convert value of type '" + sem_.TypeName(from) + "' to type '" +
                     sem_.TypeName(to) + "'",
                 source);
        return false;
    }
    return true;
}

bool Validator::VariableInitializer(const ast::Variable* v,
                                    const type::Type* storage_type,
                                    const sem::ValueExpression* initializer) const {
    const type::Type* init_ty = initializer->Type();
    // Types are compared by address, so no conversion is considered and the initializer must
    // already have its final type. The initializer alone is unwrapped: `var a = b;` passes a
    // reference to the type of b, whereas storage_type has to arrive without one. The message
    // keeps the reference so the user sees the type as it was read.
    if (storage_type != init_ty->UnwrapRef()) {
        AddError(std::string("cannot initialize ") + v->Kind() + " of type '" +
                     sem_.TypeName(storage_type) + "' with value of type '" +
                     sem_.TypeName(init_ty) + "'",
                 v->source);
        return false;
    }
    return true;
}

// -- Declarations -------------------------------------------------------------------------------

bool Validator::LocalVariable(const sem::Variable* v) const {
    // Picks the rules by the kind of the declaration. Tests common to all kinds come first, then a
    // var goes to Var and a let to Let, while a const needs nothing more here.
    const ast::Variable* decl = v->Declaration();
    const type::Type* store_ty = v->Type()->UnwrapRef();

    // No function-scope declaration may hold an override-sized array, so there is no exception for
    // an address space as there is in GlobalVariable.
    if (decl != nullptr && IsOverrideSizedArray(store_ty)) {
        AddOverrideSizedArrayError(*this, TypeOrInitializerSource(decl));
        return false;
    }

    if (auto* var = AsExactly<ast::Var>(decl)) {
        // The constructible rule is skipped for declarations whose attributes disable the address
        // space check. Var still runs for them, so its other rules, such as the one on storable
        // types, stay in force.
        if (IsValidationDisabled(var->attributes, ast::ValidationKind::kIgnoreAddressSpace) ||
            store_ty->IsConstructible()) {
            return Var(v);
        }
        AddError("function-scope 'var' must have a constructible type",
                 var->type ? var->type.expr->source : var->source);
        return false;
    }
    if (IsExactly<ast::Let>(decl)) {
        return Let(v);
    }
    if (IsExactly<ast::Const>(decl)) {
        return true;
    }
    // Other kinds of declaration do not belong in a function body, so reaching this point is an
    // error in the caller and not in the user's program. A null declaration also ends here,
    // because the casts above give null for it.
    VESK_INTERNAL_ERROR(Resolver, diagnostics_)
        << "Validator::Variable() called with a unknown variable type: "
        << (decl ? decl->TypeInfo().name : "<null>");
    return false;
}

// Works in two steps: first the rules of the declaration's own kind, through Var or Override, and
// then the rules on @group and @binding, which depend on the address space and are applied to var,
// override and const alike.
bool Validator::GlobalVariable(const sem::GlobalVariable* global,
                               const OverrideIdMap& override_id) const {
    const ast::Variable* decl = global->Declaration();
    const type::Type* store_ty = global->Type()->UnwrapRef();

    // Workgroup variables are the one exception, as their size may stay open until the overrides
    // have values.
    if (decl != nullptr && global->AddressSpace() != AddressSpace::kWorkgroup &&
        IsOverrideSizedArray(store_ty)) {
        AddOverrideSizedArrayError(*this, TypeOrInitializerSource(decl));
        return false;
    }

    if (auto* var = AsExactly<ast::Var>(decl)) {
        const sem::ValueExpression* init = global->Initializer();
        // Module-scope variables are set up before any function runs, so a value known only at
        // runtime is refused. Constant and override stages both pass.
        if (init != nullptr && init->Stage() == sem::EvaluationStage::kRuntime) {
            AddError("module-scope 'var' initializer must be a constant or override-expression",
                     var->initializer ? var->initializer->source : var->source);
            return false;
        }
        // Textures and samplers may leave the address space out because their type settles it. Var
        // holds the opposite half of the rule and refuses an address space written on them, so
        // this test has to let them through without one.
        if (var->declared_address_space == nullptr && !store_ty->IsHandle()) {
            AddError(
                "module-scope 'var' declarations that are not of texture or sampler types must "
                "provide an address space",
                var->source);
            return false;
        }
        if (!Var(global)) {
            return false;
        }
    } else if (IsExactly<ast::Override>(decl)) {
        if (!Override(global, override_id)) {
            return false;
        }
    } else if (!IsExactly<ast::Const>(decl)) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_)
            << "Validator::GlobalVariable() called with a unknown variable type: "
            << (decl ? decl->TypeInfo().name : "<null>");
        return false;
    }

    // Both flags are collected over the whole list, so the order of the attributes does not
    // matter. Resources need the two together; for other variables a single one of them is already
    // an error.
    bool has_binding = false;
    bool has_group = false;
    for (const ast::Attribute* attr : decl->attributes) {
        has_binding = has_binding || attr->Is<ast::BindingAttribute>();
        has_group = has_group || attr->Is<ast::GroupAttribute>();
    }

    switch (global->AddressSpace()) {
        case AddressSpace::kStorage:
        case AddressSpace::kUniform:
        case AddressSpace::kHandle:
            if (has_binding && has_group) {
                return true;
            }
            AddError("resource variables require @group and @binding attributes", decl->source);
            return false;
        // The function address space exists in calls only, so no attribute could make it right at
        // module scope, and the missing or extra binding attributes are not looked at.
        case AddressSpace::kFunction:
            AddError("module-scope 'var' must not use address space 'function'", decl->source);
            return false;
        default:
            if (has_binding || has_group) {
                AddError("non-resource variables must not have @group or @binding attributes",
                         decl->source);
                return false;
            }
            return true;
    }
}

bool Validator::Var(const sem::Variable* v) const {
    // The cast is unchecked, so callers must have established that the declaration is an ast::Var,
    // as LocalVariable and GlobalVariable do. It applies to both scopes, and the tests below
    // therefore ask the variable for its address space instead of assuming one.
    auto* decl = static_cast<const ast::Var*>(v->Declaration());
    const type::Type* store_ty = v->Type()->UnwrapRef();

    if (!IsStorable(store_ty)) {
        AddError(sem_.TypeName(store_ty) + " cannot be used as the type of a var", decl->source);
        return false;
    }

    if (store_ty->IsHandle() && decl->declared_address_space != nullptr) {
        AddError("variables of type '" + sem_.TypeName(store_ty) +
                     "' must not specifiy an address space",
                 decl->source);
        return false;
    }

    // The test is on the access written in the source. The variable has an access mode in any
    // case, so testing v->Access() would reject declarations that name none.
    if (decl->declared_access != nullptr && v->AddressSpace() != AddressSpace::kStorage) {
        AddError("only variables in <storage> address space may specify an access mode",
                 decl->source);
        return false;
    }

    // Function and private memory belong to a single invocation, so an initial value has a clear
    // owner. The other spaces are shared or filled from outside, and an initializer there is
    // refused, even a constant one.
    if (decl->initializer != nullptr && v->AddressSpace() != AddressSpace::kFunction &&
        v->AddressSpace() != AddressSpace::kPrivate) {
        utils::StringStream msg;
        msg << "var of address space '" << v->AddressSpace()
            << "' cannot have an initializer. var initializers are only supported for the "
               "address spaces 'private' and 'function'";
        AddError(msg.str(), decl->source);
        return false;
    }

    if (!CheckAddressSpaceAccess(store_ty, v->Access(), v->AddressSpace(), decl->attributes,
                                 decl->source)) {
        return false;
    }

    // The attribute lifts just the rule on input and output that follows, which is why this return
    // stands after the others. CheckAddressSpaceAccess received the same attributes and applies
    // them to push_constant by itself.
    if (IsValidationDisabled(decl->attributes, ast::ValidationKind::kIgnoreAddressSpace)) {
        return true;
    }

    if (v->AddressSpace() == AddressSpace::kIn || v->AddressSpace() == AddressSpace::kOut) {
        AddError("invalid use of input/output address space", decl->source);
        return false;
    }
    return true;
}

bool Validator::Let(const sem::Variable* v) const {
    const type::Type* store_ty = v->Type()->UnwrapRef();
    // Pointers are named apart because a let may hold one although a pointer is not constructible.
    // Textures, samplers and other types that are not constructible are refused.
    if (store_ty->IsConstructible() || IsExactly<type::Pointer>(store_ty)) {
        return true;
    }
    AddError(sem_.TypeName(store_ty) + " cannot be used as the type of a 'let'",
             v->Declaration()->source);
    return false;
}

// Tests the initializer's stage, then the uniqueness of the ID, then the type. The map must
// already link each ID to the override that owns it, since this method reads it and adds nothing.
bool Validator::Override(const sem::GlobalVariable* v, const OverrideIdMap& override_id) const {
    const ast::Variable* decl = v->Declaration();
    const type::Type* store_ty = v->Type()->UnwrapRef();

    const sem::ValueExpression* init = v->Initializer();
    if (init != nullptr && init->Stage() == sem::EvaluationStage::kRuntime) {
        AddError("'override' initializer must be an override-expression",
                 decl->initializer ? decl->initializer->source : decl->source);
        return false;
    }

    for (const ast::Attribute* attr : decl->attributes) {
        if (!IsExactly<ast::IdAttribute>(attr)) {
            continue;
        }
        // Only an override with a written @id gets here. If a and b both have @id(7) and the map
        // names a as the owner, a finds itself and goes on, while b finds a and fails. The error
        // is put on the attribute of b and the note on that of a.
        const sem::GlobalVariable* const* owner = override_id.Find(v->OverrideId());
        if (owner == nullptr || *owner == v) {
            continue;
        }
        AddError("@id values must be unique", attr->source);
        for (const ast::Attribute* prev_attr : (*owner)->Declaration()->attributes) {
            if (IsExactly<ast::IdAttribute>(prev_attr)) {
                AddNote("a override with an ID of " + std::to_string(v->OverrideId()) +
                            " was previously declared here:",
                        prev_attr->source);
                break;
            }
        }
        return false;
    }

    // bool is a scalar and passes along with the numeric types. Vectors, matrices and composites
    // fail.
    if (!store_ty->IsScalar()) {
        AddError(sem_.TypeName(store_ty) + " cannot be used as the type of a 'override'",
                 decl->source);
        return false;
    }
    return true;
}

bool Validator::Parameter(const sem::Parameter* param) const {
    const ast::Parameter* decl = param->Declaration();
    const type::Type* ty = param->Type();

    // This attribute accepts the parameter whole, whatever its type. The one tested next is
    // narrower and lifts the address space rule for pointers alone, leaving the type rules below
    // in force.
    if (IsValidationDisabled(decl->attributes, ast::ValidationKind::kFunctionParameter)) {
        return true;
    }

    if (auto* ptr = AsExactly<type::Pointer>(ty);
        ptr && IsValidationEnabled(decl->attributes, ast::ValidationKind::kIgnoreAddressSpace)) {
        bool allowed = false;
        // Function and private pointers need no extension. Storage, uniform and workgroup pointers
        // need the one for full pointer parameters, and the remaining spaces are refused even with
        // it.
        switch (ptr->AddressSpace()) {
            case AddressSpace::kFunction:
            case AddressSpace::kPrivate:
                allowed = true;
                break;
            case AddressSpace::kStorage:
            case AddressSpace::kUniform:
            case AddressSpace::kWorkgroup:
                allowed = enabled_extensions_.Contains(
                    builtin::Extension::kQuorvaneExperimentalFullPtrParameters);
                break;
            default:
                break;
        }
        if (!allowed) {
            utils::StringStream msg;
            msg << "function parameter of pointer type cannot be in '" << ptr->AddressSpace()
                << "' address space";
            AddError(msg.str(), decl->source);
            return false;
        }
    }

    // A plain type must also be constructible, and a failure is reported at the written type. The
    // types that are not plain follow in the next test, so textures, samplers and pointers must
    // not be run through the constructible rule.
    if (IsPlain(ty)) {
        if (ty->IsConstructible()) {
            return true;
        }
        AddError("type of function parameter must be constructible",
                 decl->type ? decl->type.expr->source : decl->source);
        return false;
    }

    if (ty->IsAnyOf<type::Texture, type::Sampler, type::Pointer>()) {
        return true;
    }

    AddError("type of function parameter cannot be " + sem_.TypeName(ty), decl->source);
    return false;
}

// -- Expressions and calls ----------------------------------------------------------------------

bool Validator::CheckExpressionStage(const sem::ValueExpression* expr,
                                     sem::EvaluationStage latest_stage,
                                     std::string_view constraint) const {
    // The comparison relies on the order of the enum, in which constant comes before override and
    // override before runtime. With override as the limit, a constant passes and a runtime value
    // fails. Unevaluated expressions are tested apart, so they pass wherever they stand in that
    // order.
    if (expr->Stage() == sem::EvaluationStage::kNotEvaluated || expr->Stage() <= latest_stage) {
        return true;
    }
    AddError(std::string(constraint) + " requires " + StageText(latest_stage) +
                 ", but expression is " + StageText(expr->Stage()),
             expr->Declaration()->source);
    // The hint is for a `const` in a function body whose value is known at runtime only, where
    // `let` would do. Expressions at module scope have no statement and get no hint.
    if (const sem::Statement* stmt = expr->Stmt()) {
        if (auto* decl = AsExactly<ast::VariableDeclStatement>(stmt->Declaration())) {
            if (IsExactly<ast::Const>(decl->variable)) {
                AddNote("consider changing 'const' to 'let'", decl->source);
            }
        }
    }
    return false;
}

// Allows a bitcast between numeric scalars and vectors of the same shape. vec2<f32> to vec2<u32>
// passes with 2 components of 4 bytes on each side. f16 to u32 fails on the sizes, 2 against 4,
// and vec2<f16> to u32 fails on the counts, 2 against 1, though both have 4 bytes in total.
bool Validator::Bitcast(const ast::BitcastExpression* cast, const type::Type* to) const {
    // A null type ends the check without a message from this method. The source operand may be a
    // reference, as when a variable is named, so it is unwrapped before the tests.
    const type::Type* from_ty = sem_.ValueTypeOf(cast->expr);
    if (from_ty == nullptr) {
        return false;
    }
    const type::Type* from = from_ty->UnwrapRef();

    if (!from->IsNumericScalarOrVector()) {
        AddError("'" + sem_.TypeName(from) + "' cannot be bitcast", cast->expr->source);
        return false;
    }
    if (!to->IsNumericScalarOrVector()) {
        AddError("cannot bitcast to '" + sem_.TypeName(to) + "'",
                 cast->type ? cast->type.expr->source : cast->source);
        return false;
    }
    // Both the component count and the component size must agree: a bitcast between types of
    // different bit widths has no meaning and the writers could not express it.
    if (ComponentCount(from) != ComponentCount(to) ||
        ComponentType(from)->Size() != ComponentType(to)->Size()) {
        AddError("cannot bitcast from '" + sem_.TypeName(from) + "' to '" + sem_.TypeName(to) + "'",
                 cast->source);
        return false;
    }
    return true;
}

bool Validator::CallStatement(const sem::Call* call,
                              const sem::Statement* current_statement) const {
    const sem::CallTarget* target = call->Target();
    // An error needs both a target whose result must be used and a call that forms the whole
    // statement. In `let x = f();` or `g(f());` the result of f is used, so both pass.
    if (!target->MustUse() || !IsCallStatementOf(call, current_statement)) {
        return true;
    }
    const Source& source = call->Declaration()->source;
    // The branches choose only the wording, since the call has already failed. The last one keeps
    // a target of some other kind from failing without a message.
    if (auto* fn = AsExactly<sem::Function>(target)) {
        AddError(
            "ignoring return value of function '" + FunctionName(fn) + "' annotated with @must_use",
            source);
        sem_.NoteDeclaredHere(fn->Declaration());
    } else if (auto* builtin = AsExactly<sem::Builtin>(target)) {
        AddError(std::string("ignoring return value of builtin '") + builtin->str() + "'", source);
    } else if (IsExactly<sem::ValueConversion>(target)) {
        AddError("value conversion evaluated but not used", source);
    } else if (IsExactly<sem::ValueConstructor>(target)) {
        AddError("value constructor evaluated but not used", source);
    } else {
        AddError("return value of call not used", source);
    }
    return false;
}

bool Validator::BuiltinNeedsExtension(const sem::Call* call) const {
    auto* builtin = AsExactly<sem::Builtin>(call->Target());
    // Targets that are not builtins pass, so this can be asked of any call. Compare
    // TextureBuiltinFunction and WorkgroupUniformLoad, which return false for them.
    if (builtin == nullptr) {
        return true;
    }
    const builtin::Extension extension = builtin->RequiredExtension();
    if (extension == builtin::Extension::kUndefined || enabled_extensions_.Contains(extension)) {
        return true;
    }
    utils::StringStream msg;
    msg << "cannot call built-in function '" << builtin->str() << "' without extension "
        << extension;
    AddError(msg.str(), call->Declaration()->source);
    return false;
}

namespace {

/// Checks that the argument of `call` for the parameter of `usage`, when there is one, is a
/// constant whose components all lie in [min, max].
bool CheckConstantArgument(const Validator& validator,
                           const sem::Call* call,
                           sem::ParameterUsage usage,
                           int64_t min,
                           int64_t max) {
    // A negative index means that this overload has no such parameter, which counts as success.
    // The second test covers an index past the arguments that were given, and it follows the sign
    // test so that the cast never sees a negative number.
    const int32_t index = call->Target()->Signature().IndexOf(usage);
    if (index < 0 || static_cast<size_t>(index) >= call->Arguments().Length()) {
        return true;
    }
    const sem::ValueExpression* arg = call->Arguments()[static_cast<size_t>(index)];
    const Source& source = arg->Declaration()->source;
    const char* name = sem::str(usage);

    // A null value means that the argument was not evaluated to a constant. Its range cannot be
    // known then, so it is an error of its own and the range tests are not reached.
    const constant::Value* value = arg->ConstantValue();
    if (value == nullptr) {
        validator.AddError(std::string("the ") + name + " argument must be a const-expression",
                           source);
        return false;
    }

    auto out_of_range = [&](int64_t v) { return v < min || v > max; };
    // Each component of a vector is tested, and the first bad one is reported with its index. For
    // limits -8 and 7, an offset of vec2<i32>(3, 8) passes component 0 and fails with "component 1
    // is 8".
    if (auto* vec = value->Type()->As<type::Vector>()) {
        for (uint32_t i = 0; i < vec->Width(); i++) {
            const constant::Value* el = value->Index(i);
            // Values are read as abstract integers into 64 signed bits, so i32 and u32 arguments
            // compare alike and negative limits work. A component without a value counts as 0.
            const int64_t v = el ? el->ValueAs<AInt>().value : 0;
            if (out_of_range(v)) {
                utils::StringStream msg;
                msg << "each component of the " << name << " argument must be at least " << min
                    << " and at most " << max << ". " << name << " component " << i << " is " << v;
                validator.AddError(msg.str(), source);
                return false;
            }
        }
        return true;
    }

    const int64_t v = value->ValueAs<AInt>().value;
    if (out_of_range(v)) {
        utils::StringStream msg;
        msg << "the " << name << " argument must be at least " << min << " and at most " << max
            << ". " << name << " is " << v;
        validator.AddError(msg.str(), source);
        return false;
    }
    return true;
}

}  // namespace

bool Validator::TextureBuiltinFunction(const sem::Call* call) const {
    if (!IsExactly<sem::Builtin>(call->Target())) {
        return false;
    }
    // The offset is tested before the component, and the second test is skipped when the first
    // fails, so a call yields one error at most. A builtin with neither parameter passes both. The
    // limits are inclusive at each end: -8 to 7 and 0 to 3.
    return CheckConstantArgument(*this, call, sem::ParameterUsage::kOffset, -8, 7) &&
           CheckConstantArgument(*this, call, sem::ParameterUsage::kComponent, 0, 3);
}

bool Validator::WorkgroupUniformLoad(const sem::Call* call) const {
    if (!IsExactly<sem::Builtin>(call->Target())) {
        return false;
    }
    // The assertion states what the caller owes, and the test after it returns false should
    // execution continue, so that the first argument is never read from an empty list. The pointer
    // type below is treated in the same way.
    VESK_ASSERT(Resolver, call->Arguments().Length() > 0);
    if (call->Arguments().IsEmpty()) {
        return false;
    }
    const sem::ValueExpression* arg = call->Arguments()[0];
    auto* ptr = AsExactly<type::Pointer>(arg->Type());
    VESK_ASSERT(Resolver, ptr != nullptr);
    if (ptr == nullptr) {
        return false;
    }
    const type::Type* store_ty = ptr->StoreType();
    // A bare atomic is tested by its type, while structures and arrays that hold one are looked up
    // in atomic_composite_info_, the same table that CheckAddressSpaceAccess uses. That table must
    // be filled for the type before this call.
    if (IsExactly<type::Atomic>(store_ty) || atomic_composite_info_.Contains(store_ty)) {
        AddError(
            "workgroupUniformLoad must not be called with an argument that contains an "
            "atomic type",
            arg->Declaration()->source);
        return false;
    }
    return true;
}

bool Validator::BuiltinCall(const sem::Call* call) const {
    // A builtin that returns a value passes at once. One that returns nothing, such as
    // workgroupBarrier, may appear only as a statement by itself, because anywhere else its
    // missing value would be used.
    if (!IsExactly<type::Void>(call->Type())) {
        return true;
    }
    if (IsCallStatementOf(call, call->Stmt())) {
        return true;
    }
    auto* builtin = call->Target()->As<sem::Builtin>();
    AddError(std::string("builtin '") + (builtin ? builtin->str() : "<unknown>") +
                 "' does not return a value",
             call->Declaration()->source);
    return false;
}

bool Validator::F16NeedsExtension(const Source& source) const {
    if (enabled_extensions_.Contains(builtin::Extension::kF16)) {
        return true;
    }
    AddError("f16 type used without 'f16' extension enabled", source);
    return false;
}

// The tests go from the place of the call, to its target, to the argument count, to each argument,
// and last to the use of the result. Each assumes the earlier ones passed, and the first failure
// ends the check with at most one error.
bool Validator::FunctionCall(const sem::Call* call, const sem::Statement* current_statement) const {
    auto* target = call->Target()->As<sem::Function>();
    const ast::CallExpression* decl = call->Declaration();
    if (target == nullptr) {
        return false;
    }
    const std::string name = FunctionName(target);

    // A missing statement means the call stands at module scope, for example in the initializer of
    // a variable, where no user function can run.
    if (current_statement == nullptr) {
        AddError("functions cannot be called at module-scope", decl->source);
        return false;
    }

    if (target->Declaration()->IsEntryPoint()) {
        AddError("entry point functions cannot be the target of a function call", decl->source);
        return false;
    }

    const auto& params = target->Parameters();
    if (decl->args.Length() != params.Length()) {
        const bool more = decl->args.Length() > params.Length();
        AddError(std::string("too ") + (more ? "many" : "few") + " arguments in call to '" + name +
                     "', expected " + std::to_string(params.Length()) + ", got " +
                     std::to_string(call->Arguments().Length()),
                 decl->source);
        return false;
    }

    const bool full_ptr_parameters =
        enabled_extensions_.Contains(builtin::Extension::kQuorvaneExperimentalFullPtrParameters);
    // Indexes both lists, so it is bounded by both lengths, although the count test above compared
    // the written arguments with the parameters.
    for (size_t i = 0; i < call->Arguments().Length() && i < params.Length(); i++) {
        const sem::Parameter* param = params[i];
        const sem::ValueExpression* arg = call->Arguments()[i];
        const type::Type* param_ty = param->Type();
        const type::Type* arg_ty = arg->Type()->UnwrapRef();
        const Source& arg_source = arg->Declaration()->source;

        // Types are compared by address after the argument's reference is removed. No conversion
        // is tried here, so abstract values must have been given their concrete type before this
        // call. The message counts arguments from 1, hence i + 1.
        if (param_ty != arg_ty) {
            AddError("type mismatch for argument " + std::to_string(i + 1) + " in call to '" +
                         name + "', expected '" + sem_.TypeName(param_ty) + "', got '" +
                         sem_.TypeName(arg_ty) + "'",
                     arg_source);
            return false;
        }

        auto* param_ptr = AsExactly<type::Pointer>(param_ty);
        // From here on the loop deals with pointer arguments when full pointer parameters are off.
        // With the extension on, a pointer to part of a variable is allowed and the rest is
        // skipped.
        if (param_ptr == nullptr || full_ptr_parameters) {
            continue;
        }
        // The root is the variable from which the pointer was formed. It has a reference type when
        // it is a `var`, as in `&v`, and a pointer type when it is a parameter or a `let` that
        // already holds a pointer, so both are unpacked to the store type.
        const sem::Variable* root = arg->RootIdentifier();
        const type::Type* root_ty = root ? root->Type() : nullptr;
        auto* root_ptr_ty = AsExactly<type::Pointer>(root_ty);
        auto* root_ref_ty = AsExactly<type::Reference>(root_ty);
        VESK_ASSERT(Resolver, root_ptr_ty || root_ref_ty);
        const type::Type* root_store_ty = root_ptr_ty   ? root_ptr_ty->StoreType()
                                          : root_ref_ty ? root_ref_ty->StoreType()
                                                        : nullptr;
        if (root_store_ty == nullptr) {
            return false;
        }
        const ast::Parameter* param_decl = param->Declaration();
        const bool check = param_decl == nullptr ||
                           IsValidationEnabled(param_decl->attributes,
                                               ast::ValidationKind::kIgnoreInvalidPointerArgument);
        // Equal store types mean that the pointer covers the whole variable. For `var a:
        // array<i32, 4>`, passing `&a` to a parameter that points to the array passes, while
        // `&a[0]` to a pointer to i32 fails, since the root stores array<i32, 4> and the parameter
        // i32. An attribute on the parameter can switch this off.
        if (root_store_ty != param_ptr->StoreType() && check) {
            AddError(
                "arguments of pointer type must not point to a subset of the originating "
                "variable",
                arg_source);
            return false;
        }
    }

    // Mirrors the rule in BuiltinCall: a function without a result may be called as a statement
    // only. It comes last, so faults in the arguments are reported first.
    if (IsExactly<type::Void>(call->Type()) && !IsCallStatementOf(call, call->Stmt())) {
        AddError("function '" + name + "' does not return a value", decl->source);
        return false;
    }
    return true;
}

}  // namespace vesk::resolver
