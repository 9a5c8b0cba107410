// Copyright 2026 The vesk Authors

#include "vesk/writer/hlsl/sanitize.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk/ast/call_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/traverse_expressions.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/address_space.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/value_expression.h"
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
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/localize_struct_array_assignment.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/num_workgroups_from_uniform.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_continue_in_switch.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/robust_span.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/truncate_interstage_variables.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/zero_init_workgroup_memory.h"
#include "vesk/type/array.h"
#include "vesk/type/reference.h"
#include "vesk/type/struct.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer::hlsl {

namespace {

/// @returns true when an index into a storage or uniform buffer holds an expression that
/// PromoteInitializersToLet may move: a call or a constant of array or structure type.
/// DecomposeMemoryAccess clones the indices of an offset in an order other than the tree's.
bool CompositeInBufferIndex(const Program* src) {
    const sem::Info& sem = src->Sem();
    auto composite = [&](const ast::Expression* e) {
        const sem::ValueExpression* value = sem.GetVal(e);
        const type::Type* ty = value ? value->Type() : nullptr;
        return ty && (ty->Is<type::Array>() || ty->Is<type::Struct>()) &&
               (e->Is<ast::CallExpression>() || value->Stage() == sem::EvaluationStage::kConstant);
    };
    bool found = false;
    diag::List diags;
    for (const ast::Node* node : src->ASTNodes().Objects()) {
        auto* access = AsExactly<ast::IndexAccessorExpression>(node);
        if (access == nullptr) {
            continue;
        }
        const sem::ValueExpression* object = sem.GetVal(access->object);
        auto* ref = object ? object->Type()->As<type::Reference>() : nullptr;
        if (ref == nullptr || (ref->AddressSpace() != builtin::AddressSpace::kStorage &&
                               ref->AddressSpace() != builtin::AddressSpace::kUniform)) {
            continue;
        }
        const bool ok =
            ast::TraverseExpressions(access->index, diags, [&](const ast::Expression* e) {
                if (composite(e)) {
                    found = true;
                    return ast::TraverseAction::kStop;
                }
                return ast::TraverseAction::kDescend;
            });
        if (found || !ok) {
            // A walk that failed decides nothing: the steps run one after another.
            return true;
        }
    }
    return false;
}

void AddCanonicalizeThroughBuffers(transform::Manager& chain, const Options& options);

/// Appends the span of the sanitizer's chain from MultiplanarExternalTexture through
/// BufferAccessSteps to `chain`.
void AddSpan(transform::Manager& chain, const Options& options) {
    // Before BindingRemapper, so that its NewBindingPoints are looked up by the binding points
    // the program was written with.
    chain.Add<transform::MultiplanarExternalTexture>();
    chain.Add<transform::BindingRemapper>();
    // Before DirectVariableAccess, which removes the pointer parameters of the helpers this
    // writes (workgroupUniformLoad()).
    chain.Add<transform::BuiltinPolyfill>();
    chain.Add<transform::DirectVariableAccess>();
    if (!options.disable_workgroup_init) {
        // Adds a local_invocation_index parameter for CanonicalizeEntryPointIO to lower.
        chain.Add<transform::ZeroInitWorkgroupMemory>();
    }
    AddCanonicalizeThroughBuffers(chain, options);
}

/// Appends the span of the sanitizer's chain after CanonicalizeEntryPointIO through
/// BufferAccessSteps to `chain`.
void AddTail(transform::Manager& chain, const Options& options) {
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
    // DecomposeMemoryAccess, CalculateArrayLength and PromoteInitializersToLet.
    chain.Add<BufferAccessSteps>();
}

/// Appends CanonicalizeEntryPointIO and the span after it through BufferAccessSteps to `chain`,
/// as an EntryPointBufferSteps without robustness: on the program the steps ahead of it made
/// when they did not decline (the EntryPointBufferSteps of the whole span then keeps its span).
void AddCanonicalizeThroughBuffers(transform::Manager& chain, const Options& options) {
    auto span = std::make_unique<transform::Manager>();
    // Before TruncateInterstageVariables and NumWorkgroupsFromUniform, which expect entry
    // points in the structure form this gives them.
    span->Add<transform::CanonicalizeEntryPointIO>();
    AddTail(*span, options);
    chain.Add<EntryPointBufferSteps>(std::move(span), /* robust */ false);
}

/// Appends the span of the sanitizer's chain from Robustness through BufferAccessSteps to
/// `chain`: the span of EntryPointBufferSteps.
void AddEntryPointBufferSpan(transform::Manager& chain, const Options& options) {
    // Robustness and the span after it: one fused step where the steps allow (see
    // AddRobustSpan()).
    transform::AddRobustSpan(chain, !options.disable_robustness,
                             [&options](transform::Manager& span) { AddSpan(span, options); });
}

/// Appends the sanitizer's transforms to `chain`, in the order they run. The order matters where
/// a line says why.
void AddTransforms(transform::Manager& chain, const Options& options) {
    // First, so that every builtin name written by a later transform means the builtin.
    chain.Add<transform::UnshadowBuiltins>();
    // Before BuiltinPolyfill: its workgroupUniformLoad() helper is a plain load between barriers,
    // so a branch on the loaded value would no longer pass the uniformity analysis.
    chain.Add<transform::DisableUniformityAnalysis>();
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
    chain.Add<transform::PromoteSideEffectsToDecl>();
    {
        auto span = std::make_unique<transform::Manager>();
        AddEntryPointBufferSpan(*span, options);
        // The span, or its entry-point and buffer steps on one clone where the others decline
        // (see EntryPointBufferSteps).
        chain.Add<EntryPointBufferSteps>(std::move(span), !options.disable_robustness);
    }
    chain.Add<transform::RemoveContinueInSwitch>();
    chain.Add<transform::AddEmptyEntryPoint>();
}

}  // namespace

