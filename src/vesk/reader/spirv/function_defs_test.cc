// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/reader/spirv/function_test_support.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::spirv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Counts internal-error reports while it lives.
class IceCounter {
  public:
    IceCounter() {
        Count() = 0;
        SetIceReporter([](const diag::List&) { Count()++; });
    }
    ~IceCounter() { SetIceReporter(nullptr); }
    static int& Count() {
        static int count = 0;
        return count;
    }
};

class SpirvFunctionDefsTest : public ::testing::Test, public FunctionEmitterTestBase {
  protected:
    // Runs the control-flow passes and the definition analysis on the body of "main".
    bool AnalyseDefinitions(const std::string& body) {
        if (!AnalyseBody(body)) {
            return false;
        }
        auto& fe = emitter();
        if (!fe.RegisterSpecialBuiltins() || !fe.RegisterLocalDefinitions()) {
            return false;
        }
        fe.FindValuesNeedingNamedOrHoistedDefinition();
        return parser().success();
    }

    std::vector<PhiWrite> Writes(uint32_t block) {
        const auto& writes = emitter().GetBlockInfo(block)->phi_writes;
        return std::vector<PhiWrite>(writes.begin(), writes.end());
    }
};

MATCHER_P2(IsWrite, phi, value, "") {
    return arg.phi_id == uint32_t(phi) && arg.value_id == uint32_t(value);
}

