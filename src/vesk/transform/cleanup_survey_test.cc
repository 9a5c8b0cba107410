// Copyright 2026 The vesk Authors
//
// SurveyCleanups against the steps it answers for: on each program, a step the survey says has
// no work declines, and a step it says has work makes a valid program whose text differs from
// the source's. Checked on a table of small programs, on the programs the SPIR-V reader
// surveys for every corpus module that loads (where the reader's result must also be the one of
// its whole chain of clean-ups), and on the WGSL corpus.

#include "vesk/transform/cleanup_survey.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/reader/spirv/corpus_test_support.h"
#include "vesk/reader/spirv/parser.h"
#include "vesk/reader/spirv/parser_impl.h"
#include "vesk/reader/wgsl/parser.h"
#include "vesk/source.h"
#include "vesk/transform/decompose_strided_array.h"
#include "vesk/transform/decompose_strided_matrix.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/remove_unreachable_statements.h"
#include "vesk/transform/simplify_pointers.h"
#include "vesk/transform/spirv_atomic.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/unshadow.h"
#include "vesk/transform/unshadow_builtins.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

/// @returns the names of the steps that `work` says have work, for messages
std::string Describe(const CleanupWork& work) {
    std::string out;
    auto add = [&out](bool has_work, const char* step) {
        if (has_work) {
            out += out.empty() ? step : std::string(" ") + step;
        }
    };
    add(work.unshadow_builtins, "UnshadowBuiltins");
    add(work.unshadow, "Unshadow");
    add(work.simplify_pointers, "SimplifyPointers");
    add(work.remove_unreachable_statements, "RemoveUnreachableStatements");
    return out.empty() ? "<none>" : out;
}

/// Runs `T` alone on `src`.
/// @returns true when it made a program; that program must be valid and differ from `src`
template <typename T>
bool Changes(const Program& src, const DataMap& inputs) {
    DataMap outputs;
    std::optional<Program> out = T().Apply(&src, inputs, outputs);
    if (!out) {
        return false;
    }
    const char* step = utils::TypeInfo::Of<T>().name;
    EXPECT_TRUE(out->IsValid()) << step << ": " << test::TransformTestBase::Errors(*out);
    EXPECT_NE(test::TransformTestBase::Str(*out), test::TransformTestBase::Str(src))
        << step << " made a program without changing it";
    return true;
}

/// @returns what each step, run on its own over `src`, does
CleanupWork RunEachStep(const Program& src, bool rename_entry_points) {
    DataMap inputs;
    inputs.Add<UnshadowBuiltins::Config>(rename_entry_points);
    CleanupWork work;
    work.unshadow_builtins = Changes<UnshadowBuiltins>(src, inputs);
    work.unshadow = Changes<Unshadow>(src, inputs);
    work.simplify_pointers = Changes<SimplifyPointers>(src, inputs);
    work.remove_unreachable_statements = Changes<RemoveUnreachableStatements>(src, inputs);
    return work;
}

/// Expects the survey of `src` to give each step's own decision.
/// @returns the survey
CleanupWork ExpectSurveyMatchesSteps(const Program& src, bool rename_entry_points) {
    const CleanupWork survey = SurveyCleanups(src, rename_entry_points);
    const CleanupWork steps = RunEachStep(src, rename_entry_points);
    EXPECT_EQ(Describe(survey), Describe(steps))
        << "rename_entry_points: " << rename_entry_points << "\n"
        << test::TransformTestBase::Str(src);
    return survey;
}

struct SurveyCase {
    const char* name;
    const char* wgsl;
    /// UnshadowBuiltins' configuration
    bool rename_entry_points;
    /// The steps with work, as Describe() names them
    const char* with_work;
};

class CleanupSurveyTest : public testing::TestWithParam<SurveyCase>,
                          public test::TransformTestBase {};

