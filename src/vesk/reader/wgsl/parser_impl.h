// ParserImpl: the recursive-descent parser of WGSL text; builds the syntax tree of a program.
//
// The implementation is split by area:
//   parser_impl.cc             construction, the token stream, error reporting and
//                              resynchronisation, and the module-level declarations
//   parser_impl_expression.cc  identifiers, types, expressions and attributes
//   parser_impl_statement.cc   statements
//   keywords.cc                the keywords and reserved words (shared with the lexer)
#ifndef SRC_VESK_READER_WGSL_PARSER_IMPL_H_
#define SRC_VESK_READER_WGSL_PARSER_IMPL_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk/ast/attribute.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/diagnostic_control.h"
#include "vesk/ast/expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/statement.h"
#include "vesk/ast/type.h"
#include "vesk/ast/unary_op.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/token.h"
#include "vesk/reader/wgsl/token_stream.h"
#include "vesk/source.h"
#include "vesk/utils/vector.h"

namespace vesk::ast {
class Alias;
class BlockStatement;
class BreakIfStatement;
class CaseSelector;
class CaseStatement;
class ConstAssert;
class ForLoopStatement;
class IfStatement;
class LoopStatement;
class Parameter;
class Struct;
class StructMember;
class SwitchStatement;
class Var;
class Variable;
class VariableDeclStatement;
class WhileStatement;
}  // namespace vesk::ast

namespace vesk::reader::wgsl {

/// The two ways a grammar rule can fail.
enum class ParseFailure {
    /// An error was reported (or is being passed on).
    Errored,
    /// The rule does not apply here; nothing was consumed or reported.
    NoMatch,
};

/// The result of a rule that has to match: a value, or errored.
template <typename T>
struct MustMatch {
    MustMatch() = default;
    MustMatch(T v) : value(std::move(v)) {}  // NOLINT(runtime/explicit)
    MustMatch(T v, const Source& s) : value(std::move(v)), source(s) {}
    MustMatch(ParseFailure) : errored(true) {}  // NOLINT(runtime/explicit)

    /// The value; reading the value of an errored result is an internal error.
    T& Value() {
        VESK_ASSERT(Reader, !errored);
        return value;
    }
    T* operator->() { return &Value(); }

    T value{};
    Source source;
    bool errored = false;
};

/// The result of a rule that may not apply: matched with a value, no match, or errored.
template <typename T>
struct MayMatch {
    MayMatch() = default;
    MayMatch(T v) : value(std::move(v)), matched(true) {}              // NOLINT(runtime/explicit)
    MayMatch(ParseFailure f) : errored(f == ParseFailure::Errored) {}  // NOLINT

    /// The value; reading the value of an errored result is an internal error.
    T& Value() {
        VESK_ASSERT(Reader, !errored);
        return value;
    }
    T* operator->() { return &Value(); }

    T value{};
    bool errored = false;
    bool matched = false;
};

/// The recursive-descent WGSL parser. Parses the translation unit into its own ProgramBuilder,
/// lexing and classifying template-list brackets as it goes.
class ParserImpl {
  public:
    using AttributeList = utils::Vector<const ast::Attribute*, 4>;
    using ExpressionList = utils::Vector<const ast::Expression*, 8>;
    using TemplateArgs = utils::Vector<const ast::Expression*, 3>;
    using StatementList = utils::Vector<const ast::Statement*, 8>;
    using ParameterList = utils::Vector<const ast::Parameter*, 8>;
    using MemberList = utils::Vector<const ast::StructMember*, 8>;
    using CaseSelectorList = utils::Vector<const ast::CaseSelector*, 4>;
    using CaseStatementList = utils::Vector<const ast::CaseStatement*, 4>;

    /// Nesting limit of guarded rules (and prefix operators).
    static constexpr uint32_t kMaxRuleDepth = 128;
    /// Number of tokens ResyncTo() examines.
    static constexpr size_t kMaxResyncLookahead = 32;

