/*
 * Checks hashing, equality, element access, scalar forms and cloning of the constant classes.
 * Hashes are compared with values worked out by local helper functions, which pins the exact
 * formula and the width of each hashed item. The fixture owns the types and constants, and it
 * redirects internal error reports to a list, so that a test can expect a report or show that
 * there was none.
 */
#include "vesk/constant/value.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/constant/clone_context.h"
#include "vesk/constant/composite.h"
#include "vesk/constant/scalar.h"
#include "vesk/constant/splat.h"
#include "vesk/symbol_table.h"
#include "vesk/type/array.h"
#include "vesk/type/array_count.h"
#include "vesk/type/bool.h"
#include "vesk/type/f32.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/type/matrix.h"
#include "vesk/type/struct.h"
#include "vesk/type/u32.h"
#include "vesk/type/vector.h"
#include "vesk/utils/block_allocator.h"
#include "vesk/utils/ice.h"

namespace vesk::constant {
namespace {

// FNV-1a over raw bytes, written out here so that the hashes are checked against the formula
// rather than against the hashing helpers the constants use.
uint64_t Fnv(const void* data, size_t size) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; i++) {
        // The byte is mixed in before the multiplication, which is the order that makes this
        // FNV-1a.
        h = (h ^ bytes[i]) * 0x100000001b3ull;
    }
    return h;
}

// Folds the hash `k` of one item into the running hash `h`. The result depends on the order of the
// items, so the expected hashes below nest their calls in the order in which the constants hash
// their parts.
uint64_t Mix(uint64_t h, uint64_t k) {
    return h ^ (k + (0x9e3779b97f4a7c16ull ^ (h >> 2)));
}

uint64_t PointerHash(const void* p) {
    // Widened to 64 bits so that eight bytes are hashed whatever the size of a pointer.
    const uint64_t address = reinterpret_cast<uintptr_t>(p);
    const uint64_t f = Fnv(&address, 8);
    return f ^ (f >> 4);
}

// Gives each test its own type manager and constant allocator, and records the internal errors
// raised while it runs.
class ConstantValueTest : public testing::Test {
  protected:
    void SetUp() override {
        // The list is static and outlives a fixture, so messages of an earlier test have to be
        // dropped first.
        Ices().clear();
        SetIceReporter([](const diag::List& list) {
            for (auto& d : list) {
                Ices().push_back(d.message);
            }
        });
    }
    // Removes the reporter so that it does not stay installed after the test.
    void TearDown() override { SetIceReporter(nullptr); }

    // Static because the reporter lambda captures nothing and so cannot reach a member of the
    // fixture.
    static std::vector<std::string>& Ices() {
        static std::vector<std::string> ices;
        return ices;
    }

    // Creates a constant owned by the fixture's allocator; tests do not free what they get.
    template <typename T, typename... ARGS>
    const T* Make(ARGS&&... args) {
        return values.Create<T>(std::forward<ARGS>(args)...);
    }

    const type::Type* F32() { return types.Get<type::F32>(); }
    const type::Type* I32() { return types.Get<type::I32>(); }
    const type::Vector* Vec3F32() { return types.Get<type::Vector>(F32(), 3u); }

    // Declared before `values`, so it is destroyed after it, and the types outlive the constants
    // that point to them.
    type::Manager types;
    utils::BlockAllocator<Value> values;
};

