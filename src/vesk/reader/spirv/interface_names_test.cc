// Copyright 2026 The vesk Authors
//
// Names and the pipeline interface of modules read from SPIR-V: the names a module gives that are
// WGSL words, entry points of one name, variables placed in a component of a location, early
// fragment tests and the spacing of uniform structures. What WGSL can hold is read and written
// back as valid SPIR-V; what it cannot gets one reader error naming the instruction or variable.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "spirv-tools/libspirv.hpp"
#include "spirv-tools/optimizer.hpp"
#include "vesk/program.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"
#include "vesk/reader/spirv/producer_test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::Assemble;

// A fragment shader `name` with the interface `interface`, the annotations `annotations` (after
// its execution mode), `decls` after the common types and `body` in its entry block.
std::string Fragment(const std::string& name,
                     const std::string& interface,
                     const std::string& modes,
                     const std::string& annotations,
                     const std::string& decls,
                     const std::string& body) {
    // The pieces are joined in the order SPIR-V's module layout demands: entry point, execution
    // modes, debug names and decorations, types and constants, functions. `interface` follows the
    // closing quote directly, so each id in it needs a leading space, as in " %zc %out", while the
    // other pieces end their own lines with a newline. `annotations` must put OpName before
    // OpDecorate. `decls` may hold whole functions, since %main comes after it. `body` has no
    // terminator of its own, because OpReturn is added behind it.
    return "OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpEntryPoint Fragment %main \"" +
           name + "\"" + interface + "\nOpExecutionMode %main OriginUpperLeft\n" + modes +
           annotations + R"(%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%uint = OpTypeInt 32 0
%v2 = OpTypeVector %float 2
%v4 = OpTypeVector %float 4
%pout = OpTypePointer Output %v4
%pin = OpTypePointer Input %v4
%pin_f = OpTypePointer Input %float
%pout_v2 = OpTypePointer Output %v2
%one = OpConstant %float 1
%ones = OpConstantComposite %v4 %one %one %one %one
%uint_0 = OpConstant %uint 0
%uint_1 = OpConstant %uint 1
)" + decls +
           "%main = OpFunction %void None %voidfn\n%entry = OpLabel\n" + body +
           "OpReturn\nOpFunctionEnd\n";
}

// A storage buffer %buf of one uint at set 0, binding 0, and a pointer %pbuf_u to its member.
constexpr const char* kBufferAnnotations = R"(OpDecorate %sb Block
OpMemberDecorate %sb 0 Offset 0
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
)";
// Goes with kBufferAnnotations: the decorations there name %sb and %buf, which are defined here,
// so a module that takes one string needs the other. %uint comes from the common types of
// Fragment, hence these lines have to stand in its `decls`.
constexpr const char* kBufferDecls = R"(%sb = OpTypeStruct %uint
%pbuf = OpTypePointer StorageBuffer %sb
%pbuf_u = OpTypePointer StorageBuffer %uint
%buf = OpVariable %pbuf StorageBuffer
)";

// One module that the reader has to turn down. The modules are built by string functions while the
// test suite is registered, before a test runs.
struct RefusalCase {
    const char* name;
    std::string module;   // SPIR-V assembly
    // Compared as a whole, not as a part of the text, so ids such as %2 in it have to match as
    // well.
    const char* message;  // the one error the reader gives
};

// Holds no state; it exists to bind RefusalCase to the test body, which runs once for each row of
// the table below.
class SpirvInterfaceRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// A refusal counts when the program is invalid, exactly one diagnostic was given, that diagnostic
// belongs to the reader, and its text equals the row's. A second error that merely follows from
// the first would fail the count.
TEST_P(SpirvInterfaceRefusalTest, OneReaderError) {
    const RefusalCase& param = GetParam();
    const std::vector<uint32_t> words = Assemble(param.module);
    // Stops on an empty word list, so that a mistake in a row's assembly is reported as such and
    // not as a surprising message from the reader.
    ASSERT_FALSE(words.empty());
    const Program program = Parse(words, Options{});
    EXPECT_FALSE(program.IsValid());
    // An ASSERT because the first diagnostic is dereferenced next, which needs the list to be
    // non-empty. The full list is printed on failure, since the extra or absent errors are what
    // one wants to see.
    ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
    const diag::Diagnostic& error = *program.Diagnostics().begin();
    // Tells an error of the reader apart from one that another part of the library raises on the
    // program, which would mean that the module got past the reader's own checks.
    EXPECT_EQ(error.system, diag::System::Reader);
    EXPECT_EQ(error.message, param.message);
}

