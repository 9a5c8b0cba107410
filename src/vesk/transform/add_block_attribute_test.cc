/*
 * Checks the block wrapping on small WGSL modules by comparing the printed output, and on a corpus
 * by asking only that the results stay valid. The fixture's Run() parses the text, applies the
 * transform and folds the outcome into one string, with markers for a skipped or an invalid
 * result, so one comparison covers them all. Tests that need the output program itself, to look at
 * its nodes or to clone it, call Apply directly.
 */
#include "vesk/transform/add_block_attribute.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/ast/struct.h"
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

class AddBlockAttributeTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs the transform on `wgsl`. The output holds internal attributes, which WGSL cannot
    /// spell, so it is checked for validity but not re-read.
    std::string Run(const std::string& wgsl) {
        Program src = Parse(wgsl);
        // EXPECT is used here because the ASSERT macros of GoogleTest return without a value,
        // which a function returning a string cannot do.
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        DataMap in, out;
        auto result = AddBlockAttribute().Apply(&src, in, out);
        if (!result) {
            return "<skipped>";
        }
        if (!result->IsValid()) {
            // The errors become part of the returned string, so a failed comparison shows why the
            // output was invalid.
            return "<invalid> " + Errors(*result);
        }
        return Str(*result);
    }
};

// The plain case: a vector is not a structure, so it moves into the member "inner" and the bare
// use "u" turns into "u.inner".
TEST_F(AddBlockAttributeTest, WrapsNonStructUniform) {
    EXPECT_EQ(Run(R"(
@group(0) @binding(0) var<uniform> u : vec4<f32>;

@fragment fn main() -> @location(0) vec4<f32> { return u; }
)"),
              R"(@internal(block)
struct u_block {
  inner : vec4<f32>,
}

@group(0) @binding(0) var<uniform> u : u_block;

@fragment
fn main() -> @location(0) vec4<f32> {
  return u.inner;
}
)");
}

// Each global here fails the address space test or is a constant, so no edit is made and no
// program comes back.
TEST_F(AddBlockAttributeTest, NoBufferSkips) {
    EXPECT_EQ(Run(R"(
var<private> p : vec4<f32>;
var<workgroup> w : i32;
@group(0) @binding(0) var t : texture_2d<f32>;
const c = 1;

@compute @workgroup_size(1) fn main() { p = textureLoad(t, vec2(0), 0); w = c; }
)"),
              "<skipped>");
}

// A runtime-sized structure is marked once per buffer; its uses stay unchanged.
TEST_F(AddBlockAttributeTest, RuntimeSizedStructMarkedPerBuffer) {
    // The index "a.n" is a use of a buffer inside the access to another one, and it must stay
    // unchanged as well.
    const std::string out = Run(R"(
struct S { n : u32, arr : array<f32>, }
@group(0) @binding(0) var<storage, read_write> a : S;
@group(0) @binding(1) var<storage, read> b : S;

@compute @workgroup_size(1) fn main() { a.arr[0] = b.arr[a.n]; }
)");
    EXPECT_EQ(out, R"(@internal(block) @internal(block)
struct S {
  n : u32,
  arr : array<f32>,
}

@group(0) @binding(0) var<storage, read_write> a : S;

@group(0) @binding(1) var<storage, read> b : S;

@compute @workgroup_size(1)
fn main() {
  a.arr[0] = b.arr[a.n];
}
)");
}

// Buffers of one store type share the wrapper named after the first; fixed-size structures are
// wrapped too, and a taken name gets a suffix.
TEST_F(AddBlockAttributeTest, SharedWrapperAndFreshName) {
    // Both "a" and "b" have store type S, so one wrapper serves them. It would be called
    // "a_block", but that name is declared, which gives "a_block_1". The array of "c" has a fixed
    // size and a different type, so it gets its own wrapper, "c_block".
    EXPECT_EQ(Run(R"(
struct S { x : f32, }
struct a_block { y : i32, }
var<private> keep : a_block;
@group(0) @binding(0) var<uniform> a : S;
@group(0) @binding(1) var<uniform> b : S;
@group(0) @binding(2) var<storage> c : array<f32, 4>;

fn f() -> f32 { return a.x + b.x + c[1]; }

@compute @workgroup_size(1) fn main() { let v = f() + a.x; }
)"),
              R"(struct S {
  x : f32,
}

struct a_block {
  y : i32,
}

var<private> keep : a_block;

@internal(block)
struct a_block_1 {
  inner : S,
}

@group(0) @binding(0) var<uniform> a : a_block_1;

@group(0) @binding(1) var<uniform> b : a_block_1;

@internal(block)
struct c_block {
  inner : array<f32, 4u>,
}

@group(0) @binding(2) var<storage> c : c_block;

fn f() -> f32 {
  return ((a.inner.x + b.inner.x) + c.inner[1]);
}

@compute @workgroup_size(1)
fn main() {
  let v = (f() + a.inner.x);
}
)");
}

TEST_F(AddBlockAttributeTest, PushConstant) {
    const std::string out = Run(R"(
enable quorvane_experimental_push_constant;
var<push_constant> pc : f32;

@fragment fn main() -> @location(0) f32 { return pc; }
)");
    // Searching for substrings pins the wrapper, the variable and its use, and leaves the rest of
    // the output, such as the enable directive, free to change.
    EXPECT_NE(out.find("struct pc_block {\n  inner : f32,\n}"), std::string::npos) << out;
    EXPECT_NE(out.find("var<push_constant> pc : pc_block;"), std::string::npos) << out;
    EXPECT_NE(out.find("return pc.inner;"), std::string::npos) << out;
}

TEST_F(AddBlockAttributeTest, AttributeNameAndClone) {
    Program src = Parse(R"(
struct S { arr : array<f32>, }
@group(0) @binding(0) var<storage> s : S;
@compute @workgroup_size(1) fn main() { let x = s.arr[0]; }
)");
    DataMap in, out;
    auto result = AddBlockAttribute().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->IsValid()) << Errors(*result);
    auto attrs = Find<AddBlockAttribute::BlockAttribute>(*result);
    // S ends in a runtime-sized array and has one buffer, so exactly one attribute is expected, on
    // S itself.
    ASSERT_EQ(attrs.size(), 1u);
    EXPECT_EQ(attrs[0]->Name(), "internal");
    EXPECT_EQ(attrs[0]->InternalName(), "block");
    // A second clone keeps the attribute.
    Program copy = result->Clone();
    // This covers BlockAttribute::Clone, which the single run of the transform above does not need
    // for the attribute it creates.
    EXPECT_EQ(Find<AddBlockAttribute::BlockAttribute>(copy).size(), 1u);
}

// Every program of the corpus that loads valid stays valid.
TEST_F(AddBlockAttributeTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    size_t handled = 0;
    for (const auto& [name, text] : CorpusPrograms()) {
        SCOPED_TRACE(name);
        Program src = Parse(text);
        // A program that is already invalid before the transform says nothing about the transform,
        // so it is passed over.
        if (!src.IsValid()) {
            continue;
        }
        DataMap in, out;
        auto result = AddBlockAttribute().Apply(&src, in, out);
        // No result means that the program had no buffer to change, which is not a failure.
        if (result) {
            EXPECT_TRUE(result->IsValid()) << Errors(*result);
            handled++;
        }
    }
    // Without this check the test would also pass if the corpus were empty or if the transform
    // skipped every program.
    EXPECT_GT(handled, 0u);
}

}  // namespace
}  // namespace vesk::transform
