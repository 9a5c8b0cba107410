// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/builder.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "spirv/unified1/spirv.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/variable.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/vector.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test turns a WGSL snippet into a Program and a Builder, then works at one of two levels.
// Some ask the Builder for single types, constants or function types and compare the ids and the
// disassembly of the partly filled module, while others build a whole module through BuildWords()
// and usually run the validator on its words. The lookup helpers search the program of the latest
// Make(), so Make() has to run before them. Helper checks are non-fatal and record a failure
// without ending the test.
class SpirvWriterBuilderTest : public ::testing::Test, public test::SpirvTestBase {
  protected:
    /// Parses `wgsl` (which must be valid) and makes a Builder on it
    Builder& Make(const std::string& wgsl, bool zero_init = false) {
        // The Builder is given a raw pointer to the Program, so each program sits behind its own
        // unique_ptr. A later Make() may grow the vector and move the pointers, but the Program
        // objects stay at their addresses.
        programs_.push_back(std::make_unique<Program>(Parse(wgsl)));
        EXPECT_TRUE(programs_.back()->IsValid()) << programs_.back()->Diagnostics().Str();
        builders_.push_back(std::make_unique<Builder>(programs_.back().get(), zero_init));
        return *builders_.back();
    }

    /// @returns the program of the last Make()
    const Program& Prog() const { return *programs_.back(); }

    /// @returns the store type of the module-scope variable `name` of the last program
    const type::Type* GlobalType(const std::string& name) const {
        for (const ast::Variable* var : Prog().AST().GlobalVariables()) {
            if (var->name->symbol.Name() == name) {
                // A module-scope `var` has a reference type in the semantic tree. UnwrapRef()
                // strips it, so tests get the store type, such as the array itself, and not a
                // pointer-like type around it.
                return Prog().Sem().Get(var)->Type()->UnwrapRef();
            }
        }
        // ADD_FAILURE() marks the test as failed but does not leave it, so a misspelt name still
        // reaches the return below and hands nullptr to the caller.
        ADD_FAILURE() << "no global " << name;
        return nullptr;
    }

    /// @returns the constant value of the module-scope `const` named `name`
    const constant::Value* ConstValue(const std::string& name) const {
        for (const ast::Variable* var : Prog().AST().GlobalVariables()) {
            if (var->name->symbol.Name() == name) {
                // Unlike GlobalType(), this reads the value worked out when the program was
                // resolved, which is what GenerateConstantIfNeeded() takes as input.
                return Prog().Sem().Get(var)->ConstantValue();
            }
        }
        ADD_FAILURE() << "no const " << name;
        return nullptr;
    }

    /// @returns the semantic function named `name` of the last program
    const sem::Function* Func(const std::string& name) const {
        for (const ast::Function* func : Prog().AST().Functions()) {
            if (func->name->symbol.Name() == name) {
                return Prog().Sem().Get(func);
            }
        }
        ADD_FAILURE() << "no function " << name;
        return nullptr;
    }

    /// Builds `wgsl`; expects success and no internal error
    /// @returns the words
    std::vector<uint32_t> BuildWords(const std::string& wgsl) {
        Builder& b = Make(wgsl);
        EXPECT_TRUE(b.Build()) << b.Diagnostics().Str();
        // Internal errors are collected in `ices`, apart from the result of Build(), so they need
        // their own check. Taking them here also leaves the list empty for a further build in the
        // same test.
        EXPECT_THAT(ices.Take(), ::testing::IsEmpty());
        return Words(b.module());
    }

  private:
    // Members are destroyed in reverse order of declaration. With the programs declared first, the
    // builders that point into them go away before they do.
    std::vector<std::unique_ptr<Program>> programs_;
    std::vector<std::unique_ptr<Builder>> builders_;
};

