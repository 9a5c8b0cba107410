// Copyright 2026 The vesk Authors
//
// Entry-point wrappers and whole-module reads through the SPIR-V reader.

#include <ostream>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/reader/spirv/function_test_support.h"

namespace vesk::reader::spirv::test {
namespace {

using ::testing::HasSubstr;

// Feeds SPIR-V assembly text through the reader and compares the WGSL that comes back, so each
// expectation fixes names, statement order and spacing, not just behaviour. Most tests call
// ReadAndWrite, which yields either the whole WGSL module or a text starting with "<invalid>
// error:". FixtureModule wraps a bare function body and pairs with FixtureWgsl, which adds the
// same globals and the compute wrapper to the expected inner function. FragmentModule does the
// same job for interface variables, and the remaining tests spell out complete modules. The
// expected output follows one pattern: the translated body becomes an inner function ending in _1,
// and the real entry point copies its inputs to private variables, calls the inner function and
// returns the outputs.
constexpr const char* kCompute = R"(
@compute @workgroup_size(1i, 1i, 1i)
fn main() {
  main_1();
}
)";

// The fixture's private variables, as the reader declares them.
constexpr const char* kFixtureGlobals = R"(var<private> c : bool;

var<private> d : bool;

var<private> s : i32;

var<private> x : i32;

var<private> y : i32;

)";

// Builds the full expected module around one inner function, so a test states just the text that
// its own body produces. It fits modules made by FixtureModule, whose entry point has no interface
// variables to copy.
std::string FixtureWgsl(const std::string& main_1) {
    // The three pieces join without separators. The globals end with a blank line, and kCompute
    // begins with a newline, which gives the blank line between main_1 and the wrapper as long as
    // main_1 ends in a newline itself.
    return kFixtureGlobals + main_1 + kCompute;
}

