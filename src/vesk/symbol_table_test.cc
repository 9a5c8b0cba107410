#include "vesk/symbol_table.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/utils/ice.h"

namespace vesk {
namespace {

class SymbolTableTest : public testing::Test {
  protected:
    void SetUp() override {
        messages().clear();
        SetIceReporter([](const diag::List& list) {
            for (auto& d : list) {
                messages().push_back(d.message);
            }
        });
    }
    void TearDown() override { SetIceReporter(nullptr); }

    static std::vector<std::string>& messages() {
        static std::vector<std::string> m;
        return m;
    }

    const ProgramID program_id_ = ProgramID::New();
};

TEST_F(SymbolTableTest, RegisterAndGet) {
    SymbolTable table(program_id_);
    const Symbol a = table.Register("a");
    const Symbol b = table.Register("b");
    const Symbol a_again = table.Register("a");
    EXPECT_EQ(a.Value(), 1u);
    EXPECT_EQ(b.Value(), 2u);
    EXPECT_EQ(a_again.Value(), 1u);
    EXPECT_EQ(a.ProgramID(), program_id_);
    EXPECT_EQ(a.NameView(), "a");
    EXPECT_EQ(table.ProgramID(), program_id_);

    // Get never registers.
    EXPECT_EQ(table.Get("b"), b);
    EXPECT_FALSE(table.Get("c").IsValid());
    EXPECT_FALSE(table.Get("c").IsValid());
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.Register("c").Value(), 3u);

    // The stored copy is the table's own, zero-terminated.
    std::string caller_text = "temporary";
    const Symbol t = table.Register(caller_text);
    caller_text = "overwritten";
    EXPECT_EQ(t.NameView(), "temporary");
    EXPECT_EQ(t.NameView().data()[t.NameView().size()], '\0');
    EXPECT_TRUE(messages().empty());
}

TEST_F(SymbolTableTest, RegisterEmptyName) {
    SymbolTable table(program_id_);
    const Symbol empty = table.Register("");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "VESK_ASSERT(Symbol, !name.empty())");
    // Registered all the same.
    EXPECT_EQ(empty.Value(), 1u);
    EXPECT_EQ(table.Get("").Value(), 1u);
}

TEST_F(SymbolTableTest, New) {
    SymbolTable table(program_id_);
    EXPECT_EQ(table.New().Name(), "vesk_symbol");
    EXPECT_EQ(table.New().Name(), "vesk_symbol_1");
    EXPECT_EQ(table.New("").Name(), "vesk_symbol_2");

    table.Register("x");
    table.Register("x_1");
    EXPECT_EQ(table.New("x").Name(), "x_2");
    EXPECT_EQ(table.New("x").Name(), "x_3");
    EXPECT_EQ(table.New("x_1").Name(), "x_1_1");
    // A name taken by other means in between is skipped.
    table.Register("x_4");
    EXPECT_EQ(table.New("x").Name(), "x_5");

    // A free prefix is returned itself and leaves its counter alone.
    const Symbol y = table.New("y");
    EXPECT_EQ(y.Name(), "y");
    EXPECT_EQ(table.Get("y"), y);
    EXPECT_EQ(table.New("y").Name(), "y_1");

    // Generated names are registered with the next ids.
    const Symbol z = table.New("z");
    EXPECT_EQ(table.Register("z"), z);
    EXPECT_EQ(table.New("z").Value(), z.Value() + 1);
}