// A uniform buffer whose structure holds a structure of 12 bytes at offset 16 and then a float
// at `offset`.
std::string UniformSpacing(int offset) {
    // The inner structure has floats at 0, 4 and 8, so it covers bytes 16 to 28 of the outer one.
    // What matters is the distance from its start to the next member: with `offset` 36 it is 36 -
    // 16 = 20, no multiple of 16, and the module is refused; with 48 it is 32, and the module
    // reads. The shader loads that last member by index 2, whose constant is declared here because
    // Fragment has constants for 0 and 1 alone.
    return Fragment("main", " %out", "",
                    R"(OpName %inner "Inner"
OpName %outer "Outer"
OpDecorate %out Location 0
OpMemberDecorate %inner 0 Offset 0
OpMemberDecorate %inner 1 Offset 4
OpMemberDecorate %inner 2 Offset 8
OpDecorate %outer Block
OpMemberDecorate %outer 0 Offset 0
OpMemberDecorate %outer 1 Offset 16
OpMemberDecorate %outer 2 Offset )" +
                        std::to_string(offset) +
                        R"(
OpDecorate %ubo DescriptorSet 0
OpDecorate %ubo Binding 0
)",
                    R"(%inner = OpTypeStruct %float %float %float
%outer = OpTypeStruct %float %inner %float
%pubo = OpTypePointer Uniform %outer
%pubo_f = OpTypePointer Uniform %float
%ubo = OpVariable %pubo Uniform
%out = OpVariable %pout Output
%uint_2 = OpConstant %uint 2
)",
                    R"(%p = OpAccessChain %pubo_f %ubo %uint_2
%f = OpLoad %float %p
%c = OpCompositeConstruct %v4 %f %f %f %f
OpStore %out %c
)");
}

