// Copyright 2026 The vesk Authors

#include "vesk/utils/hashmap.h"

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/utils/hashset.h"
#include "vesk/utils/ice.h"

namespace vesk::utils {
namespace {

/// Hashes a number to itself, so tests choose home slots directly.
struct IdentityHash {
    uint64_t operator()(uint64_t value) const { return value; }
};

/// Hashes every number to 7: every key collides.
struct ConstantHash {
    uint64_t operator()(uint64_t) const { return 7; }
};

template <size_t N>
using IdMap = Hashmap<uint64_t, int, N, IdentityHash>;

/// Every internal-error message reported while a test runs.
std::vector<std::string> ice_messages;

void RecordIce(const diag::List& list) {
    for (auto& d : list) {
        ice_messages.push_back(d.message);
    }
}

class HashmapTest : public testing::Test {
  protected:
    void SetUp() override {
        ice_messages.clear();
        SetIceReporter(RecordIce);
    }
    void TearDown() override {
        SetIceReporter(nullptr);
        ice_messages.clear();
    }
};

/// @returns true when the map's slots live inside the map object
template <typename MAP>
bool SlotsInline(const MAP& map) {
    auto* slot = reinterpret_cast<const char*>(&map.SlotAt(0));
    auto* begin = reinterpret_cast<const char*>(&map);
    return slot >= begin && slot < begin + sizeof(map);
}

/// @returns the keys of `map` in iteration order
template <typename MAP>
std::vector<uint64_t> Keys(const MAP& map) {
    std::vector<uint64_t> keys;
    for (auto& entry : map) {
        keys.push_back(entry.key);
    }
    return keys;
}

template <typename MAP>
void ExpectEmptyNewMap(const MAP& map, size_t slots) {
    EXPECT_EQ(map.SlotCount(), slots);
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Generation(), 0u);
    EXPECT_EQ(map.begin(), map.end());
}

TEST_F(HashmapTest, NewMaps) {
    ExpectEmptyNewMap(Hashmap<uint64_t, int, 0>{}, 4);
    ExpectEmptyNewMap(Hashmap<uint64_t, int, 2>{}, 4);
    ExpectEmptyNewMap(Hashmap<uint64_t, int, 4>{}, 6);
    ExpectEmptyNewMap(Hashmap<uint64_t, int, 8>{}, 12);
    ExpectEmptyNewMap(Hashmap<uint64_t, int, 16>{}, 24);
    ExpectEmptyNewMap(Hashmap<uint64_t, int, 32>{}, 48);
    ExpectEmptyNewMap(Hashmap<uint64_t, int, 64>{}, 96);

    // N = 2 takes its 4 minimum slots from the heap; N = 8 holds 12 slots inline.
    EXPECT_FALSE(SlotsInline(Hashmap<uint64_t, int, 2>{}));
    EXPECT_TRUE(SlotsInline(Hashmap<uint64_t, int, 8>{}));

    Hashmap<uint64_t, int, 4> map;
    EXPECT_EQ(map.Find(1), nullptr);
    EXPECT_FALSE(map.Contains(1));
    EXPECT_FALSE(map.Remove(1));
    EXPECT_FALSE(map.Get(1).has_value());
    EXPECT_EQ(map.Generation(), 0u);
}

TEST_F(HashmapTest, GrowthAndGeneration) {
    Hashmap<uint64_t, int, 8> map;
    for (uint64_t i = 0; i < 8; i++) {
        auto res = map.Add(i, static_cast<int>(i) * 10);
        EXPECT_TRUE(res);
        EXPECT_EQ(res.action, MapAction::kAdded);
        EXPECT_EQ(*res.value, static_cast<int>(i) * 10);
    }
    EXPECT_EQ(map.SlotCount(), 12u);
    EXPECT_EQ(map.Generation(), 8u);
    EXPECT_TRUE(SlotsInline(map));

    // Re-adding a present key still runs the growth test first.
    auto again = map.Add(3, 99);
    EXPECT_FALSE(again);
    EXPECT_EQ(again.action, MapAction::kAlreadyPresent);
    EXPECT_EQ(*again.value, 30);
    EXPECT_EQ(map.SlotCount(), 27u);
    EXPECT_EQ(map.Generation(), 17u);
    EXPECT_EQ(map.Count(), 8u);
    EXPECT_FALSE(SlotsInline(map));

    auto ninth = map.Add(8, 80);
    EXPECT_EQ(ninth.action, MapAction::kAdded);
    EXPECT_EQ(map.Count(), 9u);
    EXPECT_EQ(map.Generation(), 18u);

    // Without the re-add, the ninth key grows and inserts: 27 slots, generation 18.
    Hashmap<uint64_t, int, 8> other;
    for (uint64_t i = 0; i < 9; i++) {
        other.Add(i, 0);
    }
    EXPECT_EQ(other.SlotCount(), 27u);
    EXPECT_EQ(other.Generation(), 18u);

    // Growth sequence for the 4-slot minimum: 3 -> 12, 8 -> 27, 18 -> 57.
    Hashmap<uint64_t, int, 0> small;
    std::vector<std::pair<size_t, size_t>> grown;
    for (uint64_t i = 0; i < 20; i++) {
        size_t before = small.SlotCount();
        small.Add(i, 0);
        if (small.SlotCount() != before) {
            grown.emplace_back(static_cast<size_t>(i), small.SlotCount());
        }
    }
    EXPECT_EQ(grown, (std::vector<std::pair<size_t, size_t>>{{3, 12}, {8, 27}, {18, 57}}));
}

TEST_F(HashmapTest, ReserveTakesEntriesWithoutGrowth) {
    Hashmap<uint64_t, int, 8> map;
    map.Add(7, 70);
    map.Reserve(100);
    EXPECT_EQ(map.SlotCount(), 150u);
    EXPECT_EQ(map.Generation(), 3u);  // the add, the clear and the entry put back
    EXPECT_EQ(map.Get(7), 70);
    for (uint64_t i = 0; i < 99; i++) {
        map.Add(1000 + i, static_cast<int>(i));
    }
    EXPECT_EQ(map.SlotCount(), 150u);
    EXPECT_EQ(map.Count(), 100u);
    for (uint64_t i = 0; i < 99; i++) {
        EXPECT_EQ(map.Get(1000 + i), static_cast<int>(i));
    }
    // The entry past the reservation grows the table as usual.
    map.Add(5, 50);
    EXPECT_EQ(map.SlotCount(), 303u);
    EXPECT_EQ(map.Count(), 101u);

    // A reservation the table already holds changes nothing.
    const uint64_t generation = map.Generation();
    map.Reserve(10);
    map.Reserve(0);
    EXPECT_EQ(map.SlotCount(), 303u);
    EXPECT_EQ(map.Generation(), generation);

    // A reservation within the inline slots keeps them; one past them grows at once.
    Hashset<uint64_t, 8> set;
    set.Reserve(8);
    EXPECT_EQ(set.SlotCount(), 12u);
    set.Reserve(9);
    EXPECT_EQ(set.SlotCount(), 13u);
    EXPECT_EQ(set.Generation(), 1u);
}

TEST_F(HashmapTest, StringKeysIterateInSlotOrder) {
    Hashmap<std::string, int, 0> map;
    int i = 0;
    for (const char* name : {"main", "a", "b", "x", "vesk_symbol", "foo", "bar"}) {
        map.Add(name, i++);
    }
    std::vector<std::string> order;
    for (auto& entry : map) {
        order.push_back(entry.key);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"b", "a", "bar", "vesk_symbol", "foo", "main", "x"}));
    // Lookups may use any string-like key.
    EXPECT_EQ(*map.Find(std::string_view("foo")), 5);
    EXPECT_EQ(*map.Find("main"), 0);
    EXPECT_EQ(map.Find(std::string("nope")), nullptr);
}