TEST_F(SpirvWriterBuilderTest, EmptyComputeShader) {
    auto words = BuildWords("@compute @workgroup_size(1) fn main() {}");
    // The total is 5 header words plus 34 for the instructions listed below, in order: 2 + 3 + 5 +
    // 6 + 4 + 2 + 3 + 5 + 2 + 1 + 1. The name "main" takes two words wherever it appears, because
    // its terminating zero does not fit in the first.
    ASSERT_EQ(words.size(), 39u);
    // The fourth header word is the id bound, one more than the highest id in use. The ids run
    // from %1 to %4 here, so it is 5.
    EXPECT_THAT(std::vector<uint32_t>(words.begin(), words.begin() + 5),
                ElementsAre(0x07230203u, 0x00010300u, 0x00170000u, 5u, 0u));
    EXPECT_EQ(Disassemble(words), R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %3 "main"
OpExecutionMode %3 LocalSize 1 1 1
OpName %3 "main"
%2 = OpTypeVoid
%1 = OpTypeFunction %2
%3 = OpFunction %2 None %1
%4 = OpLabel
OpReturn
OpFunctionEnd
)");
    EXPECT_EQ(Validate(words), "");
}

TEST_F(SpirvWriterBuilderTest, CalleeFirstAndOneFunctionType) {
    // `main` calls `f` before the source declares it, yet `f` must be written first and so gets
    // the lower id %3. Both functions take nothing and return nothing, so both refer to function
    // type %1.
    auto words = BuildWords("@compute @workgroup_size(1) fn main() { f(); } fn f() {}");
    // The highest id is %7, the result of the call. A void call still takes a result id in SPIR-V,
    // which is why the bound is 8.
    EXPECT_EQ(words[3], 8u);
    EXPECT_EQ(Disassemble(words), R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %5 "main"
OpExecutionMode %5 LocalSize 1 1 1
OpName %3 "f"
OpName %5 "main"
%2 = OpTypeVoid
%1 = OpTypeFunction %2
%3 = OpFunction %2 None %1
%4 = OpLabel
OpReturn
OpFunctionEnd
%5 = OpFunction %2 None %1
%6 = OpLabel
%7 = OpFunctionCall %2 %3
OpReturn
OpFunctionEnd
)");
    EXPECT_EQ(Validate(words), "");
}

TEST_F(SpirvWriterBuilderTest, ArrayTypeIdsAndOrder) {
    Builder& b = Make("var<private> a : array<f32, 4>;");
    const type::Type* arr = GlobalType("a");
    // The array takes its id before its parts are generated, so it is %1 although its instruction
    // comes last. The element type, the type of the length and the length constant then take %2,
    // %3 and %4.
    EXPECT_EQ(b.GenerateTypeIfNeeded(arr), 1u);
    // Asking again must return the stored id and add nothing. The single OpTypeArray in the text
    // below shows that the second call pushed no instruction.
    EXPECT_EQ(b.GenerateTypeIfNeeded(arr), 1u);
    EXPECT_EQ(Disassemble(b.module()), R"(OpDecorate %1 ArrayStride 4
%2 = OpTypeFloat 32
%3 = OpTypeInt 32 0
%4 = OpConstant %3 4
%1 = OpTypeArray %2 %4
)");
}

