// Copyright 2026 The vesk Authors
//
// Tests of the uniformity analysis: the graph model directly, and the analysis on WGSL text,
// compared diagnostic by diagnostic.

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/resolver/uniformity_analysis.h"
#include "vesk/resolver/uniformity_graph.h"
#include "vesk/resolver/validator_test_support.h"

namespace vesk::resolver {
namespace {

using test::Diag;
using test::Error;
using test::Note;
using test::Validate;
using test::Warning;

// -- Graph model --------------------------------------------------------------------------------

TEST(UniformityGraphTest, FixedNodesAndRequirementRoots) {
    FunctionUniformityInfo with_return("f", true);
    FunctionUniformityInfo without_return("g", false);
    EXPECT_EQ(with_return.NodeCount(), 6u);
    EXPECT_NE(with_return.return_value, nullptr);
    EXPECT_EQ(without_return.NodeCount(), 5u);
    EXPECT_EQ(without_return.return_value, nullptr);

    EXPECT_EQ(with_return.RequirementNode(builtin::DiagnosticSeverity::kError),
              with_return.uniformity_required_error);
    EXPECT_EQ(with_return.RequirementNode(builtin::DiagnosticSeverity::kWarning),
              with_return.uniformity_required_warning);
    EXPECT_EQ(with_return.RequirementNode(builtin::DiagnosticSeverity::kInfo),
              with_return.uniformity_required_info);
    // Creation order: the three roots, the sink, the control-flow start, the return value.
    EXPECT_EQ(with_return.Nodes(),
              (std::vector<UniformityNode*>{
                  with_return.uniformity_required_error, with_return.uniformity_required_warning,
                  with_return.uniformity_required_info, with_return.maybe_non_uniform,
                  with_return.control_flow_start, with_return.return_value}));
}

TEST(UniformityGraphTest, EdgesAreUniqueAndKeepTheirOrder) {
    FunctionUniformityInfo info("f", false);
    UniformityNode* a = info.NewNode();
    UniformityNode* b = info.NewNode();
    UniformityNode* c = info.NewNode();
    a->AddEdge(c);
    a->AddEdge(b);
    a->AddEdge(c);
    ASSERT_EQ(a->edges.Length(), 2u);
    EXPECT_EQ(a->edges[0], c);
    EXPECT_EQ(a->edges[1], b);
}

TEST(UniformityGraphTest, CollectReachableMarksPathsOnce) {
    FunctionUniformityInfo info("f", false);
    UniformityNode* start = info.NewNode();
    UniformityNode* a = info.NewNode();
    UniformityNode* b = info.NewNode();
    UniformityNode* c = info.NewNode();
    UniformityNode* unreached = info.NewNode();
    start->AddEdge(a);
    start->AddEdge(b);
    a->AddEdge(c);
    b->AddEdge(c);

    UniformityAnalysis::ReachedSet reached;
    UniformityAnalysis::CollectReachable(start, &reached);
    EXPECT_EQ(reached.Count(), 4u);
    EXPECT_FALSE(reached.Contains(unreached));
    // The start is not marked; the last pushed node (b) is taken first and reaches c.
    EXPECT_EQ(start->visited_from, nullptr);
    EXPECT_EQ(a->visited_from, start);
    EXPECT_EQ(b->visited_from, start);
    EXPECT_EQ(c->visited_from, b);

    // Marked nodes are not traversed again: from `a` only `a` itself is taken.
    UniformityAnalysis::ReachedSet again;
    UniformityAnalysis::CollectReachable(a, &again);
    EXPECT_EQ(again.Count(), 1u);
    EXPECT_TRUE(again.Contains(a));
    EXPECT_FALSE(again.Contains(c));
    EXPECT_TRUE(reached.Contains(c));
    EXPECT_EQ(c->visited_from, b);

    // After a reset the marks follow the new traversal; an edge back to the start marks it.
    info.ResetVisited();
    c->AddEdge(a);
    UniformityAnalysis::CollectReachable(a);
    EXPECT_EQ(c->visited_from, a);
    EXPECT_EQ(a->visited_from, c);
    EXPECT_EQ(b->visited_from, nullptr);
}

TEST(UniformityGraphTest, LoopSwitchStates) {
    FunctionUniformityInfo info("f", false);
    auto* stmt = reinterpret_cast<const sem::Statement*>(&info);
    LoopSwitchState* state = info.LoopSwitchStateFor(stmt);
    EXPECT_EQ(info.LoopSwitchStateFor(stmt), state);
    state->construct = "loop";
    info.RemoveLoopSwitchState(stmt);
    LoopSwitchState* fresh = info.LoopSwitchStateFor(stmt);
    EXPECT_NE(fresh, state);
    EXPECT_TRUE(fresh->construct.empty());
    // The removed state lives on until the record dies.
    EXPECT_EQ(state->construct, "loop");
}

TEST(UniformityGraphTest, VariableScopes) {
    FunctionUniformityInfo info("f", false);
    auto* v = reinterpret_cast<const sem::Variable*>(&info);
    UniformityNode* outer = info.NewNode();
    UniformityNode* inner = info.NewNode();
    info.variable_nodes.Set(v, outer);
    info.variable_nodes.Push();
    EXPECT_EQ(info.variable_nodes.Get(v), outer);
    EXPECT_TRUE(info.variable_nodes.Innermost().IsEmpty());
    info.variable_nodes.Set(v, inner);
    EXPECT_EQ(info.variable_nodes.Get(v), inner);
    ASSERT_EQ(info.variable_nodes.Innermost().Length(), 1u);
    info.variable_nodes.Pop();
    EXPECT_EQ(info.variable_nodes.Get(v), outer);
    info.variable_nodes.Pop();  // the outermost scope stays
    EXPECT_EQ(info.variable_nodes.Depth(), 1u);
    EXPECT_EQ(info.variable_nodes.Get(nullptr), nullptr);
}

// -- Analysis of WGSL programs ------------------------------------------------------------------

using test::Case;
using test::CaseName;

const char* const kBarrier = "'workgroupBarrier' must only be called from uniform control flow";
const char* const kControlFlow = "control flow depends on possibly non-uniform value";
const char* const kLid = "builtin 'lid' of 'main' may be non-uniform";
const char* const kPassed = "possibly non-uniform value passed here";

using UniformityTest = testing::TestWithParam<Case>;

TEST_P(UniformityTest, Diagnostics) {
    const Case& c = GetParam();
    auto result = Validate(c.wgsl);
    EXPECT_EQ(result.valid, c.valid) << c.wgsl;
    EXPECT_EQ(result.diagnostics, c.diagnostics) << c.wgsl;
}

// The barrier under a condition on the local invocation index, and the ways it is uniform.
INSTANTIATE_TEST_SUITE_P(
    Entry,
    UniformityTest,
    testing::Values(Case{"NonUniformBuiltin",
                         R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  if (lid > 0u) {
    workgroupBarrier();
  }
}
)",
                         false,
                         {Error("4:5", kBarrier), Note("3:3", kControlFlow), Note("3:7", kLid)}},
                    Case{"WorkgroupIdIsUniform",
                         R"(@compute @workgroup_size(64)
fn main(@builtin(workgroup_id) wid : vec3<u32>) {
  if (wid.x > 0u) {
    workgroupBarrier();
  }
}
)",
                         true,
                         {}},
                    Case{"StructOfUniformBuiltins",
                         R"(struct In {
  @builtin(workgroup_id) wid : vec3<u32>,
  @builtin(num_workgroups) n : vec3<u32>,
}
@compute @workgroup_size(64)
fn main(i : In) {
  if (i.wid.x > i.n.x) {
    workgroupBarrier();
  }
}
)",
                         true,
                         {}},
                    Case{"StructWithOneNonUniformMember",
                         R"(struct In {
  @builtin(workgroup_id) wid : vec3<u32>,
  @builtin(local_invocation_id) id : vec3<u32>,
}
@compute @workgroup_size(64)
fn main(i : In) {
  if (i.wid.x > 0u) {
    workgroupBarrier();
  }
}
)",
                         false,
                         {Error("8:5", kBarrier), Note("7:3", kControlFlow),
                          Note("7:7", "parameter 'i' of 'main' may be non-uniform")}},
                    Case{"AnalysisDisabled",
                         R"(enable quorvane_disable_uniformity_analysis;
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  if (lid > 0u) {
    workgroupBarrier();
  }
}
)",
                         true,
                         {}},
                    // Only the first error in dependency order is reported.
                    Case{"TwoEntryPoints",
                         R"(@compute @workgroup_size(64)
fn a(@builtin(local_invocation_index) lid : u32) {
  if (lid > 0u) {
    workgroupBarrier();
  }
}
@compute @workgroup_size(64)
fn b(@builtin(local_invocation_index) lid : u32) {
  if (lid > 0u) {
    workgroupBarrier();
  }
}
)",
                         false,
                         {Error("4:5", kBarrier), Note("3:3", kControlFlow),
                          Note("3:7", "builtin 'lid' of 'a' may be non-uniform")}}),
    CaseName);

