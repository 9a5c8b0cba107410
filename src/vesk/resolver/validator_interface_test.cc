// Copyright 2026 The vesk Authors
//
// Tests of the validator's interface, function, constructor, composite-type and module rules, run
// on WGSL text, and of the rules that WGSL text cannot reach, run on programs built directly.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/var.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/sem_helper.h"
#include "vesk/resolver/validator.h"
#include "vesk/resolver/validator_test_support.h"

namespace vesk::resolver {
namespace {

using test::Diag;
using test::Error;
using test::Note;
using test::Validate;

using test::Case;
using test::CaseName;

using ValidatorInterfaceTest = testing::TestWithParam<Case>;

// One body serves the Attributes, AttributeLists, Functions, Composites and Module suites below. A
// Case supplies a test name, the WGSL source, the expected validity and the expected diagnostics
// in order, so a new rule is covered by adding a Case and leaving this body alone. Cases expected
// to be valid carry an empty diagnostics list, which means that a program which is accepted but
// still yields a collected diagnostic fails here.
TEST_P(ValidatorInterfaceTest, Check) {
    const Case& c = GetParam();
    auto result = Validate(c.wgsl);
    // Both checks use EXPECT rather than ASSERT, so a wrong validity does not hide the diagnostics
    // comparison that follows. The source is streamed into the failure text because the case name
    // alone does not show which program was run.
    EXPECT_EQ(result.valid, c.valid) << c.wgsl;
    // The vectors are compared whole, so a missing, extra, reordered or reworded entry fails the
    // case. Positions are "line:column" counted from 1, and an attribute is located at its name,
    // after the "@". In "@vertex fn main(@builtin(position) p", the text before the second "@" is
    // 16 characters long, so that "@" is column 17 and the expected position is 1:18. Editing the
    // spacing of a case's source therefore means recounting its positions.
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.wgsl;
}

/// A fragment entry point's return type and body, for cases about its inputs.
constexpr const char* kFragOut = " -> @location(0) vec4<f32> { return vec4<f32>(); }";
/// A vertex entry point's return type and body.
constexpr const char* kVertOut = " -> @builtin(position) vec4<f32> { return vec4<f32>(); }";

// -- Builtin, location and interpolate attributes on entry points -------------------------------

INSTANTIATE_TEST_SUITE_P(
    Attributes,
    ValidatorInterfaceTest,
    testing::Values(
        Case{"PositionInputOfVertex",
             "@vertex fn main(@builtin(position) p : vec4<f32>) -> @builtin(position) vec4<f32> "
             "{ return p; }",
             false,
             {Error("1:18",
                    "@builtin(position) cannot be used in input of vertex pipeline "
                    "stage")}},
        Case{"FrontFacingStoreType",
             "@fragment fn main(@builtin(front_facing) ff : u32) {}",
             false,
             {Error("1:20", "store type of @builtin(front_facing) must be 'bool'")}},
        Case{"WrongTypeBeforeWrongStage",
             "@vertex fn main(@builtin(global_invocation_id) id : vec3<i32>)" +
                 std::string(kVertOut),
             false,
             {Error("1:18", "store type of @builtin(global_invocation_id) must be 'vec3<u32>'")}},
        Case{"FragDepthIsAnOutputOnly",
             "@fragment fn main(@builtin(frag_depth) d : f32) {}",
             false,
             {Error("1:20",
                    "@builtin(frag_depth) cannot be used in input of fragment pipeline "
                    "stage")}},
        Case{"SampleMaskInAndOut",
             "@fragment fn main(@builtin(sample_mask) m : u32) -> @builtin(sample_mask) u32 "
             "{ return m; }",
             true,
             {}},
        Case{"SampleMaskInCompute",
             "@compute @workgroup_size(1) fn main(@builtin(sample_mask) m : u32) {}",
             false,
             {Error("1:38",
                    "@builtin(sample_mask) cannot be used in input of compute pipeline "
                    "stage")}},
        Case{"BuiltinTwiceAsInput",
             "@vertex fn main(@builtin(vertex_index) a : u32, @builtin(vertex_index) b : u32)" +
                 std::string(kVertOut),
             false,
             {Error("1:9", "@builtin(vertex_index) appears multiple times as pipeline input")}},
        Case{"IntegralFragmentInputWithoutFlat",
             "@fragment fn main(@location(0) x : u32)" + std::string(kFragOut),
             false,
             {Error("1:32",
                    "integral user-defined fragment inputs must have a flat "
                    "interpolation attribute")}},
        Case{"IntegralVertexInputWithoutFlat",
             "@vertex fn main(@location(0) x : u32)" + std::string(kVertOut),
             true,
             {}},
        Case{"FlatWithSampling",
             "@fragment fn main(@location(0) @interpolate(flat, center) x : u32)" +
                 std::string(kFragOut),
             false,
             {Error("1:33", "flat interpolation attribute must not have a sampling parameter")}},
        Case{"PerspectiveOnInteger",
             "@fragment fn main(@location(0) @interpolate(perspective) x : u32)" +
                 std::string(kFragOut),
             false,
             {Error("1:33",
                    "interpolation type must be 'flat' for integral user-defined IO "
                    "types")}},
        Case{"InterpolateWithoutLocation",
             "@fragment fn main(@builtin(position) @interpolate(linear) p : vec4<f32>)" +
                 std::string(kFragOut),
             false,
             {Error("1:39", "interpolate attribute must only be used with @location")}},
        Case{"LocationOnBool",
             "@fragment fn main(@location(0) b : bool)" + std::string(kFragOut),
             false,
             {Error("1:32", "cannot apply @location to declaration of type 'bool'"),
              Note("1:20",
                   "@location must only be applied to declarations of numeric scalar or "
                   "numeric vector type")}},
        Case{
            "LocationTwiceAsInput",
            "@fragment fn main(@location(1) a : f32, @location(1) b : f32)" + std::string(kFragOut),
            false,
            {Error("1:42", "@location(1) appears multiple times")}},
        Case{"SameLocationInAndOut",
             "@fragment fn main(@location(0) a : vec4<f32>)" + std::string(kFragOut),
             true,
             {}},
        Case{"TwoIOAttributes",
             "@fragment fn main(@location(1) @builtin(position) p : vec4<f32>)" +
                 std::string(kFragOut),
             false,
             {Error("1:33", "multiple entry point IO attributes"),
              Note("1:20", "previously consumed @location")}},
        Case{"LocationInCompute",
             "@compute @workgroup_size(1) fn main(@location(0) x : f32) {}",
             false,
             {Error("1:38", "@location is not valid for compute shader inputs")}},
        Case{"InvariantInCompute",
             "@compute @workgroup_size(1) fn main(@invariant @builtin(local_invocation_index) i : "
             "u32) {}",
             false,
             {Error("1:38", "@invariant is not valid for compute shader inputs")}},
        Case{"InvariantOnLocation",
             "@fragment fn main() -> @location(0) @invariant vec4<f32> { return vec4<f32>(); }",
             false,
             {Error("1:38", "invariant attribute must only be applied to a position builtin")}},
        Case{"InvariantOnPosition",
             "@vertex fn main() -> @invariant @builtin(position) vec4<f32> "
             "{ return vec4<f32>(); }",
             true,
             {}},
        Case{"MissingParameterAttribute",
             "@fragment fn main(x : f32)" + std::string(kFragOut),
             false,
             {Error("1:19", "missing entry point IO attribute on parameter")}},
        Case{"MissingReturnAttribute",
             "@fragment fn main() -> vec4<f32> { return vec4<f32>(); }",
             false,
             {Error("1:11", "missing entry point IO attribute on return type")}},
        Case{"StructMemberWithoutAttribute",
             "struct In { @location(0) a : f32, b : f32 }\n"
             "@fragment fn main(i : In)" +
                 std::string(kFragOut),
             false,
             {Error("1:35", "missing entry point IO attribute"),
              Note("2:11", "while analyzing entry point 'main'")}},
        Case{"StructInputWithAttributedMembers",
             "struct In { @location(0) a : f32, @builtin(position) p : vec4<f32> }\n"
             "@fragment fn main(i : In)" +
                 std::string(kFragOut),
             true,
             {}},
        Case{"NestedStructure",
             "struct A { @location(0) a : f32 }\n"
             "struct In { @location(1) b : f32, a : A }\n"
             "@fragment fn main(i : In)" +
                 std::string(kFragOut),
             false,
             {Error("2:35", "nested structures cannot be used for entry point IO"),
              Note("3:11", "while analyzing entry point 'main'")}},
        Case{"IntegralVertexOutputMember",
             "struct Out { @builtin(position) p : vec4<f32>, @location(0) x : u32 }\n"
             "@vertex fn main() -> Out { return Out(); }",
             false,
             {Error("1:61",
                    "integral user-defined vertex outputs must have a flat interpolation "
                    "attribute"),
              Note("2:9", "while analyzing entry point 'main'")}},
        Case{"SameBuiltinOnParameterAndOutputMember",
             "struct Out { @builtin(sample_mask) m : u32, @location(0) c : vec4<f32> }\n"
             "@fragment fn main(@builtin(sample_mask) m : u32) -> Out { return Out(); }",
             true,
             {}}),
    CaseName);

// -- Attribute lists ----------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    AttributeLists,
    ValidatorInterfaceTest,
    testing::Values(
        Case{"ConflictingDiagnosticAttributes",
             "@diagnostic(off, derivative_uniformity) @diagnostic(error, derivative_uniformity) "
             "fn f() {}",
             false,
             {Error("1:60", "conflicting diagnostic attribute"),
              Note("1:18", "severity of 'derivative_uniformity' set to 'off' here")}},
        Case{"EqualDiagnosticAttributes",
             "@diagnostic(off, derivative_uniformity) @diagnostic(off, derivative_uniformity) "
             "fn f() {}",
             true,
             {}},
        Case{"DuplicateWorkgroupSize",
             "@compute @workgroup_size(1) @workgroup_size(2) fn main() {}",
             false,
             {Error("1:30", "duplicate workgroup_size attribute"),
              Note("1:11", "first attribute declared here")}},
        Case{"DuplicateMemberAttribute",
             "struct S { @size(8) @size(16) a : f32 }",
             false,
             {Error("1:22", "duplicate size attribute"),
              Note("1:13", "first attribute declared here")}},
        // More than eight attributes are checked through a table instead of one by one.
        Case{"DuplicateAttributeInLongList",
             "@diagnostic(off, derivative_uniformity) @diagnostic(off, derivative_uniformity) "
             "@diagnostic(off, derivative_uniformity) @diagnostic(off, derivative_uniformity) "
             "@diagnostic(off, derivative_uniformity) @diagnostic(off, derivative_uniformity) "
             "@diagnostic(off, derivative_uniformity) @must_use @must_use fn f() -> i32 { return "
             "1; }",
             false,
             {Error("1:292", "duplicate must_use attribute"),
              Note("1:282", "first attribute declared here")}}),
    CaseName);

// -- Functions and entry points -----------------------------------------------------------------

/// @returns a function "f" with `count` parameters of type i32, on one line
std::string FunctionWithParameters(size_t count) {
    std::string wgsl = "fn f(";
    // The index goes into the parameter name, giving p0, p1 and so on. Distinct names keep a
    // duplicate-name error from mixing with the parameter-count error under test.
    for (size_t i = 0; i < count; i++) {
        // The separator is put in front of each parameter except the first, so no trailing comma
        // has to be removed. A count of 2 gives "fn f(p0 : i32, p1 : i32) {}". The parentheses
        // around the conditional are needed, since + binds tighter than ?: and the number would
        // otherwise be joined to the second literal alone.
        wgsl += (i ? ", p" : "p") + std::to_string(i) + " : i32";
    }
    return wgsl + ") {}";
}

constexpr const char* kBindingCollision =
    "@group(0) @binding(1) var<uniform> a : vec4<f32>;\n"
    "@group(0) @binding(1) var<uniform> b : vec4<f32>;\n";

// Limits and rules are tested from both sides where a neighbouring valid program exists: 255
// parameters pass and 256 fail, @must_use is tried with and without a return value, and a return
// on one branch is set against a return on both. Errors about the function as a whole are located
// at its "fn" keyword, after any attributes, so "@compute fn main" reports 1:10. Errors about an
// attribute are located at the attribute's name, so "@must_use fn f" reports 1:2.
INSTANTIATE_TEST_SUITE_P(
    Functions,
    ValidatorInterfaceTest,
    testing::Values(
        Case{"MaxParameters", FunctionWithParameters(255), true, {}},
        Case{"TooManyParameters",
             FunctionWithParameters(256),
             false,
             {Error("1:1", "function declares 256 parameters, maximum is 255")}},
        Case{"ComputeWithoutWorkgroupSize",
             "@compute fn main() {}",
             false,
             {Error("1:10", "a compute shader must include 'workgroup_size' in its attributes")}},
        Case{"WorkgroupSizeOnFragment",
             "@fragment @workgroup_size(1) fn main() {}",
             false,
             {Error("1:12", "@workgroup_size is only valid for compute stages")}},
        Case{"VertexWithoutPosition",
             "@vertex fn main() -> @location(0) vec4<f32> { return vec4<f32>(); }",
             false,
             {Error("1:9",
                    "a vertex shader must include the 'position' builtin in its return "
                    "type")}},
        Case{"MustUseWithoutReturnValue",
             "@must_use fn f() {}",
             false,
             {Error("1:2", "@must_use can only be applied to functions that return a value")}},
        Case{"MustUseWithReturnValue", "@must_use fn f() -> i32 { return 1; }", true, {}},
        Case{"ReturnOnOneBranchOnly",
             "fn f(c : bool) -> i32 { if c { return 1; } }",
             false,
             {Error("1:1", "missing return at end of function")}},
        Case{"EmptyBodyWithReturnType",
             "fn f() -> i32 {}",
             false,
             {Error("1:1", "missing return at end of function")}},
        Case{"ReturnOnEveryBranch",
             "fn f(c : bool) -> i32 { if c { return 1; } else { return 2; } }",
             true,
             {}},
        Case{"BindingCollision",
             kBindingCollision + std::string("@fragment fn main() -> @location(0) vec4<f32> { "
                                             "let x = a; let y = b; return x; }"),
             false,
             {Error("2:36",
                    "entry point 'main' references multiple variables that use the same "
                    "resource binding @group(0), @binding(1)"),
              Note("1:36", "first resource binding usage declared here")}},
        Case{"BindingsSharedByTwoEntryPoints",
             kBindingCollision +
                 std::string("@fragment fn f1() -> @location(0) vec4<f32> { return a; }\n"
                             "@fragment fn f2() -> @location(0) vec4<f32> { return b; }"),
             true,
             {}}),
    CaseName);

// -- Constructors and composite types -----------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Composites,
    ValidatorInterfaceTest,
    testing::Values(
        Case{"ArrayTooFewElements",
             "fn f() { let a = array<f32, 4>(1.0, 2.0); }",
             false,
             {Error("1:18", "array constructor has too few elements: expected 4, found 2")}},
        Case{"ArrayTooManyElements",
             "fn f() { let a = array<f32, 1>(1.0, 2.0); }",
             false,
             {Error("1:18", "array constructor has too many elements: expected 1, found 2")}},
        Case{"ArrayZeroValue", "fn f() { let a = array<f32, 4>(); }", true, {}},
        Case{"ArrayElementWithoutConversion",
             "fn f() { let a = array<i32, 2>(1i, 2u); }",
             false,
             {Error("1:36", "'u32' cannot be used to construct an array of 'i32'")}},
        Case{"StructTooFewInputs",
             "struct S { a : i32, b : i32, c : i32 }\nfn f() { let s = S(1i, 2i); }",
             false,
             {Error("2:18", "structure constructor has too few inputs: expected 3, found 2")}},
        Case{"StructTooManyInputs",
             "struct S { a : i32, b : i32, c : i32 }\nfn f() { let s = S(1i, 2i, 3i, 4i); }",
             false,
             {Error("2:18", "structure constructor has too many inputs: expected 3, found 4")}},
        Case{"StructMemberMismatch",
             "struct S { a : i32, b : i32 }\nfn f() { let s = S(1i, 2u); }",
             false,
             {Error("2:24",
                    "type in structure constructor does not match struct member type: "
                    "expected 'i32', found 'u32'")}},
        Case{"StructZeroValue", "struct S { a : i32, b : i32 }\nfn f() { let s = S(); }", true, {}},
        Case{"MatrixOfIntegers",
             "var<private> m : mat2x2<i32>;",
             false,
             {Error("1:18", "matrix element type must be 'f32' or 'f16'")}},
        Case{"VectorOfMatrices",
             "var<private> v : vec3<mat2x2<f32>>;",
             false,
             {Error("1:18",
                    "vector element type must be 'bool', 'f32', 'f16', 'i32' or "
                    "'u32'")}},
        Case{"ArrayOfSamplers",
             "@group(0) @binding(0) var s : array<sampler, 2>;",
             false,
             {Error("1:37", "sampler cannot be used as an element type of an array")}},
        Case{"EmptyStructure",
             "struct S {}",
             false,
             {Error("1:1", "structures must have at least one member")}},
        Case{"RuntimeArrayNotLast",
             "struct S { a : array<f32>, b : f32 }",
             false,
             {Error("1:12", "runtime arrays may only appear as the last member of a struct")}},
        Case{"RuntimeArrayLast", "struct S { b : f32, a : array<f32> }", true, {}},
        Case{"NestedRuntimeArray",
             "struct T { a : array<f32> }\nstruct S { t : T, b : f32 }",
             false,
             {Error("2:12",
                    "a struct that contains a runtime array cannot be nested inside "
                    "another struct")}},
        Case{"SizeOnRuntimeArray",
             "struct S { b : f32, @size(16) a : array<f32> }",
             false,
             {Error("1:22",
                    "@size can only be applied to members where the member's type size "
                    "can be fully determined at shader creation time")}},
        Case{"InvariantMemberWithoutPosition",
             "struct S { @invariant @location(0) a : vec4<f32> }",
             false,
             {Error("1:13", "invariant attribute must only be applied to a position builtin")}},
        Case{"InterpolateMemberWithoutLocation",
             "struct S { @interpolate(flat) @builtin(position) a : vec4<f32> }",
             false,
             {Error("1:13", "interpolate attribute must only be used with @location")}},
        Case{"MemberLocationTwice",
             "struct S { @location(0) a : f32, @location(0) b : f32 }",
             false,
             {Error("1:35", "@location(0) appears multiple times")}},
        Case{"MemberBuiltinTypeOutsideEntryPoint",
             "struct S { @builtin(position) a : vec3<f32> }",
             false,
             {Error("1:13", "store type of @builtin(position) must be 'vec4<f32>'")}}),
    CaseName);

