// Copyright 2026 The vesk Authors
//
// Functions, their parameters and return types, and const assertions.

#include <optional>
#include <string>

#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/constant/value.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_internal.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/function.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/bool.h"
#include "vesk/type/pointer.h"
#include "vesk/type/struct.h"
#include "vesk/type/void.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

using detail::Restore;

namespace {

/// @returns the use of a structure as the input (or output) of an entry point of `stage`
type::PipelineStageUsage StageUsage(ast::PipelineStage stage, bool output) {
    switch (stage) {
        case ast::PipelineStage::kVertex:
            return output ? type::PipelineStageUsage::kVertexOutput
                          : type::PipelineStageUsage::kVertexInput;
        case ast::PipelineStage::kFragment:
            return output ? type::PipelineStageUsage::kFragmentOutput
                          : type::PipelineStageUsage::kFragmentInput;
        default:
            return output ? type::PipelineStageUsage::kComputeOutput
                          : type::PipelineStageUsage::kComputeInput;
    }
}

/// Pops the innermost scope of a severity stack when it goes out of scope.
struct PopSeverities {
    DiagnosticSeverityStack& stack;
    ~PopSeverities() { stack.Pop(); }
};

}  // namespace

sem::Function* Resolver::Function(const ast::Function* decl) {
    Mark(decl->name);
    auto* func = builder_->create<sem::Function>(decl);
    builder_->Sem().Add(decl, func);

    Restore<sem::Function*> restore_function(current_function_);
    current_function_ = func;

    validator_.SeverityStack().Push();
    PopSeverities pop_severities{validator_.SeverityStack()};

    for (const ast::Attribute* attr : decl->attributes) {
        Mark(attr);
        if (auto* diagnostic = AsExactly<ast::DiagnosticAttribute>(attr)) {
            DiagnosticControl(diagnostic->control);
        } else if (IsExactly<ast::StageAttribute>(attr) || IsExactly<ast::MustUseAttribute>(attr)) {
            // Read from the declaration where needed.
        } else if (auto* workgroup = AsExactly<ast::WorkgroupAttribute>(attr)) {
            auto size = WorkgroupAttribute(workgroup);
            if (!size) {
                return nullptr;
            }
            func->SetWorkgroupSize(size.Get());
        } else if (auto* internal = attr->As<ast::InternalAttribute>()) {
            if (!InternalAttribute(internal)) {
                return nullptr;
            }
        } else {
            ReportAttributeNotValid(attr, "functions");
            return nullptr;
        }
    }
    if (!validator_.DuplicateAttributes(decl->attributes)) {
        return nullptr;
    }

    const ast::PipelineStage stage = decl->PipelineStage();
    const bool is_entry_point = stage != ast::PipelineStage::kNone;

    detail::FirstOfKey<Symbol, const Source*> seen_parameters(decl->params.Length());
    for (size_t i = 0; i < decl->params.Length(); i++) {
        const ast::Parameter* param = decl->params[i];
        Mark(param);
        if (const Source* const* first = seen_parameters.Add(param->name->symbol, &param->source)) {
            AddError("redefinition of parameter '" + param->name->symbol.Name() + "'",
                     param->source);
            AddNote("previous definition is here", **first);
            return nullptr;
        }

        sem::Parameter* p = Parameter(param, decl, static_cast<uint32_t>(i));
        if (p == nullptr) {
            return nullptr;
        }
        func->AddParameter(p);
        if (auto* str = p->Type()->As<type::Struct>(); str != nullptr && is_entry_point) {
            str->AddUsage(StageUsage(stage, /* output */ false));
        }
    }

    const type::Type* return_ty = nullptr;
    if (decl->return_type) {
        const sem::TypeExpression* type_expr = TypeExpression(decl->return_type.expr);
        if (type_expr == nullptr) {
            return nullptr;
        }
        return_ty = type_expr->Type();
    } else {
        return_ty = builder_->Types().Get<type::Void>();
    }
    func->SetReturnType(return_ty);

    if (!is_entry_point) {
        if (!decl->return_type_attributes.IsEmpty()) {
            const ast::Attribute* attr = decl->return_type_attributes[0];
            Mark(attr);
            ReportAttributeNotValid(attr, "non-entry point function return types");
            return nullptr;
        }
    } else {
        const bool bindings_allowed =
            validator_.IsValidationDisabled(decl->attributes,
                                            ast::ValidationKind::kEntryPointParameter) ||
            validator_.IsValidationDisabled(decl->attributes,
                                            ast::ValidationKind::kFunctionParameter);
        for (const ast::Attribute* attr : decl->return_type_attributes) {
            Mark(attr);
            bool ok = true;
            if (auto* location = AsExactly<ast::LocationAttribute>(attr)) {
                auto value = LocationAttribute(location);
                ok = static_cast<bool>(value);
                if (ok) {
                    func->SetReturnLocation(value.Get());
                }
            } else if (auto* builtin_attr = AsExactly<ast::BuiltinAttribute>(attr)) {
                ok = static_cast<bool>(BuiltinAttribute(builtin_attr));
            } else if (auto* internal = attr->As<ast::InternalAttribute>()) {
                ok = InternalAttribute(internal);
            } else if (auto* interpolate = AsExactly<ast::InterpolateAttribute>(attr)) {
                ok = static_cast<bool>(InterpolateAttribute(interpolate));
            } else if (IsExactly<ast::InvariantAttribute>(attr)) {
                ok = true;
            } else if (auto* binding = AsExactly<ast::BindingAttribute>(attr);
                       binding != nullptr && bindings_allowed) {
                ok = static_cast<bool>(BindingAttribute(binding));
            } else if (auto* group = AsExactly<ast::GroupAttribute>(attr);
                       group != nullptr && bindings_allowed) {
                ok = static_cast<bool>(GroupAttribute(group));
            } else {
                ReportAttributeNotValid(attr, "entry point return types");
                return nullptr;
            }
            if (!ok) {
                return nullptr;
            }
        }
    }

    if (auto* str = return_ty->As<type::Struct>()) {
        if (!ApplyAddressSpaceUsage(builtin::AddressSpace::kUndefined, str, decl->source)) {
            AddNote("while instantiating return type for " + decl->name->symbol.Name(),
                    decl->source);
            return nullptr;
        }
        if (is_entry_point) {
            str->AddUsage(StageUsage(stage, /* output */ true));
        }
    }

    CaptureSeverities(func);

    if (is_entry_point) {
        entry_points_.Push(func);
    }

    if (decl->body != nullptr) {
        Mark(decl->body);
        if (current_compound_statement_ != nullptr) {
            VESK_INTERNAL_ERROR(Resolver, diagnostics_)
                << "Resolver::Function() called with a current compound statement";
            return nullptr;
        }
        sem::BlockStatement* body = FunctionBody(decl->body);
        if (body == nullptr) {
            return nullptr;
        }
        // A return leaves the function: for its callers it continues with the next statement.
        sem::Behaviors behaviors = body->Behaviors();
        if (behaviors.Contains(sem::Behavior::kReturn)) {
            behaviors.Remove(sem::Behavior::kReturn);
            behaviors.Add(sem::Behavior::kNext);
        }
        func->Behaviors() = behaviors;
    }

    if (!validator_.DuplicateAttributes(decl->return_type_attributes)) {
        return nullptr;
    }
    if (!validator_.Function(func, stage)) {
        return nullptr;
    }

    if (is_entry_point) {
        for (const sem::Function* callee : func->TransitivelyCalledFunctions()) {
            const_cast<sem::Function*>(callee)->AddAncestorEntryPoint(func);
        }
    }
    return func;
}

