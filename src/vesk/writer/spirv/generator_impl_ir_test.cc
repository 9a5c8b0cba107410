// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/generator_impl_ir.h"

#include <ostream>
#include <string>

#include "gmock/gmock.h"
#include "vesk/constant/scalar.h"
#include "vesk/ir/builder.h"
#include "vesk/ir/from_program.h"
#include "vesk/ir/function.h"
#include "vesk/ir/function_terminator.h"
#include "vesk/ir/ir_test_support.h"
#include "vesk/type/f16.h"
#include "vesk/type/u32.h"
#include "vesk/type/void.h"
#include "vesk/writer/spirv/generator.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Checks the IR path both on modules built by hand and on WGSL source. The hand-built tests create
// an entry point with MakeComputeMain(), push instructions into its start block, close it with a
// branch to the function's end and run the generator directly. The others parse a program, and
// most of them go through the public Generate() with the IR option set. Successful output is
// compared as disassembly, where exact ids show the order in which they were handed out; refused
// input must give exactly one error and no words.
class SpirvWriterIrTest : public ir::IrTest, public test::SpirvTestBase {
  protected:
    /// Adds a compute entry point `main` returning void to the IR module
    /// @returns its start block
    ir::Block* MakeComputeMain() {
        ir::Function* func = b.CreateFunction();
        func->name = b.ir_module.symbols.Register("main");
        func->pipeline_stage = ir::Function::PipelineStage::kCompute;
        func->workgroup_size = {1, 1, 1};
        func->return_type = b.ir_module.types.Get<type::Void>();
        // Functions keep the order in which they are pushed, so the first call's function is
        // functions[0] and the second call's is functions[1], as the tests index them.
        b.ir_module.functions.Push(func);
        // The block comes back without a branch. A test must add one to end_target, or the
        // generator stops with "unimplemented branch target".
        return func->start_target;
    }
};

TEST_F(SpirvWriterIrTest, EmptyComputeShaderFromProgram) {
    Program program = Parse("@compute @workgroup_size(1) fn main() {}");
    ASSERT_TRUE(program.IsValid());
    auto module = ir::FromProgram(&program);
    ASSERT_TRUE(module);
    GeneratorImplIr gen(&module.Get(), false);
    EXPECT_TRUE(gen.Generate()) << gen.Diagnostics().Str();
    // The fourth header word is the id bound, one above the highest id. The function, void, the
    // function type and the label take 1 to 4, so it is 5.
    EXPECT_EQ(gen.Result()[3], 5u);
    // Lines follow the section order of SPIR-V rather than the order of the ids: the entry point
    // names %1 well before OpFunction defines it.
    EXPECT_EQ(Disassemble(gen.Result()), R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %1 "main"
OpExecutionMode %1 LocalSize 1 1 1
OpName %1 "main"
%2 = OpTypeVoid
%3 = OpTypeFunction %2
%1 = OpFunction %2 None %3
%4 = OpLabel
OpReturn
OpFunctionEnd
)");
    EXPECT_EQ(Validate(gen.Result()), "");
}

