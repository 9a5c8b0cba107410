// libFuzzer target: every valid program the WGSL reader makes goes through each transform of the
// expression and control-flow set, BuiltinPolyfill in the SPIR-V and HLSL configurations, and the
// entry-point and shader-interface transforms, each on its own, and through the whole chains of
// the SPIR-V and HLSL writers. A finding is a crash, a
// sanitizer report, a hang, an internal-error report (other than the two that interface transforms
// make by design), or an invalid result. Transforms may deepen a program, so a result that fails
// only on the resolver's nesting or expression-depth limit is accepted.
//
// Each transform alone is judged as the writer chains run it. Both chains start with
// UnshadowBuiltins, so that the builtins and types that transforms write mean the builtins (a
// program may declare `fn min` or `alias u32 = i32`), and disable the uniformity analysis before
// any of these transforms, so each of them sees a program without declarations named like
// builtins that enables quorvane_disable_uniformity_analysis: a transform may turn control flow
// that the analysis proves uniform into a form it cannot prove (BuiltinPolyfill's
// workgroupUniformLoad, for one), and the chains' output is not analysed. The configurations come
// from the writers' own SanitizerInputs(), and the chains are the writers' own Sanitize(), with
// default writer options, so that a change to a writer's chain reaches this target with no edit
// here.

#include <algorithm>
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

#include "chain_checking.h"
#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/address_space.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/diag/formatter.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/sem/variable.h"
#include "vesk/source.h"
#include "vesk/transform/add_block_attribute.h"
#include "vesk/transform/add_empty_entry_point.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/binding_remapper.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/clamp_frag_depth.h"
#include "vesk/transform/data.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/localize_struct_array_assignment.h"
#include "vesk/transform/merge_return.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_continue_in_switch.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/transform.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/vectorize_matrix_conversions.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/reference.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/sanitize.h"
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

/// @returns a new transform of class T with the configuration records of the SPIR-V writer's
/// chain, or of the HLSL writer's chain when `hlsl` is true (default writer options)
template <typename T>
Run Configured(const char* name, bool hlsl) {
    return Run{name, std::make_unique<T>(),
               hlsl ? vesk::writer::hlsl::SanitizerInputs(vesk::writer::hlsl::Options{})
                    : vesk::writer::spirv::SanitizerInputs(vesk::writer::spirv::Options{})};
}

