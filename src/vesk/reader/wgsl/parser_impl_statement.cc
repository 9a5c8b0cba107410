// Statement rules of the WGSL parser.

#include <utility>
#include <vector>

#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_if_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/case_selector.h"
#include "vesk/ast/case_statement.h"
#include "vesk/ast/compound_assignment_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/increment_decrement_statement.h"
#include "vesk/ast/let.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/phony_expression.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/switch_statement.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/ast/while_statement.h"
#include "vesk/reader/wgsl/parser_impl.h"

namespace vesk::reader::wgsl {

using Type = Token::Type;

// Skips empty statements, then gathers leading attributes into a list that the statement rules
// share by reference. The `if`, `switch`, `loop`, `for` and `while` rules move them into their
// node once they succeed. NoMatch may follow consumed semicolons: for `;;}` both are gone and the
// brace is still the next token.
MayMatch<const ast::Statement*> ParserImpl::statement() {
    while (MatchToken(Type::kSemicolon)) {
    }
    // Attributes start with '@'; without one, leading_attributes() would find none.
    AttributeList attrs;
    if (PeekIs(Type::kAt)) {
        auto leading = leading_attributes();
        if (leading.errored) {
            return ParseFailure::Errored;
        }
        attrs = std::move(leading.value);
    }
    auto result = non_block_statement(attrs);
    // Runs whether the rule matched, failed or did not apply. A simple statement takes no
    // attributes, so after `@a return;` the list is still full here. The call does not alter
    // result, which is returned as it was.
    reject_leftover_attributes(attrs);
    return result;
}

// Tries the simple statements first, then the compound ones, and a block last. attrs is handed on
// by reference so that the rule that matches can take the list, while a rule that does not apply
// leaves it for the next.
MayMatch<const ast::Statement*> ParserImpl::non_block_statement(AttributeList& attrs) {
    // The semicolon is the sync point for the whole simple rule, including that rule's own check
    // for its terminator.
    auto simple = WithSync(Type::kSemicolon, [&] { return simple_statement(); });
    if (simple.errored) {
        return ParseFailure::Errored;
    }
    if (simple.matched) {
        return simple.value;
    }

    // Each compound statement either applies (matched or errored) or leaves nothing consumed.
#define VESK_TRY_COMPOUND(RULE)           \
    {                                     \
        auto stmt = RULE(attrs);          \
        if (stmt.errored) {               \
            return ParseFailure::Errored; \
        }                                 \
        if (stmt.matched) {               \
            return stmt.value;            \
        }                                 \
    }
    VESK_TRY_COMPOUND(if_statement)
    VESK_TRY_COMPOUND(switch_statement)
    VESK_TRY_COMPOUND(loop_statement)
    VESK_TRY_COMPOUND(for_statement)
    VESK_TRY_COMPOUND(while_statement)
#undef VESK_TRY_COMPOUND

    if (PeekIs(Type::kLeftBrace)) {
        // The brace has been seen but not consumed, so compound_statement() starts on it. This
        // commits to a block, which is why the error state alone is tested before the value is
        // used.
        auto block = compound_statement(attrs, "block statement");
        if (block.errored) {
            return ParseFailure::Errored;
        }
        return block.value;
    }
    return ParseFailure::NoMatch;
}

// Chooses a rule by the next token, then asks for the semicolon in one place. The call,
// declaration and assignment rules stop before the semicolon, which lets for_header() reuse them
// where a `)` may follow instead.
MayMatch<const ast::Statement*> ParserImpl::simple_statement() {
    const ast::Statement* stmt = nullptr;
    // Returns true for an error alone. A rule that does not match returns false and leaves stmt
    // null, so stmt must be looked at to tell a match from no match.
    auto attempt = [&](auto&& result) -> bool {
        if (result.errored) {
            return true;
        }
        if (result.matched) {
            stmt = result.value;
        }
        return false;
    };
    // Each rule applies to statements that start with its own kinds of token, and consumes and
    // reports nothing for any other, so only the rules for the next token are tried.
    bool errored = false;
    switch (PeekToken().type()) {
        case Type::kReturn:
            errored = attempt(return_statement());
            break;
        // `f(x);` satisfies the call rule, which sets stmt, so the second rule is skipped. `a =
        // 1;` has no `(` after the name, so the call rule consumes nothing and the updating rule
        // starts at `a`. An error in the call ends the expression at once.
        case Type::kIdentifier:
            // A call, or else the left side of an assignment.
            errored =
                attempt(func_call_statement()) || (!stmt && attempt(variable_updating_statement()));
            break;
        case Type::kConst:
        case Type::kLet:
        case Type::kVar:
            errored = attempt(variable_or_value_statement());
            break;
        case Type::kBreak:
            errored = attempt(break_statement());
            break;
        case Type::kContinue:
            errored = attempt(continue_statement());
            break;
        case Type::kDiscard:
            // The keyword is the whole statement and nothing can fail, so the node is built in
            // place. The semicolon check below still applies to it.
            stmt = create<ast::DiscardStatement>(NextToken().source());
            break;
        case Type::kUnderscore:
        case Type::kLeftParen:
        case Type::kAmp:
        case Type::kAmpAmp:
        case Type::kStar:
            errored = attempt(variable_updating_statement());
            break;
        case Type::kConstAssert:
            errored = attempt(const_assert_statement());
            break;
        default:
            break;
    }
    if (errored) {
        return ParseFailure::Errored;
    }
    // Lets non_block_statement() go on to the compound rules, which need their keyword still
    // unread.
    if (!stmt) {
        return ParseFailure::NoMatch;
    }
    // The statement's name for the message comes from the parsed node, so this has to stay below
    // the null test.
    if (!ExpectTokenFor([stmt] { return ast::StatementKindName(stmt); }, Type::kSemicolon)) {
        return ParseFailure::Errored;
    }
    return stmt;
}

MayMatch<const ast::Statement*> ParserImpl::return_statement() {
    if (!PeekIs(Type::kReturn)) {
        return ParseFailure::NoMatch;
    }
    const Source source = NextToken().source();
    if (PeekIs(Type::kSemicolon)) {
        return create<ast::ReturnStatement>(source, nullptr);
    }
    auto expr = expression();
    if (expr.errored) {
        return ParseFailure::Errored;
    }
    // With no expression the value is null, as for `return;`. For `return }` this still yields a
    // node, and the error comes from the semicolon check in simple_statement().
    return create<ast::ReturnStatement>(source, expr.matched ? expr.value : nullptr);
}

// Looks at one token, so it also accepts the start of `break if c;`. simple_statement() would then
// fail on the missing semicolon, hence continuing_compound_statement() tries break_if_statement()
// first.
MayMatch<const ast::Statement*> ParserImpl::break_statement() {
    if (!PeekIs(Type::kBreak)) {
        return ParseFailure::NoMatch;
    }
    const Source source = NextToken().source();
    return create<ast::BreakStatement>(source);
}

MayMatch<const ast::Statement*> ParserImpl::continue_statement() {
    if (!PeekIs(Type::kContinue)) {
        return ParseFailure::NoMatch;
    }
    const Source source = NextToken().source();
    return create<ast::ContinueStatement>(source);
}

// Checks two tokens before consuming any, so a plain `break;` is left intact for statement(). It
// reads its own semicolon because it is not called through simple_statement().
MayMatch<const ast::BreakIfStatement*> ParserImpl::break_if_statement() {
    if (!PeekIs(Type::kBreak) || !PeekIs(Type::kIf, 1)) {
        return ParseFailure::NoMatch;
    }
    Source source = NextToken().source();
    // Takes the `if` that the lookahead has already confirmed. source keeps the position of
    // `break`, and a missing condition is reported there.
    NextToken();
    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::Errored;
    }
    if (!condition.matched) {
        return ReportError(source, "expected expression for `break-if`");
    }
    if (!ExpectToken("`break-if` statement", Type::kSemicolon)) {
        return ParseFailure::Errored;
    }
    return create<ast::BreakIfStatement>(source, condition.value);
}

