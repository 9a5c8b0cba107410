// Copyright 2026 The vesk Authors

#include "vesk/utils/scope_stack.h"

#include "gtest/gtest.h"

namespace vesk::utils {
namespace {

TEST(ScopeStackTest, InnerScopesHideOuterOnes) {
    ScopeStack<int, const char*> stack;
    EXPECT_EQ(stack.Get(1), nullptr);  // set nowhere
    EXPECT_EQ(stack.Set(1, "outer"), nullptr);
    stack.Push();
    EXPECT_EQ(stack.Get(1), "outer");
    EXPECT_EQ(stack.Set(1, "inner"), nullptr);  // new in the innermost scope
    EXPECT_EQ(stack.Get(1), "inner");
    EXPECT_EQ(stack.Set(1, "inner2"), "inner");  // same scope: the previous value
    stack.Pop();
    EXPECT_EQ(stack.Get(1), "outer");
}

TEST(ScopeStackTest, OutermostScopeStays) {
    ScopeStack<int, int> stack;
    stack.Set(1, 10);
    stack.Pop();
    EXPECT_EQ(stack.Depth(), 1u);
    EXPECT_EQ(stack.Get(1), 10);
    // Deep nesting moves scopes as the stack grows.
    for (int i = 2; i < 40; i++) {
        stack.Push();
        stack.Set(i, i * 10);
    }
    EXPECT_EQ(stack.Depth(), 39u);
    for (int i = 2; i < 40; i++) {
        EXPECT_EQ(stack.Get(i), i * 10);
    }
    EXPECT_EQ(stack.Get(1), 10);
}

}  // namespace
}  // namespace vesk::utils
