// Copyright 2026 The vesk Authors
//
// The sample masks are arrays of one element, each held in a private variable of the array's
// type that the entry point fills from, or returns as, WGSL's u32 `sample_mask`. Loads and
// stores of an element and of the whole array both read and write that variable.

#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::Assemble;

// A fragment shader with the input mask `mask_in` and the output mask `mask_out`, of ELEMENT[1];
// `body` is the entry point's; ELEMENT is %int or %uint, and the module says %elem for it.
std::string MaskModule(const std::string& element, const std::string& body) {
    std::string text = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main" %in %out %color
OpExecutionMode %main OriginUpperLeft
OpName %in "mask_in"
OpName %out "mask_out"
OpName %color "color"
OpDecorate %in BuiltIn SampleMask
OpDecorate %in Flat
OpDecorate %out BuiltIn SampleMask
OpDecorate %color Location 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%int = OpTypeInt 32 1
%uint = OpTypeInt 32 0
%uint_1 = OpConstant %uint 1
%int_0 = OpConstant %int 0
%elem_5 = OpConstant %elem 5
%arr = OpTypeArray %elem %uint_1
%arr_5 = OpConstantComposite %arr %elem_5
%ptr_in = OpTypePointer Input %arr
%ptr_out = OpTypePointer Output %arr
%ptr_in_elem = OpTypePointer Input %elem
%ptr_out_elem = OpTypePointer Output %elem
%ptr_fn = OpTypePointer Function %arr
%in = OpVariable %ptr_in Input
%out = OpVariable %ptr_out Output
%color = OpVariable %ptr_out_elem Output
%main = OpFunction %void None %voidfn
%1 = OpLabel
)" + body + R"(
OpReturn
OpFunctionEnd
)";
    for (size_t at = text.find("%elem"); at != std::string::npos; at = text.find("%elem", at)) {
        text.replace(at, 5, element);
    }
    return text;
}

struct MaskCase {
    const char* name;
    const char* element;
    const char* body;
    /// The text of the entry point's inner function
    const char* inner;
};

std::ostream& operator<<(std::ostream& out, const MaskCase& c) {
    return out << c.name;
}

class SpirvSampleMaskAccessTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SpirvSampleMaskAccessTest, Reads) {
    const MaskCase& c = GetParam();
    Program program = Parse(Assemble(MaskModule(c.element, c.body)), Options{});
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const auto result = writer::wgsl::Generate(&program, {});
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_NE(result.wgsl.find(c.inner), std::string::npos) << result.wgsl;
}

INSTANTIATE_TEST_SUITE_P(
    SpirvSampleMaskAccess,
    SpirvSampleMaskAccessTest,
    ::testing::Values(MaskCase{"StoreWholeOutput", "%int", "OpStore %out %arr_5",
                               R"(fn main_1() {
  mask_out = array<i32, 1u>(5i);
  return;
}
)"},
                      MaskCase{"StoreWholeInputToOutput", "%uint",
                               "%2 = OpLoad %arr %in\nOpStore %out %2", R"(fn main_1() {
  let x_2 : array<u32, 1u> = mask_in;
  mask_out = x_2;
  return;
}
)"},
                      MaskCase{"LoadWholeOutput", "%int",
                               "%2 = OpAccessChain %ptr_out_elem %out %int_0\n"
                               "OpStore %2 %elem_5\n%3 = OpLoad %arr %out\n"
                               "%4 = OpCompositeExtract %elem %3 0\nOpStore %color %4",
                               R"(fn main_1() {
  mask_out[0i] = 5i;
  let x_3 : array<i32, 1u> = mask_out;
  color = x_3[0u];
  return;
}
)"},
                      MaskCase{"LoadOutputElement", "%uint",
                               "%2 = OpAccessChain %ptr_out_elem %out %int_0\n"
                               "OpStore %2 %elem_5\n%3 = OpLoad %elem %2\n"
                               "OpStore %color %3",
                               R"(fn main_1() {
  mask_out[0i] = 5u;
  let x_3 : u32 = mask_out[0i];
  color = x_3;
  return;
}
)"},
                      MaskCase{"CopyInputToOutput", "%uint", "OpCopyMemory %out %in",
                               R"(fn main_1() {
  mask_out = mask_in;
  return;
}
)"},
                      MaskCase{"CopyThroughLocal", "%int",
                               "%v = OpVariable %ptr_fn Function\nOpCopyMemory %v %in\n"
                               "OpCopyMemory %out %v",
                               R"(fn main_1() {
  var x_20 : array<i32, 1u>;
  x_20 = mask_in;
  mask_out = x_20;
  return;
}
)"},
                      MaskCase{"LoadWholeInput", "%int",
                               "%2 = OpLoad %arr %in\n%3 = OpCompositeExtract %elem %2 0\n"
                               "OpStore %color %3",
                               R"(fn main_1() {
  let x_2 : array<i32, 1u> = mask_in;
  color = x_2[0u];
  return;
}
)"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::reader::spirv
