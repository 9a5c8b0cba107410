/*
 * Checks the entry point interface rewrite mostly by comparing whole printed programs. Run()
 * parses WGSL text, applies the transform under one configuration and returns the printed result,
 * or a marker text when the transform declines or the result is invalid. Single tests and the
 * kCases table compare that text exactly, while the kRunsCases table only asks whether the
 * transform acts at all. The corpus test reads program files from disk instead, looks at validity
 * rather than at exact text, and also runs the transform at the head of a chain whose printed
 * result must read back.
 */
#include "vesk/transform/canonicalize_entry_point_io.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/module.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/num_workgroups_from_uniform.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/truncate_interstage_variables.h"
#include "vesk/utils/corpus_files.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

using Style = CanonicalizeEntryPointIO::ShaderStyle;

// The two parameterized suites below derive from this fixture, so one Run() with one set of marker
// texts serves them as well as the plain tests. Run() keeps nothing in the fixture between calls:
// the data maps and the source program are made anew each time, so a test may call it repeatedly
// with different configurations.
class CanonicalizeEntryPointIOTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Runs the transform on `wgsl` with the given configuration and returns the written
    /// result. The result must be valid. Outputs of the struct styles must also re-read; the
    /// globals styles write internal attributes and the point size writes an internal builtin,
    /// neither of which WGSL text can carry, so their text is only written.
    std::string Run(const std::string& wgsl,
                    Style style,
                    uint32_t sample_mask = 0xFFFFFFFF,
                    bool point_size = false) {
        // The Config goes in on each call, so Run() can't reach the missing-data error;
        // MissingConfig builds its own empty map for that.
        DataMap inputs;
        inputs.Add<CanonicalizeEntryPointIO::Config>(style, sample_mask, point_size);
        // The point size decides the path as much as the style does: BuiltinRankAndPointSize uses
        // kStructs but sets `point_size`, so it goes through the write-only path below.
        if ((style == Style::kStructs || style == Style::kStructWithBuiltinParams) && !point_size) {
            return RunTransform(CanonicalizeEntryPointIO(), wgsl, inputs);
        }
        Program src = Parse(wgsl);
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        DataMap out;
        auto result = CanonicalizeEntryPointIO().Apply(&src, inputs, out);
        // An empty optional means that the transform declined, which is a legitimate outcome and
        // no error. The marker is not WGSL, so it can't be confused with a printed program.
        if (!result) {
            return "<skipped>";
        }
        // Validity is tested before printing, and the diagnostics go into the returned text, so a
        // failed comparison shows why the program was rejected. SkipsOnlyWithoutInterface relies
        // on this marker standing at the very start.
        if (!result->IsValid()) {
            return "<invalid> " + Errors(*result);
        }
        return Str(*result);
    }
};

// Shared by the tests of three styles, so their expected outputs differ only by what the style
// does. It has one input with a location and one builtin output, which covers both kinds of
// interface value in a single function.
constexpr const char* kVertexE =
    "@vertex fn E(@location(0) a : f32) -> @builtin(position) vec4<f32> { "
    "return vec4<f32>(a, a, a, 1.0); }";

// The expected names also pin the order in which fresh names are made: the wrapper's parameter
// takes `vesk_symbol`, then the input structure gets `_1` and the output structure `_2`. Making
// them in another order would give an equivalent program but fail this comparison.
TEST_F(CanonicalizeEntryPointIOTest, VertexStructs) {
    EXPECT_EQ(Run(kVertexE, Style::kStructs), R"(struct vesk_symbol_1 {
  @location(0)
  a : f32,
}

struct vesk_symbol_2 {
  @builtin(position)
  value : vec4<f32>,
}

fn E_inner(a : f32) -> vec4<f32> {
  return vec4<f32>(a, a, a, 1.0);
}

@vertex
fn E(vesk_symbol : vesk_symbol_1) -> vesk_symbol_2 {
  let inner_result = E_inner(vesk_symbol.a);
  var wrapper_result : vesk_symbol_2;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)");
}

