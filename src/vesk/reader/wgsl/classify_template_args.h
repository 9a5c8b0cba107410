#ifndef SRC_VESK_READER_WGSL_CLASSIFY_TEMPLATE_ARGS_H_
#define SRC_VESK_READER_WGSL_CLASSIFY_TEMPLATE_ARGS_H_

#include <algorithm>
#include <cstddef>
#include <vector>

#include "vesk/reader/wgsl/token.h"
#include "vesk/utils/vector.h"

namespace vesk::reader::wgsl {

/// Marks the "<" tokens that open a template argument list as kTemplateListStart and the tokens
/// that close them as kTemplateListEnd, in one pass over the token list, which may be given a
/// part at a time. A closing ">>", ">=" or ">>=" is cut into the closing ">" and the rest, which
/// takes over the placeholder token that follows it. Only token kinds change.
class TemplateListClassifier {
  public:
    /// Classifies the tokens of `tokens` (a std::vector<Token> or a TokenRing) that have come
    /// since the last call, up to the one before the last: a token is looked at once the one
    /// after it is there. The tokens are counted from the start of the list.
    /// @param end the number of tokens the list holds now
    template <typename LIST>
    void Classify(LIST& tokens, size_t end);

    /// @returns the number of tokens from the start of the list whose kinds are final: the ones
    /// looked at, up to the first "<" that may still open a list. Once the list's end-of-file or
    /// error token has come, every token before it is final.
    size_t FinalEnd() const {
        return pending_.IsEmpty() ? next_ : std::min(next_, pending_[0].index);
    }

  private:
    /// A "<" that may open a template list, and the bracket depth it was seen at.
    struct Pending {
        size_t index;
        size_t expr_depth;
    };

    /// Pops the pending entries of the current depth from the top of the stack.
    void PopCurrentDepth() {
        while (!pending_.IsEmpty() && pending_.Back().expr_depth == expr_depth_) {
            pending_.Pop();
        }
    }

    utils::Vector<Pending, 16> pending_;
    size_t expr_depth_ = 0;
    /// The next token to look at
    size_t next_ = 0;
};

/// Classifies the complete token list `tokens`, ending with its end-of-file or error token.
void ClassifyTemplateArgs(std::vector<Token>& tokens);

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_CLASSIFY_TEMPLATE_ARGS_H_
