/*
 * Feeds WGSL sources through PreservePadding and compares the printed result. Two tests pin the
 * whole output, including helper order and naming. A parameterized test checks one stored type at
 * a time for padding, another test covers targets that must stay as they are, and the last runs
 * the transform over a corpus, asking only for valid output. They share one fixture, whose result
 * is "<skipped>" when Apply returns no program.
 */
#include "vesk/transform/preserve_padding.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

class PreservePaddingTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    std::string Run(const std::string& wgsl) { return RunTransform(PreservePadding(), wgsl); }
};

// The member a ends at byte 4 and b starts at its alignment of 16, so bytes 4 to 15 are padding.
// One whole-value store would cover them; the two member stores do not.
TEST_F(PreservePaddingTest, StructureWithInnerPadding) {
    EXPECT_EQ(Run(R"(
struct S { a : u32, b : vec3<f32> }
@group(0) @binding(0) var<storage, read_write> buf : S;
fn f(v : S) { buf = v; }
)"),
              R"(enable quorvane_experimental_full_ptr_parameters;

struct S {
  a : u32,
  b : vec3<f32>,
}

@group(0) @binding(0) var<storage, read_write> buf : S;

fn assign_and_preserve_padding(dest : ptr<storage, S, read_write>, value : S) {
  (*(dest)).a = value.a;
  (*(dest)).b = value.b;
}

fn f(v : S) {
  assign_and_preserve_padding(&(buf), v);
}
)");
}

// Inner helpers are declared first but named after the outer one; a helper is shared by
// assignments of the same type; an existing enable directive is not repeated.
TEST_F(PreservePaddingTest, NestedHelpersSharedOnce) {
    // BuildHelper reserves its name before it builds the body and declares the function after it.
    // So Outer gets the plain name, S and the matrix get _1 and _2, and the array, first met in
    // the third assignment, gets _3. All four stand right before f, the declaration being cloned
    // when they are made.
    EXPECT_EQ(Run(R"(
enable quorvane_experimental_full_ptr_parameters;
struct S { a : u32, b : vec3<f32> }
struct Outer { i : S, m : mat3x3<f32> }
@group(0) @binding(0) var<storage, read_write> buf : Outer;
@group(0) @binding(1) var<storage, read_write> arr : array<S, 4>;
fn f(v : Outer) {
  buf = v;
  buf.i = v.i;
  arr = array<S, 4>();
}
)"),
              R"(enable quorvane_experimental_full_ptr_parameters;

struct S {
  a : u32,
  b : vec3<f32>,
}

struct Outer {
  i : S,
  m : mat3x3<f32>,
}

@group(0) @binding(0) var<storage, read_write> buf : Outer;

@group(0) @binding(1) var<storage, read_write> arr : array<S, 4>;

fn assign_and_preserve_padding_1(dest : ptr<storage, S, read_write>, value : S) {
  (*(dest)).a = value.a;
  (*(dest)).b = value.b;
}

fn assign_and_preserve_padding_2(dest : ptr<storage, mat3x3<f32>, read_write>, value : mat3x3<f32>) {
  (*(dest))[0u] = value[0u];
  (*(dest))[1u] = value[1u];
  (*(dest))[2u] = value[2u];
}

fn assign_and_preserve_padding(dest : ptr<storage, Outer, read_write>, value : Outer) {
  assign_and_preserve_padding_1(&((*(dest)).i), value.i);
  assign_and_preserve_padding_2(&((*(dest)).m), value.m);
}

fn assign_and_preserve_padding_3(dest : ptr<storage, array<S, 4u>, read_write>, value : array<S, 4u>) {
  for(var i = 0u; (i < 4u); i = (i + 1u)) {
    assign_and_preserve_padding_1(&((*(dest))[i]), value[i]);
  }
}

fn f(v : Outer) {
  assign_and_preserve_padding(&(buf), v);
  assign_and_preserve_padding_1(&(buf.i), v.i);
  assign_and_preserve_padding_3(&(arr), array<S, 4>());
}
)");
}

