/*
 * Checks the transform by comparing the complete written output with expected text. A table of
 * programs drives two parameterised tests: one runs each program with both pointer switches on,
 * the other with no configuration record at all. Both go through one helper, which puts the enable
 * directive in front of the program and cuts it off the result again, so the table holds only the
 * text that follows it. A separate test gives the transform a program without the directive and
 * expects it to decline. Since whole strings are compared, spacing, added parentheses, generated
 * names and the order of declarations all count.
 */
#include "vesk/transform/direct_variable_access.h"

#include <string>

#include "gtest/gtest.h"
#include "vesk/transform/test_support.h"

namespace vesk::transform {
namespace {

// Ends in a newline so that the program can follow directly. Run() also builds from it the prefix
// that it strips from the output.
constexpr const char* kEnable = "enable quorvane_experimental_full_ptr_parameters;\n";

/// A case: a program (after the enable directive, which the output keeps) and its written
/// result after the directive, with both switches on (SPIR-V chain) and without a configuration
/// (HLSL chain). "<skipped>" stands for the empty optional.
struct Case {
    // Becomes the last part of the test name through the lambda at the end of the instantiation,
    // for example DirectVariableAccess/DirectVariableAccessTest.SpirvChain/PrivatePointer.
    // GoogleTest therefore needs it to be unique in the table and made of letters and digits only.
    const char* name;
    // Must not contain the enable directive, as Run() adds it. The same text serves both chains,
    // so one program can show a pointer that is rewritten in one chain and kept in the other.
    const char* wgsl;
    // Result with private and function pointers rewritten too. Such a pointer turns into a base
    // pointer plus indices: c(&v[i]) becomes c_F_X(&(v), F_X_1(u32(i))). Where the path has no
    // index, as in f(&P), the variant f_F keeps its single pointer parameter under the old name.
    // Variants are told apart by the type of the origin variable, not by the variable: &P[i] and
    // &Q[1] share a_F_X because both arrays have two elements, while a four-element array gets
    // a_F_X_1.
    const char* spirv_chain;
    // Result with both switches off. Private and function pointers stay as written apart from the
    // parentheses the writer adds, so c(&v[i]) comes out as c(&(v[i])), while storage and uniform
    // pointers are still replaced. Null (kSame) means that this chain is expected to give the same
    // text as spirv_chain, not that the program comes out unchanged.
    const char* hlsl_chain;
};

// Takes its parameter from the Case table and the means to run a transform from TransformTestBase.
// Both chains share it, so they differ only in the flag they hand to Run().
class DirectVariableAccessTest : public ::testing::TestWithParam<Case>,
                                 public test::TransformTestBase {
  protected:
    // Returns the program written after the transform, without the leading directive, or the
    // "<skipped>" text when the transform gives no program.
    std::string Run(const std::string& wgsl, bool switches_on) {
        DataMap inputs;
        // With the flag off the record is left out rather than added with false values, so the
        // HLSL chain also covers the defaults used when no Config is present.
        if (switches_on) {
            // The values follow the order of the fields in Options: private pointers first, then
            // function pointers.
            inputs.Add<DirectVariableAccess::Config>(DirectVariableAccess::Options{true, true});
        }
        std::string out = RunTransform(DirectVariableAccess(), kEnable + wgsl, inputs);
        // The writer puts a blank line after the directive, so the prefix to strip is the
        // directive, its newline and one more newline.
        const std::string enable = std::string(kEnable) + "\n";
        // Strips only on an exact match. Output that starts otherwise, such as "<skipped>", is
        // returned whole, so a mismatch shows the real text. An output shorter than the prefix is
        // fine too: compare() clips the range and reports a difference.
        if (out.compare(0, enable.size(), enable) == 0) {
            out = out.substr(enable.size());
        }
        return out;
    }
};

// TEST_F supplies no parameter and GoogleTest does not let one suite mix it with TEST_P, so the
// test outside the table needs a fixture of its own.
class DirectVariableAccessSkipTest : public ::testing::Test, public test::TransformTestBase {};

// Both switches are on and the program passes function and private pointers, so the absent
// directive is what makes the transform decline. It calls RunTransform() directly because Run()
// would add the directive.
TEST_F(DirectVariableAccessSkipTest, WithoutTheExtension) {
    DataMap inputs;
    inputs.Add<DirectVariableAccess::Config>(DirectVariableAccess::Options{true, true});
    EXPECT_EQ(RunTransform(DirectVariableAccess(), R"(
fn f(p : ptr<function, i32>) { *p = 1; }
var<private> P : i32;
fn h(p : ptr<private, i32>) -> i32 { return *p; }
fn g() { var a = 1i; f(&a); _ = h(&P); }
)",
                           inputs),
              "<skipped>");
}

TEST_P(DirectVariableAccessTest, SpirvChain) {
    EXPECT_EQ(Run(GetParam().wgsl, true), GetParam().spirv_chain);
}

TEST_P(DirectVariableAccessTest, HlslChain) {
    // Falls back to the other column when the case has no HLSL text of its own. This must come
    // before the comparison, since a std::string cannot be compared with a null pointer.
    const char* expected = GetParam().hlsl_chain ? GetParam().hlsl_chain : GetParam().spirv_chain;
    EXPECT_EQ(Run(GetParam().wgsl, false), expected);
}

/// Written as its own output: nothing changes in either chain.
constexpr const char* kSame = nullptr;

// Things to know when adding a case: a signed run-time index is wrapped, as in a_X(u32(i)), while
// u32 values and literals are passed bare, as in F_X_4(i) and buf_X(1). &buf[i] and &buf[1] have
// the same path shape and so share mid_buf_X. A callee's own indices come first when it calls on:
// mid passes buf_X_v_X(p[0u], i). An index held by a let is saved in ptr_index_save before later
// writes can change it. Generated names that are already taken get a counter, such as p_base_1,
// and each alias is expected ahead of the function that uses it.
INSTANTIATE_TEST_SUITE_P(
    DirectVariableAccess,
    DirectVariableAccessTest,
    ::testing::Values(
        Case{"StorageMemberAndIndex",
             R"(struct str {
  arr : array<i32, 4>,
}

@group(0) @binding(0) var<storage> S : str;

fn a(pre : i32, p : ptr<storage, i32>, post : i32) -> i32 {
  return *p;
}

fn b() {
  a(10, &S.arr[3], 20);
}
)",
             R"(struct str {
  arr : array<i32, 4>,
}

@group(0) @binding(0) var<storage> S : str;

alias S_arr_X = array<u32, 1u>;

fn a_S_arr_X(pre : i32, p : S_arr_X, post : i32) -> i32 {
  return S.arr[p[0]];
}

fn b() {
  a_S_arr_X(10, S_arr_X(3), 20);
}
)",
             kSame},
        Case{"FunctionPointer",
             R"(fn c(p : ptr<function, i32>) -> i32 {
  return *p;
}

