// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/sanitize.h"

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vesk/ast/while_statement.h"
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
#include "vesk/transform/fused.h"
#include "vesk/transform/guarded_span.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/merge_return.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/node_walk.h"
#include "vesk/transform/preserve_padding.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/remove_unreachable_statements.h"
#include "vesk/transform/robust_span.h"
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
#include "vesk/writer/sanitizer_cache.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer::spirv {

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

namespace {

/// @returns true when the chain zero-initializes workgroup memory itself
bool AddsZeroInit(const Options& options) {
    return !options.disable_workgroup_init && !options.use_zero_init_extension;
}

void AddSpan(transform::Manager& chain, const Options& options);

/// @returns true when the steps that AddFront() appends may fuse on `src`: it has compound
/// assignments that expand plainly, and side effects whose declarations share their clone or
/// `while` loops; or two of the phonies, the matrix initializers given scalars, which share their
/// clone, and `while` loops
bool FrontMayFuse(const Program* src) {
    const bool loops = transform::HasAnyExactly<ast::WhileStatement>(*src);
    if (transform::ExpandCompoundAssignment::ExpandsPlainly(src) &&
        (transform::PromoteSideEffectsToDecl::FitsAsCloned(src) || loops)) {
        return true;
    }
    const int last_steps =
        static_cast<int>(transform::RemovePhonies::FitsAsCloned(src)) +
        static_cast<int>(transform::VectorizeScalarMatrixInitializers::FitsAsCloned(src)) +
        static_cast<int>(loops);
    return last_steps >= 2;
}

/// Appends the steps of the sanitizer's chain from ExpandCompoundAssignment through WhileToLoop
/// to `chain`.
void AddFront(transform::Manager& chain) {
    // Hoists the left-hand side into pointer `let`s for SimplifyPointers to fold, and leaves
    // plain binary operators, which BuiltinPolyfill rewrites (it skips compound assignments).
    chain.Add<transform::ExpandCompoundAssignment>();
    // Its helpers take storage pointer parameters (for DirectVariableAccess to remove) and loop
    // with `for` (for ForLoopToLoop to lower).
    chain.Add<transform::PreservePadding>();
    // Before SimplifyPointers, which copies a pointer's initializer to every use, where a
    // shadowing declaration would otherwise capture its names.
    chain.Add<transform::Unshadow>();
    chain.Add<transform::RemoveUnreachableStatements>();
    // Before VarForDynamicIndex, whose copies declared ahead of a statement must not be
    // evaluated before the statement's side effects.
    chain.Add<transform::PromoteSideEffectsToDecl>(
        transform::PromoteSideEffectsToDecl::Fusing::kAsCloned);
    chain.Add<transform::SimplifyPointers>();
    chain.Add<transform::RemovePhonies>();
    chain.Add<transform::VectorizeScalarMatrixInitializers>();
    chain.Add<transform::VectorizeMatrixConversions>();
    chain.Add<transform::WhileToLoop>();
}

/// Appends the sanitizer's transforms to `chain`, in the order they run. The order matters where
/// a line says why.
void AddTransforms(transform::Manager& chain, const Options& options) {
    // First, so that every builtin name written by a later transform means the builtin.
    chain.Add<transform::UnshadowBuiltins>();
    if (options.clamp_frag_depth) {
        // Finds depth outputs by their frag_depth attributes, which CanonicalizeEntryPointIO
        // strips; its push-constant block gets its Block attribute from AddBlockAttribute.
        chain.Add<transform::ClampFragDepth>();
    }
    // Before BuiltinPolyfill: its workgroupUniformLoad() helper is a plain load between barriers,
    // so a branch on the loaded value would no longer pass the uniformity analysis.
    chain.Add<transform::DisableUniformityAnalysis>();
    // From ExpandCompoundAssignment through WhileToLoop: the plain expansions of compound
    // assignments share one clone and one resolve with the declarations of the side effects or
    // with the loops made of `while` statements, where the steps between them decline (see
    // FusedSpan), as do the removal of phonies, the vectorized matrix initializers and those
    // loops. Only programs that may fuse are walked (see FrontMayFuse()).
    auto front = std::make_unique<transform::Manager>();
    AddFront(*front);
    chain.Add<transform::GuardedSpan>(std::move(front), &FrontMayFuse);
    chain.Add<transform::MergeReturn>();
    // Robustness and the rest of the chain: one fused step where the steps allow (see
    // AddRobustSpan()).
    transform::AddRobustSpan(chain, !options.disable_robustness,
                             [&options](transform::Manager& span) { AddSpan(span, options); });
}

/// Appends the sanitizer's transforms from BindingRemapper on to `chain`.
void AddSpan(transform::Manager& chain, const Options& options) {
    // Before MultiplanarExternalTexture, so that its NewBindingPoints are looked up by the
    // remapped binding points.
    chain.Add<transform::BindingRemapper>();
    chain.Add<transform::MultiplanarExternalTexture>();
    // Before DirectVariableAccess, which removes the pointer parameters of the helpers this
    // writes (workgroupUniformLoad()). It shares the span's clone where its helpers' order and
    // names are known before the clone (see BuiltinPolyfill::AsCloned).
    chain.Add<transform::BuiltinPolyfill>(transform::BuiltinPolyfill::Fusing::kAsCloned);
    if (AddsZeroInit(options)) {
        // Adds a local_invocation_index parameter for CanonicalizeEntryPointIO to lower, and a
        // `for` loop for ForLoopToLoop.
        chain.Add<transform::ZeroInitWorkgroupMemory>();
    }
    // After every transform that writes pointer parameters.
    chain.Add<transform::DirectVariableAccess>();
    // Ahead of CanonicalizeEntryPointIO, which leaves the empty compute entry point as it is.
    chain.Add<transform::AddEmptyEntryPoint>();
    // The entry-point and buffer steps and the rest of the chain: one clone and one resolve
    // where their declarations allow (see FusedSpan).
    auto steps = std::make_unique<transform::Manager>();
    steps->Add<transform::CanonicalizeEntryPointIO>();
    steps->Add<transform::AddBlockAttribute>();
    steps->Add<transform::DemoteToHelper>();
    steps->Add<transform::Std140>();
    steps->Add<transform::VarForDynamicIndex>();
    // Last: the Builder takes no `for` loops, and the transforms above write some.
    steps->Add<transform::ForLoopToLoop>();
    chain.Add<transform::FusedSpan>(std::move(steps));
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

/// @returns true when `a` and `b` are equal in every field. It binds every field, so a field
/// added to Options fails to compile here until it is compared.
bool SameOptions(const Options& a, const Options& b) {
    const auto& [a_robustness, a_point_size, a_workgroup_init, a_frag_depth, a_external_textures,
                 a_remapper, a_zero_init_extension, a_through_ir] = a;
    const auto& [b_robustness, b_point_size, b_workgroup_init, b_frag_depth, b_external_textures,
                 b_remapper, b_zero_init_extension, b_through_ir] = b;
    return std::tie(a_robustness, a_point_size, a_workgroup_init, a_frag_depth,
                    a_zero_init_extension,
                    a_through_ir) == std::tie(b_robustness, b_point_size, b_workgroup_init,
                                              b_frag_depth, b_zero_init_extension, b_through_ir) &&
           writer::SameOptions(a_external_textures, b_external_textures) &&
           writer::SameOptions(a_remapper, b_remapper);
}

}  // namespace

namespace {

/// @returns the chain and configuration records for `options`, made once per thread for each
/// options record met (see SanitizerCache)
const SanitizerCache<Options>::Entry& CachedFor(const Options& options) {
    thread_local SanitizerCache<Options> cache;
    return cache.For(options, &SameOptions, &SanitizerChain, &SanitizerInputs);
}

}  // namespace

Program Sanitize(const Program* program, const Options& options) {
    const auto& cached = CachedFor(options);
    transform::Output output = cached.chain->Run(program, cached.inputs);
    return std::move(output.program);
}

Program Sanitize(Program&& program, const Options& options) {
    const auto& cached = CachedFor(options);
    transform::Output output = cached.chain->Run(std::move(program), cached.inputs);
    return std::move(output.program);
}

}  // namespace vesk::writer::spirv
