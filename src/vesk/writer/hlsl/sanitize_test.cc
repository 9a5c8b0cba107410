// Copyright 2026 The vesk Authors
//
// The HLSL sanitizer's fused span: on each program, the shared clones that its steps' declarations
// allow (RobustIndices, CanonicalizeEntryPointIO, DecomposeMemoryAccess and CalculateArrayLength,
// the steps between declining) make the program that the span's steps make one after another,
// node for node and name for name, with the same result records; and where the steps' orders of
// nodes differ, the steps run one after another or PromoteInitializersToLet reads the order of a
// clone.

#include "vesk/writer/hlsl/sanitize.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/transform/array_length_from_uniform.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/joined_test_support.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_test_support.h"
#include "vesk/writer/hlsl/generator.h"
#include "vesk/writer/sanitize_test_support.h"

namespace vesk::writer::hlsl {
namespace {

using transform::CalculateArrayLength;
using transform::DataMap;
using transform::DecomposeMemoryAccess;
using transform::PromoteInitializersToLet;
using transform::test::ScopedChainChecking;

/// The shared clone of the four steps of the span that declare their edits, and without
/// robustness the last three
constexpr const char* kAllFour =
    "vesk::transform::RobustIndices + vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::DecomposeMemoryAccess + vesk::transform::CalculateArrayLength";
constexpr const char* kEntryPointAndBuffers =
    "vesk::transform::CanonicalizeEntryPointIO + vesk::transform::DecomposeMemoryAccess + "
    "vesk::transform::CalculateArrayLength";
constexpr const char* kEntryPointAndLoads =
    "vesk::transform::CanonicalizeEntryPointIO + vesk::transform::DecomposeMemoryAccess";
constexpr const char* kPlainClampsAndEntryPoint =
    "vesk::transform::ExpandPlainAssignments + vesk::transform::RobustIndices + "
    "vesk::transform::CanonicalizeEntryPointIO";
constexpr const char* kPlainAndEntryPoint =
    "vesk::transform::ExpandPlainAssignments + vesk::transform::CanonicalizeEntryPointIO";
constexpr const char* kClampsAndEntryPoint =
    "vesk::transform::RobustIndices + vesk::transform::CanonicalizeEntryPointIO";
constexpr const char* kLoadsAndLengths =
    "vesk::transform::DecomposeMemoryAccess + vesk::transform::CalculateArrayLength";
/// PromoteInitializersToLet joining those clones
constexpr const char* kEntryPointAndMoves =
    "vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kEntryPointLoadsAndMoves =
    "vesk::transform::CanonicalizeEntryPointIO + vesk::transform::DecomposeMemoryAccess + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kClampsEntryPointLoadsAndMoves =
    "vesk::transform::RobustIndices + vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::DecomposeMemoryAccess + vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kClampsEntryPointAndMoves =
    "vesk::transform::RobustIndices + vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kLoadsAndMoves =
    "vesk::transform::DecomposeMemoryAccess + vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kPlainClampsEntryPointAndMoves =
    "vesk::transform::ExpandPlainAssignments + vesk::transform::RobustIndices + "
    "vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
/// The buffer steps' shared clones with the lengths, and PromoteInitializersToLet after them
constexpr const char* kAllFourAndMoves =
    "vesk::transform::RobustIndices + vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::DecomposeMemoryAccess + vesk::transform::CalculateArrayLength + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kEntryPointBuffersAndMoves =
    "vesk::transform::CanonicalizeEntryPointIO + vesk::transform::DecomposeMemoryAccess + "
    "vesk::transform::CalculateArrayLength + vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kLoadsLengthsAndMoves =
    "vesk::transform::DecomposeMemoryAccess + vesk::transform::CalculateArrayLength + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kLengthsAndMoves =
    "vesk::transform::CalculateArrayLength + vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kPlainEntryPointAndMoves =
    "vesk::transform::ExpandPlainAssignments + vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
/// BuiltinPolyfill's rewrites joining those clones
constexpr const char* kPolyfillEntryPointAndLoads =
    "vesk::transform::BuiltinPolyfill::AsCloned + vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::DecomposeMemoryAccess";
constexpr const char* kClampsPolyfillAndEntryPoint =
    "vesk::transform::RobustIndices + vesk::transform::BuiltinPolyfill::AsCloned + "
    "vesk::transform::CanonicalizeEntryPointIO";
constexpr const char* kClampsPolyfillEntryPointAndLoads =
    "vesk::transform::RobustIndices + vesk::transform::BuiltinPolyfill::AsCloned + "
    "vesk::transform::CanonicalizeEntryPointIO + vesk::transform::DecomposeMemoryAccess";
/// PromoteInitializersToLet joining the clones of BuiltinPolyfill's rewrites
constexpr const char* kClampsPolyfillEntryPointAndMoves =
    "vesk::transform::RobustIndices + vesk::transform::BuiltinPolyfill::AsCloned + "
    "vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kPolyfillEntryPointAndMoves =
    "vesk::transform::BuiltinPolyfill::AsCloned + vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kClampsPolyfillEntryPointLoadsAndMoves =
    "vesk::transform::RobustIndices + vesk::transform::BuiltinPolyfill::AsCloned + "
    "vesk::transform::CanonicalizeEntryPointIO + vesk::transform::DecomposeMemoryAccess + "
    "vesk::transform::PromoteInitializersToLet::NamedLast";
constexpr const char* kPolyfillEntryPointLoadsAndMoves =
    "vesk::transform::BuiltinPolyfill::AsCloned + vesk::transform::CanonicalizeEntryPointIO + "
    "vesk::transform::DecomposeMemoryAccess + vesk::transform::PromoteInitializersToLet::NamedLast";
/// The plain expansions of compound assignments sharing a clone with the declarations of side
/// effects
constexpr const char* kPlainAndSideEffects =
    "vesk::transform::ExpandPlainAssignments + "
    "vesk::transform::PromoteSideEffectsToDecl::AsCloned";

// A structure load makes its helper (with a constructor to move) in the middle of the function,
// after a constructor the function moves.
constexpr const char* kHelperAfterMovedConstructor = R"(
struct S { a : f32, b : f32 }
struct B { items : array<S> }
@group(0) @binding(0) var<storage, read> buf : B;
fn g(s : S) -> f32 { return s.a; }
fn f(i : u32) -> f32 {
  let x = g(S(f32(i), 2.0));
  let y = g(buf.items[i]);
  return x + y + f32(arrayLength(&buf.items));
}
)";

// Two indices of one access each hold a constructor to move: the offset is made last index first.
constexpr const char* kConstructorsInTwoIndices = R"(
struct T { v : array<f32, 4> }
struct B { items : array<T> }
@group(0) @binding(0) var<storage, read> buf : B;
fn f(i : u32, j : u32) -> f32 {
  return buf.items[array<u32, 2>(i, j)[0]].v[array<u32, 2>(j, i)[1]] + f32(arrayLength(&buf.items));
}
)";

