// Copyright 2026 The vesk Authors
//
// A step added to a writer's chain with one line, at any place (inside the spans that fuse too),
// takes effect on every path the chain takes: the fused steps stand for a span only where each
// step they skip says of itself that it has no work, and a new step says nothing. Each step of
// the chains, added at each place of each span and right after it, makes on the fused path the
// program it makes with every step run by itself, one after another: the steps declare what
// they read, change and fuse after truly, and no output depends on the order nodes were made in.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/program_ice.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/add_block_attribute.h"
#include "vesk/transform/add_empty_entry_point.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/binding_remapper.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/clamp_frag_depth.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/localize_struct_array_assignment.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/merge_return.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/node_walk.h"
#include "vesk/transform/num_workgroups_from_uniform.h"
#include "vesk/transform/preserve_padding.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_continue_in_switch.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/remove_unreachable_statements.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/std140.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/truncate_interstage_variables.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/vectorize_matrix_conversions.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/transform/zero_init_workgroup_memory.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/sanitize_test_support.h"
#include "vesk/writer/spirv/sanitize.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer::added_step_test {

/// A new step, as someone carrying the code on adds one: it has work on every program (it adds
/// the function `added_step`) and says nothing of itself.
class AddedStep final : public vesk::utils::Castable<AddedStep, transform::Transform> {
  public:
    std::optional<Program> Apply(const Program* src,
                                 const transform::DataMap& inputs,
                                 transform::DataMap&) const override {
        ProgramBuilder b;
        CloneContext ctx{&b, src, /* premap_symbols */ true};
        ctx.Clone();
        b.Func(Source{}, "added_step", vesk::utils::Empty, ast::Type{}, vesk::utils::Empty);
        return ResolveOutput(std::move(b), inputs);
    }
};

/// A new step that lists the calls with a node walk and adds a function named after each call
/// it meets, in the order it meets them: its program shows the order of the walk.
class NamesTheCallsItMeets final
    : public vesk::utils::Castable<NamesTheCallsItMeets, transform::Transform> {
  public:
    std::optional<Program> Apply(const Program* src,
                                 const transform::DataMap& inputs,
                                 transform::DataMap&) const override {
        std::vector<std::string> callees;
        transform::ForEachNode<ast::CallExpression>(*src, [&](const ast::CallExpression* call) {
            callees.push_back(call->target->identifier->symbol.Name());
        });
        ProgramBuilder b;
        CloneContext ctx{&b, src, /* premap_symbols */ true};
        ctx.Clone();
        for (size_t i = 0; i < callees.size(); i++) {
            b.Func(Source{}, "met_" + std::to_string(i) + "_" + callees[i], vesk::utils::Empty,
                   ast::Type{}, vesk::utils::Empty);
        }
        return ResolveOutput(std::move(b), inputs);
    }
};

}  // namespace vesk::writer::added_step_test

VESK_INSTANTIATE_TYPEINFO(vesk::writer::added_step_test::AddedStep);
VESK_INSTANTIATE_TYPEINFO(vesk::writer::added_step_test::NamesTheCallsItMeets);

