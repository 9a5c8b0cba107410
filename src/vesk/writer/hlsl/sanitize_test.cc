// Copyright 2026 The vesk Authors
//
// BufferAccessSteps must give the program that DecomposeMemoryAccess, CalculateArrayLength and
// PromoteInitializersToLet give one after another, on the cases where its shared clone makes the
// nodes or the names in another order than the three alone.

#include "vesk/writer/hlsl/sanitize.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/calculate_array_length.h"
#include "vesk/transform/decompose_memory_access.h"
#include "vesk/transform/fused.h"
#include "vesk/transform/manager.h"
#include "vesk/transform/promote_initializers_to_let.h"
#include "vesk/transform/test_support.h"
#include "vesk/writer/hlsl/generator.h"

namespace vesk::writer::hlsl {
namespace {

using transform::CalculateArrayLength;
using transform::DataMap;
using transform::DecomposeMemoryAccess;
using transform::PromoteInitializersToLet;
using transform::test::ScopedChainChecking;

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

class BufferAccessStepsTest : public ::testing::TestWithParam<const char*>,
                              public transform::test::TransformTestBase {
  protected:
    /// @returns the text of the program `step` makes of `src`, or a line saying why there is none
    std::string Text(const transform::Transform& step, const Program& src) {
        // Only the text of the checking mode, as the writer's inputs hand it in.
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

    /// @returns the text of the shared clone followed by PromoteInitializersToLet in `order`: what
    /// BufferAccessSteps would make without its precautions
    std::string Unguarded(const Program& src, PromoteInitializersToLet::Order order) {
        transform::Manager chain;
        chain.Add<transform::Joined<DecomposeMemoryAccess, CalculateArrayLength>>();
        chain.Add<PromoteInitializersToLet>(order);
        return Text(chain, src);
    }
};

// Runs with the checking mode off as well, so that the step's own comparison does not hide a
// difference behind an internal error, and with it on, where it must find none.
TEST_P(BufferAccessStepsTest, EqualsTheThreeOneAfterAnother) {
    Program src = Parse(GetParam());
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const std::string expected = OneByOne(src);
    ASSERT_EQ(expected.find("<invalid>"), std::string::npos) << expected;
    for (bool checking : {false, true}) {
        ScopedChainChecking scope(checking);
        EXPECT_EQ(Text(BufferAccessSteps(), src), expected) << "checking mode: " << checking;
    }
    EXPECT_TRUE(ices.Take().empty());
}

INSTANTIATE_TEST_SUITE_P(
    ,
    BufferAccessStepsTest,
    ::testing::Values(
        kHelperAfterMovedConstructor,
        // kHelperAfterMovedConstructor without arrayLength(): the helper's constructor is moved
        // in node order.
        R"(
struct S { a : f32, b : f32 }
struct B { items : array<S, 4> }
@group(0) @binding(0) var<storage, read> buf : B;
fn g(s : S) -> f32 { return s.a; }
fn f(i : u32) -> f32 {
  let x = g(S(f32(i), 2.0));
  let y = g(buf.items[i]);
  return x + y;
}
)",
        kConstructorsInTwoIndices,
        // Two indices of one access each hold an arrayLength() call, of two buffers: the calls
        // are cloned last index first, and the lengths are named in that order.
        R"(
struct A { items : array<array<f32, 4>> }
struct C { items : array<u32> }
@group(0) @binding(0) var<storage, read> a : A;
@group(0) @binding(1) var<storage, read> c : C;
fn f(i : u32) -> f32 {
  return a.items[arrayLength(&a.items) - 1u][arrayLength(&c.items) % 4u];
}
)",
        // Lengths in nested blocks, a length inside a stored value, a constructor holding a
        // length, and an arrayLength() call whose value is dropped.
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
        // A buffer that only arrayLength() reads.
        R"(
struct B { items : array<u32> }
@group(0) @binding(0) var<storage, read> b : B;
fn f() -> u32 { return arrayLength(&b.items); }
)"));

// The two cases that BufferAccessSteps guards against do give another program when the shared
// clone is followed by PromoteInitializersToLet without the guard.
TEST_F(BufferAccessStepsTest, TheGuardedCasesDifferWithoutTheGuard) {
    ScopedChainChecking off(false);
    {
        // The helper's constructor is named after the function's in node order.
        Program src = Parse(kHelperAfterMovedConstructor);
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        EXPECT_NE(Unguarded(src, PromoteInitializersToLet::Order::kNodes), OneByOne(src));
        EXPECT_EQ(Unguarded(src, PromoteInitializersToLet::Order::kDeclarations), OneByOne(src));
    }
    {
        // The constructors of the two indices are made last index first.
        Program src = Parse(kConstructorsInTwoIndices);
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        EXPECT_NE(Unguarded(src, PromoteInitializersToLet::Order::kDeclarations), OneByOne(src));
    }
}

TEST(BufferAccessStepsKeysTest, ManagerListsTheThreeSteps) {
    transform::Manager chain;
    chain.Add<BufferAccessSteps>();
    const std::vector<uint64_t> expected{transform::TransformKey<DecomposeMemoryAccess>(),
                                         transform::TransformKey<CalculateArrayLength>(),
                                         transform::TransformKey<PromoteInitializersToLet>()};
    EXPECT_EQ(chain.TransformKeys(), expected);
}

}  // namespace
}  // namespace vesk::writer::hlsl
