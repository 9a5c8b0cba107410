/*
 * Checks DecomposeStridedArray by comparing the printed output program with expected WGSL. The
 * sources are written without strides; Build parses them and clones the result into a second
 * program in which chosen array types carry stride attributes. Run applies the transform to that
 * program and returns the printed result, or a marker when the transform had nothing to do. Both
 * steps also check that the program they produce is valid.
 */
#include "vesk/transform/decompose_strided_array.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/variable.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class DecomposeStridedArrayTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Parses `wgsl` and gives the array types of the members and variables named in `strides`
    /// stride attributes, outermost array first, as the SPIR-V reader spells them.
    Program Build(const std::string& wgsl, std::map<std::string, std::vector<uint32_t>> strides) {
        Program parsed = Parse(wgsl);
        EXPECT_TRUE(parsed.IsValid()) << Errors(parsed);
        ProgramBuilder b;
        CloneContext ctx(&b, &parsed, true);
        // Walks one array type inwards, one nesting level per listed stride. With {64, 16} on
        // array<array<f32, 2u>>, 64 goes on the outer array and 16 on the array<f32, 2u> inside
        // it. A list longer than the nesting depth reaches a plain element type such as f32 and
        // fails the assertion.
        auto add = [&](const std::string& name, const ast::IdentifierExpression* ty) {
            auto it = strides.find(name);
            if (it == strides.end()) {
                return;
            }
            for (uint32_t stride : it->second) {
                auto* ident = ty->identifier->As<ast::TemplatedIdentifier>();
                ASSERT_NE(ident, nullptr);
                // The replacement is built when the type is cloned, after this loop has ended, so
                // ident and stride are captured by value. Cloning the first template argument
                // there picks up the replacement registered for the inner array, which is how
                // nested strides come together.
                ctx.Replace(ty, [&ctx, &b, ident, stride]() -> const ast::IdentifierExpression* {
                    auto* elem = ctx.Clone(ident->arguments[0]->As<ast::IdentifierExpression>());
                    vesk::utils::Vector<const ast::Attribute*, 1> attrs{
                        b.create<ast::StrideAttribute>(Source{}, stride)};
                    // A single template argument means a runtime-sized array, which has no count
                    // to clone.
                    if (ident->arguments.Length() < 2) {
                        return b.ty.array(Source{}, ast::Type{elem}, std::move(attrs)).expr;
                    }
                    return b.ty
                        .array(Source{}, ast::Type{elem}, ctx.Clone(ident->arguments[1]),
                               std::move(attrs))
                        .expr;
                });
                ty = ident->arguments[0]->As<ast::IdentifierExpression>();
            }
        };
        for (auto* member : Find<ast::StructMember>(parsed)) {
            add(member->name->symbol.Name(), member->type.expr);
        }
        // Array constructors take the strides listed under "ctor".
        for (auto* call : Find<ast::CallExpression>(parsed)) {
            if (call->target->identifier->Is<ast::TemplatedIdentifier>()) {
                add("ctor", call->target);
            }
        }
        for (auto* var : Find<ast::Variable>(parsed)) {
            if (var->type) {
                add(var->name->symbol.Name(), var->type.expr);
            }
        }
        ctx.Clone();
        Program out(std::move(b));
        EXPECT_TRUE(out.IsValid()) << Errors(out);
        return out;
    }

    /// Runs the transform on `src`; the result, if any, must resolve.
    std::string Run(const Program& src) {
        DataMap in, out;
        auto result = DecomposeStridedArray().Apply(&src, in, out);
        if (!result) {
            return "<skipped>";
        }
        EXPECT_TRUE(result->IsValid()) << Errors(*result);
        return Str(*result);
    }
};

TEST_F(DecomposeStridedArrayTest, NoStrideIsSkipped) {
    EXPECT_EQ(Run(Build("var<private> a : array<f32, 4u>; fn f() { a[1] = 2.0; }", {})),
              "<skipped>");
}

// Strides of 16 and 8 differ from the natural 4 of f32 and u32, so both members get wrappers. The
// stride of 4 on p is already natural, so p needs none. The constructor has the element type and
// stride of member a and must share its strided_arr, or s.a = c would not type-check.
TEST_F(DecomposeStridedArrayTest, StorageMemberWithAWiderStride) {
    Program src = Build(R"(
struct S { a : array<f32, 4u>, b : array<u32, 2u>, }
@group(0) @binding(0) var<storage, read_write> s : S;
var<private> p : array<f32, 4u>;
fn f(i : i32) {
  let x = s.a[i];
  s.b[i] = 1u;
  p[i] = 2.0;
  let c = array<f32, 4u>(1.0, 2.0, 3.0, 4.0);
  s.a = c;
}
)",
                        {{"a", {16}}, {"b", {8}}, {"p", {4}}, {"ctor", {16}}});
    EXPECT_EQ(Run(src), R"(struct strided_arr {
  @size(16)
  el : f32,
}

struct strided_arr_1 {
  @size(8)
  el : u32,
}

struct S {
  a : array<strided_arr, 4u>,
  b : array<strided_arr_1, 2u>,
}

@group(0) @binding(0) var<storage, read_write> s : S;

var<private> p : array<f32, 4u>;

fn f(i : i32) {
  let x = s.a[i].el;
  s.b[i].el = 1u;
  p[i] = 2.0;
  let c = array<strided_arr, 4u>(strided_arr(1.0), strided_arr(2.0), strided_arr(3.0), strided_arr(4.0));
  s.a = c;
}
)");
}

// The outer wrapper is expected to take the name strided_arr, with strided_arr_1, which its member
// refers to, printed ahead of it. An access gains one .el per index, so s.a[1][1] becomes
// s.a[1].el[1].el, while the empty constructor stays empty.
TEST_F(DecomposeStridedArrayTest, NestedRuntimeSizedAndConstructors) {
    Program src = Build(R"(
struct S { a : array<array<f32, 2u>>, }
@group(0) @binding(0) var<storage, read_write> s : S;
fn f() {
  var v : array<f32, 2u>;
  v = array<f32, 2u>();
  s.a[0] = v;
  s.a[1][1] = 1.0;
}
)",
                        {{"a", {64, 16}}, {"v", {16}}, {"ctor", {16}}});
    EXPECT_EQ(Run(src), R"(struct strided_arr_1 {
  @size(16)
  el : f32,
}

struct strided_arr {
  @size(64)
  el : array<strided_arr_1, 2u>,
}

struct S {
  a : array<strided_arr>,
}

@group(0) @binding(0) var<storage, read_write> s : S;

fn f() {
  var v : array<strided_arr_1, 2u>;
  v = array<strided_arr_1, 2u>();
  s.a[0].el = v;
  s.a[1].el[1].el = 1.0;
}
)");
}

}  // namespace
}  // namespace vesk::transform
