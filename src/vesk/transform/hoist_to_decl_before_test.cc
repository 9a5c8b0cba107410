/*
 * Checks where hoisted declarations, inserted statements and replacements land when a program is
 * cloned, by comparing the written result with the expected text. A test loads a source program,
 * looks up its nodes, and passes a callback that registers edits for them; a small transform runs
 * the callback, clones, and returns the new program. The nodes given to the edits belong to the
 * loaded source, while the statements they insert are made in the destination builder. A second,
 * parameterized group feeds in statements that nothing can be placed before, and expects an
 * internal error and unchanged text.
 */
#include "vesk/transform/hoist_to_decl_before.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/for_loop_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/info.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/value_expression.h"
#include "vesk/transform/test_support.h"
#include "vesk/type/type.h"

namespace vesk::transform {
namespace {

using VariableKind = HoistToDeclBefore::VariableKind;

/// The edits of a test transform, made on the clone context and the hoisting utility of one run.
using Edit = std::function<void(const Program& src, ProgramBuilder& b, HoistToDeclBefore& hoist)>;

/// A transform that makes the edits of the test with a HoistToDeclBefore and clones the program.
class HoistTransform : public Transform {
  public:
    explicit HoistTransform(Edit edit) : edit_(std::move(edit)) {}

    // The order matters: the edits only register replacements and builders on the context, and
    // Clone() runs them. `hoist` is a local of this call, so the state that those builders refer
    // to is still alive then. The builder is moved into the Program last, once the clone has
    // filled it.
    std::optional<Program> Apply(const Program* src, const DataMap&, DataMap&) const override {
        ProgramBuilder b;
        CloneContext ctx(&b, src);
        HoistToDeclBefore hoist(ctx);
        edit_(*src, b, hoist);
        ctx.Clone();
        return Program(std::move(b));
    }

  private:
    Edit edit_;
};

/// Loads the program of a test; fails the test when it cannot be used.
#define LOAD_OR_SKIP(wgsl)                                                     \
    do {                                                                       \
        if (!Load(wgsl)) {                                                     \
            ADD_FAILURE() << "the program of the test is not valid: " << wgsl; \
            return;                                                            \
        }                                                                      \
    } while (false)

// Load() must fill src_ before the lookups or Run() are used, since the nodes the lookups return
// belong to src_. Loading again would leave nodes taken earlier pointing into the replaced
// program. valid_ and errors_ describe the latest Run() only.
class TransformHoistToDeclBeforeTest : public testing::Test, public test::TransformTestBase {
  protected:
    /// The functions f() -> bool and h() -> i32 that the programs of the tests call.
    static constexpr const char* kCallees = R"(fn f() -> bool {
  return true;
}

fn h() -> i32 {
  return 1i;
}

)";

    /// Parses kCallees followed by `wgsl`.
    /// @returns false when the program cannot be used
    bool Load(const std::string& wgsl) {
        // The callees come first and contain no calls, so F(0) and H(0) are the first calls in the
        // test's own text, and the test's function is the last one in the module.
        src_ = Parse(kCallees + wgsl);
        EXPECT_TRUE(src_.IsValid()) << Errors(src_);
        return src_.IsValid() && IsResolved(src_);
    }

    /// Runs the test transform with `edit` on the program loaded last.
    /// @returns the written result, without kCallees
    std::string Run(const Edit& edit) {
        DataMap inputs;
        DataMap outputs;
        std::optional<Program> out = HoistTransform(edit).Apply(&src_, inputs, outputs);
        if (!out) {
            return "<no program>";
        }
        // Kept in members because `out` ends with this call and the returned text does not tell
        // whether the program is valid.
        valid_ = out->IsValid();
        errors_ = Errors(*out);
        std::string text = Str(*out);
        const std::string callees = kCallees;
        // The callees are cut off only when they come out unchanged at the very start. If an edit
        // disturbed them, the whole text is returned and the comparison in the test shows the
        // difference.
        if (text.compare(0, callees.size(), callees) == 0) {
            text = text.substr(callees.size());
        }
        return text;
    }

