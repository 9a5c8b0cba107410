#include "vesk/transform/manager.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/alias.h"
#include "vesk/ast/binary_expression.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/internal_attribute.h"
#include "vesk/ast/module.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/module.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform::manager_test {

/// A record that counts its destructions.
class Counted : public utils::Castable<Counted, Data> {
  public:
    Counted(int v, int* destroyed) : value(v), destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }

    const int value;

  private:
    int* const destroyed_;
};

/// A record class with a subclass.
class BaseRecord : public utils::Castable<BaseRecord, Data> {
  public:
    explicit BaseRecord(int v) : value(v) {}
    const int value;
};

/// The subclass of BaseRecord.
class DerivedRecord : public utils::Castable<DerivedRecord, BaseRecord> {
  public:
    explicit DerivedRecord(int v) : Base(v) {}
};

/// An internal attribute that counts its own destruction; its copies count nothing.
class Tracked : public utils::Castable<Tracked, ast::InternalAttribute> {
  public:
    Tracked(ProgramID pid, ast::NodeID nid, int* destroyed)
        : Base(pid, nid, utils::Empty), destroyed_(destroyed) {}
    ~Tracked() override {
        if (destroyed_ != nullptr) {
            ++*destroyed_;
        }
    }
    std::string InternalName() const override { return "tracked"; }
    const Tracked* Clone(CloneContext& ctx) const override {
        return ctx.dst->Create<Tracked>(nullptr);
    }

  private:
    int* const destroyed_;
};

/// A fused step whose own program differs from that of its steps, as a fault in a span's
/// declarations would make it: it adds the aliases `b` and then `a` (made in that order) ahead of
/// the module's declarations in the order given, and stands for `steps`.
class SpanOfItsOwn : public utils::Castable<SpanOfItsOwn, Fused> {
  public:
    SpanOfItsOwn(std::unique_ptr<Manager> steps, std::vector<std::string> names)
        : Base(std::vector<uint64_t>{}), steps_(std::move(steps)), names_(std::move(names)) {}

    std::optional<Program> Apply(const Program* src, const DataMap&, DataMap&) const override {
        ProgramBuilder b;
        CloneContext ctx(&b, src);
        ctx.Clone();
        // Made last to first, added first to last.
        std::vector<const ast::Alias*> aliases(names_.size());
        for (size_t i = names_.size(); i > 0; i--) {
            aliases[i - 1] = b.create<ast::Alias>(Source{}, b.Ident(names_[i - 1]), b.ty.i32());
        }
        for (const ast::Alias* alias : aliases) {
            b.AST().AddTypeDecl(alias);
        }
        return Program(std::move(b));
    }

    Manager* Members() const override { return steps_.get(); }

  private:
    std::unique_ptr<Manager> steps_;
    std::vector<std::string> names_;
};

}  // namespace vesk::transform::manager_test

VESK_INSTANTIATE_TYPEINFO(vesk::transform::manager_test::SpanOfItsOwn);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::manager_test::Tracked);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::manager_test::Counted);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::manager_test::BaseRecord);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::manager_test::DerivedRecord);

