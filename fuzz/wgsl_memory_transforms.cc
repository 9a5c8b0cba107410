// libFuzzer target: the robustness, workgroup-zeroing, padding and memory-layout transforms, and
// the float-modulo and bgra8unorm polyfills. WGSL text is read into a
// program; when it is valid, each transform runs alone on it (some in several configurations)
// and must give a valid program, or decline. The one error a transform may report is the one
// about an override-sized array that Robustness cannot bound. Internal errors abort.
//
// Std140 is not run on programs that enable quorvane_experimental_full_ptr_parameters: a
// pointer to a retyped uniform variable passed to a function (`g(&u)` with
// `p : ptr<uniform, S>`) is rebuilt as a loaded value, so the call no longer matches. The
// writers run DirectVariableAccess earlier in their chains, which removes such parameters.
//
// As in the writer chains, which start with UnshadowBuiltins and DisableUniformityAnalysis, every
// transform runs on the program with no declaration named like a builtin (the transforms write
// calls of min(), max(), arrayLength() and the like, which such a declaration would capture) and
// with the uniformity analysis disabled: the chains' output is not analysed. The buffer-access
// transforms run, as in the HLSL writer's chain, after DirectVariableAccess has removed the
// pointer parameters of the buffer address spaces, and after the clean-up that chain does.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "chain_checking.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/module.h"
#include "vesk/builtin/extension.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/diag/formatter.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/data.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/preserve_padding.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/std140.h"
#include "vesk/transform/transform.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/transform/zero_init_workgroup_memory.h"
#include "vesk/utils/ice.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"

namespace {

using vesk::transform::DataMap;
using vesk::transform::Robustness;

constexpr std::string_view kOverrideArrayError =
    "array size is an override-expression, when expected a constant-expression.\n"
    "Was the SubstituteOverride transform run?";

[[noreturn]] void AbortOnIce(const vesk::diag::List& diagnostics) {
    fprintf(stderr, "internal compiler error:\n%s\n",
            vesk::diag::Formatter().FormatToString(diagnostics).c_str());
    abort();
}

/// @returns true when every error of `program` is the override-sized-array error
bool OnlyOverrideArrayErrors(const vesk::Program& program) {
    for (const vesk::diag::Diagnostic& d : program.Diagnostics()) {
        if (vesk::diag::IsError(d.severity) && d.message != kOverrideArrayError) {
            return false;
        }
    }
    return true;
}

/// @returns true when `program` enables pointer parameters of every address space
bool HasFullPointerParameters(const vesk::Program& program) {
    for (const vesk::ast::Enable* enable : program.AST().Enables()) {
        if (enable->HasExtension(
                vesk::builtin::Extension::kQuorvaneExperimentalFullPtrParameters)) {
            return true;
        }
    }
    return false;
}

/// Runs `transform` on `program` with `inputs` and checks the result.
void Check(const char* name,
           const vesk::transform::Transform& transform,
           const vesk::Program& program,
           const DataMap& inputs,
           bool override_error_allowed) {
    DataMap outputs;
    std::optional<vesk::Program> result = transform.Apply(&program, inputs, outputs);
    if (!result || result->IsValid()) {
        return;
    }
    if (override_error_allowed && OnlyOverrideArrayErrors(*result)) {
        return;
    }
    fprintf(stderr, "%s gave an invalid program:\n%s\n", name,
            vesk::diag::Formatter().FormatToString(result->Diagnostics()).c_str());
    abort();
}

/// @returns a Robustness configuration with every action `action`
Robustness::Config AllActions(Robustness::Action action) {
    Robustness::Config config;
    config.value_action = config.texture_action = config.function_action = action;
    config.private_action = config.push_constant_action = config.storage_action = action;
    config.uniform_action = config.workgroup_action = action;
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vesk::SetIceReporter(AbortOnIce);
    vesk::Source::File file("fuzz.wgsl",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    vesk::Program parsed = vesk::reader::wgsl::Parse(&file);
    if (!parsed.IsValid()) {
        return 0;
    }
    vesk::transform::Manager start;
    start.Add<vesk::transform::UnshadowBuiltins>();
    start.Add<vesk::transform::DisableUniformityAnalysis>();
    const vesk::transform::Output started = start.Run(&parsed);
    if (!started.program.IsValid()) {
        fprintf(stderr,
                "UnshadowBuiltins + DisableUniformityAnalysis gave an invalid program:\n%s\n",
                vesk::diag::Formatter().FormatToString(started.program.Diagnostics()).c_str());
        abort();
    }
    const vesk::Program& program = started.program;

    {
        DataMap defaults;
        Check("Robustness (default configuration)", Robustness(), program, defaults, true);
        DataMap predicate;
        predicate.Add<Robustness::Config>(AllActions(Robustness::Action::kPredicate));
        Check("Robustness (every action kPredicate)", Robustness(), program, predicate, true);
    }
    if (!HasFullPointerParameters(program)) {
        DataMap none;
        Check("Std140", vesk::transform::Std140(), program, none, false);
    }
    {
        namespace t = vesk::transform;
        DataMap none;
        Check("ZeroInitWorkgroupMemory", t::ZeroInitWorkgroupMemory(), program, none, true);
        Check("PreservePadding", t::PreservePadding(), program, none, false);
        t::BuiltinPolyfill::Builtins builtins;
        builtins.float_mod = true;
        builtins.bgra8unorm = true;
        DataMap polyfill;
        polyfill.Add<t::BuiltinPolyfill::Config>(builtins);
        Check("BuiltinPolyfill (float_mod, bgra8unorm)", t::BuiltinPolyfill(), program, polyfill,
              false);
        // The buffer-access transforms run after the steps of the HLSL writer's chain that
        // their input needs: the clean-up, and DirectVariableAccess, configured as that chain
        // configures it.
        t::Manager prefix;
        prefix.Add<t::ExpandCompoundAssignment>();
        prefix.Add<t::Unshadow>();
        prefix.Add<t::SimplifyPointers>();
        prefix.Add<t::DirectVariableAccess>();
        prefix.Add<t::SimplifyPointers>();
        prefix.Add<t::RemovePhonies>();
        t::Output cleaned = prefix.Run(
            &program, vesk::writer::hlsl::SanitizerInputs(vesk::writer::hlsl::Options{}));
        if (cleaned.program.IsValid()) {
            Check("DecomposeMemoryAccess", t::DecomposeMemoryAccess(), cleaned.program, none,
                  false);
            t::Manager layout;
            layout.Add<t::DecomposeMemoryAccess>();
            layout.Add<t::CalculateArrayLength>();
            Check("DecomposeMemoryAccess + CalculateArrayLength", layout, cleaned.program, none,
                  false);
        }
    }
    return 0;
}