// Block %20 branches either to the merge block %99 or on to %30, so %30 is a part of the selection
// that one path jumps over. WGSL has no goto for that jump, and the reader replaces it with a
// boolean that starts true and is cleared on the way to the merge block.
TEST(SpirvEntryPointTest, FlowGuard) {
    // The guard is named after the header block %10, and unnamed results are named after their
    // ids, as x_11 for %11. With c and d both true, guard10 turns false and the store is skipped;
    // with c true and d false it stays true and x becomes 1. The guard is cleared again after the
    // store because %30 also branches to %99.
    EXPECT_EQ(ReadAndWrite(FixtureModule(R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %99 None
      OpBranchConditional %11 %20 %99
%20 = OpLabel
%21 = OpLoad %bool %d
      OpBranchConditional %21 %99 %30
%30 = OpLabel
      OpStore %x %int_1
      OpBranch %99
%99 = OpLabel
      OpReturn
)")),
              FixtureWgsl(R"(fn main_1() {
  let x_11 : bool = c;
  var guard10 : bool = true;
  if (x_11) {
    let x_21 : bool = d;
    if (x_21) {
      guard10 = false;
    }
    if (guard10) {
      x = 1i;
      guard10 = false;
    }
  }
  return;
}
)"));
}

// Covers the two ways to reach the continue target and a loop exit that sits on the back edge. A
// conditional back edge has to become `break if`, the one form in which a WGSL continuing block
// can leave its loop.
TEST(SpirvEntryPointTest, LoopWithBreakIfInContinuing) {
    // %30 jumps straight to the continue target %50 past the selection's merge block %40, so it
    // needs an explicit `continue`; %35 reaches %50 by falling through %40 and needs nothing. The
    // back edge returns to the header %20 when %51 is true, while `break if` states when to leave,
    // hence the negation in `!(x_51)`.
    EXPECT_EQ(ReadAndWrite(FixtureModule(R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
      OpLoopMerge %99 %50 None
      OpBranch %21
%21 = OpLabel
%22 = OpLoad %bool %c
      OpSelectionMerge %40 None
      OpBranchConditional %22 %30 %35
%30 = OpLabel
      OpStore %x %int_1
      OpBranch %50
%35 = OpLabel
      OpStore %x %int_2
      OpBranch %40
%40 = OpLabel
      OpBranch %50
%50 = OpLabel
%51 = OpLoad %bool %d
      OpBranchConditional %51 %20 %99
%99 = OpLabel
      OpReturn
)")),
              FixtureWgsl(R"(fn main_1() {
  loop {
    let x_22 : bool = c;
    if (x_22) {
      x = 1i;
      continue;
    } else {
      x = 2i;
    }

    continuing {
      let x_51 : bool = d;
      break if !(x_51);
    }
  }
  return;
}
)"));
}

// Checks how the targets of OpSwitch are grouped into WGSL clauses: literals with the same target
// share one clause, and a literal that goes where the default goes is listed together with
// `default`.
TEST(SpirvEntryPointTest, SwitchClauses) {
    // Literals 1 and 2 both go to %30 and give `case 1i, 2i`. Literal 4 and the default go to the
    // merge block %99, so their clause is empty, but it has to exist because a WGSL switch
    // requires a default. The expected order puts the clause of 3 before that of 1 and 2, so the
    // clauses are not sorted by literal.
    EXPECT_EQ(ReadAndWrite(FixtureModule(R"(
%10 = OpLabel
%11 = OpLoad %int %s
      OpSelectionMerge %99 None
      OpSwitch %11 %99 1 %30 2 %30 3 %20 4 %99
%20 = OpLabel
      OpStore %x %int_2
      OpBranch %99
%30 = OpLabel
      OpStore %x %int_1
      OpBranch %99
%99 = OpLabel
      OpReturn
)")),
              FixtureWgsl(R"(fn main_1() {
  let x_11 : i32 = s;
  switch(x_11) {
    case 3i: {
      x = 2i;
    }
    case 1i, 2i: {
      x = 1i;
    }
    case 4i, default: {
    }
  }
  return;
}
)"));
}

// The two phis of the loop header feed each other, so every trip round the loop swaps them. All
// phis of a block read their operands at the same moment, whereas WGSL assignments run one after
// another, which is why copies are needed.
TEST(SpirvEntryPointTest, LoopHeaderPhisSwapThroughCopies) {
    // The variables start as 1 and 2. In the continuing block the copies hold 1 and 2 before x_21
    // becomes 2 and x_22 becomes 1. Without the copies x_21 would become 2 first and x_22 would
    // then read that 2, losing the 1. The suffix c30 comes from the predecessor %30. Both
    // variables are declared before the loop, as the stores in %99 read them after it.
    EXPECT_EQ(ReadAndWrite(FixtureModule(R"(
%10 = OpLabel
      OpBranch %20
%20 = OpLabel
%21 = OpPhi %int %int_1 %10 %22 %30
%22 = OpPhi %int %int_2 %10 %21 %30
%23 = OpLoad %bool %c
      OpLoopMerge %99 %30 None
      OpBranchConditional %23 %30 %99
%30 = OpLabel
      OpBranch %20
%99 = OpLabel
      OpStore %x %21
      OpStore %y %22
      OpReturn
)")),
              FixtureWgsl(R"(fn main_1() {
  var x_21 : i32;
  var x_22 : i32;
  x_21 = 1i;
  x_22 = 2i;
  loop {
    let x_23 : bool = c;
    if (x_23) {
    } else {
      break;
    }

    continuing {
      let x_21_c30 = x_21;
      let x_22_c30 = x_22;
      x_21 = x_22_c30;
      x_22 = x_21_c30;
    }
  }
  x = x_21;
  y = x_22;
  return;
}
)"));
}

// Both arms of the selection return, so the merge block %40 can be entered only from %50, which
// nothing branches to. The phi %41 therefore has no value arriving from a reachable block, yet the
// module still has to translate.
TEST(SpirvEntryPointTest, PhiWithOnlyDeadPredecessorsLoads) {
    // The match ends right after the declaration of x_41, so it shows that the phi still gets a
    // variable, declared first in the function, and leaves the rest of the body open. A WGSL
    // variable without an initializer holds zero.
    EXPECT_THAT(ReadAndWrite(FixtureModule(R"(
%10 = OpLabel
%11 = OpLoad %bool %c
      OpSelectionMerge %40 None
      OpBranchConditional %11 %20 %30
%20 = OpLabel
      OpReturn
%30 = OpLabel
      OpReturn
%50 = OpLabel
      OpBranch %40
%40 = OpLabel
%41 = OpPhi %int %int_1 %50
      OpStore %x %41
      OpReturn
)")),
                HasSubstr("fn main_1() {\n  var x_41 : i32;\n"));
}

// An instruction that the reader has no translation for must end in one clear error that names the
// opcode, not in partial WGSL.
TEST(SpirvEntryPointTest, TerminateInvocationIsUnhandled) {
    // The smallest fragment module that reaches the instruction: it is the terminator of the only
    // block, so no other statement can add an error of its own.
    const std::string result = ReadAndWrite(R"(
               OpCapability Shader
               OpExtension "SPV_KHR_terminate_invocation"
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %1 "main"
               OpExecutionMode %1 OriginUpperLeft
          %2 = OpTypeVoid
          %3 = OpTypeFunction %2
          %1 = OpFunction %2 None %3
          %4 = OpLabel
               OpTerminateInvocation
               OpFunctionEnd
)");
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // check. The text after the colon is left open; it is printed on failure instead.
    EXPECT_EQ(result.rfind(
                  "<invalid> error: unhandled instruction with opcode OpTerminateInvocation: ", 0),
              0u)
        << result;
    // "<invalid> " is 10 characters long, so the first "error:" starts at index 10. Searching from
    // 11 skips that one and finds something only if a second error was reported.
    EXPECT_EQ(result.find("error:", 11), std::string::npos) << result;
}

// A fragment entry point with one input and one output variable, and an empty body.
std::string FragmentModule(const std::string& decorations, const std::string& types) {
    // The two arguments go in where the module layout of SPIR-V allows them: decorations before
    // the first type, and the caller's types and variables after the common types and before the
    // function. `types` must define %1 and %2, as OpEntryPoint lists both. Being numeric, those
    // ids keep their numbers, which is where the names x_1 and x_2 in the expected texts come
    // from.
    return R"(
               OpCapability Shader
               OpCapability SampleRateShading
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main" %1 %2
               OpExecutionMode %main OriginUpperLeft
)" + decorations +
           R"(
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
       %uint = OpTypeInt 32 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %v4float = OpTypeVector %float 4
)" + types +
           R"(
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
               OpReturn
               OpFunctionEnd
)";
}

// Shows the whole module for one entry point with an interface, including the private variables
// and the inner function that the parameterized cases further down do not compare. An array cannot
// be an entry-point parameter in WGSL, so it is passed one element at a time.
TEST(SpirvEntryPointTest, ArrayInputAndScalarOutput) {
    // Each vec4f element takes one location, so an array of two at location 3 uses 3 and 4, and
    // the wrapper puts the parameters back into x_1[0i] and x_1[1i] before the call. The output is
    // read from x_2 after the call, since the inner function is what would write it. Its structure
    // member is called x_2_1, as x_2 already names the private variable.
    EXPECT_EQ(ReadAndWrite(FragmentModule(R"(
               OpDecorate %1 Location 3
               OpDecorate %2 Location 0
)",
                                          R"(
        %arr = OpTypeArray %v4float %uint_2
     %ptr_in = OpTypePointer Input %arr
    %ptr_out = OpTypePointer Output %float
          %1 = OpVariable %ptr_in Input
          %2 = OpVariable %ptr_out Output
)")),
              R"(var<private> x_1 : array<vec4f, 2u>;

var<private> x_2 : f32;

fn main_1() {
  return;
}

struct main_out {
  @location(0)
  x_2_1 : f32,
}

@fragment
fn main(@location(3) x_1_param : vec4f, @location(4) x_1_param_1 : vec4f) -> main_out {
  x_1[0i] = x_1_param;
  x_1[1i] = x_1_param_1;
  main_1();
  return main_out(x_2);
}
)");
}

// One interface layout: the text pieces that go into FragmentModule and the WGSL expected for the
// wrapper. The pointers refer to string literals, which outlive the test registration.
struct WrapperCase {
    // Becomes the last part of the test's name, so it has to be unique within the suite and made
    // of letters, digits and underscores.
    const char* name;
    // Goes to FragmentModule as its first argument and has to decorate %1 and %2, or the structure
    // type or members behind them.
    const char* decorations;
    // Goes to FragmentModule as its second argument and has to define the variables %1 and %2
    // along with the types they need.
    const char* types;
    const char* wrapper;  // the text from the inner function on
};

// Adds nothing to the gtest base; it exists to attach the parameter type and give the suite its
// name.
class SpirvEntryPointWrapperTest : public ::testing::TestWithParam<WrapperCase> {};

// Reads the module and compares what follows the inner function, which is the same empty body in
// every case. The private variable declarations in front of it are not looked at.
TEST_P(SpirvEntryPointWrapperTest, Flattens) {
    const std::string wgsl = ReadAndWrite(FragmentModule(GetParam().decorations, GetParam().types));
    // The search text includes the blank line after the function, so what follows begins directly
    // with the output structure or with `@fragment` where there is none.
    const size_t inner = wgsl.find("fn main_1() {\n  return;\n}\n\n");
    // This has to stop the test, because the position is used in arithmetic next: npos + 27 wraps
    // around to 26, and the comparison would then run on an unrelated tail of the text.
    ASSERT_NE(inner, std::string::npos) << wgsl;
    // 27 is the length of the search text: 14 characters for the first line, 10 for the second, 2
    // for the closing brace and 1 for the blank line, each count including its newline. A change
    // to the searched text needs a new number here.
    EXPECT_EQ(wgsl.substr(inner + 27), GetParam().wrapper);
}

// The last case also fixes two rules about interpolation. Member 3 is a float and is flat because
// it is decorated so, while the i32 output becomes flat without any decoration, since WGSL demands
// it for integers. Its locations run 1, then 2 and 3 for the two array elements, then 7 and 8, so
// a gap in the decorations stays a gap in the parameters.
INSTANTIATE_TEST_SUITE_P(
    SpirvEntryPoint,
    SpirvEntryPointWrapperTest,
    ::testing::Values(
        // A matrix input: one parameter per column, at consecutive locations. The output is a
        // point size, which WGSL does not have: no structure and no return type.
        WrapperCase{"MatrixInputAndPointSizeOutput",
                    R"(
               OpDecorate %1 Location 2
               OpDecorate %2 BuiltIn PointSize
)",
                    R"(
        %mat = OpTypeMatrix %v4float 3
     %ptr_in = OpTypePointer Input %mat
    %ptr_out = OpTypePointer Output %float
          %1 = OpVariable %ptr_in Input
          %2 = OpVariable %ptr_out Output
)",
                    R"(@fragment
fn main(@location(2) x_1_param : vec4f, @location(3) x_1_param_1 : vec4f, @location(4) x_1_param_2 : vec4f) {
  x_1[0i] = x_1_param;
  x_1[1i] = x_1_param_1;
  x_1[2i] = x_1_param_2;
  main_1();
}
)"},
        // The sample mask crosses the interface as its element 0, typed u32 in WGSL.
        WrapperCase{"SignedSampleMasks",
                    R"(
               OpDecorate %1 BuiltIn SampleMask
               OpDecorate %2 BuiltIn SampleMask
)",
                    R"(
        %arr = OpTypeArray %int %uint_1
     %ptr_in = OpTypePointer Input %arr
    %ptr_out = OpTypePointer Output %arr
          %1 = OpVariable %ptr_in Input
          %2 = OpVariable %ptr_out Output
)",
                    R"(struct main_out {
  @builtin(sample_mask)
  x_2_1 : u32,
}

