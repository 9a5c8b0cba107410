// Copyright 2026 The vesk Authors

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::Assemble;
using test::SpirvParserTest;

// A compute module: entry point "main" on %1 with LocalSize 1 1 1, %2 void, %3 the function
// type, `%1` only OpLabel and OpReturn; `annotations` and `types` are inserted in between.
std::string Module(const std::string& annotations, const std::string& types) {
    // SPIR-V fixes the order of its sections, so the pieces are joined as capability, memory
    // model, entry point, execution mode, annotations, types, function. `annotations` may
    // therefore hold only names and decorations, names first, and `types` only types, constants
    // and module-scope variables. Each non-empty argument must end with a newline, because the
    // next instruction is appended directly. Ids 1, 2, 3 and 99 are taken.
    return "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
           "OpEntryPoint GLCompute %1 \"main\"\nOpExecutionMode %1 LocalSize 1 1 1\n" +
           annotations + "%2 = OpTypeVoid\n%3 = OpTypeFunction %2\n" + types +
           "%1 = OpFunction %2 None %3\n%99 = OpLabel\nOpReturn\nOpFunctionEnd\n";
}

/// @returns the WGSL text of a valid program, or its diagnostics
std::string Text(const Program& program) {
    if (!program.IsValid()) {
        // Diagnostics are returned as text behind a prefix, so a comparison with the expected WGSL
        // fails and prints the reason at the caller.
        return "<invalid> " + program.Diagnostics().Str();
    }
    auto result = writer::wgsl::Generate(&program, {});
    return result.success ? result.wgsl : "<writer error> " + result.error;
}

// Fixture for tests that stop after the module-level declarations. The entry point in each module
// is needed to make it complete, but its body is not translated, so the expected WGSL holds no
// function.
class SpirvModuleScopeTest : public SpirvParserTest {
  protected:
    /// Runs the module-level steps on `text` and finishes the program.
    /// @returns the WGSL text, or the failure
    std::string Translate(const std::string& text, Options options = {}) {
        // The call without a second argument is the validating form; tests whose module need not
        // pass validation call BuildAndParseDeclarations themselves with false.
        if (!BuildAndParseDeclarations(text)) {
            return "<failed> " + parser().error();
        }
        // The builder is moved out of the parser here, so whatever a test wants to read from the
        // parser's builder has to be read before this step. Another translation starts again from
        // BuildAndParseDeclarations.
        return Text(FinishTranslatedModule(std::move(parser().builder()), options));
    }
};

// %10 is an array of two Block structures and %7 a uniform variable of that type. The test goes
// through the public Parse on an assembled binary instead of the fixture's parser, to check how a
// reader error arrives as a diagnostic of the program.
TEST_F(SpirvModuleScopeTest, ArraysOfBuffersFailTheParse) {
    auto program = Parse(Assemble(Module(R"(
OpDecorate %5 Block
OpMemberDecorate %5 0 Offset 0
OpDecorate %7 DescriptorSet 0
OpDecorate %7 Binding 0
)",
                                         R"(
%4 = OpTypeFloat 32
%5 = OpTypeStruct %4
%8 = OpTypeInt 32 0
%9 = OpConstant %8 2
%10 = OpTypeArray %5 %9
%6 = OpTypePointer Uniform %10
%7 = OpVariable %6 Uniform
)")),
                         {});
    EXPECT_FALSE(program.IsValid());
    // An ASSERT, since the next line dereferences begin(), which needs at least one diagnostic.
    ASSERT_EQ(program.Diagnostics().Count(), 1u);
    const auto& diagnostic = *program.Diagnostics().begin();
    EXPECT_EQ(diagnostic.system, diag::System::Reader);
    // The module carries no OpLine, so there is no source line to report; the position stays 0 and
    // the message quotes the offending instruction instead.
    EXPECT_EQ(diagnostic.source.range.begin.line, 0u);
    EXPECT_EQ(diagnostic.message,
              "WGSL does not support arrays of buffers: %7 = OpVariable %6 Uniform");
}

