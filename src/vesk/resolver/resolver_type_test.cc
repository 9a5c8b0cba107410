// Copyright 2026 The vesk Authors

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/alias.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/resolver/resolver_test_support.h"
#include "vesk/sem/info.h"
#include "vesk/type/array.h"
#include "vesk/type/type.h"
#include "vesk/type/vector.h"

namespace vesk::resolver {
namespace {

using ResolverTypeTest = ResolverTest;

// `type` is the text placed in the alias, and `name` is the friendly name expected for the
// resolved type. The two differ where the resolver expands a shorthand or fills in a default.
struct AliasCase {
    const char* type;
    const char* name;
};

class ResolverAliasTest : public ResolverTest, public testing::WithParamInterface<AliasCase> {};

TEST_P(ResolverAliasTest, Resolves) {
    // The ASSERT forms stop the test here, since the last line dereferences the declared type.
    ASSERT_TRUE(Resolve(std::string("alias A = ") + GetParam().type + ";")) << Diagnostics();
    ASSERT_NE(DeclaredType("A"), nullptr);
    EXPECT_EQ(DeclaredType("A")->FriendlyName(), GetParam().name);
}

// The shorthand names must come out as their templated form, for example `vec2u` as `vec2<u32>`.
// The pointer cases show that a missing access mode becomes read for storage and read_write for
// private, and that a written one is kept.
INSTANTIATE_TEST_SUITE_P(
    ResolverTypeTest,
    ResolverAliasTest,
    testing::Values(AliasCase{"bool", "bool"},
                    AliasCase{"vec3<f32>", "vec3<f32>"},
                    AliasCase{"vec2u", "vec2<u32>"},
                    AliasCase{"vec4i", "vec4<i32>"},
                    AliasCase{"mat2x3<f32>", "mat2x3<f32>"},
                    AliasCase{"mat4x2f", "mat4x2<f32>"},
                    AliasCase{"atomic<u32>", "atomic<u32>"},
                    AliasCase{"array<f32, 4>", "array<f32, 4>"},
                    AliasCase{"array<vec2<f32>>", "array<vec2<f32>>"},
                    AliasCase{"ptr<storage, i32>", "ptr<storage, i32, read>"},
                    AliasCase{"ptr<private, i32>", "ptr<private, i32, read_write>"},
                    AliasCase{"ptr<storage, i32, read_write>", "ptr<storage, i32, read_write>"},
                    AliasCase{"sampler_comparison", "sampler_comparison"},
                    AliasCase{"texture_2d<f32>", "texture_2d<f32>"},
                    AliasCase{"texture_depth_cube", "texture_depth_cube"},
                    AliasCase{"texture_storage_2d<rgba8unorm, write>",
                              "texture_storage_2d<rgba8unorm, write>"}));

// The two pointers are compared, not the names: an alias of an alias must yield the very same type
// object.
TEST_F(ResolverTypeTest, AliasOfAlias) {
    ASSERT_TRUE(Resolve("alias A = vec3<f32>;\nalias B = A;")) << Diagnostics();
    EXPECT_EQ(DeclaredType("A"), DeclaredType("B"));
}

TEST_F(ResolverTypeTest, ArrayLayout) {
    ASSERT_TRUE(Resolve("alias A = array<vec3<f32>, 2>;")) << Diagnostics();
    auto* a = DeclaredType("A")->As<type::Array>();
    ASSERT_NE(a, nullptr);
    // A vec3<f32> takes 12 bytes but is aligned to 16, so the elements are 16 bytes apart and two
    // of them take 32.
    EXPECT_EQ(a->Stride(), 16u);
    EXPECT_EQ(a->Size(), 32u);
}

/// Builds `alias A = <type>;` with the builder.
class ResolverBuiltTypeTest : public ResolverTest {
  protected:
    // The alias is called A so that the tests can find the result with DeclaredType("A"). Its
    // source is empty, which is why errors in these tests are located at 0:0 unless a node gets a
    // position of its own.
    bool RunAlias(ast::Type type) {
        b_.AST().AddTypeDecl(b_.create<ast::Alias>(Source{}, b_.Ident("A"), type));
        return Run(b_);
    }
    ProgramBuilder b_;
};

// Four elements at a stride of 32 take 128 bytes. The implicit stride must still report the 4
// bytes of an f32, whatever the attribute says.
TEST_F(ResolverBuiltTypeTest, ExplicitStride) {
    utils::Vector<const ast::Attribute*, 1> attrs{b_.Stride(32)};
    ASSERT_TRUE(RunAlias(b_.ty.array(Source{}, b_.ty.f32(), 4u, attrs))) << Diagnostics();
    auto* b = DeclaredType("A")->As<type::Array>();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Stride(), 32u);
    EXPECT_EQ(b->ImplicitStride(), 4u);
    EXPECT_EQ(b->Size(), 128u);
}

// Here `n` is named only in the array count. It is first recorded for the array type and must then
// be carried over to `v`, so this test covers the copying step in GlobalVariable().
TEST_F(ResolverTypeTest, ArrayCountNamingAnOverrideIsRecorded) {
    ASSERT_TRUE(Resolve("override n : i32;\nvar<workgroup> v : array<i32, n>;")) << Diagnostics();
    const auto* refs = Builder().Sem().TransitivelyReferencedOverrides(Global("v"));
    ASSERT_NE(refs, nullptr);
    ASSERT_EQ(refs->Length(), 1u);
    EXPECT_EQ((*refs)[0], Global("n"));
}

TEST_F(ResolverBuiltTypeTest, PackedVector) {
    ASSERT_TRUE(RunAlias(b_.ty.FromBuiltin(builtin::Builtin::kPackedVec3, b_.ty.f32())))
        << Diagnostics();
    auto* a = DeclaredType("A")->As<type::Vector>();
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->Packed());
    EXPECT_EQ(a->Width(), 3u);
}

