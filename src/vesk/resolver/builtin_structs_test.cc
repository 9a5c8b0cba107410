/*
 * Checks the builtin result structures from the outside: names, member types, offsets, sizes,
 * ownership, identity on repeated requests and the error path. Small helpers turn the enum values
 * of a row into an argument type and a call to the matching builder, so one parameterized test
 * covers every accepted shape. The single tests pin what that table does not show, such as member
 * alignment, the reset of the concrete list and the messages for refused types. Each test makes
 * its own ProgramBuilder, because structures are unique per program and would otherwise carry over
 * from one test to the next.
 */
#include "vesk/resolver/builtin_structs.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/bool.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/struct.h"
#include "vesk/type/type_test_support.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"

namespace vesk::resolver {
namespace {

using type::test::IceRecorder;

/// The builders under test.
enum class Fn { kModf, kFrexp, kAtomic };

/// The element kinds of the argument types.
enum class El { kF32, kF16, kAbstract, kI32, kU32 };

const type::Type* ElementType(ProgramBuilder& b, El el) {
    switch (el) {
        case El::kF32:
            return b.Types().Get<type::F32>();
        case El::kF16:
            return b.Types().Get<type::F16>();
        case El::kAbstract:
            return b.Types().Get<type::AbstractFloat>();
        case El::kI32:
            return b.Types().Get<type::I32>();
        case El::kU32:
            return b.Types().Get<type::U32>();
    }
    return nullptr;
}

// A width of 0 gives the element type itself, the same convention as `width` in Case and in the
// code under test.
const type::Type* Shaped(ProgramBuilder& b, const type::Type* el, uint32_t width) {
    return width == 0 ? el : b.Types().Get<type::Vector>(el, width);
}

// One call for the three builders, so that tables can hold a Fn value. `ty` is handed on
// unchecked, which the error test relies on to send types that the builders refuse.
const type::Struct* Build(ProgramBuilder& b, Fn fn, const type::Type* ty) {
    switch (fn) {
        case Fn::kModf:
            return BuildModfResult(b, ty);
        case Fn::kFrexp:
            return BuildFrexpResult(b, ty);
        case Fn::kAtomic:
            return BuildAtomicCompareExchangeResult(b, ty);
    }
    return nullptr;
}

// One expected structure. `type0` and `type1` are the friendly names of the member types. There is
// no offset for the first member, as the test expects it at 0; `offset1` is that of the second.
struct Case {
    Fn fn;
    El el;
    uint32_t width;  // 0 for a scalar
    const char* name;
    const char* member0;
    const char* type0;
    const char* member1;
    const char* type1;
    uint32_t offset1;
    uint32_t size;
    // Differs from `size` when the last member ends before a multiple of `align`: for frexp of
    // vec3<f32> it is 16 + 12 = 28 against 32.
    uint32_t size_no_padding;
    uint32_t align;
};

// GoogleTest prints a parameter through this operator; without it a failing case would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

using BuiltinStructsLayoutTest = testing::TestWithParam<Case>;

TEST_P(BuiltinStructsLayoutTest, NameMembersAndLayout) {
    const Case& c = GetParam();
    ProgramBuilder b;
    const type::Struct* s = Build(b, c.fn, Shaped(b, ElementType(b, c.el), c.width));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FriendlyName(), c.name);
    EXPECT_EQ(s->Name(), b.Sym(std::string(c.name)));
    ASSERT_EQ(s->Members().Length(), 2u);
    const type::StructMember* m0 = s->Members()[0];
    const type::StructMember* m1 = s->Members()[1];
    EXPECT_EQ(m0->Name().Name(), c.member0);
    EXPECT_EQ(m0->Type()->FriendlyName(), c.type0);
    EXPECT_EQ(m0->Index(), 0u);
    EXPECT_EQ(m0->Offset(), 0u);
    EXPECT_EQ(m1->Name().Name(), c.member1);
    EXPECT_EQ(m1->Type()->FriendlyName(), c.type1);
    EXPECT_EQ(m1->Index(), 1u);
    EXPECT_EQ(m1->Offset(), c.offset1);
    EXPECT_EQ(s->Size(), c.size);
    EXPECT_EQ(s->SizeNoPadding(), c.size_no_padding);
    EXPECT_EQ(s->Align(), c.align);
    // Both members must point back to the structure, a step that MakeResultStruct does after the
    // structure exists.
    EXPECT_EQ(m0->Owner(), s);
    EXPECT_EQ(m1->Owner(), s);

