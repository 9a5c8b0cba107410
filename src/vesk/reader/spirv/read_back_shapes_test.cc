// Copyright 2026 The vesk Authors
//
// Module shapes whose translation needs more than one place of the reader to agree: constants
// that WGSL cannot spell, pointers formed again where they are used, layouts of memory that has
// none, workgroup sizes that a pipeline chooses, atomics whose signedness WGSL cannot keep, and
// long runs of structured constructs. Each module is SPIR-V assembly; those that translate run on
// the Vulkan device as assembled and again after our reader and our SPIR-V writer have taken
// them, with the buffer words worked out by hand below; the others' WGSL text is checked and
// read again.

#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/producer_test_support.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::FloatBits;
using test::Language;
using test::RoundTripRow;

/// The head of every module: one storage buffer of words at set 0, binding 0, and the types and
/// constants the rows share
constexpr const char* kHead = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %arr ArrayStride 4
               OpMemberDecorate %B 0 Offset 0
               OpDecorate %B Block
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
)";

/// The types and constants the rows share, after their own decorations
constexpr const char* kTypes = R"(
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
      %float = OpTypeFloat 32
        %arr = OpTypeRuntimeArray %uint
          %B = OpTypeStruct %arr
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_3 = OpConstant %uint 3
   %uint_100 = OpConstant %uint 100
)";

/// @returns a module of the shared head, `decorations`, the shared types and `body`
std::string Module(const std::string& decorations, const std::string& body) {
    return std::string(kHead) + decorations + kTypes + body;
}

/// A vector constant with an infinity and a NaN among its components is no WGSL constant: in a
/// function body it is a run-time value, multiplied in the entry point, added in a helper
/// function, and taken by a phi.
const std::string kNonFiniteVectors = Module("", R"(
    %v2float = OpTypeVector %float 2
     %v2uint = OpTypeVector %uint 2
      %fn_vv = OpTypeFunction %v2float %v2float
        %inf = OpConstant %float 0x1p+128
       %ninf = OpConstant %float -0x1p+128
        %nan = OpConstant %float 0x1.8p+128
        %two = OpConstant %float 2
       %half = OpConstant %float 0.5
    %int_1 = OpConstant %int 1
    %int_2 = OpConstant %int 2
    %int_3 = OpConstant %int 3
    %int_4 = OpConstant %int 4
    %int_5 = OpConstant %int 5
    %int_6 = OpConstant %int 6
    %int_7 = OpConstant %int 7
     %inf_two = OpConstantComposite %v2float %inf %two
    %ninf_nan = OpConstantComposite %v2float %ninf %nan
     %two_inf = OpConstantComposite %v2float %two %inf
     %helper = OpFunction %v2float None %fn_vv
          %a = OpFunctionParameter %v2float
     %helper_entry = OpLabel
        %sum = OpFAdd %v2float %a %ninf_nan
               OpReturnValue %sum
               OpFunctionEnd
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %int_0 %int_0
         %p1 = OpAccessChain %ptr_u %buf %int_0 %int_1
         %p2 = OpAccessChain %ptr_u %buf %int_0 %int_2
         %p3 = OpAccessChain %ptr_u %buf %int_0 %int_3
         %p4 = OpAccessChain %ptr_u %buf %int_0 %int_4
         %p5 = OpAccessChain %ptr_u %buf %int_0 %int_5
         %p6 = OpAccessChain %ptr_u %buf %int_0 %int_6
         %p7 = OpAccessChain %ptr_u %buf %int_0 %int_7
         %w0 = OpLoad %uint %p0
         %w1 = OpLoad %uint %p1
         %ws = OpCompositeConstruct %v2uint %w0 %w1
          %x = OpBitcast %v2float %ws
    %product = OpFMul %v2float %inf_two %x
    %product_bits = OpBitcast %v2uint %product
        %px = OpCompositeExtract %uint %product_bits 0
        %py = OpCompositeExtract %uint %product_bits 1
               OpStore %p2 %px
               OpStore %p3 %py
      %added = OpFunctionCall %v2float %helper %x
    %added_x = OpCompositeExtract %float %added 0
    %added_y = OpCompositeExtract %float %added 1
    %added_x_bits = OpBitcast %uint %added_x
               OpStore %p4 %added_x_bits
     %is_nan = OpIsNan %bool %added_y
    %nan_word = OpSelect %uint %is_nan %uint_1 %uint_0
               OpStore %p5 %nan_word
         %x0 = OpCompositeExtract %float %x 0
       %cond = OpFOrdGreaterThan %bool %x0 %half
               OpSelectionMerge %merge None
               OpBranchConditional %cond %then %merge
       %then = OpLabel
               OpBranch %merge
      %merge = OpLabel
     %picked = OpPhi %v2float %two_inf %then %x %entry
    %picked_bits = OpBitcast %v2uint %picked
     %picked_x = OpCompositeExtract %uint %picked_bits 0
     %picked_y = OpCompositeExtract %uint %picked_bits 1
               OpStore %p6 %picked_y
               OpStore %p7 %picked_x
               OpReturn
               OpFunctionEnd
)");

