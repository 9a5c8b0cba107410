/*
 * Runs the DemoteToHelper transform over a table of small shader programs and compares the whole
 * printed result with an expected text. Each table entry becomes one parameterized test, whose
 * body transforms the input and then checks that no entries were left in `ices`. The cases cover
 * guarded stores and atomics, for-loops that must be opened up, discards in called functions,
 * early returns and name clashes. Since complete texts are compared, a change in layout,
 * declaration order or generated names fails a case just as a change in behaviour does.
 */
#include "vesk/transform/demote_to_helper.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

/// One case: a program and the whole expected output.
struct Case {
    // Becomes part of the test's name, so it must be unique in the table and, by GoogleTest's
    // rules, hold only letters and digits.
    const char* name;
    // The raw strings open with a line break, so the first declaration of an input sits on its
    // second line.
    const char* wgsl;
    // Must match to the last character: the text starts right after the opening parenthesis,
    // without a blank line, and ends with a line break. The exception is the plain marker
    // "<skipped>", expected when no entry point reaches a `discard`.
    const char* expected;
};

// GoogleTest builds a new fixture object for each case, so members changed by one case do not
// carry over into the next.
class DemoteToHelperTest : public ::testing::TestWithParam<Case>, public test::TransformTestBase {};

TEST_P(DemoteToHelperTest, Output) {
    // A mismatch here does not end the test, so the check below still runs and one run reports
    // both failures.
    EXPECT_EQ(RunTransform(DemoteToHelper(), GetParam().wgsl), GetParam().expected);
    // Has to follow the transform run, since before it there would be nothing to find. Matching
    // output alone is not enough to pass.
    EXPECT_TRUE(ices.Take().empty());
}

const Case kCases[] = {
    {"StorageWriteAfterDiscard", R"(
@group(0) @binding(0) var<storage, read_write> buf : array<f32, 4>;
@fragment fn main(@builtin(position) pos : vec4<f32>) {
  if (pos.x < 0.5) { discard; }
  buf[0] = 1.0;
}
)",
     R"(var<private> vesk_discarded = false;

@group(0) @binding(0) var<storage, read_write> buf : array<f32, 4>;

@fragment
fn main(@builtin(position) pos : vec4<f32>) {
  if ((pos.x < 0.5)) {
    vesk_discarded = true;
  }
  if (!(vesk_discarded)) {
    buf[0] = 1.0;
  }
  if (vesk_discarded) {
    discard;
  }
}
)"},
    {"AtomicResultUsed", R"(
@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;
@fragment fn main(@builtin(position) pos : vec4<f32>) {
  if (pos.x < 0.5) { discard; }
  let x = atomicAdd(&a, 1);
}
)",
     R"(var<private> vesk_discarded = false;

@group(0) @binding(0) var<storage, read_write> a : atomic<i32>;

@fragment
fn main(@builtin(position) pos : vec4<f32>) {
  if ((pos.x < 0.5)) {
    vesk_discarded = true;
  }
  var vesk_symbol : i32;
  if (!(vesk_discarded)) {
    vesk_symbol = atomicAdd(&(a), 1);
  }
  let x = vesk_symbol;
  if (vesk_discarded) {
    discard;
  }
}
)"},
    // A for-loop header has no room for an if: the loop becomes a `loop` first.
    {"StoreInForLoopContinuing", R"(
@group(0) @binding(0) var<storage, read_write> buf : array<f32, 4>;
@fragment fn main(@builtin(position) pos : vec4<f32>) {
  if (pos.x < 0.5) { discard; }
  for (var i = 0; i < 4; buf[0] = 1.0) { i = i + 1; }
}
)",
     R"(var<private> vesk_discarded = false;

@group(0) @binding(0) var<storage, read_write> buf : array<f32, 4>;

@fragment
fn main(@builtin(position) pos : vec4<f32>) {
  if ((pos.x < 0.5)) {
    vesk_discarded = true;
  }
  {
    var i = 0;
    loop {
      if (!((i < 4))) {
        break;
      }
      {
        i = (i + 1);
      }

      continuing {
        if (!(vesk_discarded)) {
          buf[0] = 1.0;
        }
      }
    }
  }
  if (vesk_discarded) {
    discard;
  }
}
)"},
    {"AtomicStoreInForLoopInitializer", R"(
@group(0) @binding(0) var<storage, read_write> a : atomic<u32>;
@fragment fn main(@builtin(position) pos : vec4<f32>) {
  if (pos.x < 0.5) { discard; }
  var i = 0;
  for (atomicStore(&a, 1u); i < 4; i++) {}
}
)",
     R"(var<private> vesk_discarded = false;

@group(0) @binding(0) var<storage, read_write> a : atomic<u32>;