// Loops, switches and the values of variables that flow through them.
INSTANTIATE_TEST_SUITE_P(
    ControlFlow,
    UniformityTest,
    testing::Values(
        // The read at the top of the body sees the assignment at its end through the loop's
        // entry node.
        Case{"ForLoopValueOfLaterIteration",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var v = 0u;
  for (var i = 0u; i < 4u; i++) {
    if (v > 0u) {
      workgroupBarrier();
    }
    v = lid;
  }
}
)",
             false,
             {Error("6:7", kBarrier), Note("5:5", kControlFlow), Note("8:9", kLid)}},
        // The value current at a continue goes back to the top of the loop, although the end of
        // the body makes the variable uniform again.
        Case{"LoopValueAtContinue",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var v = 0u;
  var i = 0u;
  loop {
    if (i > 3u) { break; }
    i = i + 1u;
    if (v > 0u) {
      workgroupBarrier();
    }
    v = lid;
    if (i == 2u) { continue; }
    v = 0u;
  }
}
)",
             false,
             {Error("9:7", kBarrier), Note("8:5", kControlFlow), Note("11:9", kLid)}},
        Case{"LoopValueAtEndOnly",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var v = 0u;
  var i = 0u;
  loop {
    if (i > 3u) { break; }
    i = i + 1u;
    if (v > 0u) {
      workgroupBarrier();
    }
    v = lid;
    v = 0u;
  }
}
)",
             true,
             {}},
        // A break under a non-uniform condition makes the rest of the body non-uniform.
        Case{"BreakUnderNonUniformCondition",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  loop {
    if (lid > 0u) {
      break;
    }
    workgroupBarrier();
  }
}
)",
             false,
             {Error("7:5", kBarrier), Note("4:5", kControlFlow), Note("4:9", kLid)}},
        // The value assigned in a case depends on the switch's condition: the note names the
        // switch, not the if around the barrier.
        Case{"SwitchExitValue",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var v = 0u;
  switch (lid) {
    case 0u: {
      v = 1u;
    }
    default: {
    }
  }
  if (v == 0u) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("12:5", kBarrier), Note("4:3", kControlFlow), Note("4:11", kLid)}},
        // A case that returns gives the switch an end node: what follows is non-uniform.
        Case{"SwitchCaseReturns",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  switch (lid) {
    case 0u: {
      return;
    }
    default: {
    }
  }
  workgroupBarrier();
}
)",
             false,
             {Error("10:3", kBarrier), Note("3:3", kControlFlow), Note("3:11", kLid)}},
        // The right operand of && is evaluated under the left one.
        Case{"ShortCircuit",
             R"(fn g() -> bool {
  workgroupBarrier();
  return true;
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  let x = (lid == 0u) && g();
}
)",
             false,
             {Error("2:3", kBarrier), Note("7:26", "called by 'g' from 'main'"),
              Note("7:23", kControlFlow), Note("7:12", kLid)}}),
    CaseName);

