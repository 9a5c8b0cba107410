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
// A few programs are given as SPIR-V assembly, for shapes that no compiler at hand emits, or as
// WGSL, for the shapes of our own writer's modules.
//
// Every program has one storage buffer at set 0, binding 0, and its entry point is `main`.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/producer_test_support.h"
#include "vesk/reader/spirv/spirv_tools_internal.h"
#include "vesk/reader/spirv/ssa_form_test_support.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/vulkan_runner_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::FloatBits;
using test::HaveGlslang;
using test::Hex;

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
    /// A loop's continue target, other than its header, that heads a selection
    kSelectionInContinue,
    /// An array type with an ArrayStride decoration used by a Function or Private pointer type
    kStrideOutsideLaidOutMemory,
    /// An OpSwitch on a signed selector with the case literal 0x80000000
    kSwitchOnIntMin,
    /// An access chain in one loop's header used in another loop's header
    kAccessChainInTwoLoops,
};

/// What the source of a program is.
enum class Input {
    /// GLSL or HLSL, compiled by glslangValidator
    kCompiler,
    /// SPIR-V assembly
    kAssembly,
    /// WGSL, read by our reader and written by our SPIR-V writer
    kWgsl,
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
    /// What `source` is; `hlsl` concerns compiled sources only
    Input input = Input::kCompiler;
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
     {FloatBits(3.0f), 0, 0},
     // (x, y) after each iteration: (2 1) (0.5 2) (1 0.5)
     {FloatBits(3.0f), FloatBits(1.0f), FloatBits(0.5f)},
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

    // Continuing blocks that hold a selection before their `break if`.
    {"DoWhileShortCircuitCondition",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { uint i = 0u; do { i++; } while (i < v[0] && v[i] != 0u); v[1] = i; }
)",
     {5, 7, 7, 0, 7},
     // i = 1 and 2 find v[i] = 7; i = 3 finds 0
     {5, 3, 7, 0, 7},
     Shape::kSelectionInContinue},
    {"IfInContinuing",
     false,
     R"(@group(0) @binding(0) var<storage, read_write> v : array<u32>;
@compute @workgroup_size(1)
fn main() {
  var k = v[0];
  var n = 0u;
  loop {
    k++;
    n = n * 10u + k;
    continuing {
      if (k == 1u) { k = 3u; }
      break if k >= 4u;
    }
  }
  v[1] = k;
  v[2] = n;
}
)",
     {0, 0, 0},
     // k = 1 becomes 3 in the continuing block; the next iteration's k = 4 ends the loop
     {0, 4, 14},
     Shape::kSelectionInContinue,
     Input::kWgsl},
    {"SwitchInContinuing",
     false,
     R"(@group(0) @binding(0) var<storage, read_write> v : array<u32>;
@compute @workgroup_size(1)
fn main() {
  var k = v[0];
  var n = 0u;
  loop {
    k++;
    n = n * 10u + k;
    continuing {
      switch (k) {
        case 1u: { k = 3u; }
        case 5u, 6u: { k = 9u; }
        default: { n = n + 100u; }
      }
      break if k >= 4u;
    }
  }
  v[1] = k;
  v[2] = n;
}
)",
     {0, 0, 0},
     // k = 1 becomes 3; k = 4 takes the default, n = 14 + 100, and ends the loop
     {0, 4, 114},
     Shape::kSelectionInContinue,
     Input::kWgsl},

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
    // The most negative i32 as a case value: the WGSL text must spell it so that it reads again.
    {"SwitchCaseIntMin",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint o[]; };