// Applies to an identifier directly followed by `(`. Otherwise nothing is consumed, so the caller
// can read the same identifier as the left side of an assignment.
MayMatch<const ast::Statement*> ParserImpl::func_call_statement() {
    const Token& t = PeekToken();
    if (!t.IsIdentifier() || !PeekIs(Type::kLeftParen, 1)) {
        return ParseFailure::NoMatch;
    }
    // name is a view that is used after the arguments are parsed, and t is read after NextToken().
    // Both rely on the token and its text outliving the advance.
    const std::string_view name = t.IdentifierView();
    NextToken();
    Source source = t.source();
    // The `(` has been peeked but not consumed, so the argument rule begins with it.
    auto args = argument_expression_list("function call");
    if (args.errored) {
        return ParseFailure::Errored;
    }
    const ast::Identifier* ident = Ident(source, name);
    const ast::CallExpression* call =
        builder_.Call(source, IdentExpr(ident), std::move(args.value));
    return create<ast::CallStatement>(source, call);
}

// Reads `const`, `let` or `var` declarations up to, but not including, the semicolon. The first
// two share value_decl because both demand an initializer. For `var` it is optional, and a missing
// one is stored as null.
MayMatch<const ast::VariableDeclStatement*> ParserImpl::variable_or_value_statement() {
    Source start = PeekToken().source();

    // Runs once the keyword has been consumed, so from here on a failure is an error and not a
    // no-match.
    auto value_decl = [&](bool is_const) -> MayMatch<const ast::VariableDeclStatement*> {
        std::string_view use = is_const ? "'const' declaration" : "'let' declaration";
        auto decl = optionally_typed_ident(use, /* type_optional */ true);
        if (decl.errored) {
            return ParseFailure::Errored;
        }
        // Taken before the `=` is read, so for `let x : i32 = 5` the range starts at `let` and
        // leaves out the initializer. The statement gets this range, while the variable gets the
        // position of its name.
        Source span = SpanFrom(start);
        if (!ExpectToken(use, Type::kEqualSign)) {
            return ParseFailure::Errored;
        }
        auto initializer = expect_initializer(use);
        if (initializer.errored) {
            return ParseFailure::Errored;
        }
        const ast::Variable* var = nullptr;
        if (is_const) {
            var = create<ast::Const>(decl->name->source, decl->name, decl->type, initializer.value,
                                     utils::Empty);
        } else {
            var = create<ast::Let>(decl->name->source, decl->name, decl->type, initializer.value,
                                   utils::Empty);
        }
        return create<ast::VariableDeclStatement>(span, var);
    };

    if (MatchToken(Type::kConst)) {
        return value_decl(/* is_const */ true);
    }
    if (MatchToken(Type::kLet)) {
        return value_decl(/* is_const */ false);
    }

    // Neither `const` nor `let` was found, so nothing has been consumed yet. A no-match here is
    // what lets for_header() go on to try an assignment.
    auto decl = variable_decl();
    if (decl.errored) {
        return ParseFailure::Errored;
    }
    if (!decl.matched) {
        return ParseFailure::NoMatch;
    }
    // Again fixed before the initializer. Unlike the `const` and `let` nodes, the Var node takes
    // the whole range, and the statement reuses it.
    Source span = SpanFrom(start);
    const ast::Expression* initializer = nullptr;
    if (MatchToken(Type::kEqualSign)) {
        auto expr = expect_initializer("'var' declaration");
        if (expr.errored) {
            return ParseFailure::Errored;
        }
        initializer = expr.value;
    }
    auto* var = create<ast::Var>(span, decl->name, decl->type, decl->address_space, decl->access,
                                 initializer, utils::Empty);
    return create<ast::VariableDeclStatement>(var->source, var);
}

