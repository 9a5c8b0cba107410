#include "vesk/symbol.h"

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/function.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/symbol_table.h"
#include "vesk/utils/ice.h"

namespace vesk {
namespace {

class SymbolTest : public testing::Test {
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
};

TEST_F(SymbolTest, InvalidSymbol) {
    const Symbol s;
    EXPECT_FALSE(s.IsValid());
    EXPECT_FALSE(s);
    EXPECT_EQ(s.Value(), 0xFFFFFFFFu);
    EXPECT_FALSE(s.ProgramID().IsValid());
    EXPECT_EQ(s.NameView(), "");
    EXPECT_EQ(s.Name(), "");
    EXPECT_EQ(s.IdString(), "$4294967295");
    EXPECT_EQ(s.Kind(), Symbol::BuiltinKind::kNone);
    EXPECT_EQ(s.Enumerant().index(), 0u);
    EXPECT_EQ(ProgramIDFor(s), ProgramID());
}

TEST_F(SymbolTest, Accessors) {
    const Symbol s(7, ProgramID(3), "foo");
    EXPECT_TRUE(s.IsValid());
    EXPECT_EQ(s.Value(), 7u);
    EXPECT_EQ(s.ProgramID(), ProgramID(3));
    EXPECT_EQ(ProgramIDFor(s), ProgramID(3));
    EXPECT_EQ(s.Name(), "foo");
    EXPECT_EQ(s.IdString(), "$7");
    EXPECT_EQ(s.HashCode(), 7u);
}

TEST_F(SymbolTest, BuiltinClassification) {
    using K = Symbol::BuiltinKind;
    struct Case {
        const char* name;
        K kind;
        int value;
    };
    const Case cases[] = {
        {"textureLoad", K::kFunction, 101},
        {"_vesk_materialize", K::kFunction, 113},
        {"vec4f", K::kType, 93},
        {"f32", K::kType, 32},
        {"position", K::kBuiltinValue, 9},
        {"workgroup", K::kAddressSpace, 9},
        {"__in", K::kAddressSpace, 1},
        {"rgba8unorm", K::kTexelFormat, 17},
        {"read_write", K::kAccess, 2},
        {"flat", K::kInterpolationType, 1},
        {"centroid", K::kInterpolationSampling, 2},
        {"main", K::kNone, 0},
        {"F32", K::kNone, 0},
        {"handle", K::kNone, 0},
        {"align", K::kNone, 0},  // attribute names are not classified
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Symbol s(1, ProgramID(1), c.name);
        EXPECT_EQ(s.Kind(), c.kind);
        // The alternative held always matches the kind.
        EXPECT_EQ(s.Enumerant().index(), static_cast<size_t>(c.kind));
        int value = 0;
        std::visit(
            [&](auto e) {
                if constexpr (!std::is_same_v<decltype(e), std::monostate>) {
                    value = static_cast<int>(e);
                }
            },
            s.Enumerant());
        EXPECT_EQ(value, c.value);
    }
    const Symbol fn(1, ProgramID(1), "textureLoad");
    ASSERT_NE(fn.EnumerantAs<builtin::Function>(), nullptr);
    EXPECT_EQ(*fn.EnumerantAs<builtin::Function>(), builtin::Function::kTextureLoad);
    EXPECT_EQ(fn.EnumerantAs<builtin::Access>(), nullptr);
}

// Every word of every builtin word list classifies as that list's parser reads it, made alone or
// registered in a symbol table (which hands its hash of the name to the classification).
TEST_F(SymbolTest, EveryBuiltinWordClassifiesAsItsParserReadsIt) {
    using K = Symbol::BuiltinKind;
    size_t checked = 0;
    SymbolTable table(ProgramID(1));
    auto check = [&](const auto& strings, auto parse, K kind) {
        for (const char* word : strings) {
            SCOPED_TRACE(word);
            const Symbol s(1, ProgramID(1), word);
            const Symbol registered = table.Register(word);
            using E = decltype(parse(word));
            for (const Symbol& symbol : {s, registered}) {
                EXPECT_EQ(symbol.Kind(), kind);
                ASSERT_NE(symbol.EnumerantAs<E>(), nullptr);
                EXPECT_EQ(*symbol.EnumerantAs<E>(), parse(word));
            }
            checked++;
        }
    };
    check(builtin::kFunctionStrings, builtin::ParseFunction, K::kFunction);
    check(builtin::kBuiltinStrings, builtin::ParseBuiltin, K::kType);
    check(builtin::kBuiltinValueStrings, builtin::ParseBuiltinValue, K::kBuiltinValue);
    check(builtin::kAddressSpaceStrings, builtin::ParseAddressSpace, K::kAddressSpace);
    check(builtin::kTexelFormatStrings, builtin::ParseTexelFormat, K::kTexelFormat);
    check(builtin::kAccessStrings, builtin::ParseAccess, K::kAccess);
    check(builtin::kInterpolationTypeStrings, builtin::ParseInterpolationType,
          K::kInterpolationType);
    check(builtin::kInterpolationSamplingStrings, builtin::ParseInterpolationSampling,
          K::kInterpolationSampling);
    EXPECT_EQ(checked, 257u);
}

// A symbol's view of its name holds every character, for names that fit the length field, at
// its limit, and beyond it (read back by the table's zero terminator), made by a table, copied
// from another table's classification, or made directly.
TEST_F(SymbolTest, NamesOfEveryLengthReadBack) {
    SymbolTable table(ProgramID(1));
    for (size_t length : {size_t{1}, size_t{2}, Symbol::kLongName - 1, Symbol::kLongName,
                          Symbol::kLongName + 1, size_t{1000}, size_t{70000}}) {
        SCOPED_TRACE(length);
        std::string name(length, 'n');
        name.front() = 'a';
        name.back() = 'z';
        const Symbol made(1, ProgramID(1), name);
        const Symbol registered = table.Register(name);
        SymbolTable other(ProgramID(2));
        const Symbol like = other.NewLike(registered);
        for (const Symbol& s : {made, registered, like}) {
            EXPECT_EQ(s.NameView(), name);
            EXPECT_EQ(s.Kind(), Symbol::BuiltinKind::kNone);
        }
        EXPECT_NE(registered.NameView().data(), name.data());
        EXPECT_EQ(table.Get(name), registered);
    }
    EXPECT_TRUE(messages().empty());
}

// A builtin word keeps its meaning next to a name of any length, and a copied classification is
// the one of the symbol copied.
TEST_F(SymbolTest, ClassificationBesideTheName) {
    SymbolTable table(ProgramID(1));
    const Symbol word = table.Register("textureSampleLevel");
    SymbolTable other(ProgramID(2));
    const Symbol like = other.NewLike(word);
    for (const Symbol& s : {word, like}) {
        EXPECT_EQ(s.NameView(), "textureSampleLevel");
        EXPECT_EQ(s.Kind(), Symbol::BuiltinKind::kFunction);
        ASSERT_NE(s.EnumerantAs<builtin::Function>(), nullptr);
        EXPECT_EQ(*s.EnumerantAs<builtin::Function>(), builtin::Function::kTextureSampleLevel);
    }
    EXPECT_EQ(like.ProgramID(), ProgramID(2));
    EXPECT_TRUE(messages().empty());
}

// KindOf() reads only the characters of the view it is given, which need no terminator.
TEST_F(SymbolTest, KindOfAViewInsideALongerText) {
    const std::string text = "f32x" + std::string(2 * Symbol::kLongName, 'q');
    EXPECT_EQ(Symbol::KindOf(std::string_view(text).substr(0, 3)), Symbol::BuiltinKind::kType);
    EXPECT_EQ(Symbol::KindOf(std::string_view(text).substr(0, Symbol::kLongName + 5)),
              Symbol::BuiltinKind::kNone);
    EXPECT_EQ(Symbol::KindOf(std::string_view(text).substr(1, 2)), Symbol::BuiltinKind::kNone);
    EXPECT_TRUE(messages().empty());
}

TEST_F(SymbolTest, Comparison) {
    const Symbol a1(1, ProgramID(10), "a");
    const Symbol b1(2, ProgramID(10), "b");
    const Symbol a1_copy = a1;
    EXPECT_TRUE(a1 == a1_copy);
    EXPECT_FALSE(a1 != a1_copy);
    EXPECT_TRUE(a1 != b1);
    EXPECT_TRUE(a1 < b1);
    EXPECT_FALSE(b1 < a1);
    // The name takes no part: equal ids are equal symbols.
    EXPECT_TRUE(a1 == Symbol(1, ProgramID(10), "other"));
    // The invalid symbol compares with anything.
    EXPECT_TRUE(Symbol() == Symbol());
    EXPECT_FALSE(Symbol() == a1);
    EXPECT_TRUE(a1 < Symbol());
    EXPECT_TRUE(messages().empty());

    // Symbols of two valid programs: an internal error, then the answer by id.
    const Symbol a2(1, ProgramID(11), "a");
    EXPECT_TRUE(a1 == a2);
    EXPECT_FALSE(a1 != a2);
    EXPECT_FALSE(a1 < a2);
    ASSERT_EQ(messages().size(), 3u);
    for (auto& m : messages()) {
        EXPECT_EQ(m,
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Symbol, program_id_, other.program_id_)");
    }
}

}  // namespace
}  // namespace vesk