namespace vesk::transform::manager_test {
namespace {

using test::FnTransform;

TEST(TransformDataMapTest, AddReplacesAndDestroysTheEarlierRecordOnce) {
    int destroyed_first = 0;
    int destroyed_second = 0;
    {
        DataMap map;
        map.Add<Counted>(1, &destroyed_first);
        map.Add<Counted>(2, &destroyed_second);
        EXPECT_EQ(destroyed_first, 1);
        EXPECT_EQ(destroyed_second, 0);
        ASSERT_NE(map.Get<Counted>(), nullptr);
        EXPECT_EQ(map.Get<Counted>()->value, 2);
        EXPECT_EQ(map.Count(), 1u);

        // A move hands the records over without destroying them.
        DataMap moved(std::move(map));
        EXPECT_EQ(destroyed_second, 0);
        ASSERT_NE(moved.Get<Counted>(), nullptr);
        EXPECT_EQ(moved.Get<Counted>()->value, 2);
    }
    EXPECT_EQ(destroyed_first, 1);
    EXPECT_EQ(destroyed_second, 1);
}

TEST(TransformDataMapTest, GetIsByExactClass) {
    DataMap map;
    EXPECT_EQ(map.Get<BaseRecord>(), nullptr);

    map.Add<DerivedRecord>(7);
    EXPECT_EQ(map.Get<BaseRecord>(), nullptr);
    ASSERT_NE(map.Get<DerivedRecord>(), nullptr);
    EXPECT_EQ(map.Get<DerivedRecord>()->value, 7);

    // Records of different classes accumulate.
    map.Add<BaseRecord>(3);
    EXPECT_EQ(map.Count(), 2u);
    ASSERT_NE(map.Get<BaseRecord>(), nullptr);
    EXPECT_EQ(map.Get<BaseRecord>()->value, 3);
    EXPECT_EQ(map.Get<DerivedRecord>()->value, 7);
}

TEST(TransformDataMapTest, MapOverABaseFindsTheBasesRecordsUnlessItHoldsTheClass) {
    DataMap base;
    base.Add<BaseRecord>(1);
    base.Add<DerivedRecord>(2);
    DataMap over(&base, nullptr);
    EXPECT_EQ(over.Get<BaseRecord>()->value, 1);
    over.Add<BaseRecord>(5);
    EXPECT_EQ(over.Get<BaseRecord>()->value, 5);
    EXPECT_EQ(over.Get<DerivedRecord>()->value, 2);
    EXPECT_EQ(over.Get<Counted>(), nullptr);
    EXPECT_EQ(over.Count(), 1u);
    EXPECT_EQ(base.Get<BaseRecord>()->value, 1);
    // A map over a map sees through both; a record it holds without owning comes first.
    const DerivedRecord held(9);
    DataMap top(&over, &held);
    EXPECT_EQ(top.Get<BaseRecord>()->value, 5);
    EXPECT_EQ(top.Get<DerivedRecord>(), &held);
    EXPECT_TRUE(top.IsEmpty());
}

/// @returns a transform that clones its source and adds the alias `name` = i32
FnTransform::Fn AddAlias(std::string name, std::vector<const Program*>* seen = nullptr) {
    return [name, seen](const Program* src, const DataMap&, DataMap&) -> std::optional<Program> {
        if (seen) {
            seen->push_back(src);
        }
        ProgramBuilder b;
        CloneContext ctx(&b, src);
        ctx.Clone();
        b.AST().AddTypeDecl(b.create<ast::Alias>(Source{}, b.Ident(name), b.ty.i32()));
        return Program(std::move(b));
    };
}

/// @returns a transform that declines and records the program it was given
FnTransform::Fn Decline(std::vector<const Program*>* seen) {
    return [seen](const Program* src, const DataMap&, DataMap&) -> std::optional<Program> {
        seen->push_back(src);
        return std::nullopt;
    };
}

class TransformManagerTest : public testing::Test, public test::TransformTestBase {};

TEST_F(TransformManagerTest, NoTransforms) {
    Program src = Parse("var<private> v : i32;\n\nfn f() -> i32 {\n  return v;\n}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    Manager manager;

    DataMap inputs;
    DataMap outputs;
    EXPECT_FALSE(manager.Apply(&src, inputs, outputs).has_value());
    EXPECT_TRUE(outputs.IsEmpty());

    Output out = manager.Run(&src, inputs);
    EXPECT_TRUE(out.program.IsValid()) << Errors(out.program);
    EXPECT_NE(out.program.ID(), src.ID());
    EXPECT_EQ(Str(out.program), Str(src));
    EXPECT_TRUE(out.data.IsEmpty());
    EXPECT_TRUE(ices.Take().empty());
}

TEST_F(TransformManagerTest, FirstInvalidProgramStopsTheChain) {
    Program src = Parse("alias a = i32;\n");
    int later_runs = 0;
    Manager manager;
    manager.Add<FnTransform>(
        [](const Program*, const DataMap&, DataMap&) -> std::optional<Program> {
            ProgramBuilder b;
            b.Diagnostics().AddError(diag::System::Transform, "transform failed");
            return Program(std::move(b));
        });
    manager.Add<FnTransform>(
        [&later_runs](const Program*, const DataMap&, DataMap&) -> std::optional<Program> {
            later_runs++;
            return std::nullopt;
        });

    DataMap inputs;
    DataMap outputs;
    std::optional<Program> result = manager.Apply(&src, inputs, outputs);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_EQ(Errors(*result), "transform failed\n");
    EXPECT_EQ(later_runs, 0);

    // Run hands the invalid program over as it is.
    Output out = manager.Run(&src, inputs);
    EXPECT_FALSE(out.program.IsValid());
    EXPECT_EQ(later_runs, 0);
}

TEST_F(TransformManagerTest, DecliningTransformPassesTheLatestProgramOn) {
    Program src = Parse("alias a = i32;\n");
    std::vector<const Program*> seen_by_first;
    std::vector<const Program*> seen_by_second;
    std::vector<const Program*> seen_by_third;
    std::vector<const Program*> seen_by_fourth;
    Manager manager;
    manager.Add<FnTransform>(Decline(&seen_by_first));
    manager.Add<FnTransform>(AddAlias("b", &seen_by_second));
    manager.Add<FnTransform>(Decline(&seen_by_third));
    manager.Add<FnTransform>(AddAlias("c", &seen_by_fourth));

    DataMap inputs;
    DataMap outputs;
    std::optional<Program> result = manager.Apply(&src, inputs, outputs);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Str(*result), "alias a = i32;\n\nalias b = i32;\n\nalias c = i32;\n");

    ASSERT_EQ(seen_by_first.size(), 1u);
    ASSERT_EQ(seen_by_second.size(), 1u);
    ASSERT_EQ(seen_by_third.size(), 1u);
    ASSERT_EQ(seen_by_fourth.size(), 1u);
    EXPECT_EQ(seen_by_first[0], &src);
    EXPECT_EQ(seen_by_second[0], &src);
    EXPECT_NE(seen_by_third[0], &src);
    // The program of the second transform reaches the fourth through the declining third.
    EXPECT_EQ(seen_by_fourth[0], seen_by_third[0]);
}

TEST_F(TransformManagerTest, InputsAndOutputsAreSharedByTheRun) {
    Program src = Parse("alias a = i32;\n");
    int destroyed = 0;
    std::vector<int> inputs_seen;
    Manager manager;
    for (int i = 0; i < 2; i++) {
        manager.Add<FnTransform>(
            [i, &destroyed, &inputs_seen](const Program*, const DataMap& in,
                                          DataMap& out) -> std::optional<Program> {
                inputs_seen.push_back(in.Get<BaseRecord>() ? in.Get<BaseRecord>()->value : -1);
                if (auto* earlier = out.Get<DerivedRecord>()) {
                    out.Add<BaseRecord>(earlier->value);
                }
                out.Add<Counted>(i, &destroyed);
                out.Add<DerivedRecord>(10 + i);
                return std::nullopt;
            });
    }

    DataMap inputs;
    inputs.Add<BaseRecord>(42);
    Output out = manager.Run(&src, inputs);
    EXPECT_EQ(inputs_seen, (std::vector<int>{42, 42}));
    EXPECT_EQ(destroyed, 1);  // the first Counted record, replaced by the second
    ASSERT_NE(out.data.Get<Counted>(), nullptr);
    EXPECT_EQ(out.data.Get<Counted>()->value, 1);
    ASSERT_NE(out.data.Get<BaseRecord>(), nullptr);
    EXPECT_EQ(out.data.Get<BaseRecord>()->value, 10);
    EXPECT_EQ(out.data.Get<DerivedRecord>()->value, 11);
    // Every transform declined: the program is a clone.
    EXPECT_NE(out.program.ID(), src.ID());
    EXPECT_EQ(Str(out.program), Str(src));
}

TEST_F(TransformManagerTest, MissingDataMakesAnInvalidProgram) {
    Program out = Transform::MissingData<DerivedRecord>(ProgramBuilder{});
    EXPECT_FALSE(out.IsValid());
    ASSERT_EQ(out.Diagnostics().Count(), 1u);
    const diag::Diagnostic& d = out.Diagnostics()[0];
    EXPECT_EQ(d.severity, diag::Severity::kError);
    EXPECT_EQ(d.system, diag::System::Transform);
    EXPECT_EQ(d.message, "missing transform data for vesk::transform::manager_test::DerivedRecord");
}

/// A program with a barrier under uniform control flow, and the words that make it non-uniform
constexpr const char* kUniformBarrier = R"(@group(0) @binding(0) var<storage, read_write> s : i32;

@compute @workgroup_size(1)
fn main() {
  if (true) {
    workgroupBarrier();
  }
}
)";

/// @returns a transform that copies its source with every `if` condition replaced by `s == 0i`,
/// which puts the barrier of kUniformBarrier under non-uniform control flow
FnTransform::Fn MakeConditionsNonUniform(std::vector<const Program*>* seen) {
    return [seen](const Program* src, const DataMap& inputs, DataMap&) -> std::optional<Program> {
        seen->push_back(src);
        ProgramBuilder b;
        CloneContext ctx(&b, src);
        ctx.ReplaceAll([&](const ast::IfStatement* stmt) -> const ast::IfStatement* {
            return b.create<ast::IfStatement>(
                stmt->source,
                b.create<ast::BinaryExpression>(Source{}, ast::BinaryOp::kEqual, b.Expr("s"),
                                                b.Expr(Source{}, 0)),
                ctx.Clone(stmt->body), nullptr, utils::Empty);
        });
        ctx.Clone();
        return Transform::ResolveOutput(std::move(b), inputs);
    };
}

TEST_F(TransformManagerTest, DirectiveOnlyStepIsAddedToTheNextProgram) {
    Program src = Parse(kUniformBarrier);
    ASSERT_TRUE(src.IsValid()) << Errors(src);

    // Step by step: the directive, then the non-uniform condition.
    DataMap inputs;
    DataMap outputs;
    std::vector<const Program*> seen;
    std::optional<Program> off = DisableUniformityAnalysis().Apply(&src, inputs, outputs);
    ASSERT_TRUE(off.has_value());
    std::optional<Program> by_steps =
        FnTransform(MakeConditionsNonUniform(&seen)).Apply(&*off, inputs, outputs);
    ASSERT_TRUE(by_steps.has_value());
    ASSERT_TRUE(by_steps->IsValid()) << Errors(*by_steps);

    // The chain makes no copy for the directive: the next step reads the source itself, and
    // its program resolves with the uniformity analysis off.
    seen.clear();
    Manager manager;
    manager.Add<DisableUniformityAnalysis>();
    manager.Add<FnTransform>(MakeConditionsNonUniform(&seen));
    std::optional<Program> chained = manager.Apply(&src, inputs, outputs);
    ASSERT_TRUE(chained.has_value());
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], &src);
    ASSERT_TRUE(chained->IsValid()) << Errors(*chained);
    EXPECT_EQ(Str(*chained), Str(*by_steps));
    const sem::Module* module = chained->Sem().Module();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Extensions().Length(), 1u);
    EXPECT_TRUE(
        module->Extensions().Contains(builtin::Extension::kQuorvaneDisableUniformityAnalysis));
    ASSERT_FALSE(module->DependencyOrderedDeclarations().IsEmpty());
    EXPECT_TRUE(module->DependencyOrderedDeclarations()[0]->Is<ast::Enable>());

    // The next chain still reads the directive from the program, and the analysis is on again
    // for programs built outside the chain.
    EXPECT_FALSE(DisableUniformityAnalysis().LeadingEnableOnly(&*chained).has_value());
    std::string non_uniform = kUniformBarrier;
    non_uniform.replace(non_uniform.find("if (true)"), 9, "if (s == 0i)");
    EXPECT_FALSE(Parse(non_uniform).IsValid());
}