    struct TypedIdentifier {
        ast::Type type;
        const ast::Identifier* name = nullptr;
    };

    struct VariableQualifierInfo {
        const ast::Expression* address_space = nullptr;
        const ast::Expression* access = nullptr;
    };

    struct VariableDeclInfo {
        Source source;
        const ast::Identifier* name = nullptr;
        const ast::Expression* address_space = nullptr;
        const ast::Expression* access = nullptr;
        ast::Type type;
    };

    struct FunctionHeader {
        Source source;
        const ast::Identifier* name = nullptr;
        ParameterList params;
        ast::Type return_type;
        AttributeList return_type_attributes;
    };

    struct IfClauseInfo {
        Source source;
        const ast::Expression* condition = nullptr;
        const ast::BlockStatement* body = nullptr;
        AttributeList attributes;
    };

    struct ForHeaderInfo {
        const ast::Statement* initializer = nullptr;
        const ast::Expression* condition = nullptr;
        const ast::Statement* continuing = nullptr;
    };

    /// Raises the silence counter for its lifetime: no errors are reported meanwhile.
    class SilenceScope {
      public:
        explicit SilenceScope(ParserImpl* p) : p_(p) { p_->silence_depth_++; }
        ~SilenceScope() { p_->silence_depth_--; }

      private:
        ParserImpl* p_;
    };

    explicit ParserImpl(const Source::File* file);
    ~ParserImpl();

    /// Lexes and parses the file. Returns true when no error was reported.
    bool Parse();
    /// Readies the first token of the file; the others are lexed as the parser reaches them.
    void InitializeLex();

    /// The builder that receives the nodes and diagnostics.
    ProgramBuilder& builder() { return builder_; }

    // Token access (placeholder tokens are skipped by all of these).
    //
    // A token reference stays valid while the parser reads up to TokenStream::kHeldMargin
    // tokens further; a rule that reads a sub-rule keeps a copy of what it needs of a token.
    const Token& NextToken() {
        // The common case: the next token is an ordinary one, consumed in place, and the one
        // after it is ready.
        const size_t i = next_token_index_;
        const Token& t = tokens_[i];
        if (IsOrdinary(t.type()) && i + 1 < tokens_.Ready()) {
            last_token_index_ = i;
            next_token_index_ = i + 1;
            return t;
        }
        return NextTokenAfterPlaceholders();
    }
    /// @returns the next token. This and the token tests below are called at almost every
    /// token: inlined, they cost a load and a compare.
    __attribute__((always_inline)) const Token& PeekToken() {
        // The stream always ends with an end-of-file or error token, which is never consumed,
        // and the next token is always ready.
        const Token& t = tokens_[next_token_index_];
        return !t.IsPlaceholder() ? t : PeekTokenAfterPlaceholders(0);
    }
    /// @returns the token `n` tokens after the next one
    const Token& PeekToken(size_t n) {
        const Token& t = tokens_[next_token_index_];
        return (n == 0 && !t.IsPlaceholder()) ? t : PeekTokenAfterPlaceholders(n);
    }
    __attribute__((always_inline)) bool PeekIs(Token::Type type) {
        return PeekToken().type() == type;
    }
    bool PeekIs(Token::Type type, size_t n) { return PeekToken(n).type() == type; }
    Source LastSource() const;
    /// Consumes the next token when it is of kind `type`.
    __attribute__((always_inline)) bool MatchToken(Token::Type type) {
        if (PeekToken().type() == type) {
            NextToken();
            return true;
        }
        return false;
    }
    /// Consumes the next token when it is of kind `type`; `source` receives the source of the
    /// next token either way.
    bool MatchToken(Token::Type type, Source* source) {
        const Token& t = PeekToken();
        *source = t.source();
        if (t.type() == type) {
            NextToken();
            return true;
        }
        return false;
    }
    /// Consumes the next token when it is of kind `type`; reports an error for `use` otherwise.
    __attribute__((always_inline)) bool ExpectToken(std::string_view use, Token::Type type) {
        if (PeekToken().type() == type) {
            NextToken();
            in_sync_ = true;
            return true;
        }
        return ReportExpectedToken(use, type);
    }
    /// ExpectToken() for a use whose text takes work to make: `use()` returns it, and is only
    /// called when the token is not there.
    template <typename USE>
    bool ExpectTokenFor(USE&& use, Token::Type type) {
        if (PeekToken().type() == type) {
            NextToken();
            in_sync_ = true;
            return true;
        }
        return ReportExpectedToken(use(), type);
    }
    void SplitToken(Token::Type first, Token::Type second);

