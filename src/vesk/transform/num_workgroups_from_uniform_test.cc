#include "vesk/transform/num_workgroups_from_uniform.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// One case: a program, the configured binding point and the whole expected output.
struct Case {
    const char* name;
    std::optional<BindingPoint> binding;
    const char* wgsl;
    const char* expected;
};

class NumWorkgroupsFromUniformTest : public ::testing::TestWithParam<Case>,
                                     public test::TransformTestBase {};

TEST_P(NumWorkgroupsFromUniformTest, Output) {
    const Case& c = GetParam();
    DataMap inputs;
    inputs.Add<NumWorkgroupsFromUniform::Config>(c.binding);
    EXPECT_EQ(RunTransform(NumWorkgroupsFromUniform(), c.wgsl, inputs), c.expected);
}

const Case kCases[] = {
    {"ChosenGroupAfterHighest", std::nullopt, R"(
struct In {
  @builtin(local_invocation_index) idx : u32,
  @builtin(num_workgroups) nwg : vec3<u32>,
}
@group(0) @binding(0) var<storage, read_write> a : array<u32>;
@group(3) @binding(0) var<storage, read_write> b : array<u32>;
@compute @workgroup_size(1) fn main(inputs : In) { a[inputs.idx] = inputs.nwg.x; }
)",
     R"(struct vesk_symbol {
  num_workgroups : vec3<u32>,
}

@group(4) @binding(0) var<uniform> vesk_symbol_1 : vesk_symbol;

struct In {
  @builtin(local_invocation_index)
  idx : u32,
}

@group(0) @binding(0) var<storage, read_write> a : array<u32>;

@group(3) @binding(0) var<storage, read_write> b : array<u32>;

@compute @workgroup_size(1)
fn main(inputs : In) {
  a[inputs.idx] = vesk_symbol_1.num_workgroups.x;
}
)"},
    // The structure held only the builtin: it goes with its parameter. Two entry points share
    // one buffer, at the configured binding point.
    {"OnlyMemberAndSharedBuffer", BindingPoint{7, 2}, R"(
struct In { @builtin(num_workgroups) nwg : vec3<u32>, }
var<workgroup> w : u32;
@compute @workgroup_size(1) fn m1(in : In) { w = in.nwg.y; }
@compute @workgroup_size(1) fn m2(in : In, @builtin(local_invocation_index) i : u32) {
  w = in.nwg.z + i;
}
)",
     R"(struct vesk_symbol {
  num_workgroups : vec3<u32>,
}

@group(7) @binding(2) var<uniform> vesk_symbol_1 : vesk_symbol;

var<workgroup> w : u32;

@compute @workgroup_size(1)
fn m1() {
  w = vesk_symbol_1.num_workgroups.y;
}

@compute @workgroup_size(1)
fn m2(@builtin(local_invocation_index) i : u32) {
  w = (vesk_symbol_1.num_workgroups.z + i);
}
)"},
    // No binding point anywhere: group 0. Reads are matched by names alone, so a local of the
    // same names in a helper is read from the buffer too.
    {"GroupZeroAndNameMatching", std::nullopt, R"(
struct In {
  @builtin(num_workgroups) nwg : vec3<u32>,
  @builtin(workgroup_id) wid : vec3<u32>,
}
struct Other { nwg : vec3<u32>, }
var<private> p : vec3<u32>;
fn helper() { let in = Other(); p = in.nwg; }
@compute @workgroup_size(1) fn main(in : In) { p = in.nwg + in.wid; helper(); }
)",
     R"(struct vesk_symbol {
  num_workgroups : vec3<u32>,
}

@group(0) @binding(0) var<uniform> vesk_symbol_1 : vesk_symbol;

struct In {
  @builtin(workgroup_id)
  wid : vec3<u32>,
}

struct Other {
  nwg : vec3<u32>,
}

var<private> p : vec3<u32>;

fn helper() {
  let in = Other();
  p = vesk_symbol_1.num_workgroups;
}

@compute @workgroup_size(1)
fn main(in : In) {
  p = (vesk_symbol_1.num_workgroups + in.wid);
  helper();
}
)"},
    // Declared but never read: the member goes, no buffer is made.
    {"DeclaredButUnread", std::nullopt, R"(
struct In {
  @builtin(num_workgroups) nwg : vec3<u32>,
  @builtin(local_invocation_index) idx : u32,
}
@compute @workgroup_size(1) fn main(in : In) { _ = in.idx; }
)",
     R"(struct In {
  @builtin(local_invocation_index)
  idx : u32,
}

@compute @workgroup_size(1)
fn main(in : In) {
  _ = in.idx;
}
)"},
    // Only a structure that no compute entry point takes: the program is cloned unchanged.
    {"StructureNotTakenByComputeEntryPoint", std::nullopt, R"(
struct In { @builtin(num_workgroups) nwg : vec3<u32>, }
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3<u32>) { _ = n; }
)",
     R"(struct In {
  @builtin(num_workgroups)
  nwg : vec3<u32>,
}

@compute @workgroup_size(1)
fn main(@builtin(num_workgroups) n : vec3<u32>) {
  _ = n;
}
)"},
    {"NoNumWorkgroupsIsSkipped", std::nullopt,
     "@compute @workgroup_size(1) fn main(@builtin(workgroup_id) w : vec3<u32>) { _ = w; }",
     "<skipped>"},
    {"NoNumWorkgroupsWithBindingIsSkipped", BindingPoint{0, 0},
     "@compute @workgroup_size(1) fn main() {}", "<skipped>"},
};

INSTANTIATE_TEST_SUITE_P(,
                         NumWorkgroupsFromUniformTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

class NumWorkgroupsFromUniformHasWorkTest : public ::testing::Test,
                                            public test::TransformTestBase {};

// The transform has work where an entry point's parameter or a structure member is the builtin,
// whatever else bears its name.
TEST_F(NumWorkgroupsFromUniformHasWorkTest, WhereTheBuiltinIsRead) {
    struct Case {
        const char* wgsl;
        bool work;
    };
    const Case cases[] = {
        {"@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3<u32>) {}", true},
        {"struct In { @builtin(num_workgroups) n : vec3<u32> }\n"
         "@compute @workgroup_size(1) fn main(i : In) {}",
         true},
        {"@compute @workgroup_size(1) fn main() { let num_workgroups = 1; _ = num_workgroups; }",
         false},
        {"@compute @workgroup_size(1) fn main(@builtin(workgroup_id) w : vec3<u32>) {}", false},
    };
    DataMap inputs;
    inputs.Add<NumWorkgroupsFromUniform::Config>(std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wgsl);
        Program src = Parse(c.wgsl);
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        EXPECT_EQ(NumWorkgroupsFromUniform().HasWork(&src, inputs) != Transform::Work::kNone,
                  c.work);
    }
}

class NumWorkgroupsFromUniformMissingConfigTest : public ::testing::Test,
                                                  public test::TransformTestBase {};

TEST_F(NumWorkgroupsFromUniformMissingConfigTest, ErrorOnly) {
    // The missing record is reported before the skip rule looks at the program.
    Program src = Parse("@compute @workgroup_size(1) fn main() {}");
    ASSERT_TRUE(src.IsValid());
    DataMap in, out;
    auto result = NumWorkgroupsFromUniform().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_EQ(Errors(*result),
              "missing transform data for vesk::transform::NumWorkgroupsFromUniform\n");
    EXPECT_TRUE(result->AST().GlobalDeclarations().IsEmpty());
}

}  // namespace
}  // namespace vesk::transform