// The remaining statement rules: while, break-if, else branches, compound assignment and
// increment.
INSTANTIATE_TEST_SUITE_P(
    Statements,
    UniformityTest,
    testing::Values(Case{"WhileCondition",
                         R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var i = 0u;
  while (i < lid) {
    workgroupBarrier();
    i++;
  }
}
)",
                         false,
                         {Error("5:5", kBarrier), Note("4:3", kControlFlow), Note("4:14", kLid)}},
                    // The break-if decides whether the next iteration runs.
                    Case{"BreakIf",
                         R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  loop {
    workgroupBarrier();
    continuing {
      break if lid > 0u;
    }
  }
}
)",
                         false,
                         {Error("4:5", kBarrier), Note("6:7", kControlFlow), Note("6:16", kLid)}},
                    // The values of both branches merge after the if.
                    Case{"ElseBranchMerge",
                         R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var v = 0u;
  if (lid > 0u) {
    v = 1u;
  } else {
    v = 2u;
  }
  if (v == 1u) { workgroupBarrier(); }
}
)",
                         false,
                         {Error("9:18", kBarrier), Note("4:3", kControlFlow), Note("4:7", kLid)}},
                    // A compound assignment keeps the variable's value; the increment keeps it too.
                    Case{"CompoundAssignmentAndIncrement",
                         R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var v = 0u;
  v += lid;
  v++;
  if (v > 0u) { workgroupBarrier(); }
}
)",
                         false,
                         {Error("6:17", kBarrier), Note("6:3", kControlFlow), Note("4:8", kLid)}},
                    // A phony assignment evaluates its value and changes nothing else.
                    Case{"PhonyAssignment",
                         R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var v = 0u;
  _ = lid;
  if (v > 0u) { workgroupBarrier(); }
}
)",
                         true,
                         {}}),
    CaseName);