// The text stops after `SpecId ` on purpose: the test appends the number and the newline, for
// example "7\n". BufferBlock on a Uniform variable is the older way to declare a storage buffer,
// and NonWritable on its only member is what turns the access into `read`.
constexpr const char* kBufferAndOverride = R"(
OpName %5 "S"
OpName %7 "buf"
OpName %8 "scale"
OpDecorate %5 BufferBlock
OpMemberDecorate %5 0 Offset 0
OpMemberDecorate %5 0 NonWritable
OpDecorate %7 DescriptorSet 0
OpDecorate %7 Binding 1
OpDecorate %8 SpecId )";

// Must end with a newline, as Module() puts the function right behind it. The 1 in OpSpecConstant
// is the default value, which shows up as `= 1.0f` in the override.
constexpr const char* kBufferAndOverrideTypes = R"(
%4 = OpTypeFloat 32
%5 = OpTypeStruct %4
%6 = OpTypePointer Uniform %5
%7 = OpVariable %6 Uniform
%8 = OpSpecConstant %4 1
)";

struct ModuleCase {
    // Becomes the suffix of the test name, so it has to be unique in the suite and use only
    // letters and digits.
    std::string name;
    std::string annotations;
    std::string types;
    // True runs the case through Translate. False skips validation, so that the reader's own
    // handling can be checked on modules the validator would refuse, such as a workgroup variable
    // initialized by OpConstant.
    bool validate;
    std::string expected;  // the text, or "<failed> " and the error
};

class SpirvModuleScopeCaseTest : public SpirvModuleScopeTest,
                                 public testing::WithParamInterface<ModuleCase> {};

TEST_P(SpirvModuleScopeCaseTest, Translate) {
    const auto& c = GetParam();
    const std::string text = Module(c.annotations, c.types);
    if (c.validate) {
        EXPECT_EQ(Translate(text), c.expected);
    } else {
        // rfind with position 0 can match only at the start: it gives 0 for "<failed> ..." and
        // npos for everything else. The right side is thus true exactly when the case expects
        // WGSL, and an empty `expected` also counts as a successful parse. A mismatch ends the
        // test before the program is finished.
        ASSERT_EQ(BuildAndParseDeclarations(text, false), c.expected.rfind("<failed>", 0) != 0)
            << parser().error();
        // The program is finished only after a successful parse. On failure the error gets the
        // same prefix that Translate uses, so a case is written alike for both values of
        // `validate`.
        EXPECT_EQ(parser().success()
                      ? Text(FinishTranslatedModule(std::move(parser().builder()), {}))
                      : "<failed> " + parser().error(),
                  c.expected);
    }
}

// Counterpart of the cases in which an unused undef pointer is dropped. The use sits in the
// function body, yet the error is already raised while the declarations are handled, and it quotes
// the OpUndef, not the use.
TEST_F(SpirvModuleScopeTest, UsedUndefPointerFailsTheParse) {
    // Stored through and loaded through: each use keeps the error.
    for (const char* use : {"OpStore %6 %7", "%8 = OpLoad %4 %6"}) {
        // Both rounds run the same checks, so the trace is what tells them apart in a failure
        // message.
        SCOPED_TRACE(use);
        // The module is spelled out because Module() has no place for an extra instruction in the
        // function body. Both %7 and %8 are left free for the uses.
        const std::string text =
            "OpCapability Shader\nOpMemoryModel Logical GLSL450\n"
            "OpEntryPoint GLCompute %1 \"main\"\nOpExecutionMode %1 LocalSize 1 1 1\n"
            "%2 = OpTypeVoid\n%3 = OpTypeFunction %2\n%4 = OpTypeFloat 32\n"
            "%5 = OpTypePointer Private %4\n%6 = OpUndef %5\n%7 = OpConstant %4 1\n"
            "%1 = OpFunction %2 None %3\n%99 = OpLabel\n" +
            std::string(use) + "\nOpReturn\nOpFunctionEnd\n";
        EXPECT_FALSE(BuildAndParseDeclarations(text, false));
        EXPECT_EQ(parser().error(), "undef pointer is not valid: %6 = OpUndef %5");
    }
}