// -- Module checks ------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Module,
    ValidatorInterfaceTest,
    testing::Values(
        Case{"BuiltinInVertexCallee",
             "fn g(x : f32) -> f32 { return dpdx(x); }\n"
             "@vertex fn main() -> @builtin(position) vec4<f32> { let d = g(1.0); return "
             "vec4<f32>(); }",
             false,
             {Error("1:31", "built-in cannot be used by vertex pipeline stage"),
              Note("1:1", "called by function 'g'"), Note("2:9", "called by entry point 'main'")}},
        Case{"WorkgroupInVertexCallChain",
             "var<workgroup> w : i32;\n"
             "fn b() -> i32 { return w; }\n"
             "fn a() -> i32 { return b(); }\n"
             "@vertex fn main() -> @builtin(position) vec4<f32> { let x = a(); return "
             "vec4<f32>(); }",
             false,
             {Error("2:24", "workgroup memory cannot be used by vertex pipeline stage"),
              Note("1:16", "variable is declared here"), Note("2:1", "called by function 'b'"),
              Note("3:1", "called by function 'a'"), Note("4:9", "called by entry point 'main'")}},
        // The notes follow the first direct call, in call order, that leads to the function.
        Case{"WorkgroupInVertexCallGraphFirstCallLeads",
             "var<workgroup> w : i32;\n"
             "fn d() -> i32 { return w; }\n"
             "fn c() -> i32 { return d(); }\n"
             "fn b() -> i32 { return d(); }\n"
             "fn a() -> i32 { return c(); }\n"
             "fn e() -> i32 { return 0; }\n"
             "@vertex fn main() -> @builtin(position) vec4<f32> { let z = e(); let x = b(); "
             "let y = a(); return vec4<f32>(); }",
             false,
             {Error("2:24", "workgroup memory cannot be used by vertex pipeline stage"),
              Note("1:16", "variable is declared here"), Note("2:1", "called by function 'd'"),
              Note("4:1", "called by function 'b'"), Note("7:9", "called by entry point 'main'")}},
        Case{"WorkgroupInVertexCallGraphLongerPathFirst",
             "var<workgroup> w : i32;\n"
             "fn d() -> i32 { return w; }\n"
             "fn c() -> i32 { return d(); }\n"
             "fn b() -> i32 { return d(); }\n"
             "fn a() -> i32 { return c(); }\n"
             "@vertex fn main() -> @builtin(position) vec4<f32> { let y = a(); let x = b(); "
             "return vec4<f32>(); }",
             false,
             {Error("2:24", "workgroup memory cannot be used by vertex pipeline stage"),
              Note("1:16", "variable is declared here"), Note("2:1", "called by function 'd'"),
              Note("3:1", "called by function 'c'"), Note("5:1", "called by function 'a'"),
              Note("6:9", "called by entry point 'main'")}},
        Case{"WorkgroupInFragmentEntryPoint",
             "var<workgroup> w : f32;\n"
             "@fragment fn main() -> @location(0) vec4<f32> { let x = w; return vec4<f32>(); }",
             false,
             {Error("2:57", "workgroup memory cannot be used by fragment pipeline stage"),
              Note("1:16", "variable is declared here")}},
        Case{"WorkgroupInCompute",
             "var<workgroup> w : f32;\n@compute @workgroup_size(1) fn main() { let x = w; }",
             true,
             {}},
        Case{"DiscardInCompute",
             "fn g() { discard; }\n@compute @workgroup_size(1) fn main() { g(); }",
             false,
             {Error("1:10", "discard statement cannot be used in compute pipeline stage"),
              Note("1:1", "called by function 'g'"), Note("2:29", "called by entry point 'main'")}},
        Case{"DiscardInFragment", "fn g() { discard; }\n@fragment fn main() { g(); }", true, {}},
        Case{"OnlyTheFirstEntryPointIsReported",
             "fn g() { discard; }\n"
             "@compute @workgroup_size(1) fn c1() { g(); }\n"
             "@compute @workgroup_size(1) fn c2() { g(); }",
             false,
             {Error("1:10", "discard statement cannot be used in compute pipeline stage"),
              Note("1:1", "called by function 'g'"), Note("2:29", "called by entry point 'c1'")}},
        Case{"TwoPushConstants",
             "enable quorvane_experimental_push_constant;\n"
             "var<push_constant> a : f32;\n"
             "var<push_constant> b : f32;\n"
             "fn g() -> f32 { return b; }\n"
             "@fragment fn main() -> @location(0) vec4<f32> { let x = a; let y = g(); return "
             "vec4<f32>(); }",
             false,
             {Error("5:11", "entry point 'main' uses two different 'push_constant' variables."),
              Note("3:20", "first 'push_constant' variable declaration is here"),
              Note("4:1", "called by function 'g'"), Note("5:11", "called by entry point 'main'"),
              Note("2:20", "second 'push_constant' variable declaration is here")}},
        Case{"OnePushConstantUsedTwice",
             "enable quorvane_experimental_push_constant;\n"
             "var<push_constant> a : f32;\n"
             "fn g() -> f32 { return a; }\n"
             "@fragment fn main() -> @location(0) vec4<f32> { let x = a; let y = g(); return "
             "vec4<f32>(); }",
             true,
             {}},
        Case{"PushConstantsOfTwoEntryPoints",
             "enable quorvane_experimental_push_constant;\n"
             "var<push_constant> a : f32;\n"
             "var<push_constant> b : f32;\n"
             "@fragment fn f1() -> @location(0) vec4<f32> { let x = a; return vec4<f32>(); }\n"
             "@fragment fn f2() -> @location(0) vec4<f32> { let x = b; return vec4<f32>(); }",
             true,
             {}}),
    CaseName);