TEST_F(SpirvWriterBuilderTest, TypesThatShareOneInstruction) {
    Builder& b = Make(R"(
@group(0) @binding(0) var d : texture_depth_2d;
@group(0) @binding(1) var t : texture_2d<f32>;
@group(0) @binding(2) var s : sampler;
@group(0) @binding(3) var c : sampler_comparison;
@group(0) @binding(4) var w : texture_storage_2d<rgba8unorm, write>;
@group(0) @binding(6) var dm : texture_depth_multisampled_2d;
@group(0) @binding(7) var tm : texture_multisampled_2d<f32>;
var<private> u : u32;
var<workgroup> au : atomic<u32>;
)");
    // SPIR-V does not allow two ids for the same non-aggregate type. WGSL types that differ only
    // in something the instruction does not carry must therefore end up with one id.
    EXPECT_EQ(b.GenerateTypeIfNeeded(GlobalType("d")), b.GenerateTypeIfNeeded(GlobalType("t")));
    EXPECT_EQ(b.GenerateTypeIfNeeded(GlobalType("s")), b.GenerateTypeIfNeeded(GlobalType("c")));
    auto* write = GlobalType("w")->As<type::StorageTexture>();
    // The read-only twin of `w` is made through the type manager, since no variable in the snippet
    // declares it. It differs from `w` in the access mode alone.
    auto* read = b.Types().Get<type::StorageTexture>(write->dim(), write->texel_format(),
                                                     builtin::Access::kRead, write->type());
    // This guards the next check: if both names meant the same type object, equal ids would prove
    // nothing.
    ASSERT_NE(read, write);
    EXPECT_EQ(b.GenerateTypeIfNeeded(write), b.GenerateTypeIfNeeded(read));
    EXPECT_EQ(b.GenerateTypeIfNeeded(GlobalType("dm")), b.GenerateTypeIfNeeded(GlobalType("tm")));
    EXPECT_EQ(b.GenerateTypeIfNeeded(GlobalType("au")), b.GenerateTypeIfNeeded(GlobalType("u")));
    const std::string text = Disassemble(b.module());
    // The numbers after the dimension are depth, arrayed, multisampled and sampled. Depth is 0 for
    // the depth textures too, which is what lets them share an instruction with the f32 textures.
    // The last number is 1 for sampled images and 2 for storage images.
    EXPECT_THAT(text, HasSubstr("OpTypeImage %2 2D 0 0 0 1 Unknown\n"));
    EXPECT_THAT(text, HasSubstr("OpTypeImage %2 2D 0 0 0 2 Rgba8\n"));
    EXPECT_THAT(text, HasSubstr("OpTypeImage %2 2D 0 0 1 1 Unknown\n"));
    // Comparing ids alone would miss an unused duplicate instruction, so the entries are counted
    // as well.
    EXPECT_EQ(b.module().Types().size(), 6u) << text;  // f32, 3 images, sampler, u32
    EXPECT_THAT(ices.Take(), ::testing::IsEmpty());
}

TEST_F(SpirvWriterBuilderTest, PointersDifferingInAccessShareOneType) {
    Builder& b = Make(R"(
struct S { a : f32 }
@group(0) @binding(0) var<storage, read> r : S;
@group(0) @binding(1) var<storage, read_write> w : S;
)");
    // The types are left unwrapped here, because the reference is what carries the access mode and
    // what becomes the OpTypePointer. That instruction holds only a storage class and a pointee,
    // so `read` and `read_write` look the same in it.
    auto* r = Prog().Sem().Get(Prog().AST().GlobalVariables()[0])->Type();
    auto* w = Prog().Sem().Get(Prog().AST().GlobalVariables()[1])->Type();
    ASSERT_NE(r, w);
    EXPECT_EQ(b.GenerateTypeIfNeeded(r), b.GenerateTypeIfNeeded(w));
    EXPECT_THAT(Disassemble(b.module()), HasSubstr("= OpTypePointer StorageBuffer %"));
}

TEST_F(SpirvWriterBuilderTest, StructureMemberDecorations) {
    Builder& b = Make(R"(
enable f16;
struct S { a : f32, m : mat3x3<f32>, n : array<mat2x2<f16>, 2> }
var<private> s : S;
)");
    EXPECT_EQ(b.GenerateTypeIfNeeded(GlobalType("s")), 1u);
    // The offsets follow from the WGSL layout. Member `a` fills bytes 0 to 3, and `m` is aligned
    // to 16, so it starts at 16 and takes 3 columns of 16 bytes, which puts `n` at 64. A column of
    // mat2x2<f16> is 4 bytes and the matrix 8, hence MatrixStride 4 and ArrayStride 8. The matrix
    // decorations belong to the structure member even where the matrix lies inside an array.
    EXPECT_EQ(Disassemble(b.module()), R"(OpName %1 "S"
OpMemberName %1 0 "a"
OpMemberName %1 1 "m"
OpMemberName %1 2 "n"
OpMemberDecorate %1 0 Offset 0
OpMemberDecorate %1 1 Offset 16
OpMemberDecorate %1 1 ColMajor
OpMemberDecorate %1 1 MatrixStride 16
OpMemberDecorate %1 2 Offset 64
OpMemberDecorate %1 2 ColMajor
OpMemberDecorate %1 2 MatrixStride 4
OpDecorate %5 ArrayStride 8
%2 = OpTypeFloat 32
%4 = OpTypeVector %2 3
%3 = OpTypeMatrix %4 3
%8 = OpTypeFloat 16
%7 = OpTypeVector %8 2
%6 = OpTypeMatrix %7 2
%9 = OpTypeInt 32 0
%10 = OpConstant %9 2
%5 = OpTypeArray %6 %10
%1 = OpTypeStruct %2 %3 %5
)");
}