BufferAccessSteps::BufferAccessSteps()
    : Fused(
          transform::EditSteps<transform::DecomposeMemoryAccess, transform::CalculateArrayLength>(),
          {transform::TransformKey<transform::DecomposeMemoryAccess>(),
           transform::TransformKey<transform::CalculateArrayLength>(),
           transform::TransformKey<transform::PromoteInitializersToLet>()}),
      decompose_(std::make_unique<transform::DecomposeMemoryAccess>()),
      lengths_(std::make_unique<transform::CalculateArrayLength>()),
      promote_(std::make_unique<transform::PromoteInitializersToLet>()),
      promote_by_declaration_(std::make_unique<transform::PromoteInitializersToLet>(
          transform::PromoteInitializersToLet::Order::kDeclarations)) {}

BufferAccessSteps::~BufferAccessSteps() = default;

std::optional<Program> BufferAccessSteps::ApplyOneByOne(const Program* src,
                                                        const transform::DataMap& inputs,
                                                        transform::DataMap& outputs) const {
    std::optional<Program> result;
    const Program* current = src;
    for (const transform::Transform* step : {decompose_.get(), lengths_.get(), promote_.get()}) {
        std::optional<Program> out = step->Apply(current, inputs, outputs);
        if (!out) {
            continue;
        }
        // The step has finished reading the program the result held.
        result.reset();
        result.emplace(std::move(*out));
        current = &*result;
        if (!result->IsValid()) {
            break;
        }
    }
    return result;
}

std::optional<Program> BufferAccessSteps::Apply(const Program* src,
                                                const transform::DataMap& inputs,
                                                transform::DataMap& outputs) const {
    const bool checking = transform::ChainChecking();
    // The check below reads the source again: nothing frees it meanwhile.
    const transform::StepInputs keep = transform::StepInputs::KeepingSource(inputs);
    const transform::DataMap& in = checking ? keep : inputs;
    const bool lengths = transform::CalculateArrayLength::CallsArrayLength(src);
    std::optional<Program> result;
    if (lengths && CompositeInBufferIndex(src)) {
        result = ApplyOneByOne(src, in, outputs);
    } else {
        // Nothing of the source is read after the shared clone's resolve.
        std::optional<Program> shared = Fused::Apply(src, in, outputs);
        if (shared && !shared->IsValid()) {
            return shared;
        }
        const Program* current = shared ? &*shared : src;
        const transform::Transform& promote = lengths ? *promote_by_declaration_ : *promote_;
        std::optional<Program> promoted;
        {
            // The shared clone's program is freed once PromoteInitializersToLet has cloned it.
            const transform::StepInputs step_inputs(in, current, shared ? &shared : nullptr);
            promoted = promote.Apply(current, step_inputs, outputs);
        }
        result = promoted ? std::move(promoted) : std::move(shared);
    }
    if (!checking) {
        return result;
    }
    // The result records of this second run are dropped: the first made them already.
    transform::DataMap unused;
    return transform::SameAsOneByOne(
        std::move(result), ApplyOneByOne(src, in, unused), "BufferAccessSteps",
        "DecomposeMemoryAccess, CalculateArrayLength and PromoteInitializersToLet make one after "
        "another",
        inputs);
}