TEST_F(TransformManagerTest, DirectiveOnlyStepWithoutALaterProgram) {
    Program src = Parse(kUniformBarrier);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap inputs;
    DataMap outputs;
    std::optional<Program> alone = DisableUniformityAnalysis().Apply(&src, inputs, outputs);
    ASSERT_TRUE(alone.has_value());

    std::vector<const Program*> seen;
    Manager manager;
    manager.Add<DisableUniformityAnalysis>();
    manager.Add<FnTransform>(Decline(&seen));
    manager.Add<DisableUniformityAnalysis>();
    std::optional<Program> chained = manager.Apply(&src, inputs, outputs);
    ASSERT_TRUE(chained.has_value());
    ASSERT_TRUE(chained->IsValid()) << Errors(*chained);
    EXPECT_EQ(Str(*chained), Str(*alone));
    EXPECT_EQ(Str(*chained).find("enable quorvane_disable_uniformity_analysis;"), 0u);
    EXPECT_EQ(Str(*chained).rfind("enable"), 0u);

    // A program that enables the extension already needs no step.
    EXPECT_FALSE(manager.Apply(&*chained, inputs, outputs).has_value());
}

/// Where the step that runs a chain of its own sits in the outer chain, and what the inner
/// chain's first step does
struct NestedDirectiveCase {
    const char* name;
    bool outer_declines_first;
    bool inner_declines_first;
};