TEST_F(HashmapTest, ProbingAndRobinHoodPlacement) {
    IdMap<8> map;  // 12 slots
    map.Add(1, 1);
    map.Add(0, 0);
    // 12 has home slot 0; slot 0 holds a distance-0 entry (equal distance: no
    // displacement), slot 1 holds key 1 at distance 0 < 1: 12 takes slot 1 and key 1
    // moves on to slot 2.
    int* one = map.Find(1);
    auto res = map.Add(12, 12);
    EXPECT_EQ(res.action, MapAction::kAdded);
    EXPECT_EQ(res.value, &map.SlotAt(1).entry->value);
    EXPECT_EQ(one, res.value);  // the earlier pointer now sees another entry
    EXPECT_EQ(Keys(map), (std::vector<uint64_t>{0, 12, 1}));
    EXPECT_EQ(map.SlotAt(1).distance, 1u);
    EXPECT_EQ(map.SlotAt(2).distance, 1u);

    // 13 (home 1): slot 1 has distance 1 (not less than 0), slot 2 has distance 1
    // (equal to the probe distance: no displacement), slot 3 is empty.
    map.Add(13, 13);
    EXPECT_EQ(Keys(map), (std::vector<uint64_t>{0, 12, 1, 13}));
    EXPECT_EQ(map.SlotAt(3).distance, 2u);
    EXPECT_EQ(map.SlotAt(3).hash, 13u);

    // Displacing shifts a run: 24 (home 0) goes to slot 2, moving 1 and 13 along.
    map.Add(24, 24);
    EXPECT_EQ(Keys(map), (std::vector<uint64_t>{0, 12, 24, 13, 1}));
    for (uint64_t k : {0, 12, 24, 13, 1}) {
        ASSERT_NE(map.Find(k), nullptr) << k;
        EXPECT_EQ(*map.Find(k), static_cast<int>(k));
    }

    // Backward-shift removal: each following entry moves back one slot with its
    // distance reduced, up to an empty slot.
    EXPECT_TRUE(map.Remove(0));
    EXPECT_EQ(Keys(map), (std::vector<uint64_t>{12, 24, 13, 1}));
    EXPECT_EQ(map.SlotAt(0).distance, 0u);
    EXPECT_EQ(map.SlotAt(1).distance, 1u);
    EXPECT_EQ(map.SlotAt(2).distance, 1u);
    EXPECT_EQ(map.SlotAt(3).distance, 2u);
    EXPECT_FALSE(map.SlotAt(4).entry.has_value());
    EXPECT_EQ(map.SlotAt(4).hash, 0u);

    // The shift stops at an entry in its home slot.
    map.Add(4, 4);  // home 4, now empty
    EXPECT_TRUE(map.Remove(13));
    EXPECT_EQ(Keys(map), (std::vector<uint64_t>{12, 24, 1, 4}));
    EXPECT_EQ(map.SlotAt(4).distance, 0u);
    EXPECT_EQ(*map.Find(4), 4);

    // Removing an absent key changes nothing, generation included.
    uint64_t generation = map.Generation();
    EXPECT_FALSE(map.Remove(99));
    EXPECT_EQ(map.Generation(), generation);
}