// Reserved symbols get, once named, the names New() would give them after every other name, in
// the order of reservation; the copies made before read them, and New() goes on after them.
TEST_F(SymbolTableTest, ReservedSymbolsAreNamedAfterEveryOtherName) {
    SymbolTable table(program_id_);
    EXPECT_EQ(table.New().Name(), "vesk_symbol");
    const Symbol first = table.Reserve();
    const Symbol second = table.Reserve();
    const Symbol copy = first;
    EXPECT_TRUE(table.HasReserved());
    // Names made meanwhile come before the reserved ones, and a name taken by other means is
    // skipped.
    EXPECT_EQ(table.New().Name(), "vesk_symbol_1");
    table.Register("vesk_symbol_3");
    EXPECT_EQ(table.New().Name(), "vesk_symbol_2");
    const uint32_t count = static_cast<uint32_t>(table.Count());

    ASSERT_TRUE(table.NameReserved());
    EXPECT_FALSE(table.HasReserved());
    EXPECT_EQ(first.Name(), "vesk_symbol_4");
    EXPECT_EQ(copy.Name(), "vesk_symbol_4");
    EXPECT_EQ(second.Name(), "vesk_symbol_5");
    EXPECT_EQ(table.Get("vesk_symbol_4"), first);
    EXPECT_EQ(table.Get("vesk_symbol_5"), second);
    EXPECT_EQ(table.Count(), count);
    EXPECT_EQ(first.Kind(), Symbol::BuiltinKind::kNone);
    EXPECT_EQ(table.New().Name(), "vesk_symbol_6");
    // Nothing left to name.
    EXPECT_TRUE(table.NameReserved());

    // The names equal those of a table that holds the other names and makes them with New().
    SymbolTable other(program_id_);
    for (const char* name : {"vesk_symbol", "vesk_symbol_1", "vesk_symbol_3", "vesk_symbol_2"}) {
        other.Register(name);
    }
    EXPECT_EQ(other.New().Name(), "vesk_symbol_4");
    EXPECT_EQ(other.New().Name(), "vesk_symbol_5");
    EXPECT_TRUE(messages().empty());
}

// Places reserved under a key are made on the first Reserved() of their key, and every place
// travels with a moved table. A table that reserved nothing answers as an empty list of places.
TEST_F(SymbolTableTest, KeyedPlacesMoveWithTheTable) {
    int a = 0;
    int b = 0;
    int c = 0;
    int unknown = 0;
    SymbolTable table(program_id_);
    EXPECT_FALSE(table.Reserved(&a).IsValid());
    EXPECT_TRUE(table.ReservedNameLengths().empty());
    EXPECT_TRUE(table.NameReserved());
    EXPECT_FALSE(table.HasReserved());
    for (int i = 0; i < 10; i++) {
        table.New();  // vesk_symbol .. vesk_symbol_9: every name given below has 14 characters
    }
    EXPECT_FALSE(table.Reserve(&a).IsValid());
    const Symbol first = table.Reserve();
    EXPECT_FALSE(table.Reserve(&b).IsValid());
    EXPECT_FALSE(table.Reserve(&c).IsValid());  // never made: named nothing

    SymbolTable moved(std::move(table));
    EXPECT_TRUE(moved.HasReserved());
    const Symbol made_b = moved.Reserved(&b);
    ASSERT_TRUE(made_b.IsValid());
    EXPECT_EQ(moved.Reserved(&b), made_b);

    SymbolTable assigned(ProgramID::New());
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.HasReserved());
    const Symbol made_a = assigned.Reserved(&a);
    EXPECT_FALSE(assigned.Reserved(&unknown).IsValid());
    EXPECT_EQ(assigned.ReservedNameLengths(), (std::vector<size_t>{14, 14, 14, 0}));

    ASSERT_TRUE(assigned.NameReserved());
    EXPECT_EQ(made_a.Name(), "vesk_symbol_10");
    EXPECT_EQ(first.Name(), "vesk_symbol_11");
    EXPECT_EQ(made_b.Name(), "vesk_symbol_12");
    EXPECT_FALSE(assigned.HasReserved());
    EXPECT_FALSE(assigned.Reserved(&a).IsValid());
    EXPECT_EQ(assigned.New().Name(), "vesk_symbol_13");
    EXPECT_TRUE(messages().empty());
}

