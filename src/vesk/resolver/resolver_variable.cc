// Copyright 2026 The vesk Authors
//
// Resolution of var, let, const and override declarations.

#include <string>

#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/const.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/expression.h"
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
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/enum_expression.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/array.h"
#include "vesk/type/i32.h"
#include "vesk/type/reference.h"
#include "vesk/type/u32.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

using detail::DefaultAccess;
using detail::EnumExpression;
using detail::kAccessNames;
using detail::kAddressSpaceNames;
using detail::Restore;

// Resolves a module-scope declaration, validates it and records which overrides it depends on.
// Both the overrides gathered directly and those attached to an array type end up on the variable.
// Null means that resolving or validation failed, and nothing is recorded in that case.
sem::GlobalVariable* Resolver::GlobalVariable(const ast::Variable* v) {
    OverrideCollector collector;
    sem::Variable* resolved = nullptr;
    {
        // The inner block limits how long the collector is installed. Once the declaration is
        // resolved the former one is back, so the validation below adds nothing to this variable's
        // list.
        Restore<OverrideCollector*> restore(override_collector_);
        override_collector_ = &collector;
        resolved = Variable(v, /* is_global */ true);
    }
    // The static_cast below depends on this exact type test.
    if (!IsExactly<sem::GlobalVariable>(resolved)) {
        return nullptr;
    }
    auto* global = static_cast<sem::GlobalVariable*>(resolved);
    // One variable in the push_constant address space is enough to set the flag, and it is not
    // cleared again here.
    if (global->AddressSpace() == builtin::AddressSpace::kPushConstant) {
        has_push_constants_ = true;
    }

    if (!validator_.DuplicateAttributes(v->attributes)) {
        return nullptr;
    }
    // The validator gets the table of override ids that Override() fills, so this has to come
    // after the declaration was resolved.
    if (!validator_.GlobalVariable(global, override_id_owners_)) {
        return nullptr;
    }

    sem::Info& info = builder_->Sem();
    for (const sem::GlobalVariable* override : collector) {
        info.AddTransitivelyReferencedOverride(global, override);
    }
    // ArrayType() installs its own collector while it works, so an override named in an array
    // count never reaches the one above. It is read back from the array type here. UnwrapRef() is
    // needed because the type of a `var` is a reference to its store type.
    if (auto* arr = AsExactly<type::Array>(global->Type()->UnwrapRef())) {
        if (auto* refs = info.TransitivelyReferencedOverrides(arr)) {
            for (const sem::GlobalVariable* override : *refs) {
                info.AddTransitivelyReferencedOverride(global, override);
            }
        }
    }
    return global;
}

// Marks the name and passes the declaration on to the method for its exact node type. Override()
// gets no `is_global`, since it makes a global variable in any case. A new kind of declaration has
// to be added here, or it ends in the internal error.
sem::Variable* Resolver::Variable(const ast::Variable* v, bool is_global) {
    Mark(v->name);
    if (auto* var = AsExactly<ast::Var>(v)) {
        return Var(var, is_global);
    }
    if (auto* let = AsExactly<ast::Let>(v)) {
        return Let(let, is_global);
    }
    if (auto* override = AsExactly<ast::Override>(v)) {
        return Override(override);
    }
    if (auto* c = AsExactly<ast::Const>(v)) {
        return Const(c, is_global);
    }
    VESK_INTERNAL_ERROR(Resolver, diagnostics_)
        << "Resolver::GlobalVariable() called with a unknown variable type: " << v->TypeInfo().name;
    return nullptr;
}

