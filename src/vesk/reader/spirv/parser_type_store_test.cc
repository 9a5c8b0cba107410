// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/parser_type_store.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/program_builder.h"

namespace vesk::reader::spirv {
namespace {

using AS = builtin::AddressSpace;
using Acc = builtin::Access;
using Dim = type::TextureDimension;
using Fmt = builtin::TexelFormat;

// Checks that the type store hands out a single object for equal requests, so that types can be
// compared by address. The fixture gives each of its tests a new store, plus a builder that only
// supplies the symbols naming aliases and structures. The tests move from equal requests to
// requests that differ, then to the values kept in the objects, the lookup of named types and the
// mapping of integer types to unsigned ones. The last test works without the fixture and grows one
// store far enough to show that early objects stay where they are.
class SpirvReaderTypeStoreTest : public testing::Test {
  protected:
    ParserTypeStore s;
    ProgramBuilder b;
};

// Both sides are pointers, so EXPECT_EQ compares addresses: two separate objects with equal fields
// would fail here.
TEST_F(SpirvReaderTypeStoreTest, EqualRequestsGiveOneObject) {
    EXPECT_EQ(s.Void(), s.Void());
    EXPECT_EQ(s.Bool(), s.Bool());
    EXPECT_EQ(s.U32(), s.U32());
    EXPECT_EQ(s.F32(), s.F32());
    EXPECT_EQ(s.I32(), s.I32());
    EXPECT_EQ(s.Pointer(s.F32(), AS::kPrivate, Acc::kRead),
              s.Pointer(s.F32(), AS::kPrivate, Acc::kRead));
    EXPECT_EQ(s.Reference(s.F32(), AS::kPrivate, Acc::kRead),
              s.Reference(s.F32(), AS::kPrivate, Acc::kRead));
    EXPECT_EQ(s.Vector(s.I32(), 4), s.Vector(s.I32(), 4));
    EXPECT_EQ(s.Matrix(s.F32(), 3, 2), s.Matrix(s.F32(), 3, 2));
    EXPECT_EQ(s.Array(s.U32(), 5, 8), s.Array(s.U32(), 5, 8));
    // Name and second argument are both equal in these two checks, so they do not tell which of
    // them the lookup uses; NamedTypesAreKeyedByNameAlone does.
    EXPECT_EQ(s.Alias(b.Sym("A"), s.F32()), s.Alias(b.Sym("A"), s.F32()));
    EXPECT_EQ(s.Struct(b.Sym("S"), {s.F32()}), s.Struct(b.Sym("S"), {s.F32()}));
    EXPECT_EQ(s.Sampler(type::SamplerKind::kSampler), s.Sampler(type::SamplerKind::kSampler));
    EXPECT_EQ(s.DepthTexture(Dim::k2d), s.DepthTexture(Dim::k2d));
    EXPECT_EQ(s.DepthMultisampledTexture(Dim::k2d), s.DepthMultisampledTexture(Dim::k2d));
    EXPECT_EQ(s.MultisampledTexture(Dim::k2d, s.F32()), s.MultisampledTexture(Dim::k2d, s.F32()));
    EXPECT_EQ(s.SampledTexture(Dim::kCube, s.I32()), s.SampledTexture(Dim::kCube, s.I32()));
    EXPECT_EQ(s.StorageTexture(Dim::k3d, Fmt::kR32Float, Acc::kWrite),
              s.StorageTexture(Dim::k3d, Fmt::kR32Float, Acc::kWrite));

    // A null type is a key value like any other.
    EXPECT_EQ(s.Vector(nullptr, 2), s.Vector(nullptr, 2));
    // The null is kept in the object as given, so code that reads element_type has to allow for
    // it.
    EXPECT_EQ(s.Vector(nullptr, 2)->element_type, nullptr);
}

TEST_F(SpirvReaderTypeStoreTest, RequestsDifferingInOneKeyFieldGiveDifferentObjects) {
    // C++ does not compare pointers to unrelated classes, so where the two sides differ in class
    // both are cast to the common base Type.
    EXPECT_NE(static_cast<const Type*>(s.U32()), static_cast<const Type*>(s.I32()));
    // Pointer and reference kinds are apart even with equal values.
    EXPECT_NE(static_cast<const Type*>(s.Pointer(s.F32(), AS::kPrivate)),
              static_cast<const Type*>(s.Reference(s.F32(), AS::kPrivate)));
    EXPECT_NE(s.Pointer(s.F32(), AS::kPrivate), s.Pointer(s.I32(), AS::kPrivate));
    EXPECT_NE(s.Pointer(s.F32(), AS::kPrivate), s.Pointer(s.F32(), AS::kFunction));
    EXPECT_NE(s.Pointer(s.F32(), AS::kStorage, Acc::kRead),
              s.Pointer(s.F32(), AS::kStorage, Acc::kReadWrite));
    EXPECT_NE(s.Reference(s.F32(), AS::kStorage, Acc::kRead),
              s.Reference(s.F32(), AS::kStorage, Acc::kReadWrite));
    EXPECT_NE(s.Vector(s.I32(), 4), s.Vector(s.U32(), 4));
    EXPECT_NE(s.Vector(s.I32(), 4), s.Vector(s.I32(), 3));
    // The same two numbers in swapped places: a key that ignored their order would merge a
    // 2-column and a 3-column matrix.
    EXPECT_NE(s.Matrix(s.F32(), 2, 3), s.Matrix(s.F32(), 3, 2));
    EXPECT_NE(s.Array(s.F32(), 4, 4), s.Array(s.F32(), 4, 8));
    // Size 0 stands for a runtime-sized array and must not be taken for any sized one.
    EXPECT_NE(s.Array(s.F32(), 0, 4), s.Array(s.F32(), 4, 4));
    EXPECT_NE(s.Array(s.F32(), 4, 4), s.Array(s.I32(), 4, 4));
    EXPECT_NE(s.Alias(b.Sym("A"), s.F32()), s.Alias(b.Sym("B"), s.F32()));
    // Both member lists are empty, which leaves the name as the sole difference.
    EXPECT_NE(s.Struct(b.Sym("S"), {}), s.Struct(b.Sym("T"), {}));
    EXPECT_NE(s.Sampler(type::SamplerKind::kSampler),
              s.Sampler(type::SamplerKind::kComparisonSampler));
    EXPECT_NE(s.DepthTexture(Dim::k2d), s.DepthTexture(Dim::kCube));
    // Both kinds are requested with nothing but a dimension, so the kind itself has to keep them
    // apart.
    EXPECT_NE(static_cast<const Type*>(s.DepthTexture(Dim::k2d)),
              static_cast<const Type*>(s.DepthMultisampledTexture(Dim::k2d)));
    EXPECT_NE(s.MultisampledTexture(Dim::k2d, s.F32()), s.MultisampledTexture(Dim::k2d, s.U32()));
    EXPECT_NE(static_cast<const Type*>(s.MultisampledTexture(Dim::k2d, s.F32())),
              static_cast<const Type*>(s.SampledTexture(Dim::k2d, s.F32())));
    EXPECT_NE(s.SampledTexture(Dim::k2d, s.F32()), s.SampledTexture(Dim::k3d, s.F32()));
    EXPECT_NE(s.StorageTexture(Dim::k2d, Fmt::kR32Float, Acc::kRead),
              s.StorageTexture(Dim::k2d, Fmt::kR32Float, Acc::kWrite));
    EXPECT_NE(s.StorageTexture(Dim::k2d, Fmt::kR32Float, Acc::kRead),
              s.StorageTexture(Dim::k2d, Fmt::kR32Uint, Acc::kRead));
    EXPECT_NE(s.StorageTexture(Dim::k2d, Fmt::kR32Float, Acc::kRead),
              s.StorageTexture(Dim::k2dArray, Fmt::kR32Float, Acc::kRead));
}

// The numbers within one request differ (7 and 12, 4 and 3), so two arguments stored in each
// other's field would show up.
TEST_F(SpirvReaderTypeStoreTest, ObjectsHoldTheirValues) {
    const Pointer* ptr = s.Pointer(s.F32(), AS::kStorage, Acc::kReadWrite);
    EXPECT_EQ(ptr->pointee, s.F32());
    EXPECT_EQ(ptr->address_space, AS::kStorage);
    EXPECT_EQ(ptr->access, Acc::kReadWrite);
    const Array* arr = s.Array(s.I32(), 7, 12);
    EXPECT_EQ(arr->element_type, s.I32());
    EXPECT_EQ(arr->size, 7u);
    EXPECT_EQ(arr->stride, 12u);
    const Matrix* mat = s.Matrix(s.F32(), 4, 3);
    EXPECT_EQ(mat->columns, 4u);
    EXPECT_EQ(mat->rows, 3u);
    const StorageTexture* tex = s.StorageTexture(Dim::k2dArray, Fmt::kRg32Sint, Acc::kRead);
    EXPECT_EQ(tex->dimension, Dim::k2dArray);
    EXPECT_EQ(tex->format, Fmt::kRg32Sint);
    EXPECT_EQ(tex->access, Acc::kRead);
}

// The first request for a name decides the object. A later request with that name returns it and
// drops the other arguments, so the first one must already carry the right contents.
TEST_F(SpirvReaderTypeStoreTest, NamedTypesAreKeyedByNameAlone) {
    const Alias* alias = s.Alias(b.Sym("A"), s.F32());
    EXPECT_EQ(s.Alias(b.Sym("A"), s.I32()), alias);
    EXPECT_EQ(alias->aliased_type, s.F32());
    EXPECT_EQ(alias->name, b.Sym("A"));

    const Struct* str = s.Struct(b.Sym("S"), {s.F32(), s.U32()});
    EXPECT_EQ(s.Struct(b.Sym("S"), {s.I32()}), str);
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(str->members, (TypeList{s.F32(), s.U32()}));

    // An alias and a structure of one name are kinds apart.
    EXPECT_NE(static_cast<const Type*>(s.Struct(b.Sym("A"), {})), static_cast<const Type*>(alias));
}

// Integer scalars and vectors map to the u32 form of the same width, and what is already unsigned
// comes back as the same object. The other inputs tried here give null, so a caller has to check
// the result.
TEST_F(SpirvReaderTypeStoreTest, UnsignedTypeOfShape) {
    EXPECT_EQ(s.UnsignedTypeOfShape(s.I32()), s.U32());
    EXPECT_EQ(s.UnsignedTypeOfShape(s.U32()), s.U32());
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Vector(s.I32(), 4)), s.Vector(s.U32(), 4));
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Vector(s.I32(), 2)), s.Vector(s.U32(), 2));
    const Type* uvec3 = s.Vector(s.U32(), 3);
    EXPECT_EQ(s.UnsignedTypeOfShape(uvec3), uvec3);

    EXPECT_EQ(s.UnsignedTypeOfShape(nullptr), nullptr);
    EXPECT_EQ(s.UnsignedTypeOfShape(s.F32()), nullptr);
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Bool()), nullptr);
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Vector(s.F32(), 4)), nullptr);
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Vector(s.Bool(), 4)), nullptr);
    // The vector itself is valid but its element is null, so the element needs a null check before
    // its class is asked for.
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Vector(nullptr, 4)), nullptr);
    // Aliases, pointers and references are not looked through: i32 gives u32, but an alias of i32
    // gives null. A caller that wants the inner type must unwrap first.
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Alias(b.Sym("A"), s.I32())), nullptr);
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Pointer(s.I32(), AS::kFunction)), nullptr);
    EXPECT_EQ(s.UnsignedTypeOfShape(s.Reference(s.I32(), AS::kFunction)), nullptr);
}

