// Copyright 2026 The vesk Authors
//
// Tests of the validator's type, layout, declaration, expression and call rules, run on WGSL text,
// and of the type predicates and the layout check on hand-built types.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/sem_helper.h"
#include "vesk/resolver/validator.h"
#include "vesk/resolver/validator_test_support.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/struct.h"
#include "vesk/type/vector.h"

namespace vesk::resolver {
namespace {

using test::Diag;
using test::Error;
using test::Note;
using test::Validate;

using test::Case;
using test::CaseName;

/// Programs whose rules apply to module-scope declarations only.
class ValidatorTypesTest : public testing::TestWithParam<Case> {};

// Runs once for each case of the suites instantiated on this fixture: types, layout and
// module-scope variables. A case carries the whole program and the whole expected outcome, so a
// new rule is normally covered by adding a case to a table and leaving this body alone.
TEST_P(ValidatorTypesTest, Check) {
    const Case& c = GetParam();
    auto result = Validate(c.wgsl);
    // Both checks are EXPECTs, so a wrong verdict does not hide the diagnostics that explain it.
    // Streaming the source puts the failing program into the message, as the case name alone does
    // not show it.
    EXPECT_EQ(result.valid, c.valid) << c.wgsl;
    // The lists are compared as a whole, so the number, order, position and text of the
    // diagnostics all count. A case that expects a valid program with an empty list therefore
    // fails on any stray diagnostic too, not just on a rejection.
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.wgsl;
}

/// Programs with functions, which wait for the resolver to resolve them.
class ValidatorTypesFunctionTest : public ValidatorTypesTest {
  protected:
};

// The body repeats the one above because GoogleTest binds a TEST_P to the fixture it names: a
// derived fixture inherits members but not the tests of its base. Without this definition the
// function suites would have nothing to run. A change to how a case is compared has to be made in
// both bodies.
TEST_P(ValidatorTypesFunctionTest, Check) {
    const Case& c = GetParam();
    auto result = Validate(c.wgsl);
    EXPECT_EQ(result.valid, c.valid) << c.wgsl;
    // Order matters here as well. The case of an override-sized local array, for example, breaks
    // two rules but lists one error, which pins down which check comes first and that nothing
    // follows it.
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.wgsl;
}

// -- Types ----------------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Types,
    ValidatorTypesTest,
    testing::Values(
        Case{"AtomicOfF32",
             "var<workgroup> a : atomic<f32>;",
             false,
             {Error("1:27", "atomic only supports i32 or u32 types")}},
        Case{"AtomicInWorkgroup", "var<workgroup> a : atomic<i32>;", true, {}},
        Case{"AtomicInPrivate",
             "var<private> a : atomic<u32>;",
             false,
             {Error("1:14", "atomic variables must have <storage> or <workgroup> address space")}},
        // The atomic sits three levels deep; the note points at the member that declares it.
        Case{"AtomicInReadOnlyStorage",
             "struct A { x : atomic<u32> } struct B { a : A } struct C { b : array<B, 2> } "
             "@group(0) @binding(0) var<storage> c : C;",
             false,
             {Error("1:113",
                    "atomic variables in <storage> address space must have read_write access mode"),
              Note("1:12", "atomic sub-type of 'C' is declared here")}},
        Case{"AtomicInReadWriteStorage",
             "struct A { x : atomic<u32> } @group(0) @binding(0) var<storage, read_write> a : A;",
             true,
             {}},
        Case{
            "PointerAccessOutsideStorage",
            "alias P = ptr<function, i32, read>;",
            false,
            {Error("1:11", "only pointers in <storage> address space may specify an access mode")}},
        Case{"PointerWriteInStorage",
             "alias P = ptr<storage, i32, write>;",
             false,
             {Error("1:11", "access mode 'write' is not valid for the 'storage' address space")}},
        Case{"PointerReadWriteInStorage", "alias P = ptr<storage, i32, read_write>;", true, {}},
        Case{"PushConstantWithoutExtension",
             "var<push_constant> p : i32;",
             false,
             {Error("1:20",
                    "use of variable address space 'push_constant' requires enabling extension "
                    "'quorvane_experimental_push_constant'")}},
        Case{"PushConstantWithExtension",
             "enable quorvane_experimental_push_constant; var<push_constant> p : i32;",
             true,
             {}},
        Case{"F16InPushConstant",
             "enable f16; enable quorvane_experimental_push_constant; "
             "var<push_constant> p : vec2<f16>;",
             false,
             {Error("1:76",
                    "using f16 types in 'push_constant' address space is not implemented yet")}},
        Case{"F16WithoutExtension",
             "var<private> h : f16;",
             false,
             {Error("1:18", "f16 type used without 'f16' extension enabled")}},
        Case{"F16LiteralWithoutExtension",
             "var<private> h = 1h;",
             false,
             {Error("1:18", "f16 type used without 'f16' extension enabled")}},
        Case{"StorageTextureRead",
             "@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, read>;",
             false,
             {Error("1:31", "storage textures currently only support 'write' access control")}},
        Case{"StorageTextureWrite",
             "@group(0) @binding(0) var t : texture_storage_2d<rgba8unorm, write>;",
             true,
             {}},
        Case{"SampledTextureOfF16",
             "enable f16; @group(0) @binding(0) var t : texture_2d<f16>;",
             false,
             {Error("1:43", "texture_2d<type>: type must be f32, i32 or u32")}},
        Case{"MultisampledTextureOfBool",
             "@group(0) @binding(0) var t : texture_multisampled_2d<bool>;",
             false,
             {Error("1:31", "texture_multisampled_2d<type>: type must be f32, i32 or u32")}},
        Case{"Materialization",
             "const c : i32 = 1.5;",
             false,
             {Error("1:17", "cannot convert value of type 'abstract-float' to type 'i32'")}},
        Case{"InitializerType",
             "const c : i32 = 1u;",
             false,
             {Error("1:7", "cannot initialize const of type 'i32' with value of type 'u32'")}}),
    CaseName);

// -- Address-space layout -------------------------------------------------------------------------

/// The layout listings of the structures below.
const char* const kLayoutA =
    "/*            align(4) size(20) */ struct A {\n"
    "/* offset( 0) align(4) size( 4) */   a : f32;\n"
    "/* offset( 4) align(4) size(16) */   b : array<f32, 4>;\n"
    "/*                              */ };";
// The listing is matched character for character, including its blanks. Numbers are padded to the
// widest one in their column: everything here has one digit, so nothing is padded, whereas the
// listing of A has a size of 20 and so writes its other figures as "( 0)" and "( 4)". Changing the
// members of Inner in a case means recomputing these columns.
const char* const kLayoutInner =
    "/*           align(4) size(4) */ struct Inner {\n"
    "/* offset(0) align(4) size(4) */   x : f32;\n"
    "/*                            */ };";

// Most rejections here come from a distance that is no multiple of 16. In S { a : f32, b :
// array<f32, 4> } the array starts at 4 with a stride of 4, ending at 20, and the stride fails in
// uniform memory while the same structure passes in storage. RelaxedLayout packs three such
// distances into one structure: b lies 4 bytes after the start of a, c is a structure at offset 8,
// and d has a stride of 4. Expected notes follow the error from the inner structure outwards.
INSTANTIATE_TEST_SUITE_P(
    Layout,
    ValidatorTypesTest,
    testing::Values(
        Case{"UniformArrayStrideInStruct",
             "struct S { a : f32, b : array<f32, 4> }\n"
             "@group(0) @binding(0) var<uniform> u : S;",
             false,
             {Error("1:25",
                    "uniform storage requires that array elements are aligned to 16 bytes, but "
                    "array element of type 'f32' has a stride of 4 bytes. Consider using a vector "
                    "or struct as the element type instead."),
              Note("1:1",
                   "see layout of struct:\n"
                   "/*            align(4) size(20) */ struct S {\n"
                   "/* offset( 0) align(4) size( 4) */   a : f32;\n"
                   "/* offset( 4) align(4) size(16) */   b : array<f32, 4>;\n"
                   "/*                              */ };"),
              Note("2:36", "'S' used in address space 'uniform' here")}},
        Case{"StorageArrayStrideInStruct",
             "struct S { a : f32, b : array<f32, 4> }\n"
             "@group(0) @binding(0) var<storage> u : S;",
             true,
             {}},
        // Each enclosing structure adds its listing and its usage note.
        Case{"NestedStructures",
             "struct A { a : f32, b : array<f32, 4> }\n"
             "struct B { x : A }\n"
             "@group(0) @binding(0) var<uniform> u : B;",
             false,
             {Error("1:25",
                    "uniform storage requires that array elements are aligned to 16 bytes, but "
                    "array element of type 'f32' has a stride of 4 bytes. Consider using a vector "
                    "or struct as the element type instead."),
              Note("1:1", std::string("see layout of struct:\n") + kLayoutA),
              Note("2:16", "'A' used in address space 'uniform' here"),
              Note("2:1",
                   "see layout of struct:\n"
                   "/*            align(4) size(20) */ struct B {\n"
                   "/* offset( 0) align(4) size(20) */   x : A;\n"
                   "/*                              */ };"),
              Note("3:36", "'B' used in address space 'uniform' here")}},
        Case{"UniformMemberOffset",
             "struct Inner { x : f32 }\n"
             "struct S { a : f32, b : Inner }\n"
             "@group(0) @binding(0) var<uniform> u : S;",
             false,
             {Error("2:21",
                    "the offset of a struct member of type 'Inner' in address space 'uniform' must "
                    "be a multiple of 16 bytes, but 'b' is currently at offset 4. Consider setting "
                    "@align(16) on this member"),
              Note("2:1",
                   "see layout of struct:\n"
                   "/*           align(4) size(8) */ struct S {\n"
                   "/* offset(0) align(4) size(4) */   a : f32;\n"
                   "/* offset(4) align(4) size(4) */   b : Inner;\n"
                   "/*                            */ };"),
              Note("1:1", std::string("and layout of struct member:\n") + kLayoutInner),
              Note("3:36", "'S' used in address space 'uniform' here")}},
        Case{"UniformMemberSpacing",
             "struct Inner { x : f32 }\n"
             "struct S { a : Inner, b : f32 }\n"
             "@group(0) @binding(0) var<uniform> u : S;",
             false,
             {Error("2:23",
                    "uniform storage requires that the number of bytes between the start of the "
                    "previous member of type struct and the current member be a multiple of 16 "
                    "bytes, but there are currently 4 bytes between 'a' and 'b'. Consider setting "
                    "@align(16) on this member"),
              Note("2:1",
                   "see layout of struct:\n"
                   "/*           align(4) size(8) */ struct S {\n"
                   "/* offset(0) align(4) size(4) */   a : Inner;\n"
                   "/* offset(4) align(4) size(4) */   b : f32;\n"
                   "/*                            */ };"),
              Note("1:1", std::string("and layout of previous member struct:\n") + kLayoutInner),
              Note("3:36", "'S' used in address space 'uniform' here")}},
        Case{"StorageMemberSpacing",
             "struct Inner { x : f32 }\n"
             "struct S { a : Inner, b : f32 }\n"
             "@group(0) @binding(0) var<storage> u : S;",
             true,
             {}},
        Case{"RelaxedLayout",
             "enable quorvane_internal_relaxed_uniform_layout;\n"
             "struct Inner { x : f32 }\n"
             "struct S { a : Inner, b : f32, c : Inner, d : array<f32, 4> }\n"
             "@group(0) @binding(0) var<uniform> u : S;",
             true,
             {}},
        // A store type checked in a private variable is checked again in uniform memory.
        Case{"SameTypeInAnotherAddressSpace",
             "var<private> p : array<f32, 4>;\n"
             "@group(0) @binding(0) var<uniform> u : array<f32, 4>;",
             false,
             {Error("2:36",
                    "uniform storage requires that array elements are aligned to 16 bytes, but "
                    "array element of type 'f32' has a stride of 4 bytes. Consider using a vector "
                    "or struct as the element type instead.")}}),
    CaseName);

// A failure at the bottom of structures nested as deep as the resolver allows is reported with
// the listing and the usage note of every level.
TEST(ValidatorLayoutTest, DeeplyNestedStructures) {
    // The count includes S0, so the structures are S0 to S249. The source lines, the number of
    // diagnostics and the name in the last expectation all follow from this value.
    constexpr int kLevels = 250;
    // This is the one structure that breaks a rule: its array has a stride of 4 bytes. The newline
    // matters, because with one structure on each line, Sn is declared on line n + 1.
    std::string wgsl = "struct S0 { a : f32, b : array<f32, 4> }\n";
    // The loop starts at 1 because S0 already exists, and it goes upwards so that each structure
    // names the one written just before it.
    for (int i = 1; i < kLevels; i++) {
        // For i = 1 this gives "struct S1 { a : S0 }". The single member sits at offset 0, which
        // is a multiple of 16, and has no neighbour to be spaced from. The wrappers therefore add
        // no error of their own, and the only failure stays at the bottom.
        wgsl += "struct S" + std::to_string(i) + " { a : S" + std::to_string(i - 1) + " }\n";
    }
    wgsl += "@group(0) @binding(0) var<uniform> u : S" + std::to_string(kLevels - 1) + ";";
    auto result = Validate(wgsl);
    EXPECT_FALSE(result.valid);
    // One error plus a listing and a usage note for each of the 250 levels makes 501. A smaller
    // number would mean that levels were dropped from the report. This is an ASSERT because the
    // next statement calls back(), which is undefined on an empty list.
    ASSERT_EQ(result.diagnostics.size(), 1u + 2u * kLevels);
    // The last note belongs to the outermost structure, since the notes run from the failing
    // member up to the variable. The line is computed from kLevels, giving "251:36", but 'S249' is
    // written out and must be changed together with kLevels.
    EXPECT_EQ(result.diagnostics.back(), Note(std::to_string(kLevels + 1) + ":36",
                                              "'S249' used in address space 'uniform' here"));
}

/// The hint that ends the array-stride error depends on the element type.
struct StrideHintCase {
    // Becomes the suffix of the test's name through the lambda at the end of the instantiation.
    // GoogleTest needs it to be unique in the suite and made of letters and digits.
    const char* name;
    // The program has to produce exactly one diagnostic. The variables below therefore have the
    // array itself as their store type: an array inside a structure would bring a listing and a
    // usage note along with the error.
    std::string wgsl;
    // Holds only the tail of the message, from "array element of type" onwards. The test puts the
    // common opening in front of it, so a case shows just what differs: the element type, the
    // stride and the hint.
    std::string error;
};

// A separate fixture is needed because the parameter is a StrideHintCase and not a Case. It keeps
// no state of its own.
class ValidatorStrideHintTest : public testing::TestWithParam<StrideHintCase> {};

// Compares the message alone and leaves out the position, which the layout cases above already
// cover. The case strings can thus be edited without counting columns.
TEST_P(ValidatorStrideHintTest, Check) {
    const StrideHintCase& c = GetParam();
    auto result = Validate(c.wgsl);
    EXPECT_FALSE(result.valid);
    // Stops the test before the list is indexed, since element 0 of an empty list must not be
    // read. Printing the whole list shows which extra diagnostics turned up when the count is
    // wrong.
    ASSERT_EQ(result.diagnostics.size(), 1u) << testing::PrintToString(result.diagnostics);
    // The opening ends in a blank and the case's text starts with a word, so the two join into one
    // sentence. Rewording the common part of the message changes this line and the layout cases,
    // but none of the hint cases.
    EXPECT_EQ(
        result.diagnostics[0].message,
        "uniform storage requires that array elements are aligned to 16 bytes, but " + c.error);
}

// There is one case for each hint. A scalar or a structure is easy to tell apart, while the
// vectors split by component width. A vec2<f32> takes 8 bytes and a vec4 of the same component
// takes 16, so widening it solves the stride. A vec3<f16> holds 6 bytes, rounded up to a stride of
// 8, and even a vec4<f16> is only 8 bytes long, so the advice there is a structure with @size.
INSTANTIATE_TEST_SUITE_P(
    Hints,
    ValidatorStrideHintTest,
    testing::Values(
        StrideHintCase{"Scalar", "@group(0) @binding(0) var<uniform> u : array<i32, 2>;",
                       "array element of type 'i32' has a stride of 4 bytes. Consider using a "
                       "vector or struct as the element type instead."},
        StrideHintCase{"FourByteVector",
                       "@group(0) @binding(0) var<uniform> u : array<vec2<f32>, 2>;",
                       "array element of type 'vec2<f32>' has a stride of 8 bytes. Consider using "
                       "a vec4 instead."},
        StrideHintCase{"TwoByteVector",
                       "enable f16; @group(0) @binding(0) var<uniform> u : array<vec3<f16>, 2>;",
                       "array element of type 'vec3<f16>' has a stride of 8 bytes. Consider "
                       "wrapping the element type in a struct and using the @size attribute."},
        StrideHintCase{"Structure",
                       "struct E { x : f32 } @group(0) @binding(0) var<uniform> u : array<E, 2>;",
                       "array element of type 'E' has a stride of 4 bytes. Consider using the "
                       "@size attribute on the last struct member."}),
    [](const testing::TestParamInfo<StrideHintCase>& info) { return info.param.name; });

// -- Module-scope declarations --------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    GlobalVariables,
    ValidatorTypesTest,
    testing::Values(
        Case{"TextureWithAddressSpace",
             "var<private> t : texture_2d<f32>;",
             false,
             {Error("1:14",
                    "variables of type 'texture_2d<f32>' must not specifiy an address space")}},
        Case{"TextureWithoutAddressSpace",
             "@group(0) @binding(0) var t : texture_2d<f32>;",
             true,
             {}},
        Case{"PointerStoreType",
             "var<private> p : ptr<private, i32>;",
             false,
             {Error("1:14", "ptr<private, i32, read_write> cannot be used as the type of a var")}},
        Case{"WorkgroupInitializer",
             "var<workgroup> w : i32 = 1;",
             false,
             {Error("1:16",
                    "var of address space 'workgroup' cannot have an initializer. var initializers "
                    "are only supported for the address spaces 'private' and 'function'")}},
        Case{"PrivateInitializer", "var<private> p : i32 = 1;", true, {}},
        Case{"MissingAddressSpace",
             "var a : i32;",
             false,
             {Error("1:5",
                    "module-scope 'var' declarations that are not of texture or sampler types "
                    "must provide an address space")}},
        Case{"AccessOutsideStorage",
             "var<private, read> a : i32;",
             false,
             {Error("1:20",
                    "only variables in <storage> address space may specify an access mode")}},
        Case{"StorageWrite",
             "@group(0) @binding(0) var<storage, write> s : i32;",
             false,
             {Error("1:43", "access mode 'write' is not valid for the 'storage' address space")}},
        Case{"FunctionAddressSpace",
             "var<function> f : i32;",
             false,
             {Error("1:15", "module-scope 'var' must not use address space 'function'")}},
        Case{"ResourceWithoutGroup",
             "@binding(0) var<uniform> u : vec4<f32>;",
             false,
             {Error("1:26", "resource variables require @group and @binding attributes")}},
        Case{"NonResourceWithBinding",
             "@group(0) @binding(0) var<private> p : i32;",
             false,
             {Error("1:36", "non-resource variables must not have @group or @binding attributes")}},
        // Outside a function there is no declaration statement to point the note at.
        Case{"ConstOfOverride",
             "override o : i32; const c = o;",
             false,
             {Error("1:29",
                    "const initializer requires a const-expression, but expression is an "
                    "override-expression")}},
        Case{"DuplicateOverrideId",
             "@id(3) override a : i32; @id(3) override b : i32;",
             false,
             {Error("1:27", "@id values must be unique"),
              Note("1:2", "a override with an ID of 3 was previously declared here:")}},
        Case{"DistinctOverrideIds", "@id(3) override a : i32; @id(4) override b : i32;", true, {}},
        Case{"OverrideOfVector",
             "override o : vec2<f32>;",
             false,
             {Error("1:10", "vec2<f32> cannot be used as the type of a 'override'")}},
        Case{"OverrideSizedArrayInWorkgroup",
             "override n = 4; var<workgroup> w : array<i32, n>;",
             true,
             {}},
        Case{"OverrideSizedArrayInPrivate",
             "override n = 4; var<private> p : array<i32, n>;",
             false,
             {Error("1:34",
                    "array with an 'override' element count can only be used as the store type of "
                    "a 'var<workgroup>'")}}),
    CaseName);