/// A program for the span, and the shared clones it makes of it with and without robustness
struct SpanCase {
    const char* name;
    const char* wgsl;
    std::vector<std::string> robust;
    std::vector<std::string> no_robustness;
};

class HlslSpanTest : public writer::test::FusedStepTest {
  protected:
    /// Parses `wgsl` and, with the checking mode off, runs the steps of the chain for `options`
    /// ahead of its fused span; checks that the span makes the program its steps make one after
    /// another, or the same errors, with the same result records.
    /// @returns the shared clones the span made, or nothing when the program is not valid
    std::optional<std::vector<std::string>> Check(const std::string& wgsl,
                                                  const std::string& name,
                                                  const Options& options) {
        SCOPED_TRACE(name);
        Program parsed = Parse(wgsl);
        if (!parsed.IsValid()) {
            return std::nullopt;
        }
        ScopedChainChecking off(false);
        std::unique_ptr<transform::Manager> chain = SanitizerChain(options);
        const DataMap inputs = SanitizerInputs(options);
        std::optional<Program> current;
        const transform::FusedSpan* span = nullptr;
        for (const auto& step : chain->Transforms()) {
            span = step->As<transform::FusedSpan>();
            if (span != nullptr) {
                break;
            }
            DataMap outputs;
            std::optional<Program> out =
                step->Apply(current ? &*current : &parsed, inputs, outputs);
            if (out) {
                current.reset();
                current.emplace(std::move(*out));
            }
        }
        EXPECT_NE(span, nullptr);
        const Program* src = current ? &*current : &parsed;
        if (span == nullptr || !src->IsValid()) {
            return std::nullopt;
        }
        DataMap fused_outputs, span_outputs;
        std::optional<Program> fused = span->Apply(src, inputs, fused_outputs);
        std::optional<Program> expected = span->Span().Apply(src, inputs, span_outputs);
        EXPECT_EQ(fused.has_value(), expected.has_value());
        if (fused && expected) {
            EXPECT_EQ(fused->IsValid(), expected->IsValid());
            EXPECT_EQ(Str(*fused), Str(*expected));
            EXPECT_EQ(Errors(*fused), Errors(*expected));
        }
        auto* fused_lengths = fused_outputs.Get<transform::ArrayLengthFromUniform::Result>();
        auto* span_lengths = span_outputs.Get<transform::ArrayLengthFromUniform::Result>();
        EXPECT_EQ(fused_lengths != nullptr, span_lengths != nullptr);
        if (fused_lengths && span_lengths) {
            EXPECT_EQ(fused_lengths->indices_in_use, span_lengths->indices_in_use);
        }
        EXPECT_EQ(fused_outputs.Count(), span_outputs.Count());
        return span->FusedPaths(src, inputs);
    }

    /// @returns the options with robustness on or off
    static Options WithRobustness(bool robust) {
        Options options;
        options.disable_robustness = !robust;
        return options;
    }
};