// Writes through indices, members and pointers.
INSTANTIATE_TEST_SUITE_P(
    Pointers,
    UniformityTest,
    testing::Values(
        // A non-uniform index makes the whole array non-uniform.
        Case{"NonUniformIndexWrite",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var a : array<u32, 4>;
  a[lid] = 0u;
  if (a[0] == 0u) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("6:5", kBarrier), Note("5:3", kControlFlow), Note("4:5", kLid)}},
        // Writing through a pointer to an element keeps the array's earlier value.
        Case{"SubobjectPointerWriteKeepsOldValue",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var a : array<u32, 4>;
  a[0] = lid;
  let p = &a[1];
  *p = 0u;
  if (a[0] == 0u) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("8:5", kBarrier), Note("7:3", kControlFlow), Note("4:10", kLid)}},
        // Writing through a pointer to the whole variable replaces its value.
        Case{"WholePointerWriteReplacesValue",
             R"(@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var a : array<u32, 4>;
  a[0] = lid;
  let p = &a;
  *p = array<u32, 4>();
  if (a[0] == 0u) {
    workgroupBarrier();
  }
}
)",
             true,
             {}},
        // The callee leaves a non-uniform value behind its pointer parameter.
        Case{"PointerOutputOfCallee",
             R"(var<workgroup> w : u32;
fn fill(p : ptr<function, u32>) {
  *p = w;
}
@compute @workgroup_size(64)
fn main() {
  var x = 0u;
  fill(&x);
  if (x == 0u) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("10:5", kBarrier), Note("9:3", kControlFlow),
              Note("8:8", "contents of pointer may become non-uniform after calling 'fill'")}},
        // The callee copies one parameter's value behind the other's pointer.
        Case{"PointerOutputFollowsArgument",
             R"(fn fill(p : ptr<function, u32>, v : u32) {
  *p = v;
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var x = 0u;
  fill(&x, lid);
  if (x == 0u) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("9:5", kBarrier), Note("8:3", kControlFlow), Note("7:12", kLid)}},
        // The callee needs the contents behind its pointer parameter to be uniform.
        Case{"ContentsRequiredByCallee",
             R"(fn f(p : ptr<function, u32>) {
  if (*p == 0u) {
    workgroupBarrier();
  }
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  var x = lid;
  f(&x);
}
)",
             false,
             {Error("3:5", kBarrier), Note("2:3", kControlFlow),
              Note("2:8", "parameter 'p' of 'f' may be non-uniform"),
              Note("9:5", "possibly non-uniform value passed via pointer here"),
              Note("8:11", kLid)}},
        // The pointer of workgroupUniformLoad must be uniform: the argument is the error.
        Case{"WorkgroupUniformLoadNonUniformPointer",
             R"(var<workgroup> arr : array<u32, 4>;
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  let v = workgroupUniformLoad(&arr[lid]);
}
)",
             false,
             {Error("4:32", kPassed), Note("4:37", kLid)}},
        // workgroupUniformLoad of a uniform pointer in uniform control flow gives a uniform
        // value, although a workgroup variable is read.
        Case{"WorkgroupUniformLoadIsUniform",
             R"(var<workgroup> w : u32;
@compute @workgroup_size(64)
fn main() {
  if (workgroupUniformLoad(&w) == 0u) {
    workgroupBarrier();
  }
}
)",
             true,
             {}}),
    CaseName);

