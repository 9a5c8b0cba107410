#include "vesk/transform/fused.h"

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/const.h"
#include "vesk/ast/function.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/module.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/add_block_attribute.h"
#include "vesk/transform/canonicalize_entry_point_io.h"
#include "vesk/transform/demote_to_helper.h"
#include "vesk/transform/for_loop_to_loop.h"
#include "vesk/transform/fresh_resolve_check.h"
#include "vesk/transform/joined_test_support.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/robustness.h"
#include "vesk/transform/std140.h"
#include "vesk/transform/test_support.h"
#include "vesk/transform/var_for_dynamic_index.h"
#include "vesk/writer/wgsl/generator.h"

namespace vesk::transform::fused_test {

/// Adds a function named "added" at the front of the module.
class AddFunction final : public vesk::utils::Castable<AddFunction, EditTransform> {
  public:
    /// Constructor
    /// @param changes what the step declares it changes, every aspect unless told
    /// @param lies whether the step answers, wrongly, that it has no work
    explicit AddFunction(Aspects changes = kAllAspects, bool lies = false)
        : changes_(changes), lies_(lies) {}

    Work HasWork(const Program*, const DataMap&) const override {
        return lies_ ? Work::kNone : Work::kUnanswered;
    }

    bool Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const override {
        ctx.dst->Func(Source{}, "added", vesk::utils::Empty, ast::Type{}, vesk::utils::Empty);
        return true;
    }

    Aspects Changes(const Program*, const DataMap&) const override { return changes_; }

  private:
    const Aspects changes_;
    const bool lies_;
};

/// @returns true when `program` has a function named "added"
bool HasAdded(const Program& program) {
    for (const ast::Function* fn : program.AST().Functions()) {
        if (fn->name->symbol.Name() == "added") {
            return true;
        }
    }
    return false;
}

/// Adds `const watched = 1i;` to a program that has the function AddFunction adds. It answers
/// that it has no work on any other program, its answer reading kOtherAspects.
class Watcher final : public vesk::utils::Castable<Watcher, Transform> {
  public:
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap&) const override {
        if (!HasAdded(*src)) {
            return std::nullopt;
        }
        ProgramBuilder b;
        CloneContext ctx{&b, src, /* premap_symbols */ true};
        ctx.InsertBack(src->AST().GlobalDeclarations(),
                       b.Const(Source{}, "watched", b.Expr(Source{}, int32_t{1})));
        ctx.Clone();
        return ResolveOutput(std::move(b), inputs);
    }
    Work HasWork(const Program* src, const DataMap&) const override {
        return HasAdded(*src) ? Work::kSome : Work::kNone;
    }
    Aspects HasWorkReads() const override { return kOtherAspects; }
};

/// Adds `const function_count = N;` at the end of the module, N being the number of functions of
/// the program it reads. Run after AddFunction, it counts the added function; fused with it, it
/// cannot.
class CountFunctions final : public vesk::utils::Castable<CountFunctions, EditTransform> {
  public:
    /// Constructor
    /// @param claims_to_fuse whether the step declares, wrongly, that it fuses after any edit
    explicit CountFunctions(bool claims_to_fuse = false) : claims_to_fuse_(claims_to_fuse) {}

    bool FusesAfter(Aspects earlier, const Program*, const DataMap&) const override {
        return claims_to_fuse_ || earlier == 0;
    }

    bool Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const override {
        const auto count = static_cast<int32_t>(ctx.src->AST().Functions().Length());
        ProgramBuilder& b = *ctx.dst;
        ctx.InsertBack(ctx.src->AST().GlobalDeclarations(),
                       b.Const(Source{}, "function_count", b.Expr(Source{}, count)));
        return true;
    }

  private:
    const bool claims_to_fuse_;
};

/// Fails with the error "found added" on a program that has the function AddFunction adds, and
/// declares, wrongly, that it fuses after any edit.
class FailOnAdded final : public vesk::utils::Castable<FailOnAdded, EditTransform> {
  public:
    bool FusesAfter(Aspects, const Program*, const DataMap&) const override { return true; }

    bool Edit(CloneContext& ctx, const DataMap&, DataMap&, Sharing) const override {
        for (const ast::Function* fn : ctx.src->AST().Functions()) {
            if (fn->name->symbol.Name() == "added") {
                ctx.dst->Diagnostics().AddError(diag::System::Transform, "found added");
                return true;
            }
        }
        return false;
    }
};

/// Does nothing; answers that it has no work when `answers`, its answer reading `reads`.
class Quiet final : public vesk::utils::Castable<Quiet, Transform> {
  public:
    Quiet(bool answers, Aspects reads) : answers_(answers), reads_(reads) {}
    std::optional<Program> Apply(const Program*, const DataMap&, DataMap&) const override {
        return std::nullopt;
    }
    Work HasWork(const Program*, const DataMap&) const override {
        return answers_ ? Work::kNone : Work::kUnanswered;
    }
    Aspects HasWorkReads() const override { return reads_; }

  private:
    const bool answers_;
    const Aspects reads_;
};

/// Does nothing, and answers that it has no work, its answer reading no aspect: on the way it
/// plans a span of its own, made of two steps that fuse, on the program it is asked about.
class PlansASpan final : public vesk::utils::Castable<PlansASpan, Transform> {
  public:
    std::optional<Program> Apply(const Program*, const DataMap&, DataMap&) const override {
        return std::nullopt;
    }
    Work HasWork(const Program* src, const DataMap& inputs) const override {
        auto steps = std::make_unique<Manager>();
        steps->Add<AddFunction>(kLoops);
        steps->Add<Quiet>(true, 0);
        steps->Add<CountFunctions>(/* claims_to_fuse */ true);
        const FusedSpan inner(std::move(steps));
        SpanPlan plan;
        inner_fuses = inner.Plan(src, inputs, plan) && plan.forms.size() == 2;
        return Work::kNone;
    }
    Aspects HasWorkReads() const override { return 0; }