    /// @returns the semantic expression of `expr`
    const sem::ValueExpression* Sem(const ast::Expression* expr) const {
        return src_.Sem().GetVal(expr);
    }
    /// @returns the semantic statement of `stmt`
    const sem::Statement* Sem(const ast::Statement* stmt) const { return src_.Sem().Get(stmt); }

    /// @returns the n-th call of f()
    const ast::CallExpression* F(size_t n = 0) const { return Calls(src_, "f").at(n); }
    /// @returns the n-th call of h()
    const ast::CallExpression* H(size_t n = 0) const { return Calls(src_, "h").at(n); }

    /// @returns the first for-loop
    const ast::ForLoopStatement* ForLoop() const { return Find<ast::ForLoopStatement>(src_).at(0); }

    /// @returns the declaration `var <name> : i32;` made in `b`
    static const ast::Statement* Decl(ProgramBuilder& b, const char* name) {
        return b.Decl(b.Var(Source{}, name, b.ty.i32()));
    }

    /// The program loaded last
    Program src_;
    /// Whether the last result was valid
    bool valid_ = false;
    /// The errors of the last result
    std::string errors_;
};

TEST_F(TransformHoistToDeclBeforeTest, ForLoopCondition) {
    LOAD_OR_SKIP(R"(fn g() {
  var s : i32;
  for(var i : i32 = 0i; f(); i++) {
    s = i;
  }
}
)");
    EXPECT_EQ(Run([&](const Program&, ProgramBuilder&, HoistToDeclBefore& hoist) {
                  // The statement holding this call is the for-loop itself, so the declaration
                  // joins the loop's condition list. It therefore opens the body of the new
                  // `loop`, where f() is evaluated again for each test, and the break test reads
                  // `x` in place of the call.
                  EXPECT_TRUE(hoist.Add(Sem(F()), F(), VariableKind::kLet, "x"));
              }),
              R"(fn g() {
  var s : i32;
  {
    var i : i32 = 0i;
    loop {
      let x : bool = f();
      if (!(x)) {
        break;
      }
      {
        s = i;
      }

      continuing {
        i++;
      }
    }
  }
}
)");
    EXPECT_TRUE(valid_) << errors_;
    EXPECT_TRUE(ices.Take().empty());
}

// The `if` stands directly in a block, so the declaration goes into that block's statement list
// and no rewrite is registered. Only an `if` whose parent is another `if` needs the else block of
// the next test.
TEST_F(TransformHoistToDeclBeforeTest, PlainIfConditionGoesBeforeTheIf) {
    LOAD_OR_SKIP(R"(fn g() {
  var s : i32;
  if (f()) {
    s = 1i;
  }
}
)");
    EXPECT_EQ(Run([&](const Program&, ProgramBuilder&, HoistToDeclBefore& hoist) {
                  EXPECT_TRUE(hoist.Add(Sem(F()), F(), VariableKind::kLet, "x"));
              }),
              R"(fn g() {
  var s : i32;
  let x : bool = f();
  if (x) {
    s = 1i;
  }
}
)");
    EXPECT_TRUE(valid_) << errors_;
}

TEST_F(TransformHoistToDeclBeforeTest, ElseIfConditionInCallOrder) {
    LOAD_OR_SKIP(R"(fn g(c : bool) {
  var s : i32;
  if (c) {
    s = 1i;
  } else if ((f() == f())) {
    s = 2i;
  } else {
    s = 3i;
  }
}
)");
    EXPECT_EQ(Run([&](const Program&, ProgramBuilder&, HoistToDeclBefore& hoist) {
                  // Both calls sit in the condition of the same else-if, so both builders join one
                  // list, which is built in the order of the Add() calls. Adding F(0) first keeps
                  // the left operand evaluated first. The name `x` is taken by then, so the second
                  // request for it yields `x_1`.
                  EXPECT_TRUE(hoist.Add(Sem(F(0)), F(0), VariableKind::kLet, "x"));
                  EXPECT_TRUE(hoist.Add(Sem(F(1)), F(1), VariableKind::kVar, "x"));
              }),
              R"(fn g(c : bool) {
  var s : i32;
  if (c) {
    s = 1i;
  } else {
    let x : bool = f();
    var x_1 : bool = f();
    if ((x == x_1)) {
      s = 2i;
    } else {
      s = 3i;
    }
  }
}
)");
    EXPECT_TRUE(valid_) << errors_;
}

