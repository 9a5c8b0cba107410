// Copyright 2026 The vesk Authors
//
// Module-scope and function-scope variables.

#include <utility>

#include "spirv/unified1/spirv.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/const.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/let.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/override.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/info.h"
#include "vesk/sem/variable.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/spirv/builder.h"

namespace vesk::writer::spirv {

// Turns WGSL variable declarations into SPIR-V variables and records the id that later uses of
// each variable refer to. A module-scope variable becomes one OpVariable among the types and
// constants, with its name and decorations pushed to their own sections. A function-scope `var`
// becomes a null-initialized OpVariable plus a store at the place of the declaration, while a
// `let` is only bound to the id of its value and a `const` emits nothing. Id 0 from a generating
// call means failure; the methods then return false and leave the variable unregistered.
bool Builder::GenerateGlobalVariable(const ast::Variable* v) {
    if (v->Is<ast::Const>()) {
        return true;
    }
    if (v->Is<ast::Override>()) {
        // Nothing can represent an override as a SPIR-V variable: it must have been replaced
        // by its value before the writer runs.
        builder_.Diagnostics().AddError(
            diag::System::Writer,
            "override-expressions should have been removed with the SubstituteOverride "
            "transform",
            v->source);
        return false;
    }

    auto* sem = builder_.Sem().Get(v)->As<sem::GlobalVariable>();
    if (sem == nullptr) {
        VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics())
            << "attempted to generate a global from a non-global variable";
        return false;
    }
    const type::Type* store_type = sem->Type()->UnwrapRef();

    // The initializer comes first because SPIR-V wants the id of a module-scope initializer
    // defined before the OpVariable that names it.
    uint32_t init_id = 0;
    if (v->initializer) {
        init_id = GenerateConstructorExpression(v, v->initializer);
        if (init_id == 0) {
            return false;
        }
    }

    const uint32_t var_id = module_.NextId();
    // The type is taken with its reference, since the result type of an OpVariable must be a
    // pointer; `store_type` is what it points to and serves the access and null-value steps below.
    const uint32_t type_id = GenerateTypeIfNeeded(sem->Type());
    if (type_id == 0) {
        return false;
    }
    if (!PushName(SpvOpName, {var_id, v->name->symbol.Name()}, v->name->source)) {
        return false;
    }

    const builtin::AddressSpace address_space =
        sem->AddressSpace() == builtin::AddressSpace::kUndefined ? builtin::AddressSpace::kPrivate
                                                                 : sem->AddressSpace();
    OperandList ops = {type_id, var_id, ConvertAddressSpace(address_space)};

    if (v->initializer) {
        ops.push_back(init_id);
    } else {
        // Access comes from the type for a storage texture and from the variable for a structure.
        // Other types stay kUndefined and, like read-write access, get no decoration.
        builtin::Access access = builtin::Access::kUndefined;
        if (auto* st = store_type->As<type::StorageTexture>()) {
            access = st->access();
        } else if (store_type->Is<type::Struct>()) {
            access = sem->Access();
        }
        if (access == builtin::Access::kRead) {
            module_.PushAnnot(SpvOpDecorate, {var_id, Word(SpvDecorationNonWritable)});
        } else if (access == builtin::Access::kWrite) {
            module_.PushAnnot(SpvOpDecorate, {var_id, Word(SpvDecorationNonReadable)});
        }

        // WGSL starts these variables at zero, but SPIR-V leaves a variable without an initializer
        // undefined, so a null constant is added as the last operand. For workgroup memory Vulkan
        // accepts such an initializer only where the device supports the feature, hence the extra
        // flag.
        if (sem->AddressSpace() == builtin::AddressSpace::kOut ||
            sem->AddressSpace() == builtin::AddressSpace::kPrivate ||
            (sem->AddressSpace() == builtin::AddressSpace::kWorkgroup &&
             zero_initialize_workgroup_memory_)) {
            const uint32_t null_id = GenerateConstantNullIfNeeded(store_type);
            if (null_id == 0) {
                return false;
            }
            ops.push_back(null_id);
        }
    }

    // The counter is raised before the check, so the number tested includes this variable. A
    // `const` has returned long before and uses up none of the limit.
    if (!CheckLimit(++global_variable_count_, kMaxGlobalVariables,
                    "the number of module-scope variables in the module", v->source)) {
        return false;
    }
    // Module-scope variables share a section with types and constants, so the type and initializer
    // ids must already have been pushed. `ops` is moved from here and must not be read afterwards.
    module_.PushType(SpvOpVariable, std::move(ops));

