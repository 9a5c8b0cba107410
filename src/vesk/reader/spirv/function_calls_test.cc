// Copyright 2026 The vesk Authors

#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/reader/spirv/function_expr_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/transform/spirv_atomic.h"
#include "vesk/utils/string_stream.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv::test {
namespace {

// Declarations added to the value-expression fixture module: barrier constants, the callees'
// function types, and an image variable %300.
const char* const kGlobals = R"(
   %uint_72 = OpConstant %uint 72
  %uint_264 = OpConstant %uint 264
  %uint_328 = OpConstant %uint 328
 %uint_2056 = OpConstant %uint 2056
  %uint_256 = OpConstant %uint 256
    %uint_8 = OpConstant %uint 8
%fn_void_ptr = OpTypeFunction %void %fn_int
 %fn_int_int = OpTypeFunction %int %int
        %img = OpTypeImage %float 2D 0 0 0 1 Unknown
      %p_img = OpTypePointer UniformConstant %img
%fn_void_img = OpTypeFunction %void %img
        %300 = OpVariable %p_img UniformConstant
)";

// Functions after "main": %200 (void, pointer parameter), %210 (i32 to i32), %220 (void, image
// parameter). The fixture closes the last one.
const char* const kCallees = R"(
%200 = OpFunction %void None %fn_void_ptr
%201 = OpFunctionParameter %fn_int
%202 = OpLabel
OpReturn
OpFunctionEnd
%210 = OpFunction %int None %fn_int_int
%211 = OpFunctionParameter %int
%212 = OpLabel
OpReturnValue %211
OpFunctionEnd
%220 = OpFunction %void None %fn_void_img
%221 = OpFunctionParameter %img
%222 = OpLabel
OpReturn
)";

// @returns the fixture module whose "main" is one block holding `body`, followed by the callees
std::string CallsModule(const std::string& body) {
    // Opens the block of main and closes it after `body`, so a case lists nothing but its own
    // instructions. The callees come after main, and the last of them is left open because the
    // fixture adds its OpFunctionEnd.
    return ExprModule("%10 = OpLabel\n" + body + "\nOpReturn\nOpFunctionEnd\n" + kCallees,
                      kGlobals);
}

// One translation case, run by the Translates test. An empty `expected` is meaningful: the body
// must produce no statement besides the final return.
struct StatementCase {
    // Becomes part of the test's name, so it must be unique in the list and consist of letters,
    // digits and underscores, as GoogleTest demands.
    const char* name;
    // The instructions of the block
    const char* body;
    // Lines of the emitted function that must appear in order, each with its indentation
    // stripped; or "error: " and the start of the message
    std::vector<const char*> expected;
};

// GoogleTest prints parameters with this operator, so a failure shows the name of the case instead
// of the raw bytes of the structure.
std::ostream& operator<<(std::ostream& out, const StatementCase& c) {
    return out << c.name;
}

// Combines the case parameter with the helpers that build a module and emit its main function. The
// stub test below uses the same fixture through TEST_F, and has no parameter to read.
class SpirvFunctionCallsTest : public ::testing::TestWithParam<StatementCase>,
                               public FunctionExprTestBase {};

// Translates the body of one case and compares the text of the emitted function, or the start of
// the failure message if the case expects an error.
TEST_P(SpirvFunctionCallsTest, Translates) {
    const StatementCase& c = GetParam();
    const std::string out = EmitModule(CallsModule(c.body));
    // An empty list has no first element, so the empty string takes its place. It does not start
    // with "error: " and the case goes on as a successful one.
    const std::string first = c.expected.empty() ? "" : c.expected[0];
    if (first.rfind("error: ", 0) == 0) {
        // The marker "error: " has 7 characters, and what follows it is the message. The
        // comparison is by prefix, so a case can stop after the opcode and need not spell out the
        // rest of the printed instruction.
        EXPECT_EQ(out.rfind("<failed> " + first.substr(7), 0), 0u) << out;
        return;
    }
    // Successful cases are compared as a whole function, with the header, the indentation and the
    // closing return added here. An additional or missing statement therefore fails the case, not
    // merely a wrong one.
    std::string lines = "fn main_1() {\n";
    for (const char* line : c.expected) {
        lines += std::string("  ") + line + "\n";
    }
    lines += "  return;\n}\n";
    EXPECT_EQ(out, lines);
}