class TransformManagerNestedDirectiveTest : public testing::TestWithParam<NestedDirectiveCase>,
                                            public test::TransformTestBase {};

TEST_P(TransformManagerNestedDirectiveTest, EveryProgramOfTheInnerChainHoldsTheDirective) {
    const NestedDirectiveCase& c = GetParam();
    Program src = Parse(kUniformBarrier);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap inputs;
    DataMap outputs;
    std::vector<const Program*> seen;
    std::optional<Program> off = DisableUniformityAnalysis().Apply(&src, inputs, outputs);
    ASSERT_TRUE(off.has_value());
    std::optional<Program> by_steps =
        FnTransform(MakeConditionsNonUniform(&seen)).Apply(&*off, inputs, outputs);
    ASSERT_TRUE(by_steps.has_value() && by_steps->IsValid()) << Errors(*by_steps);

    // The inner chain's programs must resolve with the analysis off: a non-uniform barrier,
    // then a copy of it.
    Manager inner;
    if (c.inner_declines_first) {
        inner.Add<FnTransform>(Decline(&seen));
    }
    inner.Add<FnTransform>(MakeConditionsNonUniform(&seen));
    inner.Add<FnTransform>(
        [](const Program* in, const DataMap& step_inputs, DataMap&) -> std::optional<Program> {
            ProgramBuilder b;
            CloneContext(&b, in).Clone();
            return Transform::ResolveOutput(std::move(b), step_inputs);
        });
    Manager manager;
    manager.Add<DisableUniformityAnalysis>();
    if (c.outer_declines_first) {
        manager.Add<FnTransform>(Decline(&seen));
    }
    manager.Add<FnTransform>([&inner](const Program* step_src, const DataMap& in, DataMap& out) {
        return inner.Apply(step_src, in, out);
    });
    std::optional<Program> chained = manager.Apply(&src, inputs, outputs);
    ASSERT_TRUE(chained.has_value());
    ASSERT_TRUE(chained->IsValid()) << Errors(*chained);
    EXPECT_EQ(Str(*chained), Str(*by_steps));
    EXPECT_EQ(Str(*chained).rfind("enable"), 0u);
}