// -- Function-scope declarations and parameters ---------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    LocalsAndParameters,
    ValidatorTypesFunctionTest,
    testing::Values(
        Case{"AtomicVar",
             "fn f() { var a : atomic<i32>; }",
             false,
             {Error("1:18", "function-scope 'var' must have a constructible type")}},
        // The override-sized array is reported before the missing constructibility.
        Case{"OverrideSizedArrayVar",
             "override n = 4; fn f() { var a : array<i32, n>; }",
             false,
             {Error("1:34",
                    "array with an 'override' element count can only be used as the store type of "
                    "a 'var<workgroup>'")}},
        Case{"PointerLet", "fn f() { var a : i32; let p = &a; }", true, {}},
        Case{"StoragePointerParameter",
             "fn f(p : ptr<storage, i32>) {}",
             false,
             {Error("1:6",
                    "function parameter of pointer type cannot be in 'storage' address space")}},
        Case{"StoragePointerParameterWithExtension",
             "enable quorvane_experimental_full_ptr_parameters; fn f(p : ptr<storage, i32>) {}",
             true,
             {}},
        Case{"FunctionAndPrivatePointerParameters",
             "fn f(p : ptr<function, i32>, q : ptr<private, i32>) {}",
             true,
             {}},
        Case{"AtomicParameter",
             "fn f(a : atomic<i32>) {}",
             false,
             {Error("1:10", "type of function parameter must be constructible")}},
        Case{"ConstOfRuntimeValue",
             "fn f() { var a = 1; const c = a; }",
             false,
             {Error("1:31",
                    "const initializer requires a const-expression, but expression is a "
                    "runtime-expression"),
              Note("1:21", "consider changing 'const' to 'let'")}}),
    CaseName);