@fragment
fn main(@builtin(sample_mask) x_1_param : u32) -> main_out {
  x_1[0i] = bitcast<i32>(x_1_param);
  main_1();
  return main_out(bitcast<u32>(x_2[0i]));
}
)"},
        // Each structure member starts at its own location; an array member takes one location
        // per element.
        WrapperCase{"StructureInputMemberLocations",
                    R"(
               OpDecorate %S Block
               OpMemberDecorate %S 0 Location 1
               OpMemberDecorate %S 1 Location 2
               OpMemberDecorate %S 2 Location 7
               OpMemberDecorate %S 3 Location 8
               OpMemberDecorate %S 3 Flat
               OpDecorate %2 Location 0
)",
                    R"(
        %arr = OpTypeArray %float %uint_2
          %S = OpTypeStruct %float %arr %v4float %float
     %ptr_in = OpTypePointer Input %S
    %ptr_out = OpTypePointer Output %int
          %1 = OpVariable %ptr_in Input
          %2 = OpVariable %ptr_out Output
)",
                    R"(struct main_out {
  @location(0) @interpolate(flat)
  x_2_1 : i32,
}

@fragment
fn main(@location(1) x_1_param : f32, @location(2) x_1_param_1 : f32, @location(3) x_1_param_2 : f32, @location(7) x_1_param_3 : vec4f, @location(8) @interpolate(flat) x_1_param_4 : f32) -> main_out {
  x_1.field0 = x_1_param;
  x_1.field1[0i] = x_1_param_1;
  x_1.field1[1i] = x_1_param_2;
  x_1.field2 = x_1_param_3;
  x_1.field3 = x_1_param_4;
  main_1();
  return main_out(x_2);
}
)"}),
    [](const ::testing::TestParamInfo<WrapperCase>& info) { return info.param.name; });

// A function that is not an entry point keeps its own name and gets no wrapper; its parameters
// follow the same naming rule as other values, with OpName first and the id otherwise.
TEST(SpirvEntryPointTest, FunctionParameters) {
    // %a has a name and keeps it, %b has none and becomes x_11. Named ids are numbered in order of
    // first appearance and step over numbers that the text uses itself: %main to %intfn take 1 to
    // 9, the label %10 holds 10, and so %b gets 11. The conversion of kCompute to std::string is
    // needed because two character pointers cannot be added.
    EXPECT_EQ(ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main"
               OpExecutionMode %main LocalSize 1 1 1
               OpName %helper "helper"
               OpName %a "a"
               OpName %x "x"
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
        %int = OpTypeInt 32 1
    %ptr_int = OpTypePointer Private %int
      %intfn = OpTypeFunction %void %int %int
          %x = OpVariable %ptr_int Private
     %helper = OpFunction %void None %intfn
          %a = OpFunctionParameter %int
          %b = OpFunctionParameter %int
         %20 = OpLabel
               OpStore %x %b
               OpReturn
               OpFunctionEnd
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
               OpReturn
               OpFunctionEnd
)"),
              R"(var<private> x : i32;

fn helper(a : i32, x_11 : i32) {
  x = x_11;
  return;
}

fn main_1() {
  return;
}
)" + std::string(kCompute));
}

// An interface type can be nested far deeper than the WGSL expression limit. Flattening it would
// produce x_1[0i][0i] and so on with one index per level, and the reader has to give up with a
// message in place of running on.
TEST(SpirvEntryPointTest, DeeplyNestedInputArrayEndsInOneError) {
    // Nested arrays of one element: the copy into the variable would index as deep.
    const int kDepth = 1000;
    // %t0 is the innermost array and already counts as the first level.
    std::string types = "%t0 = OpTypeArray %float %uint_1\n";
    // Each step wraps the previous type once more, from %t1 to %t999, which together with %t0
    // makes 1000 levels. The inner type is written before the outer one because SPIR-V wants a
    // type declared before it is used.
    for (int i = 1; i < kDepth; i++) {
        types +=
            "%t" + std::to_string(i) + " = OpTypeArray %t" + std::to_string(i - 1) + " %uint_1\n";
    }
    // The input points to the outermost type, %t999. The output is a plain scalar, so the depth
    // can come from the input alone.
    types += R"(
     %ptr_in = OpTypePointer Input %t)" +
             std::to_string(kDepth - 1) + R"(
    %ptr_out = OpTypePointer Output %float
          %1 = OpVariable %ptr_in Input
          %2 = OpVariable %ptr_out Output
)";
    // Comparing the complete text proves that there is a single error: 1000 levels exceed the
    // limit of 512, and neither the remaining levels nor the wrapper may add a second message.
    EXPECT_EQ(
        ReadAndWrite(FragmentModule("OpDecorate %1 Location 0\nOpDecorate %2 Location 0\n", types)),
        "<invalid> error: reached max expression depth of 512");
}

// Gives access to the parser after a read. ReadAndWrite hands back just the text, and the state of
// the namer cannot be seen there.
class SpirvEntryPointNamesTest : public ::testing::Test, public FunctionEmitterTestBase {};