INSTANTIATE_TEST_SUITE_P(,
                         TransformManagerNestedDirectiveTest,
                         testing::Values(NestedDirectiveCase{"Direct", false, false},
                                         NestedDirectiveCase{"InnerDeclinesFirst", false, true},
                                         NestedDirectiveCase{"OuterDeclinesFirst", true, true}),
                         [](const testing::TestParamInfo<NestedDirectiveCase>& info) {
                             return std::string(info.param.name);
                         });

/// @returns a transform that copies its source with a Tracked attribute, counting into
/// `destroyed`, on the first function
FnTransform::Fn MarkFirstFunction(int* destroyed) {
    return
        [destroyed](const Program* src, const DataMap& inputs, DataMap&) -> std::optional<Program> {
            ProgramBuilder b;
            CloneContext ctx(&b, src);
            const ast::Function* first = src->AST().Functions()[0];
            ctx.InsertBack(first->attributes, b.Create<Tracked>(destroyed));
            ctx.Clone();
            return Transform::ResolveOutput(std::move(b), inputs);
        };
}

/// @returns a transform that copies its source and records in `destroyed_before` and
/// `destroyed_after` the count of `destroyed` around the resolve of its output
FnTransform::Fn CopyAndWatch(const int* destroyed, int* destroyed_before, int* destroyed_after) {
    return [=](const Program* src, const DataMap& inputs, DataMap&) -> std::optional<Program> {
        ProgramBuilder b;
        CloneContext ctx(&b, src);
        ctx.Clone();
        *destroyed_before = *destroyed;
        Program out = Transform::ResolveOutput(std::move(b), inputs);
        *destroyed_after = *destroyed;
        return out;
    };
}