// A call chain thousands of functions long: the workgroup error is followed by one note per
// function of the chain, innermost first, without running out of native stack.
TEST(ValidatorInterfaceDeepTest, LongCallChainNotes) {
    // Number of functions in the chain, f0 to f2999. The line numbers and the length of the
    // expected list below are derived from this constant, so it can be changed without touching
    // them.
    constexpr size_t kDepth = 3000;
    std::string wgsl = "var<workgroup> w : i32;\nfn f0() -> i32 { return w; }\n";
    for (size_t i = 1; i < kDepth; i++) {
        // Each function ends with a newline and takes exactly one line. Without that, the line
        // numbers computed for the notes would drift.
        wgsl +=
            "fn f" + std::to_string(i) + "() -> i32 { return f" + std::to_string(i - 1) + "(); }\n";
    }
    // The chain declares functions named f16 and f32, so the entry point names its vector type
    // through the predeclared alias.
    wgsl += "@vertex fn main() -> @builtin(position) vec4f { let x = f" +
            std::to_string(kDepth - 1) + "(); return vec4f(); }\n";

    // The source is validated once and the result is kept, since both the validity and the notes
    // are checked against the same run.
    auto result = Validate(wgsl);
    EXPECT_FALSE(result.valid);
    std::vector<Diag> expected{
        Error("2:25", "workgroup memory cannot be used by vertex pipeline stage"),
        Note("1:16", "variable is declared here")};
    // Notes run from the function that uses the variable outwards to the one the entry point
    // calls. With i = 0 this gives "2:1" and 'f0', and with i = 2999 it gives "3001:1" and
    // 'f2999'. Column 1 is the "fn" keyword, as these functions have no attributes.
    for (size_t i = 0; i < kDepth; i++) {
        expected.push_back(
            Note(std::to_string(i + 2) + ":1", "called by function 'f" + std::to_string(i) + "'"));
    }
    expected.push_back(Note(std::to_string(kDepth + 2) + ":9", "called by entry point 'main'"));
    // The length is asserted first, so a truncated or overlong chain stops the test here and
    // prints what was actually reported.
    ASSERT_EQ(result.diagnostics.size(), expected.size())
        << testing::PrintToString(result.diagnostics);
    // Reached only when the lengths agree, so a failure here means that an entry has the wrong
    // text, position or place in the order.
    EXPECT_EQ(result.diagnostics, expected);
}

