/*
 * Tests SpirvAtomic by comparing the WGSL printed after the transform with an exact expected text.
 * Apart from the attribute test, a case passes its source to Build, which swaps the placeholder
 * stub functions for body-less ones carrying the Stub attribute, and gives the resulting program
 * to Run. Run applies the transform, checks that the output is valid and prints it. Since whole
 * programs are compared as text, declaration order, parentheses and the numbers appended to
 * generated names all count.
 */
#include "vesk/transform/spirv_atomic.h"

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/builtin/function.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

class SpirvAtomicTest : public ::testing::Test, public test::TransformTestBase {
  protected:
    /// Parses `wgsl` and turns every function named "stub_<builtin>..." into a body-less stub
    /// of that builtin, as the SPIR-V reader's function emitter makes them.
    Program Build(const std::string& wgsl) {
        Program parsed = Parse(wgsl);
        // EXPECT is used because the ASSERT macros return without a value and so compile only in
        // void functions.
        EXPECT_TRUE(parsed.IsValid()) << Errors(parsed);
        ProgramBuilder b;
        CloneContext ctx(&b, &parsed, true);
        for (auto* fn : parsed.AST().Functions()) {
            std::string name = fn->name->symbol.Name();
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test; a name such as "my_stub_x" is left alone.
            if (name.rfind("stub_", 0) != 0) {
                continue;
            }
            std::string builtin_name = name.substr(5);
            // Cuts at the next underscore, so "stub_atomicAdd_i32" gives "atomicAdd" and one
            // source can declare several stubs of one builtin. Without a further underscore,
            // find() returns npos and the whole name is kept.
            builtin_name = builtin_name.substr(0, builtin_name.find('_'));
            builtin::Function builtin = builtin::ParseFunction(builtin_name);
            // The callback captures fn and builtin by value because both are locals of this
            // iteration, while ctx and b outlive the loop. It therefore stays valid when it runs
            // during the clone below.
            ctx.Replace(fn, [&ctx, &b, fn, builtin]() -> const ast::Function* {
                // A function without a body is normally a validation error, so the stub marker has
                // to be paired with the attribute that turns that check off.
                vesk::utils::Vector<const ast::Attribute*, 2> attrs{
                    b.create<SpirvAtomic::Stub>(builtin),
                    b.create<ast::DisableValidationAttribute>(
                        ast::ValidationKind::kFunctionHasNoBody)};
                // The null argument is the body: the placeholder `return 0u;` exists only so that
                // the source parses as ordinary WGSL. Name, parameters and return type are cloned
                // because nodes of the parsed program cannot be used directly in the new one.
                return b.create<ast::Function>(Source{}, b.Ident(ctx.Clone(fn->name->symbol)),
                                               ctx.Clone(fn->params), ctx.Clone(fn->return_type),
                                               nullptr, std::move(attrs), vesk::utils::Empty);
            });
        }
        // Must come after the loop, when the replacements of all stubs are registered.
        ctx.Clone();
        // Moves the builder's contents away, so neither b nor ctx may be used after this.
        Program out(std::move(b));
        EXPECT_TRUE(out.IsValid()) << Errors(out);
        return out;
    }

    /// Runs the transform on `src`; the result, if any, must resolve.
    std::string Run(const Program& src) {
        DataMap in, out;
        auto result = SpirvAtomic().Apply(&src, in, out);
        // A transform with nothing to do returns no program at all. The marker is not valid WGSL,
        // so it cannot be confused with printed output.
        if (!result) {
            return "<skipped>";
        }
        EXPECT_TRUE(result->IsValid()) << Errors(*result);
        return Str(*result);
    }
};

TEST_F(SpirvAtomicTest, StubAttribute) {
    ProgramBuilder b;
    auto* stub = b.create<SpirvAtomic::Stub>(builtin::Function::kAtomicAdd);
    EXPECT_EQ(stub->InternalName(), "@internal(spirv-atomic atomicAdd)");
    ProgramBuilder dst;
    // The attribute was built by hand in a builder and belongs to no finished Program, so the
    // context is given a destination only.
    CloneContext ctx(&dst);
    auto* copy = ctx.Clone(stub);
    // Stops the test here on null, since the next line dereferences the copy.
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->builtin, builtin::Function::kAtomicAdd);
}

TEST_F(SpirvAtomicTest, NoStubIsSkipped) {
    EXPECT_EQ(Run(Build("var<workgroup> x : u32; fn f() { x = 1u; }")), "<skipped>");
}

