/*
 * Feeds WGSL source text to the reader and checks the diagnostics, syntax tree and symbols that
 * come out. Most tests go through a shared fixture that parses a string, keeps the source and
 * resulting program as its state, and flattens the reader's errors into one string that is
 * compared whole. A table of snippets pins down exact messages and positions; other tests cover
 * error limits, operator grouping, node positions, deep nesting, very long inputs and a directory
 * of shader files. The symbol test drives the parser object directly instead, because it has to
 * put names into the symbol table before parsing starts.
 */
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/call_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/module.h"
#include "vesk/ast/return_statement.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/ast/variable.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/diag/formatter.h"
#include "vesk/program.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/symbol.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::reader::wgsl {
namespace {

class WgslParserTest : public testing::Test {
  protected:
    // The returned reference, and nodes reached through it, are good only until the next call,
    // which destroys the program they belong to. Read what a test needs from one parse before
    // starting another.
    const Program& Parse(std::string text) {
        file_ = std::make_unique<Source::File>("test.wgsl", text);
        program_ = std::make_unique<Program>(reader::wgsl::Parse(file_.get()));
        return *program_;
    }

    /// The reader's errors of the last parse, one "line:column: message" line each. The resolver's
    /// diagnostics of the program are not the reader's business.
    std::string Errors() const {
        // A message may itself contain line breaks, as the extension errors do, so one error can
        // take several lines of the result. The order is that of the diagnostic list, and
        // comparisons against this string depend on it.
        std::string out;
        for (const diag::Diagnostic& d : program_->Diagnostics()) {
            if (d.severity != diag::Severity::kError || d.system != diag::System::Reader) {
                continue;
            }
            out += std::to_string(d.source.range.begin.line) + ":" +
                   std::to_string(d.source.range.begin.column) + ": " + d.message + "\n";
        }
        return out;
    }

    /// The returned expression of `fn f() -> i32 { return EXPR; }`.
    const ast::Expression* ReturnedExpression(const std::string& expr) {
        // EXPR may use undeclared names such as a and b, because only reader errors are checked
        // here. The result is null when the first statement of the body is not a return.
        Parse("fn f() -> i32 { return " + expr + "; }");
        EXPECT_EQ(Errors(), "");
        const ast::Function* f = program_->AST().Functions()[0];
        auto* ret = f->body->statements[0]->As<ast::ReturnStatement>();
        return ret ? ret->value : nullptr;
    }

    // Needs a non-null expression. One that is not an identifier gives "?", which no WGSL
    // identifier can equal, so a wrong node kind shows up as a failed comparison instead of a null
    // dereference.
    std::string Name(const ast::Expression* expr) const {
        auto* ident = expr->As<ast::IdentifierExpression>();
        return ident ? ident->identifier->symbol.Name() : "?";
    }