// A name that is reserved for the output structure must not depend on whether the structure is
// written in the end, or names in the rest of the module would shift with the kind of outputs.
TEST_F(SpirvEntryPointNamesTest, OutputStructureNameIsTakenEvenWithoutStructure) {
    // The only output is a point size: no structure is declared, yet its name stays taken.
    ASSERT_TRUE(ParseAll(FragmentModule("OpDecorate %2 BuiltIn PointSize\n", R"(
     %ptr_in = OpTypePointer Input %float
    %ptr_out = OpTypePointer Output %float
          %1 = OpVariable %ptr_in Input
          %2 = OpVariable %ptr_out Output
)"))) << error();
    // Shows that the name was registered although nothing in the module declares it.
    EXPECT_TRUE(parser().namer().IsRegistered("main_out"));
    // A later request for the same name has to step aside to the first numbered form, just as it
    // would if the structure existed.
    EXPECT_EQ(parser().namer().MakeDerivedName("main_out"), "main_out_1");
}

// Combines a built-in input whose sign differs between the two languages with an output block in
// which one member has no WGSL counterpart.
TEST(SpirvEntryPointTest, VertexPositionAndUnsignedBuiltinInput) {
    // InstanceIndex is declared as a signed int here, whereas `instance_index` is u32 in WGSL. The
    // output is a single block variable holding the position and the point size, with the built-in
    // decorations on its members and not on the variable.
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Vertex %main "main" %1 %per_vertex
               OpDecorate %1 BuiltIn InstanceIndex
               OpMemberDecorate %Block 0 BuiltIn Position
               OpMemberDecorate %Block 1 BuiltIn PointSize
               OpDecorate %Block Block
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
        %int = OpTypeInt 32 1
    %v4float = OpTypeVector %float 4
      %Block = OpTypeStruct %v4float %float
    %ptr_out = OpTypePointer Output %Block
     %ptr_in = OpTypePointer Input %int
          %1 = OpVariable %ptr_in Input
 %per_vertex = OpVariable %ptr_out Output
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
               OpReturn
               OpFunctionEnd
)");
    // The parameter takes the u32 that WGSL requires and is bit-cast to the i32 of the private
    // variable before the inner call. The point-size member disappears, so the block leaves behind
    // just the position, held in its own variable gl_Position. The declarations in front of the
    // structure are not compared.
    EXPECT_THAT(wgsl, HasSubstr(R"(struct main_out {
  @builtin(position)
  gl_Position : vec4f,
}

@vertex
fn main(@builtin(instance_index) x_1_param : u32) -> main_out {
  x_1 = bitcast<i32>(x_1_param);
  main_1();
  return main_out(gl_Position);
}
)")) << wgsl;
}

// The point size has no variable on the WGSL side, so a load cannot simply read back what was
// stored and needs a substitute value, even in a function that never stores it.
TEST(SpirvEntryPointTest, HelperThatOnlyLoadsThePointSizeReadsOne) {
    // The entry point stores the point size, a helper only loads it: the helper names the
    // built-in in an operand of its own and reads the constant 1.0 WGSL has in its place.
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Vertex %main "main" %size %position
               OpName %helper "helper"
               OpName %x "x"
               OpDecorate %size BuiltIn PointSize
               OpDecorate %position BuiltIn Position
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
      %float = OpTypeFloat 32
    %v4float = OpTypeVector %float 4
    %float_1 = OpConstant %float 1
 %ptr_out_f = OpTypePointer Output %float
%ptr_out_v4 = OpTypePointer Output %v4float
%ptr_priv_f = OpTypePointer Private %float
       %size = OpVariable %ptr_out_f Output
   %position = OpVariable %ptr_out_v4 Output
          %x = OpVariable %ptr_priv_f Private
     %helper = OpFunction %void None %voidfn
         %20 = OpLabel
         %21 = OpLoad %float %size
               OpStore %x %21
               OpReturn
               OpFunctionEnd
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
               OpStore %size %float_1
         %11 = OpFunctionCall %void %helper
               OpReturn
               OpFunctionEnd
)");
    // %21 turns directly into the literal, with neither a `let` nor a reference to %size. Just the
    // helper is compared, because the store in the entry point is not the subject here.
    EXPECT_THAT(wgsl, HasSubstr(R"(fn helper() {
  x = 1.0f;
  return;
}
)")) << wgsl;
}

// Two OpEntryPoint instructions may refer to one function. The body must then be translated once
// and both wrappers must call it, as a second copy of the same function would clash or drift
// apart.
TEST(SpirvEntryPointTest, TwoEntryPointsShareTheInnerFunction) {
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "first"
               OpEntryPoint GLCompute %main "second"
               OpExecutionMode %main LocalSize 2 1 1
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %main = OpFunction %void None %voidfn
         %10 = OpLabel
               OpReturn
               OpFunctionEnd
)");
    // The inner function takes its name from the first entry point, whose plain name belongs to
    // the wrapper. Both wrappers show a workgroup size of 2 because OpExecutionMode applies to the
    // function id and therefore to each entry point that uses it.
    EXPECT_EQ(wgsl, R"(fn first_1() {
  return;
}

@compute @workgroup_size(2i, 1i, 1i)
fn first() {
  first_1();
}

@compute @workgroup_size(2i, 1i, 1i)
fn second() {
  first_1();
}
)");
}

// Every function that reads the workgroup id or the number of workgroups, itself or through a
// function it calls, receives them as parameters, and each caller passes its own: the helper
// that two entry points share is called with the value of each. WGSL takes the condition of the
// barrier as uniform only so.
TEST(SpirvEntryPointTest, WorkgroupIdReachesTheHelperOfEachEntryPoint) {
    // %second does not list %nwg and never reads it, while %first reads it itself and the
    // workgroup id only through %helper. The barrier sits in a branch that depends on the first
    // component of the workgroup id. For that component 0 the helper returns its argument plus 1,
    // otherwise 0: with helper(1) and 4 workgroups in x, %first stores 2 + 4 = 6, and %second
    // stores 5 + 1 = 6.
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %first "first" %wid %nwg
               OpEntryPoint GLCompute %second "second" %wid
               OpExecutionMode %first LocalSize 1 1 1
               OpExecutionMode %second LocalSize 1 1 1
               OpName %wid "wid"
               OpName %nwg "nwg"
               OpName %helper "helper"
               OpDecorate %wid BuiltIn WorkgroupId
               OpDecorate %nwg BuiltIn NumWorkgroups
               OpDecorate %B Block
               OpMemberDecorate %B 0 Offset 0
               OpMemberDecorate %B 1 Offset 4
               OpDecorate %buf DescriptorSet 0
               OpDecorate %buf Binding 0
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
    %fn_uint = OpTypeFunction %uint %uint
       %bool = OpTypeBool
         %v3 = OpTypeVector %uint 3
  %ptr_in_v3 = OpTypePointer Input %v3
   %ptr_in_u = OpTypePointer Input %uint
        %wid = OpVariable %ptr_in_v3 Input
        %nwg = OpVariable %ptr_in_v3 Input
          %B = OpTypeStruct %uint %uint
      %ptr_B = OpTypePointer StorageBuffer %B
      %ptr_u = OpTypePointer StorageBuffer %uint
        %buf = OpVariable %ptr_B StorageBuffer
     %uint_0 = OpConstant %uint 0
     %uint_1 = OpConstant %uint 1
     %uint_2 = OpConstant %uint 2
     %uint_5 = OpConstant %uint 5
   %uint_264 = OpConstant %uint 264
     %helper = OpFunction %uint None %fn_uint
          %k = OpFunctionParameter %uint
         %h0 = OpLabel
         %px = OpAccessChain %ptr_in_u %wid %uint_0
          %x = OpLoad %uint %px
        %is0 = OpIEqual %bool %x %uint_0
               OpSelectionMerge %h2 None
               OpBranchConditional %is0 %h1 %h2
         %h1 = OpLabel
               OpControlBarrier %uint_2 %uint_2 %uint_264
         %k1 = OpIAdd %uint %k %uint_1
               OpBranch %h2
         %h2 = OpLabel
          %r = OpPhi %uint %k1 %h1 %uint_0 %h0
               OpReturnValue %r
               OpFunctionEnd
      %first = OpFunction %void None %fn
         %f0 = OpLabel
          %a = OpFunctionCall %uint %helper %uint_1
         %pn = OpAccessChain %ptr_in_u %nwg %uint_0
          %n = OpLoad %uint %pn
        %sum = OpIAdd %uint %a %n
         %p0 = OpAccessChain %ptr_u %buf %uint_0
               OpStore %p0 %sum
               OpReturn
               OpFunctionEnd
     %second = OpFunction %void None %fn
         %s0 = OpLabel
          %c = OpFunctionCall %uint %helper %uint_5
         %p1 = OpAccessChain %ptr_u %buf %uint_1
               OpStore %p1 %c
               OpReturn
               OpFunctionEnd
)");
    // Each receiving function copies the parameter to a local variable, so the access chains have
    // something to refer to. The wrappers still fill the private wid and nwg but pass their own
    // parameters on, since a value read from a private variable does not count as uniform. The
    // suffixes of wid_param count through the module in the order in which functions are written,
    // with each wrapper right behind its inner function. x_31 is set to 0 before the `if` because
    // the phi takes that value on the path around the barrier.
    EXPECT_EQ(wgsl, R"(struct S {
  /* @offset(0) */
  field0 : u32,
  /* @offset(4) */
  field1 : u32,
}

