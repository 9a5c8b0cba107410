/*
 * Checks how arrayLength() calls turn into arithmetic on a generated uniform buffer, and what
 * happens when the transform declines or fails. Text comparisons go through Run(), which builds a
 * Config, transforms WGSL source and returns the printed program, or "<skipped>" when nothing was
 * done. Used() then reads the Result that this run left in the shared outputs, so it must follow
 * the run it is about. Tests that inspect the returned Program call Apply() directly with their
 * own data maps. The last test replaces fixed expectations with a corpus of programs.
 */
#include "vesk/transform/array_length_from_uniform.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

using Config = ArrayLengthFromUniform::Config;
using Result = ArrayLengthFromUniform::Result;

class ArrayLengthFromUniformTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs the transform on `wgsl` with the uniform buffer at {2, 0} and `sizes`.
    std::string Run(
        const std::string& wgsl,
        std::unordered_map<BindingPoint, uint32_t, vesk::utils::ValueHash<BindingPoint>> sizes) {
        DataMap in;
        // Group 2 is left free by the WGSL texts passed to this helper, so the generated variable
        // does not share a binding point with a declared one.
        Config cfg{BindingPoint{2, 0}};
        cfg.size_index_by_binding = std::move(sizes);
        in.Add<Config>(cfg);
        return RunTransform(ArrayLengthFromUniform(), wgsl, in);
    }

    /// @returns the used indices of the latest run, or {999} without a result
    std::unordered_set<uint32_t> Used() const {
        const Result* result = outputs.Get<Result>();
        // No caller of this method assigns index 999, so a missing Result cannot be mistaken for a
        // Result with an empty set.
        return result ? result->indices_in_use : std::unordered_set<uint32_t>{999};
    }
};

// Size index 5 selects element 5 / 4 = 1 and component 5 % 4 = 1, so the array needs two vectors.
// The member `arr` starts after the 16 bytes of `x` and has 4-byte elements: a 32-byte buffer
// gives (32 - 16) / 4 = 4.
TEST_F(ArrayLengthFromUniformTest, StructWithRuntimeArray) {
    EXPECT_EQ(Run(R"(
struct SB { x : vec4<i32>, arr : array<u32>, }
@group(0) @binding(1) var<storage, read> sb : SB;

@compute @workgroup_size(1) fn main() { let len = arrayLength(&sb.arr); }
)",
                  {{{0, 1}, 5}}),
              R"(struct vesk_symbol {
  buffer_size : array<vec4<u32>, 2u>,
}

@group(2) @binding(0) var<uniform> vesk_symbol_1 : vesk_symbol;

struct SB {
  x : vec4<i32>,
  arr : array<u32>,
}

@group(0) @binding(1) var<storage, read> sb : SB;

@compute @workgroup_size(1)
fn main() {
  let len = ((vesk_symbol_1.buffer_size[1u][1u] - 16u) / 4u);
}
)");
    EXPECT_EQ(Used(), (std::unordered_set<uint32_t>{5}));
}

// Indices 0 and 7 give two vectors; a bare runtime-sized array subtracts no offset; several
// calls on one buffer read one slot.
TEST_F(ArrayLengthFromUniformTest, SeveralBuffers) {
    // Index 7 lands in element 1, component 3. The struct member keeps its subtraction even at
    // offset 0, while the bare array is divided directly by the 8-byte stride of vec2<f32>.
    EXPECT_EQ(Run(R"(
@group(0) @binding(0) var<storage, read> a : array<vec2<f32>>;
struct B { arr : array<f32>, }
@group(1) @binding(0) var<storage, read_write> b : B;

fn f() -> u32 { return arrayLength(&a); }

@compute @workgroup_size(1) fn main() {
  let x = f() + arrayLength(&b.arr) + arrayLength(&a);
}
)",
                  {{{0, 0}, 0}, {{1, 0}, 7}}),
              R"(struct vesk_symbol {
  buffer_size : array<vec4<u32>, 2u>,
}

@group(2) @binding(0) var<uniform> vesk_symbol_1 : vesk_symbol;

@group(0) @binding(0) var<storage, read> a : array<vec2<f32>>;

struct B {
  arr : array<f32>,
}

@group(1) @binding(0) var<storage, read_write> b : B;

fn f() -> u32 {
  return (vesk_symbol_1.buffer_size[0u][0u] / 8u);
}

@compute @workgroup_size(1)
fn main() {
  let x = ((f() + ((vesk_symbol_1.buffer_size[1u][3u] - 0u) / 4u)) + (vesk_symbol_1.buffer_size[0u][0u] / 8u));
}
)");
    EXPECT_EQ(Used(), (std::unordered_set<uint32_t>{0, 7}));
}

