// Copyright 2026 The vesk Authors
//
// The driver of the uniformity analysis: functions in dependency order, the requirement checks
// at the three severities and the tags that the callers of each function read.

#include "vesk/resolver/uniformity.h"

#include <utility>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/parameter.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/dependency_graph.h"
#include "vesk/resolver/uniformity_analysis.h"
#include "vesk/sem/builtin.h"
#include "vesk/sem/info.h"
#include "vesk/sem/variable.h"
#include "vesk/type/pointer.h"

namespace vesk::resolver {

// The graphs and function records live in the local `analysis` and vanish on return, so the
// diagnostics in the builder are what remains. The resolution order puts a callee ahead of its
// callers, which AnalyzeCall() needs in order to find the callee's record.
bool RunUniformityAnalysis(ProgramBuilder* builder, const DependencyGraph& dependency_graph) {
    UniformityAnalysis analysis(builder);
    return analysis.Build(dependency_graph.resolution_order);
}

// Has to stay in step with the builtin branches of AnalyzeCall(). A derivative whose rule is
// turned off at the call gets no requirement there but still gives true here, since the severity
// belongs to a call and just the function is known.
bool MayRequireUniformity(builtin::Function fn) {
    // The builtins that AnalyzeCall gives a requirement, whatever the severity it finds.
    return sem::IsBarrierBuiltin(fn) || fn == builtin::Function::kWorkgroupUniformLoad ||
           sem::IsDerivativeBuiltin(fn) || fn == builtin::Function::kTextureSample ||
           fn == builtin::Function::kTextureSampleBias ||
           fn == builtin::Function::kTextureSampleCompare;
}

// Keeps references into the builder, which must outlive the analysis.
UniformityAnalysis::UniformityAnalysis(ProgramBuilder* builder)
    : sem_(builder->Sem()), diagnostics_(builder->Diagnostics()) {}

UniformityAnalysis::~UniformityAnalysis() = default;

FunctionUniformityInfo* UniformityAnalysis::FunctionInfo(const ast::Function* function) const {
    if (FunctionUniformityInfo* const* info = functions_.Find(function)) {
        return *info;
    }
    return nullptr;
}

// Edges run from a node to what it depends on, so the result is everything that can influence
// `start`. Following `visited_from` from a marked node leads back towards `start`, which gives the
// chain of causes.
void UniformityAnalysis::CollectReachable(const UniformityNode* start, ReachedSet* reached) {
    utils::Vector<const UniformityNode*, 8> stack;
    stack.Push(start);
    while (!stack.IsEmpty()) {
        const UniformityNode* node = stack.Pop();
        if (reached != nullptr) {
            reached->Add(node);
        }
        for (UniformityNode* to : node->edges) {
            // The mark doubles as the visited flag, which lets the loop end on cyclic graphs. It
            // also outlives the call: a later traversal skips these nodes unless ResetVisited()
            // runs first.
            if (to->visited_from == nullptr) {
                to->visited_from = node;
                stack.Push(to);
            }
        }
    }
}

// Stops at the first function with an error, so later functions have no record. With `g` called by
// `f`, `g` is processed first and its tags are complete when the body of `f` is analysed.
bool UniformityAnalysis::Build(utils::VectorRef<const ast::Node*> globals) {
    for (const ast::Node* decl : globals) {
        if (!IsExactly<ast::Function>(decl)) {
            continue;
        }
        if (!ProcessFunction(static_cast<const ast::Function*>(decl))) {
            return false;
        }
    }
    return true;
}

bool UniformityAnalysis::ProcessFunction(const ast::Function* function) {
    auto record = std::make_unique<FunctionUniformityInfo>(
        function->name->symbol.Name(), static_cast<bool>(function->return_type), &node_arena_);
    FunctionUniformityInfo* info = record.get();
    // The vector may move its unique pointers as it grows, but the records stay where they are, so
    // `info` and the pointers in `functions_` remain valid.
    records_.push_back(std::move(record));

    for (const ast::Parameter* param : function->params) {
        auto* sem_param = sem_.Get<sem::Parameter>(param);
        ParameterUniformityInfo param_info(sem_param);
        param_info.value = info->NewNode();
        // A pointer parameter has three nodes: the pointer itself, the contents at entry and the
        // contents at exit. `variable_nodes` starts at the entry contents and moves on as the body
        // writes, while `pointer_input_contents` stays put so that the checks can still ask
        // whether the original contents mattered.
        if (sem_param != nullptr && sem_param->Type()->Is<type::Pointer>()) {
            param_info.pointer_input_contents = info->NewNode();
            param_info.pointer_output_contents = info->NewNode();
            info->variable_nodes.Set(sem_param, param_info.pointer_input_contents);
            info->local_variables.Add(sem_param);
        } else {
            info->variable_nodes.Set(sem_param, param_info.value);
        }
        info->parameters.Push(std::move(param_info));
    }

    functions_.Add(function, info);
    // The statement, expression and call rules take their function from this member, so it has to
    // be set before the body is analysed.
    current_function_ = info;

    if (function->body != nullptr) {
        AnalyzeStatement(info->control_flow_start, function->body);
    }

    // The three checks share one reached set and the marks of their traversals, so that no node
    // is traversed twice; a node reached at error is not re-tagged at warning or info.
    ReachedSet reached;
    // Leaving here skips the return and pointer tags. Build() stops as well, so no caller gets to
    // read them.
    if (!CheckRequirements(builtin::DiagnosticSeverity::kError, reached)) {
        return false;
    }
    // A violation at warning drops the check at info but not the tags below, which callers of this
    // function still need.
    if (CheckRequirements(builtin::DiagnosticSeverity::kWarning, reached)) {
        CheckRequirements(builtin::DiagnosticSeverity::kInfo, reached);
    }

    if (info->return_value != nullptr) {
        AnalyzeReturnValue();
    }
    for (size_t i = 0; i < info->parameters.Length(); i++) {
        if (info->parameters[i].pointer_output_contents != nullptr) {
            AnalyzePointerOutput(i);
        }
    }
    return true;
}

// Requirement nodes point at what must be uniform. Reaching `maybe_non_uniform` is a violation
// inside this function, whereas reaching the start of control flow or a parameter leaves the
// answer to the callers and is stored as a tag. If a call that needs uniformity at warning runs
// directly in the entry flow, `call_site_severity` becomes warning, and AnalyzeCall() passes it on
// to each caller.
bool UniformityAnalysis::CheckRequirements(builtin::DiagnosticSeverity severity,
                                           ReachedSet& reached) {
    FunctionUniformityInfo* info = current_function_;
    CollectReachable(info->RequirementNode(severity), &reached);

    if (reached.Contains(info->maybe_non_uniform)) {
        ReportViolation(info, info->maybe_non_uniform, severity);
        return false;
    }

    // `reached` still holds the nodes of the stricter checks, so the start node would match again
    // at warning and info. Testing for an unset tag keeps the strictest severity.
    if (reached.Contains(info->control_flow_start) &&
        info->call_site == CallSiteRequirement::kNoCallSiteRequirement) {
        info->call_site = CallSiteRequirement::kRequiresUniformControlFlow;
        info->call_site_severity = severity;
    }
    for (size_t i = 0; i < info->parameters.Length(); i++) {
        ParameterUniformityInfo& param = info->parameters[i];
        if (param.required == ParameterEffect::kNoEffect) {
            param.required = ParameterEffectIn(reached, i);
            param.required_severity = severity;
        }
    }
    return true;
}

ParameterEffect UniformityAnalysis::ParameterEffectIn(const ReachedSet& reached,
                                                      size_t index) const {
    const ParameterUniformityInfo& param = current_function_->parameters[index];
    // Contents are tested before the value because a contents node of a call argument also points
    // at the pointer value. Both are then reached, and the contents are the stronger demand.
    if (param.sem != nullptr && param.sem->Type()->Is<type::Pointer>()) {
        if (reached.Contains(param.pointer_input_contents)) {
            return ParameterEffect::kParameterContents;
        }
        if (reached.Contains(param.value)) {
            return ParameterEffect::kParameterValue;
        }
        return ParameterEffect::kNoEffect;
    }
    UniformityNode* node = current_function_->variable_nodes.Get(param.sem);
    if (node != nullptr && reached.Contains(node)) {
        return ParameterEffect::kParameterValue;
    }
    return ParameterEffect::kNoEffect;
}

void UniformityAnalysis::AnalyzeReturnValue() {
    FunctionUniformityInfo* info = current_function_;
    // The requirement checks left marks behind, and nodes with a mark would be skipped, hiding
    // dependencies of the return value.
    info->ResetVisited();
    ReachedSet reached;
    CollectReachable(info->return_value, &reached);
    if (reached.Contains(info->maybe_non_uniform)) {
        info->return_uniformity = ReturnUniformity::kReturnMayBeNonUniform;
    }
    for (size_t i = 0; i < info->parameters.Length(); i++) {
        info->parameters[i].reaches_return = ParameterEffectIn(reached, i);
    }
}

// Finds what a caller's variable depends on after the call. If the traversal from the output of
// `p` reaches the value node of `x`, then `x` goes into `output_depends_on_values`, and
// AnalyzeCall() links the caller's variable to the argument for `x`.
void UniformityAnalysis::AnalyzePointerOutput(size_t index) {
    FunctionUniformityInfo* info = current_function_;
    info->ResetVisited();
    ReachedSet reached;
    CollectReachable(info->parameters[index].pointer_output_contents, &reached);
    ParameterUniformityInfo& output = info->parameters[index];
    if (reached.Contains(info->maybe_non_uniform)) {
        output.output_may_be_non_uniform = true;
    }
    // The parameter at `index` is included, since the contents left behind may depend on those
    // passed in.
    for (size_t i = 0; i < info->parameters.Length(); i++) {
        switch (ParameterEffectIn(reached, i)) {
            case ParameterEffect::kParameterValue:
                output.output_depends_on_values.Push(info->parameters[i].sem);
                break;
            case ParameterEffect::kParameterContents:
                output.output_depends_on_contents.Push(info->parameters[i].sem);
                break;
            case ParameterEffect::kNoEffect:
                break;
        }
    }
}

}  // namespace vesk::resolver