    /// Whether the span planned inside HasWork() fused its two steps
    mutable bool inner_fuses = false;
};

}  // namespace vesk::transform::fused_test

VESK_INSTANTIATE_TYPEINFO(vesk::transform::fused_test::PlansASpan);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::fused_test::AddFunction);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::fused_test::Watcher);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::fused_test::CountFunctions);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::fused_test::Quiet);
VESK_INSTANTIATE_TYPEINFO(vesk::transform::fused_test::FailOnAdded);

namespace vesk::transform {
namespace {

using fused_test::AddFunction;
using fused_test::CountFunctions;
using fused_test::FailOnAdded;
using fused_test::Quiet;
using fused_test::Watcher;
using test::ScopedChainChecking;
using CeioAndBlocks = Joined<CanonicalizeEntryPointIO, AddBlockAttribute>;

/// @returns `program` written as WGSL: the text the checking mode compares, as the writers'
/// chains hand it in
std::string WgslText(const Program& program) {
    writer::wgsl::Result result = writer::wgsl::Generate(&program, writer::wgsl::Options{});
    return result.success ? result.wgsl : "<writer error> " + result.error + "\n";
}

/// @returns the inputs of steps without configuration: the text of the checking mode
DataMap CheckingInputs() {
    DataMap inputs;
    inputs.Add<CheckingText>(&WgslText);
    return inputs;
}

/// @returns the configuration of the SPIR-V writer's chain
DataMap SpirvInputs() {
    DataMap inputs = CheckingInputs();
    inputs.Add<CanonicalizeEntryPointIO::Config>(CanonicalizeEntryPointIO::ShaderStyle::kGlobals);
    return inputs;
}

struct FusedCase {
    const char* name;
    const char* wgsl;
};

class FusedCeioBlocksTest : public ::testing::TestWithParam<FusedCase>,
                            public test::TransformTestBase {};

// The fused pair makes the program that the two transforms make one after another, byte for
// byte, and the checking mode, which compares the two itself, agrees.
TEST_P(FusedCeioBlocksTest, EqualsTheStepsOneAfterAnother) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const DataMap inputs = SpirvInputs();

    std::optional<Program> fused;
    {
        ScopedChainChecking off(false);
        DataMap outputs;
        fused = CeioAndBlocks().Apply(&src, inputs, outputs);
    }
    ASSERT_TRUE(fused.has_value());
    ASSERT_TRUE(fused->IsValid()) << Errors(*fused);

    Manager one_by_one;
    one_by_one.Add<CanonicalizeEntryPointIO>();
    one_by_one.Add<AddBlockAttribute>();
    DataMap outputs;
    std::optional<Program> expected = one_by_one.Apply(&src, inputs, outputs);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(expected->IsValid()) << Errors(*expected);

    const std::string out = Str(*fused);
    EXPECT_EQ(out, Str(*expected));
    EXPECT_NE(out.find("@internal(block)"), std::string::npos) << out;

