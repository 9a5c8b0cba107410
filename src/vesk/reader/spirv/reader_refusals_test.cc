// Copyright 2026 The vesk Authors
//
// Inputs that are valid SPIR-V and that the reader refuses, each with one reader error that
// names what the input does.

#include <string>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"

namespace vesk::reader::spirv {
namespace {

// Feeds small SPIR-V modules to the reader and requires that it turn them down with a single,
// exactly worded error. A row pairs assembly text with that wording, and one parameterized test
// assembles the text, parses the words and compares the diagnostic. Builder functions supply the
// boilerplate of a fragment or compute shader, so that a row spells out little more than the
// construct being refused, while a few rows carry a whole module themselves. Many expected
// messages quote numeric ids, so the order in which a builder first mentions its names is part of
// what the rows depend on.
struct RefusalCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    // An owned string, because most rows join it together from builder pieces, whereas the other
    // two members point at literals.
    std::string module;   // SPIR-V assembly
    // Compared as a whole, including any ids. The ids in the rows fit a numbering by first
    // appearance in the assembly, so adding, removing or moving a name earlier in the module can
    // change this text.
    const char* message;  // the one error the reader gives
};

class SpirvReaderRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// The checks run from coarse to fine: the text assembles, the program is invalid, there is exactly
// one diagnostic, and that one has the right origin, severity and words. The ASSERT steps guard
// what follows them, and the EXPECT steps let the remaining checks still report.
TEST_P(SpirvReaderRefusalTest, OneReaderErrorNamesTheInput) {
    const RefusalCase& param = GetParam();
    const std::vector<uint32_t> words = test::Assemble(param.module);
    // An empty result counts as a failed assembly. Stopping here keeps a typing mistake in a row
    // from passing on to the parser and showing up as a wrong refusal.
    ASSERT_FALSE(words.empty());
    const Program program = Parse(words, Options{});
    EXPECT_FALSE(program.IsValid());
    // Has to stop the test on failure, since the next line dereferences the first diagnostic,
    // which an empty list would not have. A second diagnostic fails too, so a refusal may not set
    // off follow-up errors.
    ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
    const diag::Diagnostic& error = *program.Diagnostics().begin();
    // Ties the error to the reader itself; a matching text reported under another system would
    // still fail.
    EXPECT_EQ(error.system, diag::System::Reader);
    EXPECT_EQ(error.severity, diag::Severity::kError);
    EXPECT_EQ(error.message, param.message);
}

// A fragment shader "main" over the interface `interface`, with `decls` after the common
// types and `body` in its entry block.
std::string Fragment(const std::string& interface,
                     const std::string& annotations,
                     const std::string& decls,
                     const std::string& body) {
    // `interface` is appended directly to the quoted entry point name, so it needs its own leading
    // space, as in " %out". Ids follow the order of the text: %main is 1 and the interface
    // variables start at 2, which is why %o1 in " %o0 %o1" is reported as %3. `decls` lands
    // between the shared constants and %main, so it may also hold complete functions. `body` must
    // leave its block without a terminator because OpReturn is added after it, and any Function
    // variables must come first in it.
    return "OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpEntryPoint Fragment %main "
           "\"main\"" +
           interface + "\nOpExecutionMode %main OriginUpperLeft\n" + annotations +
           R"(%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v2 = OpTypeVector %float 2
%v4 = OpTypeVector %float 4
%pout = OpTypePointer Output %v4
%one = OpConstant %float 1
%ones = OpConstantComposite %v4 %one %one %one %one
)" + decls +
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n" + body +
           "OpReturn\nOpFunctionEnd\n";
}

