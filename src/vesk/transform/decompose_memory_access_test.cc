/*
 * Checks the step that turns reads, writes and atomic calls on storage and uniform buffers into
 * calls of helper functions that take a byte offset. The tests of output text go through
 * RunDecompose, which parses WGSL, applies the step alone and gives back the printed module, or a
 * marker for a skipped or invalid result. Others build an Intrinsic attribute by hand to test its
 * name and its cloning, or ask the step through Changes and FusesAfter about a program without
 * applying it. Much of the expected text holds generated names such as sb_load_1, so it depends on
 * the order in which helpers are made.
 */
#include "vesk/transform/decompose_memory_access.h"

#include <optional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/var.h"
#include "vesk/clone_context.h"
#include "vesk/program_builder.h"
#include "vesk/sem/variable.h"
#include "vesk/transform/test_support.h"
#include "vesk/type/type.h"

namespace vesk::transform {
namespace {

using Intrinsic = DecomposeMemoryAccess::Intrinsic;
using Op = Intrinsic::Op;
using DataType = Intrinsic::DataType;

class DecomposeMemoryAccessTest : public ::testing::Test, public test::TransformTestBase {};

// An intrinsic and the internal name it must give, put together from the prefix, the operation,
// the address space and the data type in that order: kLoad, kUniform and kVec3F32 give
// intrinsic_load_uniform_vec3_f32.
struct NameCase {
    Op op;
    DataType type;
    builtin::AddressSpace space;
    const char* name;
};

TEST_F(DecomposeMemoryAccessTest, InternalNamesAndAtomicity) {
    const NameCase cases[] = {
        {Op::kAtomicCompareExchangeWeak, DataType::kI32, builtin::AddressSpace::kStorage,
         "intrinsic_atomic_compare_exchange_weak_storage_i32"},
        {Op::kStore, DataType::kVec4F16, builtin::AddressSpace::kStorage,
         "intrinsic_store_storage_vec4_f16"},
        {Op::kLoad, DataType::kVec3F32, builtin::AddressSpace::kUniform,
         "intrinsic_load_uniform_vec3_f32"},
        {Op::kAtomicAdd, DataType::kU32, builtin::AddressSpace::kStorage,
         "intrinsic_atomic_add_storage_u32"},
        {Op::kAtomicExchange, DataType::kVec2I32, builtin::AddressSpace::kStorage,
         "intrinsic_atomic_exchange_storage_vec2_i32"},
    };
    ProgramBuilder b;
    for (const NameCase& c : cases) {
        auto* attr = b.create<Intrinsic>(c.op, c.type, c.space, b.Expr("buf"));
        EXPECT_EQ(attr->InternalName(), c.name);
        // Any operation in the table other than a plain load or store must count as atomic, so the
        // expected flag is worked out from the op and needs no column of its own.
        EXPECT_EQ(attr->IsAtomic(), c.op != Op::kLoad && c.op != Op::kStore) << c.name;
        EXPECT_EQ(attr->Buffer()->identifier->symbol.Name(), "buf");
    }
}

TEST_F(DecomposeMemoryAccessTest, DataTypeFor) {
    // The module holds one private variable for each type under test; its name is the key by which
    // the table below finds it.
    Program src = Parse(R"(
enable f16;
var<private> u : u32;
var<private> f : f32;
var<private> i : i32;
var<private> h : f16;
var<private> v2u : vec2<u32>;
var<private> v3h : vec3<f16>;
var<private> v4i : vec4<i32>;
var<private> v3f : vec3<f32>;
var<private> b : bool;
var<private> v2b : vec2<bool>;
var<private> m : mat2x2<f32>;
var<private> a : array<f32, 2>;
struct S { x : f32 }
var<private> s : S;
)");
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // Finds a module-scope variable by name and returns its store type; the semantic type of a var
    // is a reference, which UnwrapRef strips. An unknown name gives null, which the ASSERT_NE in
    // the loop reports before DataTypeFor is called.
    auto type_of = [&](const char* name) -> const type::Type* {
        for (auto* var : src.AST().GlobalVariables()) {
            if (var->name->symbol.Name() == name) {
                return src.Sem().Get(var)->Type()->UnwrapRef();
            }
        }
        return nullptr;
    };
    // Scalars and vectors of u32, i32, f32 and f16 map to a data type. Bool, vectors of bool,
    // matrices, arrays and structures have none and must give nullopt; the step loads a matrix,
    // array or structure through helpers that take it apart.
    const std::pair<const char*, std::optional<DataType>> cases[] = {
        {"u", DataType::kU32},       {"f", DataType::kF32},       {"i", DataType::kI32},
        {"h", DataType::kF16},       {"v2u", DataType::kVec2U32}, {"v3h", DataType::kVec3F16},
        {"v4i", DataType::kVec4I32}, {"v3f", DataType::kVec3F32}, {"b", std::nullopt},
        {"v2b", std::nullopt},       {"m", std::nullopt},         {"a", std::nullopt},
        {"s", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        const type::Type* ty = type_of(name);
        ASSERT_NE(ty, nullptr) << name;
        EXPECT_EQ(DataTypeFor(ty), expected) << name;
    }
}

// A later clone keeps the helper's intrinsic, pointing at the buffer of the new program.
TEST_F(DecomposeMemoryAccessTest, CloneKeepsIntrinsic) {
    Program src = Parse("@group(0) @binding(0) var<storage, read_write> sb : array<f32>;");
    ASSERT_TRUE(src.IsValid()) << Errors(src);

    ProgramBuilder b;
    CloneContext ctx{&b, &src, /* premap_symbols */ true};
    // The buffer's symbol is cloned up front so that the intrinsic built below names the variable
    // of the new program, not the one in src.
    const Symbol buffer = ctx.Clone(src.AST().GlobalVariables()[0]->name->symbol);
    utils::Vector<const ast::Parameter*, 1> params{
        b.create<ast::Parameter>(Source{}, b.Ident("offset"), b.ty.u32(), utils::Empty)};
    // The null body makes the helper a bare declaration, so the kFunctionHasNoBody attribute has
    // to go with the intrinsic for the program to pass validation.
    b.AST().AddFunction(b.create<ast::Function>(
        Source{}, b.Ident("sb_load"), std::move(params), b.ty.f32(), nullptr,
        utils::Vector<const ast::Attribute*, 2>{
            b.create<Intrinsic>(Op::kLoad, DataType::kF32, builtin::AddressSpace::kStorage,
                                b.Expr(buffer)),
            b.create<ast::DisableValidationAttribute>(ast::ValidationKind::kFunctionHasNoBody)},
        utils::Empty));
    ctx.Clone();
    Program first(std::move(b));
    ASSERT_TRUE(first.IsValid()) << Errors(first);
    EXPECT_NE(Str(first).find("@internal(intrinsic_load_storage_f32) "
                              "@internal(disable_validation__function_has_no_body)\n"
                              "fn sb_load(offset : u32) -> f32\n"),
              std::string::npos)
        << Str(first);

    // A plain clone with no transform in between: the attribute itself has to carry over its op,
    // type and address space and clone its buffer expression.
    ProgramBuilder b2;
    CloneContext ctx2{&b2, &first, /* premap_symbols */ true};
    ctx2.Clone();
    Program second(std::move(b2));
    ASSERT_TRUE(second.IsValid()) << Errors(second);
    const auto intrinsics = Find<Intrinsic>(second);
    ASSERT_EQ(intrinsics.size(), 1u);
    const Intrinsic* attr = intrinsics[0];
    EXPECT_EQ(attr->op, Op::kLoad);
    EXPECT_EQ(attr->type, DataType::kF32);
    EXPECT_EQ(attr->address_space, builtin::AddressSpace::kStorage);
    EXPECT_EQ(attr->program_id, second.ID());
    // The program ids tell a cloned node from a shared one: a buffer expression taken over
    // unchanged would still have the id of first, though its symbol name would look right.
    EXPECT_EQ(attr->Buffer()->program_id, second.ID());
    EXPECT_EQ(attr->Buffer()->identifier->symbol.Name(), "sb");
    // Cloning must also leave the attribute in the source program pointing at its own buffer
    // expression.
    EXPECT_EQ(Find<Intrinsic>(first)[0]->Buffer()->program_id, first.ID());
}

/// Runs the transform; the output holds bodiless helpers that the WGSL reader does not take
/// back, so the returned program's validity is checked instead of a re-read.
std::string RunDecompose(test::TransformTestBase& t, const std::string& wgsl) {
    Program src = t.Parse(wgsl);
    EXPECT_TRUE(src.IsValid()) << test::TransformTestBase::Errors(src);
    DataMap in, out;
    // Apply gives nullopt when it declines the program. That is reported as <skipped>, so a test
    // can tell it from a copy in which nothing was rewritten.
    std::optional<Program> result = DecomposeMemoryAccess().Apply(&src, in, out);
    if (!result) {
        return "<skipped>";
    }
    // The diagnostics are part of the returned text, which lets a test expect a refusal by its
    // exact message.
    if (!result->IsValid()) {
        return "<invalid> " + test::TransformTestBase::Errors(*result);
    }
    return test::TransformTestBase::Str(*result);
}

TEST_F(DecomposeMemoryAccessTest, ScalarLoadThroughIndex) {
    // pad takes 16 bytes and arr has a stride of 4, so sb.arr[i] lies at 16 + 4 * i. The helper's
    // offset is a u32, hence the conversion of the signed index.
    EXPECT_EQ(RunDecompose(*this, R"(
struct SB { pad : vec4<f32>, arr : array<f32, 8> }
@group(0) @binding(0) var<storage, read_write> sb : SB;
fn f(i : i32) -> f32 { return sb.arr[i]; }
)"),
              R"(struct SB {
  pad : vec4<f32>,
  arr : array<f32, 8>,
}

@group(0) @binding(0) var<storage, read_write> sb : SB;

@internal(intrinsic_load_storage_f32) @internal(disable_validation__function_has_no_body)
fn sb_load(offset : u32) -> f32

fn f(i : i32) -> f32 {
  return sb_load((16u + (4u * u32(i))));
}
)");
}

// A read, placed after "let x =", and the text it must turn into. The intrinsic field is the data
// type part of the helper's internal name, so it also pins down how much is loaded.
struct OffsetCase {
    const char* name;
    const char* read;
    const char* call;  // the load call that replaces the read
    const char* intrinsic;
};

class DecomposeMemoryAccessOffsets : public DecomposeMemoryAccessTest,
                                     public ::testing::WithParamInterface<OffsetCase> {};

// Offsets follow the WGSL memory layout.
TEST_P(DecomposeMemoryAccessOffsets, LoadsAtLayoutOffset) {
    const OffsetCase& c = GetParam();
    // The members start at v 0, a 16, arr 24, m 64, h 112 and rt 120. arr ends at 56, but a matrix
    // with vec3<f32> columns is aligned to 16, so m moves up to 64. Adding, moving or resizing a
    // member shifts the expected offsets of those behind it.
    const std::string out = RunDecompose(*this, std::string(R"(
enable f16;
struct A { x : f32, b : f32 }
struct SB { v : vec4<f32>, a : A, arr : array<vec2<f32>, 4>, m : mat3x3<f32>, h : vec4<f16>, rt : array<f32> }
@group(0) @binding(0) var<storage, read_write> sb : SB;
fn f(i : i32, u : u32) {
  let x = )") + c.read + R"(;
}
)");
    EXPECT_NE(out.find(std::string("let x = ") + c.call + ";"), std::string::npos) << out;
    EXPECT_NE(out.find(std::string("@internal(intrinsic_load_storage_") + c.intrinsic + ")"),
              std::string::npos)
        << out;
}

// A constant index folds into the offset, 24 + 3 * 8 = 48, while a dynamic one leaves a sum in the
// code. sb.m[2][1] is 64 + 2 * 16 + 4 = 100, since a vec3<f32> column advances by 16 bytes, and
// sb.h.y is 112 + 2 = 114. The swizzle loads the whole vector and picks its components from the
// result.
INSTANTIATE_TEST_SUITE_P(
    ,
    DecomposeMemoryAccessOffsets,
    ::testing::Values(OffsetCase{"VectorComponent", "sb.v.y", "sb_load(4u)", "f32"},
                      OffsetCase{"NestedMember", "sb.a.b", "sb_load(20u)", "f32"},
                      OffsetCase{"ConstantIndex", "sb.arr[3]", "sb_load(48u)", "vec2_f32"},
                      OffsetCase{"DynamicIndex", "sb.arr[i]", "sb_load((24u + (8u * u32(i))))",
                                 "vec2_f32"},
                      OffsetCase{"MatrixColumn", "sb.m[1]", "sb_load(80u)", "vec3_f32"},
                      OffsetCase{"MatrixElement", "sb.m[2][1]", "sb_load(100u)", "f32"},
                      OffsetCase{"F16Component", "sb.h.y", "sb_load(114u)", "f16"},
                      OffsetCase{"RuntimeArray", "sb.rt[u]", "sb_load((120u + (4u * u)))", "f32"},
                      OffsetCase{"Swizzle", "sb.v.xy", "sb_load(0u).xy", "vec4_f32"}),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return info.param.name; });

// A buffer that no function names leaves nothing to do; one that only arrayLength() names is
// copied (CalculateArrayLength relies on the copy's node order).
TEST_F(DecomposeMemoryAccessTest, DeclinesWhenNoFunctionNamesABuffer) {
    // Both a storage and a uniform buffer are declared, but f reads only the private variable, so
    // declaring buffers is not enough to make the step run.
    EXPECT_EQ(RunDecompose(*this, R"(
struct SB { x : f32 }
@group(0) @binding(0) var<storage, read_write> sb : SB;
@group(0) @binding(1) var<uniform> u : SB;
var<private> p : f32;
fn f() -> f32 { return p; }
)"),
              "<skipped>");
    EXPECT_NE(RunDecompose(*this, R"(
struct SB { x : f32, rt : array<f32> }
@group(0) @binding(0) var<storage, read_write> sb : SB;
fn f() -> u32 { return arrayLength(&sb.rt); }
)"),
              "<skipped>");
}

// Each helper stands right before the function whose clone made it, in the order made, with
// the helpers a structure load needs ahead of its own.
TEST_F(DecomposeMemoryAccessTest, HelpersStandBeforeTheFunctionThatMadeThem) {
    // In S, b is aligned to 8 and ends at 16, so x lies at 16. The load of S takes the name
    // sb_load_1 before its members take sb_load_2 and sb_load_3, yet it is declared after them
    // because its body calls them; that is why the numbers are out of order.
    EXPECT_EQ(RunDecompose(*this, R"(
struct S { a : f32, b : vec2<u32> }
struct SB { s : S, x : i32 }
@group(0) @binding(0) var<storage, read_write> sb : SB;
fn first() -> i32 { return sb.x; }
fn second() -> S { return sb.s; }
)"),
              R"(struct S {
  a : f32,
  b : vec2<u32>,
}

struct SB {
  s : S,
  x : i32,
}

@group(0) @binding(0) var<storage, read_write> sb : SB;

@internal(intrinsic_load_storage_i32) @internal(disable_validation__function_has_no_body)
fn sb_load(offset : u32) -> i32

fn first() -> i32 {
  return sb_load(16u);
}

@internal(intrinsic_load_storage_f32) @internal(disable_validation__function_has_no_body)
fn sb_load_2(offset : u32) -> f32

@internal(intrinsic_load_storage_vec2_u32) @internal(disable_validation__function_has_no_body)
fn sb_load_3(offset : u32) -> vec2<u32>

fn sb_load_1(offset : u32) -> S {
  return S(sb_load_2((offset + 0u)), sb_load_3((offset + 8u)));
}

fn second() -> S {
  return sb_load_1(0u);
}
)");
}

TEST_F(DecomposeMemoryAccessTest, ArrayLengthUnchangedAndStoreBeforeLoad) {
    // The argument of arrayLength is a member access on a buffer but must not become a load: the
    // call needs the array in the buffer, not a value read from it.
    const std::string rt = RunDecompose(*this, R"(
struct SB { x : f32, rt : array<f32> }
@group(0) @binding(0) var<storage, read_write> sb : SB;
fn f() -> u32 { return arrayLength(&sb.rt); }
)");
    EXPECT_NE(rt.find("return arrayLength(&(sb.rt));"), std::string::npos) << rt;

    // The store helper is made before the helper for the right-hand side, so buf_store is declared
    // first, although at run time buf_load(4u) is an argument and runs before the store.
    const std::string out = RunDecompose(*this, R"(
struct SB { a : f32, b : f32 }
@group(0) @binding(0) var<storage, read_write> buf : SB;
fn f() { buf.a = buf.b; }
)");
    EXPECT_NE(
        out.find(
            R"(@internal(intrinsic_store_storage_f32) @internal(disable_validation__function_has_no_body)
fn buf_store(offset : u32, value : f32)

@internal(intrinsic_load_storage_f32) @internal(disable_validation__function_has_no_body)
fn buf_load(offset : u32) -> f32

fn f() {
  buf_store(0u, buf_load(4u));
})"),
        std::string::npos)
        << out;
}

TEST_F(DecomposeMemoryAccessTest, ArrayMatrixAndStructureHelpers) {
    // In Inner, x takes 4 bytes and the matrix is aligned to 16, so m lies at 16. Each let or
    // assignment moves a whole composite, which takes a helper with a body on top of the bodiless
    // ones.
    const std::string out = RunDecompose(*this, R"(
struct Inner { x : u32, m : mat2x3<f32> }
struct SB { a : array<vec4<f32>, 4>, s : Inner }
@group(0) @binding(0) var<storage, read_write> sb : SB;
fn f() {
  let a = sb.a;
  sb.a = a;
  let s = sb.s;
}
)");
    // An array with a count is loaded in a loop, one element per 16-byte stride, through the
    // helper for a single vec4<f32>. The outer helper took the name sb_load first, but the element
    // helper is declared ahead of it.
    EXPECT_NE(out.find(R"(fn sb_load_1(offset : u32) -> vec4<f32>

fn sb_load(offset : u32) -> array<vec4<f32>, 4u> {
  var arr : array<vec4<f32>, 4u>;
  for(var i = 0u; (i < 4u); i = (i + 1u)) {
    arr[i] = sb_load_1((offset + (i * 16u)));
  }
  return arr;
}
)"),
              std::string::npos)
        << out;
    // The store mirrors the load and indexes a local copy of the value parameter. Its counter is
    // i_1 because the load helper already took i, so swapping the statements of f would change
    // these names.
    EXPECT_NE(out.find(R"(fn sb_store(offset : u32, value : array<vec4<f32>, 4u>) {
  var array_1 = value;
  for(var i_1 = 0u; (i_1 < 4u); i_1 = (i_1 + 1u)) {
    sb_store_1((offset + (i_1 * 16u)), array_1[i_1]);
  }
}
)"),
              std::string::npos)
        << out;
    // A structure needs no loop: a constructor call loads the members in order, with each member's
    // own offset added to the one passed in.
    EXPECT_NE(out.find(R"(fn sb_load_2(offset : u32) -> Inner {
  return Inner(sb_load_3((offset + 0u)), sb_load_4((offset + 16u)));
}
)"),
              std::string::npos)
        << out;
    // Both columns go through the same helper, sb_load_5, at 0 and 16: a vec3<f32> column holds 12
    // bytes but the next one starts 16 further on.
    EXPECT_NE(out.find(R"(fn sb_load_4(offset : u32) -> mat2x3<f32> {
  return mat2x3<f32>(sb_load_5((offset + 0u)), sb_load_5((offset + 16u)));
}
)"),
              std::string::npos)
        << out;
}