// The shared hash gets the two zeros past the early hash check in Equal(), so it is the sign
// comparison that must tell them apart. It is tried both ways round.
TEST_F(ConstantValueTest, NegativeZeroHashesAsZeroButIsNotEqualNorZero) {
    auto* neg = Make<Scalar<f32>>(F32(), f32(-0.0f));
    auto* pos = Make<Scalar<f32>>(F32(), f32(0.0f));
    EXPECT_EQ(neg->Hash(), pos->Hash());
    EXPECT_FALSE(neg->Equal(pos));
    EXPECT_FALSE(pos->Equal(neg));
    EXPECT_TRUE(pos->Equal(pos));
    EXPECT_FALSE(neg->AllZero());
    EXPECT_FALSE(neg->AnyZero());
    EXPECT_TRUE(pos->AllZero());
    EXPECT_TRUE(pos->AnyZero());

    // The same again for AFloat, whose 64-bit value takes the other branch of the hashing code.
    // The f32 type object serves here too, as the constructor does not match the type against the
    // number kind.
    auto* aneg = Make<Scalar<AFloat>>(types.Get<type::F32>(), AFloat(-0.0));
    auto* apos = Make<Scalar<AFloat>>(types.Get<type::F32>(), AFloat(0.0));
    EXPECT_EQ(aneg->Hash(), apos->Hash());
    EXPECT_FALSE(aneg->Equal(apos));
    EXPECT_TRUE(Ices().empty());
}

TEST_F(ConstantValueTest, ScalarHashesFollowTheFormula) {
    auto* ty = I32();
    auto* s = Make<Scalar<i32>>(ty, i32(-7));
    const int32_t v = -7;
    // The hash starts from 102931, then takes in the type's address and the value, here the four
    // bytes of an i32.
    const uint64_t expected = Mix(Mix(102931, PointerHash(ty)), Fnv(&v, 4));
    EXPECT_EQ(s->Hash(), expected);

    auto* f = Make<Scalar<f32>>(F32(), f32(1.5f));
    const float fv = 1.5f;
    // A floating-point value enters by its bit pattern, so the bytes of the float are hashed
    // directly.
    EXPECT_EQ(f->Hash(), Mix(Mix(102931, PointerHash(F32())), Fnv(&fv, 4)));

    auto* b = Make<Scalar<bool>>(types.Get<type::Bool>(), true);
    const unsigned char one = 1;
    // A boolean is hashed as one byte.
    EXPECT_EQ(b->Hash(), Mix(Mix(102931, PointerHash(types.Get<type::Bool>())), Fnv(&one, 1)));

    auto* a = Make<Scalar<AInt>>(ty, AInt(5));
    const int64_t av = 5;
    // An AInt enters with eight bytes, so it hashes differently from an i32 of the same value and
    // type.
    EXPECT_EQ(a->Hash(), Mix(Mix(102931, PointerHash(ty)), Fnv(&av, 8)));
}

TEST_F(ConstantValueTest, CompositeAndSplatHashesFollowTheFormula) {
    auto* one = Make<Scalar<f32>>(F32(), f32(1.0f));
    auto* zero = Make<Scalar<f32>>(F32(), f32(0.0f));
    auto* comp =
        Make<Composite>(Vec3F32(), utils::Vector<const Value*, 3>{one, zero, one}, false, true);
    // The flags enter as single bytes, all-zero first and any-zero second, matching the false and
    // true passed to the constructor.
    const unsigned char f = 0, t = 1;
    uint64_t h = Mix(Mix(Mix(102931, PointerHash(Vec3F32())), Fnv(&f, 1)), Fnv(&t, 1));
    for (const Value* el : {one, zero, one}) {
        const uint64_t eh = el->Hash();
        // What enters is the element's finished 64-bit hash, not its value.
        h = Mix(h, Fnv(&eh, 8));
    }
    EXPECT_EQ(comp->Hash(), h);

    auto* splat = Make<Splat>(Vec3F32(), one, 3u);
    const uint64_t eh = one->Hash();
    const uint64_t count = 3;
    // A splat hashes its element once and then the count, with no zero flags.
    EXPECT_EQ(splat->Hash(),
              Mix(Mix(Mix(102931, PointerHash(Vec3F32())), Fnv(&eh, 8)), Fnv(&count, 8)));
}

