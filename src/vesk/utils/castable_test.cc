// Copyright 2026 The vesk Authors

#include "vesk/utils/castable.h"

#include <memory>
#include <string>
#include <type_traits>

#include "gtest/gtest.h"

namespace vesk::utils {
namespace {

// Builds two small class trees and checks type records, class tests and casts against them. The
// animal tree takes its records from VESK_INSTANTIATE_TYPEINFO, while the fruit tree gets records
// with chosen hash bits, to show that a class test rests on the ancestor table and not on the
// hashes. The records sit at global scope between the classes and the tests, since each needs its
// class complete and the tests read them.
class Animal : public Castable<Animal> {
  public:
    // Runs after Castable<Animal> has stored Animal's record and before the derived levels store
    // theirs, so even a Frog sees Animal's record here.
    explicit Animal(std::string n) : name(std::move(n)) { record_seen_by_ctor = &TypeInfo(); }
    std::string name;
    const utils::TypeInfo* record_seen_by_ctor = nullptr;
};
class Amphibian : public Castable<Amphibian, Animal> {
  public:
    // `Base` is Castable<Amphibian, Animal>, which forwards the text to Animal's constructor.
    Amphibian() : Base("amphibian") {}
};
class Mammal : public Castable<Mammal, Animal> {
  public:
    Mammal() : Base("mammal") {}
};
// Depth 3: the chain is CastableBase 0, Animal 1, Amphibian 2, Frog 3.
class Frog : public Castable<Frog, Amphibian> {};
class Bear : public Castable<Bear, Mammal> {};

// Classes whose records are given hand-picked hash bits, to force collisions.
class Fruit : public Castable<Fruit> {};
class Apple : public Castable<Apple, Fruit> {};   // bits 0 and 1
class Pear : public Castable<Pear, Fruit> {};     // bits 0 and 1, like Apple
class Plum : public Castable<Plum, Fruit> {};     // bits 2 and 3
class Cherry : public Castable<Cherry, Plum> {};  // bits 4 and 5
class Melon : public Castable<Melon, Fruit> {};   // bits 3 and 4: both in Cherry's chain

}  // namespace
}  // namespace vesk::utils

VESK_INSTANTIATE_TYPEINFO(vesk::utils::Animal);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::Amphibian);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::Mammal);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::Frog);
VESK_INSTANTIATE_TYPEINFO(vesk::utils::Bear);

namespace vesk::utils {
namespace {
// Bits 62 and 63 keep Fruit's own hash apart from bits 0 to 5, which the classes derived from it
// use.
constexpr uint64_t kFruitHash = uint64_t{1} << 62 | uint64_t{1} << 63;
constexpr uint64_t kFruitFull = kFruitHash | TypeInfo::FullHashCodeOf<CastableBase>();
}  // namespace
}  // namespace vesk::utils

// Sets only the hashes by hand; depth and ancestors are still computed from the class, and the
// class tests read those. The size is left out, so it stays 0.
#define VESK_TEST_RECORD(CLASS, BASE, HASH, FULL)                                           \
    template <>                                                                             \
    const vesk::utils::TypeInfo vesk::utils::detail::TypeInfoOf<vesk::utils::CLASS>::info { \
        &vesk::utils::TypeInfo::Of<vesk::utils::BASE>(), #CLASS, HASH, FULL,                \
            vesk::utils::TypeInfo::DepthOf<vesk::utils::CLASS>(),                           \
            vesk::utils::TypeInfo::AncestorsOf<vesk::utils::CLASS>(),                       \
    }

VESK_TEST_RECORD(Fruit, CastableBase, vesk::utils::kFruitHash, vesk::utils::kFruitFull);
VESK_TEST_RECORD(Apple, Fruit, 0x3, 0x3 | vesk::utils::kFruitFull);
VESK_TEST_RECORD(Pear, Fruit, 0x3, 0x3 | vesk::utils::kFruitFull);
VESK_TEST_RECORD(Plum, Fruit, 0xc, 0xc | vesk::utils::kFruitFull);
// The full hash adds Plum's bits to Cherry's own: 0x30 | 0xc = 0x3c.
VESK_TEST_RECORD(Cherry, Plum, 0x30, 0x3c | vesk::utils::kFruitFull);
VESK_TEST_RECORD(Melon, Fruit, 0x18, 0x18 | vesk::utils::kFruitFull);