// Reads `_ = e`, `a++`, `a--`, `a += e` and its like, or `a = e`. op stays kNone for plain and `_`
// assignments and selects the node type at the end. For assignments source is the position of the
// operator, not of the left side.
MayMatch<const ast::Statement*> ParserImpl::variable_updating_statement() {
    // Catches a declaration without its keyword, such as `x : i32 = 1`. Without this test `x`
    // would be read as a left side and the message would complain about a missing `=`.
    if (PeekIs(Type::kIdentifier) && PeekIs(Type::kColon, 1)) {
        return ReportError(PeekToken().source(), "expected 'var' for variable declaration");
    }

    const ast::Expression* lhs = nullptr;
    ast::BinaryOp op = ast::BinaryOp::kNone;
    Source source;
    // `_` goes with a plain `=` alone. `_ += 1` and `_++` fail at the token check, since those
    // operators are looked for in the other branch.
    if (PeekIs(Type::kUnderscore)) {
        Source underscore = NextToken().source();
        source = PeekToken().source();
        if (!ExpectToken("assignment", Type::kEqualSign)) {
            return ParseFailure::Errored;
        }
        lhs = create<ast::PhonyExpression>(underscore);
    } else {
        auto l = lhs_expression();
        if (l.errored) {
            return ParseFailure::Errored;
        }
        if (!l.matched) {
            return ParseFailure::NoMatch;
        }
        lhs = l.value;

        // `++` or `--` completes the statement, so the function returns before looking for a right
        // side. step is read again after NextToken() to tell increment (true) from decrement
        // (false).
        const Token& step = PeekToken();
        if (step.Is(Type::kPlusPlus) || step.Is(Type::kMinusMinus)) {
            NextToken();
            return create<ast::IncrementDecrementStatement>(step.source(), lhs,
                                                            step.Is(Type::kPlusPlus));
        }

        source = PeekToken().source();
        // For `a += 2` the operator is stored in op. For `a = 2` there is no compound operator, so
        // the fallback takes the `=` and op remains kNone.
        auto compound = compound_assignment_operator();
        if (compound.errored) {
            return ParseFailure::Errored;
        }
        if (compound.matched) {
            op = compound.value;
        } else if (!ExpectToken("assignment", Type::kEqualSign)) {
            return ParseFailure::Errored;
        }
    }

    auto rhs = expression();
    if (rhs.errored) {
        return ParseFailure::Errored;
    }
    // The operator has been consumed by now, so a missing right side must be an error. Returning
    // no match would make the caller try other rules in the middle of a statement.
    if (!rhs.matched) {
        return ReportError(PeekToken().source(), "unable to parse right side of assignment");
    }
    if (op != ast::BinaryOp::kNone) {
        return create<ast::CompoundAssignmentStatement>(source, lhs, rhs.value, op);
    }
    return create<ast::AssignmentStatement>(source, lhs, rhs.value);
}