// Calls and the notes that explain them.
INSTANTIATE_TEST_SUITE_P(
    Calls,
    UniformityTest,
    testing::Values(
        Case{"ParameterChain",
             R"(fn f(p : u32) { if (p == 0u) { workgroupBarrier(); } }
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  f(lid);
}
)",
             false,
             {Error("1:32", kBarrier), Note("1:17", kControlFlow),
              Note("1:21", "parameter 'p' of 'f' may be non-uniform"), Note("4:5", kPassed),
              Note("4:5", kLid)}},
        Case{"CalledDirectly",
             R"(fn a() {
  workgroupBarrier();
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  if (lid > 0u) {
    a();
  }
}
)",
             false,
             {Error("2:3", kBarrier), Note("7:5", "called by 'a' from 'main'"),
              Note("6:3", kControlFlow), Note("6:7", kLid)}},
        Case{"CalledIndirectly",
             R"(fn b() {
  workgroupBarrier();
}
fn a() {
  b();
}
@compute @workgroup_size(64)
fn main(@builtin(local_invocation_index) lid : u32) {
  if (lid > 0u) {
    a();
  }
}
)",
             false,
             {Error("2:3", kBarrier), Note("10:5", "called indirectly by 'a' from 'main'"),
              Note("9:3", kControlFlow), Note("9:7", kLid)}},
        Case{"NonUniformReturnValue",
             R"(var<workgroup> w : u32;
fn r() -> u32 {
  return w;
}
@compute @workgroup_size(64)
fn main() {
  if (r() == 0u) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("8:5", kBarrier), Note("7:3", kControlFlow),
              Note("7:7", "return value of 'r' may be non-uniform")}},
        Case{"ReadWriteStorage",
             R"(@group(0) @binding(0) var<storage, read_write> s : u32;
@compute @workgroup_size(64)
fn main() {
  if (s == 0u) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("5:5", kBarrier), Note("4:3", kControlFlow),
              Note("4:7",
                   "reading from read_write storage buffer 's' may result in a non-uniform "
                   "value")}},
        Case{"ReadOnlyStorageAndUniformAreUniform",
             R"(@group(0) @binding(0) var<storage, read> s : u32;
@group(0) @binding(1) var<uniform> u : vec4<u32>;
override o : u32;
@compute @workgroup_size(64)
fn main() {
  if (s == u.x + o) {
    workgroupBarrier();
  }
}
)",
             true,
             {}},
        Case{"AtomicResultIsNonUniform",
             R"(var<workgroup> a : atomic<u32>;
@compute @workgroup_size(64)
fn main() {
  if (atomicLoad(&a) == 0u) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("5:5", kBarrier), Note("4:3", kControlFlow),
              Note("4:7", "return value of 'atomicLoad' may be non-uniform")}}),
    CaseName);