// The ids in the messages follow the order in which names first appear in the assembly. In
// EarlyTestsAndStorageWrite %main is 1, %sb 2, %buf 3, the common types 4 to 13, the constants 14
// to 17, %pbuf 18, %pbuf_u 19, %entry 20 and %p 21, which gives "OpStore %21 %17". The callee row
// has %helper and %hl before %p, so its store is to %22. A type or constant added to Fragment
// shifts these numbers. The keyword rows need no body, while the predeclared rows need a shader
// whose WGSL spells the word.
INSTANTIATE_TEST_SUITE_P(
    SpirvInterfaceRefusals,
    SpirvInterfaceRefusalTest,
    ::testing::Values(
        // A vertex and a fragment shader named main.
        RefusalCase{"TwoEntryPointsOfOneName",
                    R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Vertex %vs "main" %pos
OpEntryPoint Fragment %fs "main"
OpExecutionMode %fs OriginUpperLeft
OpDecorate %pos BuiltIn Position
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%pout = OpTypePointer Output %v4
%pos = OpVariable %pout Output
%vs = OpFunction %void None %voidfn
%l1 = OpLabel
OpReturn
OpFunctionEnd
%fs = OpFunction %void None %voidfn
%l2 = OpLabel
OpReturn
OpFunctionEnd
)",
                    "two entry points are named main (Vertex %1 and Fragment %3), and WGSL "
                    "gives each entry point a name of its own"},
        RefusalCase{"KeywordEntryPoint", Fragment("fn", "", "", "", "", ""),
                    "entry point name is not a valid WGSL identifier: fn is a WGSL keyword or "
                    "reserved word"},
        RefusalCase{"BitcastEntryPoint", Fragment("bitcast", "", "", "", "", ""),
                    "entry point name is not a valid WGSL identifier: bitcast is a WGSL keyword "
                    "or reserved word"},
        RefusalCase{"ReservedWordEntryPoint", Fragment("static", "", "", "", "", ""),
                    "entry point name is not a valid WGSL identifier: static is a WGSL keyword "
                    "or reserved word"},
        // The output of the entry point is a vec4f: the type is in the program.
        RefusalCase{"PredeclaredTypeTheProgramUses",
                    Fragment("vec4f",
                             " %out",
                             "",
                             "OpDecorate %out Location 0\n",
                             "%out = OpVariable %pout Output\n",
                             "OpStore %out %ones\n"),
                    "entry point name is not a valid WGSL identifier in this program: vec4f is "
                    "WGSL's predeclared type, which the program uses as well"},
        // The buffer is declared read_write.
        RefusalCase{"PredeclaredAccessTheProgramUses",
                    Fragment("read_write",
                             "",
                             "",
                             kBufferAnnotations,
                             kBufferDecls,
                             "%p = OpAccessChain %pbuf_u %buf %uint_0\nOpStore %p %uint_1\n"),
                    "entry point name is not a valid WGSL identifier in this program: "
                    "read_write is WGSL's predeclared access mode, which the program uses as "
                    "well"},
        // The input is sampled at the centroid, and its interpolation is linear.
        RefusalCase{"PredeclaredSamplingTheProgramUses",
                    Fragment("centroid",
                             " %c %out",
                             "",
                             "OpDecorate %c Location 1\nOpDecorate %c Centroid\n"
                             "OpDecorate %out Location 0\n",
                             "%c = OpVariable %pin_f Input\n%out = OpVariable %pout Output\n",
                             "%z = OpLoad %float %c\n%v = OpCompositeConstruct %v4 %z %z %z %z\n"
                             "OpStore %out %v\n"),
                    "entry point name is not a valid WGSL identifier in this program: "
                    "centroid is WGSL's predeclared interpolation sampling, which the program "
                    "uses as well"},
        RefusalCase{"PredeclaredInterpolationTheProgramUses",
                    Fragment("linear",
                             " %c %out",
                             "",
                             "OpDecorate %c Location 1\nOpDecorate %c NoPerspective\n"
                             "OpDecorate %out Location 0\n",
                             "%c = OpVariable %pin_f Input\n%out = OpVariable %pout Output\n",
                             "%z = OpLoad %float %c\n%v = OpCompositeConstruct %v4 %z %z %z %z\n"
                             "OpStore %out %v\n"),
                    "entry point name is not a valid WGSL identifier in this program: "
                    "linear is WGSL's predeclared interpolation type, which the program uses as "
                    "well"},
        // A float at component 2 of location 1, and a vec2 output at component 2.
        RefusalCase{
            "InputAtComponent2",
            Fragment("main",
                     " %zc %out",
                     "",
                     "OpName %zc \"zc\"\nOpDecorate %zc Location 1\nOpDecorate %zc Component "
                     "2\nOpDecorate %out Location 0\n",
                     "%zc = OpVariable %pin_f Input\n%out = OpVariable %pout Output\n",
                     "%z = OpLoad %float %zc\n%c = OpCompositeConstruct %v4 %z %z %z %z\n"
                     "OpStore %out %c\n"),
            "input variable zc (%2) starts at component 2 of its location through the "
            "Component decoration, which WGSL cannot express"},
        RefusalCase{"OutputVec2AtComponent2",
                    Fragment("main",
                             " %zw",
                             "",
                             "OpName %zw \"zw\"\nOpDecorate %zw Location 0\nOpDecorate %zw "
                             "Component 2\n",
                             "%zw = OpVariable %pout_v2 Output\n%half = OpConstantComposite %v2 "
                             "%one %one\n",
                             "OpStore %zw %half\n"),
                    "output variable zw (%2) starts at component 2 of its location through the "
                    "Component decoration, which WGSL cannot express"},
        // A vertex output at component 2, beside the position.
        RefusalCase{"VertexOutputAtComponent2",
                    R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Vertex %main "main" %pos %zc
OpName %zc "zc"
OpDecorate %pos BuiltIn Position
OpDecorate %zc Location 3
OpDecorate %zc Component 2
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%pout = OpTypePointer Output %v4
%pout_f = OpTypePointer Output %float
%pos = OpVariable %pout Output
%zc = OpVariable %pout_f Output
%one = OpConstant %float 1
%main = OpFunction %void None %voidfn
%l = OpLabel
OpStore %zc %one
OpReturn
OpFunctionEnd
)",
                    "output variable zc (%3) starts at component 2 of its location through the "
                    "Component decoration, which WGSL cannot express"},
        // Two variables in one location keep the rule that names both.
        RefusalCase{"TwoInputsInOneLocation",
                    Fragment("main",
                             " %a %zc %out",
                             "",
                             "OpName %a \"a\"\nOpName %zc \"zc\"\nOpDecorate %a Location 1\n"
                             "OpDecorate %zc Location 1\nOpDecorate %zc Component 2\n"
                             "OpDecorate %out Location 0\n",
                             "%a = OpVariable %pin_f Input\n%zc = OpVariable %pin_f Input\n"
                             "%out = OpVariable %pout Output\n",
                             "%x = OpLoad %float %a\n%z = OpLoad %float %zc\n"
                             "%s = OpFAdd %float %x %z\n%c = OpCompositeConstruct %v4 %s %s %s "
                             "%s\nOpStore %out %c\n"),
                    "input variables a (%2) and zc (%3) share location 1 through the "
                    "Component decoration, which WGSL cannot express"},
        // Early fragment tests where the fragments write a buffer, in a called function too, use
        // an atomic or write the depth.
        RefusalCase{"EarlyTestsAndStorageWrite",
                    Fragment("main",
                             "",
                             "OpExecutionMode %main EarlyFragmentTests\n",
                             kBufferAnnotations,
                             kBufferDecls,
                             "%p = OpAccessChain %pbuf_u %buf %uint_0\nOpStore %p %uint_1\n"),
                    "entry point main asks for early fragment tests (the EarlyFragmentTests "
                    "execution mode), which WGSL cannot express, and writes storage memory or "
                    "uses atomics: OpStore %21 %17"},
        RefusalCase{"EarlyTestsAndStorageWriteInCallee",
                    Fragment("main",
                             "",
                             "OpExecutionMode %main EarlyFragmentTests\n",
                             kBufferAnnotations,
                             std::string(kBufferDecls) + R"(%helper = OpFunction %void None %voidfn
%hl = OpLabel
%p = OpAccessChain %pbuf_u %buf %uint_0
OpStore %p %uint_1
OpReturn
OpFunctionEnd
)",
                             "%r = OpFunctionCall %void %helper\n"),
                    "entry point main asks for early fragment tests (the EarlyFragmentTests "
                    "execution mode), which WGSL cannot express, and writes storage memory or "
                    "uses atomics: OpStore %22 %17"},
        RefusalCase{"EarlyTestsAndAtomicLoad",
                    Fragment("main",
                             "",
                             "OpExecutionMode %main EarlyFragmentTests\n",
                             kBufferAnnotations,
                             kBufferDecls,
                             "%p = OpAccessChain %pbuf_u %buf %uint_0\n"
                             "%a = OpAtomicLoad %uint %p %uint_1 %uint_0\n"),
                    "entry point main asks for early fragment tests (the EarlyFragmentTests "
                    "execution mode), which WGSL cannot express, and writes storage memory or "
                    "uses atomics: %22 = OpAtomicLoad %7 %21 %17 %16"},
        RefusalCase{"EarlyTestsAndDepth",
                    Fragment("main",
                             " %depth",
                             "OpExecutionMode %main EarlyFragmentTests\n"
                             "OpExecutionMode %main DepthReplacing\n",
                             "OpName %depth \"depth\"\nOpDecorate %depth BuiltIn FragDepth\n",
                             "%pout_f = OpTypePointer Output %float\n"
                             "%depth = OpVariable %pout_f Output\n",
                             "OpStore %depth %one\n"),
                    "entry point main asks for early fragment tests (the EarlyFragmentTests "
                    "execution mode), which WGSL cannot express, and writes the depth: output "
                    "variable depth (%2)"},
        RefusalCase{"UniformMemberAfterStructure", UniformSpacing(36),
                    "member 2 of structure %4 (Outer) lies 20 bytes after the start of the "
                    "structure member before it, in a uniform buffer: WGSL's uniform address "
                    "space needs a multiple of 16 bytes there"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// One module that the reader has to accept, with what to look for in the three outputs written
// from it. The last field has a default, so a row whose entry point keeps its name in HLSL can
// stop after `entry_point`.
struct ReadCase {
    const char* name;
    std::string module;  // SPIR-V assembly
    /// Texts that the WGSL of the module holds
    std::vector<std::string> wgsl;
    /// The entry point's name in the SPIR-V written back
    const char* entry_point;
    /// The entry point's name in the HLSL, where the HLSL writer renames the HLSL keywords; ""
    /// for `entry_point`
    const char* hlsl_entry_point = "";
};

// Binds ReadCase to the test body below and holds no state of its own, as the refusal fixture
// does.
class SpirvInterfaceReadTest : public ::testing::TestWithParam<ReadCase> {};

// Each module reads, its WGSL holds the texts of the row, and the SPIR-V and HLSL writers take
// the program: the SPIR-V validates and names the entry point as the module did.
TEST_P(SpirvInterfaceReadTest, ReadsAndWritesBack) {
    // Taken by reference: the row belongs to GoogleTest and outlives the test body, so the C
    // strings and the vector in it stay valid throughout.
    const ReadCase& param = GetParam();
    const std::vector<uint32_t> words = Assemble(param.module);
    ASSERT_FALSE(words.empty());
    // Not const, unlike in the refusal test, because a pointer to the program is handed to the
    // WGSL, SPIR-V and HLSL writers in turn.
    Program program = Parse(words, Options{});
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    // WGSL is written first so that its text can be printed when the SPIR-V writer or the
    // validator complains further down.
    const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
    ASSERT_TRUE(wgsl.success) << wgsl.error;
    // Plain substring searches, so neither the order of the texts nor how often they occur is
    // checked. EXPECT lets one run report all the texts that are absent, together with the WGSL.
    for (const std::string& text : param.wgsl) {
        EXPECT_NE(wgsl.wgsl.find(text), std::string::npos) << text << "\n" << wgsl.wgsl;
    }
    const writer::spirv::Result written = writer::spirv::Generate(&program, {});
    ASSERT_TRUE(written.success) << written.error << "\n" << wgsl.wgsl;
    // Validation uses the rules of Vulkan 1.1, which go beyond those of plain SPIR-V, for example
    // on interface variables and descriptor decorations. This environment takes SPIR-V up to
    // version 1.3, where the StorageBuffer storage class needs no extension.
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_1);
    std::string validation;
    // Validate returns just a bool, and the reasons come through this callback. It captures
    // `validation` by reference, so that string must live as long as `tools` is in use; several
    // messages are kept one per line.
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                 const char* text) { validation += std::string(text) + "\n"; });
    // An EXPECT, so the check of the entry point's name still runs on a module that fails
    // validation.
    EXPECT_TRUE(tools.Validate(written.spirv)) << validation << "\n" << wgsl.wgsl;
    std::string disassembly;
    ASSERT_TRUE(tools.Disassemble(written.spirv, &disassembly));
    // The quotes are part of the search, so the name has to be a complete string in the
    // disassembly: "read" is not found inside a renamed "read_1".
    EXPECT_NE(disassembly.find("\"" + std::string(param.entry_point) + "\""), std::string::npos)
        << disassembly;
    // The HLSL is checked for its success and the entry point's name alone; nothing here compiles
    // it.
    const writer::hlsl::Result hlsl = writer::hlsl::Generate(&program, {});
    ASSERT_TRUE(hlsl.success) << hlsl.error;
    // Rows such as EntryPointSampler set a name of their own, vesk_sampler, since `sampler` is a
    // keyword of HLSL. The others fall back on the name used in the SPIR-V.
    const std::string hlsl_name =
        *param.hlsl_entry_point != 0 ? param.hlsl_entry_point : param.entry_point;
    // The space and the parenthesis around the name pin down a whole function name. " sampler("
    // would not be found in " vesk_sampler(", so a row notices both a rename that was not expected
    // and one that did not happen.
    EXPECT_NE(hlsl.hlsl.find(" " + hlsl_name + "("), std::string::npos) << hlsl.hlsl;
}

