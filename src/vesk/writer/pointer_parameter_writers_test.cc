// Copyright 2026 The vesk Authors
//
// Functions with pointer parameters, called or not, reach both writers: each program is written
// as SPIR-V, which must validate, and as HLSL, which glslangValidator must compile where it is
// installed. Functions that no entry point calls keep no pointer that the targets refuse.

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/pipeline_stage.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/hlsl/glslang_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer {
namespace {

/// The declarations that every program shares.
constexpr const char* kPrelude = R"(enable quorvane_experimental_full_ptr_parameters;
struct U { a : vec4u }
@group(0) @binding(0) var<storage, read_write> sb : array<u32, 4>;
@group(0) @binding(1) var<uniform> ub : U;
var<workgroup> wg : u32;
var<private> pv : u32;
)";

struct PointerCase {
    const char* name;
    /// The functions after the prelude, an entry point `main` among them
    const char* wgsl;
};

std::ostream& operator<<(std::ostream& out, const PointerCase& p) {
    return out << p.name;
}

const PointerCase kPrograms[] = {
    // Uncalled, a storage pointer after a private one.
    {"UncalledStorageAfterPrivate", R"(
fn f(q0 : ptr<private, u32>, q1 : ptr<storage, u32, read_write>) -> u32 { return 1u; }
@compute @workgroup_size(1) fn main() { sb[0] = 2u; }
)"},
    // Uncalled, passing its storage pointer on to another uncalled function.
    {"UncalledPassesStorageOn", R"(
fn f2(q : ptr<storage, u32, read_write>) -> u32 { return *q; }
fn f(q0 : ptr<private, u32>, q1 : ptr<storage, u32, read_write>) -> u32 { return f2(q1); }
@compute @workgroup_size(1) fn main() { sb[0] = 2u; }
)"},
    // A chain of two uncalled helpers below the uncalled function, with an index.
    {"UncalledChainOfTwoHelpers", R"(
fn h(q : ptr<storage, array<u32, 4>, read_write>, i : u32) -> u32 { return (*q)[i]; }
fn g(q : ptr<storage, array<u32, 4>, read_write>) -> u32 { return h(q, 1u); }
fn f(q0 : ptr<private, u32>, q1 : ptr<storage, array<u32, 4>, read_write>) -> u32 {
  return g(q1);
}
@compute @workgroup_size(1) fn main() { sb[0] = 3u; }
)"},
    // The same helper called from the entry point and from an uncalled function.
    {"CalledAndUncalledStorage", R"(
fn g(q0 : ptr<private, u32>, q : ptr<storage, u32, read_write>) -> u32 { return *q0 + *q; }
fn f(q0 : ptr<private, u32>, q1 : ptr<storage, u32, read_write>) -> u32 { return g(q0, q1); }
@compute @workgroup_size(1) fn main() { sb[0] = g(&pv, &sb[1]); }
)"},
    {"CalledAndUncalledWorkgroup", R"(
fn g(q : ptr<workgroup, u32>) -> u32 { return *q; }
fn f(q0 : ptr<private, u32>, q1 : ptr<workgroup, u32>) -> u32 { return g(q1); }
@compute @workgroup_size(1) fn main() { wg = 1u; sb[0] = g(&wg); }
)"},
    {"CalledAndUncalledUniform", R"(
fn g(q : ptr<uniform, vec4u>) -> u32 { return (*q).x; }
fn f(q0 : ptr<private, u32>, q1 : ptr<uniform, vec4u>) -> u32 { return g(q1); }
@compute @workgroup_size(1) fn main() { sb[0] = g(&ub.a); }
)"},
    // Private and function pointers of an uncalled function stay pointers, passed on as written.
    {"UncalledPassesPrivateOn", R"(
fn g(q : ptr<private, u32>) -> u32 { return *q; }
fn f(q0 : ptr<private, u32>) -> u32 { return g(q0); }
@compute @workgroup_size(1) fn main() { sb[0] = g(&pv); }
)"},
    {"UncalledPassesFunctionOn", R"(
fn g(q : ptr<function, u32>) -> u32 { return *q; }
fn f(q0 : ptr<function, u32>) -> u32 { return g(q0); }
@compute @workgroup_size(1) fn main() { var x = 1u; sb[0] = g(&x); }
)"},
};

class PointerParameterWritersTest : public testing::TestWithParam<PointerCase> {};

TEST_P(PointerParameterWritersTest, WritesValidSpirvAndHlsl) {
    const std::string wgsl = std::string(kPrelude) + GetParam().wgsl;
    Source::File file("test.wgsl", wgsl);
    Program program = reader::wgsl::Parse(&file);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str() << "\n" << wgsl;

    const spirv::Result spv = spirv::Generate(&program, spirv::Options{});
    EXPECT_TRUE(spv.success) << spv.error;
    if (spv.success) {
        EXPECT_EQ(spirv::test::SpirvTestBase::Validate(spv.spirv), "");
    }

    const hlsl::Result hlsl = hlsl::Generate(&program, hlsl::Options{});
    ASSERT_TRUE(hlsl.success) << hlsl.error;
    if (hlsl::test::HaveGlslang()) {
        EXPECT_EQ(hlsl::test::CompileFailure(hlsl.hlsl, ast::PipelineStage::kCompute, "main",
                                             GetParam().name),
                  "")
            << hlsl.hlsl;
    }
}

INSTANTIATE_TEST_SUITE_P(PointerParameterWritersTest,
                         PointerParameterWritersTest,
                         testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<PointerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::writer