TEST_F(SpirvAtomicTest, WorkgroupVariableLoadsAndStores) {
    // The stub takes its first parameter by value, so the call passes `x` itself, and the
    // transform has to turn that operand into an address. One such call makes the variable atomic,
    // which is why the unrelated load and store must change too.
    Program src = Build(R"(
var<workgroup> x : u32;
fn stub_atomicAdd(p0 : u32, p1 : u32) -> u32 { return 0u; }
fn f() {
  let r = stub_atomicAdd(x, 1u);
  let v = x;
  x = 0u;
}
)");
    EXPECT_EQ(Run(src), R"(var<workgroup> x : atomic<u32>;

fn f() {
  let r = atomicAdd(&(x), 1u);
  let v = atomicLoad(&(x));
  atomicStore(&(x), 0u);
}
)");
}

TEST_F(SpirvAtomicTest, ForkedStructureMember) {
    Program src = Build(R"(
struct Buf { a : u32, b : u32, }
@group(0) @binding(0) var<storage, read_write> buf : Buf;
fn stub_atomicOr(p0 : u32, p1 : u32) -> u32 { return 0u; }
fn f() {
  buf.a = 2u;
  let r = stub_atomicOr(buf.b, 1u);
  buf.b = buf.a;
  let s = buf.b;
}
)");
    // In `buf.b = buf.a` only the target is atomic, so the right side stays a plain load inside
    // the atomicStore. The source structure is still printed after its fork, even though the
    // variable no longer uses it.
    EXPECT_EQ(Run(src), R"(struct Buf_atomic {
  a : u32,
  b : atomic<u32>,
}

struct Buf {
  a : u32,
  b : u32,
}

@group(0) @binding(0) var<storage, read_write> buf : Buf_atomic;

fn f() {
  buf.a = 2u;
  let r = atomicOr(&(buf.b), 1u);
  atomicStore(&(buf.b), buf.a);
  let s = atomicLoad(&(buf.b));
}
)");
}

// Only what leads to an atomic member is atomic: plain members of a forked structure stay plain
// when reached through an index, a vector component or a nested structure, also where the
// nested structure's own type has an atomic member elsewhere (c.n.z against c.m.z).
TEST_F(SpirvAtomicTest, PlainMembersOfForkedStructureStayPlain) {
    // N is used twice on purpose: the stub call on `c.m.z` forks it for `m`, while `n` must keep
    // the plain N. A decision made per structure type instead of per access path would wrongly
    // turn `c.n.z` into an atomic access.
    Program src = Build(R"(
struct N { x : u32, z : u32, }
struct C { cnt : u32, arr : array<u32, 4>, v : vec4<u32>, n : N, plain : u32, at : array<u32, 2>, m : N, }
@group(0) @binding(0) var<storage, read_write> c : C;
fn stub_atomicAdd(p0 : u32, p1 : u32) -> u32 { return 0u; }
fn f(i : i32) {
  let r = stub_atomicAdd(c.cnt, 3u);
  let r2 = stub_atomicAdd(c.at[i], 1u);
  let r3 = stub_atomicAdd(c.m.z, 1u);
  c.arr[1] = 7u;
  c.v.y = 9u;
  c.v[2] = 9u;
  c.n.z = 11u;
  c.m.x = 4u;
  c.plain = 5u;
  c.at[0] = 6u;
  c.m.z = 8u;
  let l1 = c.arr[i];
  let l2 = c.v.x;
  let l3 = c.n.z;
  let l4 = c.at[1];
  var l5 : u32;
  l5 = c.m.z;
  l5 = c.m.x;
}
)");
    // Rebuilt array types print their count as `2u`, while untouched ones keep the source
    // spelling, as in `array<u32, 4>`.
    EXPECT_EQ(Run(src), R"(struct N_atomic {
  x : u32,
  z : atomic<u32>,
}

struct N {
  x : u32,
  z : u32,
}

struct C_atomic {
  cnt : atomic<u32>,
  arr : array<u32, 4>,
  v : vec4<u32>,
  n : N,
  plain : u32,
  at : array<atomic<u32>, 2u>,
  m : N_atomic,
}

struct C {
  cnt : u32,
  arr : array<u32, 4>,
  v : vec4<u32>,
  n : N,
  plain : u32,
  at : array<u32, 2>,
  m : N,
}

@group(0) @binding(0) var<storage, read_write> c : C_atomic;

fn f(i : i32) {
  let r = atomicAdd(&(c.cnt), 3u);
  let r2 = atomicAdd(&(c.at[i]), 1u);
  let r3 = atomicAdd(&(c.m.z), 1u);
  c.arr[1] = 7u;
  c.v.y = 9u;
  c.v[2] = 9u;
  c.n.z = 11u;
  c.m.x = 4u;
  c.plain = 5u;
  atomicStore(&(c.at[0]), 6u);
  atomicStore(&(c.m.z), 8u);
  let l1 = c.arr[i];
  let l2 = c.v.x;
  let l3 = c.n.z;
  let l4 = atomicLoad(&(c.at[1]));
  var l5 : u32;
  l5 = atomicLoad(&(c.m.z));
  l5 = c.m.x;
}
)");
}