// A placeholder that turns out shorter or longer than its name names nothing; the lengths it
// reports let a table that makes the same names reserve rightly.
TEST_F(SymbolTableTest, ReservedNameOfAnotherLength) {
    auto make = [&](SymbolTable& table, std::vector<Symbol>& reserved) {
        for (int i = 0; i < 8; i++) {
            table.New();  // vesk_symbol .. vesk_symbol_7
        }
        reserved.push_back(table.Reserve());  // expected: vesk_symbol_8
        reserved.push_back(table.Reserve());  // expected: vesk_symbol_9
        table.New();                          // takes vesk_symbol_8
    };
    SymbolTable table(program_id_);
    std::vector<Symbol> reserved;
    make(table, reserved);
    EXPECT_FALSE(table.NameReserved());
    EXPECT_TRUE(table.HasReserved());
    EXPECT_EQ(table.ReservedNameLengths(), (std::vector<size_t>{13, 14}));
    EXPECT_FALSE(table.Get("vesk_symbol_9").IsValid());

    SymbolTable again(program_id_);
    again.ExpectReservedLengths(table.ReservedNameLengths());
    std::vector<Symbol> named;
    make(again, named);
    ASSERT_TRUE(again.NameReserved());
    EXPECT_EQ(named[0].Name(), "vesk_symbol_9");
    EXPECT_EQ(named[1].Name(), "vesk_symbol_10");

    // "vesk_symbol" itself, when it stays free.
    SymbolTable fresh(program_id_);
    const Symbol only = fresh.Reserve();
    fresh.New("x");
    ASSERT_TRUE(fresh.NameReserved());
    EXPECT_EQ(only.Name(), "vesk_symbol");
    EXPECT_TRUE(messages().empty());
}

// NewLike gives what New gives for the name of the symbol, classification included, whether it
// copies the classification (the name is free) or makes a new name (the name is taken).
TEST_F(SymbolTableTest, NewLikeMatchesNew) {
    const char* names[] = {"max",        "vec3",          "position", "storage",
                           "rgba8unorm", "read",          "flat",     "center",
                           "foo",        "textureSample", "f32",      "workgroup"};
    SymbolTable source(program_id_);
    SymbolTable by_new(ProgramID::New());
    SymbolTable by_like(ProgramID::New());
    // Taken in both destinations, so that NewLike must make the suffixed name.
    by_new.Register("max");
    by_like.Register("max");
    for (const char* name : names) {
        const Symbol original = source.Register(name);
        const Symbol expected = by_new.New(name);
        const Symbol got = by_like.NewLike(original);
        EXPECT_EQ(got.Name(), expected.Name()) << name;
        EXPECT_EQ(got.Value(), expected.Value()) << name;
        EXPECT_EQ(got.Kind(), expected.Kind()) << name;
        EXPECT_EQ(got.Enumerant(), expected.Enumerant()) << name;
        EXPECT_EQ(got.ProgramID(), by_like.ProgramID()) << name;
    }
    EXPECT_EQ(by_like.Get("max_1").Kind(), Symbol::BuiltinKind::kNone);
    EXPECT_EQ(by_like.Get("vec3").Kind(), Symbol::BuiltinKind::kType);
    EXPECT_EQ(by_like.Get("position").Kind(), Symbol::BuiltinKind::kBuiltinValue);
    EXPECT_EQ(by_like.Count(), by_new.Count());
}

// RegisterAllLike gives what NewLike of every symbol in registration order gives, into an empty
// table (the quick path), a table that already holds some of the names, and from a table holding an
// empty name, which registers as "vesk_symbol" and so may collide.
TEST_F(SymbolTableTest, RegisterAllLikeMatchesNewLike) {
    struct Case {
        const char* name;
        std::vector<std::string> source;
        std::vector<std::string> taken;
    };
    const Case cases[] = {
        {"empty table", {"max", "vec3", "position", "foo", "vesk_symbol", "a_1", "a"}, {}},
        {"names taken", {"max", "vec3", "foo", "a"}, {"foo", "a", "vesk_symbol"}},
        {"empty name", {"vesk_symbol", "", "x"}, {}},
    };
    for (const Case& c : cases) {
        SymbolTable source(program_id_);
        for (const std::string& name : c.source) {
            source.Register(name);
        }
        SymbolTable by_like(ProgramID::New());
        SymbolTable by_all(ProgramID::New());
        for (const std::string& name : c.taken) {
            by_like.Register(name);
            by_all.Register(name);
        }
        std::vector<Symbol> map;
        by_all.RegisterAllLike(source, map);
        ASSERT_EQ(map.size(), source.Count() + 1) << c.name;
        std::vector<Symbol> in_order;
        source.Foreach([&](const Symbol& old) { in_order.push_back(old); });
        std::sort(in_order.begin(), in_order.end(),
                  [](const Symbol& a, const Symbol& b) { return a.Value() < b.Value(); });
        for (const Symbol& old : in_order) {
            const Symbol expected = by_like.NewLike(old);
            const Symbol got = map[old.Value()];
            EXPECT_EQ(got.Name(), expected.Name()) << c.name << " " << old.Name();
            EXPECT_EQ(got.Value(), expected.Value()) << c.name << " " << old.Name();
            EXPECT_EQ(got.Kind(), expected.Kind()) << c.name << " " << old.Name();
            EXPECT_EQ(got.Enumerant(), expected.Enumerant()) << c.name << " " << old.Name();
            EXPECT_EQ(got.ProgramID(), by_all.ProgramID()) << c.name;
            EXPECT_EQ(by_all.Get(got.Name()), got) << c.name << " " << old.Name();
        }
        EXPECT_EQ(by_all.Count(), by_like.Count()) << c.name;
        EXPECT_EQ(by_all.New("vesk_symbol").Name(), by_like.New("vesk_symbol").Name()) << c.name;
    }
}