TEST_F(TransformHoistToDeclBeforeTest, WhileCondition) {
    LOAD_OR_SKIP(R"(fn g() {
  var s : i32;
  while(f()) {
    s = 1i;
  }
}
)");
    EXPECT_EQ(Run([&](const Program&, ProgramBuilder&, HoistToDeclBefore& hoist) {
                  // A while-loop has no initializer or continuing statement, so its rewrite is a
                  // bare `loop` without an outer block. The declaration stands inside the loop,
                  // ahead of the break test, so that f() runs once per iteration as it did in the
                  // condition.
                  EXPECT_TRUE(hoist.Add(Sem(F()), F(), VariableKind::kVar, "x"));
              }),
              R"(fn g() {
  var s : i32;
  loop {
    var x : bool = f();
    if (!(x)) {
      break;
    }
    {
      s = 1i;
    }
  }
}
)");
    EXPECT_TRUE(valid_) << errors_;
}

TEST_F(TransformHoistToDeclBeforeTest, ForLoopInitializerAndContinuing) {
    LOAD_OR_SKIP(R"(fn g() {
  for(var i : i32 = h(); (i < 4i); i = (i + h())) {
  }
}
)");
    EXPECT_EQ(Run([&](const Program&, ProgramBuilder&, HoistToDeclBefore& hoist) {
                  // H(0) belongs to the initializer and H(1) to the continuing statement. Both
                  // share one loop entry but go to different lists: `init` is made once, ahead of
                  // `i` in the outer block, and `cont` in each pass through `continuing`. The
                  // condition list stays empty, yet the condition still has to become a break
                  // test, because `loop` has none of its own.
                  EXPECT_TRUE(hoist.Add(Sem(H(0)), H(0), VariableKind::kLet, "init"));
                  EXPECT_TRUE(hoist.Add(Sem(H(1)), H(1), VariableKind::kLet, "cont"));
              }),
              R"(fn g() {
  {
    let init : i32 = h();
    var i : i32 = init;
    loop {
      if (!((i < 4i))) {
        break;
      }
      {
      }

      continuing {
        let cont : i32 = h();
        i = (i + cont);
      }
    }
  }
}
)");
    EXPECT_TRUE(valid_) << errors_;
}

TEST_F(TransformHoistToDeclBeforeTest, PrepareInsertionPointAloneRewritesTheForLoop) {
    LOAD_OR_SKIP(R"(fn g() {
  var s : i32;
  for(; f(); ) {
    s = 1i;
  }
}
)");
    // A loop without initializer and continuing becomes a bare loop.
    EXPECT_EQ(Run([&](const Program&, ProgramBuilder&, HoistToDeclBefore& hoist) {
                  // Preparing creates the entry for the loop but leaves its lists empty. The
                  // rewrite looks only for the entry, so the for-loop becomes a `loop` with no new
                  // declaration, and f() stays in the break test.
                  EXPECT_TRUE(hoist.PrepareInsertionPoint(Sem(F())));
                  // A second preparation registers no second rewrite.
                  EXPECT_TRUE(hoist.PrepareInsertionPoint(Sem(F())));
              }),
              R"(fn g() {
  var s : i32;
  loop {
    if (!(f())) {
      break;
    }
    {
      s = 1i;
    }
  }
}
)");
    EXPECT_TRUE(valid_) << errors_;
    EXPECT_TRUE(ices.Take().empty());
}

