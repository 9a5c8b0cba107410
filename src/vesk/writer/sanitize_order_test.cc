// Copyright 2026 The vesk Authors
//
// Pins the order constraints of the SPIR-V and HLSL sanitizer chains: each pair below names a
// transform that relies on (or rewrites the output of) another, and fails when the chain is
// reordered so that the two run the wrong way round.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "vesk/transform/add_block_attribute.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/binding_remapper.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/clamp_frag_depth.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/localize_struct_array_assignment.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/multiplanar_external_texture.h"
#include "vesk/transform/num_workgroups_from_uniform.h"
#include "vesk/transform/preserve_padding.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/truncate_interstage_variables.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/zero_init_workgroup_memory.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/sanitize.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/sanitize.h"

namespace vesk::writer {
namespace {

using namespace vesk::transform;  // NOLINT

/// `before` must run ahead of `after`: ahead of every run of it, or, with `any_after`, ahead of
/// at least one (for a transform that a chain runs twice to clean up after others).
struct Pin {
    uint64_t before;
    uint64_t after;
    const char* names;
    bool any_after = false;
};

#define PIN(BEFORE, AFTER)                                                                         \
    Pin {                                                                                          \
        utils::detail::ClassKey<BEFORE>(), utils::detail::ClassKey<AFTER>(), #BEFORE " -> " #AFTER \
    }
#define PIN_ANY(BEFORE, AFTER)                                               \
    Pin {                                                                    \
        utils::detail::ClassKey<BEFORE>(), utils::detail::ClassKey<AFTER>(), \
            #BEFORE " -> any " #AFTER, /* any_after */ true                  \
    }

/// Checks `pins` on `chain`. A pin whose transforms are not both in the chain is skipped unless
/// `all_present`, in which case the missing transform is an error.
void CheckPins(const std::vector<uint64_t>& chain,
               const std::vector<Pin>& pins,
               bool all_present,
               const std::string& label) {
    for (const Pin& pin : pins) {
        auto first_before = std::find(chain.begin(), chain.end(), pin.before);
        auto first_after = std::find(chain.begin(), chain.end(), pin.after);
        if (first_before == chain.end() || first_after == chain.end()) {
            EXPECT_FALSE(all_present) << label << ": " << pin.names << ": a transform is missing";
            continue;
        }
        auto last_after = std::find(chain.rbegin(), chain.rend(), pin.after).base() - 1;
        auto limit = pin.any_after ? last_after : first_after;
        EXPECT_LT(first_before - chain.begin(), limit - chain.begin())
            << label << ": " << pin.names << " is out of order";
    }
}

std::vector<Pin> SpirvPins() {
    return {
        PIN(Unshadow, SimplifyPointers),
        PIN(ExpandCompoundAssignment, SimplifyPointers),
        PIN(ExpandCompoundAssignment, BuiltinPolyfill),
        PIN(DisableUniformityAnalysis, BuiltinPolyfill),
        PIN(ClampFragDepth, CanonicalizeEntryPointIO),
        PIN(ClampFragDepth, AddBlockAttribute),
        PIN(PreservePadding, DirectVariableAccess),
        PIN(PreservePadding, ForLoopToLoop),
        PIN(PromoteSideEffectsToDecl, VarForDynamicIndex),
        PIN(Robustness, BuiltinPolyfill),
        PIN(BindingRemapper, MultiplanarExternalTexture),
        PIN(BuiltinPolyfill, DirectVariableAccess),
        PIN(ZeroInitWorkgroupMemory, CanonicalizeEntryPointIO),
        PIN(ZeroInitWorkgroupMemory, ForLoopToLoop),
    };
}

std::vector<Pin> HlslPins() {
    return {
        PIN(Unshadow, SimplifyPointers),
        PIN(ExpandCompoundAssignment, SimplifyPointers),
        PIN(ExpandCompoundAssignment, BuiltinPolyfill),
        PIN(DisableUniformityAnalysis, BuiltinPolyfill),
        PIN_ANY(LocalizeStructArrayAssignment, SimplifyPointers),
        PIN(PromoteSideEffectsToDecl, PromoteInitializersToLet),
        PIN(Robustness, BuiltinPolyfill),
        PIN(MultiplanarExternalTexture, BindingRemapper),
        PIN(BuiltinPolyfill, DirectVariableAccess),
        PIN(ZeroInitWorkgroupMemory, CanonicalizeEntryPointIO),
        PIN(CanonicalizeEntryPointIO, TruncateInterstageVariables),
        PIN(CanonicalizeEntryPointIO, NumWorkgroupsFromUniform),
        PIN(ArrayLengthFromUniform, CalculateArrayLength),
    };
}

TEST(SanitizeOrderTest, SpirvChainKeepsItsPinnedPairs) {
    for (int bits = 0; bits < 16; ++bits) {
        spirv::Options options;
        options.clamp_frag_depth = (bits & 1) != 0;
        options.disable_robustness = (bits & 2) != 0;
        options.disable_workgroup_init = (bits & 4) != 0;
        options.use_zero_init_extension = (bits & 8) != 0;
        const std::vector<uint64_t> chain = spirv::SanitizerTransformKeys(options);
        const std::string label = "spirv options " + std::to_string(bits);
        ASSERT_FALSE(chain.empty()) << label;
        EXPECT_EQ(chain.front(), utils::detail::ClassKey<UnshadowBuiltins>()) << label;
        // Every transform of the chain is present when all optional ones are on (bits == 1).
        CheckPins(chain, SpirvPins(), bits == 1, label);
    }
}

TEST(SanitizeOrderTest, HlslChainKeepsItsPinnedPairs) {
    for (int bits = 0; bits < 8; ++bits) {
        hlsl::Options options;
        options.disable_robustness = (bits & 1) != 0;
        options.disable_workgroup_init = (bits & 2) != 0;
        options.truncate_interstage_variables = (bits & 4) != 0;
        const std::vector<uint64_t> chain = hlsl::SanitizerTransformKeys(options);
        const std::string label = "hlsl options " + std::to_string(bits);
        ASSERT_FALSE(chain.empty()) << label;
        EXPECT_EQ(chain.front(), utils::detail::ClassKey<UnshadowBuiltins>()) << label;
        CheckPins(chain, HlslPins(), bits == 4, label);
    }
}

TEST(SanitizeOrderTest, CheckPinsCatchesASwappedPair) {
    const uint64_t a = 1, s = 2, b = 3, x = 4;
    const std::vector<uint64_t> chain{a, s, b, s};
    CheckPins(chain, {{a, s, "a s"}, {b, s, "b any s", true}}, true, "good");
    // Each of these is wrong, so each must be reported.
    for (const Pin& pin :
         std::vector<Pin>{{s, a, "s a"}, {b, s, "b s"}, {s, a, "s any a", true}, {x, a, "x a"}}) {
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            CheckPins(chain, {pin}, true, "bad");
        }
        EXPECT_EQ(failures.size(), 1) << pin.names;
    }
}

// workgroupUniformLoad() polyfilled is a plain load between barriers: branching on its result
// around a barrier passes the uniformity analysis before BuiltinPolyfill, fails it after, unless
// DisableUniformityAnalysis ran first. The real chains get it right.
class SanitizeOrderProgramTest : public ::testing::Test,
                                 public transform::test::TransformTestBase {};

TEST_F(SanitizeOrderProgramTest, UniformityAnalysisIsOffBeforeThePolyfill) {
    const char* wgsl = R"(
var<workgroup> flag : u32;

@compute @workgroup_size(4)
fn main() {
  if (workgroupUniformLoad(&flag) > 0u) {
    workgroupBarrier();
  }
}
)";
    Program src = Parse(wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);