    // Declared before program_ so that the fixture destroys it afterwards: the program was parsed
    // through a raw pointer to this file.
    std::unique_ptr<Source::File> file_;
    std::unique_ptr<Program> program_;
};

// One snippet with the complete text expected from Errors(). An empty string therefore demands
// that the reader accepts the source, and an additional or reordered error fails the case just as
// a wrong message does.
struct ErrorCase {
    const char* source;
    const char* errors;
};

// The fixture base already derives from testing::Test, so only the parameter interface is added to
// make GetParam() available.
class WgslParserErrorTest : public WgslParserTest, public testing::WithParamInterface<ErrorCase> {};

TEST_P(WgslParserErrorTest, ReportsExactly) {
    Parse(GetParam().source);
    EXPECT_EQ(Errors(), GetParam().errors) << GetParam().source;
}

// Positions are 1-based, and a missing token is reported where the unexpected one begins: in "fn
// f() { let x = 1 }" the '}' is at column 20. At the end of input that is one past the last
// character, so the 11 characters of "const c = 1" give column 12. Rejected snippets often sit
// beside an accepted neighbour, such as "a & b | c" and "(a & b) | c", to fix both sides of a
// rule. When a message changes, update its whole string, including the list of possible values.
INSTANTIATE_TEST_SUITE_P(
    Messages,
    WgslParserErrorTest,
    testing::Values(
        ErrorCase{"", ""},
        ErrorCase{"enable f61;",
                  "1:8: expected extension\nDid you mean 'f16'?\nPossible values: "
                  "'quorvane_disable_uniformity_analysis', 'quorvane_experimental_dp4a', "
                  "'quorvane_experimental_full_ptr_parameters', "
                  "'quorvane_experimental_push_constant', "
                  "'quorvane_internal_relaxed_uniform_layout', 'f16'\n"},
        ErrorCase{"enable primitive_index;",
                  "1:8: expected extension\nPossible values: "
                  "'quorvane_disable_uniformity_analysis', 'quorvane_experimental_dp4a', "
                  "'quorvane_experimental_full_ptr_parameters', "
                  "'quorvane_experimental_push_constant', "
                  "'quorvane_internal_relaxed_uniform_layout', 'f16'\n"},
        ErrorCase{"enable f16, quorvane_experimental_dp4a, ;", ""},
        ErrorCase{"enable(f16);", "1:7: enable directives don't take parenthesis\n"},
        ErrorCase{"requires foo;", "1:10: feature 'foo' is not supported\n"},
        ErrorCase{"requires;", "1:9: missing feature names in requires directive\n"},
        ErrorCase{"requires 1;", "1:10: invalid feature name for requires\n"},
        ErrorCase{"requires(x);", "1:9: requires directives don't take parenthesis\n"},
        ErrorCase{"fn f() {}\nenable f16;",
                  "2:1: directives must come before all global declarations\n"},
        ErrorCase{"const c = 1;\ndiagnostic(off, derivative_uniformity);",
                  "2:1: directives must come before all global declarations\n"},
        ErrorCase{"fn f() {}\nrequires foo;", "2:10: feature 'foo' is not supported\n"},
        ErrorCase{"fn f(a : i32, b : i32, c : i32) -> i32 { return a & b | c; }",
                  "1:51: mixing '&' and '|' requires parenthesis\n"},
        ErrorCase{"fn f(a : i32, b : i32, c : i32) -> i32 { return (a & b) | c; }", ""},
        ErrorCase{"fn f() { let x = a < b == c; }",
                  "1:20: mixing '<' and '==' requires parenthesis\n"},
        ErrorCase{"fn f() { let x = a << b << c; }",
                  "1:20: mixing '<<' and '<<' requires parenthesis\n"},
        ErrorCase{"fn f() { let x = a && b || c; }",
                  "1:20: mixing '&&' and '||' requires parenthesis\n"},
        ErrorCase{"fn f() { let x = a == b && c < d && e; }", ""},
        ErrorCase{"fn f() { let x = --a; }",
                  "1:18: prefix increment and decrement operators are reserved for a future "
                  "WGSL version\n"},
        ErrorCase{"@workgroup_size(1, 2, 3, 4) @compute fn main() {}",
                  "1:2: workgroup_size expects at most 3 arguments, got 4\n"},
        ErrorCase{"@workgroup_size() @compute fn main() {}",
                  "1:2: workgroup_size expects at least 1 argument\n"},
        ErrorCase{"@fragment fn f(@location() x : f32) {}", "1:17: location expects 1 argument\n"},
        ErrorCase{"@fragment fn f(@location(0, 1) x : f32) {}",
                  "1:17: location expects 1 argument, got 2\n"},
        ErrorCase{"@vertex() fn v() {}",
                  "1:8: vertex attribute doesn't take parenthesis\n1:9: unexpected token\n"},
        ErrorCase{"@const fn v() {}", "1:2: const attribute may not appear in shaders\n"},
        ErrorCase{"x = 1;", "1:1: statement found outside of function body\n"},
        ErrorCase{"fn f() { let x = 1 }", "1:20: expected ';' for variable declaration\n"},
        ErrorCase{"fn f() { var i = 0; i += 1 }", "1:28: expected ';' for statement\n"},
        ErrorCase{"fn f() { x: i32 = 1; }", "1:10: expected 'var' for variable declaration\n"},
        ErrorCase{"fn f() { return }", "1:17: expected ';' for return statement\n"},
        ErrorCase{"fn f() { let NULL = 1; }", "1:14: 'NULL' is a reserved keyword\n"},
        ErrorCase{"fn f() { let x = s.self; }", "1:20: 'self' is a reserved keyword\n"},
        ErrorCase{"fn f() { let NULLS = Null; }", ""},
        ErrorCase{"fn f() { x[] = 1; }", "1:12: unable to parse expression inside []\n"},
        ErrorCase{"fn f() { (1) = 2; }", "1:10: invalid expression\n"},
        ErrorCase{"fn f() { * = 2; }", "1:12: missing expression\n"},
        ErrorCase{"fn f() { f(a b); }", "1:14: expected ')' for function call\n"},
        ErrorCase{"fn f() { let x = bitcast<u32>x; }", "1:30: expected '('\n"},
        ErrorCase{"fn f() { _ += 1; }", "1:12: expected '=' for assignment\n"},
        ErrorCase{"fn f() { x; }", "1:11: expected '=' for assignment\n"},
        ErrorCase{"fn f() { loop { break if true; } }", "1:23: expected ';' for break statement\n"},
        ErrorCase{"fn f() { loop { continuing { break if true; break if false; } } }", ""},
        ErrorCase{"fn f() { switch (1) { case : {} } }",
                  "1:28: expected case selector expression or `default`\n"},
        ErrorCase{"fn f() { switch (1) { case 1, default, { } } }", ""},
        ErrorCase{"fn f() { if true {} else ; }", "1:26: expected '{' for else statement\n"},
        ErrorCase{"fn f() { for (;;) {} }", ""},
        ErrorCase{"@location(0) fn f() { }", ""},
        ErrorCase{"@group(0) struct S { a : i32 }", "1:2: unexpected attributes\n"},
        ErrorCase{"@group(0)", "1:10: expected declaration after attributes\n"},
        ErrorCase{"let x = 1;", "1:1: module-scope 'let' is invalid, use 'const'\n"},
        ErrorCase{"override o : i32 = ;", "1:20: missing initializer for 'override' declaration\n"},
        ErrorCase{"fn f() { let x = ; }", "1:18: missing initializer for 'let' declaration\n"},
        ErrorCase{"fn f() { var x = ; }", "1:18: missing initializer for 'var' declaration\n"},
        ErrorCase{"const c = 1", "1:12: expected ';' for 'const' declaration\n"},
        ErrorCase{"alias a = ;", "1:11: invalid type alias\n"},
        ErrorCase{"const_assert ;", "1:14: unable to parse condition expression\n"},
        ErrorCase{"var<private x : i32;", "1:4: missing closing '>' for variable declaration\n"},
        ErrorCase{"struct S { a : i32 b : i32 }", "1:20: expected '}' for struct declaration\n"},
        ErrorCase{"fn f() -> @location(0) {}", "1:24: unable to determine function return type\n"},
        ErrorCase{"diagnostic(off) ;", "1:15: expected ',' for diagnostic control\n"},
        ErrorCase{"diagnostic(off, derivative_uniformity,);", ""},
        ErrorCase{"fn f() { let x = 1 $ 2; }", "1:20: invalid character found\n"}));

TEST_F(WgslParserTest, StopsAfterTwentyFiveErrors) {
    std::string text;
    // Thirty bad declarations exceed the limit of 25, so the last five must leave no error of
    // their own.
    for (int i = 0; i < 30; i++) {
        text += "let x = 1;\n";
    }
    Parse(text);
    std::string expected;
    // Each declaration stands on its own line, so i is also the line number. This needs the parser
    // to resume at the next declaration after an error.
    for (int i = 1; i <= 25; i++) {
        expected += std::to_string(i) + ":1: module-scope 'let' is invalid, use 'const'\n";
    }
    expected += "0:0: stopping after 25 errors\n";
    EXPECT_EQ(Errors(), expected);
}

TEST_F(WgslParserTest, MixingErrorSpansBothOperators) {
    Parse("fn f(a : i32, b : i32, c : i32) -> i32 { return a & b | c; }");
    // Looks at the whole diagnostic list rather than the filtered Errors(), so that the first
    // entry is certain to be the mixing error.
    ASSERT_EQ(program_->Diagnostics().Count(), 1u);
    const Source& s = program_->Diagnostics().begin()->source;
    EXPECT_EQ(s.range.begin.column, 51u);  // the '&'
    // The end of a range is exclusive: the '|' itself is at column 55, so the range ends at 56.
    EXPECT_EQ(s.range.end.column, 56u);    // the end of the '|'
}

// ReturnedExpression() parses anew each time, so e and the nodes under it must be checked before
// the next call replaces them. The first case also shows that "--" after an operand splits into
// two minus signs, while the error table rejects it as a prefix in "let x = --a".
TEST_F(WgslParserTest, Precedence) {
    // a--b is a - (-b)
    auto* e = ReturnedExpression("a--b")->As<ast::BinaryExpression>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->op, ast::BinaryOp::kSubtract);
    EXPECT_EQ(Name(e->lhs), "a");
    auto* neg = e->rhs->As<ast::UnaryOpExpression>();
    ASSERT_NE(neg, nullptr);
    EXPECT_EQ(neg->op, ast::UnaryOp::kNegation);
    EXPECT_EQ(Name(neg->expr), "b");