/// A loop whose header computes an index and forms an access chain with it, stored through in
/// the loop and after it: the chain is formed again at each store, and the index is seen at both.
/// `chain_on_chain` forms the stored pointer as an access chain without indices on that chain.
std::string SunkChainModule(bool chain_on_chain) {
    const std::string stored = chain_on_chain ? "%q" : "%p";
    return Module("", std::string(R"(
       %main = OpFunction %void None %fn
      %entry = OpLabel
               OpBranch %header
     %header = OpLabel
          %i = OpPhi %uint %uint_0 %entry %next %continue
        %idx = OpIAdd %uint %i %uint_1
          %p = OpAccessChain %ptr_u %buf %int_0 %idx
)") + (chain_on_chain ? "          %q = OpAccessChain %ptr_u %p\n" : "") +
                          R"(
       %more = OpULessThan %bool %i %uint_3
               OpLoopMerge %merge %continue None
               OpBranchConditional %more %body %merge
       %body = OpLabel
               OpStore )" +
                          stored +
                          R"( %i
               OpBranch %continue
   %continue = OpLabel
       %next = OpIAdd %uint %i %uint_1
               OpBranch %header
      %merge = OpLabel
               OpStore )" +
                          stored +
                          R"( %uint_100
               OpReturn
               OpFunctionEnd
)");
}
const std::string kSunkChain = SunkChainModule(false);
const std::string kSunkChainOnChain = SunkChainModule(true);

/// An array of booleans decorated with a stride of one byte, smaller than any element WGSL lays
/// out, in Private and Workgroup memory, which lay it out themselves
const std::string kStrideInPrivateAndWorkgroup = Module(R"(
               OpDecorate %flags_t ArrayStride 1
)",
                                                        R"(
    %flags_t = OpTypeArray %bool %uint_2
  %ptr_pflags = OpTypePointer Private %flags_t
  %ptr_wflags = OpTypePointer Workgroup %flags_t
  %ptr_pbool = OpTypePointer Private %bool
  %ptr_wbool = OpTypePointer Workgroup %bool
    %uint_10 = OpConstant %uint 10
    %uint_20 = OpConstant %uint 20
    %int_1 = OpConstant %int 1
     %pflags = OpVariable %ptr_pflags Private
     %wflags = OpVariable %ptr_wflags Workgroup
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %int_0 %int_0
         %p1 = OpAccessChain %ptr_u %buf %int_0 %int_1
         %x0 = OpLoad %uint %p0
         %x1 = OpLoad %uint %p1
         %c0 = OpUGreaterThan %bool %x0 %uint_1
         %c1 = OpUGreaterThan %bool %x1 %uint_1
        %pf0 = OpAccessChain %ptr_pbool %pflags %uint_0
        %wf1 = OpAccessChain %ptr_wbool %wflags %uint_1
               OpStore %pf0 %c0
               OpStore %wf1 %c1
         %l0 = OpLoad %bool %pf0
         %l1 = OpLoad %bool %wf1
         %s0 = OpSelect %uint %l0 %uint_10 %uint_20
         %s1 = OpSelect %uint %l1 %uint_10 %uint_20
               OpStore %p0 %s0
               OpStore %p1 %s1
               OpReturn
               OpFunctionEnd
)");

/// An atomic minimum or maximum of the other signedness than its location's: `op` on the first
/// word with the value -1, the old value stored in the second word
std::string OtherSignednessAtomic(const char* op, bool signed_location) {
    const std::string type = signed_location ? "%int" : "%uint";
    return std::string(R"(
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
          %B = OpTypeStruct )") +
           type + " " + type + R"(
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_w = OpTypePointer StorageBuffer )" +
           type + R"(
        %buf = OpVariable %ptr_B StorageBuffer
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
   %minus_one = OpConstant )" +
           type + (signed_location ? " -1" : " 4294967295") + R"(
     %device = OpConstant %uint 1
    %relaxed = OpConstant %uint 0
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_w %buf %int_0
         %p1 = OpAccessChain %ptr_w %buf %int_1
        %old = )" +
           op + " " + type + R"( %p0 %device %relaxed %minus_one
               OpStore %p1 %old
               OpReturn
               OpFunctionEnd
)";
}
const std::string kSignedMinOfUnsigned = OtherSignednessAtomic("OpAtomicSMin", false);
const std::string kUnsignedMaxOfSigned = OtherSignednessAtomic("OpAtomicUMax", true);

