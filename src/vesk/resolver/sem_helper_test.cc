/*
 * Checks the messages and lookups of SemHelper against semantic entries that the tests build
 * themselves. Parse() turns a short WGSL text into `b` without running the resolver, so a test
 * picks AST nodes from `b`, creates the semantic objects it needs and adds those that are to be
 * looked up. A SemHelper made on `b` is then called, and what it reported is compared through
 * Diagnostics(), which renders the list as plain lines. Parse() has to come before nodes, types or
 * entries are created, because it replaces the whole builder.
 */
#include "vesk/resolver/sem_helper.h"

#include <memory>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/texel_format.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/sem/builtin_enum_expression.h"
#include "vesk/sem/function.h"
#include "vesk/sem/function_expression.h"
#include "vesk/sem/struct.h"
#include "vesk/sem/type_expression.h"
#include "vesk/sem/value_expression.h"
#include "vesk/sem/variable.h"
#include "vesk/type/i32.h"
#include "vesk/type/reference.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::resolver {
namespace {

/// Parses WGSL into a builder without resolving it; semantic entries are recorded by
/// hand.
class SemHelperTest : public testing::Test {
  protected:
    // Returns void because ASSERT_TRUE needs that. A failed parse therefore ends just this method,
    // and the calling test runs on with the builder it had before.
    void Parse(const std::string& wgsl) {
        file_ = std::make_unique<Source::File>("test.wgsl", wgsl);
        reader::wgsl::ParserImpl parser(file_.get());
        ASSERT_TRUE(parser.Parse()) << parser.builder().Diagnostics().Str();
        // The parser is a local, so its builder is moved out before it goes. Whatever was created
        // in `b` earlier is lost with this assignment.
        b = std::move(parser.builder());
    }

    /// @returns the diagnostics as "<severity> <line>:<column>[-<column>] <message>"
    /// lines; internal errors only with their first message line
    std::string Diagnostics() const {
        // Source files are left out of the text, so a test that cares about the file has to check
        // it separately.
        std::string out;
        for (auto& d : b.Diagnostics()) {
            switch (d.severity) {
                case diag::Severity::kNote:
                    out += "note ";
                    break;
                case diag::Severity::kError:
                    out += "error ";
                    break;
                case diag::Severity::kInternalCompilerError:
                    // An internal error carries further lines, such as a pointer value, that
                    // differ between runs, so it is cut at the first newline and gets no position.
                    // Without a newline, find() gives npos and substr() keeps the whole message.
                    out += "ice " + d.message.substr(0, d.message.find('\n')) + "\n";
                    // Continues the loop over the diagnostics, not the switch, and so skips the
                    // position and message code below.
                    continue;
                default:
                    out += "other ";
                    break;
            }
            const auto& range = d.source.range;
            out += std::to_string(range.begin.line) + ":" + std::to_string(range.begin.column);
            // An empty range prints as a bare position: begin 2:12 with end 2:12 gives "2:12",
            // while begin 2:11 with end 2:12 gives "2:11-12". The end line is not printed, so a
            // range over several lines would look like one on a single line.
            if (range.end != range.begin) {
                out += "-" + std::to_string(range.end.column);
            }
            out += " " + d.message + "\n";
        }
        return out;
    }

    /// @returns the initializer of the module-scope variable `i`
    const ast::Expression* Initializer(size_t i) const {
        // Const and override declarations count as well as var, in source order. There is no
        // bounds check on `i`.
        return b.AST().GlobalVariables()[i]->initializer;
    }

    // The member list stays empty even where the source declares members. The expectations that
    // use this type depend on the struct's name and declaration, not on its members.
    const sem::Struct* MakeStruct(const ast::Struct* decl) {
        return b.Types().Get<sem::Struct>(decl, decl->name->symbol, utils::Empty, 4u, 4u, 4u);
    }