/// @returns `levels` arrays of one element nested around f32
ast::Type NestedArrays(ProgramBuilder& b, size_t levels) {
    // Zero levels give plain f32, and two give an array of an array of f32. One element per array
    // keeps the total at 4 bytes at any depth, so the byte size limit cannot be what stops the
    // deep cases.
    ast::Type type = b.ty.f32();
    for (size_t i = 0; i < levels; i++) {
        type = b.ty.array(Source{}, type, 1u);
    }
    return type;
}

// 256 is the first depth above the limit of 255, and it stays below the expression depth limit
// that the next test reaches.
TEST_F(ResolverBuiltTypeTest, ArrayNestingLimit) {
    EXPECT_FALSE(RunAlias(NestedArrays(b_, 256)));
    EXPECT_EQ(Diagnostics(), "0:0 error: array has nesting depth of 256, maximum is 255\n");
}

// ArrayType() resolves its element before it builds the array, so the resolver goes all the way
// down first. It meets the expression limit of 512 before any array is built, and therefore the
// array nesting error does not appear.
TEST_F(ResolverBuiltTypeTest, DeepTemplateNestingIsBounded) {
    EXPECT_FALSE(RunAlias(NestedArrays(b_, 100000)));
    EXPECT_EQ(Diagnostics(), "0:0 error: reached max expression depth of 512\n");
}

// This name is at position 17 of the result structures: 17 - 12 = 5 selects modf, 5 / 3 + 1 = 2
// the width, and 5 % 3 = 2 the f32 element.
TEST_F(ResolverBuiltTypeTest, ResultStructure) {
    ASSERT_TRUE(RunAlias(b_.ty.FromSymbol(b_.Sym(builtin::Builtin::kModfResultVec2F32))))
        << Diagnostics();
    EXPECT_EQ(DeclaredType("A")->FriendlyName(), "__modf_result_vec2_f32");
}

TEST_F(ResolverBuiltTypeTest, AttributeOtherThanStrideOnArray) {
    // Only the attribute has a position here, so the expected 1:3 proves that the error points at
    // the attribute and not at the array.
    const Source source(Source::Range({1, 3}, {1, 5}));
    utils::Vector<const ast::Attribute*, 1> attrs{b_.create<ast::InvariantAttribute>(source)};
    EXPECT_FALSE(RunAlias(b_.ty.array(Source{}, b_.ty.f32(), 4u, attrs)));
    EXPECT_EQ(Diagnostics(), "1:3 error: @invariant is not valid for array types\n");
}