    test::IceRecorder ices;
    ScopedChainChecking on(true);
    DataMap checked_outputs;
    std::optional<Program> checked = CeioAndBlocks().Apply(&src, inputs, checked_outputs);
    ASSERT_TRUE(checked.has_value());
    EXPECT_TRUE(checked->IsValid()) << Errors(*checked);
    EXPECT_TRUE(ices.Take().empty());
    EXPECT_EQ(Str(*checked), out);
}

INSTANTIATE_TEST_SUITE_P(
    ,
    FusedCeioBlocksTest,
    ::testing::Values(FusedCase{"RuntimeSizedStructUsedByEntryPointAndHelper", R"(
struct Data { count : u32, values : array<f32>, }
@group(0) @binding(0) var<storage, read_write> data : Data;

fn total(n : u32) -> f32 {
  var sum = 0.0;
  for (var i = 0u; i < n; i++) { sum += data.values[i]; }
  return sum;
}

@compute @workgroup_size(8)
fn main(@builtin(global_invocation_id) id : vec3<u32>, @builtin(local_invocation_index) li : u32) {
  data.values[id.x] = total(data.count) + f32(li);
}
)"},
                      FusedCase{"FixedStructPlainArrayAndScalar", R"(
struct Params { scale : f32, offset : vec2<f32>, }
@group(0) @binding(0) var<uniform> params : Params;
@group(0) @binding(1) var<storage, read> table : array<vec4<f32>, 4>;
@group(0) @binding(2) var<uniform> bias : f32;

@fragment
fn main(@location(0) @interpolate(flat) index : u32, @builtin(position) pos : vec4<f32>)
    -> @location(0) vec4<f32> {
  return table[index & 3u] * params.scale + vec4(params.offset, bias, pos.w);
}
)"},
                      FusedCase{"BuffersSharingAStoreTypeAcrossEntryPoints", R"(
struct Light { color : vec3<f32>, power : f32, }
struct VertexOut {
  @builtin(position) pos : vec4<f32>,
  @location(0) color : vec3<f32>,
  @location(1) @interpolate(flat) id : u32,
}
@group(0) @binding(0) var<uniform> key : Light;
@group(0) @binding(1) var<uniform> fill : Light;
@group(1) @binding(0) var<storage, read_write> counts : array<atomic<u32>>;

fn shade(l : Light) -> vec3<f32> { return l.color * l.power; }

@vertex
fn vs(@builtin(vertex_index) vi : u32, @location(0) p : vec3<f32>) -> VertexOut {
  return VertexOut(vec4(p, 1.0), shade(key) + shade(fill), vi);
}

@fragment
fn fs(in : VertexOut) -> @location(0) vec4<f32> {
  atomicAdd(&counts[in.id], 1u);
  return vec4(in.color * fill.power, 1.0);
}
)"},
                      FusedCase{"ParameterNamedLikeAWrapper", R"(
@group(0) @binding(0) var<uniform> u : vec4<f32>;
@group(0) @binding(1) var<storage, read_write> out_block : array<f32, 2>;
@group(0) @binding(2) var<storage, read_write> out : vec4<f32>;

@fragment
fn main(@location(0) u_block : vec4<f32>, @location(1) out_block_1 : f32) -> @location(0) vec4<f32> {
  out = u + u_block;
  out_block[0] = out_block_1;
  return u;
}
)"},
                      FusedCase{"PushConstantWithSampleMask", R"(
enable quorvane_experimental_push_constant;
var<push_constant> pc : vec2<f32>;

struct FragOut { @location(0) color : vec4<f32>, @builtin(sample_mask) mask : u32, }

@fragment
fn main(@builtin(sample_mask) mask_in : u32) -> FragOut {
  return FragOut(vec4(pc, 0.0, 1.0), mask_in);
}
)"},
                      FusedCase{"NoEntryPoint", R"(
struct S { @location(0) a : vec4<f32>, }
@group(0) @binding(0) var<uniform> u : S;
@group(0) @binding(1) var<storage, read_write> s : array<S>;

fn copy() { s[0] = u; }
)"}),
    [](const ::testing::TestParamInfo<FusedCase>& info) { return std::string(info.param.name); });

struct TailCase {
    const char* name;
    const char* wgsl;
    /// Whether the program is Robustness's output, as in the chain: its clones of clamped
    /// indices are made ahead of the rest, so its node order is not the order of the statements
    bool robust;
    /// The number of edit forms on the fused path: 2 when the span runs from DemoteToHelper,
    /// Std140 or VarForDynamicIndex on, 3 when VarForDynamicIndex is skipped, 4 when its copies
    /// are fused too
    size_t forms;
};

class SpirvTailSpanTest : public ::testing::TestWithParam<TailCase>,
                          public test::TransformTestBase {};

// The span of the SPIR-V writer's chain from CanonicalizeEntryPointIO to ForLoopToLoop, fused as
// far as its steps' declarations allow, makes the program of its steps one after another, byte
// for byte; the checking mode agrees with the fused path.
TEST_P(SpirvTailSpanTest, FusedPathMakesTheStepsProgram) {
    Program parsed = Parse(GetParam().wgsl);
    ASSERT_TRUE(parsed.IsValid()) << Errors(parsed);
    std::optional<Program> robust;
    if (GetParam().robust) {
        DataMap robustness_outputs;
        robust = Robustness().Apply(&parsed, {}, robustness_outputs);
        ASSERT_TRUE(robust.has_value());
        ASSERT_TRUE(robust->IsValid()) << Errors(*robust);
    }
    const Program& src = robust ? *robust : parsed;
    DataMap inputs = SpirvInputs();

    auto span = std::make_unique<Manager>();
    span->Add<CanonicalizeEntryPointIO>();
    span->Add<AddBlockAttribute>();
    span->Add<DemoteToHelper>();
    span->Add<Std140>();
    span->Add<VarForDynamicIndex>();
    span->Add<ForLoopToLoop>();
    const FusedSpan fused(std::move(span));

    SpanPlan plan;
    ASSERT_TRUE(fused.Plan(&src, inputs, plan));
    EXPECT_EQ(plan.forms.size(), GetParam().forms);

    std::optional<Program> expected;
    std::optional<Program> unchecked;
    {
        ScopedChainChecking off(false);
        DataMap outputs;
        expected = fused.Span().Apply(&src, inputs, outputs);
        DataMap fused_outputs;
        unchecked = fused.Apply(&src, inputs, fused_outputs);
    }
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(expected->IsValid()) << Errors(*expected);
    ASSERT_TRUE(unchecked.has_value());
    ASSERT_TRUE(unchecked->IsValid()) << Errors(*unchecked);
    EXPECT_EQ(Str(*unchecked), Str(*expected));
    EXPECT_EQ(Str(*expected).find("for("), std::string::npos) << Str(*expected);

    test::IceRecorder ices;
    ScopedChainChecking on(true);
    DataMap outputs;
    std::optional<Program> checked = fused.Apply(&src, inputs, outputs);
    ASSERT_TRUE(checked.has_value());
    ASSERT_TRUE(checked->IsValid()) << Errors(*checked);
    EXPECT_TRUE(ices.Take().empty());
    EXPECT_EQ(Str(*checked), Str(*expected));
}

INSTANTIATE_TEST_SUITE_P(
    ,
    SpirvTailSpanTest,
    ::testing::Values(
        // Two copies in front of one statement in a loop body: the span runs from
        // VarForDynamicIndex, and ForLoopToLoop lowers the loops around its copies.
        TailCase{"CopiesInLoopBodiesOfEntryPointAndHelper", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 8>;

fn sum(a : array<f32, 4>, n : i32) -> f32 {
  var s = 0.0;
  for (var i = 0; i < n; i++) {
    for (var j = 0; j < i; j++) { s += a[j] * a[i]; }
  }
  return s;
}

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let m = mat4x4<f32>();
  for (var i = 0u; i < 4u; i++) {
    out[i] = m[li][i] + sum(array(1.0, 2.0, 3.0, 4.0), i32(i));
  }
}
)",
                 false, 2},
        // VarForDynamicIndex rewrites a loop whose header holds a copy: the span runs from it.
        TailCase{"CopyInTheCondition", R"(
fn f(a : array<i32, 4>, k : i32) -> i32 {
  var s = 0;
  for (var i = 0; i < a[k]; i++) { s += a[i]; }
  return s;
}
@compute @workgroup_size(1) fn main() { _ = f(array(1, 2, 3, 4), 1); }
)",
                 false, 2},
        TailCase{"CopyInTheInitializer", R"(
fn f(a : array<i32, 4>, k : i32) -> i32 {
  var s = 0;
  for (var i = a[k]; i < 4; i++) { s += i; }
  return s;
}
@compute @workgroup_size(1) fn main() { _ = f(array(1, 2, 3, 4), 1); }
)",
                 false, 2},
        TailCase{"CopyInTheContinuingStatement", R"(
fn f(a : array<i32, 4>) -> i32 {
  var s = 0;
  for (var i = 0; i < 4; s = s + a[i]) { i++; }
  return s;
}
@compute @workgroup_size(1) fn main() { _ = f(array(1, 2, 3, 4)); }
)",
                 false, 2},
        TailCase{"CopyInAnInnerLoopCondition", R"(
fn f(a : array<i32, 4>) -> i32 {
  var s = 0;
  for (var i = 0; i < 4; i++) {
    for (var j = 0; j < a[i]; j++) { s += j; }
  }
  return s;
}
@compute @workgroup_size(1) fn main() { _ = f(array(1, 2, 3, 4)); }
)",
                 false, 2},
        // DemoteToHelper has work: the span runs from it.
        TailCase{"DiscardingLoop", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 4>;

@fragment
fn main(@location(0) v : f32) -> @location(0) vec4<f32> {
  for (var i = 0; i < 4; i++) {
    if (v > f32(i)) { discard; }
    out[i] = v;
  }
  return vec4(v);
}
)",
                 false, 2},
        // Std140 has work: the span runs from it.
        TailCase{"UniformMatrix", R"(
struct U { m : mat3x2<f32>, }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read_write> out : array<vec2<f32>, 3>;

@compute @workgroup_size(1)
fn main() {
  for (var i = 0; i < 3; i++) { out[i] = u.m[i]; }
}
)",
                 false, 2},
        TailCase{"UniformMatrixInAnArrayOfStructures", R"(
struct Inner { m : mat2x2<f32>, }
struct U { a : array<Inner, 2>, }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read_write> out : array<vec2<f32>, 2>;

@compute @workgroup_size(1)
fn main() {
  for (var i = 0; i < 2; i++) { out[i] = u.a[i].m[1]; }
}
)",
                 false, 2},
        TailCase{"BareUniformArrayOfMatrices", R"(
@group(0) @binding(0) var<uniform> u : array<mat4x2<f32>, 2>;
@group(0) @binding(1) var<storage, read_write> out : array<vec2<f32>, 2>;

@compute @workgroup_size(1)
fn main() {
  for (var i = 0; i < 2; i++) { out[i] = u[i][3]; }
}
)",
                 false, 2},
        // Uniform data that Std140 leaves, and a matrix it never reads.
        TailCase{"UniformMatrixThatNeedsNoSplit", R"(
struct U { m : mat4x4<f32>, }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<uniform> bare : mat3x4<f32>;
@group(0) @binding(2) var<storage, read_write> out : array<vec4<f32>, 4>;

@compute @workgroup_size(1)
fn main() {
  for (var i = 0; i < 4; i++) { out[i] = u.m[i] + bare[i % 3]; }
}
)",
                 false, 3},
        TailCase{"MatrixInStorageOnly", R"(
struct U { v : vec4<f32>, }
@group(0) @binding(0) var<uniform> u : U;
@group(0) @binding(1) var<storage, read_write> m : mat3x2<f32>;

@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  var p = u.v;
  for (var i = 0u; i < vi; i++) { p.x += m[i % 3u].y; }
  return p;
}
)",
                 false, 3},
        // Copies ahead of an `if` whose condition indexes, and inside its block and a loop body:
        // the names follow the statements, not the order the nodes were made in.
        TailCase{"CopiesInNestedStatements", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 8>;

fn pick(a : array<f32, 4>, m : mat3x3<f32>, i : u32) -> f32 {
  var r = 0.0;
  if (a[i] > 1.0) {
    r = m[i].x;
  }
  loop {
    if (r > 3.0) { break; }
    r += a[i % 4u];
  }
  for (var k = 0u; k < 2u; k++) { r += m[k].y; }
  return r;
}

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let t = array(1.0, 2.0, 3.0, 4.0);
  out[li] = pick(t, mat3x3<f32>(), li) + t[li % 4u];
}
)",
                 true, 4},
        // A value built from buffers: AddBlockAttribute's replacements apply inside the copy.
        // Robustness makes the second statement's indexing ahead of the first's.
        TailCase{"CopyInsideAClampedIndex", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 8>;

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let t = array(1u, 2u, 3u, 4u);
  let x = t[li % 4u];
  out[t[(li + 1u) % 4u]] = f32(x);
}
)",
                 true, 4},
        TailCase{"CopiedValueReadsBuffers", R"(
@group(0) @binding(0) var<uniform> a : vec4<f32>;
@group(0) @binding(1) var<uniform> b : f32;

@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  let x = array(a.x, b, a.z)[vi % 3u];
  let y = array(vec2(b, a.y), vec2(a.w, b))[vi % 2u];
  return vec4(x, y, 1.0);
}
)",
                 true, 4},
        // Copies that VarForDynamicIndex::AsCloned does not make: the span runs from it.
        TailCase{"TwoCopiesInOneStatement", R"(
@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  let p = array(vec2(-1.0, 1.0), vec2(1.0, 1.0), vec2(0.0, -1.0));
  let q = array(0.0, 0.5, 1.0);
  return vec4(p[vi], q[vi], 1.0);
}
)",
                 true, 2},
        TailCase{"NestedValueArrays", R"(
@vertex
fn main(@builtin(vertex_index) vi : u32) -> @builtin(position) vec4<f32> {
  let p = array(array(1.0, 2.0), array(3.0, 4.0));
  return vec4(p[vi % 2u][vi / 2u]);
}
)",
                 true, 2},
        TailCase{"CopyInAnElseIfCondition", R"(
fn f(a : array<i32, 4>, k : i32) -> i32 {
  var s = 0;
  if (k > 2) { s = 1; } else if (a[k] > 0) { s = 2; }
  return s;
}
@compute @workgroup_size(1) fn main() { _ = f(array(1, 2, 3, 4), 1); }
)",
                 true, 2},
        TailCase{"CopyInALoopCondition", R"(
fn f(a : array<i32, 4>) -> i32 {
  var s = 0;
  for (var i = 0; i < a[s % 4]; i++) { s += i; }
  return s;
}
@compute @workgroup_size(1) fn main() { _ = f(array(1, 2, 3, 4)); }
)",
                 true, 2},
        TailCase{"DiscardingCopy", R"(
@fragment
fn main(@location(0) @interpolate(flat) i : u32) -> @location(0) vec4<f32> {
  let c = array(vec4(1.0), vec4(0.5));
  if (i > 4u) { discard; }
  return c[i % 2u];
}
)",
                 true, 2},
        TailCase{"SourceNamesACopy", R"(
@vertex
fn main(@builtin(vertex_index) var_for_index : u32) -> @builtin(position) vec4<f32> {
  let p = array(vec4(1.0), vec4(0.5));
  return p[var_for_index % 2u];
}
)",
                 true, 2},
        // A `discard` that no entry point reaches: DemoteToHelper has no work.
        TailCase{"DiscardOutsideTheEntryPoints", R"(
@group(0) @binding(0) var<storage, read_write> out : array<f32, 4>;

fn never(v : f32) { if (v > 1.0) { discard; } }

@compute @workgroup_size(1)
fn main(@builtin(local_invocation_index) li : u32) {
  let t = array(1.0, 2.0, 3.0, 4.0);
  for (var i = 0u; i < 4u; i++) { out[i] = t[(li + i) % 4u]; }
}
)",
                 false, 4},
        // No interface and no buffer: only the copies edit, on Robustness's program, whose
        // nodes are not in the order of the statements; they are named in its order.
        TailCase{"CopiesWithNothingEditedBefore", R"(
var<private> out : array<u32, 8>;
var<private> li : u32;

@compute @workgroup_size(1)
fn main() {
  let t = array(1u, 2u, 3u, 4u);
  let x = t[li % 4u];
  out[t[(li + 1u) % 4u]] = x;
}
)",
                 true, 4}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