// The helpers that load and store arrays with a count loop over the elements: the step declares
// that it changes the loops exactly where it moves such a value, so that a step that lowers loops
// (ForLoopToLoop) does not share its clone there.
TEST_F(DecomposeMemoryAccessTest, ChangesTheLoopsWhereItMovesWholeArrays) {
    struct Case {
        const char* body;
        bool loops;
    };
    // Inner counts because it contains an array, so moving the whole structure moves that array
    // too. Not counted are single elements, a matrix, which is taken apart by column in one
    // constructor call, and an array in function memory that is merely filled from a buffer
    // element.
    const Case cases[] = {
        {"let a = b.arr;", true},     {"b.arr = array<u32, 4>();", true},
        {"let s = b.inner;", true},   {"b.inner = Inner();", true},
        {"let x = b.arr[1];", false}, {"b.rt[0] = u32(b.m[0].x);", false},
        {"let m = b.m;", false},      {"var a = array<u32, 4>(); a[0] = b.rt[0];", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Program src = Parse(std::string(R"(
struct Inner { v : array<u32, 2> }
struct SB { arr : array<u32, 4>, inner : Inner, m : mat2x2<f32>, rt : array<u32> }
@group(0) @binding(0) var<storage, read_write> b : SB;
fn f() { )") + c.body + " }\n");
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        // Changes returns a set of aspect bits; the other bits are masked out, so this test says
        // nothing about them.
        EXPECT_EQ((DecomposeMemoryAccess().Changes(&src, DataMap{}) & kLoops) != 0, c.loops);
    }
}

// The same answer where the module's buffers are of other shapes: the arrays with a count that
// a buffer holds may lie in a uniform buffer, in the element of a runtime-sized array, or behind
// a pointer parameter; an array outside of any buffer is moved by no helper.
TEST_F(DecomposeMemoryAccessTest, ChangesTheLoopsWhereABufferHoldsAnArray) {
    struct Case {
        const char* module;
        bool loops;
    };
    // The second module copies whole arrays, but between private and workgroup memory. In the
    // fourth, b[0] is a single element and still needs a loop, because it is an E with an array
    // inside. The last declares no buffer variable at all, so the pointer parameter alone has to
    // lead to the answer.
    const Case cases[] = {
        {R"(struct S { v : vec4<f32>, rt : array<u32> }
@group(0) @binding(0) var<storage, read_write> b : S;
fn f() { let v = b.v; b.rt[1] = 2u; })",
         false},
        {R"(var<private> p : array<u32, 4>;
var<workgroup> w : array<u32, 4>;
@group(0) @binding(0) var<storage, read_write> b : array<u32>;
fn f() { let a = p; w = a; b[0] = p[1]; })",
         false},
        {R"(struct U { a : array<vec4<f32>, 2> }
@group(0) @binding(0) var<uniform> u : U;
fn f() { let a = u.a; })",
         true},
        {R"(struct E { a : array<u32, 2> }
@group(0) @binding(0) var<storage, read_write> b : array<E>;
fn f() { let e = b[0]; })",
         true},
        {R"(enable quorvane_experimental_full_ptr_parameters;
fn f(p : ptr<storage, array<u32, 4>, read>) { let a = *p; })",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        Program src = Parse(c.module);
        ASSERT_TRUE(src.IsValid()) << Errors(src);
        EXPECT_EQ((DecomposeMemoryAccess().Changes(&src, DataMap{}) & kLoops) != 0, c.loops);
    }
}

