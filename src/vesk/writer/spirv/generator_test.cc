// Copyright 2026 The vesk Authors

#include "vesk/writer/spirv/generator.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/while_statement.h"
#include "vesk/sem/info.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/test_support.h"
#include "vesk/type/external_texture.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/spirv/sanitize.h"
#include "vesk/writer/spirv/test_support.h"

namespace vesk::writer::spirv {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

// Drives WGSL source through parsing and SPIR-V generation, then checks the error text, the words,
// the disassembly or the validator's verdict. Gen parses a program and generates from it, and
// GenValid builds on Gen for programs that must succeed. The parameterized variable test derives
// from the same fixture, so its table of cases runs through GenValid as well. Later tests call the
// sanitizing step directly, or feed in corpus files with options worked out from each program's
// own bindings. Many expectations spell out result ids, so a change in the order in which ids are
// handed out shows up here even when the module stays equivalent.
class SpirvWriterGenerateTest : public ::testing::Test, public test::SpirvTestBase {
  protected:
    /// Parses `wgsl` (which must be valid) and generates it
    Result Gen(const std::string& wgsl, const Options& options = {}) {
        // The program lives in this call and Generate only gets its address, unlike the last test,
        // which moves a program in. An invalid program records a failure but does not stop the
        // call, so the caller still gets a Result to look at.
        Program program = Parse(wgsl);
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        return Generate(&program, options);
    }

    /// Generates `wgsl`, expecting success and a module that validates
    /// @returns the disassembly
    std::string GenValid(const std::string& wgsl, const Options& options = {}) {
        // The checks are EXPECT and not ASSERT because a gtest ASSERT returns from the function
        // without a value, which a method returning a string cannot do. After a failure the
        // disassembly is still returned, so the caller's own checks run too.
        Result result = Gen(wgsl, options);
        EXPECT_TRUE(result.success) << result.error;
        EXPECT_EQ(Validate(result.spirv), "") << Disassemble(result.spirv);
        EXPECT_THAT(ices.Take(), IsEmpty());
        return Disassemble(result.spirv);
    }
};

TEST_F(SpirvWriterGenerateTest, BothRoadsOfTheEmptyComputeShader) {
    const char* wgsl = "@compute @workgroup_size(1) fn main() {}";
    Result ast = Gen(wgsl);
    ASSERT_TRUE(ast.success) << ast.error;
    EXPECT_EQ(ast.error, "");
    // Header 5, OpCapability 2, OpMemoryModel 3, OpEntryPoint 5, OpExecutionMode 6, OpName 4,
    // OpTypeVoid 2, OpTypeFunction 3, OpFunction 5, OpLabel 2, OpReturn 1 and OpFunctionEnd 1 add
    // up to 39 words. "main" takes two words each time because its terminating null needs a second
    // one.
    ASSERT_EQ(ast.spirv.size(), 39u);
    // Word 3 of the header is the id bound, one more than the largest id. The function type, void,
    // the function and its label use ids 1 to 4.
    EXPECT_EQ(ast.spirv[3], 5u);
    EXPECT_THAT(Disassemble(ast.spirv), HasSubstr("%1 = OpTypeFunction %2\n%3 = OpFunction"));

    Options options;
    options.generate_through_ir = true;
    Result ir = Gen(wgsl, options);
    ASSERT_TRUE(ir.success) << ir.error;
    ASSERT_EQ(ir.spirv.size(), 39u);
    // Both roads give a module of the same size but number it differently: the AST road takes the
    // id of the function type before that of the function, and the IR road takes them the other
    // way round. Text expectations therefore cannot be shared between the roads.
    EXPECT_THAT(Disassemble(ir.spirv), HasSubstr("%3 = OpTypeFunction %2\n%1 = OpFunction"));
    EXPECT_EQ(Validate(ir.spirv), "");
}

TEST_F(SpirvWriterGenerateTest, Failures) {
    Program invalid = Parse("fn f() { let x = y; }");
    ASSERT_FALSE(invalid.IsValid());
    // Both roads must refuse an invalid program with the same message and no words, so a caller
    // need not know which road was chosen.
    for (bool ir : {false, true}) {
        Options options;
        options.generate_through_ir = ir;
        Result result = Generate(&invalid, options);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error, "input program is not valid");
        EXPECT_THAT(result.spirv, IsEmpty());
    }

