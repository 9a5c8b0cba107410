// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/ast/identifier.h"
#include "vesk/reader/spirv/function_expr_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::reader::spirv::test {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

/// Loads of the fixture's private variables, each a `let` named x_<id>.
constexpr const char* kLoads = R"(
%10 = OpLabel
%11 = OpLoad %uint %ua
%13 = OpLoad %int %ia
%15 = OpLoad %float %fa
%17 = OpLoad %bool %ba
%31 = OpLoad %v2float %v2fa
%32 = OpLoad %v3float %v3fa
%33 = OpLoad %v3float %v3fb
%34 = OpLoad %v4float %v4fa
%36 = OpLoad %mat3 %m3a
%39 = OpLoad %S %sa
%40 = OpLoad %arr4 %arra
)";

/// @returns the body: the loads, then `instructions`, then a return
std::string BodyWith(const std::string& instructions) {
    // The loads come first because they open with the %10 label and define the ids the
    // instructions use. The instructions in the case tables end without a newline, so one is added
    // before OpReturn to keep it on its own line.
    return std::string(kLoads) + instructions + "\nOpReturn\n";
}

/// Constants with numeric ids, for the messages that name them.
constexpr const char* kNumberedConstants = R"(
%90 = OpConstant %int 4
%91 = OpConstant %int -1
%92 = OpConstant %uint 2
)";

// Plain fixture for the tests that need their own module or direct calls on the emitter; the
// table-driven tests use the two parameterized fixtures instead.
class SpirvFunctionAccessTest : public ::testing::Test, public FunctionExprTestBase {};

// Checks the helpers that turn a component index or a prefix length into a swizzle name. The valid
// calls come first, since a failing call leaves its message in the parser's error text for the
// rest of the test.
TEST_F(SpirvFunctionAccessTest, Swizzles) {
    // A body with only the loads is enough here. The assertion ends the test if the body can't be
    // built, before emitter() is used.
    ASSERT_NE(BuildBody(BodyWith("")), nullptr) << error();
    auto& fe = emitter();
    const char* const kComponents[] = {"x", "y", "z", "w"};
    for (uint32_t i = 0; i < 4; i++) {
        const ast::Identifier* ident = fe.SwizzleComponent(i);
        ASSERT_NE(ident, nullptr);
        EXPECT_EQ(ident->symbol.Name(), kComponents[i]);
    }
    const char* const kPrefixes[] = {"x", "xy", "xyz"};
    // A prefix length counts from 1, so n = 3 gives "xyz", found at kPrefixes[2].
    for (uint32_t n = 1; n <= 3; n++) {
        const ast::Identifier* ident = fe.PrefixSwizzleOf(n);
        ASSERT_NE(ident, nullptr);
        EXPECT_EQ(ident->symbol.Name(), kPrefixes[n - 1]);
    }
    // Must stay ahead of the calls below, each of which records an error.
    EXPECT_TRUE(parser().success());

    // Index 4 is the first one past w. The result is null and the error is recorded in the parser,
    // not returned.
    EXPECT_EQ(fe.SwizzleComponent(4), nullptr);
    EXPECT_EQ(error(), "vector component index is larger than 3: 4");
    EXPECT_EQ(fe.PrefixSwizzleOf(0), nullptr);
    EXPECT_EQ(fe.PrefixSwizzleOf(4), nullptr);
    // Errors add up with no separator, so the text still begins with the message from
    // SwizzleComponent(4), followed by the two prefix messages in call order. Adding or reordering
    // a failing call above changes this string.
    EXPECT_EQ(error(),
              "vector component index is larger than 3: 4invalid swizzle prefix count: 0"
              "invalid swizzle prefix count: 4");
}

// One translation to check. The expected lines need only appear together somewhere in the output,
// so a case may leave out the statements around them, such as a final store.
struct AccessCase {
    const char* instructions;  // using the loads; ids from 50
    const char* expected;      // consecutive lines of the translation, without indentation
};

class SpirvFunctionAccessValueTest : public ::testing::TestWithParam<AccessCase>,
                                     public FunctionExprTestBase {};