// -- Bitcasts -------------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Bitcast,
    ValidatorTypesFunctionTest,
    testing::Values(
        Case{"WidthMismatch",
             "fn f() { let x = bitcast<vec2<u32>>(1u); }",
             false,
             {Error("1:18", "cannot bitcast from 'u32' to 'vec2<u32>'")}},
        Case{"BoolOperand",
             "fn f() { let x = bitcast<u32>(true); }",
             false,
             {Error("1:31", "'bool' cannot be bitcast")}},
        Case{"BoolTarget",
             "fn f() { let x = bitcast<bool>(1u); }",
             false,
             {Error("1:26", "cannot bitcast to 'bool'")}},
        // Equal component counts of different bit widths are rejected as well.
        Case{"ScalarBitWidthMismatch",
             "enable f16; fn f() { let x = bitcast<f16>(1i); }",
             false,
             {Error("1:30", "cannot bitcast from 'i32' to 'f16'")}},
        Case{"VectorBitWidthMismatch",
             "enable f16; fn f() { let x = bitcast<vec2<f32>>(vec2<f16>()); }",
             false,
             {Error("1:30", "cannot bitcast from 'vec2<f16>' to 'vec2<f32>'")}},
        // Only the component counts decide here, although the total widths agree.
        Case{"ComponentCountMismatchOfEqualWidth",
             "enable f16; fn f() { let x = bitcast<f32>(vec2<f16>()); }",
             false,
             {Error("1:30", "cannot bitcast from 'vec2<f16>' to 'f32'")}},
        Case{"SameWidth",
             "enable f16; fn f() { let a = bitcast<f32>(1u); "
             "let b = bitcast<vec4<i32>>(vec4<f32>()); let c = bitcast<vec2<f16>>(vec2<f16>()); }",
             true,
             {}}),
    CaseName);

