#include "vesk/type/manager.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program_id.h"
#include "vesk/symbol_table.h"
#include "vesk/type/array.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/matrix.h"
#include "vesk/type/pointer.h"
#include "vesk/type/reference.h"
#include "vesk/type/storage_texture.h"
#include "vesk/type/struct.h"
#include "vesk/type/type_test_support.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"

namespace vesk::type::test {

/// A plain node that logs its destruction.
class LoggedNode final : public utils::Castable<LoggedNode, Node> {
  public:
    LoggedNode(std::vector<int>* log, int id) : log_(log), id_(id) {}
    ~LoggedNode() override { log_->push_back(id_); }

  private:
    std::vector<int>* log_;
    int id_;
};

/// A structure class derived from Struct, standing for the semantic structure.
class DerivedStruct final : public utils::Castable<DerivedStruct, Struct> {
  public:
    DerivedStruct(Symbol name, uint32_t align, uint32_t size)
        : Base(name, utils::VectorRef<const StructMember*>{}, align, size, size) {}
};

}  // namespace vesk::type::test

VESK_INSTANTIATE_TYPEINFO(vesk::type::test::LoggedNode);
VESK_INSTANTIATE_TYPEINFO(vesk::type::test::DerivedStruct);

namespace vesk::type {
namespace {

using test::DerivedStruct;
using test::LoggedNode;

TEST(TypeManagerTest, OneObjectPerDistinctType) {
    Manager ty;
    auto* f32 = ty.Get<F32>();
    EXPECT_EQ(ty.Get<F32>(), f32);
    EXPECT_NE(static_cast<const Type*>(ty.Get<I32>()), f32);

    auto* v3 = ty.Get<Vector>(f32, 3u);
    EXPECT_EQ(ty.Get<Vector>(f32, 3u), v3);
    EXPECT_EQ(ty.Get<Vector>(f32, 3u, false), v3);
    auto* packed = ty.Get<Vector>(f32, 3u, true);
    EXPECT_NE(packed, v3);
    EXPECT_EQ(ty.Get<Vector>(f32, 3u, true), packed);
    EXPECT_NE(ty.Get<Vector>(ty.Get<I32>(), 3u), v3);
    EXPECT_NE(ty.Get<Vector>(f32, 4u), v3);

    // Constant counts hash their value, so that many distinct counts do not share one slot.
    auto* c4 = ty.Get<ConstantArrayCount>(4u);
    auto* c5 = ty.Get<ConstantArrayCount>(5u);
    EXPECT_NE(c4, c5);
    EXPECT_NE(c4->unique_hash, c5->unique_hash);
    EXPECT_EQ(ty.Get<ConstantArrayCount>(4u), c4);
    EXPECT_EQ(ConstantArrayCount(4u).unique_hash, c4->unique_hash);
    EXPECT_EQ(ty.Get<RuntimeArrayCount>(), ty.Get<RuntimeArrayCount>());
    std::set<uint64_t> hashes;
    for (uint32_t n = 0; n < 1000; n++) {
        hashes.insert(ty.Get<ConstantArrayCount>(n)->unique_hash);
    }
    EXPECT_EQ(hashes.size(), 1000u);
}

TEST(TypeManagerTest, ManyRequestsInTurn) {
    // More distinct requests than a manager remembers recent ones, made again in another order:
    // each still finds its own node, and only one node per distinct request is made.
    Manager ty;
    std::vector<const ConstantArrayCount*> counts;
    for (uint32_t n = 0; n < 500; n++) {
        counts.push_back(ty.Get<ConstantArrayCount>(n));
    }
    std::vector<const Vector*> vectors;
    for (const Type* el :
         {static_cast<const Type*>(ty.Get<F32>()), static_cast<const Type*>(ty.Get<I32>()),
          static_cast<const Type*>(ty.Get<U32>())}) {
        for (uint32_t width = 2; width <= 4; width++) {
            vectors.push_back(ty.Get<Vector>(el, width, false));
            vectors.push_back(ty.Get<Vector>(el, width, true));
        }
    }
    for (uint32_t n = 500; n-- > 0;) {
        ASSERT_EQ(ty.Get<ConstantArrayCount>(n), counts[n]);
        EXPECT_EQ(counts[n]->value, n);
    }
    size_t i = 0;
    for (const Type* el :
         {static_cast<const Type*>(ty.Get<F32>()), static_cast<const Type*>(ty.Get<I32>()),
          static_cast<const Type*>(ty.Get<U32>())}) {
        for (uint32_t width = 2; width <= 4; width++) {
            EXPECT_EQ(ty.Get<Vector>(el, width), vectors[i++]);
            EXPECT_EQ(ty.Get<Vector>(el, width, true), vectors[i++]);
        }
    }
    std::set<const void*> distinct(counts.begin(), counts.end());
    distinct.insert(vectors.begin(), vectors.end());
    EXPECT_EQ(distinct.size(), 500u + 18u);
}

TEST(TypeManagerTest, FoundByArgumentsAfterRecentRequestsAreGone) {
    // References, pointers, vectors and matrices are found by their constructor arguments, not by
    // a node made to search with. Requests that differ in any one field get nodes of their own,
    // each the node a direct construction equals, and after enough other requests to push them
    // out of the recent ones, the same requests find the same nodes again.
    using AS = builtin::AddressSpace;
    using AC = builtin::Access;
    Manager ty;
    const Type* f32 = ty.Get<F32>();
    const Type* i32 = ty.Get<I32>();
    const Vector* f3 = ty.Get<Vector>(f32, 3u);
    const Vector* f4 = ty.Get<Vector>(f32, 4u);
    const Vector* f3_packed = ty.Get<Vector>(f32, 3u, true);

    struct Request {
        const char* what;
        std::function<const Type*()> get;
        std::function<std::unique_ptr<Type>()> make;
    };
    auto ref = [&](const char* what, const Type* el, AS as, AC ac) {
        return Request{what, [&ty, el, as, ac] { return ty.Get<Reference>(el, as, ac); },
                       [el, as, ac] { return std::make_unique<Reference>(el, as, ac); }};
    };
    auto ptr = [&](const char* what, const Type* el, AS as, AC ac) {
        return Request{what, [&ty, el, as, ac] { return ty.Get<Pointer>(el, as, ac); },
                       [el, as, ac] { return std::make_unique<Pointer>(el, as, ac); }};
    };
    auto vec = [&](const char* what, const Type* el, uint32_t width, bool packed) {
        return Request{what, [&ty, el, width, packed] { return ty.Get<Vector>(el, width, packed); },
                       [el, width, packed] { return std::make_unique<Vector>(el, width, packed); }};
    };
    auto mat = [&](const char* what, const Vector* column, uint32_t columns) {
        return Request{what, [&ty, column, columns] { return ty.Get<Matrix>(column, columns); },
                       [column, columns] { return std::make_unique<Matrix>(column, columns); }};
    };
    std::vector<Request> requests = {
        ref("ref", f32, AS::kFunction, AC::kReadWrite),
        ref("ref, other store type", i32, AS::kFunction, AC::kReadWrite),
        ref("ref, other address space", f32, AS::kPrivate, AC::kReadWrite),
        ref("ref, no address space", f32, AS::kUndefined, AC::kReadWrite),
        ref("ref, other access", f32, AS::kFunction, AC::kRead),
        ptr("ptr, same fields as a ref", f32, AS::kFunction, AC::kReadWrite),
        ptr("ptr, other store type", f3, AS::kFunction, AC::kReadWrite),
        ptr("ptr, other address space", f32, AS::kStorage, AC::kReadWrite),
        ptr("ptr, other access", f32, AS::kFunction, AC::kRead),
        vec("vec3<i32>", i32, 3u, false),
        vec("packed vec3<i32>", i32, 3u, true),
        vec("vec2<i32>", i32, 2u, false),
        mat("mat2x3", f3, 2u),
        mat("mat3x3", f3, 3u),
        mat("mat2x4", f4, 2u),
        mat("mat2x3 of packed columns", f3_packed, 2u),
    };

    std::vector<const Type*> first;
    for (const Request& r : requests) {
        const Type* node = r.get();
        ASSERT_NE(node, nullptr) << r.what;
        std::unique_ptr<Type> made = r.make();
        EXPECT_EQ(node->unique_hash, made->unique_hash) << r.what;
        EXPECT_TRUE(made->Equals(*node)) << r.what;
        EXPECT_TRUE(node->Equals(*made)) << r.what;
        first.push_back(node);
    }
    EXPECT_EQ(std::set<const Type*>(first.begin(), first.end()).size(), requests.size());

    for (uint32_t n = 0; n < 500; n++) {
        ty.Get<ConstantArrayCount>(n);
        ty.Get<Reference>(ty.Get<Vector>(i32, 2u + n % 3), AS::kFunction, AC::kReadWrite);
    }
    for (size_t i = requests.size(); i-- > 0;) {
        EXPECT_EQ(requests[i].get(), first[i]) << requests[i].what;
    }
}

TEST(TypeManagerTest, ArraysIgnoreImplicitStride) {
    Manager ty;
    auto* f32 = ty.Get<F32>();
    auto* count = ty.Get<ConstantArrayCount>(4u);
    auto* a = ty.Get<Array>(f32, count, 4u, 16u, 4u, 4u);
    auto* b = ty.Get<Array>(f32, count, 4u, 16u, 4u, 8u);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->ImplicitStride(), 4u);
    EXPECT_EQ(b->FriendlyName(), "array<f32, 4>");
    // The stride itself does count.
    auto* strided = ty.Get<Array>(f32, count, 4u, 32u, 8u, 4u);
    EXPECT_NE(strided, a);
    EXPECT_EQ(strided->FriendlyName(), "@stride(8) array<f32, 4>");
    // So does the element type, although it is not part of the hash.
    EXPECT_NE(ty.Get<Array>(ty.Get<U32>(), count, 4u, 16u, 4u, 4u), a);
}

TEST(TypeManagerTest, StorageTextureIgnoresElementType) {
    Manager ty;
    auto* a = ty.Get<StorageTexture>(TextureDimension::k2d, builtin::TexelFormat::kR32Float,
                                     builtin::Access::kWrite, ty.Get<F32>());
    auto* b = ty.Get<StorageTexture>(TextureDimension::k2d, builtin::TexelFormat::kR32Float,
                                     builtin::Access::kWrite, ty.Get<I32>());
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->type(), ty.Get<F32>());
}

