/*
 * Tests how a string of matcher indices is matched against a type or number, built into a type and
 * described as text. A MatchState walks the string from its start: the first index selects a
 * matcher, and a composite matcher reads its parts from the indices that follow. Template matchers
 * store what they match in a TemplateBindings, so a later match in the same test sees the bindings
 * of the earlier ones and the order of the checks matters. Results are compared by pointer, which
 * works because the type manager returns the same object for equal arguments. The last tests check
 * the plain data types behind the table.
 */
#include "vesk/resolver/intrinsic_matchers.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/builtin_structs.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"

namespace vesk::resolver {
namespace {

namespace tm = type_matcher;
namespace nm = number_matcher;
using sem::EvaluationStage;
using String = std::vector<MatcherIndex>;

// The position in the array is the template index: index 0 in a type position is T and 1 is U. An
// overload that declares one template type, such as kOverloadTA, uses just the first entry.
constexpr TemplateTypeRecord kTypesT[] = {{"T", kUnconstrainedMatcher},
                                          {"U", kUnconstrainedMatcher}};
// N is number 0 and M is number 1. They are counted apart from the template types, so index 0
// means N in a number position and T in a type position.
constexpr TemplateNumberRecord kNumbersNM[] = {{"N", kUnconstrainedMatcher},
                                               {"M", kUnconstrainedMatcher}};
// A takes index 0 here, the same index as N in kNumbersNM. The printed name thus depends on the
// overload a string is described for, not on the string.
constexpr TemplateNumberRecord kNumbersA[] = {{"A", kUnconstrainedMatcher}};

/// An overload with the template types T and U and the template numbers N and M.
constexpr OverloadRecord kOverloadTNM = {
    0, 2, 2, kTypesT, kNumbersNM, nullptr, nullptr, OverloadFlags{}, nullptr,
};
/// An overload with the template type T and the template number A.
constexpr OverloadRecord kOverloadTA = {
    0, 1, 1, kTypesT, kNumbersA, nullptr, nullptr, OverloadFlags{}, nullptr,
};

// GoogleTest creates a new fixture for each test, so the bindings start out empty there. Within
// one test they are kept from call to call, and a check may rely on what an earlier Match or
// MatchNumber has bound.
class IntrinsicMatchersTest : public testing::Test {
  protected:
    /// Matches `ty` against the string `str` and checks that the whole string was read when the
    /// match succeeds.
    const type::Type* Match(const String& str,
                            const type::Type* ty,
                            EvaluationStage stage = EvaluationStage::kConstant) {
        // The state is new for each call and reads from the start of the string, but it works on
        // the fixture's shared bindings. This is what lets two calls act like two arguments of one
        // overload.
        MatchState state(b, templates, matchers.Arrays(), &kOverloadTNM, stage, str.data());
        const type::Type* out = state.MatchNextType(ty);
        // A failed match may stop partway through the string, so the read position means something
        // only after success. For a vecN<T> string a success must have read all three indices.
        if (out != nullptr) {
            EXPECT_EQ(state.matcher_indices, str.data() + str.size());
        }
        return out;
    }

    /// Builds a type from the string `str` and the bindings.
    const type::Type* Build(const String& str, EvaluationStage stage = EvaluationStage::kConstant) {
        // The any placeholder asks the matchers for the type they stand for instead of testing an
        // argument. The result is null when a part cannot be decided, for example when a template
        // in the string has no binding yet.
        return Match(str, &any, stage);
    }

    // The string is just this one index, taken from the parameter itself, so the helper suits
    // matchers that read no further indices. The pointer stays valid because the state ends with
    // the call.
    NumberBinding MatchNumber(MatcherIndex index, NumberBinding n) {
        MatchState state(b, templates, matchers.Arrays(), &kOverloadTNM, EvaluationStage::kConstant,
                         &index);
        return state.MatchNextNumber(n);
    }

    /// Describes the string `str` for `overload` and checks that the whole string was read.
    std::string Describe(const String& str, const OverloadRecord* overload = &kOverloadTNM) {
        // The overload supplies the template names for the text. No argument is matched here, so
        // the bindings play no part in the expected strings.
        MatchState state(b, templates, matchers.Arrays(), overload, EvaluationStage::kConstant,
                         str.data());
        std::string out = state.DescribeNextType();
        EXPECT_EQ(state.matcher_indices, str.data() + str.size()) << out;
        return out;
    }

    // Names come from kOverloadTNM, so template numbers print as N or M. As in MatchNumber, the
    // string has one index, and nothing may be read after it.
    std::string DescribeNumber(MatcherIndex index) {
        MatchState state(b, templates, matchers.Arrays(), &kOverloadTNM, EvaluationStage::kConstant,
                         &index);
        return state.DescribeNextNumber();
    }

    // Makes an unpacked vector. A packed one needs a third argument of true and is a different
    // type object, so the two compare unequal.
    const type::Type* Vec(const type::Type* el, uint32_t n) {
        return b.Types().Get<type::Vector>(el, n);
    }