// A copy registers the symbols in the order the source registered them, whatever slots the name
// map gives the names: enough names to make the map grow several times, registered in an order
// unrelated to their hashes, copied into an empty table (the quick path), into one that already
// holds names, and through a deferred registration.
TEST_F(SymbolTableTest, CopyFollowsRegistrationOrder) {
    SymbolTable source(program_id_);
    for (int i = 0; i < 300; i++) {
        source.Register("n" + std::to_string((i * 7919) % 1000));
    }
    // `map` holds the copy of every symbol of the source, each `offset` after the source's value.
    auto check = [&](const std::vector<Symbol>& map, uint32_t offset, const char* label) {
        ASSERT_EQ(map.size(), 301u) << label;
        for (uint32_t v = 1; v <= 300; v++) {
            EXPECT_EQ(map[v].Value(), v + offset) << label << " " << map[v].Name();
        }
    };
    {
        SymbolTable empty(ProgramID::New());
        std::vector<Symbol> map;
        empty.RegisterAllLike(source, map);
        check(map, 0, "empty table");
        EXPECT_EQ(map[1].Name(), "n0");
    }
    {
        SymbolTable taken(ProgramID::New());
        taken.Register("n0");
        taken.Register("x");
        std::vector<Symbol> map;
        taken.RegisterAllLike(source, map);
        check(map, 2, "names taken");
        EXPECT_EQ(map[1].Name(), "n0_1");
    }
    {
        SymbolTable deferred(ProgramID::New());
        ASSERT_TRUE(deferred.DeferRegisterAllLike(source));
        check(deferred.TakeDeferredMap(), 0, "deferred");
    }
}