// -- Calls ----------------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Calls,
    ValidatorTypesFunctionTest,
    testing::Values(
        Case{"UnusedBuiltinResult",
             "fn f() { max(1, 2); }",
             false,
             {Error("1:10", "ignoring return value of builtin 'max'")}},
        Case{"UnusedMustUseFunctionResult",
             "@must_use fn g() -> i32 { return 1; } fn f() { g(); }",
             false,
             {Error("1:48", "ignoring return value of function 'g' annotated with @must_use"),
              Note("1:11", "function 'g' declared here")}},
        Case{"UnusedFunctionResult", "fn g() -> i32 { return 1; } fn f() { g(); }", true, {}},
        Case{"ValueLessBuiltinStatements",
             "var<workgroup> a : atomic<i32>; fn f() { workgroupBarrier(); storageBarrier(); "
             "atomicAdd(&a, 1); }",
             true,
             {}},
        Case{"UnusedValueConstructor",
             "fn f() { vec2f(); }",
             false,
             {Error("1:10", "value constructor evaluated but not used")}},
        Case{"UnusedValueConversion",
             "fn f() { f32(1i); }",
             false,
             {Error("1:10", "value conversion evaluated but not used")}},
        Case{"ValueOfValueLessBuiltin",
             "fn f() { let x = workgroupBarrier(); }",
             false,
             {Error("1:18", "builtin 'workgroupBarrier' does not return a value")}},
        Case{"ValueOfValueLessFunction",
             "fn g() {} fn f() { let x = g(); }",
             false,
             {Error("1:28", "function 'g' does not return a value")}},
        Case{"TooFewArguments",
             "fn g(a : i32, b : i32, c : i32) {} fn f() { g(1, 2); }",
             false,
             {Error("1:45", "too few arguments in call to 'g', expected 3, got 2")}},
        Case{"TooManyArguments",
             "fn g(a : i32, b : i32, c : i32) {} fn f() { g(1, 2, 3, 4); }",
             false,
             {Error("1:45", "too many arguments in call to 'g', expected 3, got 4")}},
        Case{"ArgumentTypeMismatch",
             "fn g(a : i32, b : u32) {} fn f() { g(1i, 2i); }",
             false,
             {Error("1:42",
                    "type mismatch for argument 2 in call to 'g', expected 'u32', got 'i32'")}},
        Case{"PointerToElement",
             "fn g(p : ptr<function, i32>) {} fn f() { var a : array<i32, 2>; g(&a[0]); }",
             false,
             {Error("1:67",
                    "arguments of pointer type must not point to a subset of the originating "
                    "variable")}},
        Case{"PointerToElementWithExtension",
             "enable quorvane_experimental_full_ptr_parameters;\n"
             "fn g(p : ptr<function, i32>) {} fn f() { var a : array<i32, 2>; g(&a[0]); }",
             true,
             {}},
        Case{"PointerToWholeVariable",
             "fn g(p : ptr<function, i32>) {} fn f() { var a : i32; g(&a); }",
             true,
             {}},
        Case{"EntryPointCall",
             "@compute @workgroup_size(1) fn main() {} fn f() { main(); }",
             false,
             {Error("1:51", "entry point functions cannot be the target of a function call")}},
        Case{"CallAtModuleScope",
             "fn g() -> i32 { return 1; } var<private> v = g();",
             false,
             {Error("1:46", "functions cannot be called at module-scope")}},
        Case{"BuiltinWithoutExtension",
             "fn f() { _ = dot4I8Packed(1u, 2u); }",
             false,
             {Error("1:14",
                    "cannot call built-in function 'dot4I8Packed' without extension "
                    "quorvane_experimental_dp4a")}},
        Case{"BuiltinWithExtension",
             "enable quorvane_experimental_dp4a; fn f() { _ = dot4I8Packed(1u, 2u); }",
             true,
             {}},
        Case{"WorkgroupUniformLoadOfAtomic",
             "struct S { a : atomic<i32> } var<workgroup> w : S;\n"
             "@compute @workgroup_size(1) fn main() {\n"
             "  _ = workgroupUniformLoad(&w);\n"
             "}",
             false,
             {Error("3:28",
                    "workgroupUniformLoad must not be called with an argument that contains an "
                    "atomic type")}},
        Case{"WorkgroupUniformLoadOfArray",
             "var<workgroup> w : array<i32, 4>;\n"
             "@compute @workgroup_size(1) fn main() {\n"
             "  _ = workgroupUniformLoad(&w);\n"
             "}",
             true,
             {}}),
    CaseName);

