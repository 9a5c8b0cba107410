/*
 * Checks the text and the accessors of ResolvedIdentifier. A table pairs each expected description
 * with a lambda that builds the identifier, and one parameterized test runs String() over the
 * rows. Separate tests cover what the accessors return for alternatives that are not held, how
 * copies behave, and the two inputs that end in an internal error. Nodes are built directly with a
 * ProgramBuilder and no resolver runs, so a declaration needs no more than a name and a class.
 */
#include "vesk/resolver/resolved_identifier.h"

#include <functional>
#include <ostream>
#include <string>

#include "gtest/gtest.h"
#include "vesk/ast/alias.h"
#include "vesk/ast/const.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/function.h"
#include "vesk/ast/let.h"
#include "vesk/ast/override.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/var.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/utils/ice_test_support.h"

namespace vesk::resolver {
namespace {

// One table row. The lambdas may return a plain node pointer, since the implicit constructors of
// ResolvedIdentifier convert it to the return type of make.
struct StringCase {
    const char* expected;
    std::function<ResolvedIdentifier(ProgramBuilder&)> make;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the expected text for a
// failing row instead of the raw bytes of the struct.
void PrintTo(const StringCase& c, std::ostream* os) {
    *os << c.expected;
}

class ResolvedIdentifierStringTest : public testing::TestWithParam<StringCase> {};

TEST_P(ResolvedIdentifierStringTest, Describes) {
    // Declared before the identifier is made and alive until the test ends, because String() reads
    // names through nodes this builder created.
    ProgramBuilder b;
    diag::List diagnostics;
    EXPECT_EQ(GetParam().make(b).String(diagnostics), GetParam().expected);
    // String() adds an entry only on its internal error paths, so an empty list shows that the row
    // matched a real kind.
    EXPECT_EQ(diagnostics.Count(), 0u);
}

// The empty first argument leaves the test names without a prefix. Rows are numbered by position,
// so "var 'x'" runs as Describes/0, and a row inserted in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    ,
    ResolvedIdentifierStringTest,
    testing::Values(
        StringCase{"var 'x'", [](ProgramBuilder& b) { return b.Var(Source{}, "x", b.ty.i32()); }},
        StringCase{"parameter 'x'",
                   [](ProgramBuilder& b) {
                       return b.create<ast::Parameter>(Source{}, b.Ident("x"), b.ty.i32(),
                                                       utils::Empty);
                   }},
        StringCase{"let 'x'",
                   [](ProgramBuilder& b) {
                       // Nothing declares "y", which does no harm here: String() reads the name of
                       // the let and never its initializer.
                       return b.create<ast::Let>(Source{}, b.Ident("x"), ast::Type{}, b.Expr("y"),
                                                 utils::Empty);
                   }},
        StringCase{"const 'x'",
                   [](ProgramBuilder& b) { return b.Const(Source{}, "x", b.Expr("y")); }},
        StringCase{"override 'x'",
                   [](ProgramBuilder& b) {
                       return b.create<ast::Override>(Source{}, b.Ident("x"), b.ty.i32(), nullptr,
                                                      utils::Empty);
                   }},
        StringCase{"function 'f'",
                   [](ProgramBuilder& b) {
                       return b.Func(Source{}, "f", utils::Empty, ast::Type{}, utils::Empty);
                   }},
        StringCase{"type 'S'",
                   [](ProgramBuilder& b) {
                       // Struct and alias are separate classes that share the "type" wording
                       // through their TypeDecl base, so both have a row.
                       return b.create<ast::Struct>(Source{}, b.Ident("S"), utils::Empty,
                                                    utils::Empty);
                   }},
        StringCase{"type 'A'",
                   [](ProgramBuilder& b) {
                       return b.create<ast::Alias>(Source{}, b.Ident("A"), b.ty.i32());
                   }},
        StringCase{"builtin function 'min'",
                   [](ProgramBuilder&) { return ResolvedIdentifier(builtin::Function::kMin); }},
        StringCase{"builtin type 'vec3f'",
                   [](ProgramBuilder&) { return ResolvedIdentifier(builtin::Builtin::kVec3F); }},
        StringCase{
            "builtin value 'position'",
            [](ProgramBuilder&) { return ResolvedIdentifier(builtin::BuiltinValue::kPosition); }},
        StringCase{"access 'read_write'",
                   [](ProgramBuilder&) { return ResolvedIdentifier(builtin::Access::kReadWrite); }},
        StringCase{
            "address space 'workgroup'",
            [](ProgramBuilder&) { return ResolvedIdentifier(builtin::AddressSpace::kWorkgroup); }},
        StringCase{
            "interpolation type 'flat'",
            [](ProgramBuilder&) { return ResolvedIdentifier(builtin::InterpolationType::kFlat); }},
        StringCase{"interpolation sampling 'center'",
                   [](ProgramBuilder&) {
                       return ResolvedIdentifier(builtin::InterpolationSampling::kCenter);
                   }},
        StringCase{
            "texel format 'rgba8unorm'",
            [](ProgramBuilder&) { return ResolvedIdentifier(builtin::TexelFormat::kRgba8Unorm); }},
        StringCase{"unresolved identifier 'foo'", [](ProgramBuilder&) {
                       return ResolvedIdentifier(UnresolvedIdentifier{"foo"});
                   }}));

TEST(ResolvedIdentifierTest, AccessorsAnswerOnlyForTheirAlternative) {
    ResolvedIdentifier sampling(builtin::InterpolationSampling::kCenter);
    EXPECT_EQ(sampling.InterpolationSampling(), builtin::InterpolationSampling::kCenter);
    // From here on the variant holds a different alternative than the one asked for, so each
    // accessor returns its fallback.
    EXPECT_EQ(sampling.Node(), nullptr);
    EXPECT_EQ(sampling.BuiltinFunction(), builtin::Function::kNone);
    EXPECT_EQ(sampling.Builtin(), builtin::Builtin::kUndefined);
    EXPECT_EQ(sampling.BuiltinValue(), builtin::BuiltinValue::kUndefined);
    EXPECT_EQ(sampling.Access(), builtin::Access::kUndefined);
    EXPECT_EQ(sampling.AddressSpace(), builtin::AddressSpace::kUndefined);
    EXPECT_EQ(sampling.InterpolationType(), builtin::InterpolationType::kUndefined);
    EXPECT_EQ(sampling.TexelFormat(), builtin::TexelFormat::kUndefined);
    EXPECT_EQ(sampling.Unresolved(), nullptr);

    ResolvedIdentifier unresolved(UnresolvedIdentifier{"foo"});
    ResolvedIdentifier copy = unresolved;
    ASSERT_NE(copy.Unresolved(), nullptr);
    EXPECT_EQ(copy.Unresolved()->name, "foo");
    // Unresolved() points into the object it is called on. The copy holds its own string, so the
    // addresses differ although the names are equal.
    EXPECT_NE(copy.Unresolved(), unresolved.Unresolved());
}

// The variant does hold an Access, but its value equals the fallback of Access(), so String()
// cannot tell it from an absent one and falls through every check.
TEST(ResolvedIdentifierTest, UndefinedEnumerantIsAnInternalError) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    diag::List diagnostics;
    EXPECT_EQ(ResolvedIdentifier(builtin::Access::kUndefined).String(diagnostics), "<unknown>");
    // An assertion that stops the test, since the lines below dereference begin(), which an empty
    // list does not allow.
    ASSERT_EQ(diagnostics.Count(), 1u);
    EXPECT_EQ(diagnostics.begin()->severity, diag::Severity::kInternalCompilerError);
    EXPECT_EQ(diagnostics.begin()->system, diag::System::Resolver);
    EXPECT_EQ(diagnostics.begin()->message, "VESK_UNREACHABLE unhandled ResolvedIdentifier");
}

TEST(ResolvedIdentifierTest, NodeThatDeclaresNothingIsAnInternalError) {
    // The internal error is raised on purpose and checked in its list
    ::vesk::test::ExpectedIces expected_ices;
    ProgramBuilder b;
    diag::List diagnostics;
    // An enable directive is a node but no type, variable or function, so it passes all class
    // checks and fails inside the node branch, before any enumerant is looked at.
    auto* enable = b.Enable(builtin::Extension::kF16);
    EXPECT_EQ(ResolvedIdentifier(enable).String(diagnostics), "<unknown>");
    ASSERT_EQ(diagnostics.Count(), 1u);
    // The class name at the end comes from the node's TypeInfo, so renaming or moving ast::Enable
    // changes this text.
    EXPECT_EQ(diagnostics.begin()->message,
              "VESK_UNREACHABLE unhandled ast::Node: vesk::ast::Enable");
}

}  // namespace
}  // namespace vesk::resolver
