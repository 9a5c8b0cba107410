#include "vesk/reader/wgsl/token_stream.h"

namespace vesk::reader::wgsl {
namespace {

// A lexer call appends a token with at most two placeholders after its batch is full.
constexpr size_t kBatchOverrun = 2;

/// @returns the ring size for a file of `size` bytes: room for all of its tokens at a dense
/// two bytes a token, as a power of two, from two batches up to TokenStream::kRingTokens
size_t RingTokens(size_t size) {
    const size_t want = size / 2 + 64;
    size_t tokens = 2 * TokenStream::kBatchTokens;
    while (tokens < want && tokens < TokenStream::kRingTokens) {
        tokens *= 2;
    }
    return tokens;
}

}  // namespace

TokenStream::TokenStream(const Source::File* file)
    : lexer_(file), ring_(RingTokens(file->content.data.size())) {}

TokenStream::~TokenStream() = default;

void TokenStream::Lex(size_t held) {
    const size_t keep_from = held > kHeldMargin ? held - kHeldMargin : 0;
    const size_t until = ring_.size() + kBatchTokens;
    // The batch writes into the slots of tokens before keep_from only. Tokens not yet final (an
    // open "<" far back) or a reader that looks far ahead need a larger ring.
    if (until + kBatchOverrun > keep_from + ring_.capacity()) {
        size_t capacity = ring_.capacity() * 2;
        while (until + kBatchOverrun > keep_from + capacity) {
            capacity *= 2;
        }
        ring_.Grow(keep_from, capacity);
    }
    complete_ = lexer_.Lex(ring_, until);
    classifier_.Classify(ring_, ring_.size());
    ready_ = complete_ ? ring_.size() : classifier_.FinalEnd();
}

}  // namespace vesk::reader::wgsl
