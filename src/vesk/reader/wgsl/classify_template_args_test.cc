#include "vesk/reader/wgsl/classify_template_args.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/wgsl/lexer.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

int g_ice_count = 0;
std::string g_ice_message;
void RecordIce(const diag::List& list) {
    g_ice_count++;
    for (const auto& d : list) {
        g_ice_message = d.message;
    }
}

class ClassifyTemplateArgsTest : public testing::Test {
  protected:
    void SetUp() override {
        g_ice_count = 0;
        g_ice_message.clear();
        SetIceReporter(&RecordIce);
    }
    void TearDown() override { SetIceReporter(nullptr); }
};

TEST_F(ClassifyTemplateArgsTest, EmptyAndEndOnlyLists) {
    std::vector<Token> none;
    ClassifyTemplateArgs(none);
    EXPECT_TRUE(none.empty());

    std::vector<Token> eof;
    eof.emplace_back(Type::kEndOfFile, Source{});
    ClassifyTemplateArgs(eof);
    EXPECT_EQ(eof[0].type(), Type::kEndOfFile);
    EXPECT_EQ(g_ice_count, 0);
}

TEST_F(ClassifyTemplateArgsTest, ManyPendingLists) {
    // 100 nested lists: more "<" pending at once than are kept inline.
    std::string text = "a";
    for (int i = 0; i < 100; i++) {
        text += "<a";
    }
    text += std::string(99, '>') + ">=b";
    Source::File file("test.wgsl", text);
    auto tokens = Lexer(&file).Tokenize();
    ClassifyTemplateArgs(tokens);

    size_t starts = 0;
    size_t ends = 0;
    for (const auto& t : tokens) {
        starts += t.Is(Type::kTemplateListStart);
        ends += t.Is(Type::kTemplateListEnd);
        EXPECT_FALSE(t.Is(Type::kLess) || t.Is(Type::kGreater) || t.Is(Type::kGreaterGreater));
    }
    EXPECT_EQ(starts, 100u);
    EXPECT_EQ(ends, 100u);
    ASSERT_GE(tokens.size(), 3u);
    EXPECT_EQ(tokens[tokens.size() - 3].type(), Type::kEqualSign);
    EXPECT_EQ(g_ice_count, 0);
}

TEST_F(ClassifyTemplateArgsTest, CompositeCloseWithoutPlaceholder) {
    // A list that did not come from the lexer: ">>" is not followed by its placeholder. The
    // fault is reported and the token after it is left alone.
    std::vector<Token> tokens;
    tokens.emplace_back(Type::kIdentifier, Source{}, std::string_view("a"));
    tokens.emplace_back(Type::kLess, Source{});
    tokens.emplace_back(Type::kIdentifier, Source{}, std::string_view("b"));
    tokens.emplace_back(Type::kGreaterGreater, Source{});
    tokens.emplace_back(Type::kEndOfFile, Source{});
    ClassifyTemplateArgs(tokens);

    EXPECT_EQ(g_ice_count, 1);
    EXPECT_EQ(g_ice_message, "VESK_ASSERT(Reader, after.type() == Token::Type::kPlaceholder)");
    EXPECT_EQ(tokens[1].type(), Type::kTemplateListStart);
    EXPECT_EQ(tokens[3].type(), Type::kTemplateListEnd);
    EXPECT_EQ(tokens[4].type(), Type::kEndOfFile);
}

}  // namespace
}  // namespace vesk::reader::wgsl