// Member 0 is the position and member 1 the point size. Only the position survives in the expected
// WGSL.
constexpr const char* kPerVertex = R"(
OpMemberDecorate %6 0 BuiltIn Position
OpMemberDecorate %6 1 BuiltIn PointSize
OpDecorate %6 Block
)";

// The block variable is replaced as a whole by a private `gl_Position` of the type of member 0.
// The two-block case appends a second variable, so the text has to end with a newline and leave %9
// unused.
constexpr const char* kPerVertexTypes = R"(
%4 = OpTypeFloat 32
%5 = OpTypeVector %4 4
%6 = OpTypeStruct %5 %4
%7 = OpTypePointer Output %6
%8 = OpVariable %7 Output
)";

// The offsets explain the sizes in the expected structures. In the storage case an f32 at 0 ends
// at 4 while the group puts the next member at 8, so a padding field with @size(4) fills bytes 4
// to 7. In the uniform case the inner structure of three f32 takes 12 bytes, but the next member
// sits at 16, so the inner one gets @size(16). Names without an OpName come from the id, as in
// x_7, and a second unnamed structure becomes S_1.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvModuleScopeCaseTest,
    testing::Values(
        ModuleCase{"PerVertexBlockBecomesPrivatePosition", kPerVertex, kPerVertexTypes, false,
                   "var<private> gl_Position : vec4f;\n"},
        ModuleCase{"TwoPerVertexBlocks", kPerVertex,
                   std::string(kPerVertexTypes) + "%9 = OpVariable %7 Output\n", false,
                   "<failed> unsupported: multiple Position built-in variables in the same "
                   "module"},
        // An optimizer leaves unused ones behind; a name is no use.
        ModuleCase{"UnusedUndefPointerIsDropped", "OpName %6 \"p\"\n",
                   "%4 = OpTypeFloat 32\n%5 = OpTypePointer Private %4\n%6 = OpUndef %5\n", false,
                   ""},
        // A decoration is no use either.
        ModuleCase{"UnusedDecoratedUndefPointerIsDropped", "OpDecorate %6 RelaxedPrecision\n",
                   "%4 = OpTypeFloat 32\n%5 = OpTypePointer Private %4\n%6 = OpUndef %5\n", false,
                   ""},
        ModuleCase{"PushConstant", "OpDecorate %5 Block\nOpMemberDecorate %5 0 Offset 0\n",
                   "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4\n"
                   "%6 = OpTypePointer PushConstant %5\n%7 = OpVariable %6 PushConstant\n",
                   true, "<failed> unknown SPIR-V storage class: PushConstant"},
        ModuleCase{"WritableStorageBuffer",
                   "OpDecorate %5 Block\nOpMemberDecorate %5 0 Offset 0\n"
                   "OpDecorate %7 DescriptorSet 0\nOpDecorate %7 Binding 0\n",
                   "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4\n"
                   "%6 = OpTypePointer StorageBuffer %5\n%7 = OpVariable %6 StorageBuffer\n",
                   true,
                   "struct S {\n  /* @offset(0) */\n  field0 : f32,\n}\n\n"
                   "@group(0) @binding(0) var<storage, read_write> x_7 : S;\n"},
        // Decorations applied through decoration groups count as if written directly.
        ModuleCase{"StorageMemberOffsetThroughGroup",
                   "OpDecorate %5 Block\nOpMemberDecorate %5 0 Offset 0\n"
                   "OpDecorate %10 Offset 8\n%10 = OpDecorationGroup\n"
                   "OpGroupMemberDecorate %10 %5 1\n"
                   "OpDecorate %11 DescriptorSet 0\nOpDecorate %11 Binding 2\n"
                   "%11 = OpDecorationGroup\nOpGroupDecorate %11 %7\n",
                   "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4 %4\n"
                   "%6 = OpTypePointer StorageBuffer %5\n%7 = OpVariable %6 StorageBuffer\n",
                   true,
                   "struct S {\n  /* @offset(0) */\n  field0 : f32,\n  @size(4)\n  padding : u32,\n"
                   "  /* @offset(8) */\n  field1 : f32,\n}\n\n"
                   "@group(0) @binding(2) var<storage, read_write> x_7 : S;\n"},
        ModuleCase{"UniformMemberOffsetThroughGroup",
                   "OpMemberDecorate %5 0 Offset 0\nOpMemberDecorate %5 1 Offset 4\n"
                   "OpMemberDecorate %5 2 Offset 8\nOpDecorate %6 Block\n"
                   "OpMemberDecorate %6 0 Offset 0\n"
                   "OpDecorate %10 Offset 16\n%10 = OpDecorationGroup\n"
                   "OpGroupMemberDecorate %10 %6 1\n"
                   "OpDecorate %8 DescriptorSet 0\nOpDecorate %8 Binding 0\n",
                   "%4 = OpTypeFloat 32\n%5 = OpTypeStruct %4 %4 %4\n%6 = OpTypeStruct %5 %4\n"
                   "%7 = OpTypePointer Uniform %6\n%8 = OpVariable %7 Uniform\n",
                   true,
                   "struct S {\n  /* @offset(0) */\n  field0 : f32,\n  /* @offset(4) */\n"
                   "  field1 : f32,\n  /* @offset(8) */\n  field2 : f32,\n}\n\n"
                   "struct S_1 {\n  /* @offset(0) */\n  @size(16)\n  field0 : S,\n"
                   "  /* @offset(16) */\n  field1 : f32,\n}\n\n"
                   "@group(0) @binding(0) var<uniform> x_8 : S_1;\n"},
        ModuleCase{"ModuleScopeBuiltinKeepsItsType", "OpDecorate %6 BuiltIn LocalInvocationIndex\n",
                   "%4 = OpTypeInt 32 1\n%5 = OpTypePointer Input %4\n"
                   "%6 = OpVariable %5 Input\n",
                   true, "var<private> x_6 : i32;\n"},
        // WGSL zeroes workgroup memory and allows it no initializer: a null one is dropped, of
        // a scalar and of a structure alike; a private variable keeps its zero.
        ModuleCase{"WorkgroupNullInitializerIsDropped", "",
                   "%4 = OpTypeInt 32 0\n%5 = OpTypePointer Workgroup %4\n"
                   "%6 = OpConstantNull %4\n%7 = OpVariable %5 Workgroup %6\n"
                   "%8 = OpTypeStruct %4 %4\n%9 = OpTypePointer Workgroup %8\n"
                   "%10 = OpConstantNull %8\n%11 = OpVariable %9 Workgroup %10\n"
                   "%12 = OpTypePointer Private %4\n%13 = OpVariable %12 Private %6\n",
                   true,
                   "struct S {\n  field0 : u32,\n  field1 : u32,\n}\n\n"
                   "var<workgroup> x_7 : u32;\n\nvar<workgroup> x_11 : S;\n\n"
                   "var<private> x_13 : u32 = 0u;\n"},
        // The validator allows no other initializer of workgroup memory; the reader refuses it
        // with its own message all the same.
        ModuleCase{"WorkgroupConstantInitializerIsRefused", "",
                   "%4 = OpTypeInt 32 0\n%5 = OpTypePointer Workgroup %4\n"
                   "%6 = OpConstant %4 7\n%7 = OpVariable %5 Workgroup %6\n",
                   false,
                   "<failed> unsupported: a workgroup variable initialized other than by "
                   "OpConstantNull: %7 = OpVariable %5 Workgroup %6"}),
    [](const testing::TestParamInfo<ModuleCase>& info) { return info.param.name; });