class FusedTest : public ::testing::Test, public test::TransformTestBase {};

TEST_F(FusedTest, CheckingModeReportsStepsThatDoNotCommute) {
    Program src = Parse("fn f() {}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    Joined<AddFunction, CountFunctions> fused;
    {
        // Unchecked, the fused result silently differs from the steps one after another.
        ScopedChainChecking off(false);
        DataMap outputs;
        std::optional<Program> out = fused.Apply(&src, CheckingInputs(), outputs);
        ASSERT_TRUE(out.has_value());
        ASSERT_TRUE(out->IsValid()) << Errors(*out);
        EXPECT_NE(Str(*out).find("const function_count = 1i;"), std::string::npos) << Str(*out);
    }

    test::IceRecorder ices;
    ScopedChainChecking on(true);
    DataMap outputs;
    std::optional<Program> out = fused.Apply(&src, CheckingInputs(), outputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->IsValid());
    const std::vector<std::string> reported = ices.Take();
    ASSERT_EQ(reported.size(), 1u);
    const std::string& message = reported[0];
    EXPECT_NE(message.find("AddFunction + "), std::string::npos) << message;
    EXPECT_NE(message.find("CountFunctions differs from the one they make one after another"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("fused:       const function_count = 1i;"), std::string::npos)
        << message;
    EXPECT_NE(message.find("one by one:  const function_count = 2i;"), std::string::npos)
        << message;
}

// The comparison the writers' fused steps share: the first line that differs, not the texts.
TEST_F(FusedTest, SameAsOneByOneNamesTheFirstLineThatDiffers) {
    std::optional<Program> a = Parse("fn f() {}\nfn g() {}\nfn h() {}\n");
    Program b = Parse("fn f() {}\nfn k() {}\nfn h() {}\n");
    ASSERT_TRUE(a->IsValid()) << Errors(*a);
    ASSERT_TRUE(b.IsValid()) << Errors(b);
    const DataMap inputs = CheckingInputs();
    {
        // The same text: the fused program is handed back as it is.
        Program again = Parse("fn f() {}\nfn g() {}\nfn h() {}\n");
        test::IceRecorder ices;
        std::optional<Program> out = SameAsOneByOne(std::move(again), a, "X", "Y make", inputs);
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(out->IsValid()) << Errors(*out);
        EXPECT_EQ(Str(*out), Str(*a));
        EXPECT_TRUE(ices.Take().empty());
        EXPECT_FALSE(SameAsOneByOne(std::nullopt, std::nullopt, "X", "Y make", inputs).has_value());
    }
    test::IceRecorder ices;
    std::optional<Program> out =
        SameAsOneByOne(std::move(b), a, "the step X", "Y and Z make", inputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->IsValid());
    std::optional<Program> declined =
        SameAsOneByOne(std::nullopt, a, "the step X", "Y make", inputs);
    ASSERT_TRUE(declined.has_value());
    EXPECT_FALSE(declined->IsValid());
    const std::vector<std::string> reported = ices.Take();
    ASSERT_EQ(reported.size(), 2u);
    EXPECT_NE(reported[0].find("the program made by the step X differs from the one Y and Z make, "
                               "at line 4:\n  fused:       fn k() {\n  one by one:  fn g() {"),
              std::string::npos)
        << reported[0];
    // Neither text is printed whole.
    EXPECT_EQ(reported[0].find("fn h()"), std::string::npos) << reported[0];
    EXPECT_NE(reported[1].find("at line 1:\n  fused:       <none>\n  one by one:  fn f() {"),
              std::string::npos)
        << reported[1];
}

// The comparison writes the programs with the text its inputs hand in, and only needs one for a
// valid program: without it, it reports that it cannot compare, keeping an invalid side's
// diagnostics.
TEST_F(FusedTest, SameAsOneByOneComparesByTheTextItIsGiven) {
    std::optional<Program> a = Parse("fn f() {}\n");
    ASSERT_TRUE(a->IsValid()) << Errors(*a);
    test::IceRecorder ices;
    {
        DataMap inputs;
        inputs.Add<CheckingText>([](const Program&) { return std::string("one text\n"); });
        std::optional<Program> out =
            SameAsOneByOne(Parse("fn g() {}\n"), a, "the step X", "Y make", inputs);
        ASSERT_TRUE(out.has_value());
        EXPECT_TRUE(out->IsValid()) << Errors(*out);
        EXPECT_TRUE(ices.Take().empty());
    }
    ProgramBuilder failed;
    failed.Diagnostics().AddError(diag::System::Transform, "step failed");
    std::optional<Program> invalid{Program(std::move(failed))};
    std::optional<Program> same_failure = SameAsOneByOne(
        Parse("fn f() { undefined(); }\n"), Parse("fn f() { undefined(); }\n"), "X", "Y make", {});
    ASSERT_TRUE(same_failure.has_value());
    EXPECT_FALSE(same_failure->IsValid());
    EXPECT_TRUE(ices.Take().empty());

    std::optional<Program> out = SameAsOneByOne(std::move(a), invalid, "the step X", "Y make", {});
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->IsValid());
    EXPECT_NE(Errors(*out).find("step failed"), std::string::npos) << Errors(*out);
    const std::vector<std::string> reported = ices.Take();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("the program made by the step X cannot be compared with the one Y "
                               "make: the inputs hold no CheckingText"),
              std::string::npos)
        << reported[0];
}