TEST_F(SpirvWriterBuilderTest, UnconvertibleTypeIsReportedOnce) {
    Builder& b = Make("");
    const type::ExternalTexture external;
    EXPECT_EQ(b.GenerateTypeIfNeeded(&external), 0u);
    EXPECT_THAT(ices.Take(), ElementsAre("Multiplanar external texture transform was not run."));
    // The second request must fail in the same way but quietly. A type used in many places would
    // otherwise repeat one message for each use.
    EXPECT_EQ(b.GenerateTypeIfNeeded(&external), 0u);
    EXPECT_THAT(ices.Take(), ::testing::IsEmpty());
}

TEST_F(SpirvWriterBuilderTest, AbstractTypeIsWrittenAsItsDefaultConcreteType) {
    Builder& b = Make("");
    const type::AbstractInt abstract_int;
    const uint32_t id = b.GenerateTypeIfNeeded(&abstract_int);
    EXPECT_NE(id, 0u);
    // The abstract type is generated first and the i32 second, so equal ids show that the abstract
    // type was entered under its concrete form and not as a separate OpTypeInt.
    EXPECT_EQ(b.GenerateTypeIfNeeded(b.Types().Get<type::I32>()), id);
    EXPECT_THAT(ices.Take(), ::testing::IsEmpty());
}

TEST_F(SpirvWriterBuilderTest, CompositeConstantIdsAndReuse) {
    Builder& b = Make("const c = vec4<u32>(1u, 2u, 1u, 2u);");
    const uint32_t id = b.GenerateConstantIfNeeded(ConstValue("c"));
    // The ids are taken in the order vector type, element type, constant 1, constant 2, composite.
    // The repeated elements reuse %3 and %4, so the composite is the fifth id and not the seventh.
    EXPECT_EQ(id, 5u);
    const std::string expected = R"(%2 = OpTypeInt 32 0
%1 = OpTypeVector %2 4
%3 = OpConstant %2 1
%4 = OpConstant %2 2
%5 = OpConstantComposite %1 %3 %4 %3 %4
)";
    EXPECT_EQ(Disassemble(b.module()), expected);
    EXPECT_EQ(b.GenerateConstantIfNeeded(ConstValue("c")), id);
    // The whole text is compared again because an equal id would not reveal extra instructions
    // pushed on the way to it.
    EXPECT_EQ(Disassemble(b.module()), expected);
}

