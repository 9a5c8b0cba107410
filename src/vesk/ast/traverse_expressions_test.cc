/*
 * Exercises TraverseExpressions on trees that come from parsed WGSL text or straight from the
 * builder. The fixture's Parse() wraps an expression in a global constant, returns its initializer
 * and keeps the owning builder in the fixture, so the pointer stays usable in the test. Callbacks
 * record the visited nodes through Label(), and the tests compare that string, the return value
 * and the diagnostics list. The last two tests create nodes by hand: one uses a class the walker
 * cannot handle, the other a very deep chain.
 */
#include "vesk/ast/traverse_expressions.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/const.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/unary_op_expression.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::ast::traverse_test {

/// An expression class the walker does not know.
class UnknownExpression final : public utils::Castable<UnknownExpression, Expression> {
  public:
    UnknownExpression(ProgramID pid, NodeID nid, const Source& src) : Base(pid, nid, src) {}
    const UnknownExpression* Clone(CloneContext&) const override { return nullptr; }
};

}  // namespace vesk::ast::traverse_test

// The qualified class name is what UnknownClassIsAnInternalError expects to find in the error
// message.
VESK_INSTANTIATE_TYPEINFO(vesk::ast::traverse_test::UnknownExpression);

namespace vesk::ast {
namespace {

class TraverseExpressionsTest : public testing::Test {
  protected:
    /// @returns the initializer of `const x = <expr>;`
    const Expression* Parse(const std::string& expr) {
        // The parser gets a raw pointer to the file, so the fixture owns it. A later Parse()
        // replaces both file and builder, so pointers from an earlier call must not be used after
        // it.
        file_ = std::make_unique<Source::File>("test.wgsl", "const x = " + expr + ";");
        reader::wgsl::ParserImpl parser(file_.get());
        EXPECT_TRUE(parser.Parse()) << parser.builder().Diagnostics().Str();
        // The nodes belong to the builder, which would otherwise die with the local parser on
        // return.
        builder_ = std::move(parser.builder());
        return builder_.AST().GlobalVariables()[0]->initializer;
    }

    /// @returns a short label: the name of an identifier, else a class letter
    static std::string Label(const Expression* expr) {
        if (auto* ident = expr->As<IdentifierExpression>()) {
            return ident->identifier->symbol.Name();
        }
        // Keeps what follows the last colon: "vesk::ast::CallExpression" becomes
        // "<CallExpression>". A name without a colon stays whole, because npos + 1 wraps to 0.
        const std::string name = expr->TypeInfo().name;
        return "<" + name.substr(name.rfind(':') + 1) + ">";
    }