// The same module is read with a SpecId that fits and with 65536, one above the largest override
// id of 65535.
TEST_F(SpirvModuleScopeTest, ReadOnlyBufferBlockAndOverride) {
    EXPECT_EQ(Translate(Module(std::string(kBufferAndOverride) + "7\n", kBufferAndOverrideTypes)),
              "struct S {\n"
              "  /* @offset(0) */\n"
              "  field0 : f32,\n"
              "}\n"
              "\n"
              "@id(7) override scale : f32 = 1.0f;\n"
              "\n"
              "@group(0) @binding(1) var<storage, read> buf : S;\n");
    // Parse is used here because the number of diagnostics matters: the bad id must be reported
    // once, without follow-up errors.
    auto program = Parse(
        Assemble(Module(std::string(kBufferAndOverride) + "65536\n", kBufferAndOverrideTypes)), {});
    ASSERT_EQ(program.Diagnostics().Count(), 1u);
    EXPECT_EQ(program.Diagnostics().begin()->message,
              "SpecId too large. WGSL override IDs must be between 0 and 65535: ID %8 has SpecId "
              "65536");
}

// A WGSL literal has no sign, so `-2147483648i` would negate 2147483648i, which is too large for
// an i32. The value is therefore written without suffix and converted by i32().
TEST_F(SpirvModuleScopeTest, MostNegativeI32AndDiagnosticDirective) {
    const std::string module = Module("OpName %7 \"v\"\n", R"(
%4 = OpTypeInt 32 1
%5 = OpConstant %4 -2147483648
%6 = OpTypePointer Private %4
%7 = OpVariable %6 Private %5
)");
    EXPECT_EQ(Translate(module), "var<private> v : i32 = i32(-2147483648);\n");
    Options relaxed;
    relaxed.relax_derivative_uniformity = true;
    // Only the option differs from the run above. WGSL wants directives ahead of all declarations,
    // so the line comes first; with it, the expected text also ends in one more newline.
    EXPECT_EQ(Translate(module, relaxed),
              "diagnostic(off, derivative_uniformity);\n\nvar<private> v : i32 = "
              "i32(-2147483648);\n\n");
}