TEST_F(HashmapTest, RehashKeepsOldSlotOrder) {
    IdMap<0> map;  // 4 slots
    // All three have home slot 3 in a 4-slot and in a 12-slot table. They sit in
    // slots 3, 0, 1 in insertion order 15, 3, 27: slot order is 3, 27, 15.
    map.Add(15, 0);
    map.Add(3, 0);
    map.Add(27, 0);
    EXPECT_EQ(Keys(map), (std::vector<uint64_t>{3, 27, 15}));
    map.Add(100, 0);  // grows to 12 slots: entries return in old slot order
    EXPECT_EQ(map.SlotCount(), 12u);
    EXPECT_EQ(Keys(map), (std::vector<uint64_t>{3, 27, 15, 100}));
    EXPECT_EQ(map.SlotAt(3).hash, 3u);
    EXPECT_EQ(map.SlotAt(5).hash, 15u);
}

TEST_F(HashmapTest, CollidingHashesUseEquality) {
    Hashmap<uint64_t, int, 4, ConstantHash> map;
    map.Add(1, 10);
    map.Add(2, 20);
    map.Add(3, 30);
    EXPECT_EQ(*map.Find(1), 10);
    EXPECT_EQ(*map.Find(2), 20);
    EXPECT_EQ(*map.Find(3), 30);
    EXPECT_EQ(map.Find(4), nullptr);
    EXPECT_TRUE(map.Remove(2));
    EXPECT_EQ(*map.Find(3), 30);
    EXPECT_EQ(map.Find(2), nullptr);
}