    // Declared before the builder, so it is destroyed after it.
    std::unique_ptr<Source::File> file_;
    ProgramBuilder builder_;
    diag::List diagnostics_;
};

constexpr const char* kExpr = "a[b] + f(c, -d.x)";

TEST_F(TraverseExpressionsTest, LeftToRightPreOrderWithDepths) {
    std::string seen;
    EXPECT_TRUE(
        TraverseExpressions(Parse(kExpr), diagnostics_, [&](const Expression* e, size_t depth) {
            seen += Label(e) + std::to_string(depth) + " ";
            return TraverseAction::kDescend;
        }));
    // Depth counts the steps from the root, which has depth 0. For d these are the call (1), the
    // negation (2), the member access (3) and d itself (4).
    EXPECT_EQ(seen,
              "<BinaryExpression>0 <IndexAccessorExpression>1 a2 b2 <CallExpression>1 c2 "
              "<UnaryOpExpression>2 <MemberAccessorExpression>3 d4 ");
    EXPECT_EQ(diagnostics_.Count(), 0u);
}

TEST_F(TraverseExpressionsTest, RightToLeftVisitsLastOperandFirst) {
    std::string seen;
    EXPECT_TRUE(TraverseExpressions<TraverseOrder::RightToLeft>(Parse(kExpr), diagnostics_,
                                                                [&](const Expression* e) {
                                                                    seen += Label(e) + " ";
                                                                    return TraverseAction::kDescend;
                                                                }));
    // Parents still come before their children; just the order among siblings is reversed, so b
    // precedes a and the negation precedes c.
    EXPECT_EQ(seen,
              "<BinaryExpression> <CallExpression> <UnaryOpExpression> "
              "<MemberAccessorExpression> d c <IndexAccessorExpression> b a ");
}

TEST_F(TraverseExpressionsTest, CallbackOfOneClassSeesOnlyThatClass) {
    // The call's target and the member name are not operands.
    std::string seen;
    // The parameter type of the callback selects the nodes it sees. The walk still descends
    // through the other classes, or it would not reach these identifiers.
    EXPECT_TRUE(TraverseExpressions(Parse(kExpr), diagnostics_, [&](const IdentifierExpression* e) {
        seen += Label(e) + " ";
        return TraverseAction::kDescend;
    }));
    EXPECT_EQ(seen, "a b c d ");
}

TEST_F(TraverseExpressionsTest, SkipAndStop) {
    std::string seen;
    EXPECT_TRUE(TraverseExpressions(Parse(kExpr), diagnostics_, [&](const Expression* e) {
        seen += Label(e) + " ";
        if (e->Is<CallExpression>()) {
            // Skipping leaves out the arguments c and -d.x, and the walk still returns true.
            return TraverseAction::kSkip;
        }
        return TraverseAction::kDescend;
    }));
    EXPECT_EQ(seen, "<BinaryExpression> <IndexAccessorExpression> a b <CallExpression> ");

    seen.clear();
    EXPECT_TRUE(TraverseExpressions(Parse(kExpr), diagnostics_, [&](const Expression* e) {
        seen += Label(e) + " ";
        // Stopping at b also drops the call, a sibling of the index access that was still to come.
        // A stop requested by the callback is not a failure, so the result is true.
        return Label(e) == "b" ? TraverseAction::kStop : TraverseAction::kDescend;
    }));
    EXPECT_EQ(seen, "<BinaryExpression> <IndexAccessorExpression> a b ");
}

TEST_F(TraverseExpressionsTest, UnknownClassIsAnInternalError) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    auto* unknown = builder_.create<traverse_test::UnknownExpression>(Source{});
    auto* root = builder_.create<UnaryOpExpression>(Source{}, UnaryOp::kNegation, unknown);
    size_t visited = 0;
    EXPECT_FALSE(TraverseExpressions(root, diagnostics_, [&](const Expression*) {
        visited++;
        return TraverseAction::kDescend;
    }));
    // The callback ran for the negation and for the unknown node itself, although the walk then
    // fails.
    EXPECT_EQ(visited, 2u);
    ASSERT_EQ(diagnostics_.Count(), 1u);
    auto& ice = *diagnostics_.begin();
    EXPECT_EQ(ice.severity, diag::Severity::kInternalCompilerError);
    EXPECT_EQ(ice.system, diag::System::AST);
    EXPECT_EQ(ice.message,
              "unhandled expression type: vesk::ast::traverse_test::UnknownExpression");

    // A fresh list, so that the count of 1 covers the null root alone.
    diag::List null_diagnostics;
    EXPECT_FALSE(TraverseExpressions(nullptr, null_diagnostics,
                                     [&](const Expression*) { return TraverseAction::kDescend; }));
    ASSERT_EQ(null_diagnostics.Count(), 1u);
    EXPECT_EQ(null_diagnostics.begin()->message, "unhandled expression type: <null>");
}

TEST_F(TraverseExpressionsTest, DeepTreeNeedsNoRecursion) {
    // Deep enough that a walker using one stack frame per level would be likely to overflow the
    // stack. The tree is built in a loop from the innermost node outwards, without the parser.
    constexpr size_t kDepth = 200000;
    const Expression* expr = builder_.Expr("x");
    for (size_t i = 0; i < kDepth; i++) {
        expr = builder_.create<UnaryOpExpression>(Source{}, UnaryOp::kNegation, expr);
    }
    size_t max_depth = 0;
    EXPECT_TRUE(TraverseExpressions(expr, diagnostics_, [&](const Expression*, size_t depth) {
        max_depth = std::max(max_depth, depth);
        return TraverseAction::kDescend;
    }));
    // The outermost negation has depth 0, so x, below 200000 negations, has depth 200000.
    EXPECT_EQ(max_depth, kDepth);
}

}  // namespace
}  // namespace vesk::ast