TEST_P(CleanupSurveyTest, EachStepDecidesAsSurveyed) {
    const SurveyCase& c = GetParam();
    Program src = Parse(c.wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    EXPECT_EQ(Describe(ExpectSurveyMatchesSteps(src, c.rename_entry_points)), c.with_work);
}

INSTANTIATE_TEST_SUITE_P(
    Transform,
    CleanupSurveyTest,
    testing::Values(
        SurveyCase{"NothingToDo", R"(
var<private> g : i32;
fn f(a : i32) -> i32 {
  var v = a;
  let l = -(-v);
  if (l > 0) {
    return l;
  }
  return g;
}
)",
                   true, "<none>"},
        // A single address-of or indirection, a pointer parameter and a `var` of pointer
        // store type are not what SimplifyPointers folds.
        SurveyCase{"SinglePointerOperations", R"(
fn g(p : ptr<function, i32>) {
  *p = 1i;
}
fn f() {
  var v : i32;
  g(&v);
}
)",
                   true, "<none>"},
        SurveyCase{"ModuleScopeBuiltinName", "var<private> select : i32;", true,
                   "UnshadowBuiltins"},
        SurveyCase{"ModuleScopeBuiltinValueName", "var<private> position : i32;", true,
                   "UnshadowBuiltins"},
        // A builtin value is named only in attributes: inside a function it hides nothing.
        SurveyCase{"LocalBuiltinValueName", "fn f() { let position = 1i; }", true, "<none>"},
        SurveyCase{"LocalBuiltinFunctionName", "fn f() { let min = 1i; _ = min; }", true,
                   "UnshadowBuiltins"},
        SurveyCase{"ParameterBuiltinTypeName", "fn f(vec2 : i32) -> i32 { return vec2; }", true,
                   "UnshadowBuiltins"},
        SurveyCase{"EntryPointBuiltinNameRenamed", "@compute @workgroup_size(1) fn select() {}",
                   true, "UnshadowBuiltins"},
        SurveyCase{"EntryPointBuiltinNameKept", "@compute @workgroup_size(1) fn select() {}", false,
                   "<none>"},
        SurveyCase{"LocalShadowsModuleVariable",
                   "var<private> x : i32; fn f() { var x : i32; x = 1i; }", true, "Unshadow"},
        SurveyCase{"ParameterShadowsModuleVariable",
                   "var<private> a : i32; fn f(a : i32) -> i32 { return a; }", true, "Unshadow"},
        SurveyCase{"InnerLocalShadowsOuterLocal",
                   "fn f() { let x = 1i; { let x = 2i; _ = x; } _ = x; }", true, "Unshadow"},
        SurveyCase{"LocalShadowsFunction", "fn g() {} fn f() { let g = 1i; _ = g; }", true,
                   "Unshadow"},
        SurveyCase{"LocalHidesBuiltinAndShadows",
                   "var<private> max : i32; fn f() { let max = 1i; _ = max; }", true,
                   "UnshadowBuiltins Unshadow"},
        SurveyCase{"PointerLet", "fn f() { var v : i32; let p = &v; *p = 1i; }", true,
                   "SimplifyPointers"},
        SurveyCase{"IndirectionOfAddressOf", "fn f() { var v : i32; *&v = 1i; }", true,
                   "SimplifyPointers"},
        SurveyCase{"AddressOfIndirection", R"(
fn g(p : ptr<function, i32>) {
  *p = 1i;
}
fn f(p : ptr<function, i32>) {
  g(&*p);
}
)",
                   true, "SimplifyPointers"},
        SurveyCase{"StatementAfterReturn", "fn f() { return; var x = 1i; }", true,
                   "RemoveUnreachableStatements"},
        SurveyCase{"StatementAfterBreak", "fn f() { loop { break; var x = 1i; } }", true,
                   "RemoveUnreachableStatements"},
        SurveyCase{"StatementAfterIfReturningOnBothBranches",
                   "fn f(c : bool) -> i32 { if (c) { return 1i; } else { return 2i; } return 3i; }",
                   true, "RemoveUnreachableStatements"},
        SurveyCase{"EveryStep", R"(
var<private> x : i32;
fn f(arrayLength : i32) {
  var x = arrayLength;
  let p = &x;
  *p = 2i;
  return;
  x = 3i;
}
)",
                   true, "UnshadowBuiltins Unshadow SimplifyPointers RemoveUnreachableStatements"}),
    [](const testing::TestParamInfo<SurveyCase>& info) { return info.param.name; });