// The two classes hash different items, so Equal() already stops at the hash, although type and
// elements agree.
TEST_F(ConstantValueTest, SplatAndCompositeOfTheSameElementsAreUnequal) {
    auto* one = Make<Scalar<f32>>(F32(), f32(1.0f));
    auto* splat = Make<Splat>(Vec3F32(), one, 3u);
    auto* comp =
        Make<Composite>(Vec3F32(), utils::Vector<const Value*, 3>{one, one, one}, false, false);
    EXPECT_FALSE(splat->Equal(comp));
    EXPECT_FALSE(comp->Equal(splat));

    // The same elements in separate objects compare equal element by element.
    auto* one_b = Make<Scalar<f32>>(F32(), f32(1.0f));
    auto* comp_b =
        Make<Composite>(Vec3F32(), utils::Vector<const Value*, 3>{one_b, one, one_b}, false, false);
    EXPECT_TRUE(comp->Equal(comp_b));
    auto* splat_b = Make<Splat>(Vec3F32(), one_b, 3u);
    EXPECT_TRUE(splat->Equal(splat_b));

    // A differing element makes composites unequal.
    auto* two = Make<Scalar<f32>>(F32(), f32(2.0f));
    auto* comp_c =
        Make<Composite>(Vec3F32(), utils::Vector<const Value*, 3>{one, two, one}, false, false);
    EXPECT_FALSE(comp->Equal(comp_c));
    EXPECT_TRUE(Ices().empty());
}

// Each manager makes its own i32 type object. Since types are told apart by address, equal numbers
// from two managers are unequal.
TEST_F(ConstantValueTest, EqualityNeedsTheSameTypeObject) {
    type::Manager other_types;
    auto* a = Make<Scalar<i32>>(I32(), i32(3));
    auto* b = Make<Scalar<i32>>(other_types.Get<type::I32>(), i32(3));
    EXPECT_FALSE(a->Equal(b));
    // A new object with the same type and number is equal, so the identity of the value itself
    // does not matter.
    EXPECT_TRUE(a->Equal(Make<Scalar<i32>>(I32(), i32(3))));
    EXPECT_FALSE(a->Equal(Make<Scalar<i32>>(I32(), i32(4))));
}

TEST_F(ConstantValueTest, MatrixAndArrayEquality) {
    auto* one = Make<Scalar<f32>>(F32(), f32(1.0f));
    auto* col = Make<Splat>(Vec3F32(), one, 3u);
    auto* mat_ty = types.Get<type::Matrix>(Vec3F32(), 2u);
    // The two matrices are separate objects that share their columns, so the comparison goes from
    // matrix to column to scalar.
    auto* m1 = Make<Composite>(mat_ty, utils::Vector<const Value*, 2>{col, col}, false, false);
    auto* m2 = Make<Composite>(mat_ty, utils::Vector<const Value*, 2>{col, col}, false, false);
    EXPECT_TRUE(m1->Equal(m2));

    auto* arr_ty =
        types.Get<type::Array>(F32(), types.Get<type::ConstantArrayCount>(2u), 4u, 8u, 4u, 4u);
    // The second element is a vector although the element type is f32. The constructor accepts
    // this, and Equal() compares each element by its own type.
    auto* a1 = Make<Composite>(arr_ty, utils::Vector<const Value*, 2>{one, col}, false, false);
    auto* a2 = Make<Composite>(arr_ty, utils::Vector<const Value*, 2>{one, col}, false, false);
    EXPECT_TRUE(a1->Equal(a2));

    // An array whose count is not a constant count is unequal to everything, itself included.
    auto* rt_ty =
        types.Get<type::Array>(F32(), types.Get<type::RuntimeArrayCount>(), 4u, 4u, 4u, 4u);
    auto* rt = Make<Splat>(rt_ty, one, 2u);
    // Comparing the value with itself gives matching hashes and types, so the result comes from
    // the array count check alone.
    EXPECT_FALSE(rt->Equal(rt));
    EXPECT_TRUE(Ices().empty());
}

// With no members the element loop never runs, and equal hash and type are enough.
TEST_F(ConstantValueTest, ZeroLengthCompositesAreEqual) {
    SymbolTable symbols(ProgramID::New());
    auto* str = types.Get<type::Struct>(symbols.Register("S"),
                                        utils::Vector<const type::StructMember*, 1>{}, 1u, 0u, 0u);
    auto* a = Make<Composite>(str, utils::Vector<const Value*, 1>{}, true, false);
    auto* b = Make<Composite>(str, utils::Vector<const Value*, 1>{}, true, false);
    EXPECT_TRUE(a->Equal(b));
    EXPECT_EQ(a->NumElements(), 0u);
    // Index 0 is already out of range here and gives null.
    EXPECT_EQ(a->Index(0), nullptr);
}

