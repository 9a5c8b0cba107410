// Copyright 2026 The vesk Authors
//
// What modules of other producers compute once read back, for what the reader does at module
// level, with built-ins and with control flow: workgroup memory with a null initializer, the
// workgroup id and number of workgroups read in helper functions, an interpolation decoration
// on a built-in input, OpKill and demotion, and structured control flow laid out in a legal
// order of its own. Each compute program runs on a Vulkan device as it is, and again after our
// reader has read it and our SPIR-V writer has written it; both runs must leave in the program's
// buffer the words worked out by hand below.
//
// Every compute program has one storage buffer at set 0, binding 0; its first entry point is
// run. The fragment programs are drawn over an 8x8 viewport, with one colour output and the
// resources a row gives; their pixels are compared with those worked out by hand, drawn as the
// module is and drawn after the read-back.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "gtest/gtest.h"
#include "spirv-tools/libspirv.hpp"
#include "spirv-tools/optimizer.hpp"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/producer_test_support.h"
#include "vesk/reader/spirv/ssa_form_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::Language;
using test::RoundTripRow;
using writer::spirv::test::RunnerBuffer;
using writer::spirv::test::RunnerDraw;
using writer::spirv::test::VulkanRunner;

/// The functions of the entry points of TwoEntryPointsModule().
constexpr const char* kFirst = R"(      %first = OpFunction %void None %fn
         %f0 = OpLabel
          %a = OpFunctionCall %uint %helper %uint_1
         %pn = OpAccessChain %ptr_in_u %nwg %uint_0
          %n = OpLoad %uint %pn
        %sum = OpIAdd %uint %a %n
         %p0 = OpAccessChain %ptr_u %buf %uint_0
               OpStore %p0 %sum
               OpReturn
               OpFunctionEnd
)";
constexpr const char* kSecond = R"(     %second = OpFunction %void None %fn
         %s0 = OpLabel
          %c = OpFunctionCall %uint %helper %uint_5
         %p1 = OpAccessChain %ptr_u %buf %uint_1
               OpStore %p1 %c
               OpReturn
               OpFunctionEnd
)";

/// Two compute entry points that call one helper, which calls a barrier under a condition on
/// the workgroup id: `first` stores helper(1) plus the number of workgroups at word 0, `second`
/// stores helper(5) at word 1. The row runs the entry point that comes first, whose function
/// comes first too.
std::string TwoEntryPointsModule(bool second_first) {
    const std::string first = "OpEntryPoint GLCompute %first \"first\" %wid %nwg\n";
    const std::string second = "OpEntryPoint GLCompute %second \"second\" %wid\n";
    return R"(               OpCapability Shader
               OpMemoryModel Logical GLSL450
)" + (second_first ? second + first : first + second) +
           R"(               OpExecutionMode %first LocalSize 1 1 1
               OpExecutionMode %second LocalSize 1 1 1
               OpName %wid "wid"
               OpName %nwg "nwg"
               OpName %helper "helper"
               OpDecorate %wid BuiltIn WorkgroupId
               OpDecorate %nwg BuiltIn NumWorkgroups
               OpDecorate %B Block
               OpMemberDecorate %B 0 Offset 0
               OpMemberDecorate %B 1 Offset 4
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
    %fn_uint = OpTypeFunction %uint %uint
       %bool = OpTypeBool
         %v3 = OpTypeVector %uint 3
  %ptr_in_v3 = OpTypePointer Input %v3
   %ptr_in_u = OpTypePointer Input %uint
        %wid = OpVariable %ptr_in_v3 Input
        %nwg = OpVariable %ptr_in_v3 Input
          %B = OpTypeStruct %uint %uint
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_5 = OpConstant %uint 5
   %uint_264 = OpConstant %uint 264
     %helper = OpFunction %uint None %fn_uint
          %k = OpFunctionParameter %uint
         %h0 = OpLabel
         %px = OpAccessChain %ptr_in_u %wid %uint_0
          %x = OpLoad %uint %px
        %is0 = OpIEqual %bool %x %uint_0
               OpSelectionMerge %h2 None
               OpBranchConditional %is0 %h1 %h2
         %h1 = OpLabel
               OpControlBarrier %uint_2 %uint_2 %uint_264
         %k1 = OpIAdd %uint %k %uint_1
               OpBranch %h2
         %h2 = OpLabel
          %r = OpPhi %uint %k1 %h1 %uint_0 %h0
               OpReturnValue %r
               OpFunctionEnd
)" + (second_first ? std::string(kSecond) + kFirst : std::string(kFirst) + kSecond);
}