// Collects the clauses in source order, then builds the nodes from last to first, because a node
// needs its else part when it is created. The attributes go to the first clause and so end up on
// the outermost node.
MayMatch<const ast::IfStatement*> ParserImpl::if_statement(AttributeList& attrs) {
    auto first = if_clause();
    if (first.errored) {
        return ParseFailure::Errored;
    }
    if (!first.matched) {
        return ParseFailure::NoMatch;
    }
    // The chain is read iteratively and folded afterwards, so its length costs no recursion.
    std::vector<IfClauseInfo> clauses;
    // Taken after the match is certain. On a no-match the list has to stay intact for the rules
    // tried next.
    first.value.attributes = TakeAttributes(attrs);
    clauses.push_back(std::move(first.value));

    const ast::Statement* else_stmt = nullptr;
    // `else` is consumed before it is known what follows. If that is another `if` clause, the loop
    // looks for a further `else`. Otherwise a block must follow, and it ends the chain.
    while (ContinueParsing()) {
        if (!MatchToken(Type::kElse)) {
            break;
        }
        auto clause = if_clause();
        if (clause.errored) {
            return ParseFailure::Errored;
        }
        if (clause.matched) {
            clauses.push_back(std::move(clause.value));
            continue;
        }
        auto else_attrs = leading_attributes();
        if (else_attrs.errored) {
            return ParseFailure::Errored;
        }
        auto body = compound_statement(else_attrs.value, "else statement");
        if (body.errored) {
            return ParseFailure::Errored;
        }
        else_stmt = body.value;
        break;
    }

    const ast::IfStatement* stmt = nullptr;
    // For `if a {} else if b {} else {}` clauses holds a and b, and else_stmt starts as the last
    // block. At i = 1 the node for b takes that block. At i = 0 the node for a takes the node for
    // b. The list holds at least the first clause, so stmt is not null at the end.
    for (size_t i = clauses.size(); i-- > 0;) {
        IfClauseInfo& clause = clauses[i];
        stmt = create<ast::IfStatement>(clause.source, clause.condition, clause.body, else_stmt,
                                        std::move(clause.attributes));
        else_stmt = stmt;
    }
    return stmt;
}

