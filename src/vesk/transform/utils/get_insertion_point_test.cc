/*
 * Asks GetInsertionPoint() about statements in different positions of one parsed function and
 * checks both the returned point and the errors reported. The quiet cases come first, so that one
 * check can show that none of them raised an error. The two cases that do raise one follow.
 */
#include "vesk/transform/utils/get_insertion_point.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/if_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/info.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform::utils {
namespace {

class TransformGetInsertionPointTest : public testing::Test, public test::TransformTestBase {};

TEST_F(TransformGetInsertionPointTest, Places) {
    Program src = Parse(R"(fn g(c : bool) {
  var s : i32;
  for(var i : i32 = 0i; (i < 4i); i++) {
    s = i;
  }
  if (c) {
  } else {
    s = 1i;
  }
}
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);

    // The statements are taken by position: 0 is the variable, 1 the `for` loop and 2 the `if`. A
    // change to the source text above must keep this order.
    const ast::BlockStatement* body = Find<ast::Function>(src).at(0)->body;
    const auto* body_sem = src.Sem().Get<sem::BlockStatement>(body);
    ASSERT_NE(body_sem, nullptr);
    const ast::Statement* decl = body->statements[0];
    const auto* for_loop = body->statements[1]->As<ast::ForLoopStatement>();
    const auto* if_stmt = body->statements[2]->As<ast::IfStatement>();
    ASSERT_NE(for_loop, nullptr);
    ASSERT_NE(if_stmt, nullptr);

    // Nothing is cloned here. The builder is needed as the context's destination, whose
    // diagnostics receive the internal errors.
    ProgramBuilder b;
    CloneContext ctx(&b, &src);

    InsertionPoint point = GetInsertionPoint(ctx, decl);
    EXPECT_EQ(point.block, body_sem);
    EXPECT_EQ(point.before, decl);

    // The initializer is not in a statement list itself, so the point names the function body and
    // the loop as a whole.
    point = GetInsertionPoint(ctx, for_loop->initializer);
    EXPECT_EQ(point.block, body_sem);
    EXPECT_EQ(point.before, for_loop);

    // A statement inside the loop body: its own block.
    point = GetInsertionPoint(ctx, for_loop->body->statements[0]);
    EXPECT_EQ(point.block, src.Sem().Get(for_loop->body));
    EXPECT_EQ(point.before, for_loop->body->statements[0]);

    // Empty but without an error: code in front of the loop would run once, not before each
    // continuing step.
    point = GetInsertionPoint(ctx, for_loop->continuing);
    EXPECT_EQ(point.block, nullptr);
    EXPECT_EQ(point.before, nullptr);

    point = GetInsertionPoint(ctx, nullptr);
    EXPECT_EQ(point.block, nullptr);
    EXPECT_EQ(point.before, nullptr);
    EXPECT_TRUE(ices.Take().empty());
    EXPECT_TRUE(b.Diagnostics().IsEmpty());

    const std::vector<std::string> expected_ice{
        "expected parent of statement to be either a block or for loop"};
    // The parent of the else block is the `if` statement, which is neither a block nor a `for`
    // loop.
    point = GetInsertionPoint(ctx, if_stmt->else_statement);
    EXPECT_EQ(point.block, nullptr);
    EXPECT_EQ(point.before, nullptr);
    EXPECT_EQ(ices.Take(), expected_ice);

    // The function body has no parent statement at all.
    point = GetInsertionPoint(ctx, body);
    EXPECT_EQ(point.block, nullptr);
    EXPECT_EQ(point.before, nullptr);
    EXPECT_EQ(ices.Take(), expected_ice);
    // One error each for the else block and the function body. The diagnostics keep both, while
    // each Take() above gave only the newest.
    EXPECT_EQ(b.Diagnostics().Count(), 2u);
}

}  // namespace
}  // namespace vesk::transform::utils