/// The module-scope texture and sampler of the texture-argument cases.
const char* const kTextureDecls =
    "@group(0) @binding(0) var t : texture_2d<f32>;\n"
    "@group(0) @binding(1) var s : sampler;\n"
    "@fragment fn main() {\n";

INSTANTIATE_TEST_SUITE_P(
    TextureArguments,
    ValidatorTypesFunctionTest,
    testing::Values(
        Case{"OffsetOutOfRange",
             std::string(kTextureDecls) +
                 "  _ = textureSample(t, s, vec2<f32>(), vec2<i32>(0, 8));\n}",
             false,
             {Error("4:40",
                    "each component of the offset argument must be at least -8 and at most 7. "
                    "offset component 1 is 8")}},
        Case{"OffsetAtBounds",
             std::string(kTextureDecls) +
                 "  _ = textureSample(t, s, vec2<f32>(), vec2<i32>(-8, 7));\n}",
             true,
             {}},
        Case{"OffsetNotConstant",
             std::string(kTextureDecls) +
                 "  let o = vec2<i32>(); _ = textureSample(t, s, vec2<f32>(), o);\n}",
             false,
             {Error("4:61", "the offset argument must be a const-expression")}},
        Case{"ComponentOutOfRange",
             std::string(kTextureDecls) + "  _ = textureGather(4, t, s, vec2<f32>());\n}",
             false,
             {Error("4:21",
                    "the component argument must be at least 0 and at most 3. component is 4")}},
        // The offset is checked before the component.
        Case{"OffsetBeforeComponent",
             std::string(kTextureDecls) +
                 "  _ = textureGather(4, t, s, vec2<f32>(), vec2<i32>(9, 0));\n}",
             false,
             {Error("4:43",
                    "each component of the offset argument must be at least -8 and at most 7. "
                    "offset component 0 is 9")}}),
    CaseName);

