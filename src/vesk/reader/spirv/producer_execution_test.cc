// Copyright 2026 The vesk Authors
//
// What modules made by another compiler compute once read back. Small GLSL and HLSL compute
// programs are compiled by glslangValidator and taken in three forms: as compiled, in SSA form
// (ssa-rewrite and aggressive dead-code elimination), and after the optimizer's performance
// passes. Each form runs on a Vulkan device as it is, and again after our reader has read it and
// our writer has written it; both runs must leave in the program's buffer the words worked out
// by hand below. Our own writer never emits the shapes that these programs give (phis, whole
// stores of zero-filled workgroup arrays, distinct structures of the same shape), so only
// another producer's modules show that the reader handles them.
//
// Every program has one storage buffer at set 0, binding 0, and its entry point is `main`.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/reader/spirv/ssa_form_test_support.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using writer::spirv::test::RunnerBuffer;
using writer::spirv::test::VulkanRunner;

/// @returns the bits of `f`
uint32_t F(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

/// A shape of the module that a program is there to give the reader.
enum class Shape {
    /// Nothing in particular
    kAny,
    /// A loop header's phi used in the loop's merge block, the loop being left from its
    /// continue target
    kHeaderPhiReadAfterLoop,
    /// An OpSwitch whose selector is an OpPhi
    kPhiSelector,
    /// An OpStore of an OpConstantNull array into a workgroup variable
    kNullArrayStore,
    /// Two distinct structure types with the same member types
    kSameShapeStructures,
};

/// One program, with the buffer before and after the run.
struct ProducerCase {
    const char* name;
    /// True for HLSL, false for GLSL
    bool hlsl;
    const char* source;
    std::vector<uint32_t> before;
    std::vector<uint32_t> after;
    /// The shape that one form of the module at least must have
    Shape shape = Shape::kAny;
};

std::ostream& operator<<(std::ostream& out, const ProducerCase& c) {
    return out << c.name;
}

const ProducerCase kCases[] = {
    // Two structures of the same shape whose members come in other orders: each store must
    // land on its own member.
    {"SameShapeStructuresInBuffer",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
struct A { uint x; uint y; };
struct B { uint y; uint x; };
struct P { uint a; };
struct Q { uint m; };
layout(std430, set = 0, binding = 0) buffer C { A a; B b; uint o[]; } sc;
void main() {
  sc.a.x = 1u; sc.a.y = 2u; sc.b.x = 3u; sc.b.y = 4u;
  A r = sc.a;
  B f = sc.b;
  sc.o[0] = r.x * 10u + f.x;
  B g = B(r.x, r.y);
  sc.o[1] = g.x;
  P p; p.a = 4u;
  Q q; q.m = 8u;
  sc.o[2] = p.a + q.m;
}
)",
     {0, 0, 0, 0, 0, 0, 0},
     // a = {x 1, y 2}; b = {y 4, x 3}; o[0] = 1 * 10 + 3; g = {y 1, x 2}; o[2] = 4 + 8
     {1, 2, 4, 3, 13, 2, 12},
     Shape::kSameShapeStructures},
    {"SameShapeStructuresInHlslBuffer",
     true,
     R"(
struct A { uint x; uint y; };
struct B { uint y; uint x; };
struct C { A a; B b; };
RWStructuredBuffer<C> c : register(u0);
[numthreads(1, 1, 1)]
void main() {
  c[0].a.x = 1u; c[0].a.y = 2u; c[0].b.x = 3u; c[0].b.y = 4u;
  C t = c[0];
  t.a.y = t.b.x + 5u;
  c[1] = t;
}
)",
     {0, 0, 0, 0, 0, 0, 0, 0},
     // c[1] is c[0] with a.y = 3 + 5
     {1, 2, 4, 3, 1, 8, 4, 3},
     Shape::kSameShapeStructures},

    // Loops left from their continue target, with header phis read after the loop.
    {"DoWhileReadAfterLoop",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { uint a = 0u, b = 1u; int n = 0;
  do { uint t = a; a = b; b = t + b; n++; } while (n < int(v[0]));
  v[1] = a; v[2] = b; }
)",
     {6, 0, 0},
     // (a, b) after each of the 6 iterations: (1 1) (1 2) (2 3) (3 5) (5 8) (8 13)
     {6, 8, 13},
     Shape::kHeaderPhiReadAfterLoop},
    {"DoWhileConditionOnCopiedValue",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { uint a = 0u, b = 1u;
  do { uint t = a; a = b; b = t + b; } while (a < v[0]);
  v[1] = a; v[2] = b; }
)",
     {20, 0, 0},
     // (1 1) (1 2) (2 3) (3 5) (5 8) (8 13) (13 21) (21 34): a = 21 ends the loop
     {20, 21, 34},
     Shape::kHeaderPhiReadAfterLoop},
    {"DoWhileConditionOnCopiedValueOnly",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { uint a = 0u, b = 1u;
  do { uint t = a; a = b; b = t + b; } while (a < v[0]);
  v[1] = b; }
)",
     {20, 0},
     // as above; the loop's condition reads the old b, which the next iteration's a takes
     {20, 34}},
    {"FloatDoWhileReadAfterLoop",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { float f[]; };
void main() { float x = 1.0, y = 4.0; int n = 0;
  do { float t = x; x = y * 0.5; y = t; n++; } while (n < int(f[0]));
  f[1] = x; f[2] = y; }
)",
     {F(3.0f), 0, 0},
     // (x, y) after each iteration: (2 1) (0.5 2) (1 0.5)
     {F(3.0f), F(1.0f), F(0.5f)},
     Shape::kHeaderPhiReadAfterLoop},
    {"NestedDoWhileReadAfterLoop",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { uint total = 0u; uint i = 0u;
  do {
    uint a = 0u, b = 1u; uint j = 0u;
    do { uint t = a; a = b; b = t + b; j++; } while (j < i + 1u);
    total = total * 10u + a; i++;
  } while (i < v[0]);
  v[1] = total; v[2] = i; }
)",
     {3, 0, 0},
     // the inner loop runs i + 1 times and leaves a = 1, 1, 2 for i = 0, 1, 2
     {3, 112, 3},
     Shape::kHeaderPhiReadAfterLoop},

    // A switch on a loop counter, which is a u32 phi in SSA form.
    {"HlslSwitchOnLoopCounter",
     true,
     R"(
RWStructuredBuffer<uint> v : register(u0);
[numthreads(1, 1, 1)]
void main() {
  uint acc = 0u;
  for (uint i = 0u; i < v[1]; i++) {
    switch (i) {
      case 2u: acc = acc * 10u + 7u; break;
      default: acc = acc * 10u + i; break;
    }
  }
  v[0] = acc;
}
)",
     {0, 4},
     // i = 0 1 2 3 appends the digits 0 1 7 3
     {173, 4},
     Shape::kPhiSelector},
    {"SwitchInLoop",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { uint r = 0u;
  for (uint i = 0u; i < v[0]; i++) {
    switch (i % 3u) {
      case 0u: r += 1u; break;
      case 1u: r += 10u; if (i > 3u) { break; } r += 1000u; break;
      default: r += 100u; break;
    }
  }
  v[1] = r; }
)",
     {5, 0},
     // i = 0..4 adds 1, 10 + 1000, 100, 1, 10
     {5, 1122}},
    {"NestedLoopsWithContinue",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { uint s = 0u; uint n = v[0];
  for (uint i = 0u; i < n; i++) {
    if (i == 1u) { continue; }
    uint j = 0u;
    while (j < n) {
      j++;
      if (j - 1u == i) { continue; }
      s += i * 10u + j - 1u;
    }
  }
  v[1] = s; }
)",
     {4, 0},
     // i = 0: 1 + 2 + 3; i = 2: 20 + 21 + 23; i = 3: 30 + 31 + 32
     {4, 163}},

    // Atomics on zero-filled workgroup arrays and structures, and in buffer structures.
    {"ZeroFilledWorkgroupAtomics",
     false,
     R"(#version 450
#extension GL_EXT_null_initializer : require
layout(local_size_x = 4) in;
struct S { uint n; uint c[2]; };
shared uint a[4];
shared S s;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() {
  uint i = gl_LocalInvocationIndex;
  if (i == 0u) { uint z[4] = {}; a = z; S e = {}; s = e; }
  barrier();
  atomicAdd(a[i % 2u], i + 1u);
  atomicAdd(a[3], v[i]);
  atomicAdd(s.n, 1u);
  atomicMax(s.c[i % 2u], i);
  barrier();
  v[i] = atomicAdd(a[i], 0u);
  if (i == 0u) { v[4] = atomicAdd(s.n, 0u); v[5] = atomicOr(s.c[0], 0u); v[6] = atomicOr(s.c[1], 0u); }
}
)",
     {1, 2, 3, 4, 0, 0, 0},
     // a = {1 + 3, 2 + 4, 0, 1 + 2 + 3 + 4}; s = {4, {max(0, 2), max(1, 3)}}
     {4, 6, 0, 10, 4, 2, 3},
     Shape::kNullArrayStore},
    {"AtomicsInBufferStructures",
     false,
     R"(#version 450
layout(local_size_x = 8) in;
struct S { uint count; uint bins[3]; };
layout(std430, set = 0, binding = 0) buffer B { S s; uint top; };
void main() { uint i = gl_LocalInvocationIndex;
  atomicAdd(s.count, 1u);
  atomicAdd(s.bins[i % 3u], i);
  atomicMax(top, i * 3u); }
)",
     {0, 0, 0, 0, 0},
     // bins: 0 + 3 + 6, 1 + 4 + 7, 2 + 5; top = 7 * 3
     {8, 9, 12, 7, 21}},
    {"HlslAtomicsInBufferArray",
     true,
     R"(
RWStructuredBuffer<uint> v : register(u0);
groupshared uint bins[3];
[numthreads(8, 1, 1)]
void main(uint i : SV_GroupIndex) {
  if (i < 3u) { bins[i] = 0u; }
  GroupMemoryBarrierWithGroupSync();
  InterlockedAdd(bins[i % 3u], i + 1u);
  InterlockedAdd(v[3], 1u);
  GroupMemoryBarrierWithGroupSync();
  if (i < 3u) { v[i] = bins[i]; }
}
)",
     {0, 0, 0, 0},
     // bins: 1 + 4 + 7, 2 + 5 + 8, 3 + 6; one count per invocation
     {12, 15, 9, 8}},

    // Matrices in a buffer: a mat2, and a mat3 whose columns are padded to 16 bytes.
    {"MatricesInBuffer",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { mat2 m; vec2 x; vec2 y; mat3 t; };
void main() { y = m * x; t = transpose(t) * 2.0; }
)",
     {F(1), F(2), F(3), F(4), F(5), F(6), 0,    0,    F(1), F(2),
      F(3), 0,    F(4), F(5), F(6), 0,    F(7), F(8), F(9), 0},
     // m has columns (1 2) (3 4): m * x = 5 (1 2) + 6 (3 4); t's columns become its rows, doubled
     {F(1),  F(2), F(3), F(4),  F(5),  F(6), F(23), F(34), F(2),  F(8),
      F(14), 0,    F(4), F(10), F(16), 0,    F(6),  F(12), F(18), 0}},
};

