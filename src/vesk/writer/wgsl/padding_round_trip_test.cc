// Copyright 2026 The vesk Authors
//
// Structures whose members a layout attribute moves get padding members in the WGSL text of a
// program read from SPIR-V. Each program below builds such structures by value; it is written as
// SPIR-V, read, and written as WGSL, which must read back. The program read back is written as
// SPIR-V again and run: every member must keep its value.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::writer::wgsl {
namespace {

using spirv::test::RunnerBuffer;
using spirv::test::VulkanRunner;

/// Declarations of every program: `out` receives the results, `sb` and `ub` make the
/// structures host-shareable, which gives them explicit offsets in SPIR-V.
constexpr const char* kPrelude = R"(
struct S0 { m0 : u32, @align(32) m1 : vec2<f32>, m2 : i32 }
struct Outer { a : u32, @align(64) s : S0, b : u32 }
struct In { x : u32 }
struct UOuter { i : In, @align(32) y : u32, @align(64) z : vec2<f32> }
@group(0) @binding(0) var<storage, read_write> out : array<u32, 8>;
@group(0) @binding(1) var<storage, read_write> sb : Outer;
@group(0) @binding(2) var<storage, read_write> sa : array<S0, 2>;
@group(0) @binding(3) var<uniform> ub : UOuter;
fn put(s : S0, at : u32) {
  out[at] = s.m0;
  out[at + 1] = u32(s.m1.x);
  out[at + 2] = u32(s.m1.y);
  out[at + 3] = u32(s.m2);
}
)";

struct PaddingCase {
    const char* name;
    /// The entry point `main` and what it needs, after the prelude
    const char* wgsl;
    /// The words of `out` after the run
    std::vector<uint32_t> expected;
};

std::ostream& operator<<(std::ostream& out, const PaddingCase& c) {
    return out << c.name;
}

const PaddingCase kCases[] = {
    {"FunctionVariable",
     R"(
@compute @workgroup_size(1) fn main() {
  var v : S0 = S0(1u, vec2f(2.0, 3.0), 4i);
  sa[0] = v;
  put(v, 0u);
  v.m0 = 5u;
  put(v, 4u);
}
)",
     {1, 2, 3, 4, 5, 2, 3, 4}},
    {"PrivateInitializer",
     R"(
var<private> p : S0 = S0(6u, vec2f(7.0, 8.0), 9i);
@compute @workgroup_size(1) fn main() {
  sa[1] = p;
  put(p, 0u);
}
)",
     {6, 7, 8, 9, 0, 0, 0, 0}},
    {"LetOfConstant",
     R"(
const C = S0(10u, vec2f(11.0, 12.0), 13i);
@compute @workgroup_size(1) fn main() {
  let x = C;
  sa[0] = x;
  put(x, 4u);
}
)",
     {0, 0, 0, 0, 10, 11, 12, 13}},
    {"WorkgroupStore",
     R"(
var<workgroup> w : S0;
@compute @workgroup_size(1) fn main() {
  w = S0(out[7] + 14u, vec2f(15.0, 16.0), 17i);
  workgroupBarrier();
  sa[0] = w;
  put(w, 0u);
}
)",
     {14, 15, 16, 17, 0, 0, 0, 0}},
    {"ZeroValue",
     R"(
@compute @workgroup_size(1) fn main() {
  var v = S0();
  sa[0] = v;
  v.m2 = 18i;
  put(v, 0u);
  put(S0(), 4u);
}
)",
     {0, 0, 0, 18, 0, 0, 0, 0}},
    {"NestedStructure",
     R"(
@compute @workgroup_size(1) fn main() {
  var o = Outer(19u, S0(20u, vec2f(21.0, 22.0), 23i), 24u);
  sb = o;
  put(o.s, 0u);
  out[4] = o.a;
  out[5] = o.b;
}
)",
     {20, 21, 22, 23, 19, 24, 0, 0}},
    {"ArrayOfStructures",
     R"(
@compute @workgroup_size(1) fn main() {
  var a = array<S0, 2>(S0(25u, vec2f(26.0, 27.0), 28i), S0(29u, vec2f(30.0, 31.0), 32i));
  sa = a;
  put(a[0], 0u);
  put(a[1], 4u);
}
)",
     {25, 26, 27, 28, 29, 30, 31, 32}},
    // In uniform memory the gap after `i` is written as the member's own size, the one
    // before `z` as a padding member.
    {"UniformLayout",
     R"(
@compute @workgroup_size(1) fn main() {
  var v = UOuter(In(33u), 34u, vec2f(35.0, 36.0));
  v.y = v.y + ub.y;
  out[0] = v.i.x;
  out[1] = v.y;
  out[2] = u32(v.z.x);
  out[3] = u32(v.z.y);
}
)",
     {33, 34, 35, 36, 0, 0, 0, 0}},
};

/// @returns the words of `out` after a run of `spirv`, or an error text in `error`
std::vector<uint32_t> RunOut(const std::vector<uint32_t>& spirv, std::string* error) {
    std::vector<RunnerBuffer> buffers(4);
    buffers[0].words.assign(8, 0);
    buffers[1].binding = 1;
    buffers[1].words.assign(64, 0);
    buffers[2].binding = 2;
    buffers[2].words.assign(64, 0);
    buffers[3].binding = 3;
    buffers[3].kind = RunnerBuffer::Kind::kUniform;
    buffers[3].words.assign(32, 0);
    *error = VulkanRunner::Get().Run(spirv, "main", buffers);
    return buffers[0].words;
}

class WgslPaddingRoundTripTest : public ::testing::TestWithParam<PaddingCase> {};

TEST_P(WgslPaddingRoundTripTest, ConstructorsFillThePaddingMembers) {
    const PaddingCase& c = GetParam();
    const std::string source = std::string(kPrelude) + c.wgsl;
    Source::File file("test.wgsl", source);
    Program program = reader::wgsl::Parse(&file);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const spirv::Result first = spirv::Generate(&program, spirv::Options{});
    ASSERT_TRUE(first.success) << first.error;

    Program read = reader::spirv::Parse(first.spirv, reader::spirv::Options{});
    ASSERT_TRUE(read.IsValid()) << read.Diagnostics().Str();
    const Result written = Generate(&read, Options{});
    ASSERT_TRUE(written.success) << written.error;
    ASSERT_NE(written.wgsl.find("padding : u32,"), std::string::npos) << written.wgsl;
    Source::File written_file("written.wgsl", written.wgsl);
    Program again = reader::wgsl::Parse(&written_file);
    ASSERT_TRUE(again.IsValid()) << again.Diagnostics().Str() << "\n" << written.wgsl;
    const spirv::Result second = spirv::Generate(&again, spirv::Options{});
    ASSERT_TRUE(second.success) << second.error;

    VESK_REQUIRE_VULKAN_DEVICE();
    std::string error;
    EXPECT_EQ(RunOut(first.spirv, &error), c.expected);
    ASSERT_EQ(error, "");
    EXPECT_EQ(RunOut(second.spirv, &error), c.expected) << written.wgsl;
    ASSERT_EQ(error, "");
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         WgslPaddingRoundTripTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PaddingCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::writer::wgsl