TEST_F(SpirvAtomicTest, ArraysAndPointerLets) {
    // Both lets spell out their pointer types, so these annotations have to be rewritten along
    // with the variables or they would no longer match the addresses assigned to them. The store
    // stub returns nothing and is called as a statement.
    Program src = Build(R"(
struct S { arr : array<i32, 4>, }
@group(0) @binding(0) var<storage, read_write> s : S;
var<workgroup> w : i32;
fn stub_atomicMax(p0 : i32, p1 : i32) -> i32 { return 0i; }
fn stub_atomicStore(p0 : i32, p1 : i32) { }
fn f(i : i32) {
  let q : ptr<storage, S, read_write> = &s;
  let p : ptr<workgroup, i32> = &w;
  let a = stub_atomicMax((*q).arr[i], 1i);
  stub_atomicStore(*p, 2i);
}
)");
    EXPECT_EQ(Run(src), R"(struct S_atomic {
  arr : array<atomic<i32>, 4u>,
}

struct S {
  arr : array<i32, 4>,
}

@group(0) @binding(0) var<storage, read_write> s : S_atomic;

var<workgroup> w : atomic<i32>;

fn f(i : i32) {
  let q : ptr<storage, S_atomic, read_write> = &(s);
  let p : ptr<workgroup, atomic<i32>> = &(w);
  let a = atomicMax(&((*(q)).arr[i]), 1i);
  atomicStore(&(*(p)), 2i);
}
)");
}

TEST_F(SpirvAtomicTest, CompareExchangeDeclaresOldValue) {
    // The stub returns a bare u32, whereas the builtin returns a structure, so the old value has
    // to be read from its `old_value` member. The second call uses `r`, which means its generated
    // let must stay below the declaration of `r`.
    Program src = Build(R"(
var<workgroup> x : u32;
fn stub_atomicCompareExchangeWeak(p0 : u32, p1 : u32, p2 : u32) -> u32 { return 0u; }
fn f() {
  var c : u32;
  let r = stub_atomicCompareExchangeWeak(x, 1u, 2u);
  c = stub_atomicCompareExchangeWeak(x, r, 3u);
}
)");
    EXPECT_EQ(Run(src), R"(var<workgroup> x : atomic<u32>;

fn f() {
  var c : u32;
  let old_value = atomicCompareExchangeWeak(&(x), 1u, 2u).old_value;
  let r = old_value;
  let old_value_1 = atomicCompareExchangeWeak(&(x), r, 3u).old_value;
  c = old_value_1;
}
)");
}

// An array of atomics is stored and loaded element by element: unrolled when short, in a loop
// when long, also when both sides are atomic memory.
TEST_F(SpirvAtomicTest, WholeArrayStoresAndLoads) {
    // With 4 elements the copy is unrolled and with 40 it is a loop. Length alone does not decide
    // this: the structure test below loops over only 3 elements, each of which needs several
    // copies.
    Program src = Build(R"(
var<workgroup> a : array<u32, 4>;
var<workgroup> long : array<i32, 40>;
fn stub_atomicAdd(p0 : u32, p1 : u32) -> u32 { return 0u; }
fn stub_atomicSub(p0 : i32, p1 : i32) -> i32 { return 0i; }
fn f() {
  a = array<u32, 4>();
  long = array<i32, 40>();
  let r = stub_atomicAdd(a[1], 1u);
  let s = stub_atomicSub(long[2], 1i);
  let t = a;
  var u : array<i32, 40>;
  u = long;
  long = long;
}
)");
    // Stores are wrapped in a block to keep their temporaries local, but loads are not, because
    // the statement that follows reads the temporary. For `long = long` all elements are read into
    // `value_4` before the first is written. The suffixes do not rise in text order (`value_2` is
    // printed before `value_1`), so a change in the order of rewriting alters this text even when
    // the meaning stays the same.
    EXPECT_EQ(Run(src), R"(var<workgroup> a : array<atomic<u32>, 4u>;

var<workgroup> long : array<atomic<i32>, 40u>;

fn f() {
  {
    let value = array<u32, 4>();
    let dst_ptr = &(a);
    atomicStore(&((*(dst_ptr))[0u]), value[0u]);
    atomicStore(&((*(dst_ptr))[1u]), value[1u]);
    atomicStore(&((*(dst_ptr))[2u]), value[2u]);
    atomicStore(&((*(dst_ptr))[3u]), value[3u]);
  }
  {
    let value_2 = array<i32, 40>();
    let dst_ptr_1 = &(long);
    for(var i_1 = 0u; (i_1 < 40u); i_1++) {
      atomicStore(&((*(dst_ptr_1))[i_1]), value_2[i_1]);
    }
  }
  let r = atomicAdd(&(a[1]), 1u);
  let s = atomicSub(&(long[2]), 1i);
  let src_ptr = &(a);
  var value_1 : array<u32, 4u>;
  value_1[0u] = atomicLoad(&((*(src_ptr))[0u]));
  value_1[1u] = atomicLoad(&((*(src_ptr))[1u]));
  value_1[2u] = atomicLoad(&((*(src_ptr))[2u]));
  value_1[3u] = atomicLoad(&((*(src_ptr))[3u]));
  let t = value_1;
  var u : array<i32, 40>;
  let src_ptr_1 = &(long);
  var value_3 : array<i32, 40u>;
  for(var i = 0u; (i < 40u); i++) {
    value_3[i] = atomicLoad(&((*(src_ptr_1))[i]));
  }
  u = value_3;
  {
    let src_ptr_2 = &(long);
    var value_4 : array<i32, 40u>;
    for(var i_2 = 0u; (i_2 < 40u); i_2++) {
      value_4[i_2] = atomicLoad(&((*(src_ptr_2))[i_2]));
    }
    let dst_ptr_2 = &(long);
    for(var i_3 = 0u; (i_3 < 40u); i_3++) {
      atomicStore(&((*(dst_ptr_2))[i_3]), value_4[i_3]);
    }
  }
}
)");
}

