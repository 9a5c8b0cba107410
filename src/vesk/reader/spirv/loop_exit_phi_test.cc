// Copyright 2026 The vesk Authors
//
// Phis of a loop header read after the loop, where the loop is left from the block that also
// ends each iteration. That block writes the header's phi variables for the next iteration
// before its branch is taken, so a read after the loop must not see those writes: the loop's
// last iteration has values of its own. Also a branch condition that reads one of those
// variables, and a switch on a phi.

#include <string>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/function_test_support.h"

namespace vesk::reader::spirv::test {
namespace {

// A buffer B { uint v[]; } at binding 0; the loop of
//   uint a = 0u, b = 1u, n = 0u;
//   do { uint t = a; a = b; b = t + b; n++; } while (n < v[0]);
// in SSA form: %21 is n, %22 is b, %23 is a (a phi of b's phi), %32 the new b.
const char* const kPrelude = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %arr ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B BufferBlock
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
       %bool = OpTypeBool
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
        %arr = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %arr
      %ptr_B = OpTypePointer Uniform %B
      %ptr_u = OpTypePointer Uniform %uint
        %buf = OpVariable %ptr_B Uniform
       %true = OpConstantTrue %bool
       %main = OpFunction %void None %fn
         %10 = OpLabel
               OpBranch %20
)";

struct LoopCase {
    const char* name;
    /// The loop's blocks, from the header to the merge block's first instruction
    std::string loop;
    /// The rest of the function after the loop
    std::string after;
    /// The WGSL of the function `main_1`
    std::string wgsl;
};

std::ostream& operator<<(std::ostream& out, const LoopCase& c) {
    return out << c.name;
}

// The header phis and the back edge from a separate continue target %30.
const char* const kLoop = R"(
         %20 = OpLabel
         %21 = OpPhi %uint %uint_0 %10 %31 %30
         %22 = OpPhi %uint %uint_1 %10 %32 %30
         %23 = OpPhi %uint %uint_0 %10 %22 %30
               OpLoopMerge %40 %30 None
               OpBranch %30
         %30 = OpLabel
         %32 = OpIAdd %uint %23 %22
         %31 = OpIAdd %uint %21 %uint_1
         %33 = OpAccessChain %ptr_u %buf %uint_0 %uint_0
         %34 = OpLoad %uint %33
)";

// v[1] = b; v[2] = new b.
const char* const kStoreBoth = R"(
         %40 = OpLabel
         %41 = OpAccessChain %ptr_u %buf %uint_0 %uint_1
               OpStore %41 %22
         %42 = OpAccessChain %ptr_u %buf %uint_0 %uint_2
               OpStore %42 %32
               OpReturn
)";

// v[2] = new b only: no header phi is read after the loop.
const char* const kStoreNew = R"(
         %40 = OpLabel
         %42 = OpAccessChain %ptr_u %buf %uint_0 %uint_2
               OpStore %42 %32
               OpReturn
)";

// The start of every translation: the phis' variables and their values before the loop.
const char* const kHead = R"(fn main_1() {
  var x_21 : u32;
  var x_22 : u32;
  var x_23 : u32;
  var x_32 : u32;
  x_21 = 0u;
  x_22 = 1u;
  x_23 = 0u;
)";

