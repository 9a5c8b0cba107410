/*
 * Checks the marking of template lists in WGSL token lists, on hand-built lists and against a
 * second, simpler implementation. For the comparison, a text is lexed once, the tokens are copied,
 * each classifier changes its own copy in place, and the kinds are compared one by one. Random
 * token runs and the WGSL files of the corpus both go through this path. Internal errors are
 * counted in globals that the fixture resets before each test, so a test can demand that none, or
 * exactly one, was reported.
 */
#include "vesk/reader/wgsl/classify_template_args.h"

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/wgsl/lexer.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

// The reporter is installed as a plain function pointer and can carry no state of its own, so what
// it records is kept in globals.
int g_ice_count = 0;
std::string g_ice_message;
void RecordIce(const diag::List& list) {
    g_ice_count++;
    for (const auto& d : list) {
        // Only the last message is kept, so its text is conclusive only when a single one was
        // reported.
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
    // Uninstalls the reporter, so that other tests in the same binary do not write to these
    // counters.
    void TearDown() override { SetIceReporter(nullptr); }
};

TEST_F(ClassifyTemplateArgsTest, EmptyAndEndOnlyLists) {
    std::vector<Token> none;
    // The loop condition is `i + 1 < end`, which is false at once for 0 and 1 tokens. Written as
    // `i < end - 1`, it would wrap for the empty list.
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
    // Together this is 100 ">" and then "=b". Taking the longest tokens gives 49 times ">>" and
    // one ">>=", so the closers are found only if each cut-off rest is looked at again: 49 * 2 + 2
    // = 100.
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
    // Fatal, because the index below would wrap on a shorter list. The last three tokens are "=",
    // "b" and the end of file.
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
    // The "<" at index 1 is pending when the ">>" at index 3 closes it. The pair is still marked,
    // but token 4 is no placeholder and so keeps its kind.
    ClassifyTemplateArgs(tokens);

    EXPECT_EQ(g_ice_count, 1);
    EXPECT_EQ(g_ice_message, "VESK_ASSERT(Reader, after.type() == Token::Type::kPlaceholder)");
    EXPECT_EQ(tokens[1].type(), Type::kTemplateListStart);
    EXPECT_EQ(tokens[3].type(), Type::kTemplateListEnd);
    EXPECT_EQ(tokens[4].type(), Type::kEndOfFile);
}

// The classification written the plain way, for comparison: it looks ahead from each name for
// the "<" after it, and walks a stack of {index, depth} pairs.
void ReferenceClassify(std::vector<Token>& tokens) {
    struct Open {
        size_t index;
        size_t depth;
    };
    std::vector<Open> pending;
    size_t depth = 0;
    // Entries never lie deeper than the current depth, and the deepest are on top, so looking at
    // the back is enough.
    auto pop_current_depth = [&] {
        while (!pending.empty() && pending.back().depth == depth) {
            pending.pop_back();
        }
    };
    for (size_t i = 0; i + 1 < tokens.size(); i++) {
        Token& token = tokens[i];
        switch (token.type()) {
            case Type::kIdentifier:
            case Type::kBitcast:
            case Type::kVar:
                if (tokens[i + 1].Is(Type::kLess)) {
                    pending.push_back({i + 1, depth});
                    // Steps over the "<", which has no case of its own here. In "a<b<c" the loop
                    // goes from a to b, so the second "<" is found too.
                    i++;
                }
                break;
            case Type::kGreater:
            case Type::kGreaterEqual:
            case Type::kGreaterGreater:
            case Type::kGreaterGreaterEqual:
                if (!pending.empty() && pending.back().depth == depth) {
                    // The kind must be read before the token is retyped below. In "a<b<c>>d" the
                    // ">>" closes the inner list, and the ">" put after it closes the outer one on
                    // the next step.
                    if (token.Is(Type::kGreaterEqual)) {
                        tokens[i + 1].SetType(Type::kEqualSign);
                    } else if (token.Is(Type::kGreaterGreater)) {
                        tokens[i + 1].SetType(Type::kGreater);
                    } else if (token.Is(Type::kGreaterGreaterEqual)) {
                        tokens[i + 1].SetType(Type::kGreaterEqual);
                    }
                    tokens[pending.back().index].SetType(Type::kTemplateListStart);
                    pending.pop_back();
                    token.SetType(Type::kTemplateListEnd);
                }
                break;
            case Type::kLeftParen:
            case Type::kLeftBracket:
                depth++;
                break;
            case Type::kRightParen:
            case Type::kRightBracket:
                // Pops before the depth drops: in "(a < b) > c" the "<" is forgotten at ")", so
                // the ">" stays a comparison.
                pop_current_depth();
                // An unmatched closing bracket leaves the depth at 0 instead of wrapping.
                if (depth > 0) {
                    depth--;
                }
                break;
            case Type::kAmpAmp:
            case Type::kPipePipe:
                pop_current_depth();
                break;
            case Type::kLeftBrace:
            case Type::kColon:
            case Type::kEqualSign:
            case Type::kSemicolon:
                pending.clear();
                depth = 0;
                break;
            default:
                break;
        }
    }
}

// Classifies the tokens of `text` both ways and compares the kinds.
void ExpectSameAsReference(const std::string& text) {
    Source::File file("test.wgsl", text);
    auto tokens = Lexer(&file).Tokenize();
    // Copied before the first classifier runs, since both work in place.
    auto want = tokens;
    ClassifyTemplateArgs(tokens);
    ReferenceClassify(want);
    ASSERT_EQ(tokens.size(), want.size());
    for (size_t i = 0; i < tokens.size(); i++) {
        ASSERT_EQ(tokens[i].type(), want[i].type()) << "token " << i << " of: " << text;
    }
}

TEST_F(ClassifyTemplateArgsTest, SameAsReferenceOnTokenSoup) {
    // Random runs of the tokens that take part in template lists, names among them (also the
    // keywords that may open a list, a non-ASCII name and ones that may not).
    const char* const kParts[] = {
        "a", "var", "bitcast", "fn", "\xC3\xA9", "1", "<", ">", ">=", ">>", ">>=", "<=", "<<", "(",
        ")", "[",   "]",       "{",  "}",        ";", ":", "=", "&&", "||", ",",   ".",  "==", " "};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(105);
    for (int round = 0; round < 3000; round++) {
        std::string text;
        const size_t length = 1 + rng() % 24;
        for (size_t k = 0; k < length; k++) {
            text += kParts[rng() % std::size(kParts)];
            // Two times in three no space follows, so parts can join into longer tokens, as ">"
            // and ">=" do into ">>=".
            text += rng() % 3 == 0 ? " " : "";
        }
        ExpectSameAsReference(text);
        // A fatal failure in ExpectSameAsReference leaves only that function, so the loop has to
        // stop itself.
        if (HasFailure()) {
            return;
        }
    }
    EXPECT_EQ(g_ice_count, 0);
}

TEST_F(ClassifyTemplateArgsTest, SameAsReferenceOnCorpus) {
    VESK_REQUIRE_CORPUS();
    size_t files = 0;
    for (const auto& [name, text] : utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl")) {
        SCOPED_TRACE(name);
        ExpectSameAsReference(text);
        if (HasFailure()) {
            return;
        }
        files++;
    }
    // Keeps the test from passing without having compared a single file.
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace vesk::reader::wgsl