TEST_F(DecomposeMemoryAccessTest, Atomics) {
    // x takes 4 bytes, so count lies at offset 4. Both atomicAdd calls have to use the same
    // helper, and the parentheses around sb.count in the last one must make no difference.
    const std::string out = RunDecompose(*this, R"(
struct SB { x : f32, count : atomic<u32> }
@group(0) @binding(0) var<storage, read_write> sb : SB;
fn f() {
  let a = atomicAdd(&sb.count, 1u);
  let b = atomicCompareExchangeWeak(&sb.count, 0u, 1u);
  let c = atomicAdd(&(sb.count), 2u);
}
)");
    // The name of an atomic helper joins the buffer's name and the builtin's with no underscore
    // between them. The arguments after the pointer follow the offset as param_1 and so on.
    EXPECT_NE(
        out.find(
            R"(@internal(intrinsic_atomic_add_storage_u32) @internal(disable_validation__function_has_no_body)
fn sbatomicAdd(offset : u32, param_1 : u32) -> u32
)"),
        std::string::npos)
        << out;
    // This builtin returns a structure, so the step has to declare that type in the module for the
    // helper to name it as its return type.
    EXPECT_NE(out.find(R"(struct atomic_compare_exchange_weak_ret_type {
  old_value : u32,
  exchanged : bool,
}

@internal(intrinsic_atomic_compare_exchange_weak_storage_u32) @internal(disable_validation__function_has_no_body)
fn sbatomicCompareExchangeWeak(offset : u32, param_1 : u32, param_2 : u32) -> atomic_compare_exchange_weak_ret_type
)"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("let a = sbatomicAdd(4u, 1u);"), std::string::npos) << out;
    EXPECT_NE(out.find("let b = sbatomicCompareExchangeWeak(4u, 0u, 1u);"), std::string::npos)
        << out;
    EXPECT_NE(out.find("let c = sbatomicAdd(4u, 2u);"), std::string::npos) << out;
}