    // The builder must stay ahead of the type pointers below: members are initialized in the order
    // of declaration, and those initializers call b.Types().
    ProgramBuilder b;
    IntrinsicMatchers matchers;
    TemplateBindings templates;
    Any any;
    const type::Type* ai = b.Types().Get<type::AbstractInt>();
    const type::Type* af = b.Types().Get<type::AbstractFloat>();
    const type::Type* i32 = b.Types().Get<type::I32>();
    const type::Type* u32 = b.Types().Get<type::U32>();
    const type::Type* f32 = b.Types().Get<type::F32>();
    const type::Type* f16 = b.Types().Get<type::F16>();
    const type::Type* bool_ = b.Types().Get<type::Bool>();
};

////////////////////////////////////////////////////////////////////////////////
// Describe
////////////////////////////////////////////////////////////////////////////////

TEST_F(IntrinsicMatchersTest, DescribeNestedStrings) {
    // Position decides which array an index selects from. Here 25 and 27 are type matchers, ptr
    // and array, while 10 is the number matcher for storage. The first 0 sits in a type position
    // and gives T; the last sits in a number position and gives A.
    EXPECT_EQ(Describe({25, 10, 27, 0, 0}, &kOverloadTA), "ptr<storage, array<T>, A>");
    EXPECT_EQ(Describe({tm::kMat, nm::kTemplateNumber0, nm::kTemplateNumber1, tm::kTemplateType0}),
              "matNxM<T>");
    // A set matcher in a number position prints its full member list in place, so the commas
    // inside the format list are not parameter separators.
    EXPECT_EQ(Describe({tm::kTextureStorage1D, nm::kF32TexelFormat, nm::kWrite}),
              "texture_storage_1d<bgra8unorm, rgba8unorm, rgba8snorm, rgba16float, r32float, "
              "rg32float or rgba32float, write>");
    EXPECT_EQ(Describe({tm::kVec, nm::kTemplateNumber0, tm::kTemplateType1}), "vecN<U>");
    // The atomic reads its own element index before control returns to the pointer, which then
    // takes the next index as its access. If the atomic read one index too many or too few, the
    // access would come out wrong.
    EXPECT_EQ(Describe({tm::kPtr, nm::kWorkgroupOrStorage, tm::kAtomic, tm::kTemplateType0,
                        nm::kReadWrite}),
              "ptr<workgroup or storage, atomic<T>, read_write>");
    EXPECT_EQ(Describe({tm::kModfResultVec, nm::kTemplateNumber0, tm::kFa}),
              "__modf_result_vecN_abstract-float");
    // Describing joins the texts of the parts and does not test whether the combination is a real
    // type, so even a matrix with a vector element has a text.
    EXPECT_EQ(Describe({tm::kMat, 0, 1, tm::kVec2, tm::kF32}), "matNxM<vec2<f32>>");
}

// One parameter for both describe tests. The index alone does not say whether it belongs to the
// type or the number matchers; the test that uses it decides.
struct DescribeCase {
    MatcherIndex index;
    const char* text;
};

// GoogleTest finds this operator and uses it to show the parameter of a failing case. The cast
// makes the index print as a number even if MatcherIndex is a character-sized type.
std::ostream& operator<<(std::ostream& out, const DescribeCase& c) {
    return out << static_cast<int>(c.index);
}

using IntrinsicMatchersDescribeTypeTest = testing::TestWithParam<DescribeCase>;

// Every type matcher at its index, followed by the indices 0, 1, 0: each sub-matcher position
// reads the next of them, so a type position names T or U and a number position N or M.
TEST_P(IntrinsicMatchersDescribeTypeTest, Text) {
    // These objects are made here because the suite derives from TestWithParam directly and has no
    // access to the members of IntrinsicMatchersTest.
    ProgramBuilder b;
    IntrinsicMatchers matchers;
    TemplateBindings templates;
    // Three trailing indices are enough for the longest matchers: kPtr reads 0, 1, 0 as N, U, N,
    // and kMat reads them as N, M, T. A vecN takes two of them and bool takes none.
    const MatcherIndex str[] = {GetParam().index, 0, 1, 0};
    MatchState state(b, templates, matchers.Arrays(), &kOverloadTNM, EvaluationStage::kConstant,
                     str);
    // The read position is not checked, unlike in Describe, because matchers with fewer than three
    // parts leave some of the trailing indices unread.
    EXPECT_EQ(state.DescribeNextType(), GetParam().text);
}

// kTemplateType2 gives <unknown> because the overload declares two template types, so index 2 has
// no name. The member lists of the sets are in display order, which can differ from the order of
// matching: kConcreteScalar starts with f32 here, yet building from it gives i32.
INSTANTIATE_TEST_SUITE_P(
    IntrinsicMatchers,
    IntrinsicMatchersDescribeTypeTest,
    testing::Values(
        DescribeCase{tm::kTemplateType0, "T"},
        DescribeCase{tm::kTemplateType1, "U"},
        DescribeCase{tm::kTemplateType2, "<unknown>"},
        DescribeCase{tm::kBool, "bool"},
        DescribeCase{tm::kIa, "abstract-int"},
        DescribeCase{tm::kFa, "abstract-float"},
        DescribeCase{tm::kI32, "i32"},
        DescribeCase{tm::kU32, "u32"},
        DescribeCase{tm::kF32, "f32"},
        DescribeCase{tm::kF16, "f16"},
        DescribeCase{tm::kVec2, "vec2<T>"},
        DescribeCase{tm::kVec3, "vec3<T>"},
        DescribeCase{tm::kVec4, "vec4<T>"},
        DescribeCase{tm::kMat2X2, "mat2x2<T>"},
        DescribeCase{tm::kMat2X3, "mat2x3<T>"},
        DescribeCase{tm::kMat2X4, "mat2x4<T>"},
        DescribeCase{tm::kMat3X2, "mat3x2<T>"},
        DescribeCase{tm::kMat3X3, "mat3x3<T>"},
        DescribeCase{tm::kMat3X4, "mat3x4<T>"},
        DescribeCase{tm::kMat4X2, "mat4x2<T>"},
        DescribeCase{tm::kMat4X3, "mat4x3<T>"},
        DescribeCase{tm::kMat4X4, "mat4x4<T>"},
        DescribeCase{tm::kVec, "vecN<U>"},
        DescribeCase{tm::kMat, "matNxM<T>"},
        DescribeCase{tm::kPtr, "ptr<N, U, N>"},
        DescribeCase{tm::kAtomic, "atomic<T>"},
        DescribeCase{tm::kArray, "array<T>"},
        DescribeCase{tm::kSampler, "sampler"},
        DescribeCase{tm::kSamplerComparison, "sampler_comparison"},
        DescribeCase{tm::kTexture1D, "texture_1d<T>"},
        DescribeCase{tm::kTexture2D, "texture_2d<T>"},
        DescribeCase{tm::kTexture2DArray, "texture_2d_array<T>"},
        DescribeCase{tm::kTexture3D, "texture_3d<T>"},
        DescribeCase{tm::kTextureCube, "texture_cube<T>"},
        DescribeCase{tm::kTextureCubeArray, "texture_cube_array<T>"},
        DescribeCase{tm::kTextureMultisampled2D, "texture_multisampled_2d<T>"},
        DescribeCase{tm::kTextureDepth2D, "texture_depth_2d"},
        DescribeCase{tm::kTextureDepth2DArray, "texture_depth_2d_array"},
        DescribeCase{tm::kTextureDepthCube, "texture_depth_cube"},
        DescribeCase{tm::kTextureDepthCubeArray, "texture_depth_cube_array"},
        DescribeCase{tm::kTextureDepthMultisampled2D, "texture_depth_multisampled_2d"},
        DescribeCase{tm::kTextureStorage1D, "texture_storage_1d<N, M>"},
        DescribeCase{tm::kTextureStorage2D, "texture_storage_2d<N, M>"},
        DescribeCase{tm::kTextureStorage2DArray, "texture_storage_2d_array<N, M>"},
        DescribeCase{tm::kTextureStorage3D, "texture_storage_3d<N, M>"},
        DescribeCase{tm::kTextureExternal, "texture_external"},
        DescribeCase{tm::kPackedVec3, "packedVec3<T>"},
        DescribeCase{tm::kModfResult, "__modf_result_T"},
        DescribeCase{tm::kModfResultVec, "__modf_result_vecN_U"},
        DescribeCase{tm::kFrexpResult, "__frexp_result_T"},
        DescribeCase{tm::kFrexpResultVec, "__frexp_result_vecN_U"},
        DescribeCase{tm::kAtomicCompareExchangeResult, "__atomic_compare_exchange_result<T>"},
        DescribeCase{tm::kScalar, "abstract-int, abstract-float, f32, f16, i32, u32 or bool"},
        DescribeCase{tm::kConcreteScalar, "f32, f16, i32, u32 or bool"},
        DescribeCase{tm::kScalarNoF32, "abstract-int, abstract-float, i32, f16, u32 or bool"},
        DescribeCase{tm::kScalarNoF16, "abstract-int, abstract-float, f32, i32, u32 or bool"},
        DescribeCase{tm::kScalarNoI32, "abstract-int, abstract-float, f32, f16, u32 or bool"},
        DescribeCase{tm::kScalarNoU32, "abstract-int, abstract-float, f32, f16, i32 or bool"},
        DescribeCase{tm::kScalarNoBool, "abstract-int, abstract-float, f32, f16, i32 or u32"},
        DescribeCase{tm::kFiaFiu32F16, "abstract-float, abstract-int, f32, i32, u32 or f16"},
        DescribeCase{tm::kFiaFi32F16, "abstract-float, abstract-int, f32, i32 or f16"},
        DescribeCase{tm::kFiaFiu32, "abstract-float, abstract-int, f32, i32 or u32"},
        DescribeCase{tm::kFaF32, "abstract-float or f32"},
        DescribeCase{tm::kFaF32F16, "abstract-float, f32 or f16"},
        DescribeCase{tm::kIaIu32, "abstract-int, i32 or u32"},
        DescribeCase{tm::kIaI32, "abstract-int or i32"},
        DescribeCase{tm::kFiu32F16, "f32, i32, u32 or f16"},
        DescribeCase{tm::kFiu32, "f32, i32 or u32"},
        DescribeCase{tm::kFi32F16, "f32, i32 or f16"},
        DescribeCase{tm::kFi32, "f32 or i32"},
        DescribeCase{tm::kF32F16, "f32 or f16"},
        DescribeCase{tm::kIu32, "i32 or u32"}));

using IntrinsicMatchersDescribeNumberTest = testing::TestWithParam<DescribeCase>;

// Number matchers read nothing beyond their own index, so unlike the type test this one needs no
// trailing indices.
TEST_P(IntrinsicMatchersDescribeNumberTest, Text) {
    ProgramBuilder b;
    IntrinsicMatchers matchers;
    TemplateBindings templates;
    const MatcherIndex str[] = {GetParam().index};
    MatchState state(b, templates, matchers.Arrays(), &kOverloadTNM, EvaluationStage::kConstant,
                     str);
    EXPECT_EQ(state.DescribeNextNumber(), GetParam().text);
}

// As with the types, the third template number is past the two that the overload declares. The
// three texel format sets have no member in common, so a format can match at most one of them.
INSTANTIATE_TEST_SUITE_P(
    IntrinsicMatchers,
    IntrinsicMatchersDescribeNumberTest,
    testing::Values(
        DescribeCase{nm::kTemplateNumber0, "N"},
        DescribeCase{nm::kTemplateNumber1, "M"},
        DescribeCase{nm::kTemplateNumber2, "<unknown>"},
        DescribeCase{nm::kF32TexelFormat,
                     "bgra8unorm, rgba8unorm, rgba8snorm, rgba16float, r32float, "
                     "rg32float or rgba32float"},
        DescribeCase{nm::kI32TexelFormat, "rgba8sint, rgba16sint, r32sint, rg32sint or rgba32sint"},
        DescribeCase{nm::kU32TexelFormat, "rgba8uint, rgba16uint, r32uint, rg32uint or rgba32uint"},
        DescribeCase{nm::kWrite, "write"},
        DescribeCase{nm::kReadWrite, "read_write"},
        DescribeCase{nm::kFunctionPrivateWorkgroup, "function, private or workgroup"},
        DescribeCase{nm::kWorkgroupOrStorage, "workgroup or storage"},
        DescribeCase{nm::kStorage, "storage"},
        DescribeCase{nm::kWorkgroup, "workgroup"}));

////////////////////////////////////////////////////////////////////////////////
// Template bindings
////////////////////////////////////////////////////////////////////////////////

TEST_F(IntrinsicMatchersTest, TemplateTypeNarrowsToTheCommonType) {
    const String t = {tm::kTemplateType0};
    // abstract-int, then f32: f32
    EXPECT_EQ(Match(t, ai), ai);
    // The binding is replaced, not just tested: T was abstract-int, f32 is the common type of the
    // two, and so both the result and the stored type become f32.
    EXPECT_EQ(Match(t, f32), f32);
    EXPECT_EQ(templates.Type(0), f32);
    // f32, then abstract-float: stays f32
    EXPECT_EQ(Match(t, af), f32);
    EXPECT_EQ(templates.Type(0), f32);

    // i32, then u32: no match, the earlier binding stays
    TemplateBindings fresh;
    // Assigning an empty set drops the f32 binding from above. Without this, the i32 match below
    // would be tested against f32 and fail.
    templates = fresh;
    EXPECT_EQ(Match(t, ai), ai);
    EXPECT_EQ(Match(t, i32), i32);
    // Neither concrete type converts to the other, so there is no common type. The failure must
    // leave i32 in place, which the next check and the build below rely on.
    EXPECT_EQ(Match(t, u32), nullptr);
    EXPECT_EQ(templates.Type(0), i32);

    // Any answers with the binding.
    EXPECT_EQ(Build(t), i32);
    // U was not bound by any of the matches on T, so there is no type to answer with and the
    // result is null.
    EXPECT_EQ(Build({tm::kTemplateType1}), nullptr);
}

TEST_F(IntrinsicMatchersTest, TemplateBindingsGrowOnDemand) {
    // Reading an index beyond the stored bindings gives null and is not an error, so callers can
    // ask for a template before it is bound.
    EXPECT_EQ(templates.Type(3), nullptr);
    // Binding index 2 in an empty set makes the list three entries long. Entries 0 and 1 are
    // filled with null, which reads the same as unbound.
    EXPECT_EQ(templates.BindType(2, f32), f32);
    ASSERT_EQ(templates.Types().Length(), 3u);
    EXPECT_EQ(templates.Type(0), nullptr);
    EXPECT_EQ(templates.Type(1), nullptr);

    // Numbers have no null, so an unbound entry is an invalid NumberBinding, both past the end and
    // in a gap such as entry 0 below.
    EXPECT_FALSE(templates.Number(1).IsValid());
    EXPECT_EQ(templates.BindNumber(1, NumberBinding(3)), NumberBinding(3));
    ASSERT_EQ(templates.Numbers().Length(), 2u);
    EXPECT_FALSE(templates.Number(0).IsValid());
    // Binding a number again succeeds only for an equal value. Unlike types there is no common
    // value to narrow to, so 4 is refused after 3 and the stored 3 stays.
    EXPECT_EQ(templates.BindNumber(1, NumberBinding(3)), NumberBinding(3));
    EXPECT_FALSE(templates.BindNumber(1, NumberBinding(4)).IsValid());
    EXPECT_EQ(templates.Number(1), NumberBinding(3));
    // Only valid numbers bind.
    EXPECT_FALSE(templates.BindNumber(0, NumberBinding::Any()).IsValid());
    EXPECT_FALSE(templates.Number(0).IsValid());
}

TEST_F(IntrinsicMatchersTest, TemplateNumberBindsOrAnswers) {
    // With nothing bound, the any state gets no answer and must not be stored as a binding. The
    // next line can therefore still bind 2, after which the any state answers 2.
    EXPECT_FALSE(MatchNumber(nm::kTemplateNumber0, NumberBinding::Any()).IsValid());
    EXPECT_EQ(MatchNumber(nm::kTemplateNumber0, NumberBinding(2)), NumberBinding(2));
    EXPECT_EQ(MatchNumber(nm::kTemplateNumber0, NumberBinding::Any()), NumberBinding(2));
    // A different concrete number is a mismatch once N is 2. This is how two arguments that share
    // N are held to the same width.
    EXPECT_FALSE(MatchNumber(nm::kTemplateNumber0, NumberBinding(4)).IsValid());
    EXPECT_EQ(templates.Number(0), NumberBinding(2));
}

////////////////////////////////////////////////////////////////////////////////
// Scalars and type sets
////////////////////////////////////////////////////////////////////////////////

TEST_F(IntrinsicMatchersTest, ScalarsAcceptTheAbstractNumbersThatConvert) {
    // A match returns the matcher's own type, not the argument's, so abstract-int comes back as
    // i32. Abstract-int is accepted by the integer and float matchers, abstract-float just by
    // float ones, and concrete types do not convert to each other.
    EXPECT_EQ(Match({tm::kI32}, ai), i32);
    EXPECT_EQ(Match({tm::kI32}, af), nullptr);
    EXPECT_EQ(Match({tm::kU32}, ai), u32);
    EXPECT_EQ(Match({tm::kU32}, i32), nullptr);
    EXPECT_EQ(Match({tm::kF32}, ai), f32);
    EXPECT_EQ(Match({tm::kF32}, af), f32);
    EXPECT_EQ(Match({tm::kF16}, af), f16);
    EXPECT_EQ(Match({tm::kF16}, f32), nullptr);
    EXPECT_EQ(Match({tm::kBool}, ai), nullptr);
    EXPECT_EQ(Build({tm::kBool}), bool_);
    EXPECT_EQ(Match({tm::kIa}, ai), ai);
    EXPECT_EQ(Match({tm::kIa}, af), nullptr);
    // Abstract-int converts to abstract-float but not the reverse, as the kIa check above shows.
    // The result is again the type converted to.
    EXPECT_EQ(Match({tm::kFa}, ai), af);
    EXPECT_EQ(Match({tm::kFa}, f32), nullptr);
}

// Past the constant stage a value needs a concrete type, so the abstract matchers refuse both the
// any placeholder and their own exact type. Sets depend on this to fall through to a concrete
// member.
TEST_F(IntrinsicMatchersTest, AbstractMatchersRejectEverythingAfterConstantStage) {
    for (auto stage : {EvaluationStage::kOverride, EvaluationStage::kRuntime}) {
        EXPECT_EQ(Build({tm::kIa}, stage), nullptr);
        EXPECT_EQ(Build({tm::kFa}, stage), nullptr);
        EXPECT_EQ(Match({tm::kIa}, ai, stage), nullptr);
        EXPECT_EQ(Match({tm::kFa}, af, stage), nullptr);
    }
    // kNotEvaluated acts like kConstant here: the abstract types are still available.
    EXPECT_EQ(Build({tm::kIa}, EvaluationStage::kNotEvaluated), ai);
    EXPECT_EQ(Build({tm::kFa}, EvaluationStage::kConstant), af);
}

TEST_F(IntrinsicMatchersTest, TypeSetsTryTheirMembersInMatchOrder) {
    const auto kConst = EvaluationStage::kConstant;
    const auto kRuntime = EvaluationStage::kRuntime;
    EXPECT_EQ(Match({tm::kScalar}, ai, kConst), ai);
    // At runtime the abstract members refuse, so the search moves on and abstract-int lands on
    // i32. Abstract-float, in the next check, is refused by the integer members too and ends at
    // f32.
    EXPECT_EQ(Match({tm::kScalar}, ai, kRuntime), i32);
    EXPECT_EQ(Match({tm::kScalar}, af, kRuntime), f32);
    EXPECT_EQ(Match({tm::kFaF32F16}, ai, kConst), af);
    EXPECT_EQ(Match({tm::kFaF32F16}, ai, kRuntime), f32);
    // No member takes an abstract-float, whatever the stage: abstract-int and i32 both refuse it,
    // so the whole set fails.
    EXPECT_EQ(Match({tm::kIaI32}, af, kConst), nullptr);
    EXPECT_EQ(Match({tm::kIaI32}, af, kRuntime), nullptr);
    EXPECT_EQ(Match({tm::kIaI32}, ai, kRuntime), i32);
    // Abstract-int in a set without i32 and u32 becomes the first float at runtime.
    EXPECT_EQ(Match({tm::kF32F16}, ai, kRuntime), f32);
    EXPECT_EQ(Match({tm::kScalarNoF32}, af, kRuntime), f16);
    // Both u32 and the floats would take an abstract-int, so the result shows that u32 is tried
    // before them. Changing that order would change which overload types are chosen.
    EXPECT_EQ(Match({tm::kScalarNoI32}, ai, kRuntime), u32);
    EXPECT_EQ(Match({tm::kFiu32F16}, bool_, kConst), nullptr);
    EXPECT_EQ(Match({tm::kConcreteScalar}, bool_, kConst), bool_);
    // Any gives the first member.
    EXPECT_EQ(Build({tm::kConcreteScalar}, kConst), i32);
    // The stage matters when building as well. The first member is abstract-int in the constant
    // stage, but at runtime it refuses and i32 is the first that can be built.
    EXPECT_EQ(Build({tm::kScalar}, kConst), ai);
    EXPECT_EQ(Build({tm::kScalar}, kRuntime), i32);
    EXPECT_EQ(Build({tm::kFi32F16}, kConst), i32);
    EXPECT_EQ(Build({tm::kF32F16}, kConst), f32);
}

////////////////////////////////////////////////////////////////////////////////
// Composites
////////////////////////////////////////////////////////////////////////////////

TEST_F(IntrinsicMatchersTest, VecNeedsItsWidthToBuild) {
    const String vec_nt = {tm::kVec, nm::kTemplateNumber0, tm::kTemplateType0};
    // N has no binding, so the width is unknown and no vector can be built. The binding calls
    // below write directly what a matched argument would have stored.
    EXPECT_EQ(Build(vec_nt), nullptr);
    templates.BindNumber(0, NumberBinding(3));
    templates.BindType(0, f32);
    const type::Type* built = Build(vec_nt);
    EXPECT_EQ(built, b.Types().Get<type::Vector>(f32, 3u));
}

TEST_F(IntrinsicMatchersTest, VecBindsWidthAndElement) {
    const String vec_nt = {tm::kVec, nm::kTemplateNumber0, tm::kTemplateType0};
    // The first call binds N to 2 and T to abstract-int, and the second narrows T to f32. The vec3
    // then fails because its width of 3 conflicts with N, and the plain f32 fails because it is
    // not a vector.
    EXPECT_EQ(Match(vec_nt, Vec(ai, 2)), Vec(ai, 2));
    EXPECT_EQ(Match(vec_nt, Vec(f32, 2)), Vec(f32, 2));
    EXPECT_EQ(Match(vec_nt, Vec(f32, 3)), nullptr);
    EXPECT_EQ(Match(vec_nt, f32), nullptr);
    // The two failed matches have not disturbed the bindings, which still hold the result of the
    // second call.
    EXPECT_EQ(templates.Number(0), NumberBinding(2));
    EXPECT_EQ(templates.Type(0), f32);
}

TEST_F(IntrinsicMatchersTest, FixedShapesTestWidthAndDimensions) {
    auto& types = b.Types();
    // A matrix is made from its column vector and the number of columns, so a vec3 and 2 give
    // mat2x3. In matNxM this makes N the columns and M the rows, which the bindings below confirm
    // as 2 and 3.
    const type::Type* mat2x3 = types.Get<type::Matrix>(types.Get<type::Vector>(f32, 3u), 2u);
    EXPECT_EQ(Match({tm::kMat2X3, tm::kF32}, mat2x3), mat2x3);
    EXPECT_EQ(Match({tm::kMat3X2, tm::kF32}, mat2x3), nullptr);
    EXPECT_EQ(Match({tm::kMat2X3, tm::kF16}, mat2x3), nullptr);
    EXPECT_EQ(
        Match({tm::kMat, nm::kTemplateNumber0, nm::kTemplateNumber1, tm::kTemplateType0}, mat2x3),
        mat2x3);
    EXPECT_EQ(templates.Number(0), NumberBinding(2));
    EXPECT_EQ(templates.Number(1), NumberBinding(3));
    // The element converts and the result is a new vector type around it: vec2 of abstract-int
    // comes back as vec2 of f32. Callers must use the returned type and not the argument's.
    EXPECT_EQ(Match({tm::kVec2, tm::kF32}, Vec(ai, 2)), Vec(f32, 2));
    EXPECT_EQ(Match({tm::kVec4, tm::kF32}, Vec(f32, 2)), nullptr);
}

TEST_F(IntrinsicMatchersTest, PackedFlagIsTestedOnlyByPackedVec3) {
    // The third argument marks the vector as packed, which makes it a separate type from Vec(f32,
    // 3).
    const type::Type* packed = b.Types().Get<type::Vector>(f32, 3u, true);
    // The ordinary vector matchers accept a packed argument but rebuild the type from width and
    // element, so the packing is lost in the result. Only kPackedVec3 gives the packed type back,
    // and it refuses an unpacked one.
    EXPECT_EQ(Match({tm::kVec3, tm::kF32}, packed), Vec(f32, 3));
    EXPECT_EQ(Match({tm::kVec, nm::kTemplateNumber0, tm::kF32}, packed), Vec(f32, 3));
    EXPECT_EQ(Match({tm::kPackedVec3, tm::kTemplateType0}, packed), packed);
    EXPECT_EQ(Match({tm::kPackedVec3, tm::kF32}, Vec(f32, 3)), nullptr);
}

TEST_F(IntrinsicMatchersTest, ArrayMatchesRuntimeSizedArraysOnly) {
    auto& types = b.Types();
    const String array_t = {tm::kArray, tm::kTemplateType0};
    // Four elements with a stride of 4 give the size of 16. The fixed count is what makes this
    // array fail below; its element type is the same as that of the runtime-sized one.
    auto* fixed =
        types.Get<type::Array>(f32, types.Get<type::ConstantArrayCount>(4u), 4u, 16u, 4u, 4u);
    auto* runtime =
        types.Get<type::Array>(f32, types.Get<type::RuntimeArrayCount>(), 4u, 4u, 4u, 4u);
    EXPECT_EQ(Match(array_t, fixed), nullptr);
    const type::Type* out = Match(array_t, runtime);
    // Stops the test here on null, since the next line calls a method on the result.
    ASSERT_NE(out, nullptr);
    auto* arr = out->As<type::Array>();
    ASSERT_NE(arr, nullptr);
    // The result is not the argument but an array rebuilt from the element type and a runtime
    // count. Its layout values are all zero, so stride, size and alignment must be taken from the
    // original type.
    EXPECT_NE(arr, runtime);
    EXPECT_EQ(arr->ElemType(), f32);
    EXPECT_TRUE(arr->Count()->Is<type::RuntimeArrayCount>());
    EXPECT_EQ(arr->Stride(), 0u);
    EXPECT_EQ(arr->Size(), 0u);
    EXPECT_EQ(arr->Align(), 0u);
    EXPECT_EQ(arr->ImplicitStride(), 0u);
    EXPECT_EQ(templates.Type(0), f32);
}

TEST_F(IntrinsicMatchersTest, PtrMatchesAndBuilds) {
    auto& types = b.Types();
    // Match uses kOverloadTNM, where the last 0 is the number N and not A as in the note. The
    // matched access is therefore found in Number(0).
    const String ptr = {25, 10, 27, 0, 0};  // ptr<storage, array<T>, A>
    auto* runtime =
        types.Get<type::Array>(i32, types.Get<type::RuntimeArrayCount>(), 4u, 4u, 4u, 4u);
    auto* in_storage = types.Get<type::Pointer>(runtime, builtin::AddressSpace::kStorage,
                                                builtin::Access::kReadWrite);
    auto* in_private = types.Get<type::Pointer>(runtime, builtin::AddressSpace::kPrivate,
                                                builtin::Access::kReadWrite);
    // The string fixes the address space to storage, so a pointer that differs only in being
    // private is refused.
    EXPECT_EQ(Match(ptr, in_private), nullptr);
    const type::Type* matched = Match(ptr, in_storage);
    ASSERT_NE(matched, nullptr);
    EXPECT_EQ(templates.Type(0), i32);
    // Enum values such as an access mode are bound as plain uint32_t numbers. The binding does not
    // record which enum a value came from; the position in the string gives it its meaning.
    EXPECT_EQ(templates.Number(0),
              NumberBinding(static_cast<uint32_t>(builtin::Access::kReadWrite)));
    // Built from the bindings: the same pointer with the layout-free array.
    EXPECT_EQ(Build(ptr), matched);
    EXPECT_EQ(matched->FriendlyName(), "ptr<storage, array<i32>, read_write>");
}

TEST_F(IntrinsicMatchersTest, AtomicAndSamplers) {
    auto& types = b.Types();
    auto* atomic_u32 = types.Get<type::Atomic>(u32);
    // The element is matched against the set in turn: i32 refuses u32 and u32 accepts it. The
    // atomic rebuilt around u32 is the same object as the argument.
    EXPECT_EQ(Match({tm::kAtomic, tm::kIu32}, atomic_u32), atomic_u32);
    EXPECT_EQ(Match({tm::kAtomic, tm::kI32}, atomic_u32), nullptr);
    auto* sampler = types.Get<type::Sampler>(type::SamplerKind::kSampler);
    auto* comparison = types.Get<type::Sampler>(type::SamplerKind::kComparisonSampler);
    EXPECT_EQ(Match({tm::kSampler}, sampler), sampler);
    EXPECT_EQ(Match({tm::kSampler}, comparison), nullptr);
    // Samplers have no parts to read, so they can be built with no bindings at all.
    EXPECT_EQ(Build({tm::kSamplerComparison}), comparison);
}

TEST_F(IntrinsicMatchersTest, TexturesMatchTheirDimension) {
    auto& types = b.Types();
    auto* tex2d = types.Get<type::SampledTexture>(type::TextureDimension::k2d, f32);
    EXPECT_EQ(Match({tm::kTexture2D, tm::kTemplateType0}, tex2d), tex2d);
    // The sampled type would fit T, so the dimension alone causes the mismatch.
    EXPECT_EQ(Match({tm::kTexture3D, tm::kTemplateType0}, tex2d), nullptr);
    auto* depth_cube = types.Get<type::DepthTexture>(type::TextureDimension::kCube);
    EXPECT_EQ(Match({tm::kTextureDepthCube}, depth_cube), depth_cube);
    EXPECT_EQ(Match({tm::kTextureDepth2D}, depth_cube), nullptr);
    EXPECT_EQ(Build({tm::kTextureDepth2DArray}),
              types.Get<type::DepthTexture>(type::TextureDimension::k2dArray));
}

TEST_F(IntrinsicMatchersTest, StorageTextureFormatAndAccess) {
    auto& types = b.Types();
    const String str = {tm::kTextureStorage2D, nm::kF32TexelFormat, nm::kWrite};
    // Derives the subtype from the format, so that a type made here is the same object as the one
    // the matcher returns and the pointers can be compared.
    auto make = [&](builtin::TexelFormat format, builtin::Access access) {
        return types.Get<type::StorageTexture>(type::TextureDimension::k2d, format, access,
                                               type::StorageTexture::SubtypeFor(format, types));
    };
    auto* rgba8unorm = make(builtin::TexelFormat::kRgba8Unorm, builtin::Access::kWrite);
    EXPECT_EQ(Match(str, rgba8unorm), rgba8unorm);
    // The next three checks each change one thing from the matching case: the format, the access,
    // then the dimension. Each must be enough to fail on its own.
    EXPECT_EQ(Match(str, make(builtin::TexelFormat::kR32Sint, builtin::Access::kWrite)), nullptr);
    EXPECT_EQ(Match(str, make(builtin::TexelFormat::kRgba8Unorm, builtin::Access::kRead)), nullptr);
    EXPECT_EQ(Match({tm::kTextureStorage3D, nm::kF32TexelFormat, nm::kWrite}, rgba8unorm), nullptr);
    // The format set cannot build from the any state.
    EXPECT_EQ(Build(str), nullptr);
}

////////////////////////////////////////////////////////////////////////////////
// Builtin result structures
////////////////////////////////////////////////////////////////////////////////

TEST_F(IntrinsicMatchersTest, ResultStructuresBuildFromAnyOnly) {
    // T is bound by hand because a result structure cannot be matched against an argument, as the
    // check on modf_f32 below shows, and so cannot bind its own templates.
    templates.BindType(0, f32);
    const type::Type* modf_f32 = Build({tm::kModfResult, tm::kTemplateType0});
    ASSERT_NE(modf_f32, nullptr);
    EXPECT_EQ(modf_f32, BuildModfResult(b, f32));
    // Even the exact structure that was just built is refused, because these matchers answer the
    // any placeholder alone.
    EXPECT_EQ(Match({tm::kModfResult, tm::kTemplateType0}, modf_f32), nullptr);

    templates.BindNumber(0, NumberBinding(3));
    // T is still f32 from the start of the test, so with N at 3 the structure is named for vec3
    // and f32.
    const type::Type* frexp_vec3 =
        Build({tm::kFrexpResultVec, nm::kTemplateNumber0, tm::kTemplateType0});
    ASSERT_NE(frexp_vec3, nullptr);
    EXPECT_EQ(frexp_vec3->FriendlyName(), "__frexp_result_vec3_f32");
    EXPECT_EQ(Build({tm::kAtomicCompareExchangeResult, tm::kI32})->FriendlyName(),
              "__atomic_compare_exchange_result_i32");
    // M was not bound in this test, so the width is unknown and nothing is built, even though the
    // element type is fixed.
    EXPECT_EQ(Build({tm::kModfResultVec, nm::kTemplateNumber1, tm::kF32}), nullptr);
}

////////////////////////////////////////////////////////////////////////////////
// Number matchers
////////////////////////////////////////////////////////////////////////////////

TEST_F(IntrinsicMatchersTest, NumberMatchers) {
    // The three helpers turn enum values into the plain numbers that the matchers compare.
    auto as = [](builtin::AddressSpace a) { return NumberBinding(static_cast<uint32_t>(a)); };
    auto access = [](builtin::Access a) { return NumberBinding(static_cast<uint32_t>(a)); };
    auto format = [](builtin::TexelFormat f) { return NumberBinding(static_cast<uint32_t>(f)); };
    const NumberBinding kAny = NumberBinding::Any();

    // Single values also build from the any state.
    EXPECT_EQ(MatchNumber(nm::kStorage, kAny), as(builtin::AddressSpace::kStorage));
    EXPECT_EQ(MatchNumber(nm::kWorkgroup, kAny), as(builtin::AddressSpace::kWorkgroup));
    EXPECT_EQ(MatchNumber(nm::kWrite, kAny), access(builtin::Access::kWrite));
    EXPECT_EQ(MatchNumber(nm::kReadWrite, kAny), access(builtin::Access::kReadWrite));
    EXPECT_FALSE(MatchNumber(nm::kStorage, as(builtin::AddressSpace::kUniform)).IsValid());
    EXPECT_FALSE(MatchNumber(nm::kReadWrite, access(builtin::Access::kRead)).IsValid());

    // Sets reject the any state and pass members through.
    EXPECT_FALSE(MatchNumber(nm::kWorkgroupOrStorage, kAny).IsValid());
    EXPECT_FALSE(MatchNumber(nm::kFunctionPrivateWorkgroup, kAny).IsValid());
    EXPECT_FALSE(MatchNumber(nm::kF32TexelFormat, kAny).IsValid());
    EXPECT_EQ(MatchNumber(nm::kWorkgroupOrStorage, as(builtin::AddressSpace::kStorage)),
              as(builtin::AddressSpace::kStorage));
    // A value outside the set is refused, even if another set has it: private fails here but
    // passes for function, private or workgroup in the next check.
    EXPECT_FALSE(
        MatchNumber(nm::kWorkgroupOrStorage, as(builtin::AddressSpace::kPrivate)).IsValid());
    EXPECT_EQ(MatchNumber(nm::kFunctionPrivateWorkgroup, as(builtin::AddressSpace::kPrivate)),
              as(builtin::AddressSpace::kPrivate));
    // The signed format passes in its own set and is refused by the unsigned one below, although
    // both have a two-channel 32-bit format.
    EXPECT_EQ(MatchNumber(nm::kI32TexelFormat, format(builtin::TexelFormat::kRg32Sint)),
              format(builtin::TexelFormat::kRg32Sint));
    EXPECT_FALSE(
        MatchNumber(nm::kU32TexelFormat, format(builtin::TexelFormat::kRg32Sint)).IsValid());
    EXPECT_EQ(MatchNumber(nm::kF32TexelFormat, format(builtin::TexelFormat::kBgra8Unorm)),
              format(builtin::TexelFormat::kBgra8Unorm));
}

////////////////////////////////////////////////////////////////////////////////
// Data model
////////////////////////////////////////////////////////////////////////////////

TEST(IntrinsicTableDataTest, CtorConvIntrinsicNames) {
    // The cast allows values with no enumerator, so the checks can cover both ends of the range.
    // Matrices start at 8 and run by columns, then rows: mat3x3 is 8 + 3 + 1 = 12 and mat4x4 is 8
    // + 6 + 2 = 16. The first value past the end, 18, gives <unknown>.
    auto name = [](int32_t v) { return std::string(str(static_cast<CtorConvIntrinsic>(v))); };
    EXPECT_EQ(name(-1), "<none>");
    EXPECT_EQ(name(0), "i32");
    EXPECT_EQ(name(4), "bool");
    EXPECT_EQ(name(7), "vec4");
    EXPECT_EQ(name(8), "mat2x2");
    EXPECT_EQ(name(12), "mat3x3");
    EXPECT_EQ(name(16), "mat4x4");
    EXPECT_EQ(name(17), "packedVec3");
    EXPECT_EQ(name(18), "<unknown>");
    EXPECT_EQ(name(-2), "<unknown>");
}

TEST(IntrinsicTableDataTest, AnyIsAPlaceholderType) {
    Any any;
    EXPECT_EQ(any.FriendlyName(), "<any>");
    EXPECT_EQ(any.unique_hash, 0u);
    // Any does not even equal itself, so a comparison through Equals cannot be used to recognize
    // it.
    EXPECT_FALSE(any.Equals(any));
    EXPECT_TRUE(any.Flags().Empty());
    EXPECT_EQ(any.Size(), 0u);
    EXPECT_EQ(any.Align(), 0u);
    EXPECT_EQ(std::string(any.TypeInfo().name), "vesk::resolver::Any");
}

TEST(IntrinsicTableDataTest, OverloadFlagsStages) {
    const OverloadFlags flags(OverloadFlags::kBuiltin | OverloadFlags::kFragmentStage |
                              OverloadFlags::kComputeStage | OverloadFlags::kMustUse);
    EXPECT_TRUE(flags.Contains(OverloadFlags::kBuiltin));
    EXPECT_FALSE(flags.Contains(OverloadFlags::kOperator));
    // Two stages are set, so the mask has two bits, 4 + 2 = 6. The builtin and must-use flags are
    // left out of it, while the raw bits below hold all four flags.
    EXPECT_EQ(flags.PipelineStages(), 6u);
    EXPECT_EQ(flags.bits, 0xE1u);
    // Checked at compile time, so a change to the size of the flags breaks the build and not just
    // the test.
    static_assert(sizeof(OverloadFlags) == 8);
}

// Indices in a matcher string select directly from these arrays, so a null entry would otherwise
// go unnoticed until some overload used that index.
TEST(IntrinsicTableDataTest, MatcherArraysAreComplete) {
    IntrinsicMatchers matchers;
    for (auto* m : matchers.Arrays().type_matchers) {
        EXPECT_NE(m, nullptr);
    }
    for (auto* m : matchers.Arrays().number_matchers) {
        EXPECT_NE(m, nullptr);
    }
}

}  // namespace
}  // namespace vesk::resolver