sem::Parameter* Resolver::Parameter(const ast::Parameter* param,
                                    const ast::Function* func,
                                    uint32_t index) {
    Mark(param->name);

    const bool is_entry_point = func->PipelineStage() != ast::PipelineStage::kNone;
    std::optional<uint32_t> location;
    std::optional<uint32_t> group;
    std::optional<uint32_t> binding;
    for (const ast::Attribute* attr : param->attributes) {
        Mark(attr);
        if (auto* internal = attr->As<ast::InternalAttribute>()) {
            if (!InternalAttribute(internal)) {
                return nullptr;
            }
            continue;
        }
        const bool is_io_attribute =
            IsExactly<ast::LocationAttribute>(attr) || IsExactly<ast::BuiltinAttribute>(attr) ||
            IsExactly<ast::InvariantAttribute>(attr) || IsExactly<ast::InterpolateAttribute>(attr);
        if (!is_entry_point) {
            ReportAttributeNotValid(attr, is_io_attribute ? "non-entry point function parameters"
                                                          : "function parameters");
            return nullptr;
        }

        bool ok = true;
        if (auto* location_attr = AsExactly<ast::LocationAttribute>(attr)) {
            auto value = LocationAttribute(location_attr);
            ok = static_cast<bool>(value);
            if (ok) {
                location = value.Get();
            }
        } else if (auto* builtin_attr = AsExactly<ast::BuiltinAttribute>(attr)) {
            ok = static_cast<bool>(BuiltinAttribute(builtin_attr));
        } else if (IsExactly<ast::InvariantAttribute>(attr)) {
            ok = true;
        } else if (auto* interpolate = AsExactly<ast::InterpolateAttribute>(attr)) {
            ok = static_cast<bool>(InterpolateAttribute(interpolate));
        } else if ((IsExactly<ast::GroupAttribute>(attr) ||
                    IsExactly<ast::BindingAttribute>(attr)) &&
                   !validator_.IsValidationEnabled(param->attributes,
                                                   ast::ValidationKind::kEntryPointParameter)) {
            if (auto* group_attr = AsExactly<ast::GroupAttribute>(attr)) {
                auto value = GroupAttribute(group_attr);
                ok = static_cast<bool>(value);
                if (ok) {
                    group = value.Get();
                }
            } else {
                auto value = BindingAttribute(static_cast<const ast::BindingAttribute*>(attr));
                ok = static_cast<bool>(value);
                if (ok) {
                    binding = value.Get();
                }
            }
        } else {
            ReportAttributeNotValid(attr, "function parameters");
            return nullptr;
        }
        if (!ok) {
            return nullptr;
        }
    }
    if (!validator_.DuplicateAttributes(param->attributes)) {
        return nullptr;
    }

    const sem::TypeExpression* type_expr = TypeExpression(param->type.expr);
    if (type_expr == nullptr) {
        return nullptr;
    }
    const type::Type* ty = type_expr->Type();

    if (!ApplyAddressSpaceUsage(builtin::AddressSpace::kUndefined, ty, param->type.expr->source)) {
        NoteParameterInstantiation(param);
        return nullptr;
    }
    if (auto* ptr = AsExactly<type::Pointer>(ty)) {
        if (!ApplyAddressSpaceUsage(ptr->AddressSpace(), ptr->StoreType(), param->source)) {
            NoteParameterInstantiation(param);
            return nullptr;
        }
    }

    std::optional<sem::BindingPoint> binding_point;
    if (group && binding) {
        binding_point = sem::BindingPoint{*group, *binding};
    }
    auto* sem_param = builder_->create<sem::Parameter>(
        param, index, ty, builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
        sem::ParameterUsage::kNone, binding_point, location);
    builder_->Sem().Add(param, sem_param);
    return validator_.Parameter(sem_param) ? sem_param : nullptr;
}