    // a - b - c is (a - b) - c
    e = ReturnedExpression("a - b - c")->As<ast::BinaryExpression>();
    ASSERT_NE(e, nullptr);
    // With c alone on the right, the other subtraction has to be on the left, which is what left
    // associativity means. Grouping to the right would put b - c here.
    EXPECT_EQ(Name(e->rhs), "c");
    ASSERT_TRUE(e->lhs->Is<ast::BinaryExpression>());

    // a + b * c is a + (b * c)
    e = ReturnedExpression("a + b * c")->As<ast::BinaryExpression>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->op, ast::BinaryOp::kAdd);
    auto* mul = e->rhs->As<ast::BinaryExpression>();
    ASSERT_NE(mul, nullptr);
    EXPECT_EQ(mul->op, ast::BinaryOp::kMultiply);

    // a == b && c < d && e: both && nodes take the source of the first &&.
    e = ReturnedExpression("a == b && c < d && e")->As<ast::BinaryExpression>();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->op, ast::BinaryOp::kLogicalAnd);
    auto* inner = e->lhs->As<ast::BinaryExpression>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->op, ast::BinaryOp::kLogicalAnd);
    // In the generated function the first && is at column 31 and the second at column 40. The
    // outer node, although built for the second, must begin where the inner one does.
    EXPECT_EQ(inner->source.range.begin, e->source.range.begin);
}

