// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::Assemble;

// Runs small SPIR-V modules, written as assembly text, through the reader and checks the WGSL or
// the errors that come out. Each test assembles its text to words, calls Parse() and then looks at
// the program's validity, its diagnostics or the text of the WGSL writer. One suite compares
// Parse() with a run that drives ParserImpl and FinishTranslatedModule() by hand; another reads
// one array type at two strides; the last matches error messages word for word. The module texts
// are put together from pieces, whose order has to follow the section order SPIR-V demands.
constexpr const char* kHeader = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
)";

// Holds no capability, memory model or entry point, so it only assembles with kHeader in front,
// which also names %main. The add discards %old, yet the instruction must still be translated
// because it changes the buffer. Its last three operands are the scope, the memory semantics and
// the value to add, in that order.
constexpr const char* kAtomicModule = R"(
OpDecorate %S Block
OpMemberDecorate %S 0 Offset 0
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%uint_0 = OpConstant %uint 0
%uint_1 = OpConstant %uint 1
%S = OpTypeStruct %uint
%ptr_S = OpTypePointer StorageBuffer %S
%ptr_uint = OpTypePointer StorageBuffer %uint
%buf = OpVariable %ptr_S StorageBuffer
%main = OpFunction %void None %voidfn
%entry = OpLabel
%p = OpAccessChain %ptr_uint %buf %uint_0
%old = OpAtomicIAdd %uint %p %uint_1 %uint_0 %uint_1
OpReturn
OpFunctionEnd
)";

/// A uniform block whose matrix member has the given MatrixStride.
std::string MatrixModule(uint32_t stride) {
    // The stride is spliced in at the end of the MatrixStride line, and the newline that opens the
    // next raw string ends that instruction. A column of four f32 takes 16 bytes, so 16 packs the
    // columns as WGSL does, while 32 leaves 16 unused bytes after each one. The matrix is loaded
    // whole and stored to a function variable, so its type is needed in both address spaces.
    return R"(
OpDecorate %S Block
OpMemberDecorate %S 0 ColMajor
OpMemberDecorate %S 0 Offset 0
OpMemberDecorate %S 0 MatrixStride )" +
           std::to_string(stride) + R"(
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%m4 = OpTypeMatrix %v4 4
%int = OpTypeInt 32 1
%int_0 = OpConstant %int 0
%S = OpTypeStruct %m4
%ptr_S = OpTypePointer Uniform %S
%ptr_m4 = OpTypePointer Uniform %m4
%ptr_fm4 = OpTypePointer Function %m4
%buf = OpVariable %ptr_S Uniform
%main = OpFunction %void None %voidfn
%entry = OpLabel
%v = OpVariable %ptr_fm4 Function
%p = OpAccessChain %ptr_m4 %buf %int_0
%m = OpLoad %m4 %p
OpStore %v %m
OpReturn
OpFunctionEnd
)";
}

/// A uniform block holding an array of four vec4<f32> with the given ArrayStride, copied to a
/// function variable; with `unused_stride`, an unused array type of that stride as well.
std::string ArrayModule(uint32_t stride, uint32_t unused_stride = 0) {
    // Both pieces stay empty unless an unused type is asked for, so they can be joined into the
    // text unconditionally.
    std::string unused_decoration;
    std::string unused_type;
    // Zero stands for "no unused type", which means a stride of 0 cannot be requested for it.
    if (unused_stride != 0) {
        // The decoration and the type are separate strings because SPIR-V wants all annotations
        // ahead of the type declarations. They must be set together, as the decoration refers to
        // the %unused that the type line defines.
        unused_decoration =
            "OpDecorate %unused ArrayStride " + std::to_string(unused_stride) + "\n";
        // This goes in after %v4 and %uint_4, which it uses and which have to be declared first.
        // Apart from its stride it matches %arr, so ArrayModule(16, 32) has two arrays of four
        // vec4 that differ in their decoration alone.
        unused_type = "%unused = OpTypeArray %v4 %uint_4\n";
    }
    // Every id is given by name, so inserting the optional lines disturbs no other reference. As
    // in the matrix module, the array is loaded as a whole and stored to a function variable,
    // which brings its type into the function as well as the buffer.
    return R"(
OpDecorate %S Block
OpMemberDecorate %S 0 Offset 0
OpDecorate %arr ArrayStride )" +
           std::to_string(stride) + "\n" + unused_decoration + R"(
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%uint = OpTypeInt 32 0
%uint_4 = OpConstant %uint 4
%arr = OpTypeArray %v4 %uint_4
)" + unused_type +
           R"(