// The composite %8 has two users in the first module and one in the second. Shared, it becomes a
// `const` named after its id, so the value is written once; used once, it is written in place. The
// scalars %6 and %7 stay literals in both.
TEST_F(SpirvModuleScopeTest, CompositeConstantsAreNamedWhenShared) {
    const std::string types = R"(
%4 = OpTypeFloat 32
%5 = OpTypeVector %4 2
%6 = OpConstant %4 1
%7 = OpConstant %4 2
%8 = OpConstantComposite %5 %6 %7
%9 = OpTypePointer Private %5
%10 = OpVariable %9 Private %8
)";
    EXPECT_EQ(Translate(Module("OpName %10 \"a\"\nOpName %11 \"b\"\n",
                               types + "%11 = OpVariable %9 Private %8\n")),
              "const x_8 = vec2f(1.0f, 2.0f);\n"
              "\n"
              "var<private> a : vec2f = x_8;\n"
              "\n"
              "var<private> b : vec2f = x_8;\n");
    // The second variable is gone, and so is its OpName, which would otherwise refer to an id that
    // the module does not define.
    EXPECT_EQ(Translate(Module("OpName %10 \"a\"\n", types)),
              "var<private> a : vec2f = vec2f(1.0f, 2.0f);\n");
}

// Both variables share one pointer type, whose image has Sampled 2, meaning a storage image. The
// difference must therefore come from the decorations on the variables: NonReadable gives a
// write-only storage texture that keeps the format, while NonWritable gives a sampled texture, for
// which Rgba32f leaves only the component type f32.
TEST_F(SpirvModuleScopeTest, StorageImagesByAccess) {
    EXPECT_EQ(Translate(Module(R"(
OpName %7 "img"
OpName %8 "ro"
OpDecorate %7 DescriptorSet 0
OpDecorate %7 Binding 0
OpDecorate %7 NonReadable
OpDecorate %8 DescriptorSet 0
OpDecorate %8 Binding 1
OpDecorate %8 NonWritable
)",
                               R"(
%4 = OpTypeFloat 32
%5 = OpTypeImage %4 2D 0 0 0 2 Rgba32f
%6 = OpTypePointer UniformConstant %5
%7 = OpVariable %6 UniformConstant
%8 = OpVariable %6 UniformConstant
)")),
              "@group(0) @binding(0) var img : texture_storage_2d<rgba32float, write>;\n"
              "\n"
              "@group(0) @binding(1) var ro : texture_2d<f32>;\n");
}