/// A switch on word 0 of 130 cases, each case a selection on word 1 that stores a value of its
/// own in word 2 (3 * case + 7), laid out with every case header first and the blocks of the
/// selections after them: a legal order, of structured depth 2.
std::string LateMergeSwitchModule() {
    constexpr int kCases = 130;
    std::string constants;
    std::string targets;
    std::string headers;
    std::string bodies;
    for (int k = 0; k < kCases; k++) {
        const std::string n = std::to_string(k);
        constants += "%value" + n + " = OpConstant %uint " + std::to_string(3 * k + 7) + "\n";
        targets += " " + n + " %case" + n;
        headers += "%case" + n + " = OpLabel\nOpSelectionMerge %merge" + n +
                   " None\nOpBranchConditional %same %then" + n + " %merge" + n + "\n";
        bodies += "%then" + n + " = OpLabel\nOpStore %p2 %value" + n + "\nOpBranch %merge" + n +
                  "\n%merge" + n + " = OpLabel\nOpBranch %switch_merge\n";
    }
    return R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
OpDecorate %B Block
OpDecorate %rta ArrayStride 4
OpMemberDecorate %B 0 Offset 0
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%fn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%bool = OpTypeBool
%rta = OpTypeRuntimeArray %uint
%B = OpTypeStruct %rta
%ptr_B = OpTypePointer StorageBuffer %B
%ptr_u = OpTypePointer StorageBuffer %uint
%buf = OpVariable %ptr_B StorageBuffer
%uint_0 = OpConstant %uint 0
%uint_1 = OpConstant %uint 1
%uint_2 = OpConstant %uint 2
)" + constants +
           R"(%main = OpFunction %void None %fn
%entry = OpLabel
%p0 = OpAccessChain %ptr_u %buf %uint_0 %uint_0
%p1 = OpAccessChain %ptr_u %buf %uint_0 %uint_1
%p2 = OpAccessChain %ptr_u %buf %uint_0 %uint_2
%selector = OpLoad %uint %p0
%other = OpLoad %uint %p1
%same = OpIEqual %bool %selector %other
OpSelectionMerge %switch_merge None
OpSwitch %selector %switch_merge)" +
           targets + "\n" + headers + bodies + "%switch_merge = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