// Reads one condition and its block, both for the head of a chain and for an `else if`.
// Parentheses are not asked for: `if a {` and `if (a) {` both go through expression(). The
// clause's attributes are left for if_statement() to fill in.
MayMatch<ParserImpl::IfClauseInfo> ParserImpl::if_clause() {
    if (!PeekIs(Type::kIf)) {
        return ParseFailure::NoMatch;
    }
    const Source source = NextToken().source();
    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::Errored;
    }
    if (!condition.matched) {
        return ReportError(PeekToken().source(), "unable to parse condition expression");
    }
    auto body_attrs = leading_attributes();
    if (body_attrs.errored) {
        return ParseFailure::Errored;
    }
    auto body = compound_statement(body_attrs.value, "if statement");
    if (body.errored) {
        return ParseFailure::Errored;
    }
    IfClauseInfo info;
    info.source = source;
    info.condition = condition.value;
    info.body = body.value;
    return info;
}

// Keeps two attribute lists apart: in `@x switch v @y {` the first belongs to the statement and
// the second to its body. The second is read here because switch_body() expects the brace as its
// first token.
MayMatch<const ast::SwitchStatement*> ParserImpl::switch_statement(AttributeList& attrs) {
    if (!PeekIs(Type::kSwitch)) {
        return ParseFailure::NoMatch;
    }
    const Source source = NextToken().source();
    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::Errored;
    }
    if (!condition.matched) {
        return ReportError(PeekToken().source(), "unable to parse selector expression");
    }
    auto body_attrs = leading_attributes();
    if (body_attrs.errored) {
        return ParseFailure::Errored;
    }
    auto body = switch_body();
    if (body.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::SwitchStatement>(source, condition.value, std::move(body.value),
                                        TakeAttributes(attrs), std::move(body_attrs.value));
}

// Reads clauses until a token that is neither `case` nor `default`, which then has to be the
// closing brace. One bad clause does not end the loop, so problems in later clauses can be
// reported in the same run, though the list is then dropped.
MustMatch<ParserImpl::CaseStatementList> ParserImpl::switch_body() {
    if (!ExpectToken("switch statement", Type::kLeftBrace)) {
        return ParseFailure::Errored;
    }
    return WithSync(Type::kRightBrace, [&]() -> MustMatch<CaseStatementList> {
        bool errored = false;
        CaseStatementList clauses;
        while (ContinueParsing()) {
            auto clause = switch_clause();
            if (clause.errored) {
                // Going on here cannot retry the same token, because switch_clause() consumes its
                // keyword before it can fail.
                errored = true;
                continue;
            }
            if (!clause.matched) {
                break;
            }
            clauses.Push(clause.value);
        }
        // Tested ahead of the closing brace, so a clause that has already failed does not cause a
        // second message about a missing `}`.
        if (errored) {
            return ParseFailure::Errored;
        }
        if (!ExpectToken("switch statement", Type::kRightBrace)) {
            return ParseFailure::Errored;
        }
        return clauses;
    });
}