namespace vesk::writer {
namespace {

using added_step_test::AddedStep;

/// A place of a chain: the chain nested in it at `path` (each index picks a step of the chain
/// before, whose own chain is taken), and the index ahead of which a step goes.
struct Place {
    std::vector<size_t> path;
    size_t index;
};

/// @returns the chain that `step` runs, or nullptr
transform::Manager* ChainOf(transform::Transform* step) {
    if (auto* manager = step->As<transform::Manager>()) {
        return manager;
    }
    return step->Members();
}

/// @returns every place of `chain`, those of the chains nested in its steps included
std::vector<Place> PlacesOf(transform::Manager& chain) {
    std::vector<Place> places;
    std::vector<std::pair<transform::Manager*, std::vector<size_t>>> pending{{&chain, {}}};
    while (!pending.empty()) {
        auto [manager, path] = pending.back();
        pending.pop_back();
        for (size_t i = 0; i <= manager->Transforms().size(); ++i) {
            places.push_back({path, i});
            if (i == manager->Transforms().size()) {
                break;
            }
            if (transform::Manager* nested = ChainOf(manager->Transforms()[i].get())) {
                std::vector<size_t> inner = path;
                inner.push_back(i);
                pending.emplace_back(nested, std::move(inner));
            }
        }
    }
    return places;
}

/// Adds AddedStep to `chain` at `place`.
void AddAt(transform::Manager& chain, const Place& place) {
    transform::Manager* manager = &chain;
    for (size_t i : place.path) {
        manager = ChainOf(manager->Transforms()[i].get());
        ASSERT_NE(manager, nullptr);
    }
    manager->Insert<AddedStep>(place.index);
}

/// @returns a description of `place`
std::string Describe(const Place& place) {
    std::string out;
    for (size_t i : place.path) {
        out += std::to_string(i) + "/";
    }
    return out + std::to_string(place.index);
}

/// @returns true when `program` has the function AddedStep adds
bool HasAddedStep(const Program& program) {
    for (const ast::Function* fn : program.AST().Functions()) {
        if (fn->name->symbol.Name() == "added_step") {
            return true;
        }
    }
    return false;
}

/// @returns true when `program` has a `while` statement
bool HasWhile(const Program& program) {
    for (const ast::Node* node : program.ASTNodes().Objects()) {
        if (node->Is<ast::WhileStatement>()) {
            return true;
        }
    }
    return false;
}

/// The programs: one whose spans fuse in both chains, one with a workgroup variable and a
/// `while` loop, on which the inner spans fuse, and one with a `for` loop and a copied value,
/// on which the SPIR-V chain fuses every step from Robustness to its end
const char* const kPrograms[] = {
    test::kIndicesThroughParameters,
    R"(
@group(0) @binding(0) var<storage, read_write> buf : array<u32, 4>;
var<workgroup> w : u32;
@compute @workgroup_size(1) fn main() { var i = 0u; while (i < 4u) { buf[i] = i + w; i++; } }
)",
    R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 4>;
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  let t = array(1.0, 2.0, 3.0, 4.0);
  for (var i = 0u; i < 4u; i++) { out[i] = t[(li + i) & 3u]; }
}
)",
};

/// Runs the chain that `make` makes, with AddedStep at each of its places in turn, on each
/// program, and expects the step's effect in every result.
template <typename MAKE>
void ExpectEveryPlaceTakesEffect(const MAKE& make, const transform::DataMap& inputs) {
    transform::test::ScopedChainChecking off(false);
    for (const char* wgsl : kPrograms) {
        Source::File file("test.wgsl", wgsl);
        Program src = reader::wgsl::Parse(&file);
        ASSERT_TRUE(src.IsValid()) << src.Diagnostics().Str();
        std::unique_ptr<transform::Manager> plain = make();
        ASSERT_FALSE(HasAddedStep(plain->Run(&src, inputs).program));
        const std::vector<Place> places = PlacesOf(*plain);
        for (const Place& place : places) {
            SCOPED_TRACE(Describe(place));
            std::unique_ptr<transform::Manager> chain = make();
            AddAt(*chain, place);
            transform::Output out = chain->Run(&src, inputs);
            ASSERT_TRUE(out.program.IsValid()) << out.program.Diagnostics().Str();
            EXPECT_TRUE(HasAddedStep(out.program));
        }
    }
}

struct SpirvCase {
    const char* name;
    spirv::Options options;
};

class SanitizeAddedStepSpirvTest : public ::testing::TestWithParam<SpirvCase> {};

TEST_P(SanitizeAddedStepSpirvTest, TakesEffectAtEveryPlace) {
    const spirv::Options& options = GetParam().options;
    ExpectEveryPlaceTakesEffect([&] { return spirv::SanitizerChain(options); },
                                spirv::SanitizerInputs(options));
}