const LoopCase kLoopCases[] = {
    {"ReadAfterLoop", std::string(kLoop) + R"(
         %35 = OpULessThan %bool %31 %34
               OpBranchConditional %35 %20 %40
)",
     kStoreBoth, std::string(kHead) + R"(  loop {
    var x_31 : u32;

    continuing {
      x_32 = (x_23 + x_22);
      x_31 = (x_21 + 1u);
      let x_34 : u32 = x_4.field0[0u];
      let x_35 = (x_31 < x_34);
      let x_22_c30 = x_22;
      x_21 = x_31;
      x_23 = x_22_c30;
      if (x_35) {
        x_22 = x_32;
      }
      break if !(x_35);
    }
  }
  x_4.field0[1u] = x_22;
  x_4.field0[2u] = x_32;
  return;
}
)"},
    {"ReadAfterLoopBackEdgeOnFalse", std::string(kLoop) + R"(
         %35 = OpUGreaterThanEqual %bool %31 %34
               OpBranchConditional %35 %40 %20
)",
     kStoreBoth, std::string(kHead) + R"(  loop {
    var x_31 : u32;

    continuing {
      x_32 = (x_23 + x_22);
      x_31 = (x_21 + 1u);
      let x_34 : u32 = x_4.field0[0u];
      let x_35 = (x_31 >= x_34);
      let x_22_c30 = x_22;
      x_21 = x_31;
      x_23 = x_22_c30;
      if (!(x_35)) {
        x_22 = x_32;
      }
      break if x_35;
    }
  }
  x_4.field0[1u] = x_22;
  x_4.field0[2u] = x_32;
  return;
}
)"},
    {"NotReadAfterLoop", std::string(kLoop) + R"(
         %35 = OpULessThan %bool %31 %34
               OpBranchConditional %35 %20 %40
)",
     kStoreNew, std::string(kHead) + R"(  loop {
    var x_31 : u32;

    continuing {
      x_32 = (x_23 + x_22);
      x_31 = (x_21 + 1u);
      let x_34 : u32 = x_4.field0[0u];
      let x_22_c30 = x_22;
      x_21 = x_31;
      x_22 = x_32;
      x_23 = x_22_c30;
      break if !((x_31 < x_34));
    }
  }
  x_4.field0[2u] = x_32;
  return;
}
)"},
    {"ConditionReadsHeaderPhi", std::string(kLoop) + R"(
         %35 = OpULessThan %bool %22 %34
               OpBranchConditional %35 %20 %40
)",
     kStoreNew, std::string(kHead) + R"(  loop {
    var x_31 : u32;

    continuing {
      x_32 = (x_23 + x_22);
      x_31 = (x_21 + 1u);
      let x_34 : u32 = x_4.field0[0u];
      let x_35 = (x_22 < x_34);
      let x_22_c30 = x_22;
      x_21 = x_31;
      x_22 = x_32;
      x_23 = x_22_c30;
      break if !(x_35);
    }
  }
  x_4.field0[2u] = x_32;
  return;
}
)"},
    {"ConditionIsHeaderPhi", R"(
         %20 = OpLabel
         %21 = OpPhi %uint %uint_0 %10 %31 %30
         %24 = OpPhi %bool %true %10 %35 %30
               OpLoopMerge %40 %30 None
               OpBranch %30
         %30 = OpLabel
         %31 = OpIAdd %uint %21 %uint_1
         %33 = OpAccessChain %ptr_u %buf %uint_0 %uint_0
         %34 = OpLoad %uint %33
         %35 = OpULessThan %bool %31 %34
               OpBranchConditional %24 %20 %40
)",
     R"(
         %40 = OpLabel
         %42 = OpAccessChain %ptr_u %buf %uint_0 %uint_2
               OpStore %42 %31
               OpReturn
)",
     R"(fn main_1() {
  var x_21 : u32;
  var x_24 : bool;
  var x_31 : u32;
  x_21 = 0u;
  x_24 = true;
  loop {
    var x_35 : bool;

    continuing {
      x_31 = (x_21 + 1u);
      let x_34 : u32 = x_4.field0[0u];
      x_35 = (x_31 < x_34);
      let x_24_e30 = x_24;
      x_21 = x_31;
      x_24 = x_35;
      break if !(x_24_e30);
    }
  }
  x_4.field0[2u] = x_31;
  return;
}
)"},
    {"SingleBlockLoop", R"(
         %20 = OpLabel
         %21 = OpPhi %uint %uint_0 %10 %31 %20
         %22 = OpPhi %uint %uint_1 %10 %32 %20
         %23 = OpPhi %uint %uint_0 %10 %22 %20
         %32 = OpIAdd %uint %23 %22
         %31 = OpIAdd %uint %21 %uint_1
         %33 = OpAccessChain %ptr_u %buf %uint_0 %uint_0
         %34 = OpLoad %uint %33
         %35 = OpULessThan %bool %31 %34
               OpLoopMerge %40 %20 None
               OpBranchConditional %35 %20 %40
)",
     kStoreBoth, std::string(kHead) + R"(  loop {
    x_32 = (x_23 + x_22);
    let x_31 : u32 = (x_21 + 1u);
    let x_34 : u32 = x_4.field0[0u];
    let x_35 = (x_31 < x_34);
    let x_22_c20 = x_22;
    x_21 = x_31;
    x_23 = x_22_c20;
    if (x_35) {
      x_22 = x_32;
    }
    if (x_35) {
    } else {
      break;
    }
  }
  x_4.field0[1u] = x_22;
  x_4.field0[2u] = x_32;
  return;
}
)"},
};

/// @returns the WGSL function `main_1` of the module `text`, or the whole output when it has none
std::string MainFunction(const std::string& text) {
    const std::string wgsl = WithoutOffsetComments(ReadAndWrite(text));
    const size_t begin = wgsl.find("fn main_1() {\n");
    const size_t end = wgsl.find("\n}\n", begin);
    return begin == std::string::npos || end == std::string::npos
               ? wgsl
               : wgsl.substr(begin, end + 3 - begin);
}

class SpirvReaderLoopExitPhiTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SpirvReaderLoopExitPhiTest, Translation) {
    const LoopCase& c = GetParam();
    EXPECT_EQ(MainFunction(kPrelude + c.loop + c.after + "OpFunctionEnd\n"), c.wgsl);
}

INSTANTIATE_TEST_SUITE_P(Loops,
                         SpirvReaderLoopExitPhiTest,
                         ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                             return std::string(info.param.name);
                         });

// A switch on a u32 phi: the case values are u32 as well.
TEST(SpirvReaderSwitchTest, SelectorIsAPhi) {
    EXPECT_EQ(MainFunction(std::string(kPrelude) + R"(
         %20 = OpLabel
         %21 = OpAccessChain %ptr_u %buf %uint_0 %uint_0
         %22 = OpLoad %uint %21
         %23 = OpULessThan %bool %22 %uint_2
               OpSelectionMerge %30 None
               OpBranchConditional %23 %24 %30
         %24 = OpLabel
               OpBranch %30
         %30 = OpLabel
         %31 = OpPhi %uint %uint_2 %24 %22 %20
               OpSelectionMerge %40 None
               OpSwitch %31 %40 2 %35
         %35 = OpLabel
               OpStore %21 %uint_1
               OpBranch %40
         %40 = OpLabel
               OpReturn
               OpFunctionEnd
)"),
              R"(fn main_1() {
  var x_31 : u32;
  let x_22 : u32 = x_4.field0[0u];
  x_31 = x_22;
  if ((x_22 < 2u)) {
    x_31 = 2u;
  }
  switch(x_31) {
    case 2u: {
      x_4.field0[0u] = 1u;
    }
    default: {
    }
  }
  return;
}
)");
}

}  // namespace
}  // namespace vesk::reader::spirv::test