// -- Rules that WGSL text does not reach ---------------------------------------------------------

class ValidatorStrideTest : public testing::Test {
  protected:
    // Declared first because members are constructed in declaration order, and both the SemHelper
    // and the Validator below are given its address. It also collects the diagnostics that the
    // test counts.
    ProgramBuilder b;
    SemHelper sem{&b};
    // This and the next two members are left default-constructed. They are here because the
    // Validator's constructor asks for them, and the stride test puts nothing into them.
    EnabledExtensions extensions;
    AtomicCompositeInfo atomic_composite_info;
    ValidStorageLayouts valid_storage_layouts;
    // Has to stay the last member: its initializer uses the five members above, which must already
    // be constructed at that point. Destruction runs in reverse, so it is also gone before the
    // objects it was given.
    Validator v{&b, sem, extensions, atomic_composite_info, valid_storage_layouts};
};

// Calls the stride check directly with chosen sizes and alignments instead of going through source
// text. For each row it checks the returned verdict and the number of errors added, then it checks
// the wording once.
TEST_F(ValidatorStrideTest, StrideMustCoverSizeAndAlignment) {
    struct StrideCase {
        uint32_t stride;
        uint32_t size;
        uint32_t align;
        // The expected return value. It also decides whether the row should add one error or none.
        bool valid;
    };
    // The rows separate the two conditions. Stride 12 with size 12 and alignment 16 covers the
    // size but is no multiple of 16, while stride 8 with size 12 and alignment 4 is a multiple but
    // too small. Stride 6 with alignment 4 is large enough but leaves a remainder of 2. The row
    // with stride 12, size 12 and alignment 4 shows that a stride equal to the size is accepted.
    // The zero alignment has a row of its own because a remainder by zero is undefined in C++, so
    // it must be refused before any division.
    const StrideCase cases[] = {
        {12, 12, 16, false},  // below the alignment, not a multiple of it
        {16, 12, 16, true},   //
        {8, 12, 4, false},    // below the size
        {12, 12, 4, true},    //
        {6, 4, 4, false},     // not a multiple of the alignment
        {4, 4, 0, false},     // a zero alignment is never accepted
    };
    for (const StrideCase& c : cases) {
        // The expectations in the loop are the same for each row, so the trace is what tells a
        // reader which stride, size and alignment failed.
        SCOPED_TRACE(testing::Message()
                     << "stride " << c.stride << ", size " << c.size << ", align " << c.align);
        // The rows share one builder and its errors pile up from row to row, so the count is taken
        // before the call and compared as a difference.
        size_t errors_before = b.Diagnostics().ErrorCount();
        // The attribute is created through the same builder the validator reports to. Size comes
        // before alignment in the argument list; both are plain integers, so swapping them would
        // compile and silently change the test.
        EXPECT_EQ(v.ArrayStrideAttribute(b.Stride(c.stride), c.size, c.align), c.valid);
        // A refused stride must add exactly one error and an accepted one must add none. This
        // catches a check that returns false without reporting, or one that reports and still
        // returns true.
        EXPECT_EQ(b.Diagnostics().ErrorCount(), errors_before + (c.valid ? 0 : 1));
    }
    // Guards the dereference of begin() in the next statement, which would be undefined on an
    // empty list. ASSERT ends the test here, where EXPECT would carry on into it.
    ASSERT_GT(b.Diagnostics().Count(), 0u);
    // Looks at the first diagnostic alone, which belongs to the first row, stride 12 against
    // alignment 16. The message states the size rule and the alignment rule together, so it does
    // not depend on which of the two was broken.
    EXPECT_EQ(b.Diagnostics().begin()->message,
              "arrays decorated with the stride attribute must have a stride that is at least "
              "the size of the element type, and be a multiple of the element type's alignment "
              "value");
}