TEST_F(SpirvWriterIrTest, AddTakesItsResultIdFirst) {
    ir::Block* block = MakeComputeMain();
    auto* add = b.Add(I32(), Const(1), Const(2));
    block->instructions.Push(add);
    b.Branch(block, b.ir_module.functions[0]->end_target);

    GeneratorImplIr gen(&b.ir_module, false);
    EXPECT_TRUE(gen.Generate()) << gen.Diagnostics().Str();
    const std::string text = Disassemble(gen.Result());
    // The function, its return type, its function type and the label take %1 to %4, and the sum
    // takes %5. The operand type and the constants are met after that, so they start at %6,
    // although they are printed first.
    EXPECT_THAT(text, HasSubstr(R"(%6 = OpTypeInt 32 1
%7 = OpConstant %6 1
%8 = OpConstant %6 2
)"));
    // The label comes straight before the addition and the return straight after it, so nothing
    // else may slip into the block.
    EXPECT_THAT(text, HasSubstr("%4 = OpLabel\n%5 = OpIAdd %6 %7 %8\nOpReturn\n"));
    EXPECT_EQ(Validate(gen.Result()), "");
}

TEST_F(SpirvWriterIrTest, AddOpcodeFollowsTheTypeAndFunctionTypesAreShared) {
    ir::Block* first = MakeComputeMain();
    auto* f32_one = b.CreateConstant(
        b.ir_module.constant_values.Create<constant::Scalar<f32>>(F32(), f32(1.0f)));
    // One constant object serves as both operands, which is what makes %7 appear twice in the
    // expected OpFAdd.
    first->instructions.Push(b.Add(F32(), f32_one, f32_one));
    b.Branch(first, b.ir_module.functions[0]->end_target);

    ir::Block* second = MakeComputeMain();
    const type::Type* u32_type = b.ir_module.types.Get<type::U32>();
    auto* u32_two = b.CreateConstant(
        b.ir_module.constant_values.Create<constant::Scalar<u32>>(u32_type, u32(2u)));
    second->instructions.Push(b.Add(u32_type, u32_two, u32_two));
    b.Branch(second, b.ir_module.functions[1]->end_target);

    GeneratorImplIr gen(&b.ir_module, false);
    EXPECT_TRUE(gen.Generate()) << gen.Diagnostics().Str();
    const std::string text = Disassemble(gen.Result());
    EXPECT_THAT(text, HasSubstr("%5 = OpFAdd %6 %7 %7\n"));
    // In the first function the sum is %5, f32 %6 and the constant %7. The second function takes
    // %8 and its label %9, as void and the function type already have ids. That leaves %10 for the
    // sum, %11 for u32 and %12 for the constant.
    EXPECT_THAT(text, HasSubstr("%10 = OpIAdd %11 %12 %12\n"));
    size_t function_types = 0;
    // Counts each occurrence by searching again one character past the last hit. Both functions
    // return void and take nothing, so a second declaration would mean that the lookup by
    // signature had missed.
    for (size_t pos = text.find("OpTypeFunction"); pos != std::string::npos;
         pos = text.find("OpTypeFunction", pos + 1)) {
        function_types++;
    }
    EXPECT_EQ(function_types, 1u) << text;
}

TEST_F(SpirvWriterIrTest, F16AddDeclaresItsCapability) {
    ir::Block* block = MakeComputeMain();
    const type::Type* f16_type = b.ir_module.types.Get<type::F16>();
    auto* one = b.CreateConstant(
        b.ir_module.constant_values.Create<constant::Scalar<f16>>(f16_type, f16(1.0f)));
    block->instructions.Push(b.Add(f16_type, one, one));
    b.Branch(block, b.ir_module.functions[0]->end_target);

    GeneratorImplIr gen(&b.ir_module, false);
    EXPECT_TRUE(gen.Generate()) << gen.Diagnostics().Str();
    const std::string text = Disassemble(gen.Result());
    // The capability is pushed when the f16 type is first declared, after the function has been
    // started, yet it must still be printed among the capabilities.
    EXPECT_THAT(text, HasSubstr("OpCapability Float16\n"));
    EXPECT_THAT(text, HasSubstr("OpFAdd"));
    EXPECT_EQ(Validate(gen.Result()), "");
}

// Module-scope variables are not written; one that no body reads leaves the program writable.
TEST_F(SpirvWriterIrTest, UnreadModuleScopeVariableIsLeftOut) {
    // `let x = v` alone leaves no addition with v as an operand, so Value() is not asked for the
    // variable. With `v + 1` the program is refused, as PrivateVariableInAnAddition below shows.
    Program program = Parse(
        "var<private> v : i32 = 1;\n"
        "@group(0) @binding(0) var<storage, read_write> s : f32;\n"
        "@compute @workgroup_size(1) fn main() { let x = v; }");
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    Options options;
    options.generate_through_ir = true;
    Result result = writer::spirv::Generate(&program, options);
    EXPECT_TRUE(result.success) << result.error;
    EXPECT_EQ(Validate(result.spirv), "");
    // Neither v nor the storage variable may leave a declaration behind.
    EXPECT_THAT(Disassemble(result.spirv), Not(HasSubstr("OpVariable")));
}

TEST_F(SpirvWriterIrTest, UnimplementedBinaryInstructionIsOneWriterError) {
    ir::Block* block = MakeComputeMain();
    // The operands are constants that the generator can write, so the kind of the operation is the
    // one reason to refuse.
    block->instructions.Push(b.Subtract(I32(), Const(1), Const(2)));
    b.Branch(block, b.ir_module.functions[0]->end_target);

    GeneratorImplIr gen(&b.ir_module, false);
    EXPECT_FALSE(gen.Generate());
    // The final 1 is the number of the subtraction in ir::Binary::Kind; renumbering that enum
    // changes this text.
    EXPECT_EQ(gen.Diagnostics().Str(),
              "error: the IR path of the SPIR-V writer does not write this yet: unimplemented "
              "binary instruction: 1");
    // The header is written after the last check for failure, so a refused module leaves not even
    // those words.
    EXPECT_THAT(gen.Result(), IsEmpty());
    EXPECT_THAT(IceMessages(), IsEmpty());
}

/// A program whose IR the IR path does not write yet, and the one error that names what.
struct NotWrittenCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* wgsl;
    // The part of the message that follows the fixed prefix, without a line break at the end.
    const char* what;
};