    // Sources in `b` point at this file, so it has to outlive the parser. Being declared before
    // `b`, it is also destroyed after it.
    std::unique_ptr<Source::File> file_;
    ProgramBuilder b;
};

TEST_F(SemHelperTest, NotAValueStructType) {
    Parse("struct S { a : i32 }\nconst s = S;");
    auto* ident = Initializer(0);
    auto* str = MakeStruct(b.AST().TypeDecls()[0]->As<ast::Struct>());
    auto* type_expr = b.create<sem::TypeExpression>(ident, nullptr, str);
    b.Sem().Add(ident, type_expr);

    SemHelper helper(&b);
    helper.ReportNotAValue(type_expr);
    EXPECT_EQ(Diagnostics(),
              "error 2:11-12 cannot use type 'S' as value\n"
              "note 1:1-7 struct 'S' declared here\n"
              "note 2:12 are you missing '()' for value constructor?\n");
    // The hint is in the identifier's file.
    EXPECT_EQ((b.Diagnostics().begin() + 2)->source.file, file_.get());
}

// A builtin type has no declaration in the source, so the "declared here" note is missing and the
// hint follows the error directly. `i32` starts at column 11 and ends at 14.
TEST_F(SemHelperTest, NotAValueBuiltinType) {
    Parse("const s = i32;");
    auto* ident = Initializer(0);
    auto* type_expr = b.create<sem::TypeExpression>(ident, nullptr, b.Types().Get<type::I32>());
    b.Sem().Add(ident, type_expr);

    SemHelper helper(&b);
    helper.ReportNotAValue(type_expr);
    EXPECT_EQ(Diagnostics(),
              "error 1:11-14 cannot use type 'i32' as value\n"
              "note 1:14 are you missing '()' for value constructor?\n");
}

// Takes the same input as the test above but enters through ValueTypeOf(), which has to find the
// entry by its AST node. It must return null and leave the same two lines, so a caller that gets
// null need not report again.
TEST_F(SemHelperTest, ValueTypeOfATypeReportsNotAValue) {
    Parse("const s = i32;");
    auto* ident = Initializer(0);
    b.Sem().Add(ident, b.create<sem::TypeExpression>(ident, nullptr, b.Types().Get<type::I32>()));

    SemHelper helper(&b);
    EXPECT_EQ(helper.ValueTypeOf(ident), nullptr);
    EXPECT_EQ(Diagnostics(),
              "error 1:11-14 cannot use type 'i32' as value\n"
              "note 1:14 are you missing '()' for value constructor?\n");
}

TEST_F(SemHelperTest, WrongKindNotesTheDeclaration) {
    Parse("fn f() {\n  let x = 1;\n  _ = x;\n}");
    auto* body = b.AST().Functions()[0]->body;
    auto* let = body->statements[0]->As<ast::VariableDeclStatement>()->variable;
    auto* x = body->statements[1]->As<ast::AssignmentStatement>()->rhs;
    auto* i32 = b.Types().Get<type::I32>();
    auto* var = b.create<sem::LocalVariable>(let, i32, sem::EvaluationStage::kRuntime,
                                             builtin::AddressSpace::kUndefined,
                                             builtin::Access::kUndefined, nullptr);
    auto* user = b.create<sem::VariableUser>(x->As<ast::IdentifierExpression>(), nullptr, var);
    b.Sem().Add(x, user);

    SemHelper helper(&b);
    helper.ReportWrongExpressionKind(user, "type");
    EXPECT_EQ(Diagnostics(),
              "error 3:7-8 cannot use let 'x' as type\n"
              "note 2:7-8 let 'x' declared here\n");
}

TEST_F(SemHelperTest, DescribeExpression) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    Parse(
        "var<private> v : i32;\nconst c = 1;\noverride o : i32;\nfn f(p : i32) {}\n"
        "struct S { a : i32 }");
    SemHelper helper(&b);
    auto* i32 = b.Types().Get<type::I32>();
    // One identifier serves as the AST node of the expressions described below, since the expected
    // texts come from the semantic objects. It is created after Parse(), which would otherwise
    // have discarded it.
    auto* e = b.Expr("e");

    // Wraps each declaration in a GlobalVariable, even the function parameter. The expected
    // "parameter 'p'" therefore shows that the wording follows the class of the declaration, not
    // that of the semantic variable.
    auto user_of = [&](const ast::Variable* decl) {
        auto* var = b.create<sem::GlobalVariable>(decl, i32, sem::EvaluationStage::kRuntime,
                                                  builtin::AddressSpace::kUndefined,
                                                  builtin::Access::kUndefined);
        return helper.DescribeExpression(b.create<sem::VariableUser>(e, nullptr, var));
    };
    auto& globals = b.AST().GlobalVariables();
    EXPECT_EQ(user_of(globals[0]), "var 'v'");
    EXPECT_EQ(user_of(globals[1]), "const 'c'");
    EXPECT_EQ(user_of(globals[2]), "override 'o'");
    auto* func = b.AST().Functions()[0];
    EXPECT_EQ(user_of(func->params[0]), "parameter 'p'");