class HlslSpanCaseTest : public HlslSpanTest, public ::testing::WithParamInterface<SpanCase> {};

// The span makes its steps' program, through the shared clones its steps declare, and the
// checked chain makes the HLSL of the unchecked one.
TEST_P(HlslSpanCaseTest, SharedClonesMakeTheStepsProgram) {
    const SpanCase& c = GetParam();
    for (bool robust : {true, false}) {
        SCOPED_TRACE(robust ? "robustness" : "no robustness");
        const std::optional<std::vector<std::string>> paths =
            Check(c.wgsl, c.name, WithRobustness(robust));
        ASSERT_TRUE(paths.has_value());
        EXPECT_EQ(*paths, robust ? c.robust : c.no_robustness);

        Program parsed = Parse(c.wgsl);
        std::string unchecked;
        {
            ScopedChainChecking off(false);
            Result result = Generate(&parsed, WithRobustness(robust));
            ASSERT_TRUE(result.success) << result.error;
            unchecked = result.hlsl;
        }
        ScopedChainChecking on(true);
        Result result = Generate(&parsed, WithRobustness(robust));
        ASSERT_TRUE(result.success) << result.error;
        EXPECT_EQ(result.hlsl, unchecked);
    }
    // Without workgroup initialization ZeroInitWorkgroupMemory is not in the span.
    Options no_init;
    no_init.disable_workgroup_init = true;
    EXPECT_TRUE(Check(c.wgsl, c.name, no_init).has_value());
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    HlslSpanCaseTest,
    ::testing::Values(
        // Indices read through the entry point's parameters (CanonicalizeEntryPointIO's inner
        // function and input structure), a runtime-sized array (whose clamp is a buffer view's,
        // which DecomposeMemoryAccess replaces: it does not join), signed indices, and clamps
        // inside clamped indices.
        SpanCase{"IndicesThroughParameters",
                 writer::test::kIndicesThroughParameters,
                 {kClampsAndEntryPoint, kLoadsLengthsAndMoves},
                 {kEntryPointLoadsAndMoves}},
        // Two entry points, the first followed by a helper, the second last in the module;
        // structure inputs and outputs with builtins and locations to sort, a member named like
        // a parameter, a type spelled `vec4f`, interpolation, a clamped value index, buffer
        // loads in both and a length.
        SpanCase{"TwoEntryPointsAndStructures",
                 R"(
struct U { m : mat4x4f, k : array<vec4f, 4> }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read> data : array<f32>;

struct In {
  @location(2) @interpolate(flat) k : u32,
  @builtin(instance_index) ii : u32,
  @location(0) p : vec4f,
}
struct Out {
  @location(1) c : vec4f,
  @builtin(position) pos : vec4f,
  @location(0) @interpolate(flat) k : u32,
}

@vertex
fn vs(v : In, @builtin(vertex_index) k : u32) -> Out {
  let t = array(1.0, 2.0, 3.0, 4.0);
  return Out(u.k[1] * t[k & 3u], u.m * v.p, v.k + k);
}

fn helper(i : u32) -> f32 { return u.k[0].x * f32(i + arrayLength(&data)); }

@fragment
fn fs(@location(1) c : vec4f, @builtin(position) p : vec4f,
      @location(0) @interpolate(flat) j : u32) -> @location(0) vec4f {
  return c * helper(j) + u.k[2] * p.w;
}
)",
                 {kAllFourAndMoves},
                 {kEntryPointBuffersAndMoves}},
        // A store of a structure holding an array, which DecomposeMemoryAccess copies with a
        // loop in a helper, and a structure constructor holding an array constructor to move.
        SpanCase{"WholeArrayStoreAndConstructor",
                 R"(
struct S { v : vec4f, a : array<f32, 4>, i : i32 }
@group(0) @binding(0) var<storage, read_write> buf : array<S, 8>;

@compute @workgroup_size(1)
fn main(@builtin(global_invocation_id) id : vec3u) {
  var s = S(vec4f(1.0), array<f32, 4>(), 1);
  buf[id.x] = s;
}
)",
                 {kClampsAndEntryPoint, kLoadsAndMoves},
                 {kEntryPointLoadsAndMoves}},
        // A compute entry point without outputs, a store and an atomic.
        SpanCase{"ComputeStoresAndAtomics",
                 R"(
struct B { count : atomic<u32>, items : array<vec2u, 4> }
@group(0) @binding(0) var<storage, read_write> b : B;

@compute @workgroup_size(8)
fn main(@builtin(global_invocation_id) gid : vec3u, @builtin(local_invocation_index) li : u32) {
  let n = atomicAdd(&b.count, 1u);
  b.items[2] = vec2u(gid.x, li + n);
}
)",
                 {kClampsEntryPointLoadsAndMoves},
                 {kEntryPointLoadsAndMoves}},
        // BuiltinPolyfill, ahead of CanonicalizeEntryPointIO, has work: the steps after it
        // share their clone on its program. It runs itself: the helper of the modulo would
        // stand right after the vertex entry point, before which CanonicalizeEntryPointIO puts
        // the wrapper it makes of that entry point.
        SpanCase{"PolyfillAhead",
                 R"(
struct U { a : vec4<i32>, b : f32 }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read_write> out : array<i32, 4>;
struct V { @builtin(position) pos : vec4f, @location(0) n : f32 }
@vertex fn vs(@builtin(vertex_index) i : u32) -> V {
  let d = u.a / vec4<i32>(i32(i) + 1);
  return V(vec4f(f32(d.x)), u.b);
}
@compute @workgroup_size(1) fn cs(@builtin(local_invocation_id) id : vec3u) {
  out[0] = u.a.x % i32(id.x + 1u);
}
)",
                 {kEntryPointLoadsAndMoves},
                 {kEntryPointLoadsAndMoves}},
        // ZeroInitWorkgroupMemory adds the local_invocation_index parameter that
        // CanonicalizeEntryPointIO then lowers, beside a structure load of a buffer.
        SpanCase{"WorkgroupMemory",
                 R"(
struct P { x : f32, y : f32 }
@group(0) @binding(0) var<storage, read> ps : array<P, 8>;
@group(0) @binding(1) var<storage, read_write> sum : f32;
var<workgroup> tile : array<P, 8>;
@compute @workgroup_size(8) fn cs(@builtin(local_invocation_id) id : vec3u) {
  tile[id.x] = ps[id.x];
  workgroupBarrier();
  sum = tile[0].x + tile[7].y;
}
)",
                 {kEntryPointAndLoads},
                 {kEntryPointAndLoads}},
        // Two entry points taking structures, which their wrappers build with constructors,
        // beside constructors in the entry points' own bodies and in a helper's:
        // PromoteInitializersToLet shares the clone, and its `let`s, the wrappers' among them,
        // are named after every name of the clone, in the order of the tree.
        SpanCase{"StructureInputsMovedOnTheSharedClone",
                 R"(
struct VIn { @location(0) p : vec4f, @location(1) n : vec3f }
struct VOut { @builtin(position) pos : vec4f, @location(0) n : vec3f }
struct Pair { a : f32, b : f32 }
fn sum(p : Pair) -> f32 { return p.a + p.b; }
fn twice(x : f32) -> f32 { return sum(Pair(x, x)); }
@vertex fn vs(v : VIn) -> VOut {
  let s = sum(Pair(v.n.x, v.n.y));
  return VOut(v.p * s, v.n);
}
@fragment fn fs(o : VOut) -> @location(0) vec4f {
  return vec4f(o.n, sum(Pair(o.pos.x, 1.0)) + twice(o.pos.y));
}
)",
                 {kClampsEntryPointAndMoves},
                 {kEntryPointAndMoves}},
        // RobustIndices clamps a texture coordinate with an integer clamp() that BuiltinPolyfill,
        // sharing the clone after it, rewrites.
        SpanCase{"TextureClamp",
                 R"(
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var<storage, read_write> o : vec4f;
@compute @workgroup_size(1) fn cs(@builtin(global_invocation_id) id : vec3u) {
  o = textureLoad(t, vec2i(id.xy), 0);
}
)",
                 {kClampsPolyfillEntryPointLoadsAndMoves},
                 {kEntryPointLoadsAndMoves}},
        // Indexings in loop headers and of values in a helper, two entry points (two inner
        // functions, made one after the other) and a structure returned with locations.
        SpanCase{"LoopsHelpersAndTwoEntryPoints",
                 R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 8>;

struct VOut {
  @builtin(position) pos : vec4<f32>,
  @location(0) a : f32,
}

fn pick(a : array<f32, 4>, i : u32) -> f32 {
  var r = 0.0;
  for (var k = 0u; out[k] < 4.0; k++) { r += a[k & 3u]; }
  if (a[i] > 1.0) { r = a[i + 1u]; }
  return r;
}

@vertex
fn vs(@builtin(vertex_index) vi : u32) -> VOut {
  let t = array(1.0, 2.0, 3.0, 4.0);
  out[vi] = pick(t, vi) + t[vi & 3u];
  return VOut(vec4(out[vi + 1u]), t[vi]);
}

@fragment
fn fs(@location(0) a : f32, @location(1) @interpolate(flat) k : u32,
      @builtin(position) p : vec4<f32>) -> @location(0) vec4<f32> {
  let c = array(a, p.x, p.y, p.z);
  return vec4(c[k], out[k + 1u], 0.0, 1.0);
}
)",
                 {kPlainAndSideEffects, kClampsAndEntryPoint, kLoadsAndMoves},
                 {kPlainAndSideEffects, kEntryPointLoadsAndMoves}},
        // A value array indexed by an indexing of a value array.
        SpanCase{"IndexedIndexing",
                 writer::test::kIndexedIndexing,
                 {kClampsEntryPointAndMoves},
                 {kEntryPointAndMoves}},
        // A texture load, whose coordinates RobustIndices clamps on a clone of its own: the
        // loads and moves take the next.
        SpanCase{"TextureLoad",
                 writer::test::kTextureLoad,
                 {kClampsAndEntryPoint, kLoadsAndMoves},
                 {kEntryPointLoadsAndMoves}},
        // A polyfilled builtin, whose helper goes in front of the module: BuiltinPolyfill shares
        // the clone of the clamps and the steps after it (the clamp is a buffer view's, which
        // DecomposeMemoryAccess, running after them, replaces).
        SpanCase{"PolyfilledBuiltin",
                 writer::test::kPolyfilledBuiltin,
                 {kClampsPolyfillAndEntryPoint, kLoadsAndMoves},
                 {kPolyfillEntryPointLoadsAndMoves}},
        // A floating-point modulo, whose helper stands before the entry point: BuiltinPolyfill
        // shares the clone.
        SpanCase{"PolyfilledFloatModulo",
                 R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 4>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  out[li] = out[li + 1u] % 3.0;
}
)",
                 {kClampsPolyfillAndEntryPoint, kLoadsAndMoves},
                 {kPolyfillEntryPointLoadsAndMoves}},
        // A polyfilled shift beside buffer loads: the shift is masked in place.
        SpanCase{"PolyfillWithoutRobustness",
                 R"(
@group(0) @binding(0) var<storage, read_write> data : array<u32>;
@compute @workgroup_size(4) fn cs(@builtin(global_invocation_id) id : vec3u) {
  data[id.x] = data[id.x] >> id.y;
}
)",
                 {kClampsPolyfillAndEntryPoint, kLoadsLengthsAndMoves},
                 {kPolyfillEntryPointLoadsAndMoves}},
        // A workgroup variable (ZeroInitWorkgroupMemory has work).
        SpanCase{"WorkgroupVariable",
                 writer::test::kWorkgroupVariable,
                 {kEntryPointAndMoves},
                 {kEntryPointAndMoves}},
        // Robustness clamps a buffer's index, which DecomposeMemoryAccess replaces.
        SpanCase{"ClampedBufferIndex",
                 R"(
@group(0) @binding(0) var<storage, read_write> b : array<u32, 8>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  b[li] = li;
}
)",
                 {kClampsAndEntryPoint, kLoadsAndMoves},
                 {kEntryPointLoadsAndMoves}},
        // A phony assignment (RemovePhonies has work).
        SpanCase{"Phony",
                 R"(
@group(0) @binding(0) var<uniform> u : vec4f;

@fragment
fn fs(@location(0) c : vec4f) -> @location(0) vec4f {
  _ = u;
  return c;
}
)",
                 {kClampsAndEntryPoint, kLoadsAndMoves},
                 {kLoadsAndMoves}},
        // A matrix made of scalars (VectorizeScalarMatrixInitializers has work).
        SpanCase{"ScalarMatrixConstructor",
                 R"(
@group(0) @binding(0) var<uniform> u : vec4f;

@vertex
fn vs(@location(0) x : f32) -> @builtin(position) vec4f {
  let m = mat2x2f(x, 0.0, 0.0, x);
  return u * (m * vec2f(1.0, 1.0)).x;
}
)",
                 {kClampsAndEntryPoint, kLoadsAndMoves},
                 {kLoadsAndMoves}},
        // Steps between the entry-point step and the buffer steps that have work.
        SpanCase{"Discard",
                 R"(
@group(0) @binding(0) var<uniform> u : vec4f;

@fragment
fn fs(@location(0) c : vec4f) -> @location(0) vec4f {
  if (c.x < 0.0) { discard; }
  return u * c;
}
)",
                 {kClampsAndEntryPoint, kLoadsAndMoves},
                 {kLoadsAndMoves}},
        SpanCase{"NumWorkgroups",
                 R"(
@group(0) @binding(0) var<storage, read_write> b : vec3u;

@compute @workgroup_size(1)
fn main(@builtin(num_workgroups) n : vec3u) {
  b = n;
}
)",
                 {kClampsAndEntryPoint, kLoadsAndMoves},
                 {kLoadsAndMoves}},
        // No buffer: CanonicalizeEntryPointIO's form makes its nodes in clone order, where the
        // step alone does not; PromoteInitializersToLet, which names what it moves in the order
        // of the tree, makes the same program of both.
        SpanCase{"NoBuffer",
                 R"(
fn pick(i : u32) -> f32 { return array(1.0, 2.0)[i & 1u]; }
@fragment
fn fs(@location(0) c : vec4f, @location(1) @interpolate(flat) k : u32) -> @location(0) vec4f {
  return c * array(pick(k), 3.0)[k & 1u];
}
)",
                 {kClampsEntryPointAndMoves},
                 {kEntryPointAndMoves}},
        // Compound assignments and increments of plain targets (a float division among them)
        // share the clone of the clamps and the entry point; robustness off, they share the
        // entry point's.
        SpanCase{"PlainCompoundAssignments",
                 R"(
struct S { x : f32, n : u32 }
@fragment
fn fs(@location(0) c : vec4f, @location(1) @interpolate(flat) k : u32) -> @location(0) vec4f {
  var s : S;
  var v = c;
  var a = array(1.0, 2.0, 3.0, 4.0);
  for (var i = 0u; i < k; i++) {
    s.x += a[i & 3u];
    s.n++;
    v *= 2.0;
  }
  v /= f32(s.n);
  return v * s.x;
}
)",
                 {kPlainClampsEntryPointAndMoves},
                 {kPlainEntryPointAndMoves}},
        // Compound assignments that update a buffer are expanded before the buffer accesses are
        // rewritten, on a clone of their own.
        SpanCase{"CompoundAssignmentsOfABuffer",
                 R"(
struct B { x : f32, n : u32 }
@group(0) @binding(0) var<storage, read_write> b : B;
@compute @workgroup_size(1) fn cs(@builtin(local_invocation_index) li : u32) {
  b.x += f32(li);
  b.n++;
}
)",
                 {kPlainClampsAndEntryPoint, kLoadsAndMoves},
                 {kPlainAndEntryPoint, kLoadsAndMoves}},
        // An integer division is an operator that BuiltinPolyfill rewrites: its compound
        // assignment is expanded on a program of its own.
        SpanCase{"CompoundIntegerDivision",
                 R"(
@fragment
fn fs(@location(0) @interpolate(flat) k : u32) -> @location(0) vec4f {
  var a = array(1.0, 2.0, 3.0, 4.0);
  var x = k;
  x /= 2u;
  return vec4f(a[x & 3u]);
}
)",
                 {kClampsPolyfillEntryPointAndMoves},
                 {kPolyfillEntryPointAndMoves}},
        // Constructors to move that hold operators BuiltinPolyfill rewrites, behind other such
        // operators of their statements, in a helper and an entry point: the helpers are named as
        // BuiltinPolyfill's edits are registered, and PromoteInitializersToLet shares the clone.
        SpanCase{"PolyfilledOperatorsInMovedConstructors",
                 R"(
struct S { a : i32, b : f32 }
fn g(s : S) -> i32 { return s.a; }
fn h(x : i32, y : f32) -> i32 { return x / 3 + g(S(x % 5, y % 2.0)); }
@fragment
fn fs(@location(0) @interpolate(flat) k : i32, @location(1) y : f32) -> @location(0) vec4f {
  return vec4f(f32(k % 7 + g(S(k / 2, y % 3.0)) + h(k, y)));
}
)",
                 {kClampsPolyfillEntryPointAndMoves},
                 {kPolyfillEntryPointAndMoves}},
        SpanCase{"OnlyLengths",
                 R"(
@group(0) @binding(0) var<storage, read> data : array<f32>;
fn n() -> u32 { return arrayLength(&data); }
@fragment
fn fs(@location(0) c : vec4f) -> @location(0) vec4f {
  return c * f32(n() + arrayLength(&data));
}
)",
                 {kAllFourAndMoves},
                 {kEntryPointBuffersAndMoves}},
        // The buffer steps' shared clone makes a structure load's helper in the middle of the
        // function that loads it: PromoteInitializersToLet, which names what it moves in the
        // order of the tree, makes the same program of it as of the steps one after another.
        SpanCase{"HelperAfterMovedConstructor",
                 kHelperAfterMovedConstructor,
                 {kClampsAndEntryPoint, kLoadsAndLengths},
                 {kEntryPointAndBuffers}},
        // Constructors inside buffer indices, made last index first: PromoteInitializersToLet
        // names them in the order of the tree on both paths, so the buffer steps share a clone
        // (with robustness, the clamp of the runtime-sized array keeps DecomposeMemoryAccess out
        // of the first shared clone); without a length, a phony assignment ahead of them has
        // work.
        SpanCase{"ConstructorsInTwoIndices",
                 kConstructorsInTwoIndices,
                 {kClampsAndEntryPoint, kLoadsAndLengths},
                 {kEntryPointAndBuffers}},
        SpanCase{"ConstructorsInTwoIndicesWithoutLength",
                 R"(
struct T { v : array<f32, 4> }
struct B { items : array<T, 4> }
@group(0) @binding(0) var<storage, read> buf : B;
fn g(i : u32, j : u32) -> f32 { return buf.items[array<u32, 2>(i, j)[0]].v[array<u32, 2>(j, i)[1]]; }
@compute @workgroup_size(1) fn main(@builtin(local_invocation_index) li : u32) {
  _ = g(li, li + 1u);
}
)",
                 {kClampsAndEntryPoint, kLoadsAndMoves},
                 {kLoadsAndMoves}},
        // Two indices of one access each hold an arrayLength() call, of two buffers: on a shared
        // clone the calls are reached last index first, where CalculateArrayLength alone names
        // the lengths in the order of the tree, so it does not share DecomposeMemoryAccess's
        // clone; PromoteInitializersToLet shares its own.
        SpanCase{"LengthsInTwoIndices",
                 R"(
struct A { items : array<array<f32, 4>> }
struct C { items : array<u32> }
@group(0) @binding(0) var<storage, read> a : A;
@group(0) @binding(1) var<storage, read> c : C;
fn f(i : u32) -> f32 {
  return a.items[arrayLength(&a.items) - 1u][arrayLength(&c.items) % 4u];
}
)",
                 {kClampsPolyfillAndEntryPoint, kLengthsAndMoves},
                 {kPolyfillEntryPointAndLoads, kLengthsAndMoves}},
        // Lengths in nested blocks, a length inside a stored value, a constructor holding a
        // length, and an arrayLength() call whose value is dropped (a phony assignment, which
        // has work ahead of the buffer steps).
        SpanCase{"NestedLengths",
                 R"(
struct S { n : u32, m : u32 }
struct B { count : u32, items : array<u32> }
@group(0) @binding(0) var<storage, read_write> b : B;
@group(0) @binding(1) var<storage, read_write> c : B;
fn g(s : S) -> u32 { return s.n; }
fn f(i : u32) {
  if (i > 2u) {
    b.count = arrayLength(&c.items);
    c.items[i] = g(S(arrayLength(&b.items), i));
  }
  _ = arrayLength(&b.items);
  b.items[min(i, arrayLength(&b.items) - 1u)] = g(S(i, 1u));
}
)",
                 {kClampsAndEntryPoint, kLoadsAndLengths},
                 {kLoadsAndLengths}},
        // Constructors holding lengths, in statements with lengths ahead of them, in an entry
        // point and a helper: a length inside a moved constructor would be named with the `let`
        // on a shared clone, ahead of the lengths before it, so PromoteInitializersToLet runs
        // itself.
        SpanCase{"LengthsAheadOfAMovedLength",
                 R"(
struct S { n : u32, m : u32 }
@group(0) @binding(0) var<storage, read> a : array<u32>;
@group(0) @binding(1) var<storage, read> c : array<u32>;
@group(0) @binding(2) var<storage, read_write> o : u32;
fn g(x : u32, s : S) -> u32 { return x + s.n; }
fn helper() -> u32 { return g(arrayLength(&a), S(arrayLength(&c), 2u)); }
@compute @workgroup_size(1) fn main() {
  o = g(arrayLength(&c), S(arrayLength(&a), 1u)) + helper();
}
)",
                 {kAllFour},
                 {kEntryPointAndBuffers}},
        // A length in a loop's body, whose block CalculateArrayLength makes anew (it changes the
        // loop) with the body's statements cloned as a list, beside a constructor to move in the
        // same body, which shares the clone; and a length outside the loop beside constructors in
        // the loop and in a helper, which share the clone.
        SpanCase{"LengthInALoopBody",
                 R"(
struct S { n : u32, m : u32 }
@group(0) @binding(0) var<storage, read_write> d : array<u32>;
fn g(s : S) -> u32 { return s.n; }
@compute @workgroup_size(1) fn main() {
  var i = 0u;
  loop {
    if (i >= arrayLength(&d)) { break; }
    i = i + g(S(i, 1u));
  }
}
)",
                 {kAllFourAndMoves},
                 {kEntryPointBuffersAndMoves}},
        SpanCase{"LengthOutsideTheLoops",
                 R"(
struct S { n : u32, m : u32 }
@group(0) @binding(0) var<storage, read_write> d : array<u32>;
fn g(s : S) -> u32 { return s.n; }
fn h(x : u32) -> u32 { return g(S(x, x)); }
@compute @workgroup_size(1) fn main() {
  let n = arrayLength(&d);
  var i = 0u;
  loop {
    if (i >= n) { break; }
    i = i + g(S(i, 1u)) + h(i);
  }
}
)",
                 {kAllFourAndMoves},
                 {kEntryPointBuffersAndMoves}}),
    [](const ::testing::TestParamInfo<SpanCase>& info) { return std::string(info.param.name); });

