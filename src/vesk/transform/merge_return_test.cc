#include "vesk/transform/merge_return.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/remove_continue_in_switch.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

/// One case: a program and the whole expected output.
struct Case {
    const char* name;
    const char* wgsl;
    const char* expected;
};

class MergeReturnTest : public ::testing::TestWithParam<Case>, public test::TransformTestBase {};

TEST_P(MergeReturnTest, Output) {
    EXPECT_EQ(RunTransform(MergeReturn(), GetParam().wgsl), GetParam().expected);
    EXPECT_TRUE(ices.Take().empty());
}

const Case kCases[] = {
    {"IfThenReturn", "fn f(c : bool) -> i32 { if (c) { return 1; } return 2; }",
     R"(fn f(c : bool) -> i32 {
  var vesk_return_flag : bool;
  var vesk_return_value : i32;
  if (c) {
    {
      vesk_return_flag = true;
      vesk_return_value = 1;
    }
  }
  if (!(vesk_return_flag)) {
    {
      vesk_return_flag = true;
      vesk_return_value = 2;
    }
  }
  return vesk_return_value;
}
)"},
    // The return leaves the switch; the flag test after it leaves the loop.
    {"SwitchInLoop", R"(
fn g() {}
fn f(x : i32) -> i32 {
  loop {
    switch (x) {
      case 1: { return 1; }
      default: {}
    }
    g();
    break;
  }
  return 2;
}
)",
     R"(fn g() {
}

fn f(x : i32) -> i32 {
  var vesk_return_flag : bool;
  var vesk_return_value : i32;
  loop {
    switch(x) {
      case 1: {
        {
          vesk_return_flag = true;
          vesk_return_value = 1;
          break;
        }
      }
      default: {
      }
    }
    if (vesk_return_flag) {
      break;
    }
    g();
    break;
  }
  if (!(vesk_return_flag)) {
    {
      vesk_return_flag = true;
      vesk_return_value = 2;
    }
  }
  return vesk_return_value;
}
)"},
    // A while-loop in a loop is left like the other loops, so g = 5 does not run after the
    // return was taken.
    {"WhileInLoop", R"(
var<private> g : i32;
fn f(c : bool) -> i32 {
  loop {
    while (c) { return 1; }
    g = 5;
    break;
  }
  return 2;
}
)",
     R"(var<private> g : i32;

fn f(c : bool) -> i32 {
  var vesk_return_flag : bool;
  var vesk_return_value : i32;
  loop {
    while(c) {
      {
        vesk_return_flag = true;
        vesk_return_value = 1;
        break;
      }
    }
    if (vesk_return_flag) {
      break;
    }
    g = 5;
    break;
  }
  if (!(vesk_return_flag)) {
    {
      vesk_return_flag = true;
      vesk_return_value = 2;
    }
  }
  return vesk_return_value;
}
)"},
    // A loop that always returns is followed by a plain break; a void function gets no final
    // return; later functions get counted names, the value name only where there is a value.
    {"LoopWithoutNextAndNames", R"(
var<private> p : i32;
fn v(c : bool) {
  if (c) { return; }
  p = 1;
}
fn f(c : bool) -> i32 {
  loop {
    loop { if (c) { return 1; } return 2; }
  }
  return 3;
}
)",
     R"(var<private> p : i32;

fn v(c : bool) {
  var vesk_return_flag : bool;
  if (c) {
    {
      vesk_return_flag = true;
    }
  }
  if (!(vesk_return_flag)) {
    p = 1;
  }
}