// A fragment shader whose inputs, output, structure, member, function and parameter are named
// `word`: every one of them gets a name that is not the WGSL word, which the
// interpolation attributes, the access mode and the types of the program keep for their own.
// With `storage_texture`, the shader also writes an rgba8unorm storage image, whose WGSL type
// spells `write` and `rgba8unorm`.
std::string NamedAfter(const std::string& word, bool storage_texture = false) {
    // The storage image is split over three strings because its decorations, its types and
    // variable, and its use belong to different sections of a module. All three depend on the same
    // flag: a decoration or a load without the declaration would name an undefined id. NonReadable
    // matches the `write` access that the rows with an image search for.
    const std::string image_annotations =
        storage_texture ? "OpDecorate %image DescriptorSet 0\nOpDecorate %image Binding 1\n"
                          "OpDecorate %image NonReadable\n"
                        : "";
    // The 2 before Rgba8 marks an image used without a sampler, which is what OpImageWrite needs.
    // The signed int type is declared here, as Fragment has the unsigned one only, and the
    // coordinate is the constant (0, 0).
    const std::string image_decls = storage_texture
                                        ? "%img = OpTypeImage %float 2D 0 0 0 2 Rgba8\n"
                                          "%pimg = OpTypePointer UniformConstant %img\n"
                                          "%image = OpVariable %pimg UniformConstant\n"
                                          "%int = OpTypeInt 32 1\n%v2int = OpTypeVector %int 2\n"
                                          "%int_0 = OpConstant %int 0\n"
                                          "%coord = OpConstantComposite %v2int %int_0 %int_0\n"
                                        : "";
    // Placed at the end of the entry block, after the colour is stored. The texel is %ones, the
    // vec4 constant from Fragment's common part.
    const std::string image_body =
        storage_texture ? "%il = OpLoad %img %image\nOpImageWrite %il %coord %ones\n" : "";
    // SPIR-V lets many ids carry one debug name, so all seven names here can be `word` while the
    // entry point stays `main`. The names stand before the decorations, as the layout requires.
    // The rest makes the WGSL spell its own words: the centroid float input gives perspective and
    // centroid, the uint input gives flat, and storing that input in the buffer makes the access
    // read_write. The function %fn builds %st from its parameter and takes the member out again,
    // so the structure and its member are used too.
    return Fragment("main", " %in %flat %out", "", R"(OpName %in ")" + word + R"("
OpName %flat ")" + word + R"("
OpName %out ")" + word + R"("
OpName %st ")" + word + R"("
OpMemberName %st 0 ")" + word + R"("
OpName %fn ")" + word + R"("
OpName %param ")" + word + R"("
OpDecorate %in Location 0
OpDecorate %in Centroid
OpDecorate %flat Location 1
OpDecorate %flat Flat
OpDecorate %out Location 0
)" + kBufferAnnotations + image_annotations,
                    std::string(kBufferDecls) + image_decls + R"(%pin_u = OpTypePointer Input %uint
%in = OpVariable %pin_f Input
%flat = OpVariable %pin_u Input
%out = OpVariable %pout Output
%st = OpTypeStruct %float
%fnty = OpTypeFunction %float %float
%fn = OpFunction %float None %fnty
%param = OpFunctionParameter %float
%fl = OpLabel
%s = OpCompositeConstruct %st %param
%m = OpCompositeExtract %float %s 0
%r = OpFMul %float %m %m
OpReturnValue %r
OpFunctionEnd
)",
                    R"(%i = OpLoad %uint %flat