// A pointer parameter into a buffer is DirectVariableAccess's to remove: left in, a call would
// pass the whole buffer.
TEST_F(DecomposeMemoryAccessTest, RefusesBufferPointerParameters) {
    // The enable lets the source declare pointer parameters into storage and uniform memory; the
    // function-memory pointer in the last case does without it.
    const std::string enable = "enable quorvane_experimental_full_ptr_parameters;\n";
    // A refusal comes back as a program with an error, not as a skip, so it cannot be mistaken for
    // a module with nothing to do.
    EXPECT_EQ(RunDecompose(*this, enable + R"(
@group(0) @binding(0) var<storage, read_write> buf : array<u32>;
fn store(p : ptr<storage, array<u32>, read_write>, i : u32) { (*p)[i] = 1u; }
@compute @workgroup_size(1) fn main() { store(&buf, 0u); }
)"),
              "<invalid> DecomposeMemoryAccess cannot take the pointer parameter 'p' into the "
              "'storage' address space: run DirectVariableAccess first\n");
    EXPECT_EQ(RunDecompose(*this, enable + R"(
struct S { a : vec4<u32> }
@group(0) @binding(0) var<uniform> u : S;
fn load(q : ptr<uniform, S>) -> u32 { return (*q).a.x; }
@compute @workgroup_size(1) fn main() { _ = load(&u); }
)"),
              "<invalid> DecomposeMemoryAccess cannot take the pointer parameter 'q' into the "
              "'uniform' address space: run DirectVariableAccess first\n");
    // A pointer into function memory is no buffer access.
    EXPECT_THAT(RunDecompose(*this, R"(
@group(0) @binding(0) var<storage, read_write> buf : array<u32>;
fn assign(p : ptr<function, u32>) { *p = buf[0]; }
@compute @workgroup_size(1) fn main() { var x = 0u; assign(&x); }
)"),
                testing::Not(testing::StartsWith("<invalid>")));
}