// Buffers without a size index keep their calls and get no uniform buffer; taken names are
// avoided.
TEST_F(ArrayLengthFromUniformTest, NoSizeIndexAndNameClash) {
    constexpr const char* kWgsl = R"(
struct vesk_symbol { a : i32, }
struct SB { arr : array<u32>, }
@group(0) @binding(0) var<storage, read> x : SB;
@group(0) @binding(1) var<storage, read> y : SB;

@compute @workgroup_size(1) fn main() {
  let a = arrayLength(&x.arr);
  let b = arrayLength(&y.arr);
}
)";
    // No buffer has a size index: the transform declines, and still reports no index used.
    EXPECT_EQ(Run(kWgsl, {}), "<skipped>");
    // The Result comes from the declining path here, because the program does call arrayLength().
    ASSERT_NE(outputs.Get<Result>(), nullptr);
    EXPECT_TRUE(Used().empty());

    // Only `y` gets an index. Index 4 is the first one in the second vector, hence [1u][0u] and an
    // array of two. The source already declares vesk_symbol, so the generated struct and variable
    // take the next two suffixes.
    const std::string partly = Run(kWgsl, {{{0, 1}, 4}});
    EXPECT_NE(partly.find("struct vesk_symbol_1 {\n  buffer_size : array<vec4<u32>, 2u>,\n}"),
              std::string::npos)
        << partly;
    EXPECT_NE(partly.find("var<uniform> vesk_symbol_2 : vesk_symbol_1;"), std::string::npos)
        << partly;
    EXPECT_NE(partly.find("let a = arrayLength(&(x.arr));"), std::string::npos) << partly;
    EXPECT_NE(partly.find("let b = ((vesk_symbol_2.buffer_size[1u][0u] - 0u) / 4u);"),
              std::string::npos)
        << partly;
    EXPECT_EQ(Used(), (std::unordered_set<uint32_t>{4}));
}

// A size index is configured but the program has no arrayLength() call, so the run is skipped
// without leaving a Result. This differs from the skip for an empty size map, which leaves an
// empty one.
TEST_F(ArrayLengthFromUniformTest, NoArrayLengthSkips) {
    EXPECT_EQ(Run("@compute @workgroup_size(1) fn main() {}", {{{0, 0}, 1}}), "<skipped>");
    EXPECT_EQ(outputs.Get<Result>(), nullptr);
}

// A missing Config is an error and not a reason to decline: Apply() returns a program that carries
// the diagnostic, where declining would return no value.
TEST_F(ArrayLengthFromUniformTest, MissingConfig) {
    Program src = Parse("@compute @workgroup_size(1) fn main() {}");
    DataMap in, out;
    auto result = ArrayLengthFromUniform().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(Errors(*result),
              "missing transform data for vesk::transform::ArrayLengthFromUniform\n");
}

// An argument that is not an address-of expression, here a pointer held in a `let`, is an
// internal error, reported once per walk.
TEST_F(ArrayLengthFromUniformTest, PointerArgumentIsInternalError) {
    Program src = Parse(R"(
struct SB { arr : array<u32>, }
@group(0) @binding(0) var<storage, read> sb : SB;

@compute @workgroup_size(1) fn main() {
  let p = &sb.arr;
  let x = arrayLength(p);
}
)");
    // The source has to be valid by itself, so that the invalid output below can only come from
    // the transform.
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap in, out;
    Config config{BindingPoint{2, 0}};
    // The buffer needs a size index, since a call on a buffer without one is left unchanged.
    config.size_index_by_binding.emplace(BindingPoint{0, 0}, 0u);
    in.Add<Config>(config);
    auto result = ArrayLengthFromUniform().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    const std::string message =
        "expected form of arrayLength argument to be &array_var or &struct_var.array_member";
    EXPECT_EQ(ices.Take(), (std::vector<std::string>{message, message}));
}

// Every program of the corpus that loads valid stays valid with a size index for every storage
// buffer.
TEST_F(ArrayLengthFromUniformTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    size_t replaced = 0;
    for (const auto& [name, text] : CorpusPrograms()) {
        SCOPED_TRACE(name);
        // This parse serves only to collect the binding points for the Config; RunTransform()
        // receives the source text again.
        Program src = Parse(text);
        if (!src.IsValid()) {
            continue;
        }
        std::unordered_map<BindingPoint, uint32_t, vesk::utils::ValueHash<BindingPoint>> sizes;
        uint32_t free_group = 0;
        for (const ast::Variable* var : src.AST().GlobalVariables()) {
            auto* global = src.Sem().Get(var)->As<sem::GlobalVariable>();
            if (global == nullptr || !global->BindingPoint().has_value()) {
                continue;
            }
            // Counts every bound global, not just storage buffers, and ends one past the highest
            // group: groups 0 and 2 give 3. The generated uniform buffer therefore cannot meet an
            // existing binding point.
            free_group = std::max(free_group, global->BindingPoint()->group + 1);
            if (global->AddressSpace() == builtin::AddressSpace::kStorage) {
                // The map size before insertion is the next index, so indices run 0, 1, 2 without
                // gaps. Variables that share a binding point share the first index, as emplace
                // keeps the existing entry.
                sizes.emplace(*global->BindingPoint(), static_cast<uint32_t>(sizes.size()));
            }
        }
        DataMap in;
        Config cfg{BindingPoint{free_group, 0}};
        cfg.size_index_by_binding = sizes;
        in.Add<Config>(cfg);
        const std::string out = RunTransform(ArrayLengthFromUniform(), text, in);
        EXPECT_EQ(out.find("<invalid>"), std::string::npos) << out;
        EXPECT_TRUE(ices.Take().empty());
        // Programs without a replaced call print no such member, so they pass the checks above
        // without being counted.
        if (out.find("buffer_size") != std::string::npos) {
            replaced++;
        }
    }
    // Without this check the test would also pass if the transform declined on the whole corpus.
    EXPECT_GT(replaced, 0u);
}

}  // namespace
}  // namespace vesk::transform