TEST_F(ConstantValueTest, ShortCompositeDoesNotReadPastItsElements) {
    // A composite with fewer elements than its vector type: the missing elements compare as
    // absent instead of being dereferenced.
    auto* one = Make<Scalar<f32>>(F32(), f32(1.0f));
    auto* a = Make<Composite>(Vec3F32(), utils::Vector<const Value*, 2>{one, one}, false, false);
    auto* b = Make<Composite>(Vec3F32(), utils::Vector<const Value*, 2>{one, one}, false, false);
    // Positions 0 and 1 match; at position 2 both sides give null, which counts as equal.
    EXPECT_TRUE(a->Equal(b));
}

TEST_F(ConstantValueTest, IndexAndNumElements) {
    auto* one = Make<Scalar<f32>>(F32(), f32(1.0f));
    auto* zero = Make<Scalar<f32>>(F32(), f32(0.0f));
    auto* splat = Make<Splat>(Vec3F32(), one, 3u);
    auto* comp =
        Make<Composite>(Vec3F32(), utils::Vector<const Value*, 3>{one, zero, one}, false, true);
    EXPECT_EQ(one->NumElements(), 1u);
    // A scalar reports one element but has none to index.
    EXPECT_EQ(one->Index(0), nullptr);
    EXPECT_EQ(splat->NumElements(), 3u);
    // Each index within the count gives the very same element object, and index 3 is the first one
    // out of range.
    EXPECT_EQ(splat->Index(2), one);
    EXPECT_EQ(splat->Index(3), nullptr);
    EXPECT_EQ(comp->Index(1), zero);
    EXPECT_EQ(comp->Index(3), nullptr);
    EXPECT_FALSE(comp->AllZero());
    // Both flags come from the constructor arguments; the class does not work them out from the
    // elements.
    EXPECT_TRUE(comp->AnyZero());
    auto* zsplat = Make<Splat>(Vec3F32(), zero, 3u);
    // A splat asks its element instead of storing flags.
    EXPECT_TRUE(zsplat->AllZero());
    EXPECT_TRUE(zsplat->AnyZero());
    EXPECT_TRUE(std::holds_alternative<std::monostate>(splat->ScalarValue()));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(comp->ScalarValue()));
}

TEST_F(ConstantValueTest, ScalarValues) {
    auto sv = [](const Value* v) { return v->ScalarValue(); };
    auto u = sv(Make<Scalar<u32>>(types.Get<type::U32>(), u32(0xFFFFFFFFu)));
    ASSERT_TRUE(std::holds_alternative<AInt>(u));
    // The unsigned maximum must widen to 4294967295 rather than turn into -1.
    EXPECT_EQ(std::get<AInt>(u).value, 4294967295ll);
    auto i = sv(Make<Scalar<i32>>(I32(), i32(-1)));
    ASSERT_TRUE(std::holds_alternative<AInt>(i));
    EXPECT_EQ(std::get<AInt>(i).value, -1);
    auto b = sv(Make<Scalar<bool>>(types.Get<type::Bool>(), true));
    ASSERT_TRUE(std::holds_alternative<AInt>(b));
    EXPECT_EQ(std::get<AInt>(b).value, 1);
    auto f = sv(Make<Scalar<f32>>(F32(), f32(0.5f)));
    ASSERT_TRUE(std::holds_alternative<AFloat>(f));
    EXPECT_EQ(std::get<AFloat>(f).value, 0.5);
    auto h = sv(Make<Scalar<f16>>(F32(), f16(0.25f)));
    ASSERT_TRUE(std::holds_alternative<AFloat>(h));
    // 0.25 is exact in f16, f32 and double, so an exact comparison is valid.
    EXPECT_EQ(std::get<AFloat>(h).value, 0.25);
}