    // Error reporting. Each returns ParseFailure::Errored.
    ParseFailure ReportError(const Source& source, std::string_view message);
    ParseFailure ReportError(const Source& source, std::string_view message, std::string_view use);
    ParseFailure ReportError(const Token& token, std::string_view message);
    bool HandleErrorToken(const Token& token);

    // Recovery.
    /// Whether the parser knows where it is and has not reported too many errors.
    bool ContinueParsing() { return in_sync_ && ErrorCount() < max_errors_; }
    bool ResyncTo(Token::Type token, bool consume);

    /// Runs `body` in a frame that resynchronises to `token` when the body errors.
    template <typename F>
    auto WithSync(Token::Type token, F&& body) -> decltype(body()) {
        if (rule_depth_ >= kMaxRuleDepth) {
            ReportError(PeekToken().source(), "maximum parser recursive depth reached");
            ResyncTo(token, /* consume */ true);
            return ParseFailure::Errored;
        }
        sync_tokens_.push_back(token);
        ++rule_depth_;
        auto result = body();
        --rule_depth_;
        if (sync_tokens_.empty() || sync_tokens_.back() != token) {
            ReportSyncTokensOutOfSync();
        }
        if (!sync_tokens_.empty()) {
            sync_tokens_.pop_back();
        }
        if (result.errored) {
            ResyncTo(token, /* consume */ true);
        }
        return result;
    }

    /// Reads one of a set of enumerator names.
    template <typename E>
    MustMatch<E> ExpectEnum(std::string_view name,
                            E (*parse)(std::string_view),
                            const char* const* names,
                            size_t num_names,
                            std::string_view use) {
        const Token& t = PeekToken();
        if (t.IsIdentifier()) {
            E value = parse(t.IdentifierView());
            if (value != E::kUndefined) {
                in_sync_ = true;
                Source source = t.source();
                NextToken();
                return MustMatch<E>(value, source);
            }
        }
        if (HandleErrorToken(t)) {
            return ParseFailure::Errored;
        }
        ReportEnumError(t, name, names, num_names, use);
        return ParseFailure::Errored;
    }

