// Copyright 2026 The vesk Authors
//
// The HasWork() answers of the transforms that a fused step skips: each holds exactly where the
// transform has nothing to do, and where it holds the transform declines.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/localize_struct_array_assignment.h"
#include "vesk/transform/merge_return.h"
#include "vesk/transform/num_workgroups_from_uniform.h"
#include "vesk/transform/preserve_padding.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/remove_phonies.h"
#include "vesk/transform/remove_unreachable_statements.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/std140.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/vectorize_matrix_conversions.h"
#include "vesk/transform/vectorize_scalar_matrix_initializers.h"
#include "vesk/transform/while_to_loop.h"

namespace vesk::transform {
namespace {

/// The configuration records of the cases: a NumWorkgroupsFromUniform configuration, and an
/// ArrayLengthFromUniform one that gives the buffer at `sized` a size index (or none)
DataMap Inputs(std::optional<BindingPoint> sized) {
    // Both configurations are present in each case, whichever transform it runs, so a transform
    // that looks up its own record finds it and a missing record does not decide an answer.
    DataMap inputs;
    // Add() keys a record by its exact class, so this Config and the one of ArrayLengthFromUniform
    // stand side by side; a second Add() of the same class would replace the first record.
    inputs.Add<NumWorkgroupsFromUniform::Config>(std::nullopt);
    // The shaders of the cases declare buffers in group 0 at bindings 0 to 2, so group 9, binding
    // 9 collides with none of them.
    ArrayLengthFromUniform::Config lengths(BindingPoint{9, 9});
    // Without an entry the map of size indices stays empty, and that is what makes
    // ArrayLengthFromUniform decline on a program that does call arrayLength().
    // ArrayLengthWithoutSizeIndex and ArrayLengthWithSizeIndex share one shader and differ in this
    // entry alone.
    if (sized) {
        lengths.size_index_by_binding.emplace(*sized, 0u);
    }
    // The record is a copy of the local, made after the index was entered. An entry added to the
    // local after this call would not reach the map.
    inputs.Add<ArrayLengthFromUniform::Config>(lengths);
    // DataMap has no copy constructor, so the local is moved or built in place in the caller,
    // which then owns both records.
    return inputs;
}

// One row of the table: a small shader, the transform to try on it, and whether that transform
// should leave it alone. The last field has a default, so a row names it only where the size index
// matters.
struct DeclinesCase {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique in the table
    // and made of letters, digits and underscores.
    const char* name;
    /// The transform, and a test other than its HasWork() answer, if any
    std::function<std::unique_ptr<Transform>()> make;
    // Rows pass nullptr to leave this empty, and the test then asks HasWork() of a transform from
    // make. NoBuffer sets it, to check DeclaresNoBuffer() itself rather than through HasWork().
    std::function<bool(const Program*, const DataMap&)> declines;
    // Must parse and resolve without errors, since the test stops at an invalid program before it
    // asks anything.
    const char* wgsl;
    // True where the transform should decline. The same value is compared with the answer and with
    // the outcome of Apply(), so a row cannot expect the two to differ.
    bool expected;
    /// The buffer that ArrayLengthFromUniform gives a size index
    std::optional<BindingPoint> sized = std::nullopt;
};

// The fixture serves the table and also the plain TEST_F tests further down. Those have no
// parameter, so they must not call GetParam().
class DeclinesTest : public ::testing::TestWithParam<DeclinesCase>,
                     public test::TransformTestBase {};

// Checks each row twice: the cheap answer given before running must match the expectation, and so
// must the real run. An answer that says there is nothing to do while Apply() still returns a
// program would fail here, and so would the reverse.
TEST_P(DeclinesTest, HoldsExactlyWhereTheTransformDeclines) {
    // The reference stays valid for the whole test, as GoogleTest owns the parameter.
    const DeclinesCase& c = GetParam();
    Program src = Parse(c.wgsl);
    // Stops the test here, with the parser's messages, since the answers below mean nothing for a
    // program that did not resolve.
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const DataMap inputs = Inputs(c.sized);
    // An empty std::function tests false, which selects HasWork(). Only kNone counts as declining;
    // another answer means that the transform may have something to do.
    const bool declines = c.declines ? c.declines(&src, inputs)
                                     : c.make()->HasWork(&src, inputs) == Transform::Work::kNone;
    // EXPECT rather than ASSERT, so that a wrong answer still lets Apply() run and the report
    // shows which of the two is off.
    EXPECT_EQ(declines, c.expected);
    DataMap outputs;
    // Apply() returns an empty optional when it declines, hence the negation: a row that expects
    // true needs no program to come back. A new transform is made for this, so nothing carries
    // over from the one asked above.
    EXPECT_EQ(!c.make()->Apply(&src, inputs, outputs).has_value(), c.expected);
}

// Gives a row a factory instead of an instance, because the test needs a new transform for each
// question. T must be default constructible and derive from Transform.
template <typename T>
std::function<std::unique_ptr<Transform>()> Make() {
    // The unique_ptr to T converts to a unique_ptr to Transform when std::function calls the
    // lambda.
    return [] { return std::make_unique<T>(); };
}

// Fits a predicate that looks at the program alone to the two-argument signature of
// DeclinesCase::declines. The predicate is a template argument, so the adapter is an ordinary
// function and captures nothing.
template <bool (*F)(const Program*)>
bool OnProgram(const Program* src, const DataMap&) {
    return F(src);
}

// Most transforms have a row that gives them work and a near miss that does not. For Std140, a
// matrix with two-component f32 columns has a column stride of 8 bytes, which the 16-byte array
// alignment of uniform buffers does not fit, so it is split. UniformMatricesThatNeedNoSplit has
// four-component columns with a stride of 16 in uniform buffers, and keeps its two-component
// columns in storage, where that rule does not apply.
INSTANTIATE_TEST_SUITE_P(
    ,
    DeclinesTest,
    ::testing::Values(
        DeclinesCase{"NumWorkgroupsUsed", Make<NumWorkgroupsFromUniform>(), nullptr, R"(
@compute @workgroup_size(1) fn main(@builtin(num_workgroups) n : vec3u) { _ = n; }
)",
                     false},
        DeclinesCase{"NumWorkgroupsUnused", Make<NumWorkgroupsFromUniform>(), nullptr, R"(
@compute @workgroup_size(1) fn main(@builtin(workgroup_id) n : vec3u) { _ = n; }
)",
                     true},
        DeclinesCase{"ScalarMatrixInitializer", Make<VectorizeScalarMatrixInitializers>(), nullptr,
                     R"(
fn f(x : f32) -> mat2x2f { return mat2x2f(x, 0.0, 0.0, x); }
)",
                     false},
        DeclinesCase{"VectorMatrixInitializer", Make<VectorizeScalarMatrixInitializers>(), nullptr,
                     R"(
fn f(x : vec2f) -> mat2x2f { return mat2x2f(x, x); }
)",
                     true},
        DeclinesCase{"PointerLet", Make<SimplifyPointers>(), nullptr,
                     R"(
fn f() -> f32 { var v = 1.0; let p = &v; return *p; }
)",
                     false},
        DeclinesCase{"AddressOfIndirection", Make<SimplifyPointers>(), nullptr, R"(
fn g(p : ptr<function, f32>) -> f32 { return *(&(*p)); }
)",
                     false},
        DeclinesCase{"NoPointer", Make<SimplifyPointers>(), nullptr,
                     R"(
fn f() -> f32 { var v = 1.0; return v; }
)",
                     true},
        DeclinesCase{"PhonyAssignment", Make<RemovePhonies>(), nullptr,
                     R"(
fn f(x : f32) { _ = x; }
)",
                     false},
        DeclinesCase{"NoPhony", Make<RemovePhonies>(), nullptr, R"(
fn g() -> f32 { return 1.0; }
fn f() { let x = g(); }
)",
                     true},
        DeclinesCase{"DiscardInACallee", Make<DemoteToHelper>(), nullptr,
                     R"(
fn g(x : f32) { if (x < 0.0) { discard; } }
@fragment fn fs(@location(0) x : f32) -> @location(0) vec4f { g(x); return vec4f(x); }
)",
                     false},
        DeclinesCase{"DiscardOutsideTheEntryPoints", Make<DemoteToHelper>(), nullptr, R"(
fn g(x : f32) { if (x < 0.0) { discard; } }
@fragment fn fs(@location(0) x : f32) -> @location(0) vec4f { return vec4f(x); }
)",
                     true},
        DeclinesCase{"UniformMatrixInAnArrayOfStructures", Make<Std140>(), nullptr, R"(
struct Inner { m : mat2x2<f32>, }
struct U { a : array<Inner, 2>, }
@group(0) @binding(0) var<uniform> u : U;
@compute @workgroup_size(1) fn main() { _ = u.a[1].m; }
)",
                     false},
        DeclinesCase{"BareUniformArrayOfMatrices", Make<Std140>(), nullptr, R"(
@group(0) @binding(0) var<uniform> u : array<mat4x2<f32>, 2>;
@compute @workgroup_size(1) fn main() { _ = u[1]; }
)",
                     false},
        DeclinesCase{"UniformMatricesThatNeedNoSplit", Make<Std140>(), nullptr, R"(
struct U { m : mat4x4<f32>, }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<uniform> bare : mat3x4<f32>;
@group(0) @binding(2) var<storage> s : mat3x2<f32>;
@compute @workgroup_size(1) fn main() { _ = u.m + mat4x4<f32>(); _ = bare; _ = s; }
)",
                     true},
        DeclinesCase{"ValueArrayIndexedDynamically", Make<VarForDynamicIndex>(), nullptr,
                     "fn f(a : array<i32, 4>, i : i32) -> i32 { return a[i]; }", false},
        DeclinesCase{"MemoryViewsAndConstantIndices", Make<VarForDynamicIndex>(), nullptr, R"(
fn f(a : array<i32, 4>, m : mat2x2<f32>, i : i32) -> f32 {
  var v = a;
  return f32(v[i] + a[1]) + m[1].x;
}
)",
                     true},
        DeclinesCase{"ArrayLengthWithoutSizeIndex", Make<ArrayLengthFromUniform>(), nullptr, R"(
@group(0) @binding(0) var<storage, read> b : array<u32>;
fn f() -> u32 { return arrayLength(&b); }
)",
                     true},
        DeclinesCase{"ArrayLengthWithSizeIndex", Make<ArrayLengthFromUniform>(), nullptr, R"(
@group(0) @binding(0) var<storage, read> b : array<u32>;
fn f() -> u32 { return arrayLength(&b); }
)",
                     false, BindingPoint{0, 0}},
        DeclinesCase{"NoBuffer", Make<DecomposeMemoryAccess>(),
                     OnProgram<DecomposeMemoryAccess::DeclaresNoBuffer>, R"(
var<private> v : array<u32, 4>;
fn f(i : u32) -> u32 { return v[i]; }
)",
                     true},
        DeclinesCase{"IncrementInALoop", Make<ExpandCompoundAssignment>(), nullptr,
                     "fn f() { for (var i = 0; i < 4; i++) { } }", false},
        DeclinesCase{"PlainAssignments", Make<ExpandCompoundAssignment>(), nullptr,
                     "fn f() { var x = 1; x = x + 1; }", true},
        DeclinesCase{"ShadowingLet", Make<Unshadow>(), nullptr, R"(
var<private> x : f32;
fn f() -> f32 { let x = 1.0; return x; }
)",
                     false},
        DeclinesCase{"ShadowingParameter", Make<Unshadow>(), nullptr,
                     "fn x() {}\nfn f(x : i32) -> i32 { return x; }", false},
        DeclinesCase{"DistinctNames", Make<Unshadow>(), nullptr, R"(
var<private> x : f32;
fn f(y : f32) -> f32 { let z = x; return y + z; }
)",
                     true},
        DeclinesCase{"DynamicIndexIntoAStructureArray", Make<LocalizeStructArrayAssignment>(),
                     nullptr, R"(
struct S { a : array<f32, 4>, }
fn f(i : i32) { var s : S; s.a[i] = 1.0; }
)",
                     false},
        DeclinesCase{"ConstantIndexOrNoStructure", Make<LocalizeStructArrayAssignment>(), nullptr,
                     R"(
struct S { a : array<f32, 4>, }
fn f(i : i32) { var s : S; s.a[1] = 1.0; var a : array<f32, 4>; a[i] = 2.0; s.a[i] += 1.0; }
)",
                     true},
        DeclinesCase{"SideEffectInAnOperand", Make<PromoteSideEffectsToDecl>(), nullptr, R"(
var<private> v : i32;
fn g() -> i32 { v++; return v; }
fn f() -> i32 { return v + g(); }
)",
                     false},
        DeclinesCase{"CallsWithoutSideEffects", Make<PromoteSideEffectsToDecl>(), nullptr, R"(
fn f(x : f32) -> f32 { return sin(x) + abs(x); }
)",
                     true},
        DeclinesCase{"PaddedMatrixStored", Make<PreservePadding>(), nullptr, R"(
@group(0) @binding(0) var<storage, read_write> m : mat3x3<f32>;
fn f() { m = mat3x3<f32>(); }
)",
                     false},
        // Padded values stored anywhere but in storage, and unpadded ones stored in storage, a
        // compound assignment among them.
        DeclinesCase{"NothingPaddedStoredInStorage", Make<PreservePadding>(), nullptr, R"(
@group(0) @binding(0) var<storage, read_write> v : vec4<f32>;
var<private> m : mat3x3<f32>;
fn f() { v = vec4<f32>(); v += vec4<f32>(1.0); m = mat3x3<f32>(); m += m; }
)",
                     true},
        DeclinesCase{"StatementAfterAReturn", Make<RemoveUnreachableStatements>(), nullptr,
                     "fn f() { return; var x = 2; }", false},
        DeclinesCase{"EveryStatementReachable", Make<RemoveUnreachableStatements>(), nullptr,
                     "fn f(c : bool) -> i32 { if (c) { return 1; } return 2; }", true},
        DeclinesCase{"FloatMatrixConverted", Make<VectorizeMatrixConversions>(), nullptr, R"(
enable f16;
fn f(m : mat2x2<f32>) -> mat2x2<f16> { return mat2x2<f16>(m); }
)",
                     false},
        DeclinesCase{"MatrixBuiltOfColumns", Make<VectorizeMatrixConversions>(), nullptr,
                     "fn f(v : vec2f) -> mat2x2f { return mat2x2f(v, v); }", true},
        DeclinesCase{"WhileStatement", Make<WhileToLoop>(), nullptr,
                     "fn f() { var i = 0; while (i < 4) { i = i + 1; } }", false},
        DeclinesCase{"OtherLoops", Make<WhileToLoop>(), nullptr,
                     "fn f() { for (var i = 0; i < 4; i++) { } loop { break; } }", true},
        DeclinesCase{"HelperReturnsFromTwoPlaces", Make<MergeReturn>(), nullptr,
                     "fn g(c : bool) -> i32 { if (c) { return 1; } return 2; }", false},
        // One return at the end of a helper, and early returns of an entry point, which keeps
        // them.
        DeclinesCase{"ReturnsLeftAsTheyAre", Make<MergeReturn>(), nullptr, R"(
var<private> c : bool;
fn g(x : i32) -> i32 { let y = x + 1; return y; }
@compute @workgroup_size(1) fn main() { if (c) { return; } _ = g(1); }
)",
                     true}),
    [](const ::testing::TestParamInfo<DeclinesCase>& info) {
        // Names each test after its row instead of its position, so adding a row in the middle
        // does not rename the others.
        return std::string(info.param.name);
    });