// A compute shader "main" with `preamble` after its capability, `annotations` after its
// execution mode, `decls` after the void types and `body` in its entry block.
std::string Compute(const std::string& preamble,
                    const std::string& annotations,
                    const std::string& decls,
                    const std::string& body) {
    // `preamble` stands before OpMemoryModel because SPIR-V's module layout wants further
    // capabilities, extensions and extended instruction set imports there. `decls` comes after
    // %void, so it can use that type, as the DebugInfoNone row does. Without a preamble or
    // annotations %main, %void and %voidfn are 1, 2 and 3; the AssumeTrue row then adds %bool as 4
    // and %true as 5, hence the %5 in its message.
    return "OpCapability Shader\n" + preamble +
           "OpMemoryModel Logical GLSL450\nOpEntryPoint GLCompute %main \"main\"\n"
           "OpExecutionMode %main LocalSize 1 1 1\n" +
           annotations + "%void = OpTypeVoid\n%voidfn = OpTypeFunction %void\n" + decls +
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n" + body +
           "OpReturn\nOpFunctionEnd\n";
}

// An image sampled through a variable of the given storage class that holds it.
std::string ImageInVariable(const std::string& storage) {
    // Chooses where %local is declared: SPIR-V wants a Function variable at the start of the
    // function's first block and a Private one at module scope. Only these two classes work here,
    // because every other value would pair its own pointer type with a Private variable.
    const bool function = storage == "Function";
    // The place of %local shows in the expected ids. In both forms %held is 18 and %coord is 20. A
    // Private %local follows directly as 21, while a Function one comes after the %entry label,
    // which takes 21, and so becomes 22.
    return Fragment(" %out", R"(OpDecorate %out Location 0
OpDecorate %tex DescriptorSet 0
OpDecorate %tex Binding 0
OpDecorate %smp DescriptorSet 0
OpDecorate %smp Binding 1
)",
                    R"(%img = OpTypeImage %float 2D 0 0 0 1 Unknown
%simg = OpTypeSampledImage %img
%sampler = OpTypeSampler
%pimg = OpTypePointer UniformConstant %img
%psmp = OpTypePointer UniformConstant %sampler
%held = OpTypePointer )" +
                        storage +
                        R"( %img
%tex = OpVariable %pimg UniformConstant
%smp = OpVariable %psmp UniformConstant
%out = OpVariable %pout Output
%half = OpConstant %float 0.5
%coord = OpConstantComposite %v2 %half %half
)" + (function ? "" : "%local = OpVariable %held Private\n"),
                    std::string(function ? "%local = OpVariable %held Function\n" : "") +
                        R"(%t = OpLoad %img %tex
OpStore %local %t
%t2 = OpLoad %img %local
%s = OpLoad %sampler %smp
%si = OpSampledImage %simg %t2 %s
%r = OpImageSampleImplicitLod %v4 %si %coord
OpStore %out %r
)");
}

// A std140 uniform block holding an array of two `columns`-column matrices of 2-component
// vectors, whose columns lie 16 bytes apart.
std::string Std140MatrixArray(int columns) {
    // The array stride is the matrix size at 16 bytes a column: 32 for two columns, 48 for three
    // and 64 for four, so the elements follow each other without gaps. A column holds only 8 bytes
    // of floats, which makes the MatrixStride of 16 wider than the tightly packed columns of a
    // WGSL matrix of this shape. The body is empty, so the refusal comes from the declarations
    // alone.
    return Compute("", R"(OpDecorate %arr ArrayStride )" + std::to_string(columns * 16) + R"(
OpMemberDecorate %S 0 Offset 0
OpMemberDecorate %S 0 ColMajor
OpMemberDecorate %S 0 MatrixStride 16
OpDecorate %S Block
OpDecorate %u DescriptorSet 0
OpDecorate %u Binding 0
)",
                   R"(%float = OpTypeFloat 32
%v2 = OpTypeVector %float 2
%mat = OpTypeMatrix %v2 )" +
                       std::to_string(columns) + R"(
%uint = OpTypeInt 32 0
%two = OpConstant %uint 2
%arr = OpTypeArray %mat %two
%S = OpTypeStruct %arr
%pS = OpTypePointer Uniform %S
%u = OpVariable %pS Uniform
)",
                   "");
}

