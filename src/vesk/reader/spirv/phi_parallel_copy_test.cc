// Copyright 2026 The vesk Authors
//
// The writes into phi variables at the end of a block form one parallel copy: every value is
// taken as it was before the first phi variable of the block is written. The modules are GLSL
// compute shaders compiled by glslang and put into SSA form by SPIRV-Tools (ssa-rewrite and
// aggressive dead-code elimination), as optimizing producers leave them.

#include <string>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/function_test_support.h"

namespace vesk::reader::spirv::test {
namespace {

// layout(std430, set = 0, binding = 0) buffer B { float data[]; };
// void main() { float a = data[0]; float s = data[1];
//   for (int i = 0; i < 2; i++) { s = s * (1.0 - a) + a; a = a * 0.5; }
//   data[2] = s; data[3] = a; }
const char* const kDampedLoop = R"(
               OpCapability Shader
          %1 = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %main "main"
               OpName %B "B"
               OpMemberName %B 0 "data"
               OpDecorate %_runtimearr_float ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B BufferBlock
               OpDecorate %_ DescriptorSet 0
               OpDecorate %_ Binding 0
               OpDecorate %gl_WorkGroupSize BuiltIn WorkgroupSize
       %void = OpTypeVoid
          %3 = OpTypeFunction %void
      %float = OpTypeFloat 32
%_runtimearr_float = OpTypeRuntimeArray %float
          %B = OpTypeStruct %_runtimearr_float
%_ptr_Uniform_B = OpTypePointer Uniform %B
          %_ = OpVariable %_ptr_Uniform_B Uniform
        %int = OpTypeInt 32 1
      %int_0 = OpConstant %int 0
%_ptr_Uniform_float = OpTypePointer Uniform %float
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
       %bool = OpTypeBool
    %float_1 = OpConstant %float 1
  %float_0_5 = OpConstant %float 0.5
      %int_3 = OpConstant %int 3
       %uint = OpTypeInt 32 0
     %v3uint = OpTypeVector %uint 3
     %uint_1 = OpConstant %uint 1
%gl_WorkGroupSize = OpConstantComposite %v3uint %uint_1 %uint_1 %uint_1
       %main = OpFunction %void None %3
          %5 = OpLabel
         %16 = OpAccessChain %_ptr_Uniform_float %_ %int_0 %int_0
         %17 = OpLoad %float %16
         %20 = OpAccessChain %_ptr_Uniform_float %_ %int_0 %int_1
         %21 = OpLoad %float %20
               OpBranch %24
         %24 = OpLabel
         %56 = OpPhi %float %17 %5 %42 %27
         %55 = OpPhi %float %21 %5 %39 %27
         %54 = OpPhi %int %int_0 %5 %44 %27
               OpLoopMerge %26 %27 None
               OpBranch %28
         %28 = OpLabel
         %32 = OpSLessThan %bool %54 %int_2
               OpBranchConditional %32 %25 %26
         %25 = OpLabel
         %36 = OpFSub %float %float_1 %56
         %37 = OpFMul %float %55 %36
         %39 = OpFAdd %float %37 %56
         %42 = OpFMul %float %56 %float_0_5
               OpBranch %27
         %27 = OpLabel
         %44 = OpIAdd %int %54 %int_1
               OpBranch %24
         %26 = OpLabel
         %46 = OpAccessChain %_ptr_Uniform_float %_ %int_0 %int_2
               OpStore %46 %55
         %49 = OpAccessChain %_ptr_Uniform_float %_ %int_0 %int_3
               OpStore %49 %56
               OpReturn
               OpFunctionEnd
)";

// layout(std430, set = 0, binding = 0) buffer B { uint data[]; };
// void main() { uint a = 0u; uint b = 1u;
//   for (uint i = 0u; i < 8u; i++) { data[i] = a; uint t = a + b; a = b; b = t; } }
const char* const kFibonacci = R"(
               OpCapability Shader
          %1 = OpExtInstImport "GLSL.std.450"
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %main "main"
               OpName %B "B"
               OpMemberName %B 0 "data"
               OpDecorate %_runtimearr_uint ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B BufferBlock
               OpDecorate %_ DescriptorSet 0
               OpDecorate %_ Binding 0
               OpDecorate %gl_WorkGroupSize BuiltIn WorkgroupSize
       %void = OpTypeVoid
          %3 = OpTypeFunction %void
       %uint = OpTypeInt 32 0
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_8 = OpConstant %uint 8
       %bool = OpTypeBool
%_runtimearr_uint = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %_runtimearr_uint
%_ptr_Uniform_B = OpTypePointer Uniform %B
          %_ = OpVariable %_ptr_Uniform_B Uniform
        %int = OpTypeInt 32 1
      %int_0 = OpConstant %int 0
%_ptr_Uniform_uint = OpTypePointer Uniform %uint
      %int_1 = OpConstant %int 1
     %v3uint = OpTypeVector %uint 3
%gl_WorkGroupSize = OpConstantComposite %v3uint %uint_1 %uint_1 %uint_1
       %main = OpFunction %void None %3
          %5 = OpLabel
               OpBranch %13
         %13 = OpLabel
         %45 = OpPhi %uint %uint_1 %5 %35 %16
         %44 = OpPhi %uint %uint_0 %5 %45 %16
         %43 = OpPhi %uint %uint_0 %5 %40 %16
               OpLoopMerge %15 %16 None
               OpBranch %17
         %17 = OpLabel
         %21 = OpULessThan %bool %43 %uint_8
               OpBranchConditional %21 %14 %15
         %14 = OpLabel
         %31 = OpAccessChain %_ptr_Uniform_uint %_ %int_0 %43
               OpStore %31 %44
         %35 = OpIAdd %uint %44 %45
               OpBranch %16
         %16 = OpLabel
         %40 = OpIAdd %uint %43 %int_1
               OpBranch %13
         %15 = OpLabel
               OpReturn
               OpFunctionEnd
)";