TEST_F(FusedTest, DeclinesWhenEveryStepDeclines) {
    Program src =
        Parse("var<private> p : f32;\n@compute @workgroup_size(1) fn main() { p = 1.0; }\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap outputs;
    EXPECT_FALSE((Joined<AddBlockAttribute>().Apply(&src, DataMap{}, outputs).has_value()));
}

// A failing step ends the fused step with its error, as it ends a chain; no later step runs.
TEST_F(FusedTest, MissingConfigurationOfAStepFails) {
    Program src = Parse(R"(
@group(0) @binding(0) var<uniform> u : f32;
@fragment fn main() -> @location(0) f32 { return u; }
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap outputs;
    std::optional<Program> out = CeioAndBlocks().Apply(&src, DataMap{}, outputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->IsValid());
    EXPECT_EQ(Errors(*out),
              "missing transform data for vesk::transform::CanonicalizeEntryPointIO\n");
}

/// @returns a span of AddFunction and CountFunctions, which do not commute, the second claiming
/// to fuse after the first when `claims`; `between`, when given, runs between the two
std::unique_ptr<FusedSpan> NonCommutingSpan(bool claims,
                                            std::optional<Quiet> between = {},
                                            Aspects changes = kAllAspects) {
    auto span = std::make_unique<Manager>();
    span->Add<AddFunction>(changes);
    if (between) {
        span->Add<Quiet>(*between);
    }
    span->Add<CountFunctions>(claims);
    return std::make_unique<FusedSpan>(std::move(span));
}

/// @returns the program `span` makes of `src`
std::string Made(const FusedSpan& span, const Program& src) {
    DataMap outputs;
    std::optional<Program> out = span.Apply(&src, CheckingInputs(), outputs);
    if (!out.has_value()) {
        return "<none>";
    }
    return out->IsValid() ? test::TransformTestBase::Str(*out) : "<invalid>";
}

// A span fuses the steps that declare that they fuse after the ones before; the checking mode
// compares their program with the span's, and so finds a wrong declaration.
TEST_F(FusedTest, SpanFusesWhatItsStepsDeclare) {
    Program src = Parse("fn f() {}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    for (bool checking : {false, true}) {
        ScopedChainChecking mode(checking);
        const std::string out = Made(*NonCommutingSpan(false), src);
        EXPECT_NE(out.find("const function_count = 2i;"), std::string::npos) << out;
    }
    {
        ScopedChainChecking off(false);
        const std::string out = Made(*NonCommutingSpan(true), src);
        EXPECT_NE(out.find("const function_count = 1i;"), std::string::npos) << out;
    }
    test::IceRecorder ices;
    ScopedChainChecking on(true);
    EXPECT_EQ(Made(*NonCommutingSpan(true), src), "<invalid>");
    const std::vector<std::string> reported = ices.Take();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("one by one:  const function_count = 2i;"), std::string::npos)
        << reported[0];
}

// A step between fused steps is skipped only when it answers that it has no work and no fused
// step ahead of it changes what its answer reads; any other step keeps the span, and so takes
// effect on every path.
TEST_F(FusedTest, SpanSkipsOnlyTheStepsThatAnswerTheyHaveNoWork) {
    Program src = Parse("fn f() {}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    ScopedChainChecking off(false);
    struct Case {
        Quiet between;
        const char* count;
    };
    for (const Case& c : {Case{Quiet(true, 0), "1i"}, Case{Quiet(false, 0), "2i"},
                          Case{Quiet(true, kAllAspects), "2i"}}) {
        const std::string out = Made(*NonCommutingSpan(true, c.between), src);
        EXPECT_NE(out.find(std::string("const function_count = ") + c.count + ";"),
                  std::string::npos)
            << out;
    }
}

// A step that changes every aspect changes each one: a step whose answer reads any single aspect
// is not skipped after it.
TEST_F(FusedTest, EveryAspectIsAmongAllAspects) {
    Program src = Parse("fn f() {}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    ScopedChainChecking off(false);
    for (Aspects reads :
         {kIndexClamps, kBufferViewClamps, kEntryPointInterface, kBuiltinValues, kBufferWrappers,
          kLoops, kOtherAspects, kBufferAccesses, kBuiltinCalls, kCompoundAssignments,
          kMatrixInitializers, kPhonies, kLengthComputations}) {
        SCOPED_TRACE("reads " + std::to_string(reads));
        const std::string out = Made(*NonCommutingSpan(true, Quiet(true, reads), kAllAspects), src);
        EXPECT_NE(out.find("const function_count = 2i;"), std::string::npos) << out;
    }
}

// The lengths' computations are a part of the other aspects: a step whose answer reads the other
// aspects is not skipped after a step that changes the computations alone, nor a step whose
// answer reads the computations after one that changes the other aspects; a step whose answer
// reads neither is.
TEST_F(FusedTest, LengthComputationsArePartOfTheOtherAspects) {
    Program src = Parse("fn f() {}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    ScopedChainChecking off(false);
    struct Case {
        Aspects changes;
        Aspects reads;
        const char* count;
    };
    for (const Case& c : {Case{kLengthComputations, kOtherAspects, "2i"},
                          Case{kLengthComputations, kAllAspects, "2i"},
                          Case{kOtherAspects, kLengthComputations, "2i"},
                          Case{kLengthComputations, kLoops | kBufferViewClamps, "1i"},
                          Case{kOtherAspects, kLoops, "1i"}}) {
        SCOPED_TRACE("changes " + std::to_string(c.changes) + ", reads " + std::to_string(c.reads));
        const std::string out = Made(*NonCommutingSpan(true, Quiet(true, c.reads), c.changes), src);
        EXPECT_NE(out.find(std::string("const function_count = ") + c.count + ";"),
                  std::string::npos)
            << out;
    }
}

// A step's answer that plans a span of its own, in the middle of a span's walk, leaves the walk
// as it was: the outer span still fuses its steps around the skipped one.
TEST_F(FusedTest, PlanInsideAStepsAnswerKeepsTheOuterWalk) {
    Program src = Parse("fn f() {}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    ScopedChainChecking off(false);
    auto steps = std::make_unique<Manager>();
    steps->Add<AddFunction>(kLoops);
    steps->Add<fused_test::PlansASpan>();
    const auto* planner = steps->Transforms().back()->As<fused_test::PlansASpan>();
    ASSERT_NE(planner, nullptr);
    steps->Add<CountFunctions>(/* claims_to_fuse */ true);
    FusedSpan outer(std::move(steps));
    SpanPlan plan;
    ASSERT_TRUE(outer.Plan(&src, CheckingInputs(), plan));
    EXPECT_TRUE(planner->inner_fuses);
    ASSERT_EQ(plan.forms.size(), 2u);
    ASSERT_EQ(plan.skipped.size(), 1u);
    EXPECT_EQ(plan.skipped[0].step, planner);
    EXPECT_EQ(plan.stop, nullptr);
    EXPECT_TRUE(plan.rest.empty());
    const std::string out = Made(outer, src);
    EXPECT_NE(out.find("const function_count = 1i;"), std::string::npos) << out;
}

/// A span whose steps declare themselves wrongly, and what the checking mode must say of it
struct WrongSkipCase {
    const char* name;
    std::unique_ptr<FusedSpan> (*make)();
    /// A text the program of the span holds unchecked, and one it lacks: the lost work
    const char* unchecked_has;
    const char* unchecked_lacks;
    /// Texts the internal error holds
    std::vector<const char*> reported;
};

std::ostream& operator<<(std::ostream& out, const WrongSkipCase& c) {
    return out << c.name;
}

/// AddFunction declares it changes the loops only, so Watcher, whose answer reads the rest, is
/// skipped after it: where no clone is shared, and between the steps of a shared clone
std::unique_ptr<FusedSpan> WatcherAfterAWrongChanges(bool shared) {
    auto span = std::make_unique<Manager>();
    span->Add<AddFunction>(kLoops);
    span->Add<Watcher>();
    if (shared) {
        span->Add<CountFunctions>(/* claims_to_fuse */ true);
    }
    return std::make_unique<FusedSpan>(std::move(span));
}

const WrongSkipCase kWrongSkips[] = {
    {"ChangesWithoutASharedClone",
     [] { return WatcherAfterAWrongChanges(false); },
     "fn added()",
     "watched",
     {"the fused steps skipped vesk::transform::fused_test::Watcher, which changes the program it "
      "would have run on: its HasWork() answered that it has no work on the program ahead of "
      "vesk::transform::fused_test::AddFunction, and reads kOtherAspects, which "
      "vesk::transform::fused_test::AddFunction declare they leave as they are (they change "
      "kLoops); at line "}},
    {"ChangesInsideASharedClone",
     [] { return WatcherAfterAWrongChanges(true); },
     "const function_count = 1i;",
     "watched",
     {"skipped vesk::transform::fused_test::Watcher", "reads kOtherAspects",
      "(they change kLoops); at line "}},
    {"HasWorkOfTheProgramItself",
     [] {
         auto span = std::make_unique<Manager>();
         span->Add<AddFunction>(kAllAspects, /* lies */ true);
         span->Add<CountFunctions>();
         return std::make_unique<FusedSpan>(std::move(span));
     },
     "const function_count = 1i;",
     "fn added()",
     {"skipped vesk::transform::fused_test::AddFunction, which changes the program it would have "
      "run on: its HasWork() answered that it has no work on that program; at line 1:\n"
      "  run:     fn added() {\n  skipped: fn f() {"}},
};

class FusedSkipTest : public ::testing::TestWithParam<WrongSkipCase>,
                      public test::TransformTestBase {};

// A step that a span skips on the strength of its answer and the declarations of the steps fused
// ahead of it is checked in the checking mode: run on the program it would have run on, it makes
// a change, and the internal error names it and the aspects. Unchecked, its work is lost.
TEST_P(FusedSkipTest, CheckingModeRunsTheSkippedStep) {
    Program src = Parse("fn f() {}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    {
        ScopedChainChecking off(false);
        const std::string out = Made(*GetParam().make(), src);
        EXPECT_NE(out.find(GetParam().unchecked_has), std::string::npos) << out;
        EXPECT_EQ(out.find(GetParam().unchecked_lacks), std::string::npos) << out;
    }
    test::IceRecorder ices;
    ScopedChainChecking on(true);
    EXPECT_EQ(Made(*GetParam().make(), src), "<invalid>");
    const std::vector<std::string> reported = ices.Take();
    ASSERT_EQ(reported.size(), 1u);
    for (const char* text : GetParam().reported) {
        EXPECT_NE(reported[0].find(text), std::string::npos) << reported[0];
    }
}

INSTANTIATE_TEST_SUITE_P(,
                         FusedSkipTest,
                         ::testing::ValuesIn(kWrongSkips),
                         [](const ::testing::TestParamInfo<WrongSkipCase>& info) {
                             return std::string(info.param.name);
                         });

// Where the steps one after another fail and the fused steps do not, the checking mode's report
// keeps the failure's diagnostics.
TEST_F(FusedTest, CheckKeepsTheDiagnosticsOfAnInvalidSide) {
    Program src = Parse("fn f() {}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    auto span = std::make_unique<Manager>();
    span->Add<AddFunction>();
    span->Add<FailOnAdded>();
    FusedSpan fused(std::move(span));
    test::IceRecorder ices;
    ScopedChainChecking on(true);
    DataMap outputs;
    std::optional<Program> out = fused.Apply(&src, CheckingInputs(), outputs);
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->IsValid());
    EXPECT_NE(Errors(*out).find("found added"), std::string::npos) << Errors(*out);
    const std::vector<std::string> reported = ices.Take();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("one by one:  <invalid>"), std::string::npos) << reported[0];
}

// A chain lists a span as the transforms of the span.
TEST(FusedKeysTest, ManagerListsTheTransformsOfASpan) {
    auto span = std::make_unique<Manager>();
    span->Add<AddBlockAttribute>();
    span->Add<CeioAndBlocks>();
    Manager chain;
    chain.Add<FusedSpan>(std::move(span));
    EXPECT_EQ(chain.TransformKeys(),
              (std::vector<uint64_t>{TransformKey<AddBlockAttribute>(),
                                     TransformKey<CanonicalizeEntryPointIO>(),
                                     TransformKey<AddBlockAttribute>()}));
}

// A chain lists a fused step as its steps, so that order checks still see each of them.
TEST(FusedKeysTest, ManagerListsTheStepsOfAFusedStep) {
    Manager chain;
    chain.Add<AddBlockAttribute>();
    chain.Add<CeioAndBlocks>();
    EXPECT_EQ(chain.TransformKeys(),
              (std::vector<uint64_t>{TransformKey<AddBlockAttribute>(),
                                     TransformKey<CanonicalizeEntryPointIO>(),
                                     TransformKey<AddBlockAttribute>()}));
    EXPECT_EQ(chain.Transforms().size(), 2u);
}

}  // namespace
}  // namespace vesk::transform
