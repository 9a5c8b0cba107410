// Copyright 2026 The vesk Authors

#include "vesk/writer/hlsl/sanitize.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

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
#include "vesk/transform/fused.h"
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
#include "vesk/writer/sanitizer_cache.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer::hlsl {

namespace {

void AddSpan(transform::Manager& chain, const Options& options);

/// Appends the sanitizer's transforms to `chain`, in the order they run. The order matters where
/// a line says why.
void AddTransforms(transform::Manager& chain, const Options& options) {
    // First, so that every builtin name written by a later transform means the builtin.
    chain.Add<transform::UnshadowBuiltins>();
    // Before BuiltinPolyfill: its workgroupUniformLoad() helper is a plain load between barriers,
    // so a branch on the loaded value would no longer pass the uniformity analysis.
    chain.Add<transform::DisableUniformityAnalysis>();
    // From ExpandCompoundAssignment through PromoteInitializersToLet: the steps that declare
    // their edits fuse on one clone and one resolve where the steps between them decline (see
    // FusedSpan).
    auto span = std::make_unique<transform::Manager>();
    AddSpan(*span, options);
    chain.Add<transform::FusedSpan>(std::move(span));
    chain.Add<transform::RemoveContinueInSwitch>();
    chain.Add<transform::AddEmptyEntryPoint>();
}

/// Appends the span of the sanitizer's chain from ExpandCompoundAssignment through
/// PromoteInitializersToLet to `chain`.
void AddSpan(transform::Manager& chain, const Options& options) {
    // Hoists the left-hand side into pointer `let`s for SimplifyPointers to fold, and leaves
    // plain binary operators, which BuiltinPolyfill rewrites (it skips compound assignments).
    chain.Add<transform::ExpandCompoundAssignment>();
    // Before SimplifyPointers, which copies a pointer's initializer to every use, where a
    // shadowing declaration would otherwise capture its names.
    chain.Add<transform::Unshadow>();
    chain.Add<transform::SimplifyPointers>();
    // Copies through pointer `let`s, which the second SimplifyPointers below folds.
    chain.Add<transform::LocalizeStructArrayAssignment>();
    // Before PromoteInitializersToLet, whose `let`s declared ahead of a statement must not be
    // evaluated before the statement's side effects.
    // Shares the clone of the plain expansions of compound assignments where it fits.
    chain.Add<transform::PromoteSideEffectsToDecl>(
        transform::PromoteSideEffectsToDecl::Fusing::kAsCloned);
    if (!options.disable_robustness) {
        // Before BuiltinPolyfill, which rewrites the integer clamp() this writes for texture
        // coordinates. Coordinates computed from plain values are clamped on the span's clone
        // too.
        chain.Add<transform::Robustness>(transform::Robustness::TextureArguments::kComputed);
    }
    // Before BindingRemapper, so that its NewBindingPoints are looked up by the binding points
    // the program was written with.
    chain.Add<transform::MultiplanarExternalTexture>();
    chain.Add<transform::BindingRemapper>();
    // Before DirectVariableAccess, which removes the pointer parameters of the helpers this
    // writes (workgroupUniformLoad()).
    // Shares a clone with the steps after it where its helpers all go in front of the module.
    chain.Add<transform::BuiltinPolyfill>(transform::BuiltinPolyfill::Fusing::kAsCloned);
    chain.Add<transform::DirectVariableAccess>();
    if (!options.disable_workgroup_init) {
        // Adds a local_invocation_index parameter for CanonicalizeEntryPointIO to lower.
        chain.Add<transform::ZeroInitWorkgroupMemory>();
    }
    // Before TruncateInterstageVariables and NumWorkgroupsFromUniform, which expect entry
    // points in the structure form this gives them.
    chain.Add<transform::CanonicalizeEntryPointIO>();
    if (options.truncate_interstage_variables) {
        chain.Add<transform::TruncateInterstageVariables>();
    }
    chain.Add<transform::NumWorkgroupsFromUniform>();
    chain.Add<transform::VectorizeScalarMatrixInitializers>();
    // Again, for the pointer `let`s of LocalizeStructArrayAssignment.
    chain.Add<transform::SimplifyPointers>();
    chain.Add<transform::RemovePhonies>();
    chain.Add<transform::DemoteToHelper>();
    // Before CalculateArrayLength, which takes the arrayLength() calls this leaves (those whose
    // buffer has no size index).
    chain.Add<transform::ArrayLengthFromUniform>();
    chain.Add<transform::DecomposeMemoryAccess>();
    chain.Add<transform::CalculateArrayLength>();
    // After DecomposeMemoryAccess, whose structure loads make the constructors this moves.
    chain.Add<transform::PromoteInitializersToLet>();
}

}  // namespace