constexpr const char* kTwoFunctions = "fn f() -> i32 {\n  return 1i;\n}\n\nfn g() {\n}\n";

TEST_F(TransformManagerTest, StepFreesTheChainsProgramBeforeItsOutputResolves) {
    Program src = Parse(kTwoFunctions);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    int destroyed = 0;
    int before = -1;
    int after = -1;
    Manager manager;
    manager.Add<FnTransform>(MarkFirstFunction(&destroyed));
    manager.Add<FnTransform>(CopyAndWatch(&destroyed, &before, &after));
    DataMap inputs;
    DataMap outputs;
    std::optional<Program> out = manager.Apply(&src, inputs, outputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->IsValid()) << Errors(*out);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(Str(*out), "@internal(tracked)\n" + std::string(kTwoFunctions));
}

TEST_F(TransformManagerTest, CallersProgramIsNeverFreed) {
    Program src = Parse(kTwoFunctions);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    int destroyed = 0;
    DataMap inputs;
    DataMap outputs;
    std::optional<Program> marked =
        FnTransform(MarkFirstFunction(&destroyed)).Apply(&src, inputs, outputs);
    ASSERT_TRUE(marked.has_value() && marked->IsValid());
    int before = -1;
    int after = -1;
    Manager manager;
    manager.Add<FnTransform>(CopyAndWatch(&destroyed, &before, &after));
    manager.Add<FnTransform>(CopyAndWatch(&destroyed, &before, &after));
    std::optional<Program> out = manager.Apply(&*marked, inputs, outputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->IsValid()) << Errors(*out);
    EXPECT_EQ(destroyed, 0);
    // A step run alone frees nothing either.
    FnTransform(CopyAndWatch(&destroyed, &before, &after)).Apply(&*marked, inputs, outputs).reset();
    EXPECT_EQ(destroyed, 0);
}

// A program handed to Run() is freed by the first step that makes a program, before that
// program resolves; when every step declines, the output is a copy and the program is freed
// with the run.
TEST_F(TransformManagerTest, HandedProgramIsFreedByTheFirstStepThatMakesOne) {
    Program src = Parse(kTwoFunctions);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    int destroyed = 0;
    DataMap inputs;
    DataMap outputs;
    std::vector<const Program*> seen;
    int before = -1;
    int after = -1;
    for (const bool steps_make_programs : {true, false}) {
        SCOPED_TRACE(steps_make_programs);
        destroyed = 0;
        std::optional<Program> marked =
            FnTransform(MarkFirstFunction(&destroyed)).Apply(&src, inputs, outputs);
        ASSERT_TRUE(marked.has_value() && marked->IsValid());
        const std::string text = Str(*marked);
        Manager manager;
        manager.Add<FnTransform>(Decline(&seen));
        if (steps_make_programs) {
            manager.Add<FnTransform>(CopyAndWatch(&destroyed, &before, &after));
            manager.Add<FnTransform>(Decline(&seen));
        }
        Output out = manager.Run(std::move(*marked));
        marked.reset();
        ASSERT_TRUE(out.program.IsValid()) << Errors(out.program);
        EXPECT_EQ(Str(out.program), text);
        if (steps_make_programs) {
            EXPECT_EQ(before, 0);
            EXPECT_EQ(after, 1);
        }
        // The output's copy of the tracked attribute is alive.
        EXPECT_EQ(destroyed, 1);
    }
}