const RoundTripRow kRows[] = {
    {"NonFiniteVectorConstants",
     Language::kAssembly,
     kNonFiniteVectors.c_str(),
     {FloatBits(1.0f), FloatBits(3.0f), 0, 0, 0, 0, 0, 0},
     // (inf, 2) * (1, 3); (1, 3) + (-inf, NaN), whose second component is a NaN; the phi takes
     // (2, inf), as the first component is larger than 0.5
     {FloatBits(1.0f), FloatBits(3.0f), 0x7f800000, FloatBits(6.0f), 0xff800000, 1, 0x7f800000,
      FloatBits(2.0f)},
     {spv::Op::OpConstantComposite, spv::Op::OpPhi, spv::Op::OpFunctionCall}},
    {"SunkChainIndexedInItsLoop",
     Language::kAssembly,
     kSunkChain.c_str(),
     {9, 9, 9, 9, 9},
     // i = 0, 1, 2 store i at i + 1; after the loop i is 3
     {9, 0, 1, 2, 100},
     {spv::Op::OpLoopMerge, spv::Op::OpAccessChain}},
    {"ChainWithoutIndicesOnASunkChain",
     Language::kAssembly,
     kSunkChainOnChain.c_str(),
     {9, 9, 9, 9, 9},
     {9, 0, 1, 2, 100},
     {spv::Op::OpLoopMerge, spv::Op::OpAccessChain}},
    {"StrideInPrivateAndWorkgroupMemory",
     Language::kAssembly,
     kStrideInPrivateAndWorkgroup.c_str(),
     {1, 5},
     // the private flag is false (1 is not larger than 1), the workgroup one true
     {20, 10},
     {spv::Op::OpSelect}},
    {"SignedAtomicMinOfUnsigned",
     Language::kAssembly,
     kSignedMinOfUnsigned.c_str(),
     {5, 0},
     // 0xffffffff is -1 to a signed minimum, which takes it
     {0xffffffff, 5},
     {spv::Op::OpAtomicSMin},
     "signed atomic minimum or maximum of an unsigned integer"},
    {"UnsignedAtomicMaxOfSigned",
     Language::kAssembly,
     kUnsignedMaxOfSigned.c_str(),
     {5, 0},
     // -1 is 0xffffffff to an unsigned maximum, which takes it
     {0xffffffff, 5},
     {spv::Op::OpAtomicUMax},
     "unsigned atomic minimum or maximum of a signed integer"},
};

class ReadBackShapesTest : public ::testing::TestWithParam<RoundTripRow> {};

TEST_P(ReadBackShapesTest, ReadBackComputesWhatTheModuleComputes) {
    test::ExpectReadBackComputes(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Modules,
                         ReadBackShapesTest,
                         ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RoundTripRow>& info) {
                             return std::string(info.param.name);
                         });

/// A workgroup size of signed components, one of them a specialization constant, and the size
/// the WGSL text must give it
struct SignedSizeCase {
    const char* name;
    /// The components of the WorkgroupSize constant, `%x` being the specialization constant
    const char* components;
    /// The workgroup size attribute, `x_N` standing for the override's name
    const char* attribute;
};

class SignedWorkgroupSizeTest : public ::testing::TestWithParam<SignedSizeCase> {};

// The override is an i32, so the literal components beside it are too: the text the reader
// writes reads again.
TEST_P(SignedWorkgroupSizeTest, LiteralsTakeTheOverridesType) {
    const std::string source = std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpDecorate %x SpecId 3
               OpDecorate %size BuiltIn WorkgroupSize
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
        %int = OpTypeInt 32 1
      %v3int = OpTypeVector %int 3
          %x = OpSpecConstant %int 4
      %int_1 = OpConstant %int 1
      %int_8 = OpConstant %int 8
       %size = OpSpecConstantComposite %v3int )") +
                               GetParam().components +
                               R"(
       %main = OpFunction %void None %fn
      %entry = OpLabel
               OpReturn
               OpFunctionEnd
)";
    std::string log;
    const std::vector<uint32_t> words = test::AssembleForVulkan(source, &log);
    ASSERT_FALSE(words.empty()) << log;
    Program program = Parse(words, Options{});
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
    ASSERT_TRUE(wgsl.success) << wgsl.error;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(wgsl.wgsl, match, std::regex(R"(@id\(3\) override (\w+) : i32)")))
        << wgsl.wgsl;
    const std::string attribute =
        std::regex_replace(GetParam().attribute, std::regex("x_N"), match[1].str());
    EXPECT_NE(wgsl.wgsl.find(attribute), std::string::npos) << wgsl.wgsl;
    Source::File file("reread.wgsl", wgsl.wgsl);
    Program reread = reader::wgsl::Parse(&file);
    EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str() << "\n" << wgsl.wgsl;
}