// The severity of derivative_uniformity, and what a failed check leaves behind.
const char* const kSampleProgram = R"(@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@fragment fn main(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  if (uv.x > 0.5) { return textureSample(t, s, uv); }
  return vec4<f32>();
}
)";
const char* const kSample = "'textureSample' must only be called from uniform control flow";
const char* const kUv = "user-defined input 'uv' of 'main' may be non-uniform";

INSTANTIATE_TEST_SUITE_P(
    Severities,
    UniformityTest,
    testing::Values(
        Case{"DerivativeWarning",
             std::string("diagnostic(warning, derivative_uniformity);\n") + kSampleProgram,
             true,
             {Warning("5:28", kSample), Note("5:3", kControlFlow), Note("5:7", kUv)}},
        Case{"DerivativeInfo",
             std::string("diagnostic(info, derivative_uniformity);\n") + kSampleProgram,
             true,
             {Note("5:28", kSample), Note("5:3", kControlFlow), Note("5:7", kUv)}},
        Case{"DerivativeError",
             kSampleProgram,
             false,
             {Error("4:28", kSample), Note("4:3", kControlFlow), Note("4:7", kUv)}},
        Case{"DerivativeOff",
             std::string("diagnostic(off, derivative_uniformity);\n") + kSampleProgram,
             true,
             {}},
        // Off adds no requirement, but the result is still non-uniform.
        Case{"DerivativeOffResultIsNonUniform",
             R"(diagnostic(off, derivative_uniformity);
fn f() {
  let d = dpdx(1.0);
  if (d > 0.0) {
    workgroupBarrier();
  }
}
)",
             false,
             {Error("5:5", kBarrier), Note("4:3", kControlFlow),
              Note("3:11", "return value of 'dpdx' may be non-uniform")}},
        // A warning does not stop the analysis; the later error is reported too.
        Case{"WarningThenError",
             R"(diagnostic(warning, derivative_uniformity);
var<private> q : f32;
fn d() -> f32 {
  if (q > 0.5) {
    return dpdx(q);
  }
  return 0.0;
}
fn b() {
  if (q > 0.5) {
    workgroupBarrier();
  }
}
)",
             false,
             {Warning("5:12", "'dpdx' must only be called from uniform control flow"),
              Note("4:3", kControlFlow),
              Note("4:7",
                   "reading from module-scope private variable 'q' may result in a non-uniform "
                   "value"),
              Error("11:5", kBarrier), Note("10:3", kControlFlow),
              Note("10:7",
                   "reading from module-scope private variable 'q' may result in a non-uniform "
                   "value")}},
        // The callee's requirement at warning reaches the caller.
        Case{"CallSiteWarning",
             R"(diagnostic(warning, derivative_uniformity);
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
fn f() -> vec4<f32> {
  return textureSample(t, s, vec2<f32>());
}
@fragment fn main(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  if (uv.x > 0.5) {
    return f();
  }
  return vec4<f32>();
}
)",
             true,
             {Warning("5:10", kSample), Note("9:12", "called by 'f' from 'main'"),
              Note("8:3", kControlFlow), Note("8:7", kUv)}},
        // A function whose warning check fails gets no call-site requirement at warning, so its
        // caller reports nothing.
        Case{"FailedWarningCheckLeavesNoTag",
             R"(diagnostic(warning, derivative_uniformity);
@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
var<private> q : f32;
fn f() -> vec4<f32> {
  var c = textureSample(t, s, vec2<f32>());
  if (q > 0.5) {
    c = c + dpdx(c);
  }
  return c;
}
@fragment fn main(@location(0) uv : vec2<f32>) -> @location(0) vec4<f32> {
  if (uv.x > 0.5) {
    return f();
  }
  return vec4<f32>();
}
)",
             true,
             {Warning("8:13", "'dpdx' must only be called from uniform control flow"),
              Note("7:3", kControlFlow),
              Note("7:7",
                   "reading from module-scope private variable 'q' may result in a non-uniform "
                   "value")}}),
    CaseName);

// -- The builtins that ask for uniformity -------------------------------------------------------