// -- Predicates and the layout check on hand-built types
// -------------------------------------------

class ValidatorTypePredicatesTest : public testing::Test {
  protected:
    // The members below depend on one another and are initialized in the order of their
    // declaration. The builder comes first because the helper, the validator and the type
    // reference are all made from it; moving it down would hand them an object that does not exist
    // yet.
    ProgramBuilder builder;
    SemHelper sem{&builder};
    // Starts out empty, so a test runs without extensions unless it adds one. The layout test adds
    // one after the validator has been constructed and relies on the validator seeing it, which
    // ties the two objects together for the life of the fixture.
    EnabledExtensions extensions;
    // Needed only to construct the validator; the tests of this fixture neither fill it nor read
    // it.
    AtomicCompositeInfo atomic_composites;
    // The record of the type and address space pairs that the layout check has examined. It
    // belongs to the fixture and not to the validator, so a test can look into it after a check.
    ValidStorageLayouts layouts;
    // Declared after everything it is given, so that its arguments are already constructed.
    // GoogleTest makes a new fixture object for each test, which means that no examined layout or
    // diagnostic carries over from one test to the next.
    Validator validator{&builder, sem, extensions, atomic_composites, layouts};
    // A reference into the builder, so types made through it belong to the same program that the
    // validator works on. It has to stay below the builder.
    type::Manager& ty = builder.Types();