    BuiltinPolyfill::Builtins polyfills;
    polyfills.workgroup_uniform_load = true;
    DataMap inputs;
    inputs.Add<BuiltinPolyfill::Config>(polyfills);

    {
        Manager wrong_order;
        wrong_order.Add<BuiltinPolyfill>();
        wrong_order.Add<DisableUniformityAnalysis>();
        Output out = wrong_order.Run(&src, inputs);
        EXPECT_FALSE(out.program.IsValid());
        EXPECT_NE(Errors(out.program).find("uniform"), std::string::npos) << Errors(out.program);
    }
    {
        Manager right_order;
        right_order.Add<DisableUniformityAnalysis>();
        right_order.Add<BuiltinPolyfill>();
        Output out = right_order.Run(&src, inputs);
        EXPECT_TRUE(out.program.IsValid()) << Errors(out.program);
    }

    Program spirv_out = spirv::Sanitize(&src, spirv::Options{});
    EXPECT_TRUE(spirv_out.IsValid()) << Errors(spirv_out);
    hlsl::SanitizedResult hlsl_out = hlsl::Sanitize(&src, hlsl::Options{});
    EXPECT_TRUE(hlsl_out.program.IsValid()) << Errors(hlsl_out.program);
}

}  // namespace
}  // namespace vesk::writer