var<private> wid : vec3u;

var<private> nwg : vec3u;

@group(0) @binding(0) var<storage, read_write> x_7 : S;

fn helper(x_23 : u32, wid_param : vec3u) -> u32 {
  var wid_1 : vec3u = wid_param;
  var x_30 : u32;
  var x_31 : u32;
  let x_26 : u32 = wid_1.x;
  x_31 = 0u;
  if ((x_26 == 0u)) {
    workgroupBarrier();
    x_30 = (x_23 + 1u);
    x_31 = x_30;
  }
  return x_31;
}

fn first_1(wid_param_1 : vec3u, nwg_param : vec3u) {
  var wid_2 : vec3u = wid_param_1;
  var nwg_1 : vec3u = nwg_param;
  let x_33 : u32 = helper(1u, wid_2);
  let x_35 : u32 = nwg_1.x;
  x_7.field0 = (x_33 + x_35);
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn first(@builtin(workgroup_id) wid_param_2 : vec3u, @builtin(num_workgroups) nwg_param_1 : vec3u) {
  wid = wid_param_2;
  nwg = nwg_param_1;
  first_1(wid_param_2, nwg_param_1);
}

fn second_1(wid_param_3 : vec3u) {
  var wid_3 : vec3u = wid_param_3;
  let x_39 : u32 = helper(5u, wid_3);
  x_7.field1 = x_39;
  return;
}

@compute @workgroup_size(1i, 1i, 1i)
fn second(@builtin(workgroup_id) wid_param_4 : vec3u) {
  wid = wid_param_4;
  second_1(wid_param_4);
}
)");
}

// The built-in inputs that a function receives come in id order, each once, whether it reads
// them itself or through a callee, and whichever it meets first: here the callee reads the
// number of workgroups, and the caller the workgroup id (the smaller id) twice after the call.
TEST(SpirvEntryPointTest, UniformBuiltinParametersComeInIdOrder) {
    // %wid comes first in OpEntryPoint and so gets the smaller id, but the body of %main meets
    // %nwg first, through the call. Two separate access chains to %wid make sure that a repeated
    // use does not add a second parameter.
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint GLCompute %main "main" %wid %nwg
               OpExecutionMode %main LocalSize 1 1 1
               OpName %wid "wid"
               OpName %nwg "nwg"
               OpName %helper "helper"
               OpDecorate %wid BuiltIn WorkgroupId
               OpDecorate %nwg BuiltIn NumWorkgroups
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
    %fn_uint = OpTypeFunction %uint
         %v3 = OpTypeVector %uint 3
  %ptr_in_v3 = OpTypePointer Input %v3
   %ptr_in_u = OpTypePointer Input %uint
   %ptr_wg_u = OpTypePointer Workgroup %uint
        %wid = OpVariable %ptr_in_v3 Input
        %nwg = OpVariable %ptr_in_v3 Input
          %n = OpVariable %ptr_wg_u Workgroup
     %uint_0 = OpConstant %uint 0
     %helper = OpFunction %uint None %fn_uint
         %h0 = OpLabel
         %pc = OpAccessChain %ptr_in_u %nwg %uint_0
          %c = OpLoad %uint %pc
               OpReturnValue %c
               OpFunctionEnd
       %main = OpFunction %void None %fn
         %m0 = OpLabel
          %a = OpFunctionCall %uint %helper
         %p1 = OpAccessChain %ptr_in_u %wid %uint_0
         %p2 = OpAccessChain %ptr_in_u %wid %uint_0
          %b = OpLoad %uint %p2
          %s = OpIAdd %uint %a %b
               OpStore %n %s
               OpReturn
               OpFunctionEnd
)");
    // The helper gets just the value that it reads; the workgroup id does not appear, although its
    // caller has it.
    EXPECT_THAT(wgsl, HasSubstr("fn helper(nwg_param : vec3u) -> u32 {")) << wgsl;
    // The workgroup id leads although the call that brings in the number of workgroups comes
    // earlier in the body. The parameter is nwg_param_1 because the helper has already used the
    // plain name.
    EXPECT_THAT(wgsl, HasSubstr("fn main_1(wid_param : vec3u, nwg_param_1 : vec3u) {")) << wgsl;
    // The wrapper has to pass the values in the same order as the inner function declares them.
    // Both are vec3u, so a swapped pair would still be valid WGSL and would silently exchange the
    // two.
    EXPECT_THAT(wgsl, HasSubstr("main_1(wid_param_1, nwg_param_2);")) << wgsl;
}

// Nothing after OpKill runs: the function returns at once, with the zero value where it returns
// one, and its callers return at once when the kill flag, passed down every call, is set. A call
// in a continuing block, where WGSL allows no return, leaves the loop by its `break if`, and the
// return follows the loop.
TEST(SpirvEntryPointTest, KillEndsTheInvocationInEveryCaller) {
    // %leaf may kill, %always kills without fail and %mid contains no OpKill but calls %leaf. The
    // entry point reaches them in three places: before the loop, in the continue target and after
    // the loop. That way the flag has to pass through a function that never sets it on its own.
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %leaf "leaf"
               OpName %mid "mid"
               OpName %always "always"
               OpName %c "c"
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
        %int = OpTypeInt 32 1
     %fn_int = OpTypeFunction %int
       %bool = OpTypeBool
   %ptr_bool = OpTypePointer Private %bool
          %c = OpVariable %ptr_bool Private
      %int_7 = OpConstant %int 7
       %leaf = OpFunction %void None %fn
         %l0 = OpLabel
         %cv = OpLoad %bool %c
               OpSelectionMerge %l2 None
               OpBranchConditional %cv %l1 %l2
         %l1 = OpLabel
               OpKill
         %l2 = OpLabel
               OpReturn
               OpFunctionEnd
     %always = OpFunction %int None %fn_int
         %a0 = OpLabel
               OpKill
               OpFunctionEnd
        %mid = OpFunction %int None %fn_int
         %m0 = OpLabel
          %u = OpFunctionCall %void %leaf
               OpReturnValue %int_7
               OpFunctionEnd
       %main = OpFunction %void None %fn
         %e0 = OpLabel
          %v = OpFunctionCall %int %mid
               OpBranch %loop
       %loop = OpLabel
               OpLoopMerge %merge %cont None
               OpBranch %body
       %body = OpLabel
         %c2 = OpLoad %bool %c
               OpBranchConditional %c2 %cont %merge
       %cont = OpLabel
          %w = OpFunctionCall %void %leaf
               OpBranch %loop
      %merge = OpLabel
          %z = OpFunctionCall %int %always
               OpKill
               OpFunctionEnd
)");
    // WGSL's `discard` turns the invocation into a helper that keeps running, so setting the flag
    // and returning are both needed around it. The flag is a local of main_1 that starts false;
    // main_1 passes its address and mid hands on the pointer it received. If leaf kills, mid
    // returns 0 and main_1 returns before the loop. The back edge has no condition of its own, so
    // `break if` tests the flag alone. No test follows the call of always, since nothing after
    // that call can run.
    EXPECT_EQ(wgsl, R"(var<private> c : bool;

fn leaf(killed : ptr<function, bool>) {
  let x_14 : bool = c;
  if (x_14) {
    *(killed) = true;
    discard;
    return;
  }
  return;
}

fn always(killed : ptr<function, bool>) -> i32 {
  *(killed) = true;
  discard;
  return 0i;
}

fn mid(killed : ptr<function, bool>) -> i32 {
  leaf(killed);
  if (*(killed)) {
    return 0i;
  }
  return 7i;
}

fn main_1() {
  var killed : bool;
  let x_21 : i32 = mid(&(killed));
  if (killed) {
    return;
  }
  loop {
    let x_26 : bool = c;
    if (x_26) {
    } else {
      break;
    }

    continuing {
      leaf(&(killed));
      break if killed;
    }
  }
  if (killed) {
    return;
  }
  let x_28 : i32 = always(&(killed));
  return;
}

@fragment
fn main() {
  main_1();
}
)");
}

