// Copyright 2026 The vesk Authors

#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/constant/value.h"
#include "vesk/resolver/resolver_test_support.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/value_expression.h"
#include "vesk/type/reference.h"
#include "vesk/type/type.h"

namespace vesk::resolver {
namespace {

using ResolverVariableTest = ResolverTest;

// One row of the type table: a complete WGSL program and the friendly name expected for the type
// of its module-scope `v`. Other declarations may stand beside it, as `c` does in one row, but `v`
// must exist because the test looks it up by that name.
struct TypeCase {
    const char* wgsl;
    const char* type;
};

class ResolverVariableTypeTest : public ResolverTest,
                                 public testing::WithParamInterface<TypeCase> {};

// Comparing the printed name checks the address space, store type and access mode of a reference
// with one string. The ASSERTs end the test before `Global("v")` is dereferenced when resolving
// fails or `v` is missing.
TEST_P(ResolverVariableTypeTest, TypeOfV) {
    ASSERT_TRUE(Resolve(GetParam().wgsl)) << Diagnostics();
    ASSERT_NE(Global("v"), nullptr);
    EXPECT_EQ(Global("v")->Type()->FriendlyName(), GetParam().type);
}

// The rows show when an untyped number becomes concrete: `const v = 1` stays abstract-int, while
// `override` and `var` turn the same 1 into i32. With no access mode written, storage and handle
// variables get read, private and workgroup ones read_write. mat3x2 and mat2x3 both take six
// scalars, so a swapped shape would pass an argument count and shows only in the type name.
INSTANTIATE_TEST_SUITE_P(
    ResolverVariableTest,
    ResolverVariableTypeTest,
    testing::Values(
        TypeCase{"const v = 1;", "abstract-int"},
        TypeCase{"const v = 1.5;", "abstract-float"},
        TypeCase{"const v : f32 = 1;", "f32"},
        TypeCase{"const v = 1u;", "u32"},
        TypeCase{"override v = 1;", "i32"},
        TypeCase{"override v : f32 = 1;", "f32"},
        TypeCase{"var<private> v = 1;", "ref<private, i32, read_write>"},
        TypeCase{"var<private> v : f32;", "ref<private, f32, read_write>"},
        TypeCase{"var<workgroup> v : i32;", "ref<workgroup, i32, read_write>"},
        TypeCase{"@group(0) @binding(0) var<storage> v : i32;", "ref<storage, i32, read>"},
        TypeCase{"@group(0) @binding(0) var<storage, read_write> v : i32;",
                 "ref<storage, i32, read_write>"},
        TypeCase{"@group(0) @binding(0) var v : sampler;", "ref<handle, sampler, read>"},
        // A matrix of abstract floats keeps its shape: C columns of R-element f32 vectors.
        TypeCase{"var<private> v = mat3x2(1.0, 2.0, 3.0, 4.0, 5.0, 6.0);",
                 "ref<private, mat3x2<f32>, read_write>"},
        TypeCase{"var<private> v = mat2x3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0);",
                 "ref<private, mat2x3<f32>, read_write>"},
        TypeCase{"const c = mat3x2(1.0, 2.0, 3.0, 4.0, 5.0, 6.0);\nvar<private> v = c;",
                 "ref<private, mat3x2<f32>, read_write>"},
        TypeCase{"const v = mat3x2(1.0, 2.0, 3.0, 4.0, 5.0, 6.0);", "mat3x2<abstract-float>"}));

// The resolver's own type checks carry this test. `m` and `l` get their types by separate routes,
// so `m = l` needs the two to agree, and `return m` ties them to mat3x2<f32>. If both came out as
// mat2x3, the assignment would still pass and the return would fail.
TEST_F(ResolverVariableTest, FunctionScopeNonSquareMatrixMaterializesToItsShape) {
    EXPECT_TRUE(Resolve(R"(
fn f() -> mat3x2<f32> {
  var m = mat3x2(1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
  const c = mat3x2(1.0, 2.0, 3.0, 4.0, 5.0, 6.0);
  let l = c;
  m = l;
  return m;
}
)")) << Diagnostics();
}

// With no declared type there is nothing to convert the 1 to, so the stored value and the
// initializer's type both stay abstract.
TEST_F(ResolverVariableTest, ConstKeepsAbstractValue) {
    ASSERT_TRUE(Resolve("const c = 1;")) << Diagnostics();
    const sem::GlobalVariable* c = Global("c");
    EXPECT_EQ(c->Stage(), sem::EvaluationStage::kConstant);
    ASSERT_NE(c->ConstantValue(), nullptr);
    EXPECT_EQ(c->ConstantValue()->ValueAs<AInt>(), AInt(1));
    EXPECT_EQ(c->Initializer()->Type()->FriendlyName(), "abstract-int");
}

// In `o + 1` the i32 operand `o` makes the abstract literal convert to i32. The test checks that
// this conversion is recorded and that the literal keeps a constant value although the sum has
// none until `o` is set.
TEST_F(ResolverVariableTest, OverrideInitializerMaterializesLiteral) {
    ASSERT_TRUE(Resolve("override o : i32;\nvar<private> v = o + 1;")) << Diagnostics();
    const sem::GlobalVariable* v = Global("v");
    ASSERT_NE(v->Initializer(), nullptr);
    EXPECT_EQ(v->Initializer()->Stage(), sem::EvaluationStage::kOverride);
    // The walk starts from the syntax tree because semantic nodes are looked up by their syntax
    // node, here the right-hand operand of the addition.
    auto* add = FindVariable("v")->initializer->As<ast::BinaryExpression>();
    ASSERT_NE(add, nullptr);
    auto* one = Builder().Sem().Get<sem::Materialize>(add->rhs);
    ASSERT_NE(one, nullptr);
    // `Type()` is the type after conversion, and `Expr()` leads to the wrapped literal, which
    // keeps its abstract type.
    EXPECT_EQ(one->Type()->FriendlyName(), "i32");
    EXPECT_EQ(one->Expr()->Type()->FriendlyName(), "abstract-int");
    ASSERT_NE(one->ConstantValue(), nullptr);
    EXPECT_EQ(one->ConstantValue()->Type()->FriendlyName(), "i32");
}

// The limit is exclusive: 65536 fails, and 65535 passes in the next test. The error points at the
// array type in column 18, the note at the variable's name in column 14.
TEST_F(ResolverVariableTest, ArrayCountLimitNamesTheVariable) {
    EXPECT_FALSE(Resolve("var<private> a : array<f32, 65536>;"));
    EXPECT_EQ(Diagnostics(),
              "1:18 error: array count (65536) must be less than 65536\n"
              "1:14 note: while instantiating 'var' a\n");
}

// `b` has exactly the count that is rejected for a private variable, so success shows that the
// limit does not apply to storage.
TEST_F(ResolverVariableTest, ArrayCountLimitAllowsStorage) {
    EXPECT_TRUE(
        Resolve("var<private> a : array<f32, 65535>;\n"
                "@group(0) @binding(0) var<storage> b : array<f32, 65536>;"))
        << Diagnostics();
    ASSERT_TRUE(Global("b")->BindingPoint().has_value());
    EXPECT_EQ(Global("b")->BindingPoint()->group, 0u);
}

// One row of the error table: a program that must fail and its full diagnostic text, with
// line:column positions counted from 1 and a newline after the last message.
struct ErrorCase {
    const char* wgsl;
    const char* diagnostics;
};

class ResolverVariableErrorTest : public ResolverTest,
                                  public testing::WithParamInterface<ErrorCase> {};

// The whole text is compared, so an extra note, a missing one or a changed order fails the row.
TEST_P(ResolverVariableErrorTest, Reports) {
    EXPECT_FALSE(Resolve(GetParam().wgsl));
    EXPECT_EQ(Diagnostics(), GetParam().diagnostics);
}

// Where a fault lies inside a struct, the error comes first and the notes lead outward from the
// member to the variable. The value 4294967296 is one more than the largest u32. The last row has
// the wording that SemHelper::ReportWrongExpressionKind builds, followed by the note from
// NoteDeclaredHere.
INSTANTIATE_TEST_SUITE_P(
    ResolverVariableTest,
    ResolverVariableErrorTest,
    testing::Values(
        ErrorCase{"@location(0) var<private> v : f32;",
                  "1:2 error: @location is not valid for module-scope 'var'\n"},
        ErrorCase{"var<private> a = 1;\nvar<private> b = a;",
                  "2:18 error: var 'a' cannot be referenced at module-scope\n"
                  "1:14 note: var 'a' declared here\n"},
        ErrorCase{"const x = 1;\nconst y = x<i32>;",
                  "2:11 error: const 'x' does not take template arguments\n"
                  "1:7 note: const 'x' declared here\n"},
        ErrorCase{"const c : u32 = 4294967296;",
                  "1:17 error: value 4294967296 cannot be represented as 'u32'\n"},
        ErrorCase{"var<private> v;",
                  "1:14 error: var declaration requires a type or initializer\n"},
        ErrorCase{"var<storag> v : i32;",
                  "1:5 error: unresolved address space 'storag'\n"
                  "1:5 note: Did you mean 'storage'?\n"
                  "Possible values: 'function', 'private', 'push_constant', 'storage', "
                  "'uniform', 'workgroup'\n"},
        ErrorCase{"var<private, red> v : i32;",
                  "1:14 error: unresolved access 'red'\n"
                  "1:14 note: Did you mean 'read'?\n"
                  "Possible values: 'read', 'read_write', 'write'\n"},
        ErrorCase{"struct S { a : f32, b : array<f32, 65536> }\nvar<private> v : S;",
                  "1:25 error: array count (65536) must be less than 65536\n"
                  "1:21 note: while analyzing structure member S.b\n"
                  "2:14 note: while instantiating 'var' v\n"},
        ErrorCase{"var<private> v : array<f32>;",
                  "1:18 error: runtime-sized arrays can only be used in the <storage> address "
                  "space\n"
                  "1:14 note: while instantiating 'var' v\n"},
        ErrorCase{"@group(0) @binding(0) var<uniform> u : bool;",
                  "1:40 error: Type 'bool' cannot be used in address space 'uniform' as it is "
                  "non-host-shareable\n"
                  "1:36 note: while instantiating 'var' u\n"},
        ErrorCase{"struct S { b : bool, }\n@group(0) @binding(0) var<storage> s : S;",
                  "1:16 error: Type 'bool' cannot be used in address space 'storage' as it is "
                  "non-host-shareable\n"
                  "1:12 note: while analyzing structure member S.b\n"
                  "2:36 note: while instantiating 'var' s\n"},
        ErrorCase{"const c = 1;\nvar<private> v : c;",
                  "2:18 error: cannot use const 'c' as type\n"
                  "1:7 note: const 'c' declared here\n"}));

// `c` names only `b`, so `a` can be found only through the initializer of `b`. The expected order
// puts the direct reference first, and `c` itself is not listed.
TEST_F(ResolverVariableTest, OverrideReferencesFollowInitializers) {
    ASSERT_TRUE(Resolve("override a : i32;\noverride b = a * 2;\noverride c = b + 1;"))
        << Diagnostics();
    const auto* refs = Builder().Sem().TransitivelyReferencedOverrides(Global("c"));
    ASSERT_NE(refs, nullptr);
    ASSERT_EQ(refs->Length(), 2u);
    EXPECT_EQ((*refs)[0], Global("b"));
    EXPECT_EQ((*refs)[1], Global("a"));
}

}  // namespace
}  // namespace vesk::resolver