%p = OpAccessChain %pbuf_u %buf %uint_0
OpStore %p %i
%f = OpLoad %float %in
%g = OpFunctionCall %float %fn %f
%c = OpCompositeConstruct %v4 %g %g %g %g
OpStore %out %c
)" + image_body);
}

// The entry point rows use words that WGSL predeclares or gives a meaning in some places, in a
// shader that has just one vec4 output and so does not need the word itself. That is the
// difference from the refused rows, where the program spells it. The Named rows look for the word
// with _1 behind it, which shows a renamed declaration, and for the attribute or type that must
// still carry the bare word. UniformSpacing(48) is the accepted counterpart of the refused 36.
INSTANTIATE_TEST_SUITE_P(
    SpirvInterfaceReads,
    SpirvInterfaceReadTest,
    ::testing::Values(
        ReadCase{"EntryPointRead",
                 Fragment("read",
                          " %out",
                          "",
                          "OpDecorate %out Location 0\n",
                          "%out = OpVariable %pout Output\n",
                          "OpStore %out %ones\n"),
                 {"fn read("},
                 "read"},
        ReadCase{"EntryPointFlat",
                 Fragment("flat",
                          " %out",
                          "",
                          "OpDecorate %out Location 0\n",
                          "%out = OpVariable %pout Output\n",
                          "OpStore %out %ones\n"),
                 {"fn flat("},
                 "flat"},
        ReadCase{"EntryPointSampler",
                 Fragment("sampler",
                          " %out",
                          "",
                          "OpDecorate %out Location 0\n",
                          "%out = OpVariable %pout Output\n",
                          "OpStore %out %ones\n"),
                 {"fn sampler("},
                 "sampler",
                 "vesk_sampler"},
        ReadCase{"EntryPointUniform",
                 Fragment("uniform",
                          " %out",
                          "",
                          "OpDecorate %out Location 0\n",
                          "%out = OpVariable %pout Output\n",
                          "OpStore %out %ones\n"),
                 {"fn uniform("},
                 "uniform",
                 "vesk_uniform"},
        ReadCase{"EntryPointFunction",
                 Fragment("function",
                          " %out",
                          "",
                          "OpDecorate %out Location 0\n",
                          "%out = OpVariable %pout Output\n",
                          "OpStore %out %ones\n"),
                 {"fn function("},
                 "function"},
        ReadCase{"NamedPerspective",
                 NamedAfter("perspective"),
                 {"perspective_1", "@interpolate(perspective, centroid)", "@interpolate(flat)"},
                 "main"},
        ReadCase{"NamedFlat",
                 NamedAfter("flat"),
                 {"flat_1", "@interpolate(perspective, centroid)", "@interpolate(flat)"},
                 "main"},
        ReadCase{"NamedCentroid",
                 NamedAfter("centroid"),
                 {"centroid_1", "@interpolate(perspective, centroid)", "@interpolate(flat)"},
                 "main"},
        ReadCase{"NamedWrite",
                 NamedAfter("write", true),
                 {"write_1", "texture_storage_2d<rgba8unorm, write>"},
                 "main"},
        ReadCase{"NamedReadWrite",
                 NamedAfter("read_write"),
                 {"read_write_1", "var<storage, read_write>"},
                 "main"},
        ReadCase{"NamedRgba8unorm",
                 NamedAfter("rgba8unorm", true),
                 {"rgba8unorm_1", "texture_storage_2d<rgba8unorm, write>"},
                 "main"},
        // Early fragment tests on a shader that writes only its colour change nothing.
        ReadCase{"EarlyTestsWithoutSideEffects",
                 Fragment("main",
                          " %out",
                          "OpExecutionMode %main EarlyFragmentTests\n",
                          "OpDecorate %out Location 0\n",
                          "%out = OpVariable %pout Output\n",
                          "OpStore %out %ones\n"),
                 {"@fragment"},
                 "main"},
        // A member after a structure at 32 bytes from its start is laid out as WGSL does.
        ReadCase{"UniformMemberAfterStructureAt32", UniformSpacing(48), {"@offset(48)"}, "main"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

// A compute shader that adds 1 to word 0 of its buffer into word 1, as the entry point `name`.
std::string ComputeNamed(const std::string& name) {
    // `name` is spliced into the entry point's string alone; the id stays %main, so two modules
    // made here differ in nothing else. %uint_1 serves twice, as the index of the second member
    // and as the number added. With 5 in word 0, the shader stores 5 + 1 = 6 in word 1 and leaves
    // word 0 as it was.
    return R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main ")" +
           name + R"("
OpExecutionMode %main LocalSize 1 1 1
OpMemberDecorate %B 0 Offset 0
OpMemberDecorate %B 1 Offset 4
OpDecorate %B Block
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%fn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%B = OpTypeStruct %uint %uint
%ptr_B = OpTypePointer StorageBuffer %B
%ptr_u = OpTypePointer StorageBuffer %uint
%buf = OpVariable %ptr_B StorageBuffer
%uint_0 = OpConstant %uint 0
%uint_1 = OpConstant %uint 1
%main = OpFunction %void None %fn
%entry = OpLabel
%p0 = OpAccessChain %ptr_u %buf %uint_0
%p1 = OpAccessChain %ptr_u %buf %uint_1
%v = OpLoad %uint %p0
%w = OpIAdd %uint %v %uint_1
OpStore %p1 %w
OpReturn
OpFunctionEnd
)";
}

// The two assembly rows have no source here, because the test builds it from the row's name. The
// pairs are the buffer's words before and after a run: {5, 0} becomes {5, 6} through the addition
// in ComputeNamed. In the GLSL row `read` is 5, rgba8unorm doubles it to 10 and main adds 1, so
// word 1 becomes 11.
const test::RoundTripRow kNameRows[] = {
    // The entry points of one of wgpu's test shaders.
    {"EntryPointRead", test::Language::kAssembly, nullptr, {5, 0}, {5, 6}, {}},
    {"EntryPointWrite", test::Language::kAssembly, nullptr, {5, 0}, {5, 6}, {}},
    // A block, its instance, its member, a function, its parameter and a local named after WGSL
    // words that the WGSL of the module spells too.
    {"WgslWordsAsGlslNames",
     test::Language::kGlsl,
     R"(#version 450
layout(local_size_x = 1) in;
layout(set = 0, binding = 0) buffer read_write { uint perspective[]; } write;
uint rgba8unorm(uint linear) { return linear * 2u; }
void main() {
  uint read = write.perspective[0];
  write.perspective[1] = rgba8unorm(read) + 1u;
}
)",
     {5, 0},
     {5, 11},
     {}},
};

// Runs the rows of kNameRows, whose type is shared test support, so the running and comparing is
// left to the helper called at the end of the test.
class SpirvNameExecutionTest : public ::testing::TestWithParam<test::RoundTripRow> {};

// For the assembly rows the entry point's name is compared first, and then all rows go on to the
// execution check. A wrong name is thus reported by itself before a pipeline is asked to find it.
TEST_P(SpirvNameExecutionTest, ReadBackComputesWhatTheModuleComputes) {
    // A copy, because kNameRows is const and the assembly rows get their source filled in below.
    test::RoundTripRow row = GetParam();
    // The assembly rows differ in the entry point's name only; the read-back module must keep
    // it, or the pipeline that asks for it finds nothing.
    std::string source;
    // The row's name decides the entry point: EntryPointRead gives `read`, and an assembly row of
    // any other name gives `write`. A further assembly row therefore needs its own choice here.
    // `source` is declared outside this block because row.source points into its characters, and
    // the execution check after the block still reads them.
    if (row.language == test::Language::kAssembly) {
        source = ComputeNamed(std::string(row.name) == "EntryPointRead" ? "read" : "write");
        row.source = source.c_str();
        // This read and write is separate from the one that the execution check does; it is here
        // so that the name can be examined in the written module.
        Program program = Parse(Assemble(source), Options{});
        ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        const writer::spirv::Result written = writer::spirv::Generate(&program, {});
        ASSERT_TRUE(written.success) << written.error;
        // Both sides are taken from SPIR-V words with the same helper, so the original module sets
        // the expected name and no second copy of it has to be kept in the test. EXPECT lets the
        // execution check run even when the names differ.
        EXPECT_EQ(test::FirstEntryPointName(written.spirv),
                  test::FirstEntryPointName(Assemble(source)));
    }
    // Reached by the GLSL row directly, with the source from the table, and by the assembly rows
    // with the source built above.
    test::ExpectReadBackComputes(row);
}

INSTANTIATE_TEST_SUITE_P(Programs,
                         SpirvNameExecutionTest,
                         ::testing::ValuesIn(kNameRows),
                         [](const ::testing::TestParamInfo<test::RoundTripRow>& info) {
                             // GoogleTest builds the test's full name from this, so row names must
                             // be unique within the table and made of letters, digits and
                             // underscores.
                             return std::string(info.param.name);
                         });

// Runs a single optimizer pass, which joins a block to its successor where nothing else branches
// there. The result is an empty vector on failure, which the caller has to check. Messages are
// appended to `messages`, so one log can be shared by several steps; the pointer must not be null,
// as the callback dereferences it.
std::vector<uint32_t> MergeBlocks(const std::vector<uint32_t>& words, std::string* messages) {
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_1);
    optimizer.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&,
                                     const char* text) { *messages += std::string(text) + "\n"; });
    optimizer.RegisterPass(spvtools::CreateBlockMergePass());
    std::vector<uint32_t> out;
    // Run returns true whether or not the pass changed the module, so a shader with nothing to
    // merge is no failure.
    if (!optimizer.Run(words.data(), words.size(), &out)) {
        return {};
    }
    return out;
}