TEST(TypeManagerTest, StructuresAreUniqueByName) {
    SymbolTable symbols(ProgramID::New());
    Manager ty;
    auto* member = ty.Create<StructMember>(symbols.Register("a"), ty.Get<F32>(), 0u, 0u, 4u, 4u,
                                           StructMemberAttributes{});
    auto* s = ty.Get<Struct>(symbols.Register("S"), utils::Vector<const StructMember*, 1>{member},
                             4u, 4u, 4u);
    auto* again = ty.Get<Struct>(symbols.Register("S"), utils::Vector<const StructMember*, 1>{},
                                 16u, 64u, 64u);
    EXPECT_EQ(again, s);
    EXPECT_EQ(again->Size(), 4u);
    EXPECT_NE(
        ty.Get<Struct>(symbols.Register("T"), utils::Vector<const StructMember*, 1>{}, 4u, 4u, 4u),
        s);
}

TEST(TypeManagerTest, StructureOfAnotherClass) {
    SymbolTable symbols(ProgramID::New());
    Manager ty;
    test::IceRecorder ice;

    // A derived structure made first is returned for a plain request of its name.
    auto* derived = ty.Get<DerivedStruct>(symbols.Register("D"), 4u, 4u);
    EXPECT_EQ(
        ty.Get<Struct>(symbols.Register("D"), utils::Vector<const StructMember*, 1>{}, 4u, 4u, 4u),
        derived);
    EXPECT_TRUE(ice.messages().empty());

    // A plain structure made first cannot be handed out as a derived one.
    auto* plain =
        ty.Get<Struct>(symbols.Register("P"), utils::Vector<const StructMember*, 1>{}, 4u, 4u, 4u);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(ty.Get<DerivedStruct>(symbols.Register("P"), 4u, 4u), nullptr);
    EXPECT_EQ(ice.messages().size(), 1u);
}