    Options ir;
    ir.generate_through_ir = true;
    // The declaration of the override is enough for the refusal, as main does not use `k`. The
    // prefix tells that the conversion to the IR refused it; the AST road words its error
    // differently, as OverrideIsAnError shows.
    Result lowering = Gen("override k : f32 = 1.0;\n@fragment fn main() {}", ir);
    EXPECT_FALSE(lowering.success);
    EXPECT_THAT(lowering.error, StartsWith("IR converter: "));
    EXPECT_THAT(lowering.spirv, IsEmpty());

    // This uses the default options, so the AST road reports the extension. The position 1:8 is
    // that of the extension's name, which follows the seven characters of "enable ".
    Result relaxed =
        Gen("enable quorvane_internal_relaxed_uniform_layout;\n"
            "@compute @workgroup_size(1) fn main() {}");
    EXPECT_FALSE(relaxed.success);
    EXPECT_THAT(relaxed.error, HasSubstr("1:8 error: SPIR-V backend does not support extension "
                                         "'quorvane_internal_relaxed_uniform_layout'"));
    EXPECT_THAT(relaxed.spirv, IsEmpty());
}

TEST_F(SpirvWriterGenerateTest, OverrideIsAnError) {
    Result result = Gen(R"(
override k : f32 = 1.0;
@fragment fn main() -> @location(0) vec4<f32> { return vec4<f32>(k); }
)");
    EXPECT_FALSE(result.success);
    EXPECT_THAT(result.error, HasSubstr("override-expressions should have been removed with the "
                                        "SubstituteOverride transform"));
    EXPECT_THAT(result.spirv, IsEmpty());
    // The refusal has to arrive through the result alone, with no internal compiler error recorded
    // beside it.
    EXPECT_THAT(ices.Take(), IsEmpty());
}

TEST_F(SpirvWriterGenerateTest, StoreIntoAStorageBuffer) {
    Result result = Gen(R"(
@group(0) @binding(0) var<storage, read_write> o : f32;
@compute @workgroup_size(1) fn main() { o = 1.0; }
)");
    ASSERT_TRUE(result.success) << result.error;
    // The largest id in the text below is %13, so the bound is 14.
    EXPECT_EQ(result.spirv[3], 14u);
    // The whole module is compared, which also pins the order of its sections. A Block decoration
    // needs a structure, so the plain f32 is wrapped in "o_block" with the single member "inner".
    // That is why the store goes through an access chain with the constant index 0 (%10) instead
    // of writing to %1 directly.
    EXPECT_EQ(Disassemble(result.spirv), R"(OpCapability Shader
OpMemoryModel Logical GLSL450
OpEntryPoint GLCompute %7 "main"
OpExecutionMode %7 LocalSize 1 1 1
OpName %3 "o_block"
OpMemberName %3 0 "inner"
OpName %1 "o"
OpName %7 "main"
OpDecorate %3 Block
OpMemberDecorate %3 0 Offset 0
OpDecorate %1 DescriptorSet 0
OpDecorate %1 Binding 0
%4 = OpTypeFloat 32
%3 = OpTypeStruct %4
%2 = OpTypePointer StorageBuffer %3
%1 = OpVariable %2 StorageBuffer
%6 = OpTypeVoid
%5 = OpTypeFunction %6
%9 = OpTypeInt 32 0
%10 = OpConstant %9 0
%11 = OpTypePointer StorageBuffer %4
%13 = OpConstant %4 1
%7 = OpFunction %6 None %5
%8 = OpLabel
%12 = OpAccessChain %11 %1 %10
OpStore %12 %13
OpReturn
OpFunctionEnd
)");
    EXPECT_EQ(Validate(result.spirv), "");
}