/// A deferred registration is made by whatever uses the table first, and gives the symbols, values,
/// order and later names that RegisterAllLike() gives at once.
TEST_F(SymbolTableTest, DeferredRegisterAllLikeMatchesRegisterAllLike) {
    SymbolTable source(program_id_);
    for (const char* name : {"max", "vec3", "foo", "a", "a_1", "main"}) {
        source.Register(name);
    }
    using Use = std::function<void(SymbolTable&)>;
    const std::pair<const char*, Use> first_uses[] = {
        {"New", [](SymbolTable& t) { t.New("a"); }},
        {"Register", [](SymbolTable& t) { t.Register("bar"); }},
        {"Get", [](SymbolTable& t) { t.Get("foo"); }},
        {"Count", [](SymbolTable& t) { t.Count(); }},
        {"Foreach", [](SymbolTable& t) { t.Foreach([](const Symbol&) {}); }},
        {"Move", [](SymbolTable& t) { t = SymbolTable(std::move(t)); }},
    };
    for (const auto& [label, use] : first_uses) {
        SymbolTable now(ProgramID::New());
        std::vector<Symbol> map_now;
        now.RegisterAllLike(source, map_now);
        use(now);

        SymbolTable later(ProgramID::New());
        ASSERT_TRUE(later.DeferRegisterAllLike(source)) << label;
        EXPECT_TRUE(later.OnlyDeferred()) << label;
        EXPECT_FALSE(later.DeferRegisterAllLike(source)) << label;
        use(later);
        // A move carries the deferral along; every other use makes the registration.
        EXPECT_EQ(later.OnlyDeferred(), std::string(label) == "Move") << label;

        std::vector<std::string> order_now;
        std::vector<std::string> order_later;
        now.Foreach([&](const Symbol& s) { order_now.push_back(s.Name()); });
        later.Foreach([&](const Symbol& s) { order_later.push_back(s.Name()); });
        EXPECT_EQ(order_later, order_now) << label;
        const std::vector<Symbol> map_later = later.TakeDeferredMap();
        ASSERT_EQ(map_later.size(), map_now.size()) << label;
        for (size_t i = 1; i < map_now.size(); i++) {
            EXPECT_EQ(map_later[i].Name(), map_now[i].Name()) << label;
            EXPECT_EQ(map_later[i].Value(), map_now[i].Value()) << label;
        }
        EXPECT_EQ(later.New("a").Name(), now.New("a").Name()) << label;
    }

    // A table that is not empty registers at once.
    SymbolTable taken(ProgramID::New());
    taken.Register("x");
    EXPECT_FALSE(taken.DeferRegisterAllLike(source));
}

// A deferred registration copies the source's map and characters whole when every name is stored
// in the source's own blocks, and registers name by name otherwise (a source filled by copy
// assignment views another table's characters). Either way the table equals one made by
// RegisterAllLike(), keeps its names after the source is gone, and makes the same later names.
TEST_F(SymbolTableTest, DeferredCopyMatchesRegisterAllLike) {
    using Fill = std::function<void(SymbolTable&, SymbolTable&)>;
    const std::pair<const char*, Fill> sources[] = {
        {"one block",
         [](SymbolTable& t, SymbolTable&) {
             for (const char* name : {"max", "vec3", "foo", "a", "a_1", "main"}) {
                 t.Register(name);
             }
         }},
        {"several blocks and an oversized name",
         [](SymbolTable& t, SymbolTable&) {
             for (int i = 0; i < 3000; i++) {
                 t.Register("name_of_some_length_" + std::to_string((i * 7919) % 5000));
                 if (i == 1000) {
                     t.Register(std::string(70000, 'x'));
                 }
             }
             t.New("max");
         }},
        {"reserved for more names than it holds",
         [](SymbolTable& t, SymbolTable&) {
             t.ReserveNames(500);
             for (int i = 0; i < 40; i++) {
                 t.Register("r" + std::to_string((i * 7919) % 1000));
             }
         }},
        {"reserved for fewer names than it holds",
         [](SymbolTable& t, SymbolTable&) {
             t.ReserveNames(30);
             for (int i = 0; i < 400; i++) {
                 t.Register("r" + std::to_string((i * 7919) % 1000));
             }
         }},
        {"a copy of a reserved table",
         [](SymbolTable& t, SymbolTable& other) {
             other.ReserveNames(300);
             for (int i = 0; i < 60; i++) {
                 other.Register("r" + std::to_string((i * 7919) % 1000));
             }
             ASSERT_TRUE(t.DeferRegisterAllLike(other));
             t.Materialize();
         }},
        {"copy assigned",
         [](SymbolTable& t, SymbolTable& other) {
             for (const char* name : {"u", "v", "select"}) {
                 other.Register(name);
             }
             t = other;
             t.Register("w");
         }},
    };
    for (const auto& [label, fill] : sources) {
        auto other = std::make_unique<SymbolTable>(ProgramID::New());
        auto source = std::make_unique<SymbolTable>(program_id_);
        fill(*source, *other);

        SymbolTable now(ProgramID::New());
        std::vector<Symbol> map_now;
        now.RegisterAllLike(*source, map_now);
        SymbolTable later(ProgramID::New());
        ASSERT_TRUE(later.DeferRegisterAllLike(*source)) << label;
        later.Materialize();
        const std::vector<Symbol> map_later = later.TakeDeferredMap();
        source.reset();
        other.reset();

        std::vector<Symbol> order_now;
        std::vector<Symbol> order_later;
        now.Foreach([&](const Symbol& s) { order_now.push_back(s); });
        later.Foreach([&](const Symbol& s) { order_later.push_back(s); });
        ASSERT_EQ(order_later.size(), order_now.size()) << label;
        for (size_t i = 0; i < order_now.size(); i++) {
            EXPECT_EQ(order_later[i].Name(), order_now[i].Name()) << label;
            EXPECT_EQ(order_later[i].Value(), order_now[i].Value()) << label;
            EXPECT_EQ(order_later[i].Kind(), order_now[i].Kind()) << label;
            EXPECT_EQ(order_later[i].Enumerant(), order_now[i].Enumerant()) << label;
            EXPECT_EQ(order_later[i].ProgramID(), later.ProgramID()) << label;
            EXPECT_EQ(later.Get(order_later[i].Name()), order_later[i]) << label;
        }
        ASSERT_EQ(map_later.size(), map_now.size()) << label;
        for (size_t i = 1; i < map_now.size(); i++) {
            EXPECT_EQ(map_later[i].Name(), map_now[i].Name()) << label;
            EXPECT_EQ(map_later[i].Value(), map_now[i].Value()) << label;
        }
        for (const char* prefix : {"max", "a", "", "fresh"}) {
            EXPECT_EQ(later.New(prefix).Name(), now.New(prefix).Name()) << label;
        }
        EXPECT_EQ(later.Register(std::string(66000, 'y')).Value(),
                  now.Register(std::string(66000, 'y')).Value())
            << label;
    }
}