// GetStruct() finds by name what Get() finds by a made structure, whichever of the two made the
// structure, across classes and through a wrapped manager; a structure is made only for a new
// name.
TEST(TypeManagerTest, GetStructFindsByName) {
    SymbolTable symbols(ProgramID::New());
    Manager ty;
    test::IceRecorder ice;
    const Symbol s = symbols.Register("S");
    const Symbol d = symbols.Register("D");
    const Symbol p = symbols.Register("P");
    auto none = utils::Vector<const StructMember*, 1>{};

    auto* made = ty.GetStruct<Struct>(s, s, none, 4u, 4u, 4u);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name(), s);
    EXPECT_EQ(made->unique_hash, Struct::UniqueHashOf(s));
    EXPECT_EQ(ty.GetStruct<Struct>(s, s, none, 16u, 64u, 64u), made);
    EXPECT_EQ(ty.Get<Struct>(s, none, 16u, 64u, 64u), made);
    EXPECT_EQ(made->Size(), 4u);

    // A derived structure is found by either entry point, and by its base class.
    auto* derived = ty.Get<DerivedStruct>(d, 4u, 4u);
    EXPECT_EQ(ty.GetStruct<DerivedStruct>(d, d, 8u, 8u), derived);
    EXPECT_EQ(ty.GetStruct<Struct>(d, d, none, 4u, 4u, 4u), derived);
    EXPECT_TRUE(ice.messages().empty());

    // A plain structure cannot be handed out as a derived one.
    ASSERT_NE(ty.GetStruct<Struct>(p, p, none, 4u, 4u, 4u), nullptr);
    EXPECT_EQ(ty.GetStruct<DerivedStruct>(p, p, 4u, 4u), nullptr);
    EXPECT_EQ(ice.messages().size(), 1u);

    // A wrapped manager finds the structures of the one it continues.
    Manager outer = Manager::Wrap(ty);
    EXPECT_EQ(outer.GetStruct<Struct>(s, s, none, 4u, 4u, 4u), made);
    EXPECT_EQ(outer.GetStruct<DerivedStruct>(d, d, 4u, 4u), derived);
    const Symbol t = symbols.Register("T");
    auto* other = outer.GetStruct<Struct>(t, t, none, 4u, 4u, 4u);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, made);
    EXPECT_EQ(outer.Get<Struct>(t, none, 4u, 4u, 4u), other);
}