TEST_F(SpirvWriterBuilderTest, ZeroCompositeIsOneNull) {
    Builder& b = Make("const z = vec3<f32>(0.0, 0.0, 0.0);\nconst n = vec3<f32>(-0.0, 0.0, 0.0);");
    b.GenerateConstantIfNeeded(ConstValue("z"));
    // One null of the vector type stands for the whole value, with no constant made for the
    // elements.
    EXPECT_EQ(Disassemble(b.module()), R"(%2 = OpTypeFloat 32
%1 = OpTypeVector %2 3
%3 = OpConstantNull %1
)");
    // A negative zero is not zero: only the other elements are nulls.
    b.GenerateConstantIfNeeded(ConstValue("n"));
    // OpConstantNull means positive zero, so -0.0 has to keep its sign in an OpConstant of its
    // own. The two plain zeros share the scalar null %5, a different constant from the vector null
    // %3 because its type differs.
    EXPECT_THAT(Disassemble(b.module()), HasSubstr(R"(%4 = OpConstant %2 -0
%5 = OpConstantNull %2
%6 = OpConstantComposite %1 %4 %5 %5
)"));
}

struct ScalarWordCase {
    const char* wgsl;  // declares `const c`
    uint32_t word;     // the value word of its OpConstant
};

class SpirvWriterScalarConstantTest : public SpirvWriterBuilderTest,
                                      public ::testing::WithParamInterface<ScalarWordCase> {};

TEST_P(SpirvWriterScalarConstantTest, ValueWord) {
    Builder& b = Make(GetParam().wgsl);
    const uint32_t id = b.GenerateConstantIfNeeded(ConstValue("c"));
    ASSERT_NE(id, 0u);
    // Types and constants go into the same list. A constant needs its type declared first, so the
    // constant itself is the last entry.
    const Instruction& inst = b.module().Types().back();
    ASSERT_EQ(inst.opcode(), SpvOpConstant);
    // The operands of OpConstant are the result type, the result id and then the value, so the
    // value has index 2.
    const Operand& value = inst.operands()[2];
    uint32_t word = 0;
    // An f32 value is kept as a float operand, while the f16 and integer cases hold a ready word.
    // Copying the bytes gives the bit pattern, where a cast would turn 1.0f into 1 and not
    // 0x3F800000.
    if (auto* f = std::get_if<float>(&value)) {
        std::memcpy(&word, f, sizeof(word));
    } else {
        word = std::get<uint32_t>(value);
    }
    EXPECT_EQ(word, GetParam().word);
}

// The f16 cases expect the half-precision bits in the low 16 bits with zeros above: 1.5h has the
// exponent bits of 1.0h, 0x3C00, plus the top fraction bit 0x200, giving 0x3E00. For i32, -1 is
// written as its two's complement word, and 3000000000u checks a value above the signed range.
INSTANTIATE_TEST_SUITE_P(,
                         SpirvWriterScalarConstantTest,
                         ::testing::Values(ScalarWordCase{"enable f16;\nconst c = 1.0h;", 0x3C00u},
                                           ScalarWordCase{"enable f16;\nconst c = 1.5h;", 0x3E00u},
                                           ScalarWordCase{"const c = -1i;", 0xFFFFFFFFu},
                                           ScalarWordCase{"const c = 3000000000u;", 3000000000u},
                                           ScalarWordCase{"const c = 1.0f;", 0x3F800000u}));

TEST_F(SpirvWriterBuilderTest, SplatAndLiteralConstants) {
    Builder& b = Make("var<private> v : vec4<f32>;");
    const uint32_t two = b.GenerateConstantIfNeeded(ScalarConstant::F32(2.0f));
    auto* vec = GlobalType("v")->As<type::Vector>();
    // The splat takes the id of a constant that already exists and repeats it for each element of
    // the vector type. Here f32 is %1, the constant 2.0 is %2, the vector type is %3 and the
    // composite is %4.
    const uint32_t splat = b.GenerateConstantVectorSplatIfNeeded(vec, two);
    EXPECT_EQ(b.GenerateConstantVectorSplatIfNeeded(vec, two), splat);
    EXPECT_THAT(Disassemble(b.module()), HasSubstr("%4 = OpConstantComposite %3 %2 %2 %2 %2\n"));
    // A bool false as a scalar constant is OpConstantFalse.
    b.GenerateConstantIfNeeded(ScalarConstant::Bool(false));
    EXPECT_THAT(Disassemble(b.module()), HasSubstr("= OpConstantFalse %"));
}

TEST_F(SpirvWriterBuilderTest, FunctionTypesFollowTheSignature) {
    Builder& b = Make(R"(
fn a(x : f32) -> f32 { return x; }
fn b(y : f32) -> f32 { return y; }
fn c(x : f32) {}
)");
    const uint32_t a = b.GenerateFunctionTypeIfNeeded(Func("a"));
    // Parameter names are not part of a SPIR-V function type, so `a` and `b` must share one.
    // Function `c` has the same parameter but returns nothing, which calls for a second.
    EXPECT_EQ(b.GenerateFunctionTypeIfNeeded(Func("b")), a);
    const uint32_t c = b.GenerateFunctionTypeIfNeeded(Func("c"));
    EXPECT_NE(c, a);
    EXPECT_EQ(Disassemble(b.module()), R"(%2 = OpTypeFloat 32
%1 = OpTypeFunction %2 %2
%4 = OpTypeVoid
%3 = OpTypeFunction %4 %2
)");
}

TEST_F(SpirvWriterBuilderTest, SignaturesOfEqualSpirvTypesShareOneFunctionType) {
    // The signatures of `a` and `b` differ in WGSL, as do those of `c` and `d`, but their
    // parameters map to the same SPIR-V type ids. Function types have to be matched by those ids,
    // or the module would declare the same OpTypeFunction twice and fail validation.
    auto words = BuildWords(R"(
fn a(s : sampler) {}
fn b(s : sampler_comparison) {}
fn c(t : texture_depth_2d) {}
fn d(t : texture_2d<f32>) {}
@compute @workgroup_size(1) fn main() {}
)");
    const std::string text = Disassemble(words);
    size_t count = 0;
    for (size_t pos = text.find("OpTypeFunction"); pos != std::string::npos;
         pos = text.find("OpTypeFunction", pos + 1)) {
        count++;
    }
    EXPECT_EQ(count, 3u) << text;  // sampler, texture, void
    EXPECT_EQ(Validate(words), "");
}

TEST_F(SpirvWriterBuilderTest, ExtensionCapabilities) {
    auto f16 = BuildWords("enable f16;\n@compute @workgroup_size(1) fn main() {}");
    // The expected text runs from the capabilities straight into OpMemoryModel, so it also shows
    // that no OpExtension is written for f16.
    EXPECT_THAT(Disassemble(f16), HasSubstr(R"(OpCapability Shader
OpCapability Float16
OpCapability UniformAndStorageBuffer16BitAccess
OpCapability StorageBuffer16BitAccess
OpCapability StorageInputOutput16
OpMemoryModel Logical GLSL450
)"));

    auto dp4a =
        BuildWords("enable quorvane_experimental_dp4a;\n@compute @workgroup_size(1) fn main() {}");
    EXPECT_THAT(Disassemble(dp4a), HasSubstr(R"(OpCapability Shader
OpCapability DotProduct
OpCapability DotProductInput4x8BitPacked
OpExtension "SPV_KHR_integer_dot_product"
)"));
}

TEST_F(SpirvWriterBuilderTest, UnsupportedExtensionFailsTheBuild) {
    Builder& b = Make(
        "enable quorvane_internal_relaxed_uniform_layout;\n"
        "@compute @workgroup_size(1) fn main() {}");
    EXPECT_FALSE(b.Build());
    ASSERT_EQ(b.Diagnostics().Count(), 1u);
    const diag::Diagnostic& d = b.Diagnostics()[0];
    EXPECT_EQ(d.severity, diag::Severity::kError);
    EXPECT_EQ(d.message,
              "SPIR-V backend does not support extension "
              "'quorvane_internal_relaxed_uniform_layout'");
    // The error has to point at the extension name and not at the directive: "enable " takes seven
    // columns, so the name starts at column 8.
    EXPECT_EQ(d.source.range.begin.line, 1u);
    EXPECT_EQ(d.source.range.begin.column, 8u);
    // The list would hold at least Shader after a normal start, so its being empty shows that the
    // build stopped before any capability was pushed.
    EXPECT_TRUE(b.module().Capabilities().empty());
}

TEST_F(SpirvWriterBuilderTest, InstructionOutsideAFunctionIsAnInternalError) {
    Builder& b = Make("");
    EXPECT_FALSE(b.push_function_inst(SpvOpReturn, {}));
    // The message gives the opcode as a number; 253 is OpReturn.
    EXPECT_THAT(ices.Take(), ElementsAre("Internal error: trying to add SPIR-V instruction 253 "
                                         "outside a function"));
    EXPECT_FALSE(b.InsideBasicBlock());
}

// A function-scope `var` gets its OpConstantNull initializer once, at function entry. One
// declared without an initializer inside a loop (body, nested block or continuing) is set to
// zero again each time its declaration runs; one outside every loop is not.
TEST_F(SpirvWriterBuilderTest, VarWithoutInitializerInALoopIsZeroedOnEveryIteration) {
    // The variables cover the places a declaration can have: `s` before the loop, `x` and `y` in
    // its body, `p` in a nested block, `z` in the continuing block and `after` behind the loop.
    // Only `y` has an initializer, so it must get the store of its 3 and no zero store.
    auto words = BuildWords(R"(
struct P { a : u32, b : f32 }
fn f() -> u32 {
  var s : u32;
  loop {
    var x : u32;
    var y : u32 = 3u;
    x = x + s;
    s = x + y;
    if (s > 10u) {
      var p : P;
      s = s + p.a;
      break;
    }
    continuing {
      var z : array<u32, 2>;
      s = s + z[1];
    }
  }
  var after : u32;
  return s + after;
}
@compute @workgroup_size(1) fn main() { let r = f(); }
)");
    EXPECT_EQ(Validate(words), "");
    const std::string text = Disassemble(words);
    // The first function, f, up to its end
    const size_t begin = text.rfind('\n', text.find(" = OpFunction ")) + 1;
    const size_t end = text.find("OpFunctionEnd\n", begin);
    // SPIR-V wants function variables at the start of the first block, so all six OpVariable lines
    // stand there, and their null initializers take effect once per call. The loop therefore needs
    // its own stores of the null constants: %7 into `x` (%12), %31 into `p` (%27) and %41 into `z`
    // (%37). No such store appears for `s` (%5) or `after` (%48).
    EXPECT_EQ(text.substr(begin, end - begin), R"(%3 = OpFunction %2 None %1
%4 = OpLabel
%5 = OpVariable %6 Function %7
%12 = OpVariable %6 Function %7
%14 = OpVariable %6 Function %7
%27 = OpVariable %28 Function %31
%37 = OpVariable %38 Function %41
%48 = OpVariable %6 Function %7
OpBranch %8
%8 = OpLabel
OpLoopMerge %9 %10 None
OpBranch %11
%11 = OpLabel
OpStore %12 %7
OpStore %14 %13
%15 = OpLoad %2 %12
%16 = OpLoad %2 %5
%17 = OpIAdd %2 %15 %16
OpStore %12 %17
%18 = OpLoad %2 %12
%19 = OpLoad %2 %14
%20 = OpIAdd %2 %18 %19
OpStore %5 %20
%21 = OpLoad %2 %5
%23 = OpUGreaterThan %24 %21 %22
OpSelectionMerge %25 None
OpBranchConditional %23 %26 %25
%26 = OpLabel
OpStore %27 %31
%32 = OpLoad %2 %5
%34 = OpAccessChain %6 %27 %33
%35 = OpLoad %2 %34
%36 = OpIAdd %2 %32 %35
OpStore %5 %36
OpBranch %9
%25 = OpLabel
OpBranch %10
%10 = OpLabel
OpStore %37 %41
%42 = OpLoad %2 %5
%45 = OpAccessChain %6 %37 %44
%46 = OpLoad %2 %45
%47 = OpIAdd %2 %42 %46
OpStore %5 %47
OpBranch %8
%9 = OpLabel
%49 = OpLoad %2 %5
%50 = OpLoad %2 %48
%51 = OpIAdd %2 %49 %50
OpReturnValue %51
)");
}

struct FailureCase {
    const char* name;
    const char* wgsl;     // a valid program the Builder cannot write without the sanitizer
    const char* message;  // the last diagnostic of the failed build
};

class SpirvWriterBuilderFailureTest : public SpirvWriterBuilderTest,
                                      public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SpirvWriterBuilderFailureTest, BuildFails) {
    Builder& b = Make(GetParam().wgsl);
    // Make() has already checked that the program is valid, so a false result comes from the
    // writer and not from the WGSL front end.
    EXPECT_FALSE(b.Build());
    ASSERT_GT(b.Diagnostics().Count(), 0u);
    // Only the last message is compared, which leaves room for other diagnostics before it.
    EXPECT_EQ(b.Diagnostics()[b.Diagnostics().Count() - 1].message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvWriterBuilderFailureTest,
    ::testing::Values(
        FailureCase{"ForLoop", "fn f() { for (var i = 0; i < 2; i++) {} }",
                    "unknown statement type: vesk::ast::ForLoopStatement"},
        FailureCase{"Override", "override k = 1.0;\nfn f() -> f32 { return k; }",
                    "override-expressions should have been removed with the SubstituteOverride "
                    "transform"},
        FailureCase{"ExternalTexture",
                    "@group(0) @binding(0) var t : texture_external;\n"
                    "@fragment fn f() { _ = t; }",
                    "Multiplanar external texture transform was not run."},
        FailureCase{"Bgra8Unorm",
                    "@group(0) @binding(0) var t : texture_storage_2d<bgra8unorm, write>;\n"
                    "@fragment fn f() { _ = t; }",
                    "bgra8unorm should have been polyfilled to rgba8unorm"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::writer::spirv