TEST_F(TransformHoistToDeclBeforeTest, InsertBeforeForLoopGoesBeforeEachConditionTest) {
    LOAD_OR_SKIP(R"(fn g() {
  for(var i : i32 = 0i; (i < 4i); i++) {
  }
}
)");
    EXPECT_EQ(Run([&](const Program&, ProgramBuilder& b, HoistToDeclBefore& hoist) {
                  // Given the for-loop itself, the insertion point is before its condition, not
                  // before the whole loop, so `a` and `b` land inside the `loop` body. The
                  // statement `a` is made now and `b` only during the clone, but both are queued
                  // in the same list and keep the order of the calls.
                  EXPECT_TRUE(hoist.InsertBefore(Sem(ForLoop()), Decl(b, "a")));
                  EXPECT_TRUE(hoist.InsertBefore(Sem(ForLoop()), [&b] { return Decl(b, "b"); }));
              }),
              R"(fn g() {
  {
    var i : i32 = 0i;
    loop {
      var a : i32;
      var b : i32;
      if (!((i < 4i))) {
        break;
      }
      {
      }

      continuing {
        i++;
      }
    }
  }
}
)");
    EXPECT_TRUE(valid_) << errors_;
}

TEST_F(TransformHoistToDeclBeforeTest, ReplaceStatements) {
    LOAD_OR_SKIP(R"(fn g() {
  var s : i32;
  s = 1i;
  for(var i : i32 = 0i; (i < 4i); i++) {
  }
}
)");
    EXPECT_EQ(
        Run([&](const Program& src, ProgramBuilder& b, HoistToDeclBefore& hoist) {
            auto* assign = Find<ast::AssignmentStatement>(src).at(0);
            // The assignment stands in a block, so preparing its insertion point changes nothing
            // and only the statement is swapped.
            EXPECT_TRUE(hoist.Replace(Sem(assign), Decl(b, "r")));
            // The continuing statement of a for-loop has no statement list around it, so preparing
            // it marks the loop for rewriting. The rewrite clones the continuing statement through
            // the context, which puts `c` in place of `i++` inside the `continuing` block.
            EXPECT_TRUE(hoist.Replace(Sem(ForLoop()->continuing), [&b] { return Decl(b, "c"); }));
        }),
        R"(fn g() {
  var s : i32;
  var r : i32;
  {
    var i : i32 = 0i;
    loop {
      if (!((i < 4i))) {
        break;
      }
      {
      }

      continuing {
        var c : i32;
      }
    }
  }
}
)");
    EXPECT_TRUE(valid_) << errors_;
}

TEST_F(TransformHoistToDeclBeforeTest, NamesAndKinds) {
    LOAD_OR_SKIP(R"(fn g() {
  let a = ((f() == f()) == f());
  let b = (2i * 3i);
}
)");
    EXPECT_EQ(Run([&](const Program& src, ProgramBuilder&, HoistToDeclBefore& hoist) {
                  EXPECT_TRUE(hoist.Add(Sem(F(0)), F(0), VariableKind::kVar, "var_for_index"));
                  EXPECT_TRUE(hoist.Add(Sem(F(1)), F(1), VariableKind::kVar, "var_for_index"));
                  // An empty prefix makes the symbol table use its default name, here
                  // `vesk_symbol`.
                  EXPECT_TRUE(hoist.Add(Sem(F(2)), F(2), VariableKind::kLet, ""));
                  // The last binary expression is the multiplication; the comparisons stand in the
                  // earlier statement.
                  auto* mul = Find<ast::BinaryExpression>(src).back();
                  // For a const no type is looked up or written, so the result is `const c = (2i *
                  // 3i)`, whereas the var and let declarations above spell out `bool`.
                  EXPECT_TRUE(hoist.Add(Sem(mul), mul, VariableKind::kConst, "c"));
              }),
              R"(fn g() {
  var var_for_index : bool = f();
  var var_for_index_1 : bool = f();
  let vesk_symbol : bool = f();
  let a = ((var_for_index == var_for_index_1) == vesk_symbol);
  const c = (2i * 3i);
  let b = c;
}
)");
    EXPECT_TRUE(valid_) << errors_;
}