TEST_F(SpirvWriterGenerateTest, LoopWithContinuing) {
    Result result = Gen(R"(
@group(0) @binding(0) var<storage, read_write> o : i32;
@compute @workgroup_size(1) fn main() {
  var r = 0;
  loop {
    if (r > 5) { break; }
    continuing { r = r + 1; }
  }
  o = r;
}
)");
    ASSERT_TRUE(result.success) << result.error;
    // The last id handed out is %29, the load of `r` after the loop.
    EXPECT_EQ(result.spirv[3], 30u);
    EXPECT_EQ(Validate(result.spirv), "");
    const std::string text = Disassemble(result.spirv);
    // The zero that `r` starts from is a null constant. The same %9 serves as the initializer of
    // the OpVariable and as the value stored where `r` is declared.
    EXPECT_THAT(text, HasSubstr("%9 = OpConstantNull %4\n%11 = OpTypePointer Function %4\n"));
    // %12 is the loop header, %13 the merge block, %14 the continue target and %15 the start of
    // the body. `break` becomes a branch to %13, the end of the body falls through to %14, and
    // only %14 branches back to %12. SPIR-V wants this shape: the back edge has to come from the
    // continue construct.
    EXPECT_THAT(text, HasSubstr(R"(%8 = OpLabel
%10 = OpVariable %11 Function %9
OpStore %10 %9
OpBranch %12
%12 = OpLabel
OpLoopMerge %13 %14 None
OpBranch %15
%15 = OpLabel
%16 = OpLoad %4 %10
%18 = OpSGreaterThan %19 %16 %17
OpSelectionMerge %20 None
OpBranchConditional %18 %21 %20
%21 = OpLabel
OpBranch %13
%20 = OpLabel
OpBranch %14
%14 = OpLabel
%22 = OpLoad %4 %10
%24 = OpIAdd %4 %22 %23
OpStore %10 %24
OpBranch %12
%13 = OpLabel
%28 = OpAccessChain %27 %1 %26
%29 = OpLoad %4 %10
OpStore %28 %29
OpReturn
OpFunctionEnd
)"));
}

// One module-scope variable or shader interface, the two options that affect its initial value,
// and what the disassembly must and must not contain.
struct VariableCase {
    const char* name;
    const char* wgsl;
    // When set, a workgroup variable is zeroed by a null initializer on its OpVariable, so no
    // zeroing loop or barrier appears in the entry point.
    bool use_zero_init_extension;
    // Takes precedence over the flag above: with both set, the workgroup variable gets no
    // initializer and no zeroing code.
    bool disable_workgroup_init;
    std::vector<const char*> lines;   // parts of the disassembly, each on its own
    std::vector<const char*> absent;  // texts the disassembly must not hold
};

// WithParamInterface is used because the base fixture already derives from ::testing::Test;
// TestWithParam would bring in a second copy of that base.
class SpirvWriterVariableTest : public SpirvWriterGenerateTest,
                                public ::testing::WithParamInterface<VariableCase> {};

TEST_P(SpirvWriterVariableTest, Declaration) {
    Options options;
    options.use_zero_init_extension = GetParam().use_zero_init_extension;
    options.disable_workgroup_init = GetParam().disable_workgroup_init;
    const std::string text = GenValid(GetParam().wgsl, options);
    // Each entry is searched for from the start of the text, so the order of the entries is not
    // checked. Lines that must be adjacent have to be joined by "\n" within one entry.
    for (const char* line : GetParam().lines) {
        EXPECT_THAT(text, HasSubstr(line)) << text;
    }
    for (const char* text_absent : GetParam().absent) {
        EXPECT_THAT(text, Not(HasSubstr(text_absent))) << text;
    }
}

// The empty first argument leaves the suite without a prefix, and the case names become the test
// names, so they must be unique and made of letters and digits. In each case the first flag is
// use_zero_init_extension and the second disable_workgroup_init. The vertex interface case shows
// two rules: the uniform and the private variable stay out of the OpEntryPoint list, while a
// PointSize output that the WGSL never declares is in it.
INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvWriterVariableTest,
    ::testing::Values(
        VariableCase{"PrivateZero",
                     "var<private> x : f32;\n"
                     "@compute @workgroup_size(1) fn main() { x = 2.0; }",
                     false,
                     false,
                     {"%4 = OpConstantNull %3\n%1 = OpVariable %2 Private %4\n"},
                     {}},
        VariableCase{"PrivateInitialized",
                     "var<private> x : f32 = 1.0;\n"
                     "@compute @workgroup_size(1) fn main() { x = 2.0; }",
                     false,
                     false,
                     {"%2 = OpConstant %1 1\n%4 = OpTypePointer Private %1\n"
                      "%3 = OpVariable %4 Private %2\n"},
                     {"OpConstantNull"}},
        VariableCase{"ReadOnlyStorageBuffer",
                     "struct S { a : f32 }\n"
                     "@binding(2) @group(1) var<storage, read> buf : S;\n"
                     "@compute @workgroup_size(1) fn main() { let a = buf.a; }",
                     false,
                     false,
                     {"OpDecorate %1 NonWritable\nOpDecorate %1 Binding 2\n"
                      "OpDecorate %1 DescriptorSet 1\n"},
                     {}},
        VariableCase{"WriteOnlyStorageTexture",
                     "@group(0) @binding(0) var t : texture_storage_2d<r32float, write>;\n"
                     "@compute @workgroup_size(1) fn main() { _ = t; }",
                     false,
                     false,
                     {"OpDecorate %1 NonReadable\n", "OpTypeImage %4 2D 0 0 0 2 R32f\n",
                      "%1 = OpVariable %2 UniformConstant\n"},
                     {}},
        VariableCase{
            "ShaderInterfaceBuiltins",
            "@vertex fn v() -> @builtin(position) vec4<f32> { return vec4<f32>(); }\n"
            "@fragment fn f(@builtin(position) p : vec4<f32>) -> @location(0) "
            "vec4<f32> { return p; }",
            false,
            false,
            {"BuiltIn Position\n", "BuiltIn FragCoord\n", "Location 0\n", "OpEntryPoint Fragment"},
            {}},
        VariableCase{"FragDepthReplacing",
                     "@fragment fn main() -> @builtin(frag_depth) f32 { return 0.5; }",
                     false,
                     false,
                     {"OpEntryPoint Fragment %11 \"main\" %1\nOpExecutionMode %11 OriginUpperLeft\n"
                      "OpExecutionMode %11 DepthReplacing\n",
                      "OpDecorate %1 BuiltIn FragDepth\n"},
                     {}},
        VariableCase{
            "VertexInterfaceListsOnlyInputsAndOutputs",
            "@group(0) @binding(0) var<uniform> u : vec4<f32>;\n"
            "var<private> p : vec4<f32>;\n"
            "@vertex fn main(@builtin(vertex_index) i : u32) -> @builtin(position) "
            "vec4<f32> { p = u; return p; }",
            false,
            false,
            {"OpEntryPoint Vertex %28 \"main\" %1 %4 %9\n", "OpDecorate %9 BuiltIn PointSize\n"},
            {}},
        VariableCase{"WorkgroupZeroedByItsInitializer",
                     "var<workgroup> w : array<u32, 64>;\n"
                     "@compute @workgroup_size(1) fn main() { w[0] = 1u; }",
                     true,
                     false,
                     {"%6 = OpConstantNull %3\n%1 = OpVariable %2 Workgroup %6\n"},
                     {"OpControlBarrier", "OpLoopMerge"}},
        VariableCase{"WorkgroupNotZeroed",
                     "var<workgroup> w : array<u32, 64>;\n"
                     "@compute @workgroup_size(1) fn main() { w[0] = 1u; }",
                     true,
                     true,
                     {"%1 = OpVariable %2 Workgroup\n"},
                     {"OpConstantNull %3", "OpControlBarrier", "OpLoopMerge"}}),
    [](const ::testing::TestParamInfo<VariableCase>& info) { return info.param.name; });