void Resolver::NoteParameterInstantiation(const ast::Parameter* param) {
    AddNote("while instantiating parameter " + param->name->symbol.Name(), param->source);
}

sem::Statement* Resolver::ConstAssert(const ast::ConstAssert* assertion) {
    Restore<StageLimit> restore(stage_limit_);
    stage_limit_ = {sem::EvaluationStage::kConstant, "const assertion"};

    const sem::Expression* expr = Expression(assertion->condition);
    if (expr == nullptr) {
        return nullptr;
    }
    auto* value = expr->As<sem::ValueExpression>();
    if (value == nullptr) {
        sem_.ReportNotAValue(expr);
        return nullptr;
    }

    const constant::Value* constant = value->ConstantValue();
    const type::Type* ty = constant ? constant->Type() : value->Type();
    if (!IsExactly<type::Bool>(ty)) {
        AddError("const assertion condition must be a bool, got '" + ty->FriendlyName() + "'",
                 assertion->condition->source);
        return nullptr;
    }
    if (constant == nullptr) {
        VESK_INTERNAL_ERROR(Resolver, diagnostics_) << "const assertion condition has no value";
        return nullptr;
    }
    if (!constant->ValueAs<bool>()) {
        AddError("const assertion failed", assertion->source);
        return nullptr;
    }

    auto* stmt =
        builder_->create<sem::Statement>(assertion, current_compound_statement_, current_function_);
    builder_->Sem().Add(assertion, stmt);
    return stmt;
}

}  // namespace vesk::resolver