%S = OpTypeStruct %arr
%ptr_S = OpTypePointer Uniform %S
%ptr_arr = OpTypePointer Uniform %arr
%ptr_farr = OpTypePointer Function %arr
%int = OpTypeInt 32 1
%int_0 = OpConstant %int 0
%buf = OpVariable %ptr_S Uniform
%main = OpFunction %void None %voidfn
%entry = OpLabel
%v = OpVariable %ptr_farr Function
%p = OpAccessChain %ptr_arr %buf %int_0
%a = OpLoad %arr %p
OpStore %v %a
OpReturn
OpFunctionEnd
)";
}

/// A storage buffer holding a runtime array of a structure of an f32 at offset 0 and a
/// vec3<f32> at offset 16 (32 bytes in WGSL) with the given ArrayStride, read by the entry point.
std::string StructArrayModule(uint32_t stride) {
    // The vec3 at offset 16 ends at 28, and rounding up to its alignment of 16 gives the 32 bytes.
    // The access chain picks member 0 of the block, element 1 of the array, then member 0 of the
    // element. Using element 1 rather than 0 makes the address depend on the stride: byte 48 with
    // a stride of 48, byte 32 with a stride of 32.
    return R"(
OpDecorate %S Block
OpMemberDecorate %S 0 Offset 0
OpMemberDecorate %E 0 Offset 0
OpMemberDecorate %E 1 Offset 16
OpDecorate %arr ArrayStride )" +
           std::to_string(stride) + R"(
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v3 = OpTypeVector %float 3
%E = OpTypeStruct %float %v3
%arr = OpTypeRuntimeArray %E
%S = OpTypeStruct %arr
%ptr_S = OpTypePointer StorageBuffer %S
%ptr_f = OpTypePointer StorageBuffer %float
%int = OpTypeInt 32 1
%int_0 = OpConstant %int 0
%int_1 = OpConstant %int 1
%buf = OpVariable %ptr_S StorageBuffer
%main = OpFunction %void None %voidfn
%entry = OpLabel
%p = OpAccessChain %ptr_f %buf %int_0 %int_1 %int_0
%x = OpLoad %float %p
OpStore %p %x
OpReturn
OpFunctionEnd
)";
}

// One module together with the feature flags its translation must report. The flags are compared
// for equality, so a flag set without need fails the test just as a missing one does.
struct CleanUpCase {
    const char* name;
    // Module text without kHeader, which the test puts in front. It is a std::string because most
    // bodies are built at run time from a stride.
    std::string body;
    // Expected for a matrix member whose stride differs from the natural one, such as 32 for
    // columns of 16 bytes.
    bool member_strides;
    // Expected as soon as a non-natural array stride is translated, even if the array type is then
    // used nowhere.
    bool array_strides;
    bool atomic_stubs;
    /// Text the clean-ups remove: it must not be left in the output
    const char* removed;
};

class SpirvParseCleanUpTest : public testing::TestWithParam<CleanUpCase> {};