TEST_F(SymbolTableTest, BlockBoundaries) {
    {
        // "a" uses 2 characters; a name of 65533 characters plus its terminator fills the rest of
        // the block exactly, so it is stored right after "a".
        SymbolTable table(program_id_);
        const Symbol a = table.Register("a");
        const Symbol fill = table.Register(std::string(65533, 'f'));
        EXPECT_EQ(fill.NameView().data(), a.NameView().data() + 2);
        const Symbol next = table.Register("n");
        EXPECT_NE(next.NameView().data(), a.NameView().data() + SymbolTable::kBlockSize);
        EXPECT_EQ(next.NameView(), "n");
    }
    {
        // One character longer opens a new block.
        SymbolTable table(program_id_);
        const Symbol a = table.Register("a");
        const Symbol big = table.Register(std::string(65534, 'g'));
        EXPECT_NE(big.NameView().data(), a.NameView().data() + 2);
        EXPECT_EQ(big.NameView(), std::string(65534, 'g'));
    }
}

TEST_F(SymbolTableTest, NamesLongerThanABlock) {
    SymbolTable table(program_id_);
    const Symbol before = table.Register("before");
    const std::string long_name(100000, 'x');
    const std::string other_long_name = std::string(70000, 'y') + "z";
    const Symbol a = table.Register(long_name);
    const Symbol b = table.Register(other_long_name);
    const Symbol after = table.Register("after");
    EXPECT_EQ(a.NameView(), long_name);
    EXPECT_EQ(a.NameView().data()[a.NameView().size()], '\0');
    EXPECT_EQ(b.NameView(), other_long_name);
    EXPECT_EQ(before.NameView(), "before");
    EXPECT_EQ(after.NameView(), "after");
    EXPECT_EQ(table.Get(long_name), a);
    EXPECT_EQ(table.Register(long_name).Value(), 2u);
    EXPECT_EQ(table.New(long_name).Name(), long_name + "_1");
}

TEST_F(SymbolTableTest, Move) {
    auto source = std::make_unique<SymbolTable>(program_id_);
    const Symbol a = source->Register("a");
    for (int i = 0; i < 20; i++) {
        source->Register("name" + std::to_string(i));
    }
    SymbolTable moved(std::move(*source));
    source.reset();  // the blocks now belong to `moved`
    EXPECT_EQ(a.NameView(), "a");
    EXPECT_EQ(moved.Get("a"), a);
    EXPECT_EQ(moved.Get("name19").Value(), 21u);
    EXPECT_EQ(moved.Register("b").Value(), 22u);

    SymbolTable assigned(ProgramID::New());
    assigned.Register("dropped");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.ProgramID(), program_id_);
    EXPECT_EQ(assigned.Get("b").Value(), 22u);
    EXPECT_FALSE(assigned.Get("dropped").IsValid());
    EXPECT_EQ(a.NameView(), "a");
}

