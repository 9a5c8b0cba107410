/*
 * Feeds small shader programs to the transform and compares the whole printed result with the
 * expected text. One parameterized test does the checking and a table supplies its input, so a new
 * situation needs only a new entry. The cases cover a rewritten switch, a program left alone, two
 * switches in one loop and a switch inside another.
 */
#include "vesk/transform/remove_continue_in_switch.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// One case: a program and the whole expected output.
struct Case {
    // Ends the test's name, where GoogleTest wants a unique, non-empty string without spaces or
    // dashes.
    const char* name;
    const char* wgsl;
    // Must follow the printer's layout, not the input's: "i + 1" comes back as "(i + 1)" and
    // "switch (i)" as "switch(i)".
    const char* expected;
};

class RemoveContinueInSwitchTest : public ::testing::TestWithParam<Case>,
                                   public test::TransformTestBase {};

TEST_P(RemoveContinueInSwitchTest, Output) {
    EXPECT_EQ(RunTransform(RemoveContinueInSwitch(), GetParam().wgsl), GetParam().expected);
}

// In the first case, a 2 at the switch would set the flag, break out and reach the if, whose
// continue skips the second increment. The flag is declared inside the loop body, so it starts
// false in each round; declared outside, it would stay true after one hit. In the skipped case the
// continues belong to a nearer for, while or loop, or stand before the switch.
const Case kCases[] = {
    {"ContinueInCase", R"(
fn f() {
  var i = 0;
  loop {
    i = i + 1;
    if (i > 4) { break; }
    switch (i) {
      case 2: { continue; }
      default: {}
    }
    i = i + 1;
  }
}
)",
     R"(fn f() {
  var i = 0;
  loop {
    i = (i + 1);
    if ((i > 4)) {
      break;
    }
    var vesk_continue : bool = false;
    switch(i) {
      case 2: {
        {
          vesk_continue = true;
          break;
        }
      }
      default: {
      }
    }
    if (vesk_continue) {
      continue;
    }
    i = (i + 1);
  }
}
)"},
    {"NoContinueInSwitchIsSkipped", R"(
fn f() {
  var i = 0;
  loop {
    i = i + 1;
    if (i > 4) { break; }
    if (i == 2) { continue; }
    switch (i) {
      case 1: {
        for (var j = 0; j < 2; j++) { continue; }
        while (i < 0) { continue; }
        loop { if (i > 0) { break; } continue; }
      }
      default: {}
    }
  }
}
)",
     "<skipped>"},
    // Two continues of one switch share the flag; a second switch gets a second flag. In a
    // for-loop the continuing statement still runs after the trailing if.
    {"SharedFlagAndSecondSwitch", R"(
fn f() {
  for (var i = 0; i < 8; i++) {
    switch (i) {
      case 1: { continue; }
      case 2: { if (i > 0) { continue; } }
      default: {}
    }
    switch (i) {
      default: { continue; }
    }
  }
}
)",
     R"(fn f() {
  for(var i = 0; (i < 8); i++) {
    var vesk_continue : bool = false;
    switch(i) {
      case 1: {
        {
          vesk_continue = true;
          break;
        }
      }
      case 2: {
        if ((i > 0)) {
          {
            vesk_continue = true;
            break;
          }
        }
      }
      default: {
      }
    }
    if (vesk_continue) {
      continue;
    }
    var vesk_continue_1 : bool = false;
    switch(i) {
      default: {
        {
          vesk_continue_1 = true;
          break;
        }
      }
    }
    if (vesk_continue_1) {
      continue;
    }
  }
}
)"},
    // Only the inner switch is rewritten; the continue after it stands in the outer switch and
    // is left for another run. The source already uses the name "vesk_continue".
    {"NestedSwitchAndTakenName", R"(
var<private> vesk_continue : i32;
fn f() {
  loop {
    if (vesk_continue > 3) { break; }
    switch (vesk_continue) {
      default: {
        switch (vesk_continue) {
          case 0: { continue; }
          default: {}
        }
      }
    }
  }
}
)",
     R"(var<private> vesk_continue : i32;

fn f() {
  loop {
    if ((vesk_continue > 3)) {
      break;
    }
    switch(vesk_continue) {
      default: {
        var vesk_continue_1 : bool = false;
        switch(vesk_continue) {
          case 0: {
            {
              vesk_continue_1 = true;
              break;
            }
          }
          default: {
          }
        }
        if (vesk_continue_1) {
          continue;
        }
      }
    }
  }
}
)"},
};

// The empty prefix gives names such as RemoveContinueInSwitchTest.Output/ContinueInCase.
INSTANTIATE_TEST_SUITE_P(,
                         RemoveContinueInSwitchTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Without this function GoogleTest would number the cases instead of
                             // naming them.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::transform