/// The compute programs.
std::vector<RoundTripRow> ComputeRows() {
    std::vector<RoundTripRow> rows;

    // Workgroup memory with a null initializer: WGSL zeroes workgroup memory itself, and takes
    // no initializer for it.
    rows.push_back({"WorkgroupNullInitializer",
                    Language::kGlsl,
                    R"(
#version 450
#extension GL_EXT_null_initializer : enable
layout(local_size_x = 4) in;
layout(set = 0, binding = 0) buffer B { uint v[]; } b;
shared uint total = {};
shared uint slots[4] = {};
void main() {
  atomicAdd(total, gl_LocalInvocationID.x + 1u);
  slots[gl_LocalInvocationID.x] += 2u;
  barrier();
  if (gl_LocalInvocationID.x == 0u) {
    b.v[0] = total;
    b.v[1] = slots[0] + slots[1] + slots[2] + slots[3];
  }
}
)",
                    {0xdead, 0xdead},
                    // 1 + 2 + 3 + 4, and 2 in each of four slots
                    {10, 8},
                    {spv::Op::OpConstantNull}});

    // The workgroup id and the number of workgroups, read by a helper two calls down that calls
    // a barrier under a condition on them: every function on the way receives them.
    rows.push_back({"WorkgroupIdTwoCallsDown",
                    Language::kGlsl,
                    R"(
#version 450
layout(local_size_x = 2) in;
layout(set = 0, binding = 0) buffer B { uint v[]; } b;
shared uint s;
uint inner(uint k) {
  uint r = 0u;
  if (gl_WorkGroupID.x == 0u) {
    if (gl_LocalInvocationID.x == 0u) {
      s = gl_NumWorkGroups.x * 10u + k;
    }
    barrier();
    r = s;
  }
  return r;
}
void outer() {
  b.v[gl_LocalInvocationID.x] = inner(3u) + gl_WorkGroupID.y;
}
void main() {
  outer();
}
)",
                    {0xdead, 0xdead},
                    // one workgroup: 1 * 10 + 3, in both invocations
                    {13, 13},
                    {spv::Op::OpFunctionCall, spv::Op::OpControlBarrier}});
    // Two entry points share the helper: each passes its own.
    static const std::string first_entry_first = TwoEntryPointsModule(false);
    static const std::string second_entry_first = TwoEntryPointsModule(true);
    rows.push_back({"WorkgroupIdOfTheFirstEntryPoint",
                    Language::kAssembly,
                    first_entry_first.c_str(),
                    {0xdead, 0xdead},
                    // helper(1) is 2 in workgroup 0, plus one workgroup
                    {3, 0xdead},
                    {spv::Op::OpFunctionCall, spv::Op::OpControlBarrier}});
    rows.push_back({"WorkgroupIdOfTheSecondEntryPoint",
                    Language::kAssembly,
                    second_entry_first.c_str(),
                    {0xdead, 0xdead},
                    // helper(5) is 6 in workgroup 0
                    {0xdead, 6},
                    {spv::Op::OpFunctionCall, spv::Op::OpControlBarrier}});

    // Structured control flow within the statement nesting limit, whatever the order of its
    // blocks.
    static const std::string late_merges = LateMergeSwitchModule();
    rows.push_back({"SwitchOfManyCasesWithLateMerges",
                    Language::kAssembly,
                    late_merges.c_str(),
                    {101, 101, 0xdead},
                    // case 101 stores 3 * 101 + 7
                    {101, 101, 310},
                    {spv::Op::OpSwitch, spv::Op::OpSelectionMerge}});

    return rows;
}

class ProducerControlExecutionTest : public ::testing::TestWithParam<RoundTripRow> {};

TEST_P(ProducerControlExecutionTest, ReadBackComputesWhatTheModuleComputes) {
    test::ExpectReadBackComputes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs,
                         ProducerControlExecutionTest,
                         ::testing::ValuesIn(ComputeRows()),
                         [](const ::testing::TestParamInfo<RoundTripRow>& info) {
                             return std::string(info.param.name);
                         });

// ---- Fragment programs -------------------------------------------------------------------------

/// The colour one fragment writes, or nothing for a fragment that is killed (its pixel keeps
/// the clear colour, zero).
using Colour = std::optional<std::array<float, 4>>;

/// One fragment program and the colour of each of its pixels.
struct DrawRow {
    const char* name;
    Language language;
    const char* source;
    /// The colour of the pixel at column `x` and row `y` (the fragment's coordinates are
    /// x + 0.5 and y + 0.5)
    Colour (*colour)(uint32_t x, uint32_t y);
    /// The opcodes that one form of the module at least must hold
    std::vector<spv::Op> shape;
    /// The resources of the draw, or null for none
    std::vector<RunnerBuffer> (*resources)();
};

std::ostream& operator<<(std::ostream& out, const DrawRow& row) {
    return out << row.name;
}

/// The side of the square viewport, in pixels
constexpr uint32_t kSize = 8;

/// Compiles a shader of `stage` ("frag" or "vert") with glslangValidator.
/// @returns the module, or nothing with the compiler's output in `log`
std::vector<uint32_t> CompileStage(const std::string& name,
                                   Language language,
                                   const std::string& stage,
                                   const std::string& source,
                                   std::string* log) {
    return test::CompileWithGlslang(name, language == Language::kHlsl, source, log, stage);
}

using test::kCoveringTriangle;