spirv::Options SpirvNoRobustness() {
    spirv::Options options;
    options.disable_robustness = true;
    options.disable_workgroup_init = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(,
                         SanitizeAddedStepSpirvTest,
                         ::testing::Values(SpirvCase{"Default", spirv::Options{}},
                                           SpirvCase{"NoRobustness", SpirvNoRobustness()}),
                         [](const ::testing::TestParamInfo<SpirvCase>& info) {
                             return std::string(info.param.name);
                         });

struct HlslCase {
    const char* name;
    hlsl::Options options;
};

class SanitizeAddedStepHlslTest : public ::testing::TestWithParam<HlslCase> {};

TEST_P(SanitizeAddedStepHlslTest, TakesEffectAtEveryPlace) {
    const hlsl::Options& options = GetParam().options;
    ExpectEveryPlaceTakesEffect([&] { return hlsl::SanitizerChain(options); },
                                hlsl::SanitizerInputs(options));
}

hlsl::Options HlslNoWorkgroupInit() {
    hlsl::Options options;
    options.disable_workgroup_init = true;
    return options;
}

hlsl::Options HlslNoRobustness() {
    hlsl::Options options;
    options.disable_robustness = true;
    return options;
}

INSTANTIATE_TEST_SUITE_P(,
                         SanitizeAddedStepHlslTest,
                         ::testing::Values(HlslCase{"Default", hlsl::Options{}},
                                           HlslCase{"NoWorkgroupInit", HlslNoWorkgroupInit()},
                                           HlslCase{"NoRobustness", HlslNoRobustness()}),
                         [](const ::testing::TestParamInfo<HlslCase>& info) {
                             return std::string(info.param.name);
                         });

// WhileToLoop added at the end of the span after CanonicalizeEntryPointIO lowers the `while`
// loop with default options, where the span's steps fuse without it.
TEST(SanitizeAddedStepTest, WhileToLoopAtTheEndOfTheHlslTail) {
    transform::test::ScopedChainChecking off(false);
    Source::File file("test.wgsl", kPrograms[1]);
    Program src = reader::wgsl::Parse(&file);
    ASSERT_TRUE(src.IsValid()) << src.Diagnostics().Str();
    hlsl::Options options;
    std::unique_ptr<transform::Manager> chain = hlsl::SanitizerChain(options);
    // The end of the span that holds CanonicalizeEntryPointIO, whose steps fuse.
    transform::Manager* tail = nullptr;
    std::vector<transform::Manager*> pending{chain.get()};
    while (!pending.empty()) {
        transform::Manager* manager = pending.back();
        pending.pop_back();
        for (const auto& step : manager->Transforms()) {
            if (step->Is<transform::CanonicalizeEntryPointIO>()) {
                tail = manager;
            }
            if (transform::Manager* nested = ChainOf(step.get())) {
                pending.push_back(nested);
            }
        }
    }
    ASSERT_NE(tail, nullptr);
    tail->Insert<transform::WhileToLoop>(tail->Transforms().size());
    hlsl::SanitizedResult sanitized = hlsl::Sanitize(&src, options);
    transform::Output out = chain->Run(&src, hlsl::SanitizerInputs(options));
    ASSERT_TRUE(out.program.IsValid()) << out.program.Diagnostics().Str();
    EXPECT_FALSE(HasWhile(out.program));
    // The chain without the step keeps the loop.
    ASSERT_TRUE(sanitized.program.IsValid()) << sanitized.program.Diagnostics().Str();
    EXPECT_TRUE(HasWhile(sanitized.program));
}

/// A real step of the writers' chains, which someone carrying the code on adds with one line
struct RealStep {
    const char* name;
    void (*insert)(transform::Manager& chain, size_t index);
};

template <typename T>
void InsertStep(transform::Manager& chain, size_t index) {
    chain.Insert<T>(index);
}

template <typename T>
constexpr RealStep Step(const char* name) {
    return RealStep{name, &InsertStep<T>};
}

/// Every step of either chain
const RealStep kRealSteps[] = {
    Step<transform::AddBlockAttribute>("AddBlockAttribute"),
    Step<transform::AddEmptyEntryPoint>("AddEmptyEntryPoint"),
    Step<transform::ArrayLengthFromUniform>("ArrayLengthFromUniform"),
    Step<transform::BindingRemapper>("BindingRemapper"),
    Step<transform::BuiltinPolyfill>("BuiltinPolyfill"),
    Step<transform::CalculateArrayLength>("CalculateArrayLength"),
    Step<transform::CanonicalizeEntryPointIO>("CanonicalizeEntryPointIO"),
    Step<transform::ClampFragDepth>("ClampFragDepth"),
    Step<transform::DecomposeMemoryAccess>("DecomposeMemoryAccess"),
    Step<transform::DemoteToHelper>("DemoteToHelper"),
    Step<transform::DirectVariableAccess>("DirectVariableAccess"),
    Step<transform::DisableUniformityAnalysis>("DisableUniformityAnalysis"),
    Step<transform::ExpandCompoundAssignment>("ExpandCompoundAssignment"),
    Step<transform::ForLoopToLoop>("ForLoopToLoop"),
    Step<transform::LocalizeStructArrayAssignment>("LocalizeStructArrayAssignment"),
    Step<transform::MergeReturn>("MergeReturn"),
    Step<transform::MultiplanarExternalTexture>("MultiplanarExternalTexture"),
    Step<transform::NumWorkgroupsFromUniform>("NumWorkgroupsFromUniform"),
    Step<transform::PreservePadding>("PreservePadding"),
    Step<transform::PromoteInitializersToLet>("PromoteInitializersToLet"),
    Step<transform::PromoteSideEffectsToDecl>("PromoteSideEffectsToDecl"),
    Step<transform::RemoveContinueInSwitch>("RemoveContinueInSwitch"),
    Step<transform::RemovePhonies>("RemovePhonies"),
    Step<transform::RemoveUnreachableStatements>("RemoveUnreachableStatements"),
    Step<transform::Robustness>("Robustness"),
    Step<transform::SimplifyPointers>("SimplifyPointers"),
    Step<transform::Std140>("Std140"),
    Step<transform::TruncateInterstageVariables>("TruncateInterstageVariables"),
    Step<transform::Unshadow>("Unshadow"),
    Step<transform::UnshadowBuiltins>("UnshadowBuiltins"),
    Step<transform::VarForDynamicIndex>("VarForDynamicIndex"),
    Step<transform::VectorizeMatrixConversions>("VectorizeMatrixConversions"),
    Step<transform::VectorizeScalarMatrixInitializers>("VectorizeScalarMatrixInitializers"),
    Step<transform::WhileToLoop>("WhileToLoop"),
    Step<transform::ZeroInitWorkgroupMemory>("ZeroInitWorkgroupMemory"),
};

/// @returns the places of the fused spans of `chain` (those of the chains nested in them
/// included) and the place right after each span
std::vector<Place> SpanPlacesOf(transform::Manager& chain) {
    std::vector<Place> places;
    struct Pending {
        transform::Manager* manager;
        std::vector<size_t> path;
        bool in_span;
    };
    std::vector<Pending> pending{{&chain, {}, false}};
    while (!pending.empty()) {
        Pending at = std::move(pending.back());
        pending.pop_back();
        const size_t count = at.manager->Transforms().size();
        for (size_t i = 0; i <= count; ++i) {
            const bool after_span =
                i > 0 && at.manager->Transforms()[i - 1]->Is<transform::FusedSpan>();
            if (at.in_span || after_span) {
                places.push_back({at.path, i});
            }
            if (i == count) {
                break;
            }
            transform::Transform* step = at.manager->Transforms()[i].get();
            if (transform::Manager* nested = ChainOf(step)) {
                std::vector<size_t> inner = at.path;
                inner.push_back(i);
                pending.push_back(
                    {nested, std::move(inner), at.in_span || step->Is<transform::FusedSpan>()});
            }
        }
    }
    return places;
}

/// @returns the program that the steps of `chain` from its step at `first` to the one ahead of
/// `end` make of `src`, each step run by itself, one after another, in the order the chain and
/// the spans in it list them: the step-by-step path; a plain copy of `src` when every step
/// declined
Program RunStepByStep(transform::Manager& chain,
                      size_t first,
                      size_t end,
                      const Program* src,
                      const transform::DataMap& inputs) {
    // As Manager::Run(), an internal error fails the run.
    IceScope ices;
    std::optional<Program> result;
    std::vector<std::pair<transform::Manager*, size_t>> walk{{&chain, first}};
    while (!walk.empty()) {
        transform::Manager* manager = walk.back().first;
        const size_t next = walk.back().second;
        if (walk.size() == 1 && next == end) {
            break;
        }
        if (next == manager->Transforms().size()) {
            walk.pop_back();
            continue;
        }
        walk.back().second++;
        transform::Transform* step = manager->Transforms()[next].get();
        if (transform::Manager* nested = ChainOf(step)) {
            walk.emplace_back(nested, 0);
            continue;
        }
        transform::DataMap outputs;
        std::optional<Program> out = step->Apply(result ? &*result : src, inputs, outputs);
        if (out) {
            result.reset();
            result.emplace(std::move(*out));
            if (!result->IsValid()) {
                break;
            }
        }
    }
    if (!result) {
        ProgramBuilder b;
        CloneContext ctx{&b, src, /* premap_symbols */ true};
        ctx.Clone();
        result.emplace(std::move(b));
    }
    return FailOnIce(std::move(*result), ices);
}

/// @returns the program that `chain` makes of `src` from its step at `first` on, as the chain
/// runs, its fused spans taking their fused paths; a plain copy of `src` when every step declined
Program RunFused(transform::Manager& chain,
                 size_t first,
                 const Program* src,
                 const transform::DataMap& inputs) {
    IceScope ices;
    transform::DataMap outputs;
    std::optional<Program> result = chain.ApplyFrom(first, src, inputs, outputs);
    if (!result) {
        ProgramBuilder b;
        CloneContext ctx{&b, src, /* premap_symbols */ true};
        ctx.Clone();
        result.emplace(std::move(b));
    }
    return FailOnIce(std::move(*result), ices);
}

/// @returns `program` as WGSL, or its diagnostics when it is invalid
std::string Outcome(const Program& program) {
    if (!program.IsValid()) {
        return "<invalid>\n" + program.Diagnostics().Str();
    }
    wgsl::Result result = wgsl::Generate(&program, wgsl::Options{});
    return result.success ? result.wgsl : "<writer error> " + result.error;
}

/// Programs for the real steps: the one above on which the SPIR-V chain fuses every step from
/// Robustness to its end; a buffer whose array the buffer steps load and store through helpers
/// that loop, with a length, a workgroup variable, a `while` loop, a polyfilled builtin, an
/// array constructor and a `for` loop over a clamped runtime-sized array; vertex and fragment
/// stages with a structure between them, a texture, a discard and a `for` loop; a fragment
/// stage that takes a structure and loops with `for`, without a discard (a `for` lowered after
/// the structure's `let`); and a `while` loop whose condition holds a length
const char* const kRealStepPrograms[] = {
    kPrograms[2],
    R"(
struct Data { count : u32, items : array<u32, 4>, tail : array<f32>, }
@group(0) @binding(0) var<storage, read_write> data : Data;
var<workgroup> w : array<u32, 2>;
@compute @workgroup_size(2)
fn main(@builtin(local_invocation_index) li : u32) {
  let items = data.items;
  data.items = array(items[3], items[2], items[1], items[0]);
  var k = 0u;
  while (k < 2u) { w[k] = countLeadingZeros(k + li); k++; }
  data.count = arrayLength(&data.tail);
  for (var i = 0u; i < data.count; i++) { data.tail[i] = f32(w[li] + items[i & 3u]); }
}
)",
    R"(
struct VOut { @builtin(position) pos : vec4<f32>, @location(0) uv : vec2<f32>, }
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@vertex fn vs(@builtin(vertex_index) vi : u32) -> VOut {
  let corners = array(vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0));
  return VOut(vec4(corners[vi % 3u], 0.0, 1.0), corners[vi % 3u]);
}
@fragment fn fs(in : VOut) -> @location(0) vec4<f32> {
  if (in.uv.x > 0.5) { discard; }
  var c = textureSample(t, s, in.uv);
  for (var i = 0; i < 2; i++) { c = c * 0.5; }
  return c;
}
)",
    R"(
