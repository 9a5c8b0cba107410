// Copyright 2026 The vesk Authors

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/module.h"
#include "vesk/ast/var.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"

namespace vesk::reader::spirv {
namespace {

using test::SpirvParserTest;

// A compute module whose variable %10 of store type %<store> in `storage_class` carries
// `decorations` (each applied to %10). Types: %4 f32, %5 i32, %6 u32, %7 vec3<i32>, %11 an
// array of one u32, %12 an array of two u32, %13 vec4<f32>.
std::string VariableModule(const std::string& decorations,
                           uint32_t store,
                           const std::string& storage_class) {
    // Each part between semicolons becomes one OpDecorate line. In "DescriptorSet 2;Binding 3" the
    // first part ends at 15 and the next starts at 16. The second search finds no semicolon, so
    // end becomes 25 and start 26, which ends the loop. An empty string gives no annotation at
    // all.
    std::string annotations;
    size_t start = 0;
    while (start < decorations.size()) {
        size_t end = decorations.find(';', start);
        if (end == std::string::npos) {
            end = decorations.size();
        }
        annotations += "OpDecorate %10 " + decorations.substr(start, end - start) + "\n";
        start = end + 1;
    }
    // SPIR-V fixes the order of sections: annotations must follow the execution modes and precede
    // the types. The storage class is written twice because the pointer type and the variable must
    // agree on it. The value of store becomes the pointee ID, so it must be one of the type IDs
    // defined here.
    return "OpCapability Shader\nOpCapability SampleRateShading\n"
           "OpMemoryModel Logical GLSL450\n"
           "OpEntryPoint GLCompute %1 \"main\"\n"
           "OpExecutionMode %1 LocalSize 1 1 1\n" +
           annotations +
           "%2 = OpTypeVoid\n%3 = OpTypeFunction %2\n"
           "%4 = OpTypeFloat 32\n%5 = OpTypeInt 32 1\n%6 = OpTypeInt 32 0\n"
           "%7 = OpTypeVector %5 3\n%8 = OpConstant %6 1\n%9 = OpConstant %6 2\n"
           "%11 = OpTypeArray %6 %8\n%12 = OpTypeArray %6 %9\n%13 = OpTypeVector %4 4\n"
           "%20 = OpTypePointer " +
           storage_class + " %" + std::to_string(store) + "\n%10 = OpVariable %20 " +
           storage_class + "\n%1 = OpFunction %2 None %3\n%99 = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

// One row of the table: the module to build, the flag to pass and all results to compare.
struct VariableCase {
    std::string name;
    std::string decorations;  // separated by ';'
    // The type ID within VariableModule, such as 5 for i32. The test converts the same ID to get
    // the starting store type.
    uint32_t store;
    std::string storage_class;
    // Passed on as transfer_pipeline_io.
    bool pipeline;
    bool result;
    // `var v : T;` with the attributes and the converted store type, when the result is true
    std::string text;
    // Empty means that the parser must still be successful, even when result is false, as for
    // PointSize.
    std::string error;
    uint32_t special_builtin;  // 0 for none
};

class SpirvVariableDecorationTest : public SpirvParserTest,
                                    public testing::WithParamInterface<VariableCase> {};

// Checks the return value, the error text, the parser's state and the recorded built-in
// separately, since a false result may come with or without an error. The WGSL text is compared
// only for a true result.
TEST_P(SpirvVariableDecorationTest, Convert) {
    const auto& c = GetParam();
    // With validation off, a refusal comes from the conversion under test. The rows also place
    // vertex and fragment built-ins in a module whose entry point is GLCompute.
    ASSERT_TRUE(BuildAndRunFirstSteps(VariableModule(c.decorations, c.store, c.storage_class),
                                      /* validate */ false))
        << parser().error();
    const Type* store_type = parser().ConvertType(c.store);
    ASSERT_NE(store_type, nullptr) << parser().error();
    Attributes attributes;
    // The call may replace store_type, so the variable built below shows the converted type:
    // VertexIndex starts as i32 and is printed as u32.
    EXPECT_EQ(parser().ConvertDecorationsForVariable(10, &store_type, attributes, c.pipeline),
              c.result);
    EXPECT_EQ(parser().error(), c.error);
    EXPECT_EQ(parser().success(), c.error.empty());
    auto special = parser().SpecialBuiltinIds().find(10);
    // Zero can stand for "no entry" because the conversion never records a built-in with number 0.
    EXPECT_EQ(special == parser().SpecialBuiltinIds().end() ? 0u : special->second,
              c.special_builtin);
    if (c.result) {
        auto& b = parser().builder();
        // The attributes and the type are put on a plain variable with no address space, so the
        // writer's text shows exactly what the conversion gave. The list is moved out and must not
        // be read afterwards.
        b.AST().AddGlobalVariable(b.Var(
            Source{}, "v",
            ProgramBuilder::VarOptions(b, store_type->Build(b), builtin::AddressSpace::kUndefined,
                                       builtin::Access::kUndefined, nullptr,
                                       std::move(attributes.list))));
        EXPECT_EQ(Wgsl(), c.text);
    }
}

// Several rows form pairs that differ in one thing. Location 1 on an i32 gives a location and flat
// with the flag, and nothing without it. VertexIndex is recorded as 42 in both modes, but becomes
// u32 only with the flag. SampleMask with two elements fails and is still recorded as 20.
// NoPerspective on a vec3<i32> is an error, but on the integer built-in SampleId it is dropped,
// because built-ins skip the interpolation step. A new row needs a unique name, which becomes part
// of the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvVariableDecorationTest,
    testing::Values(
        VariableCase{"LocationOnInteger", "Location 1", 5, "Input", true, true,
                     "@location(1) @interpolate(flat) var v : i32;\n", "", 0},
        VariableCase{"LocationWithoutPipelineFlag", "Location 1", 5, "Input", false, true,
                     "var v : i32;\n", "", 0},
        VariableCase{"NoPerspectiveCentroid", "NoPerspective;Centroid", 4, "Input", true, true,
                     "@interpolate(linear, centroid) var v : f32;\n", "", 0},
        VariableCase{"CentroidAlone", "Centroid", 4, "Input", true, true,
                     "@interpolate(perspective, centroid) var v : f32;\n", "", 0},
        VariableCase{"FlatWithoutLocation", "Flat", 4, "Input", true, true, "var v : f32;\n", "",
                     0},
        VariableCase{"SampleOnInteger", "Sample", 6, "Input", true, false, "",
                     "Sample interpolation sampling is invalid on integral IO", 0},
        VariableCase{"NoPerspectiveOnInteger", "NoPerspective", 7, "Input", true, false, "",
                     "NoPerspective is invalid on integral IO", 0},
        VariableCase{"VertexIndexPipeline", "BuiltIn VertexIndex", 5, "Input", true, true,
                     "@builtin(vertex_index) var v : u32;\n", "", 42},
        VariableCase{"VertexIndexModuleScope", "BuiltIn VertexIndex", 5, "Input", false, true,
                     "var v : i32;\n", "", 42},
        VariableCase{"LocalInvocationIdVector", "BuiltIn LocalInvocationId", 7, "Input", true, true,
                     "@builtin(local_invocation_id) var v : vec3u;\n", "", 27},
        VariableCase{"SampleMaskOfTwo", "BuiltIn SampleMask", 12, "Input", true, false, "",
                     "WGSL supports a sample mask of at most 32 bits. SampleMask must be an "
                     "array of 1 element.",
                     20},
        VariableCase{"SampleMaskOfOne", "BuiltIn SampleMask", 11, "Input", true, true,
                     "@builtin(sample_mask) var v : u32;\n", "", 20},
        VariableCase{"GroupAndBinding", "DescriptorSet 2;Binding 3", 4, "Uniform", false, true,
                     "@group(2) @binding(3) var v : f32;\n", "", 0},
        VariableCase{"GroupAndBindingPipeline", "DescriptorSet 2;Binding 3", 4, "Uniform", true,
                     true, "@group(2) @binding(3) var v : f32;\n", "", 0},
        VariableCase{"PointSizeIsDropped", "BuiltIn PointSize", 4, "Output", true, false, "", "",
                     1},
        VariableCase{"UnknownBuiltin", "BuiltIn HelperInvocation", 4, "Input", true, false, "",
                     "unknown SPIR-V builtin: HelperInvocation", 0},
        // WGSL takes no interpolation attribute on a built-in: the decorations are dropped, also
        // those that an integer would refuse.
        VariableCase{"NoPerspectiveOnFragCoord", "BuiltIn FragCoord;NoPerspective", 13, "Input",
                     true, true, "@builtin(position) var v : vec4f;\n", "", 0},
        VariableCase{"CentroidSampleOnFragCoord", "Centroid;Sample;BuiltIn FragCoord", 13, "Input",
                     true, true, "@builtin(position) var v : vec4f;\n", "", 0},
        VariableCase{"NoPerspectiveOnIntegerBuiltin", "BuiltIn SampleId;NoPerspective", 5, "Input",
                     true, true, "@builtin(sample_index) var v : u32;\n", "", 18}),
    [](const testing::TestParamInfo<VariableCase>& info) { return info.param.name; });

// The flag must follow the attribute: it is set when the built-in is transferred, and stays unset
// when the same variable is converted without pipeline IO.
TEST_F(SpirvParserTest, SampleMaskSetsTheFlag) {
    ASSERT_TRUE(BuildAndRunFirstSteps(VariableModule("BuiltIn SampleMask", 11, "Input"),
                                      /* validate */ false));
    const Type* store_type = parser().ConvertType(11);
    Attributes attributes;
    ASSERT_TRUE(parser().ConvertDecorationsForVariable(10, &store_type, attributes, true));
    EXPECT_TRUE(attributes.Has(Attributes::kHasBuiltinSampleMask));
    Attributes other;
    // The u32 passed here is not an array, yet the call succeeds, because the sample mask's length
    // is read from the definition of %10 in the module.
    store_type = parser().ConvertType(6);
    ASSERT_TRUE(parser().ConvertDecorationsForVariable(10, &store_type, other, false));
    EXPECT_FALSE(other.Has(Attributes::kHasBuiltinSampleMask));
}

// Covers the three paths in turn: adding to a list without a location, replacing an existing one,
// and ignoring null.
TEST_F(SpirvParserTest, ReplaceOrAddLocationAttribute) {
    ASSERT_TRUE(BuildAndRunFirstSteps(VariableModule("", 4, "Private")));
    auto& b = parser().builder();
    auto location = [&](int64_t value) {
        return b.create<ast::LocationAttribute>(
            Source{}, b.create<ast::IntLiteralExpression>(
                          Source{}, value, ast::IntLiteralExpression::Suffix::kNone));
    };
    Attributes attributes;
    parser().ReplaceOrAddLocationAttribute(attributes, location(1));
    const auto* group = b.create<ast::GroupAttribute>(
        Source{},
        b.create<ast::IntLiteralExpression>(Source{}, 0, ast::IntLiteralExpression::Suffix::kNone));
    // The group attribute comes after the first location, so the checks below can tell a
    // replacement in place from a removal followed by a push at the end.
    attributes.list.Push(group);
    const auto* later = location(2);
    parser().ReplaceOrAddLocationAttribute(attributes, later);
    parser().ReplaceOrAddLocationAttribute(attributes, nullptr);
    ASSERT_EQ(attributes.list.Length(), 2u);
    // Pointers are compared, so the slot must hold the very node that was passed in, not an equal
    // copy.
    EXPECT_EQ(attributes.list[0], later);
    EXPECT_EQ(attributes.list[1], group);
}

// Member 0 mixes pipeline decorations with Offset to show the filter and the order. Member 1 shows
// that the decorations of one member do not leak into the other.
TEST_F(SpirvParserTest, PipelineDecorationsOfMember) {
    ASSERT_TRUE(BuildAndRunFirstSteps(R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %1 "main"
OpExecutionMode %1 LocalSize 1 1 1
OpMemberDecorate %5 0 Location 2
OpMemberDecorate %5 0 Offset 0
OpMemberDecorate %5 0 Flat
OpMemberDecorate %5 1 Centroid
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeFloat 32
%5 = OpTypeStruct %4 %4
%1 = OpFunction %2 None %3
%99 = OpLabel
OpReturn
OpFunctionEnd
)",
                                      /* validate */ false))
        << parser().error();
    const auto* s = parser().ConvertType(5)->As<Struct>();
    ASSERT_NE(s, nullptr) << parser().error();
    // The Offset between Location and Flat is left out, and the Location keeps its operand: {30,
    // 2} is followed by {14}.
    EXPECT_EQ(parser().PipelineDecorationsOfMember(*s, 0), (DecorationList{{30, 2}, {14}}));
    EXPECT_EQ(parser().PipelineDecorationsOfMember(*s, 1), (DecorationList{{16}}));
    // The pipeline decorations make no member attributes.
    EXPECT_EQ(Wgsl(), "struct S {\n  /* @offset(0) */\n  field0 : f32,\n  field1 : f32,\n}\n");
}

}  // namespace
}  // namespace vesk::reader::spirv