/// A key whose equality ignores `tag`, to show that Replace overwrites the key.
struct TaggedKey {
    uint64_t id;
    int tag;
    bool operator==(const TaggedKey& other) const { return id == other.id; }
    uint64_t HashCode() const { return id; }
};

TEST_F(HashmapTest, Replace) {
    Hashmap<TaggedKey, int, 4> map;
    auto added = map.Replace(TaggedKey{1, 0}, 10);
    EXPECT_EQ(added.action, MapAction::kAdded);
    EXPECT_EQ(map.Generation(), 1u);

    auto replaced = map.Replace(TaggedKey{1, 5}, 11);
    EXPECT_EQ(replaced.action, MapAction::kReplaced);
    EXPECT_EQ(*replaced.value, 11);
    EXPECT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.Generation(), 2u);
    EXPECT_EQ(map.begin()->key.tag, 5);

    auto kept = map.Add(TaggedKey{1, 9}, 12);
    EXPECT_EQ(kept.action, MapAction::kAlreadyPresent);
    EXPECT_EQ(*kept.value, 11);
    EXPECT_EQ(map.begin()->key.tag, 5);
    EXPECT_EQ(map.Generation(), 2u);
}

TEST_F(HashmapTest, ClearKeepsStorage) {
    IdMap<0> map;
    for (uint64_t i = 0; i < 10; i++) {
        map.Add(i, 0);
    }
    ASSERT_EQ(map.SlotCount(), 27u);
    const auto* storage = &map.SlotAt(0);
    uint64_t generation = map.Generation();
    map.Clear();
    EXPECT_EQ(map.SlotCount(), 4u);
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.Generation(), generation + 1);
    EXPECT_EQ(map.begin(), map.end());
    // Refilling up to the old slot count reuses the storage.
    for (uint64_t i = 0; i < 10; i++) {
        map.Add(i, 0);
    }
    EXPECT_EQ(map.SlotCount(), 27u);
    EXPECT_EQ(&map.SlotAt(0), storage);
    // ... and places the entries exactly as a new map does.
    IdMap<0> fresh;
    map.Clear();
    for (uint64_t i = 0; i < 10; i++) {
        fresh.Add(i * 7, 0);
        map.Add(i * 7, 0);
    }
    EXPECT_EQ(Keys(map), Keys(fresh));
    EXPECT_EQ(&map.SlotAt(0), storage);
}

TEST_F(HashmapTest, ReferenceSurvivesGrowthAndReportsRemoval) {
    Hashmap<uint64_t, std::string, 4> map;
    auto ref = map.GetOrCreate(1);
    EXPECT_EQ(*ref, "");
    *ref = "one";
    auto again = map.GetOrCreate(1);
    EXPECT_EQ(*again, "one");
    std::string* before = ref.Get();
    for (uint64_t i = 2; i < 40; i++) {
        map.Add(i, "x");
    }
    EXPECT_NE(ref.Get(), before);
    EXPECT_EQ(*ref, "one");
    EXPECT_EQ(ref.Get(), map.Find(1));
    EXPECT_TRUE(ice_messages.empty());

    map.Remove(1);
    EXPECT_EQ(ref.Get(), nullptr);
    ASSERT_EQ(ice_messages.size(), 1u);
    EXPECT_EQ(ice_messages[0], "VESK_ASSERT(Utils, hashmap_reference_lookup != nullptr)");
}

