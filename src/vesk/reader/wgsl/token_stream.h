#ifndef SRC_VESK_READER_WGSL_TOKEN_STREAM_H_
#define SRC_VESK_READER_WGSL_TOKEN_STREAM_H_

#include <cstddef>

#include "vesk/reader/wgsl/classify_template_args.h"
#include "vesk/reader/wgsl/lexer.h"
#include "vesk/reader/wgsl/token_ring.h"

namespace vesk::reader::wgsl {

/// The tokens of one file as the parser reads them: lexed a batch at a time when the parser
/// reaches past the tokens at hand, classified as they come, and kept in a ring whose slots are
/// reused, so that a large file does not need one list of all its tokens. Token `k` is the one
/// at index `k` of Lexer::Tokenize()'s list after ClassifyTemplateArgs(), the same in every way.
class TokenStream {
  public:
    /// The slots of the ring of a large file: a small block that stays in the cache.
    static constexpr size_t kRingTokens = 1024;
    /// The tokens lexed in one batch.
    static constexpr size_t kBatchTokens = 256;
    /// The tokens kept before the oldest one the reader holds: a reference to a token stays
    /// valid until the reader holds a token this far after it.
    static constexpr size_t kHeldMargin = 256;

    /// @param file the file to read; it must outlive the stream and its tokens
    explicit TokenStream(const Source::File* file);
    ~TokenStream();

    /// @returns token `k`, which must be ready and not before the tokens kept
    const Token& operator[](size_t k) const { return ring_[k]; }
    Token& operator[](size_t k) { return ring_[k]; }

    /// @returns the number of tokens from the start whose kinds are final: token `k` may be read
    /// when `k` is below this
    size_t Ready() const { return ready_; }
    /// @returns true when the last token (end of file or error) is ready; it is then token
    /// Ready() - 1
    bool Complete() const { return complete_; }

    /// @returns the number of slots of the ring
    size_t Capacity() const { return ring_.capacity(); }

    /// Lexes until token `k` is ready, or all of them are.
    /// @param held the oldest token the reader still holds (no later than `k`); tokens up to
    /// kHeldMargin before it stay where they are
    void Fill(size_t k, size_t held) {
        while (ready_ <= k && !complete_) {
            Lex(held);
        }
    }

  private:
    /// Lexes and classifies one batch.
    void Lex(size_t held);

    Lexer lexer_;
    TokenRing ring_;
    TemplateListClassifier classifier_;
    size_t ready_ = 0;
    bool complete_ = false;
};

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_TOKEN_STREAM_H_