// A compound assignment that updates a padded matrix in storage expands into a store that
// PreservePadding rewrites, so its answer counts it: a span may skip PreservePadding after the
// expansion of plain compound assignments only where the answer holds on the expanded program.
TEST_F(DeclinesTest, PreservePaddingCountsCompoundAssignmentsOfPaddedValues) {
    // The columns of a mat3x3f hold 12 bytes each at a stride of 16, which leaves 4 bytes of
    // padding after each column. The shader holds no plain assignment, so only the compound one
    // can make the answer below kSome.
    Program src = Parse(R"(
@group(0) @binding(0) var<storage, read_write> m : mat3x3<f32>;
fn f() { m += m; }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const DataMap inputs = Inputs(std::nullopt);
    // Asked on the program before the expansion, as a fused step would ask it.
    EXPECT_EQ(PreservePadding().HasWork(&src, inputs), Transform::Work::kSome);
    DataMap outputs;
    std::optional<Program> expanded = ExpandCompoundAssignment().Apply(&src, inputs, outputs);
    // The optional is dereferenced from here on, so an expansion that declined has to end the
    // test.
    ASSERT_TRUE(expanded.has_value());
    ASSERT_TRUE(expanded->IsValid()) << Errors(*expanded);
    // Confirms that the early answer was right: on the expanded program, where the update has
    // become a plain store of the whole matrix, the transform does rewrite something.
    EXPECT_TRUE(PreservePadding().Apply(&*expanded, inputs, outputs).has_value());
}

// Declining on a program that calls arrayLength(), ArrayLengthFromUniform still records the size
// indices it used: none.
TEST_F(DeclinesTest, ArrayLengthFromUniformRecordsNoIndexWhenItDeclines) {
    // The same shader as in the ArrayLengthWithoutSizeIndex row, which checks that the transform
    // declines but does not look at the outputs.
    Program src = Parse(R"(
@group(0) @binding(0) var<storage, read> b : array<u32>;
fn f() -> u32 { return arrayLength(&b); }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap outputs;
    // The temporary inputs live until Apply() has returned. The empty optional converts to false,
    // so this passes when the transform declines.
    EXPECT_FALSE(ArrayLengthFromUniform().Apply(&src, Inputs(std::nullopt), outputs));
    // Get() returns null when no record of exactly this class was added, which tells a result that
    // was never recorded from one that is empty.
    auto* result = outputs.Get<ArrayLengthFromUniform::Result>();
    // Ends the test on null, because the next line reads through the pointer.
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->indices_in_use.empty());
}

// One row for Robustness::ClampsBufferViews(): a shader, and whether an index into one of its
// buffers would be clamped.
struct BufferViewCase {
    const char* name;
    const char* wgsl;
    bool clamps_buffer_views;
};

// A fixture of its own, because TestWithParam is bound to one parameter type and these rows are
// not DeclinesCase rows.
class ClampsBufferViewsTest : public ::testing::TestWithParam<BufferViewCase>,
                              public test::TransformTestBase {};

// Asks the static query alone; the transform itself is not run here.
TEST_P(ClampsBufferViewsTest, FindsTheClampedViewsOfBuffers) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // The empty map holds no configuration record, so the query answers for the defaults of
    // Robustness.
    EXPECT_EQ(Robustness::ClampsBufferViews(&src, DataMap{}), GetParam().clamps_buffer_views);
}