TEST_F(WgslParserTest, OperatorSourceAfterLongRightSide) {
    // The right side runs on for far more tokens than the parser keeps behind it; the node still
    // takes the operator's own source. "fn f() -> i32 { return a" puts the operator at column 26.
    std::string rhs = "(b";
    // Together with the parentheses this makes 1 + 1 + 2000 + 1 = 2003 tokens. The parentheses
    // turn them into a single operand, so operators like << and & can stand before it without a
    // mixing error, and the same text later serves as an argument list.
    for (int i = 0; i < 1000; i++) {
        rhs += " + b";
    }
    rhs += ")";
    const struct {
        const char* op;
        ast::BinaryOp binary;
    } cases[] = {
        {"*", ast::BinaryOp::kMultiply}, {"+", ast::BinaryOp::kAdd},
        {"-", ast::BinaryOp::kSubtract}, {"<<", ast::BinaryOp::kShiftLeft},
        {"<", ast::BinaryOp::kLessThan}, {"==", ast::BinaryOp::kEqual},
        {"&", ast::BinaryOp::kAnd},      {"&&", ast::BinaryOp::kLogicalAnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op);
        // The spaces put a at column 24 and the operator at column 26, whatever the operator's
        // length.
        auto* e = ReturnedExpression(std::string("a ") + c.op + " " + rhs);
        ASSERT_NE(e, nullptr);
        auto* binary = e->As<ast::BinaryExpression>();
        ASSERT_NE(binary, nullptr);
        EXPECT_EQ(binary->op, c.binary);
        EXPECT_EQ(binary->source.range.begin.line, 1u);
        EXPECT_EQ(binary->source.range.begin.column, 26u);
    }

    auto* neg = ReturnedExpression("-" + rhs)->As<ast::UnaryOpExpression>();
    ASSERT_NE(neg, nullptr);
    // A unary operator has no left operand before it, so it sits directly after "return ", at
    // column 24.
    EXPECT_EQ(neg->source.range.begin.column, 24u);

    // A call statement keeps its name across a long argument list.
    Parse("fn g(x : i32) {}\nfn f(b : i32) { g" + rhs + "; }");
    EXPECT_EQ(Errors(), "");
    // Functions are listed in source order, so index 1 is f. Its call starts at column 17 of the
    // second line.
    const ast::Function* f = program_->AST().Functions()[1];
    auto* call = f->body->statements[0]->As<ast::CallStatement>();
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->expr->target->identifier->symbol.Name(), "g");
    EXPECT_EQ(call->source.range.begin.column, 17u);
}

