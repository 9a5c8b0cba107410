// libFuzzer target: every valid program the WGSL reader makes goes through each transform of the
// expression and control-flow set on its own. A finding is a crash, a sanitizer report, a hang,
// an internal-error diagnostic, or an invalid result. Transforms may deepen a program, so a
// result that fails only on the resolver's nesting or expression-depth limit is accepted.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk/diag/diagnostic.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/data.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/transform.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/writer/wgsl/generator.h"

namespace {

using vesk::transform::DataMap;
using vesk::transform::Transform;

/// One transform run of the target: a name, the transform and its inputs.
struct Run {
    const char* name;
    std::unique_ptr<Transform> transform;
    DataMap inputs;
};

/// @returns a new transform of class T without configuration
template <typename T>
Run Plain(const char* name) {
    return Run{name, std::make_unique<T>(), DataMap{}};
}

/// @returns the transforms to run, each on the parsed program
std::vector<Run> MakeRuns() {
    std::vector<Run> runs;
    runs.push_back(Plain<vesk::transform::DisableUniformityAnalysis>("DisableUniformityAnalysis"));
    runs.push_back(Plain<vesk::transform::ExpandCompoundAssignment>("ExpandCompoundAssignment"));
    runs.push_back(Plain<vesk::transform::PromoteSideEffectsToDecl>("PromoteSideEffectsToDecl"));
    runs.push_back(Plain<vesk::transform::VarForDynamicIndex>("VarForDynamicIndex"));
    runs.push_back(Plain<vesk::transform::WhileToLoop>("WhileToLoop"));
    runs.push_back(Plain<vesk::transform::ForLoopToLoop>("ForLoopToLoop"));
    // DirectVariableAccess as the HLSL chain runs it (no configuration) and as the SPIR-V chain
    // runs it (both switches on).
    runs.push_back(Plain<vesk::transform::DirectVariableAccess>("DirectVariableAccess"));
    Run spirv = Plain<vesk::transform::DirectVariableAccess>("DirectVariableAccess{true, true}");
    spirv.inputs.Add<vesk::transform::DirectVariableAccess::Config>(
        vesk::transform::DirectVariableAccess::Options{true, true});
    runs.push_back(std::move(spirv));
    return runs;
}

/// @returns true when `message` is one of the resolver's limits that a transform may reach by
/// making a valid program deeper
bool IsDepthLimit(const std::string& message) {
    return message == "statement nesting depth / chaining length exceeds limit of 127" ||
           message == "reached max expression depth of 512";
}

[[noreturn]] void Fail(const char* transform,
                       const char* what,
                       const std::string& input,
                       const vesk::Program& result) {
    const vesk::writer::wgsl::Result written =
        vesk::writer::wgsl::Generate(&result, vesk::writer::wgsl::Options{});
    std::fprintf(stderr, "%s: %s\n--- input ---\n%s\n--- diagnostics ---\n%s\n--- output ---\n%s\n",
                 transform, what, input.c_str(), result.Diagnostics().Str().c_str(),
                 written.wgsl.c_str());
    std::abort();
}

/// Checks the result of one transform.
void Check(const char* transform, const std::string& input, const vesk::Program& result) {
    bool only_limits = true;
    for (const vesk::diag::Diagnostic& d : result.Diagnostics()) {
        if (d.severity == vesk::diag::Severity::kInternalCompilerError) {
            Fail(transform, "internal error", input, result);
        }
        if (vesk::diag::IsError(d.severity) && !IsDepthLimit(d.message)) {
            only_limits = false;
        }
    }
    if (!result.IsValid() && !only_limits) {
        Fail(transform, "invalid result from a valid program", input, result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    vesk::Source::File file("fuzz.wgsl", input);
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        return 0;
    }
    static const std::vector<Run> runs = MakeRuns();
    for (const Run& run : runs) {
        DataMap outputs;
        std::optional<vesk::Program> result = run.transform->Apply(&program, run.inputs, outputs);
        if (result) {
            Check(run.name, input, *result);
        }
    }
    return 0;
}
