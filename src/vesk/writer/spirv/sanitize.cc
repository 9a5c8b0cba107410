// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/sanitize.h"

#include <utility>

#include "vesk/transform/add_block_attribute.h"
#include "vesk/transform/add_empty_entry_point.h"
#include "vesk/transform/binding_remapper.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/clamp_frag_depth.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/merge_return.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/preserve_padding.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/remove_unreachable_statements.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/std140.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/vectorize_matrix_conversions.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/transform/zero_init_workgroup_memory.h"

namespace vesk::writer::spirv {

transform::DataMap SanitizerInputs(const Options& options) {
    transform::DataMap data;
    data.Add<transform::BindingRemapper::Remappings>(
        options.binding_remapper_options.binding_points,
        options.binding_remapper_options.access_modes,
        options.binding_remapper_options.allow_collisions);
    data.Add<transform::MultiplanarExternalTexture::NewBindingPoints>(
        options.external_texture_options.bindings_map);

    transform::BuiltinPolyfill::Builtins polyfills;
    polyfills.acosh = transform::BuiltinPolyfill::Level::kRangeCheck;
    polyfills.asinh = false;
    polyfills.atanh = transform::BuiltinPolyfill::Level::kRangeCheck;
    polyfills.bgra8unorm = true;
    polyfills.shift_amount_modulo = true;
    polyfills.integer_clamp = true;
    polyfills.count_leading_zeros = true;
    polyfills.count_trailing_zeros = true;
    polyfills.float_to_int = true;
    polyfills.extract_bits = transform::BuiltinPolyfill::Level::kClampArguments;
    polyfills.first_leading_bit = true;
    polyfills.first_trailing_bit = true;
    polyfills.insert_bits = transform::BuiltinPolyfill::Level::kClampArguments;
    polyfills.integer_div_mod = true;
    polyfills.float_mod = false;
    polyfills.reflect_vec2_f32 = false;
    polyfills.saturate = true;
    polyfills.integer_sign = false;
    polyfills.texture_sample_base_clamp_to_edge = true;
    polyfills.quantize_vector_to_f16 = true;
    polyfills.workgroup_uniform_load = true;
    data.Add<transform::BuiltinPolyfill::Config>(polyfills);

    transform::DirectVariableAccess::Options dva;
    dva.rewrite_private_pointers = true;
    dva.rewrite_function_pointers = true;
    data.Add<transform::DirectVariableAccess::Config>(dva);

    data.Add<transform::CanonicalizeEntryPointIO::Config>(
        transform::CanonicalizeEntryPointIO::ShaderStyle::kGlobals, 0xFFFFFFFFu,
        options.emit_vertex_point_size);
    return data;
}

Program Sanitize(const Program* program, const Options& options) {
    transform::Manager manager;
    transform::DataMap data = SanitizerInputs(options);

    // First, so that every builtin name written by a later transform means the builtin.
    manager.Add<transform::UnshadowBuiltins>();
    if (options.clamp_frag_depth) {
        manager.Add<transform::ClampFragDepth>();
    }
    manager.Add<transform::DisableUniformityAnalysis>();
    manager.Add<transform::ExpandCompoundAssignment>();
    manager.Add<transform::PreservePadding>();
    manager.Add<transform::Unshadow>();
    manager.Add<transform::RemoveUnreachableStatements>();
    manager.Add<transform::PromoteSideEffectsToDecl>();
    manager.Add<transform::SimplifyPointers>();
    manager.Add<transform::RemovePhonies>();
    manager.Add<transform::VectorizeScalarMatrixInitializers>();
    manager.Add<transform::VectorizeMatrixConversions>();
    manager.Add<transform::WhileToLoop>();
    manager.Add<transform::MergeReturn>();
    if (!options.disable_robustness) {
        manager.Add<transform::Robustness>();
    }
    manager.Add<transform::BindingRemapper>();
    manager.Add<transform::MultiplanarExternalTexture>();
    manager.Add<transform::BuiltinPolyfill>();
    if (!options.disable_workgroup_init && !options.use_zero_init_extension) {
        manager.Add<transform::ZeroInitWorkgroupMemory>();
    }
    manager.Add<transform::DirectVariableAccess>();
    manager.Add<transform::CanonicalizeEntryPointIO>();
    manager.Add<transform::AddEmptyEntryPoint>();
    manager.Add<transform::AddBlockAttribute>();
    manager.Add<transform::DemoteToHelper>();
    manager.Add<transform::Std140>();
    manager.Add<transform::VarForDynamicIndex>();
    manager.Add<transform::ForLoopToLoop>();

    transform::Output output = manager.Run(program, data);
    return std::move(output.program);
}

}  // namespace vesk::writer::spirv
