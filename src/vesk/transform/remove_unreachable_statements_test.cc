/*
 * Compares printed WGSL: each test parses a shader, applies the transform directly and matches the
 * whole output text, so expected strings follow the printer's layout and added parentheses, not
 * the input's.
 */
#include "vesk/transform/remove_unreachable_statements.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class RemoveUnreachableStatementsTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs the transform on `wgsl`; the result, if any, must resolve.
    std::string Run(const std::string& wgsl) {
        Program src = Parse(wgsl);
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        DataMap in, out;
        auto result = RemoveUnreachableStatements().Apply(&src, in, out);
        // An empty result means there was nothing to delete; the marker keeps that apart from a
        // program printed unchanged.
        if (!result) {
            return "<skipped>";
        }
        EXPECT_TRUE(result->IsValid()) << Errors(*result);
        return Str(*result);
    }
};

// The `return` sits in an `if` without an else, so `a = 2i` can still run.
TEST_F(RemoveUnreachableStatementsTest, NothingUnreachableIsSkipped) {
    EXPECT_EQ(Run("fn f() { var a : i32; if (a == 1i) { return; } a = 2i; }"), "<skipped>");
}

TEST_F(RemoveUnreachableStatementsTest, StatementsAfterReturn) {
    EXPECT_EQ(Run("fn f() { var a : i32; var b : i32; return; a = 1i; b = 2i; }"),
              R"(fn f() {
  var a : i32;
  var b : i32;
  return;
}
)");
}

// The `break` under `if (a > 2i)` can leave the outer loop, so the switch after it stays, while
// the `if` and inner loop following `continue` go whole, nested statements included.
TEST_F(RemoveUnreachableStatementsTest, AfterBreakContinueAndWholeNestedStatements) {
    EXPECT_EQ(Run(R"(
fn f() {
  var a : i32;
  loop {
    if (a > 2i) {
      break;
      a = 1i;
    }
    a = a + 1i;
    continue;
    if (a == 0i) {
      return;
      a = 2i;
    }
    loop {
      break;
    }
  }
  switch (a) {
    case 1i: {
      break;
      a = 3i;
    }
    default: {
    }
  }
}
)"),
              R"(fn f() {
  var a : i32;
  loop {
    if ((a > 2i)) {
      break;
    }
    a = (a + 1i);
    continue;
  }
  switch(a) {
    case 1i: {
      break;
    }
    default: {
    }
  }
}
)");
}

}  // namespace
}  // namespace vesk::transform
