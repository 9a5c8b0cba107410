#include "vesk/transform/calculate_array_length.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/function.h"
#include "vesk/ast/module.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

// The output holds bodiless helpers that the WGSL reader does not take back, so the tests check
// the validity of the returned program rather than a re-read of its text.
class CalculateArrayLengthTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    std::string Run(const std::string& wgsl) {
        Program src = Parse(wgsl);
        EXPECT_TRUE(src.IsValid()) << Errors(src);
        DataMap in, out;
        std::optional<Program> result = CalculateArrayLength().Apply(&src, in, out);
        if (!result) {
            return "<skipped>";
        }
        if (!result->IsValid()) {
            return "<invalid> " + Errors(*result);
        }
        return Str(*result);
    }
};

TEST_F(CalculateArrayLengthTest, StructureMember) {
    EXPECT_EQ(
        Run(R"(
struct SB { x : vec4<f32>, arr : array<f32> }
@group(0) @binding(0) var<storage, read> b : SB;
fn f() -> u32 { return arrayLength(&b.arr); }
)"),
        R"(@internal(intrinsic_buffer_size) @internal(disable_validation__function_has_no_body)
fn vesk_symbol(@internal(disable_validation__function_parameter) buffer : ptr<storage, SB, read>, result : ptr<function, u32>)

struct SB {
  x : vec4<f32>,
  arr : array<f32>,
}

@group(0) @binding(0) var<storage, read> b : SB;

fn f() -> u32 {
  var vesk_symbol_1 : u32 = 0u;
  vesk_symbol(&(b), &(vesk_symbol_1));
  let vesk_symbol_2 : u32 = ((vesk_symbol_1 - 16u) / 4u);
  return vesk_symbol_2;
}
)");
}

// One computation per block and buffer, at the top of the block (also for calls in a statement
// header); one helper per reference type; a runtime-sized array buffer subtracts nothing; a call
// statement of arrayLength is dropped.
TEST_F(CalculateArrayLengthTest, BlocksBuffersAndHelpers) {
    const std::string out = Run(R"(
struct SB { x : f32, arr : array<vec2<f32>> }
@group(0) @binding(0) var<storage, read> a : SB;
@group(0) @binding(1) var<storage, read> c : SB;
@group(0) @binding(2) var<storage, read_write> r : array<u32>;
fn f() -> u32 {
  let x = arrayLength(&a.arr) + arrayLength(&a.arr);
  if (arrayLength(&r) > 2u) {
    let y = arrayLength(&a.arr);
    return y + arrayLength(&c.arr);
  }
  return x;
}
)");
    EXPECT_EQ(out.substr(out.find("fn f()")), R"(fn f() -> u32 {
  var vesk_symbol_1 : u32 = 0u;
  vesk_symbol(&(a), &(vesk_symbol_1));
  let vesk_symbol_2 : u32 = ((vesk_symbol_1 - 8u) / 8u);
  var vesk_symbol_4 : u32 = 0u;
  vesk_symbol_3(&(r), &(vesk_symbol_4));
  let vesk_symbol_5 : u32 = (vesk_symbol_4 / 4u);
  let x = (vesk_symbol_2 + vesk_symbol_2);
  if ((vesk_symbol_5 > 2u)) {
    var vesk_symbol_6 : u32 = 0u;
    vesk_symbol(&(a), &(vesk_symbol_6));
    let vesk_symbol_7 : u32 = ((vesk_symbol_6 - 8u) / 8u);
    var vesk_symbol_8 : u32 = 0u;
    vesk_symbol(&(c), &(vesk_symbol_8));
    let vesk_symbol_9 : u32 = ((vesk_symbol_8 - 8u) / 8u);
    let y = vesk_symbol_7;
    return (y + vesk_symbol_9);
  }
  return x;
}
)") << out;
    EXPECT_NE(out.find("fn vesk_symbol_3(@internal(disable_validation__function_parameter) "
                       "buffer : ptr<storage, array<u32>, read_write>, result : ptr<function, "
                       "u32>)"),
              std::string::npos)
        << out;
}

TEST_F(CalculateArrayLengthTest, SkipsWithoutArrayLength) {
    EXPECT_EQ(Run(R"(
@group(0) @binding(0) var<storage, read> r : array<u32>;
fn f() -> u32 { return r[0]; }
)"),
              "<skipped>");
}

struct FusesCase {
    const char* name;
    /// The body of `f`, where `b` is a storage buffer with a runtime-sized `arr`, and `i` a u32
    const char* body;
    /// What FusesAfter() answers after steps that change the loops
    bool after_loops;
    /// What FusesAfter() answers after steps that change the buffer accesses
    bool after_buffer_accesses;
};

class CalculateArrayLengthFuses : public CalculateArrayLengthTest,
                                  public ::testing::WithParamInterface<FusesCase> {};