// Without a declared type, `ty` stays null until the initializer has been resolved and then takes
// its type. The semantic node is registered as the last step, so a failed `let` leaves none behind
// for `v`.
sem::Variable* Resolver::Let(const ast::Let* v, bool is_global) {
    const type::Type* ty = nullptr;
    if (v->type) {
        auto* type_expr = TypeExpression(v->type.expr);
        if (type_expr == nullptr) {
            return nullptr;
        }
        ty = type_expr->Type();
    }

    // Internal attributes are the only ones a `let` may carry. The first other one ends the
    // resolution with an error.
    for (auto* attr : v->attributes) {
        Mark(attr);
        if (auto* internal = attr->As<ast::InternalAttribute>()) {
            if (!InternalAttribute(internal)) {
                return nullptr;
            }
            continue;
        }
        ReportAttributeNotValid(attr, "'let' declaration");
        return nullptr;
    }

    if (v->initializer == nullptr) {
        AddError("'let' declaration must have an initializer", v->source);
        return nullptr;
    }

    // The declared type is handed to Materialize() as the target, which is why it is resolved
    // before the initializer. Load() comes last, as a `let` holds a value and not a reference to
    // one.
    const sem::ValueExpression* value = Load(Materialize(ValueExpression(v->initializer), ty));
    if (value == nullptr) {
        return nullptr;
    }
    if (ty == nullptr) {
        ty = value->Type()->UnwrapRef();
    }

    if (!validator_.VariableInitializer(v, ty, value)) {
        return nullptr;
    }

    // A `let` lives in no address space, so its type is checked against kUndefined. The note names
    // the declaration, because the error itself may concern something nested in the type.
    if (!ApplyAddressSpaceUsage(builtin::AddressSpace::kUndefined, ty, v->source)) {
        AddNote("while instantiating 'let' " + v->name->symbol.Name(), v->source);
        return nullptr;
    }

    sem::Variable* sem = nullptr;
    // Only the local form is tied to the statement being resolved. Everything else about the two
    // nodes is the same.
    if (is_global) {
        sem = builder_->create<sem::GlobalVariable>(v, ty, sem::EvaluationStage::kRuntime,
                                                    builtin::AddressSpace::kUndefined,
                                                    builtin::Access::kUndefined);
    } else {
        sem = builder_->create<sem::LocalVariable>(v, ty, sem::EvaluationStage::kRuntime,
                                                   builtin::AddressSpace::kUndefined,
                                                   builtin::Access::kUndefined, current_statement_);
    }
    sem->SetInitializer(value);
    builder_->Sem().Add(v, sem);
    return sem;
}

// An override may leave out its type or its initializer, but not both. Without an initializer,
// `value` stays null and is stored that way.
sem::Variable* Resolver::Override(const ast::Override* v) {
    const type::Type* ty = nullptr;
    if (v->type) {
        auto* type_expr = TypeExpression(v->type.expr);
        if (type_expr == nullptr) {
            return nullptr;
        }
        ty = type_expr->Type();
    }

    if (ty == nullptr && v->initializer == nullptr) {
        AddError("override declaration requires a type or initializer", v->source);
        return nullptr;
    }

    const sem::ValueExpression* value = nullptr;
    if (v->initializer != nullptr) {
        {
            // The limit applies while the initializer is resolved and is taken back at the end of
            // the block, so the type check and the attributes below are not held to it. The text
            // beside the stage names the place for messages.
            Restore<StageLimit> restore(stage_limit_);
            stage_limit_ = {sem::EvaluationStage::kOverride, "override initializer"};
            value = Materialize(ValueExpression(v->initializer), ty);
        }
        if (value == nullptr) {
            return nullptr;
        }
        if (ty == nullptr) {
            ty = value->Type();
        }
        if (!validator_.VariableInitializer(v, ty, value)) {
            return nullptr;
        }
    }

    if (!ApplyAddressSpaceUsage(builtin::AddressSpace::kUndefined, ty, v->source)) {
        AddNote("while instantiating 'override' " + v->name->symbol.Name(), v->source);
        return nullptr;
    }

    auto* sem = builder_->create<sem::GlobalVariable>(v, ty, sem::EvaluationStage::kOverride,
                                                      builtin::AddressSpace::kUndefined,
                                                      builtin::Access::kUndefined);
    sem->SetInitializer(value);

    // The attributes are read after the node was made, because a valid @id is stored on it. Any
    // other attribute is an error.
    for (auto* attr : v->attributes) {
        Mark(attr);
        auto* id_attr = AsExactly<ast::IdAttribute>(attr);
        if (id_attr == nullptr) {
            ReportAttributeNotValid(attr, "'override' declaration");
            return nullptr;
        }

        // This `value` hides the initializer of the same name, which was already handed to
        // SetInitializer() above.
        auto value = U32Attribute(attr, id_attr->expr, "@id", "@id must be an i32 or u32 value",
                                  "@id value must be non-negative");
        if (!value) {
            return nullptr;
        }
        // The test must come before the cast to 16 bits. Otherwise 65536 would wrap to 0 and the
        // override would silently take the id 0.
        if (value.Get() > 65535) {
            AddError("@id value must be between 0 and 65535", attr->source);
            return nullptr;
        }
        const auto override_id = static_cast<uint16_t>(value.Get());
        sem->SetOverrideId(override_id);
        // The id is also entered in the table shared by the whole module, which GlobalVariable()
        // passes to the validator.
        override_id_owners_.Add(override_id, sem);
    }

    builder_->Sem().Add(v, sem);
    return sem;
}

