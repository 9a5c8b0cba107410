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

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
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
    /// A GLSL.std.450 instruction whose operand is an OpPhi of a matrix
    kMatrixPhiOperand,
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
    // A matrix and a signed shift amount chosen by branches: in SSA form and optimized, the
    // determinant reads a phi of the matrix and the shift a phi (or a select) of the amount.
    {"DeterminantOfAMatrixChosenByABranch",
     false,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { float f[]; };
void main() {
  mat2 m;
  if (f[0] > 0.0) { m = mat2(f[1], f[2], f[3], f[4]); } else { m = mat2(2.0); }
  int s;
  if (f[0] > 1.0) { s = 3; } else { s = 1; }
  f[5] = determinant(m);
  f[6] = float(uint(f[1]) << s);
}
)",
     {FloatBits(1), FloatBits(2), FloatBits(3), FloatBits(4), FloatBits(5), 0, 0},
     // columns (2, 3) and (4, 5): 2 * 5 - 4 * 3; s = 1: 2 << 1
     {FloatBits(1), FloatBits(2), FloatBits(3), FloatBits(4), FloatBits(5), FloatBits(-2),
      FloatBits(4)},
     Shape::kMatrixPhiOperand},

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
    // Bool arrays with strides, as another producer writes them: a parameter of five bools,
    // an array of bool vectors and a nested array, in Function memory. No memory that holds a
    // bool has a layout, so the strides mean nothing.
    {"StridedBoolArrays",
     false,
     R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %rt ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B Block
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
               OpDecorate %arr5 ArrayStride 1
               OpDecorate %arrv3 ArrayStride 4
               OpDecorate %inner ArrayStride 1
               OpDecorate %outer ArrayStride 2
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_3 = OpConstant %uint 3
     %uint_4 = OpConstant %uint 4
     %uint_5 = OpConstant %uint 5
     %uint_6 = OpConstant %uint 6
     %uint_7 = OpConstant %uint 7
     %uint_8 = OpConstant %uint 8
     %uint_9 = OpConstant %uint 9
     %v3bool = OpTypeVector %bool 3
       %arr5 = OpTypeArray %bool %uint_5
      %arrv3 = OpTypeArray %v3bool %uint_2
      %inner = OpTypeArray %bool %uint_2
      %outer = OpTypeArray %inner %uint_2
         %rt = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %rt
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
   %ptr_fv3 = OpTypePointer Function %arrv3
 %ptr_fouter = OpTypePointer Function %outer
  %ptr_fbool = OpTypePointer Function %bool
    %countfn = OpTypeFunction %uint %arr5
        %buf = OpVariable %ptr_B StorageBuffer
      %count = OpFunction %uint None %countfn
          %a = OpFunctionParameter %arr5
         %ce = OpLabel
         %a0 = OpCompositeExtract %bool %a 0
         %a2 = OpCompositeExtract %bool %a 2
         %a3 = OpCompositeExtract %bool %a 3
         %a4 = OpCompositeExtract %bool %a 4
         %s0 = OpSelect %uint %a0 %uint_1 %uint_0
         %s2 = OpSelect %uint %a2 %uint_4 %uint_0
         %s3 = OpSelect %uint %a3 %uint_8 %uint_0
         %s4 = OpSelect %uint %a4 %uint_2 %uint_0
        %t02 = OpIAdd %uint %s0 %s2
        %t34 = OpIAdd %uint %s3 %s4
        %sum = OpIAdd %uint %t02 %t34
               OpReturnValue %sum
               OpFunctionEnd
       %main = OpFunction %void None %fn
      %entry = OpLabel
          %v = OpVariable %ptr_fv3 Function
          %n = OpVariable %ptr_fouter Function
         %p0 = OpAccessChain %ptr_u %buf %uint_0 %uint_0
         %p1 = OpAccessChain %ptr_u %buf %uint_0 %uint_1
         %p2 = OpAccessChain %ptr_u %buf %uint_0 %uint_2
         %p3 = OpAccessChain %ptr_u %buf %uint_0 %uint_3
         %p4 = OpAccessChain %ptr_u %buf %uint_0 %uint_4
         %p5 = OpAccessChain %ptr_u %buf %uint_0 %uint_5
         %p6 = OpAccessChain %ptr_u %buf %uint_0 %uint_6
         %p7 = OpAccessChain %ptr_u %buf %uint_0 %uint_7
         %w0 = OpLoad %uint %p0
         %w1 = OpLoad %uint %p1
         %w2 = OpLoad %uint %p2
         %w3 = OpLoad %uint %p3
         %w4 = OpLoad %uint %p4
         %b0 = OpINotEqual %bool %w0 %uint_0
         %b1 = OpINotEqual %bool %w1 %uint_0
         %b2 = OpINotEqual %bool %w2 %uint_0
         %b3 = OpINotEqual %bool %w3 %uint_0
         %b4 = OpINotEqual %bool %w4 %uint_0
        %all = OpCompositeConstruct %arr5 %b0 %b1 %b2 %b3 %b4
          %c = OpFunctionCall %uint %count %all
               OpStore %p5 %c
        %va = OpCompositeConstruct %v3bool %b0 %b1 %b2
        %vb = OpCompositeConstruct %v3bool %b3 %b4 %b0
        %vv = OpCompositeConstruct %arrv3 %va %vb
               OpStore %v %vv
        %q = OpAccessChain %ptr_fbool %v %uint_1 %uint_1
        %qb = OpLoad %bool %q
        %r6 = OpSelect %uint %qb %uint_7 %uint_9
               OpStore %p6 %r6
        %i0 = OpCompositeConstruct %inner %b1 %b2
        %i1 = OpCompositeConstruct %inner %b3 %b4
        %nn = OpCompositeConstruct %outer %i0 %i1
               OpStore %n %nn
        %m = OpAccessChain %ptr_fbool %n %uint_1 %uint_0
        %mb = OpLoad %bool %m
        %r7 = OpSelect %uint %mb %uint_7 %uint_9
               OpStore %p7 %r7
               OpReturn
               OpFunctionEnd
)",
     {1, 0, 1, 1, 0, 0, 0, 0},
     // count = 1 + 4 + 8 (elements 0, 2 and 3 hold true); v[1].y = false; n[1][0] = true
     {1, 0, 1, 1, 0, 13, 9, 7},
     Shape::kAny,
     Input::kAssembly},
    // The packed dot products that WGSL has no builtin for: of signed by unsigned bytes, and
    // with a saturating accumulation, on either side of each limit. a = 0x80ff7f01 holds the
    // bytes 1, 127, 255, 128 (1, 127, -1, -128 signed), b = 0xff80017f holds 127, 1, 128, 255
    // (127, 1, -128, -1), c = 0x7f7f7f7f four times 127.
    {"PackedDotProductsWithoutABuiltin",
     false,
     R"(
               OpCapability Shader
               OpCapability DotProduct
               OpCapability DotProductInput4x8BitPacked
               OpExtension "SPV_KHR_integer_dot_product"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %rt ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B Block
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
         %rt = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %rt
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
    %uint_0 = OpConstant %uint 0
    %uint_1 = OpConstant %uint 1
    %uint_2 = OpConstant %uint 2
    %uint_3 = OpConstant %uint 3
    %uint_4 = OpConstant %uint 4
    %uint_5 = OpConstant %uint 5
    %uint_6 = OpConstant %uint 6
    %uint_7 = OpConstant %uint 7
    %uint_8 = OpConstant %uint 8
    %uint_9 = OpConstant %uint 9
    %uint_10 = OpConstant %uint 10
    %uint_11 = OpConstant %uint 11
    %uint_12 = OpConstant %uint 12
    %uint_13 = OpConstant %uint 13
    %uint_14 = OpConstant %uint 14
    %uint_15 = OpConstant %uint 15
    %uint_16 = OpConstant %uint 16
    %uint_17 = OpConstant %uint 17
    %uint_18 = OpConstant %uint 18
       %main = OpFunction %void None %fn
      %entry = OpLabel
     %pa = OpAccessChain %ptr_u %buf %uint_0 %uint_0
      %a = OpLoad %uint %pa
     %pb = OpAccessChain %ptr_u %buf %uint_0 %uint_1
      %b = OpLoad %uint %pb
     %pc = OpAccessChain %ptr_u %buf %uint_0 %uint_2
      %c = OpLoad %uint %pc
     %pacc12 = OpAccessChain %ptr_u %buf %uint_0 %uint_12
      %acc12 = OpLoad %uint %pacc12
     %pacc13 = OpAccessChain %ptr_u %buf %uint_0 %uint_13
      %acc13 = OpLoad %uint %pacc13
     %pacc14 = OpAccessChain %ptr_u %buf %uint_0 %uint_14
      %acc14 = OpLoad %uint %pacc14
     %pacc15 = OpAccessChain %ptr_u %buf %uint_0 %uint_15
      %acc15 = OpLoad %uint %pacc15
     %pacc16 = OpAccessChain %ptr_u %buf %uint_0 %uint_16
      %acc16 = OpLoad %uint %pacc16
     %pacc17 = OpAccessChain %ptr_u %buf %uint_0 %uint_17
      %acc17 = OpLoad %uint %pacc17
     %pacc18 = OpAccessChain %ptr_u %buf %uint_0 %uint_18
      %acc18 = OpLoad %uint %pacc18
    %sacc12 = OpBitcast %int %acc12
    %sacc13 = OpBitcast %int %acc13
    %sacc14 = OpBitcast %int %acc14
    %sacc17 = OpBitcast %int %acc17
    %sacc18 = OpBitcast %int %acc18
       %r3 = OpSUDot %int %a %a PackedVectorFormat4x8Bit
       %u3 = OpBitcast %uint %r3
       %q3 = OpAccessChain %ptr_u %buf %uint_0 %uint_3
               OpStore %q3 %u3
       %r4 = OpSUDot %uint %a %b PackedVectorFormat4x8Bit
       %q4 = OpAccessChain %ptr_u %buf %uint_0 %uint_4
               OpStore %q4 %r4
       %r5 = OpSDotAccSat %int %a %b %sacc12 PackedVectorFormat4x8Bit
       %u5 = OpBitcast %uint %r5
       %q5 = OpAccessChain %ptr_u %buf %uint_0 %uint_5
               OpStore %q5 %u5
       %r6 = OpSDotAccSat %int %a %b %sacc13 PackedVectorFormat4x8Bit
       %u6 = OpBitcast %uint %r6
       %q6 = OpAccessChain %ptr_u %buf %uint_0 %uint_6
               OpStore %q6 %u6
       %r7 = OpSDotAccSat %int %a %c %sacc14 PackedVectorFormat4x8Bit
       %u7 = OpBitcast %uint %r7
       %q7 = OpAccessChain %ptr_u %buf %uint_0 %uint_7
               OpStore %q7 %u7
       %r8 = OpUDotAccSat %uint %a %b %acc15 PackedVectorFormat4x8Bit
       %q8 = OpAccessChain %ptr_u %buf %uint_0 %uint_8
               OpStore %q8 %r8
       %r9 = OpUDotAccSat %uint %a %b %acc16 PackedVectorFormat4x8Bit
       %q9 = OpAccessChain %ptr_u %buf %uint_0 %uint_9
               OpStore %q9 %r9
       %r10 = OpSUDotAccSat %int %a %a %sacc17 PackedVectorFormat4x8Bit
       %u10 = OpBitcast %uint %r10
       %q10 = OpAccessChain %ptr_u %buf %uint_0 %uint_10
               OpStore %q10 %u10
       %r11 = OpSUDotAccSat %int %a %a %sacc18 PackedVectorFormat4x8Bit
       %u11 = OpBitcast %uint %r11
       %q11 = OpAccessChain %ptr_u %buf %uint_0 %uint_11
               OpStore %q11 %u11
               OpReturn
               OpFunctionEnd
)",
     {0x80ff7f01u, 0xff80017fu, 0x7f7f7f7fu, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5u, 0x7fffff00u,
      0x80000010u, 0xffff0000u, 0xffff0005u, 1000u, 0x80000100u},
     // a.a signed by unsigned = 1 + 16129 - 255 - 16384 = -509; a.b so = 127 + 127 - 128 -
     // 32640 = -32514; a.b signed = 510; a.c signed = 127 + 16129 - 127 - 16256 = -127; a.b
     // unsigned = 127 + 127 + 32640 + 32640 = 65534
     {0x80ff7f01u, 0xff80017fu, 0x7f7f7f7fu, 0xfffffe03u, 0xffff80feu, 515u, 0x7fffffffu,
      0x80000000u, 0xfffffffeu, 0xffffffffu, 491u, 0x80000000u, 5u, 0x7fffff00u, 0x80000010u,
      0xffff0000u, 0xffff0005u, 1000u, 0x80000100u},
     Shape::kAny,
     Input::kAssembly},
    // Pointer parameters into workgroup and storage memory, of a called function and of one
    // that nothing calls.
    {"PointerParametersIntoSharedMemory",
     false,
     R"(enable quorvane_experimental_full_ptr_parameters;
@group(0) @binding(0) var<storage, read_write> v : array<u32>;
var<private> pv : u32;
var<workgroup> wv : u32;
fn unused(q0 : ptr<private, u32>, q1 : ptr<workgroup, u32>) { *q1 = *q0; }
fn add(q : ptr<storage, u32, read_write>, w : ptr<workgroup, u32>) { *q = *q + *w; *w = 1u; }
@compute @workgroup_size(1)
fn main() {
  wv = v[0];
  add(&v[1], &wv);
  add(&v[2], &wv);
}
)",
     {5, 10, 20},
     // v[1] = 10 + 5; then wv = 1, so v[2] = 20 + 1
     {5, 15, 21},
     Shape::kAny,
     Input::kWgsl},
    // A helper whose pointer parameter is into workgroup memory, called twice, as producers
    // other than our own writer (which rewrites such calls) leave it.
    {"WorkgroupPointerParameter",
     false,
     R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %rt ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B Block
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
         %rt = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %rt
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
      %ptr_w = OpTypePointer Workgroup %uint
         %wv = OpVariable %ptr_w Workgroup
     %fn_add = OpTypeFunction %void %ptr_w %uint
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
        %add = OpFunction %void None %fn_add
          %w = OpFunctionParameter %ptr_w
          %x = OpFunctionParameter %uint
          %e = OpLabel
        %old = OpLoad %uint %w
        %new = OpIAdd %uint %old %x
               OpStore %w %new
               OpReturn
               OpFunctionEnd
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %uint_0 %uint_0
         %v0 = OpLoad %uint %p0
               OpStore %wv %v0
         %c1 = OpFunctionCall %void %add %wv %uint_2
         %p1 = OpAccessChain %ptr_u %buf %uint_0 %uint_1
         %v1 = OpLoad %uint %p1
         %c2 = OpFunctionCall %void %add %wv %v1
          %r = OpLoad %uint %wv
               OpStore %p1 %r
               OpReturn
               OpFunctionEnd
)",
     {5, 10},
     // wv = 5, then 5 + 2, then 7 + 10
     {5, 17},
     Shape::kAny,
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
                    case Shape::kMatrixPhiOperand:
                        if (inst.opcode() == spv::Op::OpExtInst) {
                            for (uint32_t i = 2; i < inst.NumInOperands(); i++) {
                                const spvtools::opt::Instruction* operand =
                                    defs->GetDef(inst.GetSingleWordInOperand(i));
                                if (operand != nullptr && operand->opcode() == spv::Op::OpPhi &&
                                    opcode_of(operand->type_id()) == spv::Op::OpTypeMatrix) {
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
    // Decorations applied through decoration groups count as if written directly: the store
    // to member 1 lands at the offset its group gives it, in the buffer its group binds.
    {"MemberOffsetThroughDecorationGroup",
     Language::kAssembly,
     R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %B Block
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %at_8 Offset 8
       %at_8 = OpDecorationGroup
               OpGroupMemberDecorate %at_8 %B 1
               OpDecorate %binding DescriptorSet 0
               OpDecorate %binding Binding 0
    %binding = OpDecorationGroup
               OpGroupDecorate %binding %buf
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
     %uint_7 = OpConstant %uint 7
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %int_0
         %p1 = OpAccessChain %ptr_u %buf %int_1
          %a = OpLoad %uint %p0
          %s = OpIAdd %uint %a %uint_7
               OpStore %p1 %s
               OpReturn
               OpFunctionEnd
)",
     {5, 0, 0},
     // member 1 is the third word, not the second
     {5, 0, 12},
     {spv::Op::OpGroupMemberDecorate, spv::Op::OpGroupDecorate}},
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

////////////////////////////////////////////////////////////////////////////////////////////////
// Operands held in a phi or in a hoisted variable
////////////////////////////////////////////////////////////////////////////////////////////////

/// The SPIR-V types a generated module declares, with their shape: a scalar kind ('f', 'i',
/// 'u' or 'b'), a column count (1 for scalars and vectors) and a row count (the vector width).
struct GeneratedType {
    const char* name;
    char kind;
    uint32_t columns;
    uint32_t rows;
};

constexpr GeneratedType kGeneratedTypes[] = {
    {"float", 'f', 1, 1},  {"v2float", 'f', 1, 2}, {"v3float", 'f', 1, 3}, {"v4float", 'f', 1, 4},
    {"int", 'i', 1, 1},    {"v2int", 'i', 1, 2},   {"uint", 'u', 1, 1},    {"v2uint", 'u', 1, 2},
    {"bool", 'b', 1, 1},   {"mat2", 'f', 2, 2},    {"mat3", 'f', 3, 3},    {"mat4", 'f', 4, 4},
    {"mat2v3", 'f', 2, 3},
};

const GeneratedType& TypeNamed(const std::string& name) {
    for (const GeneratedType& type : kGeneratedTypes) {
        if (name == type.name) {
            return type;
        }
    }
    ADD_FAILURE() << "no generated type " << name;
    return kGeneratedTypes[0];
}

/// @returns the name of the scalar type of `type`
const char* ScalarName(const GeneratedType& type) {
    switch (type.kind) {
        case 'f':
            return "float";
        case 'i':
            return "int";
        case 'u':
            return "uint";
        default:
            return "bool";
    }
}

/// @returns the name of the column type of a matrix, or of `type` itself
std::string ColumnName(const GeneratedType& type) {
    return type.rows == 1 ? ScalarName(type)
                          : std::string("v") + std::to_string(type.rows) + ScalarName(type);
}

/// Writes a compute module in SPIR-V assembly: one storage buffer of words, read and written
/// word by word.
class ModuleWriter {
  public:
    /// @returns a fresh id
    std::string Id() { return "%t" + std::to_string(next_++); }

    /// Appends an instruction to the body of "main".
    void Line(const std::string& text) { body_ += "               " + text + "\n"; }

    /// Appends an instruction defining `id`.
    std::string Def(const std::string& rest) {
        const std::string id = Id();
        Line(id + " = " + rest);
        return id;
    }

    /// Starts a block.
    void Label(const std::string& id) { body_ += "       " + id + " = OpLabel\n"; }

    /// @returns the id of an index constant
    std::string Index(uint32_t i) {
        indexes_used_ = std::max(indexes_used_, i + 1);
        return "%idx_" + std::to_string(i);
    }

    /// @returns a value of `type` made of the buffer words from `offset` on; `offset` advances
    std::string Load(const GeneratedType& type, uint32_t* offset) {
        auto scalar = [&]() {
            const std::string ptr = Def("OpAccessChain %ptr_u %buf %int_0 " + Index((*offset)++));
            const std::string word = Def("OpLoad %uint " + ptr);
            switch (type.kind) {
                case 'f':
                    return Def("OpBitcast %float " + word);
                case 'i':
                    return Def("OpBitcast %int " + word);
                case 'b':
                    return Def("OpINotEqual %bool " + word + " %uint_0");
                default:
                    return word;
            }
        };
        std::vector<std::string> columns;
        for (uint32_t c = 0; c < type.columns; c++) {
            std::vector<std::string> elements;
            for (uint32_t r = 0; r < type.rows; r++) {
                elements.push_back(scalar());
            }
            columns.push_back(
                type.rows == 1 ? elements[0]
                               : Def("OpCompositeConstruct %" + ColumnName(type) + Join(elements)));
        }
        return type.columns == 1
                   ? columns[0]
                   : Def("OpCompositeConstruct %" + std::string(type.name) + Join(columns));
    }

    /// Stores `value` of `type` into the buffer words from `offset` on; `offset` advances.
    void Store(const GeneratedType& type, const std::string& value, uint32_t* offset) {
        for (uint32_t c = 0; c < type.columns; c++) {
            const std::string column = type.columns == 1
                                           ? value
                                           : Def("OpCompositeExtract %" + ColumnName(type) + " " +
                                                 value + " " + std::to_string(c));
            for (uint32_t r = 0; r < type.rows; r++) {
                std::string element =
                    type.rows == 1 ? column
                                   : Def(std::string("OpCompositeExtract %") + ScalarName(type) +
                                         " " + column + " " + std::to_string(r));
                switch (type.kind) {
                    case 'f':
                    case 'i':
                        element = Def("OpBitcast %uint " + element);
                        break;
                    case 'b':
                        element = Def("OpSelect %uint " + element + " %uint_1 %uint_0");
                        break;
                    default:
                        break;
                }
                const std::string ptr =
                    Def("OpAccessChain %ptr_u %buf %int_0 " + Index((*offset)++));
                Line("OpStore " + ptr + " " + element);
            }
        }
    }

    /// @returns the whole module
    std::string Module() const {
        std::string indexes;
        for (uint32_t i = 0; i < indexes_used_; i++) {
            indexes +=
                "     %idx_" + std::to_string(i) + " = OpConstant %int " + std::to_string(i) + "\n";
        }
        return R"(
               OpCapability Shader
       %glsl = OpExtInstImport "GLSL.std.450"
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
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
      %float = OpTypeFloat 32
     %v2uint = OpTypeVector %uint 2
      %v2int = OpTypeVector %int 2
    %v2float = OpTypeVector %float 2
    %v3float = OpTypeVector %float 3
    %v4float = OpTypeVector %float 4
       %mat2 = OpTypeMatrix %v2float 2
       %mat3 = OpTypeMatrix %v3float 3
       %mat4 = OpTypeMatrix %v4float 4
     %mat2v3 = OpTypeMatrix %v3float 2
        %arr = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %arr
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
      %false = OpConstantFalse %bool
)" + indexes + R"(       %main = OpFunction %void None %fn
      %entry = OpLabel
)" + body_ + R"(               OpReturn
               OpFunctionEnd
)";
    }

    /// @returns " a b c" for the ids `ids`
    static std::string Join(const std::vector<std::string>& ids) {
        std::string joined;
        for (const std::string& id : ids) {
            joined += " " + id;
        }
        return joined;
    }

  private:
    uint32_t next_ = 1;
    uint32_t indexes_used_ = 0;
    std::string body_;
};

/// One instruction whose operands are all read through a phi and, again, through a variable
/// hoisted out of a loop.
struct HeldOperandCase {
    const char* name;
    /// A GLSL.std.450 instruction ("Sin"), or a core opcode ("OpShiftLeftLogical")
    const char* instruction;
    const char* result_type;
    /// The type of each operand and the words it is made of
    std::vector<std::pair<const char*, std::vector<uint32_t>>> operands;
};

std::ostream& operator<<(std::ostream& out, const HeldOperandCase& c) {
    return out << c.name;
}

/// @returns the module of `c` and the size of its buffer: the operand words, then the result of
/// the instruction on phis, then its result on values read after the loop that defines them
std::pair<std::string, uint32_t> HeldOperandModule(const HeldOperandCase& c) {
    ModuleWriter w;
    uint32_t offset = 0;
    std::vector<std::string> values;
    for (const auto& [type, words] : c.operands) {
        const uint32_t start = offset;
        values.push_back(w.Load(TypeNamed(type), &offset));
        EXPECT_EQ(offset - start, words.size()) << c.name << ": words of a " << type;
    }
    auto apply = [&](const std::vector<std::string>& operands) {
        const std::string op = c.instruction;
        const bool core = op.rfind("Op", 0) == 0;
        return w.Def((core ? op + " %" + c.result_type
                           : "OpExtInst %" + std::string(c.result_type) + " %glsl " + op) +
                     ModuleWriter::Join(operands));
    };
    const GeneratedType& result = TypeNamed(c.result_type);

    // Phis: each operand comes from either clause of a selection.
    const std::string always =
        w.Def("OpUGreaterThanEqual %bool " +
              w.Def("OpLoad %uint " + w.Def("OpAccessChain %ptr_u %buf %int_0 " + w.Index(0))) +
              " %uint_0");
    const std::string then_block = w.Id();
    const std::string else_block = w.Id();
    const std::string merge = w.Id();
    w.Line("OpSelectionMerge " + merge + " None");
    w.Line("OpBranchConditional " + always + " " + then_block + " " + else_block);
    w.Label(then_block);
    w.Line("OpBranch " + merge);
    w.Label(else_block);
    w.Line("OpBranch " + merge);
    w.Label(merge);
    std::vector<std::string> phis;
    for (size_t i = 0; i < values.size(); i++) {
        phis.push_back(w.Def("OpPhi %" + std::string(c.operands[i].first) + " " + values[i] + " " +
                             then_block + " " + values[i] + " " + else_block));
    }
    w.Store(result, apply(phis), &offset);

    // Hoisted values: each operand is copied in a loop body and read after the loop.
    const std::string header = w.Id();
    const std::string body = w.Id();
    const std::string continuing = w.Id();
    const std::string after = w.Id();
    w.Line("OpBranch " + header);
    w.Label(header);
    w.Line("OpLoopMerge " + after + " " + continuing + " None");
    w.Line("OpBranch " + body);
    w.Label(body);
    std::vector<std::string> copies;
    for (size_t i = 0; i < values.size(); i++) {
        copies.push_back(
            w.Def("OpCopyObject %" + std::string(c.operands[i].first) + " " + values[i]));
    }
    w.Line("OpBranch " + continuing);
    w.Label(continuing);
    w.Line("OpBranchConditional %false " + header + " " + after);
    w.Label(after);
    w.Store(result, apply(copies), &offset);
    return {w.Module(), offset};
}

uint32_t F(float f) {
    return FloatBits(f);
}

const HeldOperandCase kHeldOperandCases[] = {
    // GLSL.std.450, on floats
    {"Round", "Round", "float", {{"float", {F(2.5f)}}}},
    {"RoundEven", "RoundEven", "float", {{"float", {F(3.5f)}}}},
    {"Trunc", "Trunc", "v2float", {{"v2float", {F(-2.5f), F(1.75f)}}}},
    {"FAbs", "FAbs", "float", {{"float", {F(-1.5f)}}}},
    {"FSign", "FSign", "v2float", {{"v2float", {F(-1.5f), F(0.5f)}}}},
    {"Floor", "Floor", "float", {{"float", {F(-1.5f)}}}},
    {"Ceil", "Ceil", "float", {{"float", {F(-1.5f)}}}},
    {"Fract", "Fract", "float", {{"float", {F(2.25f)}}}},
    {"Radians", "Radians", "float", {{"float", {F(0.0f)}}}},
    {"Degrees", "Degrees", "float", {{"float", {F(0.0f)}}}},
    {"Sin", "Sin", "float", {{"float", {F(0.5f)}}}},
    {"Cos", "Cos", "float", {{"float", {F(0.5f)}}}},
    {"Tan", "Tan", "float", {{"float", {F(0.5f)}}}},
    {"Asin", "Asin", "float", {{"float", {F(0.5f)}}}},
    {"Acos", "Acos", "float", {{"float", {F(0.5f)}}}},
    {"Atan", "Atan", "float", {{"float", {F(0.5f)}}}},
    {"Sinh", "Sinh", "float", {{"float", {F(0.5f)}}}},
    {"Cosh", "Cosh", "float", {{"float", {F(0.5f)}}}},
    {"Tanh", "Tanh", "float", {{"float", {F(0.5f)}}}},
    {"Atan2", "Atan2", "float", {{"float", {F(0.5f)}}, {"float", {F(2.0f)}}}},
    {"Pow", "Pow", "float", {{"float", {F(2.0f)}}, {"float", {F(3.0f)}}}},
    {"Exp", "Exp", "float", {{"float", {F(0.5f)}}}},
    {"Log", "Log", "float", {{"float", {F(4.0f)}}}},
    {"Exp2", "Exp2", "float", {{"float", {F(3.0f)}}}},
    {"Log2", "Log2", "float", {{"float", {F(8.0f)}}}},
    {"Sqrt", "Sqrt", "float", {{"float", {F(4.0f)}}}},
    {"InverseSqrt", "InverseSqrt", "float", {{"float", {F(4.0f)}}}},
    {"FMin", "FMin", "float", {{"float", {F(1.5f)}}, {"float", {F(-2.0f)}}}},
    {"FMax", "FMax", "float", {{"float", {F(1.5f)}}, {"float", {F(-2.0f)}}}},
    {"FClamp",
     "FClamp",
     "float",
     {{"float", {F(3.0f)}}, {"float", {F(-1.0f)}}, {"float", {F(2.0f)}}}},
    {"FMix", "FMix", "float", {{"float", {F(1.0f)}}, {"float", {F(3.0f)}}, {"float", {F(0.5f)}}}},
    {"Step", "Step", "float", {{"float", {F(1.0f)}}, {"float", {F(0.5f)}}}},
    {"SmoothStep",
     "SmoothStep",
     "float",
     {{"float", {F(0.0f)}}, {"float", {F(2.0f)}}, {"float", {F(1.0f)}}}},
    {"Fma", "Fma", "float", {{"float", {F(2.0f)}}, {"float", {F(3.0f)}}, {"float", {F(0.5f)}}}},
    {"NMin", "NMin", "float", {{"float", {F(1.5f)}}, {"float", {F(-2.0f)}}}},
    {"NMax", "NMax", "float", {{"float", {F(1.5f)}}, {"float", {F(-2.0f)}}}},
    {"NClamp",
     "NClamp",
     "float",
     {{"float", {F(3.0f)}}, {"float", {F(-1.0f)}}, {"float", {F(2.0f)}}}},
    {"Ldexp", "Ldexp", "float", {{"float", {F(1.5f)}}, {"int", {3}}}},
    {"LdexpOfUnsignedExponent", "Ldexp", "float", {{"float", {F(1.5f)}}, {"uint", {3}}}},
    // GLSL.std.450, on signed and unsigned integers of either type
    {"SAbsOfUnsigned", "SAbs", "uint", {{"uint", {0xfffffffbu}}}},
    {"SSignOfUnsigned", "SSign", "uint", {{"uint", {0xfffffffbu}}}},
    {"UMinOfSigned", "UMin", "int", {{"int", {0xffffffffu}}, {"int", {2}}}},
    {"SMinOfUnsigned", "SMin", "uint", {{"uint", {0xffffffffu}}, {"uint", {2}}}},
    {"UMaxOfSigned", "UMax", "int", {{"int", {0xffffffffu}}, {"int", {2}}}},
    {"SMaxOfUnsigned", "SMax", "uint", {{"uint", {0xffffffffu}}, {"uint", {2}}}},
    {"UClampOfSigned", "UClamp", "int", {{"int", {0xfffffff0u}}, {"int", {1}}, {"int", {3}}}},
    {"SClampOfUnsigned", "SClamp", "uint", {{"uint", {0xfffffff0u}}, {"uint", {1}}, {"uint", {3}}}},
    {"FindILsb", "FindILsb", "int", {{"uint", {0x50u}}}},
    {"FindSMsbOfUnsigned", "FindSMsb", "uint", {{"uint", {0xffff0000u}}}},
    {"FindUMsbOfSigned", "FindUMsb", "int", {{"int", {0x80000000u}}}},
    // GLSL.std.450 packing
    {"PackSnorm4x8", "PackSnorm4x8", "uint", {{"v4float", {F(1.0f), F(-1.0f), F(0.0f), F(0.5f)}}}},
    {"PackUnorm4x8", "PackUnorm4x8", "uint", {{"v4float", {F(1.0f), F(0.0f), F(0.0f), F(1.0f)}}}},
    {"PackSnorm2x16", "PackSnorm2x16", "uint", {{"v2float", {F(1.0f), F(-1.0f)}}}},
    {"PackUnorm2x16", "PackUnorm2x16", "uint", {{"v2float", {F(1.0f), F(0.0f)}}}},
    {"PackHalf2x16", "PackHalf2x16", "uint", {{"v2float", {F(1.0f), F(-2.0f)}}}},
    {"UnpackSnorm2x16", "UnpackSnorm2x16", "v2float", {{"uint", {0x80017fffu}}}},
    {"UnpackUnorm2x16", "UnpackUnorm2x16", "v2float", {{"uint", {0x0000ffffu}}}},
    {"UnpackHalf2x16", "UnpackHalf2x16", "v2float", {{"uint", {0xc0003c00u}}}},
    {"UnpackSnorm4x8", "UnpackSnorm4x8", "v4float", {{"uint", {0x81007f00u}}}},
    {"UnpackUnorm4x8", "UnpackUnorm4x8", "v4float", {{"uint", {0xff0000ffu}}}},
    // GLSL.std.450 geometry and matrices, on vectors and the scalar forms
    {"Length", "Length", "float", {{"v2float", {F(3.0f), F(4.0f)}}}},
    {"Distance",
     "Distance",
     "float",
     {{"v2float", {F(1.0f), F(1.0f)}}, {"v2float", {F(4.0f), F(5.0f)}}}},
    {"Cross",
     "Cross",
     "v3float",
     {{"v3float", {F(1.0f), F(0.0f), F(0.0f)}}, {"v3float", {F(0.0f), F(1.0f), F(0.0f)}}}},
    {"Normalize", "Normalize", "v2float", {{"v2float", {F(0.0f), F(-2.0f)}}}},
    {"NormalizeScalar", "Normalize", "float", {{"float", {F(-2.0f)}}}},
    {"FaceForward",
     "FaceForward",
     "v2float",
     {{"v2float", {F(1.0f), F(2.0f)}},
      {"v2float", {F(1.0f), F(0.0f)}},
      {"v2float", {F(1.0f), F(0.0f)}}}},
    {"FaceForwardScalar",
     "FaceForward",
     "float",
     {{"float", {F(1.5f)}}, {"float", {F(-2.0f)}}, {"float", {F(0.5f)}}}},
    {"Reflect",
     "Reflect",
     "v2float",
     {{"v2float", {F(1.0f), F(-1.0f)}}, {"v2float", {F(0.0f), F(1.0f)}}}},
    {"ReflectScalar", "Reflect", "float", {{"float", {F(1.5f)}}, {"float", {F(0.5f)}}}},
    {"Refract",
     "Refract",
     "v2float",
     {{"v2float", {F(0.0f), F(-1.0f)}}, {"v2float", {F(0.0f), F(1.0f)}}, {"float", {F(1.0f)}}}},
    {"RefractScalar",
     "Refract",
     "float",
     {{"float", {F(1.0f)}}, {"float", {F(1.0f)}}, {"float", {F(1.0f)}}}},
    {"Determinant2", "Determinant", "float", {{"mat2", {F(2), F(1), F(3), F(4)}}}},
    {"Determinant3",
     "Determinant",
     "float",
     {{"mat3", {F(2), F(0), F(0), F(0), F(4), F(0), F(1), F(1), F(1)}}}},
    {"Determinant4",
     "Determinant",
     "float",
     {{"mat4",
       {F(2), F(0), F(0), F(0), F(0), F(4), F(0), F(0), F(0), F(0), F(1), F(0), F(1), F(1), F(1),
        F(2)}}}},
    {"MatrixInverse2", "MatrixInverse", "mat2", {{"mat2", {F(2), F(0), F(0), F(4)}}}},
    // Shifts by a signed amount, of either signedness and as vectors
    {"ShiftLeftLogical", "OpShiftLeftLogical", "uint", {{"uint", {3}}, {"int", {4}}}},
    {"ShiftRightLogical", "OpShiftRightLogical", "int", {{"int", {0x80000000u}}, {"int", {4}}}},
    {"ShiftRightArithmetic",
     "OpShiftRightArithmetic",
     "uint",
     {{"uint", {0x80000000u}}, {"int", {4}}}},
    {"ShiftLeftLogicalOfVectors",
     "OpShiftLeftLogical",
     "v2uint",
     {{"v2uint", {1, 2}}, {"v2int", {3, 4}}}},
    // The other places that decide on an operand's type
    {"SDivOfUnsigned", "OpSDiv", "uint", {{"uint", {0xfffffff8u}}, {"uint", {2}}}},
    {"SRemOfUnsigned", "OpSRem", "uint", {{"uint", {0xfffffff9u}}, {"uint", {2}}}},
    {"IAddOfMixedSigns", "OpIAdd", "uint", {{"int", {0xffffffffu}}, {"uint", {3}}}},
    {"SNegateOfUnsigned", "OpSNegate", "uint", {{"uint", {5}}}},
    {"NotOfSigned", "OpNot", "uint", {{"int", {5}}}},
    {"SGreaterThanOfUnsigned", "OpSGreaterThan", "bool", {{"uint", {0xffffffffu}}, {"uint", {1}}}},
    {"ULessThanOfSigned", "OpULessThan", "bool", {{"int", {1}}, {"int", {0xffffffffu}}}},
    {"BitCount", "OpBitCount", "int", {{"uint", {0xf0f0u}}}},
    {"BitReverse", "OpBitReverse", "uint", {{"uint", {1}}}},
    {"BitFieldSExtractOfUnsigned",
     "OpBitFieldSExtract",
     "uint",
     {{"uint", {0xf0u}}, {"int", {4}}, {"int", {4}}}},
    {"BitFieldUExtractOfSigned",
     "OpBitFieldUExtract",
     "int",
     {{"int", {0xf0u}}, {"uint", {4}}, {"uint", {4}}}},
    {"BitFieldInsert",
     "OpBitFieldInsert",
     "uint",
     {{"uint", {0xffu}}, {"uint", {0x3u}}, {"int", {4}}, {"int", {2}}}},
    {"ConvertSToFOfUnsigned", "OpConvertSToF", "float", {{"uint", {0xfffffffeu}}}},
    {"ConvertUToFOfSigned", "OpConvertUToF", "float", {{"int", {2}}}},
    {"ConvertFToSToUnsigned", "OpConvertFToS", "uint", {{"float", {F(-3.0f)}}}},
    {"ConvertFToU", "OpConvertFToU", "uint", {{"float", {F(3.5f)}}}},
    {"IsNan", "OpIsNan", "bool", {{"float", {0x7fc00000u}}}},
    {"IsInf", "OpIsInf", "bool", {{"float", {0xff800000u}}}},
    {"Select", "OpSelect", "float", {{"bool", {1}}, {"float", {F(1)}}, {"float", {F(2)}}}},
    {"Dot", "OpDot", "float", {{"v2float", {F(1), F(2)}}, {"v2float", {F(3), F(4)}}}},
    {"VectorTimesScalar",
     "OpVectorTimesScalar",
     "v2float",
     {{"v2float", {F(1), F(2)}}, {"float", {F(3)}}}},
    {"MatrixTimesVector",
     "OpMatrixTimesVector",
     "v2float",
     {{"mat2", {F(1), F(2), F(3), F(4)}}, {"v2float", {F(1), F(1)}}}},
    {"OuterProduct",
     "OpOuterProduct",
     "mat2v3",
     {{"v3float", {F(1), F(2), F(3)}}, {"v2float", {F(1), F(2)}}}},
    {"Transpose", "OpTranspose", "mat2", {{"mat2", {F(1), F(2), F(3), F(4)}}}},
    {"FMod", "OpFMod", "float", {{"float", {F(5.5f)}}, {"float", {F(2.0f)}}}},
    {"VectorExtractDynamic",
     "OpVectorExtractDynamic",
     "float",
     {{"v2float", {F(1), F(2)}}, {"int", {1}}}},
};

class HeldOperandExecutionTest : public ::testing::TestWithParam<HeldOperandCase> {};

// The instruction computes on a phi and on a hoisted value what it computes on a value of the
// same type held in a `let`: the round trip leaves the words that the module itself leaves.
TEST_P(HeldOperandExecutionTest, ComputesAsTheModule) {
    VESK_REQUIRE_VULKAN_DEVICE();
    const HeldOperandCase& c = GetParam();
    const auto [source, size] = HeldOperandModule(c);
    std::string messages;
    const std::vector<uint32_t> words = test::AssembleForVulkan(source, &messages);
    ASSERT_FALSE(words.empty()) << messages << "\n" << source;
    std::vector<uint32_t> before(size, 0);
    size_t i = 0;
    for (const auto& operand : c.operands) {
        for (uint32_t word : operand.second) {
            before[i++] = word;
        }
    }
    const std::vector<uint32_t> original = test::RunComputeOnDevice(words, before);
    ASSERT_EQ(original.size(), before.size());
    // The two forms compute the same words.
    const size_t results = (size - i) / 2;
    EXPECT_TRUE(std::equal(original.begin() + i, original.begin() + i + results,
                           original.begin() + i + results))
        << Hex(original);

    Program program = Parse(words, Options{});
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str() << "\n" << source;
    const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
    ASSERT_TRUE(wgsl.success) << wgsl.error;
    Source::File file(std::string(c.name) + ".wgsl", wgsl.wgsl);
    const Program reread = reader::wgsl::Parse(&file);
    EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << wgsl.wgsl;
    writer::spirv::Result written = writer::spirv::Generate(&program, {});
    ASSERT_TRUE(written.success) << written.error << "\n" << wgsl.wgsl;
    const std::vector<uint32_t> read_back = test::RunComputeOnDevice(written.spirv, before);
    EXPECT_EQ(read_back, original)
        << "read back:\n  got:" << Hex(read_back) << "\n  expected:" << Hex(original) << "\n"
        << wgsl.wgsl;
}

INSTANTIATE_TEST_SUITE_P(Instructions,
                         HeldOperandExecutionTest,
                         ::testing::ValuesIn(kHeldOperandCases),
                         [](const ::testing::TestParamInfo<HeldOperandCase>& info) {
                             return std::string(info.param.name);
                         });

////////////////////////////////////////////////////////////////////////////////////////////////
// Instructions on constant operands
////////////////////////////////////////////////////////////////////////////////////////////////

/// The module around the body of a constant-operand case: `%p<N>` points at buffer word N.
std::string ConstantOperandModule(const std::string& body) {
    return R"(
               OpCapability Shader
       %glsl = OpExtInstImport "GLSL.std.450"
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
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
      %float = OpTypeFloat 32
     %v2uint = OpTypeVector %uint 2
    %v2float = OpTypeVector %float 2
       %mat2 = OpTypeMatrix %v2float 2
        %arr = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %arr
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
      %int_3 = OpConstant %int 3
     %int_m1 = OpConstant %int -1
    %int_min = OpConstant %int -2147483648
    %int_500 = OpConstant %int 500
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_7 = OpConstant %uint 7
    %uint_20 = OpConstant %uint 20
    %uint_31 = OpConstant %uint 31
    %uint_32 = OpConstant %uint 32
  %uint_high = OpConstant %uint 0x80000000
   %uint_exp = OpConstant %uint 0x7f000000
   %uint_low = OpConstant %uint 0x00800000
    %float_0 = OpConstant %float 0
    %float_1 = OpConstant %float 1
    %float_2 = OpConstant %float 2
   %float_m1 = OpConstant %float -1
  %float_max = OpConstant %float 0x1.fffffep+127
 %float_mmax = OpConstant %float -0x1.fffffep+127
  %float_big = OpConstant %float 1e38
  %float_100 = OpConstant %float 100
  %float_200 = OpConstant %float 200
  %float_724 = OpConstant %float 724.3
  %float_1e6 = OpConstant %float 1000000
 %v2float_0 = OpConstantNull %v2float
%v2float_1e6 = OpConstantComposite %v2float %float_1e6 %float_1
%v2float_max = OpConstantComposite %v2float %float_max %float_max
  %v2float_1 = OpConstantComposite %v2float %float_1 %float_1
  %v2float_2 = OpConstantComposite %v2float %float_2 %float_2
   %singular = OpConstantComposite %mat2 %v2float_1 %v2float_2
  %v2uint_7 = OpConstantComposite %v2uint %uint_7 %uint_7
  %v2uint_0 = OpConstantNull %v2uint
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %int_0 %int_0
         %p1 = OpAccessChain %ptr_u %buf %int_0 %int_1
         %p2 = OpAccessChain %ptr_u %buf %int_0 %int_2
         %p3 = OpAccessChain %ptr_u %buf %int_0 %int_3
)" + body + R"(
               OpReturn
               OpFunctionEnd
)";
}

