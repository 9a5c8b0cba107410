#ifndef SRC_VESK_SEM_FUNCTION_H_
#define SRC_VESK_SEM_FUNCTION_H_

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vesk/builtin/diagnostic_rule.h"
#include "vesk/sem/behavior.h"
#include "vesk/sem/binding_point.h"
#include "vesk/sem/call_target.h"
#include "vesk/symbol.h"
#include "vesk/utils/unique_vector.h"

// Forward declarations
namespace vesk::ast {
class BuiltinAttribute;
class Function;
class LocationAttribute;
}  // namespace vesk::ast
namespace vesk::sem {
class Builtin;
class Call;
class GlobalVariable;
class Statement;
class Variable;
}  // namespace vesk::sem
namespace vesk::type {
enum class SamplerKind : int32_t;
}  // namespace vesk::type

namespace vesk::sem {

/// WorkgroupSize is the workgroup size of a compute entry point; a dimension is absent when it
/// depends on an override.
using WorkgroupSize = std::array<std::optional<uint32_t>, 3>;

/// Function is the semantic node of a user function.
class Function final : public utils::Castable<Function, CallTarget> {
  public:
    /// A pair of a texture variable and a sampler variable (null for builtins without sampler)
    using VariablePair = std::pair<const Variable*, const Variable*>;

    /// A pair of a global variable and its binding point
    using VariableBindingPoint = std::pair<const GlobalVariable*, sem::BindingPoint>;

    /// Constructor
    /// @param declaration the syntax-tree function
    explicit Function(const ast::Function* declaration);
    ~Function() override;

    /// @returns the syntax-tree function
    const ast::Function* Declaration() const { return declaration_; }

    /// @returns the workgroup size
    const sem::WorkgroupSize& WorkgroupSize() const { return workgroup_size_; }

    /// Sets the workgroup size
    void SetWorkgroupSize(sem::WorkgroupSize size) { workgroup_size_ = size; }

    /// @returns the module-scope variables named in this function's own body
    const utils::UniqueVector<const GlobalVariable*, 4>& DirectlyReferencedGlobals() const {
        return directly_referenced_globals_;
    }

    /// Records a module-scope variable named in this function's own body
    void AddDirectlyReferencedGlobal(const GlobalVariable* global) {
        directly_referenced_globals_.Add(global);
    }

    /// @returns the module-scope variables referenced by this function and by every function
    /// that it calls, directly or not, each once. The order is that of the recording: a variable
    /// named in the body takes its place when it is recorded, a call brings in the callee's
    /// whole list at the place of the call. The list is assembled on each query by a walk over
    /// the recorded references (see AddCallee).
    utils::UniqueVector<const GlobalVariable*, 8> TransitivelyReferencedGlobals() const;

    /// Records a module-scope variable referenced in this function's body, or an override that
    /// such a variable depends on
    void AddTransitivelyReferencedGlobal(const GlobalVariable* global);

    /// @returns the functions called by this function, directly or not, each once: each callee
    /// in the order of its first call, followed by the functions that it calls (in the same
    /// order), skipping those already listed. Assembled on each query by a walk over the
    /// recorded calls.
    utils::UniqueVector<const Function*, 8> TransitivelyCalledFunctions() const;

    /// Records a call of `callee` in this function's body. The callee, the functions that it
    /// calls and the variables that it references become part of this function's transitive
    /// lists, at this place of their order. Only the call is stored, not a copy of the callee's
    /// lists: a chain of N functions each calling the next keeps N references, not N*N/2.
    void AddCallee(const Function* callee);

    /// @returns the builtins called in this function's own body
    const utils::UniqueVector<const Builtin*, 4>& DirectlyCalledBuiltins() const {
        return directly_called_builtins_;
    }

    /// Records a builtin called in this function's own body
    void AddDirectlyCalledBuiltin(const Builtin* builtin) {
        directly_called_builtins_.Add(builtin);
    }

    /// @returns the texture/sampler variable pairs used together by texture builtins
    const utils::UniqueVector<VariablePair, 1>& TextureSamplerPairs() const {
        return texture_sampler_pairs_;
    }

    /// Records a texture/sampler variable pair
    void AddTextureSamplerPair(const Variable* texture, const Variable* sampler) {
        texture_sampler_pairs_.Add(VariablePair(texture, sampler));
    }

    /// @returns every call made in this function's body, in resolution order
    const std::vector<const Call*>& DirectCalls() const { return direct_calls_; }

    /// Records a call made in this function's body
    void AddDirectCall(const Call* call) {
        // A body makes a few calls at least once it makes one: one allocation holds them.
        if (direct_calls_.empty()) {
            direct_calls_.reserve(8);
        }
        direct_calls_.push_back(call);
    }

    /// @returns every call of this function
    const std::vector<const Call*>& CallSites() const { return call_sites_; }

    /// Records a call of this function
    void AddCallSite(const Call* call) { call_sites_.push_back(call); }

    /// @returns the entry points from which this function is reached
    const std::vector<const Function*>& AncestorEntryPoints() const {
        return ancestor_entry_points_;
    }

