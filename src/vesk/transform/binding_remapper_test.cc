/*
 * Exercises BindingRemapper by parsing small WGSL programs, applying the transform and comparing
 * the printed result. Most tests go through one fixture method that folds the possible outcomes
 * (program text, skipped, invalid) into a single string, so success and failure are checked the
 * same way. The cases cover moved binding points, access overrides, configuration errors and
 * points that end up shared, with and without permission to collide. A last test shifts the
 * bindings of a whole corpus of programs and looks for any left at their old low numbers.
 */
#include "vesk/transform/binding_remapper.h"

#include <algorithm>
#include <fstream>
#include <regex>  // NOLINT(build/c++11)
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/ast/variable.h"
#include "vesk/builtin/address_space.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/test_support.h"
#include "vesk/type/external_texture.h"
#include "vesk/type/reference.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

/// @returns the name and text of every program of the shared corpus, in name order
std::vector<std::pair<std::string, std::string>> CorpusPrograms() {
    return utils::CorpusFilesWithText(VESK_CORPUS_DIR, ".wgsl");
}

using Remappings = BindingRemapper::Remappings;

class BindingRemapperTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs the transform on `wgsl` with `remappings`. An output holding the collision marker,
    /// which WGSL cannot spell, is checked for validity but not re-read.
    std::string Run(const std::string& wgsl, Remappings remappings) {
        DataMap in;
        in.Add<Remappings>(std::move(remappings));
        Program src = Parse(wgsl);
        // EXPECT rather than ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value; the transform therefore still runs after a failure here.
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        DataMap out;
        auto result = BindingRemapper().Apply(&src, in, out);
        // An empty optional means the transform made no program. The angle-bracket markers let
        // callers compare this outcome and errors as plain strings.
        if (!result) {
            return "<skipped>";
        }
        if (!result->IsValid()) {
            return "<invalid> " + Errors(*result);
        }
        std::string text = Str(*result);
        if (text.find("@internal") == std::string::npos) {
            ExpectReReads(text);
        }
        return text;
    }

    /// A storage buffer and a uniform buffer read by one compute entry point
    static constexpr const char* kTwoBuffers = R"(
struct S { v : f32, }
@group(1) @binding(2) var<storage, read> buf : S;
@group(3) @binding(4) var<uniform> u : S;

@compute @workgroup_size(1) fn main() { let x = buf.v + u.v; }
)";
};

TEST_F(BindingRemapperTest, RemapAndAccessOverride) {
    // Both maps are keyed by the point in the source: buf moves from (1, 2) to (5, 6), yet its
    // access override is looked up under (1, 2). u at (3, 4) has no entry and stays as it was.
    const std::string out =
        Run(kTwoBuffers, Remappings{{{{1, 2}, {5, 6}}}, {{{1, 2}, builtin::Access::kReadWrite}}});
    EXPECT_EQ(out, R"(struct S {
  v : f32,
}

@group(5) @binding(6) var<storage, read_write> buf : S;

@group(3) @binding(4) var<uniform> u : S;

@compute @workgroup_size(1)
fn main() {
  let x = (buf.v + u.v);
}
)");
}

// Configurations that end in an error or in no program, whatever the program.
struct ErrorCase {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only
    // characters gtest accepts there.
    const char* name;
    BindingRemapper::BindingPoints remap;
    BindingRemapper::AccessControls access;
    bool allow_collisions;
    // The whole string that Run() returns, marker and trailing newline included, since it is
    // compared for equality.
    const char* expected;
};

class BindingRemapperErrorTest : public BindingRemapperTest,
                                 public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(BindingRemapperErrorTest, Run) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(Run(kTwoBuffers, Remappings{c.remap, c.access, c.allow_collisions}), c.expected);
}

// Keys refer to kTwoBuffers: (3, 4) is the uniform u and (1, 2) the storage buffer buf.
// UndefinedAccess pairs a usable move of u with a bad access mode, so the error must come through
// despite the move. The last two cases show that allowing collisions does not by itself give the
// transform work.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    BindingRemapperErrorTest,
    ::testing::Values(
        ErrorCase{"AccessOnUniform",
                  {},
                  {{{3, 4}, builtin::Access::kRead}},
                  false,
                  "<invalid> cannot apply access control to variable with address space "
                  "uniform\n"},
        ErrorCase{"UndefinedAccess",
                  {{{3, 4}, {0, 0}}},
                  {{{1, 2}, builtin::Access::kUndefined}},
                  false,
                  "<invalid> invalid access mode (0)\n"},
        ErrorCase{"BothMapsEmpty", {}, {}, false, "<skipped>"},
        ErrorCase{"BothMapsEmptyAllowingCollisions", {}, {}, true, "<skipped>"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// Calls Apply() directly because Run() always supplies Remappings. The failure arrives as a
// program carrying a diagnostic, not as an empty optional, so the optional must be checked before
// it is dereferenced.
TEST_F(BindingRemapperTest, MissingRemappings) {
    Program src = Parse(kTwoBuffers);
    DataMap in, out;
    auto result = BindingRemapper().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Errors(*result), "missing transform data for vesk::transform::BindingRemapper\n");
}

// Swapping two binding points moves both, without a collision; unknown keys change nothing.
TEST_F(BindingRemapperTest, SwapAndUnknownKeys) {
    // Each variable is remapped once, from its source point: a goes from (0, 0) to (0, 1) and does
    // not follow the second entry back. Collisions are allowed, so a falsely detected one would
    // show as a marker in the exact text below.
    const std::string out = Run(R"(
@group(0) @binding(0) var<storage, read> a : f32;
@group(0) @binding(1) var<storage, read> b : f32;

@compute @workgroup_size(1) fn main() { let x = a + b; }
)",
                                Remappings{{{{0, 0}, {0, 1}}, {{0, 1}, {0, 0}}, {{7, 7}, {8, 8}}},
                                           {{{9, 9}, builtin::Access::kReadWrite}},
                                           true});
    EXPECT_EQ(out, R"(@group(0) @binding(1) var<storage, read> a : f32;

@group(0) @binding(0) var<storage, read> b : f32;

@compute @workgroup_size(1)
fn main() {
  let x = (a + b);
}
)");
}