// The input variable is `a_1` because `a` is already a name in the source, whereas `value` is
// still free and needs no suffix. The wrapper has neither parameters nor a return type here: it
// reads one module-scope variable and writes the other.
TEST_F(CanonicalizeEntryPointIOTest, VertexGlobals) {
    EXPECT_EQ(
        Run(kVertexE, Style::kGlobals),
        R"(@location(0) @internal(disable_validation__ignore_address_space) var<__in> a_1 : f32;

@builtin(position) @internal(disable_validation__ignore_address_space) var<__out> value : vec4<f32>;

fn E_inner(a : f32) -> vec4<f32> {
  return vec4<f32>(a, a, a, 1.0);
}

@vertex
fn E() {
  let inner_result = E_inner(a_1);
  value = inner_result;
}
)");
}

// The vertex position is changed in two components after it is stored: y is negated, and z becomes
// 2z - w, which maps the range 0..w onto -w..w. With a = 0.25 and w = 1, y ends as -0.25 and z as
// 0.5 - 1 = -0.5; z = 0 gives -1 and z = 1 gives 1.
TEST_F(CanonicalizeEntryPointIOTest, VertexGlslGlobals) {
    // The wrapper is "main", the inner function keeps the name; the position is gl_Position and
    // its depth is converted.
    EXPECT_EQ(
        Run(kVertexE, Style::kGlslGlobals),
        R"(@location(0) @internal(disable_validation__ignore_address_space) var<__in> a_1 : f32;

@builtin(position) @internal(disable_validation__ignore_address_space) var<__out> gl_Position : vec4<f32>;

fn E(a : f32) -> vec4<f32> {
  return vec4<f32>(a, a, a, 1.0);
}

@vertex
fn main() {
  let inner_result = E(a_1);
  gl_Position = inner_result;
  gl_Position.y = -(gl_Position.y);
  gl_Position.z = ((2.0f * gl_Position.z) - gl_Position.w);
}
)");
}

// The entry point has no interface of its own, so the mask alone forces the wrapper. The mask 0xF
// is printed as `15u`. As there is no input structure and no wrapper parameter, the output
// structure takes the first fresh name, `vesk_symbol`, without a suffix.
TEST_F(CanonicalizeEntryPointIOTest, FragmentFixedSampleMask) {
    EXPECT_EQ(Run("@fragment fn F() {}", Style::kStructs, 0xF), R"(struct vesk_symbol {
  @builtin(sample_mask)
  fixed_sample_mask : u32,
}

fn F_inner() {
}

@fragment
fn F() -> vesk_symbol {
  F_inner();
  var wrapper_result : vesk_symbol;
  wrapper_result.fixed_sample_mask = 15u;
  return wrapper_result;
}
)");
    // Without a fixed mask the entry point needs no wrapper, and the transform declines.
    EXPECT_EQ(Run("@fragment fn F() {}", Style::kStructs), "<skipped>");
}

// A missing Config must not look like a declined transform: the optional holds a program, and that
// program is invalid and carries the error. A caller that only tests for a value would otherwise
// miss the failure.
TEST_F(CanonicalizeEntryPointIOTest, MissingConfig) {
    Program src = Parse(kVertexE);
    ASSERT_TRUE(src.IsValid());
    DataMap in, out;
    auto result = CanonicalizeEntryPointIO().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    EXPECT_EQ(Errors(*result),
              "missing transform data for vesk::transform::CanonicalizeEntryPointIO\n");
    // The error replaces the whole result, so none of the source declarations may have been cloned
    // into it.
    EXPECT_TRUE(result->AST().GlobalDeclarations().IsEmpty());
}