/// Reads `wgsl`, adds a disable-validation attribute of `kind` to the attribute list that `pick`
/// chooses, and resolves the result.
/// @returns the validity and diagnostics of the resolved program
template <typename PICK>
test::Validated ValidateWithDisabledCheck(const std::string& wgsl,
                                          ast::ValidationKind kind,
                                          PICK&& pick) {
    // Declared before the parser because the parser is given its address. Locals are destroyed in
    // reverse order, so the file outlives the parser and both programs.
    Source::File file("test.wgsl", wgsl);
    reader::wgsl::ParserImpl parser(&file);
    // A parse failure is recorded but does not stop the helper: ASSERT macros return without a
    // value and so cannot be used in a function that returns a result. The source passed in must
    // therefore be syntactically valid for the rest to mean anything.
    EXPECT_TRUE(parser.Parse());
    // The builder's contents are moved into the program, so the parser's builder must not be used
    // after this line. The helper runs no Resolver on this program, so the check under test is
    // exercised on the copy that carries the extra attribute.
    Program parsed(std::move(parser.builder()));
    // The picker has to return a reference to a list inside the parsed AST. That is why the
    // callers' lambdas spell out "-> const auto&": a lambda without it would return by value, and
    // the insertion below would be given a copy instead of the list that belongs to the program.
    const auto& list = pick(parsed.AST());

    ProgramBuilder out;
    // The destination comes first and the source second. The parsed program is only read, and the
    // added attribute ends up in the output builder.
    CloneContext ctx(&out, &parsed);
    // The insertion is registered before Clone() runs, because it is during the copy that it takes
    // effect. The attribute is created by the output builder, as it becomes part of the new
    // program and not of the parsed one. It goes behind whatever the chosen list already holds, so
    // existing attributes such as @group and @binding are kept.
    ctx.InsertBack(list, out.create<ast::DisableValidationAttribute>(kind));
    ctx.Clone();
    test::Validated result;
    // The resolver works on the finished copy, so it has to be created and run after the clone.
    // From here on the path matches a normal resolve, except for the one added attribute.
    Resolver resolver(&out);
    // Both conditions must hold: the resolver has to report success and the builder must hold no
    // error. Checking the diagnostics as well catches an error recorded by an earlier step, such
    // as the clone.
    result.valid = resolver.Resolve() && !out.Diagnostics().ContainsErrors();
    // Diagnostics are collected on success as well as on failure. Callers print them when a
    // program is unexpectedly refused and can require the list to be empty when it is accepted.
    test::Collect(out.Diagnostics(), result);
    return result;
}

