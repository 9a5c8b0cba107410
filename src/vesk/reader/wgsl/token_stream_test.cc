#include "vesk/reader/wgsl/token_stream.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/wgsl/classify_template_args.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

// The complete list the stream must match token for token.
std::vector<Token> WholeList(const Source::File& file) {
    auto tokens = Lexer(&file).Tokenize();
    ClassifyTemplateArgs(tokens);
    return tokens;
}

// Checks `got` against `want` in kind, source and text.
void ExpectSameToken(const Token& got, const Token& want, size_t k) {
    ASSERT_EQ(got.type(), want.type()) << "token " << k;
    EXPECT_EQ(got.source().file, want.source().file) << "token " << k;
    EXPECT_EQ(got.source().range, want.source().range) << "token " << k;
    EXPECT_EQ(got.Text(), want.Text()) << "token " << k;
}

// Reads the whole stream of `text`, `lookahead` tokens ahead of the oldest token held, as the
// parser does (it holds the token before the one it reads), and checks every token against the
// complete list.
void ExpectSameAsWholeList(const std::string& text, size_t lookahead) {
    Source::File file("test.wgsl", text);
    const std::vector<Token> want = WholeList(file);
    TokenStream stream(&file);
    for (size_t k = 0; k < want.size(); k++) {
        const size_t held = k > 0 ? k - 1 : 0;
        stream.Fill(std::min(k + lookahead, want.size() - 1), held);
        ASSERT_LT(k, stream.Ready());
        ExpectSameToken(stream[k], want[k], k);
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    EXPECT_TRUE(stream.Complete());
    EXPECT_EQ(stream.Ready(), want.size());
}

std::string ManyFunctions(int count) {
    std::string out = "@group(0) @binding(0) var<storage, read_write> buf : array<f32>;\n";
    for (int k = 0; k < count; k++) {
        const std::string n = std::to_string(k);
        out += "fn f" + n + "(a : f32, b : vec4<f32>) -> f32 { var s = a * " + n +
               ".0 + b.x; for (var k = 0; k < 4; k++) { s = s + b[k] * f32(k); } "
               "let m = array<vec2<i32>, 2>(); if (s > 10.0 && a < s) { return s - 1.0; } "
               "return max(s, b.w); }\n";
    }
    return out;
}

std::string Repeat(const std::string& part, int count) {
    std::string out;
    for (int i = 0; i < count; i++) {
        out += part;
    }
    return out;
}

struct StreamCase {
    const char* name;
    std::string text;
};

std::vector<StreamCase> StreamCases() {
    std::mt19937 rng(4242);
    std::string random_bytes(20000, '\0');
    for (auto& ch : random_bytes) {
        ch = static_cast<char>('!' + rng() % 94);
    }
    return {
        {"empty", ""},
        {"blank", "  \n\t\n  "},
        {"many_functions", ManyFunctions(60)},
        // Composite closes (split into '>' and their rest) at every offset from a batch start.
        {"composite_closes", Repeat("x = a<b<c>>=d; y = e<f>>g; z = h<i>=j;\n", 400)},
        // A '<' that stays open for thousands of tokens: no token after it is final until the
        // ';' decides, so the ring must hold them all.
        {"long_open_list", "var<" + Repeat("a, (b), ", 3000) + "c> x;" + Repeat("d<e>; ", 200)},
        {"never_closed", "let x = a<" + Repeat("(b) + ", 3000) + "c;" + Repeat("f(g<h>());", 100)},
        {"error_after_many", Repeat("fn f() { let x = vec2<f32>(1.0, 2.0); }\n", 300) + "\x01"},
        // An error token that holds a copy of its message (freed with the ring) after the ring
        // was reused, and, with a long lookahead, grown.
        {"owned_error_after_many",
         Repeat("fn f() { let x = vec2<f32>(1.0, 2.0); }\n", 300) + "let y = 2.5e+;"},
        {"random", random_bytes},
    };
}

class TokenStreamTest : public testing::TestWithParam<size_t> {};

TEST_P(TokenStreamTest, SameAsWholeList) {
    for (const StreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.name);
        ExpectSameAsWholeList(c.text, GetParam());
        if (HasFailure()) {
            return;
        }
    }
}

// Lookahead of one token (the parser's usual reach), of a few (a resync scan), and past the
// room of the ring (it grows).
INSTANTIATE_TEST_SUITE_P(Lookahead,
                         TokenStreamTest,
                         testing::Values(size_t{1},
                                         size_t{40},
                                         size_t{3 * TokenStream::kRingTokens}));

TEST(TokenStreamCorpusTest, SameAsWholeList) {
    VESK_REQUIRE_CORPUS();
    size_t files = 0;
    for (const auto& [name, text] : utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl")) {
        SCOPED_TRACE(name);
        ExpectSameAsWholeList(text, 1);
        if (testing::Test::HasFailure()) {
            return;
        }
        files++;
    }
    EXPECT_GT(files, 0u);
}

TEST(TokenStreamTest, HeldTokensStayInPlace) {
    // A token the reader holds stays at its address, unchanged, while the stream lexes up to the
    // margin past it, also when the ring grows meanwhile (the old slots are kept).
    const std::string text = ManyFunctions(40) + "var<" + Repeat("a, ", 2000) + "b> x;";
    Source::File file("test.wgsl", text);
    const std::vector<Token> want = WholeList(file);
    TokenStream stream(&file);
    for (size_t held = 0; held + TokenStream::kHeldMargin < want.size(); held += 97) {
        stream.Fill(held, held);
        const Token* token = &stream[held];
        for (size_t k = held; k < std::min(held + TokenStream::kHeldMargin, want.size()); k++) {
            stream.Fill(k, k);
        }
        ExpectSameToken(*token, want[held], held);
        if (HasFailure()) {
            return;
        }
    }
}

TEST(TokenStreamTest, LargeFileUsesABoundedRing) {
    // The stream of a file of half a million tokens, read in order, keeps its tokens in a ring
    // of the default size: the large file's tokens never make one list.
    Source::File file("test.wgsl", Repeat("a = b + c;\n", 100000));
    TokenStream stream(&file);
    size_t count = 0;
    for (size_t k = 0;; k++) {
        stream.Fill(k, k > 0 ? k - 1 : 0);
        count++;
        if (stream[k].IsEof()) {
            break;
        }
        ASSERT_LT(k, 600000u);
    }
    EXPECT_EQ(count, 600001u);
    EXPECT_LE(stream.Capacity(), TokenStream::kRingTokens);
}

}  // namespace
}  // namespace vesk::reader::wgsl