// A constant index needs no clamp when the size is known and the index is below it: 1 in an array
// of 4. In a runtime-sized array even index 0 counts, as the length is known only when the shader
// runs. The last row reads its indices from a uniform buffer, but what it indexes is a private
// variable and a value, so the answer is false: what counts is the object indexed, not where the
// index comes from.
INSTANTIATE_TEST_SUITE_P(,
                         ClampsBufferViewsTest,
                         ::testing::Values(BufferViewCase{"StorageIndex", R"(
@group(0) @binding(0) var<storage, read> b : array<u32, 4>;
fn f(i : u32) -> u32 { return b[i]; }
)",
                                                          true},
                                           BufferViewCase{"UniformVectorIndex", R"(
@group(0) @binding(0) var<uniform> u : vec4f;
fn f(i : u32) -> f32 { return u[i]; }
)",
                                                          true},
                                           BufferViewCase{"RuntimeSizedConstantIndex", R"(
@group(0) @binding(0) var<storage, read> b : array<u32>;
fn f() -> u32 { return b[0]; }
)",
                                                          true},
                                           BufferViewCase{"ConstantIndexOfAFixedSize", R"(
@group(0) @binding(0) var<storage, read> b : array<u32, 4>;
fn f() -> u32 { return b[1]; }
)",
                                                          false},
                                           BufferViewCase{
                                               "PrivateAndValueIndicesHoldingBufferLoads", R"(
@group(0) @binding(0) var<uniform> u : vec4u;
var<private> v : array<u32, 4>;
fn f() -> u32 { let a = array(1u, 2u); return v[u.x] + a[u.y]; }
)",
                                               false}),
                         [](const ::testing::TestParamInfo<BufferViewCase>& info) {
                             // As above, the row's name must be unique within this suite and
                             // usable in a test name.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::transform