// Translates the body and looks for the expected lines as one block, after giving each the
// two-space indentation of a function's top-level statements. Cases whose output is nested deeper
// don't fit this test.
TEST_P(SpirvFunctionAccessValueTest, Translates) {
    const std::string result = Emit(BodyWith(GetParam().instructions), kNumberedConstants);
    std::string expected;
    std::string line;
    // Splits the expected text at newlines. The terminating NUL is handled like a newline, so the
    // last line is flushed too before the loop ends; for example "a;\nb;" becomes "  a;\n  b;\n".
    for (const char* p = GetParam().expected;; p++) {
        if (*p == '\n' || *p == '\0') {
            // The newline after each line makes the match reach the line's end, so "fx = x_51;"
            // can't match a longer statement that merely starts that way.
            expected += "  " + line + "\n";
            line.clear();
            if (*p == '\0') {
                break;
            }
        } else {
            line += *p;
        }
    }
    EXPECT_THAT(result, HasSubstr(expected)) << GetParam().instructions;
}

// Operands named by number come from kLoads or kNumberedConstants: %15 is the load of fa and
// appears as x_15, and %90 is the int constant 4. Shuffle literals count through both vectors in
// sequence. With the two-component %31 first, literal 4 is component 4 - 2 = 2 of %33, hence
// x_33.z; with the three-component %33 first, literal 5 is 5 - 3 = 2, again z. The literal
// 0xFFFFFFFF selects nothing and becomes 0.0f.
INSTANTIATE_TEST_SUITE_P(
    AccessChains,
    SpirvFunctionAccessValueTest,
    ::testing::ValuesIn(std::vector<AccessCase>{
        // A chain into a vector component is sunk into each use.
        {"%50 = OpAccessChain %ptr_float %v4fa %uint_1\n%51 = OpLoad %float %50\n"
         "OpStore %50 %15\nOpStore %fx %51",
         "let x_51 : f32 = v4fa.y;\nv4fa.y = x_15;\nfx = x_51;"},
        {"%50 = OpInBoundsAccessChain %ptr_float %v4fa %13\nOpStore %50 %15", "v4fa[x_13] = x_15;"},
        // Structure members by name; array and matrix indexes by their operand.
        {"%50 = OpAccessChain %ptr_float %sa %int_2 %int_1\nOpStore %50 %15", "sa.c[1i] = x_15;"},
        {"%50 = OpAccessChain %ptr_v3float %m3a %int_1\nOpStore %50 %32", "m3a[1i] = x_32;"},
        // An index computed from constants past the end is taken at run time.
        {"%60 = OpIAdd %int %int_4 %int_1\n%50 = OpAccessChain %ptr_float %sa %int_2 %60\n"
         "OpStore %50 %15",
         "let x_50_index = (4i + 1i);\nsa.c[x_50_index] = x_15;"},
        {"%60 = OpIAdd %int %int_2 %int_1\n%50 = OpAccessChain %ptr_v3float %m3a %60\n"
         "OpStore %50 %32",
         "let x_50_index = (2i + 1i);\nm3a[x_50_index] = x_32;"},
        {"%50 = OpAccessChain %ptr_float %m3a %13 %uint_2\nOpStore %50 %15", "m3a[x_13].z = x_15;"},
        {"%50 = OpAccessChain %ptr_sb_uint %buf %int_0 %13\n%51 = OpLoad %uint %50\n"
         "OpStore %ux %51",
         "let x_51 : u32 = buf.data[x_13];"},
        // No indexes: the base itself.
        {"%50 = OpAccessChain %ptr_float %fa\n%51 = OpLoad %float %50\nOpStore %fx %51",
         "let x_51 : f32 = fa;"},
        // A chain used twice is a named pointer.
        {"%50 = OpAccessChain %ptr_v4float %sa %int_1\n%51 = OpLoad %v4float %50\n"
         "%52 = OpLoad %v4float %50\nOpStore %v4fx %51",
         "let x_50 : ptr<private, vec4f> = &(sa.b);\nlet x_51 : vec4f = *(x_50);\n"
         "let x_52 : vec4f = *(x_50);"},
        // Composite extracts index arrays and matrices with u32 literals.
        {"%50 = OpCompositeExtract %float %34 3\nOpStore %fx %50", "fx = x_34.w;"},
        {"%50 = OpCompositeExtract %v3float %36 2\nOpStore %v3fx %50", "v3fx = x_36[2u];"},
        {"%50 = OpCompositeExtract %float %36 2 1\nOpStore %fx %50", "fx = x_36[2u].y;"},
        {"%50 = OpCompositeExtract %float %40 5\nOpStore %fx %50", "fx = x_40[5u];"},
        {"%50 = OpCompositeExtract %float %39 1 0\nOpStore %fx %50", "fx = x_39.b.x;"},
        {"%50 = OpCompositeExtract %S %39\nOpStore %sx %50", "sx = x_39;"},
        // Inserts write a copy of the composite.
        {"%50 = OpCompositeInsert %S %15 %39 2 3\nOpStore %sx %50",
         "var x_50_1 : S = x_39;\nx_50_1.c[3u] = x_15;\nlet x_50 : S = x_50_1;\nsx = x_50;"},
        {"%50 = OpCompositeInsert %v4float %15 %34 1\nOpStore %v4fx %50",
         "var x_50_1 : vec4f = x_34;\nx_50_1.y = x_15;\nlet x_50 : vec4f = x_50_1;"},
        {"%50 = OpCompositeInsert %mat3 %32 %36 0\nOpStore %m3x %50",
         "var x_50_1 : mat3x3f = x_36;\nx_50_1[0u] = x_32;\nlet x_50 : mat3x3f = x_50_1;"},
        {"%50 = OpVectorInsertDynamic %v4float %34 %15 %13\nOpStore %v4fx %50",
         "var x_50_1 : vec4f = x_34;\nx_50_1[x_13] = x_15;\nlet x_50 : vec4f = x_50_1;"},
        {"%50 = OpVectorInsertDynamic %v4float %34 %15 %90\nOpStore %v4fx %50",
         "let x_50_index = 4i;\nvar x_50_1 : vec4f = x_34;\nx_50_1[x_50_index] = x_15;"},
        // Shuffles: components of the first vector, of the second, and undefined ones.
        {"%50 = OpVectorShuffle %v4float %31 %33 1 0 4 0xFFFFFFFF\nOpStore %v4fx %50",
         "v4fx = vec4f(x_31.y, x_31.x, x_33.z, 0.0f);"},
        {"%50 = OpVectorShuffle %v2float %33 %33 5 0\nOpStore %v2fx %50",
         "v2fx = vec2f(x_33.z, x_33.x);"},
    }));