/// @returns the texels the row's colours give, four words each, row after row
std::vector<uint32_t> ExpectedTexels(const DrawRow& row) {
    return test::ExpectedTexels(row.colour, kSize);
}

/// @returns the texels that a draw with `fragment` gives, or nothing after adding a failure
std::vector<uint32_t> DrawOnDevice(const std::vector<uint32_t>& fragment,
                                   const std::vector<uint32_t>& vertex,
                                   const DrawRow& row) {
    return test::DrawOnDevice(
        fragment, vertex, kSize,
        row.resources != nullptr ? row.resources() : std::vector<RunnerBuffer>{});
}

/// @returns `words` with each block merged into its only predecessor where that one has no other
/// successor (what `spirv-opt --merge-blocks` runs), or nothing when the optimizer fails
std::vector<uint32_t> MergedBlocks(const std::vector<uint32_t>& words, std::string* messages) {
    spvtools::Optimizer optimizer(SPV_ENV_UNIVERSAL_1_6);
    optimizer.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* text) { *messages += std::string(text) + "\n"; });
    optimizer.RegisterPass(spvtools::CreateBlockMergePass());
    std::vector<uint32_t> out;
    if (!optimizer.Run(words.data(), words.size(), &out)) {
        return {};
    }
    return out;
}

/// A killed invocation must leave every loop whose continuing block calls a function that may
/// kill (one that holds `discard` or calls such a function): the block ends with a `break if`
/// on the kill flag, and a test of the flag follows the loop.
/// @returns what the WGSL written from the reader's program does otherwise, or nothing
std::string UnendedKilledLoops(const std::string& wgsl) {
    std::vector<std::string> lines;
    std::istringstream in(wgsl);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    auto trimmed = [&](size_t i) {
        const size_t first = lines[i].find_first_not_of(' ');
        return first == std::string::npos ? std::string() : lines[i].substr(first);
    };
    // The functions that may kill: those that discard, then their callers, until none is new.
    std::vector<std::pair<std::string, std::string>> functions;  // name, body
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].rfind("fn ", 0) == 0) {
            std::string body;
            for (size_t j = i + 1; j < lines.size() && lines[j] != "}"; j++) {
                body += lines[j] + "\n";
            }
            functions.emplace_back(lines[i].substr(3, lines[i].find('(') - 3), body);
        }
    }
    std::vector<std::string> killers;
    auto calls_killer = [&](const std::string& text) {
        for (const std::string& name : killers) {
            if (text.find(" " + name + "(") != std::string::npos ||
                text.find("(" + name + "(") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    for (bool more = true; more;) {
        more = false;
        for (const auto& [name, body] : functions) {
            const bool known = std::find(killers.begin(), killers.end(), name) != killers.end();
            if (!known && (body.find("discard;") != std::string::npos || calls_killer(body))) {
                killers.push_back(name);
                more = true;
            }
        }
    }
    std::string faults;
    for (size_t i = 0; i < lines.size(); i++) {
        if (trimmed(i) != "continuing {") {
            continue;
        }
        const size_t indent = lines[i].find_first_not_of(' ');
        size_t end = i + 1;
        std::string block;
        while (end < lines.size() && lines[end] != std::string(indent, ' ') + "}") {
            block += lines[end++] + "\n";
        }
        if (!calls_killer(block)) {
            continue;
        }
        const std::string last = trimmed(end - 1);
        if (last.rfind("break if", 0) != 0 || last.find("killed") == std::string::npos) {
            faults += "the continuing block at line " + std::to_string(i + 1) +
                      " does not end with a `break if` on the kill flag\n";
        }
        const std::string after = end + 2 < lines.size() ? trimmed(end + 2) : "";
        if (after != "if (killed) {" && after != "if (*(killed)) {") {
            faults += "the loop of the continuing block at line " + std::to_string(i + 1) +
                      " is followed by `" + after + "`\n";
        }
    }
    return faults;
}

/// Draws every form of the row's module as it is and after our reader and SPIR-V writer have
/// taken it, and expects the row's pixels each time.
void ExpectReadBackDraws(const DrawRow& row) {
    VESK_REQUIRE_VULKAN_DEVICE();
    if (!test::HaveGlslang()) {
        if (writer::spirv::test::RunningInCI()) {
            FAIL() << "glslangValidator missing in CI";
        }
        GTEST_SKIP() << "glslangValidator not found";
    }
    std::string log;
    const std::vector<uint32_t> vertex = CompileStage(
        std::string(row.name) + "_vs", Language::kGlsl, "vert", kCoveringTriangle, &log);
    ASSERT_FALSE(vertex.empty()) << log;
    struct Form {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::vector<Form> forms;
    std::string messages;
    if (row.language == Language::kAssembly) {
        std::vector<uint32_t> words = test::AssembleForVulkan(row.source, &messages);
        ASSERT_FALSE(words.empty()) << "the module does not assemble or validate:\n" << messages;
        forms.push_back({"as assembled", std::move(words)});
    } else {
        const std::vector<uint32_t> compiled =
            CompileStage(row.name, row.language, "frag", row.source, &log);
        ASSERT_FALSE(compiled.empty()) << "glslangValidator failed:\n" << log;
        forms.push_back({"as compiled", compiled});
        forms.push_back({"in SSA form", test::SsaForm(compiled, &messages)});
        forms.push_back({"optimized", test::OptimizeForPerformance(compiled, &messages)});
        forms.push_back({"with blocks merged", MergedBlocks(compiled, &messages)});
    }
    const std::vector<uint32_t> expected = ExpectedTexels(row);
    bool shape_seen = false;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_FALSE(form.words.empty()) << messages;
        shape_seen |= test::HasOpcodes(form.words, row.shape);
        const std::vector<uint32_t> original = DrawOnDevice(form.words, vertex, row);
        EXPECT_EQ(original, expected) << "the module itself:\n  got:" << test::Hex(original)
                                      << "\n  expected:" << test::Hex(expected);

        Program program = Parse(form.words, Options{});
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
        ASSERT_TRUE(wgsl.success) << wgsl.error;
        EXPECT_EQ(UnendedKilledLoops(wgsl.wgsl), "") << wgsl.wgsl;
        writer::spirv::Result written = writer::spirv::Generate(&program, {});
        ASSERT_TRUE(written.success) << written.error << "\n" << wgsl.wgsl;
        spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
        std::string invalid;
        tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* text) { invalid += std::string(text) + "\n"; });
        EXPECT_TRUE(tools.Validate(written.spirv)) << invalid << wgsl.wgsl;
        const std::vector<uint32_t> read_back = DrawOnDevice(written.spirv, vertex, row);
        EXPECT_EQ(read_back, expected) << "read back:\n  got:" << test::Hex(read_back)
                                       << "\n  expected:" << test::Hex(expected) << "\n"
                                       << wgsl.wgsl;
    }
    EXPECT_TRUE(shape_seen) << "no form of the module has the shape it is there for";
}

