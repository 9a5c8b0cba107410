/*
 * Checks naming, layout, conversion, element access, predicates and constructor assertions of the
 * types, mainly with tables whose rows a loop runs one by one. The fixture builds types through a
 * manager that returns one object for equal requests, so expected types are compared by address. A
 * new row must therefore take its types from the fixture's manager, as an equal type from another
 * manager has a different address. The constructor tests instead build types on the stack, outside
 * the manager, while a recorder collects the assertion messages to compare.
 */
#include "vesk/type/type.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "vesk/program_id.h"
#include "vesk/sem/array_count.h"
#include "vesk/symbol_table.h"
#include "vesk/type/abstract_float.h"
#include "vesk/type/abstract_int.h"
#include "vesk/type/array.h"
#include "vesk/type/atomic.h"
#include "vesk/type/bool.h"
#include "vesk/type/depth_multisampled_texture.h"
#include "vesk/type/depth_texture.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/f16.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/matrix.h"
#include "vesk/type/multisampled_texture.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/sampled_texture.h"
#include "vesk/type/sampler.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/type_test_support.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/type/void.h"

namespace vesk::type::test {

/// A type whose flags are chosen by the test, to exercise the checks of the base constructor.
class FlagsOnlyType final : public utils::Castable<FlagsOnlyType, Type> {
  public:
    // The hash is a plain 0 because the tests build this type on the stack and do not look it up
    // in a manager. What matters is that the flags reach the base constructor unchanged, so that a
    // combination no real type uses can be tried.
    explicit FlagsOnlyType(type::Flags flags) : Base(0u, flags) {}
    bool Equals(const UniqueNode&) const override { return false; }
    std::string FriendlyName() const override { return "<flags-only>"; }
    const Type* Clone(TypeCloneContext&) const override { return nullptr; }
};

}  // namespace vesk::type::test

VESK_INSTANTIATE_TYPEINFO(vesk::type::test::FlagsOnlyType);

namespace vesk::type {
namespace {

using test::FlagsOnlyType;
using AS = builtin::AddressSpace;
using Access = builtin::Access;

/// Shorthands over one type manager.
class TypeTest : public testing::Test {
  public:
    // The scalar helpers take no arguments, so repeated calls within one test return the same
    // pointer. The tables rely on this when they name a type once as input and again as the
    // expected result.
    const Type* void_() { return ty.Get<Void>(); }
    const Type* bool_() { return ty.Get<Bool>(); }
    const Type* i32() { return ty.Get<I32>(); }
    const Type* u32() { return ty.Get<U32>(); }
    const Type* f32() { return ty.Get<F32>(); }
    const Type* f16() { return ty.Get<F16>(); }
    const Type* aint() { return ty.Get<AbstractInt>(); }
    const Type* afloat() { return ty.Get<AbstractFloat>(); }
    const Vector* vec(const Type* el, uint32_t n, bool packed = false) {
        return ty.Get<Vector>(el, n, packed);
    }
    // The order of the arguments follows the printed name, columns before rows, while the manager
    // takes the column vector first. For example, mat(f32(), 2, 3) makes two columns of vec3<f32>,
    // named mat2x3<f32>.
    const Matrix* mat(const Type* el, uint32_t columns, uint32_t rows) {
        return ty.Get<Matrix>(vec(el, rows), columns);
    }
    /// An array with a constant count and an implicit stride (element size and alignment).
    const Array* array(const Type* el, uint32_t n) {
        // The element size serves as both the stride and the implicit stride, so the name carries
        // no @stride prefix. This fits elements whose size is a multiple of their alignment, such
        // as f32 or vec2<f32>. A vec3<f32> element would get a stride of 12 although its alignment
        // is 16, so it needs an explicit Get with its own numbers.
        return ty.Get<Array>(el, ty.Get<ConstantArrayCount>(n), el->Align(), el->Size() * n,
                             el->Size(), el->Size());
    }
    const Array* runtime_array(const Type* el) {
        // The size passed is that of a single element, as the count is not known: an array<u32>
        // reports 4 bytes.
        return ty.Get<Array>(el, ty.Get<RuntimeArrayCount>(), el->Align(), el->Size(), el->Size(),
                             el->Size());
    }
    const Array* override_array(const Type* el) {
        // As for the runtime array, one element stands in for the size. The two differ in their
        // flags: this one is expected to keep the fixed footprint.
        return ty.Get<Array>(el, ty.Get<sem::UnnamedOverrideArrayCount>(nullptr), el->Align(),
                             el->Size(), el->Size(), el->Size());
    }
    // The caller gives the offsets, alignment and size by hand and nothing here checks them
    // against the members, so a row must state a consistent layout itself.
    const Struct* structure(std::string_view name,
                            std::vector<std::pair<const Type*, uint32_t>> members,
                            uint32_t align,
                            uint32_t size) {
        utils::Vector<const StructMember*, 4> list;
        uint32_t index = 0;
        for (auto& [type, offset] : members) {
            // Members are new objects on each call, named m0, m1 and so on. A repeated request for
            // the same struct must still return the first struct, so its identity cannot rest on
            // the member pointers.
            list.Push(ty.Create<StructMember>(symbols.Register("m" + std::to_string(index)), type,
                                              index, offset, type->Align(), type->Size(),
                                              StructMemberAttributes{}));
            index++;
        }
        // The last two arguments are the same size, so padding at the end of the struct is not
        // told apart from its content.
        return ty.Get<Struct>(symbols.Register(name), list, align, size, size);
    }