void main() { uint r = 0u;
  switch (int(o[0])) {
    case int(0x80000000u): r = 1u; break;
    case -1: r = 2u; break;
    default: r = 3u; break;
  }
  o[1] = r; o[2] = 0u;
  switch (int(o[2]) - 1) { case int(0x80000000u): o[2] = 4u; break; case -1: o[2] = 5u; break; }
}
)",
     {0x80000000u, 0, 9},
     // o[0] is the most negative i32; o[2] - 1 is -1
     {0x80000000u, 1, 5},
     Shape::kSwitchOnIntMin},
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
    // The optimizer keeps one access chain for v[1] and reads through it in both loops.
    {"AccessChainSharedByTwoLoops",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { uint a = 0u;
  for (uint i = 0u; i < v[1]; i++) { a += i; }
  for (uint k = 0u; k < v[1]; k++) { a += 2u; }
  v[0] = a; }
)",
     {0, 3},
     // 0 + 1 + 2, then 2 three times
     {9, 3},
     Shape::kAccessChainInTwoLoops},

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

    // Barriers under a condition on a built-in that is the same in the whole workgroup.
    {"BarrierUnderWorkgroupBuiltins",
     false,
     R"(#version 450
layout(local_size_x = 2) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
shared uint s[2];
void main() { uint i = gl_LocalInvocationIndex;
  if (gl_WorkGroupID.x == 0u) { s[i] = i + 5u; barrier(); v[i] = s[1u - i]; }
  barrier();
  if (gl_NumWorkGroups.x == 1u) { s[i] = i * 3u; barrier(); v[i + 2u] = s[1u - i]; }
}
)",
     {0, 0, 0, 0},
     // one workgroup of two invocations, each reading what the other wrote
     {6, 5, 3, 0}},
    {"HlslBarrierUnderGroupId",
     true,
     R"(
RWStructuredBuffer<uint> v : register(u0);
groupshared uint s[2];
[numthreads(2, 1, 1)]
void main(uint3 g : SV_GroupID, uint i : SV_GroupIndex) {
  if (g.x == 0u) { s[i] = i + 7u; GroupMemoryBarrierWithGroupSync(); v[i] = s[1u - i]; }
}
)",
     {0, 0},
     {8, 7}},

    // Matrices in a buffer: a mat2, and a mat3 whose columns are padded to 16 bytes.
    {"MatricesInBuffer",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { mat2 m; vec2 x; vec2 y; mat3 t; };
void main() { y = m * x; t = transpose(t) * 2.0; }
)",
     {FloatBits(1),
      FloatBits(2),
      FloatBits(3),
      FloatBits(4),
      FloatBits(5),
      FloatBits(6),
      0,
      0,
      FloatBits(1),
      FloatBits(2),
      FloatBits(3),
      0,
      FloatBits(4),
      FloatBits(5),
      FloatBits(6),
      0,
      FloatBits(7),
      FloatBits(8),
      FloatBits(9),
      0},
     // m has columns (1 2) (3 4): m * x = 5 (1 2) + 6 (3 4); t's columns become its rows, doubled
     {FloatBits(1), FloatBits(2),  FloatBits(3),  FloatBits(4),
      FloatBits(5), FloatBits(6),  FloatBits(23), FloatBits(34),
      FloatBits(2), FloatBits(8),  FloatBits(14), 0,
      FloatBits(4), FloatBits(10), FloatBits(16), 0,
      FloatBits(6), FloatBits(12), FloatBits(18), 0}},

    // Array strides on arrays that live only in Function and Private memory, which another
    // compiler writes; stride 1 is smaller than any element WGSL lays out.
    {"StridesOutsideLaidOutMemory",
     false,
     R"(               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %B Block
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %rt ArrayStride 4
               OpDecorate %v DescriptorSet 0
               OpDecorate %v Binding 0
               OpDecorate %flags_t ArrayStride 1
               OpDecorate %pair_t ArrayStride 16
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
    %uint_10 = OpConstant %uint 10
    %flags_t = OpTypeArray %bool %uint_2
     %pair_t = OpTypeArray %uint %uint_2
 %ptr_flags = OpTypePointer Function %flags_t
  %ptr_bool = OpTypePointer Function %bool
  %ptr_pair = OpTypePointer Private %pair_t
 %ptr_puint = OpTypePointer Private %uint
         %rt = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %rt
      %ptr_B = OpTypePointer StorageBuffer %B
  %ptr_suint = OpTypePointer StorageBuffer %uint
       %pair = OpVariable %ptr_pair Private
          %v = OpVariable %ptr_B StorageBuffer
       %main = OpFunction %void None %fn
      %entry = OpLabel
      %flags = OpVariable %ptr_flags Function
         %p0 = OpAccessChain %ptr_suint %v %uint_0 %uint_0
         %p1 = OpAccessChain %ptr_suint %v %uint_0 %uint_1
         %x0 = OpLoad %uint %p0
         %x1 = OpLoad %uint %p1
         %c0 = OpUGreaterThan %bool %x0 %uint_1
         %c1 = OpUGreaterThan %bool %x1 %uint_1
         %f0 = OpAccessChain %ptr_bool %flags %uint_0
         %f1 = OpAccessChain %ptr_bool %flags %uint_1
               OpStore %f0 %c0
               OpStore %f1 %c1
         %q0 = OpAccessChain %ptr_puint %pair %uint_0
         %q1 = OpAccessChain %ptr_puint %pair %uint_1
               OpStore %q0 %x1
               OpStore %q1 %x0
         %l0 = OpLoad %bool %f0
         %l1 = OpLoad %bool %f1
         %y0 = OpLoad %uint %q0
         %y1 = OpLoad %uint %q1
         %s0 = OpSelect %uint %l0 %uint_10 %y0
         %s1 = OpSelect %uint %l1 %uint_10 %y1
               OpStore %p0 %s0
               OpStore %p1 %s1
               OpReturn
               OpFunctionEnd
)",
     {1, 5},
     // flags = {false, true}; pair = {5, 1}: v[0] = pair[0], v[1] = 10
     {5, 10},
     Shape::kStrideOutsideLaidOutMemory,
     Input::kAssembly},
};