// A kill in a continuing block: the rest of the block is skipped once killed (the else clause of
// the if that holds the call is not, as it runs only when the call does not), and a call of a
// function without a return drops what follows it. The back edge's own exit condition is kept in
// a variable for the `break if` that also leaves the loop once killed; the flag is tested once
// after the loop.
TEST(SpirvEntryPointTest, KillInAContinuingBlockLeavesTheLoop) {
    // The loop has no body of its own: the header goes straight to the continue target, which
    // holds two selections and the exit test. The first selection mixes a possible kill with a
    // jump over %t2, so the kill flag and a flow guard are needed together. The second calls
    // %stop, which never comes back alive.
    EXPECT_EQ(ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %leaf "leaf"
               OpName %stop "stop"
               OpName %c "c"
               OpName %d "d"
               OpName %x "x"
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
        %int = OpTypeInt 32 1
   %ptr_bool = OpTypePointer Private %bool
    %ptr_int = OpTypePointer Private %int
          %c = OpVariable %ptr_bool Private
          %d = OpVariable %ptr_bool Private
          %x = OpVariable %ptr_int Private
      %int_1 = OpConstant %int 1
      %int_2 = OpConstant %int 2
       %leaf = OpFunction %void None %fn
         %l0 = OpLabel
         %lc = OpLoad %bool %c
               OpSelectionMerge %l2 None
               OpBranchConditional %lc %l1 %l2
         %l1 = OpLabel
               OpKill
         %l2 = OpLabel
               OpReturn
               OpFunctionEnd
       %stop = OpFunction %void None %fn
         %s0 = OpLabel
               OpKill
               OpFunctionEnd
       %main = OpFunction %void None %fn
         %e0 = OpLabel
               OpBranch %loop
       %loop = OpLabel
               OpLoopMerge %merge %cont None
               OpBranch %cont
       %cont = OpLabel
         %cv = OpLoad %bool %c
               OpSelectionMerge %m1 None
               OpBranchConditional %cv %t1 %f1
         %t1 = OpLabel
          %u = OpFunctionCall %void %leaf
         %dd = OpLoad %bool %d
               OpBranchConditional %dd %m1 %t2
         %t2 = OpLabel
               OpStore %x %int_2
               OpBranch %m1
         %f1 = OpLabel
               OpStore %x %int_1
               OpBranch %m1
         %m1 = OpLabel
         %dv = OpLoad %bool %d
               OpSelectionMerge %m2 None
               OpBranchConditional %dv %k %m2
          %k = OpLabel
          %w = OpFunctionCall %void %stop
               OpStore %x %int_1
               OpBranch %m2
         %m2 = OpLabel
               OpStore %x %int_2
        %dv2 = OpLoad %bool %d
               OpBranchConditional %dv2 %merge %loop
      %merge = OpLabel
         %mv = OpLoad %bool %c
               OpSelectionMerge %m9 None
               OpBranchConditional %mv %m8 %m9
         %m8 = OpLabel
               OpStore %x %int_1
               OpBranch %m9
         %m9 = OpLabel
               OpReturn
               OpFunctionEnd
)"),
              R"(var<private> c : bool;

var<private> d : bool;

var<private> x : i32;

fn leaf(killed : ptr<function, bool>) {
  let x_16 : bool = c;
  if (x_16) {
    *(killed) = true;
    discard;
    return;
  }
  return;
}

fn stop(killed : ptr<function, bool>) {
  *(killed) = true;
  discard;
  return;
}

fn main_1() {
  var killed : bool;
  var leave_loop : bool;
  loop {

    continuing {
      let x_24 : bool = c;
      var guard23 : bool = true;
      if (x_24) {
        leaf(&(killed));
        if (!(killed)) {
          let x_29 : bool = d;
          if (x_29) {
            guard23 = false;
          }
          if (guard23) {
            x = 2i;
            guard23 = false;
          }
        }
      } else {
        if (guard23) {
          x = 1i;
          guard23 = false;
        }
      }
      if (!(killed)) {
        let x_31 : bool = d;
        if (x_31) {
          stop(&(killed));
        }
        if (!(killed)) {
          x = 2i;
          let x_35 : bool = d;
          leave_loop = x_35;
        }
      }
      break if (killed || leave_loop);
    }
  }
  if (killed) {
    return;
  }
  let x_36 : bool = c;
  if (x_36) {
    x = 1i;
  }
  return;
}

@fragment
fn main() {
  main_1();
}
)");
}

// A kill in a loop inside a continuing block leaves that loop with `break`, then the continuing
// block as above; in a switch case, what follows the switch is skipped, and the later case is
// not guarded.
TEST(SpirvEntryPointTest, KillInALoopOrSwitchInsideAContinuingBlock) {
    // The continue target of the outer loop contains a complete inner loop and then a switch, so
    // the kill has to be passed out through two kinds of nested construct before the outer loop
    // can be left.
    EXPECT_EQ(ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %leaf "leaf"
               OpName %always "always"
               OpName %c "c"
               OpName %x "x"
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
        %int = OpTypeInt 32 1
     %fn_int = OpTypeFunction %int
   %ptr_bool = OpTypePointer Private %bool
    %ptr_int = OpTypePointer Private %int
          %c = OpVariable %ptr_bool Private
          %x = OpVariable %ptr_int Private
      %int_2 = OpConstant %int 2
       %leaf = OpFunction %void None %fn
         %l0 = OpLabel
         %lc = OpLoad %bool %c
               OpSelectionMerge %l2 None
               OpBranchConditional %lc %l1 %l2
         %l1 = OpLabel
               OpKill
         %l2 = OpLabel
               OpReturn
               OpFunctionEnd
     %always = OpFunction %int None %fn_int
         %a0 = OpLabel
               OpKill
               OpFunctionEnd
       %main = OpFunction %void None %fn
         %e0 = OpLabel
               OpBranch %loop
       %loop = OpLabel
               OpLoopMerge %merge %cont None
               OpBranch %cont
       %cont = OpLabel
               OpBranch %inner
      %inner = OpLabel
               OpLoopMerge %imerge %icont None
               OpBranch %ibody
      %ibody = OpLabel
          %u = OpFunctionCall %void %leaf
         %cv = OpLoad %bool %c
               OpBranchConditional %cv %icont %imerge
      %icont = OpLabel
               OpBranch %inner
     %imerge = OpLabel
          %s = OpLoad %int %x
               OpSelectionMerge %smerge None
               OpSwitch %s %smerge 1 %case1 3 %case3
      %case1 = OpLabel
               OpStore %x %int_2
               OpBranch %smerge
      %case3 = OpLabel
          %z = OpFunctionCall %int %always
               OpStore %x %z
               OpBranch %smerge
     %smerge = OpLabel
               OpStore %x %int_2
               OpBranch %loop
      %merge = OpLabel
               OpReturn
               OpFunctionEnd
)"),
              R"(var<private> c : bool;

var<private> x : i32;

fn leaf(killed : ptr<function, bool>) {
  let x_15 : bool = c;
  if (x_15) {
    *(killed) = true;
    discard;
    return;
  }
  return;
}

fn always(killed : ptr<function, bool>) -> i32 {
  *(killed) = true;
  discard;
  return 0i;
}

fn main_1() {
  var killed : bool;
  loop {

    continuing {
      loop {
        leaf(&(killed));
        if (killed) {
          break;
        }
        let x_28 : bool = c;
        if (x_28) {
        } else {
          break;
        }
      }
      if (!(killed)) {
        let x_29 : i32 = x;
        switch(x_29) {
          case 3i: {
            let x_33 : i32 = always(&(killed));
          }
          case 1i: {
            x = 2i;
          }
          default: {
          }
        }
        if (!(killed)) {
          x = 2i;
        }
      }
      break if killed;
    }
  }
  if (killed) {
    return;
  }
  return;
}

@fragment
fn main() {
  main_1();
}
)");
}