/// Each pixel holds its column and its row over 8 in red and green.
Colour PositionColour(uint32_t x, uint32_t y) {
    return std::array<float, 4>{x / 8.0f, y / 8.0f, 0.0f, 1.0f};
}

/// The pixels left of column 4 are killed; the others are red.
Colour RedRightHalf(uint32_t x, uint32_t) {
    if (x < 4) {
        return std::nullopt;
    }
    return std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f};
}

/// The pixels left of column 4 are killed; the others hold x / 8 in red.
Colour ShadedRightHalf(uint32_t x, uint32_t) {
    if (x < 4) {
        return std::nullopt;
    }
    return std::array<float, 4>{x / 8.0f, 0.0f, 0.0f, 1.0f};
}

/// The pixels of columns 1 to 3 are killed; column 0 is black, the others red.
Colour BlackThenKilledThenRed(uint32_t x, uint32_t) {
    if (x == 0) {
        return std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f};
    }
    return RedRightHalf(x, 0);
}

/// Every pixel is killed.
Colour NoPixel(uint32_t, uint32_t) {
    return std::nullopt;
}

/// Every pixel is what SampledPlusDerivative() gives: a red texel plus a derivative of 1.
Colour TexelPlusOne(uint32_t, uint32_t) {
    return std::array<float, 4>{2.0f, 1.0f, 1.0f, 2.0f};
}