// In the atomic cases the scope and semantics operands are absent from the expected calls, which
// shows that they were dropped. Min and max appear in signed and unsigned form, and the second use
// of a builtin gets the suffix _1, as in stub_atomicMin_1. The barrier constants are sums of bits:
// 264 is 256 + 8, 72 is 64 + 8, 328 is 256 + 64 + 8 and 2056 is 2048 + 8.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvFunctionCallsTest,
    ::testing::ValuesIn(std::vector<StatementCase>{
        // Atomics: calls of stubs, named by the builtin they stand for.
        {"AtomicLoad",
         "%100 = OpAtomicLoad %uint %ua %uint_2 %uint_0",
         {"let x_100 : u32 = stub_atomicLoad(ua);"}},
        {"AtomicStoreIsStatement",
         "OpAtomicStore %ua %uint_2 %uint_0 %uint_1",
         {"stub_atomicStore(ua, 1u);"}},
        {"AtomicExchange",
         "%100 = OpAtomicExchange %uint %ua %uint_2 %uint_0 %uint_3",
         {"let x_100 : u32 = stub_atomicExchange(ua, 3u);"}},
        {"CompareExchangeComparatorFirst",
         "%100 = OpAtomicCompareExchange %uint %ua %uint_2 %uint_0 %uint_0 %uint_1 %uint_2",
         {"let x_100 : u32 = stub_atomicCompareExchangeWeak(ua, 2u, 1u);"}},
        {"CompareExchangeWeak",
         "%100 = OpAtomicCompareExchangeWeak %int %ia %uint_2 %uint_0 %uint_0 %int_1 %int_2",
         {"let x_100 : i32 = stub_atomicCompareExchangeWeak(ia, 2i, 1i);"}},
        {"IncrementUnsigned",
         "%100 = OpAtomicIIncrement %uint %ua %uint_2 %uint_0",
         {"let x_100 : u32 = stub_atomicAdd(ua, 1u);"}},
        {"IncrementSigned",
         "%100 = OpAtomicIIncrement %int %ia %uint_2 %uint_0",
         {"let x_100 : i32 = stub_atomicAdd(ia, 1i);"}},
        {"Decrement",
         "%100 = OpAtomicIDecrement %uint %ua %uint_2 %uint_0",
         {"let x_100 : u32 = stub_atomicSub(ua, 1u);"}},
        {"ArithmeticAndBitwise",
         R"(%100 = OpAtomicIAdd %uint %ua %uint_2 %uint_0 %uint_1
            %101 = OpAtomicISub %uint %ua %uint_2 %uint_0 %uint_1
            %102 = OpAtomicSMin %int %ia %uint_2 %uint_0 %int_2
            %103 = OpAtomicUMin %uint %ua %uint_2 %uint_0 %uint_2
            %104 = OpAtomicSMax %int %ia %uint_2 %uint_0 %int_2
            %105 = OpAtomicUMax %uint %ua %uint_2 %uint_0 %uint_2
            %106 = OpAtomicAnd %uint %ua %uint_2 %uint_0 %uint_3
            %107 = OpAtomicOr %uint %ua %uint_2 %uint_0 %uint_3
            %108 = OpAtomicXor %uint %ua %uint_2 %uint_0 %uint_3)",
         {"let x_100 : u32 = stub_atomicAdd(ua, 1u);", "let x_101 : u32 = stub_atomicSub(ua, 1u);",
          "let x_102 : i32 = stub_atomicMin(ia, 2i);",
          "let x_103 : u32 = stub_atomicMin_1(ua, 2u);",
          "let x_104 : i32 = stub_atomicMax(ia, 2i);",
          "let x_105 : u32 = stub_atomicMax_1(ua, 2u);",
          "let x_106 : u32 = stub_atomicAnd(ua, 3u);", "let x_107 : u32 = stub_atomicOr(ua, 3u);",
          "let x_108 : u32 = stub_atomicXor(ua, 3u);"}},
        {"PointerLetIsDereferenced",
         R"(%50 = OpAccessChain %ptr_sb_uint %buf %int_0 %int_0
            %100 = OpAtomicIAdd %uint %50 %uint_1 %uint_0 %uint_1
            %101 = OpAtomicIAdd %uint %50 %uint_1 %uint_0 %uint_1)",
         {"let x_50 : ptr<storage, u32, read_write> = &(buf.data[0i]);",
          "let x_100 : u32 = stub_atomicAdd(*(x_50), 1u);",
          "let x_101 : u32 = stub_atomicAdd_1(*(x_50), 1u);"}},
        {"FloatAddUnsupported",
         "%100 = OpAtomicFAddEXT %float %fa %uint_2 %uint_0 %float_1",
         {"error: unsupported atomic op: %100 = OpAtomicFAddEXT "}},
        {"FlagClearUnsupported",
         "OpAtomicFlagClear %ua %uint_2 %uint_0",
         {"error: unsupported atomic op: OpAtomicFlagClear "}},

        // Barriers.
        {"WorkgroupBarrier", "OpControlBarrier %uint_2 %uint_2 %uint_264", {"workgroupBarrier();"}},
        {"StorageBarrier", "OpControlBarrier %uint_2 %uint_1 %uint_72", {"storageBarrier();"}},
        {"AcquireReleaseAloneIsNothing", "OpControlBarrier %uint_2 %uint_2 %uint_8", {}},
        {"ImageMemoryUnsupported",
         "OpControlBarrier %uint_2 %uint_2 %uint_2056",
         {"error: unsupported control barrier semantics: ImageMemory"}},
        {"SubgroupScopeUnsupported",
         "OpControlBarrier %uint_3 %uint_2 %uint_264",
         {"error: unsupported control barrier execution scope: expected Workgroup, got: Subgroup"}},
        {"NoAcquireRelease",
         "OpControlBarrier %uint_2 %uint_2 %uint_256",
         {"error: control barrier semantics requires acquire and release"}},
        {"WorkgroupMemoryNeedsWorkgroupScope",
         "OpControlBarrier %uint_2 %uint_1 %uint_264",
         {"error: workgroupBarrier requires workgroup memory scope"}},
        // Our SPIR-V writer's storageBarrier: memory scope Workgroup.
        {"StorageBarrierWorkgroupScope",
         "OpControlBarrier %uint_2 %uint_2 %uint_72",
         {"storageBarrier();"}},
        {"BothMemoriesWorkgroupScope",
         "OpControlBarrier %uint_2 %uint_2 %uint_328",
         {"workgroupBarrier();", "storageBarrier();"}},
        {"StorageBarrierSubgroupScope",
         "OpControlBarrier %uint_2 %uint_3 %uint_72",
         {"error: storageBarrier requires device memory scope"}},
        {"StorageBarrierInvocationScope",
         "OpControlBarrier %uint_2 %uint_4 %uint_72",
         {"error: storageBarrier requires device memory scope"}},
        {"StorageBarrierCrossDeviceScope",
         "OpControlBarrier %uint_2 %uint_0 %uint_72",
         {"error: storageBarrier requires device memory scope"}},
        {"BothMemoriesDeviceScope",
         "OpControlBarrier %uint_2 %uint_1 %uint_328",
         {"error: workgroupBarrier requires workgroup memory scope"}},
        {"BarrierOperandNotConstant",
         R"(%50 = OpLoad %uint %ua
            OpControlBarrier %50 %uint_2 %uint_264)",
         {"error: invalid or missing operands for control barrier"}},

        // Function calls.
        {"PointerArgumentIsAddress",
         R"(%50 = OpVariable %fn_int Function
            %100 = OpFunctionCall %void %200 %50)",
         {"var x_50 : i32;", "x_200(&(x_50));"}},
        {"ValueResultIsDefinition",
         R"(%60 = OpLoad %int %ia
            %100 = OpFunctionCall %int %210 %60)",
         {"let x_60 : i32 = ia;", "let x_100 : i32 = x_210(x_60);"}},
        {"LoadedImageIsPassedAsVariable",
         R"(%61 = OpLoad %img %300
            %100 = OpFunctionCall %void %220 %61)",
         {"x_220(x_300);"}},
    }),
    [](const ::testing::TestParamInfo<StatementCase>& info) {
        // Names the tests by case instead of by index, so one of them can be picked with a filter
        // that survives a reordering of the list.
        return std::string(info.param.name);
    });