/// One case: a program, a configuration and the whole expected output.
struct Case {
    // Becomes part of the test's name, so it must be unique in the table and made of characters
    // that GoogleTest accepts there: letters, digits and underscores.
    const char* name;
    Style style;
    // The mask is kNoMask in cases that want none; 0 would be a real mask that clears each sample.
    uint32_t sample_mask;
    bool point_size;
    const char* wgsl;
    // Compared character by character with the text from Run(), including the final newline, or
    // "<skipped>" when the transform has to decline.
    const char* expected;
};

// Adds only the parameter to the fixture; Run() comes from the base class.
class CanonicalizeEntryPointIOCaseTest : public CanonicalizeEntryPointIOTest,
                                         public ::testing::WithParamInterface<Case> {};

TEST_P(CanonicalizeEntryPointIOCaseTest, Output) {
    const Case& c = GetParam();
    EXPECT_EQ(Run(c.wgsl, c.style, c.sample_mask, c.point_size), c.expected);
    // Matching text alone isn't enough: the case also fails when `ices` has collected anything
    // during the run.
    EXPECT_TRUE(ices.Take().empty());
}

// The same value as the default of Run() and of Config. The tables have to spell it out because
// their rows are initialized by position and further fields follow the mask.
constexpr uint32_t kNoMask = 0xFFFFFFFF;

// Expected texts follow the printer, not the source: `a + b + c` comes back as `((a + b) + c)`. In
// the structure styles, generated members are sorted, with ascending locations ahead of builtins,
// while call arguments and result assignments keep source order.
// InterpolationDroppedFromVertexInputs shows both: its output structure lists `i` before `p`, but
// `p` is assigned first. In the globals styles the variables stay in source order, as `d_1` and
// `c_1` do in FragmentStructOutputGlobals. A change of either order therefore breaks several rows
// at once.
const Case kCases[] = {
    {"ComputeWithoutIOUnchanged", Style::kStructs, kNoMask, false,
     "@compute @workgroup_size(1) fn c() {}", "<skipped>"},
    {"ComputeGlslGetsMainWrapper", Style::kGlslGlobals, kNoMask, false,
     "@compute @workgroup_size(2) fn c() {}", R"(fn c() {
}

@compute @workgroup_size(2)
fn main() {
  c();
}
)"},
    {"TwoEntryPointsNamedMainGlsl", Style::kGlslGlobals, kNoMask, false,
     "@compute @workgroup_size(1) fn main() {} @fragment fn f() {}", R"(fn main() {
}

@compute @workgroup_size(1)
fn main_1() {
  main();
}

fn f() {
}

@fragment
fn main_2() {
  f();
}
)"},
    {"VoidWithLocationInputGlobals", Style::kGlobals, kNoMask, false,
     "@fragment fn F(@location(2) c : vec4<f32>) { _ = c; }",
     R"(@location(2) @internal(disable_validation__ignore_address_space) var<__in> c_1 : vec4<f32>;

fn F_inner(c : vec4<f32>) {
  _ = c;
}

@fragment
fn F() {
  F_inner(c_1);
}
)"},
    // Integer fragment inputs get flat interpolation in kGlobals even as builtins; in
    // kGlslGlobals only with a location, and the sample index becomes a signed gl_SampleID.
    {"FlatFragmentInputsGlobals", Style::kGlobals, kNoMask, false,
     "@fragment fn F(@location(1) @interpolate(flat) u : u32, @builtin(sample_index) s : u32) "
     "{ _ = u + s; }",
     R"(@location(1) @interpolate(flat) @internal(disable_validation__ignore_address_space) var<__in> u_1 : u32;

@builtin(sample_index) @interpolate(flat) @internal(disable_validation__ignore_address_space) var<__in> s_1 : u32;

fn F_inner(u : u32, s : u32) {
  _ = (u + s);
}

@fragment
fn F() {
  F_inner(u_1, s_1);
}
)"},
    {"FlatFragmentInputsGlslGlobals", Style::kGlslGlobals, kNoMask, false,
     "@fragment fn F(@location(1) @interpolate(flat) u : u32, @builtin(sample_index) s : u32) "
     "{ _ = u + s; }",
     R"(@location(1) @interpolate(flat) @internal(disable_validation__ignore_address_space) var<__in> u_1 : u32;

@builtin(sample_index) @internal(disable_validation__ignore_address_space) var<__in> gl_SampleID : i32;

fn F(u : u32, s : u32) {
  _ = (u + s);
}

@fragment
fn main() {
  F(u_1, bitcast<u32>(gl_SampleID));
}
)"},
    // Vertex inputs drop interpolation; fragment outputs drop it as well.
    {"InterpolationDroppedFromVertexInputs", Style::kStructs, kNoMask, false,
     "struct VOut { @builtin(position) p : vec4<f32>, @location(0) @interpolate(flat) i : i32, }"
     " @vertex fn V(@location(0) @interpolate(flat) i : i32) -> VOut {"
     " return VOut(vec4<f32>(), i); }",
     R"(struct VOut {
  p : vec4<f32>,
  i : i32,
}