fn d(i : i32) {
  var v : array<i32, 4>;
  c(&v[i]);
}
)",
             R"(alias F_X = array<u32, 1u>;

fn c_F_X(p_base : ptr<function, array<i32, 4u>>, p_indices : F_X) -> i32 {
  return (*(p_base))[p_indices[0]];
}

alias F_X_1 = array<u32, 1u>;

fn d(i : i32) {
  var v : array<i32, 4>;
  c_F_X(&(v), F_X_1(u32(i)));
}
)",
             R"(fn c(p : ptr<function, i32>) -> i32 {
  return *(p);
}

fn d(i : i32) {
  var v : array<i32, 4>;
  c(&(v[i]));
}
)"},
        Case{"DynamicIndicesShareOneVariantAndSavedIndex",
             R"(@group(0) @binding(0) var<storage, read_write> a : array<i32, 4>;

fn f(p : ptr<storage, i32, read_write>) {
  *p = 5;
}

fn g(i : i32, j : i32) {
  f(&a[i]);
  f(&a[j]);
}

@compute @workgroup_size(1)
fn main() {
  var i = 0;
  let p = &a[i];
  i = 1;
  f(p);
}
)",
             R"(@group(0) @binding(0) var<storage, read_write> a : array<i32, 4>;

alias a_X = array<u32, 1u>;

fn f_a_X(p : a_X) {
  a[p[0]] = 5;
}

fn g(i : i32, j : i32) {
  f_a_X(a_X(u32(i)));
  f_a_X(a_X(u32(j)));
}

@compute @workgroup_size(1)
fn main() {
  var i = 0;
  let ptr_index_save = i;
  let p = &(a[ptr_index_save]);
  i = 1;
  f_a_X(a_X(u32(ptr_index_save)));
}
)",
             kSame},
        Case{"UncalledStorageFunctionIsRemoved",
             R"(@group(0) @binding(0) var<storage, read_write> a : i32;

fn f(p : ptr<storage, i32, read_write>) {
  *p = 1;
}

fn g(q : ptr<function, i32>, r : ptr<storage, i32, read_write>) {
  *q = *r;
}

fn k(q : ptr<function, i32>, r : ptr<private, i32>) {
  *q = *r;
}
)",
             R"(@group(0) @binding(0) var<storage, read_write> a : i32;

fn k(q : ptr<function, i32>, r : ptr<private, i32>) {
  *(q) = *(r);
}
)",
             kSame},
        Case{"KeptPointerParameterIsPassedOnAsWritten",
             R"(fn g(q : ptr<function, i32>) -> i32 {
  return *q;
}