    auto* ref = b.Types().Get<type::Reference>(i32, builtin::AddressSpace::kFunction,
                                               builtin::Access::kReadWrite);
    EXPECT_EQ(helper.DescribeExpression(b.create<sem::ValueExpression>(
                  e, ref, sem::EvaluationStage::kRuntime, nullptr, nullptr, false)),
              "value expression of type 'ref<function, i32, read_write>'");
    // TypeName() looks through the reference to the stored type, while RawTypeName() keeps the
    // reference with its address space and access.
    EXPECT_EQ(helper.TypeName(ref), "i32");
    EXPECT_EQ(helper.RawTypeName(ref), "ref<function, i32, read_write>");

    auto* str = MakeStruct(b.AST().TypeDecls()[0]->As<ast::Struct>());
    EXPECT_EQ(helper.DescribeExpression(b.create<sem::TypeExpression>(e, nullptr, str)),
              "type 'S'");
    // The word before the quotes depends on the enum class of the expression, so two
    // instantiations are tried.
    EXPECT_EQ(helper.DescribeExpression(b.create<sem::BuiltinEnumExpression<builtin::Access>>(
                  e, nullptr, builtin::Access::kRead)),
              "access 'read'");
    EXPECT_EQ(helper.DescribeExpression(b.create<sem::BuiltinEnumExpression<builtin::TexelFormat>>(
                  e, nullptr, builtin::TexelFormat::kR32Float)),
              "texel format 'r32float'");
    // Checked before the null case, so that the internal error found afterwards can come from
    // nothing but the null call.
    EXPECT_EQ(Diagnostics(), "");

    // A null expression still yields a printable text, so a message being built around it can be
    // finished.
    EXPECT_EQ(helper.DescribeExpression(nullptr), "<unknown>");
    EXPECT_EQ(Diagnostics(), "ice unhandled sem::Expression type: <null>\n");
}

TEST_F(SemHelperTest, MissingEntryIsAnInternalError) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    Parse("const a = x;\nconst b = y;");
    SemHelper helper(&b);
    auto* x = Initializer(0);
    auto* y = Initializer(1);

    // Nothing recorded yet: both ids are past the end of the table.
    EXPECT_EQ(helper.Get(x), nullptr);
    // An ASSERT, because the next lines dereference begin(), which needs at least one entry.
    ASSERT_EQ(b.Diagnostics().Count(), 1u);
    // Refers to the string inside the diagnostic list, so it is read before further lookups add to
    // that list.
    const std::string& message = b.Diagnostics().begin()->message;
    EXPECT_EQ(message.rfind("AST node 'vesk::ast::IdentifierExpression' had no semantic info\n"
                            "At: test.wgsl:1:11",
                            0),
              0u)
        << message;
    // The address differs from run to run, so the test looks for the label and not the value.
    EXPECT_NE(message.find("\nPointer: "), std::string::npos) << message;
    EXPECT_EQ(b.Diagnostics().begin()->system, diag::System::Resolver);

    // An entry for a later node leaves an empty slot for `x`.
    b.Sem().Add(y, b.create<sem::TypeExpression>(y, nullptr, b.Types().Get<type::I32>()));
    EXPECT_EQ(helper.Get<sem::Expression>(x), nullptr);
    // An entry of another class than the one asked for.
    EXPECT_EQ(helper.Get<sem::ValueExpression>(y), nullptr);
    // The matching class succeeds and adds no diagnostic. The three lines below thus come from the
    // three failed lookups: two for `x` and one for `y` with the wrong class.
    EXPECT_NE(helper.Get<sem::Expression>(y), nullptr);
    EXPECT_EQ(Diagnostics(),
              "ice AST node 'vesk::ast::IdentifierExpression' had no semantic info\n"
              "ice AST node 'vesk::ast::IdentifierExpression' had no semantic info\n"
              "ice AST node 'vesk::ast::IdentifierExpression' had no semantic info\n");
}

}  // namespace
}  // namespace vesk::resolver