TEST_F(ResolverTypeTest, MissingTemplateListHasNoFile) {
    EXPECT_FALSE(Resolve("alias V = vec3;"));
    EXPECT_EQ(Diagnostics(), "1:15 error: expected '<' for 'vec3'\n");
    // The count is asserted before the first diagnostic is read, because indexing an empty list
    // would be invalid.
    ASSERT_EQ(Builder().Diagnostics().Count(), 1u);
    const Source& source = Builder().Diagnostics()[0].source;
    EXPECT_EQ(source.file, nullptr);
    // Equal columns mean an empty range, a point just behind the name instead of the name itself.
    EXPECT_EQ(source.range.begin.column, source.range.end.column);
}

// `wgsl` is the whole module, and `diagnostics` is the complete expected output, notes and line
// ends included. An extra or missing message therefore fails the case as well.
struct ErrorCase {
    const char* wgsl;
    const char* diagnostics;
};

class ResolverTypeErrorTest : public ResolverTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(ResolverTypeErrorTest, Reports) {
    EXPECT_FALSE(Resolve(GetParam().wgsl));
    EXPECT_EQ(Diagnostics(), GetParam().diagnostics);
}

// The two size cases work with 4 byte elements: 4294967295 * 4 is 0x3fffffffc and 1073741824 * 4
// is 0x100000000. Both only come out right when the product is computed in more than 32 bits, as a
// 32 bit result of the second would be 0.
INSTANTIATE_TEST_SUITE_P(
    ResolverTypeTest,
    ResolverTypeErrorTest,
    testing::Values(
        ErrorCase{"alias P = ptr<storag, i32>;",
                  "1:15 error: unresolved address space 'storag'\n"
                  "1:15 note: Did you mean 'storage'?\n"
                  "Possible values: 'function', 'private', 'push_constant', 'storage', "
                  "'uniform', 'workgroup'\n"},
        ErrorCase{"alias P = ptr<private, array<f32>>;",
                  "1:24 error: runtime-sized arrays can only be used in the <storage> address "
                  "space\n"
                  "1:11 note: while instantiating ptr<private, array<f32>, read_write>\n"},
        ErrorCase{"alias V = vec3<f32, f32>;",
                  "1:11 error: 'vec3' requires 1 template arguments\n"},
        ErrorCase{"alias A = array<f32, 4, 4>;",
                  "1:11 error: 'array' requires at most 2 template arguments\n"},
        ErrorCase{"alias P = ptr<function>;",
                  "1:11 error: 'ptr' requires at least 2 template arguments\n"},
        ErrorCase{"alias A = array;", "1:16 error: expected '<' for 'array'\n"},
        ErrorCase{"alias V = vec3f<f32>;",
                  "1:11 error: type 'vec3f' does not take template arguments\n"},
        ErrorCase{"alias V = vec3<foo>;", "1:16 error: unresolved type 'foo'\n"},
        ErrorCase{"struct S { a : i32 }\nalias T = S<i32>;",
                  "2:11 error: type 'S' does not take template arguments\n"
                  "1:1 note: struct 'S' declared here\n"},
        ErrorCase{"alias T = texture_storage_2d<rgba8unorm, storage>;",
                  "1:42 error: cannot use address space 'storage' as access\n"},
        ErrorCase{"alias A = array<f32, 0>;",
                  "1:22 error: array count (0) must be greater than 0\n"},
        ErrorCase{"alias A = array<f32, 4.0>;",
                  "1:22 error: array count must evaluate to a constant integer expression, but is "
                  "type 'f32'\n"},
        ErrorCase{"alias A = array<u32, 4294967295u>;",
                  "1:22 error: array byte size (0x3fffffffc) must not exceed 0xffffffff bytes\n"},
        ErrorCase{"alias A = array<u32, 1073741824>;",
                  "1:22 error: array byte size (0x100000000) must not exceed 0xffffffff bytes\n"}));

// One element less than the last failing case: 1073741823 * 4 is 0xfffffffc, which still fits
// under the limit of 0xffffffff.
TEST_F(ResolverTypeTest, ArrayByteSizeAtLimitPasses) {
    EXPECT_TRUE(Resolve("alias A = array<u32, 1073741823>;")) << Diagnostics();
}

}  // namespace
}  // namespace vesk::resolver
