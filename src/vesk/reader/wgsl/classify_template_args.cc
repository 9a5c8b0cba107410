#include "vesk/reader/wgsl/classify_template_args.h"

#include "vesk/reader/wgsl/token_ring.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

}  // namespace

template <typename LIST>
void TemplateListClassifier::Classify(LIST& tokens, size_t end) {
    // The last token of the list is never the current one, so tokens[i + 1] exists. The
    // placeholder after a composite ">" comes with it, so it exists too.
    size_t i = next_;
    for (; i + 1 < end; i++) {
        Token& token = tokens[i];
        switch (token.type()) {
            case Type::kIdentifier:
            case Type::kBitcast:
            case Type::kVar: {
                if (tokens[i + 1].type() == Type::kLess) {
                    pending_.Push(Pending{i + 1, expr_depth_});
                    i++;  // skip the '<'
                }
                break;
            }
            case Type::kGreater:
            case Type::kGreaterEqual:
            case Type::kGreaterGreater:
            case Type::kGreaterGreaterEqual:
                if (!pending_.IsEmpty() && pending_.Back().expr_depth == expr_depth_) {
                    // Cut a composite token: its rest moves into the placeholder after it.
                    Type rest = Type::kUninitialized;
                    switch (token.type()) {
                        case Type::kGreaterEqual:
                            rest = Type::kEqualSign;
                            break;
                        case Type::kGreaterGreater:
                            rest = Type::kGreater;
                            break;
                        case Type::kGreaterGreaterEqual:
                            rest = Type::kGreaterEqual;
                            break;
                        default:
                            break;
                    }
                    if (rest != Type::kUninitialized) {
                        Token& after = tokens[i + 1];
                        VESK_ASSERT(Reader, after.type() == Token::Type::kPlaceholder);
                        if (after.type() == Type::kPlaceholder) {
                            after.SetType(rest);
                        }
                    }
                    tokens[pending_.Pop().index].SetType(Type::kTemplateListStart);
                    token.SetType(Type::kTemplateListEnd);
                    // The retyped rest is looked at next and may close an outer list too.
                }
                break;
            case Type::kLeftParen:
            case Type::kLeftBracket:
                expr_depth_++;
                break;
            case Type::kRightParen:
            case Type::kRightBracket:
                PopCurrentDepth();
                if (expr_depth_ > 0) {
                    expr_depth_--;
                }
                break;
            case Type::kAmpAmp:
            case Type::kPipePipe:
                // "a < b && c > d" compares: "&&" and "||" end every candidate at this depth.
                PopCurrentDepth();
                break;
            case Type::kLeftBrace:
            case Type::kColon:
            case Type::kEqualSign:
            case Type::kSemicolon:
                pending_.Clear();
                expr_depth_ = 0;
                break;
            default:
                break;
        }
    }
    next_ = i;
}

template void TemplateListClassifier::Classify(std::vector<Token>& tokens, size_t end);
template void TemplateListClassifier::Classify(TokenRing& tokens, size_t end);

void ClassifyTemplateArgs(std::vector<Token>& tokens) {
    TemplateListClassifier classifier;
    classifier.Classify(tokens, tokens.size());
}

}  // namespace vesk::reader::wgsl