    // Asking again gives the same structure.
    EXPECT_EQ(Build(b, c.fn, Shaped(b, ElementType(b, c.el), c.width)), s);

    // Only the abstract structures list concrete structures: f32 first, f16 second.
    if (c.el == El::kAbstract) {
        ASSERT_EQ(s->ConcreteTypes().Length(), 2u);
        // Compared by pointer: asking for the concrete structure directly must give the very
        // object that the abstract request made and listed.
        EXPECT_EQ(s->ConcreteTypes()[0],
                  Build(b, c.fn, Shaped(b, ElementType(b, El::kF32), c.width)));
        EXPECT_EQ(s->ConcreteTypes()[1],
                  Build(b, c.fn, Shaped(b, ElementType(b, El::kF16), c.width)));
    } else {
        EXPECT_TRUE(s->ConcreteTypes().IsEmpty());
    }
}

// The rows hold the 2 atomic types and 12 shapes each for frexp and modf: 3 element kinds times
// scalar, vec2, vec3 and vec4. Abstract rows have offset 0, size 0 and alignment 1, because their
// members take no space. The scalar frexp of f16 shows mixed alignment: the f16 takes 2 bytes, the
// i32 moves up to offset 4, and the total becomes 8.
INSTANTIATE_TEST_SUITE_P(
    BuiltinStructs,
    BuiltinStructsLayoutTest,
    testing::Values(
        // clang-format off
        Case{Fn::kAtomic, El::kI32, 0, "__atomic_compare_exchange_result_i32", "old_value", "i32", "exchanged", "bool", 4, 8, 8, 4},
        Case{Fn::kAtomic, El::kU32, 0, "__atomic_compare_exchange_result_u32", "old_value", "u32", "exchanged", "bool", 4, 8, 8, 4},
        Case{Fn::kFrexp, El::kAbstract, 0, "__frexp_result_abstract", "fract", "abstract-float", "exp", "abstract-int", 0, 0, 0, 1},
        Case{Fn::kFrexp, El::kF16, 0, "__frexp_result_f16", "fract", "f16", "exp", "i32", 4, 8, 8, 4},
        Case{Fn::kFrexp, El::kF32, 0, "__frexp_result_f32", "fract", "f32", "exp", "i32", 4, 8, 8, 4},
        Case{Fn::kFrexp, El::kAbstract, 2, "__frexp_result_vec2_abstract", "fract", "vec2<abstract-float>", "exp", "vec2<abstract-int>", 0, 0, 0, 1},
        Case{Fn::kFrexp, El::kF16, 2, "__frexp_result_vec2_f16", "fract", "vec2<f16>", "exp", "vec2<i32>", 8, 16, 16, 8},
        Case{Fn::kFrexp, El::kF32, 2, "__frexp_result_vec2_f32", "fract", "vec2<f32>", "exp", "vec2<i32>", 8, 16, 16, 8},
        Case{Fn::kFrexp, El::kAbstract, 3, "__frexp_result_vec3_abstract", "fract", "vec3<abstract-float>", "exp", "vec3<abstract-int>", 0, 0, 0, 1},
        Case{Fn::kFrexp, El::kF16, 3, "__frexp_result_vec3_f16", "fract", "vec3<f16>", "exp", "vec3<i32>", 16, 32, 28, 16},
        Case{Fn::kFrexp, El::kF32, 3, "__frexp_result_vec3_f32", "fract", "vec3<f32>", "exp", "vec3<i32>", 16, 32, 28, 16},
        Case{Fn::kFrexp, El::kAbstract, 4, "__frexp_result_vec4_abstract", "fract", "vec4<abstract-float>", "exp", "vec4<abstract-int>", 0, 0, 0, 1},
        Case{Fn::kFrexp, El::kF16, 4, "__frexp_result_vec4_f16", "fract", "vec4<f16>", "exp", "vec4<i32>", 16, 32, 32, 16},
        Case{Fn::kFrexp, El::kF32, 4, "__frexp_result_vec4_f32", "fract", "vec4<f32>", "exp", "vec4<i32>", 16, 32, 32, 16},
        Case{Fn::kModf, El::kAbstract, 0, "__modf_result_abstract", "fract", "abstract-float", "whole", "abstract-float", 0, 0, 0, 1},
        Case{Fn::kModf, El::kF16, 0, "__modf_result_f16", "fract", "f16", "whole", "f16", 2, 4, 4, 2},
        Case{Fn::kModf, El::kF32, 0, "__modf_result_f32", "fract", "f32", "whole", "f32", 4, 8, 8, 4},
        Case{Fn::kModf, El::kAbstract, 2, "__modf_result_vec2_abstract", "fract", "vec2<abstract-float>", "whole", "vec2<abstract-float>", 0, 0, 0, 1},
        Case{Fn::kModf, El::kF16, 2, "__modf_result_vec2_f16", "fract", "vec2<f16>", "whole", "vec2<f16>", 4, 8, 8, 4},
        Case{Fn::kModf, El::kF32, 2, "__modf_result_vec2_f32", "fract", "vec2<f32>", "whole", "vec2<f32>", 8, 16, 16, 8},
        Case{Fn::kModf, El::kAbstract, 3, "__modf_result_vec3_abstract", "fract", "vec3<abstract-float>", "whole", "vec3<abstract-float>", 0, 0, 0, 1},
        Case{Fn::kModf, El::kF16, 3, "__modf_result_vec3_f16", "fract", "vec3<f16>", "whole", "vec3<f16>", 8, 16, 14, 8},
        Case{Fn::kModf, El::kF32, 3, "__modf_result_vec3_f32", "fract", "vec3<f32>", "whole", "vec3<f32>", 16, 32, 28, 16},
        Case{Fn::kModf, El::kAbstract, 4, "__modf_result_vec4_abstract", "fract", "vec4<abstract-float>", "whole", "vec4<abstract-float>", 0, 0, 0, 1},
        Case{Fn::kModf, El::kF16, 4, "__modf_result_vec4_f16", "fract", "vec4<f16>", "whole", "vec4<f16>", 8, 16, 16, 8},
        Case{Fn::kModf, El::kF32, 4, "__modf_result_vec4_f32", "fract", "vec4<f32>", "whole", "vec4<f32>", 16, 32, 32, 16}  // clang-format on
        ));

// The table checks the offset of the second member but not the size and alignment of single
// members. Here these differ: 3 elements of 2 bytes give 6 aligned to 8, and 3 of 4 bytes give 12
// aligned to 16, so "exp" cannot follow directly at 6 or 8.
TEST(BuiltinStructsTest, FrexpVec3F16MemberLayout) {
    ProgramBuilder b;
    auto* s = BuildFrexpResult(b, b.Types().Get<type::Vector>(b.Types().Get<type::F16>(), 3u));
    ASSERT_NE(s, nullptr);
    const type::StructMember* fract = s->Members()[0];
    const type::StructMember* exp = s->Members()[1];
    EXPECT_EQ(fract->Size(), 6u);
    EXPECT_EQ(fract->Align(), 8u);
    EXPECT_EQ(exp->Type(), b.Types().Get<type::Vector>(b.Types().Get<type::I32>(), 3u));
    EXPECT_EQ(exp->Size(), 12u);
    EXPECT_EQ(exp->Align(), 16u);
}

// The abstract types report an alignment of 0, which MakeResultStruct raises to 1; without that,
// its rounding of the offset would divide by zero.
TEST(BuiltinStructsTest, AbstractMembersAreAlignedToOne) {
    ProgramBuilder b;
    auto* s = BuildFrexpResult(b, b.Types().Get<type::AbstractFloat>());
    ASSERT_NE(s, nullptr);
    for (const type::StructMember* m : s->Members()) {
        EXPECT_EQ(m->Align(), 1u);
        EXPECT_EQ(m->Size(), 0u);
    }
    EXPECT_EQ(s->Members()[1]->Type(), b.Types().Get<type::AbstractInt>());
}

TEST(BuiltinStructsTest, ConcreteTypesAreResetOnEveryRequest) {
    ProgramBuilder b;
    auto* af = b.Types().Get<type::AbstractFloat>();
    auto* s = BuildModfResult(b, af);
    ASSERT_NE(s, nullptr);
    // Someone spoils the list; the next request sets it back to the same pair.
    utils::Vector<const type::Struct*, 2> spoiled{s};
    // The structure itself serves as a wrong entry. If the builder assigned the list just on
    // creation, the next request would still show this single entry and the length check would
    // fail.
    s->SetConcreteTypes(spoiled);
    EXPECT_EQ(BuildModfResult(b, af), s);
    ASSERT_EQ(s->ConcreteTypes().Length(), 2u);
    EXPECT_EQ(s->ConcreteTypes()[0]->FriendlyName(), "__modf_result_f32");
    EXPECT_EQ(s->ConcreteTypes()[1]->FriendlyName(), "__modf_result_f16");
}

TEST(BuiltinStructsTest, StructureNamedInTheProgramIsTheSameObject) {
    ProgramBuilder b;
    auto* f32 = b.Types().Get<type::F32>();
    auto* s = BuildModfResult(b, f32);
    // A structure of the same name made elsewhere in the program is the same structure.
    utils::Vector<ResultMember, 2> other{{"a", f32}};
    // The second request differs in member name and count, yet the structure name decides and the
    // first object comes back.
    EXPECT_EQ(MakeResultStruct(b, builtin::Builtin::kModfResultF32, other), s);
}

TEST(BuiltinStructsTest, UnhandledArgumentTypesAreInternalErrors) {
    ProgramBuilder b;
    auto& types = b.Types();
    auto* vec3_i32 = types.Get<type::Vector>(types.Get<type::I32>(), 3u);
    auto* vec2_u32 = types.Get<type::Vector>(types.Get<type::U32>(), 2u);
    struct Row {
        Fn fn;
        const type::Type* ty;
        const char* message;
    };
    const Row rows[] = {
        {Fn::kModf, vec3_i32, "unhandled modf type: vec3<i32>"},
        {Fn::kModf, types.Get<type::Bool>(), "unhandled modf type: bool"},
        {Fn::kFrexp, vec2_u32, "unhandled frexp type: vec2<u32>"},
        {Fn::kFrexp, types.Get<type::I32>(), "unhandled frexp type: i32"},
        {Fn::kAtomic, types.Get<type::F32>(), "unhandled atomic_compare_exchange type: f32"},
        {Fn::kAtomic, types.Get<type::AbstractInt>(),
         "unhandled atomic_compare_exchange type: abstract-int"},
    };
    for (const Row& row : rows) {
        // A new recorder for each row, so that messages()[0] belongs to this row and the count of
        // 1 does not include earlier rows.
        IceRecorder ice;
        EXPECT_EQ(Build(b, row.fn, row.ty), nullptr) << row.message;
        ASSERT_EQ(ice.messages().size(), 1u) << row.message;
        EXPECT_EQ(ice.messages()[0], row.message);
    }
    // The builder outlives the rows, so its list holds one diagnostic per row: the internal errors
    // are reported there as well as to the recorder.
    EXPECT_EQ(b.Diagnostics().Count(), std::size(rows));
    EXPECT_EQ(b.Diagnostics()[0].system, diag::System::Resolver);
}

}  // namespace
}  // namespace vesk::resolver