// Differs from Let() in three ways: the initializer must be known at the constant stage, no
// attribute is accepted, and the resulting constant value is stored on the variable itself.
sem::Variable* Resolver::Const(const ast::Const* c, bool is_global) {
    const type::Type* ty = nullptr;
    if (c->type) {
        auto* type_expr = TypeExpression(c->type.expr);
        if (type_expr == nullptr) {
            return nullptr;
        }
        ty = type_expr->Type();
    }

    if (c->initializer == nullptr) {
        AddError("'const' declaration must have an initializer", c->source);
        return nullptr;
    }

    // Any attribute at all is an error, so looking at the first one is enough and the rest are
    // neither marked nor reported.
    if (!c->attributes.IsEmpty()) {
        Mark(c->attributes[0]);
        ReportAttributeNotValid(c->attributes[0], "'const' declaration");
        return nullptr;
    }

    const sem::ValueExpression* value = nullptr;
    {
        // Only the resolution of the initializer runs under the constant limit. The conversion to
        // the declared type happens after the former limit is back.
        Restore<StageLimit> restore(stage_limit_);
        stage_limit_ = {sem::EvaluationStage::kConstant, "const initializer"};
        value = ValueExpression(c->initializer);
    }
    if (value == nullptr) {
        return nullptr;
    }

    // This is the one kind of declaration that skips Materialize() when no type is written. Let(),
    // Override() and Var() call it in both cases.
    if (ty != nullptr) {
        value = Materialize(value, ty);
        if (value == nullptr) {
            return nullptr;
        }
    } else {
        // Without a declared type the constant keeps the initializer's type, abstract or not.
        ty = value->Type();
    }

    if (!validator_.VariableInitializer(c, ty, value)) {
        return nullptr;
    }
    if (!ApplyAddressSpaceUsage(builtin::AddressSpace::kUndefined, ty, c->source)) {
        AddNote("while instantiating 'const' " + c->name->symbol.Name(), c->source);
        return nullptr;
    }

    sem::Variable* sem = nullptr;
    if (is_global) {
        sem = builder_->create<sem::GlobalVariable>(
            c, ty, sem::EvaluationStage::kConstant, builtin::AddressSpace::kUndefined,
            builtin::Access::kUndefined, value->ConstantValue());
    } else {
        sem = builder_->create<sem::LocalVariable>(
            c, ty, sem::EvaluationStage::kConstant, builtin::AddressSpace::kUndefined,
            builtin::Access::kUndefined, current_statement_, value->ConstantValue());
    }
    sem->SetInitializer(value);
    builder_->Sem().Add(c, sem);
    return sem;
}