namespace {

/// @returns the fused steps of EntryPointBufferSteps
std::vector<std::unique_ptr<transform::EditTransform>> EntryPointBufferFusedSteps(bool robust) {
    std::vector<std::unique_ptr<transform::EditTransform>> steps;
    if (robust) {
        steps.push_back(std::make_unique<transform::RobustIndices>());
    }
    steps.push_back(std::make_unique<transform::CanonicalizeEntryPointIO>(
        transform::CanonicalizeEntryPointIO::Build::kAsCloned));
    steps.push_back(std::make_unique<transform::DecomposeMemoryAccess>());
    steps.push_back(std::make_unique<transform::CalculateArrayLength>());
    return steps;
}

/// @returns the transform keys of `span`
std::vector<uint64_t> SpanKeys(const transform::Manager* span) {
    return span != nullptr ? span->TransformKeys() : std::vector<uint64_t>{};
}

}  // namespace

EntryPointBufferSteps::EntryPointBufferSteps(std::unique_ptr<transform::Manager> span, bool robust)
    : Fused(EntryPointBufferFusedSteps(robust), SpanKeys(span.get())),
      span_(std::move(span)),
      robust_(robust),
      promote_(std::make_unique<transform::PromoteInitializersToLet>()),
      promote_by_declaration_(std::make_unique<transform::PromoteInitializersToLet>(
          transform::PromoteInitializersToLet::Order::kDeclarations)) {}

EntryPointBufferSteps::~EntryPointBufferSteps() = default;

bool EntryPointBufferSteps::Fuses(const Program* src,
                                  const transform::DataMap& inputs,
                                  std::vector<const transform::Transform*>* skipped) const {
    // The steps of the span that the fused steps stand for, in the order the span runs them.
    enum class Next { kRobustness, kCanonicalize, kBuffers, kDone };
    Next next = robust_ ? Next::kRobustness : Next::kCanonicalize;
    // What the steps stood for so far change, as the tests of the steps after them read it.
    transform::Aspects changes = 0;
    // The chains being walked and the index of the next step of each, outermost first.
    std::vector<std::pair<const transform::Manager*, size_t>> walk{{span_.get(), 0}};
    while (!walk.empty()) {
        auto& [chain, index] = walk.back();
        if (index == chain->Transforms().size()) {
            walk.pop_back();
            continue;
        }
        const transform::Transform* step = chain->Transforms()[index++].get();
        if (next == Next::kRobustness && step->Is<transform::Robustness>()) {
            // RobustIndices must replace no buffer access, which DecomposeMemoryAccess replaces.
            if (!transform::Robustness::ClampsOnlyIndices(src, inputs) ||
                transform::RobustIndices::ClampsBufferViews(src, inputs)) {
                return false;
            }
            changes |= Steps().front()->Changes(src, inputs);
            next = Next::kCanonicalize;
            continue;
        }
        if (next == Next::kCanonicalize && step->Is<transform::CanonicalizeEntryPointIO>()) {
            if (!transform::CanonicalizeEntryPointIO::BuildsAsCloned(src, inputs)) {
                return false;
            }
            changes |= step->Changes(src, inputs);
            next = Next::kBuffers;
            continue;
        }
        if (next == Next::kBuffers && dynamic_cast<const BufferAccessSteps*>(step) != nullptr) {
            // Without an access of a buffer the node order of the shared clone differs; an index
            // into a buffer holding a composite keeps BufferAccessSteps from sharing its clone.
            if (transform::DecomposeMemoryAccess::DeclaresNoBuffer(src) ||
                (transform::CalculateArrayLength::CallsArrayLength(src) &&
                 CompositeInBufferIndex(src))) {
                return false;
            }
            changes = transform::kAllAspects;
            next = Next::kDone;
            continue;
        }
        if ((step->HasWorkReads() & changes) == 0 &&
            step->HasWork(src, inputs) == transform::Transform::Work::kNone) {
            if (skipped != nullptr) {
                skipped->push_back(step);
            }
            continue;
        }
        const transform::Manager* steps = step->As<transform::Manager>();
        if (steps == nullptr) {
            steps = step->Members();
        }
        if (steps == nullptr) {
            return false;
        }
        walk.emplace_back(steps, 0);
    }
    return next == Next::kDone;
}