// Variables declared without an initializer inside a loop start each iteration at zero: the
// sum below is 0 + 1 + 2 + 3, and it would be 10 if `x` kept its value from one iteration to the
// next. The same holds for arrays and structures.
TEST_F(SpirvWriterGenerateTest, LoopVariablesStartEachIterationAtZero) {
    // The array and the structure are arranged like `x`: `t` and `w` also come to 6 when each
    // iteration starts from zero. With values kept, `t` would be 10 and `w` would be 15, since
    // `p.a` would run through 0, 1, 4 and 10. The shader is not executed; the test looks for the
    // stores that reset the variables.
    const std::string text = GenValid(R"(
struct P { a : u32, b : array<u32, 2> }
@group(0) @binding(0) var<storage, read_write> o : array<u32, 3>;
@compute @workgroup_size(1) fn main() {
  var s = 0u;
  var t = 0u;
  var w = 0u;
  for (var i = 0u; i < 4u; i++) {
    var x : u32;
    x += i;
    s += x;
    var a : array<u32, 2>;
    a[i % 2u] += i;
    t += a[0] + a[1];
    var p : P;
    p.b[1] += i;
    p.a += p.b[1];
    w += p.a;
  }
  o[0] = s;
  o[1] = t;
  o[2] = w;
}
)");
    // x, then a, then p: each is set to its zero value where it is declared
    EXPECT_THAT(text, HasSubstr("%35 = OpLabel\nOpStore %37 %13\n%38 = OpLoad %5 %37\n"));
    // An initializer on the OpVariable would not be enough here. SPIR-V places function variables
    // in the function's first block, so an initializer takes effect once per call and not once per
    // iteration. The explicit store has to come before the first access to an element.
    EXPECT_THAT(text, HasSubstr("OpStore %22 %43\nOpStore %44 %48\n"));
    EXPECT_THAT(text, HasSubstr("OpStore %24 %68\nOpStore %69 %72\n"));
}