// Both buffers are read by the same entry point, so moving a from (0, 1) to (0, 0) puts it on b's
// point and makes a real collision.
constexpr const char* kTwoBuffersOneEntryPoint = R"(
struct S { v : f32, }
@group(0) @binding(1) var<storage, read> a : S;
@group(0) @binding(0) var<storage, read> b : S;

@compute @workgroup_size(1) fn main() { let x = a.v + b.v; }
)";

// A variable rebuilt for an access override keeps the collision marker, so the program stays
// valid; the variable that collides without moving is marked too.
TEST_F(BindingRemapperTest, CollisionMarkerOnRebuiltVariable) {
    const std::string out =
        Run(kTwoBuffersOneEntryPoint,
            Remappings{{{{0, 1}, {0, 0}}}, {{{0, 1}, builtin::Access::kReadWrite}}, true});
    EXPECT_EQ(out, R"(struct S {
  v : f32,
}

@internal(disable_validation__binding_point_collision) @group(0) @binding(0) var<storage, read_write> a : S;

@internal(disable_validation__binding_point_collision) @group(0) @binding(0) var<storage, read> b : S;

@compute @workgroup_size(1)
fn main() {
  let x = (a.v + b.v);
}
)");
}

TEST_F(BindingRemapperTest, CollisionWithoutPermissionFailsValidation) {
    const std::string out = Run(kTwoBuffersOneEntryPoint, Remappings{{{{0, 1}, {0, 0}}}, {}});
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the validator's wording open.
    EXPECT_EQ(out.rfind("<invalid> ", 0), 0u) << out;
    EXPECT_EQ(out.find("@internal"), std::string::npos) << out;
}

// Variables sharing a binding point but used by different entry points do not collide.
TEST_F(BindingRemapperTest, DifferentEntryPointsDoNotCollide) {
    const std::string out = Run(R"(
@group(0) @binding(0) var<storage, read> a : f32;
@group(0) @binding(1) var<storage, read> b : f32;

@compute @workgroup_size(1) fn ea() { let x = a; }
@compute @workgroup_size(1) fn eb() { let x = b; }
)",
                                Remappings{{{{0, 1}, {0, 0}}}, {}, true});
    // Permission to collide is on, so a missing marker shows that ea using only a and eb using
    // only b is not taken as a collision.
    EXPECT_EQ(out.find("@internal"), std::string::npos) << out;
    // Needed besides the check above, which a skipped or invalid result could also pass.
    EXPECT_NE(out.find("@group(0) @binding(0) var<storage, read> b : f32;"), std::string::npos)
        << out;
}

// Every binding b of every program of the corpus that loads valid moves to b + 16.
TEST_F(BindingRemapperTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    size_t handled = 0;
    for (const auto& [name, text] : CorpusPrograms()) {
        SCOPED_TRACE(name);
        Program src = Parse(text);
        if (!src.IsValid()) {
            continue;
        }
        BindingRemapper::BindingPoints remap;
        for (const ast::Variable* var : src.AST().GlobalVariables()) {
            auto* global = src.Sem().Get(var)->As<sem::GlobalVariable>();
            if (global != nullptr && global->BindingPoint().has_value()) {
                const BindingPoint bp = *global->BindingPoint();
                // Variables that share a point write the same entry, so duplicates do no harm. The
                // group is kept and the shift is uniform, so distinct points stay distinct.
                remap[bp] = BindingPoint{bp.group, bp.binding + 16};
            }
        }
        // With both maps empty the transform makes no program, and counting that as handled would
        // prove nothing.
        if (remap.empty()) {
            continue;
        }
        const std::string out = Run(text, Remappings{remap, {}});
        EXPECT_EQ(out.find("<invalid>"), std::string::npos) << out;
        // Matches bindings 0 to 15 only, as the closing parenthesis must follow the number: a
        // source binding 3 becomes 19, which does not match, while an unmoved 3 would.
        const std::regex low_binding(R"(@binding\(([0-9]|1[0-5])\))");
        EXPECT_FALSE(std::regex_search(out, low_binding)) << out;
        handled++;
    }
    // Keeps the test from passing when every program was skipped and nothing was checked.
    EXPECT_GT(handled, 0u);
}

}  // namespace
}  // namespace vesk::transform