// A length computed in a loop's body, continuing block or header, which a step changing the loops
// makes anew, does not fuse after it; nor do lengths in two indices of one buffer access after a
// step changing the accesses. Lengths anywhere else do.
TEST_P(CalculateArrayLengthFuses, AnswersWhereTheLengthsStand) {
    Program src = Parse(std::string(R"(
struct SB { x : array<u32, 4>, arr : array<u32> }
@group(0) @binding(0) var<storage, read_write> b : SB;
@group(0) @binding(1) var<storage, read_write> m : array<array<u32, 4>>;
fn f(i : u32) {
)") + GetParam().body + "\n}\n");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    const CalculateArrayLength step;
    DataMap in;
    EXPECT_EQ(step.FusesAfter(kLoops, &src, in), GetParam().after_loops);
    EXPECT_EQ(step.FusesAfter(kBufferAccesses, &src, in), GetParam().after_buffer_accesses);
    EXPECT_EQ(step.FusesAfter(kLoops | kBufferAccesses, &src, in),
              GetParam().after_loops && GetParam().after_buffer_accesses);
}

INSTANTIATE_TEST_SUITE_P(
    ,
    CalculateArrayLengthFuses,
    ::testing::Values(
        FusesCase{"FunctionBody", "let n = arrayLength(&b.arr);", true, true},
        FusesCase{"LoopBody", "loop { let n = arrayLength(&b.arr); break; }", false, true},
        FusesCase{"LoopContinuing",
                  "loop { if (i > 2u) { break; } continuing { let n = arrayLength(&b.arr); } }",
                  false, true},
        FusesCase{"ForBody", "for (var k = 0u; k < 2u; k++) { let n = arrayLength(&b.arr); }",
                  false, true},
        FusesCase{"WhileBody", "while (i > 2u) { let n = arrayLength(&b.arr); }", false, true},
        FusesCase{"BlockInLoopBody", "loop { { let n = arrayLength(&b.arr); } break; }", true,
                  true},
        FusesCase{"IfInLoopBody", "loop { if (i > 2u) { let n = arrayLength(&b.arr); } break; }",
                  true, true},
        // A loop's header goes into the body or a block of its own when the loop is lowered.
        FusesCase{"ForCondition", "for (var k = 0u; k < arrayLength(&b.arr); k++) { }", false,
                  true},
        FusesCase{"ForInitializer", "for (var k = arrayLength(&b.arr); k > 0u; k--) { }", false,
                  true},
        FusesCase{"WhileCondition", "while (arrayLength(&b.arr) > 3u) { break; }", false, true},
        FusesCase{"OneIndex", "m[arrayLength(&b.arr) - 1u][0] = 1u;", true, true},
        FusesCase{"TwoIndices", "m[arrayLength(&b.arr) - 1u][arrayLength(&m) - 1u] = 1u;", true,
                  false},
        FusesCase{"TwoIndicesInALoop",
                  "loop { m[arrayLength(&b.arr) - 1u][arrayLength(&m) - 1u] = 1u; break; }", false,
                  false},
        FusesCase{"TwoCallsOneIndex", "m[arrayLength(&b.arr) + arrayLength(&m)][0] = 1u;", true,
                  true},
        FusesCase{"TwoCallsNoIndex", "let n = arrayLength(&b.arr) + arrayLength(&m);", true, true}),
    [](const ::testing::TestParamInfo<FusesCase>& info) { return info.param.name; });

struct BadFormCase {
    const char* name;
    const char* call;
    const char* message;
};

class CalculateArrayLengthBadForm : public CalculateArrayLengthTest,
                                    public ::testing::WithParamInterface<BadFormCase> {};

// Buffers reached through pointers are internal errors, never crashes.
TEST_P(CalculateArrayLengthBadForm, ReportsInternalError) {
    Program src = Parse(std::string(R"(
enable quorvane_experimental_full_ptr_parameters;
struct SB { x : f32, arr : array<u32> }
fn f(p : ptr<storage, SB, read>, q : ptr<storage, array<u32>, read>) -> u32 { return )") +
                        GetParam().call + "; }");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    DataMap in, out;
    std::optional<Program> result = CalculateArrayLength().Apply(&src, in, out);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->IsValid());
    const auto messages = ices.Take();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(GetParam().message), std::string::npos) << messages[0];
}

INSTANTIATE_TEST_SUITE_P(
    ,
    CalculateArrayLengthBadForm,
    ::testing::Values(
        BadFormCase{"PointerValue", "arrayLength(q)",
                    "arrayLength() expected address-of, got vesk::ast::IdentifierExpression"},
        BadFormCase{"MemberOfDereference", "arrayLength(&(*p).arr)",
                    "expected form of arrayLength argument to be &array_var or "
                    "&struct_var.array_member"},
        BadFormCase{"Dereference", "arrayLength(&(*q))",
                    "expected form of arrayLength argument to be &array_var or "
                    "&struct_var.array_member"}),
    [](const ::testing::TestParamInfo<BadFormCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