// The Depth operand of %5 is 0, so nothing in the type calls the image a depth image; only the
// Dref sampling in %19 does. Sampling with implicit level of detail needs a fragment shader, hence
// a full module here in place of Module(). The branch around %23 exists to give the phi %25 two
// predecessors, with %16 coming from %15 and the copy %22 from %23.
constexpr const char* kDepthSampling = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint Fragment %1 "main"
OpExecutionMode %1 OriginUpperLeft
OpName %10 "tex"
OpName %11 "samp"
OpDecorate %10 DescriptorSet 0
OpDecorate %10 Binding 0
OpDecorate %11 DescriptorSet 0
OpDecorate %11 Binding 1
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeFloat 32
%5 = OpTypeImage %4 2D 0 0 0 1 Unknown
%6 = OpTypeSampler
%7 = OpTypeSampledImage %5
%8 = OpTypePointer UniformConstant %5
%9 = OpTypePointer UniformConstant %6
%10 = OpVariable %8 UniformConstant
%11 = OpVariable %9 UniformConstant
%12 = OpTypeVector %4 2
%13 = OpConstant %4 0
%14 = OpConstantComposite %12 %13 %13
%20 = OpTypeBool
%21 = OpConstantTrue %20
%1 = OpFunction %2 None %3
%15 = OpLabel
%16 = OpLoad %5 %10
%17 = OpLoad %6 %11
%18 = OpSampledImage %7 %16 %17
%19 = OpImageSampleDrefImplicitLod %4 %18 %14 %13
%22 = OpCopyObject %5 %16
OpSelectionMerge %24 None
OpBranchConditional %21 %23 %24
%23 = OpLabel
OpBranch %24
%24 = OpLabel
%25 = OpPhi %5 %16 %15 %22 %23
OpReturn
OpFunctionEnd
)";

TEST_F(SpirvModuleScopeTest, DepthSamplingMakesDepthTextureAndComparisonSampler) {
    // A phi of images is not valid Vulkan SPIR-V, but shows the trace giving up.
    ASSERT_TRUE(BuildAndParseDeclarations(kDepthSampling, /* validate */ false))
        << parser().error();
    // Traces: through loads, a copy and a sampled image to the variables; a phi has no
    // single declaration.
    EXPECT_EQ(parser().GetMemoryObjectDeclarationForHandle(18, true)->result_id(), 10u);
    // The flag picks the side of the sampled image %18 to follow: true goes by its image %16 to
    // %10, false by its sampler %17 to %11.
    EXPECT_EQ(parser().GetMemoryObjectDeclarationForHandle(18, false)->result_id(), 11u);
    // The copy %22 leads back to the load %16 and from there to the same variable.
    EXPECT_EQ(parser().GetMemoryObjectDeclarationForHandle(22, true)->result_id(), 10u);
    EXPECT_EQ(parser().GetMemoryObjectDeclarationForHandle(25, true), nullptr);
    // Giving up on the phi yields null but is no parse error, so callers have to check the pointer
    // and not rely on success().
    EXPECT_TRUE(parser().success());
    // This flag comes from how the image is used, not from its declared type, and matches the
    // texture_depth_2d below.
    EXPECT_TRUE(parser().HandleUsageOf(10).is_depth);
    // Kept last, because it moves the builder out of the parser.
    EXPECT_EQ(Text(FinishTranslatedModule(std::move(parser().builder()), {})),
              "@group(0) @binding(0) var tex : texture_depth_2d;\n"
              "\n"
              "@group(0) @binding(1) var samp : sampler_comparison;\n");
}