/// One insertion that the utility refuses.
struct RefusedCase {
    const char* name;
    /// Picks the statement to insert before
    std::function<const ast::Statement*(const Program&)> pick;
    /// The internal error
    const char* ice;
};

// Lets GoogleTest print the case by its name when it describes the parameter.
std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.name;
}

class TransformHoistToDeclBeforeRefusedTest : public TransformHoistToDeclBeforeTest,
                                              public testing::WithParamInterface<RefusedCase> {};

TEST_P(TransformHoistToDeclBeforeRefusedTest, ReportsAndRegistersNothing) {
    const std::string wgsl = R"(fn g(c : bool) {
  var s : i32;
  for(var i : i32 = 0i; (i < 4i); i++) {
    s = i;
  }
  if (c) {
    s = 1i;
  }
}
)";
    LOAD_OR_SKIP(wgsl);
    const RefusedCase& c = GetParam();
    const sem::Statement* before = Sem(c.pick(src_));
    // A null statement would be refused too, but with a different internal error, so the case
    // would not reach the branch it is meant for.
    ASSERT_NE(before, nullptr);
    const std::vector<std::string> expected_ices{c.ice};
    // The expected text is the source itself: a refused call must leave behind neither an
    // insertion nor a loop rewrite.
    EXPECT_EQ(Run([&](const Program&, ProgramBuilder& b, HoistToDeclBefore& hoist) {
                  // Builders, so that a refused statement leaves no node outside the tree.
                  EXPECT_FALSE(hoist.InsertBefore(before, [&b] { return Decl(b, "a"); }));
                  EXPECT_EQ(ices.Take(), expected_ices);
                  // The null pointer selects the overload taking a statement, since a pointer
                  // conversion ranks above building a std::function. That overload only prepares
                  // the insertion point, which has to fail in the same way.
                  EXPECT_FALSE(hoist.InsertBefore(before, nullptr));
                  EXPECT_EQ(ices.Take(), expected_ices);
                  // Replace() prepares first and registers the replacement only on success, so the
                  // body is still there in the result.
                  EXPECT_FALSE(hoist.Replace(before, [&b] { return Decl(b, "r"); }));
                  EXPECT_EQ(ices.Take(), expected_ices);
              }),
              wgsl);
    // The internal errors went into the destination's diagnostics.
    EXPECT_FALSE(valid_);
}

INSTANTIATE_TEST_SUITE_P(
    Transform,
    TransformHoistToDeclBeforeRefusedTest,
    testing::Values(
        RefusedCase{"FunctionBody",
                    [](const Program& p) {
                        // The last function is g(). Its body block has no parent statement, so
                        // there is no list to insert into.
                        return test::TransformTestBase::Find<ast::Function>(p).back()->body;
                    },
                    "unhandled expression parent statement type: <none> (statement "
                    "vesk::sem::FunctionBlockStatement has no parent statement)"},
        RefusedCase{"ForLoopBody",
                    [](const Program& p) {
                        // The body's parent is the for-loop, but it is neither the initializer nor
                        // the continuing statement, the two children that have a list of their
                        // own.
                        return test::TransformTestBase::Find<ast::ForLoopStatement>(p).at(0)->body;
                    },
                    "unhandled use of expression in for-loop"},
        RefusedCase{"IfBody",
                    [](const Program& p) {
                        // The body is a block and not an `if`, so the else-if case does not apply,
                        // and its parent is neither a block nor a for-loop. That leads to the
                        // final error, which names the type of the parent.
                        return test::TransformTestBase::Find<ast::IfStatement>(p).at(0)->body;
                    },
                    "unhandled expression parent statement type: vesk::sem::IfStatement"}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesk::transform