    // Grammar rules.
    void translation_unit();
    MayMatch<bool> global_directive(bool after_global_decl);
    MayMatch<bool> diagnostic_directive();
    MayMatch<bool> enable_directive();
    MayMatch<bool> requires_directive();
    MayMatch<bool> global_decl();
    MayMatch<AttributeList> leading_attributes();
    bool reject_leftover_attributes(AttributeList& list);
    MayMatch<const ast::Var*> global_variable_decl(AttributeList& attrs);
    MayMatch<VariableDeclInfo> variable_decl();
    MayMatch<VariableQualifierInfo> variable_qualifier();
    MayMatch<const ast::Variable*> global_value_decl(AttributeList& attrs);
    MayMatch<const ast::Alias*> type_alias_decl();
    MayMatch<const ast::Struct*> struct_decl();
    MustMatch<MemberList> struct_body_decl();
    MustMatch<const ast::StructMember*> struct_member();
    MayMatch<const ast::ConstAssert*> const_assert_statement();
    /// The initializer after '=' of a declaration; "missing initializer for " + `use` when none.
    MustMatch<const ast::Expression*> expect_initializer(std::string_view use);
    MayMatch<const ast::Function*> function_decl(AttributeList& attrs);
    MayMatch<FunctionHeader> function_header();
    MustMatch<ParameterList> param_list();
    MustMatch<const ast::Parameter*> param();
    MustMatch<const ast::BlockStatement*> compound_statement(AttributeList& attrs,
                                                             std::string_view use);
    MustMatch<StatementList> statement_list();
    MayMatch<const ast::Statement*> statement();
    MayMatch<const ast::Statement*> non_block_statement(AttributeList& attrs);
    MayMatch<const ast::Statement*> simple_statement();
    MayMatch<const ast::Statement*> return_statement();
    MayMatch<const ast::Statement*> break_statement();
    MayMatch<const ast::Statement*> continue_statement();
    MayMatch<const ast::BreakIfStatement*> break_if_statement();
    MayMatch<const ast::Statement*> func_call_statement();
    MayMatch<const ast::VariableDeclStatement*> variable_or_value_statement();
    MayMatch<const ast::Statement*> variable_updating_statement();
    MayMatch<const ast::IfStatement*> if_statement(AttributeList& attrs);
    MayMatch<IfClauseInfo> if_clause();
    MayMatch<const ast::SwitchStatement*> switch_statement(AttributeList& attrs);
    MustMatch<CaseStatementList> switch_body();
    MayMatch<const ast::CaseStatement*> switch_clause();
    MustMatch<CaseSelectorList> case_selectors();
    MayMatch<const ast::CaseSelector*> case_selector();
    MayMatch<const ast::LoopStatement*> loop_statement(AttributeList& attrs);
    MayMatch<const ast::BlockStatement*> continuing_statement();
    MayMatch<const ast::BlockStatement*> continuing_compound_statement();
    MayMatch<const ast::ForLoopStatement*> for_statement(AttributeList& attrs);
    MustMatch<ForHeaderInfo> for_header();
    MayMatch<const ast::WhileStatement*> while_statement(AttributeList& attrs);

    MustMatch<const ast::Identifier*> expect_ident(std::string_view use,
                                                   std::string_view kind = "identifier");
    MustMatch<TypedIdentifier> optionally_typed_ident(std::string_view use, bool type_optional);
    MayMatch<ast::Type> type_specifier();
    MustMatch<TemplateArgs> template_list(std::string_view use);
    MustMatch<TemplateArgs> template_arg_comma_list(std::string_view use, Token::Type closing);
    MayMatch<const ast::Expression*> expression();
    MustMatch<const ast::Expression*> expect_expression(std::string_view use);
    MayMatch<const ast::Expression*> unary_expression();
    MayMatch<const ast::Expression*> singular_expression();
    MayMatch<const ast::Expression*> primary_expression();
    MayMatch<const ast::Expression*> literal();
    MustMatch<const ast::Expression*> paren_expression();
    MayMatch<const ast::Expression*> component_or_swizzle_specifier(const ast::Expression* prefix);
    MustMatch<ExpressionList> argument_expression_list(std::string_view use);
    MayMatch<const ast::Expression*> bitwise_expression_post_unary_expression(
        const ast::Expression* lhs);
    MustMatch<const ast::Expression*> relational_expression_post_unary_expression(
        const ast::Expression* lhs);
    MustMatch<const ast::Expression*> shift_expression_post_unary_expression(
        const ast::Expression* lhs);
    MustMatch<const ast::Expression*> arithmetic_expression_post_unary_expression(
        const ast::Expression* lhs);
    MustMatch<const ast::Expression*> multiplicative_expression_post_unary_expression(
        const ast::Expression* lhs);
    MustMatch<const ast::Expression*> additive_expression_post_unary_expression(
        const ast::Expression* lhs);
    MayMatch<ast::BinaryOp> multiplicative_operator();
    MayMatch<ast::BinaryOp> additive_operator();
    MayMatch<ast::BinaryOp> compound_assignment_operator();
    MayMatch<const ast::Expression*> lhs_expression();
    MayMatch<const ast::Expression*> core_lhs_expression();