// The translation tells which clean-ups can find nothing to do, and leaving them out changes
// nothing: the result is the one of the whole chain of clean-ups.
TEST_P(SpirvParseCleanUpTest, SameAsEveryCleanUp) {
    const CleanUpCase& c = GetParam();
    // The header has to come first: capabilities, memory model, entry points and execution modes
    // precede the decorations that open each body.
    const std::vector<uint32_t> words = Assemble(kHeader + c.body);
    ASSERT_FALSE(words.empty());

    // The parser is driven directly here because its feature flags and its builder are needed, and
    // Parse() hands back just the finished program.
    ParserImpl parser(words);
    ASSERT_TRUE(parser.Parse()) << parser.error();
    // The flags are filled in by the translation, so they are read after Parse() has succeeded and
    // before the builder is moved out of the parser below.
    EXPECT_EQ(parser.translated_features().member_strides, c.member_strides);
    EXPECT_EQ(parser.translated_features().array_strides, c.array_strides);
    EXPECT_EQ(parser.translated_features().atomic_stubs, c.atomic_stubs);
    // No feature flags are passed, so nothing tells this call that a clean-up could be left out;
    // its result is the reference. The builder is moved from, and the parser is not touched again.
    Program every_clean_up = FinishTranslatedModule(std::move(parser.builder()), Options{});
    ASSERT_TRUE(every_clean_up.IsValid()) << every_clean_up.Diagnostics().Str();
    const auto expected = writer::wgsl::Generate(&every_clean_up, writer::wgsl::Options{});
    ASSERT_TRUE(expected.success) << expected.error;

    // Translates the same words afresh with the same options, so a difference between the two
    // outputs can only come from how the module was finished.
    Program program = Parse(words, Options{});
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const auto actual = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    ASSERT_TRUE(actual.success) << actual.error;
    // The programs are separate objects, so they are compared through the WGSL written from each.
    EXPECT_EQ(actual.wgsl, expected.wgsl);
    // A search for an empty string succeeds at position 0 of any text, so a case that names
    // nothing to remove has to skip this check or it would fail.
    if (c.removed[0] != '\0') {
        EXPECT_EQ(actual.wgsl.find(c.removed), std::string::npos) << actual.wgsl;
    }
}

// Strides come in pairs, one custom and one natural, to cover both values of a flag. In
// UnusedArrayStride the array in use has the natural 16 and only the unused one has 32, yet
// array_strides must still be true. The lambda turns the name into part of the test name, so names
// must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    SpirvReader,
    SpirvParseCleanUpTest,
    testing::Values(
        CleanUpCase{"Atomic", kAtomicModule, false, false, true, "stub_"},
        CleanUpCase{"CustomMatrixStride", MatrixModule(32), true, false, false, "@stride"},
        CleanUpCase{"NaturalMatrixStride", MatrixModule(16), false, false, false, ""},
        CleanUpCase{"CustomArrayStride", ArrayModule(32), false, true, false, "@stride"},
        CleanUpCase{"NaturalArrayStride", ArrayModule(16), false, false, false, ""},
        // A stride attribute the translation makes for a type it never uses: the clone before
        // the resolve drops it, and either way nothing is left to decompose.
        CleanUpCase{"UnusedArrayStride", ArrayModule(16, 32), false, true, false, "@stride"},
        CleanUpCase{"CustomStructArrayStride", StructArrayModule(48), false, true, false,
                    "@stride"},
        CleanUpCase{"NaturalStructArrayStride", StructArrayModule(32), false, false, false,
                    "@stride"}),
    [](const testing::TestParamInfo<CleanUpCase>& info) { return info.param.name; });

// An element type as SPIR-V text with the stride worked out by hand, so the expected value does
// not come from the code under test.
struct ArrayStrideCase {
    const char* name;
    /// Declares %el, the element type, and the types it is made of
    const char* element;
    /// The stride the array has without a stride attribute
    uint32_t implicit_stride;
    /// Member decorations the element type needs
    const char* member_decorations = "";
};