// A function that returns the image, or the sampler, that the fragment shader samples with.
std::string HandleReturningFunction(bool sampler) {
    // Used for the function type, the result type of %get and the load inside it, which must all
    // agree. Since %img is declared before %sampler, they are 13 and 14, and the two expected
    // messages differ only in that id.
    const std::string returned = sampler ? "%sampler" : "%img";
    // %get is defined in the declarations, ahead of %main. The body calls it for one handle and
    // loads the other directly, then samples with both, so the returned handle is really used.
    return Fragment(" %out", R"(OpDecorate %out Location 0
OpDecorate %tex DescriptorSet 0
OpDecorate %tex Binding 0
OpDecorate %smp DescriptorSet 0
OpDecorate %smp Binding 1
)",
                    R"(%img = OpTypeImage %float 2D 0 0 0 1 Unknown
%sampler = OpTypeSampler
%simg = OpTypeSampledImage %img
%pimg = OpTypePointer UniformConstant %img
%psmp = OpTypePointer UniformConstant %sampler
%tex = OpVariable %pimg UniformConstant
%smp = OpVariable %psmp UniformConstant
%out = OpVariable %pout Output
%coord = OpConstantComposite %v2 %one %one
%getfn = OpTypeFunction )" +
                        returned +
                        R"(
%get = OpFunction )" + returned +
                        R"( None %getfn
%ge = OpLabel
%h = OpLoad )" + returned +
                        (sampler ? " %smp" : " %tex") + R"(
OpReturnValue %h
OpFunctionEnd
)",
                    std::string(
                        sampler ? "%t = OpLoad %img %tex\n%s = OpFunctionCall %sampler %get\n"
                                : "%t = OpFunctionCall %img %get\n%s = OpLoad %sampler %smp\n") +
                        R"(%si = OpSampledImage %simg %t %s
%r = OpImageSampleImplicitLod %v4 %si %coord
OpStore %out %r
)");
}

// In the rows about shared locations the variables occupy different components, which keeps the
// modules valid SPIR-V: in InputsInOneLocation, `a` fills components 0 and 1 of location 1 and
// `b`, starting at Component 2, fills 2 and 3. Their OpName lines matter, as the messages give the
// name beside the id. Rows with a whole module follow the same numbering: in
// PerVertexOutputWithANullInitializer, %main, %pv and %PV are 1 to 3, and %null comes ninth,
// giving "%9 = OpConstantNull %3".
INSTANTIATE_TEST_SUITE_P(
    Inputs,
    SpirvReaderRefusalTest,
    ::testing::Values(
        RefusalCase{"DualSourceBlending",
                    Fragment(" %o0 %o1",
                             R"(OpName %o1 "blend"
OpDecorate %o0 Location 0
OpDecorate %o0 Index 0
OpDecorate %o1 Location 0
OpDecorate %o1 Index 1
)",
                             "%o0 = OpVariable %pout Output\n%o1 = OpVariable %pout Output\n",
                             "OpStore %o0 %ones\nOpStore %o1 %ones\n"),
                    "dual-source blending is not supported: output variable blend (%3) has the "
                    "decoration Index 1"},
        RefusalCase{"InputsInOneLocation",
                    Fragment(" %a %b %out",
                             R"(OpName %a "a"
OpName %b "b"
OpDecorate %a Location 1
OpDecorate %b Location 1
OpDecorate %b Component 2
OpDecorate %out Location 0
)",
                             R"(%pin = OpTypePointer Input %v2
%a = OpVariable %pin Input
%b = OpVariable %pin Input
%out = OpVariable %pout Output
)",
                             R"(%x = OpLoad %v2 %a
%y = OpLoad %v2 %b
%r = OpVectorShuffle %v4 %x %y 0 1 2 3
OpStore %out %r
)"),
                    "input variables a (%2) and b (%3) share location 1 through the Component "
                    "decoration, which WGSL cannot express"},
        // The array takes locations 1 and 2; the scalar shares the second.
        RefusalCase{"InputArrayElementAndInputInOneLocation",
                    Fragment(" %a %b %out",
                             R"(OpName %a "a"
OpName %b "b"
OpDecorate %a Location 1
OpDecorate %b Location 2
OpDecorate %b Component 3
OpDecorate %out Location 0
)",
                             R"(%uint = OpTypeInt 32 0
%two = OpConstant %uint 2
%arr = OpTypeArray %v2 %two
%parr = OpTypePointer Input %arr
%pf = OpTypePointer Input %float
%a = OpVariable %parr Input
%b = OpVariable %pf Input
%out = OpVariable %pout Output
)",
                             R"(%x = OpLoad %arr %a