TEST_F(WgslParserTest, ElseIfChainIsFoldedInOrder) {
    Parse("fn f() { if a {} else if b {} else if c {} else {} }");
    ASSERT_EQ(Errors(), "");
    auto* stmt = program_->AST().Functions()[0]->body->statements[0]->As<ast::IfStatement>();
    std::string names;
    // Each else-if is expected as an if statement nested in the else of the one before, and the
    // plain else as a block that ends the walk. A chain that lacks this final block fails the
    // assertion instead of passing early.
    while (stmt) {
        names += Name(stmt->condition);
        ASSERT_NE(stmt->else_statement, nullptr);
        if (stmt->else_statement->Is<ast::BlockStatement>()) {
            break;
        }
        stmt = stmt->else_statement->As<ast::IfStatement>();
    }
    // The conditions are collected from the outside in, so links folded in the wrong order would
    // give another string, for example "acb".
    EXPECT_EQ(names, "abc");
}

// The depth counts only the blocks inside the function body: NestedBlocks(2) is "fn f() {{{}}}".
std::string NestedBlocks(int depth) {
    return "fn f() {" + std::string(depth, '{') + std::string(depth, '}') + "}";
}

TEST_F(WgslParserTest, RecursionLimit) {
    // The deepest nesting that still parses. The function's own braces come on top, so there are
    // 127 open braces here and 128 in the failing case below.
    Parse(NestedBlocks(126));
    EXPECT_EQ(Errors(), "");

    // Exactly one error is expected: hitting the limit must not set off further errors for the
    // braces left unclosed.
    Parse(NestedBlocks(127));
    // The innermost '}' is at column 9 + 127.
    EXPECT_EQ(Errors(), "1:136: maximum parser recursive depth reached\n");
}

TEST_F(WgslParserTest, LongChainsDoNotExhaustTheStack) {
    std::string sum = "fn f() -> i32 { return a";
    // The count is far above the nesting limit of the test before, so links in an operator or
    // else-if chain must not count as depth, nor may they use stack for each link.
    for (int i = 0; i < 100000; i++) {
        sum += " + a";
    }
    Parse(sum + "; }");
    EXPECT_EQ(Errors(), "");

    std::string chain = "fn f() { if a {}";
    for (int i = 0; i < 100000; i++) {
        chain += " else if a {}";
    }
    Parse(chain + " }");
    EXPECT_EQ(Errors(), "");

    // About a million parentheses at module scope, where no expression can start. The parser has
    // to give up at the first one with a single error, not report or descend into each.
    Parse(std::string(1 << 20, '('));
    EXPECT_EQ(Errors(), "1:1: unexpected token\n");
}

TEST_F(WgslParserTest, FormatsDiagnostics) {
    Parse("fn f() {\n  let x = 1\n}\n");
    diag::Formatter formatter;
    EXPECT_EQ(formatter.FormatToString(program_->Diagnostics()),
              "test.wgsl:3:1 error: expected ';' for variable declaration\n}\n^\n\n");
}

std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