// With data = {0.5, 2.0}, the loop runs twice:
//   i = 0: s = 2.0 * (1.0 - 0.5) + 0.5 = 1.5,    a = 0.25
//   i = 1: s = 1.5 * (1.0 - 0.25) + 0.25 = 1.375, a = 0.125
// The new s reads the old a. Written in the order of the phis (a first), s would read the new
// a: 1.75, then 1.65625.
TEST(SpirvReaderPhiTest, DampedLoop) {
    EXPECT_EQ(WithoutOffsetComments(ReadAndWrite(kDampedLoop)), R"(alias RTArr = array<f32>;

struct B {
  data : RTArr,
}

@group(0) @binding(0) var<storage, read_write> x_7 : B;

fn main_1() {
  var x_56 : f32;
  var x_55 : f32;
  var x_54 : i32;
  let x_17 : f32 = x_7.data[0i];
  let x_21 : f32 = x_7.data[1i];
  x_56 = x_17;
  x_55 = x_21;
  x_54 = 0i;
  loop {
    var x_44 : i32;
    if ((x_54 < 2i)) {
    } else {
      break;
    }

    continuing {
      x_44 = (x_54 + 1i);
      let x_55_n27 = ((x_55 * (1.0f - x_56)) + x_56);
      x_56 = (x_56 * 0.5f);
      x_55 = x_55_n27;
      x_54 = x_44;
    }
  }
  x_7.data[2i] = x_55;
  x_7.data[3i] = x_56;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)");
}

// The header's phis in the order the tools wrote them, b (x_45) before a (x_44), and swapped.
// Either way data receives 0 1 1 2 3 5 8 13: the new b is the old a + b, the new a the old b.
// Writing a first and then reading it for b would give 0 1 1 2 4 8 16 32.
TEST(SpirvReaderPhiTest, Fibonacci) {
    const std::string kHead = R"(alias RTArr = array<u32>;

struct B {
  data : RTArr,
}

@group(0) @binding(0) var<storage, read_write> x_7 : B;

fn main_1() {
)";
    const std::string kLoop = R"(  loop {
    var x_40 : u32;
    if ((x_43 < 8u)) {
    } else {
      break;
    }
    x_7.data[x_43] = x_44;

    continuing {
      x_40 = (x_43 + bitcast<u32>(1i));
)";
    const std::string kTail = R"(      x_43 = x_40;
    }
  }
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)";
    EXPECT_EQ(WithoutOffsetComments(ReadAndWrite(kFibonacci)), kHead + R"(  var x_45 : u32;
  var x_44 : u32;
  var x_43 : u32;
  x_45 = 1u;
  x_44 = 0u;
  x_43 = 0u;
)" + kLoop + R"(      let x_45_c16 = x_45;
      x_45 = (x_44 + x_45);
      x_44 = x_45_c16;
)" + kTail);

    const std::string b_phi = "%45 = OpPhi %uint %uint_1 %5 %35 %16\n";
    const std::string a_phi = "%44 = OpPhi %uint %uint_0 %5 %45 %16\n";
    std::string swapped = kFibonacci;
    const size_t at = swapped.find(b_phi);
    ASSERT_NE(at, std::string::npos);
    swapped.erase(at, b_phi.size());
    swapped.insert(swapped.find(a_phi) + a_phi.size(), b_phi);
    EXPECT_EQ(WithoutOffsetComments(ReadAndWrite(swapped)), kHead + R"(  var x_44 : u32;
  var x_45 : u32;
  var x_43 : u32;
  x_44 = 0u;
  x_45 = 1u;
  x_43 = 0u;
)" + kLoop + R"(      let x_45_c16 = x_45;
      let x_45_n16 = (x_44 + x_45);
      x_44 = x_45_c16;
      x_45 = x_45_n16;
)" + kTail);
}

}  // namespace
}  // namespace vesk::reader::spirv::test