/// A word the module writes and the bits of it that SPIR-V defines.
struct DefinedBits {
    uint32_t word;
    uint32_t mask;
};

/// Nothing of the word is defined: the instruction's result is undefined
constexpr DefinedBits kUndefined{0, 0};

/// @returns a word that SPIR-V defines whole
constexpr DefinedBits Word(uint32_t word) {
    return {word, 0xffffffffu};
}

constexpr uint32_t kInfinity = 0x7f800000u;
constexpr uint32_t kNegativeInfinity = 0xff800000u;

/// One instruction (or a short chain) on constant operands, storing into %p0, %p1, ...
struct ConstantOperandCase {
    const char* name;
    const char* body;
    /// The words written, in order from word 0
    std::vector<DefinedBits> words;
    /// The suffix of the `let` that keeps an operand at run time, or null when the expression
    /// is left as a constant expression (it evaluates)
    const char* run_time_let = "_operand";
};

std::ostream& operator<<(std::ostream& out, const ConstantOperandCase& c) {
    return out << c.name;
}

const ConstantOperandCase kConstantOperandCases[] = {
    // Integer division and remainder by zero, and of INT_MIN by -1: undefined values.
    {"UDivByZero", "%r = OpUDiv %uint %uint_7 %uint_0\nOpStore %p0 %r", {kUndefined}},
    {"UModByZero", "%r = OpUMod %uint %uint_7 %uint_0\nOpStore %p0 %r", {kUndefined}},
    {"SDivOfIntMinByMinusOne",
     "%r = OpSDiv %int %int_min %int_m1\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"SRemByZero",
     "%r = OpSRem %int %int_500 %int_0\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"UDivByZeroOfAComputedDivisor",
     "%z = OpISub %uint %uint_7 %uint_7\n%r = OpUDiv %uint %uint_7 %z\nOpStore %p0 %r",
     {kUndefined}},
    {"UDivOfNamedVectorsByZero",
     "%r = OpUDiv %v2uint %v2uint_7 %v2uint_0\n%s = OpIAdd %v2uint %v2uint_7 %v2uint_7\n"
     "%r0 = OpCompositeExtract %uint %r 0\n%s0 = OpCompositeExtract %uint %s 1\n"
     "OpStore %p0 %r0\nOpStore %p1 %s0",
     {kUndefined, Word(14)}},
    {"UDivThatEvaluates", "%r = OpUDiv %uint %uint_7 %uint_2\nOpStore %p0 %r", {Word(3)}, nullptr},
    // Shifts by the bit width or more are undefined; into the sign bit, or past the top of an
    // unsigned value, they are defined.
    {"ShiftLeftByWidth",
     "%r = OpShiftLeftLogical %uint %uint_1 %uint_32\nOpStore %p0 %r",
     {kUndefined}},
    {"ShiftRightLogicalByWidth",
     "%r = OpShiftRightLogical %uint %uint_7 %uint_32\nOpStore %p0 %r",
     {kUndefined}},
    {"ShiftRightArithmeticByWidth",
     "%r = OpShiftRightArithmetic %int %int_m1 %uint_32\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"ShiftLeftIntoTheSignBit",
     "%r = OpShiftLeftLogical %int %int_1 %uint_31\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(0x80000000u)}},
    {"ShiftLeftPastTheTop",
     "%r = OpShiftLeftLogical %uint %uint_high %uint_1\nOpStore %p0 %r",
     {Word(0)}},
    // Float arithmetic past the largest f32: IEEE infinities; 0 / 0 and x mod 0 are undefined.
    {"FAddOverflow",
     "%r = OpFAdd %float %float_max %float_max\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"FSubOverflow",
     "%r = OpFSub %float %float_mmax %float_max\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kNegativeInfinity)}},
    {"FMulOverflow",
     "%r = OpFMul %float %float_max %float_2\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"FDivOfZeroByZero",
     "%r = OpFDiv %float %float_0 %float_0\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"FModByZero",
     "%r = OpFMod %float %float_1 %float_0\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"FRemByZero",
     "%r = OpFRem %float %float_1 %float_0\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"VectorTimesScalarOverflow",
     "%r = OpVectorTimesScalar %v2float %v2float_max %float_2\n"
     "%e = OpCompositeExtract %float %r 1\n%u = OpBitcast %uint %e\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"DotOverflow",
     "%r = OpDot %float %v2float_max %v2float_max\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"BitcastOfComputedInfinity",
     "%b = OpBitwiseOr %uint %uint_exp %uint_low\n%f = OpBitcast %float %b\n"
     "%u = OpBitcast %uint %f\nOpStore %p0 %u",
     {Word(kInfinity)}},
    // GLSL.std.450 past the largest f32, outside its domain, or undefined for its operands.
    {"ExpOverflow",
     "%r = OpExtInst %float %glsl Exp %float_100\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"Exp2Overflow",
     "%r = OpExtInst %float %glsl Exp2 %float_200\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"SinhOverflow",
     "%r = OpExtInst %float %glsl Sinh %float_724\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"Log2OfCoshOverflow",
     "%c = OpExtInst %float %glsl Cosh %float_100\n%r = OpExtInst %float %glsl Log2 %c\n"
     "%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"PowOverflow",
     "%r = OpExtInst %float %glsl Pow %float_2 %float_200\n%u = OpBitcast %uint %r\n"
     "OpStore %p0 %u",
     {Word(kInfinity)}},
    {"DegreesOverflow",
     "%r = OpExtInst %float %glsl Degrees %float_big\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(kInfinity)}},
    {"LengthOverflow",
     "%r = OpExtInst %float %glsl Length %v2float_max\n%u = OpBitcast %uint %r\n"
     "OpStore %p0 %u",
     {Word(kInfinity)}},
    {"LdexpPastTheExponent",
     "%r = OpExtInst %float %glsl Ldexp %float_1 %int_500\n%u = OpBitcast %uint %r\n"
     "OpStore %p0 %u",
     {kUndefined}},
    {"LogOfZero",
     "%r = OpExtInst %float %glsl Log %float_0\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"Log2OfMinusOne",
     "%r = OpExtInst %float %glsl Log2 %float_m1\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"SqrtOfMinusOne",
     "%r = OpExtInst %float %glsl Sqrt %float_m1\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"InverseSqrtOfZero",
     "%r = OpExtInst %float %glsl InverseSqrt %float_0\n%u = OpBitcast %uint %r\n"
     "OpStore %p0 %u",
     {kUndefined}},
    {"AsinOfTwo",
     "%r = OpExtInst %float %glsl Asin %float_2\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"AcosOfTwo",
     "%r = OpExtInst %float %glsl Acos %float_2\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"NormalizeOfZero",
     "%r = OpExtInst %v2float %glsl Normalize %v2float_0\n%e = OpCompositeExtract %float %r 0\n"
     "%u = OpBitcast %uint %e\nOpStore %p0 %u",
     {kUndefined}},
    {"SmoothStepOfEqualEdges",
     "%r = OpExtInst %float %glsl SmoothStep %float_1 %float_1 %float_2\n"
     "%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {kUndefined}},
    {"MatrixInverseOfSingular",
     "%r = OpExtInst %mat2 %glsl MatrixInverse %singular\n%c = OpCompositeExtract %float %r 0 0\n"
     "%u = OpBitcast %uint %c\nOpStore %p0 %u\n"
     "%t = OpMatrixTimesScalar %mat2 %singular %float_2\n%d = OpCompositeExtract %float %t 1 0\n"
     "%v = OpBitcast %uint %d\nOpStore %p1 %v",
     {kUndefined, Word(FloatBits(4.0f))}},
    {"ExpThatEvaluates",
     "%r = OpExtInst %float %glsl Exp %float_0\n%u = OpBitcast %uint %r\nOpStore %p0 %u",
     {Word(FloatBits(1.0f))},
     nullptr},
    // The high half of a pack of 1.0 is defined; 1e6 is past the f16 range.
    {"PackHalf2x16PastTheRange",
     "%r = OpExtInst %uint %glsl PackHalf2x16 %v2float_1e6\nOpStore %p0 %r",
     {{0x3c000000u, 0xffff0000u}}},
    // Bit fields past bit 32.
    {"BitFieldUExtractPastTheWidth",
     "%r = OpBitFieldUExtract %uint %uint_7 %uint_20 %uint_20\nOpStore %p0 %r",
     {kUndefined}},
    {"BitFieldInsertPastTheWidth",
     "%r = OpBitFieldInsert %uint %uint_7 %uint_1 %uint_20 %uint_20\nOpStore %p0 %r",
     {kUndefined}},
    // A constant index past the end of a vector.
    {"VectorExtractDynamicPastTheEnd",
     "%r = OpVectorExtractDynamic %uint %v2uint_7 %int_3\nOpStore %p0 %r",
     {kUndefined},
     "_index"},
    {"VectorInsertDynamicPastTheEnd",
     "%l = OpLoad %uint %p0\n%v = OpCompositeConstruct %v2uint %l %l\n"
     "%r = OpVectorInsertDynamic %v2uint %v %uint_7 %int_3\n"
     "%e = OpCompositeExtract %uint %r 1\nOpStore %p1 %e",
     {kUndefined, kUndefined},
     "_index"},
};

class ConstantOperandExecutionTest : public ::testing::TestWithParam<ConstantOperandCase> {};

/// Expects the bits that SPIR-V defines of each written word.
void ExpectDefinedWords(const ConstantOperandCase& c,
                        const std::vector<uint32_t>& words,
                        const char* what) {
    ASSERT_EQ(words.size(), c.words.size() + 1) << what;
    for (size_t i = 0; i < c.words.size(); i++) {
        EXPECT_EQ(words[i] & c.words[i].mask, c.words[i].word)
            << what << ": word " << i << " is" << Hex({words[i]});
    }
    EXPECT_EQ(words.back(), 1u) << what << ": the program did not run to its end";
}

// The module reads, writes again and runs, and leaves the words SPIR-V defines; an instruction
// that WGSL would refuse to evaluate keeps an operand in a `let`, and no other does.
TEST_P(ConstantOperandExecutionTest, RunsWhereWgslWouldRefuseToEvaluate) {
    VESK_REQUIRE_VULKAN_DEVICE();
    const ConstantOperandCase& c = GetParam();
    const std::string end = std::to_string(c.words.size());
    const std::string source = ConstantOperandModule(
        std::string(c.body) + "\n%end = OpAccessChain %ptr_u %buf %int_0 %int_" + end +
        "\nOpStore %end %uint_1");
    std::string messages;
    const std::vector<uint32_t> words = test::AssembleForVulkan(source, &messages);
    ASSERT_FALSE(words.empty()) << messages;
    const std::vector<uint32_t> before(c.words.size() + 1, 0xcdcdcdcdu);
    ExpectDefinedWords(c, test::RunComputeOnDevice(words, before), "the module itself");

    Program program = Parse(words, Options{});
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
    ASSERT_TRUE(wgsl.success) << wgsl.error;
    if (c.run_time_let != nullptr) {
        EXPECT_NE(wgsl.wgsl.find(std::string(c.run_time_let) + " = "), std::string::npos)
            << wgsl.wgsl;
    } else {
        EXPECT_EQ(wgsl.wgsl.find("_operand"), std::string::npos) << wgsl.wgsl;
    }
    Source::File file(std::string(c.name) + ".wgsl", wgsl.wgsl);
    const Program reread = reader::wgsl::Parse(&file);
    EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << wgsl.wgsl;
    writer::spirv::Result written = writer::spirv::Generate(&program, {});
    ASSERT_TRUE(written.success) << written.error << "\n" << wgsl.wgsl;
    ExpectDefinedWords(c, test::RunComputeOnDevice(written.spirv, before), "read back");
}

INSTANTIATE_TEST_SUITE_P(Instructions,
                         ConstantOperandExecutionTest,
                         ::testing::ValuesIn(kConstantOperandCases),
                         [](const ::testing::TestParamInfo<ConstantOperandCase>& info) {
                             return std::string(info.param.name);
                         });

////////////////////////////////////////////////////////////////////////////////////////////////
// Pointers formed again at their uses, and constants in code
////////////////////////////////////////////////////////////////////////////////////////////////

/// A loop that adds 1 to v[i] for i = 0, 1, 2 through a chain `%b` built on a chain `%a`,
/// both made in the loop header; after the loop `%b` (i = 2) gets 7, and `%a`, indexed again,
/// adds 7 to v[2]. `POINTER` makes `%b` from `%a` and `%i`.
std::string PointersAfterLoopModule(const std::string& pointer) {
    return R"(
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
       %bool = OpTypeBool
        %arr = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %arr
      %ptr_B = OpTypePointer StorageBuffer %B
    %ptr_arr = OpTypePointer StorageBuffer %arr
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
      %int_2 = OpConstant %int 2
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_3 = OpConstant %uint 3
     %uint_7 = OpConstant %uint 7
       %main = OpFunction %void None %fn
      %entry = OpLabel
               OpBranch %header
     %header = OpLabel
          %i = OpPhi %uint %uint_0 %entry %i1 %cont
          %a = OpAccessChain %ptr_arr %buf %int_0
)" + pointer +
           R"(
               OpLoopMerge %merge %cont None
               OpBranch %body
       %body = OpLabel
          %x = OpLoad %uint %b
         %x1 = OpIAdd %uint %x %uint_1
               OpStore %b %x1
               OpBranch %cont
       %cont = OpLabel
         %i1 = OpIAdd %uint %i %uint_1
          %c = OpULessThan %bool %i1 %uint_3
               OpBranchConditional %c %header %merge
      %merge = OpLabel
               OpStore %b %uint_7
          %e = OpAccessChain %ptr_u %a %int_2
          %y = OpLoad %uint %e
         %y1 = OpIAdd %uint %y %uint_7
               OpStore %e %y1
               OpReturn
               OpFunctionEnd
)";
}

const std::string kChainOnChainAfterLoop =
    PointersAfterLoopModule("%b = OpAccessChain %ptr_u %a %i");
const std::string kCopiedChainAfterLoop =
    PointersAfterLoopModule("%b0 = OpAccessChain %ptr_u %a %i\n%b = OpCopyObject %ptr_u %b0");

const test::RoundTripRow kPointerAndConstantCases[] = {
    // The chain on a chain keeps its own index at its uses after the loop, and that index is
    // the value of the last iteration, not the one its phi takes next.
    {"ChainOnChainUsedAfterItsLoop",
     Language::kAssembly,
     kChainOnChainAfterLoop.c_str(),
     {1, 2, 3, 0},
     // v[0..2] + 1, then v[2] = 7, then v[2] + 7
     {2, 3, 14, 0},
     {spv::Op::OpAccessChain, spv::Op::OpLoopMerge}},
    // A copy of a pointer used after its loop is the same pointer.
    {"CopiedPointerUsedAfterItsLoop",
     Language::kAssembly,
     kCopiedChainAfterLoop.c_str(),
     {1, 2, 3, 0},
     {2, 3, 14, 0},
     {spv::Op::OpCopyObject, spv::Op::OpLoopMerge}},
    // glslang keeps these builtins on constants; each gives an infinity.
    {"ConstantOperandsKeptByGlslang",
     Language::kGlsl,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
void main() {
  v[0] = floatBitsToUint(sinh(724.3));
  v[1] = floatBitsToUint(log2(cosh(100.0)));
  v[2] = floatBitsToUint(cosh(-100.0));
}
)",
     {0, 0, 0},
     {0x7f800000u, 0x7f800000u, 0x7f800000u},
     {}},
    // A constant index past the end of a matrix, in code that does not run, is refused by the
    // reader itself, as for a vector.
    {"MatrixColumnPastTheEnd",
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
       %bool = OpTypeBool
      %float = OpTypeFloat 32
    %v3float = OpTypeVector %float 3
     %mat4x3 = OpTypeMatrix %v3float 4
        %arr = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %arr
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
      %ptr_m = OpTypePointer Function %mat4x3
      %ptr_c = OpTypePointer Function %v3float
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
      %int_4 = OpConstant %int 4
     %uint_0 = OpConstant %uint 0
     %uint_5 = OpConstant %uint 5
       %null = OpConstantNull %v3float
       %main = OpFunction %void None %fn
      %entry = OpLabel
          %m = OpVariable %ptr_m Function
          %p = OpAccessChain %ptr_u %buf %int_0 %int_0
          %v = OpLoad %uint %p
       %dead = OpIEqual %bool %v %uint_5
               OpSelectionMerge %merge None
               OpBranchConditional %dead %then %merge
       %then = OpLabel
          %c = OpAccessChain %ptr_c %m %int_4
               OpStore %c %null
               OpBranch %merge
      %merge = OpLabel
               OpStore %p %uint_5
               OpReturn
               OpFunctionEnd
)",
     {0},
     {5},
     {spv::Op::OpAccessChain},
     "is out of bounds for matrix of 4 elements"},
    // An undefined constituent of a constant reads as zero, in an expression and through a phi;
    // only the defined member is compared.
    {"UndefinedConstituentOfAConstant",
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
       %bool = OpTypeBool
       %Pair = OpTypeStruct %uint %uint
        %arr = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %arr
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
     %uint_0 = OpConstant %uint 0
     %uint_7 = OpConstant %uint 7
     %uint_9 = OpConstant %uint 9
      %undef = OpUndef %uint
       %pair = OpConstantComposite %Pair %undef %uint_7
      %other = OpConstantComposite %Pair %undef %uint_9
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %int_0 %int_0
         %p1 = OpAccessChain %ptr_u %buf %int_0 %int_1
          %v = OpLoad %uint %p0
          %z = OpIEqual %bool %v %uint_0
          %x = OpCompositeExtract %uint %pair 1
               OpSelectionMerge %merge None
               OpBranchConditional %z %then %merge
       %then = OpLabel
               OpBranch %merge
      %merge = OpLabel
          %s = OpPhi %Pair %other %then %pair %entry
          %y = OpCompositeExtract %uint %s 1
               OpStore %p0 %x
               OpStore %p1 %y
               OpReturn
               OpFunctionEnd
)",
     {0, 0},
     {7, 9},
     {spv::Op::OpUndef, spv::Op::OpConstantComposite}},
    // A specialization-constant composite, or an operation on specialization constants, used in
    // code is refused by its instruction.
    {"SpecConstantCompositeInCode",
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
               OpDecorate %k SpecId 1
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
     %uint_4 = OpConstant %uint 4
          %k = OpSpecConstant %uint 3
          %c = OpSpecConstantComposite %v2uint %k %uint_4
       %main = OpFunction %void None %fn
      %entry = OpLabel
          %p = OpAccessChain %ptr_u %buf %int_0 %int_0
          %x = OpCompositeExtract %uint %c 1
               OpStore %p %x
               OpReturn
               OpFunctionEnd
)",
     {0},
     {4},
     {spv::Op::OpSpecConstantComposite},
     "unimplemented: OpSpecConstantOp and OpSpecConstantComposite: %"},
    {"SpecConstantOperationInCode",
     Language::kGlsl,
     R"(#version 450
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) buffer B { uint v[]; };
layout(constant_id = 1) const uint k = 3u;
const uvec2 c = uvec2(k, 4u);
void main() { v[0] = c.x + c.y; }
)",
     {0},
     {7},
     {spv::Op::OpSpecConstantOp},
     "unimplemented: OpSpecConstantOp and OpSpecConstantComposite: %"},
};

class PointerAndConstantExecutionTest : public ::testing::TestWithParam<test::RoundTripRow> {};

TEST_P(PointerAndConstantExecutionTest, ReadBackComputesWhatTheModuleComputes) {
    test::ExpectReadBackComputes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Programs,
                         PointerAndConstantExecutionTest,
                         ::testing::ValuesIn(kPointerAndConstantCases),
                         [](const ::testing::TestParamInfo<test::RoundTripRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::reader::spirv