struct In { @builtin(position) pos : vec4<f32>, @location(0) uv : vec2<f32>, }
@fragment fn fs(in : In) -> @location(0) vec4<f32> {
  var c = vec4(in.uv, in.pos.x, 1.0);
  for (var i = 0; i < 2; i++) { c = c * 0.5; }
  return c;
}
)",
    R"(
@group(0) @binding(0) var<storage, read_write> buf : array<u32>;
@compute @workgroup_size(1) fn main() {
  var i = 0u;
  while (i < arrayLength(&buf)) { buf[i] = i; i++; }
}
)",
};

/// Adds the configuration records of the steps of the other writer's chain to `inputs`.
transform::DataMap WithEveryStepsRecords(transform::DataMap inputs) {
    if (inputs.Get<transform::ArrayLengthFromUniform::Config>() == nullptr) {
        inputs.Add<transform::ArrayLengthFromUniform::Config>(BindingPoint{30, 0});
    }
    if (inputs.Get<transform::NumWorkgroupsFromUniform::Config>() == nullptr) {
        inputs.Add<transform::NumWorkgroupsFromUniform::Config>(BindingPoint{30, 1});
    }
    if (inputs.Get<transform::TruncateInterstageVariables::Config>() == nullptr) {
        inputs.Add<transform::TruncateInterstageVariables::Config>();
    }
    return inputs;
}