INSTANTIATE_TEST_SUITE_P(Sizes,
                         SignedWorkgroupSizeTest,
                         ::testing::Values(SignedSizeCase{"OverrideFirst", "%x %int_1 %int_1",
                                                          "@workgroup_size(x_N, 1i, 1i)"},
                                           SignedSizeCase{"OverrideSecond", "%int_8 %x %int_1",
                                                          "@workgroup_size(8i, x_N, 1i)"}),
                         [](const ::testing::TestParamInfo<SignedSizeCase>& info) {
                             return std::string(info.param.name);
                         });

/// `count` selections, or loops, one after another, never more than one open: each adds one to
/// the second word, a selection when the first word is larger than its number
std::string ConstructsInARow(int count, bool loops) {
    std::string constants;
    std::string body = R"(
       %main = OpFunction %void None %fn
      %entry = OpLabel
         %p0 = OpAccessChain %ptr_u %buf %int_0 %uint_0
         %p1 = OpAccessChain %ptr_u %buf %int_0 %uint_1
          %x = OpLoad %uint %p0
               OpBranch %h0
)";
    for (int k = 0; k < count; k++) {
        const std::string n = std::to_string(k);
        const std::string add = "%a" + n + " = OpLoad %uint %p1\n%s" + n + " = OpIAdd %uint %a" +
                                n + " %uint_1\nOpStore %p1 %s" + n + "\n";
        body += "%h" + n + " = OpLabel\n";
        if (loops) {
            body += "OpLoopMerge %m" + n + " %c" + n + " None\nOpBranch %b" + n + "\n";
            body += "%b" + n + " = OpLabel\n" + add + "OpBranch %c" + n + "\n";
            body += "%c" + n + " = OpLabel\nOpBranchConditional %false %h" + n + " %m" + n + "\n";
        } else {
            constants += "%k" + n + " = OpConstant %uint " + n + "\n";
            body += "%g" + n + " = OpUGreaterThan %bool %x %k" + n + "\n";
            body += "OpSelectionMerge %m" + n + " None\nOpBranchConditional %g" + n + " %t" + n +
                    " %m" + n + "\n";
            body += "%t" + n + " = OpLabel\n" + add + "OpBranch %m" + n + "\n";
        }
        body += "%m" + n + " = OpLabel\nOpBranch %h" + std::to_string(k + 1) + "\n";
    }
    body += "%h" + std::to_string(count) + " = OpLabel\nOpReturn\nOpFunctionEnd\n";
    return Module("", constants + "%false = OpConstantFalse %bool\n" + body);
}

// Constructs one after another nest no deeper than one: 200 of them read, as selections and as
// loops, into as many statements, and the text reads again.
TEST(SpirvConstructsInARowTest, ReadAsStatementsOneAfterAnother) {
    for (const bool loops : {false, true}) {
        SCOPED_TRACE(loops ? "loops" : "selections");
        std::string log;
        const std::vector<uint32_t> words =
            test::AssembleForVulkan(ConstructsInARow(200, loops), &log);
        ASSERT_FALSE(words.empty()) << log;
        Program program = Parse(words, Options{});
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
        ASSERT_TRUE(wgsl.success) << wgsl.error;
        const std::string statement = loops ? "loop {" : "if (";
        size_t count = 0;
        for (size_t at = wgsl.wgsl.find(statement); at != std::string::npos;
             at = wgsl.wgsl.find(statement, at + 1)) {
            count++;
        }
        EXPECT_EQ(count, 200u);
        Source::File file("reread.wgsl", wgsl.wgsl);
        Program reread = reader::wgsl::Parse(&file);
        EXPECT_TRUE(reread.IsValid()) << reread.Diagnostics().Str();
    }
}

}  // namespace
}  // namespace vesk::reader::spirv
