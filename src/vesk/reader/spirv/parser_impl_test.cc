// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser_impl.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl_test_support.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv {
namespace {

using test::Assemble;
using test::SpirvParserTest;

constexpr const char* kPreamble = R"(
OpCapability Shader
OpMemoryModel Logical GLSL450
)";

constexpr const char* kImportPreamble = R"(
OpCapability Shader
OpExtension "SPV_KHR_non_semantic_info"
)";

constexpr const char* kVoidFn = R"(
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
)";

/// A body-only function %id: `OpFunction`, a label, the given instructions, a return.
std::string Fn(const std::string& id, const std::string& body = "") {
    return "%" + id + " = OpFunction %void None %voidfn\n%l" + id + " = OpLabel\n" + body +
           "OpReturn\nOpFunctionEnd\n";
}

/// A compute module: entry point "main" on %1 with the given execution modes and extra
/// declarations.
std::string ComputeModule(const std::string& modes, const std::string& decls = "") {
    return std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" + modes + decls +
           kVoidFn + Fn("1");
}

TEST_F(SpirvParserTest, ValidatorMessages) {
    ParserImpl empty({});
    EXPECT_FALSE(empty.Parse());
    EXPECT_EQ(empty.error(), "line:0: Invalid SPIR-V magic number.");

    auto& p = Make(ComputeModule(""));
    EXPECT_FALSE(p.Parse());
    EXPECT_EQ(p.error().rfind("line:3: [VUID-StandaloneSpirv-LocalSize-06426] In the Vulkan "
                              "environment, GLCompute execution model entry points require",
                              0),
              0u)
        << p.error();
}

TEST_F(SpirvParserTest, EntryPointNameMustBeAnIdentifier) {
    auto& p = Make(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main-1\"\n" +
                   "OpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn + Fn("1"));
    EXPECT_FALSE(p.Parse());
    EXPECT_EQ(p.error(), "entry point name is not a valid WGSL identifier: main-1");
}

TEST_F(SpirvParserTest, EntryPointGetsInnerFunctionAndWrapper) {
    auto& p = Make(ComputeModule("OpExecutionMode %1 LocalSize 8 1 1\n"));
    ASSERT_TRUE(p.Parse()) << p.error();
    EXPECT_EQ(Wgsl(), R"(fn main_1() {
  return;
}

@compute @workgroup_size(8i, 1i, 1i)
fn main() {
  main_1();
}
)");
}

struct ImportCase {
    std::string name;
    bool glsl;
    bool ignored;
    std::string error;
};

class SpirvParserImportTest : public SpirvParserTest,
                              public testing::WithParamInterface<ImportCase> {};