// Two atomic instructions of one builtin make two stubs, each body-less, with its own name.
TEST_F(SpirvFunctionCallsTest, OneStubPerAtomicInstruction) {
    // Both instructions use the same builtin, location and value, so the stubs can differ in
    // nothing but their names. If stubs were shared, the list below would have one entry.
    ASSERT_TRUE(BuildModule(CallsModule(R"(
        %100 = OpAtomicIAdd %uint %ua %uint_2 %uint_0 %uint_1
        %101 = OpAtomicIAdd %uint %ua %uint_2 %uint_0 %uint_1)")))
        << error();
    // Runs the emitter's body translation directly. No transform follows, so the stubs are still
    // in the AST for inspection.
    ASSERT_NE(Emitter().BuildFunctionBody(), nullptr) << error();
    std::vector<std::string> stubs;
    // Stubs are the functions expected in the AST here: main's body was built but not added as a
    // function, so a body in this list would fail the checks below.
    for (const ast::Function* fn : parser().builder().AST().Functions()) {
        // Guards the two indexed reads that follow. With ASSERT the test ends here if the count
        // differs.
        ASSERT_EQ(fn->attributes.Length(), 2u);
        // The emitter puts the stub attribute first and the one that permits a missing body
        // second. Swapping them there would break these lines.
        const auto* stub = fn->attributes[0]->As<transform::SpirvAtomic::Stub>();
        ASSERT_NE(stub, nullptr);
        EXPECT_TRUE(fn->attributes[1]->Is<ast::DisableValidationAttribute>());
        EXPECT_EQ(stub->builtin, builtin::Function::kAtomicAdd);
        // A null body marks a function as a declaration to be replaced. The parser test further
        // down finds the stubs by this same property.
        EXPECT_EQ(fn->body, nullptr);
        ASSERT_EQ(fn->params.Length(), 2u);
        // Writes the signature as text, so one comparison covers name, parameters and return type.
        // The comma after the last parameter is part of this format and has to be in the expected
        // strings.
        utils::StringStream text;
        text << fn->name->symbol.Name() << "(";
        for (const ast::Parameter* param : fn->params) {
            text << param->name->symbol.Name() << " : " << param->type->identifier->symbol.Name()
                 << ",";
        }
        text << ") -> " << fn->return_type->identifier->symbol.Name();
        stubs.push_back(text.str());
    }
    // Order counts in this comparison: stubs are added as their instructions are translated, so
    // %100 gets the plain name and %101 the suffix.
    EXPECT_EQ(stubs, (std::vector<std::string>{"stub_atomicAdd(p0 : u32,p1 : u32,) -> u32",
                                               "stub_atomicAdd_1(p0 : u32,p1 : u32,) -> u32"}));
}

// One case for the functions that make builtin calls as bare expressions. Its instruction has to
// define %100, because the test looks that id up.
struct BuiltinCase {
    // Used as the test name, with the same limits as in StatementCase: unique, and made of
    // letters, digits and underscores.
    const char* name;
    // The instruction defining %100, with constant operands
    const char* inst;
    // The builder used: 'e' extractBits, 'i' insertBits, 'b' the others
    char builder;
    // The expression made
    const char* expected;
};

// Shows the name of the case in failure output.
std::ostream& operator<<(std::ostream& out, const BuiltinCase& c) {
    return out << c.name;
}

// A fixture of its own, since a GoogleTest fixture has one parameter type and these cases are not
// StatementCase.
class SpirvFunctionBuiltinCallTest : public ::testing::TestWithParam<BuiltinCase>,
                                     public FunctionExprTestBase {};

// Calls one maker on the instruction and prints the returned expression as WGSL. No statement is
// emitted, so the expected text has no let and no semicolon.
TEST_P(SpirvFunctionBuiltinCallTest, Makes) {
    const BuiltinCase& c = GetParam();
    ASSERT_TRUE(BuildModule(CallsModule(c.inst))) << error();
    auto& fe = Emitter();
    // Looks up %100 in the built module. Null would mean that the case defines another id, and the
    // assertion stops the test before the pointer is used.
    const auto* inst = parser().module()->context()->get_def_use_mgr()->GetDef(100);
    ASSERT_NE(inst, nullptr);
    // Letters other than 'e' and 'i' fall to the general maker, so 'b' is a convention of the list
    // and is not checked.
    const TypedExpression value = c.builder == 'e'   ? fe.MakeExtractBitsCall(*inst)
                                  : c.builder == 'i' ? fe.MakeInsertBitsCall(*inst)
                                                     : fe.MakeBuiltinCall(*inst);
    ASSERT_TRUE(value) << error();
    ProgramBuilder& b = parser().builder();
    // The program holds an expression that belongs to no function, so there is nothing complete to
    // resolve. Resolution must be off before the builder is moved into the Program on the next
    // line.
    b.SetResolveOnBuild(false);
    // Consumes the parser's builder. The expression has to be made before this point, and the
    // fixture's parser should not be used to build more afterwards.
    Program program(std::move(b));
    writer::wgsl::GeneratorImpl gen(&program);
    utils::StringStream out;
    gen.EmitExpression(out, value.expr);
    EXPECT_EQ(out.str(), c.expected);
}

// The first case gives offset and count as i32 constants and expects u32(1i) and u32(2i), while
// the signed one has u32 operands already and gets no conversion. OpBitCount declared as u32 on an
// i32 operand needs a bitcast, whereas OpBitReverse with equal types has none.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    SpirvFunctionBuiltinCallTest,
    ::testing::ValuesIn(std::vector<BuiltinCase>{
        {"ExtractBitsOffsetAndCountAsU32", "%100 = OpBitFieldUExtract %uint %uint_3 %int_1 %int_2",
         'e', "extractBits(3u, u32(1i), u32(2i))"},
        {"SignedExtract", "%100 = OpBitFieldSExtract %int %int_2 %uint_1 %uint_2", 'e',
         "extractBits(2i, 1u, 2u)"},
        {"InsertBits", "%100 = OpBitFieldInsert %int %int_1 %int_2 %int_0 %uint_1", 'i',
         "insertBits(1i, 2i, u32(0i), 1u)"},
        {"CountOneBitsCastToDeclaredType", "%100 = OpBitCount %uint %int_2", 'b',
         "bitcast<u32>(countOneBits(2i))"},
        {"ReverseBitsSameType", "%100 = OpBitReverse %uint %uint_2", 'b', "reverseBits(2u)"},
        {"Derivative", "%100 = OpDPdxCoarse %float %float_1", 'b', "dpdxCoarse(1.0f)"},
        {"Fwidth", "%100 = OpFwidthFine %float %float_2", 'b', "fwidthFine(2.0f)"},
    }),
    [](const ::testing::TestParamInfo<BuiltinCase>& info) { return std::string(info.param.name); });

// Checks both opcode tables through raw SPIR-V opcode numbers, including numbers just outside the
// mapped ranges.
TEST(SpirvFunctionBuiltinForOpcodeTest, MapsCoreOpcodesOnly) {
    EXPECT_EQ(FunctionEmitter::BuiltinForOpcode(148), builtin::Function::kDot);
    EXPECT_EQ(FunctionEmitter::BuiltinForOpcode(203), builtin::Function::kExtractBits);
    // The last of the derivative opcodes, which run from 207 (OpDPdx) to 215.
    EXPECT_EQ(FunctionEmitter::BuiltinForOpcode(215), builtin::Function::kFwidthCoarse);
    EXPECT_EQ(FunctionEmitter::BuiltinForOpcode(206), builtin::Function::kNone);  // OpDPdx - 1
    EXPECT_EQ(FunctionEmitter::BuiltinForOpcode(128), builtin::Function::kNone);  // OpIAdd
    // OpAtomicLoad, the lowest number in the atomic set.
    EXPECT_TRUE(FunctionEmitter::IsAtomicOpcode(227));
    // OpAtomicFAddEXT: it counts as atomic even though translating it fails, as the case
    // FloatAddUnsupported shows.
    EXPECT_TRUE(FunctionEmitter::IsAtomicOpcode(6035));
    // The number after OpAtomicXor (242), so it tests the upper edge of the core atomic range.
    EXPECT_FALSE(FunctionEmitter::IsAtomicOpcode(243));
}

}  // namespace
}  // namespace vesk::reader::spirv::test

