// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/usage.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/utils/string_stream.h"

namespace vesk::reader::spirv {
namespace {

// One row of the table below. `make` is a plain function pointer, so a row can name an instance of
// Made or Merged, or give a lambda without captures. `name` becomes the suffix of the test's name,
// so it must be unique and made of letters and digits.
struct UsageCase {
    const char* name;
    Usage (*make)();
    const char* text;
    // Validity and completeness are separate answers: the empty usage and the texture without
    // access flags are valid but not complete. No row is complete without being valid.
    bool valid;
    bool complete;
};

class SpirvReaderUsageTest : public testing::TestWithParam<UsageCase> {};

// Holds to_str() and the stream operator to the same text, so the two printed forms cannot drift
// apart.
TEST_P(SpirvReaderUsageTest, TextValidityAndCompleteness) {
    const UsageCase& c = GetParam();
    Usage u = c.make();
    EXPECT_EQ(u.to_str(), c.text);
    utils::StringStream out;
    out << u;
    EXPECT_EQ(out.str(), c.text);
    EXPECT_EQ(u.IsValid(), c.valid);
    EXPECT_EQ(u.IsComplete(), c.complete);
}

/// @returns a usage made by `a`, merged with a usage made by `b`
template <void (Usage::*A)(), void (Usage::*B)()>
Usage Merged() {
    // Each setter runs on its own fresh Usage, so the two sets of flags meet only in Add. A
    // conflict such as read with write has to come through the merge for IsValid to report it.
    Usage x;
    (x.*A)();
    Usage y;
    (y.*B)();
    x.Add(y);
    return x;
}

/// @returns a usage made by `a`
template <void (Usage::*A)()>
Usage Made() {
    // The setters return nothing, so this wrapper gives them the shape that UsageCase::make needs.
    Usage x;
    (x.*A)();
    return x;
}

// The text lists flags in a fixed order, not in the order they were merged: DepthAndMultisampled
// adds depth first, yet "ms" is printed before "depth".
INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvReaderUsageTest,
    testing::Values(
        UsageCase{"Empty", [] { return Usage(); }, "Usage()", true, false},
        UsageCase{"Sampler", Made<&Usage::AddSampler>, "Usage(Sampler( ))", true, true},
        UsageCase{"ComparisonSampler", Made<&Usage::AddComparisonSampler>,
                  "Usage(Sampler( comparison ))", true, true},
        UsageCase{"TextureOnly", Made<&Usage::AddTexture>, "Usage(Texture( ))", true, false},
        UsageCase{"Sampled", Made<&Usage::AddSampledTexture>, "Usage(Texture( is_sampled ))", true,
                  true},
        UsageCase{"Multisampled", Made<&Usage::AddMultisampledTexture>,
                  "Usage(Texture( is_sampled ms ))", true, true},
        UsageCase{"Depth", Made<&Usage::AddDepthTexture>, "Usage(Texture( is_sampled depth ))",
                  true, true},
        UsageCase{"StorageRead", Made<&Usage::AddStorageReadTexture>, "Usage(Texture( read ))",
                  true, true},
        UsageCase{"StorageWrite", Made<&Usage::AddStorageWriteTexture>, "Usage(Texture( write ))",
                  true, true},
        UsageCase{"SamplerAndSampled", Merged<&Usage::AddSampler, &Usage::AddSampledTexture>,
                  "Usage(Sampler( )Texture( is_sampled ))", true, true},
        UsageCase{"DepthAndMultisampled",
                  Merged<&Usage::AddDepthTexture, &Usage::AddMultisampledTexture>,
                  "Usage(Texture( is_sampled ms depth ))", true, true},
        UsageCase{"ReadAndWrite",
                  Merged<&Usage::AddStorageReadTexture, &Usage::AddStorageWriteTexture>,
                  "Usage(Texture( read write ))", false, false},
        UsageCase{"SampledAndRead",
                  Merged<&Usage::AddSampledTexture, &Usage::AddStorageReadTexture>,
                  "Usage(Texture( is_sampled read ))", false, false},
        UsageCase{"SamplerAndWrite", Merged<&Usage::AddSampler, &Usage::AddStorageWriteTexture>,
                  "Usage(Sampler( )Texture( write ))", false, false},
        // Flags set by hand in combinations the setters never make.
        UsageCase{"ComparisonWithoutSampler",
                  [] {
                      // The text is the same as for an empty usage, because the comparison flag
                      // alone prints nothing. Only IsValid tells the two apart.
                      Usage u;
                      u.is_comparison_sampler = true;
                      return u;
                  },
                  "Usage()", false, false},
        UsageCase{"MultisampledWithoutSampled",
                  [] {
                      // AddTexture makes the texture group appear in the text, so this row differs
                      // from the valid Multisampled one just by the missing is_sampled flag.
                      Usage u;
                      u.AddTexture();
                      u.is_multisampled = true;
                      return u;
                  },
                  "Usage(Texture( ms ))", false, false},
        UsageCase{"DepthWithoutSampled",
                  [] {
                      Usage u;
                      u.AddTexture();
                      u.is_depth = true;
                      return u;
                  },
                  "Usage(Texture( depth ))", false, false},
        UsageCase{"SampledWithoutTexture",
                  [] {
                      // With no texture flag the whole texture group is left out of the text, so
                      // is_sampled shows up only through IsValid.
                      Usage u;
                      u.is_sampled = true;
                      return u;
                  },
                  "Usage()", false, false},
        UsageCase{"WriteWithoutTexture",
                  [] {
                      Usage u;
                      u.is_storage_write = true;
                      return u;
                  },
                  "Usage()", false, false}),
    [](const testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST(SpirvReaderUsageMergeTest, AddIsFlagwiseOrAndEqualityComparesAllFlags) {
    Usage sampled;
    sampled.AddSampledTexture();
    Usage depth;
    depth.AddDepthTexture();
    EXPECT_NE(sampled, depth);

    Usage merged = sampled;
    merged.Add(depth);
    // The depth setter sets is_sampled as well, so or-ing the sampled usage with the depth usage
    // gives exactly the depth usage.
    EXPECT_EQ(merged, depth);
    // Merging never clears a flag.
    merged.Add(Usage());
    EXPECT_EQ(merged, depth);

    Usage by_setters;
    // The comparison setter comes first on purpose for the check below: a plain AddSampler after
    // it must not clear the comparison flag.
    by_setters.AddComparisonSampler();
    by_setters.AddSampler();
    Usage by_hand;
    by_hand.is_sampler = true;
    by_hand.is_comparison_sampler = true;
    EXPECT_EQ(by_setters, by_hand);
    // This leaves a combination that IsValid would reject, but equality still has to see the
    // differing flag.
    by_hand.is_storage_write = true;
    EXPECT_NE(by_setters, by_hand);
}

}  // namespace
}  // namespace vesk::reader::spirv