TEST_F(DecomposeMemoryAccessTest, SkipsWithoutBuffers) {
    EXPECT_EQ(RunDecompose(*this, "var<private> p : f32;\nfn f() -> f32 { return p; }"),
              "<skipped>");
}

// A question put to FusesAfter: with this program, and these aspects changed by the steps before,
// may the step join their span?
struct DecomposeFusesCase {
    const char* name;
    const char* wgsl;
    /// What the steps before it change
    Aspects earlier;
    bool fuses;
};

class DecomposeMemoryAccessFusesTest : public ::testing::TestWithParam<DecomposeFusesCase>,
                                       public test::TransformTestBase {};

// It joins the span after the clamps and the entry points' interface whatever the program does
// with its buffers; after the expansion of compound assignments only where none updates a buffer.
TEST_P(DecomposeMemoryAccessFusesTest, FusesAfter) {
    Program src = Parse(GetParam().wgsl);
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // The program is passed with its compound assignments still in place, so the answer has to
    // come from looking at what they update, not from an expanded form.
    const DecomposeMemoryAccess decompose;
    EXPECT_EQ(decompose.FusesAfter(GetParam().earlier, &src, DataMap{}), GetParam().fuses);
}

// Both += and ++ update an element of the buffer, so expanding them yields separate reads and
// writes of b that the source does not spell out.
constexpr const char* kCompoundStoreToBuffer =
    R"(@group(0) @binding(0) var<storage, read_write> b : array<i32, 4>;
