// Copyright 2026 The vesk Authors

#include "vesk/writer/hlsl/sanitize.h"

#include <utility>

#include "vesk/transform/add_empty_entry_point.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/binding_remapper.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/localize_struct_array_assignment.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/num_workgroups_from_uniform.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_continue_in_switch.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/truncate_interstage_variables.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/zero_init_workgroup_memory.h"
#include "vesk/writer/hlsl/generator.h"

namespace vesk::writer::hlsl {

SanitizedResult Sanitize(const Program* program, const Options& options) {
    transform::Manager manager;
    transform::DataMap data;

    // First, so that every builtin name written by a later transform means the builtin.
    manager.Add<transform::UnshadowBuiltins>();
    manager.Add<transform::DisableUniformityAnalysis>();
    manager.Add<transform::ExpandCompoundAssignment>();
    manager.Add<transform::Unshadow>();
    manager.Add<transform::SimplifyPointers>();
    manager.Add<transform::LocalizeStructArrayAssignment>();
    manager.Add<transform::PromoteSideEffectsToDecl>();
    if (!options.disable_robustness) {
        manager.Add<transform::Robustness>();
    }
    manager.Add<transform::MultiplanarExternalTexture>();
    manager.Add<transform::BindingRemapper>();
    manager.Add<transform::BuiltinPolyfill>();
    manager.Add<transform::DirectVariableAccess>();
    if (!options.disable_workgroup_init) {
        manager.Add<transform::ZeroInitWorkgroupMemory>();
    }
    manager.Add<transform::CanonicalizeEntryPointIO>();
    if (options.truncate_interstage_variables) {
        manager.Add<transform::TruncateInterstageVariables>();
    }
    manager.Add<transform::NumWorkgroupsFromUniform>();
    manager.Add<transform::VectorizeScalarMatrixInitializers>();
    manager.Add<transform::SimplifyPointers>();
    manager.Add<transform::RemovePhonies>();
    manager.Add<transform::DemoteToHelper>();
    manager.Add<transform::ArrayLengthFromUniform>();
    manager.Add<transform::DecomposeMemoryAccess>();
    manager.Add<transform::CalculateArrayLength>();
    manager.Add<transform::PromoteInitializersToLet>();
    manager.Add<transform::RemoveContinueInSwitch>();
    manager.Add<transform::AddEmptyEntryPoint>();

    data.Add<transform::MultiplanarExternalTexture::NewBindingPoints>(
        options.external_texture_options.bindings_map);
    data.Add<transform::BindingRemapper::Remappings>(
        options.binding_remapper_options.binding_points,
        options.binding_remapper_options.access_modes,
        options.binding_remapper_options.allow_collisions);

    transform::BuiltinPolyfill::Builtins polyfills;
    polyfills.acosh = transform::BuiltinPolyfill::Level::kFull;
    polyfills.asinh = true;
    polyfills.atanh = transform::BuiltinPolyfill::Level::kFull;
    polyfills.bgra8unorm = false;
    polyfills.shift_amount_modulo = true;
    polyfills.integer_clamp = true;
    polyfills.count_leading_zeros = true;
    polyfills.count_trailing_zeros = true;
    polyfills.float_to_int = true;
    polyfills.extract_bits = transform::BuiltinPolyfill::Level::kFull;
    polyfills.first_leading_bit = true;
    polyfills.first_trailing_bit = true;
    polyfills.insert_bits = transform::BuiltinPolyfill::Level::kFull;
    polyfills.integer_div_mod = true;
    polyfills.float_mod = true;
    polyfills.reflect_vec2_f32 = options.polyfill_reflect_vec2_f32;
    polyfills.saturate = false;
    polyfills.integer_sign = false;
    polyfills.texture_sample_base_clamp_to_edge = true;
    polyfills.quantize_vector_to_f16 = false;
    polyfills.workgroup_uniform_load = true;
    data.Add<transform::BuiltinPolyfill::Config>(polyfills);

    if (options.truncate_interstage_variables) {
        transform::TruncateInterstageVariables::Config config;
        config.consumed_locations = options.interstage_locations;
        data.Add<transform::TruncateInterstageVariables::Config>(config);
    }

    transform::ArrayLengthFromUniform::Config array_length(
        options.array_length_from_uniform.sizes_buffer_binding);
    for (auto& [binding, index] : options.array_length_from_uniform.size_index_by_binding) {
        array_length.size_index_by_binding.emplace(binding, index);
    }
    data.Add<transform::ArrayLengthFromUniform::Config>(array_length);

    data.Add<transform::CanonicalizeEntryPointIO::Config>(
        transform::CanonicalizeEntryPointIO::ShaderStyle::kStructs, 0xFFFFFFFFu, false);
    data.Add<transform::NumWorkgroupsFromUniform::Config>(options.root_constant_binding_point);

    transform::Output output = manager.Run(program, data);

    SanitizedResult result;
    result.program = std::move(output.program);
    if (auto* used = output.data.Get<transform::ArrayLengthFromUniform::Result>()) {
        result.used_array_length_from_uniform_indices = used->indices_in_use;
    }
    return result;
}

}  // namespace vesk::writer::hlsl
