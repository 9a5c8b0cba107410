// Every valid program of the WGSL corpus, run through BuiltinPolyfill with the switches of the
// SPIR-V and of the HLSL writer chains, must give nothing to do or a valid program that re-reads.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/builtin_polyfill.h"
#include "vesk/transform/builtin_polyfill_test_evaluator.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

using Level = BuiltinPolyfill::Level;
using Builtins = BuiltinPolyfill::Builtins;

std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

std::string ReadCorpusFile(const std::string& name) {
    return utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
}

/// The switches of the SPIR-V writer chain
Builtins SpirvChain() {
    Builtins b;
    b.acosh = Level::kRangeCheck;
    b.atanh = Level::kRangeCheck;
    b.bgra8unorm = true;
    b.shift_amount_modulo = true;
    b.integer_clamp = true;
    b.count_leading_zeros = true;
    b.count_trailing_zeros = true;
    b.float_to_int = true;
    b.extract_bits = Level::kClampArguments;
    b.insert_bits = Level::kClampArguments;
    b.first_leading_bit = true;
    b.first_trailing_bit = true;
    b.integer_div_mod = true;
    b.saturate = true;
    b.texture_sample_base_clamp_to_edge = true;
    b.quantize_vector_to_f16 = true;
    b.workgroup_uniform_load = true;
    return b;
}

/// The switches of the HLSL writer chain
Builtins HlslChain() {
    Builtins b;
    b.acosh = Level::kFull;
    b.asinh = true;
    b.atanh = Level::kFull;
    b.shift_amount_modulo = true;
    b.integer_clamp = true;
    b.count_leading_zeros = true;
    b.count_trailing_zeros = true;
    b.float_to_int = true;
    b.extract_bits = Level::kFull;
    b.insert_bits = Level::kFull;
    b.first_leading_bit = true;
    b.first_trailing_bit = true;
    b.integer_div_mod = true;
    b.float_mod = true;
    b.texture_sample_base_clamp_to_edge = true;
    b.workgroup_uniform_load = true;
    return b;
}

class BuiltinPolyfillCorpusTest : public test::BuiltinPolyfillTestBase {};

TEST_F(BuiltinPolyfillCorpusTest, EveryValidProgram) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GE(files.size(), 70u);
    size_t valid = 0;
    size_t changed = 0;
    for (const std::string& name : files) {
        const std::string wgsl = ReadCorpusFile(name);
        if (!Parse(wgsl).IsValid()) {
            continue;
        }
        ++valid;
        for (const Builtins& builtins : {SpirvChain(), HlslChain()}) {
            const std::string out = Run(wgsl, builtins);
            EXPECT_NE(out.rfind("<invalid", 0), 0u) << name << ":\n" << out;
            changed += out != "<skipped>";
        }
    }
    EXPECT_GE(valid, 60u);
    // Integer divisions, shifts and conversions are common in the samples.
    EXPECT_GE(changed, 20u);
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