// Lets GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& out, const NotWrittenCase& c) {
    return out << c.name;
}

class SpirvWriterIrNotWrittenTest : public SpirvWriterIrTest,
                                    public ::testing::WithParamInterface<NotWrittenCase> {};

// Each program lowers to IR, and the generator stops at the first thing it cannot write with one
// writer error: no internal error, no words, and the call fails.
TEST_P(SpirvWriterIrNotWrittenTest, FailsWithOneWriterError) {
    Program program = Parse(GetParam().wgsl);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    // Lowering that fails would give an "IR converter: " error instead, and the case would then
    // say nothing about the generator.
    ASSERT_TRUE(ir::FromProgram(&program)) << "the case must reach the generator";
    Options options;
    options.generate_through_ir = true;
    Result result = writer::spirv::Generate(&program, options);
    EXPECT_FALSE(result.success);
    // Compares the whole text, so a second error after the first would fail the test too.
    EXPECT_EQ(result.error,
              std::string("error: the IR path of the SPIR-V writer does not write this yet: ") +
                  GetParam().what);
    EXPECT_THAT(result.spirv, IsEmpty());
    EXPECT_THAT(IceMessages(), IsEmpty());
    EXPECT_THAT(ices.Take(), IsEmpty());
}

// What each case expects depends on the order of the generator's checks: entry point first, then
// for each function its parameters, its return type, its instructions and last its branch. The
// `vec4f` output is therefore refused by its type before the body is looked at, while the `f32`
// output passes that step and fails at the returned value.
const NotWrittenCase kNotWrittenCases[] = {
    {"VectorReturnType",
     "@fragment fn main() -> @location(0) vec4f { return vec4(1.0, 0.0, 0.0, 1.0); }",
     "unhandled type: vec4<f32>"},
    // A scalar output: its type is written, but not the value it returns.
    {"EntryPointReturnValue", "@fragment fn main() -> @location(0) f32 { return 1.0; }",
     "unimplemented return value"},
    // The same in a helper function, ahead of the entry point.
    {"HelperReturnValue", "fn f() -> i32 { return 3; }\n@compute @workgroup_size(1) fn main() {}",
     "unimplemented return value"},
    {"VectorTypeInAHelper",
     "fn f() -> vec2u { return vec2u(); }\n@compute @workgroup_size(1) fn main() {}",
     "unhandled type: vec2<u32>"},
    {"Store", "var<private> v : i32;\n@compute @workgroup_size(1) fn main() { v = 1; }",
     "unimplemented instruction: vesk::ir::Store"},
    {"Loop", "@compute @workgroup_size(1) fn main() { loop { break; } }",
     "unimplemented branch target"},
    {"If", "@compute @workgroup_size(1) fn main() { if true { return; } }",
     "unimplemented branch target"},
    // Parameters that the body does not read lower, but the IR does not keep them: the function
    // must not be written with another signature.
    {"HelperParameter", "fn f(a : i32) {}\n@compute @workgroup_size(1) fn main() {}",
     "function parameters"},
    {"EntryPointInput",
     "@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) i : u32) {}",
     "function parameters"},
    {"FragmentInputOfAVectorType", "@fragment fn main(@builtin(position) p : vec4f) {}",
     "function parameters"},
    // SPIR-V for a shader needs an entry point.
    {"NoEntryPoint", "fn f() {}", "modules without entry points"},
    {"EmptyProgram", "", "modules without entry points"},
    // A read of a module-scope variable is the variable itself as an operand.
    {"PrivateVariableInAnAddition",
     "var<private> v : i32 = 1;\n@compute @workgroup_size(1) fn main() { let x = v + 1; }",
     "module-scope variables"},
    {"StorageVariableAsTheRightOperand",
     "@group(0) @binding(0) var<storage, read_write> v : f32;\n"
     "@compute @workgroup_size(1) fn main() { let x = 1.0 + v; }",
     "module-scope variables"},
    {"WorkgroupVariableInAHelper",
     "var<workgroup> v : u32;\nfn f() { let x = v + v; }\n"
     "@compute @workgroup_size(1) fn main() {}",
     "module-scope variables"},
};

// The empty first argument gives the suite no prefix.
INSTANTIATE_TEST_SUITE_P(,
                         SpirvWriterIrNotWrittenTest,
                         ::testing::ValuesIn(kNotWrittenCases),
                         [](const ::testing::TestParamInfo<NotWrittenCase>& info) {
                             // Names each test after its case, such as
                             // FailsWithOneWriterError/Store, where the default would be an index
                             // that shifts when a case is inserted.
                             return info.param.name;
                         });

}  // namespace
}  // namespace vesk::writer::spirv