class SpirvParseArrayStrideTest : public testing::TestWithParam<ArrayStrideCase> {
  protected:
    /// @returns the WGSL of a storage buffer holding a runtime array of the case's element type
    /// with ArrayStride `stride`
    std::string Read(uint32_t stride) {
        // Read() takes the element type from the current parameter and the stride from its caller,
        // so one test can read the same type at several strides.
        const ArrayStrideCase& c = GetParam();
        // The first piece is made a std::string because two C strings cannot be joined with +.
        // Member decorations go in with the other annotations and the element's declarations among
        // the types, ahead of %arr, which needs %el.
        const std::string text = std::string(kHeader) +
                                 "OpDecorate %S Block\nOpMemberDecorate %S 0 Offset 0\n" +
                                 c.member_decorations + "OpDecorate %arr ArrayStride " +
                                 std::to_string(stride) + R"(
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
)" + c.element + R"(
%arr = OpTypeRuntimeArray %el
%S = OpTypeStruct %arr
%ptr_S = OpTypePointer StorageBuffer %S
%buf = OpVariable %ptr_S StorageBuffer
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)";
        const std::vector<uint32_t> words = Assemble(text);
        // Fatal ASSERT checks need a function returning void, and this one returns a string. A
        // failure here is therefore recorded and the function carries on to the end.
        EXPECT_FALSE(words.empty());
        Program program = Parse(words, Options{});
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        const auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
        EXPECT_TRUE(result.success) << result.error;
        return result.wgsl;
    }
};