// The text ends the first function itself and opens a second, %60, whose own OpFunctionEnd it
// leaves to ExprModule. The last argument of EmitModule names %60 as the function to translate.
TEST_F(SpirvFunctionAccessTest, ChainsOnAPointerParameter) {
    // A pointer passed as a value is dereferenced before it is indexed.
    const std::string result = EmitModule(ExprModule(R"(
%10 = OpLabel
OpReturn
OpFunctionEnd
%60 = OpFunction %void None %fn_of_ptr
%61 = OpFunctionParameter %fn_v4float
%62 = OpLabel
%63 = OpAccessChain %fn_v4float %61
%64 = OpLoad %v4float %63
%65 = OpAccessChain %fn_float %61 %uint_2
OpStore %65 %64
OpReturn
)",
                                                     R"(
%fn_float = OpTypePointer Function %float
%fn_of_ptr = OpTypeFunction %void %fn_v4float
)"),
                                          60);
    // %63 has no indexes, so it stands for the parameter itself and its load is a plain
    // dereference. %65 adds index 2, which becomes .z; the parentheses are needed because member
    // access binds tighter than the dereference.
    EXPECT_THAT(result, HasSubstr(R"(
  let x_64 : vec4f = *(x_61);
  (*(x_61)).z = x_64;
)")) << result;
}