    const type::Type* F32() { return ty.Get<type::F32>(); }
    const type::Type* Bool() { return ty.Get<type::Bool>(); }

    // Builds an array from figures the caller supplies; nothing is checked or derived from the
    // element except its alignment. A count of 0 stands for a runtime-sized array. The stride is
    // taken as given, which lets a test create the 4-byte stride that uniform memory rejects.
    const type::Array* ArrayOf(const type::Type* el, uint32_t count, uint32_t stride) {
        // The two branches yield pointers to different count classes, between which the
        // conditional operator finds no common type. Casting the first to the base class lets the
        // second convert to it implicitly.
        const type::ArrayCount* n =
            count ? static_cast<const type::ArrayCount*>(ty.Get<type::ConstantArrayCount>(count))
                  : ty.Get<type::RuntimeArrayCount>();
        // The size is count times stride, so four elements of 4 bytes give 16, and a runtime-sized
        // array gets 0. The stride is passed for both of the last two arguments, so the two never
        // differ in these tests.
        return ty.Get<type::Array>(el, n, el->Align(), count * stride, stride, stride);
    }

    // Builds a structure by placing the members end to end in the given order. Offsets are plain
    // sums of sizes with no rounding up to a member's alignment, and every alignment is set to 4.
    // That is enough for the predicates, which are asked about the kinds of the members; a test
    // that depends on real offsets needs to build its members itself.
    const type::Struct* StructOf(const char* name, std::vector<const type::Type*> members) {
        utils::Vector<const type::StructMember*, 4> list;
        // Serves twice: inside the loop it is the position of the next member, and after the loop
        // it is the size of the structure. With no members it stays 0, which gives the empty
        // structure a size of 0.
        uint32_t offset = 0;
        for (size_t i = 0; i < members.size(); i++) {
            // The index makes the names m0, m1 and so on, which are distinct within one structure.
            // Different structures reuse them, which does no harm because member names are scoped
            // to their structure.
            std::string member_name = "m" + std::to_string(i);
            // The member receives its index and the offset reached so far, so it has to be created
            // before the offset moves on. For {f32, runtime array} the first member gets index 0
            // and offset 0, the second index 1 and offset 4.
            list.Push(ty.Create<type::StructMember>(
                builder.Symbols().Register(member_name), members[i], static_cast<uint32_t>(i),
                offset, 4u, members[i]->Size(), type::StructMemberAttributes{}));
            // A runtime-sized array adds 0 here, so a member placed after one would share its
            // offset. The tests put such an array last, as WGSL requires.
            offset += members[i]->Size();
        }
        // The final offset is passed as both sizes, so the structure has no trailing padding.
        return ty.Get<type::Struct>(builder.Symbols().Register(name), list, 4u, offset, offset);
    }
};

// Asks four questions about each of a dozen types. The composite types are chosen so that the
// answer depends on something inside them, which makes the predicates descend into members and
// elements instead of judging the outer type alone.
TEST_F(ValidatorTypePredicatesTest, Predicates) {
    auto* vec = ty.Get<type::Vector>(F32(), 4u);
    auto* sampler = ty.Get<type::Sampler>(type::SamplerKind::kSampler);
    auto* texture = ty.Get<type::SampledTexture>(type::TextureDimension::k2d, F32());
    auto* ptr =
        ty.Get<type::Pointer>(F32(), builtin::AddressSpace::kPrivate, builtin::Access::kReadWrite);
    // The count of 0 makes this runtime-sized. It is used both on its own and as a last member, to
    // show that a missing fixed footprint passes from the array to the structure around it.
    auto* runtime = ArrayOf(F32(), 0, 4);
    // A bool is the one ingredient here that is not host-shareable. Placing it behind an f32 means
    // a predicate that looked only at the first member would give the wrong answer.
    auto* with_bool = StructOf("WithBool", {F32(), Bool()});
    auto* runtime_last = StructOf("RuntimeLast", {F32(), runtime});
    // With no members there is nothing that could break a rule, so this expects true for all four
    // questions and covers a walk that has nothing to visit.
    auto* empty = StructOf("Empty", {});
    // The bool lies two levels down, in the first member, and is followed by an array that is
    // host-shareable. The expected false therefore has to be carried up through a structure and
    // must not be overwritten by the good member after it.
    auto* nested = StructOf("Nested", {with_bool, ArrayOf(vec, 2, 16)});

    // One row of the table: a type and the expected answer of each predicate.
    struct Expect {
        const type::Type* type;
        // The rows are initialized by position and all four fields are bool, so swapping two names
        // here would compile and silently change what every row means. The order matches that of
        // the four checks in the loop.
        bool plain, fixed_footprint, host_shareable, storable;
    };
    // The rows show how the properties differ. Being plain does not imply a fixed footprint (the
    // runtime-sized array) or being host-shareable (bool). The sampler and the texture are not
    // plain but are still storable, and the pointer is the one type that has none of the four
    // properties.
    const Expect table[] = {
        {F32(), true, true, true, true},
        {Bool(), true, true, false, true},
        {vec, true, true, true, true},
        {ty.Get<type::Atomic>(ty.Get<type::I32>()), true, true, true, true},
        {runtime, true, false, true, true},
        {with_bool, true, true, false, true},
        {runtime_last, true, false, true, true},
        {empty, true, true, true, true},
        {nested, true, true, false, true},
        {sampler, false, false, false, true},
        {texture, false, false, false, true},
        {ptr, false, false, false, false},
    };
    for (const Expect& e : table) {
        // All rows share the four checks below, so a failure would otherwise point at the same
        // source line for every type. The trace adds the type's name to the message.
        SCOPED_TRACE(e.type->FriendlyName());
        // EXPECT keeps the loop going, so one run reports every wrong cell of the table.
        EXPECT_EQ(validator.IsPlain(e.type), e.plain);
        EXPECT_EQ(validator.IsFixedFootprint(e.type), e.fixed_footprint);
        EXPECT_EQ(validator.IsHostShareable(e.type), e.host_shareable);
        EXPECT_EQ(validator.IsStorable(e.type), e.storable);
    }
}