struct vesk_symbol_1 {
  @location(0)
  i : i32,
}

struct vesk_symbol_2 {
  @location(0) @interpolate(flat)
  i : i32,
  @builtin(position)
  p : vec4<f32>,
}

fn V_inner(i : i32) -> VOut {
  return VOut(vec4<f32>(), i);
}

@vertex
fn V(vesk_symbol : vesk_symbol_1) -> vesk_symbol_2 {
  let inner_result = V_inner(vesk_symbol.i);
  var wrapper_result : vesk_symbol_2;
  wrapper_result.p = inner_result.p;
  wrapper_result.i = inner_result.i;
  return wrapper_result;
}
)"},
    // Sample-mask input and output in kGlobals: arrays of one element read and written at 0i.
    {"SampleMaskGlobals", Style::kGlobals, kNoMask, false,
     "@fragment fn F(@builtin(sample_mask) m : u32) -> @builtin(sample_mask) u32 { return m; }",
     R"(@builtin(sample_mask) @interpolate(flat) @internal(disable_validation__ignore_address_space) var<__in> m_1 : array<u32, 1u>;

@builtin(sample_mask) @internal(disable_validation__ignore_address_space) var<__out> value : array<u32, 1u>;

fn F_inner(m : u32) -> u32 {
  return m;
}

@fragment
fn F() {
  let inner_result = F_inner(m_1[0i]);
  value[0i] = inner_result;
}
)"},
    // The fixed mask is converted like the output it is applied to.
    {"SampleMaskGlslGlobalsWithFixedMask", Style::kGlslGlobals, 0xF, false,
     "@fragment fn F(@builtin(sample_mask) m : u32) -> @builtin(sample_mask) u32 { return m; }",
     R"(@builtin(sample_mask) @internal(disable_validation__ignore_address_space) var<__in> gl_SampleMaskIn : array<i32, 1u>;

@builtin(sample_mask) @internal(disable_validation__ignore_address_space) var<__out> gl_SampleMask : array<i32, 1u>;

fn F(m : u32) -> u32 {
  return m;
}

@fragment
fn main() {
  let inner_result = F(bitcast<u32>(gl_SampleMaskIn[0i]));
  gl_SampleMask[0i] = (bitcast<i32>(inner_result) & bitcast<i32>(15u));
}
)"},
    // The fixed mask applies to the sample-mask output that is there; none is added.
    {"FixedMaskOnExistingOutput", Style::kStructs, 0xF, false,
     "struct O { @builtin(sample_mask) m : u32, @location(0) c : vec4<f32>, }"
     " @fragment fn F() -> O { return O(3u, vec4<f32>()); }",
     R"(struct O {
  m : u32,
  c : vec4<f32>,
}