TEST_F(TransformManagerTest, ChainInsideAStepFreesTheStepsSource) {
    Program src = Parse(kTwoFunctions);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    int destroyed = 0;
    int before = -1;
    int after = -1;
    std::vector<const Program*> seen;
    Manager inner;
    inner.Add<FnTransform>(Decline(&seen));
    inner.Add<FnTransform>(CopyAndWatch(&destroyed, &before, &after));
    Manager manager;
    manager.Add<FnTransform>(MarkFirstFunction(&destroyed));
    manager.Add<FnTransform>([&inner](const Program* step_src, const DataMap& in, DataMap& out) {
        return inner.Apply(step_src, in, out);
    });
    DataMap inputs;
    DataMap outputs;
    std::optional<Program> out = manager.Apply(&src, inputs, outputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->IsValid()) << Errors(*out);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(after, 1);
}

TEST_F(TransformManagerTest, ChainRunOnKeptSourceFreesNothing) {
    Program src = Parse(kTwoFunctions);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    int destroyed = 0;
    int before = -1;
    int after = -1;
    int destroyed_in_step = -1;
    Manager inner;
    inner.Add<FnTransform>(CopyAndWatch(&destroyed, &before, &after));
    Manager manager;
    manager.Add<FnTransform>(MarkFirstFunction(&destroyed));
    manager.Add<FnTransform>(
        [&](const Program* step_src, const DataMap& in, DataMap& out) -> std::optional<Program> {
            std::optional<Program> copy = inner.Apply(step_src, StepInputs::KeepingSource(in), out);
            // The step reads its source again after the chain.
            destroyed_in_step = destroyed;
            EXPECT_EQ(Str(*step_src), Str(*copy));
            return copy;
        });
    DataMap inputs;
    DataMap outputs;
    std::optional<Program> out = manager.Apply(&src, inputs, outputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_TRUE(out->IsValid()) << Errors(*out);
    EXPECT_EQ(destroyed_in_step, 0);
    EXPECT_EQ(after, 0);
    // The chain frees the marked program once the step is done.
    EXPECT_EQ(destroyed, 1);
}

TEST_F(TransformManagerTest, StepThatFreesItsSourceAndReturnsNothingIsAnInternalError) {
    Program src = Parse(kTwoFunctions);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    int destroyed = 0;
    Manager manager;
    manager.Add<FnTransform>(MarkFirstFunction(&destroyed));
    manager.Add<FnTransform>(
        [](const Program* step_src, const DataMap& inputs, DataMap&) -> std::optional<Program> {
            ProgramBuilder b;
            CloneContext ctx(&b, step_src);
            ctx.Clone();
            Transform::ResolveOutput(std::move(b), inputs);
            return std::nullopt;
        });
    DataMap inputs;
    DataMap outputs;
    std::optional<Program> out = manager.Apply(&src, inputs, outputs);
    EXPECT_EQ(destroyed, 1);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->IsValid());
    EXPECT_NE(Errors(*out).find("resolved an output and then returned no program"),
              std::string::npos)
        << Errors(*out);
}

/// @returns the names of the aliases of `program`, one a line: the text the checking mode compares
std::string AliasNames(const Program& program) {
    std::string names;
    for (const ast::TypeDecl* decl : program.AST().TypeDecls()) {
        names += decl->name->symbol.Name() + "\n";
    }
    return names;
}

/// @returns a transform that adds the alias `last_<name>` after the alias made last of its
/// source: a step whose output depends on the order in which the nodes were made
FnTransform::Fn NameAfterLastMade() {
    return [](const Program* src, const DataMap&, DataMap&) -> std::optional<Program> {
        std::string last;
        for (const ast::Node* node : src->ASTNodes().Objects()) {
            if (auto* alias = node->As<ast::Alias>()) {
                last = alias->name->symbol.Name();
            }
        }
        ProgramBuilder b;
        CloneContext ctx(&b, src);
        ctx.Clone();
        b.AST().AddTypeDecl(b.create<ast::Alias>(Source{}, b.Ident("last_" + last), b.ty.i32()));
        return Program(std::move(b));
    };
}

