#include "vesk/reader/wgsl/classify_template_args.h"

#include "vesk/utils/ice.h"
#include "vesk/utils/vector.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

// A "<" that may open a template list, and the bracket depth it was seen at.
struct Pending {
    Token* token;
    size_t expr_depth;
};

}  // namespace

void ClassifyTemplateArgs(std::vector<Token>& tokens) {
    utils::Vector<Pending, 16> pending;
    size_t expr_depth = 0;

    // Pops the pending entries of the current depth from the top of the stack.
    auto pop_current_depth = [&] {
        while (!pending.IsEmpty() && pending.Back().expr_depth == expr_depth) {
            pending.Pop();
        }
    };

    // The last token (end of file or error) is never the current one, so tokens[i + 1] exists.
    // The tokens are reached through a local pointer: a kind written through a token could
    // otherwise be the vector's own pointer for all the compiler knows, and be read again.
    Token* const data = tokens.data();
    const size_t count = tokens.empty() ? 0 : tokens.size() - 1;
    for (size_t i = 0; i < count; i++) {
        Token* token = data + i;
        switch (token->type()) {
            case Type::kIdentifier:
            case Type::kBitcast:
            case Type::kVar: {
                Token& next = data[i + 1];
                if (next.type() == Type::kLess) {
                    pending.Push(Pending{&next, expr_depth});
                    i++;  // skip the '<'
                }
                break;
            }
            case Type::kGreater:
            case Type::kGreaterEqual:
            case Type::kGreaterGreater:
            case Type::kGreaterGreaterEqual:
                if (!pending.IsEmpty() && pending.Back().expr_depth == expr_depth) {
                    // Cut a composite token: its rest moves into the placeholder after it.
                    Type rest = Type::kUninitialized;
                    switch (token->type()) {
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
                        VESK_ASSERT(Reader, token[1].type() == Token::Type::kPlaceholder);
                        if (token[1].type() == Type::kPlaceholder) {
                            token[1].SetType(rest);
                        }
                    }
                    pending.Pop().token->SetType(Type::kTemplateListStart);
                    token->SetType(Type::kTemplateListEnd);
                    // The retyped rest is looked at next and may close an outer list too.
                }
                break;
            case Type::kLeftParen:
            case Type::kLeftBracket:
                expr_depth++;
                break;
            case Type::kRightParen:
            case Type::kRightBracket:
                pop_current_depth();
                if (expr_depth > 0) {
                    expr_depth--;
                }
                break;
            case Type::kAmpAmp:
            case Type::kPipePipe:
                // "a < b && c > d" compares: "&&" and "||" end every candidate at this depth.
                pop_current_depth();
                break;
            case Type::kLeftBrace:
            case Type::kColon:
            case Type::kEqualSign:
            case Type::kSemicolon:
                pending.Clear();
                expr_depth = 0;
                break;
            default:
                break;
        }
    }
}

}  // namespace vesk::reader::wgsl