// A uniform pointer parameter to a structure whose matrix is split into columns.
TEST_F(SpirvWriterGenerateTest, UniformPointerParameterToSplitMatrix) {
    const std::string text = GenValid(R"(
enable quorvane_experimental_full_ptr_parameters;
struct S { m : mat2x2<f32> }
@group(0) @binding(0) var<uniform> u : S;
@group(0) @binding(1) var<storage, read_write> o : f32;
fn g(p : ptr<uniform, S>) -> f32 { return (*p).m[0].x; }
@compute @workgroup_size(1) fn main() { o = g(&u); }
)");
    // (*p).m[0].x reads the first column member of the std140 structure
    EXPECT_THAT(text, HasSubstr("%17 = OpAccessChain %16 %1 %14 %14 %15\n%18 = OpLoad %6 %17\n"
                                "OpReturnValue %18\n"));
}

// Construction results are reused only where the block that made them dominates the use.
TEST_F(SpirvWriterGenerateTest, ConstructionCacheRespectsDominance) {
    for (const char* body : {
             // built in a loop body after a `continue`, and again in `continuing`
             R"(var r : vec2<f32>;
  loop {
    if (c) { continue; }
    r = vec2<f32>(x, y);
    continuing {
      r = r + vec2<f32>(x, y);
      break if c;
    }
  }
  return r.x;)",
             // built in the right operand of `&&`, and again after it
             R"(let b = c && (vec2<f32>(x, y).x > 1.0);
  let v = vec2<f32>(x, y);
  if (b) { return v.x; }
  return v.y;)",
             // built in an `else if` condition, and again after the `if`
             R"(var r = 0.0;
  if (c) { r = 1.0; } else if (vec2<f32>(x, y).x > 0.0) { r = 2.0; }
  let v = vec2<f32>(x, y);
  return r + v.x;)",
         }) {
        SCOPED_TRACE(body);
        // The validator is the actual check: SPIR-V requires the block that defines an id to
        // dominate the blocks that use it, so a construction wrongly reused fails in GenValid. In
        // the first body, for example, `continue` reaches the continuing block without passing the
        // construction in the loop body, so an id made there must not be used again in
        // `continuing`.
        GenValid(std::string("fn f(x : f32, y : f32, c : bool) -> f32 {\n  ") + body +
                 "\n}\n@compute @workgroup_size(1) fn main() { _ = f(1.0, 2.0, true); }");
    }
}