/// @returns true when glslangValidator can be run
bool HaveGlslang() {
    static const bool have = std::system("command -v glslangValidator >/dev/null 2>&1") == 0;
    return have;
}

/// @returns the program compiled by glslangValidator, or nothing with its output in `log`
std::vector<uint32_t> Compile(const ProducerCase& c, std::string* log) {
    // The process id keeps concurrent runs of the suite (several build trees) apart.
    const std::string path = ::testing::TempDir() + "producer_" + std::to_string(getpid()) + "_" +
                             c.name + (c.hlsl ? ".hlsl" : ".comp");
    std::ofstream(path, std::ios::binary) << c.source;
    const std::string command = std::string("glslangValidator ") +
                                (c.hlsl ? "-D -V -S comp -e main '" : "-V '") + path + "' -o '" +
                                path + ".spv' > '" + path + ".log' 2>&1";
    const int status = std::system(command.c_str());
    std::vector<uint32_t> words;
    if (status == 0) {
        std::ifstream in(path + ".spv", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        words.resize(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
    } else {
        std::ifstream in(path + ".log");
        std::stringstream text;
        text << in.rdbuf();
        *log = text.str();
    }
    std::remove(path.c_str());
    std::remove((path + ".spv").c_str());
    std::remove((path + ".log").c_str());
    return words;
}

/// @returns true when `words` has `shape`
bool HasShape(const std::vector<uint32_t>& words, Shape shape) {
    std::unique_ptr<spvtools::opt::IRContext> context =
        spvtools::BuildModule(SPV_ENV_UNIVERSAL_1_6, nullptr, words.data(), words.size());
    if (!context) {
        return false;
    }
    auto* defs = context->get_def_use_mgr();
    auto opcode_of = [&](uint32_t id) {
        const spvtools::opt::Instruction* def = defs->GetDef(id);
        return def ? def->opcode() : spv::Op::OpNop;
    };
    switch (shape) {
        case Shape::kAny:
            return true;
        case Shape::kSameShapeStructures: {
            std::vector<std::vector<uint32_t>> seen;
            for (const spvtools::opt::Instruction& type : context->types_values()) {
                if (type.opcode() != spv::Op::OpTypeStruct) {
                    continue;
                }
                std::vector<uint32_t> members;
                for (uint32_t m = 0; m < type.NumInOperands(); ++m) {
                    members.push_back(type.GetSingleWordInOperand(m));
                }
                for (const auto& other : seen) {
                    if (other == members) {
                        return true;
                    }
                }
                seen.push_back(members);
            }
            return false;
        }
        default:
            break;
    }
    for (const spvtools::opt::Function& function : *context->module()) {
        for (const spvtools::opt::BasicBlock& block : function) {
            const spvtools::opt::Instruction* merge = block.GetLoopMergeInst();
            for (const spvtools::opt::Instruction& inst : block) {
                switch (shape) {
                    case Shape::kPhiSelector:
                        if (inst.opcode() == spv::Op::OpSwitch &&
                            opcode_of(inst.GetSingleWordInOperand(0)) == spv::Op::OpPhi) {
                            return true;
                        }
                        break;
                    case Shape::kNullArrayStore:
                        if (inst.opcode() == spv::Op::OpStore &&
                            opcode_of(inst.GetSingleWordInOperand(1)) == spv::Op::OpConstantNull) {
                            const spvtools::opt::Instruction* value =
                                defs->GetDef(inst.GetSingleWordInOperand(1));
                            if (opcode_of(value->type_id()) == spv::Op::OpTypeArray) {
                                return true;
                            }
                        }
                        break;
                    case Shape::kHeaderPhiReadAfterLoop: {
                        if (merge == nullptr || inst.opcode() != spv::Op::OpPhi) {
                            break;
                        }
                        const uint32_t merge_id = merge->GetSingleWordInOperand(0);
                        const uint32_t continue_id = merge->GetSingleWordInOperand(1);
                        const spvtools::opt::Instruction* latch =
                            context->get_instr_block(continue_id)->terminator();
                        if (latch->opcode() != spv::Op::OpBranchConditional) {
                            break;
                        }
                        bool read_in_merge = false;
                        defs->ForEachUser(&inst, [&](spvtools::opt::Instruction* user) {
                            const spvtools::opt::BasicBlock* at = context->get_instr_block(user);
                            read_in_merge |= at != nullptr && at->id() == merge_id;
                        });
                        if (read_in_merge) {
                            return true;
                        }
                        break;
                    }
                    default:
                        break;
                }
            }
        }
    }
    return false;
}

/// @returns the name of the first entry point of `words`
std::string EntryPoint(const std::vector<uint32_t>& words) {
    std::unique_ptr<spvtools::opt::IRContext> context =
        spvtools::BuildModule(SPV_ENV_UNIVERSAL_1_6, nullptr, words.data(), words.size());
    if (!context || context->module()->entry_points().empty()) {
        return "";
    }
    return context->module()->entry_points().begin()->GetInOperand(2).AsString();
}

/// @returns the words of the buffer after a run of `words`, or nothing after adding a failure
std::vector<uint32_t> RunOnDevice(const std::vector<uint32_t>& words, const ProducerCase& c) {
    std::vector<RunnerBuffer> buffers = {{RunnerBuffer::Kind::kStorage, 0, c.before}};
    const std::string error = VulkanRunner::Get().Run(words, EntryPoint(words), buffers, 1);
    if (!error.empty()) {
        ADD_FAILURE() << error;
        return {};
    }
    return buffers[0].words;
}

/// @returns the words in hexadecimal, for messages
std::string Hex(const std::vector<uint32_t>& words) {
    std::stringstream out;
    out << std::hex;
    for (uint32_t w : words) {
        out << " 0x" << w;
    }
    return out.str();
}

class ProducerExecutionTest : public ::testing::TestWithParam<ProducerCase> {};

TEST_P(ProducerExecutionTest, ReadBackComputesWhatTheModuleComputes) {
    VESK_REQUIRE_VULKAN_DEVICE();
    if (!HaveGlslang()) {
        if (writer::spirv::test::RunningInCI()) {
            FAIL() << "glslangValidator missing in CI";
        }
        GTEST_SKIP() << "glslangValidator not found";
    }
    const ProducerCase& c = GetParam();
    std::string log;
    const std::vector<uint32_t> compiled = Compile(c, &log);
    ASSERT_FALSE(compiled.empty()) << "glslangValidator failed:\n" << log;

    struct Form {
        const char* name;
        std::vector<uint32_t> words;
    };
    std::string messages;
    const Form forms[] = {
        {"as compiled", compiled},
        {"in SSA form", test::SsaForm(compiled, &messages)},
        {"optimized", test::OptimizeForPerformance(compiled, &messages)},
    };
    bool shape_seen = false;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        ASSERT_FALSE(form.words.empty()) << "the optimizer failed: " << messages;
        shape_seen |= HasShape(form.words, c.shape);
        const std::vector<uint32_t> original = RunOnDevice(form.words, c);
        EXPECT_EQ(original, c.after)
            << "the module itself:\n  got:" << Hex(original) << "\n  expected:" << Hex(c.after);

        Program program = Parse(form.words, Options{});
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
        writer::spirv::Result written = writer::spirv::Generate(&program, {});
        ASSERT_TRUE(written.success) << written.error << "\n" << wgsl.wgsl;
        const std::vector<uint32_t> read_back = RunOnDevice(written.spirv, c);
        EXPECT_EQ(read_back, c.after)
            << "read back:\n  got:" << Hex(read_back) << "\n  expected:" << Hex(c.after) << "\n"
            << wgsl.wgsl;
    }
    EXPECT_TRUE(shape_seen) << "no form of the module has the shape it is there for";
}

INSTANTIATE_TEST_SUITE_P(Programs,
                         ProducerExecutionTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ProducerCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::reader::spirv