/// @returns the transforms to run, each on the parsed program with the uniformity analysis
/// disabled, as the writer chains run them
std::vector<Run> MakeRuns() {
    std::vector<Run> runs;
    runs.push_back(Plain<vesk::transform::ExpandCompoundAssignment>("ExpandCompoundAssignment"));
    runs.push_back(Plain<vesk::transform::PromoteSideEffectsToDecl>("PromoteSideEffectsToDecl"));
    runs.push_back(Plain<vesk::transform::VarForDynamicIndex>("VarForDynamicIndex"));
    runs.push_back(Plain<vesk::transform::WhileToLoop>("WhileToLoop"));
    runs.push_back(Plain<vesk::transform::ForLoopToLoop>("ForLoopToLoop"));
    runs.push_back(Plain<vesk::transform::MergeReturn>("MergeReturn"));
    runs.push_back(Plain<vesk::transform::RemoveContinueInSwitch>("RemoveContinueInSwitch"));
    runs.push_back(Plain<vesk::transform::DemoteToHelper>("DemoteToHelper"));
    // DirectVariableAccess and BuiltinPolyfill as each writer's chain configures them.
    runs.push_back(
        Configured<vesk::transform::DirectVariableAccess>("DirectVariableAccess(SPIR-V)", false));
    runs.push_back(
        Configured<vesk::transform::DirectVariableAccess>("DirectVariableAccess(HLSL)", true));
    runs.push_back(Configured<vesk::transform::BuiltinPolyfill>("BuiltinPolyfill(SPIR-V)", false));
    runs.push_back(Configured<vesk::transform::BuiltinPolyfill>("BuiltinPolyfill(HLSL)", true));
    runs.push_back(Plain<vesk::transform::RemovePhonies>("RemovePhonies"));
    runs.push_back(Plain<vesk::transform::VectorizeScalarMatrixInitializers>(
        "VectorizeScalarMatrixInitializers"));
    runs.push_back(
        Plain<vesk::transform::VectorizeMatrixConversions>("VectorizeMatrixConversions"));
    runs.push_back(
        Plain<vesk::transform::LocalizeStructArrayAssignment>("LocalizeStructArrayAssignment"));
    runs.push_back(Plain<vesk::transform::PromoteInitializersToLet>("PromoteInitializersToLet"));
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

/// The internal errors that the interface transforms report by design on valid programs: a
/// module that already uses push constants, and an arrayLength argument of another form than
/// &buffer or &buffer.member.
bool IsExpectedInternalError(const std::string& message) {
    return message ==
               "ClampFragDepth doesn't know how to handle module that already use push constants" ||
           message ==
               "expected form of arrayLength argument to be &array_var or "
               "&struct_var.array_member";
}

/// The internal-error reporter of the target: aborts on every internal error except the two that
/// the interface transforms make by design, which RunInterface() accepts.
void AbortOnUnexpectedIce(const vesk::diag::List& diagnostics) {
    if (diagnostics.Count() > 0 &&
        IsExpectedInternalError(diagnostics[diagnostics.Count() - 1].message)) {
        return;
    }
    std::fprintf(stderr, "internal compiler error:\n%s\n",
                 vesk::diag::Formatter().FormatToString(diagnostics).c_str());
    std::abort();
}

/// Runs `transform` with `inputs` on `program` and checks the result.
void RunInterface(const char* name,
                  const vesk::transform::Transform& transform,
                  const DataMap& inputs,
                  const std::string& input,
                  const vesk::Program& program) {
    DataMap outputs;
    std::optional<vesk::Program> result = transform.Apply(&program, inputs, outputs);
    if (!result) {
        return;
    }
    for (const vesk::diag::Diagnostic& d : result->Diagnostics()) {
        if (d.severity == vesk::diag::Severity::kInternalCompilerError &&
            IsExpectedInternalError(d.message)) {
            return;
        }
    }
    Check(name, input, *result);
}

/// The resource variables of a program, and the first group that none of them uses.
struct Resources {
    std::vector<const vesk::sem::GlobalVariable*> globals;
    uint32_t free_group = 0;
};

/// @returns the resources of `program`
Resources FindResources(const vesk::Program& program) {
    Resources resources;
    for (const vesk::ast::Variable* var : program.AST().GlobalVariables()) {
        auto* global = program.Sem().Get(var)->As<vesk::sem::GlobalVariable>();
        if (global != nullptr && global->BindingPoint().has_value()) {
            resources.globals.push_back(global);
            resources.free_group =
                std::max(resources.free_group, global->BindingPoint()->group + 1);
        }
    }
    return resources;
}

/// @returns free binding points for every external texture of `resources`, in a free group
vesk::writer::ExternalTextureOptions::BindingsMap ExternalTextureBindings(
    const Resources& resources) {
    using vesk::BindingPoint;
    vesk::writer::ExternalTextureOptions::BindingsMap bindings;
    for (auto* global : resources.globals) {
        if (global->Type()->UnwrapRef()->Is<vesk::type::ExternalTexture>()) {
            const uint32_t next = 2 * static_cast<uint32_t>(bindings.size());
            bindings[*global->BindingPoint()] = {BindingPoint{resources.free_group, next},
                                                 BindingPoint{resources.free_group, next + 1}};
        }
    }
    return bindings;
}

/// The writers do not substitute overrides: their chains refuse a program that sizes an array by
/// an override with this resolver error, and the writers report it as their failure.
bool IsOverrideSizedArrayRefusal(const vesk::diag::Diagnostic& d) {
    return vesk::diag::IsError(d.severity) &&
           d.message.rfind(
               "array size is an override-expression, when expected a "
               "constant-expression.",
               0) == 0;
}

/// Checks the result of a writer's chain, as RunInterface() checks an interface transform's.
void CheckChain(const char* name, const std::string& input, const vesk::Program& result) {
    for (const vesk::diag::Diagnostic& d : result.Diagnostics()) {
        if (d.severity == vesk::diag::Severity::kInternalCompilerError &&
            IsExpectedInternalError(d.message)) {
            return;
        }
        if (IsOverrideSizedArrayRefusal(d)) {
            return;
        }
    }
    Check(name, input, result);
}

/// Sends `program` through the SPIR-V and HLSL writers' own chains, with default writer options
/// but for the binding points of external textures, which the writers need.
void RunWriterChains(const std::string& input,
                     const vesk::Program& program,
                     const Resources& resources) {
    vesk::writer::spirv::Options spirv_options;
    spirv_options.external_texture_options.bindings_map = ExternalTextureBindings(resources);
    const vesk::Program spirv = vesk::writer::spirv::Sanitize(&program, spirv_options);
    CheckChain("SPIR-V writer chain", input, spirv);
    vesk::writer::hlsl::Options hlsl_options;
    hlsl_options.external_texture_options.bindings_map = ExternalTextureBindings(resources);
    const vesk::writer::hlsl::SanitizedResult hlsl =
        vesk::writer::hlsl::Sanitize(&program, hlsl_options);
    CheckChain("HLSL writer chain", input, hlsl.program);
}

/// Sends `program` through the entry-point and shader-interface transforms, each configured
/// from the program's own resource bindings. `program` has no declaration named like a builtin;
/// `uniformity_off` is `program` with the uniformity analysis disabled, the form the writer chains
/// give to every interface transform but ClampFragDepth.
void RunInterfaceTransforms(const std::string& input,
                            const vesk::Program& program,
                            const vesk::Program& uniformity_off) {
    using vesk::BindingPoint;
    namespace transform = vesk::transform;

    const Resources found = FindResources(uniformity_off);
    const std::vector<const vesk::sem::GlobalVariable*>& resources = found.globals;
    const uint32_t free_group = found.free_group;

    for (auto style : {transform::CanonicalizeEntryPointIO::ShaderStyle::kStructs,
                       transform::CanonicalizeEntryPointIO::ShaderStyle::kGlobals}) {
        DataMap inputs;
        inputs.Add<transform::CanonicalizeEntryPointIO::Config>(style);
        RunInterface("CanonicalizeEntryPointIO", transform::CanonicalizeEntryPointIO(), inputs,
                     input, uniformity_off);
    }
    RunInterface("AddBlockAttribute", transform::AddBlockAttribute(), DataMap{}, input,
                 uniformity_off);
    RunInterface("AddEmptyEntryPoint", transform::AddEmptyEntryPoint(), DataMap{}, input,
                 uniformity_off);
    // The SPIR-V chain runs ClampFragDepth before it disables the analysis.
    RunInterface("ClampFragDepth", transform::ClampFragDepth(), DataMap{}, input, program);

    {
        // Every binding b moves to b + 16 in its group.
        transform::BindingRemapper::BindingPoints moved;
        // Every resource moves to binding 0 of its group, keeping its access, with collisions
        // allowed: shared binding points are marked, and storage buffers are rebuilt.
        transform::BindingRemapper::BindingPoints shared;
        transform::BindingRemapper::AccessControls same_access;
        for (auto* global : resources) {
            const BindingPoint bp = *global->BindingPoint();
            moved[bp] = BindingPoint{bp.group, bp.binding + 16};
            shared[bp] = BindingPoint{bp.group, 0};
            if (global->AddressSpace() == vesk::builtin::AddressSpace::kStorage) {
                same_access[bp] = global->Access();
            }
        }
        // An override applies to every variable of its binding point: leave out the points that
        // variables outside the storage address space share (in other entry points).
        for (auto* global : resources) {
            if (global->AddressSpace() != vesk::builtin::AddressSpace::kStorage) {
                same_access.erase(*global->BindingPoint());
            }
        }
        DataMap inputs;
        inputs.Add<transform::BindingRemapper::Remappings>(
            moved, transform::BindingRemapper::AccessControls{}, false);
        RunInterface("BindingRemapper", transform::BindingRemapper(), inputs, input,
                     uniformity_off);
        DataMap collide;
        collide.Add<transform::BindingRemapper::Remappings>(shared, same_access, true);
        RunInterface("BindingRemapper (collisions)", transform::BindingRemapper(), collide, input,
                     uniformity_off);
    }

    {
        // A size index for every storage buffer; the sizes at a free group.
        transform::ArrayLengthFromUniform::Config cfg{BindingPoint{free_group, 0}};
        for (auto* global : resources) {
            if (global->AddressSpace() == vesk::builtin::AddressSpace::kStorage) {
                cfg.size_index_by_binding.emplace(
                    *global->BindingPoint(),
                    static_cast<uint32_t>(cfg.size_index_by_binding.size()));
            }
        }
        DataMap inputs;
        inputs.Add<transform::ArrayLengthFromUniform::Config>(cfg);
        RunInterface("ArrayLengthFromUniform", transform::ArrayLengthFromUniform(), inputs, input,
                     uniformity_off);
    }

    {
        const auto bindings = ExternalTextureBindings(found);
        DataMap inputs;
        inputs.Add<transform::MultiplanarExternalTexture::NewBindingPoints>(bindings);
        RunInterface("MultiplanarExternalTexture", transform::MultiplanarExternalTexture(), inputs,
                     input, uniformity_off);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::SetIceReporter(AbortOnUnexpectedIce);
    const std::string input(reinterpret_cast<const char*>(data), size);
    vesk::Source::File file("fuzz.wgsl", input);
    vesk::Program program = vesk::reader::wgsl::Parse(&file);
    if (!program.IsValid()) {
        return 0;
    }
    // The program as the writer chains give it to their transforms: without declarations named
    // like builtins, with the analysis disabled (the same program where nothing is renamed, or
    // the analysis already disabled).
    std::optional<vesk::Program> renamed;
    {
        DataMap outputs;
        renamed = vesk::transform::UnshadowBuiltins().Apply(&program, DataMap{}, outputs);
        if (renamed) {
            Check("UnshadowBuiltins", input, *renamed);
            if (!renamed->IsValid()) {
                return 0;  // only a depth limit, which Check() accepts
            }
        }
    }
    const vesk::Program& unshadowed = renamed ? *renamed : program;
    std::optional<vesk::Program> disabled;
    {
        DataMap outputs;
        disabled =
            vesk::transform::DisableUniformityAnalysis().Apply(&unshadowed, DataMap{}, outputs);
        if (disabled) {
            Check("DisableUniformityAnalysis", input, *disabled);
            if (!disabled->IsValid()) {
                return 0;  // only a depth limit, which Check() accepts
            }
        }
    }
    const vesk::Program& uniformity_off = disabled ? *disabled : unshadowed;

    static const std::vector<Run> runs = MakeRuns();
    for (const Run& run : runs) {
        DataMap outputs;
        std::optional<vesk::Program> result =
            run.transform->Apply(&uniformity_off, run.inputs, outputs);
        if (result) {
            Check(run.name, input, *result);
        }
    }
    RunWriterChains(input, program, FindResources(program));
    RunInterfaceTransforms(input, unshadowed, uniformity_off);
    return 0;
}
