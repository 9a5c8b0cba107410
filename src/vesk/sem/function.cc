#include "vesk/sem/function.h"

#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/variable.h"
#include "vesk/sem/variable.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Function);

namespace vesk::sem {
namespace {

/// @returns true when the function's declaration carries an ast::MustUseAttribute
bool HasMustUse(const ast::Function* declaration) {
    if (declaration == nullptr) {
        return false;
    }
    for (auto* attr : declaration->attributes) {
        if (attr->Is<ast::MustUseAttribute>()) {
            return true;
        }
    }
    return false;
}

/// @returns the first attribute of `var` that is exactly of class T, or null
template <typename T>
const T* FirstAttributeOfExactly(const GlobalVariable* var) {
    auto* decl = var->Declaration();
    if (decl == nullptr) {
        return nullptr;
    }
    for (auto* attr : decl->attributes) {
        if (&attr->TypeInfo() == &utils::TypeInfo::Of<T>()) {
            return static_cast<const T*>(attr);
        }
    }
    return nullptr;
}

/// @returns true when `ty` is exactly of class T
template <typename T>
bool IsExactly(const type::Type* ty) {
    return ty != nullptr && &ty->TypeInfo() == &utils::TypeInfo::Of<T>();
}

}  // namespace

Function::Function(const ast::Function* declaration)
    : Base(EvaluationStage::kRuntime, HasMustUse(declaration)),
      declaration_(declaration),
      workgroup_size_{1u, 1u, 1u} {}

Function::~Function() = default;

void Function::SetDiagnosticSeverity(builtin::DiagnosticRule rule,
                                     builtin::DiagnosticSeverity severity) {
    diagnostic_severities_.Replace(rule, severity);
}

std::vector<Function::VariableBindingPoint> Function::TransitivelyReferencedUniformVariables()
    const {
    std::vector<VariableBindingPoint> ret;
    for (auto* global : TransitivelyReferencedGlobals()) {
        if (global->AddressSpace() != builtin::AddressSpace::kUniform) {
            continue;
        }
        if (auto bp = global->BindingPoint()) {
            ret.emplace_back(global, *bp);
        }
    }
    return ret;
}

std::vector<Function::VariableBindingPoint> Function::TransitivelyReferencedStorageBufferVariables()
    const {
    std::vector<VariableBindingPoint> ret;
    for (auto* global : TransitivelyReferencedGlobals()) {
        if (global->AddressSpace() != builtin::AddressSpace::kStorage) {
            continue;
        }
        if (auto bp = global->BindingPoint()) {
            ret.emplace_back(global, *bp);
        }
    }
    return ret;
}

std::vector<Function::VariableBindingPoint> Function::TransitivelyReferencedSamplerVariables()
    const {
    return TransitivelyReferencedSamplerVariablesImpl(type::SamplerKind::kSampler);
}

std::vector<Function::VariableBindingPoint>
Function::TransitivelyReferencedComparisonSamplerVariables() const {
    return TransitivelyReferencedSamplerVariablesImpl(type::SamplerKind::kComparisonSampler);
}

std::vector<Function::VariableBindingPoint>
Function::TransitivelyReferencedSampledTextureVariables() const {
    return TransitivelyReferencedSampledTextureVariablesImpl(false);
}

std::vector<Function::VariableBindingPoint>
Function::TransitivelyReferencedMultisampledTextureVariables() const {
    return TransitivelyReferencedSampledTextureVariablesImpl(true);
}

std::vector<Function::VariableBindingPoint> Function::TransitivelyReferencedVariablesOfType(
    const utils::TypeInfo* type_info) const {
    std::vector<VariableBindingPoint> ret;
    for (auto* global : TransitivelyReferencedGlobals()) {
        auto* unwrapped = global->Type()->UnwrapRef();
        if (unwrapped->TypeInfo().Is(type_info)) {
            if (auto bp = global->BindingPoint()) {
                ret.emplace_back(global, *bp);
            }
        }
    }
    return ret;
}

std::vector<std::pair<const GlobalVariable*, const ast::BuiltinAttribute*>>
Function::TransitivelyReferencedBuiltinVariables() const {
    std::vector<std::pair<const GlobalVariable*, const ast::BuiltinAttribute*>> ret;
    for (auto* global : TransitivelyReferencedGlobals()) {
        if (auto* attr = FirstAttributeOfExactly<ast::BuiltinAttribute>(global)) {
            ret.emplace_back(global, attr);
        }
    }
    return ret;
}

std::vector<std::pair<const GlobalVariable*, const ast::LocationAttribute*>>
Function::TransitivelyReferencedLocationVariables() const {
    std::vector<std::pair<const GlobalVariable*, const ast::LocationAttribute*>> ret;
    for (auto* global : TransitivelyReferencedGlobals()) {
        if (auto* attr = FirstAttributeOfExactly<ast::LocationAttribute>(global)) {
            ret.emplace_back(global, attr);
        }
    }
    return ret;
}

bool Function::HasAncestorEntryPoint(Symbol symbol) const {
    for (auto* entry_point : ancestor_entry_points_) {
        if (entry_point->Declaration()->name->symbol == symbol) {
            return true;
        }
    }
    return false;
}

std::vector<Function::VariableBindingPoint> Function::TransitivelyReferencedSamplerVariablesImpl(
    type::SamplerKind kind) const {
    std::vector<VariableBindingPoint> ret;
    for (auto* global : TransitivelyReferencedGlobals()) {
        auto* unwrapped = global->Type()->UnwrapRef();
        if (!IsExactly<type::Sampler>(unwrapped) ||
            static_cast<const type::Sampler*>(unwrapped)->kind() != kind) {
            continue;
        }
        if (auto bp = global->BindingPoint()) {
            ret.emplace_back(global, *bp);
        }
    }
    return ret;
}

std::vector<Function::VariableBindingPoint>
Function::TransitivelyReferencedSampledTextureVariablesImpl(bool multisampled) const {
    std::vector<VariableBindingPoint> ret;
    for (auto* global : TransitivelyReferencedGlobals()) {
        auto* unwrapped = global->Type()->UnwrapRef();
        const bool matches = multisampled ? IsExactly<type::MultisampledTexture>(unwrapped)
                                          : IsExactly<type::SampledTexture>(unwrapped);
        if (!matches) {
            continue;
        }
        if (auto bp = global->BindingPoint()) {
            ret.emplace_back(global, *bp);
        }
    }
    return ret;
}

}  // namespace vesk::sem