// A switch in the body of a loop inside a continuing block, whose case calls a function that
// kills: the case skips what follows the call, and the loop body leaves the loop with `break`
// right after the switch, before its later statements.
TEST(SpirvEntryPointTest, KillInASwitchInALoopInsideAContinuingBlockLeavesTheLoop) {
    // Here the call sits one level deeper than in the test before: a switch inside the inner loop.
    // In WGSL a `break` within a case leaves the switch and not the loop, so the case cannot end
    // the loop by itself and the test of the flag has to come after the switch.
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %always "always"
               OpName %c "c"
               OpName %x "x"
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
        %int = OpTypeInt 32 1
     %fn_int = OpTypeFunction %int
   %ptr_bool = OpTypePointer Private %bool
    %ptr_int = OpTypePointer Private %int
          %c = OpVariable %ptr_bool Private
          %x = OpVariable %ptr_int Private
      %int_2 = OpConstant %int 2
     %always = OpFunction %int None %fn_int
         %a0 = OpLabel
               OpKill
               OpFunctionEnd
       %main = OpFunction %void None %fn
         %e0 = OpLabel
               OpBranch %loop
       %loop = OpLabel
               OpLoopMerge %merge %cont None
               OpBranch %cont
       %cont = OpLabel
               OpBranch %inner
      %inner = OpLabel
               OpLoopMerge %imerge %icont None
               OpBranch %ibody
      %ibody = OpLabel
          %s = OpLoad %int %x
               OpSelectionMerge %smerge None
               OpSwitch %s %smerge 3 %case3
      %case3 = OpLabel
          %z = OpFunctionCall %int %always
               OpStore %x %z
               OpBranch %smerge
     %smerge = OpLabel
               OpStore %x %int_2
         %cv = OpLoad %bool %c
               OpBranchConditional %cv %icont %imerge
      %icont = OpLabel
               OpBranch %inner
     %imerge = OpLabel
               OpBranch %loop
      %merge = OpLabel
               OpReturn
               OpFunctionEnd
)");
    // With x equal to 3, the case sets the flag, the store of %z is dropped and the `break` comes
    // before `x = 2i`, the first statement of the merge block. The leading newline and the six
    // spaces tie the match to a loop at the depth of a continuing block, and the text stops before
    // the loop's own exit test.
    EXPECT_THAT(wgsl, HasSubstr(R"(
      loop {
        let x_22 : i32 = x;
        switch(x_22) {
          case 3i: {
            let x_25 : i32 = always(&(killed));
          }
          default: {
          }
        }
        if (killed) {
          break;
        }
        x = 2i;
)")) << wgsl;
}

// A loop that begins a clause of a selection in a continuing block, whose header calls a function
// that may kill: the clause has begun when the call is made, so what follows the loop in the
// clause is skipped once killed (the killed invocation would run it as a helper).
struct KillInClauseCase {
    // Used for the test's name and for printing the case, so it has to be unique and free of
    // spaces.
    const char* name;
    /// The selection that the continue target ends in, with %inner as a clause
    const char* selection;
    /// The WGSL of the continuing block, from the selection on
    const char* continuing;
};

// gtest uses this operator when it describes the parameter of a failing test. Without it the
// structure would be shown as raw bytes, which here are just pointer values.
std::ostream& operator<<(std::ostream& out, const KillInClauseCase& c) {
    return out << c.name;
}

// Needs no state of its own; it binds the case type to the suite so that TEST_P can reach it.
class SpirvKillInClauseTest : public ::testing::TestWithParam<KillInClauseCase> {};

// Runs one module in two variants that differ in a single instruction, the branch that makes
// %inner either an else clause or a case clause. %inner is then the first block of the clause and
// the header of a loop at once, and both roles have to be handled for the same call.
TEST_P(SpirvKillInClauseTest, LoopBeginningAClauseGuardsWhatFollowsIt) {
    const KillInClauseCase& param = GetParam();
    // The selection is inserted right behind OpSelectionMerge, because SPIR-V requires the merge
    // instruction to stand directly before the branch. The module loads %cv0 and %s0 in both
    // variants, so that either kind of branch finds its operand. The first piece is made a
    // std::string so that the later pieces can be appended with `+`.
    const std::string wgsl = ReadAndWrite(std::string(R"(
               OpCapability Shader
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %leaf "leaf"
               OpName %c "c"
               OpName %x "x"
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
        %int = OpTypeInt 32 1
   %ptr_bool = OpTypePointer Private %bool
    %ptr_int = OpTypePointer Private %int
          %c = OpVariable %ptr_bool Private
          %x = OpVariable %ptr_int Private
      %int_2 = OpConstant %int 2
      %int_3 = OpConstant %int 3
       %leaf = OpFunction %void None %fn
         %l0 = OpLabel
         %lc = OpLoad %bool %c
               OpSelectionMerge %l2 None
               OpBranchConditional %lc %l1 %l2
         %l1 = OpLabel
               OpKill
         %l2 = OpLabel
               OpReturn
               OpFunctionEnd
       %main = OpFunction %void None %fn
         %e0 = OpLabel
               OpBranch %loop
       %loop = OpLabel
               OpLoopMerge %merge %cont None
               OpBranch %cont
       %cont = OpLabel
         %cv0 = OpLoad %bool %c
          %s0 = OpLoad %int %x
               OpSelectionMerge %sm None
)") + param.selection + R"(
      %other = OpLabel
               OpStore %x %int_2
               OpBranch %sm
      %inner = OpLabel
          %u = OpFunctionCall %void %leaf
         %cv = OpLoad %bool %c
               OpLoopMerge %imerge %icont None
               OpBranchConditional %cv %icont %imerge
      %icont = OpLabel
               OpBranch %inner
     %imerge = OpLabel
               OpStore %x %int_3
               OpBranch %sm
         %sm = OpLabel
               OpBranch %loop
      %merge = OpLabel
               OpReturn
               OpFunctionEnd
)");
    // Compares from the selection to the end of the continuing block, which includes the `break
    // if` that finally leaves the outer loop.
    EXPECT_THAT(wgsl, HasSubstr(param.continuing));
}

// Both selections mention %other before %inner, so the ids are numbered alike and x_27 is the same
// value in both texts. In the first case a true condition leads to %other, which puts %inner into
// the `else`. When leaf kills, the inner loop breaks, `x = 3i` is skipped by the `if` behind the
// loop, and `break if killed` ends the outer loop. The clause with `x = 2i` contains no call and
// stays without a guard.
INSTANTIATE_TEST_SUITE_P(
    SpirvEntryPoint,
    SpirvKillInClauseTest,
    ::testing::Values(KillInClauseCase{"ElseClause", "OpBranchConditional %cv0 %other %inner",
                                       R"(
      if (x_21) {
        x = 2i;
      } else {
        loop {
          leaf(&(killed));
          if (killed) {
            break;
          }
          let x_27 : bool = c;
          if (x_27) {
          } else {
            break;
          }
        }
        if (!(killed)) {
          x = 3i;
        }
      }
      break if killed;
    }
)"},
                      KillInClauseCase{"CaseClause", "OpSwitch %s0 %other 1 %inner",
                                       R"(
      switch(x_22) {
        case 1i: {
          loop {
            leaf(&(killed));
            if (killed) {
              break;
            }
            let x_27 : bool = c;
            if (x_27) {
            } else {
              break;
            }
          }
          if (!(killed)) {
            x = 3i;
          }
        }
        default: {
          x = 2i;
        }
      }
      break if killed;
    }
)"}),
    [](const ::testing::TestParamInfo<KillInClauseCase>& info) { return info.param.name; });

// OpDemoteToHelperInvocation is WGSL's `discard`: the invocation goes on, so no flag is set and
// nothing returns, in a helper or in the entry point.
TEST(SpirvEntryPointTest, DemoteIsDiscard) {
    // The same shape as a kill, one in a called function and one in a branch, but with the
    // demoting instruction. The helper takes no `killed` parameter, the call is not followed by a
    // test, and the `discard` in the branch is not followed by a return. A flag here would wrongly
    // cut off statements that the demoted invocation still has to run.
    EXPECT_EQ(ReadAndWrite(R"(
               OpCapability Shader
               OpCapability DemoteToHelperInvocation
               OpExtension "SPV_EXT_demote_to_helper_invocation"
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
               OpName %helper "helper"
               OpName %c "c"
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
   %ptr_bool = OpTypePointer Private %bool
          %c = OpVariable %ptr_bool Private
     %helper = OpFunction %void None %fn
         %h0 = OpLabel
               OpDemoteToHelperInvocation
               OpReturn
               OpFunctionEnd
       %main = OpFunction %void None %fn
         %e0 = OpLabel
          %u = OpFunctionCall %void %helper
         %cv = OpLoad %bool %c
               OpSelectionMerge %e2 None
               OpBranchConditional %cv %e1 %e2
         %e1 = OpLabel
               OpDemoteToHelperInvocation
               OpBranch %e2
         %e2 = OpLabel
               OpReturn
               OpFunctionEnd
)"),
              R"(var<private> c : bool;

fn helper() {
  discard;
  return;
}

fn main_1() {
  helper();
  let x_11 : bool = c;
  if (x_11) {
    discard;
  }
  return;
}

@fragment
fn main() {
  main_1();
}
)");
}

// WGSL cannot ask whether an invocation is a helper.
TEST(SpirvEntryPointTest, IsHelperInvocationIsRefused) {
    // The whole result is the error, which quotes the instruction with numeric ids: %main, %void,
    // %fn, %bool and %e0 take 1 to 5, so %h is shown as %6 and its type %bool as %4. The
    // OpDemoteToHelperInvocation that follows is acceptable by itself and must not add a message.
    EXPECT_EQ(ReadAndWrite(R"(
               OpCapability Shader
               OpCapability DemoteToHelperInvocation
               OpExtension "SPV_EXT_demote_to_helper_invocation"
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %main "main"
               OpExecutionMode %main OriginUpperLeft
       %void = OpTypeVoid
         %fn = OpTypeFunction %void
       %bool = OpTypeBool
       %main = OpFunction %void None %fn
         %e0 = OpLabel
          %h = OpIsHelperInvocationEXT %bool
               OpSelectionMerge %e2 None
               OpBranchConditional %h %e1 %e2
         %e1 = OpLabel
               OpDemoteToHelperInvocation
               OpBranch %e2
         %e2 = OpLabel
               OpReturn
               OpFunctionEnd
)"),
              "<invalid> error: WGSL cannot ask whether an invocation is a helper: %6 = "
              "OpIsHelperInvocationEXT %4");
}

// Two fragment entry points, each with a sample-mask input and output of its own, read and
// written through element 0: each translated function uses its own entry point's variables,
// the helper that one of them calls included, and the second wrapper's masks do not leak into
// the first.
TEST(SpirvEntryPointTest, EachEntryPointUsesItsOwnSampleMasks) {
    // All four mask variables have the same built-in decoration, so the decoration alone cannot
    // tell them apart; the variable that each access chain names has to decide. The helper stands
    // before both entry points in the module and is called by %fb alone.
    const std::string wgsl = ReadAndWrite(R"(
               OpCapability Shader
               OpCapability SampleRateShading
               OpMemoryModel Logical GLSL450
               OpEntryPoint Fragment %fa "a" %ma %oa
               OpEntryPoint Fragment %fb "b" %mb %ob
               OpExecutionMode %fa OriginUpperLeft
               OpExecutionMode %fb OriginUpperLeft
               OpName %ma "ma"
               OpName %mb "mb"
               OpName %oa "oa"
               OpName %ob "ob"
               OpName %helper "helper"
               OpDecorate %ma BuiltIn SampleMask
               OpDecorate %mb BuiltIn SampleMask
               OpDecorate %oa BuiltIn SampleMask
               OpDecorate %ob BuiltIn SampleMask
       %void = OpTypeVoid
     %voidfn = OpTypeFunction %void
       %uint = OpTypeInt 32 0
        %int = OpTypeInt 32 1
     %uint_1 = OpConstant %uint 1
      %int_0 = OpConstant %int 0
        %arr = OpTypeArray %uint %uint_1
  %ptr_in_arr = OpTypePointer Input %arr
 %ptr_out_arr = OpTypePointer Output %arr
   %ptr_in_u = OpTypePointer Input %uint
  %ptr_out_u = OpTypePointer Output %uint
         %ma = OpVariable %ptr_in_arr Input
         %mb = OpVariable %ptr_in_arr Input
         %oa = OpVariable %ptr_out_arr Output
         %ob = OpVariable %ptr_out_arr Output
     %helper = OpFunction %void None %voidfn
         %20 = OpLabel
         %21 = OpAccessChain %ptr_in_u %mb %int_0
         %22 = OpLoad %uint %21
         %23 = OpAccessChain %ptr_out_u %ob %int_0
               OpStore %23 %22
               OpReturn
               OpFunctionEnd
         %fa = OpFunction %void None %voidfn
         %10 = OpLabel
         %11 = OpAccessChain %ptr_in_u %ma %int_0
         %12 = OpLoad %uint %11
         %13 = OpAccessChain %ptr_out_u %oa %int_0
               OpStore %13 %12
               OpReturn
               OpFunctionEnd
         %fb = OpFunction %void None %voidfn
         %30 = OpLabel
         %31 = OpFunctionCall %void %helper
               OpReturn
               OpFunctionEnd
)");
    // The helper is expected to use mb and ob, which belong to the entry point that calls it, even
    // though %fa is the first one listed. Element 0 is read and written directly as u32 with no
    // cast, because the arrays are declared unsigned here.
    EXPECT_THAT(wgsl, HasSubstr(R"(fn helper() {
  let x_22 : u32 = mb[0i];
  ob[0i] = x_22;
  return;
}
)"));
    // The inner function of entry point a keeps to ma and oa. If the variables of the later entry
    // point replaced the earlier ones, mb or ob would show up in this body.
    EXPECT_THAT(wgsl, HasSubstr(R"(fn a_1() {
  let x_12 : u32 = ma[0i];
  oa[0i] = x_12;
  return;
}
)"));
}

}  // namespace
}  // namespace vesk::reader::spirv::test