std::unique_ptr<transform::Manager> SanitizerChain(const Options& options) {
    auto chain = std::make_unique<transform::Manager>();
    AddTransforms(*chain, options);
    return chain;
}

std::vector<uint64_t> SanitizerTransformKeys(const Options& options) {
    return SanitizerChain(options)->TransformKeys();
}

namespace {

/// @returns `program` written as WGSL, or a line naming the writer's error: the text the chains'
/// checking mode compares
std::string WgslText(const Program& program) {
    wgsl::Result result = wgsl::Generate(&program, wgsl::Options{});
    return result.success ? result.wgsl : "<writer error> " + result.error + "\n";
}

}  // namespace

transform::DataMap SanitizerInputs(const Options& options) {
    transform::DataMap data;
    // The checking mode of the fused steps compares their programs as WGSL.
    data.Add<transform::CheckingText>(&WgslText);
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
    return data;
}

namespace {

/// @returns true when `a` and `b` are equal in every field. It binds every field, so a field
/// added to Options fails to compile here until it is compared.
bool SameOptions(const Options& a, const Options& b) {
    const auto& [a_robustness, a_root_constant, a_workgroup_init, a_external_textures,
                 a_array_lengths, a_remapper, a_locations, a_truncate, a_reflect] = a;
    const auto& [b_robustness, b_root_constant, b_workgroup_init, b_external_textures,
                 b_array_lengths, b_remapper, b_locations, b_truncate, b_reflect] = b;
    return std::tie(a_robustness, a_root_constant, a_workgroup_init, a_locations, a_truncate,
                    a_reflect) == std::tie(b_robustness, b_root_constant, b_workgroup_init,
                                           b_locations, b_truncate, b_reflect) &&
           writer::SameOptions(a_external_textures, b_external_textures) &&
           writer::SameOptions(a_array_lengths, b_array_lengths) &&
           writer::SameOptions(a_remapper, b_remapper);
}

/// @returns the sanitizer's chain and configuration records for `options`, made once per thread
/// for each options record met (see SanitizerCache)
const SanitizerCache<Options>::Entry& CachedFor(const Options& options) {
    thread_local SanitizerCache<Options> cache;
    return cache.For(options, &SameOptions, &SanitizerChain, &SanitizerInputs);
}

}  // namespace

namespace {

/// @returns the result of Sanitize() from the chain's `output`
SanitizedResult ResultOf(transform::Output&& output) {
    SanitizedResult result;
    result.program = std::move(output.program);
    if (auto* used = output.data.Get<transform::ArrayLengthFromUniform::Result>()) {
        result.used_array_length_from_uniform_indices = used->indices_in_use;
    }
    return result;
}

}  // namespace

SanitizedResult Sanitize(const Program* program, const Options& options) {
    const auto& cached = CachedFor(options);
    return ResultOf(cached.chain->Run(program, cached.inputs));
}

SanitizedResult Sanitize(Program&& program, const Options& options) {
    const auto& cached = CachedFor(options);
    return ResultOf(cached.chain->Run(std::move(program), cached.inputs));
}

}  // namespace vesk::writer::hlsl
