// Every valid program of the WGSL corpus goes through the expression and control-flow transforms
// in the relative orders of the SPIR-V and HLSL writer chains (with those chains'
// configurations), and through each of the transforms that lower phonies, matrix initializers
// and conversions, struct-array assignments and initializers alone: every program in between
// must be valid, and the final text must re-read as a valid program.

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/localize_struct_array_assignment.h"
#include "vesk/transform/merge_return.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_continue_in_switch.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/vectorize_matrix_conversions.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

using Level = BuiltinPolyfill::Level;

// The names carry no directory: `ReadCorpusFile` puts `VESK_CORPUS_DIR` and a slash in front of
// each one before reading it.
std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

std::string ReadCorpusFile(const std::string& name) {
    return utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
}

/// The polyfill switches of the SPIR-V writer chain
BuiltinPolyfill::Builtins SpirvPolyfills() {
    // Switches not named here keep the defaults of `Builtins`. Compared with `HlslPolyfills`,
    // acosh and atanh get just the range check and the two bit-field builtins just clamped
    // arguments. `bgra8unorm`, `saturate` and `quantize_vector_to_f16` are set here and not there;
    // `asinh` and `float_mod` are set there and not here.
    BuiltinPolyfill::Builtins b;
    b.acosh = Level::kRangeCheck;
    b.atanh = Level::kRangeCheck;
    b.bgra8unorm = true;
    b.shift_amount_modulo = true;
    b.integer_clamp = true;
    b.count_leading_zeros = true;
    b.count_trailing_zeros = true;
    b.float_to_int = true;
    b.extract_bits = Level::kClampArguments;
    b.first_leading_bit = true;
    b.first_trailing_bit = true;
    b.insert_bits = Level::kClampArguments;
    b.integer_div_mod = true;
    b.saturate = true;
    b.texture_sample_base_clamp_to_edge = true;
    b.quantize_vector_to_f16 = true;
    b.workgroup_uniform_load = true;
    return b;
}

/// The polyfill switches of the HLSL writer chain
BuiltinPolyfill::Builtins HlslPolyfills() {
    BuiltinPolyfill::Builtins b;
    b.acosh = Level::kFull;
    b.asinh = true;
    b.atanh = Level::kFull;
    b.shift_amount_modulo = true;
    b.integer_clamp = true;
    b.count_leading_zeros = true;
    b.count_trailing_zeros = true;
    b.float_to_int = true;
    b.extract_bits = Level::kFull;
    b.first_leading_bit = true;
    b.first_trailing_bit = true;
    b.insert_bits = Level::kFull;
    b.integer_div_mod = true;
    b.float_mod = true;
    b.texture_sample_base_clamp_to_edge = true;
    b.workgroup_uniform_load = true;
    return b;
}

/// A chain: its transforms in order and its input records.
struct Chain {
    // Run from first to last, so the order of the `push_back` calls is what the tests exercise.
    // The chain owns its transforms, which makes it movable but not copyable.
    std::vector<std::unique_ptr<Transform>> transforms;
    // One map for the whole chain: `RunOverCorpus` hands it unchanged to each transform. A
    // transform that takes a configuration needs its record added here before the run.
    DataMap inputs;
};

// The loop and return rewrites (`WhileToLoop`, `MergeReturn`, `ForLoopToLoop`),
// `VectorizeMatrixConversions` and `VarForDynamicIndex` are in this chain and not in `HlslChain`.
// `RemovePhonies` comes before `BuiltinPolyfill` and `DirectVariableAccess` here and after them
// there, so the two chain tests cover both orders.
Chain SpirvChain() {
    Chain c;
    c.transforms.push_back(std::make_unique<DisableUniformityAnalysis>());
    c.transforms.push_back(std::make_unique<ExpandCompoundAssignment>());
    c.transforms.push_back(std::make_unique<PromoteSideEffectsToDecl>());
    c.transforms.push_back(std::make_unique<RemovePhonies>());
    c.transforms.push_back(std::make_unique<VectorizeScalarMatrixInitializers>());
    c.transforms.push_back(std::make_unique<VectorizeMatrixConversions>());
    c.transforms.push_back(std::make_unique<WhileToLoop>());
    c.transforms.push_back(std::make_unique<MergeReturn>());
    c.transforms.push_back(std::make_unique<BuiltinPolyfill>());
    c.transforms.push_back(std::make_unique<DirectVariableAccess>());
    c.transforms.push_back(std::make_unique<DemoteToHelper>());
    c.transforms.push_back(std::make_unique<VarForDynamicIndex>());
    // Being last, it also has to cope with any `for` statement that the transforms before it
    // changed or left in place.
    c.transforms.push_back(std::make_unique<ForLoopToLoop>());
    c.inputs.Add<BuiltinPolyfill::Config>(SpirvPolyfills());
    // Both pointer rewrites are switched on for this chain; `HlslChain` adds no such record, so
    // `DirectVariableAccess` runs there without a configuration.
    DirectVariableAccess::Options options;
    options.rewrite_private_pointers = true;
    options.rewrite_function_pointers = true;
    c.inputs.Add<DirectVariableAccess::Config>(options);
    return c;
}