// The constructor reports and then carries on, so one test can provoke two errors in a row. The
// integer adds none.
TEST_F(ConstantValueTest, NonFiniteFloatIsAnInternalError) {
    Make<Scalar<f32>>(F32(), f32(std::numeric_limits<float>::infinity()));
    Make<Scalar<AFloat>>(F32(), AFloat(std::nan("")));
    Make<Scalar<i32>>(I32(), i32(1));
    ASSERT_EQ(Ices().size(), 2u);
    // The expected text says VESK_ASSERT although the constructor uses VESK_ASSERT_COLD.
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Constant, std::isfinite(v.value))");
    EXPECT_EQ(Ices()[1], "VESK_ASSERT(Constant, std::isfinite(v.value))");
}

// Each call has one composite operand and so raises one report, for `va` in the first and `vb` in
// the second. The function still returns, with false, because the two forms differ in kind.
TEST_F(ConstantValueTest, ScalarComparisonOfCompositesIsAnInternalError) {
    auto* one = Make<Scalar<f32>>(F32(), f32(1.0f));
    auto* splat = Make<Splat>(Vec3F32(), one, 3u);
    EXPECT_FALSE(Value::EqualScalars(splat, one));
    EXPECT_FALSE(Value::EqualScalars(one, splat));
    ASSERT_EQ(Ices().size(), 2u);
    EXPECT_EQ(Ices()[0], "VESK_ASSERT(Resolver, !std::holds_alternative<std::monostate>(va))");
    EXPECT_EQ(Ices()[1], "VESK_ASSERT(Resolver, !std::holds_alternative<std::monostate>(vb))");
}

TEST_F(ConstantValueTest, CloneRebuildsInTheDestination) {
    auto* one = Make<Scalar<f32>>(F32(), f32(1.0f));
    auto* two = Make<Scalar<f32>>(F32(), f32(2.0f));
    auto* comp =
        Make<Composite>(Vec3F32(), utils::Vector<const Value*, 3>{one, two, one}, false, false);
    auto* splat = Make<Splat>(Vec3F32(), two, 3u);

    // Source and destination get separate symbol tables, type managers and allocators, so a clone
    // that kept an old type would show.
    SymbolTable src_symbols(ProgramID::New());
    SymbolTable dst_symbols(ProgramID::New());
    type::Manager dst_types;
    utils::BlockAllocator<Value> dst_values;
    ConstantCloneContext ctx;
    ctx.type_ctx.src.st = &src_symbols;
    ctx.type_ctx.dst.st = &dst_symbols;
    ctx.type_ctx.dst.ty = &dst_types;
    // Set by hand because the context starts with a null allocator, and Clone() creates through
    // this pointer.
    ctx.dst = &dst_values;

    auto* comp2 = comp->Clone(ctx);
    ASSERT_TRUE(comp2->Is<Composite>());
    // The destination manager gives back the type that the clone already made there, so comparing
    // pointers is enough.
    EXPECT_EQ(comp2->Type(), dst_types.Get<type::Vector>(dst_types.Get<type::F32>(), 3u));
    EXPECT_EQ(comp2->NumElements(), 3u);
    EXPECT_EQ(comp2->Index(1)->Type(), dst_types.Get<type::F32>());
    EXPECT_EQ(std::get<AFloat>(comp2->Index(1)->ScalarValue()).value, 2.0);
    EXPECT_FALSE(comp2->AllZero());

    auto* splat2 = splat->Clone(ctx);
    ASSERT_TRUE(splat2->Is<Splat>());
    EXPECT_EQ(splat2->NumElements(), 3u);
    EXPECT_EQ(splat2->Type(), comp2->Type());
    // The composite adds itself and three scalars, as the repeated `one` is cloned twice; the
    // splat adds itself and one scalar: 4 + 2 = 6.
    EXPECT_EQ(dst_values.Count(), 6u);
}

}  // namespace
}  // namespace vesk::constant