/// Adds `step` at each place of each span of the chain that `make` makes, and right after each
/// span, and expects the same program of each program on the fused path as step by step, with
/// the checking mode off.
template <typename MAKE>
void ExpectTheFusedPathMakesTheStepsProgram(const RealStep& step,
                                            const MAKE& make,
                                            const transform::DataMap& inputs) {
    transform::test::ScopedChainChecking off(false);
    std::unique_ptr<transform::Manager> plain = make();
    const std::vector<Place> places = SpanPlacesOf(*plain);
    ASSERT_FALSE(places.empty());
    for (const char* wgsl : kRealStepPrograms) {
        Source::File file("test.wgsl", wgsl);
        Program parsed = reader::wgsl::Parse(&file);
        ASSERT_TRUE(parsed.IsValid()) << parsed.Diagnostics().Str();
        // The steps ahead of a span run once: both paths start from their program.
        std::optional<Program> ahead;
        size_t ahead_of = 0;
        for (const Place& place : places) {
            SCOPED_TRACE(Describe(place));
            // The span's place in the chain; a place of the chain itself follows its span.
            const size_t span = place.path.empty() ? place.index - 1 : place.path[0];
            if (!ahead || ahead_of != span) {
                ahead.reset();
                ahead.emplace(RunStepByStep(*plain, 0, span, &parsed, inputs));
                ahead_of = span;
            }
            std::unique_ptr<transform::Manager> chain = make();
            transform::Manager* manager = chain.get();
            for (size_t i : place.path) {
                manager = ChainOf(manager->Transforms()[i].get());
            }
            step.insert(*manager, place.index);
            // A step added ahead of the steps its input needs may fail with an internal error;
            // it must fail in the same way on both paths.
            transform::test::IceRecorder ices;
            const std::string fused = Outcome(RunFused(*chain, span, &*ahead, inputs));
            const std::string step_by_step =
                Outcome(RunStepByStep(*chain, span, chain->Transforms().size(), &*ahead, inputs));
            ices.Take();
            EXPECT_EQ(fused, step_by_step) << wgsl;
        }
    }
}