TEST(TypeManagerTest, CreateMakesNewNodes) {
    SymbolTable symbols(ProgramID::New());
    Manager ty;
    auto name = symbols.Register("m");
    auto* a =
        ty.Create<StructMember>(name, ty.Get<F32>(), 0u, 0u, 4u, 4u, StructMemberAttributes{});
    auto* b =
        ty.Create<StructMember>(name, ty.Get<F32>(), 0u, 0u, 4u, 4u, StructMemberAttributes{});
    EXPECT_NE(a, b);
    EXPECT_EQ(a->Owner(), nullptr);
}

TEST(TypeManagerTest, Move) {
    Manager a;
    auto* f32 = a.Get<F32>();
    auto* vec = a.Get<Vector>(f32, 2u);
    auto* count = a.Get<ConstantArrayCount>(2u);

    Manager b(std::move(a));
    EXPECT_EQ(b.Get<F32>(), f32);
    EXPECT_EQ(b.Get<Vector>(f32, 2u), vec);
    EXPECT_EQ(b.Get<ConstantArrayCount>(2u), count);
    // The moved-from manager is empty: it makes new objects.
    EXPECT_NE(a.Get<F32>(), f32);  // NOLINT(bugprone-use-after-move)

    Manager c;
    c = std::move(b);
    EXPECT_EQ(c.Get<Vector>(f32, 2u), vec);
    EXPECT_NE(b.Get<Vector>(f32, 2u), vec);  // NOLINT(bugprone-use-after-move)
    EXPECT_NE(b.Get<F32>(), f32);            // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(c.Get<F32>(), f32);

    auto& self = c;
    c = std::move(self);
    EXPECT_EQ(c.Get<Vector>(f32, 2u), vec);
}

TEST(TypeManagerTest, DestructionOrder) {
    std::vector<int> log;
    {
        Manager ty;
        for (int i = 0; i < 40; i++) {
            ty.Create<LoggedNode>(&log, i);
        }
        EXPECT_TRUE(log.empty());
    }
    ASSERT_EQ(log.size(), 40u);
    for (int i = 0; i < 40; i++) {
        EXPECT_EQ(log[static_cast<size_t>(i)], i);
    }

    // Move assignment destroys what the destination held, and only that.
    log.clear();
    Manager dst;
    dst.Create<LoggedNode>(&log, 1);
    Manager src;
    src.Create<LoggedNode>(&log, 2);
    dst = std::move(src);
    EXPECT_EQ(log, (std::vector<int>{1}));
}

TEST(TypeManagerTest, Wrap) {
    Manager inner;
    auto* f32 = inner.Get<F32>();
    auto* vec = inner.Get<Vector>(f32, 4u);
    {
        Manager outer = Manager::Wrap(inner);
        EXPECT_EQ(outer.Get<F32>(), f32);
        EXPECT_EQ(outer.Get<Vector>(f32, 4u), vec);
        auto* vec2 = outer.Get<Vector>(f32, 2u);
        EXPECT_EQ(outer.Get<Vector>(f32, 2u), vec2);
        // The new types belong to the outer manager only.
        EXPECT_NE(inner.Get<Vector>(f32, 2u), vec2);
        auto* i32 = outer.Get<I32>();
        EXPECT_EQ(outer.Get<I32>(), i32);
        EXPECT_NE(inner.Get<I32>(), i32);
    }
    // The wrapped types are still alive after the outer manager died.
    EXPECT_EQ(inner.Get<Vector>(f32, 4u), vec);
    EXPECT_EQ(vec->FriendlyName(), "vec4<f32>");
}

}  // namespace
}  // namespace vesk::type