namespace vesk::reader::spirv::test {
namespace {

// Two atomic additions to a workgroup variable and a workgroup barrier, through the whole
// reader: the emitter's stubs become atomic builtins and the variable an atomic.
const char* const kAtomicComputeModule = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %main "main"
               OpName %wg "wg"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
   %uint_264 = OpConstant %uint 264
      %p_wg = OpTypePointer Workgroup %uint
         %wg = OpVariable %p_wg Workgroup
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
         %20 = OpAtomicIAdd %uint %wg %uint_2 %uint_0 %uint_1
         %21 = OpAtomicIAdd %uint %wg %uint_2 %uint_0 %uint_1
               OpControlBarrier %uint_2 %uint_2 %uint_264
               OpReturn
               OpFunctionEnd
)";

// Looks at the AST between the two stages: Parse() of the parser has translated the whole module,
// but the transform that replaces the stubs has not run.
TEST(SpirvAtomicParseTest, EmitterMakesOneStubPerAtomic) {
    ParserImpl parser(Assemble(NumberNamedIds(kAtomicComputeModule)));
    ASSERT_TRUE(parser.Parse()) << parser.error();
    std::vector<std::string> stubs;
    for (const ast::Function* fn : parser.builder().AST().Functions()) {
        // The module's real functions are in this list as well, unlike in the emitter test above.
        // They have bodies and are skipped, which leaves the stubs.
        if (fn->body != nullptr) {
            continue;
        }
        std::string text = fn->name->symbol.Name() + "(";
        for (const ast::Parameter* param : fn->params) {
            text +=
                param->name->symbol.Name() + " : " + param->type->identifier->symbol.Name() + ",";
        }
        stubs.push_back(text + ") -> " + fn->return_type->identifier->symbol.Name());
    }
    // The same two signatures as in OneStubPerAtomicInstruction, here for a workgroup variable and
    // reached through the parser's own entry point.
    EXPECT_EQ(stubs, (std::vector<std::string>{"stub_atomicAdd(p0 : u32,p1 : u32,) -> u32",
                                               "stub_atomicAdd_1(p0 : u32,p1 : u32,) -> u32"}));
}

// Runs the same module through the public Parse function, clean-up transforms included, and checks
// the WGSL text that comes out.
TEST(SpirvAtomicParseTest, LoadedProgramUsesAtomicBuiltins) {
    Program program = Parse(Assemble(NumberNamedIds(kAtomicComputeModule)), Options{});
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    ASSERT_TRUE(result.success) << result.error;
    // The SPIR-V declares wg as a plain uint. WGSL allows atomic builtins on atomic types alone,
    // so the declaration must have changed along with the calls.
    EXPECT_NE(result.wgsl.find("var<workgroup> wg : atomic<u32>;\n"), std::string::npos)
        << result.wgsl;
    // The stub argument wg was passed as a reference, and the real builtin takes a pointer: the
    // transform has added the address-of. The barrier follows both atomics, so the order of the
    // instructions is kept.
    EXPECT_NE(result.wgsl.find(R"(fn main_1() {
  let x_20 : u32 = atomicAdd(&(wg), 1u);
  let x_21 : u32 = atomicAdd(&(wg), 1u);
  workgroupBarrier();
  return;
}
)"),
              std::string::npos)
        << result.wgsl;
    // Neither a stub declaration nor a call of one may survive, including under a suffixed name
    // such as stub_atomicAdd_1.
    EXPECT_EQ(result.wgsl.find("stub_"), std::string::npos) << result.wgsl;
}