struct PaddingCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* decls;  // declares the type T
    bool rewritten;
};

// The base fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PreservePaddingTypes : public PreservePaddingTest,
                             public ::testing::WithParamInterface<PaddingCase> {};

// Which stored types count as padded.
TEST_P(PreservePaddingTypes, DecidesByPadding) {
    const PaddingCase& c = GetParam();
    const std::string out = Run(std::string(c.decls) + R"(
@group(0) @binding(0) var<storage, read_write> buf : T;
fn f(v : T) { buf = v; }
)");
    // The one store in f asks for the first helper, so its name has no number whatever T is.
    EXPECT_EQ(out.find("assign_and_preserve_padding(&(buf), v);") != std::string::npos, c.rewritten)
        << out;
    // A missing call alone would also fit some other rewrite; this requires that the transform
    // made no program at all.
    if (!c.rewritten) {
        EXPECT_EQ(out, "<skipped>");
    }
}

// The cases follow the branches of ContainsPadding. TrailingGap has members covering 20 bytes of a
// 32-byte structure. ArrayOfVec3 has elements of size 12 and alignment 16, and 12 % 16 is not 0.
// Mat3x3 has 12-byte columns 16 bytes apart, while those of Mat2x2 are 8 bytes and 8 apart. A lone
// vec3 has no padding of its own.
INSTANTIATE_TEST_SUITE_P(
    ,
    PreservePaddingTypes,
    ::testing::Values(PaddingCase{"InnerGap", "struct T { a : u32, b : vec3<f32> }", true},
                      PaddingCase{"TrailingGap", "struct T { a : vec4<f32>, b : u32 }", true},
                      PaddingCase{"NoGap", "struct T { a : u32, b : u32 }", false},
                      PaddingCase{"ArrayOfVec3", "alias T = array<vec3<f32>, 4>;", true},
                      PaddingCase{"ArrayOfVec4", "alias T = array<vec4<f32>, 4>;", false},
                      PaddingCase{"ArrayOfF32", "alias T = array<f32, 4>;", false},
                      PaddingCase{"Mat3x3", "alias T = mat3x3<f32>;", true},
                      PaddingCase{"Mat2x2", "alias T = mat2x2<f32>;", false},
                      PaddingCase{"Mat4x4", "alias T = mat4x4<f32>;", false},
                      PaddingCase{"Vec3", "alias T = vec3<f32>;", false},
                      PaddingCase{"AlignedMember", "struct T { a : u32, @align(16) b : u32 }",
                                  true}),
    [](const ::testing::TestParamInfo<PaddingCase>& info) { return info.param.name; });

// Only whole stores into storage memory are rewritten.
TEST_F(PreservePaddingTest, OtherAddressSpacesAndPhonies) {
    // The last store does go to storage, but a vec3 target is not padded. A single rewritten
    // statement would replace "<skipped>" with a whole program.
    EXPECT_EQ(Run(R"(
struct S { a : u32, b : vec3<f32> }
@group(0) @binding(0) var<uniform> u : S;
var<private> p : S;
var<workgroup> w : S;
@group(0) @binding(1) var<storage, read_write> buf : S;
fn f(v : S) {
  var fv : S;
  fv = v;
  p = v;
  w = v;
  _ = u;
  _ = v;
  buf.b = v.b;
}
)"),
              "<skipped>");
}

TEST_F(PreservePaddingTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    const std::vector<std::string> files = utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
    // Keeps the loop from passing without having tested much when the listing comes back short.
    ASSERT_GE(files.size(), 70u);
    for (const std::string& name : files) {
        const std::string text = utils::ReadCorpusText(std::string(VESK_CORPUS_DIR) + "/" + name);
        // Sources that do not parse are passed over, so an invalid result below comes from the
        // transform.
        if (!Parse(text).IsValid()) {
            continue;
        }
        const std::string out = Run(text);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; "<skipped>" passes too.
        EXPECT_NE(out.rfind("<invalid", 0), 0u) << name << ":\n" << out;
    }
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