// Arrays of structures and structures of arrays: atomic members are copied with the atomic
// builtins, plain members and plain nested structures with assignments.
TEST_F(SpirvAtomicTest, WholeStructureStoresAndLoads) {
    Program src = Build(R"(
struct P { q : f32, r : u32, }
struct S { n : u32, f : f32, p : P, arr : array<u32, 2>, }
@group(0) @binding(0) var<storage, read_write> buf : array<S, 3>;
fn stub_atomicAdd(p0 : u32, p1 : u32) -> u32 { return 0u; }
fn f(i : i32) {
  let r = stub_atomicAdd(buf[i].n, 1u);
  let r2 = stub_atomicAdd(buf[i].arr[1], 1u);
  buf[i] = S();
  let whole = buf;
  var one : S;
  one = buf[2];
}
)");
    // The temporaries have the plain type S, since WGSL allows atomics only in workgroup and
    // storage memory; the original structure is thus still needed beside its fork. The address of
    // `buf[i]` is taken once and reused for each member. P holds nothing atomic, so it is not
    // forked and is copied with a single assignment.
    EXPECT_EQ(Run(src), R"(struct P {
  q : f32,
  r : u32,
}

struct S_atomic {
  n : atomic<u32>,
  f : f32,
  p : P,
  arr : array<atomic<u32>, 2u>,
}

struct S {
  n : u32,
  f : f32,
  p : P,
  arr : array<u32, 2>,
}

@group(0) @binding(0) var<storage, read_write> buf : array<S_atomic, 3u>;

fn f(i : i32) {
  let r = atomicAdd(&(buf[i].n), 1u);
  let r2 = atomicAdd(&(buf[i].arr[1]), 1u);
  {
    let value = S();
    let dst_ptr = &(buf[i]);
    atomicStore(&((*(dst_ptr)).n), value.n);
    (*(dst_ptr)).f = value.f;
    (*(dst_ptr)).p = value.p;
    atomicStore(&((*(dst_ptr)).arr[0u]), value.arr[0u]);
    atomicStore(&((*(dst_ptr)).arr[1u]), value.arr[1u]);
  }
  let src_ptr = &(buf);
  var value_1 : array<S, 3u>;
  for(var i_1 = 0u; (i_1 < 3u); i_1++) {
    value_1[i_1].n = atomicLoad(&((*(src_ptr))[i_1].n));
    value_1[i_1].f = (*(src_ptr))[i_1].f;
    value_1[i_1].p = (*(src_ptr))[i_1].p;
    value_1[i_1].arr[0u] = atomicLoad(&((*(src_ptr))[i_1].arr[0u]));
    value_1[i_1].arr[1u] = atomicLoad(&((*(src_ptr))[i_1].arr[1u]));
  }
  let whole = value_1;
  var one : S;
  let src_ptr_1 = &(buf[2]);
  var value_2 : S;
  value_2.n = atomicLoad(&((*(src_ptr_1)).n));
  value_2.f = (*(src_ptr_1)).f;
  value_2.p = (*(src_ptr_1)).p;
  value_2.arr[0u] = atomicLoad(&((*(src_ptr_1)).arr[0u]));
  value_2.arr[1u] = atomicLoad(&((*(src_ptr_1)).arr[1u]));
  one = value_2;
}
)");
}

}  // namespace
}  // namespace vesk::transform