/// @returns the program compiled by glslangValidator, assembled or written by our writer, or
/// nothing with the messages in `log`
std::vector<uint32_t> Compile(const ProducerCase& c, std::string* log) {
    if (c.input == Input::kAssembly) {
        return test::AssembleForVulkan(c.source, log);
    }
    if (c.input == Input::kWgsl) {
        Source::File file(std::string(c.name) + ".wgsl", c.source);
        Program program = reader::wgsl::Parse(&file);
        if (!program.IsValid()) {
            *log = program.Diagnostics().Str();
            return {};
        }
        writer::spirv::Result written = writer::spirv::Generate(&program, {});
        *log = written.error;
        return written.success ? written.spirv : std::vector<uint32_t>{};
    }
    return test::CompileWithGlslang(c.name, c.hlsl, c.source, log);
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
        case Shape::kStrideOutsideLaidOutMemory: {
            for (const spvtools::opt::Instruction& type : context->types_values()) {
                if (type.opcode() != spv::Op::OpTypePointer) {
                    continue;
                }
                const auto storage_class =
                    static_cast<spv::StorageClass>(type.GetSingleWordInOperand(0));
                const uint32_t pointee = type.GetSingleWordInOperand(1);
                if ((storage_class == spv::StorageClass::Function ||
                     storage_class == spv::StorageClass::Private) &&
                    opcode_of(pointee) == spv::Op::OpTypeArray &&
                    !context->get_decoration_mgr()->GetDecorationsFor(pointee, false).empty()) {
                    return true;
                }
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
                    case Shape::kSelectionInContinue:
                        if (merge != nullptr) {
                            const uint32_t continue_id = merge->GetSingleWordInOperand(1);
                            const spvtools::opt::BasicBlock* target =
                                context->get_instr_block(continue_id);
                            if (continue_id != block.id() && target != nullptr &&
                                target->GetMergeInst() != nullptr) {
                                return true;
                            }
                        }
                        break;
                    case Shape::kSwitchOnIntMin:
                        if (inst.opcode() == spv::Op::OpSwitch) {
                            const spvtools::opt::Instruction* selector =
                                defs->GetDef(inst.GetSingleWordInOperand(0));
                            const spvtools::opt::Instruction* type =
                                selector ? defs->GetDef(selector->type_id()) : nullptr;
                            for (uint32_t i = 2; i < inst.NumInOperands(); i += 2) {
                                if (type != nullptr && type->GetSingleWordInOperand(1) == 1 &&
                                    inst.GetSingleWordInOperand(i) == 0x80000000u) {
                                    return true;
                                }
                            }
                        }
                        break;
                    case Shape::kAccessChainInTwoLoops:
                        if (merge != nullptr && inst.opcode() == spv::Op::OpAccessChain) {
                            bool in_other_loop = false;
                            defs->ForEachUser(&inst, [&](spvtools::opt::Instruction* user) {
                                const spvtools::opt::BasicBlock* at =
                                    context->get_instr_block(user);
                                in_other_loop |= at != nullptr && at != &block &&
                                                 at->GetLoopMergeInst() != nullptr;
                            });
                            if (in_other_loop) {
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

/// @returns the words of the buffer after a run of `words`, or nothing after adding a failure
std::vector<uint32_t> RunOnDevice(const std::vector<uint32_t>& words, const ProducerCase& c) {
    return test::RunComputeOnDevice(words, c.before);
}

class ProducerExecutionTest : public ::testing::TestWithParam<ProducerCase> {};

TEST_P(ProducerExecutionTest, ReadBackComputesWhatTheModuleComputes) {
    VESK_REQUIRE_VULKAN_DEVICE();
    const ProducerCase& c = GetParam();
    if (c.input == Input::kCompiler && !HaveGlslang()) {
        if (writer::spirv::test::RunningInCI()) {
            FAIL() << "glslangValidator missing in CI";
        }
        GTEST_SKIP() << "glslangValidator not found";
    }
    std::string log;
    const std::vector<uint32_t> compiled = Compile(c, &log);
    ASSERT_FALSE(compiled.empty()) << "the module could not be made:\n" << log;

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
        ASSERT_TRUE(wgsl.success) << wgsl.error;
        // The text must be WGSL that a WGSL reader takes.
        Source::File file(std::string(c.name) + ".wgsl", wgsl.wgsl);
        const Program reread = reader::wgsl::Parse(&file);
        EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << wgsl.wgsl;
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

// Programs whose modules hold values, sizes and signedness that WGSL spells otherwise: float
// tests and bit patterns without a WGSL constant, a workgroup size that the pipeline chooses,
// and opcodes whose signedness differs from their operands'. Rows written as assembly give
// shapes that no compiler emits; they run as assembled.

using test::Language;

const test::RoundTripRow kSpellingCases[] = {
    {"IsNanIsInfOnScalarsAndVectors",
     Language::kGlsl,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() {
  vec4 x = uintBitsToFloat(uvec4(v[0], v[1], v[2], v[3]));
  float a = uintBitsToFloat(v[4]);
  float b = uintBitsToFloat(v[5]);
  uvec4 n = uvec4(isnan(x));
  uvec4 i = uvec4(isinf(x));
  v[6] = n.x + n.y * 2u + n.z * 4u + n.w * 8u;
  v[7] = i.x + i.y * 2u + i.z * 4u + i.w * 8u;
  v[8] = uint(isnan(a)) + uint(isinf(a)) * 2u + uint(isnan(b)) * 4u + uint(isinf(b)) * 8u;
  v[9] = uint(isnan(x.y)) + uint(isinf(x.z)) * 2u + uint(isinf(x.y)) * 4u + uint(isnan(x.x)) * 8u;
}
)",
     // +inf, a NaN, -inf, a NaN with the sign set, 1.0 and the largest finite float
     {0x7f800000, 0x7fc00001, 0xff800000, 0xffffffff, 0x3f800000, 0x7f7fffff, 0, 0, 0, 0},
     // NaNs at y and w, infinities at x and z; a and b are finite
     {0x7f800000, 0x7fc00001, 0xff800000, 0xffffffff, 0x3f800000, 0x7f7fffff, 10, 5, 0, 3},
     {spv::Op::OpIsNan, spv::Op::OpIsInf}},
    {"HlslNanAndInfinityTests",
     Language::kHlsl,
     R"(
RWStructuredBuffer<uint> v : register(u0);
[numthreads(1, 1, 1)]
void main() {
  float4 x = asfloat(uint4(v[0], v[1], v[2], v[3]));
  float inf = asfloat(0x7f800000u);
  v[4] = dot(uint4(isnan(x)), uint4(1, 2, 4, 8)) + (isinf(inf * x.z) ? 16u : 0u);
}
)",
     {0x7fc00000, 0x3f800000, 0x3f800000, 0xffc00001, 0},
     // NaNs at x and w; infinity times 1.0 is infinity
     {0x7fc00000, 0x3f800000, 0x3f800000, 0xffc00001, 25},
     {spv::Op::OpIsNan, spv::Op::OpIsInf}},
    {"NonFiniteFloatBitPatterns",
     Language::kGlsl,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() {
  float inf = uintBitsToFloat(0x7F800000u);
  float nan = uintBitsToFloat(0x7FC00000u);
  vec2 pair = uintBitsToFloat(uvec2(0xFF800000u, 0x7FC00000u));
  float one = uintBitsToFloat(v[0]);
  v[1] = floatBitsToUint(inf * one);
  v[2] = floatBitsToUint(-inf * one);
  v[3] = floatBitsToUint(pair.x * one);
  v[4] = uint(isinf(inf * one)) + uint(isnan(nan * one)) * 2u + uint(isnan(pair.y * one)) * 4u;
  v[5] = uint(one < inf) + uint(nan * one == nan * one) * 2u + uint(-inf < one) * 4u;
}
)",
     {0x3f800000, 0, 0, 0, 0, 0},
     // one is 1.0: +inf, -inf, -inf; both tests hold; a NaN is unequal to itself
     {0x3f800000, 0x7f800000, 0xff800000, 0xff800000, 7, 5},
     {spv::Op::OpBitcast}},
    {"NonFiniteConstantsInLoopsAndCalls",
     Language::kGlsl,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
float f(float a) { return a < uintBitsToFloat(0x7F800000u) ? uintBitsToFloat(0x7FC00000u) : a; }
void main() {
  float x = 0.0;
  do { x += 1.0; } while (min(x, uintBitsToFloat(0x7F800000u)) < float(v[0]));
  float y = v[1] > 3u ? uintBitsToFloat(0xFF800000u) : 1.0;
  for (uint i = 0u; i < v[3]; i++) { y += uintBitsToFloat(0x7F800000u); }
  v[2] = floatBitsToUint(x + y);
  v[4] = floatBitsToUint(f(x));
}
)",
     {5, 0, 0, 2, 0},
     // x counts to 5; y is 1.0 plus infinity twice; f gives its NaN
     {5, 0, 0x7f800000, 2, 0x7fc00000},
     {spv::Op::OpPhi, spv::Op::OpConstant}},
    {"SpecializedWorkgroupSize",
     Language::kGlsl,
     R"(#version 450
layout(local_size_x_id = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() { v[gl_LocalInvocationIndex] = gl_LocalInvocationIndex + 7u; }
)",
     {0, 0},
     // one invocation with the default size
     {7, 0},
     {spv::Op::OpSpecConstantComposite},
     nullptr,
     "1"},
    {"BitFieldExtractsOfTheOtherSignedness",
     Language::kAssembly,
     R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %arr ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B Block
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
     %v2uint = OpTypeVector %uint 2
        %arr = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %arr
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
      %int_3 = OpConstant %int 3
      %int_4 = OpConstant %int 4
      %int_5 = OpConstant %int 5
     %uint_4 = OpConstant %uint 4
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %int_0 %int_0
         %p1 = OpAccessChain %ptr_u %buf %int_0 %int_1
         %p2 = OpAccessChain %ptr_u %buf %int_0 %int_2
         %p3 = OpAccessChain %ptr_u %buf %int_0 %int_3
         %p4 = OpAccessChain %ptr_u %buf %int_0 %int_4
         %p5 = OpAccessChain %ptr_u %buf %int_0 %int_5
          %a = OpLoad %uint %p0
          %b = OpLoad %uint %p1
         %sx = OpBitFieldSExtract %uint %a %uint_4 %uint_4
               OpStore %p2 %sx
         %bi = OpBitcast %int %b
         %ux = OpBitFieldUExtract %int %bi %int_4 %int_4
        %uxu = OpBitcast %uint %ux
               OpStore %p3 %uxu
         %ab = OpCompositeConstruct %v2uint %a %b
         %vx = OpBitFieldSExtract %v2uint %ab %uint_4 %uint_4
        %vx0 = OpCompositeExtract %uint %vx 0
        %vx1 = OpCompositeExtract %uint %vx 1
               OpStore %p4 %vx0
               OpStore %p5 %vx1
               OpReturn
               OpFunctionEnd
)",
     {0xf0, 0xa5, 0, 0, 0, 0},
     // bits 4 to 7: 0xf sign-extended, 0xa zero-extended, then 0xf and 0xa sign-extended
     {0xf0, 0xa5, 0xffffffff, 0xa, 0xffffffff, 0xfffffffa},
     {spv::Op::OpBitFieldSExtract, spv::Op::OpBitFieldUExtract}},
    {"SignedAtomicMaxOfUnsigned",
     Language::kAssembly,
     R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpMemberDecorate %B 0 Offset 0
               OpMemberDecorate %B 1 Offset 4
               OpDecorate %B Block
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
          %B = OpTypeStruct %uint %uint
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
   %uint_max = OpConstant %uint 4294967295
     %device = OpConstant %uint 1
    %relaxed = OpConstant %uint 0
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %int_0
         %p1 = OpAccessChain %ptr_u %buf %int_1
        %old = OpAtomicSMax %uint %p0 %device %relaxed %uint_max
               OpStore %p1 %old
               OpReturn
               OpFunctionEnd
)",
     {5, 0},
     // 0xffffffff is -1 to a signed maximum, which keeps 5
     {5, 5},
     {spv::Op::OpAtomicSMax},
     "signed atomic minimum or maximum of an unsigned integer"},
    {"UnsignedAtomicMinOfSigned",
     Language::kAssembly,
     R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpMemberDecorate %B 0 Offset 0
               OpMemberDecorate %B 1 Offset 4
               OpDecorate %B Block
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
          %B = OpTypeStruct %int %int
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_i = OpTypePointer StorageBuffer %int
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
     %int_m1 = OpConstant %int -1
     %device = OpConstant %uint 1
    %relaxed = OpConstant %uint 0
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_i %buf %int_0
         %p1 = OpAccessChain %ptr_i %buf %int_1
        %old = OpAtomicUMin %int %p0 %device %relaxed %int_m1
               OpStore %p1 %old
               OpReturn
               OpFunctionEnd
)",
     {5, 0},
     // -1 is 0xffffffff to an unsigned minimum, which keeps 5
     {5, 5},
     {spv::Op::OpAtomicUMin},
     "unsigned atomic minimum or maximum of a signed integer"},
};

class SpellingExecutionTest : public ::testing::TestWithParam<test::RoundTripRow> {};

TEST_P(SpellingExecutionTest, ReadBackComputesWhatTheModuleComputes) {
    test::ExpectReadBackComputes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs,
                         SpellingExecutionTest,
                         ::testing::ValuesIn(kSpellingCases),
                         [](const ::testing::TestParamInfo<test::RoundTripRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::reader::spirv