TEST_F(SpirvWriterGenerateTest, ForAndWhileBecomeLoops) {
    const char* wgsl = R"(
fn f(n : i32) -> i32 {
  var s = 0;
  for (var i = 0; i < n; i = i + 1) { s = s + i; }
  var j = 0;
  while (j < n) { j = j + 2; }
  return s + j;
}
@compute @workgroup_size(1) fn main() { _ = f(3); }
)";
    Program program = Parse(wgsl);
    ASSERT_TRUE(program.IsValid()) << program.Diagnostics().Str();
    // Sanitize is called directly to look at the AST that it produces, before any SPIR-V is
    // written from it.
    Program sanitized = Sanitize(&program, Options{});
    ASSERT_TRUE(sanitized.IsValid()) << sanitized.Diagnostics().Str();
    size_t loops = 0;
    for (const ast::Node* node : sanitized.ASTNodes().Objects()) {
        // The extra parentheses keep the comma between the template arguments from splitting the
        // macro's argument.
        EXPECT_FALSE((node->IsAnyOf<ast::ForLoopStatement, ast::WhileStatement>()));
        loops += node->Is<ast::LoopStatement>() ? 1 : 0;
    }
    // One from the `for` and one from the `while`; the source has no `loop` of its own.
    EXPECT_EQ(loops, 2u);
    const std::string text = GenValid(wgsl);
    // Each loop statement should give one OpLoopMerge, so the generated module is counted the same
    // way as the sanitized AST.
    size_t merges = 0;
    for (size_t pos = text.find("OpLoopMerge"); pos != std::string::npos;
         pos = text.find("OpLoopMerge", pos + 1)) {
        merges++;
    }
    EXPECT_EQ(merges, 2u) << text;
}

// The resolver's limits hold for the sanitized program too.
TEST_F(SpirvWriterGenerateTest, DeepExpressionsAndLongElseIfChains) {
    // Addition associates to the left, so 513 operands make a tree of binary expressions 512
    // levels deep.
    std::string sum = "a";
    for (int i = 0; i < 512; i++) {
        sum += " + a";
    }
    GenValid("fn f(a : i32) -> i32 { return " + sum +
             "; }\n@compute @workgroup_size(1) fn main() { _ = f(1); }");

    // 121 conditions in one chain, for `a` from 0 to 120. Each `else if` sits in the else branch
    // of the one before it, so a transform that adds a block per level would multiply the nesting.
    std::string chain = "if (a == 0) { r = 0; }";
    for (int i = 1; i <= 120; i++) {
        chain += " else if (a == " + std::to_string(i) + ") { r = " + std::to_string(i) + "; }";
    }
    GenValid("fn f(a : i32) -> i32 { var r = -1; " + chain +
             " return r; }\n@compute @workgroup_size(1) fn main() { _ = f(1); }");
}

