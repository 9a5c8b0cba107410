/*
 * Checks the workgroup zeroing pass by comparing the WGSL it prints with expected text. Most tests
 * hand source to `Run`, then either cut out one entry point with `FunctionText` or search the
 * whole output for a fragment, so the expected strings depend on the printer's layout and on the
 * generated names. The override-sized array test calls `Apply` itself because it needs the
 * resulting program's diagnostics, and the last test runs the pass over a directory of shaders,
 * looking only for invalid results.
 */
#include "vesk/transform/zero_init_workgroup_memory.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

class ZeroInitWorkgroupMemoryTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    std::string Run(const std::string& wgsl) {
        return RunTransform(ZeroInitWorkgroupMemory(), wgsl);
    }
    /// @returns the text of `out` from the line starting with `head` to the next line "}"
    static std::string FunctionText(const std::string& out, const std::string& head) {
        // The first match wins, so where several entry points share the same attributes, `head`
        // has to reach as far as the function name.
        const size_t start = out.find(head);
        if (start == std::string::npos) {
            // The marker carries `head`, so a failed comparison shows which function was not
            // found.
            return "<missing " + head + ">";
        }
        // Only a brace at the start of a line matches. The indented braces of inner blocks and
        // loops therefore don't end the text early.
        const size_t end = out.find("\n}\n", start);
        // The 3 added to `end` keeps the closing "\n}\n" in the result. Without a match, the rest
        // of the output is returned.
        return out.substr(start, end == std::string::npos ? std::string::npos : end + 3 - start);
    }
};

TEST_F(ZeroInitWorkgroupMemoryTest, IfBlockAndLoopGroups) {
    // With 32 invocations, the element count picks the form. One element gets an `if`, 32 elements
    // get a plain block with one store per invocation, and 16 * 4 = 64 elements get a loop of two
    // passes. Invocation 5 takes iterations 5 and 37, and 37 gives 37 / 4 = 9 and 37 % 4 = 1, so
    // it stores to c[9][1].
    const std::string out = Run(R"(
var<workgroup> a : i32;
var<workgroup> b : array<vec4<f32>, 32>;
var<workgroup> c : array<array<atomic<u32>, 4>, 16>;
@compute @workgroup_size(32)
fn main() {
  a = 1;
  b[0] = vec4<f32>();
  atomicStore(&c[0][0], 1u);
}
)");
    EXPECT_EQ(FunctionText(out, "@compute"), R"(@compute @workgroup_size(32)
fn main(@builtin(local_invocation_index) local_invocation_index : u32) {
  if ((local_invocation_index < 1u)) {
    a = i32();
  }
  {
    let i : u32 = local_invocation_index;
    b[i] = vec4<f32>();
  }
  for(var idx : u32 = local_invocation_index; (idx < 64u); idx = (idx + 32u)) {
    let i_1 : u32 = (idx / 4u);
    let i_2 : u32 = (idx % 4u);
    atomicStore(&(c[i_1][i_2]), u32());
  }
  workgroupBarrier();
  a = 1;
  b[0] = vec4<f32>();
  atomicStore(&(c[0][0]), 1u);
}
)");
}

// Nested arrays of structures give one loop whose index lets are the digits of the iteration
// number; an existing local_invocation_index parameter is reused.
TEST_F(ZeroInitWorkgroupMemoryTest, NestedArraysOfStructuresWithExistingIndex) {
    // There are 4 * 3 * 2 = 24 scalars, and one step of the outer index spans 3 * 2 = 6 of them.
    // Iteration 17 gives 17 / 6 = 2, (17 % 6) / 2 = 2 and 17 % 2 = 1, which is w[2][2].m[1].
    const std::string out = Run(R"(
struct S { m : array<f32, 2> }
var<workgroup> w : array<array<S, 3>, 4>;
@compute @workgroup_size(8)
fn main(@builtin(local_invocation_index) lidx : u32) {
  _ = w[0][0].m[0];
}
)");
    EXPECT_EQ(FunctionText(out, "@compute"), R"(@compute @workgroup_size(8)
fn main(@builtin(local_invocation_index) lidx : u32) {
  for(var idx : u32 = lidx; (idx < 24u); idx = (idx + 8u)) {
    let i : u32 = (idx / 6u);
    let i_1 : u32 = ((idx % 6u) / 2u);
    let i_2 : u32 = (idx % 2u);
    w[i][i_1].m[i_2] = f32();
  }
  workgroupBarrier();
  _ = w[0][0].m[0];
}
)");
}

