/*
 * Checks that a module without entry points gains an empty compute function ahead of its own
 * declarations and that other modules are skipped. The table of cases compares whole outputs, and
 * a separate fixture repeats the check on a library module read from the corpus.
 */
#include "vesk/transform/add_empty_entry_point.h"

#include <fstream>
#include <sstream>
#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/transform/test_support.h"
#include "vesk/utils/corpus_test_support.h"

namespace vesk::transform {
namespace {

struct Case {
    // Also the suffix of the generated test name, so it must be unique in the table and hold only
    // characters GoogleTest accepts there.
    const char* name;
    const char* in;
    // The whole expected output, or "<skipped>" when the transform returns no program.
    const char* out;
};

// GoogleTest prints a parameter through this operator, so a failure shows the name of the case.
std::ostream& operator<<(std::ostream& out, const Case& c) {
    return out << c.name;
}

class AddEmptyEntryPointTest : public ::testing::TestWithParam<Case>,
                               public test::TransformTestBase {};

TEST_P(AddEmptyEntryPointTest, Run) {
    EXPECT_EQ(RunTransform(AddEmptyEntryPoint(), GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    AddEmptyEntryPointTest,
    ::testing::Values(
        Case{"EmptyModule", "", R"(@compute @workgroup_size(1i)
fn unused_entry_point() {
}
)"},
        Case{"VertexEntryPointSkips",
             "@vertex fn main() -> @builtin(position) vec4<f32> { return vec4<f32>(); }",
             "<skipped>"},
        Case{"FragmentEntryPointSkips", "@fragment fn main() {}", "<skipped>"},
        Case{"NameTaken", "var<private> unused_entry_point : i32;",
             R"(@compute @workgroup_size(1i)
fn unused_entry_point_1() {
}

var<private> unused_entry_point : i32;
)"},
        Case{"DeclarationsFollowInOrder", R"(
struct S { a : f32, }
var<private> v : S;
fn f() -> f32 { return v.a; }
)",
             R"(@compute @workgroup_size(1i)
fn unused_entry_point() {
}

struct S {
  a : f32,
}

var<private> v : S;

fn f() -> f32 {
  return v.a;
}
)"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

class AddEmptyEntryPointCorpusTest : public ::testing::Test, public test::TransformTestBase {};

// A library of declarations without an entry point, taken from the corpus.
TEST_F(AddEmptyEntryPointCorpusTest, LibraryModule) {
    VESK_REQUIRE_CORPUS();
    std::ifstream in(std::string(VESK_CORPUS_DIR) + "/cornell__common.wgsl", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_FALSE(text.str().empty()) << "cannot read cornell__common.wgsl in " << VESK_CORPUS_DIR;
    const Program src = Parse(text.str());
    ASSERT_TRUE(src.IsValid()) << Errors(src);
    // An empty function list would make the loop below pass without checking a single function.
    ASSERT_GT(src.AST().Functions().Length(), 0u);
    for (const ast::Function* fn : src.AST().Functions()) {
        // The test rests on this precondition: with an entry point in the file the transform would
        // skip it.
        ASSERT_FALSE(fn->IsEntryPoint()) << fn->name->symbol.Name();
    }
    const std::string out = RunTransform(AddEmptyEntryPoint(), text.str());
    // With a start position of 0, rfind can match only at the very beginning, so this is a test
    // for a prefix.
    EXPECT_EQ(out.rfind("@compute @workgroup_size(1i)\nfn unused_entry_point() {\n}\n", 0), 0u)
        << out;
}

}  // namespace
}  // namespace vesk::transform