@fragment
fn main(@builtin(position) pos : vec4<f32>) {
  if ((pos.x < 0.5)) {
    vesk_discarded = true;
  }
  var i = 0;
  {
    if (!(vesk_discarded)) {
      atomicStore(&(a), 1u);
    }
    loop {
      if (!((i < 4))) {
        break;
      }
      {
      }

      continuing {
        i++;
      }
    }
  }
  if (vesk_discarded) {
    discard;
  }
}
)"},
    {"DiscardOnlyInUncalledFunctionIsSkipped", R"(
fn unused() { discard; }
@fragment fn main() {}
)",
     "<skipped>"},
    // Private, function and phony writes and atomicLoad stay unguarded; an atomicStore call
    // statement is guarded as a whole; a storage write of an atomic result gets both guards.
    // The discard of a helper sets the flag; the entry point discards before its returns and,
    // since it can reach its end, at the end. The taken name gets a counter.
    {"WritesAtomicsReturnsAndHelper", R"(
@group(0) @binding(0) var<storage, read_write> a : atomic<u32>;
@group(0) @binding(1) var<storage, read_write> s : u32;
var<private> vesk_discarded : i32;
var<private> p : u32;
fn helper(c : bool) { if (c) { discard; } }
@fragment fn main(@builtin(position) pos : vec4<f32>) {
  var f : u32;
  helper(pos.x < 0.5);
  p = atomicLoad(&a);
  f = p;
  _ = f;
  atomicStore(&a, 2u);
  s = atomicAdd(&a, 1u);
  if (pos.y < 0.5) { return; }
}
)",
     R"(var<private> vesk_discarded_1 = false;

@group(0) @binding(0) var<storage, read_write> a : atomic<u32>;

@group(0) @binding(1) var<storage, read_write> s : u32;

var<private> vesk_discarded : i32;

var<private> p : u32;

fn helper(c : bool) {
  if (c) {
    vesk_discarded_1 = true;
  }
}

@fragment
fn main(@builtin(position) pos : vec4<f32>) {
  var f : u32;
  helper((pos.x < 0.5));
  p = atomicLoad(&(a));
  f = p;
  _ = f;
  if (!(vesk_discarded_1)) {
    atomicStore(&(a), 2u);
  }
  var vesk_symbol : u32;
  if (!(vesk_discarded_1)) {
    vesk_symbol = atomicAdd(&(a), 1u);
  }
  if (!(vesk_discarded_1)) {
    s = vesk_symbol;
  }
  if ((pos.y < 0.5)) {
    if (vesk_discarded_1) {
      discard;
    }
    return;
  }
  if (vesk_discarded_1) {
    discard;
  }
}
)"},
    // Two exchanges of i32 values share one result structure, one of u32 values gets another.
    // A body that always returns gets the final discard only before its return. A function
    // called by a discarding entry point is guarded also when another entry point calls it.
    {"CompareExchangeAndSharedCallee", R"(
@group(0) @binding(0) var<storage, read_write> i : atomic<i32>;
@group(0) @binding(1) var<storage, read_write> u : atomic<u32>;
fn write() { atomicStore(&u, 1u); }
@fragment fn main(@builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32> {
  if (pos.x < 0.5) { discard; }
  let r1 = atomicCompareExchangeWeak(&i, 1, 2);
  let r2 = atomicCompareExchangeWeak(&i, 3, 4).exchanged;
  let r3 = atomicCompareExchangeWeak(&u, 5u, 6u).old_value;
  write();
  return vec4<f32>(f32(r1.old_value), f32(r2), f32(r3), 1.0);
}
@compute @workgroup_size(1) fn other() { write(); }
)",
     R"(var<private> vesk_discarded = false;

struct vesk_symbol_1 {
  old_value : i32,
  exchanged : bool,
}

struct vesk_symbol_6 {
  old_value : u32,
  exchanged : bool,
}

@group(0) @binding(0) var<storage, read_write> i : atomic<i32>;

@group(0) @binding(1) var<storage, read_write> u : atomic<u32>;

fn write() {
  if (!(vesk_discarded)) {
    atomicStore(&(u), 1u);
  }
}

@fragment
fn main(@builtin(position) pos : vec4<f32>) -> @location(0) vec4<f32> {
  if ((pos.x < 0.5)) {
    vesk_discarded = true;
  }
  var vesk_symbol : vesk_symbol_1;
  if (!(vesk_discarded)) {
    let vesk_symbol_2 = atomicCompareExchangeWeak(&(i), 1, 2);
    vesk_symbol.old_value = vesk_symbol_2.old_value;
    vesk_symbol.exchanged = vesk_symbol_2.exchanged;
  }
  let r1 = vesk_symbol;
  var vesk_symbol_3 : vesk_symbol_1;
  if (!(vesk_discarded)) {
    let vesk_symbol_4 = atomicCompareExchangeWeak(&(i), 3, 4);
    vesk_symbol_3.old_value = vesk_symbol_4.old_value;
    vesk_symbol_3.exchanged = vesk_symbol_4.exchanged;
  }
  let r2 = vesk_symbol_3.exchanged;
  var vesk_symbol_5 : vesk_symbol_6;
  if (!(vesk_discarded)) {
    let vesk_symbol_7 = atomicCompareExchangeWeak(&(u), 5u, 6u);
    vesk_symbol_5.old_value = vesk_symbol_7.old_value;
    vesk_symbol_5.exchanged = vesk_symbol_7.exchanged;
  }
  let r3 = vesk_symbol_5.old_value;
  write();
  if (vesk_discarded) {
    discard;
  }
  return vec4<f32>(f32(r1.old_value), f32(r2), f32(r3), 1.0);
}

@compute @workgroup_size(1)
fn other() {
  write();
}
)"},
};

// The empty first argument leaves out the instantiation prefix, so a case is listed as
// DemoteToHelperTest.Output/AtomicResultUsed, for example. A second instantiation of this suite
// would need a prefix of its own to keep the names apart.
INSTANTIATE_TEST_SUITE_P(,
                         DemoteToHelperTest,
                         ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Without this generator GoogleTest would number the cases, and
                             // inserting one in the middle of the table would rename those after
                             // it.
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vesk::transform