// The index may come in as a member of a structure input; groups come in ascending count
// whatever the declaration order; a structure without arrays or atomics is zeroed whole, one
// with an atomic member by member; a variable used only in a callee is zeroed too.
TEST_F(ZeroInitWorkgroupMemoryTest, StructInputAscendingGroupsAndCallees) {
    // `big` is declared first but has the larger count, so its loop must come after the
    // single-element group. Its 256 elements over 64 invocations make four passes each.
    const std::string out = Run(R"(
struct In { @builtin(local_invocation_index) li : u32, @builtin(local_invocation_id) id : vec3<u32> }
struct P { x : f32, y : vec2<i32> }
struct Q { n : u32, at : atomic<i32> }
var<workgroup> big : array<u32, 256>;
var<workgroup> p : P;
var<workgroup> q : Q;
fn helper() { p.x = 1.0; }
@compute @workgroup_size(64)
fn main(input : In) {
  big[0] = 1u;
  helper();
  atomicAdd(&q.at, 1);
}
)");
    EXPECT_EQ(FunctionText(out, "@compute"), R"(@compute @workgroup_size(64)
fn main(input : In) {
  if ((input.li < 1u)) {
    p = P();
    q.n = u32();
    atomicStore(&(q.at), i32());
  }
  for(var idx : u32 = input.li; (idx < 256u); idx = (idx + 64u)) {
    let i : u32 = idx;
    big[i] = u32();
  }
  workgroupBarrier();
  big[0] = 1u;
  helper();
  atomicAdd(&(q.at), 1);
}
)");
}

// Override dimensions: a generator builds the stride anew for every loop.
TEST_F(ZeroInitWorkgroupMemoryTest, OverrideWorkgroupSize) {
    const std::string out = Run(R"(
override a : i32 = 2;
override b : i32 = 2;
var<workgroup> s : f32;
var<workgroup> v : array<f32, 3>;
@compute @workgroup_size(4, a, b)
fn main() {
  s = 1.0;
  v[0] = 1.0;
}
)");
    // An override in the workgroup size leaves the invocation count unknown here, so even the
    // single-element group becomes a loop instead of an `if`. With the default values the stride
    // is (2 * 2) * 4 = 16, and only invocation 0 passes `idx < 1u`. The `u32` conversions are
    // needed because `a` and `b` are `i32` while the index is `u32`.
    EXPECT_NE(out.find("for(var idx : u32 = local_invocation_index; (idx < 1u); idx = (idx + "
                       "((u32(a) * u32(b)) * 4u))) {\n    s = f32();"),
              std::string::npos)
        << out;
    // Three elements form a group of their own, with a fresh index name and the whole stride
    // expression repeated.
    EXPECT_NE(out.find("for(var idx_1 : u32 = local_invocation_index; (idx_1 < 3u); idx_1 = "
                       "(idx_1 + ((u32(a) * u32(b)) * 4u))) {"),
              std::string::npos)
        << out;
}