// Block %20 is the loop header, %25 the body, %30 the continue construct and %99 the merge block.
// The body is written out in full because BodyWith can only append to a single list of loads.
TEST_F(SpirvFunctionAccessTest, InsertIntoHoistedVariable) {
    // %50 is defined in the loop body and used in the continue construct: it lives in a
    // variable declared in the loop header.
    const std::string result = Emit(R"(
%10 = OpLabel
%34 = OpLoad %v4float %v4fa
%15 = OpLoad %float %fa
%17 = OpLoad %bool %ba
OpBranch %20
%20 = OpLabel
OpLoopMerge %99 %30 None
OpBranch %25
%25 = OpLabel
%50 = OpCompositeInsert %v4float %15 %34 2
OpBranch %30
%30 = OpLabel
OpStore %v4fx %50
OpBranchConditional %17 %99 %20
%99 = OpLabel
OpReturn
)");
    // Since x_50 is already a variable, the insert works on it directly: it is assigned the source
    // vector and then component 2, z, is overwritten. The x_50_1 copy and closing `let` seen in
    // the straight-line insert cases don't appear.
    EXPECT_THAT(result, HasSubstr(R"(    var x_50 : vec4f;
    x_50 = x_34;
    x_50.z = x_15;

    continuing {
      v4fx = x_50;
)")) << result;
}

// The message is split in two where the text between holds a type id that the case doesn't fix, as
// in "structure %" and " having 3 members". An empty detail matches any output.
struct AccessFailureCase {
    const char* instructions;
    const char* message;  // the start of the error
    const char* detail;   // a further part of the error
};

class SpirvFunctionAccessFailureTest : public ::testing::TestWithParam<AccessFailureCase>,
                                       public FunctionExprTestBase {};

// A failed translation yields "<failed> " followed by the error text, so the message has to be the
// first error reported; the detail may appear anywhere in the result.
TEST_P(SpirvFunctionAccessFailureTest, Fails) {
    const std::string result = Emit(BodyWith(GetParam().instructions), kNumberedConstants);
    EXPECT_THAT(result, StartsWith(std::string("<failed> ") + GetParam().message));
    EXPECT_THAT(result, HasSubstr(GetParam().detail));
}

// Constants %90 (4) and %91 (-1) test the bounds from above and below: 4 is the first index past a
// four-element vector, and -1 shows that the value is read as signed. Unlike the computed indexes
// of the value tests, which are left to run time, these are rejected during translation. In the
// shuffle, vectors of 2 and 3 components allow literals 0 to 4, so 5 is the first one refused.
INSTANTIATE_TEST_SUITE_P(
    AccessChains,
    SpirvFunctionAccessFailureTest,
    ::testing::ValuesIn(std::vector<AccessFailureCase>{
        {"%50 = OpAccessChain %ptr_float %v4fa %90\nOpStore %50 %15",
         "Access chain %50 index %90 value 4 is out of bounds for vector of 4 elements", ""},
        {"%50 = OpAccessChain %ptr_float %v4fa %91\nOpStore %50 %15",
         "Access chain %50 index %91 value -1 is out of bounds for vector of 4 elements", ""},
        // A constant index past the end of a matrix or an array, as of a vector.
        {"%50 = OpAccessChain %ptr_v3float %m3a %90\nOpStore %50 %32",
         "Access chain %50 index %90 value 4 is out of bounds for matrix of 3 elements", ""},
        {"%50 = OpAccessChain %ptr_float %sa %int_2 %91\nOpStore %50 %15",
         "Access chain %50 index %91 value -1 is out of bounds for array of 4 elements", ""},
        {"%50 = OpAccessChain %ptr_int %sa %91\nOpStore %50 %13",
         "Access chain %50 index value -1 is out of bounds for structure %", " having 3 members"},
        {"%50 = OpAccessChain %ptr_int %sa %13\nOpStore %50 %13",
         "Access chain %50 index %13 is a non-constant index into a structure %", ""},
        {"%50 = OpAccessChain %ptr_float %fa %int_0\nOpStore %50 %15",
         "Access chain with unknown or invalid pointee type %", "OpTypeFloat 32"},
        {"%50 = OpCompositeExtract %float %34 4\nOpStore %fx %50",
         "OpCompositeExtract %50 index value 4 is out of bounds for vector of 4 elements", ""},
        {"%50 = OpCompositeExtract %v3float %36 3\nOpStore %v3fx %50",
         "OpCompositeExtract %50 index value 3 is out of bounds for matrix of 3 elements", ""},
        {"%50 = OpCompositeExtract %int %39 3\nOpStore %ix %50",
         "OpCompositeExtract %50 index value 3 is out of bounds for structure %",
         " having 3 members"},
        {"%50 = OpCompositeExtract %float %15 0\nOpStore %fx %50",
         "OpCompositeExtract with bad type %", "OpTypeFloat 32"},
        {"%50 = OpCompositeInsert %v4float %15 %34 7\nOpStore %v4fx %50",
         "OpCompositeInsert %50 index value 7 is out of bounds for vector of 4 elements", ""},
        {"%50 = OpLoad %Buf %buf\n%51 = OpCompositeExtract %uint %50 0 3\nOpStore %ux %51",
         "can't do OpCompositeExtract on a runtime array: ", "%51 = OpCompositeExtract %"},
        // A component literal past both vectors (other than 0xFFFFFFFF).
        {"%50 = OpVectorShuffle %v4float %31 %33 0 1 5 2\nOpStore %v4fx %50",
         "invalid vectorshuffle ID %50: index too large: 5", ""},
    }));

// Covers a per-vertex output block. Member 0, Position, is translated to the separate variable
// gl_Position, and a store of 1.0 to member 1, PointSize, leaves no trace in the output. The STORE
// line in the module is a marker that each variant replaces with its own instructions.
TEST_F(SpirvFunctionAccessTest, PerVertexPositionAndPointSize) {
    const std::string module = R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Vertex %main "main" %block
               OpName %v "v"
               OpMemberDecorate %PerVertex 0 BuiltIn Position
               OpMemberDecorate %PerVertex 1 BuiltIn PointSize
               OpDecorate %PerVertex Block
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
      %float = OpTypeFloat 32
    %v4float = OpTypeVector %float 4
  %PerVertex = OpTypeStruct %v4float %float
     %ptr_pv = OpTypePointer Output %PerVertex
      %block = OpVariable %ptr_pv Output
     %ptr_v4 = OpTypePointer Private %v4float
          %v = OpVariable %ptr_v4 Private
 %ptr_priv_f = OpTypePointer Private %float
 %ptr_out_v4 = OpTypePointer Output %v4float
  %ptr_out_f = OpTypePointer Output %float
     %uint_1 = OpConstant %uint 1
      %int_0 = OpConstant %int 0
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
    %float_1 = OpConstant %float 1
    %float_2 = OpConstant %float 2
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
         %20 = OpAccessChain %ptr_priv_f %v %uint_1
               OpStore %20 %float_1
         %21 = OpLoad %v4float %v
         %22 = OpCompositeInsert %v4float %float_1 %21 0
         %23 = OpAccessChain %ptr_out_v4 %block %int_0
               OpStore %23 %22
         %24 = OpAccessChain %ptr_out_f %block %int_1
               OpStore %24 %float_1
       STORE
               OpReturn
               OpFunctionEnd
)";
    // Works on a copy, so the template keeps its marker for the next call. The 12 replaced
    // characters are the marker's seven leading spaces and the five letters of STORE; changing the
    // marker's indentation means changing this search text and length, here and in the
    // Position-only edits below.
    auto with = [&](const std::string& store) {
        std::string text = module;
        text.replace(text.find("       STORE"), 12, store);
        return NumberNamedIds(text);
    };
    // The module stores 1.0 through %24, yet no statement for it appears between the gl_Position
    // assignment and the return.
    EXPECT_EQ(EmitModule(with("")), R"(fn main_1() {
  v.y = 1.0f;
  let x_21 : vec4f = v;
  var x_22_1 : vec4f = x_21;
  x_22_1.x = 1.0f;
  let x_22 : vec4f = x_22_1;
  gl_Position = x_22;
  return;
}
)");
    // The whole program shows the same at module level: neither a variable nor an output member
    // exists for PointSize. The entry point is a wrapper that runs main_1 and then returns the
    // private gl_Position as the position builtin.
    EXPECT_EQ(ReadAndWrite(with("")), R"(var<private> v : vec4f;

var<private> gl_Position : vec4f;

fn main_1() {
  v.y = 1.0f;
  let x_21 : vec4f = v;
  var x_22_1 : vec4f = x_21;
  x_22_1.x = 1.0f;
  let x_22 : vec4f = x_22_1;
  gl_Position = x_22;
  return;
}

struct main_out {
  @builtin(position)
  gl_Position : vec4f,
}

@vertex
fn main() -> main_out {
  main_1();
  return main_out(gl_Position);
}
)");

    // Only the constant 1.0 may be stored to PointSize, and only Position and PointSize are
    // accessible.
    EXPECT_THAT(EmitModule(with("OpStore %24 %21")),
                StartsWith("<failed> cannot store a value other than constant 1.0 to PointSize "
                           "builtin: "));
    // The index is a valid integer constant here, so this reaches the check on the member number
    // itself.
    EXPECT_EQ(EmitModule(with("%30 = OpAccessChain %ptr_out_f %block %int_2\nOpStore %30 %21")),
              "<failed> accessing per-vertex member 2 is not supported. Only Position is "
              "supported, and PointSize is ignored");
    // %21 is a loaded value, so the index fails for not being a constant at all. The message ends
    // with the instruction's text, hence the match on its start only.
    EXPECT_THAT(EmitModule(with("%30 = OpAccessChain %ptr_out_f %block %21\nOpStore %30 %21")),
                StartsWith("<failed> first index of access chain into per-vertex structure is "
                           "not a constant: %30 = OpAccessChain"));
    // %float_2 is a constant but not an integer, which has its own message.
    EXPECT_THAT(
        EmitModule(with("%30 = OpAccessChain %ptr_out_f %block %float_2\nOpStore %30 %21")),
        StartsWith("<failed> first index of access chain into per-vertex structure is not a "
                   "constant integer: %30 = OpAccessChain"));

    // A block with Position alone: its member 0 is Position, not a PointSize at index 0.
    std::string position_only = module;
    // The decoration is 47 characters long; the 48th is its newline, so no blank line remains.
    position_only.replace(position_only.find("OpMemberDecorate %PerVertex 1 BuiltIn PointSize"), 48,
                          "");
    // The struct must lose its second member along with the decoration that named it.
    position_only.replace(position_only.find("OpTypeStruct %v4float %float"), 28,
                          "OpTypeStruct %v4float");
    // Removes the chain %24 and the store through it, which would otherwise index a member that is
    // gone. The marker gives the end of the range, so this has to run before the marker is
    // replaced.
    position_only.erase(
        position_only.find("         %24 = OpAccessChain"),
        position_only.find("       STORE") - position_only.find("         %24 = OpAccessChain"));
    position_only.replace(position_only.find("       STORE"), 12, "");
    EXPECT_THAT(EmitModule(NumberNamedIds(position_only)), HasSubstr("  gl_Position = x_22;\n"));

    // With an id bound close to the limit, the reader takes the Position member's reference type
    // and those of the chains' steps from pointer types, which the type analysis finds or
    // declares: the program is the same.
    auto wgsl_of = [](const std::vector<uint32_t>& words) {
        // Goes from binary words through the full parser to WGSL text, so two modules can be
        // compared by their final output.
        const Program program = Parse(words, Options{});
        EXPECT_TRUE(program.IsValid()) << program.Diagnostics().Str();
        return writer::wgsl::Generate(&program, {}).wgsl;
    };
    std::vector<uint32_t> words = Assemble(with(""));
    // A SPIR-V module starts with a five-word header, so this guards the write to words[3] below.
    ASSERT_GT(words.size(), 5u);
    // Taken before the header is changed, as the reference for the comparison.
    const std::string usual = wgsl_of(words);
    EXPECT_THAT(usual, HasSubstr("  gl_Position = x_22;\n"));
    // Word 3 of the header is the id bound. Every id must be below it, so raising it keeps the
    // existing ids valid while leaving almost no room for new ones.
    words[3] = 0x3fffff - 2;  // the largest bound the validator accepts, less two
    EXPECT_EQ(wgsl_of(words), usual);
}

}  // namespace
}  // namespace vesk::reader::spirv::test
