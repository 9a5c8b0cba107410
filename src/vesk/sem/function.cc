/*
 * Records what a user function references and answers queries about everything reachable from it.
 * Globals and callees are appended to one ordered list, references_, and nothing is merged at that
 * time. Each transitive query walks these lists through the callees, so it reflects what has been
 * recorded up to that moment, even in a callee that gained references after the call was recorded.
 * The resource and attribute queries filter TransitivelyReferencedGlobals() and keep its order.
 * Nothing is cached: repeated queries repeat the walk.
 */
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
#include "vesk/utils/hashset.h"
#include "vesk/utils/vector.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Function);

namespace vesk::sem {
namespace {

/// @returns true when the function's declaration carries an ast::MustUseAttribute
bool HasMustUse(const ast::Function* declaration) {
    // Runs in the constructor's initializer list, where a null declaration is accepted and counts
    // as having no attributes.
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
        // An exact class match leaves out subclasses of T and makes the static_cast below valid.
        // The loop stops at the first match, so of two builtin attributes the earlier one is
        // returned.
        if (IsExactly<T>(attr)) {
            return static_cast<const T*>(attr);
        }
    }
    return nullptr;
}

}  // namespace

Function::Function(const ast::Function* declaration)
    : Base(EvaluationStage::kRuntime, HasMustUse(declaration)),
      declaration_(declaration),
      workgroup_size_{1u, 1u, 1u} {}

Function::~Function() = default;

void Function::SetDiagnosticSeverity(builtin::DiagnosticRule rule,
                                     builtin::DiagnosticSeverity severity) {
    // Until the first severity is set the pointer stays null, and DiagnosticSeverities() answers
    // with the shared empty map.
    if (!diagnostic_severities_) {
        diagnostic_severities_ = std::make_unique<builtin::RuleSeverityMap>();
    }
    diagnostic_severities_->Replace(rule, severity);
}

const builtin::RuleSeverityMap& Function::EmptySeverities() {
    // One immutable map, built on the first call, serves the functions without severities, so that
    // DiagnosticSeverities() can return a reference in both cases.
    static const builtin::RuleSeverityMap empty;
    return empty;
}

void Function::AddTransitivelyReferencedGlobal(const GlobalVariable* global) {
    references_.Add(global);
}

void Function::AddCallee(const Function* callee) {
    // A repeated call of the same callee adds nothing: the first one fixes its place in the order.
    references_.Add(callee);
}

template <typename ON_CALLEE, typename ON_GLOBAL>
void Function::WalkReferences(ON_CALLEE&& on_callee, ON_GLOBAL&& on_global) const {
    // A callee's references are walked as soon as the callee is met, before the caller's next
    // reference: the order in which the resolver would have merged the callee's lists into the
    // caller's. A callee entered once is not entered again (`on_callee` returns false): all of
    // its references were met then.
    struct Frame {
        const Function* function;
        size_t next;
    };
    utils::Vector<Frame, 16> stack;
    stack.Push(Frame{this, 0});
    while (!stack.IsEmpty()) {
        Frame& frame = stack.Back();
        const auto& references = frame.function->references_;
        // The references of this function are used up; popping resumes its caller at the index
        // saved in the caller's own frame.
        if (frame.next == references.Length()) {
            stack.Pop();
            continue;
        }
        // The index moves on before any Push: pushing may reallocate the stack and leave `frame`
        // dangling, so the frame must not be touched after it.
        const Node* reference = references[frame.next++];
        if (auto* callee = reference->As<Function>()) {
            if (on_callee(callee)) {
                stack.Push(Frame{callee, 0});
            }
        } else {
            // Only AddCallee() and AddTransitivelyReferencedGlobal() fill references_, so a node
            // that is not a Function is a GlobalVariable.
            on_global(static_cast<const GlobalVariable*>(reference));
        }
    }
}

utils::UniqueVector<const GlobalVariable*, 8> Function::TransitivelyReferencedGlobals() const {
    utils::UniqueVector<const GlobalVariable*, 8> globals;
    utils::Hashset<const Function*, 8> entered;
    // The set lets each callee be entered once. If f calls a and b, and both call c, then c is
    // walked under a and skipped under b. Without the set, shared callees would be walked once per
    // path, which can grow exponentially.
    WalkReferences([&](const Function* callee) { return static_cast<bool>(entered.Add(callee)); },
                   [&](const GlobalVariable* global) { globals.Add(global); });
    return globals;
}

utils::UniqueVector<const Function*, 8> Function::TransitivelyCalledFunctions() const {
    utils::UniqueVector<const Function*, 8> functions;
    // The result doubles as the set of entered functions: Add() returns true only for a callee not
    // listed yet, and just then the walk goes into it.
    WalkReferences([&](const Function* callee) { return functions.Add(callee); },
                   [](const GlobalVariable*) {});
    return functions;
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
        // Unlike the exact tests in the sampler and texture queries, this accepts subclasses:
        // asking for type::Texture yields depth, sampled and multisampled textures alike.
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
        // Each recorded entry point must have a non-null declaration, since its name is read
        // through it.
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
        // The exact class test comes first, so the cast to type::Sampler is reached only when it
        // is valid.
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
        // A depth texture has neither class, so it appears in neither list.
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