// Atomics through a pointer that is used twice, so a pointer `let`: the stubs take the location
// the pointer points to, and the clean-ups leave valid atomic calls on the buffer element.
TEST(SpirvAtomicParseTest, AtomicsThroughPointerLetLoad) {
    // %20 is the location of three atomics, and each result feeds the next instruction, which
    // makes the order visible in the output. The compare-exchange has value 1 and comparator 0, so
    // its call must read 0u, 1u. It also covers atomicStore, the atomic without a result.
    Program program = Parse(Assemble(NumberNamedIds(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %buf "buf"
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
               OpDecorate %Buf Block
               OpMemberDecorate %Buf 0 Offset 0
               OpDecorate %rt ArrayStride 4
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
      %int_0 = OpConstant %int 0
         %rt = OpTypeRuntimeArray %uint
        %Buf = OpTypeStruct %rt
      %p_buf = OpTypePointer StorageBuffer %Buf
     %p_sb_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %p_buf StorageBuffer
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
         %20 = OpAccessChain %p_sb_u %buf %int_0 %int_0
         %21 = OpAtomicCompareExchange %uint %20 %uint_1 %uint_0 %uint_0 %uint_1 %uint_0
         %22 = OpAtomicUMax %uint %20 %uint_1 %uint_0 %21
               OpAtomicStore %20 %uint_1 %uint_0 %22
               OpReturn
               OpFunctionEnd
)")),
                            Options{});
    // Validity matters here beyond the text: a program that passed a non-atomic element, or a
    // structure where a u32 is wanted, would fail to resolve.
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const auto result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    ASSERT_TRUE(result.success) << result.error;
    // The pointer let is gone, and each call takes the address of the buffer element directly. The
    // compare-exchange result is reduced to its old_value before x_21 is defined, so atomicMax
    // gets a plain u32.
    EXPECT_NE(result.wgsl.find(R"(fn main_1() {
  let old_value = atomicCompareExchangeWeak(&(buf.field0[0i]), 0u, 1u).old_value;
  let x_21 : u32 = old_value;
  let x_22 : u32 = atomicMax(&(buf.field0[0i]), x_21);
  atomicStore(&(buf.field0[0i]), x_22);
  return;
}
)"),
              std::string::npos)
        << result.wgsl;
}

}  // namespace
}  // namespace vesk::reader::spirv::test