// OpSDiv wants signed operands and OpUDiv unsigned ones, whereas WGSL picks the division by
// operand type. The test hands RectifyOperandSignedness operands of either kind and checks the
// type and expression it returns.
TEST_F(SpirvModuleScopeTest, OperandSignedness) {
    ASSERT_TRUE(BuildAndParseDeclarations(R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %1 "main"
OpExecutionMode %1 LocalSize 1 1 1
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%4 = OpTypeInt 32 1
%5 = OpTypeInt 32 0
%6 = OpConstant %4 1
%7 = OpConstant %5 1
%1 = OpFunction %2 None %3
%99 = OpLabel
%8 = OpSDiv %4 %6 %6
%9 = OpUDiv %5 %7 %7
OpReturn
OpFunctionEnd
)")) << parser().error();
    auto& b = parser().builder();
    // The checks below compare types by pointer, which relies on the store handing out the same
    // object for equal types.
    auto& types = parser().type_store();
    const auto* sdiv = parser().module()->context()->get_def_use_mgr()->GetDef(8);
    const auto* udiv = parser().module()->context()->get_def_use_mgr()->GetDef(9);
    ASSERT_NE(sdiv, nullptr);
    ASSERT_NE(udiv, nullptr);

    // This name is declared nowhere. Only the identity of the node matters: it should come back
    // either bare or wrapped in a bitcast.
    const auto* x = b.Expr("x");
    auto unsigned_operand = parser().RectifyOperandSignedness(*sdiv, {types.U32(), x});
    EXPECT_EQ(unsigned_operand.type, types.I32());
    const auto* bitcast = unsigned_operand.expr->As<ast::BitcastExpression>();
    ASSERT_NE(bitcast, nullptr);
    EXPECT_EQ(bitcast->expr, x);

    // A matching operand keeps its very node, so no needless bitcast ends up in the output.
    auto signed_operand = parser().RectifyOperandSignedness(*sdiv, {types.I32(), x});
    EXPECT_EQ(signed_operand.type, types.I32());
    EXPECT_EQ(signed_operand.expr, x);

    // For vectors the component type changes and the width stays: two i32 become two u32 for
    // OpUDiv.
    const auto* ivec2 = types.Vector(types.I32(), 2);
    auto vector_operand = parser().RectifyOperandSignedness(*udiv, {ivec2, x});
    EXPECT_EQ(vector_operand.type, types.Vector(types.U32(), 2));
    EXPECT_TRUE(vector_operand.expr->Is<ast::BitcastExpression>());

    // A float has no signedness to correct, so it passes through unchanged, and without an error
    // even though OpSDiv takes integers.
    auto float_operand = parser().RectifyOperandSignedness(*sdiv, {types.F32(), x});
    EXPECT_EQ(float_operand.expr, x);
    EXPECT_TRUE(parser().success()) << parser().error();
}

// A pointer has no null value in WGSL. The request returns nullptr and also records an error in
// the parser.
TEST_F(SpirvModuleScopeTest, NullValues) {
    ASSERT_TRUE(BuildAndParseDeclarations(Module("", "%4 = OpTypeFloat 32\n")));
    auto& types = parser().type_store();
    EXPECT_EQ(parser().MakeNullValue(types.Pointer(types.F32(), builtin::AddressSpace::kPrivate,
                                                   builtin::Access::kUndefined)),
              nullptr);
    EXPECT_EQ(parser().error(), "can't make null value for type: vesk::reader::spirv::Pointer");
}

}  // namespace
}  // namespace vesk::reader::spirv
