// Identifier, type, expression and attribute rules of the WGSL parser.

#include <iterator>
#include <string>
#include <utility>

#include "vesk/ast/binary_expression.h"
#include "vesk/ast/binding_attribute.h"
#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/bool_literal_expression.h"
#include "vesk/ast/builtin_attribute.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/diagnostic_attribute.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/float_literal_expression.h"
#include "vesk/ast/group_attribute.h"
#include "vesk/ast/id_attribute.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/interpolate_attribute.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/location_attribute.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/ast/must_use_attribute.h"
#include "vesk/ast/operator_text.h"
#include "vesk/ast/stage_attribute.h"
#include "vesk/ast/struct_member_align_attribute.h"
#include "vesk/ast/struct_member_size_attribute.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/workgroup_attribute.h"
#include "vesk/builtin/attribute.h"
#include "vesk/builtin/diagnostic_severity.h"
#include "vesk/reader/wgsl/keywords.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/utils/string_stream.h"

namespace vesk::reader::wgsl {
namespace {

using Type = Token::Type;

/// The tokens that continue an expression with a binary operator.
bool IsBinaryOperatorToken(Type t) {
    // '--' is not in this set because the lexer gives it one token of its own;
    // ContinuesExpression() adds it. The check at the end of expression() uses this set to find an
    // operator that the grammar rules left unread.
    switch (t) {
        case Type::kAmp:
        case Type::kAmpAmp:
        case Type::kSlash:
        case Type::kEqualEqual:
        case Type::kGreater:
        case Type::kGreaterEqual:
        case Type::kGreaterGreater:
        case Type::kLess:
        case Type::kLessEqual:
        case Type::kLessLess:
        case Type::kPercent:
        case Type::kMinus:
        case Type::kBangEqual:
        case Type::kPlus:
        case Type::kPipe:
        case Type::kPipePipe:
        case Type::kStar:
        case Type::kCaret:
            return true;
        default:
            return false;
    }
}

/// The tokens after a unary expression that continue it into a larger expression: the binary
/// operators, including the logical ones, and "--", read as two '-'.
bool ContinuesExpression(Type t) {
    // The shortcut in expression() relies on this covering each token that the post-unary rules
    // can consume. Without '--' here, "a--b" would end after "a" and leave the rest unread.
    return IsBinaryOperatorToken(t) || t == Type::kMinusMinus;
}

// Callers pass a saved copy of the operator's kind, because by the time an operand turns out to be
// missing the operator token has already been consumed.
std::string RightSideError(Type op) {
    utils::StringStream ss;
    ss << "unable to parse right side of " << Token::TypeName(op) << " expression";
    return ss.str();
}

}  // namespace

////////////////////////////////////////////////////////////////////////////////
// Names and types
////////////////////////////////////////////////////////////////////////////////

MustMatch<const ast::Identifier*> ParserImpl::expect_ident(std::string_view use,
                                                           std::string_view kind) {
    // The reference stays usable after the one NextToken() below, since no sub-rule is read before
    // its text and source are taken.
    const Token& t = PeekToken();
    if (t.IsIdentifier()) {
        NextToken();
        in_sync_ = true;
        // The word is consumed before this test, so a reserved word fails the rule but leaves
        // in_sync_ true: the parser still knows where it is, and only the name was bad.
        if (IsReservedWord(t.IdentifierView())) {
            return ReportError(t.source(), "'" + t.Text() + "' is a reserved keyword");
        }
        return Ident(t.source(), t.IdentifierView());
    }
    // A token that HandleErrorToken() deals with fails the rule here, without the "expected ..."
    // message below being added to it.
    if (HandleErrorToken(t)) {
        return ParseFailure::Errored;
    }
    // Clearing in_sync_ makes ContinueParsing() false, which stops the list and operator loops
    // from reading on at an unknown position. A later match in this rule, ExpectToken() or
    // ExpectEnum() sets it again.
    in_sync_ = false;
    return ReportError(t.source(), "expected " + std::string(kind), use);
}

// Reads a name, then ':' and a type. The name goes through expect_ident(), so reserved words are
// refused here too, and `use` only serves the wording of errors.
MustMatch<ParserImpl::TypedIdentifier> ParserImpl::optionally_typed_ident(std::string_view use,
                                                                          bool type_optional) {
    auto name = expect_ident(use);
    if (name.errored) {
        return ParseFailure::Errored;
    }
    TypedIdentifier result;
    result.name = name.value;
    // With an optional type, "x = 1" returns after "x" with a default-constructed type and leaves
    // '=' unread. When the type is required, the same input goes on to ExpectToken(), which
    // reports the missing colon.
    if (type_optional && !PeekIs(Type::kColon)) {
        return result;
    }
    if (!ExpectToken(use, Type::kColon)) {
        return ParseFailure::Errored;
    }
    // Taken before the type is read, so that the error below points at the token right after the
    // colon.
    Source after_colon = PeekToken().source();
    auto type = type_specifier();
    if (type.errored) {
        return ParseFailure::Errored;
    }
    // type_specifier() reports nothing when it does not match, so the message has to come from
    // here. For "x : 4" the next token is no identifier, and the error is placed on the "4".
    if (!type.matched) {
        return ReportError(after_colon, "invalid type", use);
    }
    result.type = type.value;
    return result;
}

// A type is written as an identifier, with or without template arguments, and is returned as an
// ast::Type around an identifier expression. Nothing is looked up here: whether the name denotes a
// type is not decided by this rule.
MayMatch<ast::Type> ParserImpl::type_specifier() {
    const Token& t = PeekToken();
    if (!t.IsIdentifier()) {
        return ParseFailure::NoMatch;
    }
    NextToken();
    Source start = t.source();
    const ast::Identifier* ident = nullptr;
    // A '<' that opens a template list has a token kind of its own, different from the less-than
    // operator, so this one token of lookahead is enough to tell the two apart.
    if (PeekIs(Type::kTemplateListStart)) {
        if (!ExpectToken("type template arguments", Type::kTemplateListStart)) {
            return ParseFailure::Errored;
        }
        // The frame is entered once the opening bracket is consumed, so a failure inside
        // resynchronises to kTemplateListEnd and pops that entry again. Resynchronising does not
        // clear the failure: the result stays errored and is passed on to the caller.
        auto args = WithSync(Type::kTemplateListEnd, [&]() -> MustMatch<TemplateArgs> {
            auto list =
                template_arg_comma_list("type template argument list", Type::kTemplateListEnd);
            if (list.errored) {
                return ParseFailure::Errored;
            }
            if (!ExpectToken("type template arguments", Type::kTemplateListEnd)) {
                return ParseFailure::Errored;
            }
            return std::move(list.value);
        });
        if (args.errored) {
            return ParseFailure::Errored;
        }
        ident = Ident(SpanFrom(start), t.IdentifierView(), std::move(args.value));
    } else {
        ident = Ident(start, t.IdentifierView());
    }
    return ast::Type{IdentExpr(ident)};
}

// Reads the brackets as well as the arguments, while template_arg_comma_list() leaves the closing
// bracket for its caller. The closing token has to be expected inside the frame, so that a missing
// one also triggers the resynchronisation.
MustMatch<ParserImpl::TemplateArgs> ParserImpl::template_list(std::string_view use) {
    if (!ExpectToken(use, Type::kTemplateListStart)) {
        return ParseFailure::Errored;
    }
    return WithSync(Type::kTemplateListEnd, [&]() -> MustMatch<TemplateArgs> {
        auto args = template_arg_comma_list("template argument list", Type::kTemplateListEnd);
        if (args.errored) {
            return ParseFailure::Errored;
        }
        if (!ExpectToken(use, Type::kTemplateListEnd)) {
            return ParseFailure::Errored;
        }
        return std::move(args.value);
    });
}

// Reads one or more expressions separated by commas, up to but not including `closing`. Types
// given as arguments are read as expressions too, since a type name is parsed as an identifier
// expression there.
MustMatch<ParserImpl::TemplateArgs> ParserImpl::template_arg_comma_list(std::string_view use,
                                                                        Token::Type closing) {
    TemplateArgs args;
    while (ContinueParsing()) {
        auto expr = expect_expression(use);
        if (expr.errored) {
            return ParseFailure::Errored;
        }
        args.Push(expr.value);
        if (PeekIs(closing)) {
            break;
        }
        if (!ExpectToken(use, Type::kComma)) {
            return ParseFailure::Errored;
        }
        // Allows a trailing comma: in "<f32, 4,>" the closing bracket is seen right after the
        // second comma, and the list holds two arguments. Without this test the loop would ask for
        // a third expression and report an error.
        if (PeekIs(closing)) {
            break;
        }
    }
    // A pass of the loop either adds an argument or returns errored, so "<>" is already reported
    // by expect_expression(). The list is empty here only when ContinueParsing() was false on
    // entry and the loop never ran.
    if (args.IsEmpty()) {
        return ReportError(PeekToken().source(), "expected expression for " + std::string(use));
    }
    return args;
}

////////////////////////////////////////////////////////////////////////////////
// Expressions
////////////////////////////////////////////////////////////////////////////////

MayMatch<const ast::Expression*> ParserImpl::expression() {
    // The first operand is read once and handed to the post-unary rules, which extend it to the
    // right; none of them has to back up. For "a + b * c < d", "a" is read here, the arithmetic
    // rules make a + (b * c), and the relational rule adds "< d".
    auto lhs = unary_expression();
    if (lhs.errored) {
        return ParseFailure::Errored;
    }
    if (!lhs.matched) {
        return ParseFailure::NoMatch;
    }
    // Most expressions are a single unary expression: with no operator after it, the rules
    // below would each find nothing to add and return it unchanged.
    if (!ContinuesExpression(PeekToken().type()) && ContinueParsing()) {
        // ContinueParsing() is part of the test because the shortcut must not hide a stop: when it
        // is false and no operator follows, the multiplicative rule below returns errored, and so
        // does this expression.
        return lhs.value;
    }

    const ast::Expression* result = nullptr;
    // Tried first because its operands are plain unary expressions, unlike those of the relational
    // rule. On no match it has consumed nothing, so the relational rule starts from the same token
    // with the same left operand.
    auto bitwise = bitwise_expression_post_unary_expression(lhs.value);
    if (bitwise.errored) {
        return ParseFailure::Errored;
    }
    if (bitwise.matched) {
        result = bitwise.value;
    } else {
        // This rule has no "no match" result: with no operator to read it returns its left operand
        // unchanged, so `result` is set on both branches.
        auto rel = relational_expression_post_unary_expression(lhs.value);
        if (rel.errored) {
            return ParseFailure::Errored;
        }
        result = rel.value;

        // The first logical operator fixes the kind for the whole chain. "a && b || c" therefore
        // stops at "||" with a && b built, and the check further down reports the mix.
        const Token& t = PeekToken();
        if (t.Is(Type::kAmpAmp) || t.Is(Type::kPipePipe)) {
            const Type kind = t.type();
            const Source op_source = t.source();
            const ast::BinaryOp op =
                kind == Type::kAmpAmp ? ast::BinaryOp::kLogicalAnd : ast::BinaryOp::kLogicalOr;
            // Builds the chain from the left, so "a && b && c" becomes (a && b) && c. The
            // operator's source is saved once before the loop, and each node of the chain carries
            // the position of the first operator.
            while (ContinueParsing()) {
                if (!PeekIs(kind)) {
                    break;
                }
                NextToken();
                auto rhs = unary_expression();
                if (rhs.errored) {
                    return ParseFailure::Errored;
                }
                if (!rhs.matched) {
                    return ReportError(PeekToken().source(), RightSideError(kind));
                }
                // Extends the right operand to a full relational expression before joining it, so
                // "a < b && c < d" needs no parentheses.
                auto rel_rhs = relational_expression_post_unary_expression(rhs.value);
                if (rel_rhs.errored) {
                    return ParseFailure::Errored;
                }
                result = create<ast::BinaryExpression>(op_source, op, result, rel_rhs.value);
            }
        }
    }

    // Operators of different families cannot be mixed without parentheses.
    if (auto* binary = result->As<ast::BinaryExpression>()) {
        // An operator still waiting here is one that the rules above refused to take. Examples are
        // '|' after "a & b", '+' after "a << b", and the second '<' in "a < b < c", as a
        // relational operator is accepted once.
        const Token& t = PeekToken();
        if (IsBinaryOperatorToken(t.type())) {
            // Binary nodes carry their operator's source, so the reported range runs from the
            // operator already parsed to the end of the refused one: from '&' through '|' in "a &
            // b | c".
            Source source = binary->source;
            source.range.end = t.source().range.end;
            utils::StringStream msg;
            // The operator text may be null, and streaming a null character pointer would be
            // undefined behaviour, hence the substitute.
            const char* text = ast::ToString(binary->op);
            msg << "mixing '" << (text ? text : "<invalid>") << "' and '"
                << Token::TypeName(t.type()) << "' requires parenthesis";
            return ReportError(source, msg.str());
        }
    }
    return result;
}

// Used where the grammar demands an expression: it turns the silent "no match" of expression()
// into an error at the next token, and passes on failures that were already reported without a
// second message.
MustMatch<const ast::Expression*> ParserImpl::expect_expression(std::string_view use) {
    auto expr = expression();
    if (expr.errored) {
        return ParseFailure::Errored;
    }
    if (!expr.matched) {
        return ReportError(PeekToken().source(), "expected expression for " + std::string(use));
    }
    return expr.value;
}

MayMatch<const ast::Expression*> ParserImpl::unary_expression() {
    const Token& t = PeekToken();
    // Tested before the operator switch, so "--a" is an error although "- -a" is a double
    // negation. "a--b" does not get here with the '--' intact, because additive_operator() splits
    // it before the right operand is read.
    if (t.Is(Type::kPlusPlus) || t.Is(Type::kMinusMinus)) {
        NextToken();
        return ReportError(
            t.source(),
            "prefix increment and decrement operators are reserved for a future WGSL version");
    }

    // Left unset on purpose: each case assigns it and the default case returns, so it has a value
    // wherever it is read.
    ast::UnaryOp op;
    switch (t.type()) {
        case Type::kMinus:
            op = ast::UnaryOp::kNegation;
            break;
        case Type::kBang:
            op = ast::UnaryOp::kNot;
            break;
        case Type::kTilde:
            op = ast::UnaryOp::kComplement;
            break;
        // '*' and '&' are also binary operators; position decides. Here an operand is expected, so
        // they mean indirection and address-of, and in "a * *p" the first star is taken by
        // multiplicative_operator() and the second one here.
        case Type::kStar:
            op = ast::UnaryOp::kIndirection;
            break;
        case Type::kAmp:
            op = ast::UnaryOp::kAddressOf;
            break;
        default:
            return singular_expression();
    }
    // Kind and source are copied because the operand may be of any length, and a token reference
    // is only good for a limited distance.
    const Type kind = t.type();
    const Source op_source = t.source();
    NextToken();

    // This recursion does not pass through WithSync(), so it has to count its own depth to bound
    // the call stack. Starting from depth 0, 128 prefix operators are accepted and the 129th is
    // reported. The counter is shared with the WithSync() frames, so the surrounding nesting uses
    // up part of the allowance.
    if (rule_depth_ >= kMaxRuleDepth) {
        return ReportError(PeekToken().source(), "maximum parser recursive depth reached");
    }
    ++rule_depth_;
    auto operand = unary_expression();
    // Restored before the result is looked at, so that the early returns below leave the counter
    // balanced too.
    --rule_depth_;
    if (operand.errored) {
        return ParseFailure::Errored;
    }
    if (!operand.matched) {
        return ReportError(PeekToken().source(), RightSideError(kind));
    }
    return create<ast::UnaryOpExpression>(op_source, op, operand.value);
}

// Accessors are applied to the primary expression before control returns to unary_expression(), so
// they bind tighter than prefix operators: "-a.b[0]" is -((a.b)[0]).
MayMatch<const ast::Expression*> ParserImpl::singular_expression() {
    auto prefix = primary_expression();
    if (prefix.errored) {
        return ParseFailure::Errored;
    }
    if (!prefix.matched) {
        return ParseFailure::NoMatch;
    }
    return component_or_swizzle_specifier(prefix.value);
}

MayMatch<const ast::Expression*> ParserImpl::primary_expression() {
    const Token& t = PeekToken();
    // Copied at the start because it is used after whole sub-expressions have been read, both as a
    // node's source and as the start of spans.
    const Source source = t.source();

    if (t.Is(Type::kBitcast)) {
        NextToken();
        if (!ExpectToken("bitcast expression", Type::kTemplateListStart)) {
            return ParseFailure::Errored;
        }
        // The argument is read with type_specifier() and not with template_list(), so exactly one
        // type is accepted. In "bitcast<f32,>(x)" the comma is an error, although a template list
        // would allow it there.
        auto type = WithSync(Type::kTemplateListEnd, [&]() -> MustMatch<ast::Type> {
            auto ty = type_specifier();
            if (ty.errored) {
                return ParseFailure::Errored;
            }
            if (!ty.matched) {
                return ReportError(PeekToken().source(), "invalid type", "bitcast expression");
            }
            if (!ExpectToken("bitcast expression", Type::kTemplateListEnd)) {
                return ParseFailure::Errored;
            }
            return ty.value;
        });
        if (type.errored) {
            return ParseFailure::Errored;
        }
        // Takes a single parenthesised operand, so neither an empty pair nor a comma-separated
        // list is accepted, in contrast to an ordinary call.
        auto operand = paren_expression();
        if (operand.errored) {
            return ParseFailure::Errored;
        }
        return create<ast::BitcastExpression>(source, type.value, operand.value);
    }

    // Names are the most common; literal() applies to none of the kinds tested before it.
    if (t.IsIdentifier()) {
        // Name and source are kept in locals because the template arguments that may follow can
        // carry the parser beyond the distance for which `t` remains valid.
        const std::string_view name = t.IdentifierView();
        NextToken();
        const ast::Identifier* ident = nullptr;
        if (PeekIs(Type::kTemplateListStart)) {
            auto args = template_list("template arguments");
            if (args.errored) {
                return ParseFailure::Errored;
            }
            // SpanFrom() ends at the last consumed token, so it has to be called right after the
            // closing bracket is read. For "vec3<f32>(1)" the identifier covers "vec3<f32>" and
            // the call node below covers the text through ')'.
            ident = Ident(SpanFrom(source), name, std::move(args.value));
        } else {
            ident = Ident(source, name);
        }
        // A '(' after the name turns it into a call. Function calls and value constructors such as
        // "vec3<f32>(1, 2, 3)" are read alike and both become a CallExpression.
        if (PeekIs(Type::kLeftParen)) {
            auto args = argument_expression_list("function call");
            if (args.errored) {
                return ParseFailure::Errored;
            }
            const ast::IdentifierExpression* target = IdentExpr(ident);
            return create<ast::CallExpression>(SpanFrom(source), target, std::move(args.value));
        }
        return IdentExpr(ident);
    }

    // The inner expression is returned as it is, with no node for the parentheses. Grouping
    // survives only in the shape of the tree, which is how "(a & b) | c" gets past the check for
    // mixed operators.
    if (t.Is(Type::kLeftParen)) {
        auto expr = paren_expression();
        if (expr.errored) {
            return ParseFailure::Errored;
        }
        return expr.value;
    }

    // Comes last and reports nothing on an ordinary mismatch, so an unsuitable token travels up as
    // "no match" and the rule that needed the operand words the error.
    auto lit = literal();
    if (lit.errored) {
        return ParseFailure::Errored;
    }
    if (lit.matched) {
        return lit.value;
    }

    return ParseFailure::NoMatch;
}

MayMatch<const ast::Expression*> ParserImpl::literal() {
    const Token& t = PeekToken();
    using IntSuffix = ast::IntLiteralExpression::Suffix;
    using FloatSuffix = ast::FloatLiteralExpression::Suffix;
    // The value comes from the token and the suffix from the token's kind, so "1", "1i" and "1u"
    // give the same value with suffixes kNone, kI and kU. Consuming the token first does no harm,
    // as the reference outlives one step.
    switch (t.type()) {
        case Type::kIntLiteral:
            NextToken();
            return create<ast::IntLiteralExpression>(t.source(), t.IntValue(), IntSuffix::kNone);
        case Type::kIntLiteralI:
            NextToken();
            return create<ast::IntLiteralExpression>(t.source(), t.IntValue(), IntSuffix::kI);
        case Type::kIntLiteralU:
            NextToken();
            return create<ast::IntLiteralExpression>(t.source(), t.IntValue(), IntSuffix::kU);
        case Type::kFloatLiteral:
            NextToken();
            return create<ast::FloatLiteralExpression>(t.source(), t.FloatValue(),
                                                       FloatSuffix::kNone);
        case Type::kFloatLiteralF:
            NextToken();
            return create<ast::FloatLiteralExpression>(t.source(), t.FloatValue(), FloatSuffix::kF);
        case Type::kFloatLiteralH:
            NextToken();
            return create<ast::FloatLiteralExpression>(t.source(), t.FloatValue(), FloatSuffix::kH);
        default:
            break;
    }
    if (t.Is(Type::kTrue) || t.Is(Type::kFalse)) {
        NextToken();
        return create<ast::BoolLiteralExpression>(t.source(), t.Is(Type::kTrue));
    }
    // Makes the rule errored instead of "no match" for a token that HandleErrorToken() deals with,
    // so callers do not add a message of their own about a missing expression.
    if (HandleErrorToken(t)) {
        return ParseFailure::Errored;
    }
    return ParseFailure::NoMatch;
}

MustMatch<const ast::Expression*> ParserImpl::paren_expression() {
    if (!ExpectToken("", Type::kLeftParen)) {
        return ParseFailure::Errored;
    }
    // The frame also raises rule_depth_, which is what limits how deeply parentheses can be
    // nested.
    return WithSync(Type::kRightParen, [&]() -> MustMatch<const ast::Expression*> {
        auto expr = expression();
        if (expr.errored) {
            return ParseFailure::Errored;
        }
        // "()" is an error here; an empty pair is only accepted by argument_expression_list().
        if (!expr.matched) {
            return ReportError(PeekToken().source(), "unable to parse expression");
        }
        if (!ExpectToken("", Type::kRightParen)) {
            return ParseFailure::Errored;
        }
        return expr.value;
    });
}

MayMatch<const ast::Expression*> ParserImpl::component_or_swizzle_specifier(
    const ast::Expression* prefix) {
    // Each pass wraps what has been built so far, so the tree grows from the inside out:
    // "a.b[i].c" becomes ((a.b)[i]).c. A prefix with no accessor after it is returned unchanged.
    while (ContinueParsing()) {
        const Token& t = PeekToken();
        if (t.Is(Type::kLeftBracket)) {
            // Copied before the index is read, since the index may be a long expression; the
            // accessor node gets the position of the '['.
            const Source source = t.source();
            NextToken();
            auto access = WithSync(Type::kRightBracket, [&]() -> MustMatch<const ast::Expression*> {
                auto index = expression();
                if (index.errored) {
                    return ParseFailure::Errored;
                }
                if (!index.matched) {
                    return ReportError(PeekToken().source(),
                                       "unable to parse expression inside []");
                }
                if (!ExpectToken("index accessor", Type::kRightBracket)) {
                    return ParseFailure::Errored;
                }
                return create<ast::IndexAccessorExpression>(source, prefix, index.value);
            });
            if (access.errored) {
                return ParseFailure::Errored;
            }
            // Replaced only after the frame has succeeded; the lambda reads the old prefix by
            // reference when it creates the node.
            prefix = access.value;
            continue;
        }
        if (t.Is(Type::kDot)) {
            NextToken();
            // Struct members and swizzles such as "v.xyz" are not told apart here: both are a name
            // after a dot. The node takes the source of that name, not of the dot.
            auto member = expect_ident("member accessor");
            if (member.errored) {
                return ParseFailure::Errored;
            }
            prefix =
                create<ast::MemberAccessorExpression>(member.value->source, prefix, member.value);
            continue;
        }
        return prefix;
    }
    // Reached when ContinueParsing() is false, after too many errors or a lost position. It fails
    // without a new message, as do the same endings of the operator loops below.
    return ParseFailure::Errored;
}

MustMatch<ParserImpl::ExpressionList> ParserImpl::argument_expression_list(std::string_view use) {
    if (!ExpectToken(use, Type::kLeftParen)) {
        return ParseFailure::Errored;
    }
    return WithSync(Type::kRightParen, [&]() -> MustMatch<ExpressionList> {
        ExpressionList args;
        while (ContinueParsing()) {
            auto arg = expression();
            if (arg.errored) {
                return ParseFailure::Errored;
            }
            // No match ends the list and is not an error. This covers both "f()" and a trailing
            // comma: in "f(a, b,)" the third pass finds ')' and stops with two arguments.
            if (!arg.matched) {
                break;
            }
            args.Push(arg.value);
            // Without a comma the list must be over, so for "f(a b)" the closing parenthesis is
            // expected at "b", and that is where the error is reported.
            if (!MatchToken(Type::kComma)) {
                break;
            }
        }
        if (!ExpectToken(use, Type::kRightParen)) {
            return ParseFailure::Errored;
        }
        return args;
    });
}

MayMatch<const ast::Expression*> ParserImpl::bitwise_expression_post_unary_expression(
    const ast::Expression* lhs) {
    const Token& t = PeekToken();
    ast::BinaryOp op;
    // The default case returns before anything is consumed, as expression() depends on when it
    // falls back to the relational rule.
    switch (t.type()) {
        case Type::kAmp:
            op = ast::BinaryOp::kAnd;
            break;
        case Type::kPipe:
            op = ast::BinaryOp::kOr;
            break;
        case Type::kCaret:
            op = ast::BinaryOp::kXor;
            break;
        default:
            return ParseFailure::NoMatch;
    }
    const Type kind = t.type();
    const Source op_source = t.source();
    NextToken();
    // On entry to each pass the operator has been consumed and its right operand is due, which is
    // why leaving the loop is a failure and `lhs` cannot be returned there.
    while (ContinueParsing()) {
        auto rhs = unary_expression();
        if (rhs.errored) {
            return ParseFailure::Errored;
        }
        if (!rhs.matched) {
            return ReportError(PeekToken().source(), RightSideError(kind));
        }
        // Joins from the left: "a | b | c" becomes (a | b) | c. The right side is a unary
        // expression only, so in "a & b + c" the '+' stays unread and expression() reports the
        // mix.
        lhs = create<ast::BinaryExpression>(op_source, op, lhs, rhs.value);
        if (!PeekIs(kind)) {
            return lhs;
        }
        NextToken();
    }
    return ParseFailure::Errored;
}

MustMatch<const ast::Expression*> ParserImpl::relational_expression_post_unary_expression(
    const ast::Expression* lhs) {
    // The left side is completed first, including shifts and arithmetic, so a comparison binds
    // more loosely than both. With no relational operator after it, this value is the result of
    // the rule.
    auto shift = shift_expression_post_unary_expression(lhs);
    if (shift.errored) {
        return ParseFailure::Errored;
    }
    const Token& t = PeekToken();
    ast::BinaryOp op;
    switch (t.type()) {
        case Type::kEqualEqual:
            op = ast::BinaryOp::kEqual;
            break;
        case Type::kBangEqual:
            op = ast::BinaryOp::kNotEqual;
            break;
        case Type::kLess:
            op = ast::BinaryOp::kLessThan;
            break;
        case Type::kGreater:
            op = ast::BinaryOp::kGreaterThan;
            break;
        case Type::kLessEqual:
            op = ast::BinaryOp::kLessThanEqual;
            break;
        case Type::kGreaterEqual:
            op = ast::BinaryOp::kGreaterThanEqual;
            break;
        default:
            return shift.value;
    }
    const Type kind = t.type();
    const Source op_source = t.source();
    NextToken();
    auto rhs = unary_expression();
    if (rhs.errored) {
        return ParseFailure::Errored;
    }
    if (!rhs.matched) {
        return ReportError(PeekToken().source(), RightSideError(kind));
    }
    // Gives the right side the same treatment as the left: "a < b + 1" is a < (b + 1). There is no
    // loop, so a second relational operator is left for expression() to refuse.
    auto rhs_shift = shift_expression_post_unary_expression(rhs.value);
    if (rhs_shift.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::BinaryExpression>(op_source, op, shift.value, rhs_shift.value);
}

MustMatch<const ast::Expression*> ParserImpl::shift_expression_post_unary_expression(
    const ast::Expression* lhs) {
    const Token& t = PeekToken();
    // Tested before any arithmetic is read, so both operands of a shift are unary expressions. In
    // "a + b << c" the arithmetic rule takes a + b, the "<<" is left over, and expression() asks
    // for parentheses; "a << b << c" is refused in the same way.
    if (t.Is(Type::kLessLess) || t.Is(Type::kGreaterGreater)) {
        const Type kind = t.type();
        const Source op_source = t.source();
        NextToken();
        auto rhs = unary_expression();
        if (rhs.errored) {
            return ParseFailure::Errored;
        }
        if (!rhs.matched) {
            return ReportError(PeekToken().source(), RightSideError(kind));
        }
        return create<ast::BinaryExpression>(
            op_source,
            kind == Type::kLessLess ? ast::BinaryOp::kShiftLeft : ast::BinaryOp::kShiftRight, lhs,
            rhs.value);
    }
    return arithmetic_expression_post_unary_expression(lhs);
}

MustMatch<const ast::Expression*> ParserImpl::arithmetic_expression_post_unary_expression(
    const ast::Expression* lhs) {
    // Products starting at the first operand are formed before any sum, so "a * b + c" is (a * b)
    // + c.
    auto product = multiplicative_expression_post_unary_expression(lhs);
    if (product.errored) {
        return ParseFailure::Errored;
    }
    return additive_expression_post_unary_expression(product.value);
}

MustMatch<const ast::Expression*> ParserImpl::multiplicative_expression_post_unary_expression(
    const ast::Expression* lhs) {
    // Operators of this level associate to the left: "a / b * c" becomes (a / b) * c.
    while (ContinueParsing()) {
        const Token& t = PeekToken();
        // Consumes the operator when it matches. `t` was taken before the call and still refers to
        // the operator token, so its kind and source can be read afterwards.
        auto op = multiplicative_operator();
        if (op.errored) {
            return ParseFailure::Errored;
        }
        if (!op.matched) {
            return lhs;
        }
        const Type kind = t.type();
        const Source op_source = t.source();
        auto rhs = unary_expression();
        if (rhs.errored) {
            return ParseFailure::Errored;
        }
        if (!rhs.matched) {
            return ReportError(PeekToken().source(), RightSideError(kind));
        }
        lhs = create<ast::BinaryExpression>(op_source, op.value, lhs, rhs.value);
    }
    return ParseFailure::Errored;
}

MustMatch<const ast::Expression*> ParserImpl::additive_expression_post_unary_expression(
    const ast::Expression* lhs) {
    while (ContinueParsing()) {
        const Token& t = PeekToken();
        auto op = additive_operator();
        if (op.errored) {
            return ParseFailure::Errored;
        }
        if (!op.matched) {
            return lhs;
        }
        // Read after the operator: a split '--' is read back as '-'.
        const Type kind = t.type();
        const Source op_source = t.source();
        // After a split '--' the second '-' is the next token, so for "a--b" this reads -b and the
        // node becomes a - (-b).
        auto rhs = unary_expression();
        if (rhs.errored) {
            return ParseFailure::Errored;
        }
        if (!rhs.matched) {
            return ReportError(PeekToken().source(), RightSideError(kind));
        }
        // Gathers the products that belong to the right operand before the sum is built: "a - b *
        // c" is a - (b * c). The next pass then takes the finished sum as its left side, so "a - b
        // + c" is (a - b) + c.
        auto product = multiplicative_expression_post_unary_expression(rhs.value);
        if (product.errored) {
            return ParseFailure::Errored;
        }
        lhs = create<ast::BinaryExpression>(op_source, op.value, lhs, product.value);
    }
    return ParseFailure::Errored;
}

MayMatch<ast::BinaryOp> ParserImpl::multiplicative_operator() {
    ast::BinaryOp op;
    switch (PeekToken().type()) {
        case Type::kStar:
            op = ast::BinaryOp::kMultiply;
            break;
        case Type::kSlash:
            op = ast::BinaryOp::kDivide;
            break;
        case Type::kPercent:
            op = ast::BinaryOp::kModulo;
            break;
        default:
            // Nothing has been consumed at this point, so the caller can return its left operand
            // and let another rule look at the token.
            return ParseFailure::NoMatch;
    }
    NextToken();
    return op;
}

MayMatch<ast::BinaryOp> ParserImpl::additive_operator() {
    switch (PeekToken().type()) {
        case Type::kPlus:
            NextToken();
            return ast::BinaryOp::kAdd;
        case Type::kMinus:
            NextToken();
            return ast::BinaryOp::kSubtract;
        case Type::kMinusMinus:
            // "a--b" is "a - (-b)": the second '-' is read as the start of the right operand.
            NextToken();
            // Called after the token has been consumed, as in lhs_expression(). The order matters:
            // the first half counts as the operator just read and the second half is the next
            // token.
            SplitToken(Type::kMinus, Type::kMinus);
            return ast::BinaryOp::kSubtract;
        default:
            return ParseFailure::NoMatch;
    }
}

// Maps an assignment operator to the binary operation it combines with, so "+=" gives kAdd. A
// plain '=' is not in the table and gives "no match", with nothing consumed.
MayMatch<ast::BinaryOp> ParserImpl::compound_assignment_operator() {
    ast::BinaryOp op;
    switch (PeekToken().type()) {
        case Type::kPlusEqual:
            op = ast::BinaryOp::kAdd;
            break;
        case Type::kMinusEqual:
            op = ast::BinaryOp::kSubtract;
            break;
        case Type::kStarEqual:
            op = ast::BinaryOp::kMultiply;
            break;
        case Type::kSlashEqual:
            op = ast::BinaryOp::kDivide;
            break;
        case Type::kPercentEqual:
            op = ast::BinaryOp::kModulo;
            break;
        case Type::kAmpEqual:
            op = ast::BinaryOp::kAnd;
            break;
        case Type::kPipeEqual:
            op = ast::BinaryOp::kOr;
            break;
        case Type::kCaretEqual:
            op = ast::BinaryOp::kXor;
            break;
        case Type::kLessLessEqual:
            op = ast::BinaryOp::kShiftLeft;
            break;
        case Type::kGreaterGreaterEqual:
            op = ast::BinaryOp::kShiftRight;
            break;
        default:
            return ParseFailure::NoMatch;
    }
    NextToken();
    return op;
}

MayMatch<const ast::Expression*> ParserImpl::lhs_expression() {
    auto core = core_lhs_expression();
    if (core.errored) {
        return ParseFailure::Errored;
    }
    // Accessors attach to the core before any prefix operator is applied: "*p.x" means *(p.x),
    // while in "(*p).x" the parentheses make the dereference part of the core.
    if (core.matched) {
        return component_or_swizzle_specifier(core.value);
    }

    struct PrefixOp {
        Source source;
        ast::UnaryOp op;
    };
    // The operators are read from left to right but apply from right to left, so they are
    // collected with their positions until the operand is known.
    utils::Vector<PrefixOp, 4> ops;
    while (true) {
        const Token& t = PeekToken();
        if (t.Is(Type::kAmp)) {
            NextToken();
            ops.Push(PrefixOp{t.source(), ast::UnaryOp::kAddressOf});
        } else if (t.Is(Type::kStar)) {
            NextToken();
            ops.Push(PrefixOp{t.source(), ast::UnaryOp::kIndirection});
        } else if (t.Is(Type::kAmpAmp)) {
            // '&&' is two address-of operators; the second is read on the next pass.
            NextToken();
            // For "&&a" this pass records one address-of, the next pass reads the remaining '&'
            // and records the second, and the third stops at "a" with two operators collected.
            SplitToken(Type::kAmp, Type::kAmp);
            ops.Push(PrefixOp{t.source(), ast::UnaryOp::kAddressOf});
        } else {
            break;
        }
    }
    if (ops.IsEmpty()) {
        return ParseFailure::NoMatch;
    }

    const Source after_ops = PeekToken().source();
    // The loop above stopped at a token that is no prefix operator, so this call either reads a
    // core expression or does not match. It does not collect operators again, and a long run of
    // them adds no recursion.
    auto operand = lhs_expression();
    if (operand.errored) {
        return ParseFailure::Errored;
    }
    // Operators have been consumed by now, so a missing operand has to be an error and can no
    // longer be "no match".
    if (!operand.matched) {
        return ReportError(after_ops, "missing expression");
    }
    const ast::Expression* expr = operand.value;
    // Applies the operators from the innermost outwards: for "&*a" index 1 gives *a, then index 0
    // gives &(*a). The comparison sees the index before the decrement, so the unsigned counter
    // ends the loop at 0 without wrapping into the body.
    for (size_t i = ops.Length(); i-- > 0;) {
        expr = create<ast::UnaryOpExpression>(ops[i].source, ops[i].op, expr);
    }
    return expr;
}

MayMatch<const ast::Expression*> ParserImpl::core_lhs_expression() {
    const Token& t = PeekToken();
    // Only a bare name is taken: no template arguments and no call, so "f(x)" on the left of an
    // assignment yields just "f" here.
    if (t.IsIdentifier()) {
        NextToken();
        return IdentExpr(Ident(t.source(), t.IdentifierView()));
    }
    if (t.Is(Type::kLeftParen)) {
        // Kept for the error inside the frame, which points at the opening parenthesis and not at
        // the token where the parser stands by then.
        const Source paren = t.source();
        // Cannot fail, since the kind was just tested, so the result is not checked. Unlike a
        // plain NextToken() it also sets in_sync_.
        ExpectToken("", Type::kLeftParen);
        auto inner = WithSync(Type::kRightParen, [&]() -> MustMatch<const ast::Expression*> {
            // Recurses into the left-hand-side grammar, not into expression(), so operators stay
            // excluded: in "(a + b)" the closing parenthesis is expected at the '+'.
            auto expr = lhs_expression();
            if (expr.errored) {
                return ParseFailure::Errored;
            }
            if (!expr.matched) {
                return ReportError(paren, "invalid expression");
            }
            if (!ExpectToken("", Type::kRightParen)) {
                return ParseFailure::Errored;
            }
            return expr.value;
        });
        if (inner.errored) {
            return ParseFailure::Errored;
        }
        return inner.value;
    }
    return ParseFailure::NoMatch;
}

////////////////////////////////////////////////////////////////////////////////
// Attributes and diagnostic controls
////////////////////////////////////////////////////////////////////////////////

MustMatch<const ast::Attribute*> ParserImpl::expect_attribute() {
    auto attr = attribute();
    // Adds no message of its own: both outcomes without a value become errored for callers that
    // need an attribute.
    if (attr.errored || !attr.matched) {
        return ParseFailure::Errored;
    }
    return attr.value;
}

MayMatch<const ast::Attribute*> ParserImpl::attribute() {
    // This and "diagnostic" below are tokens of their own kind and not identifiers, so
    // ExpectEnum() would not accept them and they must be tested before it.
    if (PeekIs(Type::kConst)) {
        return ReportError(NextToken().source(), "const attribute may not appear in shaders");
    }
    if (PeekIs(Type::kDiagnostic)) {
        const Source source = NextToken().source();
        auto control = diagnostic_control();
        if (control.errored) {
            return ParseFailure::Errored;
        }
        return create<ast::DiagnosticAttribute>(source, std::move(control.value));
    }

    // Taken before ExpectEnum() consumes the token, so that the name can be read as it was
    // written. Only that one token is read in between, which keeps the reference valid.
    const Token& name_token = PeekToken();
    auto kind = ExpectEnum<builtin::Attribute>("attribute", builtin::ParseAttribute,
                                               builtin::kAttributeStrings,
                                               std::size(builtin::kAttributeStrings), "");
    if (kind.errored) {
        return ParseFailure::Errored;
    }
    const Source name_source = kind.source;
    // ExpectEnum() accepted an identifier: its text is the name.
    const std::string_view name = name_token.IdentifierView();

    switch (kind.value) {
        case builtin::Attribute::kCompute:
        case builtin::Attribute::kFragment:
        case builtin::Attribute::kInvariant:
        case builtin::Attribute::kMustUse:
        case builtin::Attribute::kVertex: {
            Source paren;
            // These attributes take no parentheses at all, so even the empty pair in "@vertex()"
            // is an error. `paren` is filled in whether or not the token matches, but it is only
            // used when it does.
            if (MatchToken(Type::kLeftParen, &paren)) {
                return ReportError(paren,
                                   std::string(name) + " attribute doesn't take parenthesis");
            }
            switch (kind.value) {
                case builtin::Attribute::kCompute:
                    return create<ast::StageAttribute>(name_source, ast::PipelineStage::kCompute);
                case builtin::Attribute::kFragment:
                    return create<ast::StageAttribute>(name_source, ast::PipelineStage::kFragment);
                case builtin::Attribute::kVertex:
                    return create<ast::StageAttribute>(name_source, ast::PipelineStage::kVertex);
                case builtin::Attribute::kInvariant:
                    return create<ast::InvariantAttribute>(name_source);
                // Stands for kMustUse alone, as the outer labels let only five kinds in and the
                // other four are handled above.
                default:
                    return create<ast::MustUseAttribute>(name_source);
            }
        }
        default:
            break;
    }

    // The use in messages, only spelt out for an error.
    auto use = [name] { return std::string(name) + " attribute"; };
    if (!ExpectTokenFor(use, Type::kLeftParen)) {
        return ParseFailure::Errored;
    }
    using ArgList = utils::Vector<const ast::Expression*, 2>;
    auto args = WithSync(Type::kRightParen, [&]() -> MustMatch<ArgList> {
        ArgList list;
        while (ContinueParsing()) {
            // Ends the list at once for "()" and after a trailing comma, as in "align(4,)". An
            // empty list is not an error yet; the count checks below report it at the attribute's
            // name.
            if (PeekIs(Type::kRightParen)) {
                break;
            }
            auto expr = expect_expression(name);
            if (expr.errored) {
                return ParseFailure::Errored;
            }
            list.Push(expr.value);
            if (!PeekIs(Type::kComma)) {
                break;
            }
            NextToken();
        }
        if (!ExpectTokenFor(use, Type::kRightParen)) {
            return ParseFailure::Errored;
        }
        return list;
    });
    if (args.errored) {
        return ParseFailure::Errored;
    }

    // Only these two attributes accept a varying number of arguments, which changes the wording to
    // "at least" and "at most". The limits are 1 to 2 for kInterpolate, 1 to 3 for kWorkgroupSize,
    // and exactly 1 for the others.
    const bool ranged = kind.value == builtin::Attribute::kInterpolate ||
                        kind.value == builtin::Attribute::kWorkgroupSize;
    const size_t max = kind.value == builtin::Attribute::kInterpolate     ? 2
                       : kind.value == builtin::Attribute::kWorkgroupSize ? 3
                                                                          : 1;
    const ArgList& a = args.value;
    if (a.IsEmpty()) {
        utils::StringStream msg;
        msg << name << " expects" << (ranged ? " at least " : " ") << 1 << " argument";
        return ReportError(name_source, msg.str());
    }
    // For example, "workgroup_size(1, 2, 3, 4)" has length 4 against a maximum of 3 and gives
    // "workgroup_size expects at most 3 arguments, got 4", while "align(4, 8)" gives "align
    // expects 1 argument, got 2".
    if (a.Length() > max) {
        utils::StringStream msg;
        msg << name << " expects" << (ranged ? " at most " : " ") << max << " argument"
            << (max > 1 ? "s" : "") << ", got " << a.Length();
        return ReportError(name_source, msg.str());
    }

    // The count checks guarantee a[0] here. The arguments are stored as unevaluated expressions,
    // so their values and types are not examined by this rule.
    switch (kind.value) {
        case builtin::Attribute::kAlign:
            return create<ast::StructMemberAlignAttribute>(name_source, a[0]);
        case builtin::Attribute::kBinding:
            return create<ast::BindingAttribute>(name_source, a[0]);
        case builtin::Attribute::kBuiltin:
            return create<ast::BuiltinAttribute>(name_source, a[0]);
        case builtin::Attribute::kGroup:
            return create<ast::GroupAttribute>(name_source, a[0]);
        case builtin::Attribute::kId:
            return create<ast::IdAttribute>(name_source, a[0]);
        case builtin::Attribute::kInterpolate:
            return create<ast::InterpolateAttribute>(name_source, a[0],
                                                     a.Length() > 1 ? a[1] : nullptr);
        case builtin::Attribute::kLocation:
            return create<ast::LocationAttribute>(name_source, a[0]);
        case builtin::Attribute::kSize:
            return create<ast::StructMemberSizeAttribute>(name_source, a[0]);
        // Absent trailing dimensions are passed as null: "workgroup_size(8, 4)" hands over 8, 4
        // and null. The length has to be tested before each access, because the list holds only
        // what was written.
        case builtin::Attribute::kWorkgroupSize:
            return create<ast::WorkgroupAttribute>(name_source, a[0],
                                                   a.Length() > 1 ? a[1] : nullptr,
                                                   a.Length() > 2 ? a[2] : nullptr);
        default:
            break;
    }
    return ParseFailure::NoMatch;
}

// Reads "(severity, rule)" after the diagnostic keyword, which the caller has already consumed.
MustMatch<ast::DiagnosticControl> ParserImpl::diagnostic_control() {
    if (!ExpectToken("diagnostic control", Type::kLeftParen)) {
        return ParseFailure::Errored;
    }
    return WithSync(Type::kRightParen, [&]() -> MustMatch<ast::DiagnosticControl> {
        auto severity = ExpectEnum<builtin::DiagnosticSeverity>(
            "severity control", builtin::ParseDiagnosticSeverity,
            builtin::kDiagnosticSeverityStrings, std::size(builtin::kDiagnosticSeverityStrings),
            "");
        if (severity.errored) {
            return ParseFailure::Errored;
        }
        if (!ExpectToken("diagnostic control", Type::kComma)) {
            return ParseFailure::Errored;
        }
        auto rule = diagnostic_rule_name();
        if (rule.errored) {
            return ParseFailure::Errored;
        }
        // The result is ignored on purpose: a comma before the closing parenthesis is optional.
        MatchToken(Type::kComma);
        if (!ExpectToken("diagnostic control", Type::kRightParen)) {
            return ParseFailure::Errored;
        }
        return ast::DiagnosticControl(severity.value, rule.value);
    });
}

MustMatch<const ast::DiagnosticRuleName*> ParserImpl::diagnostic_rule_name() {
    // Looks one token past the name to choose the form before consuming anything: "a.b" is a
    // category and a rule name, a lone "b" is a rule name only.
    if (PeekIs(Type::kDot, 1)) {
        auto category = expect_ident("", "diagnostic rule category");
        if (category.errored) {
            return ParseFailure::Errored;
        }
        if (!ExpectToken("diagnostic rule", Type::kDot)) {
            return ParseFailure::Errored;
        }
        auto name = expect_ident("", "diagnostic rule name");
        if (name.errored) {
            return ParseFailure::Errored;
        }
        // Starts as a copy of the category's source and takes its end from the name, so that the
        // node covers both names and the dot between them.
        Source source = category.value->source;
        source.range.end = name.value->source.range.end;
        return create<ast::DiagnosticRuleName>(source, category.value, name.value);
    }
    auto name = expect_ident("", "diagnostic rule name");
    if (name.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::DiagnosticRuleName>(name.value->source, name.value);
}

}  // namespace vesk::reader::wgsl