    MustMatch<const ast::Attribute*> expect_attribute();
    MayMatch<const ast::Attribute*> attribute();
    MustMatch<ast::DiagnosticControl> diagnostic_control();
    MustMatch<const ast::DiagnosticRuleName*> diagnostic_rule_name();

    /// The number of errors after which parsing stops.
    size_t max_errors() const { return max_errors_; }
    /// Whether the parser knows where it is (no unrecovered error).
    bool in_sync() const { return in_sync_; }

  private:
    /// Creates a syntax-tree node in the builder, with the builder's next node id.
    template <typename T, typename... ARGS>
    const T* create(const Source& source, ARGS&&... args) {
        return builder_.create<T>(source, std::forward<ARGS>(args)...);
    }

    /// Whether NextToken() consumes a token of kind `type` in place: all but placeholders and
    /// the final end-of-file or error token.
    static bool IsOrdinary(Token::Type type) {
        return type != Token::Type::kPlaceholder && type != Token::Type::kEndOfFile &&
               type != Token::Type::kError;
    }
    const Token& PeekTokenAfterPlaceholders(size_t n);
    const Token& NextTokenAfterPlaceholders();

    /// @returns the symbol of `name`, registered in the builder's symbol table when new. Names
    /// recur often in a program, so their symbols are kept in a table of the parser's own,
    /// which spares the builder's table a lookup for each use.
    Symbol Sym(std::string_view name);
    /// An identifier node for `name`.
    const ast::Identifier* Ident(const Source& source, std::string_view name) {
        return builder_.create<ast::Identifier>(source, Sym(name));
    }
    /// An identifier node for `name` with the template arguments `args`.
    const ast::Identifier* Ident(const Source& source, std::string_view name, TemplateArgs&& args);
    /// @returns an identifier expression of `ident` at its source, or null for a null `ident`:
    /// the node ProgramBuilder::Expr() makes, made here without the call
    const ast::IdentifierExpression* IdentExpr(const ast::Identifier* ident) {
        return ident ? builder_.create<ast::IdentifierExpression>(ident->source, ident) : nullptr;
    }
    /// Hands an attribute list over to a node. A node copies a list kept in inline storage, so
    /// the caller's list is emptied here: whatever is left in it afterwards was not consumed.
    static AttributeList TakeAttributes(AttributeList& list) {
        AttributeList taken = std::move(list);
        list.Clear();
        return taken;
    }
    void ReportSyncTokensOutOfSync();
    /// The error path of ExpectToken(): the next token is not of kind `type`.
    bool ReportExpectedToken(std::string_view use, Token::Type type);
    void ReportEnumError(const Token& t,
                         std::string_view name,
                         const char* const* names,
                         size_t num_names,
                         std::string_view use);
    /// A source from `start` to the end of the last consumed token.
    Source SpanFrom(const Source& start) const;
    size_t ErrorCount() const { return diagnostics_->ErrorCount(); }

    const Source::File* file_;
    TokenStream tokens_;
    size_t next_token_index_ = 0;
    size_t last_token_index_ = 0;
    bool in_sync_ = true;
    uint32_t rule_depth_ = 0;
    std::vector<Token::Type> sync_tokens_;
    int32_t silence_depth_ = 0;
    ProgramBuilder builder_;
    /// The builder's diagnostics, read at every step of every list: the builder is not moved
    /// before the parse has ended, so the parser reads them without the builder's moved check
    const diag::List* const diagnostics_ = &builder_.Diagnostics();
    size_t max_errors_ = 25;

    /// A slot of the symbol table of Sym(): empty while `symbol` is invalid.
    struct SymbolSlot {
        uint64_t hash = 0;
        Symbol symbol;
    };
    std::vector<SymbolSlot> symbol_slots_;
    size_t symbol_count_ = 0;
};

}  // namespace vesk::reader::wgsl

#endif  // SRC_VESK_READER_WGSL_PARSER_IMPL_H_
