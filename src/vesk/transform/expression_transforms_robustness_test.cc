// The expression and control-flow transforms over the shared corpus and over programs at the
// depth limits of the resolver.

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/program.h"
#include "vesk/transform/direct_variable_access.h"
#include "vesk/transform/disable_uniformity_analysis.h"
#include "vesk/transform/expand_compound_assignment.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/promote_side_effects_to_decl.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/transform/while_to_loop.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

/// A transform under test, by name.
struct Named {
    // Becomes the last part of the generated test's name, so it must be unique in the list and
    // made of characters that GoogleTest accepts there: letters, digits and underscores.
    std::string name;
    // A factory, because test parameters are copied and a `unique_ptr` member would forbid that.
    // Each call gives a new transform.
    std::function<std::unique_ptr<Transform>()> make;
};

// The lambda's `unique_ptr<T>` converts to the `unique_ptr<Transform>` that the field returns, so
// `T` must derive from `Transform` and be constructible without arguments.
template <typename T>
Named Make(const char* name) {
    return Named{name, [] { return std::make_unique<T>(); }};
}

// Shared by the corpus suite and by `RunAll`, both of which pass an empty input map, so an entry
// must work without a configuration. It must also change at least one corpus program, or its
// corpus test fails. `DirectVariableAccess`, which is run with and without its configuration, has
// tests of its own.
std::vector<Named> Transforms() {
    return {
        Make<DisableUniformityAnalysis>("DisableUniformityAnalysis"),
        Make<ExpandCompoundAssignment>("ExpandCompoundAssignment"),
        Make<PromoteSideEffectsToDecl>("PromoteSideEffectsToDecl"),
        Make<VarForDynamicIndex>("VarForDynamicIndex"),
        Make<WhileToLoop>("WhileToLoop"),
        Make<ForLoopToLoop>("ForLoopToLoop"),
    };
}

std::vector<std::string> CorpusFiles() {
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

std::string ReadCorpusFile(const std::string& name) {
    return utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
}

class ExpressionTransformsCorpusTest : public ::testing::TestWithParam<Named>,
                                       public test::TransformTestBase {};

TEST_P(ExpressionTransformsCorpusTest, EveryValidProgram) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = CorpusFiles();
    ASSERT_GT(files.size(), 60u);
    // One instance serves the whole corpus, so its result for one program must not depend on those
    // it has seen before.
    const std::unique_ptr<Transform> transform = GetParam().make();
    size_t valid = 0;
    size_t changed = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::string wgsl = ReadCorpusFile(file);
        Program src = Parse(wgsl);
        if (!src.IsValid()) {
            continue;
        }
        valid++;
        DataMap outputs;
        std::optional<Program> result = transform->Apply(&src, DataMap{}, outputs);
        if (!result) {
            continue;
        }
        changed++;
        // Ends the test of this transform at the first invalid result, before the writer is asked
        // to print it.
        ASSERT_TRUE(result->IsValid()) << Errors(*result);
        ExpectReReads(Str(*result));
    }
    // Two separate guards: enough of the files must load, and the transform must rewrite at least
    // one of them, or the checks in the loop would have proved nothing about it.
    EXPECT_GT(valid, 60u);
    EXPECT_GT(changed, 0u);
}

INSTANTIATE_TEST_SUITE_P(ExpressionTransforms,
                         ExpressionTransformsCorpusTest,
                         ::testing::ValuesIn(Transforms()),
                         [](const ::testing::TestParamInfo<Named>& info) {
                             return info.param.name;
                         });

class DirectVariableAccessCorpusTest : public ::testing::TestWithParam<bool>,
                                       public test::TransformTestBase {};

TEST_P(DirectVariableAccessCorpusTest, NoProgramEnablesTheExtension) {
    VESK_REQUIRE_CORPUS();
    DataMap inputs;
    // The parameter `false` leaves the map empty; `true` adds a configuration with both pointer
    // rewrites on.
    if (GetParam()) {
        inputs.Add<DirectVariableAccess::Config>(DirectVariableAccess::Options{true, true});
    }
    size_t valid = 0;
    for (const std::string& file : CorpusFiles()) {
        SCOPED_TRACE(file);
        Program src = Parse(ReadCorpusFile(file));
        if (!src.IsValid()) {
            continue;
        }
        valid++;
        DataMap outputs;
        // An empty result means that the program was left as it is. A corpus file that this
        // transform rewrites, under either parameter, makes the test fail.
        EXPECT_FALSE(DirectVariableAccess().Apply(&src, inputs, outputs).has_value());
    }
    EXPECT_GT(valid, 60u);
}

INSTANTIATE_TEST_SUITE_P(ExpressionTransforms,
                         DirectVariableAccessCorpusTest,
                         ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The names match the chains that use these settings: the SPIR-V
                             // chain switches both rewrites on, the HLSL chain passes no
                             // configuration.
                             return info.param ? "SpirvChain" : "HlslChain";
                         });

class ExpressionTransformsDepthTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs every transform on `wgsl`, which must load valid; each result must be valid. The
    /// results are not re-read: the writer adds parentheses beyond the reader's depth limit.
    void RunAll(const std::string& wgsl) {
        Program src = Parse(wgsl);
        // A failed `ASSERT` returns from this function and not from the test that called it, so a
        // second `RunAll` in the same test still runs.
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        // Each transform starts from the same `src`; unlike in a chain, results are not passed on.
        for (const Named& named : Transforms()) {
            SCOPED_TRACE(named.name);
            DataMap outputs;
            std::optional<Program> result = named.make()->Apply(&src, DataMap{}, outputs);
            if (result) {
                EXPECT_TRUE(result->IsValid()) << Errors(*result);
            }
        }
    }

    // `f` writes the private variable `P`, so a call to it has a side effect and its place in the
    // evaluation order matters.
    static constexpr const char* kPrelude =
        "var<private> P : i32;\nfn f() -> i32 { P = P + 1; return P; }\n";
};

TEST_F(ExpressionTransformsDepthTest, LongSumWithCallFirstOrLast) {
    std::string sum = "f()";
    // Gives `f() + a + ... + a` with 512 additions. As `+` groups to the left, the call sits at
    // the bottom of the tree, under all 512 of them.
    for (int i = 0; i < 512; i++) {
        sum += " + a";
    }
    RunAll(std::string(kPrelude) + "fn g() { var a = 1; let r = " + sum + "; }\n");

    // The same 512 additions with the call at the other end: 511 appended here and one for `f()`,
    // which is now the right operand of the topmost addition, with the whole chain of `a`
    // evaluated before it.
    sum = "a";
    for (int i = 0; i < 511; i++) {
        sum += " + a";
    }
    sum += " + f()";
    RunAll(std::string(kPrelude) + "fn g() { var a = 1; let r = " + sum + "; }\n");
}

TEST_F(ExpressionTransformsDepthTest, DirectVariableAccessAtTheLimits) {
    std::string sum = "a";
    // 511 additions here, and the `+ f(...)` appended below makes 512, the same length as in the
    // test above.
    for (int i = 0; i < 511; i++) {
        sum += " + a";
    }
    std::string wgsl =
        "enable quorvane_experimental_full_ptr_parameters;\n"
        "@group(0) @binding(0) var<storage, read_write> S : array<i32, 4>;\n"
        "fn f(p : ptr<function, i32>, q : ptr<storage, i32, read_write>) -> i32 "
        "{ return *p + *q; }\n"
        "fn g(i : i32) { var v : array<i32, 4>; var a = 1; var j = i;\n";
    std::string close;
    // 120 blocks inside the body of `g`. `close` grows in step, so that the braces balance
    // whatever the count.
    for (int depth = 0; depth < 120; depth++) {
        wgsl += "{";
        close += "}";
    }
    // `j` changes between taking `p` and the call, so the two pointers were formed with different
    // values of `j`: for `g(1)`, `p` means `v[1]` while `&S[j]` means `S[2]`. The long sum stands
    // to the left of the call and is evaluated first.
    wgsl += "let p = &v[j]; j = 2; let r = " + sum + " + f(p, &S[j]);" + close + "\n}\n";
    Program src = Parse(wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    for (bool switches : {false, true}) {
        DataMap inputs;
        if (switches) {
            inputs.Add<DirectVariableAccess::Config>(DirectVariableAccess::Options{true, true});
        }
        DataMap outputs;
        std::optional<Program> result = DirectVariableAccess().Apply(&src, inputs, outputs);
        // Unlike for the corpus programs, a rewrite is required here, with the configuration and
        // without it.
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->IsValid()) << Errors(*result);
    }
}

// Searches downwards for the limit instead of stating it, so a small change of the resolver's
// limit needs no edit here.
TEST_F(ExpressionTransformsDepthTest, CallInDeepestBlock) {
    // The deepest nesting of blocks around a call that still loads valid.
    for (int depth = 130; depth > 0; depth--) {
        // Puts the call in a compound assignment and to the right of a variable read, with an
        // increment between them, so several transforms have work in the innermost block.
        std::string body = "var a = 1; a += f(); a++; let r = a + f();";
        std::string wgsl = std::string(kPrelude) + "fn g() {\n";
        for (int i = 0; i < depth; i++) {
            wgsl += "{";
        }
        wgsl += body;
        for (int i = 0; i < depth; i++) {
            wgsl += "}";
        }
        wgsl += "\n}\n";
        // The first depth that loads is the deepest one tried. If 126 were the most that loads,
        // 130 to 127 would be rejected and `RunAll` would get 126. A result of 100 or less is a
        // failure, though the transforms still run.
        if (Parse(wgsl).IsValid()) {
            EXPECT_GT(depth, 100);
            RunAll(wgsl);
            return;
        }
    }
    // Reached when not even a single nested block loads, which points at the program text and not
    // at a depth limit.
    FAIL() << "no nesting depth loads valid";
}

}  // namespace
}  // namespace vesk::transform