struct vesk_symbol {
  @location(0)
  c : vec4<f32>,
  @builtin(sample_mask)
  m : u32,
}

fn F_inner() -> O {
  return O(3u, vec4<f32>());
}

@fragment
fn F() -> vesk_symbol {
  let inner_result = F_inner();
  var wrapper_result : vesk_symbol;
  wrapper_result.m = (inner_result.m & 15u);
  wrapper_result.c = inner_result.c;
  return wrapper_result;
}
)"},
    // Inputs at locations 3, 0, 1 and the position: members sorted, arguments in order.
    {"MemberOrderAndParameterOrder", Style::kStructs, kNoMask, false,
     "@fragment fn F(@location(3) a : f32, @builtin(position) p : vec4<f32>,"
     " @location(0) b : f32, @location(1) c : f32) -> @location(0) vec4<f32> {"
     " return p * (a + b + c); }",
     R"(struct vesk_symbol_1 {
  @location(0)
  b : f32,
  @location(1)
  c : f32,
  @location(3)
  a : f32,
  @builtin(position)
  p : vec4<f32>,
}

struct vesk_symbol_2 {
  @location(0)
  value : vec4<f32>,
}

fn F_inner(a : f32, p : vec4<f32>, b : f32, c : f32) -> vec4<f32> {
  return (p * ((a + b) + c));
}

@fragment
fn F(vesk_symbol : vesk_symbol_1) -> vesk_symbol_2 {
  let inner_result = F_inner(vesk_symbol.a, vesk_symbol.p, vesk_symbol.b, vesk_symbol.c);
  var wrapper_result : vesk_symbol_2;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)"},
    // Builtins sort by rank, whatever their order in the source; the point size comes last.
    {"BuiltinRankAndPointSize", Style::kStructs, kNoMask, true,
     "@vertex fn V(@builtin(instance_index) i : u32, @builtin(vertex_index) v : u32)"
     " -> @builtin(position) vec4<f32> { return vec4<f32>(f32(i + v)); }",
     R"(struct vesk_symbol_1 {
  @builtin(vertex_index)
  v : u32,
  @builtin(instance_index)
  i : u32,
}

struct vesk_symbol_2 {
  @builtin(position)
  value : vec4<f32>,
  @builtin(__point_size)
  vertex_point_size : f32,
}

fn V_inner(i : u32, v : u32) -> vec4<f32> {
  return vec4<f32>(f32((i + v)));
}

@vertex
fn V(vesk_symbol : vesk_symbol_1) -> vesk_symbol_2 {
  let inner_result = V_inner(vesk_symbol.i, vesk_symbol.v);
  var wrapper_result : vesk_symbol_2;
  wrapper_result.value = inner_result;
  wrapper_result.vertex_point_size = 1.0f;
  return wrapper_result;
}
)"},
    // Builtin inputs become wrapper parameters before the input structure.
    {"StructWithBuiltinParams", Style::kStructWithBuiltinParams, kNoMask, false,
     "@fragment fn F(@location(0) a : f32, @builtin(position) p : vec4<f32>)"
     " -> @location(0) f32 { return a + p.x; }",
     R"(struct vesk_symbol_1 {
  @location(0)
  a : f32,
}

struct vesk_symbol_2 {
  @location(0)
  value : f32,
}

fn F_inner(a : f32, p : vec4<f32>) -> f32 {
  return (a + p.x);
}

@fragment
fn F(@builtin(position) p : vec4<f32>, vesk_symbol : vesk_symbol_1) -> vesk_symbol_2 {
  let inner_result = F_inner(vesk_symbol.a, p);
  var wrapper_result : vesk_symbol_2;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)"},
    // Equal member names of two structure parameters: the second one gets a fresh name. Every
    // structure loses its interface attributes, also one that no entry point uses.
    {"StructParametersWithEqualMemberNames", Style::kStructs, kNoMask, false,
     "struct A { @location(0) a : f32, } struct B { @location(1) a : f32, }"
     " struct Unused { @location(3) u : f32, }"
     " @fragment fn F(x : A, y : B) -> @location(0) f32 { return x.a + y.a; }",
     R"(struct A {
  a : f32,
}