// The same source is resolved with and without the attribute, so the attribute is the one
// difference between the two results. The parameter x has no @location or @builtin, which an entry
// point parameter normally needs.
TEST(ValidatorDisabledCheckTest, EntryPointParameter) {
    const std::string wgsl = "@fragment fn main(x : f32) {}";
    auto plain = Validate(wgsl);
    // Establishes that the rule does fire on this source. Without it, the second half would also
    // pass if the rule were missing altogether.
    EXPECT_FALSE(plain.valid);
    auto disabled = ValidateWithDisabledCheck(
        wgsl, ast::ValidationKind::kEntryPointParameter, [](const ast::Module& m) -> const auto& {
            // The source holds one function with one parameter, so index 0 is right for both. The
            // list is empty in the source, and the inserted attribute becomes its sole entry.
            return m.Functions()[0]->params[0]->attributes;
        });
    EXPECT_TRUE(disabled.valid) << testing::PrintToString(disabled.diagnostics);
    // Stricter than the validity check above: the rule has to be skipped entirely, not turned into
    // a milder diagnostic.
    EXPECT_TRUE(disabled.diagnostics.empty());
}

// The collision can be switched off from two places, the entry point or a variable, and each is
// tried alone on a fresh parse of the same source. The helper builds its own programs on each
// call, so the first attribute cannot affect the second attempt.
TEST(ValidatorDisabledCheckTest, BindingPointCollision) {
    // The entry point reads a and then b, and this order matters for the last part of the test,
    // which puts the attribute on a. Wrapping the first piece in std::string is needed because a
    // pointer and a literal cannot be added.
    const std::string wgsl = std::string(kBindingCollision) +
                             "@fragment fn main() -> @location(0) vec4<f32> { "
                             "let x = a; let y = b; return x; }";
    auto plain = Validate(wgsl);
    // The baseline: with no attribute added, the shared binding is refused. Both later results are
    // measured against this.
    EXPECT_FALSE(plain.valid);
    // On the entry point.
    auto on_function = ValidateWithDisabledCheck(
        wgsl, ast::ValidationKind::kBindingPointCollision,
        [](const ast::Module& m) -> const auto& { return m.Functions()[0]->attributes; });
    // Functions()[0] is main, the only function in the source. Its list already holds @fragment,
    // and the disabling attribute is placed after it, so main is still an entry point and still
    // references both variables.
    EXPECT_TRUE(on_function.valid) << testing::PrintToString(on_function.diagnostics);
    // On the variable met first.
    auto on_variable = ValidateWithDisabledCheck(
        wgsl, ast::ValidationKind::kBindingPointCollision,
        [](const ast::Module& m) -> const auto& { return m.GlobalVariables()[0]->attributes; });
    // GlobalVariables()[0] is a, the first one declared and the first one read in main. Marking
    // this one variable is enough, even though b keeps the same group and binding and carries no
    // such attribute.
    EXPECT_TRUE(on_variable.valid) << testing::PrintToString(on_variable.diagnostics);
}

}  // namespace
}  // namespace vesk::resolver