class RealStepSpirvTest : public ::testing::TestWithParam<RealStep> {};

TEST_P(RealStepSpirvTest, FusedPathMakesTheStepsProgramAtEveryPlace) {
    const spirv::Options options;
    ExpectTheFusedPathMakesTheStepsProgram(
        GetParam(), [&] { return spirv::SanitizerChain(options); },
        WithEveryStepsRecords(spirv::SanitizerInputs(options)));
}

class RealStepHlslTest : public ::testing::TestWithParam<RealStep> {};

TEST_P(RealStepHlslTest, FusedPathMakesTheStepsProgramAtEveryPlace) {
    const hlsl::Options options;
    ExpectTheFusedPathMakesTheStepsProgram(
        GetParam(), [&] { return hlsl::SanitizerChain(options); },
        WithEveryStepsRecords(hlsl::SanitizerInputs(options)));
}

std::string RealStepName(const ::testing::TestParamInfo<RealStep>& info) {
    return info.param.name;
}

// The steps that make loops of `while` and `for` statements, in the HLSL chain without
// robustness, where nothing but the buffer steps reaches a length.
TEST(SanitizeAddedStepTest, LoopStepsInTheHlslChainWithoutRobustness) {
    hlsl::Options options;
    options.disable_robustness = true;
    for (const RealStep& step : {Step<transform::WhileToLoop>("WhileToLoop"),
                                 Step<transform::ForLoopToLoop>("ForLoopToLoop")}) {
        SCOPED_TRACE(step.name);
        ExpectTheFusedPathMakesTheStepsProgram(
            step, [&] { return hlsl::SanitizerChain(options); },
            WithEveryStepsRecords(hlsl::SanitizerInputs(options)));
    }
}

