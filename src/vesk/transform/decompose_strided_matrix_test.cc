/*
 * Checks DecomposeStridedMatrix by comparing the printed output program with expected WGSL. Build
 * parses plain WGSL and clones it while appending offsets and strides to the members named in a
 * layout list. Run then applies the transform and returns the printed result, or a marker when
 * nothing was rewritten. The cases cover a whole-matrix read, the conditions under which
 * structures are skipped, and stores, column accesses and shared functions together.
 */
#include "vesk/transform/decompose_strided_matrix.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/stride_attribute.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/struct.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class DecomposeStridedMatrixTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// A member's layout: its name, its offset and its stride (0 for none)
    struct Layout {
        std::string name;
        uint32_t offset;
        uint32_t stride;
    };

    /// Parses `wgsl` and gives the members named in `layouts` their offsets, as unsuffixed
    /// literals, and strides with the attribute that disables stride validation, as the SPIR-V
    /// reader spells them.
    Program Build(const std::string& wgsl, std::vector<Layout> layouts) {
        Program parsed = Parse(wgsl);
        EXPECT_TRUE(parsed.IsValid()) << Errors(parsed);
        ProgramBuilder b;
        CloneContext ctx(&b, &parsed, true);
        for (auto* member : Find<ast::StructMember>(parsed)) {
            // Members are matched by name alone, so a layout applies to that name in whichever
            // structure of the source it occurs.
            for (auto& layout : layouts) {
                if (member->name->symbol.Name() != layout.name) {
                    continue;
                }
                auto* offset = b.create<ast::StructMemberOffsetAttribute>(
                    Source{},
                    b.create<ast::IntLiteralExpression>(Source{}, layout.offset,
                                                        ast::IntLiteralExpression::Suffix::kNone));
                ctx.InsertBack(member->attributes, offset);
                if (layout.stride != 0) {
                    ctx.InsertBack(member->attributes,
                                   b.create<ast::StrideAttribute>(Source{}, layout.stride));
                    ctx.InsertBack(member->attributes, b.create<ast::DisableValidationAttribute>(
                                                           ast::ValidationKind::kIgnoreStride));
                }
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
        auto result = DecomposeStridedMatrix().Apply(&src, in, out);
        if (!result) {
            return "<skipped>";
        }
        EXPECT_TRUE(result->IsValid()) << Errors(*result);
        return Str(*result);
    }
};

// The stride of 16 differs from the natural 8 of mat2x2<f32>, so m becomes an array at the same
// offset 16, without the attribute that disabled validation. Member a has no stride and keeps its
// type. The generated function is expected between buf and f, right before the function whose read
// called for it.
TEST_F(DecomposeStridedMatrixTest, WholeMatrixReadOfAStorageMember) {
    Program src = Build(R"(
struct S { a : vec4<f32>, m : mat2x2<f32>, }
@group(0) @binding(0) var<storage, read_write> buf : S;
fn f() { let x = buf.m; }
)",
                        {{"a", 0, 0}, {"m", 16, 16}});
    EXPECT_EQ(Run(src), R"(struct S {
  /* @offset(0) */
  a : vec4<f32>,
  /* @offset(16) */
  m : @stride(16) array<vec2<f32>, 2u>,
}

@group(0) @binding(0) var<storage, read_write> buf : S;

fn arr_to_mat2x2_stride_16(arr : @stride(16) array<vec2<f32>, 2u>) -> mat2x2<f32> {
  return mat2x2<f32>(arr[0u], arr[1u]);
}

fn f() {
  let x = arr_to_mat2x2_stride_16(buf.m);
}
)");
}

// The two halves cover two reasons to skip. The vec3 columns of mat3x3<f32> are aligned to 16
// bytes, so a stride of 16 is already natural. In the second program 16 differs from the natural
// 8, but P is used only in private memory, where the transform leaves it alone.
TEST_F(DecomposeStridedMatrixTest, NaturalStrideAndNonBufferStructuresAreSkipped) {
    EXPECT_EQ(Run(Build(R"(
struct S { m : mat3x3<f32>, }
@group(0) @binding(0) var<uniform> u : S;
fn f() { let x = u.m; }
)",
                        {{"m", 0, 16}})),
              "<skipped>");
    EXPECT_EQ(Run(Build(R"(
struct P { m : mat2x2<f32>, }
var<private> p : P;
fn f() { let x = p.m; }
)",
                        {{"m", 0, 16}})),
              "<skipped>");
}

// m and n have the same type and stride and share one pair of functions, while k with stride 16
// gets its own. Two columns of 32 bytes put n at 64 and k at 128. The empty source function
// occupies the name mat2x2_stride_32_to_arr, which forces the _1 suffix. Column accesses stay as
// written, and k is never read, so no load function for stride 16 appears.
TEST_F(DecomposeStridedMatrixTest, StoresColumnsAndSharedFunctions) {
    Program src = Build(R"(
struct S { m : mat2x2<f32>, n : mat2x2<f32>, k : mat2x2<f32>, }
@group(0) @binding(0) var<storage, read_write> buf : S;
fn mat2x2_stride_32_to_arr() {}
fn f() {
  buf.m[1] = buf.n[0];
  let e = buf.m[1][0];
  buf.m = buf.n;
  buf.k = mat2x2<f32>();
  buf.n = buf.m;
}
)",
                        {{"m", 0, 32}, {"n", 64, 32}, {"k", 128, 16}});
    EXPECT_EQ(Run(src), R"(struct S {
  /* @offset(0) */
  m : @stride(32) array<vec2<f32>, 2u>,
  /* @offset(64) */
  n : @stride(32) array<vec2<f32>, 2u>,
  /* @offset(128) */
  k : @stride(16) array<vec2<f32>, 2u>,
}

@group(0) @binding(0) var<storage, read_write> buf : S;

fn mat2x2_stride_32_to_arr() {
}

fn mat2x2_stride_32_to_arr_1(m : mat2x2<f32>) -> @stride(32) array<vec2<f32>, 2u> {
  return @stride(32) array<vec2<f32>, 2u>(m[0u], m[1u]);
}

fn arr_to_mat2x2_stride_32(arr : @stride(32) array<vec2<f32>, 2u>) -> mat2x2<f32> {
  return mat2x2<f32>(arr[0u], arr[1u]);
}

fn mat2x2_stride_16_to_arr(m : mat2x2<f32>) -> @stride(16) array<vec2<f32>, 2u> {
  return @stride(16) array<vec2<f32>, 2u>(m[0u], m[1u]);
}

fn f() {
  buf.m[1] = buf.n[0];
  let e = buf.m[1][0];
  buf.m = mat2x2_stride_32_to_arr_1(arr_to_mat2x2_stride_32(buf.n));
  buf.k = mat2x2_stride_16_to_arr(mat2x2<f32>());
  buf.n = mat2x2_stride_32_to_arr_1(arr_to_mat2x2_stride_32(buf.m));
}
)");
}

}  // namespace
}  // namespace vesk::transform