struct B {
  a : f32,
}

struct Unused {
  u : f32,
}

struct vesk_symbol_1 {
  @location(0)
  a : f32,
  @location(1)
  a_1 : f32,
}

struct vesk_symbol_2 {
  @location(0)
  value : f32,
}

fn F_inner(x : A, y : B) -> f32 {
  return (x.a + y.a);
}

@fragment
fn F(vesk_symbol : vesk_symbol_1) -> vesk_symbol_2 {
  let inner_result = F_inner(A(vesk_symbol.a), B(vesk_symbol.a_1));
  var wrapper_result : vesk_symbol_2;
  wrapper_result.value = inner_result;
  return wrapper_result;
}
)"},
    // Fresh names are unique in the whole module, made over the entry points in module order.
    {"TwoEntryPointsStructs", Style::kStructs, kNoMask, false,
     "@vertex fn V() -> @builtin(position) vec4<f32> { return vec4<f32>(); }"
     " @fragment fn F(@builtin(position) p : vec4<f32>) -> @location(0) vec4<f32> { return p; }",
     R"(struct vesk_symbol {
  @builtin(position)
  value : vec4<f32>,
}

fn V_inner() -> vec4<f32> {
  return vec4<f32>();
}

@vertex
fn V() -> vesk_symbol {
  let inner_result = V_inner();
  var wrapper_result : vesk_symbol;
  wrapper_result.value = inner_result;
  return wrapper_result;
}

struct vesk_symbol_2 {
  @builtin(position)
  p : vec4<f32>,
}

struct vesk_symbol_3 {
  @location(0)
  value : vec4<f32>,
}

fn F_inner(p : vec4<f32>) -> vec4<f32> {
  return p;
}

@fragment
fn F(vesk_symbol_1 : vesk_symbol_2) -> vesk_symbol_3 {
  let inner_result_1 = F_inner(vesk_symbol_1.p);
  var wrapper_result_1 : vesk_symbol_3;
  wrapper_result_1.value = inner_result_1;
  return wrapper_result_1;
}
)"},
    // Structure outputs in kGlobals: one variable per member, in member order.
    {"FragmentStructOutputGlobals", Style::kGlobals, kNoMask, false,
     "struct O { @builtin(frag_depth) d : f32, @location(1) c : vec4<f32>, }"
     " @fragment fn F() -> O { return O(0.5, vec4<f32>()); }",
     R"(@builtin(frag_depth) @internal(disable_validation__ignore_address_space) var<__out> d_1 : f32;

@location(1) @internal(disable_validation__ignore_address_space) var<__out> c_1 : vec4<f32>;

struct O {
  d : f32,
  c : vec4<f32>,
}

fn F_inner() -> O {
  return O(0.5, vec4<f32>());
}

@fragment
fn F() {
  let inner_result = F_inner();
  d_1 = inner_result.d;
  c_1 = inner_result.c;
}
)"},
};

// The prefix is left empty, so the tests are listed under the plain suite name, for example
// CanonicalizeEntryPointIOCaseTest.Output/SampleMaskGlobals.
INSTANTIATE_TEST_SUITE_P(,
                         CanonicalizeEntryPointIOCaseTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Naming tests by row instead of by index keeps their names, and any
                             // filter that uses them, stable when rows are inserted or moved.
                             return std::string(info.param.name);
                         });

/// One program and configuration, and whether the transform has anything to do on it.
struct RunsCase {
    // Test name suffix under the same rules as Case::name.
    const char* name;
    Style style;
    uint32_t sample_mask;
    bool point_size;
    const char* wgsl;
    // True demands a result that is neither skipped nor invalid; its text is not compared. False
    // demands exactly "<skipped>".
    bool runs;
};