// Over the corpus, the span makes its steps' program on every program, with and without
// robustness, and many programs take a shared clone.
TEST_F(HlslSpanTest, Corpus) {
    VESK_REQUIRE_CORPUS();
    for (bool robust : {true, false}) {
        size_t shared = 0;
        OverTheCorpus([&](const std::string& wgsl, const std::string& name) {
            std::optional<std::vector<std::string>> paths =
                Check(wgsl, name, WithRobustness(robust));
            if (!paths) {
                return writer::test::Outcome::kInvalid;
            }
            shared += paths->empty() ? 0 : 1;
            return paths->empty() ? writer::test::Outcome::kSpan : writer::test::Outcome::kFused;
        });
        EXPECT_GT(shared, 30u) << (robust ? "robustness" : "no robustness");
    }
    EXPECT_TRUE(ices.Take().empty());
}

// Sanitize() keeps a chain per thread for each choice of the options that shape the chain: each
// choice, asked twice and between the others, makes what a chain made afresh for it makes.
TEST_F(HlslSpanTest, EachShapeOfTheOptionsRunsItsOwnChain) {
    Program src = Parse(R"(
struct Out { @builtin(position) p : vec4f, @location(0) a : vec4f, @location(1) b : vec4f }
@group(0) @binding(0) var<storage, read_write> buf : array<f32>;
var<workgroup> w : array<f32, 4>;
@compute @workgroup_size(1) fn cs(@builtin(local_invocation_index) li : u32) {
  w[li] = 1.0;
  buf[li] = w[li];
}
@vertex fn vs() -> Out { return Out(vec4(buf[0]), vec4(1.0), vec4(2.0)); }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    std::set<std::string> texts;
    for (int round = 0; round < 2; ++round) {
        for (int shape = 0; shape < 8; ++shape) {
            Options options;
            options.disable_robustness = (shape & 1) != 0;
            options.disable_workgroup_init = (shape & 2) != 0;
            options.truncate_interstage_variables = (shape & 4) != 0;
            options.interstage_locations.set(0);
            SCOPED_TRACE("shape " + std::to_string(shape));
            const SanitizedResult made = Sanitize(&src, options);
            const transform::Output fresh =
                SanitizerChain(options)->Run(&src, SanitizerInputs(options));
            ASSERT_TRUE(made.program.IsValid()) << Errors(made.program);
            EXPECT_EQ(Str(made.program), Str(fresh.program));
            texts.insert(Str(made.program));
        }
    }
    // Each option changes the program, so a chain of another choice would show.
    EXPECT_EQ(texts.size(), 8u);
}

class HlslBufferOrderTest : public ::testing::Test, public transform::test::TransformTestBase {
  protected:
    /// @returns the text of the program `step` makes of `src`, or a line saying why there is none
    std::string Text(const transform::Transform& step, const Program& src) {
        DataMap in, out;
        in.Add<transform::CheckingText>(*SanitizerInputs(Options{}).Get<transform::CheckingText>());
        std::optional<Program> result = step.Apply(&src, in, out);
        if (!result) {
            return "<none>";
        }
        return result->IsValid() ? Str(*result) : "<invalid> " + Errors(*result);
    }

    /// @returns the text the three transforms make one after another
    std::string OneByOne(const Program& src) {
        transform::Manager chain;
        chain.Add<DecomposeMemoryAccess>();
        chain.Add<CalculateArrayLength>();
        chain.Add<PromoteInitializersToLet>();
        return Text(chain, src);
    }

    /// @returns the text of the shared clone followed by PromoteInitializersToLet
    std::string SharedThen(const Program& src) {
        transform::Manager chain;
        chain.Add<transform::Joined<DecomposeMemoryAccess, CalculateArrayLength>>();
        chain.Add<PromoteInitializersToLet>();
        return Text(chain, src);
    }
};

// PromoteInitializersToLet names what it moves in the order of the tree: after the shared clone
// of the buffer steps, whose helpers' nodes are made in the middle of the functions that use
// them and whose offsets make their terms last term first, it gives the program of the three
// one after another.
TEST_F(HlslBufferOrderTest, NamesDoNotDependOnTheOrderOfTheNodes) {
    ScopedChainChecking off(false);
    for (const char* wgsl : {kHelperAfterMovedConstructor, kConstructorsInTwoIndices}) {
        Program src = Parse(wgsl);
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        const std::string one_by_one = OneByOne(src);
        EXPECT_EQ(SharedThen(src), one_by_one);
        EXPECT_NE(one_by_one.find("let vesk_symbol"), std::string::npos) << one_by_one;
    }
}

}  // namespace
}  // namespace vesk::writer::hlsl

namespace vesk::writer::hlsl {
namespace {

// DecomposeMemoryAccess, which replaces the accesses of buffers, does not share a clone with the
// clamps of a buffer's views: a span of the two makes the program of the two one after another.
TEST_F(HlslBufferOrderTest, BufferAccessesDoNotJoinClampsOfBufferViews) {
    ScopedChainChecking off(false);
    Program src = Parse(R"(
@group(0) @binding(0) var<storage, read_write> b : array<u32, 8>;
@group(0) @binding(1) var<storage, read_write> r : array<u32>;
fn f(i : u32) { b[i] = r[i + 1u]; }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto span = std::make_unique<transform::Manager>();
    span->Add<transform::Robustness>();
    span->Add<DecomposeMemoryAccess>();
    transform::FusedSpan fused(std::move(span));
    DataMap in;
    in.Add<transform::CheckingText>(*SanitizerInputs(Options{}).Get<transform::CheckingText>());
    EXPECT_TRUE(fused.FusedPaths(&src, in).empty());
    EXPECT_EQ(Text(fused, src), Text(fused.Span(), src));
}

}  // namespace
}  // namespace vesk::writer::hlsl