TEST_F(WgslParserTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    std::vector<std::string> files = CorpusFiles();
    // The lower bound keeps the test from passing without checking anything when the directory is
    // empty or only partly filled.
    ASSERT_GE(files.size(), 70u);
    for (const std::string& name : files) {
        // Binary mode keeps line endings as they are in the file, so the parser sees the same
        // bytes on each platform.
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Parse(text.str());
        std::string reader_errors;
        // Unlike Errors(), this does not filter by severity, so a reader warning also fails the
        // file.
        for (const diag::Diagnostic& d : program_->Diagnostics()) {
            if (d.system == diag::System::Reader) {
                reader_errors += std::to_string(d.source.range.begin.line) + ":" +
                                 std::to_string(d.source.range.begin.column) + ": " + d.message +
                                 "\n";
            }
        }
        // The one file expected to be rejected, with the same message as the "enable
        // primitive_index;" case in the error table. Being the only error, it also shows that the
        // parser carries on past the bad directive without complaint.
        if (name == "primitivePicking__fragmentForwardRendering.wgsl") {
            EXPECT_EQ(reader_errors,
                      "1:8: expected extension\nPossible values: "
                      "'quorvane_disable_uniformity_analysis', 'quorvane_experimental_dp4a', "
                      "'quorvane_experimental_full_ptr_parameters', "
                      "'quorvane_experimental_push_constant', "
                      "'quorvane_internal_relaxed_uniform_layout', 'f16'\n");
        } else {
            EXPECT_EQ(reader_errors, "") << name;
        }
    }
}

// Every name gets exactly one symbol, the one the table finds for it: in small and large files
// (past the reservation of the builder's table and through the growth of the parser's own map),
// and when the builder's table held names before the parse.
TEST(WgslParserSymbolsTest, OneSymbolPerName) {
    struct Case {
        const char* label;
        int consts;
        // Names put in the table before parsing. They may be ones the source declares, which the
        // parser must then reuse, or one it never mentions, such as "unused".
        std::vector<std::string> registered_before;
    };
    const Case cases[] = {
        {"small", 5, {}},
        {"registered before", 40, {"c3", "f", "unused"}},
        {"large", 5000, {}},
        {"large, registered before", 5000, {"c4000"}},
    };
    for (const Case& c : cases) {
        std::string text = "const c0 = 1;\n";
        // Each constant is initialized from the one before, and f returns the last. With 5
        // constants the source declares c0 to c4 and f returns c4, so each name but f is declared
        // once and used once.
        for (int i = 1; i < c.consts; i++) {
            text += "const c" + std::to_string(i) + " = c" + std::to_string(i - 1) + ";\n";
        }
        text += "fn f() -> i32 { return c" + std::to_string(c.consts - 1) + "; }\n";
        Source::File file("test.wgsl", text);
        ParserImpl parser(&file);
        SymbolTable& table = parser.builder().Symbols();
        for (const std::string& name : c.registered_before) {
            // Has to happen before Parse(), since the point is that the parser finds these symbols
            // instead of making second ones.
            table.Register(name);
        }
        ASSERT_TRUE(parser.Parse()) << c.label;

        std::set<std::string> names;
        // Inserting a name the set already holds returns false, which is how two symbols with the
        // same name are caught.
        table.Foreach([&](const Symbol& s) {
            EXPECT_TRUE(names.insert(s.Name()).second) << c.label << ": " << s.Name();
        });
        // Stays null for the first declaration, c0, whose initializer is the literal 1 and not an
        // identifier.
        const Symbol* previous = nullptr;
        for (const ast::Node* decl : parser.builder().AST().GlobalDeclarations()) {
            const Symbol& symbol = decl->Is<ast::Function>()
                                       ? decl->As<ast::Function>()->name->symbol
                                       : decl->As<ast::Variable>()->name->symbol;
            // The symbol stored in the declaration must equal the one the table returns for its
            // name; a second symbol made by the parser under that name would differ.
            EXPECT_EQ(table.Get(symbol.Name()), symbol) << c.label << ": " << symbol.Name();
            const ast::Expression* uses = nullptr;
            if (auto* v = decl->As<ast::Variable>()) {
                uses = v->initializer;
            } else {
                uses = decl->As<ast::Function>()
                           ->body->statements[0]
                           ->As<ast::ReturnStatement>()
                           ->value;
            }
            if (previous != nullptr) {
                auto* ident = uses->As<ast::IdentifierExpression>();
                ASSERT_NE(ident, nullptr) << c.label;
                // Compares symbols and not their text, so a use that got its own symbol with the
                // right name still fails. The declarations must be visited in source order for
                // this, as each is checked against the one just before it.
                EXPECT_EQ(ident->identifier->symbol, *previous) << c.label;
            }
            previous = &symbol;
        }
    }
}

}  // namespace
}  // namespace vesk::reader::wgsl