// Generated names avoid the source's names and go on counting across entry points; an entry
// point that uses no workgroup variable is untouched.
TEST_F(ZeroInitWorkgroupMemoryTest, NamesAcrossEntryPoints) {
    const std::string out = Run(R"(
var<workgroup> arr : array<i32, 16>;
@compute @workgroup_size(4)
fn first() {
  let i = 0;
  let idx = 1;
  let local_invocation_index = 2u;
  arr[i] = idx;
}
@compute @workgroup_size(4)
fn second() { arr[1] = 2; }
@compute @workgroup_size(4)
fn third() { let x = 1; }
)");
    // The body of `first` already declares `i`, `idx` and `local_invocation_index`, so the
    // generated names all take the suffix _1.
    EXPECT_EQ(FunctionText(out, "@compute @workgroup_size(4)\nfn first"),
              R"(@compute @workgroup_size(4)
fn first(@builtin(local_invocation_index) local_invocation_index_1 : u32) {
  for(var idx_1 : u32 = local_invocation_index_1; (idx_1 < 16u); idx_1 = (idx_1 + 4u)) {
    let i_1 : u32 = idx_1;
    arr[i_1] = i32();
  }
  workgroupBarrier();
  let i = 0;
  let idx = 1;
  let local_invocation_index = 2u;
  arr[i] = idx;
}
)");
    // Nothing in `second` clashes with the plain names, yet the suffix moves on to _2.
    EXPECT_NE(out.find("fn second(@builtin(local_invocation_index) local_invocation_index_2 : "
                       "u32) {\n  for(var idx_2 : u32 = local_invocation_index_2; (idx_2 < 16u); "
                       "idx_2 = (idx_2 + 4u)) {\n    let i_2 : u32 = idx_2;"),
              std::string::npos)
        << out;
    // Neither a parameter nor a barrier may appear in `third`.
    EXPECT_NE(out.find("fn third() {\n  let x = 1;\n}"), std::string::npos) << out;
}

TEST_F(ZeroInitWorkgroupMemoryTest, SkipsAndUnchangedCopies) {
    // A private variable alone gives the pass no work.
    EXPECT_EQ(Run("var<private> p : i32;\n@compute @workgroup_size(1) fn main() { p = 1; }"),
              "<skipped>");
    // Declaring a workgroup variable is enough for the pass to run, even if no entry point uses
    // it. The result is then a copy, and this source is laid out exactly as the printer writes it
    // so that the two can be compared directly.
    const std::string unused = R"(var<workgroup> w : i32;

@compute @workgroup_size(1)
fn main() {
}
)";
    EXPECT_EQ(Run(unused), unused);
}

TEST_F(ZeroInitWorkgroupMemoryTest, OverrideSizedArrayIsAnError) {
    Program src = Parse(R"(
override n : u32 = 4;
var<workgroup> w : array<f32, n>;
var<workgroup> s : f32;
@compute @workgroup_size(1)
fn bad() { s = 1.0; w[0] = 1.0; }
@compute @workgroup_size(1)
fn good() { s = 2.0; }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap in, out;
    std::optional<Program> result = ZeroInitWorkgroupMemory().Apply(&src, in, out);
    // The failure still yields a program, which carries the diagnostics and is marked invalid.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_EQ(Errors(*result),
              "array size is an override-expression, when expected a constant-expression.\n"
              "Was the SubstituteOverride transform run?\n");
    // Only the good entry point got its barrier.
    EXPECT_EQ(Calls(*result, "workgroupBarrier").size(), 1u);
    // The bad array size must surface as a diagnostic alone, with nothing collected in `ices`.
    EXPECT_TRUE(ices.Take().empty());
}

TEST_F(ZeroInitWorkgroupMemoryTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
    // A lower bound on the file count keeps an empty or truncated directory from passing
    // unnoticed.
    ASSERT_GE(files.size(), 70u);
    size_t changed = 0;
    for (const std::string& name : files) {
        const std::string text = utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
        // Shaders that don't parse are passed over, since they say nothing about the transform.
        if (!Parse(text).IsValid()) {
            continue;
        }
        const std::string out = Run(text);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        EXPECT_NE(out.rfind("<invalid", 0), 0u) << name << ":\n" << out;
        changed += out != "<skipped>";
    }
    // At least one file must get past the skip, or the loop would have proved nothing about the
    // generated code.
    EXPECT_GE(changed, 1u);
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