// One GLSL shader that the reader has to refuse after compilation. Unlike RefusalCase it holds
// source text and not assembly, so the ids in the module are chosen by the compiler.
struct GlslRefusalRow {
    const char* name;
    // The shader stage as glslang spells it, "frag" or "vert".
    const char* stage;
    const char* source;
    // A part of the expected message that ends at "(%", just before the id. The number behind it
    // depends on the compiler and the optimizer and may differ between the forms.
    const char* message;
};

class SpirvGlslComponentTest : public ::testing::TestWithParam<GlslRefusalRow> {};

// GLSL that places a variable in a component of a location, as glslang compiles it, after the
// optimizer's performance passes and after block merging: each form gets the one error.
TEST_P(SpirvGlslComponentTest, RefusedInEveryForm) {
    const GlslRefusalRow& row = GetParam();
    // Without the external compiler there is no module to read, so the test is skipped and does
    // not fail. A run on such a machine says nothing about these rows.
    if (!test::HaveGlslang()) {
        GTEST_SKIP() << "glslangValidator not found";
    }
    std::string log;
    const std::vector<uint32_t> module =
        test::CompileWithGlslang(row.name, false, row.source, &log, row.stage);
    // Checked before the forms are built, since the optimizer steps below would otherwise be given
    // an empty module.
    ASSERT_FALSE(module.empty()) << log;
    // Both optimized forms start from the compiled module, not from each other. They are all
    // computed before the loop, so a log printed inside it can hold messages from either step.
    const std::pair<const char*, std::vector<uint32_t>> forms[] = {
        {"as compiled", module},
        {"optimized", test::OptimizeForPerformance(module, &log)},
        {"blocks merged", MergeBlocks(module, &log)},
    };
    for (const auto& [form, words] : forms) {
        // Adds the form to the failure messages of this turn of the loop, as the assertions are
        // the same for the three modules.
        SCOPED_TRACE(form);
        // An empty module here means that an optimizer step failed, not that the reader refused
        // anything. The ASSERT leaves the whole test, so the forms after it are not tried.
        ASSERT_FALSE(words.empty()) << log;
        const Program program = Parse(words, Options{});
        EXPECT_FALSE(program.IsValid());
        ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
        // A search and not an equality, because the row gives the message up to the id only. The
        // variable's name is part of it, so the name has to survive the optimizer as well.
        EXPECT_NE(program.Diagnostics().begin()->message.find(row.message), std::string::npos)
            << program.Diagnostics().Str();
    }
}