@compute @workgroup_size(1) fn main() { b[1] += 2; b[2]++; }
)";

// The compound assignment updates p and merely reads b, and the store to b[2] is a plain one, so
// the expansion leaves the accesses to the buffer as they are.
constexpr const char* kCompoundStoreToPrivate =
    R"(@group(0) @binding(0) var<storage, read_write> b : array<i32, 4>;
var<private> p : i32;
@compute @workgroup_size(1) fn main() { p += b[1]; b[2] = p; }
)";

// An earlier set of 0 means that nothing was changed before. The buffer update alone does not
// prevent joining: the same program gives true after the clamps and false once
// kCompoundAssignments is in the set. kOtherAspects gives false even for the program whose
// compound assignment stays outside the buffer.
INSTANTIATE_TEST_SUITE_P(
    ,
    DecomposeMemoryAccessFusesTest,
    ::testing::Values(
        DecomposeFusesCase{"First", kCompoundStoreToBuffer, 0, true},
        DecomposeFusesCase{"AfterClampsOfABufferUpdate", kCompoundStoreToBuffer,
                           kIndexClamps | kEntryPointInterface | kBuiltinCalls, true},
        DecomposeFusesCase{"AfterCompoundAssignmentsToABuffer", kCompoundStoreToBuffer,
                           kIndexClamps | kCompoundAssignments, false},
        DecomposeFusesCase{"AfterCompoundAssignmentsElsewhere", kCompoundStoreToPrivate,
                           kIndexClamps | kCompoundAssignments, true},
        DecomposeFusesCase{"AfterOtherAspects", kCompoundStoreToPrivate, kOtherAspects, false}),
    [](const ::testing::TestParamInfo<DecomposeFusesCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