TEST_F(HashmapTest, GetOrCreateWithCreator) {
    Hashmap<uint64_t, int, 4> map;
    int calls = 0;
    int* v = map.GetOrCreate(1, [&] {
        calls++;
        return 10;
    });
    EXPECT_EQ(*v, 10);
    EXPECT_EQ(map.Generation(), 1u);  // the add; the assignment is not a change
    EXPECT_EQ(*map.GetOrCreate(1, [&] { return calls++; }), 10);
    EXPECT_EQ(calls, 1);

    // A creator that inserts into the same map (growing it): the result is the
    // Replace's pointer, valid and holding the created value.
    int* created = map.GetOrCreate(2, [&] {
        EXPECT_EQ(*map.Find(2), 0);  // visible with a default value meanwhile
        for (uint64_t i = 100; i < 120; i++) {
            map.Add(i, 1);
        }
        return 20;
    });
    EXPECT_EQ(created, map.Find(2));
    EXPECT_EQ(*created, 20);
    EXPECT_EQ(map.Count(), 22u);
    // Keys 1 and 2, the creator's 20 adds, its growths at 4 and 10 entries, then
    // the Replace: a growth at 22 entries (the growth test runs for a present key
    // too) and the replacement itself.
    EXPECT_EQ(map.Generation(), 2u + 20 + (1 + 4) + (1 + 10) + (1 + 22) + 1);
    EXPECT_EQ(map.SlotCount(), 69u);

    // A creator that removes its own key: the Replace adds it back.
    int* readded = map.GetOrCreate(3, [&] {
        map.Remove(3);
        return 30;
    });
    EXPECT_EQ(readded, map.Find(3));
    EXPECT_EQ(*readded, 30);
}

TEST_F(HashmapTest, MovedFromMapReportsLookups) {
    Hashmap<uint64_t, int, 0> map;
    map.Add(1, 1);
    Hashmap<uint64_t, int, 0> moved(std::move(map));
    EXPECT_EQ(*moved.Find(1), 1);
    EXPECT_EQ(moved.Generation(), 1u);
    EXPECT_EQ(moved.Count(), 1u);

    EXPECT_EQ(map.Find(1), nullptr);  // NOLINT(bugprone-use-after-move)
    ASSERT_EQ(ice_messages.size(), 1u);
    EXPECT_EQ(ice_messages[0], "HashmapBase::IndexOf() looped entire map without finding a slot");

    // Move assignment, inline storage (copied slot by slot).
    Hashmap<uint64_t, int, 8> a;
    Hashmap<uint64_t, int, 8> b;
    a.Add(5, 50);
    b.Add(6, 60);
    b.Add(7, 70);
    a = std::move(b);
    EXPECT_EQ(a.Count(), 2u);
    EXPECT_EQ(a.Generation(), 2u);
    EXPECT_EQ(a.Find(5), nullptr);
    EXPECT_EQ(*a.Find(7), 70);
    auto& alias = a;
    a = std::move(alias);
    EXPECT_EQ(*a.Find(6), 60);
}