// Structures that use one member type many times on every level are walked in linear time.
TEST_F(ValidatorTypePredicatesTest, SharedMemberTypesAreWalkedOnce) {
    // The innermost type is f32, which has a fixed footprint and is host-shareable, so both
    // answers at the end must be true and no walk can stop early at a bad member.
    const type::Type* level = F32();
    // Forty levels make only 41 distinct types, but 4 to the power of 40 paths from the top to an
    // f32, about 1.2e24. A walk that follows each use of a type would not finish, so a regression
    // shows up as a test that hangs and not as a failed check.
    for (int i = 0; i < 40; i++) {
        // The number in the name keeps the structures distinct from one another. The temporary
        // string lives until the end of the full expression, so the pointer from c_str() is valid
        // throughout the call. The argument list is built from the old value of level before the
        // assignment replaces it.
        level = StructOf(("L" + std::to_string(i)).c_str(), {level, level, level, level});
    }
    EXPECT_TRUE(validator.IsFixedFootprint(level));
    // Asked separately because host-shareability has to avoid the repeated visits too; the result
    // above says nothing about it.
    EXPECT_TRUE(validator.IsHostShareable(level));
}

// A failed examination is not repeated: the second use of the pair passes without a diagnostic.
TEST_F(ValidatorTypePredicatesTest, LayoutIsExaminedOncePerAddressSpace) {
    // Four f32 elements with a stride of 4. The stride is no multiple of 16, so this breaks the
    // uniform rule and keeps the storage rule, and one type can serve for both outcomes.
    auto* arr = ArrayOf(F32(), 4, 4);
    // An empty position is enough, because the test counts diagnostics and never looks at where
    // they point.
    Source source;
    EXPECT_FALSE(validator.CheckAddressSpaceLayout(arr, builtin::AddressSpace::kUniform, source));
    // Exactly one, since no structure surrounds the array and so no notes accompany the error.
    EXPECT_EQ(builder.Diagnostics().Count(), 1u);
    // The true result means only that there was nothing new to report, not that the layout is
    // valid. A caller has to act on the first false, because asking again about the same pair will
    // not bring it back.
    EXPECT_TRUE(validator.CheckAddressSpaceLayout(arr, builtin::AddressSpace::kUniform, source));
    EXPECT_EQ(builder.Diagnostics().Count(), 1u);
    // The address space is part of the key, so the entry for uniform memory does not answer this
    // question. The array is examined afresh and passes because storage has no 16-byte stride
    // rule.
    EXPECT_TRUE(validator.CheckAddressSpaceLayout(arr, builtin::AddressSpace::kStorage, source));
    // A pair that passed is recorded as well, just like one that failed. The lookup uses the same
    // type pointer and address space as the call above.
    EXPECT_TRUE(layouts.Contains(TypeAndAddressSpace{arr, builtin::AddressSpace::kStorage}));

    // Added only now, because the extension lifts the uniform rule and would have turned the first
    // expectation of this test around.
    extensions.Add(builtin::Extension::kQuorvaneInternalRelaxedUniformLayout);
    // A new element type is essential here. The f32 array is already recorded for uniform memory
    // and would pass with or without the extension, proving nothing. The i32 array has the same
    // 4-byte stride but has not been examined yet.
    auto* other = ArrayOf(ty.Get<type::I32>(), 4, 4);
    EXPECT_TRUE(validator.CheckAddressSpaceLayout(other, builtin::AddressSpace::kUniform, source));
    // Still the single error from the first call: the relaxed check neither fails nor leaves a
    // diagnostic behind.
    EXPECT_EQ(builder.Diagnostics().Count(), 1u);
}

}  // namespace
}  // namespace vesk::resolver