struct RequiringCallCase {
    const char* name;
    /// Whether the entry point is a compute shader with the non-uniform `lid : u32`; otherwise
    /// a fragment shader with the non-uniform `uv : vec2<f32>`
    bool compute;
    /// A statement that calls the builtin; the program declares `t`, `s`, `ts` and `sc` (and
    /// `w`, for a compute shader)
    const char* statement;
    /// Whether the call asks for uniformity: only then is it reported under a non-uniform
    /// condition
    bool reported;
};

class UniformityRequiringCallTest : public testing::TestWithParam<RequiringCallCase> {
  protected:
    /// @returns the program whose entry point calls `fn` (if not empty) and then runs `body`
    /// under a non-uniform condition
    static std::string Program(const std::string& body, const std::string& fn = "") {
        const bool compute = GetParam().compute;
        std::string wgsl = R"(@group(0) @binding(0) var t : texture_2d<f32>;
@group(0) @binding(1) var s : sampler;
@group(0) @binding(2) var ts : texture_depth_2d;
@group(0) @binding(3) var sc : sampler_comparison;
)";
        if (compute) {
            wgsl += "var<workgroup> w : u32;\n";
            wgsl += "@compute @workgroup_size(64)\n";
            wgsl += "fn main(@builtin(local_invocation_index) lid : u32) {\n";
            wgsl += "  if (lid > 0u) {\n";
        } else {
            wgsl += "@fragment fn main(@location(0) uv : vec2<f32>) {\n";
            wgsl += "  if (uv.x > 0.5) {\n";
        }
        wgsl += "    " + body + "\n  }\n}\n";
        if (!fn.empty()) {
            wgsl += "fn f() {\n  " + fn + "\n}\n";
        }
        return wgsl;
    }
};