// Returns bare file names, which callers join to VESK_CORPUS_DIR. A directory that cannot be
// opened gives an empty list and not an error, so callers check that they got enough files.
std::vector<std::string> CorpusFiles() {
    std::vector<std::string> files;
    if (DIR* dir = opendir(VESK_CORPUS_DIR)) {
        while (dirent* entry = readdir(dir)) {
            // The name is copied because the next readdir may overwrite the entry.
            std::string name = entry->d_name;
            // The size check comes first to keep the subtraction from wrapping on short names. It
            // also leaves out a file named just ".wgsl".
            if (name.size() > 5 && name.substr(name.size() - 5) == ".wgsl") {
                files.push_back(name);
            }
        }
        closedir(dir);
    }
    // readdir returns entries in no particular order; sorting makes the runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

/// @returns options giving every external texture of `program` new binding points, as the
/// tool does: the next free bindings of its group
Options OptionsFor(const Program& program) {
    // For each group, one more than the highest binding in use. Variables of every resource type
    // count, not just external textures, so this has to be complete before the second loop hands
    // out numbers.
    std::map<uint32_t, uint32_t> next_binding;
    std::vector<BindingPoint> external;
    for (const ast::Variable* var : program.AST().GlobalVariables()) {
        auto* global = program.Sem().Get(var)->As<sem::GlobalVariable>();
        // Declarations without a binding point, such as private variables, take no slot and are
        // skipped.
        if (global == nullptr || !global->BindingPoint()) {
            continue;
        }
        const BindingPoint bp = *global->BindingPoint();
        // A group seen for the first time starts at 0 through operator[]. With bindings 0 and 3 in
        // a group, its entry ends up as 4.
        next_binding[bp.group] = std::max(next_binding[bp.group], bp.binding + 1);
        if (global->Type()->UnwrapRef()->Is<type::ExternalTexture>()) {
            external.push_back(bp);
        }
    }
    Options options;
    for (const BindingPoint& bp : external) {
        // Each external texture takes two consecutive bindings, and the increments keep a second
        // texture of the group clear of them. If the next free binding is 4, the first texture
        // gets 4 and 5 and the second gets 6 and 7.
        const uint32_t plane_1 = next_binding[bp.group]++;
        const uint32_t params = next_binding[bp.group]++;
        options.external_texture_options.bindings_map[bp] = {{bp.group, plane_1},
                                                             {bp.group, params}};
    }
    return options;
}

TEST_F(SpirvWriterGenerateTest, CorpusSanitizes) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = CorpusFiles();
    // Without this and the check on `valid` below, the test would pass without having sanitized
    // anything.
    ASSERT_FALSE(files.empty());
    size_t valid = 0;
    for (const std::string& name : files) {
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Program program = Parse(text.str());
        // Corpus files that do not parse to a valid program are passed over, since Sanitize is
        // only of interest here for valid input.
        if (!program.IsValid()) {
            continue;
        }
        valid++;
        Program sanitized = Sanitize(&program, OptionsFor(program));
        EXPECT_TRUE(sanitized.IsValid()) << name << "\n" << sanitized.Diagnostics().Str();
    }
    EXPECT_GT(valid, 0u);
    EXPECT_THAT(ices.Take(), IsEmpty());
}

// A program handed over is written as the caller's own program is, with checking on and off,
// also where the writer refuses it.
TEST_F(SpirvWriterGenerateTest, HandedProgramIsWrittenAsTheCallersProgram) {
    VESK_REQUIRE_CORPUS();
    std::vector<std::string> texts;
    for (const std::string& name : CorpusFiles()) {
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        texts.push_back(text.str());
    }
    ASSERT_GE(texts.size(), 70u);
    // Two refusals to compare as well: a valid program with an override, and a program that is
    // already invalid because it returns 1.5 from a function of type i32.
    texts.push_back("override k : f32 = 1.0;\n@compute @workgroup_size(1) fn main() { _ = k; }\n");
    texts.push_back("fn f() -> i32 { return 1.5; }\n");
    size_t written = 0;
    for (const bool checking : {false, true}) {
        transform::test::ScopedChainChecking scope(checking);
        for (const std::string& text : texts) {
            // The text is parsed twice because the second program is moved into Generate and
            // cannot be used afterwards.
            Program kept = Parse(text);
            Program handed = Parse(text);
            // OptionsFor reads the semantic information of the program's variables, so an invalid
            // program gets default options instead. Both calls share the same options, which
            // leaves the way the program is passed as the only difference.
            const Options options = kept.IsValid() ? OptionsFor(kept) : Options{};
            const Result expected = Generate(&kept, options);
            const Result result = Generate(std::move(handed), options);
            EXPECT_EQ(result.success, expected.success) << text;
            EXPECT_EQ(result.error, expected.error) << text;
            EXPECT_EQ(result.spirv, expected.spirv) << text;
            written += expected.success ? 1 : 0;
        }
    }
    // Each text runs twice, so this asks for more than half of all runs to succeed: with 72 texts
    // that is at least 73 of 144. Otherwise the comparisons might mostly be between refusals.
    EXPECT_GT(written, texts.size());
    ices.Take();
}

}  // namespace
}  // namespace vesk::writer::spirv
