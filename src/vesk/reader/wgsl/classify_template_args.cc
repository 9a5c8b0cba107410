#include "vesk/reader/wgsl/classify_template_args.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "vesk/reader/wgsl/token_ring.h"
#include "vesk/utils/ice.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

/// The tokens of a list by number, through a pointer and a mask held in registers: a list does
/// not move while it is classified.
struct Slots {
    Token* data;
    size_t mask;
    Token& operator[](size_t k) const { return data[k & mask]; }
};
Slots SlotsOf(std::vector<Token>& tokens) {
    return Slots{tokens.data(), ~size_t{0}};
}
Slots SlotsOf(TokenRing& tokens) {
    return Slots{tokens.Slots(), tokens.Mask()};
}

/// Whether the classification acts on a token of a kind, by the kind's low byte (the kinds run
/// from -2 to 85); it passes over every other token.
struct ActingKinds {
    bool acts[256] = {};
    constexpr ActingKinds() {
        for (Type kind : {Type::kLess, Type::kGreater, Type::kGreaterEqual, Type::kGreaterGreater,
                          Type::kGreaterGreaterEqual, Type::kLeftParen, Type::kLeftBracket,
                          Type::kRightParen, Type::kRightBracket, Type::kAmpAmp, Type::kPipePipe,
                          Type::kLeftBrace, Type::kColon, Type::kEqualSign, Type::kSemicolon}) {
            acts[static_cast<uint8_t>(kind)] = true;
        }
    }
};
constexpr ActingKinds kActingKinds;

bool Acts(Type type) {
    return kActingKinds.acts[static_cast<uint8_t>(type)];
}

}  // namespace

template <typename LIST>
void TemplateListClassifier::Classify(LIST& list, size_t end) {
    // The last token of the list is never the current one, so tokens[i + 1] exists. The
    // placeholder after a composite ">" comes with it, so it exists too.
    const Slots tokens = SlotsOf(list);
    size_t i = next_;
    for (; i + 1 < end; i++) {
        Token& token = tokens[i];
        const Type type = token.type();
        if (!Acts(type)) {
            continue;
        }
        switch (type) {
            case Type::kLess:
                // A name (kIdentifier, kBitcast or kVar) directly before a "<" may open a list.
                // Looking back from the "<" finds the same pairs as looking ahead from each
                // name: no name is passed over, since only a "<" after a name would be.
                if (i > 0) {
                    const Type before = tokens[i - 1].type();
                    if (before == Type::kIdentifier || before == Type::kBitcast ||
                        before == Type::kVar) {
                        pending_.Push(Pending{i, expr_depth_});
                    }
                }
                break;
            case Type::kGreater:
            case Type::kGreaterEqual:
            case Type::kGreaterGreater:
            case Type::kGreaterGreaterEqual:
                if (!pending_.IsEmpty() && pending_.Back().expr_depth == expr_depth_) {
                    // Cut a composite token: its rest moves into the placeholder after it.
                    Type rest = Type::kUninitialized;
                    switch (type) {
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
            default:  // "{", ":", "=" and ";"
                pending_.Clear();
                expr_depth_ = 0;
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