// An array whose stride is the one it has anyway reads as a plain array; any other stride wraps
// its elements in a structure of that size.
TEST_P(SpirvParseArrayStrideTest, WrappedOnlyWhenNotImplicit) {
    const uint32_t implicit_stride = GetParam().implicit_stride;
    const std::string plain = Read(implicit_stride);
    // Both traces of a custom stride must be absent: the wrapper structure, found by its name, and
    // the attribute itself.
    EXPECT_EQ(plain.find("strided_arr"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("@stride"), std::string::npos) << plain;
    // Adding 16 always gives a different stride that still suits the element, since the alignments
    // in use (4, 8 and 16) all divide 16. For F32 the stride goes from 4 to 20, and the output
    // must contain "@size(20)".
    const std::string wrapped = Read(implicit_stride + 16);
    EXPECT_NE(wrapped.find("@size(" + std::to_string(implicit_stride + 16) + ")"),
              std::string::npos)
        << wrapped;
}

// Mat2x3F32 has two vec3 columns at 16 bytes each, so 32. StructVec2Gap has its 8-byte vector at
// offset 16 and ends at 24, already a multiple of 8. Matrix layout is decorated on member 0 of %S,
// the member holding the array, whereas structure elements carry their offsets on %el.
INSTANTIATE_TEST_SUITE_P(
    SpirvReader,
    SpirvParseArrayStrideTest,
    testing::Values(
        ArrayStrideCase{"F32", "%el = OpTypeFloat 32", 4},
        ArrayStrideCase{"I32", "%el = OpTypeInt 32 1", 4},
        ArrayStrideCase{"Vec2U32", "%uint = OpTypeInt 32 0\n%el = OpTypeVector %uint 2", 8},
        ArrayStrideCase{"Vec3F32", "%float = OpTypeFloat 32\n%el = OpTypeVector %float 3", 16},
        ArrayStrideCase{"Vec4I32", "%int = OpTypeInt 32 1\n%el = OpTypeVector %int 4", 16},
        ArrayStrideCase{
            "Mat2x2F32",
            "%float = OpTypeFloat 32\n%col = OpTypeVector %float 2\n%el = OpTypeMatrix %col 2", 16,
            "OpMemberDecorate %S 0 ColMajor\nOpMemberDecorate %S 0 MatrixStride 8\n"},
        ArrayStrideCase{
            "Mat2x3F32",
            "%float = OpTypeFloat 32\n%col = OpTypeVector %float 3\n%el = OpTypeMatrix %col 2", 32,
            "OpMemberDecorate %S 0 ColMajor\nOpMemberDecorate %S 0 MatrixStride 16\n"},
        ArrayStrideCase{
            "Mat4x4F32",
            "%float = OpTypeFloat 32\n%col = OpTypeVector %float 4\n%el = OpTypeMatrix %col 4", 64,
            "OpMemberDecorate %S 0 ColMajor\nOpMemberDecorate %S 0 MatrixStride 16\n"},
        ArrayStrideCase{"Struct", "%float = OpTypeFloat 32\n%el = OpTypeStruct %float %float", 8,
                        "OpMemberDecorate %el 0 Offset 0\nOpMemberDecorate %el 1 Offset 4\n"},
        // Padded to the alignment of the vector, after it and before it.
        ArrayStrideCase{
            "StructVec3Last",
            "%float = OpTypeFloat 32\n%v3 = OpTypeVector %float 3\n%el = OpTypeStruct %float %v3",
            32, "OpMemberDecorate %el 0 Offset 0\nOpMemberDecorate %el 1 Offset 16\n"},
        ArrayStrideCase{
            "StructVec3First",
            "%float = OpTypeFloat 32\n%v3 = OpTypeVector %float 3\n%el = OpTypeStruct %v3 %float",
            16, "OpMemberDecorate %el 0 Offset 0\nOpMemberDecorate %el 1 Offset 12\n"},
        ArrayStrideCase{"StructVec2Gap",
                        "%uint = OpTypeInt 32 0\n%v2 = OpTypeVector %uint 2\n"
                        "%el = OpTypeStruct %uint %v2",
                        24, "OpMemberDecorate %el 0 Offset 0\nOpMemberDecorate %el 1 Offset 16\n"}),
    [](const testing::TestParamInfo<ArrayStrideCase>& info) { return info.param.name; });

/// A module the reader refuses, and the message of each error it must give, in order.
struct RefusalCase {
    const char* name;
    // A complete module, header included, because some cases need capabilities or an entry point
    // that kHeader does not have.
    std::string text;
    // Compared as exact text, including the numeric ids, which follow the order in which names
    // first appear. In TwoArraysOfBuffers %main is 1, %S 2, %a 3, %b 4 and %ptr 10, hence "%3 =
    // OpVariable %10". Adding or moving a line in a module can change these numbers.
    std::vector<std::string> messages;
};

class SpirvParseRefusalMessagesTest : public testing::TestWithParam<RefusalCase> {};

// Each failure is one error of its own; a failure that only follows from another adds nothing
// (no "internal error" is claimed where none was raised); enumerants are named as SPIR-V names
// them.
TEST_P(SpirvParseRefusalMessagesTest, OneErrorPerFailure) {
    const RefusalCase& c = GetParam();
    const std::vector<uint32_t> words = Assemble(c.text);
    ASSERT_FALSE(words.empty());
    Program program = Parse(words, Options{});
    ASSERT_FALSE(program.IsValid());
    std::vector<std::string> messages;
    for (const auto& diagnostic : program.Diagnostics()) {
        // Holds for each diagnostic, so a warning or a note beside the expected error also fails
        // the case.
        EXPECT_EQ(diagnostic.severity, diag::Severity::kError);
        EXPECT_EQ(diagnostic.system, diag::System::Reader);
        messages.push_back(diagnostic.message);
    }
    // Comparing whole lists checks the number of errors and their order along with the wording, so
    // a follow-on error shows up as an extra entry.
    EXPECT_EQ(messages, c.messages);
}

// The barrier cases pass plain constants and expect names back. Scope 3 is reported as Subgroup.
// Semantics 2568 is 2048 + 512 + 8, and the message names the bits 512 (CrossWorkgroupMemory) and
// 2048 (ImageMemory), lowest first, but not the ordering bit 8.
INSTANTIATE_TEST_SUITE_P(
    SpirvReader,
    SpirvParseRefusalMessagesTest,
    testing::Values(
        // The check of every buffer goes on after the first array of buffers.
        RefusalCase{"TwoArraysOfBuffers",
                    std::string(kHeader) + R"(
OpDecorate %S Block
OpMemberDecorate %S 0 Offset 0
OpDecorate %a DescriptorSet 0
OpDecorate %a Binding 0
OpDecorate %b DescriptorSet 0
OpDecorate %b Binding 1
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%uint_2 = OpConstant %uint 2
%S = OpTypeStruct %uint
%arr = OpTypeArray %S %uint_2
%ptr = OpTypePointer StorageBuffer %arr
%a = OpVariable %ptr StorageBuffer
%b = OpVariable %ptr StorageBuffer
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)",
                    {"WGSL does not support arrays of buffers: %3 = OpVariable %10 StorageBuffer",
                     "WGSL does not support arrays of buffers: %4 = OpVariable %10 StorageBuffer"}},
        // The Position variable declared after the unknown built-in has no type any more: that
        // is no failure of its own.
        RefusalCase{"UnknownBuiltinBesidePosition",
                    R"(
OpCapability Shader
OpCapability MultiView
OpMemoryModel Logical GLSL450
OpEntryPoint Vertex %main "main" %view %pv
OpDecorate %view BuiltIn ViewIndex
OpMemberDecorate %PV 0 BuiltIn Position
OpDecorate %PV Block
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%int = OpTypeInt 32 1
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%PV = OpTypeStruct %v4
%ptr_out = OpTypePointer Output %PV
%ptr_in = OpTypePointer Input %int
%view = OpVariable %ptr_in Input
%pv = OpVariable %ptr_out Output
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)",
                    {"unknown SPIR-V builtin: ViewIndex"}},
        RefusalCase{"StorageClassByName",
                    std::string(kHeader) + R"(
OpDecorate %S Block
OpMemberDecorate %S 0 Offset 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%S = OpTypeStruct %uint
%ptr = OpTypePointer PushConstant %S
%pc = OpVariable %ptr PushConstant
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)",
                    {"unknown SPIR-V storage class: PushConstant"}},
        RefusalCase{"DimensionByName",
                    R"(
OpCapability Shader
OpCapability InputAttachment
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %main "main"
OpExecutionMode %main OriginUpperLeft
OpDecorate %t DescriptorSet 0
OpDecorate %t Binding 0
OpDecorate %t InputAttachmentIndex 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%float = OpTypeFloat 32
%v4 = OpTypeVector %float 4
%int = OpTypeInt 32 1
%v2 = OpTypeVector %int 2
%zero = OpConstantNull %v2
%img = OpTypeImage %float SubpassData 0 0 0 2 Unknown
%ptr = OpTypePointer UniformConstant %img
%t = OpVariable %ptr UniformConstant
%main = OpFunction %void None %voidfn
%entry = OpLabel
%i = OpLoad %img %t
%texel = OpImageRead %v4 %i %zero
OpReturn
OpFunctionEnd
)",
                    {"invalid dimension: SubpassData"}},
        RefusalCase{"MemberDecorationByName",
                    std::string(kHeader) + R"(
OpDecorate %S Block
OpMemberDecorate %S 0 Offset 0
OpMemberDecorate %S 0 Volatile
OpDecorate %buf DescriptorSet 0
OpDecorate %buf Binding 0
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%S = OpTypeStruct %uint
%ptr = OpTypePointer StorageBuffer %S
%buf = OpVariable %ptr StorageBuffer
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpReturn
OpFunctionEnd
)",
                    {"unhandled member decoration: Volatile on member 0 of %2 = OpTypeStruct %6"}},
        RefusalCase{"BarrierScopeByName",
                    std::string(kHeader) + R"(
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%subgroup = OpConstant %uint 3
%workgroup = OpConstant %uint 2
%semantics = OpConstant %uint 264
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpControlBarrier %subgroup %workgroup %semantics
OpReturn
OpFunctionEnd
)",
                    {"unsupported control barrier execution scope: expected Workgroup, got: "
                     "Subgroup"}},
        RefusalCase{"BarrierSemanticsByName",
                    std::string(kHeader) + R"(
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%workgroup = OpConstant %uint 2
%semantics = OpConstant %uint 2568
%main = OpFunction %void None %voidfn
%entry = OpLabel
OpControlBarrier %workgroup %workgroup %semantics
OpReturn
OpFunctionEnd
)",
                    {"unsupported control barrier semantics: CrossWorkgroupMemory|ImageMemory"}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::reader::spirv
