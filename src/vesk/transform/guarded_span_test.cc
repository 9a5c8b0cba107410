#include "vesk/transform/guarded_span.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/const.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform::guarded_span_test {

/// Adds a constant of a given name at the end of the module, and counts the walks of a span that
/// ask whether it fuses.
class AddNamed final : public vesk::utils::Castable<AddNamed, EditTransform> {
  public:
    /// Constructor
    /// @param name the name of the constant
    /// @param asked counts the calls of FusesAfter()
    AddNamed(std::string name, int* asked) : name_(std::move(name)), asked_(asked) {}

    bool Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const override {
        ProgramBuilder& b = *ctx.dst;
        ctx.InsertBack(ctx.src->AST().GlobalDeclarations(),
                       b.Const(Source{}, name_, b.Expr(Source{}, int32_t{1})));
        return true;
    }

    Aspects Changes(const Program*, const DataMap&) const override { return kOtherAspects; }

    bool FusesAfter(Aspects, const Program*, const DataMap&) const override {
        ++*asked_;
        return true;
    }

  private:
    const std::string name_;
    int* const asked_;
};

}  // namespace vesk::transform::guarded_span_test

VESK_INSTANTIATE_TYPEINFO(vesk::transform::guarded_span_test::AddNamed);

namespace vesk::transform::guarded_span_test {
namespace {

class GuardedSpanTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// @returns a span of two AddNamed steps, guarded by `guard`
    std::unique_ptr<GuardedSpan> Span(GuardedSpan::Guard guard) {
        auto steps = std::make_unique<Manager>();
        steps->Add<AddNamed>("first", &asked_);
        steps->Add<AddNamed>("second", &asked_);
        return std::make_unique<GuardedSpan>(std::move(steps), guard);
    }

    /// @returns the text of the program `span` makes of `src`, with the checking mode on
    std::string Run(const GuardedSpan& span, const Program& src) {
        test::ScopedChainChecking on(true);
        DataMap inputs;
        inputs.Add<CheckingText>(&Str);
        DataMap outputs;
        std::optional<Program> out = span.Apply(&src, inputs, outputs);
        return !out ? "<declined>" : out->IsValid() ? Str(*out) : Errors(*out);
    }

    int asked_ = 0;
};

// Where the guard holds, the span's walk fuses the steps; elsewhere they run one after another,
// unasked, and make the same program.
TEST_F(GuardedSpanTest, GuardDecidesTheWalkNotTheProgram) {
    Program src = Parse("fn main() {}");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const std::unique_ptr<GuardedSpan> fusing = Span([](const Program*) { return true; });
    const std::unique_ptr<GuardedSpan> alone = Span([](const Program*) { return false; });
    ASSERT_TRUE(fusing->Span().Fuses(&src, {}));

    const std::string fused = Run(*fusing, src);
    EXPECT_GT(asked_, 0);
    asked_ = 0;
    EXPECT_EQ(Run(*alone, src), fused);
    EXPECT_EQ(asked_, 0);
    EXPECT_NE(fused.find("const first = 1i;\n\nconst second = 1i;"), std::string::npos) << fused;
}

// A chain lists the steps of a guarded span as its own, as it lists those of a fused span.
TEST_F(GuardedSpanTest, ChainListsTheSpansSteps) {
    auto steps = std::make_unique<Manager>();
    steps->Add<AddNamed>("first", &asked_);
    steps->Add<AddNamed>("second", &asked_);
    const std::vector<uint64_t> keys = steps->TransformKeys();
    Manager chain;
    chain.Add<GuardedSpan>(std::move(steps), [](const Program*) { return true; });
    EXPECT_EQ(chain.TransformKeys(), keys);
}

}  // namespace
}  // namespace vesk::transform::guarded_span_test