TEST(SpirvReaderTypeStoreLifetimeTest, ManyObjectsAcrossBlocksSurviveLaterRequests) {
    // Enough objects to fill several allocator blocks and to rehash the sets many times: every
    // early object must keep its address and still be found afterwards.
    ParserTypeStore s;
    ProgramBuilder b;
    const Type* first_array = s.Array(s.F32(), 1, 0);
    const Struct* first_struct = s.Struct(b.Sym("S0"), {s.F32()});
    const Type* prev = s.I32();
    // Each array wraps the one before it: i = 1 gives 1 element of i32 with stride 4, i = 2 gives
    // 2 of those with stride 8. No request repeats an earlier one, so 2999 arrays and 2999
    // structures are added.
    for (uint32_t i = 1; i < 3000; i++) {
        prev = s.Array(prev, i, i * 4);
        s.Struct(b.Sym("S" + std::to_string(i)), {prev, s.F32()});
    }
    EXPECT_EQ(s.Array(s.F32(), 1, 0), first_array);
    // The empty list does not matter, since the name S0 alone finds the structure; the next check
    // shows that its own member list is intact.
    EXPECT_EQ(s.Struct(b.Sym("S0"), {}), first_struct);
    EXPECT_EQ(first_struct->members, TypeList{s.F32()});
    // Destroying the store destroys every object exactly once (checked by the sanitizers).
}

}  // namespace
}  // namespace vesk::reader::spirv