/// Checks the table invariants: counts, empty slots, stored hashes and distances,
/// and the Robin-Hood order.
template <typename MAP, typename HASH>
void CheckInvariants(const MAP& map, HASH hasher) {
    const size_t n = map.SlotCount();
    size_t present = 0;
    for (size_t i = 0; i < n; i++) {
        const auto& slot = map.SlotAt(i);
        if (!slot.entry.has_value()) {
            ASSERT_EQ(slot.hash, 0u);
            ASSERT_EQ(slot.distance, 0u);
            continue;
        }
        present++;
        ASSERT_EQ(slot.hash, hasher(slot.entry->key));
        size_t home = slot.hash % n;
        ASSERT_EQ(slot.distance, (i + n - home) % n);
        for (size_t step = 0; step < slot.distance; step++) {
            const auto& passed = map.SlotAt((home + step) % n);
            ASSERT_TRUE(passed.entry.has_value());
            ASSERT_GE(passed.distance, step);
        }
    }
    ASSERT_EQ(present, map.Count());
    size_t iterated = 0;
    for (auto it = map.begin(); it != map.end(); ++it) {
        iterated++;
    }
    ASSERT_EQ(iterated, map.Count());
    ASSERT_GE(n, 4u);
}

template <typename MAP, typename HASH>
void RunModel(uint32_t seed, uint64_t key_range, HASH hasher) {
    MAP map;
    std::map<uint64_t, int> model;
    std::mt19937 rng(seed);
    for (int op = 0; op < 6000; op++) {
        uint64_t key = rng() % key_range;
        int value = static_cast<int>(rng() % 1000);
        uint64_t generation = map.Generation();
        switch (rng() % 8) {
            case 0:
            case 1:
            case 2: {
                bool absent = model.count(key) == 0;
                auto res = map.Add(key, value);
                ASSERT_EQ(static_cast<bool>(res), absent);
                ASSERT_NE(res.value, nullptr);
                if (absent) {
                    model[key] = value;
                }
                ASSERT_EQ(*res.value, model[key]);
                break;
            }
            case 3: {
                bool absent = model.count(key) == 0;
                auto res = map.Replace(key, value);
                ASSERT_EQ(res.action, absent ? MapAction::kAdded : MapAction::kReplaced);
                model[key] = value;
                ASSERT_GT(map.Generation(), generation);
                break;
            }
            case 4:
            case 5: {
                bool present = model.erase(key) == 1;
                ASSERT_EQ(map.Remove(key), present);
                ASSERT_EQ(map.Generation(), present ? generation + 1 : generation);
                break;
            }
            case 6: {
                auto it = model.find(key);
                const int* found = map.Find(key);
                if (it == model.end()) {
                    ASSERT_EQ(found, nullptr);
                    ASSERT_FALSE(map.Get(key).has_value());
                } else {
                    ASSERT_NE(found, nullptr);
                    ASSERT_EQ(*found, it->second);
                    ASSERT_EQ(map.Get(key), it->second);
                }
                ASSERT_EQ(map.Generation(), generation);
                break;
            }
            default:
                if (rng() % 100 == 0) {
                    map.Clear();
                    model.clear();
                    ASSERT_EQ(map.Generation(), generation + 1);
                }
                break;
        }
        ASSERT_EQ(map.Count(), model.size());
        if (op % 64 == 0) {
            ASSERT_NO_FATAL_FAILURE(CheckInvariants(map, hasher));
            for (auto& [k, v] : model) {
                const int* found = map.Find(k);
                ASSERT_NE(found, nullptr);
                ASSERT_EQ(*found, v);
            }
        }
    }
    ASSERT_NO_FATAL_FAILURE(CheckInvariants(map, hasher));
    std::map<uint64_t, int> contents;
    for (auto& entry : map) {
        ASSERT_TRUE(contents.emplace(entry.key, entry.value).second);
    }
    ASSERT_EQ(contents, model);
}

TEST_F(HashmapTest, RandomizedModel) {
    // Identity hashes over a small range give long clusters and wrap-around.
    RunModel<Hashmap<uint64_t, int, 0, IdentityHash>>(1, 64, IdentityHash{});
    RunModel<Hashmap<uint64_t, int, 8, IdentityHash>>(2, 300, IdentityHash{});
    RunModel<Hashmap<uint64_t, int, 4>>(3, 500, KeyHasher<uint64_t>{});
    // Few distinct hashes: many equal-hash keys in one run.
    struct Mod5 {
        uint64_t operator()(uint64_t v) const { return v % 5; }
    };
    RunModel<Hashmap<uint64_t, int, 2, Mod5>>(4, 40, Mod5{});
    EXPECT_TRUE(ice_messages.empty());
}