    // Declared before the manager, so it is destroyed after the types whose names it supplied.
    SymbolTable symbols{ProgramID::New()};
    Manager ty;
};

// Holds a maker instead of a finished type, so that the loop can issue the same request twice and
// compare the addresses. The maker takes the fixture as an argument, which lets the lambdas do
// without captures.
struct TypeCase {
    std::function<const Type*(TypeTest&)> make;
    const char* name;
    uint32_t size;
    uint32_t align;
    Flags flags;
};

static constexpr Flags kAll = Flags::All();
static constexpr Flags kNone = Flags{};

TEST_F(TypeTest, NameSizeAlignAndFlags) {
    // Sizes and alignments follow from the element. A vec3<f32> has 3 * 4 = 12 bytes but aligns as
    // four elements, 16, while its packed form aligns as one, 4. A matrix pads its columns to
    // their alignment: a vec3<f16> takes 6 bytes aligned to 8, so mat2x3<f16> has 2 * 8 = 16
    // bytes, and mat3x3<f32> has 3 * 16 = 48. Types without a layout of their own, such as
    // pointers and textures, report 0 for both.
    const TypeCase cases[] = {
        {[](TypeTest& t) { return t.void_(); }, "void", 0, 0, kNone},
        {[](TypeTest& t) { return t.bool_(); }, "bool", 4, 4, kAll},
        {[](TypeTest& t) { return t.i32(); }, "i32", 4, 4, kAll},
        {[](TypeTest& t) { return t.u32(); }, "u32", 4, 4, kAll},
        {[](TypeTest& t) { return t.f32(); }, "f32", 4, 4, kAll},
        {[](TypeTest& t) { return t.f16(); }, "f16", 2, 2, kAll},
        {[](TypeTest& t) { return t.aint(); }, "abstract-int", 0, 0, kAll},
        {[](TypeTest& t) { return t.afloat(); }, "abstract-float", 0, 0, kAll},
        {[](TypeTest& t) { return t.vec(t.f32(), 2); }, "vec2<f32>", 8, 8, kAll},
        {[](TypeTest& t) { return t.vec(t.f32(), 3); }, "vec3<f32>", 12, 16, kAll},
        {[](TypeTest& t) { return t.vec(t.f32(), 3, true); }, "__packed_vec3<f32>", 12, 4, kAll},
        {[](TypeTest& t) { return t.vec(t.f32(), 4); }, "vec4<f32>", 16, 16, kAll},
        {[](TypeTest& t) { return t.vec(t.f16(), 3); }, "vec3<f16>", 6, 8, kAll},
        {[](TypeTest& t) { return t.vec(t.bool_(), 2); }, "vec2<bool>", 8, 8, kAll},
        {[](TypeTest& t) { return t.mat(t.f16(), 2, 3); }, "mat2x3<f16>", 16, 8, kAll},
        {[](TypeTest& t) { return t.mat(t.f32(), 2, 3); }, "mat2x3<f32>", 32, 16, kAll},
        {[](TypeTest& t) { return t.mat(t.f32(), 3, 3); }, "mat3x3<f32>", 48, 16, kAll},
        {[](TypeTest& t) { return t.mat(t.f16(), 4, 2); }, "mat4x2<f16>", 16, 4, kAll},
        {[](TypeTest& t) { return t.array(t.f32(), 4); }, "array<f32, 4>", 16, 4, kAll},
        {[](TypeTest& t) {
             // The explicit stride of 16 differs from the implicit stride of 4, which is what
             // brings @stride(16) into the name. The size follows the explicit one: 4 * 16 = 64.
             return t.ty.Get<Array>(t.f32(), t.ty.Get<ConstantArrayCount>(4u), 4u, 64u, 16u, 4u);
         },
         "@stride(16) array<f32, 4>", 64, 4, kAll},
        {[](TypeTest& t) { return t.runtime_array(t.u32()); }, "array<u32>", 4, 4, kNone},
        {[](TypeTest& t) { return t.override_array(t.f32()); },
         "array<f32, [unnamed override-expression]>", 4, 4, Flags{Flag::kFixedFootprint}},
        {[](TypeTest& t) { return t.ty.Get<Pointer>(t.i32(), AS::kStorage, Access::kRead); },
         "ptr<storage, i32, read>", 0, 0, kNone},
        {[](TypeTest& t) { return t.ty.Get<Pointer>(t.f32(), AS::kUndefined, Access::kReadWrite); },
         "ptr<f32, read_write>", 0, 0, kNone},
        {[](TypeTest& t) { return t.ty.Get<Reference>(t.u32(), AS::kStorage, Access::kReadWrite); },
         "ref<storage, u32, read_write>", 0, 0, kNone},
        {[](TypeTest& t) { return t.ty.Get<Atomic>(t.u32()); }, "atomic<u32>", 4, 4,
         Flags{Flag::kCreationFixedFootprint, Flag::kFixedFootprint}},
        {[](TypeTest& t) { return t.ty.Get<Sampler>(SamplerKind::kSampler); }, "sampler", 0, 0,
         kNone},
        {[](TypeTest& t) { return t.ty.Get<Sampler>(SamplerKind::kComparisonSampler); },
         "sampler_comparison", 0, 0, kNone},
        {[](TypeTest& t) { return t.ty.Get<DepthTexture>(TextureDimension::kCubeArray); },
         "texture_depth_cube_array", 0, 0, kNone},
        {[](TypeTest& t) { return t.ty.Get<DepthMultisampledTexture>(TextureDimension::k2d); },
         "texture_depth_multisampled_2d", 0, 0, kNone},
        {[](TypeTest& t) { return t.ty.Get<SampledTexture>(TextureDimension::k2dArray, t.f32()); },
         "texture_2d_array<f32>", 0, 0, kNone},
        {[](TypeTest& t) { return t.ty.Get<MultisampledTexture>(TextureDimension::k2d, t.i32()); },
         "texture_multisampled_2d<i32>", 0, 0, kNone},
        {[](TypeTest& t) {
             // The f32 passed last does not show in the name, which is made from the dimension,
             // the texel format and the access.
             return t.ty.Get<StorageTexture>(
                 TextureDimension::k2d, builtin::TexelFormat::kRgba8Unorm, Access::kWrite, t.f32());
         },
         "texture_storage_2d<rgba8unorm, write>", 0, 0, kNone},
        {[](TypeTest& t) { return t.ty.Get<ExternalTexture>(); }, "texture_external", 0, 0, kNone},
        {[](TypeTest& t) {
             // The vec3<f32> needs alignment 16, so it starts at 16 and ends at 28. Rounding up to
             // the struct alignment gives 32.
             return t.structure("S", {{t.f32(), 0}, {t.vec(t.f32(), 3), 16}}, 16, 32);
         },
         "S", 32, 16, kAll},
        {[](TypeTest& t) { return t.structure("Empty", {}, 1, 0); }, "Empty", 0, 1, kAll},
        {[](TypeTest& t) {
             // The atomic member takes away constructibility from the whole struct but leaves both
             // footprint flags.
             return t.structure("WithAtomic", {{t.ty.Get<Atomic>(t.i32()), 0}}, 4, 4);
         },
         "WithAtomic", 4, 4, Flags{Flag::kCreationFixedFootprint, Flag::kFixedFootprint}},
        {[](TypeTest& t) {
             // A runtime-sized member clears the three flags of the struct, since its footprint is
             // not known.
             return t.structure("WithRuntimeArray", {{t.runtime_array(t.f32()), 0}}, 4, 4);
         },
         "WithRuntimeArray", 4, 4, kNone},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Type* type = c.make(*this);
        // Ends the whole test on null, because the lines below dereference the pointer.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->FriendlyName(), c.name);
        EXPECT_EQ(type->Size(), c.size);
        EXPECT_EQ(type->Align(), c.align);
        // Compares the complete set of flags, so an extra flag fails as well as a lacking one. The
        // next three checks then tie each predicate to its own flag.
        EXPECT_EQ(type->Flags().Value(), c.flags.Value());
        EXPECT_EQ(type->IsConstructible(), c.flags.Contains(Flag::kConstructible));
        EXPECT_EQ(type->HasCreationFixedFootprint(),
                  c.flags.Contains(Flag::kCreationFixedFootprint));
        EXPECT_EQ(type->HasFixedFootprint(), c.flags.Contains(Flag::kFixedFootprint));
        // Every type but a reference converts to itself with rank 0.
        EXPECT_EQ(Type::ConversionRank(type, type), type->Is<Reference>() ? -1 : 0);
        // Asking again gives the same object.
        EXPECT_EQ(c.make(*this), type);
    }
}

// A rank of 0 means that no conversion is needed, a positive rank orders the possible conversions,
// and -1 means that there is none. Vectors, matrices and arrays take the rank of their elements
// when their shapes match: vec3 of abstract-int to vec3<f32> ranks 6, as abstract-int to f32 does.
TEST_F(TypeTest, ConversionRank) {
    auto* ref = ty.Get<Reference>(f32(), AS::kFunction, Access::kReadWrite);
    auto* s_abstract = structure("S_abstract", {{aint(), 0}}, 4, 4);
    auto* s_i32 = structure("S_i32", {{i32(), 0}}, 4, 4);
    auto* s_u32 = structure("S_u32", {{u32(), 0}}, 4, 4);
    // Must run before the table is evaluated, as the ranks come from this list: a concrete struct
    // ranks by its position counted from 1, so S_i32 gets 1 and S_u32 gets 2. The link goes one
    // way, and converting S_i32 back to S_abstract gives -1.
    s_abstract->SetConcreteTypes(utils::Vector<const Struct*, 2>{s_i32, s_u32});

    struct Case {
        const Type* from;
        const Type* to;
        int32_t rank;
    };
    // A reference converts to its stored type with rank 0 but not to itself, and the load does not
    // combine with a change of type, as the i32 row shows. The packed flag of a vector does not
    // affect the rank, whereas a different width, matrix shape or array count gives -1.
    const Case cases[] = {
        {afloat(), f32(), 1},
        {afloat(), f16(), 2},
        {afloat(), u32(), -1},
        {aint(), i32(), 3},
        {aint(), u32(), 4},
        {aint(), afloat(), 5},
        {aint(), f32(), 6},
        {aint(), f16(), 7},
        {aint(), bool_(), -1},
        {f32(), afloat(), -1},
        {i32(), u32(), -1},
        {ref, f32(), 0},
        {ref, ref, -1},
        {ref, i32(), -1},
        {vec(aint(), 3), vec(f32(), 3), 6},
        {vec(aint(), 2), vec(i32(), 3), -1},
        {vec(f32(), 3), vec(f32(), 3, true), 0},
        {vec(f32(), 2), vec(f32(), 3), -1},
        {mat(afloat(), 2, 3), mat(f16(), 2, 3), 2},
        {mat(afloat(), 2, 3), mat(f16(), 3, 2), -1},
        {array(aint(), 4), array(i32(), 4), 3},
        {array(aint(), 4), array(i32(), 3), -1},
        {s_abstract, s_i32, 1},
        {s_abstract, s_u32, 2},
        {s_i32, s_abstract, -1},
        {array(s_abstract, 2), array(s_u32, 2), 2},
        {f32(), nullptr, -1},
        {f32(), vec(f32(), 2), -1},
    };
    for (auto& c : cases) {
        // One row has a null target, so the trace text must test the pointers before it asks for a
        // name.
        SCOPED_TRACE((c.from ? c.from->FriendlyName() : "null") + " -> " +
                     (c.to ? c.to->FriendlyName() : "null"));
        EXPECT_EQ(Type::ConversionRank(c.from, c.to), c.rank);
    }
}

// The common type is the one that the others convert to, whatever their order: abstract-int with
// abstract-float gives abstract-float both ways round. An empty list, or types with no conversion
// between them such as i32 and u32, gives null.
TEST_F(TypeTest, Common) {
    struct Case {
        utils::Vector<const Type*, 4> types;
        const Type* common;
    };
    const Case cases[] = {
        {{}, nullptr},
        {{i32()}, i32()},
        {{aint(), f32(), afloat()}, f32()},
        {{aint(), afloat()}, afloat()},
        {{afloat(), aint()}, afloat()},
        {{i32(), u32()}, nullptr},
        {{aint(), i32(), aint()}, i32()},
        {{vec(aint(), 2), vec(f16(), 2)}, vec(f16(), 2)},
        {{f32(), i32()}, nullptr},
    };
    for (auto& c : cases) {
        EXPECT_EQ(Type::Common(c.types), c.common);
    }
}

TEST_F(TypeTest, ElementOfAndDeepestElementOf) {
    // A null `deepest` stands for the row's own type, which saves building the struct a third
    // time.
    struct Case {
        const Type* type;
        const Type* element;
        uint32_t element_count;
        const Type* deepest;
        uint32_t deepest_count;
    };
    // The counts start at 99 so that levels which leave them unchanged are visible.
    const Case cases[] = {
        {f32(), f32(), 1, f32(), 1},
        {vec(i32(), 3), i32(), 3, i32(), 3},
        {mat(f32(), 4, 3), vec(f32(), 3), 4, f32(), 12},
        {mat(f32(), 3, 2), vec(f32(), 2), 3, f32(), 6},
        {array(vec(f32(), 2), 5), vec(f32(), 2), 5, f32(), 10},
        {runtime_array(vec(f32(), 4)), vec(f32(), 4), 99, f32(), 396},
        {array(runtime_array(f32()), 2), runtime_array(f32()), 2, f32(), 0},
        {structure("S", {{f32(), 0}}, 4, 4), structure("S", {}, 0, 0), 1, nullptr, 1},
        {ty.Get<Sampler>(SamplerKind::kSampler), ty.Get<Sampler>(SamplerKind::kSampler), 1,
         ty.Get<Sampler>(SamplerKind::kSampler), 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.type->FriendlyName());
        uint32_t count = 99;
        EXPECT_EQ(Type::ElementOf(c.type, &count), c.element);
        EXPECT_EQ(count, c.element_count);
        // The count argument is optional, and leaving it out must not change the element returned.
        EXPECT_EQ(Type::ElementOf(c.type), c.element);

        // The call above has overwritten the count, so it is set again to keep the two results
        // independent.
        count = 99;
        const Type* deepest = Type::DeepestElementOf(c.type, &count);
        EXPECT_EQ(deepest, c.deepest ? c.deepest : c.type);
        EXPECT_EQ(count, c.deepest_count);
    }
}

TEST_F(TypeTest, Predicates) {
    // Each row: the type, then the expected result of each predicate in the order of `names`.
    const char* names[] = {"IsScalar",
                           "IsNumericScalar",
                           "IsFloatScalar",
                           "IsFloatVector",
                           "IsFloatMatrix",
                           "IsIntegerScalar",
                           "IsSignedIntegerScalar",
                           "IsUnsignedIntegerScalarOrVector",
                           "IsSignedIntegerScalarOrVector",
                           "IsIntegerScalarOrVector",
                           "IsBoolScalarOrVector",
                           "IsNumericScalarOrVector",
                           "IsScalarVector",
                           "IsHandle",
                           "HoldsAbstract"};
    // The order here must match `names` and the columns of the table, because the loop reads them
    // with one index. Adding a predicate means changing the three places together.
    auto eval = [](const Type* t) {
        return std::vector<bool>{t->IsScalar(),
                                 t->IsNumericScalar(),
                                 t->IsFloatScalar(),
                                 t->IsFloatVector(),
                                 t->IsFloatMatrix(),
                                 t->IsIntegerScalar(),
                                 t->IsSignedIntegerScalar(),
                                 t->IsUnsignedIntegerScalarOrVector(),
                                 t->IsSignedIntegerScalarOrVector(),
                                 t->IsIntegerScalarOrVector(),
                                 t->IsBoolScalarOrVector(),
                                 t->IsNumericScalarOrVector(),
                                 t->IsScalarVector(),
                                 t->IsHandle(),
                                 t->HoldsAbstract()};
    };
    struct Case {
        const Type* type;
        // Needs one entry per predicate: the loop runs to the length of the evaluated list and
        // indexes this one without a bounds check.
        std::vector<bool> expected;
    };
    // The columns are not exclusive. An abstract-int is expected to count as a float scalar and as
    // a signed integer scalar, yet IsIntegerScalar is false for it while IsIntegerScalarOrVector
    // is true. HoldsAbstract looks inside composites: the struct SA is true because of its vec2 of
    // abstract-float, and the empty struct is false.
    const Case cases[] = {
        {f32(), {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
        {aint(), {1, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1}},
        {afloat(), {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}},
        {i32(), {1, 1, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0, 0, 0}},
        {u32(), {1, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0}},
        {bool_(), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
        {vec(f16(), 2), {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}},
        {vec(u32(), 4), {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0}},
        {vec(aint(), 3), {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 1}},
        {vec(bool_(), 3), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0}},
        {mat(afloat(), 2, 2), {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {array(aint(), 2), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {structure("SA", {{f32(), 0}, {vec(afloat(), 2), 8}}, 8, 16),
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {structure("SE", {}, 1, 0), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {ty.Get<Sampler>(SamplerKind::kSampler), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {ty.Get<ExternalTexture>(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {void_(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (auto& c : cases) {
        auto got = eval(c.type);
        for (size_t i = 0; i < got.size(); i++) {
            EXPECT_EQ(got[i], c.expected[i]) << c.type->FriendlyName() << " " << names[i];
        }
    }
    // These predicates are tried on a few chosen types instead of taking a column in each row. A
    // matrix is square when columns equal rows, so 3 by 3 passes and 3 by 2 does not.
    EXPECT_TRUE(mat(f32(), 3, 3)->IsSquareFloatMatrix());
    EXPECT_FALSE(mat(f32(), 3, 2)->IsSquareFloatMatrix());
    EXPECT_TRUE(vec(aint(), 2)->IsAbstractIntVector());
    EXPECT_TRUE(aint()->IsAbstractIntScalarOrVector());
    EXPECT_FALSE(afloat()->IsAbstractIntScalarOrVector());
    EXPECT_TRUE(vec(afloat(), 2)->IsAbstractFloatScalarOrVector());
    EXPECT_TRUE(mat(f16(), 2, 4)->IsFloatScalarOrVectorOrMatrix());
}

// UnwrapRef and UnwrapPtr each strip their own kind and return other types unchanged. UnwrapPtr
// goes through nested pointers: a pointer to a pointer to i32 ends at i32.
TEST_F(TypeTest, Unwrap) {
    auto* ref = ty.Get<Reference>(i32(), AS::kPrivate, Access::kReadWrite);
    auto* ptr = ty.Get<Pointer>(i32(), AS::kPrivate, Access::kReadWrite);
    auto* ptr_ptr = ty.Get<Pointer>(ptr, AS::kFunction, Access::kReadWrite);
    EXPECT_EQ(ref->UnwrapRef(), i32());
    EXPECT_EQ(ptr->UnwrapRef(), ptr);
    EXPECT_EQ(ptr_ptr->UnwrapPtr(), i32());
    EXPECT_EQ(ref->UnwrapPtr(), ref);
}

// The types are locals built directly, so an invalid one does not enter the manager. A failed
// assertion is recorded and the constructor carries on, which lets one test cover many failures.
TEST_F(TypeTest, ConstructorChecks) {
    test::IceRecorder ice;
    struct Case {
        // The full text of the single assertion expected, or null if the constructor must accept
        // the arguments.
        std::function<void(TypeTest&)> make;
        const char* message;
    };
    // Each failing row breaks one condition, because exactly one message is expected: a width of 1
    // fails the lower bound but meets the upper. The texts repeat the condition as written in the
    // constructor, so rewording an assertion means changing its row. The last two rows show that a
    // constructible type must also have a creation-fixed footprint, while a fixed footprint may
    // stand alone.
    const Case cases[] = {
        {[](TypeTest& t) { Vector v(t.f32(), 1); }, "VESK_ASSERT(Type, width_ > 1)"},
        {[](TypeTest& t) { Vector v(t.f32(), 5); }, "VESK_ASSERT(Type, width_ < 5)"},
        {[](TypeTest& t) { Matrix m(t.vec(t.f32(), 2), 1); }, "VESK_ASSERT(AST, columns_ > 1)"},
        {[](TypeTest& t) { Matrix m(t.vec(t.f32(), 2), 5); }, "VESK_ASSERT(AST, columns_ < 5)"},
        {[](TypeTest& t) {
             // The column vector need not come from the manager. It is declared first so that it
             // outlives the matrix that refers to it.
             Vector v(t.f32(), 2);
             Matrix m(&v, 2);
         },
         nullptr},
        {[](TypeTest& t) { Array a(nullptr, t.ty.Get<RuntimeArrayCount>(), 4, 4, 4, 4); },
         "VESK_ASSERT(Type, element_)"},
        {[](TypeTest& t) {
             Pointer p(t.ty.Get<Reference>(t.f32(), AS::kPrivate, Access::kReadWrite), AS::kPrivate,
                       Access::kReadWrite);
         },
         "VESK_ASSERT(Type, !subtype->Is<Reference>())"},
        {[](TypeTest& t) { Pointer p(t.f32(), AS::kPrivate, Access::kUndefined); },
         "VESK_ASSERT(Type, access != builtin::Access::kUndefined)"},
        {[](TypeTest& t) { Reference r(t.f32(), AS::kPrivate, Access::kUndefined); },
         "VESK_ASSERT(Type, access != builtin::Access::kUndefined)"},
        {[](TypeTest& t) {
             Atomic a(t.ty.Get<Reference>(t.i32(), AS::kStorage, Access::kReadWrite));
         },
         "VESK_ASSERT(AST, !subtype->Is<Reference>())"},
        {[](TypeTest&) { FlagsOnlyType f(Flags{Flag::kConstructible}); },
         "VESK_ASSERT(Type, HasCreationFixedFootprint())"},
        {[](TypeTest&) { FlagsOnlyType f(Flags{Flag::kFixedFootprint}); }, nullptr},
    };
    for (auto& c : cases) {
        // Drops the messages of the previous row, which would otherwise be counted for this one.
        ice.Clear();
        c.make(*this);
        if (c.message) {
            // The size is asserted, not just expected, because the next line reads the first
            // message.
            ASSERT_EQ(ice.messages().size(), 1u) << c.message;
            EXPECT_EQ(ice.messages()[0], c.message);
        } else {
            EXPECT_TRUE(ice.messages().empty());
        }
    }
}

TEST_F(TypeTest, MatrixRowChecks) {
    test::IceRecorder ice;
    Vector v1(f32(), 1);
    Vector v5(f32(), 5);
    // The two vectors have already failed their own width checks. Clearing here leaves just what
    // the matrices report.
    ice.Clear();
    // Two columns is a valid count, so the messages concern the rows alone, which come from the
    // vector widths 1 and 5. They are expected in the order of construction.
    Matrix m1(&v1, 2);
    Matrix m5(&v5, 2);
    EXPECT_EQ(ice.messages(), (std::vector<std::string>{"VESK_ASSERT(AST, rows_ > 1)",
                                                        "VESK_ASSERT(AST, rows_ < 5)"}));
}

// Equality holds across managers although the addresses differ. Abstract-int and abstract-float
// are compared both ways because Equals is virtual and each direction runs another class's
// override.
TEST_F(TypeTest, ScalarEquality) {
    Manager other;
    EXPECT_NE(other.Get<F16>(), f16());
    EXPECT_TRUE(other.Get<F16>()->Equals(*f16()));
    EXPECT_FALSE(aint()->Equals(*afloat()));
    EXPECT_FALSE(afloat()->Equals(*aint()));
    EXPECT_FALSE(i32()->Equals(*u32()));
    // The hash must depend on the type and not on the manager that made it, or equal types would
    // hash differently.
    EXPECT_EQ(i32()->unique_hash, other.Get<I32>()->unique_hash);
}

}  // namespace
}  // namespace vesk::type