TEST_F(SymbolTableTest, CopyAssignment) {
    SymbolTable source(program_id_);
    const Symbol a = source.Register("a");
    source.New("t");
    source.New("t");  // t_1

    SymbolTable copy(ProgramID::New());
    copy = source;
    EXPECT_EQ(copy.ProgramID(), program_id_);
    EXPECT_EQ(copy.Get("a"), a);
    EXPECT_EQ(copy.Get("a").NameView().data(), a.NameView().data());  // viewing the source
    const Symbol c = copy.Register("c");
    EXPECT_EQ(c.Value(), 4u);
    EXPECT_EQ(copy.New("t").Name(), "t_2");  // the suffix counters were copied too
    EXPECT_FALSE(source.Get("c").IsValid());
}

// A reservation changes no symbol. A table that holds names already ignores it, and so keeps the
// slot order of a table that was never reserved.
TEST_F(SymbolTableTest, ReserveNamesKeepsSymbols) {
    auto fill = [](SymbolTable& t, int reserve_after) {
        std::vector<Symbol> made;
        for (int i = 0; i < 200; i++) {
            if (i == reserve_after) {
                t.ReserveNames(150);
            }
            made.push_back(t.Register("n" + std::to_string((i * 31) % 120)));
        }
        made.push_back(t.New("n5"));
        return made;
    };
    SymbolTable plain(program_id_);
    const std::vector<Symbol> expected = fill(plain, -1);
    std::vector<std::string> plain_order;
    plain.Foreach([&](const Symbol& s) { plain_order.push_back(s.Name()); });

    for (int reserve_after : {0, 1, 150}) {
        SymbolTable table(program_id_);
        const std::vector<Symbol> made = fill(table, reserve_after);
        ASSERT_EQ(made.size(), expected.size());
        for (size_t i = 0; i < made.size(); i++) {
            EXPECT_EQ(made[i].Value(), expected[i].Value()) << reserve_after << " " << i;
            EXPECT_EQ(made[i].Name(), expected[i].Name()) << reserve_after << " " << i;
            EXPECT_EQ(table.Get(made[i].Name()), made[i]) << reserve_after << " " << i;
        }
        EXPECT_EQ(table.Count(), plain.Count()) << reserve_after;
        if (reserve_after != 0) {
            std::vector<std::string> order;
            table.Foreach([&](const Symbol& s) { order.push_back(s.Name()); });
            EXPECT_EQ(order, plain_order) << reserve_after;
        }
    }

    // A table that defers a registration ignores it too.
    SymbolTable deferring(ProgramID::New());
    ASSERT_TRUE(deferring.DeferRegisterAllLike(plain));
    deferring.ReserveNames(1000);
    EXPECT_TRUE(deferring.OnlyDeferred());
    std::vector<std::string> order;
    deferring.Foreach([&](const Symbol& s) { order.push_back(s.Name()); });
    EXPECT_EQ(order, plain_order);
}

TEST_F(SymbolTableTest, Foreach) {
    SymbolTable table(program_id_);
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        table.Register(name);
    }
    std::vector<uint32_t> ids;
    table.Foreach([&](Symbol s) { ids.push_back(s.Value()); });
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
}

TEST_F(SymbolTableTest, SymbolsOfDifferentProgramsDoNotMix) {
    SymbolTable t1(program_id_);
    SymbolTable t2(ProgramID::New());
    const Symbol a1 = t1.Register("a");
    const Symbol a2 = t2.Register("a");
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(a1 == a2);             // equal ids...
    ASSERT_EQ(messages().size(), 1u);  // ...but the program-id assertion fired
    EXPECT_EQ(messages()[0],
              "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Symbol, program_id_, other.program_id_)");
}

}  // namespace
}  // namespace vesk