// A program whose only such call is the case's, directly under a non-uniform condition or in a
// function called under one: the analysis must still run and report it.
TEST_P(UniformityRequiringCallTest, ReportedWhenTheOnlyRequirement) {
    const RequiringCallCase& c = GetParam();
    for (const std::string& wgsl : {Program(c.statement), Program("f();", c.statement)}) {
        auto result = Validate(wgsl);
        EXPECT_EQ(result.valid, !c.reported) << wgsl;
        EXPECT_EQ(result.diagnostics.empty(), !c.reported) << wgsl;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Builtins,
    UniformityRequiringCallTest,
    testing::Values(
        RequiringCallCase{"WorkgroupBarrier", true, "workgroupBarrier();", true},
        RequiringCallCase{"StorageBarrier", true, "storageBarrier();", true},
        RequiringCallCase{"WorkgroupUniformLoad", true, "let v = workgroupUniformLoad(&w);", true},
        RequiringCallCase{"Dpdx", false, "let v = dpdx(1.0);", true},
        RequiringCallCase{"DpdyFine", false, "let v = dpdyFine(1.0);", true},
        RequiringCallCase{"FwidthCoarse", false, "let v = fwidthCoarse(1.0);", true},
        RequiringCallCase{"TextureSample", false, "let v = textureSample(t, s, vec2<f32>());",
                          true},
        RequiringCallCase{"TextureSampleBias", false,
                          "let v = textureSampleBias(t, s, vec2<f32>(), 1.0);", true},
        RequiringCallCase{"TextureSampleCompare", false,
                          "let v = textureSampleCompare(ts, sc, vec2<f32>(), 0.5);", true},
        RequiringCallCase{"TextureSampleLevel", false,
                          "let v = textureSampleLevel(t, s, vec2<f32>(), 0.0);", false},
        RequiringCallCase{"Max", true, "let v = max(1.0, 2.0);", false}),
    [](const testing::TestParamInfo<RequiringCallCase>& info) { return info.param.name; });

// -- Robustness ---------------------------------------------------------------------------------

// A call chain of 3000 functions: the report descends through every level without recursion.
TEST(UniformityChainTest, LongCallChain) {
    constexpr int kLevels = 3000;
    std::string wgsl = "fn f0(p : u32) { if (p == 0u) { workgroupBarrier(); } }\n";
    for (int k = 1; k < kLevels; k++) {
        wgsl += "fn f" + std::to_string(k) + "(p : u32) { f" + std::to_string(k - 1) + "(p); }\n";
    }
    wgsl += "@compute @workgroup_size(64)\n";
    wgsl += "fn main(@builtin(local_invocation_index) lid : u32) {\n";
    wgsl += "  f" + std::to_string(kLevels - 1) + "(lid);\n";
    wgsl += "}\n";

    auto result = Validate(wgsl);
    EXPECT_FALSE(result.valid);
    ASSERT_EQ(result.diagnostics.size(), 6003u);
    EXPECT_EQ(result.diagnostics[0], Error("1:33", kBarrier));
    EXPECT_EQ(result.diagnostics[1], Note("1:18", kControlFlow));
    EXPECT_EQ(result.diagnostics[2], Note("1:22", "parameter 'p' of 'f0' may be non-uniform"));
    for (int k = 1; k < kLevels; k++) {
        // Line k + 1 is "fn fK(p : u32) { fK-1(p); }": the argument follows "{ fK-1(".
        const std::string name = "f" + std::to_string(k);
        const size_t column = name.size() + 15 + std::to_string(k - 1).size() + 3;
        const std::string position = std::to_string(k + 1) + ":" + std::to_string(column);
        const size_t i = 3 + 2 * static_cast<size_t>(k - 1);
        ASSERT_EQ(result.diagnostics[i], Note(position, kPassed)) << k;
        ASSERT_EQ(result.diagnostics[i + 1],
                  Note(position, "parameter 'p' of '" + name + "' may be non-uniform"))
            << k;
    }
    const std::string main_line = std::to_string(kLevels + 3);
    const std::string column = std::to_string(3 + 5 + 1);
    EXPECT_EQ(result.diagnostics[6001], Note(main_line + ":" + column, kPassed));
    EXPECT_EQ(result.diagnostics[6002], Note(main_line + ":" + column, kLid));
}

// The deepest function body the resolver accepts: 125 nested blocks around an expression of
// depth 512.
TEST(UniformityDepthTest, DeepBlocksAndExpression) {
    auto program = [](int blocks, int operators) {
        std::string wgsl =
            "@compute @workgroup_size(64)\n"
            "fn main(@builtin(local_invocation_index) lid : u32) {\n"
            "var x = 0u;\n";
        wgsl += std::string(static_cast<size_t>(blocks), '{') + "\n";
        wgsl += "x = lid";
        for (int i = 0; i < operators; i++) {
            wgsl += " + lid";
        }
        wgsl += ";\n" + std::string(static_cast<size_t>(blocks), '}') + "\n";
        wgsl += "if (x > 0u) { workgroupBarrier(); }\n}\n";
        return wgsl;
    };

    auto result = Validate(program(125, 512));
    EXPECT_FALSE(result.valid);
    ASSERT_EQ(result.diagnostics.size(), 3u) << testing::PrintToString(result.diagnostics);
    EXPECT_EQ(result.diagnostics[0], Error("7:15", kBarrier));
    EXPECT_EQ(result.diagnostics[1], Note("7:1", kControlFlow));
    EXPECT_EQ(result.diagnostics[2].message, kLid);

    // One level more of either kind is rejected before the analysis runs.
    auto deeper_blocks = Validate(program(126, 512));
    EXPECT_FALSE(deeper_blocks.valid);
    ASSERT_FALSE(deeper_blocks.diagnostics.empty());
    EXPECT_EQ(deeper_blocks.diagnostics[0].message,
              "statement nesting depth / chaining length exceeds limit of 127");
    auto deeper_expression = Validate(program(125, 513));
    EXPECT_FALSE(deeper_expression.valid);
    ASSERT_FALSE(deeper_expression.diagnostics.empty());
    EXPECT_EQ(deeper_expression.diagnostics[0].message, "reached max expression depth of 512");
}

}  // namespace
}  // namespace vesk::resolver