// Kept apart from the output cases because a row here only states whether the transform acts, so
// changes of the printed form leave this table alone.
class CanonicalizeEntryPointIORunsTest : public CanonicalizeEntryPointIOTest,
                                         public ::testing::WithParamInterface<RunsCase> {};

TEST_P(CanonicalizeEntryPointIORunsTest, SkipsOnlyWithoutInterface) {
    const RunsCase& c = GetParam();
    const std::string result = Run(c.wgsl, c.style, c.sample_mask, c.point_size);
    if (c.runs) {
        EXPECT_NE(result, "<skipped>");
        // Searching backwards from position 0 can match only at index 0, so this is a test for a
        // prefix. The diagnostics are part of `result` and are shown when it fails.
        EXPECT_EQ(result.rfind("<invalid>", 0), std::string::npos) << result;
    } else {
        EXPECT_EQ(result, "<skipped>");
    }
    EXPECT_TRUE(ices.Take().empty());
}

// The rows mark the border between declining and acting. `@size` is no interface attribute, and
// the point size concerns vertex entry points only, so neither makes the transform act on its own.
// An interface attribute on a structure member does, even if no entry point uses the structure,
// because it still has to be removed. GlslWithoutIO acts where ComputeWithoutIOGlobals doesn't, as
// the GLSL style needs its `main` wrapper. The last row shows that one entry point with an
// interface is enough for the whole module.
const RunsCase kRunsCases[] = {
    {"NoEntryPoint", Style::kStructs, kNoMask, false, "fn f() {}", false},
    {"ComputeWithoutIOGlobals", Style::kGlobals, kNoMask, false,
     "@compute @workgroup_size(1) fn c() {}", false},
    {"NonInterfaceMemberAttribute", Style::kStructs, kNoMask, false,
     "struct S { @size(16) a : f32 } @compute @workgroup_size(1) fn c() { var s : S; }", false},
    {"FragmentWithoutIOPointSize", Style::kGlobals, kNoMask, true, "@fragment fn F() {}", false},
    {"InterfaceMemberWithoutEntryPoint", Style::kStructs, kNoMask, false,
     "struct S { @location(0) a : f32 } fn f(s : S) -> f32 { return s.a; }", true},
    {"InterfaceMemberUnusedByEntryPoint", Style::kGlobals, kNoMask, false,
     "struct S { @builtin(position) p : vec4<f32> } @compute @workgroup_size(1) fn c() {}", true},
    {"BuiltinParameterOnly", Style::kStructs, kNoMask, false,
     "@compute @workgroup_size(1) fn c(@builtin(local_invocation_index) i : u32) {}", true},
    {"ReturnValueOnly", Style::kStructs, kNoMask, false,
     "@fragment fn F() -> @location(0) vec4<f32> { return vec4<f32>(); }", true},
    {"FixedMaskOnly", Style::kGlobals, 0xF, false, "@fragment fn F() {}", true},
    {"GlslWithoutIO", Style::kGlslGlobals, kNoMask, false, "@compute @workgroup_size(1) fn c() {}",
     true},
    {"InterfaceBeforeEntryPointWithoutIO", Style::kStructs, kNoMask, false,
     "@fragment fn F() -> @location(0) vec4<f32> { return vec4<f32>(); }"
     " @compute @workgroup_size(1) fn c() {}",
     true},
};

// Names need to be unique within kRunsCases only; the two suites have different names, so a row
// may share its name with one in kCases.
INSTANTIATE_TEST_SUITE_P(,
                         CanonicalizeEntryPointIORunsTest,
                         ::testing::ValuesIn(kRunsCases),
                         [](const ::testing::TestParamInfo<RunsCase>& info) {
                             return std::string(info.param.name);
                         });

