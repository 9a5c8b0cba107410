// Copyright 2026 The vesk Authors
//
// A step added to a writer's chain with one line, at any place (inside the spans that fuse too),
// takes effect on every path the chain takes: the fused steps stand for a span only where each
// step they skip says of itself that it has no work, and a new step says nothing.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/while_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/sanitize_test_support.h"
#include "vesk/writer/spirv/sanitize.h"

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

}  // namespace vesk::writer::added_step_test

VESK_INSTANTIATE_TYPEINFO(vesk::writer::added_step_test::AddedStep);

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

}  // namespace
}  // namespace vesk::writer
