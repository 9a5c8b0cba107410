// Copyright 2026 The vesk Authors
//
// Tests of validator rules on hand-made trees: Validator::EnclosingContinuing, including the
// for-loop continuing statement, which WGSL text cannot place a break, continue or return in,
// and the assignment rule given a statement that is no assignment.

#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/loop_statement.h"
#include "vesk/ast/return_statement.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/resolver/sem_helper.h"
#include "vesk/resolver/validator.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/for_loop_statement.h"
#include "vesk/sem/loop_statement.h"
#include "vesk/source.h"
#include "vesk/type/i32.h"
#include "vesk/type/manager.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::resolver {
namespace {

class ValidatorHandMadeTest : public testing::Test {
  protected:
    const ast::BlockStatement* Block() {
        return b.create<ast::BlockStatement>(Source{}, utils::Empty, utils::Empty);
    }

    ProgramBuilder b;
    SemHelper sem{&b};
    EnabledExtensions extensions;
    AtomicCompositeInfo atomic_composite_info;
    ValidStorageLayouts valid_storage_layouts;
    Validator v{&b, sem, extensions, atomic_composite_info, valid_storage_layouts};
};

// loop { continuing { loop { return; } } }: the inner loop ends the search only when asked to.
TEST_F(ValidatorHandMadeTest, LoopInsideContinuing) {
    // Semantic nodes made by hand without a function
    ::vesk::test::ExpectedIces expected_ices;
    auto* ret = b.create<ast::ReturnStatement>(Source{});
    auto* inner_body = Block();
    auto* inner_loop = b.create<ast::LoopStatement>(Source{}, inner_body, nullptr, utils::Empty);
    auto* continuing = Block();
    auto* outer_body = Block();
    auto* outer_loop = b.create<ast::LoopStatement>(Source{}, outer_body, continuing, utils::Empty);

    auto* s_fn = b.create<sem::BlockStatement>(Block(), nullptr, nullptr);
    auto* s_outer = b.create<sem::LoopStatement>(outer_loop, s_fn, nullptr);
    auto* s_outer_body = b.create<sem::LoopBlockStatement>(outer_body, s_outer, nullptr);
    auto* s_continuing =
        b.create<sem::LoopContinuingBlockStatement>(continuing, s_outer_body, nullptr);
    auto* s_inner = b.create<sem::LoopStatement>(inner_loop, s_continuing, nullptr);
    auto* s_inner_body = b.create<sem::LoopBlockStatement>(inner_body, s_inner, nullptr);
    auto* s_ret = b.create<sem::Statement>(ret, s_inner_body, nullptr);

    EXPECT_EQ(v.EnclosingContinuing(true, s_ret), nullptr);
    EXPECT_EQ(v.EnclosingContinuing(false, s_ret), continuing);
    EXPECT_EQ(v.EnclosingContinuing(true, s_continuing), continuing);
    EXPECT_EQ(v.EnclosingContinuing(true, s_outer_body), nullptr);
    EXPECT_EQ(v.EnclosingContinuing(false, nullptr), nullptr);
}

// for (; ; <continuing>) { <body> }
TEST_F(ValidatorHandMadeTest, ForLoopContinuingStatement) {
    // Semantic nodes made by hand without a function
    ::vesk::test::ExpectedIces expected_ices;
    auto* cont = b.create<ast::BreakStatement>(Source{});
    auto* body = Block();
    auto* in_body = b.create<ast::BreakStatement>(Source{});
    auto* for_loop =
        b.create<ast::ForLoopStatement>(Source{}, nullptr, nullptr, cont, body, utils::Empty);

    auto* s_fn = b.create<sem::BlockStatement>(Block(), nullptr, nullptr);
    auto* s_for = b.create<sem::ForLoopStatement>(for_loop, s_fn, nullptr);
    auto* s_cont = b.create<sem::Statement>(cont, s_for, nullptr);
    auto* s_body = b.create<sem::LoopBlockStatement>(body, s_for, nullptr);
    auto* s_in_body = b.create<sem::Statement>(in_body, s_body, nullptr);

    EXPECT_EQ(v.EnclosingContinuing(true, s_cont), cont);
    EXPECT_EQ(v.EnclosingContinuing(false, s_cont), cont);
    EXPECT_EQ(v.EnclosingContinuing(true, s_in_body), nullptr);
    EXPECT_EQ(v.EnclosingContinuing(false, s_in_body), nullptr);
}

TEST_F(ValidatorHandMadeTest, AssignmentRuleRejectsOtherStatements) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    auto* stmt = b.create<ast::BreakStatement>(Source{});
    EXPECT_FALSE(v.Assignment(stmt, b.Types().Get<type::I32>()));
    ASSERT_EQ(b.Diagnostics().Count(), 1u);
    const diag::Diagnostic& d = *b.Diagnostics().begin();
    EXPECT_EQ(d.severity, diag::Severity::kInternalCompilerError);
    EXPECT_NE(d.message.find("invalid assignment statement"), std::string::npos) << d.message;
}

}  // namespace
}  // namespace vesk::resolver