/// @returns the reader's chain of clean-ups with every step in it: the chain for a survey that
/// finds work for every step, of a module that may hold anything
std::unique_ptr<Manager> EveryCleanUp() {
    CleanupWork every;
    every.unshadow_builtins = true;
    every.unshadow = true;
    every.simplify_pointers = true;
    every.remove_unreachable_statements = true;
    auto manager = std::make_unique<Manager>();
    reader::spirv::AddCleanUps(*manager, every, reader::spirv::TranslatedFeatures{});
    return manager;
}

// The chain the corpus test compares the reader with holds each clean-up step, in the reader's
// order.
TEST(CleanupSurveyCorpusTest, EveryCleanUpHoldsEveryStep) {
    const std::vector<uint64_t> expected{TransformKey<UnshadowBuiltins>(),
                                         TransformKey<Unshadow>(),
                                         TransformKey<SimplifyPointers>(),
                                         TransformKey<DecomposeStridedMatrix>(),
                                         TransformKey<DecomposeStridedArray>(),
                                         TransformKey<RemoveUnreachableStatements>(),
                                         TransformKey<SpirvAtomic>()};
    EXPECT_EQ(EveryCleanUp()->TransformKeys(), expected);
}

TEST(CleanupSurveyCorpusTest, SpirvModules) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> modules = reader::spirv::test::SpirvCorpusFiles();
    ASSERT_EQ(modules.size(), 293u)
        << "corpus not found in " << reader::spirv::test::SpirvCorpusDir();
    size_t loaded = 0;
    size_t with_work = 0;
    for (const std::string& name : modules) {
        SCOPED_TRACE(name);
        const std::vector<uint32_t> words = reader::spirv::test::ReadSpirvCorpusModule(name);
        reader::spirv::ParserImpl parser(words);
        if (!parser.Parse()) {
            continue;
        }
        Program resolved = reader::spirv::ResolveTranslatedModule(std::move(parser.builder()));
        if (!resolved.IsValid()) {
            continue;
        }
        loaded++;
        const CleanupWork survey = ExpectSurveyMatchesSteps(resolved, false);
        with_work += Describe(survey) != "<none>";

        // The reader leaves out the steps the survey says decline and those that look only for
        // what the translation never made: its result is that of every step run one after
        // another.
        DataMap inputs;
        inputs.Add<UnshadowBuiltins::Config>(/* rename_entry_points */ false);
        DataMap outputs;
        std::optional<Program> every = EveryCleanUp()->Apply(&resolved, inputs, outputs);
        Program program = reader::spirv::Parse(words, reader::spirv::Options{});
        ASSERT_TRUE(program.IsValid()) << test::TransformTestBase::Errors(program);
        EXPECT_EQ(test::TransformTestBase::Str(program),
                  test::TransformTestBase::Str(every ? *every : resolved));
    }
    // 155 modules loaded when this was written; a few of them give the surveyed steps work.
    EXPECT_GE(loaded, 155u);
    EXPECT_GT(with_work, 0u);
}

TEST(CleanupSurveyCorpusTest, WgslFiles) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
    ASSERT_FALSE(files.empty()) << "corpus not found in " << VESK_CORPUS_DIR;
    size_t resolved = 0;
    for (const std::string& name : files) {
        SCOPED_TRACE(name);
        const std::string text = utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
        Source::File file(name, text);
        Program program = reader::wgsl::Parse(&file);
        if (!program.IsValid()) {
            continue;
        }
        resolved++;
        ExpectSurveyMatchesSteps(program, true);
        ExpectSurveyMatchesSteps(program, false);
    }
    EXPECT_GT(resolved, 50u);
}

}  // namespace
}  // namespace vesk::transform