fn u(p : ptr<function, i32>) -> i32 {
  return g(p);
}
)",
             R"(fn g(q : ptr<function, i32>) -> i32 {
  return *(q);
}

fn u(p : ptr<function, i32>) -> i32 {
  return g(p);
}
)",
             kSame},
        Case{"PrivatePointer",
             R"(var<private> P : i32;

fn f(p : ptr<private, i32>) -> i32 {
  return *p;
}

fn g() -> i32 {
  return f(&P);
}
)",
             R"(var<private> P : i32;

fn f_F(p : ptr<private, i32>) -> i32 {
  return *(p);
}

fn g() -> i32 {
  return f_F(&(P));
}
)",
             R"(var<private> P : i32;

fn f(p : ptr<private, i32>) -> i32 {
  return *(p);
}

fn g() -> i32 {
  return f(&(P));
}
)"},
        Case{"SavedIndexThatIsItselfARewrittenChain",
             R"(@group(0) @binding(0) var<storage, read_write> a : array<i32, 4>;

@group(0) @binding(1) var<storage, read_write> idx : i32;

fn f(p : ptr<storage, i32, read_write>) {
  *p = 5;
}

fn h(q : ptr<storage, i32, read_write>) {
  let p = &a[*q];
  *q = 1;
  f(p);
  f(p);
}

@compute @workgroup_size(1)
fn main() {
  h(&idx);
}
)",
             R"(@group(0) @binding(0) var<storage, read_write> a : array<i32, 4>;

@group(0) @binding(1) var<storage, read_write> idx : i32;

alias a_X = array<u32, 1u>;

fn f_a_X(p : a_X) {
  a[p[0]] = 5;
}

fn h_idx() {
  let ptr_index_save = idx;
  let p = &(a[ptr_index_save]);
  idx = 1;
  f_a_X(a_X(u32(ptr_index_save)));
  f_a_X(a_X(u32(ptr_index_save)));
}

@compute @workgroup_size(1)
fn main() {
  h_idx();
}
)",
             kSame},
        Case{"TwoLevelsForwardIndices",
             R"(struct S {
  v : array<vec4<f32>, 4>,
}

@group(0) @binding(0) var<storage, read_write> buf : array<S, 8>;

@group(0) @binding(1) var<uniform> U : S;

fn leaf(p : ptr<storage, vec4<f32>, read_write>) -> f32 {
  return (*p).x;
}

fn mid(p : ptr<storage, S, read_write>, i : u32) -> f32 {
  return leaf(&(*p).v[i]);
}

fn top(u : ptr<uniform, S>) -> vec4<f32> {
  return (*u).v[2];
}

fn main(i : i32) {
  _ = mid(&buf[i], 3u);
  _ = mid(&buf[1], 2u);
  _ = top(&U);
}
)",
             R"(struct S {
  v : array<vec4<f32>, 4>,
}

@group(0) @binding(0) var<storage, read_write> buf : array<S, 8>;

@group(0) @binding(1) var<uniform> U : S;

alias buf_X_v_X = array<u32, 2u>;

fn leaf_buf_X_v_X(p : buf_X_v_X) -> f32 {
  return buf[p[0]].v[p[1]].x;
}

alias buf_X = array<u32, 1u>;

fn mid_buf_X(p : buf_X, i : u32) -> f32 {
  return leaf_buf_X_v_X(buf_X_v_X(p[0u], i));
}

fn top_U() -> vec4<f32> {
  return U.v[2];
}

fn main(i : i32) {
  _ = mid_buf_X(buf_X(u32(i)), 3u);
  _ = mid_buf_X(buf_X(1), 2u);
  _ = top_U();
}
)",
             kSame},
        Case{"PrivateAndFunctionVariables",
             R"(var<private> P : array<i32, 2>;

var<private> Q : array<i32, 2>;

fn a(p : ptr<private, i32>) -> i32 {
  return *p;
}

fn b(p : ptr<function, i32>) -> i32 {
  return *p;
}

fn main(i : u32) {
  var F : array<i32, 2>;
  _ = a(&P[i]);
  _ = a(&Q[1]);
  _ = b(&F[i]);
  _ = b(&F[0]);
  let r = &F;
  _ = b(&(*r)[i]);
}
)",
             R"(var<private> P : array<i32, 2>;

var<private> Q : array<i32, 2>;

alias F_X = array<u32, 1u>;

fn a_F_X(p_base : ptr<private, array<i32, 2u>>, p_indices : F_X) -> i32 {
  return (*(p_base))[p_indices[0]];
}

alias F_X_1 = array<u32, 1u>;

fn b_F_X(p_base : ptr<function, array<i32, 2u>>, p_indices : F_X_1) -> i32 {
  return (*(p_base))[p_indices[0]];
}

alias F_X_2 = array<u32, 1u>;