std::optional<std::optional<Program>> EntryPointBufferSteps::ApplyFused(
    const Program* src,
    const transform::DataMap& inputs,
    transform::DataMap& outputs) const {
    std::optional<Program> shared;
    {
        ProgramBuilder b;
        CloneContext ctx{&b, src, /* premap_symbols */ true};
        bool decomposes = false;
        for (size_t i = 0; i < Steps().size(); i++) {
            const auto sharing = i + 1 < Steps().size() ? transform::EditTransform::Sharing::kShared
                                                        : transform::EditTransform::Sharing::kAlone;
            const bool edited = Steps()[i]->Edit(ctx, inputs, outputs, sharing);
            if (Steps()[i]->Is<transform::DecomposeMemoryAccess>()) {
                decomposes = edited;
            }
            if (!b.IsValid()) {
                // A failed step ends the chain, as it would run alone.
                break;
            }
        }
        if (!decomposes && b.IsValid()) {
            return std::nullopt;
        }
        if (b.IsValid()) {
            ctx.Clone();
        }
        shared = ResolveOutput(std::move(b), inputs);
    }
    if (!shared->IsValid()) {
        return shared;
    }
    const transform::Transform& promote = transform::CalculateArrayLength::CallsArrayLength(src)
                                              ? *promote_by_declaration_
                                              : *promote_;
    std::optional<Program> promoted;
    {
        // The shared clone's program is freed once PromoteInitializersToLet has cloned it.
        const transform::StepInputs step_inputs(inputs, &*shared, &shared);
        promoted = promote.Apply(&*shared, step_inputs, outputs);
    }
    return promoted ? std::move(promoted) : std::move(shared);
}

std::optional<Program> EntryPointBufferSteps::Apply(const Program* src,
                                                    const transform::DataMap& inputs,
                                                    transform::DataMap& outputs) const {
    std::vector<const transform::Transform*> skipped;
    if (!Fuses(src, inputs, &skipped)) {
        return span_->Apply(src, inputs, outputs);
    }
    const bool checking = transform::ChainChecking();
    // The check below, and the span when DecomposeMemoryAccess declines, read the source again:
    // nothing frees it meanwhile.
    std::optional<std::optional<Program>> fused;
    {
        const transform::StepInputs keep = transform::StepInputs::KeepingSource(inputs);
        // The skipped steps add the result records they add as they decline in the span; the
        // span, run when DecomposeMemoryAccess declines, adds them again.
        for (const transform::Transform* step : skipped) {
            step->Declined(src, keep, outputs);
        }
        fused = ApplyFused(src, keep, outputs);
        if (!fused) {
            return span_->Apply(src, keep, outputs);
        }
    }
    std::optional<Program> result = std::move(*fused);
    if (!checking) {
        return result;
    }
    // The result records of this second run are dropped: the fused run made them already.
    transform::DataMap unused;
    return transform::SameAsOneByOne(
        std::move(result), span_->Apply(src, transform::StepInputs::KeepingSource(inputs), unused),
        "EntryPointBufferSteps' fused steps", "its span makes", inputs);
}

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

SanitizedResult Sanitize(const Program* program, const Options& options) {
    transform::Output output = SanitizerChain(options)->Run(program, SanitizerInputs(options));

    SanitizedResult result;
    result.program = std::move(output.program);
    if (auto* used = output.data.Get<transform::ArrayLengthFromUniform::Result>()) {
        result.used_array_length_from_uniform_indices = used->indices_in_use;
    }
    return result;
}

}  // namespace vesk::writer::hlsl
