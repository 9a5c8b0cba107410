// Copyright 2026 The vesk Authors
//
// Statements and control flow written by the HLSL generator, through the whole writer; the
// output compiles.

#include <string>

#include "gmock/gmock.h"
#include "vesk/writer/hlsl/generator_impl_test_support.h"

namespace vesk::writer::hlsl {
namespace {

using ::testing::HasSubstr;

// Appended to each program because `ExpectCompiles` compiles the first entry point of the result
// and fails if there is none.
constexpr const char* kEmptyMain = "@compute @workgroup_size(1) fn main() {}\n";
// What `kEmptyMain` turns into, including the `return;` the writer adds. The tests compare the
// whole output, so this text has to follow the functions under test.
constexpr const char* kEmptyMainHlsl = "[numthreads(1, 1, 1)]\nvoid main() {\n  return;\n}\n";

using HlslStatementTest = test::HlslWriterTest;

// Covers three basic forms in one program. In `g`, initializer, condition and `i++` each fit in
// the header, so a real `for` remains. In `h`, the continuing block appears twice, before
// `continue;` and at the end of the body. In `f`, `a && b` becomes an `if` on `vesk_tmp`, so `b`
// is read only when `a` is true.
TEST_F(HlslStatementTest, ForLoopContinuingAndShortCircuit) {
    Result result = Run(R"(
fn g(n : i32) -> i32 { var s = 0; for (var i = 0; i < n; i++) { s = s + i; } return s; }
fn h(n : i32) -> i32 { var i = 0; loop { if (i >= n) { break; } if (i == 2) { continue; } continuing { i = i + 1; } } return i; }
fn f(a : bool, b : bool) -> bool { return a && b; }
)" + std::string(kEmptyMain));
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.hlsl, R"(int g(int n) {
  int s = 0;
  {
    for(int i = 0; (i < n); i = (i + 1)) {
      s = (s + i);
    }
  }
  return s;
}

int h(int n) {
  int i = 0;
  while (true) {
    if ((i >= n)) {
      break;
    }
    if ((i == 2)) {
      {
        i = (i + 1);
      }
      continue;
    }
    {
      i = (i + 1);
    }
  }
  return i;
}

bool f(bool a, bool b) {
  bool vesk_tmp = a;
  if (vesk_tmp) {
    vesk_tmp = b;
  }
  return (vesk_tmp);
}

)" + std::string(kEmptyMainHlsl));
    // No internal error may have been reported, even though the text matched.
    EXPECT_TRUE(ices.Take().empty());
    ExpectCompiles(result, "Loops");
}

// One program and its expected text. `name` is both the suffix of the test's name and part of the
// file name used for compiling, so it has to be unique among the cases and made of letters, digits
// and underscores.
struct StatementCase {
    const char* name;
    std::string wgsl;  // a function `f`
    // Ends with a newline after the closing brace; `Text` adds another one for the blank line
    // before `main`.
    std::string hlsl;  // the text of `f`
};

// Joins the writer fixture with the parameter interface, so `Run` and `ExpectCompiles` can be used
// on each case.
class HlslStatementTextTest : public test::HlslWriterTest,
                              public ::testing::WithParamInterface<StatementCase> {};

// Compares the output exactly, spaces and line breaks included, so a change in layout fails here
// as well as a change in meaning.
TEST_P(HlslStatementTextTest, Text) {
    const StatementCase& c = GetParam();
    Result result = Run(c.wgsl + "\n" + kEmptyMain);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.hlsl, c.hlsl + "\n" + kEmptyMainHlsl);
    EXPECT_TRUE(ices.Take().empty());
    ExpectCompiles(result, c.name);
}