/// Every pixel is two red texels.
Colour TwoTexels(uint32_t, uint32_t) {
    return std::array<float, 4>{2.0f, 0.0f, 0.0f, 2.0f};
}

/// The uniform buffer `U { float k; }` at binding 0 holding `k`, a 4x4 texture of opaque red
/// texels at binding 1 and a sampler at binding 2.
std::vector<RunnerBuffer> UniformTextureAndSampler(float k) {
    RunnerBuffer uniform;
    uniform.kind = RunnerBuffer::Kind::kUniform;
    uniform.binding = 0;
    uniform.words = {test::FloatBits(k), 0, 0, 0};
    RunnerBuffer texture;
    texture.kind = RunnerBuffer::Kind::kSampledTexture2D;
    texture.binding = 1;
    texture.format = RunnerBuffer::Format::kRgba8Unorm;
    texture.width = 4;
    texture.words.assign(16, 0xff0000ffu);
    RunnerBuffer sampler;
    sampler.kind = RunnerBuffer::Kind::kSampler;
    sampler.binding = 2;
    sampler.words = {0};  // unused, but a buffer has words
    return {uniform, texture, sampler};
}

/// The resources of the rows with a uniform kill, which `k` greater than 1 takes.
std::vector<RunnerBuffer> KillNotTaken() {
    return UniformTextureAndSampler(0.5f);
}
std::vector<RunnerBuffer> KillTaken() {
    return UniformTextureAndSampler(2.0f);
}

/// The declarations of the rows with a uniform kill.
#define VESK_UNIFORM_KILL_RESOURCES                            \
    "#version 450\n"                                           \
    "layout(set = 0, binding = 0) uniform U { float k; } u;\n" \
    "layout(set = 0, binding = 1) uniform texture2D t;\n"      \
    "layout(set = 0, binding = 2) uniform sampler s;\n"        \
    "layout(location = 0) out vec4 colour;\n"