alias F_X_3 = array<u32, 1u>;

alias F_X_4 = array<u32, 1u>;

fn main(i : u32) {
  var F : array<i32, 2>;
  _ = a_F_X(&(P), F_X_2(i));
  _ = a_F_X(&(Q), F_X_3(1));
  _ = b_F_X(&(F), F_X_4(i));
  _ = b_F_X(&(F), F_X_4(0));
  let r = &(F);
  _ = b_F_X(&(F), F_X_4(i));
}
)",
             R"(var<private> P : array<i32, 2>;

var<private> Q : array<i32, 2>;

fn a(p : ptr<private, i32>) -> i32 {
  return *(p);
}

fn b(p : ptr<function, i32>) -> i32 {
  return *(p);
}

fn main(i : u32) {
  var F : array<i32, 2>;
  _ = a(&(P[i]));
  _ = a(&(Q[1]));
  _ = b(&(F[i]));
  _ = b(&(F[0]));
  let r = &(F);
  _ = b(&((*(r))[i]));
}
)"},
        Case{"BuiltinPointerArgumentsAreNotPlanned",
             R"(@group(0) @binding(0) var<storage, read_write> c : array<atomic<i32>, 4>;

fn f(p : ptr<storage, atomic<i32>, read_write>) -> i32 {
  return atomicAdd(p, 1i);
}

fn g() {
  _ = atomicAdd(&c[1], 1i);
  _ = f(&c[2]);
}
)",
             R"(@group(0) @binding(0) var<storage, read_write> c : array<atomic<i32>, 4>;

alias c_X = array<u32, 1u>;

fn f_c_X(p : c_X) -> i32 {
  return atomicAdd(&(c[p[0]]), 1i);
}

fn g() {
  _ = atomicAdd(&(c[1]), 1i);
  _ = f_c_X(c_X(2));
}
)",
             kSame},
        Case{"CoincidingNamesGetCounters",
             R"(var<private> P : array<i32, 2>;

fn a(p : ptr<function, i32>, p_base : i32) -> i32 {
  return (*p + p_base);
}

fn b(p : ptr<private, i32>) -> i32 {
  return *p;
}

fn main(i : u32) {
  var F : array<i32, 2>;
  var G : array<array<i32, 2>, 2>;
  var H : array<i32, 4>;
  _ = a(&F[i], 1);
  _ = a(&G[i][1], 2);
  _ = a(&H[3], 3);
  _ = b(&P[i]);
}
)",
             R"(var<private> P : array<i32, 2>;

alias F_X = array<u32, 1u>;

fn a_F_X(p_base_1 : ptr<function, array<i32, 2u>>, p_indices : F_X, p_base : i32) -> i32 {
  return ((*(p_base_1))[p_indices[0]] + p_base);
}

alias F_X_X = array<u32, 2u>;

fn a_F_X_X(p_base_1 : ptr<function, array<array<i32, 2u>, 2u>>, p_indices : F_X_X, p_base : i32) -> i32 {
  return ((*(p_base_1))[p_indices[0]][p_indices[1]] + p_base);
}

alias F_X_1 = array<u32, 1u>;

fn a_F_X_1(p_base_1 : ptr<function, array<i32, 4u>>, p_indices : F_X_1, p_base : i32) -> i32 {
  return ((*(p_base_1))[p_indices[0]] + p_base);
}

alias F_X_2 = array<u32, 1u>;

fn b_F_X(p_base_1 : ptr<private, array<i32, 2u>>, p_indices : F_X_2) -> i32 {
  return (*(p_base_1))[p_indices[0]];
}

alias F_X_3 = array<u32, 1u>;

alias F_X_X_1 = array<u32, 2u>;

alias F_X_4 = array<u32, 1u>;

alias F_X_5 = array<u32, 1u>;

fn main(i : u32) {
  var F : array<i32, 2>;
  var G : array<array<i32, 2>, 2>;
  var H : array<i32, 4>;
  _ = a_F_X(&(F), F_X_3(i), 1);
  _ = a_F_X_X(&(G), F_X_X_1(i, 1), 2);
  _ = a_F_X_1(&(H), F_X_4(3), 3);
  _ = b_F_X(&(P), F_X_5(i));
}
)",
             R"(var<private> P : array<i32, 2>;

fn a(p : ptr<function, i32>, p_base : i32) -> i32 {
  return (*(p) + p_base);
}

fn b(p : ptr<private, i32>) -> i32 {
  return *(p);
}

fn main(i : u32) {
  var F : array<i32, 2>;
  var G : array<array<i32, 2>, 2>;
  var H : array<i32, 4>;
  _ = a(&(F[i]), 1);
  _ = a(&(G[i][1]), 2);
  _ = a(&(H[3]), 3);
  _ = b(&(P[i]));
}
)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace vesk::transform