/// A chain with a fused step, in the checking mode: the fused step makes `fused`, its steps add
/// the aliases `steps`, and the step after it names an alias after the one made last.
struct WholeChainCase {
    const char* name;
    std::vector<std::string> fused;
    std::vector<std::string> steps;
    /// The start of the internal error's message, or empty when the paths agree
    const char* error;
};

class TransformManagerWholeChainTest : public TransformManagerTest,
                                       public testing::WithParamInterface<WholeChainCase> {};

// The chain's program is compared with the one it makes with the fused step flattened into its
// steps; a difference is an internal error naming the span, where the two paths part, and the
// first line that differs.
TEST_P(TransformManagerWholeChainTest, ComparesTheChainWithItsSpansFlattened) {
    const WholeChainCase& c = GetParam();
    test::ScopedChainChecking on(true);
    Program src = Parse("alias s = u32;\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto steps = std::make_unique<Manager>();
    for (const std::string& name : c.steps) {
        steps->Add<FnTransform>(AddAlias(name));
    }
    Manager chain;
    chain.Add<FnTransform>(AddAlias("before"));
    chain.Add<SpanOfItsOwn>(std::move(steps), c.fused);
    chain.Add<FnTransform>(NameAfterLastMade());
    DataMap inputs;
    inputs.Add<CheckingText>(&AliasNames);
    Output out = chain.Run(&src, inputs);
    Output flat = chain.RunStepByStep(&src, inputs);
    ASSERT_TRUE(flat.program.IsValid()) << Errors(flat.program);
    const std::vector<std::string> errors = ices.Take();
    if (c.error[0] == '\0') {
        EXPECT_TRUE(out.program.IsValid()) << Errors(out.program);
        EXPECT_EQ(AliasNames(out.program), AliasNames(flat.program));
        EXPECT_TRUE(errors.empty());
        return;
    }
    EXPECT_FALSE(out.program.IsValid());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
}

// Without a CheckingText, the chain cannot compare: where no span reports, the chain's program is
// its output as with the checking mode off.
TEST_F(TransformManagerTest, WholeChainWithoutCheckingTextKeepsTheChainsProgram) {
    Program src = Parse("alias s = u32;\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto steps = std::make_unique<Manager>();
    steps->Add<FnTransform>(AddAlias("a"));
    Manager chain;
    chain.Add<SpanOfItsOwn>(std::move(steps), std::vector<std::string>{"a"});
    chain.Add<FnTransform>(NameAfterLastMade());
    Output off = [&] {
        test::ScopedChainChecking mode(false);
        return chain.Run(&src, DataMap{});
    }();
    test::ScopedChainChecking on(true);
    Output out = chain.Run(&src, DataMap{});
    ASSERT_TRUE(out.program.IsValid()) << Errors(out.program);
    EXPECT_EQ(AliasNames(out.program), AliasNames(off.program));
    EXPECT_EQ(AliasNames(out.program), "s\na\nlast_a\n");
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    TransformManagerWholeChainTest,
    testing::Values(
        WholeChainCase{"SamePrograms", {"a"}, {"a"}, ""},
        WholeChainCase{"TheSpanDiffers",
                       {"a", "c"},
                       {"a", "b"},
                       "the program made by the chain differs from the one it makes with every "
                       "span run step by step (they part at the span vesk::transform::Transform "
                       "... vesk::transform::Transform), at line 4:"},
        // The same text after the span, in which the nodes were made in another order: the step
        // after it, which reads that order, makes the difference.
        WholeChainCase{"AStepAfterTheSpanDiffers",
                       {"a", "b"},
                       {"a", "b"},
                       "the program made by the chain differs from the one it makes with every "
                       "span run step by step (they part at the span vesk::transform::Transform "
                       "... vesk::transform::Transform, after vesk::transform::Transform that "
                       "follows it), at line 5:"}),
    [](const testing::TestParamInfo<WholeChainCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform::manager_test