const DrawRow kDrawRows[] = {
    // An interpolation decoration on a built-in input: WGSL takes none on a built-in.
    {"NoPerspectivePosition",
     Language::kHlsl,
     R"(
float4 main(noperspective float4 p : SV_Position) : SV_Target0 {
  return float4((p.x - 0.5) / 8.0, (p.y - 0.5) / 8.0, 0.0, 1.0);
}
)",
     PositionColour,
     {spv::Op::OpDecorate},
     nullptr},
    // Nothing after OpKill runs: a killed fragment never reaches the loop, which only the
    // fragments that are not killed leave.
    {"KillBeforeALoopOnlyTheLiveLeave",
     Language::kGlsl,
     R"(
#version 450
layout(location = 0) out vec4 colour;
void main() {
  uint x = uint(gl_FragCoord.x);
  if (x < 4u) {
    discard;
  }
  uint n = 0u;
  while (x < 4u) {
    n++;
  }
  colour = vec4(1.0 + float(n), 0.0, 0.0, 1.0);
}
)",
     RedRightHalf,
     {spv::Op::OpKill, spv::Op::OpLoopMerge},
     nullptr},
    // OpKill ends a function that returns a value, and the caller goes no further.
    {"KillEndsAValueFunction",
     Language::kGlsl,
     R"(
#version 450
layout(location = 0) out vec4 colour;
float shade(float x) {
  if (x >= 4.0) {
    return x / 8.0;
  }
  discard;
}
void main() {
  float x = gl_FragCoord.x - 0.5;
  float red = shade(x);
  while (x < 4.0) {
  }
  colour = vec4(red, 0.0, 0.0, 1.0);
}
)",
     ShadedRightHalf,
     {spv::Op::OpKill, spv::Op::OpFunctionCall},
     nullptr},
    // A helper two calls down kills: each caller returns at once.
    {"KillTwoCallsDown",
     Language::kGlsl,
     R"(
#version 450
layout(location = 0) out vec4 colour;
void check(uint x) {
  if (x < 4u) {
    discard;
  }
}
uint checked(uint x) {
  check(x);
  while (x < 4u) {
  }
  return x;
}
void main() {
  uint x = checked(uint(gl_FragCoord.x));
  while (x < 4u) {
  }
  colour = vec4(float(x) / 8.0, 0.0, 0.0, 1.0);
}
)",
     ShadedRightHalf,
     {spv::Op::OpKill, spv::Op::OpFunctionCall},
     nullptr},
    // A call in a continue construct kills: the killed invocation leaves the loop, whose
    // counter the call would leave as it is for ever (the call gives its zero value).
    {"KillInAContinueConstruct",
     Language::kGlsl,
     R"(
#version 450
layout(location = 0) out vec4 colour;
int step_of() {
  if (gl_FragCoord.x < 4.0) {
    discard;
  }
  return 1;
}
void main() {
  int acc = 0;
  for (int i = 0; i < 4; i += step_of()) {
    acc += 1;
  }
  colour = vec4(float(acc) / 4.0, 0.0, 0.0, 1.0);
}
)",
     RedRightHalf,
     {spv::Op::OpKill, spv::Op::OpLoopMerge},
     nullptr},
    // The call is in the loop body; merging the blocks moves it into the continue construct.
    // Column 0 runs no iteration.
    {"KillMovedIntoAContinueConstruct",
     Language::kGlsl,
     R"(
#version 450
layout(location = 0) out vec4 colour;
void check(float x) {
  if (x < 4.0) {
    discard;
  }
}
void main() {
  int acc = 0;
  for (int i = 0; i < int(gl_FragCoord.x); i++) {
    acc += 1;
    check(gl_FragCoord.x);
  }
  colour = vec4(acc == 0 ? 0.0 : 1.0, 0.0, 0.0, 1.0);
}
)",
     BlackThenKilledThenRed,
     {spv::Op::OpKill, spv::Op::OpLoopMerge},
     nullptr},
    // The kill is two calls down from the continue construct.
    {"KillTwoCallsDownFromAContinueConstruct",
     Language::kGlsl,
     R"(
#version 450
layout(location = 0) out vec4 colour;
int inner() {
  if (gl_FragCoord.x < 4.0) {
    discard;
  }
  return 1;
}
int outer() {
  int r = inner();
  return r;
}
void main() {
  int acc = 0;
  for (int i = 0; i < 4; i += outer()) {
    acc += 1;
  }
  colour = vec4(float(acc) / 4.0, 0.0, 0.0, 1.0);
}
)",
     RedRightHalf,
     {spv::Op::OpKill, spv::Op::OpLoopMerge},
     nullptr},
    // The helper that kills is called from a loop header, and from the loop's continue
    // construct as the condition of a do-while loop, which a `break if` leaves.
    {"KillInALoopCondition",
     Language::kGlsl,
     R"(
#version 450
layout(location = 0) out vec4 colour;
bool more(int i) {
  if (gl_FragCoord.x < 4.0) {
    discard;
  }
  return i < 3;
}
void main() {
  int acc = 0;
  int i = 0;
  while (more(i)) {
    acc += 1;
    i++;
  }
  do {
    acc += 1;
  } while (more(acc));
  colour = vec4(float(acc) / 4.0, 0.0, 0.0, 1.0);
}
)",
     RedRightHalf,
     {spv::Op::OpKill, spv::Op::OpLoopMerge},
     nullptr},
    // The call in the continue construct kills in a loop of its own; the optimizer inlines that
    // loop into the continue construct.
    {"KillInALoopOfAContinueConstruct",
     Language::kGlsl,
     R"(
#version 450
layout(location = 0) out vec4 colour;
void check() {
  if (gl_FragCoord.x < 4.0) {
    discard;
  }
}
int step_of() {
  int s = 0;
  for (int j = 0; j < 2; j++) {
    check();
    s += 1;
  }
  return s - 1;
}
void main() {
  int acc = 0;
  for (int i = 0; i < 4; i += step_of()) {
    acc += 1;
  }
  colour = vec4(float(acc) / 4.0, 0.0, 0.0, 1.0);
}
)",
     RedRightHalf,
     {spv::Op::OpKill, spv::Op::OpLoopMerge},
     nullptr},
    // A kill under a uniform condition in a helper leaves the sample and the derivative that
    // follow in uniform control flow.
    {"UniformKillInAHelper",
     Language::kGlsl,
     VESK_UNIFORM_KILL_RESOURCES R"(
void helper() {
  if (u.k > 1.0) {
    discard;
  }
}
void main() {
  helper();
  colour = texture(sampler2D(t, s), gl_FragCoord.xy / 32.0) + vec4(dFdx(gl_FragCoord.x));
}
)",
     TexelPlusOne,
     {spv::Op::OpKill, spv::Op::OpFunctionCall},
     KillNotTaken},
    // The same in a helper that returns a value that is not uniform; the kill is taken.
    {"UniformKillInAValueHelper",
     Language::kGlsl,
     VESK_UNIFORM_KILL_RESOURCES R"(
float shade(float x) {
  if (u.k > 1.0) {
    discard;
  }
  return x;
}
void main() {
  float r = shade(gl_FragCoord.x);
  colour = texture(sampler2D(t, s), gl_FragCoord.xy / 32.0) * r;
}
)",
     NoPixel,
     {spv::Op::OpKill, spv::Op::OpFunctionCall},
     KillTaken},
    // A uniform kill followed by a sample, in a loop.
    {"UniformKillInALoop",
     Language::kGlsl,
     VESK_UNIFORM_KILL_RESOURCES R"(
void helper() {
  if (u.k > 1.0) {
    discard;
  }
}
void main() {
  vec4 c = vec4(0.0);
  for (int i = 0; i < 2; i++) {
    helper();
    c += texture(sampler2D(t, s), gl_FragCoord.xy / 32.0);
  }
  colour = c;
}
)",
     TwoTexels,
     {spv::Op::OpKill, spv::Op::OpLoopMerge},
     KillNotTaken},
    // A demoted invocation goes on as a helper: the derivative after it is in uniform control
    // flow, and the demoted pixels are not written.
    {"DemoteInAHelper",
     Language::kGlsl,
     R"(
#version 450
#extension GL_EXT_demote_to_helper_invocation : require
layout(location = 0) out vec4 colour;
void check(float x) {
  if (x < 4.0) {
    demote;
  }
}
void main() {
  check(gl_FragCoord.x);
  if (gl_FragCoord.y > 8.0) {
    demote;
  }
  colour = vec4(dFdx(gl_FragCoord.x), 0.0, 0.0, 1.0);
}
)",
     RedRightHalf,
     {spv::Op::OpDemoteToHelperInvocation},
     nullptr},
};

