/*
 * Runs DependencyGraph::Build on small WGSL programs and checks the resolution order, the
 * identifier bindings and the hidden declarations it fills in, along with its diagnostics. The
 * fixture parses text into its own builder without resolving it, hands the builder's AST to Build
 * and renders the results as short strings for exact comparison. Cycles and bindings are covered
 * by tables of cases; redeclarations, shadowing, ordering and very deep input have tests of their
 * own. Expected positions are lines and columns, so even a change of spacing in a WGSL string can
 * invalidate them. Since gtest makes a new fixture per test, Build starts with an empty graph.
 */
#include "vesk/resolver/dependency_graph.h"

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/const.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/type_decl.h"
#include "vesk/ast/variable.h"
#include "vesk/diag/diagnostic.h"
#include "vesk/program_builder.h"
#include "vesk/reader/wgsl/parser_impl.h"

namespace vesk::resolver {
namespace {

/// Parses WGSL into a builder (without resolving it) and runs DependencyGraph::Build.
class DependencyGraphTest : public testing::Test {
  protected:
    /// Parses `wgsl`; the parse must succeed.
    void Parse(const std::string& wgsl) {
        // The parser receives a raw pointer to the file, so the file is held by the fixture and
        // not by this function.
        file_ = std::make_unique<Source::File>("test.wgsl", wgsl);
        reader::wgsl::ParserImpl parser(file_.get());
        // ASSERT_TRUE returns from the enclosing function, which therefore has to be void. On a
        // failed parse builder_ keeps its previous content, because the move below is not reached.
        ASSERT_TRUE(parser.Parse()) << parser.builder().Diagnostics().Str();
        // The parser is a local. Moving its builder into the fixture keeps the AST alive for the
        // graph, whose keys and order entries are pointers to AST nodes.
        builder_ = std::move(parser.builder());
    }

    /// Parses `wgsl` and builds the graph.
    bool Build(const std::string& wgsl) {
        Parse(wgsl);
        return DependencyGraph::Build(builder_.AST(), diagnostics_, graph_);
    }

    /// @returns the diagnostics as "<severity> <line>:<column> <message>" lines
    std::string Diagnostics() const {
        std::string out;
        for (auto& d : diagnostics_) {
            switch (d.severity) {
                case diag::Severity::kNote:
                    out += "note ";
                    break;
                case diag::Severity::kWarning:
                    out += "warning ";
                    break;
                case diag::Severity::kError:
                    out += "error ";
                    break;
                // Any severity other than the three above is printed as "ice", so an internal
                // error shows up in the compared text and can't pass for an ordinary error.
                default:
                    out += "ice ";
                    break;
            }
            out += std::to_string(d.source.range.begin.line) + ":" +
                   std::to_string(d.source.range.begin.column) + " " + d.message + "\n";
        }
        return out;
    }

    /// @returns the name of a module-scope declaration, or its class for directives
    static std::string NameOf(const ast::Node* node) {
        if (auto* type_decl = node->As<ast::TypeDecl>()) {
            return type_decl->name->symbol.Name();
        }
        if (auto* func = node->As<ast::Function>()) {
            return func->name->symbol.Name();
        }
        if (auto* var = node->As<ast::Variable>()) {
            return var->name->symbol.Name();
        }
        if (node->Is<ast::Enable>()) {
            return "<enable>";
        }
        if (node->Is<ast::DiagnosticDirective>()) {
            return "<diagnostic>";
        }
        // Fallback for nodes with no name to show. A const_assert, for example, comes out as
        // "<vesk::ast::ConstAssert>", which is what the ordering test expects.
        return "<" + std::string(node->TypeInfo().name) + ">";
    }

    /// @returns the names of the resolution order, separated by blanks
    std::string Order() const {
        std::string out;
        for (auto* node : graph_.resolution_order) {
            // The blank goes before a name and only once something has been written, so the result
            // has no leading or trailing blank and an empty order gives an empty string.
            out += (out.empty() ? "" : " ") + NameOf(node);
        }
        return out;
    }