%y = OpLoad %float %b
%x0 = OpCompositeExtract %v2 %x 0
%r = OpCompositeConstruct %v4 %x0 %y %y
OpStore %out %r
)"),
                    "input variables a (%2) and b (%3) share location 2 through the Component "
                    "decoration, which WGSL cannot express"},
        RefusalCase{"OutputsInOneLocation",
                    Fragment(" %o %a %b",
                             R"(OpName %a "a"
OpName %b "b"
OpDecorate %o Location 0
OpDecorate %a Location 1
OpDecorate %b Location 1
OpDecorate %b Component 1
)",
                             R"(%pf = OpTypePointer Output %float
%o = OpVariable %pout Output
%a = OpVariable %pf Output
%b = OpVariable %pf Output
)",
                             "OpStore %o %ones\nOpStore %a %one\nOpStore %b %one\n"),
                    "output variables a (%3) and b (%4) share location 1 through the Component "
                    "decoration, which WGSL cannot express"},
        RefusalCase{"ImageInAFunctionVariable", ImageInVariable("Function"),
                    "an image or sampler is held in a Function variable, which WGSL cannot "
                    "express: %22 = OpVariable %18 Function"},
        RefusalCase{"ImageInAPrivateVariable", ImageInVariable("Private"),
                    "an image or sampler is held in a Private variable, which WGSL cannot "
                    "express: %21 = OpVariable %18 Private"},
        RefusalCase{"Std140ArrayOfMat2", Std140MatrixArray(2),
                    "custom matrix strides not currently supported on array of matrices"},
        RefusalCase{"Std140ArrayOfMat3x2", Std140MatrixArray(3),
                    "custom matrix strides not currently supported on array of matrices"},
        RefusalCase{"Std140ArrayOfMat4x2", Std140MatrixArray(4),
                    "custom matrix strides not currently supported on array of matrices"},
        RefusalCase{"FunctionReturningAnImage", HandleReturningFunction(false),
                    "WGSL functions cannot return a texture or sampler: %20 = OpFunction %13 "
                    "None %19"},
        RefusalCase{"FunctionReturningASampler", HandleReturningFunction(true),
                    "WGSL functions cannot return a texture or sampler: %20 = OpFunction %14 "
                    "None %19"},
        RefusalCase{"PerVertexOutputWithANullInitializer",
                    R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Vertex %main "main" %pv
OpMemberDecorate %PV 0 BuiltIn Position
OpMemberDecorate %PV 1 BuiltIn PointSize
OpDecorate %PV Block
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%PV = OpTypeStruct %v4 %float
%pPV = OpTypePointer Output %PV
%null = OpConstantNull %PV
%pv = OpVariable %pPV Output %null
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)",
                    "gl_PerVertex initializer too complex. only OpCompositeConstruct and "
                    "OpSpecConstantComposite are supported: %9 = OpConstantNull %3"},
        RefusalCase{"EntryPointNameThatIsNoIdentifier",
                    R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main-entry"
OpExecutionMode %main LocalSize 1 1 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)",
                    "entry point name is not a valid WGSL identifier: main-entry"},
        RefusalCase{"AssumeTrue",
                    Compute("OpCapability ExpectAssumeKHR\nOpExtension \"SPV_KHR_expect_assume\"\n",
                            "",
                            "%bool = OpTypeBool\n%true = OpConstantTrue %bool\n",
                            "OpAssumeTrueKHR %true\n"),
                    "unhandled instruction with opcode OpAssumeTrueKHR: OpAssumeTrueKHR %5"},
        RefusalCase{"DebugInfoInstructions",
                    Compute("%dbg = OpExtInstImport \"DebugInfo\"\n",
                            "",
                            "%none = OpExtInst %void %dbg DebugInfoNone\n",
                            ""),
                    "Unrecognized extended instruction set: DebugInfo"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::reader::spirv
