// Copyright 2026 The vesk Authors

#include <string>
#include <utility>

#include "gtest/gtest.h"
#include "vesk/ast/disable_validation_attribute.h"
#include "vesk/ast/function.h"
#include "vesk/clone_context.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser_impl.h"
#include "vesk/resolver/resolver.h"
#include "vesk/resolver/resolver_test_support.h"
#include "vesk/sem/function.h"
#include "vesk/sem/info.h"
#include "vesk/sem/variable.h"

namespace vesk::resolver {
namespace {

// Pins down which calls the resolver rejects because a pointer argument aliases another argument
// or a module-scope variable, and which expression the note names. The table-driven cases load a
// WGSL source and compare the full diagnostics text with the expected one. The tests for exempt
// functions cannot write the exemption in WGSL here, so they parse, clone with an extra attribute
// and then resolve the clone. The remaining tests generate sources with hundreds or thousands of
// functions, to exercise the access records and the search that follows logged calls from one
// record to the next.
struct AliasCase {
    const char* name;
    const char* wgsl;
    const char* diagnostics;
};

class ResolverAliasingTest : public ResolverProgramTest,
                             public testing::WithParamInterface<AliasCase> {};

// Line and column numbers are part of the compared text, so even a changed space in a source can
// move an expected position.
TEST_P(ResolverAliasingTest, Diagnostics) {
    const AliasCase& c = GetParam();
    const Program& program = Load(c.wgsl);
    EXPECT_EQ(Diagnostics(), c.diagnostics);
    // Validity is derived from the expected text: a case that expects any text must also give an
    // invalid program. A source that yields text yet stays valid does not fit this table.
    EXPECT_EQ(program.IsValid(), std::string(c.diagnostics).empty());
}

// f reads through p and reaches a write of v through g, so h's call f(&v) aliases although f's own
// body does not mention v. The table expects the error at 4:12, the argument, and the note at
// 2:10, the write in g. The exemption test below reuses the source and names g, so keep that name.
constexpr const char* kWriteGlobalThroughCallee =
    "var<private> v : i32;\n"
    "fn g() { v = 1; }\n"
    "fn f(p : ptr<private, i32>) { let x = *p; g(); }\n"
    "fn h() { f(&v); }";

// Arguments are checked left to right, so with g(&a, &a) the first, at column 25, is remembered
// and the second, at column 29, gets the error. Module-scope accesses are searched depth first in
// body order: in FirstCalleeInBodyOrderIsNamed, h logs b, a and its own write, so the note names
// b. In SharedCalleeReachedTwice the walk goes d, b, a, finds only u there, then enters c, skips a
// as already searched and stops at the write of v at 5:15. Case names become test names, which
// gtest requires to be unique.
INSTANTIATE_TEST_SUITE_P(
    ResolverAliasingTest,
    ResolverAliasingTest,
    testing::Values(
        AliasCase{"WriteThenReadSameVariable",
                  "fn g(p : ptr<function, i32>, q : ptr<function, i32>) { *p = *q; }\n"
                  "fn f() { var a : i32; g(&a, &a); }",
                  "2:29 error: invalid aliased pointer argument\n"
                  "2:25 note: aliases with another argument passed here\n"},
        AliasCase{"ReadThenWriteSameVariable",
                  "fn g(p : ptr<function, i32>, q : ptr<function, i32>) { *q = *p; }\n"
                  "fn f() { var a : i32; g(&a, &a); }",
                  "2:29 error: invalid aliased pointer argument\n"
                  "2:25 note: aliases with another argument passed here\n"},
        AliasCase{"ReadOnlyPointersMayAlias",
                  "fn g(p : ptr<function, i32>, q : ptr<function, i32>) -> i32 "
                  "{ return *p + *q; }\n"
                  "fn f() { var a : i32; let r = g(&a, &a); }",
                  ""},
        AliasCase{"DistinctVariables",
                  "fn g(p : ptr<function, i32>, q : ptr<function, i32>) { *p = *q; }\n"
                  "fn f() { var a : i32; var b : i32; g(&a, &b); }",
                  ""},
        AliasCase{"UnusedPointerParameters",
                  "fn g(p : ptr<function, i32>, q : ptr<function, i32>) {}\n"
                  "fn f() { var a : i32; g(&a, &a); }",
                  ""},
        AliasCase{"WriteThroughCalleeOfCallee", kWriteGlobalThroughCallee,
                  "4:12 error: invalid aliased pointer argument\n"
                  "2:10 note: aliases with module-scope variable write in 'g'\n"},
        AliasCase{"WrittenPointerAliasesGlobalRead",
                  "var<private> v : i32;\n"
                  "fn g(p : ptr<private, i32>) { *p = v; }\n"
                  "fn f() { g(&v); }",
                  "3:12 error: invalid aliased pointer argument\n"
                  "2:36 note: aliases with module-scope variable read in 'g'\n"},
        AliasCase{"ParameterWritePassedOn",
                  "fn w(p : ptr<function, i32>) { *p = 1; }\n"
                  "fn m(p : ptr<function, i32>, q : ptr<function, i32>) { w(p); let x = *q; }\n"
                  "fn f() { var a : i32; m(&a, &a); }",
                  "3:29 error: invalid aliased pointer argument\n"
                  "3:25 note: aliases with another argument passed here\n"},
        AliasCase{"GlobalWriteThroughArgumentPassedOn",
                  "var<private> v : i32;\n"
                  "fn w(p : ptr<private, i32>) { *p = 1; }\n"
                  "fn m() { w(&v); }\n"
                  "fn h(p : ptr<private, i32>) { let x = *p; m(); }\n"
                  "fn k() { h(&v); }",
                  "5:12 error: invalid aliased pointer argument\n"
                  "3:12 note: aliases with module-scope variable write in 'm'\n"},
        AliasCase{"GlobalReadPassedOnToCaller",
                  "var<private> v : i32;\n"
                  "fn r() -> i32 { return v; }\n"
                  "fn m() -> i32 { return r(); }\n"
                  "fn h(p : ptr<private, i32>) { *p = m(); }\n"
                  "fn k() { h(&v); }",
                  "5:12 error: invalid aliased pointer argument\n"
                  "2:24 note: aliases with module-scope variable read in 'r'\n"},
        AliasCase{"FirstCalleeInBodyOrderIsNamed",
                  "var<private> v : i32;\n"
                  "fn a() { v = 1; }\n"
                  "fn b() { v = 2; }\n"
                  "fn h(p : ptr<private, i32>) { let x = *p; b(); a(); v = 3; }\n"
                  "fn k() { h(&v); }",
                  "5:12 error: invalid aliased pointer argument\n"
                  "3:10 note: aliases with module-scope variable write in 'b'\n"},
        AliasCase{"OwnAccessBeforeCallIsNamed",
                  "var<private> v : i32;\n"
                  "fn a() { v = 1; }\n"
                  "fn h(p : ptr<private, i32>) { let x = *p; v = 3; a(); }\n"
                  "fn k() { h(&v); }",
                  "4:12 error: invalid aliased pointer argument\n"
                  "3:43 note: aliases with module-scope variable write in 'h'\n"},
        AliasCase{"SharedCalleeReachedTwice",
                  "var<private> v : i32;\n"
                  "var<private> u : i32;\n"
                  "fn a() { u = 1; }\n"
                  "fn b() { a(); }\n"
                  "fn c() { a(); v = 2; }\n"
                  "fn d() { b(); c(); }\n"
                  "fn h(p : ptr<private, i32>) { let x = *p; d(); }\n"
                  "fn k() { h(&v); }",
                  "8:12 error: invalid aliased pointer argument\n"
                  "5:15 note: aliases with module-scope variable write in 'c'\n"},
        AliasCase{"ReadOfOtherVariableIsNoAlias",
                  "var<private> v : i32;\n"
                  "var<private> u : i32;\n"
                  "fn a() -> i32 { return u; }\n"
                  "fn h(p : ptr<private, i32>) { *p = a(); }\n"
                  "fn k() { h(&v); }",
                  ""},
        AliasCase{"PointerThroughLet",
                  "fn g(p : ptr<function, i32>, q : ptr<function, i32>) { *p = *q; }\n"
                  "fn f() { var a : i32; let p = &a; g(p, &a); }",
                  "2:40 error: invalid aliased pointer argument\n"
                  "2:37 note: aliases with another argument passed here\n"}),
    [](const testing::TestParamInfo<AliasCase>& info) { return std::string(info.param.name); });

/// Reads `wgsl`, marks the function named `name` as exempt from the pointer-aliasing check and
/// resolves the result.
/// @returns the diagnostics, one "line:column severity: message" line each
std::string ResolveWithAliasingDisabled(const std::string& wgsl, const std::string& name) {
    // The parser receives the address of this file, so the file is declared first and is destroyed
    // after it.
    Source::File file("test.wgsl", wgsl);
    reader::wgsl::ParserImpl parser(&file);
    // ASSERT_TRUE cannot be used in a function that returns a value. A failed parse is therefore
    // recorded as a test failure and the function carries on.
    EXPECT_TRUE(parser.Parse());
    // The builder is moved out of the parser here; what follows reads the parsed program instead.
    Program parsed(std::move(parser.builder()));

    ProgramBuilder out;
    // Nodes are copied from `parsed` into `out`, so `parsed` has to stay alive until the clone is
    // done.
    CloneContext ctx(&out, &parsed);
    for (const ast::Function* func : parsed.AST().Functions()) {
        if (func->name->symbol.Name() == name) {
            // This registers an addition to the function's attribute list that the clone picks up,
            // so it has to come before ctx.Clone(). The attribute node is created in `out`, the
            // builder that will own the copied function.
            ctx.InsertBack(func->attributes, out.create<ast::DisableValidationAttribute>(
                                                 ast::ValidationKind::kIgnorePointerAliasing));
        }
    }
    ctx.Clone();
    Resolver resolver(&out);
    // The result is ignored because some callers expect errors; the collected diagnostics tell the
    // outcome.
    resolver.Resolve();
    std::string diagnostics;
    for (const diag::Diagnostic& d : out.Diagnostics()) {
        // Cloned nodes keep their source positions, so the numbers refer to the text in `wgsl`. A
        // note is a diagnostic of its own and gets its own line, as in "2:29 error: ..." followed
        // by "2:25 note: ...".
        diagnostics += std::to_string(d.source.range.begin.line) + ":" +
                       std::to_string(d.source.range.begin.column) + " " +
                       diag::SeverityName(d.severity) + ": " + d.message + "\n";
    }
    return diagnostics;
}

// The check returns for an exempt callee before it logs anything in the caller's record. f is then
// left with its read through p and no path to a write of v.
TEST(ResolverAliasingDisabledTest, CalleeAccessesAreNotPassedOn) {
    // g's write of v does not reach f, so f(&v) is accepted.
    EXPECT_EQ(ResolveWithAliasingDisabled(kWriteGlobalThroughCallee, "g"), "");
}

// The same source gives an error at 2:29 in the table above; with g exempt, the call returns
// before its arguments are compared.
TEST(ResolverAliasingDisabledTest, CallsOfTheFunctionAreNotChecked) {
    EXPECT_EQ(ResolveWithAliasingDisabled(
                  "fn g(p : ptr<function, i32>, q : ptr<function, i32>) { *p = *q; }\n"
                  "fn f() { var a : i32; g(&a, &a); }",
                  "g"),
              "");
}

// The exemption is looked up on the called function, not on the one that contains the call.
// Marking f therefore changes nothing for the call of g in its body.
TEST(ResolverAliasingDisabledTest, CallsInsideTheFunctionAreChecked) {
    EXPECT_EQ(ResolveWithAliasingDisabled(
                  "fn g(p : ptr<function, i32>, q : ptr<function, i32>) { *p = *q; }\n"
                  "fn f() { var a : i32; g(&a, &a); }",
                  "f"),
              "2:29 error: invalid aliased pointer argument\n"
              "2:25 note: aliases with another argument passed here\n");
}

// Each caller's record is made by its first call of `w`, after `w`'s record exists; many records
// are made while the callee's is in use. Every function reaches `w`'s write, and only that.
TEST(ResolverAliasingRecordsTest, SurviveRecordGrowth) {
    std::string wgsl = "var<private> v : i32;\nvar<private> u : i32;\nfn w() { v = 1; }\n";
    for (int i = 0; i < 300; i++) {
        wgsl += "fn f" + std::to_string(i) + "() { w(); }\n";
    }
    Source::File file("test.wgsl", wgsl);
    reader::wgsl::ParserImpl parser(&file);
    ASSERT_TRUE(parser.Parse());
    // Resolving happens in place on the parser's own builder, so the semantic lookups below must
    // go through this same builder.
    ProgramBuilder& b = parser.builder();
    Resolver resolver(&b);
    ASSERT_TRUE(resolver.Resolve());

    // The indices follow the order of declaration in the source: v first, then u.
    const sem::GlobalVariable* v = b.Sem().Get<sem::GlobalVariable>(b.AST().GlobalVariables()[0]);
    const sem::GlobalVariable* u = b.Sem().Get<sem::GlobalVariable>(b.AST().GlobalVariables()[1]);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(u, nullptr);
    size_t callers = 0;
    for (const ast::Function* func : b.AST().Functions()) {
        const sem::Function* sem_func = b.Sem().Get(func);
        // For w the match is an event of its own body; for the others it is found by following the
        // logged call to w.
        const sem::ValueExpression* write = resolver.ModuleScopeAccessOf(sem_func, v, true);
        ASSERT_NE(write, nullptr) << func->name->symbol.Name();
        EXPECT_EQ(write->Declaration()->source.range.begin.line, 3u);
        // These two searches visit w's record and fail, leaving it stamped. The next function
        // still finds the write because every search takes a new stamp.
        EXPECT_EQ(resolver.ModuleScopeAccessOf(sem_func, v, false), nullptr);
        EXPECT_EQ(resolver.ModuleScopeAccessOf(sem_func, u, true), nullptr);
        callers++;
    }
    // 300 callers plus w itself. The count also catches a loop that ran over too few functions.
    EXPECT_EQ(callers, 301u);
}

// The write passed on from `w` reaches a pointer check two calls up.
TEST_F(ResolverProgramTest, AliasingSeesWritesOfManyCallers) {
    std::string wgsl = "var<private> v : i32;\nfn w() { v = 1; }\n";
    for (int i = 0; i < 300; i++) {
        wgsl += "fn f" + std::to_string(i) + "() { w(); }\n";
    }
    wgsl += "fn r(p : ptr<private, i32>) { let x = *p; f299(); }\nfn s() { r(&v); }\n";
    Load(wgsl);
    EXPECT_EQ(Diagnostics(),
              "304:12 error: invalid aliased pointer argument\n"
              "2:10 note: aliases with module-scope variable write in 'w'\n");
}

// The search for a module-scope write walks a chain far deeper than any call stack would allow.
TEST_F(ResolverProgramTest, AliasingSeesWriteAtTheEndOfALongChain) {
    constexpr int kLength = 5000;
    std::string wgsl = "var<private> v : i32;\nfn g0() { v = 1; }\n";
    // Starts at 1 because g0, which holds the write, is already in the text. Each function calls
    // the one before it, so its callee's record exists by the time it is needed.
    for (int i = 1; i < kLength; i++) {
        wgsl += "fn g" + std::to_string(i) + "() { g" + std::to_string(i - 1) + "(); }\n";
    }
    wgsl += "fn h(p : ptr<private, i32>) { let x = *p; g" + std::to_string(kLength - 1) +
            "(); }\nfn k() { h(&v); }\n";
    Load(wgsl);
    EXPECT_EQ(Diagnostics(), std::to_string(kLength + 3) +
                                 ":12 error: invalid aliased pointer argument\n"
                                 "2:11 note: aliases with module-scope variable write in 'g0'\n");
}

}  // namespace
}  // namespace vesk::resolver