// Works out the store type, the address space and the access mode, in that order because each
// default depends on what came before. The variable's own type is then a reference built from all
// three. The attributes come last, and which ones are allowed depends on the scope and the address
// space.
sem::Variable* Resolver::Var(const ast::Var* var, bool is_global) {
    const type::Type* storage_ty = nullptr;
    if (var->type) {
        auto* type_expr = TypeExpression(var->type.expr);
        if (type_expr == nullptr) {
            return nullptr;
        }
        storage_ty = type_expr->Type();
    }

    const sem::ValueExpression* value = nullptr;
    if (var->initializer != nullptr) {
        {
            Restore<StageLimit> restore(stage_limit_);
            // A module-scope initializer may use overrides but nothing later than that stage,
            // while one inside a function may use any runtime value.
            stage_limit_ = {
                is_global ? sem::EvaluationStage::kOverride : sem::EvaluationStage::kRuntime,
                "var initializer"};
            value = Load(Materialize(ValueExpression(var->initializer), storage_ty));
        }
        if (value == nullptr) {
            return nullptr;
        }
        // This fills in the store type from the initializer, so the test after the block only
        // fails when neither of the two was written.
        if (storage_ty == nullptr) {
            storage_ty = value->Type()->UnwrapRef();
        }
    }

    if (storage_ty == nullptr) {
        AddError("var declaration requires a type or initializer", var->source);
        return nullptr;
    }

    auto address_space = builtin::AddressSpace::kUndefined;
    if (var->declared_address_space != nullptr) {
        auto* expr = ResolveAddressSpace(var->declared_address_space);
        if (expr == nullptr) {
            return nullptr;
        }
        address_space = expr->Value();
        // Inside a function, a written address space has to be `function`, unless the attributes
        // switch this very check off. In that case the written address space is kept as it is.
        if (!is_global && address_space != builtin::AddressSpace::kFunction &&
            validator_.IsValidationEnabled(var->attributes,
                                           ast::ValidationKind::kIgnoreAddressSpace)) {
            AddError("function-scope 'var' declaration must use 'function' address space",
                     var->source);
            return nullptr;
        }
    } else if (!is_global) {
        address_space = builtin::AddressSpace::kFunction;
    } else if (storage_ty->UnwrapRef()->IsHandle()) {
        address_space = builtin::AddressSpace::kHandle;
    }

    auto access = builtin::Access::kUndefined;
    if (var->declared_access != nullptr) {
        auto* expr = ResolveAccess(var->declared_access);
        if (expr == nullptr) {
            return nullptr;
        }
        access = expr->Value();
    } else {
        // The same function supplies the default in PointerType(), so a variable and a pointer in
        // the same address space agree when neither states an access mode.
        access = DefaultAccess(address_space);
    }

    if (value != nullptr && !validator_.VariableInitializer(var, storage_ty, value)) {
        return nullptr;
    }

    // Using the variable's name is meant to yield something that can be written to, so the
    // variable has a reference type here, unlike the other three kinds of declaration.
    auto* var_ty = builder_->Types().Get<type::Reference>(storage_ty, address_space, access);

    // The whole reference type is checked here, not just the store type. The error points at the
    // written type, or at the declaration when the type came from the initializer.
    if (!ApplyAddressSpaceUsage(address_space, var_ty,
                                var->type ? var->type.expr->source : var->source)) {
        AddNote("while instantiating 'var' " + var->name->symbol.Name(), var->source);
        return nullptr;
    }

    sem::Variable* sem = nullptr;
    if (!is_global) {
        for (auto* attr : var->attributes) {
            Mark(attr);
            if (auto* internal = attr->As<ast::InternalAttribute>()) {
                if (!InternalAttribute(internal)) {
                    return nullptr;
                }
                continue;
            }
            ReportAttributeNotValid(attr, "function-scope 'var'");
            return nullptr;
        }
        sem = builder_->create<sem::LocalVariable>(var, var_ty, sem::EvaluationStage::kRuntime,
                                                   address_space, access, current_statement_);
    } else {
        // Zero is a valid group, binding and location, so an empty optional is needed to tell "not
        // given" from 0.
        std::optional<uint32_t> group;
        std::optional<uint32_t> binding;
        std::optional<uint32_t> location;
        // Location, builtin, interpolate and invariant only count for the in and out address
        // spaces. For any other variable their branches do not match, so a @location on a private
        // variable runs down to the last `else` and is reported as not valid.
        const bool is_io = address_space == builtin::AddressSpace::kIn ||
                           address_space == builtin::AddressSpace::kOut;
        for (auto* attr : var->attributes) {
            Mark(attr);
            bool ok = true;
            if (auto* binding_attr = AsExactly<ast::BindingAttribute>(attr)) {
                auto res = BindingAttribute(binding_attr);
                ok = static_cast<bool>(res);
                if (ok) {
                    binding = res.Get();
                }
            } else if (auto* group_attr = AsExactly<ast::GroupAttribute>(attr)) {
                auto res = GroupAttribute(group_attr);
                ok = static_cast<bool>(res);
                if (ok) {
                    group = res.Get();
                }
            } else if (auto* location_attr = AsExactly<ast::LocationAttribute>(attr);
                       location_attr && is_io) {
                auto res = LocationAttribute(location_attr);
                ok = static_cast<bool>(res);
                if (ok) {
                    location = res.Get();
                }
            } else if (auto* builtin_attr = AsExactly<ast::BuiltinAttribute>(attr);
                       builtin_attr && is_io) {
                // The builtin and interpolate attributes are only checked here. Unlike group,
                // binding and location, nothing from them is kept on the variable.
                ok = static_cast<bool>(BuiltinAttribute(builtin_attr));
            } else if (auto* interpolate = AsExactly<ast::InterpolateAttribute>(attr);
                       interpolate && is_io) {
                ok = static_cast<bool>(InterpolateAttribute(interpolate));
            } else if (IsExactly<ast::InvariantAttribute>(attr) && is_io) {
                ok = true;
            } else if (auto* internal = attr->As<ast::InternalAttribute>()) {
                ok = InternalAttribute(internal);
            } else {
                ReportAttributeNotValid(attr, "module-scope 'var'");
                return nullptr;
            }
            // A branch that fails only clears `ok`, and this test then ends the resolution for all
            // of them.
            if (!ok) {
                return nullptr;
            }
        }
        std::optional<sem::BindingPoint> binding_point;
        // A binding point needs both numbers. With just one of them given, it stays empty.
        if (group && binding) {
            binding_point = sem::BindingPoint{*group, *binding};
        }
        // The nullptr stands where Const() passes the constant value, since a `var` has none.
        sem = builder_->create<sem::GlobalVariable>(var, var_ty, sem::EvaluationStage::kRuntime,
                                                    address_space, access, nullptr, binding_point,
                                                    location);
    }

    sem->SetInitializer(value);
    builder_->Sem().Add(var, sem);
    return sem;
}

// The hint has to be set before the expression is resolved, as it feeds the message for an unknown
// name: `storag` gets the suggestion 'storage' and the list of possible values. The result is null
// when the name does not resolve to an address space.
const sem::BuiltinEnumExpression<builtin::AddressSpace>* Resolver::ResolveAddressSpace(
    const ast::Expression* expr) {
    SetHint(expr, "address space", kAddressSpaceNames);
    return EnumExpression<builtin::AddressSpace>(
        sem_, [&] { return Expression(expr); }, "address space");
}

// Works like ResolveAddressSpace(), with its own list of names. A name that resolves to another
// kind of enumerator is rejected too, as in "cannot use address space 'storage' as access".
const sem::BuiltinEnumExpression<builtin::Access>* Resolver::ResolveAccess(
    const ast::Expression* expr) {
    SetHint(expr, "access", kAccessNames);
    return EnumExpression<builtin::Access>(
        sem_, [&] { return Expression(expr); }, "access");
}

}  // namespace vesk::resolver