fn f(c : bool) -> i32 {
  var vesk_return_flag_1 : bool;
  var vesk_return_value : i32;
  loop {
    loop {
      if (c) {
        {
          vesk_return_flag_1 = true;
          vesk_return_value = 1;
          break;
        }
      }
      {
        vesk_return_flag_1 = true;
        vesk_return_value = 2;
        break;
      }
    }
    break;
  }
  if (!(vesk_return_flag_1)) {
    {
      vesk_return_flag_1 = true;
      vesk_return_value = 3;
    }
  }
  return vesk_return_value;
}
)"},
    // Returns in an else-if chain and a nested block; one guard per further statement that can
    // return, each nested in the previous one.
    {"ElseIfNestedBlockAndGuards", R"(
var<private> p : i32;
fn f(x : i32) -> i32 {
  if (x == 0) { p = 1; } else if (x == 1) { return 10; } else { { return 11; } }
  p = 2;
  if (x == 2) { return 12; }
  p = 3;
  return 13;
}
)",
     R"(var<private> p : i32;

fn f(x : i32) -> i32 {
  var vesk_return_flag : bool;
  var vesk_return_value : i32;
  if ((x == 0)) {
    p = 1;
  } else if ((x == 1)) {
    {
      vesk_return_flag = true;
      vesk_return_value = 10;
    }
  } else {
    {
      {
        vesk_return_flag = true;
        vesk_return_value = 11;
      }
    }
  }
  if (!(vesk_return_flag)) {
    p = 2;
    if ((x == 2)) {
      {
        vesk_return_flag = true;
        vesk_return_value = 12;
      }
    }
    if (!(vesk_return_flag)) {
      p = 3;
      {
        vesk_return_flag = true;
        vesk_return_value = 13;
      }
    }
  }
  return vesk_return_value;
}
)"},
    // Entry points, single returns and functions that never return are left alone.
    {"NothingToMergeIsSkipped", R"(
var<private> p : i32;
fn one(a : i32) -> i32 { let b = a + 1; return b; }
fn none() { p = 1; }
@fragment fn main() { if (p == 0) { return; } p = 2; }
)",
     "<skipped>"},
};

INSTANTIATE_TEST_SUITE_P(,
                         MergeReturnTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

class MergeReturnDepthTest : public ::testing::Test, public test::TransformTestBase {};

TEST_F(MergeReturnDepthTest, FlatInputGivesDeepOutputWithoutCrash) {
    // 20000 guards nest inside each other; the result must be rejected, not crash.
    std::string wgsl = "fn f(c : i32) -> i32 {\n";
    for (int k = 0; k < 20000; k++) {
        const std::string n = std::to_string(k);
        wgsl += "  if (c == " + n + ") { return " + n + "; }\n";
    }
    wgsl += "  return -1;\n}\n";
    Program src = Parse(wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap in, out;
    auto result = MergeReturn().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_EQ(Errors(*result), "statement nesting depth / chaining length exceeds limit of 127\n");
}

/// @returns the names of the WGSL files of the corpus, sorted
std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

class ControlFlowCorpusTest : public ::testing::Test, public test::TransformTestBase {};

TEST_F(ControlFlowCorpusTest, EachTransformAlone) {
    VESK_REQUIRE_CORPUS();
    // MergeReturn, RemoveContinueInSwitch and DemoteToHelper, each alone, over every valid
    // corpus program: nothing to do, or a valid program that re-reads.
    const std::unique_ptr<Transform> transforms[] = {
        std::make_unique<MergeReturn>(),
        std::make_unique<RemoveContinueInSwitch>(),
        std::make_unique<DemoteToHelper>(),
    };
    size_t valid_inputs = 0;
    size_t changed[3] = {};
    for (const std::string& name : CorpusFiles()) {
        SCOPED_TRACE(name);
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!Parse(text.str()).IsValid()) {
            continue;
        }
        valid_inputs++;
        for (size_t i = 0; i < 3; i++) {
            const std::string result = RunTransform(*transforms[i], text.str());
            EXPECT_EQ(result.rfind("<invalid", 0), std::string::npos) << result;
            if (result != "<skipped>") {
                changed[i]++;
            }
        }
    }
    EXPECT_GT(valid_inputs, 60u);
    // Several programs return early from helpers, and several discard.
    EXPECT_GT(changed[0], 0u);
    EXPECT_GT(changed[2], 0u);
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