    /// @returns the binding of the identifier that starts at `line`:`column`
    const ResolvedIdentifier* BindingAt(size_t line, size_t column) const {
        // A linear search over the map, comparing start positions alone. A column in the middle of
        // an identifier therefore finds nothing.
        for (auto& entry : graph_.identifier_bindings) {
            const auto& begin = entry.key->source.range.begin;
            if (begin.line == line && begin.column == column) {
                return entry.value;
            }
        }
        // Null means that no bound identifier starts here, which is also the result for a mistyped
        // position. An identifier that was looked up and not found does have an entry, an
        // unresolved one, so that case isn't null.
        return nullptr;
    }

    /// @returns the source position "<line>:<column>" of `node`, or "null"
    static std::string Position(const ast::Node* node) {
        if (!node) {
            return "null";
        }
        return std::to_string(node->source.range.begin.line) + ":" +
               std::to_string(node->source.range.begin.column);
    }

    // Members are destroyed in reverse order: the graph goes first, then the diagnostics, then the
    // builder that owns the nodes the graph points to, and the file last. Keep this order when
    // adding members.
    std::unique_ptr<Source::File> file_;
    ProgramBuilder builder_;
    diag::List diagnostics_;
    DependencyGraph graph_;
};

////////////////////////////////////////////////////////////////////////////////
// Cycles
////////////////////////////////////////////////////////////////////////////////

struct CycleCase {
    const char* name;
    const char* wgsl;
    const char* diagnostics;
};

// gtest finds this by argument-dependent lookup and uses it to print the parameter, so failures
// show the case name and not the raw contents of the struct.
void PrintTo(const CycleCase& c, std::ostream* os) {
    *os << c.name;
}

class DependencyGraphCycleTest : public DependencyGraphTest,
                                 public testing::WithParamInterface<CycleCase> {};

// A cycle makes Build return false but doesn't stop the ordering, unlike a module-scope
// redeclaration, which leaves the order empty.
TEST_P(DependencyGraphCycleTest, ReportsCycleWithNotes) {
    EXPECT_FALSE(Build(GetParam().wgsl));
    EXPECT_EQ(Diagnostics(), GetParam().diagnostics);
    // Every declaration is still ordered, once.
    EXPECT_EQ(graph_.resolution_order.Length(), builder_.AST().GlobalDeclarations().Length());
}

// The error sits on the cycle's first member to be reached, and one note follows per edge. In the
// first case the walk starts at x, which is outside the cycle, enters at a (2:7) and reports a, b,
// c, a without x. In the second it starts at b, so b leads although a would sort first. Constants
// are located at their name, column 7 after "const "; functions, structs and aliases at their
// keyword, column 1. A cycle already reported isn't repeated when x or y lead into it again. The
// last argument turns the case name into the test name, so names must be unique and free of
// blanks.
INSTANTIATE_TEST_SUITE_P(
    ,
    DependencyGraphCycleTest,
    testing::Values(CycleCase{"EnteredThroughAnotherGlobal",
                              "const x = a;\nconst a = b;\nconst b = c;\nconst c = a;",
                              "error 2:7 cyclic dependency found: 'a' -> 'b' -> 'c' -> 'a'\n"
                              "note 2:11 const 'a' references const 'b' here\n"
                              "note 3:11 const 'b' references const 'c' here\n"
                              "note 4:11 const 'c' references const 'a' here\n"},
                    CycleCase{"EnteredAtLaterMember", "const b = c;\nconst a = b;\nconst c = a;",
                              "error 1:7 cyclic dependency found: 'b' -> 'c' -> 'a' -> 'b'\n"
                              "note 1:11 const 'b' references const 'c' here\n"
                              "note 3:11 const 'c' references const 'a' here\n"
                              "note 2:11 const 'a' references const 'b' here\n"},
                    CycleCase{"RecursiveFunction", "fn f() { f(); }",
                              "error 1:1 cyclic dependency found: 'f' -> 'f'\n"
                              "note 1:10 function 'f' references function 'f' here\n"},
                    CycleCase{"MutualFunctions", "fn a() { b(); }\nfn b() { a(); }",
                              "error 1:1 cyclic dependency found: 'a' -> 'b' -> 'a'\n"
                              "note 1:10 function 'a' references function 'b' here\n"
                              "note 2:10 function 'b' references function 'a' here\n"},
                    CycleCase{"SelfReferentialStruct", "struct S { m : S }",
                              "error 1:1 cyclic dependency found: 'S' -> 'S'\n"
                              "note 1:16 struct 'S' references struct 'S' here\n"},
                    CycleCase{"Aliases", "alias A = B;\nalias B = A;",
                              "error 1:1 cyclic dependency found: 'A' -> 'B' -> 'A'\n"
                              "note 1:11 alias 'A' references alias 'B' here\n"
                              "note 2:11 alias 'B' references alias 'A' here\n"},
                    CycleCase{"TwoIndependentCycles",
                              "const a = b;\nconst b = a;\nconst c = d;\nconst d = c;",
                              "error 1:7 cyclic dependency found: 'a' -> 'b' -> 'a'\n"
                              "note 1:11 const 'a' references const 'b' here\n"
                              "note 2:11 const 'b' references const 'a' here\n"
                              "error 3:7 cyclic dependency found: 'c' -> 'd' -> 'c'\n"
                              "note 3:11 const 'c' references const 'd' here\n"
                              "note 4:11 const 'd' references const 'c' here\n"},
                    CycleCase{"ReachableFromSeveralRootsReportedOnce",
                              "const a = b;\nconst b = a;\nconst x = a;\nconst y = b;",
                              "error 1:7 cyclic dependency found: 'a' -> 'b' -> 'a'\n"
                              "note 1:11 const 'a' references const 'b' here\n"
                              "note 2:11 const 'b' references const 'a' here\n"},
                    CycleCase{"NoteAtFirstReference",
                              "fn f() { let x = 1; g(); g(); }\nfn g() { f(); }",
                              "error 1:1 cyclic dependency found: 'f' -> 'g' -> 'f'\n"
                              "note 1:21 function 'f' references function 'g' here\n"
                              "note 2:10 function 'g' references function 'f' here\n"}),
    [](const testing::TestParamInfo<CycleCase>& info) { return info.param.name; });

////////////////////////////////////////////////////////////////////////////////
// Redeclarations and shadowing
////////////////////////////////////////////////////////////////////////////////

TEST_F(DependencyGraphTest, ModuleScopeRedeclaration) {
    // The duplicate is found before ordering begins, so the build ends with an empty order. The
    // second declaration gets the error and the first one the note.
    EXPECT_FALSE(Build("const a = 1;\nconst a = 2;"));
    EXPECT_EQ(Diagnostics(),
              "error 2:7 redeclaration of 'a'\n"
              "note 1:7 'a' previously declared here\n");
    EXPECT_TRUE(graph_.resolution_order.IsEmpty());
}

TEST_F(DependencyGraphTest, EachRedeclarationNotesThePrecedingOne) {
    // Variables and functions share one module-scope namespace, so three kinds of declaration
    // collide here. The last note points to 2:14, not 1:7: after a clash the newer declaration
    // becomes the one that the next is compared with.
    EXPECT_FALSE(Build("const a = 1;\nvar<private> a : i32;\nfn a() {}"));
    EXPECT_EQ(Diagnostics(),
              "error 2:14 redeclaration of 'a'\n"
              "note 1:7 'a' previously declared here\n"
              "error 3:1 redeclaration of 'a'\n"
              "note 2:14 'a' previously declared here\n");
    EXPECT_TRUE(graph_.resolution_order.IsEmpty());
}

TEST_F(DependencyGraphTest, ParameterRedeclaration) {
    EXPECT_FALSE(Build("fn f(p : i32, p : i32) {}"));
    EXPECT_EQ(Diagnostics(),
              "error 1:15 redeclaration of 'p'\n"
              "note 1:6 'p' previously declared here\n");
    auto* func = builder_.AST().Functions()[0];
    // Find returns a pointer to the stored value, or null when the key is absent, hence the double
    // pointer. The hidden declaration is recorded even though the same clash is reported as an
    // error.
    const ast::Node* const* hidden = graph_.hidden_declarations.Find(func->params[1]);
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(*hidden, func->params[0]);
}

TEST_F(DependencyGraphTest, LocalAtFunctionTopLevelRedeclaresParameter) {
    // The outermost statements of a function body share the scope of its parameters, so this is a
    // redeclaration and not shadowing. An extra pair of braces around the let would make it legal,
    // as the next test shows.
    EXPECT_FALSE(Build("fn f(p : i32) { let p = 1; }"));
    EXPECT_EQ(Diagnostics(),
              "error 1:21 redeclaration of 'p'\n"
              "note 1:6 'p' previously declared here\n");
}

TEST_F(DependencyGraphTest, ShadowingRecordsHiddenDeclarations) {
    // The inner braces open a scope of their own, which is what lets the local x hide the
    // parameter without an error.
    ASSERT_TRUE(Build(R"(const x = 1;
fn f(x : i32) {
  {
    let x = 2;
    let y = x;
  }
})")) << Diagnostics();
    EXPECT_EQ(Diagnostics(), "");
    auto* func = builder_.AST().Functions()[0];
    auto* param = func->params[0];
    auto* global = builder_.AST().GlobalVariables()[0];
    // Two entries for three declarations of x: the parameter hides the global, and the local hides
    // the parameter. Only the nearest hidden declaration is recorded, and y hides nothing.
    ASSERT_EQ(graph_.hidden_declarations.Count(), 2u);
    // Entries are told apart by key because the map's iteration order isn't something to rely on.
    for (auto& entry : graph_.hidden_declarations) {
        if (entry.key == param) {
            EXPECT_EQ(entry.value, global);
        } else {
            EXPECT_EQ(Position(entry.key), "4:9");
            EXPECT_EQ(entry.value, param);
        }
    }
    // A name hidden by a parameter or local makes no dependency.
    EXPECT_EQ(Order(), "x f");
    EXPECT_EQ(Position(BindingAt(5, 13)->Node()), "4:9");
}

////////////////////////////////////////////////////////////////////////////////
// Ordering
////////////////////////////////////////////////////////////////////////////////

TEST_F(DependencyGraphTest, DirectivesFirstThenDependenciesBeforeUsers) {
    // Dependencies are followed depth first: main leads to util and util to C, so C is emitted
    // first and main last, the reverse of the source order. The directives keep their own order in
    // front.
    ASSERT_TRUE(
        Build("enable f16;\ndiagnostic(off, derivative_uniformity);\nfn main() { util(); }\n"
              "fn util() { let x = C; }\nconst C = 1;"))
        << Diagnostics();
    EXPECT_EQ(Order(), "<enable> <diagnostic> C util main");
}

TEST_F(DependencyGraphTest, BuilderEnableAfterFunctionComesFirst) {
    // The module is built by hand because WGSL text must put its directives before any
    // declaration, so parsing couldn't produce a function followed by an enable.
    ProgramBuilder b;
    b.Func(Source{}, "f", {}, ast::Type{}, {});
    b.Enable(builtin::Extension::kF16);
    ASSERT_TRUE(DependencyGraph::Build(b.AST(), diagnostics_, graph_)) << Diagnostics();
    EXPECT_EQ(Order(), "<enable> f");
}

TEST_F(DependencyGraphTest, DeclarationListedTwiceIsOrderedOnce) {
    Parse("const a = 1;\nfn f() { let x = a; }");
    // The global list now reads a, f, a, f, with the same two nodes listed again. That differs
    // from two nodes sharing a name: a repeated node must raise no redeclaration error and must
    // not appear twice in the order.
    builder_.AST().AddGlobalDeclaration(builder_.AST().GlobalVariables()[0]);
    builder_.AST().AddGlobalDeclaration(builder_.AST().Functions()[0]);
    ASSERT_TRUE(DependencyGraph::Build(builder_.AST(), diagnostics_, graph_)) << Diagnostics();
    EXPECT_EQ(Order(), "a f");
}

TEST_F(DependencyGraphTest, BlocksNestedFarBeyondTheResolverLimitStopTheScan) {
    // Transforms can nest blocks far deeper than the reader accepts; the scan must neither
    // exhaust the stack nor accept the program.
    ProgramBuilder b;
    const ast::Statement* body = b.Block(utils::Vector<const ast::Statement*, 1>{});
    // Wrapping from the inside out needs no recursion here. With the innermost empty block this
    // makes 20001 nested blocks, far above the limit of 127 named in the message.
    for (int i = 0; i < 20000; i++) {
        body = b.Block(utils::Vector<const ast::Statement*, 1>{body});
    }
    b.Func(Source{}, "f", {}, ast::Type{}, utils::Vector<const ast::Statement*, 1>{body});
    EXPECT_FALSE(DependencyGraph::Build(b.AST(), diagnostics_, graph_));
    // A single error is expected although thousands of levels exceed the limit, so the scan has to
    // stop at the first one. The position is 0:0 because these nodes are built without a source
    // location.
    EXPECT_EQ(Diagnostics(),
              "error 0:0 statement nesting depth / chaining length exceeds limit of 127\n");
}

TEST_F(DependencyGraphTest, IndependentDeclarationsKeepTheirOrder) {
    // Without dependencies the source order is kept across functions, structs, aliases and
    // constants: declarations are neither grouped by kind nor sorted by name.
    ASSERT_TRUE(Build("const b = 1;\nfn a() {}\nstruct S { m : i32 }\nalias T = i32;"));
    EXPECT_EQ(Order(), "b a S T");
}

TEST_F(DependencyGraphTest, ConstAssertAfterWhatItNames) {
    // The assert comes first in the source but has to wait for both operands. Nothing can refer to
    // it, since it has no name.
    ASSERT_TRUE(Build("const_assert a == b;\nconst a = 1;\nconst b = 1;"));
    EXPECT_EQ(Order(), "a b <vesk::ast::ConstAssert>");
}

TEST_F(DependencyGraphTest, TemplateArgumentsAreWalkedLastFirstAfterTheirTree) {
    // The array's element count N is reached before the vector's element type T.
    ASSERT_TRUE(Build("var<private> v : array<vec2<T>, N>;\nalias T = f32;\nconst N = 2;"));
    EXPECT_EQ(Order(), "N T v");
}

TEST_F(DependencyGraphTest, CallTargetIsWalkedBeforeArguments) {
    // x is declared before T, so a walk that began with the arguments, or plain source order,
    // would give "x T c". T first shows that the call target and its template argument were
    // visited before x.
    ASSERT_TRUE(Build("const c = vec2<T>(x);\nconst x = 1.0;\nalias T = f32;"));
    EXPECT_EQ(Order(), "T x c");
    ASSERT_TRUE(graph_.identifier_bindings.Count() > 0);
}

TEST_F(DependencyGraphTest, BitcastTypeIsWalkedBeforeOperand) {
    // Same arrangement as for the call: x is declared first, so T can lead only if the type is
    // visited before the operand.
    ASSERT_TRUE(Build("const c = bitcast<T>(x);\nconst x = 1i;\nalias T = u32;"));
    EXPECT_EQ(Order(), "T x c");
}

////////////////////////////////////////////////////////////////////////////////
// Bindings
////////////////////////////////////////////////////////////////////////////////

struct BindingCase {
    const char* name;
    const char* wgsl;
    // Position of the use to look up, counted from 1, not of the declaration. In "fn a() { b(); }"
    // the call of b starts at column 10.
    size_t line;
    size_t column;
    /// What the identifier at line:column names
    const char* expected;
    /// Where the named declaration is, or "null" for a builtin or nothing
    const char* declared_at;
};

void PrintTo(const BindingCase& c, std::ostream* os) {
    *os << c.name;
}

class DependencyGraphBindingTest : public DependencyGraphTest,
                                   public testing::WithParamInterface<BindingCase> {};

TEST_P(DependencyGraphBindingTest, Binds) {
    auto& c = GetParam();
    ASSERT_TRUE(Build(c.wgsl)) << Diagnostics();
    const ResolvedIdentifier* binding = BindingAt(c.line, c.column);
    ASSERT_NE(binding, nullptr);
    // The text holds both the kind and the name, so a binding to the right name but the wrong kind
    // of thing also fails.
    EXPECT_EQ(binding->String(diagnostics_), c.expected);
    EXPECT_EQ(Position(binding->Node()), c.declared_at);
    // Checked last because String() is handed the diagnostics list too; anything it added would
    // show up here as well as anything from the build.
    EXPECT_EQ(Diagnostics(), "");
}

// Several cases come in pairs. In "let x = x; _ = x;" the initializer at column 18 still names the
// global at 1:7, while the use at column 25 names the local at 2:14: a local becomes visible after
// its own initializer. Likewise f32 is a builtin type until an alias of that name hides it. The
// last case shows that an unknown name fails neither the build nor adds a diagnostic; it gets an
// unresolved binding.
INSTANTIATE_TEST_SUITE_P(
    ,
    DependencyGraphBindingTest,
    testing::Values(
        BindingCase{"LaterFunction", "fn a() { b(); }\nfn b() {}", 1, 10, "function 'b'", "2:1"},
        BindingCase{"ParameterHidesGlobal", "var<private> x : i32;\nfn f(x : i32) { _ = x; }", 2,
                    21, "parameter 'x'", "2:6"},
        BindingCase{"LocalInitializerNamesOuterDeclaration", "const x = 1;\nfn f() { let x = x; }",
                    2, 18, "const 'x'", "1:7"},
        BindingCase{"UseAfterLocalNamesLocal", "const x = 1;\nfn f() { let x = x; _ = x; }", 2, 25,
                    "let 'x'", "2:14"},
        BindingCase{"BuiltinTypeName", "const c = f32(1);", 1, 11, "builtin type 'f32'", "null"},
        BindingCase{"AliasHidesBuiltinType", "alias f32 = i32;\nconst c = f32(1);", 2, 11,
                    "type 'f32'", "1:1"},
        BindingCase{"OnlyObjectOfMemberAccess", "fn f() { let a = vec2(1); _ = a.x; }", 1, 31,
                    "let 'a'", "1:14"},
        BindingCase{"LoopContinuingSeesBody",
                    "fn f() { loop { let a = 1; continuing { break if a > 0; } } }", 1, 50,
                    "let 'a'", "1:21"},
        BindingCase{"ForInitializerSeenInBody", "fn f() { for (var i = 0; i < 2; i++) { _ = i; } }",
                    1, 44, "var 'i'", "1:15"},
        BindingCase{"InterpolationArgument",
                    "@fragment fn f(@location(0) @interpolate(linear, center) v : f32) {}", 1, 50,
                    "interpolation sampling 'center'", "null"},
        BindingCase{"AddressSpace", "var<private> v : i32;", 1, 5, "address space 'private'",
                    "null"},
        BindingCase{"UnknownName", "const c = foo;", 1, 11, "unresolved identifier 'foo'", "null"}),
    [](const testing::TestParamInfo<BindingCase>& info) { return info.param.name; });

TEST_F(DependencyGraphTest, MemberNameHasNoBinding) {
    ASSERT_TRUE(Build("fn f() { let a = vec2(1); _ = a.x; }"));
    // Column 33 is the x after the dot. The object a at column 31 of the same program does have a
    // binding, as the OnlyObjectOfMemberAccess case checks.
    EXPECT_EQ(BindingAt(1, 33), nullptr);
}

TEST_F(DependencyGraphTest, NamesOfAnEarlierScanAreNotSeen) {
    // The scans of one thread share their name tables. An earlier program declares, at the same
    // symbol indices, the names that this one uses without declaring them, and binds a builtin
    // name that this one declares.
    {
        // In both programs the names first appear in the order f, x, g, max. Keep that order when
        // editing either one, or the symbol indices no longer coincide and the test loses its
        // point. The inner block also destroys the earlier AST and graph before the second build.
        Source::File file("earlier.wgsl",
                          "const f = 1;\nconst x = f;\nfn g() { _ = x; _ = max(1, 2); }");
        reader::wgsl::ParserImpl parser(&file);
        ASSERT_TRUE(parser.Parse());
        diag::List diagnostics;
        DependencyGraph graph;
        ASSERT_TRUE(DependencyGraph::Build(parser.builder().AST(), diagnostics, graph));
    }
    ASSERT_TRUE(Build("fn f() { _ = x; }\nfn g() { _ = max(1, 2); }\nfn max() {}"))
        << Diagnostics();
    // x was a constant in the earlier program and is undeclared in this one, so a leftover table
    // entry would bind it to that constant.
    EXPECT_EQ(BindingAt(1, 14)->String(diagnostics_), "unresolved identifier 'x'");
    EXPECT_EQ(BindingAt(2, 14)->String(diagnostics_), "function 'max'");
    EXPECT_EQ(Order(), "f max g");
    // The earlier constant f must not count as hidden by this program's function f.
    EXPECT_EQ(graph_.hidden_declarations.Count(), 0u);
}

TEST_F(DependencyGraphTest, BuiltinWordsKeepTheirOwnBindingAcrossScans) {
    // The scans of one thread share the bindings of builtin words: each word keeps its own,
    // whichever scan made it first.
    {
        // This scan binds max, vec2 and f32 first. The second one asks for min and clamp before
        // max and adds new types, so bindings handed out by order of first use would get mixed up.
        Source::File file("earlier.wgsl", "fn g() { _ = max(1, 2); _ = vec2<f32>(); }");
        reader::wgsl::ParserImpl parser(&file);
        ASSERT_TRUE(parser.Parse());
        diag::List diagnostics;
        DependencyGraph graph;
        ASSERT_TRUE(DependencyGraph::Build(parser.builder().AST(), diagnostics, graph));
    }
    ASSERT_TRUE(
        Build("fn f() { _ = min(1, 2); _ = clamp(1, 2, 3); _ = max(1, 2); }\n"
              "var<private> v : vec3<i32>;\nvar<workgroup> w : f32;"))
        << Diagnostics();
    EXPECT_EQ(BindingAt(1, 14)->String(diagnostics_), "builtin function 'min'");
    EXPECT_EQ(BindingAt(1, 29)->String(diagnostics_), "builtin function 'clamp'");
    EXPECT_EQ(BindingAt(1, 49)->String(diagnostics_), "builtin function 'max'");
    EXPECT_EQ(BindingAt(2, 5)->String(diagnostics_), "address space 'private'");
    EXPECT_EQ(BindingAt(2, 18)->String(diagnostics_), "builtin type 'vec3'");
    EXPECT_EQ(BindingAt(2, 23)->String(diagnostics_), "builtin type 'i32'");
    EXPECT_EQ(BindingAt(3, 5)->String(diagnostics_), "address space 'workgroup'");
    EXPECT_EQ(BindingAt(3, 20)->String(diagnostics_), "builtin type 'f32'");
}

TEST_F(DependencyGraphTest, LongElseIfChainIsScannedWithoutRecursion) {
    constexpr size_t kClauses = 100000;
    std::string wgsl = "fn f(c : bool) {\n  if c {}";
    // A clause adds 13 characters, so 16 per clause leaves room for the opening and closing text
    // and the string needn't grow in the loop.
    wgsl.reserve(kClauses * 16);
    // Starts at 1 because the opening text already holds the first if, which makes kClauses
    // conditions in total.
    for (size_t i = 1; i < kClauses; i++) {
        wgsl += " else if c {}";
    }
    wgsl += "\n}\n";
    // The message is cut to 1000 characters so that a failure on this huge input can't flood the
    // log.
    ASSERT_TRUE(Build(wgsl)) << Diagnostics().substr(0, 1000);
    EXPECT_EQ(Diagnostics(), "");

    auto* param = builder_.AST().Functions()[0]->params[0];
    size_t bound_to_param = 0;
    for (auto& entry : graph_.identifier_bindings) {
        if (entry.value->Node() == param) {
            bound_to_param++;
        }
    }
    // Each condition uses c exactly once, so the count equals the number of clauses. A scan that
    // stopped partway down the chain would bind fewer, even if it reported no error.
    EXPECT_EQ(bound_to_param, kClauses);
}

}  // namespace
}  // namespace vesk::resolver
