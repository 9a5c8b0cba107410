/*
 * Puts an enable directive for the uniformity extension at the head of a copy of the program, or
 * gives nothing when the module already has it. LeadingEnableOnly() decides this from the
 * extensions of the semantic module, and Apply() asks it before building any output.
 */
#include "vesk/transform/disable_uniformity_analysis.h"

#include <utility>

#include "vesk/builtin/extension.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/module.h"

VESK_INSTANTIATE_TYPEINFO(vesk::transform::DisableUniformityAnalysis);

namespace vesk::transform {

DisableUniformityAnalysis::DisableUniformityAnalysis() = default;

DisableUniformityAnalysis::~DisableUniformityAnalysis() = default;

std::optional<builtin::Extension> DisableUniformityAnalysis::LeadingEnableOnly(
    const Program* src) const {
    const sem::Module* module = src->Sem().Module();
    // A null module counts as one without the extension, so the directive is then added.
    if (module != nullptr &&
        module->Extensions().Contains(builtin::Extension::kQuorvaneDisableUniformityAnalysis)) {
        return std::nullopt;
    }
    return builtin::Extension::kQuorvaneDisableUniformityAnalysis;
}

std::optional<Program> DisableUniformityAnalysis::Apply(const Program* src,
                                                        const DataMap& inputs,
                                                        DataMap&) const {
    // Running the transform on its own output stops here, so the directive is not added twice.
    if (!LeadingEnableOnly(src)) {
        return std::nullopt;
    }
    ProgramBuilder b;
    CloneContext ctx{&b, src, true};
    // Added before the clone, so the directive stays ahead of every cloned declaration.
    b.Enable(builtin::Extension::kQuorvaneDisableUniformityAnalysis);
    ctx.Clone();
    return Transform::ResolveOutput(std::move(b), inputs);
}

}  // namespace vesk::transform