// Each shader reads or writes the variable that it places, so removing dead code gives the
// optimizer no reason to drop it. Component 2 leaves room for a float or a vec2: the vec2 fills
// components 2 and 3, the last of the four in a location, so the GLSL itself is valid and the
// refusal comes from the reader.
INSTANTIATE_TEST_SUITE_P(
    Programs,
    SpirvGlslComponentTest,
    ::testing::Values(GlslRefusalRow{"FloatInputAtComponent2", "frag", R"(#version 450
layout(location = 1, component = 2) in float zc;
layout(location = 0) out vec4 color;
void main() { color = vec4(zc); }
)",
                                     "input variable zc (%"},
                      GlslRefusalRow{"Vec2OutputAtComponent2", "frag", R"(#version 450
layout(location = 0, component = 2) out vec2 zw;
void main() { zw = vec2(0.25, 0.5); }
)",
                                     "output variable zw (%"},
                      GlslRefusalRow{"VertexOutputAtComponent2", "vert", R"(#version 450
layout(location = 3, component = 2) out vec2 zw;
void main() { zw = vec2(0.25, 0.5); gl_Position = vec4(0.0); }
)",
                                     "output variable zw (%"}),
    [](const ::testing::TestParamInfo<GlslRefusalRow>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace vesk::reader::spirv