INSTANTIATE_TEST_SUITE_P(, RealStepSpirvTest, ::testing::ValuesIn(kRealSteps), RealStepName);
INSTANTIATE_TEST_SUITE_P(, RealStepHlslTest, ::testing::ValuesIn(kRealSteps), RealStepName);

/// Adds the step STEP to each writer's chain right after its last span, and calls
/// `check(chain, src, inputs)` on programs of the corpus whose spans' fused paths make the nodes
/// in another order than the steps one after another.
template <typename STEP, typename CHECK>
void AfterTheLastSpanOfEachChain(const CHECK& check) {
    const spirv::Options spirv_options;
    const hlsl::Options hlsl_options;
    struct Chain {
        const char* name;
        std::function<std::unique_ptr<transform::Manager>()> make;
        transform::DataMap inputs;
    };
    Chain chains[] = {
        {"spirv", [&] { return spirv::SanitizerChain(spirv_options); },
         spirv::SanitizerInputs(spirv_options)},
        {"hlsl", [&] { return hlsl::SanitizerChain(hlsl_options); },
         hlsl::SanitizerInputs(hlsl_options)},
    };
    for (const char* name : {"cubemap__sampleCubemap.wgsl", "samplerParameters__showTexture.wgsl",
                             "samplerParameters__texturedSquare.wgsl"}) {
        const std::string text = utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
        Source::File file(name, text);
        Program src = reader::wgsl::Parse(&file);
        ASSERT_TRUE(src.IsValid()) << name << "\n" << src.Diagnostics().Str();
        for (Chain& c : chains) {
            SCOPED_TRACE(std::string(c.name) + " " + name);
            std::unique_ptr<transform::Manager> chain = c.make();
            size_t after = 0;
            for (size_t i = 0; i < chain->Transforms().size(); ++i) {
                after = chain->Transforms()[i]->Is<transform::FusedSpan>() ? i + 1 : after;
            }
            ASSERT_GT(after, 0u);
            chain->Insert<STEP>(after);
            check(*chain, src, c.inputs);
        }
    }
}

// PromoteInitializersToLet, which names what it moves, added right after the last span of each
// chain: on programs of the corpus whose spans' fused paths make the nodes in another order than
// the steps one after another, it names them the same on both paths.
TEST(SanitizeAddedStepTest, NamesAfterTheSpansDoNotDependOnThePath) {
    VESK_REQUIRE_CORPUS();
    transform::test::ScopedChainChecking off(false);
    AfterTheLastSpanOfEachChain<transform::PromoteInitializersToLet>(
        [](transform::Manager& chain, const Program& src, const transform::DataMap& inputs) {
            const std::string fused = Outcome(RunFused(chain, 0, &src, inputs));
            EXPECT_EQ(fused,
                      Outcome(RunStepByStep(chain, 0, chain.Transforms().size(), &src, inputs)));
            EXPECT_NE(fused.find("let vesk_symbol"), std::string::npos) << fused;
        });
}

// A new step that lists the calls with transform::ForEachNode and names what it adds in the
// order it meets them, added right after the last span of each chain, on the same programs: the
// walk meets the nodes in one order on both paths, and the checking mode finds nothing.
TEST(SanitizeAddedStepTest, AWalkAfterTheSpansMeetsTheNodesInOneOrder) {
    VESK_REQUIRE_CORPUS();
    AfterTheLastSpanOfEachChain<added_step_test::NamesTheCallsItMeets>(
        [](transform::Manager& chain, const Program& src, const transform::DataMap& inputs) {
            std::string fused;
            {
                transform::test::ScopedChainChecking off(false);
                fused = Outcome(RunFused(chain, 0, &src, inputs));
                EXPECT_EQ(fused, Outcome(RunStepByStep(chain, 0, chain.Transforms().size(), &src,
                                                       inputs)));
            }
            EXPECT_NE(fused.find("fn met_0_"), std::string::npos) << fused;
            // The checking mode compares the whole chain with its spans flattened (an internal
            // error fails the test).
            transform::test::ScopedChainChecking on(true);
            transform::Output out = chain.Run(&src, inputs);
            EXPECT_TRUE(out.program.IsValid()) << out.program.Diagnostics().Str();
        });
}

}  // namespace
}  // namespace vesk::writer
