/*
 * Checks that cloning a type from one manager into another gives the very object that the
 * destination manager hands out itself. The fixture supplies two managers, two symbol tables and a
 * context joining them; a test makes a type in src, clones it through ctx and compares the result
 * with dst. Comparing pointers is enough, because a manager returns one object per distinct type.
 * Override counts are the exception: their clone is expected to report an internal error and
 * return null.
 */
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

namespace vesk::type {
namespace {

using AS = builtin::AddressSpace;
using Access = builtin::Access;

// The context holds plain pointers to the other members, so it is usable only while the fixture
// lives. The two tables get separate program IDs, as if the types belonged to two programs.
class TypeCloneTest : public testing::Test {
  public:
    TypeCloneTest() {
        ctx.src.st = &src_symbols;
        ctx.dst.st = &dst_symbols;
        ctx.dst.ty = &dst;
    }

    SymbolTable src_symbols{ProgramID::New()};
    SymbolTable dst_symbols{ProgramID::New()};
    Manager src;
    Manager dst;
    TypeCloneContext ctx;
};

TEST_F(TypeCloneTest, EveryClass) {
    // Each maker builds the same type in the manager it is given; the clone of the source type
    // must be the destination's own object.
    using Maker = std::function<const Type*(Manager&, SymbolTable&)>;
    // Manager and table are parameters so that one recipe can run on either side. Nested types
    // must come from the same manager as the outer one, or the pointer comparison in the loop
    // would fail.
    const Maker makers[] = {
        [](Manager& m, SymbolTable&) { return m.Get<Void>(); },
        [](Manager& m, SymbolTable&) { return m.Get<Bool>(); },
        [](Manager& m, SymbolTable&) { return m.Get<I32>(); },
        [](Manager& m, SymbolTable&) { return m.Get<U32>(); },
        [](Manager& m, SymbolTable&) { return m.Get<F32>(); },
        [](Manager& m, SymbolTable&) { return m.Get<F16>(); },
        [](Manager& m, SymbolTable&) { return m.Get<AbstractInt>(); },
        [](Manager& m, SymbolTable&) { return m.Get<AbstractFloat>(); },
        [](Manager& m, SymbolTable&) { return m.Get<Vector>(m.Get<F16>(), 3u, true); },
        [](Manager& m, SymbolTable&) { return m.Get<Matrix>(m.Get<Vector>(m.Get<F32>(), 4u), 2u); },
        [](Manager& m, SymbolTable&) {
            // The stride of 16 differs from the implicit 4, so three elements take 3 * 16 = 48
            // bytes. A clone that lost the stride would not equal the destination's own array.
            return m.Get<Array>(m.Get<U32>(), m.Get<ConstantArrayCount>(3u), 4u, 48u, 16u, 4u);
        },
        [](Manager& m, SymbolTable&) {
            return m.Get<Array>(m.Get<U32>(), m.Get<RuntimeArrayCount>(), 4u, 4u, 4u, 4u);
        },
        [](Manager& m, SymbolTable&) {
            return m.Get<Pointer>(m.Get<I32>(), AS::kWorkgroup, Access::kReadWrite);
        },
        [](Manager& m, SymbolTable&) {
            return m.Get<Reference>(m.Get<I32>(), AS::kPrivate, Access::kReadWrite);
        },
        [](Manager& m, SymbolTable&) { return m.Get<Atomic>(m.Get<I32>()); },
        [](Manager& m, SymbolTable&) { return m.Get<Sampler>(SamplerKind::kComparisonSampler); },
        [](Manager& m, SymbolTable&) { return m.Get<DepthTexture>(TextureDimension::kCube); },
        [](Manager& m, SymbolTable&) {
            return m.Get<DepthMultisampledTexture>(TextureDimension::k2d);
        },
        [](Manager& m, SymbolTable&) {
            return m.Get<SampledTexture>(TextureDimension::k3d, m.Get<U32>());
        },
        [](Manager& m, SymbolTable&) {
            return m.Get<MultisampledTexture>(TextureDimension::k2d, m.Get<F32>());
        },
        [](Manager& m, SymbolTable&) {
            return m.Get<StorageTexture>(TextureDimension::k2dArray, builtin::TexelFormat::kR32Sint,
                                         Access::kRead, m.Get<I32>());
        },
        [](Manager& m, SymbolTable&) { return m.Get<ExternalTexture>(); },
        [](Manager& m, SymbolTable& st) {
            // Structures are unique by name, so the name is registered in the table of the side
            // being built.
            return m.Get<Struct>(st.Register("S"), utils::Vector<const StructMember*, 1>{}, 4u, 0u,
                                 0u);
        },
    };
    for (auto& make : makers) {
        const Type* original = make(src, src_symbols);
        SCOPED_TRACE(original->FriendlyName());
        const Type* clone = original->Clone(ctx);
        // This check is fatal because the lines below dereference the clone.
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(clone, original);
        // The clone was made first, so this request must find its node in dst instead of adding a
        // second one.
        EXPECT_EQ(clone, make(dst, dst_symbols));
        // A class has one type information object, so equal addresses mean that the clone kept the
        // exact class.
        EXPECT_EQ(&clone->TypeInfo(), &original->TypeInfo());
        EXPECT_EQ(clone->FriendlyName(), original->FriendlyName());
        EXPECT_EQ(clone->Size(), original->Size());
        EXPECT_EQ(clone->Align(), original->Align());
    }
}

TEST_F(TypeCloneTest, StorageTextureKeepsElement) {
    auto* tex = src.Get<StorageTexture>(TextureDimension::k2d, builtin::TexelFormat::kRgba8Uint,
                                        Access::kWrite, src.Get<U32>());
    // The element has to be the U32 of dst; a clone that reused the element pointer of src would
    // fail here.
    EXPECT_EQ(tex->Clone(ctx)->type(), dst.Get<U32>());
}

TEST_F(TypeCloneTest, OverrideCountsCannotBeCloned) {
    test::IceRecorder ice;
    auto* count = src.Get<sem::UnnamedOverrideArrayCount>(nullptr);
    auto* arr = src.Get<Array>(src.Get<F32>(), count, 4u, 4u, 4u, 4u);
    // The count cannot be cloned, and the array must pass that failure on as null instead of
    // pointing at a missing count.
    EXPECT_EQ(arr->Clone(ctx), nullptr);
    EXPECT_EQ(
        ice.messages(),
        (std::vector<std::string>{
            "VESK_ASSERT(Type, false && \"Unnamed override array count clone not available\")"}));

    // The whole message list is compared, so the first error has to go before the named count adds
    // its own.
    ice.Clear();
    EXPECT_EQ(src.Get<sem::NamedOverrideArrayCount>(nullptr)->Clone(ctx), nullptr);
    EXPECT_EQ(
        ice.messages(),
        (std::vector<std::string>{
            "VESK_ASSERT(Type, false && \"Named override array count clone not available\")"}));
}

}  // namespace
}  // namespace vesk::type