MayMatch<const ast::CaseStatement*> ParserImpl::switch_clause() {
    if (!PeekIs(Type::kCase) && !PeekIs(Type::kDefault)) {
        return ParseFailure::NoMatch;
    }
    const Token& t = NextToken();
    Source source = t.source();
    CaseSelectorList selectors;
    if (t.Is(Type::kCase)) {
        auto list = case_selectors();
        if (list.errored) {
            return ParseFailure::Errored;
        }
        selectors = std::move(list.value);
    } else {
        // A selector without an expression stands for `default`. case_selector() builds the same
        // form for `case 1, default`, so a reader of the tree handles both alike.
        selectors.Push(create<ast::CaseSelector>(source, nullptr));
    }
    // The result is ignored because the colon is optional: `case 1: {` and `case 1 {` are both
    // accepted.
    MatchToken(Type::kColon);
    auto body_attrs = leading_attributes();
    if (body_attrs.errored) {
        return ParseFailure::Errored;
    }
    auto body = compound_statement(body_attrs.value, "case statement");
    if (body.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::CaseStatement>(source, std::move(selectors), body.value);
}

// Allows a trailing comma. For `case 1, 2, {` two selectors are stored, the second comma is
// consumed, and the next pass finds no selector at `{` and leaves the loop without an error.
MustMatch<ParserImpl::CaseSelectorList> ParserImpl::case_selectors() {
    CaseSelectorList selectors;
    while (ContinueParsing()) {
        auto selector = case_selector();
        if (selector.errored) {
            return ParseFailure::Errored;
        }
        if (!selector.matched) {
            break;
        }
        selectors.Push(selector.value);
        if (!MatchToken(Type::kComma)) {
            break;
        }
    }
    // Covers `case {`, where the first pass already finds nothing. After one or more selectors an
    // unmatched pass is simply the end of the list.
    if (selectors.IsEmpty()) {
        return ReportError(PeekToken().source(), "expected case selector expression or `default`");
    }
    return selectors;
}

// Reports a no-match instead of an error when there is no expression, since case_selectors()
// decides whether that is a trailing comma or an empty list.
MayMatch<const ast::CaseSelector*> ParserImpl::case_selector() {
    Source source;
    if (MatchToken(Type::kDefault, &source)) {
        return create<ast::CaseSelector>(source, nullptr);
    }
    auto expr = expression();
    if (expr.errored) {
        return ParseFailure::Errored;
    }
    if (!expr.matched) {
        return ParseFailure::NoMatch;
    }
    return create<ast::CaseSelector>(source, expr.value);
}

// Reads the braces itself instead of calling compound_statement(), because the `continuing` block
// sits inside them, after the ordinary statements. That block becomes a separate child of the loop
// node and is not part of the body's statements.
MayMatch<const ast::LoopStatement*> ParserImpl::loop_statement(AttributeList& attrs) {
    if (!PeekIs(Type::kLoop)) {
        return ParseFailure::NoMatch;
    }
    const Source source = NextToken().source();
    auto body_attrs = leading_attributes();
    if (body_attrs.errored) {
        return ParseFailure::Errored;
    }
    // Remembers the opening brace, so that the body's range can be computed once the closing brace
    // has been read.
    Source start = PeekToken().source();
    if (!ExpectToken("loop", Type::kLeftBrace)) {
        return ParseFailure::Errored;
    }
    // Carries both pieces out of the lambda below, which can return just one value.
    struct LoopParts {
        StatementList statements;
        const ast::BlockStatement* continuing = nullptr;
    };
    auto parts = WithSync(Type::kRightBrace, [&]() -> MustMatch<LoopParts> {
        auto stmts = statement_list();
        if (stmts.errored) {
            return ParseFailure::Errored;
        }
        auto continuing = continuing_statement();
        if (continuing.errored) {
            return ParseFailure::Errored;
        }
        // The brace must come straight after the `continuing` block, so `loop { continuing {} a();
        // }` fails here.
        if (!ExpectToken("loop", Type::kRightBrace)) {
            return ParseFailure::Errored;
        }
        LoopParts result;
        result.statements = std::move(stmts.value);
        result.continuing = continuing.value;
        return result;
    });
    if (parts.errored) {
        return ParseFailure::Errored;
    }
    auto* body = create<ast::BlockStatement>(SpanFrom(start), std::move(parts.value.statements),
                                             std::move(body_attrs.value));
    return create<ast::LoopStatement>(source, body, parts.value.continuing, TakeAttributes(attrs));
}

// A loop without `continuing` gets an empty block with an empty source, so the loop node receives
// a block and not null.
MayMatch<const ast::BlockStatement*> ParserImpl::continuing_statement() {
    if (!MatchToken(Type::kContinuing)) {
        return create<ast::BlockStatement>(Source{}, utils::Empty, utils::Empty);
    }
    return continuing_compound_statement();
}

MayMatch<const ast::BlockStatement*> ParserImpl::continuing_compound_statement() {
    auto attrs = leading_attributes();
    if (attrs.errored) {
        return ParseFailure::Errored;
    }
    Source start = PeekToken().source();
    if (!ExpectToken("", Type::kLeftBrace)) {
        return ParseFailure::Errored;
    }
    auto stmts = WithSync(Type::kRightBrace, [&]() -> MustMatch<StatementList> {
        StatementList list;
        while (ContinueParsing()) {
            // Has to come before statement(), which would take `break` as a complete statement and
            // then stop at the `if`.
            auto break_if = break_if_statement();
            if (break_if.errored) {
                return ParseFailure::Errored;
            }
            if (break_if.matched) {
                list.Push(break_if.value);
                continue;
            }
            auto stmt = statement();
            if (stmt.errored) {
                return ParseFailure::Errored;
            }
            // The first token that starts no statement ends the list, and the check below then
            // requires it to be the closing brace.
            if (!stmt.matched) {
                break;
            }
            list.Push(stmt.value);
        }
        if (!ExpectToken("", Type::kRightBrace)) {
            return ParseFailure::Errored;
        }
        return list;
    });
    if (stmts.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::BlockStatement>(SpanFrom(start), std::move(stmts.value),
                                       std::move(attrs.value));
}

MayMatch<const ast::ForLoopStatement*> ParserImpl::for_statement(AttributeList& attrs) {
    if (!PeekIs(Type::kFor)) {
        return ParseFailure::NoMatch;
    }
    const Source source = NextToken().source();
    if (!ExpectToken("for loop", Type::kLeftParen)) {
        return ParseFailure::Errored;
    }
    // The opening parenthesis is already consumed, so the closing one is the sync point for the
    // header. The body is parsed outside this scope.
    auto header = WithSync(Type::kRightParen, [&]() -> MustMatch<ForHeaderInfo> {
        auto h = for_header();
        if (h.errored) {
            return ParseFailure::Errored;
        }
        if (!ExpectToken("for loop", Type::kRightParen)) {
            return ParseFailure::Errored;
        }
        return h.value;
    });
    if (header.errored) {
        return ParseFailure::Errored;
    }
    auto body_attrs = leading_attributes();
    if (body_attrs.errored) {
        return ParseFailure::Errored;
    }
    auto body = compound_statement(body_attrs.value, "for loop");
    if (body.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::ForLoopStatement>(source, header.value.initializer, header.value.condition,
                                         header.value.continuing, body.value,
                                         TakeAttributes(attrs));
}

// The three parts are optional but the two semicolons are not. For `for (;;)` no rule matches, the
// semicolons are consumed, and info is returned with its fields as they were initialised.
MustMatch<ParserImpl::ForHeaderInfo> ParserImpl::for_header() {
    ForHeaderInfo info;

    // The call goes before the assignment because both can start with an identifier. A rule that
    // does not match consumes nothing, so the next one starts at the same token.
    auto call = func_call_statement();
    if (call.errored) {
        return ParseFailure::Errored;
    }
    if (call.matched) {
        info.initializer = call.value;
    } else {
        auto decl = variable_or_value_statement();
        if (decl.errored) {
            return ParseFailure::Errored;
        }
        if (decl.matched) {
            info.initializer = decl.value;
        } else {
            auto assign = variable_updating_statement();
            if (assign.errored) {
                return ParseFailure::Errored;
            }
            if (assign.matched) {
                info.initializer = assign.value;
            }
        }
    }
    if (!ExpectToken("initializer in for loop", Type::kSemicolon)) {
        return ParseFailure::Errored;
    }

    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::Errored;
    }
    if (condition.matched) {
        info.condition = condition.value;
    }
    if (!ExpectToken("condition in for loop", Type::kSemicolon)) {
        return ParseFailure::Errored;
    }

    // Declarations are not tried in this part. With `let` here neither rule applies, and
    // for_statement() then fails on the missing `)`.
    auto update_call = func_call_statement();
    if (update_call.errored) {
        return ParseFailure::Errored;
    }
    if (update_call.matched) {
        info.continuing = update_call.value;
    } else {
        auto assign = variable_updating_statement();
        if (assign.errored) {
            return ParseFailure::Errored;
        }
        if (assign.matched) {
            info.continuing = assign.value;
        }
    }
    return info;
}

// Unlike in a `for` header, the condition is required, so `while {` is an error. Attributes before
// the keyword go to the loop node, and those before the brace go to the body.
MayMatch<const ast::WhileStatement*> ParserImpl::while_statement(AttributeList& attrs) {
    if (!PeekIs(Type::kWhile)) {
        return ParseFailure::NoMatch;
    }
    const Source source = NextToken().source();
    auto condition = expression();
    if (condition.errored) {
        return ParseFailure::Errored;
    }
    if (!condition.matched) {
        return ReportError(PeekToken().source(), "unable to parse while condition expression");
    }
    auto body_attrs = leading_attributes();
    if (body_attrs.errored) {
        return ParseFailure::Errored;
    }
    auto body = compound_statement(body_attrs.value, "while loop");
    if (body.errored) {
        return ParseFailure::Errored;
    }
    return create<ast::WhileStatement>(source, condition.value, body.value, TakeAttributes(attrs));
}

}  // namespace vesk::reader::wgsl