TEST_P(SpirvParserImportTest, ClassifiesImports) {
    const auto& param = GetParam();
    auto& p = Make(std::string(kImportPreamble) + "%7 = OpExtInstImport \"" + param.name +
                   "\"\nOpMemoryModel Logical GLSL450\n" +
                   "OpEntryPoint GLCompute %1 \"main\"\nOpExecutionMode %1 LocalSize 1 1 1\n" +
                   kVoidFn + Fn("1"));
    ASSERT_TRUE(p.BuildInternalModule());
    EXPECT_EQ(p.ClassifyExtInstImports(), param.error.empty());
    EXPECT_EQ(p.error(), param.error);
    EXPECT_EQ(p.GlslImportIds().count(7), param.glsl ? 1u : 0u);
    EXPECT_EQ(p.IgnoredImportIds().count(7), param.ignored ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    SpirvParserTest,
    SpirvParserImportTest,
    testing::Values(ImportCase{"GLSL.std.450", true, false, ""},
                    ImportCase{"NonSemantic.Shader.DebugInfo.100", false, true, ""},
                    ImportCase{"OpenCL.std", false, false,
                               "Unrecognized extended instruction set: OpenCL.std"},
                    ImportCase{"NonSemantic.ClspvReflection.5", false, true, ""}));

TEST_F(SpirvParserTest, NonSemanticImportIsAcceptedThroughValidation) {
    ASSERT_TRUE(BuildAndParseDeclarations(
        std::string(kImportPreamble) +
        "%7 = OpExtInstImport \"NonSemantic.Shader.DebugInfo.100\"\n" +
        "%8 = OpExtInstImport \"GLSL.std.450\"\n%9 = OpExtInstImport \"GLSL.std.450\"\n" +
        "OpMemoryModel Logical GLSL450\n" +
        "OpEntryPoint GLCompute %1 \"main\"\nOpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn +
        Fn("1")))
        << parser().error();
    EXPECT_EQ(parser().IgnoredImportIds().count(7), 1u);
    EXPECT_EQ(parser().GlslImportIds().size(), 2u);
}

std::vector<uint32_t> FunctionIds(const ParserImpl& p) {
    std::vector<uint32_t> ids;
    for (const auto* f : p.FunctionsCalleesFirst()) {
        ids.push_back(f->result_id());
    }
    return ids;
}

TEST_F(SpirvParserTest, FunctionsCalleesFirst) {
    ASSERT_TRUE(BuildAndParseDeclarations(std::string(kPreamble) +
                                          "OpEntryPoint GLCompute %11 \"main\"\n" +
                                          "OpExecutionMode %11 LocalSize 1 1 1\n" + kVoidFn +
                                          Fn("10") + Fn("11", "%20 = OpFunctionCall %void %12\n") +
                                          Fn("12", "%21 = OpFunctionCall %void %13\n") + Fn("13")))
        << parser().error();
    EXPECT_EQ(FunctionIds(parser()), (std::vector<uint32_t>{10, 13, 12, 11}));
}

TEST_F(SpirvParserTest, LongCallChainIsOrderedWithoutRecursion) {
    // Function i calls function i + 1. Validation of such a module takes minutes, so the module
    // is written as words and only built.
    constexpr uint32_t kCount = 100000;
    constexpr uint32_t kVoid = 1;
    constexpr uint32_t kVoidFnType = 2;
    constexpr uint32_t kFirstFunction = 3;
    uint32_t next_id = kFirstFunction + kCount;
    auto inst = [](uint32_t opcode, std::vector<uint32_t> operands) {
        std::vector<uint32_t> words{(uint32_t(operands.size() + 1) << 16) | opcode};
        words.insert(words.end(), operands.begin(), operands.end());
        return words;
    };
    std::vector<std::vector<uint32_t>> insts = {
        inst(17, {1}),                                 // OpCapability Shader
        inst(14, {0, 1}),                              // OpMemoryModel Logical GLSL450
        inst(15, {5, kFirstFunction, 0x6e69616d, 0}),  // OpEntryPoint GLCompute "main"
        inst(16, {kFirstFunction, 17, 1, 1, 1}),       // OpExecutionMode LocalSize 1 1 1
        inst(19, {kVoid}),                             // OpTypeVoid
        inst(33, {kVoidFnType, kVoid}),                // OpTypeFunction
    };
    for (uint32_t i = 0; i < kCount; i++) {
        const uint32_t id = kFirstFunction + i;
        insts.push_back(inst(54, {kVoid, id, 0, kVoidFnType}));  // OpFunction
        insts.push_back(inst(248, {next_id++}));                 // OpLabel
        if (i + 1 < kCount) {
            insts.push_back(inst(57, {kVoid, next_id++, id + 1}));  // OpFunctionCall
        }
        insts.push_back(inst(253, {}));  // OpReturn
        insts.push_back(inst(56, {}));   // OpFunctionEnd
    }
    std::vector<uint32_t> words{0x07230203, 0x00010300, 0, next_id, 0};
    for (const auto& i : insts) {
        words.insert(words.end(), i.begin(), i.end());
    }
    ParserImpl p(words);
    ASSERT_TRUE(p.BuildInternalModule());
    const auto& order = p.FunctionsCalleesFirst();
    ASSERT_EQ(order.size(), kCount);
    // The last function of the chain comes first, the entry point last.
    const spvtools::opt::Function* last = nullptr;
    for (const auto& function : *p.module()) {
        last = &function;
    }
    EXPECT_EQ(order.front(), last);
    EXPECT_EQ(order.back(), &*p.module()->begin());
}

TEST_F(SpirvParserTest, SourceOfInstruction) {
    ASSERT_TRUE(BuildAndParseDeclarations(
        std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
        "OpExecutionMode %1 LocalSize 1 1 1\n" + "%s = OpString \"a.comp\"\n" + kVoidFn +
        "%f32 = OpTypeFloat 32\n" +
        "%1 = OpFunction %void None %voidfn\n%l1 = OpLabel\n"
        "OpLine %s 10 4\n%v = OpUndef %f32\nOpNoLine\n%u = OpUndef %f32\nOpReturn\n"
        "OpFunctionEnd\n"))
        << parser().error();
    auto& p = parser();
    const auto* entry_point = &*p.module()->entry_points().begin();
    EXPECT_EQ(p.SourceOfInstruction(entry_point).range.begin.line, 3u);
    EXPECT_EQ(p.SourceOfInstruction(entry_point).range.begin.column, 0u);
    EXPECT_EQ(p.SourceOfInstruction(entry_point).range.end.line, 3u);
    EXPECT_EQ(p.SourceOfInstruction(nullptr).range.begin.line, 0u);

    std::vector<const spvtools::opt::Instruction*> body;
    for (const auto& inst : *p.module()->begin()->begin()) {
        body.push_back(&inst);
    }
    ASSERT_EQ(body.size(), 3u);  // %v, %u, OpReturn
    EXPECT_EQ(p.SourceOfInstruction(body[0]).range.begin.line, 10u);
    EXPECT_EQ(p.SourceOfInstruction(body[0]).range.begin.column, 4u);
    // After OpNoLine, instructions map to their position in the walk again.
    EXPECT_NE(p.SourceOfInstruction(body[1]).range.begin.line, 10u);
    EXPECT_EQ(p.SourceOfInstruction(body[1]).range.begin.column, 0u);
    EXPECT_EQ(p.SourceOfInstruction(body[2]).range.begin.line,
              p.SourceOfInstruction(body[1]).range.begin.line + 1);
}

// A variable or function parameter is described from its own words: the text is what the
// disassembler writes for it in its module, for each storage class, with and without an
// initializer.
TEST_F(SpirvParserTest, DeclarationsAreDescribedAsTheDisassemblerWritesThem) {
    auto& p = Make(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" + kVoidFn + R"(
%f32 = OpTypeFloat 32
%one = OpConstant %f32 1
%pp = OpTypePointer Private %f32
%pf = OpTypePointer Function %f32
%pw = OpTypePointer Workgroup %f32
%pu = OpTypePointer Uniform %f32
%ps = OpTypePointer StorageBuffer %f32
%pi = OpTypePointer Input %f32
%po = OpTypePointer Output %f32
%pc = OpTypePointer PushConstant %f32
%pk = OpTypePointer UniformConstant %f32
%vp = OpVariable %pp Private
%vq = OpVariable %pp Private %one
%vw = OpVariable %pw Workgroup
%vu = OpVariable %pu Uniform
%vs = OpVariable %ps StorageBuffer
%vi = OpVariable %pi Input
%vo = OpVariable %po Output %one
%vc = OpVariable %pc PushConstant
%vk = OpVariable %pk UniformConstant
%fnf = OpTypeFunction %void %f32 %pf
%2 = OpFunction %void None %fnf
%a = OpFunctionParameter %f32
%b = OpFunctionParameter %pf
%l2 = OpLabel
%vf = OpVariable %pf Function %one
%vg = OpVariable %pf Function
OpReturn
OpFunctionEnd
)" + Fn("1"));
    ASSERT_TRUE(p.BuildInternalModule()) << p.error();
    size_t described = 0;
    p.module()->ForEachInst([&](const spvtools::opt::Instruction* inst) {
        if (inst->opcode() == spv::Op::OpVariable ||
            inst->opcode() == spv::Op::OpFunctionParameter) {
            EXPECT_EQ(p.DescribeDeclaration(*inst), inst->PrettyPrint());
            described++;
        }
    });
    EXPECT_EQ(described, 13u);
    // Other instructions are written by the disassembler in their module.
    for (const auto& inst : p.module()->types_values()) {
        if (inst.opcode() == spv::Op::OpConstant) {
            EXPECT_EQ(p.DescribeDeclaration(inst), inst.PrettyPrint());
        }
    }
}

// Every instruction's recorded location against a numbering made with the module's own walk of
// its instructions, OpLine and OpNoLine included: a walk that visits any instruction out of that
// order shifts the numbers of all that follow. Modules with parameters, several blocks and
// functions and line instructions attached at each level; the last has an import other than
// GLSL.std.450 and a non-semantic instruction between functions. A pointer type that the reader
// adds to the module after the instructions were counted has no location and moves no other.
class SpirvLineNumbersTest : public SpirvParserTest,
                             public testing::WithParamInterface<const char*> {};

TEST_P(SpirvLineNumbersTest, MatchTheModuleWalk) {
    auto& p = Make(GetParam());
    ASSERT_TRUE(p.BuildInternalModule()) << p.error();
    std::unordered_set<const spvtools::opt::Instruction*> counted;
    p.module()->ForEachInst([&](const spvtools::opt::Instruction* inst) { counted.insert(inst); },
                            true);
    ASSERT_TRUE(p.RegisterLineNumbers());
    uint32_t f32 = 0;
    for (const auto& inst : p.module()->types_values()) {
        if (inst.opcode() == spv::Op::OpTypeFloat) {
            f32 = inst.result_id();
        }
    }
    ASSERT_NE(f32, 0u);
    const uint32_t added = p.PointerTypeTo(f32, uint32_t(spv::StorageClass::Private));
    ASSERT_NE(added, 0u);
    const auto* added_inst = p.module()->context()->get_def_use_mgr()->GetDef(added);
    ASSERT_NE(added_inst, nullptr);
    ASSERT_EQ(counted.count(added_inst), 0u);

    size_t number = 0;
    size_t checked = 0;
    bool in_line = false;
    Source::Location line_location{};
    p.module()->ForEachInst(
        [&](const spvtools::opt::Instruction* inst) {
            const Source source = p.SourceOfInstruction(inst);
            if (!counted.count(inst)) {
                EXPECT_EQ(source.range.begin.line, 0u) << inst->PrettyPrint();
                return;
            }
            number++;
            if (inst->opcode() == spv::Op::OpNoLine) {
                in_line = false;
            } else if (inst->opcode() == spv::Op::OpLine) {
                in_line = true;
                line_location = {inst->GetSingleWordInOperand(1), inst->GetSingleWordInOperand(2)};
            }
            const Source::Location expected =
                in_line ? line_location : Source::Location{uint32_t(number), 0};
            EXPECT_EQ(source.range.begin.line, expected.line) << inst->PrettyPrint();
            EXPECT_EQ(source.range.begin.column, expected.column) << inst->PrettyPrint();
            checked++;
        },
        true);
    EXPECT_EQ(checked, counted.size());
    EXPECT_GT(checked, 20u);
}

INSTANTIATE_TEST_SUITE_P(SpirvParserTest,
                         SpirvLineNumbersTest,
                         ::testing::Values(R"(
OpCapability Shader
%glsl = OpExtInstImport "GLSL.std.450"
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%file = OpString "a.comp"
OpName %main "main"
OpLine %file 1 1
%void = OpTypeVoid
OpNoLine
%f32 = OpTypeFloat 32
%voidfn = OpTypeFunction %void
%fn = OpTypeFunction %f32 %f32 %f32
%one = OpConstant %f32 1
OpLine %file 2 2
%helper = OpFunction %f32 None %fn
OpLine %file 3 3
%a = OpFunctionParameter %f32
OpNoLine
%b = OpFunctionParameter %f32
OpLine %file 4 4
%entry = OpLabel
%sum = OpFAdd %f32 %a %b
OpNoLine
OpBranch %next
OpLine %file 5 5
%next = OpLabel
%abs = OpExtInst %f32 %glsl FAbs %sum
OpReturnValue %abs
OpLine %file 6 6
OpFunctionEnd
%main = OpFunction %void None %voidfn
%body = OpLabel
%r = OpFunctionCall %f32 %helper %one %one
OpNoLine
OpReturn
OpFunctionEnd
)",
                                           R"(
OpCapability Shader
OpExtension "SPV_KHR_non_semantic_info"
%ns = OpExtInstImport "NonSemantic.Example"
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %main "main"
OpExecutionMode %main LocalSize 1 1 1
%file = OpString "b.comp"
%void = OpTypeVoid
%f32 = OpTypeFloat 32
%voidfn = OpTypeFunction %void
%fn = OpTypeFunction %void %f32
OpLine %file 7 7
%helper = OpFunction %void None %fn
%a = OpFunctionParameter %f32
%entry = OpLabel
%x = OpExtInst %void %ns 1 %a
OpReturn
OpFunctionEnd
%y = OpExtInst %void %ns 2
OpNoLine
%main = OpFunction %void None %voidfn
%body = OpLabel
OpReturn
OpFunctionEnd
%z = OpExtInst %void %ns 3
)"));

WorkgroupDims SizeOf(const ParserImpl& p, uint32_t function_id) {
    auto found = p.EntryPointsByFunction().find(function_id);
    if (found == p.EntryPointsByFunction().end() || found->second.empty()) {
        ADD_FAILURE() << "no entry point on %" << function_id;
        return {};
    }
    return found->second[0].workgroup_size;
}

TEST_F(SpirvParserTest, WorkgroupSizes) {
    ASSERT_TRUE(BuildAndParseDeclarations(ComputeModule("OpExecutionMode %1 LocalSize 8 4 1\n")))
        << parser().error();
    auto size = SizeOf(parser(), 1);
    EXPECT_EQ(std::vector<uint32_t>({size.x, size.y, size.z}), std::vector<uint32_t>({8, 4, 1}));

    ASSERT_TRUE(BuildAndParseDeclarations(
        std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
        "OpExecutionMode %1 LocalSize 8 4 1\nOpDecorate %wg BuiltIn WorkgroupSize\n" + kVoidFn +
        "%uint = OpTypeInt 32 0\n%v3 = OpTypeVector %uint 3\n%c16 = OpConstant %uint 16\n"
        "%c1 = OpConstant %uint 1\n%wg = OpConstantComposite %v3 %c16 %c1 %c1\n" +
        Fn("1")))
        << parser().error();
    size = SizeOf(parser(), 1);
    EXPECT_EQ(std::vector<uint32_t>({size.x, size.y, size.z}), std::vector<uint32_t>({16, 1, 1}));
    EXPECT_EQ(parser().WorkgroupSizeBuiltin().component_ids[0], 7u);  // %c16 is the 7th id

    ASSERT_TRUE(BuildAndParseDeclarations(std::string(kPreamble) +
                                          "OpEntryPoint Vertex %1 \"main\"\n" + kVoidFn + Fn("1")))
        << parser().error();
    size = SizeOf(parser(), 1);
    EXPECT_EQ(std::vector<uint32_t>({size.x, size.y, size.z}), std::vector<uint32_t>({0, 0, 0}));
    EXPECT_EQ(parser().EntryPointsByFunction().at(1)[0].stage, ast::PipelineStage::kVertex);
}

TEST_F(SpirvParserTest, WorkgroupSizeComponentMustBeAConstant) {
    // Built without validation: the parser must not trust the composite's shape.
    auto& p = Make(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                   "OpDecorate %wg BuiltIn WorkgroupSize\n" + kVoidFn +
                   "%uint = OpTypeInt 32 0\n%v3 = OpTypeVector %uint 3\n"
                   "%c16 = OpConstant %uint 16\n%wg = OpConstantComposite %v3 %c16\n" +
                   Fn("1"));
    ASSERT_TRUE(p.BuildInternalModule());
    EXPECT_FALSE(p.FindWorkgroupSizeBuiltin());
    EXPECT_EQ(p.error(), "invalid component 1 of workgroupsize no definition");
    EXPECT_EQ(p.WorkgroupSizeBuiltin().component_values[0], 16u);
}

TEST_F(SpirvParserTest, EntryPointNamesAndInterfaces) {
    ASSERT_TRUE(BuildAndParseDeclarations(
        std::string(kPreamble) + "OpEntryPoint Vertex %4 \"main\"\n" +
        "OpEntryPoint Fragment %9 \"main\"\nOpExecutionMode %9 OriginUpperLeft\n" + kVoidFn +
        Fn("4") + Fn("9")))
        << parser().error();
    auto& p = parser();
    EXPECT_EQ(p.namer().Name(4), "main");
    EXPECT_EQ(p.namer().Name(9), "main_1");
    const auto& vs = p.EntryPointsByFunction().at(4);
    const auto& fs = p.EntryPointsByFunction().at(9);
    ASSERT_EQ(vs.size(), 1u);
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_EQ(vs[0].name, "main");
    EXPECT_EQ(vs[0].inner_name, "main_2");
    EXPECT_TRUE(vs[0].owns_inner_function);
    EXPECT_EQ(fs[0].inner_name, "main_3");
    EXPECT_TRUE(fs[0].owns_inner_function);
    EXPECT_EQ(fs[0].stage, ast::PipelineStage::kFragment);

    ASSERT_TRUE(BuildAndParseDeclarations(
        std::string(kPreamble) + "OpEntryPoint Vertex %1 \"vs\" %9 %8 %4 %2 %7\n" +
        "OpEntryPoint Vertex %1 \"fs\"\n" +
        "OpDecorate %9 Location 0\nOpDecorate %4 Location 1\nOpDecorate %7 Location 2\n" +
        "OpDecorate %8 Location 0\nOpDecorate %2 Location 1\n" + kVoidFn +
        "%f32 = OpTypeFloat 32\n%pin = OpTypePointer Input %f32\n"
        "%pout = OpTypePointer Output %f32\n"
        "%9 = OpVariable %pin Input\n%4 = OpVariable %pin Input\n%7 = OpVariable %pin Input\n"
        "%8 = OpVariable %pout Output\n%2 = OpVariable %pout Output\n" +
        Fn("1")))
        << parser().error();
    const auto& records = parser().EntryPointsByFunction().at(1);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(std::vector<uint32_t>(records[0].inputs.begin(), records[0].inputs.end()),
              (std::vector<uint32_t>{4, 7, 9}));
    EXPECT_EQ(std::vector<uint32_t>(records[0].outputs.begin(), records[0].outputs.end()),
              (std::vector<uint32_t>{2, 8}));
    EXPECT_EQ(records[0].name, "vs");
    EXPECT_EQ(records[1].name, "fs");
    EXPECT_EQ(records[0].inner_name, "vs_1");
    EXPECT_EQ(records[1].inner_name, "vs_1");
    EXPECT_TRUE(records[0].owns_inner_function);
    EXPECT_FALSE(records[1].owns_inner_function);
}

TEST_F(SpirvParserTest, DebugNames) {
    // Built without validation, which rejects the member index past the last member.
    ASSERT_TRUE(BuildAndParseDeclarations(
        std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
            "OpExecutionMode %1 LocalSize 1 1 1\nOpName %10 \"alias\"\nOpName %10 \"other\"\n"
            "OpName %7 \"x_11\"\nOpName %6 \"\"\nOpName %8 \"a_name_of_twenty_chr\"\n"
            "OpMemberName %7 0 \"target\"\nOpMemberName %7 5 \"past\"\n" +
            kVoidFn +
            "%6 = OpTypeInt 32 0\n%7 = OpTypeStruct %6 %6\n%8 = OpTypePointer Private %7\n"
            "%10 = OpVariable %8 Private\n" +
            Fn("1"),
        /*validate=*/false))
        << parser().error();
    auto& names = parser().namer();
    EXPECT_EQ(names.Name(10), "alias_1");
    EXPECT_EQ(names.Name(7), "x_11");
    EXPECT_EQ(names.Name(11), "x_11_1");
    EXPECT_EQ(names.Name(6), "x_6");  // the empty name is ignored
    // Its terminating zero has a word of its own.
    EXPECT_EQ(names.Name(8), "a_name_of_twenty_chr");
    EXPECT_EQ(names.Name(1), "main");
    EXPECT_EQ(names.GetMemberName(7, 0), "target_1");
    EXPECT_EQ(names.GetMemberName(7, 1), "field1");
    EXPECT_EQ(names.GetMemberName(7, 5), "");
}

struct BuiltinEntryNameCase {
    /// The entry point's name in the module
    std::string name;
    /// The names of the entry point and of the function implementing it in the program read,
    /// or "" for a module that is refused with `error`
    std::string entry_point;
    std::string inner;
    std::string error;
};

class SpirvEntryPointNameTest : public testing::TestWithParam<BuiltinEntryNameCase> {};

// An entry point keeps its name where WGSL can hold it: a builtin word that the program does not
// spell otherwise names a module-scope function (whose implementation gets the second derived
// name: the first went to the function's id, which the builtin word could not name). A keyword or
// reserved word, or a builtin word that the program also needs (the `min` and `u32` it calls and
// declares), is refused.
TEST_P(SpirvEntryPointNameTest, EntryPointNamedAfterAWordOfWgsl) {
    const BuiltinEntryNameCase& c = GetParam();
    const std::string module = R"(
OpCapability Shader
%glsl = OpExtInstImport "GLSL.std.450"
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %1 ")" + c.name +
                               R"("
OpExecutionMode %1 LocalSize 1 1 1
OpName %v "v"
%void = OpTypeVoid
%voidfn = OpTypeFunction %void
%uint = OpTypeInt 32 0
%ptr = OpTypePointer Private %uint
%v = OpVariable %ptr Private
%uint_2 = OpConstant %uint 2
%1 = OpFunction %void None %voidfn
%l = OpLabel
%x = OpLoad %uint %v
%m = OpExtInst %uint %glsl UMin %x %uint_2
OpStore %v %m
OpReturn
OpFunctionEnd
)";
    Program program = Parse(Assemble(module), Options{});
    if (!c.error.empty()) {
        ASSERT_FALSE(program.IsValid());
        EXPECT_EQ(program.Diagnostics().Str(), "error: " + c.error);
        return;
    }
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    const writer::wgsl::Result wgsl = writer::wgsl::Generate(&program, {});
    ASSERT_TRUE(wgsl.success) << wgsl.error;
    EXPECT_EQ(wgsl.wgsl, R"(var<private> v : u32;

fn )" + c.inner + R"(() {
  let x_10 : u32 = v;
  v = min(x_10, 2u);
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn )" + c.entry_point + R"(() {
  )" + c.inner + R"(();
}
)");
}

INSTANTIATE_TEST_SUITE_P(
    SpirvParserTest,
    SpirvEntryPointNameTest,
    testing::Values(
        BuiltinEntryNameCase{"main", "main", "main_1", ""},
        BuiltinEntryNameCase{"read", "read", "read_2", ""},
        BuiltinEntryNameCase{"position", "position", "position_2", ""},
        BuiltinEntryNameCase{"select", "select", "select_2", ""},
        BuiltinEntryNameCase{"vec4", "vec4", "vec4_2", ""},
        BuiltinEntryNameCase{"perspective", "perspective", "perspective_2", ""},
        BuiltinEntryNameCase{"rgba8unorm", "rgba8unorm", "rgba8unorm_2", ""},
        BuiltinEntryNameCase{"workgroup", "workgroup", "workgroup_2", ""},
        BuiltinEntryNameCase{"min", "", "",
                             "entry point name is not a valid WGSL identifier in this program: "
                             "min is WGSL's predeclared builtin function, which the program uses "
                             "as well"},
        BuiltinEntryNameCase{"u32", "", "",
                             "entry point name is not a valid WGSL identifier in this program: "
                             "u32 is WGSL's predeclared type, which the program uses as well"},
        BuiltinEntryNameCase{"private", "", "",
                             "entry point name is not a valid WGSL identifier in this program: "
                             "private is WGSL's predeclared address space, which the program "
                             "uses as well"},
        BuiltinEntryNameCase{"loop", "", "",
                             "entry point name is not a valid WGSL identifier: loop is a WGSL "
                             "keyword or reserved word"},
        BuiltinEntryNameCase{"target", "", "",
                             "entry point name is not a valid WGSL identifier: target is a WGSL "
                             "keyword or reserved word"}),
    [](const testing::TestParamInfo<BuiltinEntryNameCase>& info) { return info.param.name; });

struct IdentifierCase {
    std::string name;
    bool expected;
};

class SpirvIsWgslIdentifierTest : public testing::TestWithParam<IdentifierCase> {};

TEST_P(SpirvIsWgslIdentifierTest, Classifies) {
    EXPECT_EQ(IsWgslIdentifier(GetParam().name), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(SpirvParserTest,
                         SpirvIsWgslIdentifierTest,
                         testing::Values(IdentifierCase{"main", true},
                                         IdentifierCase{"a1_b", true},
                                         IdentifierCase{"_a", true},
                                         IdentifierCase{"_1", true},
                                         IdentifierCase{"loop", true},
                                         IdentifierCase{"", false},
                                         IdentifierCase{"_", false},
                                         IdentifierCase{"__a", false},
                                         IdentifierCase{"1a", false},
                                         IdentifierCase{"main-1", false},
                                         IdentifierCase{"a.b", false},
                                         IdentifierCase{"caf\xc3\xa9", false}));

// The words of a module whose types are `types` (assembly).
std::vector<uint32_t> TypeModule(const std::string& types) {
    return Assemble(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                    "OpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn + types + Fn("1"));
}

// Each module is checked in both byte orders, and with its id bound as assembled and past the
// module's word count (where the check keeps its sizes in a hash map rather than a table by id):
// all four stop at the same type.
void ExpectTypesTooLarge(std::vector<uint32_t> words) {
    std::string first_error;
    for (int variant = 0; variant < 4; variant++) {
        const bool swap = (variant & 1) != 0;
        std::vector<uint32_t> input = words;
        if ((variant & 2) != 0) {
            input[3] = 0xffffffffu;
        }
        if (swap) {
            for (auto& w : input) {
                w = __builtin_bswap32(w);
            }
        }
        ParserImpl p(input);
        EXPECT_FALSE(p.Parse());
        EXPECT_FALSE(p.ValidatorRan());
        EXPECT_EQ(p.error().rfind("unsupported: types too large or too deeply nested (more than "
                                  "1000000 type nodes at ID %",
                                  0),
                  0u)
            << p.error().substr(0, 200);
        if (variant == 0) {
            first_error = p.error();
        }
        EXPECT_EQ(p.error(), first_error) << variant;
    }
}

// Records how an observer is told of the calls into SPIRV-Tools.
class CountingObserver : public SpirvToolsObserver {
  public:
    void Enter() override {
        entered++;
        depth++;
        deepest = std::max(deepest, depth);
    }
    void Leave() override {
        left++;
        depth--;
    }
    int entered = 0;
    int left = 0;
    int depth = 0;
    int deepest = 0;
};

// A benchmark sums the time between Enter and Leave: the brackets must pair up and never nest,
// or time would be counted twice or lost. A valid module passes through all of them: context
// creation, validation, module building with its analyses, and destruction.
TEST(SpirvToolsObserverTest, BracketsPairUpWithoutNesting) {
    CountingObserver observer;
    SpirvToolsObserver* previous = SetSpirvToolsObserver(&observer);
    {
        ParserImpl p(TypeModule("%u = OpTypeInt 32 0\n"));
        EXPECT_TRUE(p.Parse()) << p.error();
    }
    EXPECT_EQ(SetSpirvToolsObserver(previous), &observer);
    EXPECT_EQ(observer.entered, 4);
    EXPECT_EQ(observer.left, observer.entered);
    EXPECT_EQ(observer.depth, 0);
    EXPECT_EQ(observer.deepest, 1);
}

TEST(SpirvParserTypeSizeTest, NestedArraysAreRejected) {
    std::string types = "%u = OpTypeInt 32 0\n%n = OpConstant %u 2\n%a0 = OpTypeArray %u %n\n";
    for (int i = 1; i < 2000; i++) {
        types += "%a" + std::to_string(i) + " = OpTypeArray %a" + std::to_string(i - 1) + " %n\n";
    }
    ExpectTypesTooLarge(TypeModule(types));
}

TEST(SpirvParserTypeSizeTest, StructureDiamondIsRejected) {
    std::string types = "%u = OpTypeInt 32 0\n%s0 = OpTypeStruct %u %u\n";
    for (int i = 1; i < 30; i++) {
        std::string below = "%s" + std::to_string(i - 1);
        types += "%s" + std::to_string(i) + " = OpTypeStruct " + below + " " + below + "\n";
    }
    ExpectTypesTooLarge(TypeModule(types));
}

TEST(SpirvParserTypeSizeTest, CorpusModulesPassTheCheck) {
    VESK_REQUIRE_CORPUS();
    const std::string dir = VESK_CORPUS_DIR "/../spirv";
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr) << dir;
    size_t count = 0;
    while (dirent* entry = readdir(d)) {
        std::string name = entry->d_name;
        if (name.size() < 4 || name.substr(name.size() - 4) != ".spv") {
            continue;
        }
        std::ifstream file(dir + "/" + name, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        ParserImpl p(words);
        EXPECT_TRUE(p.CheckTypeSizes()) << name << ": " << p.error();
        EXPECT_TRUE(p.CheckStructuredNesting()) << name << ": " << p.error();
        count++;
    }
    closedir(d);
    EXPECT_GT(count, 100u);
}

// The reader's message for structured control flow that nests too deeply.
bool IsNestingError(const std::string& error) {
    return error.rfind("structured control flow nested too deeply: the statements of block %", 0) ==
               0 &&
           error.find(" statement scopes deep, beyond the limit of 127") != std::string::npos;
}

// A compute module whose body nests `depth` selections, or loops, one inside the other. The
// merge blocks come after the innermost block, innermost first; or, for selections, each
// right after the header nested two deeper (`early_merges`), a legal order in which a merge
// block comes long before the constructs inside its construct end.
std::vector<uint32_t> NestedModule(int depth, bool loops, bool early_merges = false) {
    std::string body = "%1 = OpFunction %void None %voidfn\n%entry = OpLabel\nOpBranch %h0\n";
    auto n = [](const char* prefix, int k) { return std::string(prefix) + std::to_string(k); };
    auto merge = [&](int k) {
        std::string text;
        if (loops) {
            text += n("%c", k) + " = OpLabel\nOpBranch " + n("%h", k) + "\n";
        }
        text += n("%m", k) + " = OpLabel\n";
        if (k == 0) {
            return text + "OpReturn\n";
        }
        return text + "OpBranch " + (loops ? n("%c", k - 1) : n("%m", k - 1)) + "\n";
    };
    for (int k = 0; k < depth; k++) {
        const std::string inner = k + 1 < depth ? n("%h", k + 1) : "%inner";
        body += n("%h", k) + " = OpLabel\n";
        body += loops ? "OpLoopMerge " + n("%m", k) + " " + n("%c", k) + " None\n"
                      : "OpSelectionMerge " + n("%m", k) + " None\n";
        body += "OpBranchConditional %cond " + inner + " " + n("%m", k) + "\n";
        if (early_merges && k > 0) {
            body += merge(k - 1);
        }
    }
    body += "%inner = OpLabel\n";
    body += "OpBranch " + (loops ? n("%c", depth - 1) : n("%m", depth - 1)) + "\n";
    for (int k = early_merges ? 0 : depth - 1; k >= 0; k--) {
        body += merge(early_merges ? depth - 1 : k);
    }
    body += "OpFunctionEnd\n";
    return Assemble(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                    "OpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn +
                    "%bool = OpTypeBool\n%cond = OpConstantTrue %bool\n" + body);
}

// The validator takes minutes over a thousand nested constructs, which the translation refuses
// anyway: the depth is measured on the words first. Each module is refused in both byte orders,
// and with its id bound past its word count.
TEST(SpirvParserNestingTest, DeepNestingIsRefusedBeforeValidation) {
    for (bool loops : {false, true}) {
        SCOPED_TRACE(loops ? "loops" : "selections");
        ParserImpl shallow(NestedModule(20, loops));
        EXPECT_TRUE(shallow.Parse()) << shallow.error();
        EXPECT_TRUE(shallow.ValidatorRan());
        const std::vector<uint32_t> words = NestedModule(1000, loops);
        ASSERT_FALSE(words.empty());
        for (int variant = 0; variant < 4; variant++) {
            std::vector<uint32_t> input = words;
            if ((variant & 2) != 0) {
                input[3] = 0xffffffffu;
            }
            if ((variant & 1) != 0) {
                for (auto& w : input) {
                    w = __builtin_bswap32(w);
                }
            }
            ParserImpl p(input);
            EXPECT_FALSE(p.Parse());
            EXPECT_FALSE(p.ValidatorRan());
            EXPECT_TRUE(IsNestingError(p.error())) << variant << ": " << p.error();
        }
    }
}

enum class Nest {
    kSelection,
    kSwitch,
    kSwitchAroundSelections,
    kWhileLoop,
    kDoWhileLoop,
    kSelectionAroundEndlessLoops,
    kSelectionAroundReturningLoops,
};

// What the innermost block holds: nothing, one instruction that is a statement of its own, or
// (kOneTarget) nothing but a conditional branch whose two targets are the same block; or
// (kReturn) nothing but the return that ends it, a statement of its own.
enum class Inner {
    kNothing,
    kStore,
    kBarrier,
    kImageWrite,
    kAtomicStore,
    kCopyMemory,
    kOneTarget,
    kReturn,
};

// A compute module whose body nests `depth` constructs of one kind, or a switch around
// selections, or a selection around loops left by no branch, the innermost block holding
// `inner`. A while loop's header branches to its merge or into its body; a do-while loop's
// header branches into its body, and its continue target back or out; the header of a loop left
// by no branch branches into its body, its continue target back, and nothing reaches its merge:
// the loop never ends, or its innermost block returns.
std::vector<uint32_t> NestedShapeModule(Nest kind, int depth, Inner inner_kind) {
    const bool returning = kind == Nest::kSelectionAroundReturningLoops;
    const bool endless = kind == Nest::kSelectionAroundEndlessLoops || returning;
    const bool loop = kind == Nest::kWhileLoop || kind == Nest::kDoWhileLoop || endless;
    auto n = [](const char* prefix, int k) { return std::string(prefix) + std::to_string(k); };
    std::string body = "%1 = OpFunction %void None %voidfn\n%entry = OpLabel\nOpBranch %h0\n";
    for (int k = 0; k < depth; k++) {
        const std::string inner = k + 1 < depth ? n("%h", k + 1) : "%inner";
        body += n("%h", k) + " = OpLabel\n";
        body += loop && !(endless && k == 0)
                    ? "OpLoopMerge " + n("%m", k) + " " + n("%c", k) + " None\n"
                    : "OpSelectionMerge " + n("%m", k) + " None\n";
        Nest construct = kind;
        if (kind == Nest::kSwitchAroundSelections) {
            construct = k == 0 ? Nest::kSwitch : Nest::kSelection;
        } else if (endless && k == 0) {
            construct = Nest::kSelection;
        }
        switch (construct) {
            case Nest::kSelection:
            case Nest::kSwitchAroundSelections:
            case Nest::kWhileLoop:
                body += "OpBranchConditional %cond " + inner + " " + n("%m", k) + "\n";
                break;
            case Nest::kSwitch:
                body += "OpSwitch %sel " + n("%m", k) + " 1 " + inner + "\n";
                break;
            case Nest::kDoWhileLoop:
            case Nest::kSelectionAroundEndlessLoops:
            case Nest::kSelectionAroundReturningLoops:
                body += "OpBranch " + inner + "\n";
                break;
        }
    }
    const std::string after_inner = n(loop ? "%c" : "%m", depth - 1);
    body += "%inner = OpLabel\n";
    switch (inner_kind) {
        case Inner::kNothing:
        case Inner::kOneTarget:
        case Inner::kReturn:
            break;
        case Inner::kStore:
            body += "OpStore %g %sel\n";
            break;
        case Inner::kBarrier:
            body += "OpControlBarrier %two %two %sem\n";
            break;
        case Inner::kImageWrite:
            body += "%il = OpLoad %img %image\nOpImageWrite %il %coord %texel\n";
            break;
        case Inner::kAtomicStore:
            body += "OpAtomicStore %w %one %none %sel\n";
            break;
        case Inner::kCopyMemory:
            body += "OpCopyMemory %g %g2\n";
            break;
    }
    if (returning || inner_kind == Inner::kReturn) {
        body += "OpReturn\n";
    } else {
        body += inner_kind == Inner::kOneTarget
                    ? "OpBranchConditional %cond " + after_inner + " " + after_inner + "\n"
                    : "OpBranch " + after_inner + "\n";
    }
    for (int k = depth - 1; k >= 0; k--) {
        if (endless) {
            if (k > 0) {
                body += n("%c", k) + " = OpLabel\nOpBranch " + n("%h", k) + "\n";
            }
            body += n("%m", k) + " = OpLabel\n" + (k == 0 ? "OpReturn\n" : "OpUnreachable\n");
            continue;
        }
        if (loop) {
            body += n("%c", k) + " = OpLabel\n";
            body += kind == Nest::kDoWhileLoop
                        ? "OpBranchConditional %cond " + n("%h", k) + " " + n("%m", k) + "\n"
                        : "OpBranch " + n("%h", k) + "\n";
        }
        body += n("%m", k) + " = OpLabel\n";
        body += k == 0 ? "OpReturn\n" : "OpBranch " + n(loop ? "%c" : "%m", k - 1) + "\n";
    }
    return Assemble(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                    "OpExecutionMode %1 LocalSize 1 1 1\n"
                    "OpDecorate %image DescriptorSet 0\nOpDecorate %image Binding 0\n"
                    "OpDecorate %image NonReadable\n" +
                    kVoidFn +
                    "%bool = OpTypeBool\n%cond = OpConstantTrue %bool\n%uint = OpTypeInt 32 0\n"
                    "%sel = OpConstant %uint 1\n%ptr = OpTypePointer Private %uint\n"
                    "%g = OpVariable %ptr Private\n%g2 = OpVariable %ptr Private\n"
                    "%wptr = OpTypePointer Workgroup %uint\n%w = OpVariable %wptr Workgroup\n"
                    "%one = OpConstant %uint 1\n%two = OpConstant %uint 2\n"
                    "%none = OpConstant %uint 0\n%sem = OpConstant %uint 264\n"
                    "%int = OpTypeInt 32 1\n%v2int = OpTypeVector %int 2\n"
                    "%i0 = OpConstant %int 0\n%coord = OpConstantComposite %v2int %i0 %i0\n"
                    "%v4uint = OpTypeVector %uint 4\n"
                    "%texel = OpConstantComposite %v4uint %sel %sel %sel %sel\n"
                    "%img = OpTypeImage %uint 2D 0 0 0 2 R32ui\n"
                    "%imgptr = OpTypePointer UniformConstant %img\n"
                    "%image = OpVariable %imgptr UniformConstant\n" +
                    body + "OpFunctionEnd\n");
}

struct NestingLimitCase {
    const char* name;
    Nest kind;
    Inner inner;
    int deepest;     // the deepest nesting that reads
    int past_depth;  // the statement depth the message gives one construct deeper
};

class SpirvParserNestingLimitTest : public ::testing::TestWithParam<NestingLimitCase> {};

// The measure on the words counts the statement scopes that the translation opens, as the
// resolver counts them on the translated module: a module one construct deeper than the
// deepest that translates is refused before validation, with the reader's own message naming
// the innermost block.
TEST_P(SpirvParserNestingLimitTest, RefusedJustPastTheDeepestTranslation) {
    const NestingLimitCase& param = GetParam();
    const Program program = Parse(NestedShapeModule(param.kind, param.deepest, param.inner), {});
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    ParserImpl past(NestedShapeModule(param.kind, param.deepest + 1, param.inner));
    EXPECT_FALSE(past.Parse());
    EXPECT_FALSE(past.ValidatorRan());
    EXPECT_TRUE(IsNestingError(past.error())) << past.error();
    EXPECT_NE(past.error().find(" would lie " + std::to_string(param.past_depth) +
                                " statement scopes deep"),
              std::string::npos)
        << past.error();
    // With a statement in the innermost block of nested selections, the block named is that
    // one: its first instruction after the label is the statement.
    if (param.kind != Nest::kSelection || param.inner == Inner::kNothing ||
        param.inner == Inner::kOneTarget) {
        return;
    }
    const size_t at = past.error().find("of block %");
    ASSERT_NE(at, std::string::npos);
    const uint32_t label = static_cast<uint32_t>(std::stoul(past.error().substr(at + 10)));
    const std::vector<uint32_t> words =
        NestedShapeModule(param.kind, param.deepest + 1, param.inner);
    uint32_t first = 0;
    for (size_t w = 5; w + 2 < words.size() && first == 0 && (words[w] >> 16) != 0;
         w += words[w] >> 16) {
        if ((words[w] & 0xffffu) == 248 && words[w + 1] == label) {  // OpLabel
            first = words[w + 2] & 0xffffu;
        }
    }
    const uint32_t expected = [&] {
        switch (param.inner) {
            case Inner::kBarrier:
                return 224u;
            case Inner::kImageWrite:
                return 61u;  // the load of the image that the write takes
            case Inner::kAtomicStore:
                return 228u;
            case Inner::kCopyMemory:
                return 63u;
            case Inner::kReturn:
                return 253u;
            default:
                return 62u;
        }
    }();
    EXPECT_EQ(first, expected) << past.error();
}

INSTANTIATE_TEST_SUITE_P(
    Shapes,
    SpirvParserNestingLimitTest,
    ::testing::Values(
        NestingLimitCase{"SelectionsAroundAStore", Nest::kSelection, Inner::kStore, 62, 128},
        NestingLimitCase{"EmptySelections", Nest::kSelection, Inner::kNothing, 63, 128},
        // Each of these is a statement of its own, as a store is.
        NestingLimitCase{"SelectionsAroundABarrier", Nest::kSelection, Inner::kBarrier, 62, 128},
        NestingLimitCase{"SelectionsAroundAnImageWrite", Nest::kSelection, Inner::kImageWrite, 62,
                         128},
        NestingLimitCase{"SelectionsAroundAnAtomicStore", Nest::kSelection, Inner::kAtomicStore, 62,
                         128},
        NestingLimitCase{"SelectionsAroundACopy", Nest::kSelection, Inner::kCopyMemory, 62, 128},
        NestingLimitCase{"SelectionsAroundAReturn", Nest::kSelection, Inner::kReturn, 62, 128},
        // A conditional branch to one block is a plain branch: no statement.
        NestingLimitCase{"SelectionsAroundABranchToOneBlock", Nest::kSelection, Inner::kOneTarget,
                         63, 128},
        NestingLimitCase{"SwitchesAroundAStore", Nest::kSwitch, Inner::kStore, 41, 128},
        NestingLimitCase{"EmptySwitches", Nest::kSwitch, Inner::kNothing, 42, 130},
        // 1 + 3 + 2 * 61 scopes around the store: an even depth.
        NestingLimitCase{"SwitchAroundSelectionsAroundAStore", Nest::kSwitchAroundSelections,
                         Inner::kStore, 62, 129},
        NestingLimitCase{"WhileLoops", Nest::kWhileLoop, Inner::kNothing, 61, 128},
        NestingLimitCase{"WhileLoopsAroundAStore", Nest::kWhileLoop, Inner::kStore, 61, 128},
        NestingLimitCase{"DoWhileLoops", Nest::kDoWhileLoop, Inner::kNothing, 62, 128},
        NestingLimitCase{"DoWhileLoopsAroundAStore", Nest::kDoWhileLoop, Inner::kStore, 62, 128},
        // Each loop gains `if (false) { break; }` around a statement.
        NestingLimitCase{"EndlessLoopsUnderASelection", Nest::kSelectionAroundEndlessLoops,
                         Inner::kNothing, 61, 128}),
    [](const ::testing::TestParamInfo<NestingLimitCase>& info) { return info.param.name; });

// A loop that may return gains no `if (false) { break; }`: 61 loops that return under a
// selection read, where 61 endless ones are refused.
TEST(SpirvParserNestingTest, ReturningLoopsGainNoBreak) {
    const Program program =
        Parse(NestedShapeModule(Nest::kSelectionAroundReturningLoops, 62, Inner::kNothing), {});
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
}

TEST(SpirvParserNestingTest, ThousandEndlessLoopsAreRefusedBeforeValidation) {
    ParserImpl p(NestedShapeModule(Nest::kSelectionAroundEndlessLoops, 1000, Inner::kNothing));
    EXPECT_FALSE(p.Parse());
    EXPECT_FALSE(p.ValidatorRan());
    EXPECT_TRUE(IsNestingError(p.error())) << p.error();
}

// The depth is that of the constructs holding a block, whatever the order of the blocks: with
// each merge block early, the constructs would seem to end long before they do (and the
// validator takes a minute over such a module).
TEST(SpirvParserNestingTest, DeepNestingIsRefusedWhateverTheOrderOfTheMerges) {
    ParserImpl at_limit(NestedModule(63, false, true));
    EXPECT_TRUE(at_limit.CheckStructuredNesting()) << at_limit.error();
    ParserImpl past_limit(NestedModule(64, false, true));
    EXPECT_FALSE(past_limit.CheckStructuredNesting());
    ParserImpl deep(NestedModule(1000, false, true));
    EXPECT_FALSE(deep.Parse());
    EXPECT_FALSE(deep.ValidatorRan());
    EXPECT_TRUE(IsNestingError(deep.error())) << deep.error();
}

// A compute module of `loops` loops, each in the continue construct of the one before, whose
// bodies nest `selections` selections; the innermost block of each body stores and continues
// its loop. With `deep_first`, each selection's true target is its merge block, so that a walk
// that takes the last successor first reaches the continue target from the innermost block;
// otherwise from the body's outermost merge block.
std::vector<uint32_t> LoopsInContinueConstructsModule(int loops, int selections, bool deep_first) {
    std::string body = "%1 = OpFunction %void None %voidfn\n%entry = OpLabel\nOpBranch %L0\n";
    auto n = [](const char* prefix, int j, int k = -1) {
        return std::string(prefix) + std::to_string(j) + (k < 0 ? "" : "_" + std::to_string(k));
    };
    for (int j = 0; j < loops; j++) {
        body += n("%L", j) + " = OpLabel\nOpLoopMerge " + n("%M", j) + " " + n("%C", j) +
                " None\nOpBranch " + n("%s", j, 0) + "\n";
        for (int k = 0; k < selections; k++) {
            const std::string deeper = k + 1 < selections ? n("%s", j, k + 1) : n("%d", j);
            const std::string merge = n("%sm", j, k);
            body += n("%s", j, k) + " = OpLabel\nOpSelectionMerge " + merge +
                    " None\nOpBranchConditional %cond " +
                    (deep_first ? merge + " " + deeper : deeper + " " + merge) + "\n";
        }
        body += n("%d", j) + " = OpLabel\nOpStore %g %sel\nOpBranch " + n("%C", j) + "\n";
        for (int k = selections - 1; k >= 0; k--) {
            body += n("%sm", j, k) + " = OpLabel\nOpBranch " +
                    (k > 0 ? n("%sm", j, k - 1) : n("%C", j)) + "\n";
        }
        body += n("%C", j) + " = OpLabel\n";
        body += j + 1 < loops ? "OpBranch " + n("%L", j + 1) + "\n"
                              : "OpBranchConditional %cond " + n("%L", j) + " " + n("%M", j) + "\n";
    }
    // The merge block of each inner loop is the back-edge block of the loop around it.
    for (int j = loops - 1; j > 0; j--) {
        body += n("%M", j) + " = OpLabel\nOpBranchConditional %cond " + n("%L", j - 1) + " " +
                n("%M", j - 1) + "\n";
    }
    body += "%M0 = OpLabel\nOpReturn\nOpFunctionEnd\n";
    return Assemble(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                    "OpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn +
                    "%bool = OpTypeBool\n%cond = OpConstantTrue %bool\n%uint = OpTypeInt 32 0\n"
                    "%sel = OpConstant %uint 1\n%ptr = OpTypePointer Private %uint\n"
                    "%g = OpVariable %ptr Private\n" +
                    body);
}

// A continue target lies in its loop, however deep the block that first reaches it: five loops
// of 25 selections each, one in the continuing block of the other, nest 62 statement scopes
// deep. Measured where the continue targets are first reached, they would nest past 127.
TEST(SpirvParserNestingTest, ContinueTargetsAreMeasuredInTheirLoops) {
    for (const bool deep_first : {true, false}) {
        SCOPED_TRACE(deep_first ? "deep first" : "merge first");
        const std::vector<uint32_t> words = LoopsInContinueConstructsModule(5, 25, deep_first);
        ASSERT_FALSE(words.empty());
        ParserImpl p(words);
        EXPECT_TRUE(p.CheckStructuredNesting()) << p.error();
        const Program program = Parse(words, Options{});
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        // Six loops of 57 selections pass the limit in the innermost body: its store lies
        // 1 + 2 * 6 + 2 * 57 + 1 scopes deep.
        ParserImpl past(LoopsInContinueConstructsModule(6, 57, deep_first));
        EXPECT_FALSE(past.CheckStructuredNesting());
        EXPECT_TRUE(IsNestingError(past.error())) << past.error();
        EXPECT_NE(past.error().find(" would lie 128 "), std::string::npos) << past.error();
    }
}

// A compute module with a switch of `cases` cases, each case a selection, laid out with every
// case header first and the blocks of the selections after them (a legal order): the
// structured depth is 2 however many cases there are.
std::vector<uint32_t> LateMergeSwitchModule(int cases) {
    std::string labels;
    std::string headers;
    std::string rest;
    for (int k = 0; k < cases; k++) {
        const std::string n = std::to_string(k);
        labels += " " + n + " %c" + n;
        headers += "%c" + n + " = OpLabel\nOpSelectionMerge %m" + n +
                   " None\nOpBranchConditional %cond %t" + n + " %m" + n + "\n";
        rest +=
            "%t" + n + " = OpLabel\nOpBranch %m" + n + "\n%m" + n + " = OpLabel\nOpBranch %sm\n";
    }
    return Assemble(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                    "OpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn +
                    "%bool = OpTypeBool\n%cond = OpConstantTrue %bool\n%uint = OpTypeInt 32 0\n"
                    "%sel = OpConstant %uint 3\n"
                    "%1 = OpFunction %void None %voidfn\n%entry = OpLabel\n"
                    "OpSelectionMerge %sm None\nOpSwitch %sel %sm" +
                    labels + "\n" + headers + rest + "%sm = OpLabel\nOpReturn\nOpFunctionEnd\n");
}

// A compute module of `count` selections one after the other, each the merge block of the one
// before; the blocks of the selections' bodies come after all the headers.
std::vector<uint32_t> SelectionsInARowModule(int count) {
    std::string headers;
    std::string bodies;
    for (int k = 0; k < count; k++) {
        const std::string n = std::to_string(k);
        const std::string next = "%h" + std::to_string(k + 1);
        headers += "%h" + n + " = OpLabel\nOpSelectionMerge " + next +
                   " None\nOpBranchConditional %cond %t" + n + " " + next + "\n";
        bodies += "%t" + n + " = OpLabel\nOpBranch " + next + "\n";
    }
    return Assemble(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                    "OpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn +
                    "%bool = OpTypeBool\n%cond = OpConstantTrue %bool\n"
                    "%1 = OpFunction %void None %voidfn\n%entry = OpLabel\nOpBranch %h0\n" +
                    headers + "%h" + std::to_string(count) + " = OpLabel\nOpReturn\n" + bodies +
                    "OpFunctionEnd\n");
}

// Valid modules within the limit read whatever the order of their blocks.
TEST(SpirvParserNestingTest, ShallowConstructsReadWhateverTheirOrder) {
    for (const auto& [name, words] :
         {std::pair{"switch of 130 cases with late merges", LateMergeSwitchModule(130)},
          std::pair{"200 selections in a row", SelectionsInARowModule(200)}}) {
        SCOPED_TRACE(name);
        ASSERT_FALSE(words.empty());
        ParserImpl p(words);
        EXPECT_TRUE(p.CheckStructuredNesting()) << p.error();
        Program program = Parse(words, Options{});
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    }
}

// A merge block may come before its header when it is unreachable; the headers that follow each
// other along the branches still nest one inside the other.
std::vector<uint32_t> EarlyMergeModule(int depth) {
    std::string body = "%1 = OpFunction %void None %voidfn\n%entry = OpLabel\nOpBranch %h0\n";
    for (int k = 0; k < depth; k++) {
        const std::string h = "%h" + std::to_string(k);
        const std::string m = "%m" + std::to_string(k);
        const std::string next = k + 1 < depth ? "%h" + std::to_string(k + 1) : "%end";
        body += m + " = OpLabel\nOpUnreachable\n";
        body += h + " = OpLabel\nOpSelectionMerge " + m + " None\nOpBranchConditional %cond " +
                next + " " + next + "\n";
    }
    body += "%end = OpLabel\nOpReturn\nOpFunctionEnd\n";
    return Assemble(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                    "OpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn +
                    "%bool = OpTypeBool\n%cond = OpConstantTrue %bool\n" + body);
}

// The return that ends the innermost block is a statement of its own: 62 selections around it
// read, and at 63 the return would lie 128 scopes deep.
TEST(SpirvParserNestingTest, MergeBlockBeforeItsHeaderIsMeasuredAlongTheBranches) {
    ParserImpl within(EarlyMergeModule(62));
    EXPECT_TRUE(within.CheckStructuredNesting()) << within.error();
    const Program program = Parse(EarlyMergeModule(62), {});
    EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    ParserImpl at_return(EarlyMergeModule(63));
    EXPECT_FALSE(at_return.Parse());
    EXPECT_FALSE(at_return.ValidatorRan());
    EXPECT_TRUE(IsNestingError(at_return.error())) << at_return.error();
    EXPECT_NE(at_return.error().find(" would lie 128 statement scopes deep"), std::string::npos)
        << at_return.error();
    ParserImpl past(EarlyMergeModule(1000));
    EXPECT_FALSE(past.Parse());
    EXPECT_FALSE(past.ValidatorRan());
    EXPECT_TRUE(IsNestingError(past.error())) << past.error();
}

// WGSL has no constant for an infinity or a NaN. In a function body such a constant is a
// run-time value; as a module-scope initializer it is refused with one clear message.
TEST(SpirvParserConstantTest, NonFiniteInitializerIsRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"0x1p+128", "inf"}, {"-0x1p+128", "-inf"}, {"0x1.8p+128", "nan"}};
    for (const auto& [literal, printed] : cases) {
        SCOPED_TRACE(literal);
        const std::vector<uint32_t> words =
            Assemble(std::string(kPreamble) + "OpEntryPoint GLCompute %1 \"main\"\n" +
                     "OpExecutionMode %1 LocalSize 1 1 1\n" + kVoidFn +
                     "%float = OpTypeFloat 32\n%ptr = OpTypePointer Private %float\n%c = "
                     "OpConstant %float " +
                     literal + "\n%g = OpVariable %ptr Private %c\n" + Fn("1"));
        const Program program = Parse(words, Options{});
        ASSERT_EQ(program.Diagnostics().Count(), 1u) << program.Diagnostics().Str();
        EXPECT_EQ(program.Diagnostics().begin()->message,
                  std::string("value cannot be represented as 'f32': ") + printed);
        EXPECT_EQ(program.Diagnostics().begin()->source.range.begin.line, 0u);
    }
}

}  // namespace
}  // namespace vesk::reader::spirv
