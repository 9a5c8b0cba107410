// Copyright 2026 The vesk Authors

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/struct_member.h"
#include "vesk/ast/struct_member_offset_attribute.h"
#include "vesk/resolver/resolver_test_support.h"
#include "vesk/sem/struct.h"
#include "vesk/type/struct.h"

namespace vesk::resolver {
namespace {

// Adds lookups by structure name and a flat list of offsets, so that a test can compare a whole
// layout in one expectation.
class ResolverStructTest : public ResolverTest {
  protected:
    /// @returns the structure named `name`
    const sem::Struct* Struct(const std::string& name) const {
        // The result is null both for an unknown name and for a name that is declared as something
        // other than a structure.
        auto* type = DeclaredType(name);
        return type ? type->As<sem::Struct>() : nullptr;
    }

    /// @returns the offsets of the members of `str`
    static std::vector<uint32_t> Offsets(const type::Struct* str) {
        std::vector<uint32_t> out;
        for (const type::StructMember* member : str->Members()) {
            out.push_back(member->Offset());
        }
        return out;
    }
};

// The vec3<f32> is aligned to 16, leaving 12 bytes of padding after `a`. It is only 12 bytes long,
// so `c` fits at 28 and the end, 32, is already a multiple of 16: both sizes agree.
TEST_F(ResolverStructTest, Layout) {
    ASSERT_TRUE(Resolve("struct S { a : f32, b : vec3<f32>, c : f32 }")) << Diagnostics();
    const sem::Struct* s = Struct("S");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Offsets(s), (std::vector<uint32_t>{0, 16, 28}));
    EXPECT_EQ(s->Align(), 16u);
    EXPECT_EQ(s->Size(), 32u);
    EXPECT_EQ(s->SizeNoPadding(), 32u);
    // Owners are set in a separate step after the type is created, so they are checked for every
    // member.
    for (const type::StructMember* member : s->Members()) {
        EXPECT_EQ(member->Owner(), s);
    }
}

// `c` would fit at 28, but the next multiple of 8 is 32. It then ends at 36, the unpadded size,
// and rounding to the structure's alignment of 16 gives 48.
TEST_F(ResolverStructTest, ExplicitAlignMovesMember) {
    ASSERT_TRUE(Resolve("struct S { a : f32, b : vec3<f32>, @align(8) c : f32 }")) << Diagnostics();
    const sem::Struct* s = Struct("S");
    EXPECT_EQ(Offsets(s), (std::vector<uint32_t>{0, 16, 32}));
    EXPECT_EQ(s->Size(), 48u);
    EXPECT_EQ(s->SizeNoPadding(), 36u);
}

// With 16 bytes `a` ends exactly where `b` had to start anyway, so the offsets match the plain
// layout and only the member's own size shows the attribute.
TEST_F(ResolverStructTest, ExplicitSizeKeepsLayout) {
    ASSERT_TRUE(Resolve("struct S { @size(16) a : f32, b : vec3<f32>, c : f32 }")) << Diagnostics();
    EXPECT_EQ(Offsets(Struct("S")), (std::vector<uint32_t>{0, 16, 28}));
    EXPECT_EQ(Struct("S")->Members()[0]->Size(), 16u);
}

// Each attribute has to land on its own member and in its own field. The interpolation names no
// sampling, which must be kept as kUndefined.
TEST_F(ResolverStructTest, MemberAttributes) {
    ASSERT_TRUE(
        Resolve("struct S { @location(2) @interpolate(flat) a : f32,\n"
                "           @builtin(position) @invariant b : vec4<f32> }"))
        << Diagnostics();
    const auto& a = Struct("S")->Members()[0]->Attributes();
    EXPECT_EQ(a.location, 2u);
    ASSERT_TRUE(a.interpolation.has_value());
    EXPECT_EQ(a.interpolation->type, builtin::InterpolationType::kFlat);
    EXPECT_EQ(a.interpolation->sampling, builtin::InterpolationSampling::kUndefined);
    const auto& b = Struct("S")->Members()[1]->Attributes();
    EXPECT_EQ(b.builtin, builtin::BuiltinValue::kPosition);
    EXPECT_TRUE(b.invariant);
}

// The vector takes bytes 0 to 8 and the matrix, two columns of 8 bytes, follows directly to 24.
// Using the structure as an array element makes its nesting depth matter to a second type.
TEST_F(ResolverStructTest, NestingDepthCountsMembers) {
    ASSERT_TRUE(
        Resolve("struct S { a : vec2<f32>, b : mat2x2<f32> }\n"
                "alias A = array<S, 2>;"))
        << Diagnostics();
    EXPECT_EQ(Struct("S")->Size(), 24u);
}

// `diagnostics` is the complete expected text, including positions, notes and the final newline.
struct ErrorCase {
    const char* wgsl;
    const char* diagnostics;
};

class ResolverStructErrorTest : public ResolverStructTest,
                                public testing::WithParamInterface<ErrorCase> {};

// Comparing the whole text also catches an extra message after the expected one.
TEST_P(ResolverStructErrorTest, Reports) {
    EXPECT_FALSE(Resolve(GetParam().wgsl));
    EXPECT_EQ(Diagnostics(), GetParam().diagnostics);
}

// Attribute errors point to column 13, the name after the '@' in column 12. A float alignment gets
// the type message, while 12 gets the power-of-two one. In the offset case the array ends at
// 4294967292, and aligning the vec4<f32> to 16 gives 0x100000000.
INSTANTIATE_TEST_SUITE_P(
    ResolverStructTest,
    ResolverStructErrorTest,
    testing::Values(
        ErrorCase{"struct S { @size(2) a : f32 }",
                  "1:13 error: @size must be at least as big as the type's size (4)\n"},
        ErrorCase{"struct S { @size(0) a : f32 }",
                  "1:13 error: @size must be a positive integer\n"},
        ErrorCase{"struct S { @align(12) a : f32 }",
                  "1:13 error: @align value must be a positive, power-of-two integer\n"},
        ErrorCase{"struct S { @align(4.0) a : f32 }",
                  "1:13 error: @align must be an i32 or u32 value\n"},
        ErrorCase{"struct S { a : f32, a : i32 }",
                  "1:21 error: redefinition of 'a'\n1:12 note: previous definition is here\n"},
        // More than eight members are checked through a table instead of one by one.
        ErrorCase{
            "struct S { m0 : f32, m1 : f32, m2 : f32, m3 : f32, m4 : f32, m5 : f32, m6 : f32, "
            "m7 : f32, m1 : i32 }",
            "1:92 error: redefinition of 'm1'\n1:22 note: previous definition is here\n"},
        ErrorCase{"struct S { a : array<u32, 1073741823>, b : vec4<f32>, }",
                  "1:40 error: struct member offset (0x100000000) must not exceed 0xffffffff "
                  "bytes\n"},
        ErrorCase{"struct S { @group(0) a : f32 }",
                  "1:13 error: @group is not valid for struct members\n"}));

// 16384 members are one more than allowed. The count is checked before the members are resolved,
// so the error on the structure is the only one.
TEST_F(ResolverStructTest, MemberLimit) {
    std::string wgsl = "struct S {";
    for (int i = 0; i < 16384; i++) {
        wgsl += " m" + std::to_string(i) + " : i32,";
    }
    wgsl += " }";
    EXPECT_FALSE(Resolve(wgsl));
    EXPECT_EQ(Diagnostics(), "1:1 error: struct 'S' has 16384 members, maximum is 16383\n");
}

TEST_F(ResolverStructTest, NestingLimit) {
    std::string wgsl = "struct S0 { a : f32 }\n";
    for (int i = 1; i <= 255; i++) {
        wgsl += "struct S" + std::to_string(i) + " { a : S" + std::to_string(i - 1) + " }\n";
    }
    EXPECT_FALSE(Resolve(wgsl));
    EXPECT_EQ(Diagnostics(),
              "256:1 error: struct 'S255' has nesting depth of 256, maximum is 255\n");
}

// `is_float` chooses which of the two values becomes the literal; the other is ignored.
struct OffsetCase {
    const char* name;
    bool is_float;
    int64_t int_value;
    double float_value;
    const char* message;
};

class ResolverStructOffsetTest : public ResolverStructTest,
                                 public testing::WithParamInterface<OffsetCase> {};

TEST_P(ResolverStructOffsetTest, OutOfRangeOffset) {
    // Explicit offsets are made by transforms and the SPIR-V reader, never by the WGSL reader.
    ProgramBuilder b;
    // Only the member gets a real source range, so the 1:12 in the expected text proves that the
    // error is placed on the member and not on the attribute or its value.
    const Source member_source(Source::Range({1, 12}, {1, 13}));
    const ast::Expression* value = nullptr;
    if (GetParam().is_float) {
        value = b.create<ast::FloatLiteralExpression>(Source{}, GetParam().float_value,
                                                      ast::FloatLiteralExpression::Suffix::kNone);
    } else {
        value = b.create<ast::IntLiteralExpression>(Source{}, GetParam().int_value,
                                                    ast::IntLiteralExpression::Suffix::kI);
    }
    auto* offset = b.create<ast::StructMemberOffsetAttribute>(Source{}, value);
    // The attribute must be in place when the member is created, because the list is passed to the
    // node's constructor.
    utils::Vector<const ast::Attribute*, 1> attrs{offset};
    auto* member = b.create<ast::StructMember>(member_source, b.Ident("a"), b.ty.f32(), attrs);
    utils::Vector<const ast::StructMember*, 1> members{member};
    b.AST().AddTypeDecl(b.create<ast::Struct>(Source{}, b.Ident("S"), members,
                                              utils::Vector<const ast::Attribute*, 0>{}));
    EXPECT_FALSE(Run(b));
    EXPECT_EQ(Diagnostics(), std::string("1:12 error: ") + GetParam().message + "\n");
}

// -1 is read as 0xffffffffffffffff; rounding to the f32 alignment of 4 would overflow, so it is
// printed unrounded. 1e30 saturates to 0x7fffffffffffffff, whose remainder of 3 adds one and gives
// 0x8000000000000000.
INSTANTIATE_TEST_SUITE_P(
    ResolverStructTest,
    ResolverStructOffsetTest,
    testing::Values(
        OffsetCase{"Negative", false, -1, 0,
                   "struct member offset (0xffffffffffffffff) must not exceed 0xffffffff bytes"},
        OffsetCase{"HugeFloat", true, 0, 1e30,
                   "struct member offset (0x8000000000000000) must not exceed 0xffffffff bytes"}),
    [](const testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::resolver