    /// Records an entry point from which this function is reached
    void AddAncestorEntryPoint(const Function* entry_point) {
        ancestor_entry_points_.push_back(entry_point);
    }

    /// @returns the first discard statement of the body, or null
    const Statement* DiscardStatement() const { return discard_statement_; }

    /// Sets the first discard statement of the body
    void SetDiscardStatement(const Statement* stmt) { discard_statement_ = stmt; }

    /// @returns the behaviours of the function
    const sem::Behaviors& Behaviors() const { return behaviors_; }

    /// @returns the behaviours of the function, for the resolver to set
    sem::Behaviors& Behaviors() { return behaviors_; }

    /// @returns the diagnostic-rule severities set on the function
    const builtin::RuleSeverityMap& DiagnosticSeverities() const {
        return diagnostic_severities_ ? *diagnostic_severities_ : EmptySeverities();
    }

    /// Sets the severity of a diagnostic rule on the function
    void SetDiagnosticSeverity(builtin::DiagnosticRule rule, builtin::DiagnosticSeverity severity);

    /// @returns the location of the return value, if any
    std::optional<uint32_t> ReturnLocation() const { return return_location_; }

    /// Sets the location of the return value
    void SetReturnLocation(uint32_t location) { return_location_ = location; }

    /// @returns the uniform buffers (with binding point) referenced by the function
    std::vector<VariableBindingPoint> TransitivelyReferencedUniformVariables() const;

    /// @returns the storage buffers (with binding point) referenced by the function
    std::vector<VariableBindingPoint> TransitivelyReferencedStorageBufferVariables() const;

    /// @returns the samplers (with binding point) referenced by the function
    std::vector<VariableBindingPoint> TransitivelyReferencedSamplerVariables() const;

    /// @returns the comparison samplers (with binding point) referenced by the function
    std::vector<VariableBindingPoint> TransitivelyReferencedComparisonSamplerVariables() const;

    /// @returns the sampled textures (with binding point) referenced by the function
    std::vector<VariableBindingPoint> TransitivelyReferencedSampledTextureVariables() const;

    /// @returns the multisampled textures (with binding point) referenced by the function
    std::vector<VariableBindingPoint> TransitivelyReferencedMultisampledTextureVariables() const;

    /// @returns the variables (with binding point) whose unwrapped type is of class `type_info`
    /// or a subclass of it
    std::vector<VariableBindingPoint> TransitivelyReferencedVariablesOfType(
        const utils::TypeInfo* type_info) const;

    /// @returns the variables (with binding point) whose unwrapped type is a T
    template <typename T>
    std::vector<VariableBindingPoint> TransitivelyReferencedVariablesOfType() const {
        return TransitivelyReferencedVariablesOfType(&utils::TypeInfo::Of<T>());
    }

    /// @returns the variables with a `builtin` attribute, with the first such attribute
    std::vector<std::pair<const GlobalVariable*, const ast::BuiltinAttribute*>>
    TransitivelyReferencedBuiltinVariables() const;

    /// @returns the variables with a `location` attribute, with the first such attribute
    std::vector<std::pair<const GlobalVariable*, const ast::LocationAttribute*>>
    TransitivelyReferencedLocationVariables() const;

    /// @returns true when one of the ancestor entry points is named `symbol`
    bool HasAncestorEntryPoint(Symbol symbol) const;

  private:
    /// Walks the references recorded by this function and, through each callee, by the
    /// functions that it calls, depth first in recording order, with an explicit stack.
    /// `on_callee` is called with a callee when it is met and returns true for the walk to enter
    /// it; `on_global` is called with each module-scope variable met.
    template <typename ON_CALLEE, typename ON_GLOBAL>
    void WalkReferences(ON_CALLEE&& on_callee, ON_GLOBAL&& on_global) const;

    std::vector<VariableBindingPoint> TransitivelyReferencedSamplerVariablesImpl(
        type::SamplerKind kind) const;
    std::vector<VariableBindingPoint> TransitivelyReferencedSampledTextureVariablesImpl(
        bool multisampled) const;

    const ast::Function* const declaration_;
    sem::WorkgroupSize workgroup_size_;
    utils::UniqueVector<const GlobalVariable*, 4> directly_referenced_globals_;
    /// The module-scope variables (sem::GlobalVariable) and the callees (sem::Function) recorded
    /// for the body, each once, in recording order
    utils::UniqueVector<const Node*, 4> references_;
    utils::UniqueVector<const Builtin*, 4> directly_called_builtins_;
    utils::UniqueVector<VariablePair, 1> texture_sampler_pairs_;
    std::vector<const Call*> direct_calls_;
    std::vector<const Call*> call_sites_;
    std::vector<const Function*> ancestor_entry_points_;
    const Statement* discard_statement_ = nullptr;
    sem::Behaviors behaviors_{Behavior::kNext};
    /// The severities set on this function, made on the first one: few functions have any.
    std::unique_ptr<builtin::RuleSeverityMap> diagnostic_severities_;
    std::optional<uint32_t> return_location_;

    /// @returns the map of a function that sets no severity
    static const builtin::RuleSeverityMap& EmptySeverities();
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_FUNCTION_H_
