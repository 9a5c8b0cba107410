// Copyright 2026 The vesk Authors

#include "vesk/reader/spirv/namer.h"

#include <string>
#include <string_view>

#include "gtest/gtest.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/function.h"
#include "vesk/reader/wgsl/keywords.h"

namespace vesk::reader::spirv {
namespace {

class SpirvReaderNamerTest : public testing::Test {
  protected:
    bool succeeded_ = true;
    FailureLog error_text_;
    Namer namer_{FailureStream(&succeeded_, &error_text_)};
};

struct ValidIdentifierCase {
    std::string suggestion;
    std::string expected;
};

class SpirvReaderNamerValidIdentifierTest : public testing::TestWithParam<ValidIdentifierCase> {};

TEST_P(SpirvReaderNamerValidIdentifierTest, Sanitizes) {
    EXPECT_EQ(Namer::MakeValidIdentifier(GetParam().suggestion), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SpirvReaderNamerTest,
                         SpirvReaderNamerValidIdentifierTest,
                         testing::Values(ValidIdentifierCase{"", "empty"},
                                         ValidIdentifierCase{"foo", "foo"},
                                         ValidIdentifierCase{"_buf", "x_buf"},
                                         ValidIdentifierCase{"1st.value", "x1st_value"},
                                         ValidIdentifierCase{"a.b-c", "a_b_c"},
                                         ValidIdentifierCase{"\xc3\xa9t\xc3\xa9", "x__t__"},
                                         ValidIdentifierCase{"Z9", "Z9"}));

// Suggestions bound in order to ids 1, 2, 3, ...; the names each id receives.
struct SuggestCase {
    std::vector<std::string> suggestions;
    std::vector<std::string> expected;
};

class SpirvReaderNamerSuggestTest : public testing::TestWithParam<SuggestCase> {};

TEST_P(SpirvReaderNamerSuggestTest, BindsUniqueNames) {
    bool succeeded = true;
    FailureLog error_text;
    Namer namer(FailureStream(&succeeded, &error_text));
    const auto& param = GetParam();
    for (size_t i = 0; i < param.suggestions.size(); i++) {
        EXPECT_TRUE(namer.SuggestName(uint32_t(i + 1), param.suggestions[i]));
    }
    for (size_t i = 0; i < param.expected.size(); i++) {
        EXPECT_EQ(namer.Name(uint32_t(i + 1)), param.expected[i]) << i;
    }
    EXPECT_TRUE(succeeded) << error_text.Joined();
}

INSTANTIATE_TEST_SUITE_P(
    SpirvReaderNamerTest,
    SpirvReaderNamerSuggestTest,
    testing::Values(SuggestCase{{"foo", "foo", "foo"}, {"foo", "foo_1", "foo_2"}},
                    SuggestCase{{"array"}, {"array_1"}},
                    SuggestCase{{"textureSample"}, {"textureSample_1"}},
                    SuggestCase{{"_vesk_materialize"}, {"x_vesk_materialize"}},
                    // Keywords and reserved words of WGSL that the fixed lists lack.
                    SuggestCase{{"alias", "target", "NULL", "self"},
                                {"alias_1", "target_1", "NULL_1", "self_1"}},
                    // "x_2" is taken by id 1, so id 2 gets a suffix when first asked.
                    SuggestCase{{"x_2"}, {"x_2", "x_2_1"}},
                    // "x_3" has a counter once id 2 asked for it again: id 3 goes on from it.
                    SuggestCase{{"x_3", "x_3"}, {"x_3", "x_3_1", "x_3_2"}},
                    SuggestCase{{"a", "a_1", "a"}, {"a", "a_1", "a_2"}}));

TEST_F(SpirvReaderNamerTest, NameMakesUpOnceAndKeepsFirstSuggestion) {
    EXPECT_EQ(namer_.Name(7), "x_7");
    const std::string* first = &namer_.Name(7);
    EXPECT_FALSE(namer_.SuggestName(7, "other"));
    for (uint32_t id = 100; id < 2000; id++) {
        namer_.Name(id);
    }
    // References stay valid as the map grows.
    EXPECT_EQ(first, &namer_.Name(7));
    EXPECT_EQ(*first, "x_7");
    EXPECT_TRUE(succeeded_);
}

// Small ids keep their names in a table indexed by id, ids from 2^20 on in a hash map: names are
// bound once on either side of the limit, and a large id is not mistaken for a small one.
TEST_F(SpirvReaderNamerTest, IdsOnBothSidesOfTheTableLimit) {
    const uint32_t ids[] = {0u,          1u,         (1u << 20) - 1, 1u << 20, (1u << 20) + 1,
                            0xfffffffeu, 0xffffffffu};
    for (uint32_t id : ids) {
        EXPECT_TRUE(namer_.SuggestName(id, "v")) << id;
    }
    EXPECT_EQ(namer_.Name(0), "v");
    EXPECT_EQ(namer_.Name(1), "v_1");
    EXPECT_EQ(namer_.Name((1u << 20) - 1), "v_2");
    EXPECT_EQ(namer_.Name(1u << 20), "v_3");
    EXPECT_EQ(namer_.Name((1u << 20) + 1), "v_4");
    EXPECT_EQ(namer_.Name(0xfffffffeu), "v_5");
    EXPECT_EQ(namer_.Name(0xffffffffu), "v_6");
    for (uint32_t id : ids) {
        EXPECT_FALSE(namer_.SuggestName(id, "w")) << id;
    }
    EXPECT_EQ(namer_.Name(2), "x_2");
    EXPECT_EQ(namer_.Name((1u << 20) + 2), "x_1048578");
    EXPECT_TRUE(succeeded_);
}

TEST_F(SpirvReaderNamerTest, RegistrationFailures) {
    EXPECT_TRUE(namer_.IsRegistered("loop"));
    EXPECT_TRUE(namer_.IsRegistered("alias"));
    EXPECT_TRUE(namer_.IsRegistered("target"));
    EXPECT_FALSE(namer_.IsRegistered("main"));
    EXPECT_TRUE(namer_.Register("main"));
    EXPECT_TRUE(succeeded_);
    EXPECT_FALSE(namer_.Register("main"));
    EXPECT_FALSE(succeeded_);
    EXPECT_EQ(error_text_.Joined(), "internal error: name already registered: main");

    succeeded_ = true;
    EXPECT_TRUE(namer_.BindIdName(3, "three"));
    EXPECT_FALSE(namer_.BindIdName(3, "drei"));
    EXPECT_EQ(error_text_.Joined(),
              "internal error: name already registered: main"
              "internal error: ID 3 already has registered name: three");
}

// The namer looks reserved words up in a table of its own: it must refuse every one of them, as
// a bound name and as a member name alike.
TEST_F(SpirvReaderNamerTest, RefusesEveryWgslReservedWord) {
    uint32_t struct_id = 1;
    for (std::string_view word : wgsl::ReservedWords()) {
        const std::string name(word);
        EXPECT_TRUE(namer_.IsRegistered(name)) << name;
        EXPECT_NE(namer_.MakeDerivedName(name), name) << name;
        namer_.SuggestMemberName(struct_id, 0, name);
        namer_.FinishStructMemberNames(struct_id, 1);
        EXPECT_NE(namer_.GetMemberName(struct_id, 0), name) << name;
        struct_id++;
    }
    EXPECT_TRUE(succeeded_);
}

TEST_F(SpirvReaderNamerTest, DerivedNamesRememberTheirCounter) {
    EXPECT_EQ(namer_.MakeDerivedName("main"), "main");
    EXPECT_EQ(namer_.MakeDerivedName("main"), "main_1");
    EXPECT_EQ(namer_.DeriveUnusedName("main"), "main_2");
    EXPECT_EQ(namer_.DeriveUnusedName("main"), "main_2");
    EXPECT_EQ(namer_.DeriveUnusedName("loop"), "loop_1");
    EXPECT_TRUE(succeeded_);
}

// Member suggestions by index ("" = none) and the finished names of the structure.
struct MemberCase {
    std::vector<std::string> suggestions;
    uint32_t num_members;
    std::vector<std::string> expected;
};

class SpirvReaderNamerMemberTest : public testing::TestWithParam<MemberCase> {};

TEST_P(SpirvReaderNamerMemberTest, FinishesMemberNames) {
    bool succeeded = true;
    FailureLog error_text;
    Namer namer(FailureStream(&succeeded, &error_text));
    const auto& param = GetParam();
    for (size_t i = 0; i < param.suggestions.size(); i++) {
        if (!param.suggestions[i].empty()) {
            EXPECT_TRUE(namer.SuggestMemberName(5, uint32_t(i), param.suggestions[i]));
        }
    }
    namer.FinishStructMemberNames(5, param.num_members);
    for (size_t i = 0; i < param.expected.size(); i++) {
        EXPECT_EQ(namer.GetMemberName(5, uint32_t(i)), param.expected[i]) << i;
    }
    EXPECT_EQ(namer.GetMemberName(5, param.num_members), "");
}

INSTANTIATE_TEST_SUITE_P(SpirvReaderNamerTest,
                         SpirvReaderNamerMemberTest,
                         testing::Values(MemberCase{{"a", "a", ""}, 3, {"a", "a_1", "field2"}},
                                         MemberCase{{"field1", ""}, 2, {"field1", "field1_1"}},
                                         MemberCase{{"", "", "x", "y"}, 2, {"field0", "field1"}},
                                         MemberCase{{"target", "alias", "position"},
                                                    3,
                                                    {"target_1", "alias_1", "position"}}));

// Which names a bound name may not take (keywords, reserved words, predeclared and builtin
// names), and which of them a structure member may not take (keywords and reserved words only).
struct TakenCase {
    const char* name;
    bool taken_by_module;
    bool taken_for_members;
};

class SpirvReaderNamerTakenTest : public testing::TestWithParam<TakenCase> {};

TEST_P(SpirvReaderNamerTakenTest, KeepsWgslWordsFree) {
    bool succeeded = true;
    FailureLog error_text;
    Namer namer(FailureStream(&succeeded, &error_text));
    const auto& param = GetParam();
    EXPECT_EQ(namer.IsRegistered(param.name), param.taken_by_module);
    EXPECT_EQ(namer.MakeDerivedName(param.name),
              param.taken_by_module ? std::string(param.name) + "_1" : std::string(param.name));
    EXPECT_TRUE(namer.SuggestMemberName(5, 0, param.name));
    namer.FinishStructMemberNames(5, 1);
    EXPECT_EQ(namer.GetMemberName(5, 0),
              param.taken_for_members ? std::string(param.name) + "_1" : std::string(param.name));
    EXPECT_TRUE(succeeded);
}

INSTANTIATE_TEST_SUITE_P(SpirvReaderNamerTest,
                         SpirvReaderNamerTakenTest,
                         testing::Values(TakenCase{"fn", true, true},
                                         TakenCase{"const_assert", true, true},
                                         TakenCase{"diagnostic", true, true},
                                         TakenCase{"as", true, true},
                                         TakenCase{"demote_to_helper", true, true},
                                         TakenCase{"self", true, true},
                                         TakenCase{"vec4f", true, false},
                                         TakenCase{"texture_depth_multisampled_2d", true, false},
                                         TakenCase{"position", true, false},
                                         TakenCase{"premerge", true, true},
                                         TakenCase{"abs", true, false},
                                         TakenCase{"textureSample", true, false},
                                         TakenCase{"main", false, false},
                                         TakenCase{"fn_1", false, false},
                                         TakenCase{"Self", true, true},
                                         TakenCase{"Main", false, false},
                                         TakenCase{"function", true, false},
                                         TakenCase{"push_constant", true, false},
                                         TakenCase{"vertex", true, false},
                                         TakenCase{"size", false, false},
                                         TakenCase{"group", false, false}));

// Every name of the builtin tables that the reader's output may spell is refused as a bound name,
// so that adding a builtin function, type, value or address space reserves its name too. None is
// spelt like a name that Name() makes up (`x_` and digits), which it binds without looking it up.
TEST_F(SpirvReaderNamerTest, RefusesEveryBuiltinName) {
    size_t checked = 0;
    auto check = [&](const auto& words) {
        for (const char* word : words) {
            const std::string name(word);
            if (name.rfind("__", 0) == 0) {
                continue;  // internal names, which a bound name never takes
            }
            EXPECT_FALSE(name.size() > 2 && name.rfind("x_", 0) == 0 &&
                         name.find_first_not_of("0123456789", 2) == std::string::npos)
                << name;
            EXPECT_TRUE(namer_.IsRegistered(name)) << name;
            EXPECT_NE(namer_.MakeDerivedName(name), name) << name;
            checked++;
        }
    };
    check(builtin::kFunctionStrings);
    check(builtin::kBuiltinStrings);
    check(builtin::kBuiltinValueStrings);
    check(builtin::kAddressSpaceStrings);
    EXPECT_GT(checked, 200u);
    EXPECT_TRUE(succeeded_);
}

TEST_F(SpirvReaderNamerTest, MemberNameQueries) {
    EXPECT_EQ(namer_.GetMemberName(9, 0), "");
    EXPECT_TRUE(namer_.SuggestMemberName(9, 2, "c"));
    EXPECT_FALSE(namer_.SuggestMemberName(9, 2, "d"));
    EXPECT_EQ(namer_.GetMemberName(9, 2), "c");
    EXPECT_EQ(namer_.GetMemberName(9, 0), "");
    // Member names are not registered as module names.
    namer_.FinishStructMemberNames(9, 3);
    EXPECT_FALSE(namer_.IsRegistered("c"));
    EXPECT_FALSE(namer_.IsRegistered("field0"));
    EXPECT_TRUE(succeeded_);
}

}  // namespace
}  // namespace vesk::reader::spirv