TEST_F(HashmapTest, SlotModuloIsExact) {
    std::mt19937_64 rng(5);
    std::vector<uint64_t> divisors{2,
                                   3,
                                   4,
                                   6,
                                   12,
                                   27,
                                   57,
                                   96,
                                   117,
                                   1917,
                                   0x7fffffffu,
                                   0xffffffffffffffffull,
                                   0x8000000000000000ull};
    for (int i = 0; i < 50; i++) {
        divisors.push_back(2 + rng() % 100000);
        divisors.push_back(rng() | 2);
    }
    for (uint64_t d : divisors) {
        detail::SlotModulo modulo;
        modulo.SetDivisor(d);
        for (uint64_t v : {uint64_t{0}, uint64_t{1}, d - 1, d, d + 1, ~uint64_t{0},
                           ~uint64_t{0} - 1, uint64_t{0xcbf29ce484222325ull}}) {
            ASSERT_EQ(modulo.Mod(v), v % d) << v << " % " << d;
        }
        for (int i = 0; i < 2000; i++) {
            uint64_t v = rng();
            ASSERT_EQ(modulo.Mod(v), v % d) << v << " % " << d;
        }
    }
}

TEST_F(HashmapTest, SymbolLikeKeysIterateInIdOrder) {
    // Keys hashing to their id: ids 1 to 5 in any order land in slots 1 to 5 of an
    // N = 4 map (15 slots after the fifth insertion).
    Hashmap<TaggedKey, int, 4> map;
    for (uint64_t id : {4, 2, 5, 1, 3}) {
        map.Add(TaggedKey{id, 0}, 0);
    }
    EXPECT_EQ(map.SlotCount(), 15u);
    std::vector<uint64_t> ids;
    for (auto& entry : map) {
        ids.push_back(entry.key.id);
    }
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
    for (uint64_t id = 1; id <= 5; id++) {
        EXPECT_EQ(map.SlotAt(id).entry->key.id, id);
    }
}

TEST_F(HashmapTest, PointerKeysTakeThePointerStep) {
    Hashmap<const void*, int, 4> map;
    const void* p = reinterpret_cast<const void*>(uintptr_t{0x1000});
    map.Add(p, 1);
    const uint64_t hash = 0x569a3c75da70dcd4ull;
    const auto& slot = map.SlotAt(hash % map.SlotCount());
    ASSERT_TRUE(slot.entry.has_value());
    EXPECT_EQ(slot.entry->key, p);
    EXPECT_EQ(slot.hash, hash);
}

TEST_F(HashmapTest, HashsetBasics) {
    Hashset<std::string, 4> set;
    EXPECT_TRUE(set.Add("a"));
    EXPECT_FALSE(set.Add(std::string("a")));
    auto res = set.Add("b");
    EXPECT_EQ(res.action, MapAction::kAdded);
    EXPECT_EQ(res.value, nullptr);
    EXPECT_TRUE(set.Contains("a"));
    EXPECT_TRUE(set.Contains(std::string_view("b")));
    EXPECT_FALSE(set.Contains("c"));
    EXPECT_EQ(set.Count(), 2u);
    size_t n = 0;
    for (const std::string& key : set) {
        EXPECT_TRUE(key == "a" || key == "b");
        n++;
    }
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(set.ToVector().Length(), 2u);
    EXPECT_TRUE(set.Remove("a"));
    EXPECT_FALSE(set.Contains("a"));
    EXPECT_EQ(set.Generation(), 3u);
}

}  // namespace
}  // namespace vesk::utils