namespace vesk::utils {
namespace {

// Each pass clears the lowest set bit, so the loop runs once per set bit: 0x18 becomes 0x10, then
// 0, giving 2. Zero gives 0.
int PopCount(uint64_t v) {
    int n = 0;
    for (; v; v &= v - 1) {
        n++;
    }
    return n;
}

TEST(CastableTest, Records) {
    const auto& base = TypeInfo::Of<CastableBase>();
    EXPECT_EQ(base.base, nullptr);
    EXPECT_STREQ(base.name, "CastableBase");
    EXPECT_EQ(base.full_hash, base.hash);

    const auto& frog = TypeInfo::Of<Frog>();
    EXPECT_STREQ(frog.name, "vesk::utils::Frog");
    EXPECT_EQ(frog.base, &TypeInfo::Of<Amphibian>());
    EXPECT_EQ(&TypeInfo::Of<const Frog>(), &frog);
    for (const TypeInfo* ti : {&base, &TypeInfo::Of<Animal>(), &TypeInfo::Of<Amphibian>(),
                               &TypeInfo::Of<Mammal>(), &frog, &TypeInfo::Of<Bear>()}) {
        SCOPED_TRACE(ti->name);
        EXPECT_EQ(PopCount(ti->hash), 2);
        // The root has no base, so its full hash must equal its own hash.
        EXPECT_EQ(ti->full_hash, ti->hash | (ti->base ? ti->base->full_hash : 0));
        // The ancestor table lists the base chain by depth, then nothing.
        uint32_t depth = 0;
        for (const TypeInfo* b = ti->base; b != nullptr; b = b->base) {
            depth++;
        }
        EXPECT_EQ(ti->depth, depth);
        const TypeInfo* chain = ti;
        // Testing before the decrement lets the unsigned counter reach 0 without wrapping inside
        // the body. For Frog, d runs 3, 2, 1, 0 while `chain` steps from Frog up to CastableBase.
        for (uint32_t d = depth + 1; d-- > 0;) {
            EXPECT_EQ(ti->ancestors[d], chain);
            chain = chain->base;
        }
        for (uint32_t d = depth + 1; d <= TypeInfo::kMaxDepth; d++) {
            EXPECT_EQ(ti->ancestors[d], nullptr);
        }
    }
    // The hashes are compile-time constants.
    constexpr auto full = TypeInfo::FullHashCodeOf<Frog>();
    EXPECT_EQ(full, frog.full_hash);
}

TEST(CastableTest, IsAndAs) {
    std::unique_ptr<Animal> frog = std::make_unique<Frog>();
    std::unique_ptr<Animal> bear = std::make_unique<Bear>();

    EXPECT_TRUE(frog->Is<CastableBase>());
    EXPECT_TRUE(frog->Is<Animal>());
    // Animal does not derive from Amphibian, so the static type cannot answer and the record is
    // read: entry 2 of Frog's table is Amphibian. Mammal also has depth 2, so the same entry makes
    // that test false.
    EXPECT_TRUE(frog->Is<Amphibian>());
    EXPECT_TRUE(frog->Is<Frog>());
    EXPECT_FALSE(frog->Is<Mammal>());
    EXPECT_FALSE(frog->Is<Bear>());
    EXPECT_TRUE(bear->Is<Mammal>());
    EXPECT_FALSE(bear->Is<Amphibian>());

    EXPECT_EQ(frog->As<Amphibian>(), static_cast<Amphibian*>(static_cast<Frog*>(frog.get())));
    EXPECT_EQ(frog->As<Mammal>(), nullptr);
    const Animal* cbear = bear.get();
    const Mammal* cmammal = cbear->As<Mammal>();
    EXPECT_NE(cmammal, nullptr);
    EXPECT_EQ(cmammal->name, "mammal");

    EXPECT_TRUE(vesk::Is<Frog>(frog.get()));
    // The null pointer needs a type because FROM is deduced from the argument.
    EXPECT_FALSE(vesk::Is<Frog>(static_cast<Animal*>(nullptr)));
    EXPECT_EQ(vesk::As<Frog>(static_cast<const Animal*>(nullptr)), nullptr);
    EXPECT_NE(vesk::As<Bear>(cbear), nullptr);

    // A CastableBase pointer works the same way.
    CastableBase* as_base = bear.get();
    // CastableBase's own Is settles only the root class statically; Bear is looked up in the
    // record.
    EXPECT_TRUE(as_base->Is<Bear>());
    EXPECT_EQ(as_base->As<Frog>(), nullptr);
}

TEST(CastableTest, IsExactlyAndAsExactly) {
    Frog frog;
    Bear bear;
    Amphibian amphibian;
    Animal* a_frog = &frog;
    const Animal* c_frog = &frog;
    const CastableBase* c_amphibian = &amphibian;

    // Only the most-derived class matches; its bases and other classes do not.
    EXPECT_TRUE(vesk::IsExactly<Frog>(a_frog));
    EXPECT_FALSE(vesk::IsExactly<Amphibian>(a_frog));
    EXPECT_FALSE(vesk::IsExactly<Animal>(a_frog));
    EXPECT_FALSE(vesk::IsExactly<CastableBase>(a_frog));
    EXPECT_FALSE(vesk::IsExactly<Bear>(a_frog));
    EXPECT_TRUE(vesk::IsExactly<Amphibian>(c_amphibian));
    EXPECT_FALSE(vesk::IsExactly<Frog>(c_amphibian));
    EXPECT_TRUE(vesk::IsExactly<Bear>(&bear));

    // The cast keeps constness and points at the object.
    Frog* f = vesk::AsExactly<Frog>(a_frog);
    EXPECT_EQ(f, &frog);
    const Frog* cf = vesk::AsExactly<Frog>(c_frog);
    // Comparing the pointers would succeed with either constness, so the return types are checked
    // separately.
    static_assert(std::is_same_v<decltype(vesk::AsExactly<Frog>(c_frog)), const Frog*>);
    static_assert(std::is_same_v<decltype(vesk::AsExactly<Frog>(a_frog)), Frog*>);
    EXPECT_EQ(cf, &frog);
    EXPECT_EQ(vesk::AsExactly<Amphibian>(a_frog), nullptr);
    EXPECT_EQ(vesk::AsExactly<Amphibian>(c_amphibian), &amphibian);
    EXPECT_EQ(vesk::AsExactly<Mammal>(static_cast<Animal*>(&bear)), nullptr);

    // Null pointers give false and nullptr.
    EXPECT_FALSE(vesk::IsExactly<Frog>(static_cast<const Animal*>(nullptr)));
    EXPECT_EQ(vesk::AsExactly<Frog>(static_cast<Animal*>(nullptr)), nullptr);
    EXPECT_EQ(vesk::AsExactly<Frog>(static_cast<const CastableBase*>(nullptr)), nullptr);

    // Classes whose hash bits collide are still told apart.
    Apple apple;
    const Fruit* fruit = &apple;
    EXPECT_TRUE(vesk::IsExactly<Apple>(fruit));
    EXPECT_FALSE(vesk::IsExactly<Pear>(fruit));
}

TEST(CastableTest, IsAnyOf) {
    Frog frog;
    Animal* animal = &frog;
    // The extra parentheses keep the macro from splitting its argument at the comma in the
    // template list.
    EXPECT_TRUE((animal->IsAnyOf<Bear, Frog>()));
    EXPECT_TRUE((animal->IsAnyOf<Mammal, Amphibian>()));
    EXPECT_FALSE((animal->IsAnyOf<Mammal, Bear>()));
    EXPECT_TRUE((animal->IsAnyOf<Bear, Mammal, CastableBase>()));
    EXPECT_TRUE((frog.IsAnyOf<Bear, Animal>()));  // static type shortcut
}

TEST(CastableTest, ConstructionSeesEachLevelsRecord) {
    Frog frog;
    EXPECT_EQ(frog.record_seen_by_ctor, &TypeInfo::Of<Animal>());
    EXPECT_EQ(&frog.TypeInfo(), &TypeInfo::Of<Frog>());

    // A copy keeps the class of its source.
    Frog copy(frog);
    // Copying skips the constructors that store a record at each level; the pointer comes from the
    // source.
    EXPECT_EQ(&copy.TypeInfo(), &TypeInfo::Of<Frog>());
    Bear bear;
    Mammal& mammal = bear;
    Bear other;
    // Assigning through CastableBase copies the record alone, so both objects must be of the same
    // class for it to stay right.
    static_cast<CastableBase&>(mammal) = other;
    EXPECT_EQ(&bear.TypeInfo(), &TypeInfo::Of<Bear>());
}

TEST(CastableTest, ClassesSharingHashBitsAreToldApart) {
    Apple apple;
    Pear pear;
    Cherry cherry;
    Fruit* a = &apple;
    Fruit* p = &pear;
    Fruit* c = &cherry;

    // Apple and Pear have the same bits.
    EXPECT_TRUE(a->Is<Apple>());
    // Both classes have depth 2, so this compares Apple's entry with the address of Pear's record;
    // equal hashes play no part.
    EXPECT_FALSE(a->Is<Pear>());
    EXPECT_FALSE(p->Is<Apple>());
    EXPECT_FALSE((a->IsAnyOf<Pear, Melon>()));
    EXPECT_TRUE((a->IsAnyOf<Pear, Apple>()));

    // Cherry's chain holds both bits of Melon.
    ASSERT_EQ(TypeInfo::Of<Melon>().hash & ~TypeInfo::Of<Cherry>().full_hash, 0u);
    EXPECT_FALSE(c->Is<Melon>());
    EXPECT_TRUE(c->Is<Plum>());
    EXPECT_FALSE((c->IsAnyOf<Melon, Apple>()));

    // Masks meeting the full hash in one bit only: Plum's bit 2 and 3 vs Apple (0,1) and
    // Melon (3,4): Plum's full hash meets the mask in bit 3 alone.
    Plum plum;
    Fruit* pl = &plum;
    EXPECT_FALSE((pl->IsAnyOf<Apple, Melon>()));
    // Asking the record directly bypasses the static type shortcut of Castable.
    EXPECT_TRUE((TypeInfo::Of<Plum>().IsAnyOf<Apple, Plum>()));
}

}  // namespace
}  // namespace vesk::utils