// Three values: one defined in an if-selection's header and used after its merge, one defined
// and used inside the same clause, one defined in a loop body and used after the loop.
TEST_F(SpirvFunctionDefsTest, NamedLetsAndHoistedVariables) {
    ASSERT_TRUE(AnalyseDefinitions(R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %40 None
      OpBranchConditional %11 %20 %40
%20 = OpLabel
%21 = OpLoad %int %s
      OpBranch %30
%30 = OpLabel
      OpStore %x %21
      OpBranch %40
%40 = OpLabel
      OpBranch %50
%50 = OpLabel
      OpLoopMerge %99 %70 None
      OpBranch %60
%60 = OpLabel
%61 = OpLoad %int %s
      OpBranch %70
%70 = OpLabel
      OpBranch %50
%99 = OpLabel
      OpStore %c %11
      OpStore %y %61
      OpReturn
)")) << error();
    auto& fe = emitter();
    const DefInfo* header_value = fe.GetDefInfo(11);
    EXPECT_TRUE(header_value->needs_named_let);
    EXPECT_FALSE(header_value->needs_hoisted_var);
    EXPECT_TRUE(header_value->local->used_outside_construct);

    const DefInfo* clause_value = fe.GetDefInfo(21);
    EXPECT_FALSE(clause_value->needs_named_let);
    EXPECT_FALSE(clause_value->needs_hoisted_var);
    EXPECT_EQ(clause_value->local->use_count, 1u);

    const DefInfo* loop_value = fe.GetDefInfo(61);
    EXPECT_FALSE(loop_value->needs_named_let);
    EXPECT_TRUE(loop_value->needs_hoisted_var);
    EXPECT_THAT(fe.GetBlockInfo(10)->hoisted_def_ids, ElementsAre(61u));
    EXPECT_EQ(fe.OmissionOf(61), Omission::kKeep);
}

// Two loop-header phis that swap values on the back edge.
TEST_F(SpirvFunctionDefsTest, LoopHeaderPhisWriteInEachPredecessor) {
    ASSERT_TRUE(AnalyseDefinitions(R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
%21 = OpPhi %int %int_1 %10 %22 %30
%22 = OpPhi %int %int_2 %10 %21 %30
%23 = OpLoad %bool %c
      OpLoopMerge %99 %30 None
      OpBranchConditional %23 %30 %99
%30 = OpLabel
      OpBranch %20
%99 = OpLabel
      OpStore %x %21
      OpStore %y %22
      OpReturn
)")) << error();
    auto& fe = emitter();
    const uint32_t one = fe.GetBlockInfo(10)->phi_writes[0].value_id;
    const uint32_t two = fe.GetBlockInfo(10)->phi_writes[1].value_id;
    EXPECT_THAT(Writes(10), ElementsAre(IsWrite(21, one), IsWrite(22, two)));
    EXPECT_THAT(Writes(30), ElementsAre(IsWrite(21, 22), IsWrite(22, 21)));
    EXPECT_THAT(fe.GetBlockInfo(10)->phi_vars_declared_here, ElementsAre(21u, 22u));
    EXPECT_TRUE(fe.GetDefInfo(21)->local->is_phi);
    EXPECT_TRUE(fe.GetDefInfo(21)->needs_hoisted_var);
}

// A phi whose only predecessor is never reached has no state variable of its own; its value is
// hoisted like any other, and no position outside the block order is read.
TEST_F(SpirvFunctionDefsTest, PhiWithOnlyDeadPredecessors) {
    IceCounter ices;
    ASSERT_TRUE(AnalyseDefinitions(R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %40 None
      OpBranchConditional %11 %20 %30
%20 = OpLabel
      OpReturn
%30 = OpLabel
      OpReturn
%50 = OpLabel
      OpBranch %40
%40 = OpLabel
%41 = OpPhi %int %int_1 %50
      OpStore %x %41
      OpReturn
)")) << error();
    auto& fe = emitter();
    EXPECT_EQ(IceCounter::Count(), 0);
    for (uint32_t block : {10u, 20u, 30u, 40u, 50u}) {
        EXPECT_TRUE(fe.GetBlockInfo(block)->phi_vars_declared_here.IsEmpty()) << block;
        EXPECT_THAT(Writes(block), IsEmpty()) << block;
    }
    EXPECT_TRUE(fe.GetDefInfo(41)->needs_hoisted_var);
    EXPECT_THAT(fe.GetBlockInfo(10)->hoisted_def_ids, ElementsAre(41u));
}

TEST_F(SpirvFunctionDefsTest, FunctionVariableIsAPointerIntoFunctionMemory) {
    ASSERT_TRUE(AnalyseDefinitions(R"(
%10 = OpLabel
%11 = OpVariable %ptr_fn_int Function
      OpStore %11 %int_1
      OpReturn
)")) << error();
    const DefInfo* var = emitter().GetDefInfo(11);
    EXPECT_EQ(var->pointer_info.address_space, builtin::AddressSpace::kFunction);
    EXPECT_FALSE(var->needs_named_let);
    EXPECT_FALSE(var->needs_hoisted_var);
}

TEST_F(SpirvFunctionDefsTest, UndefPointerIsRejected) {
    EXPECT_FALSE(AnalyseDefinitions(R"(
%10 = OpLabel
%11 = OpUndef %ptr_int
      OpStore %11 %int_1
      OpReturn
)"));
    EXPECT_EQ(error().rfind("undef pointer is not valid: %11 = OpUndef ", 0), 0u) << error();
}

// An optimizer may leave behind an undefined pointer that nothing reads, in a function as at
// module scope: with or without a name or a decoration, it is dropped.
TEST(SpirvUnreadUndefPointerTest, IsDropped) {
    for (const char* annotation : {"", "OpName %u \"u\"\n", "OpDecorate %u RelaxedPrecision\n"}) {
        for (const char* storage : {"Function", "Private", "StorageBuffer"}) {
            SCOPED_TRACE(std::string(annotation) + storage);
            const std::string wgsl = ReadAndWrite(R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)" + std::string(annotation) +
                                                  R"(%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%ptr = OpTypePointer )" + storage + R"( %float
%main = OpFunction %void None %voidfn
%entry = OpLabel
%u = OpUndef %ptr
OpReturn
OpFunctionEnd
)");
            EXPECT_EQ(wgsl, R"(fn main_1() {
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)");
        }
    }
}

// A module whose loop body makes a pointer `%p` into a private array, with an index loaded in
// the body, and writes through it after the loop; `POINTER` is the instruction that makes it.
std::string PointerAfterLoopModule(const std::string& pointer) {
    return R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %arr "arr"
               OpName %n "n"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
        %int = OpTypeInt 32 1
      %int_0 = OpConstant %int 0
      %int_2 = OpConstant %int 2
      %int_4 = OpConstant %int 4
      %arr_t = OpTypeArray %int %int_4
    %ptr_arr = OpTypePointer Private %arr_t
    %ptr_int = OpTypePointer Private %int
        %arr = OpVariable %ptr_arr Private
          %n = OpVariable %ptr_int Private
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
               OpBranch %20
         %20 = OpLabel
               OpLoopMerge %50 %40 None
               OpBranch %30
         %30 = OpLabel
         %31 = OpLoad %int %n
)" + pointer +
           R"(
         %33 = OpSGreaterThan %bool %31 %int_0
               OpBranchConditional %33 %50 %40
         %40 = OpLabel
               OpBranch %20
         %50 = OpLabel
               OpStore %32 %int_2
               OpReturn
               OpFunctionEnd
)";
}

// A pointer used beyond its loop is written out again where it is used, with every index of
// the chains it is built of; the index it reads is kept in a variable that the use sees.
class SpirvPointerBeyondConstructTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SpirvPointerBeyondConstructTest, IsFormedAgainAtItsUse) {
    const std::string wgsl = ReadAndWrite(PointerAfterLoopModule(GetParam()));
    EXPECT_NE(wgsl.find("var x_31 : i32;"), std::string::npos) << wgsl;
    EXPECT_NE(wgsl.find("arr[x_31] = 2i;"), std::string::npos) << wgsl;
    EXPECT_EQ(wgsl.find("ptr<"), std::string::npos) << wgsl;
}

INSTANTIATE_TEST_SUITE_P(
    Pointers,
    SpirvPointerBeyondConstructTest,
    ::testing::Values(
        // An access chain.
        "%32 = OpAccessChain %ptr_int %arr %31",
        // A copy of one: the same pointer.
        "%35 = OpAccessChain %ptr_int %arr %31\n%32 = OpCopyObject %ptr_int %35",
        // A chain built on a chain without indexes, and on a copy of the variable.
        "%35 = OpAccessChain %ptr_arr %arr\n%32 = OpAccessChain %ptr_int %35 %31",
        "%35 = OpCopyObject %ptr_arr %arr\n%32 = OpAccessChain %ptr_int %35 %31",
        // A chain on a copy of a chain, its own copy used.
        "%35 = OpAccessChain %ptr_arr %arr\n%36 = OpCopyObject %ptr_arr %35\n"
        "%37 = OpAccessChain %ptr_int %36 %31\n%32 = OpCopyObject %ptr_int %37"));

// Two entry points share one function that calls a barrier under a condition on the workgroup
// id: each wrapper passes its own parameter to the translated function, so the condition stays
// uniform for WGSL.
TEST(SpirvUniformBuiltinTest, EntryPointsSharingAFunctionPassTheWorkgroupId) {
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "a" %wid
               OpEntryPoint GLCompute %main "b" %wid
               OpExecutionMode %main LocalSize 2 1 1
               OpName %wid "wid"
               OpName %n "n"
               OpDecorate %wid BuiltIn WorkgroupId
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
     %uint_0 = OpConstant %uint 0
     %uint_2 = OpConstant %uint 2
   %uint_264 = OpConstant %uint 264
     %v3uint = OpTypeVector %uint 3
  %ptr_in_v3 = OpTypePointer Input %v3uint
  %ptr_in_u = OpTypePointer Input %uint
   %ptr_wg_u = OpTypePointer Workgroup %uint
        %wid = OpVariable %ptr_in_v3 Input
          %n = OpVariable %ptr_wg_u Workgroup
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
         %11 = OpAccessChain %ptr_in_u %wid %uint_0
         %12 = OpLoad %uint %11
         %13 = OpIEqual %bool %12 %uint_0
               OpSelectionMerge %30 None
               OpBranchConditional %13 %20 %30
         %20 = OpLabel
               OpStore %n %uint_0
               OpControlBarrier %uint_2 %uint_2 %uint_264
               OpBranch %30
         %30 = OpLabel
               OpReturn
               OpFunctionEnd
)");
    EXPECT_EQ(wgsl.find("<invalid>"), std::string::npos) << wgsl;
    EXPECT_NE(wgsl.find("fn a_1(wid_param : vec3u)"), std::string::npos) << wgsl;
    EXPECT_NE(wgsl.find("workgroupBarrier();"), std::string::npos) << wgsl;
    // Both wrappers call the translated function with their parameter.
    size_t calls = 0;
    for (size_t at = wgsl.find("a_1(wid_param_"); at != std::string::npos;
         at = wgsl.find("a_1(wid_param_", at + 1)) {
        calls++;
    }
    EXPECT_EQ(calls, 2u) << wgsl;
}

}  // namespace
}  // namespace vesk::reader::spirv::test
