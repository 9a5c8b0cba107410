#include "vesk/transform/while_to_loop.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// A case: a whole program and its written result ("<skipped>" for the empty optional).
struct Case {
    const char* name;
    const char* wgsl;
    const char* expected;
};

class WhileToLoopTest : public ::testing::TestWithParam<Case>, public test::TransformTestBase {};

TEST_P(WhileToLoopTest, Program) {
    EXPECT_EQ(RunTransform(WhileToLoop(), GetParam().wgsl), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    WhileToLoop,
    WhileToLoopTest,
    ::testing::Values(Case{"Basic", "fn f() { var i = 0i; while (i < 4i) { i = i + 1i; } }",
                           R"(fn f() {
  var i = 0i;
  loop {
    if (!((i < 4i))) {
      break;
    }
    i = (i + 1i);
  }
}
)"},
                      Case{"NestedAndContinue",
                           "fn f() { var i = 0i; while (i < 4i) { i++; if (i == 2i) { continue; } "
                           "while (i > 9i) { break; } } }",
                           R"(fn f() {
  var i = 0i;
  loop {
    if (!((i < 4i))) {
      break;
    }
    i++;
    if ((i == 2i)) {
      continue;
    }
    loop {
      if (!((i > 9i))) {
        break;
      }
      break;
    }
  }
}
)"},
                      Case{"NoWhile", "fn f() { for (var i = 0i; i < 4i; i++) {} loop { break; } }",
                           "<skipped>"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

class ForLoopToLoopTest : public ::testing::TestWithParam<Case>, public test::TransformTestBase {};

TEST_P(ForLoopToLoopTest, Program) {
    EXPECT_EQ(RunTransform(ForLoopToLoop(), GetParam().wgsl), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    ForLoopToLoop,
    ForLoopToLoopTest,
    ::testing::Values(
        Case{"Full", "fn f() { var s = 0i; for (var i = 0i; i < 4i; i++) { s = s + i; } }",
             R"(fn f() {
  var s = 0i;
  {
    var i = 0i;
    loop {
      if (!((i < 4i))) {
        break;
      }
      s = (s + i);

      continuing {
        i++;
      }
    }
  }
}
)"},
        Case{"Bare", "fn f() { for (;;) { break; } }",
             R"(fn f() {
  loop {
    break;
  }
}
)"},
        Case{"InitializerOnly", "fn f() { for (var i = 0i;;) { if (i > 2i) { break; } } }",
             R"(fn f() {
  {
    var i = 0i;
    loop {
      if ((i > 2i)) {
        break;
      }
    }
  }
}
)"},
        Case{"ConditionOnly", "fn f() { var i = 0i; for (; i < 2i;) { i++; } }",
             R"(fn f() {
  var i = 0i;
  loop {
    if (!((i < 2i))) {
      break;
    }
    i++;
  }
}
)"},
        Case{"InitializerNameIsScopedToTheBlock",
             "fn f() { for (var i = 0i; i < 2i; i++) {} for (var i = 5i; i < 6i; i++) {} }",
             R"(fn f() {
  {
    var i = 0i;
    loop {
      if (!((i < 2i))) {
        break;
      }

      continuing {
        i++;
      }
    }
  }
  {
    var i = 5i;
    loop {
      if (!((i < 6i))) {
        break;
      }

      continuing {
        i++;
      }
    }
  }
}
)"},
        Case{"NoFor", "fn f() { var i = 0i; while (i < 4i) { i++; } }", "<skipped>"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

class LoopTransformsChainTest : public ::testing::Test, public test::TransformTestBase {};

TEST_F(LoopTransformsChainTest, WhileInForInWhile) {
    Manager manager;
    manager.Add<WhileToLoop>();
    manager.Add<ForLoopToLoop>();
    EXPECT_EQ(RunTransform(manager, R"(
fn f() {
  var i = 0i;
  while (i < 2i) {
    for (var j = 0i; j < 2i; j++) {
      while (i > 5i) { i--; }
    }
    i++;
  }
}
)"),
              R"(fn f() {
  var i = 0i;
  loop {
    if (!((i < 2i))) {
      break;
    }
    {
      var j = 0i;
      loop {
        if (!((j < 2i))) {
          break;
        }
        loop {
          if (!((i > 5i))) {
            break;
          }
          i--;
        }

        continuing {
          j++;
        }
      }
    }
    i++;
  }
}
)");
}

}  // namespace
}  // namespace vesk::transform
