#ifndef SRC_VESK_READER_WGSL_TOKEN_RING_H_
#define SRC_VESK_READER_WGSL_TOKEN_RING_H_

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "vesk/reader/wgsl/token.h"

namespace vesk::reader::wgsl {

/// A list of tokens of which only the newest are kept, in a ring of slots that is reused: token
/// `k` (counted from the first token ever added) lives in slot `k % capacity()` until token
/// `k + capacity()` is added. A token never moves while it is in the ring. Growing the ring
/// copies the tokens still wanted into a larger one and keeps the old slots, unchanged, until the
/// ring is destroyed, so that a reference to a token stays valid across a growth.
///
/// It has the appending interface of std::vector that the lexer writes through.
class TokenRing {
  public:
    /// @param capacity the number of slots, a power of two
    explicit TokenRing(size_t capacity) { current_ = Block::Make(capacity, 0); }
    ~TokenRing() {
        current_.Destroy(size_, owns_text_);
        for (Block& block : retired_) {
            block.Destroy(block.end, owns_text_);
        }
    }
    TokenRing(const TokenRing&) = delete;
    TokenRing& operator=(const TokenRing&) = delete;

    /// @returns token `k`, which must be one of the last capacity() tokens added
    Token& operator[](size_t k) { return current_.data[k & current_.mask]; }
    const Token& operator[](size_t k) const { return current_.data[k & current_.mask]; }

    /// @returns the slots: token `k` is at index `k & Mask()`, as long as the ring does not grow
    Token* Slots() { return current_.data; }
    /// @returns the mask that maps a token's number to its slot (the number of slots, less one)
    size_t Mask() const { return current_.mask; }

    /// @returns the number of tokens ever added
    size_t size() const { return size_; }
    /// @returns the number of slots
    size_t capacity() const { return current_.mask + 1; }

    /// Adds a token made of `args`, in the slot of token `size() - capacity()`.
    template <typename... ARGS>
    void emplace_back(ARGS&&... args) {
        Token* slot = current_.data + (size_ & current_.mask);
        if (owns_text_ && size_ >= current_.reuse_from) {
            slot->~Token();
        }
        new (slot) Token(std::forward<ARGS>(args)...);
        owns_text_ |= slot->OwnsText();
        size_++;
    }
    void push_back(Token&& token) { emplace_back(std::move(token)); }
    /// @returns the token added last
    Token& back() { return (*this)[size_ - 1]; }

    /// Moves to `capacity` slots (a power of two, at least size() - `first`), copying tokens
    /// [first, size()) into them. The old slots are kept until the ring is destroyed.
    void Grow(size_t first, size_t capacity) {
        Block next = Block::Make(capacity, first);
        for (size_t k = first; k < size_; k++) {
            new (next.data + (k & next.mask)) Token(current_.data[k & current_.mask]);
        }
        current_.end = size_;
        retired_.push_back(current_);
        current_ = next;
    }

  private:
    /// Slots of raw memory; those of tokens [first, end) are constructed, except the ones
    /// overwritten by later tokens.
    struct Block {
        static Block Make(size_t capacity, size_t first) {
            Block block;
            block.data = static_cast<Token*>(::operator new(capacity * sizeof(Token)));
            block.mask = capacity - 1;
            block.first = first;
            block.reuse_from = first + capacity;
            return block;
        }
        /// Destroys the tokens that are in the slots when `end` tokens were added, and frees the
        /// slots. Only a token that owns its text has a destructor that does anything, so the
        /// tokens are only visited when `owns_text` says that one may be among them.
        void Destroy(size_t end_of_tokens, bool owns_text) {
            const size_t capacity = mask + 1;
            size_t k = end_of_tokens - first > capacity ? end_of_tokens - capacity : first;
            for (; owns_text && k < end_of_tokens; k++) {
                data[k & mask].~Token();
            }
            ::operator delete(data);
            data = nullptr;
        }

        Token* data = nullptr;
        size_t mask = 0;
        /// The first token held
        size_t first = 0;
        /// Token `k` from here on replaces a constructed token
        size_t reuse_from = 0;
        /// One past the last token added, for a retired block
        size_t end = 0;
    };

    Block current_;
    size_t size_ = 0;
    /// Whether a token that owns its text was ever added. Tokens only change their kind in the
    /// ring, so a token owns its text in the ring exactly when it did when it was added.
    bool owns_text_ = false;
    std::vector<Block> retired_;
};

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_TOKEN_RING_H_