// The `for` cases differ in what leaves the header. A short-circuit condition turns the loop into
// `while (true)`, with the initializer in front and `i = (i + 1);` before `continue;` and at the
// end. A multi-line initializer alone only moves out, leaving `for(; b; b = false)`. In the nested
// loops, the `continue` after the inner loop must write the outer block, `i = (i + 1)` with its
// break-if, and not the inner `i = (i + 2)`; this checks that the callback is restored.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    HlslStatementTextTest,
    ::testing::Values(StatementCase{"Switch", R"(fn f(x : i32) -> i32 {
  var r = 0;
  switch (x) {
    case 1, 2: { r = 1; }
    case 3: { r = 2; break; }
    case 4, default: { }
  }
  return r;
})",
                                    R"(int f(int x) {
  int r = 0;
  switch(x) {
    case 1:
    case 2: {
      r = 1;
      break;
    }
    case 3: {
      r = 2;
      break;
    }
    case 4:
    default: {
      break;
    }
  }
  return r;
}
)"},
                      StatementCase{"DefaultOnlySwitch", R"(fn f(x : i32) -> i32 {
  var r = 0;
  switch (x) {
    case 7, default: { if (r == 0) { break; } r = 1; }
  }
  return r;
})",
                                    R"(int f(int x) {
  int r = 0;
  do {
    if ((r == 0)) {
      break;
    }
    r = 1;
  } while (false);
  return r;
}
)"},
                      StatementCase{"IfElseChain", R"(fn f(x : i32) -> i32 {
  if (x == 0) { return 1; } else if (x == 1) { return 2; } else if (x == 2) { return 3; } else { return 4; }
})",
                                    R"(int f(int x) {
  if ((x == 0)) {
    return 1;
  } else {
    if ((x == 1)) {
      return 2;
    } else {
      if ((x == 2)) {
        return 3;
      } else {
        return 4;
      }
    }
  }
}
)"},
                      StatementCase{"While", R"(fn f(n : i32) -> i32 {
  var i = 0;
  while (i < n) { i = i + 1; if (i == 3) { continue; } }
  return i;
})",
                                    R"(int f(int n) {
  int i = 0;
  while((i < n)) {
    i = (i + 1);
    if ((i == 3)) {
      continue;
    }
  }
  return i;
}
)"},
                      StatementCase{"WhileWithShortCircuitCondition",
                                    R"(fn f(n : i32, b : bool) -> i32 {
  var i = 0;
  while (i < n && b) { i = i + 1; }
  return i;
})",
                                    R"(int f(int n, bool b) {
  int i = 0;
  while (true) {
    bool vesk_tmp = (i < n);
    if (vesk_tmp) {
      vesk_tmp = b;
    }
    if (!((vesk_tmp))) { break; }
    i = (i + 1);
  }
  return i;
}
)"},
                      StatementCase{"ForWithShortCircuitCondition",
                                    R"(fn f(n : i32, b : bool) -> i32 {
  var s = 0;
  for (var i = 0; i < n || b; i = i + 1) { if (i == 5) { continue; } s = s + i; }
  return s;
})",
                                    R"(int f(int n, bool b) {
  int s = 0;
  {
    int i = 0;
    while (true) {
      bool vesk_tmp = (i < n);
      if (!vesk_tmp) {
        vesk_tmp = b;
      }
      if (!((vesk_tmp))) { break; }
      if ((i == 5)) {
        i = (i + 1);
        continue;
      }
      s = (s + i);
      i = (i + 1);
    }
  }
  return s;
}
)"},
                      StatementCase{"ForWithoutInitializerOrCondition", R"(fn f(n : i32) -> i32 {
  var i = 0;
  for (; ; i = i + 1) { if (i >= n) { break; } if (i == 1) { continue; } }
  for (var j = 0; j < n; ) { j = j + 1; }
  return i;
})",
                                    R"(int f(int n) {
  int i = 0;
  {
    for(; ; i = (i + 1)) {
      if ((i >= n)) {
        break;
      }
      if ((i == 1)) {
        continue;
      }
    }
  }
  {
    for(int j = 0; (j < n); ) {
      j = (j + 1);
    }
  }
  return i;
}
)"},
                      StatementCase{"ForWithMultiLineInitializer",
                                    R"(fn f(x : bool, y : bool) -> i32 {
  var n = 0;
  for (var b = x && y; b; b = false) { n = n + 1; }
  return n;
})",
                                    R"(int f(bool x, bool y) {
  int n = 0;
  {
    bool vesk_tmp = x;
    if (vesk_tmp) {
      vesk_tmp = y;
    }
    bool b = (vesk_tmp);
    for(; b; b = false) {
      n = (n + 1);
    }
  }
  return n;
}
)"},
                      StatementCase{"LoopWithBreakIfAndNesting", R"(fn f(n : i32) -> i32 {
  var i = 0;
  loop {
    loop { if (i > 2) { break; } continuing { i = i + 2; } }
    if (i == 4) { continue; }
    continuing { i = i + 1; break if i > n; }
  }
  loop { break; }
  return i;
})",
                                    R"(int f(int n) {
  int i = 0;
  while (true) {
    while (true) {
      if ((i > 2)) {
        break;
      }
      {
        i = (i + 2);
      }
    }
    if ((i == 4)) {
      {
        i = (i + 1);
        if ((i > n)) { break; }
      }
      continue;
    }
    {
      i = (i + 1);
      if ((i > n)) { break; }
    }
  }
  while (true) {
    break;
  }
  return i;
}
)"},
                      StatementCase{"BlocksAndDeclarations", R"(fn f(x : i32) -> i32 {
  const c = 4;
  const_assert c > 1;
  var y = x;
  { let z = y + c; y = z; }
  return y;
})",
                                    R"(int f(int x) {
  int y = x;
  {
    const int z = (y + 4);
    y = z;
  }
  return y;
}
)"}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

// Exercises the loop in `EmitIf` that follows else-if chains, with one `if` and 119 else-ifs.
TEST_F(HlslStatementTest, LongElseIfChain) {
    std::string wgsl = "fn f(x : i32) -> i32 {\n  var r = 0;\n  if (x == 0) { r = 0; }";
    // Starts at 1 because the opening `if` already tests 0, so the last branch tests 119.
    for (int i = 1; i < 120; i++) {
        wgsl += " else if (x == " + std::to_string(i) + ") { r = " + std::to_string(i) + "; }";
    }
    wgsl += "\n  return r;\n}\n";
    Result result = Run(wgsl + kEmptyMain);
    // The first `if` stands at indent level 1 and each else-if goes one deeper, so the test for `x
    // == i` is at level i + 1. For 119 that is level 120, or 240 spaces, and its body has 242.
    ASSERT_TRUE(result.success) << result.error;
    // The innermost branch sits 120 levels deep, and every level is closed again.
    EXPECT_THAT(result.hlsl, HasSubstr("\n" + std::string(2 * 120, ' ') + "if ((x == 119)) {\n" +
                                       std::string(2 * 121, ' ') + "r = 119;\n"));
    // `return r;` directly after a brace and with just two spaces shows that the indent has come
    // back to the function's own level after the 119 nested blocks.
    EXPECT_THAT(result.hlsl, HasSubstr("  }\n  return r;\n}\n"));
    ExpectCompiles(result, "ElseIfChain");
}

}  // namespace
}  // namespace vesk::writer::hlsl