class ProducerControlDrawTest : public ::testing::TestWithParam<DrawRow> {};

TEST_P(ProducerControlDrawTest, ReadBackDrawsWhatTheModuleDraws) {
    ExpectReadBackDraws(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs,
                         ProducerControlDrawTest,
                         ::testing::ValuesIn(kDrawRows),
                         [](const ::testing::TestParamInfo<DrawRow>& info) {
                             return std::string(info.param.name);
                         });

// A kill that only some invocations take leaves what follows in non-uniform control flow, as
// OpKill ends the invocation: a sample after it stays refused, in the helper's caller too.
TEST(ProducerControlKillTest, SampleAfterANonUniformKillIsRefused) {
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator not found";
    }
    std::string log;
    const std::vector<uint32_t> words =
        CompileStage("NonUniformKill", Language::kGlsl, "frag", VESK_UNIFORM_KILL_RESOURCES R"(
void helper() {
  if (gl_FragCoord.x < 4.0) {
    discard;
  }
}
void main() {
  helper();
  colour = texture(sampler2D(t, s), gl_FragCoord.xy / 32.0);
}
)",
                     &log);
    ASSERT_FALSE(words.empty()) << log;
    const Program program = Parse(words, Options{});
    EXPECT_NE(program.Diagnostics().Str().find(
                  "error: 'textureSample' must only be called from uniform control flow"),
              std::string::npos)
        << program.Diagnostics().Str();
}

}  // namespace
}  // namespace vesk::reader::spirv