/// @returns the names of the WGSL files of the corpus, sorted
std::vector<std::string> CorpusFiles() {
    // Only file names come back, so the corpus test joins the directory on again before it opens a
    // file.
    return utils::CorpusFileNames(VESK_CORPUS_DIR, ".wgsl");
}

// Looks for crashes, internal errors and invalid results on a broad set of programs; exact output
// is left to the tables above.
TEST_F(CanonicalizeEntryPointIOTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    // Every valid corpus program through the SPIR-V writer's style and the other two styles
    // (with a fixed mask and the point size) alone, and through the HLSL writer's struct style
    // followed by the two transforms that rely on its shape.
    Manager hlsl_chain;
    hlsl_chain.Add<CanonicalizeEntryPointIO>();
    hlsl_chain.Add<TruncateInterstageVariables>();
    hlsl_chain.Add<NumWorkgroupsFromUniform>();
    // Together with `structs` below, these maps cover all four styles. The masks 0xF and 0x3 make
    // fragment entry points without any interface go through the wrapper code as well.
    DataMap alone[3];
    alone[0].Add<CanonicalizeEntryPointIO::Config>(Style::kGlobals);
    alone[1].Add<CanonicalizeEntryPointIO::Config>(Style::kGlslGlobals, 0xF, true);
    alone[2].Add<CanonicalizeEntryPointIO::Config>(Style::kStructWithBuiltinParams, 0x3);
    DataMap structs;
    // One map serves the whole chain, so it holds a Config for each of the three transforms.
    // Without the first one, CanonicalizeEntryPointIO would produce its missing-data error instead
    // of a program to pass on.
    structs.Add<CanonicalizeEntryPointIO::Config>(Style::kStructs);
    structs.Add<TruncateInterstageVariables::Config>();
    structs.Add<NumWorkgroupsFromUniform::Config>(std::nullopt);

    // Counts the programs that were really exercised; the check after the loop depends on it.
    size_t valid_inputs = 0;
    for (const std::string& name : CorpusFiles()) {
        SCOPED_TRACE(name);
        // Binary mode hands the file's bytes to the parser without line-ending translation, so the
        // input is the same on each platform.
        std::ifstream in(std::string(VESK_CORPUS_DIR) + "/" + name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Program src = Parse(text.str());
        // A program that doesn't parse or validate is passed over, not failed, since a transform
        // needs a valid source.
        if (!src.IsValid()) {
            continue;
        }
        valid_inputs++;

        // A program without entry point interface is left as it is (see SkipsOnlyWithoutInterface).
        DataMap out;
        // The three configurations run independently from the same `src`; no result is fed into
        // the next run.
        for (const DataMap& inputs : alone) {
            auto result = CanonicalizeEntryPointIO().Apply(&src, inputs, out);
            // An empty result is accepted here without a check, because which programs are
            // declined is the subject of kRunsCases.
            if (result) {
                EXPECT_TRUE(result->IsValid()) << Errors(*result);
            }
        }

        auto with_structs = hlsl_chain.Apply(&src, structs, out);
        // An empty result means that the chain changed nothing. The source then stands in for it,
        // so the checks below run in both cases; the reference stays good because `src` and
        // `with_structs` both live until the end of the iteration.
        const Program& structs_result = with_structs ? *with_structs : src;
        EXPECT_TRUE(structs_result.IsValid()) << Errors(structs_result);
        // The expectation above doesn't stop the test, so this guard keeps an invalid program from
        // being printed and read back.
        if (structs_result.IsValid()) {
            ExpectReReads(Str(structs_result));
        }
    }
    // Without a lower bound the test would pass on an empty directory, or if the parser began to
    // reject everything. At least 61 valid programs are needed.
    EXPECT_GT(valid_inputs, 60u);
    // Checked once after the loop, so an internal error here belongs to some file of the corpus
    // and not necessarily the last one.
    EXPECT_TRUE(ices.Take().empty());
}

}  // namespace
}  // namespace vesk::transform