// `LocalizeStructArrayAssignment`, `PromoteInitializersToLet` and `RemoveContinueInSwitch` are in
// this chain and not in `SpirvChain`.
Chain HlslChain() {
    Chain c;
    c.transforms.push_back(std::make_unique<DisableUniformityAnalysis>());
    c.transforms.push_back(std::make_unique<ExpandCompoundAssignment>());
    c.transforms.push_back(std::make_unique<LocalizeStructArrayAssignment>());
    c.transforms.push_back(std::make_unique<PromoteSideEffectsToDecl>());
    c.transforms.push_back(std::make_unique<BuiltinPolyfill>());
    c.transforms.push_back(std::make_unique<DirectVariableAccess>());
    c.transforms.push_back(std::make_unique<VectorizeScalarMatrixInitializers>());
    c.transforms.push_back(std::make_unique<RemovePhonies>());
    c.transforms.push_back(std::make_unique<DemoteToHelper>());
    c.transforms.push_back(std::make_unique<PromoteInitializersToLet>());
    c.transforms.push_back(std::make_unique<RemoveContinueInSwitch>());
    c.inputs.Add<BuiltinPolyfill::Config>(HlslPolyfills());
    return c;
}

class ExpressionTransformChainsTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs `chain` over every valid corpus program.
    /// @returns the number of programs that at least one transform rewrote
    size_t RunOverCorpus(const Chain& chain) {
        size_t loaded = 0;
        size_t rewritten = 0;
        for (const std::string& name : CorpusFiles()) {
            Program src = Parse(ReadCorpusFile(name));
            // A corpus file that does not load as a valid program is skipped and is no failure.
            // The check on `loaded` at the end keeps this from hiding a corpus that mostly fails
            // to load.
            if (!src.IsValid()) {
                continue;
            }
            ++loaded;
            // Owns the newest rewritten program. While it is empty, no transform has rewritten
            // anything and `program` still points at `src`.
            std::optional<Program> current;
            const Program* program = &src;
            bool ok = true;
            for (const auto& transform : chain.transforms) {
                // Made anew for each transform and then dropped: no output record reaches the next
                // transform.
                DataMap outputs;
                std::optional<Program> result = transform->Apply(program, chain.inputs, outputs);
                // An empty result means that the transform left the program alone, so the next one
                // gets the same input again.
                if (!result) {
                    continue;
                }
                if (!result->IsValid()) {
                    // `ADD_FAILURE` does not leave the function. The `break` gives up the rest of
                    // the chain for this program, and the outer loop goes on, so one run can
                    // report several bad programs.
                    ADD_FAILURE() << name << ": " << transform->TypeInfo().name
                                  << " gave an invalid program:\n"
                                  << Errors(*result);
                    ok = false;
                    break;
                }
                // From the second rewrite on, this overwrites the program that `Apply` has just
                // read, so it must come after the call is finished with its input. If the second
                // and fifth transforms rewrite, the first two read `src`, the third to fifth read
                // the output of the second, and the sixth reads the output of the fifth.
                current = std::move(result);
                program = &*current;
            }
            // Validity is checked after each rewrite, but the text is printed and read back just
            // once, for the end of the chain. Programs that no transform touched are not counted.
            if (ok && current) {
                ++rewritten;
                SCOPED_TRACE(name);
                ExpectReReads(Str(*current));
            }
        }
        // At least 61 programs must load, so an empty or mostly unreadable corpus cannot pass with
        // nothing tested.
        EXPECT_GT(loaded, 60u);
        return rewritten;
    }
};

TEST_F(ExpressionTransformChainsTest, SpirvChainOverCorpus) {
    VESK_REQUIRE_CORPUS();
    // One rewritten program is enough. The check catches a chain that leaves the whole corpus as
    // it was, where no result would have been validated.
    EXPECT_GT(RunOverCorpus(SpirvChain()), 0u);
}

TEST_F(ExpressionTransformChainsTest, HlslChainOverCorpus) {
    VESK_REQUIRE_CORPUS();
    EXPECT_GT(RunOverCorpus(HlslChain()), 0u);
}

TEST_F(ExpressionTransformChainsTest, EachNewTransformAloneOverCorpus) {
    VESK_REQUIRE_CORPUS();
    // Factories instead of instances: each chain takes ownership of its transform, and an
    // initializer list cannot hand over `unique_ptr` elements, since it copies them.
    std::vector<std::function<std::unique_ptr<Transform>()>> makers{
        [] { return std::make_unique<RemovePhonies>(); },
        [] { return std::make_unique<VectorizeScalarMatrixInitializers>(); },
        [] { return std::make_unique<VectorizeMatrixConversions>(); },
        [] { return std::make_unique<LocalizeStructArrayAssignment>(); },
        [] { return std::make_unique<PromoteInitializersToLet>(); },
    };
    for (auto& make : makers) {
        Chain chain;
        // The chain's `inputs` stay empty, so the transform runs without any configuration record.
        chain.transforms.push_back(make());
        SCOPED_TRACE(chain.transforms[0]->TypeInfo().name);
        // The returned count is not checked, so a transform that finds nothing to rewrite in the
        // corpus passes. The checks inside `RunOverCorpus` still apply: enough programs load, each
        // result is valid and its text re-reads.
        RunOverCorpus(chain);
    }
}

}  // namespace
}  // namespace vesk::transform