    // Decorations may name `var_id` whatever the order of the calls, because SPIR-V lets
    // annotations refer forward to ids defined later in the module.
    for (const ast::Attribute* attr : v->attributes) {
        if (auto* builtin_attr = As<ast::BuiltinAttribute>(attr)) {
            auto* value = builder_.Sem().Get<sem::BuiltinEnumExpression<builtin::BuiltinValue>>(
                builtin_attr->builtin);
            const builtin::BuiltinValue builtin =
                value ? value->Value() : builtin::BuiltinValue::kUndefined;
            // The address space is passed along because one WGSL builtin can correspond to two in
            // SPIR-V: `position` is Position as a vertex output but FragCoord as a fragment input.
            module_.PushAnnot(SpvOpDecorate, {var_id, Word(SpvDecorationBuiltIn),
                                              ConvertBuiltin(builtin, sem->AddressSpace())});
        } else if (Is<ast::LocationAttribute>(attr)) {
            module_.PushAnnot(SpvOpDecorate,
                              {var_id, Word(SpvDecorationLocation), sem->Location().value_or(0u)});
        } else if (auto* interpolate = As<ast::InterpolateAttribute>(attr)) {
            auto* type = builder_.Sem().Get<sem::BuiltinEnumExpression<builtin::InterpolationType>>(
                interpolate->type);
            const sem::BuiltinEnumExpression<builtin::InterpolationSampling>* sampling = nullptr;
            // The sampling argument is optional, as in `@interpolate(flat)`; without it the
            // pointer stays null and kUndefined is passed on.
            if (interpolate->sampling) {
                sampling =
                    builder_.Sem().Get<sem::BuiltinEnumExpression<builtin::InterpolationSampling>>(
                        interpolate->sampling);
            }
            AddInterpolationDecorations(
                var_id, type ? type->Value() : builtin::InterpolationType::kUndefined,
                sampling ? sampling->Value() : builtin::InterpolationSampling::kUndefined);
        } else if (Is<ast::InvariantAttribute>(attr)) {
            module_.PushAnnot(SpvOpDecorate, {var_id, Word(SpvDecorationInvariant)});
        } else if (Is<ast::BindingAttribute>(attr)) {
            module_.PushAnnot(SpvOpDecorate,
                              {var_id, Word(SpvDecorationBinding),
                               sem->BindingPoint() ? sem->BindingPoint()->binding : 0u});
        } else if (Is<ast::GroupAttribute>(attr)) {
            module_.PushAnnot(SpvOpDecorate,
                              {var_id, Word(SpvDecorationDescriptorSet),
                               sem->BindingPoint() ? sem->BindingPoint()->group : 0u});
        } else if (Is<ast::IdAttribute>(attr) || Is<ast::InternalAttribute>(attr)) {
            // Nothing to declare.
        } else {
            // An attribute kind that can appear on a module-scope variable needs a branch above,
            // even an empty one, or writing the module fails here.
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "unknown attribute";
            return false;
        }
    }

    RegisterVariable(sem, var_id);
    return true;
}

bool Builder::GenerateVariableDeclStatement(const ast::VariableDeclStatement* stmt) {
    return GenerateFunctionVariable(stmt->variable);
}

bool Builder::GenerateFunctionVariable(const ast::Variable* v) {
    if (v->Is<ast::Const>()) {
        return true;
    }
    uint32_t init_id = 0;
    if (v->initializer) {
        init_id = GenerateExpression(v->initializer);
        if (init_id == 0) {
            return false;
        }
    }
    const sem::Variable* sem = builder_.Sem().Get(v);
    if (v->Is<ast::Let>()) {
        if (!v->initializer) {
            VESK_INTERNAL_ERROR(Writer, builder_.Diagnostics()) << "missing initializer for let";
            return false;
        }
        // No storage is allocated: the `let` stands for the id already computed, so that
        // expression is not generated again for its uses.
        RegisterVariable(sem, init_id);
        return true;
    }

    const uint32_t var_id = module_.NextId();
    const uint32_t type_id = GenerateTypeIfNeeded(sem->Type());
    if (type_id == 0) {
        return false;
    }
    if (!PushName(SpvOpName, {var_id, v->name->symbol.Name()}, v->name->source)) {
        return false;
    }
    const uint32_t null_id = GenerateConstantNullIfNeeded(sem->Type()->UnwrapRef());
    if (null_id == 0) {
        return false;
    }
    // SPIR-V requires function variables at the start of the function's first block, where a value
    // computed later is not available. The null constant is therefore the initializer even if the
    // source gives another value.
    push_function_var({type_id, var_id, Word(SpvStorageClassFunction), null_id});
    // The store stands where the declaration does, so it repeats on each pass of a loop. Take `var
    // x : u32; x += i; s += x;` for i from 0 to 3: with the zero store s ends at 6, without it x
    // would run 0, 1, 3, 6 and s would reach 10.
    if (v->initializer) {
        if (!GenerateStore(var_id, init_id)) {
            return false;
        }
    } else if (!continue_stack_.empty() && !GenerateStore(var_id, null_id)) {
        // The OpVariable's initializer applies once, at function entry. A declaration inside a
        // loop runs on every iteration and must give the zero value each time.
        return false;
    }
    RegisterVariable(sem, var_id);
    return true;
}

}  // namespace vesk::writer::spirv
