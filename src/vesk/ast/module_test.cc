/*
 * Checks that a module's declaration list and its per-kind lists stay in step, whichever way
 * declarations come in: constructor, generic adder, typed adders, Copy or Clone. MakeDecls
 * supplies one node of each kind, from the test's own builder or from a second one when a foreign
 * program id is wanted. An IceRecorder collects the internal errors as text, and Take hands them
 * over for comparison, so the error tests compare exact messages in the order they were raised.
 */
#include <string>
#include <vector>
#include "vesk/clone_context.h"

#include "vesk/ast/alias.h"
#include "vesk/ast/assignment_statement.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/const_assert.h"
#include "vesk/ast/diagnostic_directive.h"
#include "vesk/ast/diagnostic_rule_name.h"
#include "vesk/ast/enable.h"
#include "vesk/ast/extension.h"
#include "vesk/ast/function.h"
#include "vesk/ast/module.h"
#include "vesk/ast/override.h"
#include "vesk/ast/struct.h"
#include "vesk/ast/test_support.h"
#include "vesk/ast/var.h"

namespace vesk::ast {
namespace {

class AstModuleTest : public AstTest {
  public:
    /// One declaration of every kind, made in `pb`.
    struct Decls {
        const Alias* alias;
        const Struct* str;
        const Function* func;
        const Override* override_var;
        const Var* var;
        const DiagnosticDirective* diagnostic;
        const Enable* enable;
        const ConstAssert* assertion;
    };
    // Takes the builder as a parameter so that a test can also make nodes that belong to another
    // program. It adds none of them to a module; each test does that in the way it wants to check.
    static Decls MakeDecls(ProgramBuilder& pb) {
        Decls d;
        d.alias = pb.create<Alias>(Source{}, pb.Ident("A"), Type{pb.Expr(pb.Ident("i32"))});
        d.str = pb.create<Struct>(Source{}, pb.Ident("S"), utils::Empty, utils::Empty);
        // The nullptr is the function body. The nodes are kept this bare because binning looks
        // only at a node's class and program id.
        d.func = pb.create<Function>(Source{}, pb.Ident("f"), utils::Empty, Type{}, nullptr,
                                     utils::Empty, utils::Empty);
        d.override_var =
            pb.create<Override>(Source{}, pb.Ident("o"), Type{}, nullptr, utils::Empty);
        d.var = pb.create<Var>(Source{}, pb.Ident("v"), Type{}, nullptr, nullptr, nullptr,
                               utils::Empty);
        d.diagnostic = pb.create<DiagnosticDirective>(
            Source{}, DiagnosticControl(builtin::DiagnosticSeverity::kOff,
                                        pb.create<DiagnosticRuleName>(Source{}, pb.Ident("r"))));
        d.enable =
            pb.create<Enable>(Source{}, utils::Vector<const Extension*, 1>{pb.create<Extension>(
                                            Source{}, builtin::Extension::kF16)});
        d.assertion = pb.create<ConstAssert>(Source{}, pb.Expr(pb.Ident("c")));
        return d;
    }
};

TEST_F(AstModuleTest, BinsDeclarationsByKind) {
    IceRecorder ice;
    auto d = MakeDecls(b);
    // The order is mixed on purpose: the alias is at index 1 and the struct at 5, with other kinds
    // and a null between them, so the checks below show that each kind list follows declaration
    // order.
    auto* m = b.create<Module>(
        Source{}, utils::Vector<const Node*, 9>{d.enable, d.alias, nullptr, d.func, d.override_var,
                                                d.str, d.var, d.diagnostic, d.assertion});
    // The constructor passes over the null without a report, yet the null still counts among the 9
    // global declarations.
    EXPECT_TRUE(ice.Take().empty());
    EXPECT_EQ(m->GlobalDeclarations().Length(), 9u);
    EXPECT_EQ(m->GlobalDeclarations()[2], nullptr);
    ASSERT_EQ(m->TypeDecls().Length(), 2u);
    EXPECT_EQ(m->TypeDecls()[0], d.alias);
    EXPECT_EQ(m->TypeDecls()[1], d.str);
    ASSERT_EQ(m->Functions().Length(), 1u);
    EXPECT_EQ(m->Functions()[0], d.func);
    ASSERT_EQ(m->GlobalVariables().Length(), 2u);
    EXPECT_EQ(m->GlobalVariables()[0], d.override_var);
    EXPECT_EQ(m->GlobalVariables()[1], d.var);
    ASSERT_EQ(m->DiagnosticDirectives().Length(), 1u);
    EXPECT_EQ(m->Enables().Length(), 1u);
    EXPECT_EQ(m->ConstAsserts().Length(), 1u);
    EXPECT_EQ(m->LookupType(b.Sym("S")), d.str);
    // `f` is declared in this module, but as a function, and LookupType searches only the type
    // declarations.
    EXPECT_EQ(m->LookupType(b.Sym("f")), nullptr);
}

TEST_F(AstModuleTest, UnknownDeclarations) {
    IceRecorder ice;
    auto* m = b.create<Module>(Source{});
    // A statement is a Node, so it can be passed in, but it matches none of the classes that
    // BinGlobalDeclaration tests for.
    auto* stmt = b.create<AssignmentStatement>(Source{}, Name("a"), Name("b"));
    m->AddGlobalDeclaration(stmt);
    m->AddGlobalDeclaration(nullptr);
    // The two equal messages come from different places: the first from the end of
    // BinGlobalDeclaration, the second from its null check at the top.
    EXPECT_EQ(ice.Take(), (std::vector<std::string>{"Unknown global declaration type",
                                                    "Unknown global declaration type"}));
    EXPECT_EQ(m->GlobalDeclarations().Length(), 2u);
    EXPECT_TRUE(m->ConstAsserts().IsEmpty());

    // A declaration of another program gives the program-id check and is still binned.
    ProgramBuilder other;
    auto od = MakeDecls(other);
    m->AddGlobalDeclaration(od.func);
    m->AddGlobalDeclaration(od.assertion);
    // The messages contain the names of the local variables in BinGlobalDeclaration, so renaming
    // `func` or `assertion` there changes the text expected here.
    EXPECT_EQ(ice.Take(),
              (std::vector<std::string>{
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, func, program_id)",
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, assertion, program_id)"}));
    EXPECT_EQ(m->Functions().Length(), 1u);
    EXPECT_EQ(m->ConstAsserts().Length(), 1u);
}

TEST_F(AstModuleTest, Adders) {
    IceRecorder ice;
    auto* m = b.create<Module>(Source{});
    // Each null gives one message, not two: the assertion reports it, and the program id check
    // that follows lets a null pass.
    m->AddFunction(nullptr);
    m->AddTypeDecl(nullptr);
    m->AddGlobalVariable(nullptr);
    m->AddConstAssert(nullptr);
    m->AddEnable(nullptr);
    m->AddDiagnosticDirective(nullptr);
    // The text in brackets is the adder's parameter name, turned into a string by
    // VESK_NODE_ASSERT, so these strings must change along with the parameters.
    EXPECT_EQ(ice.Take(), (std::vector<std::string>{
                              "VESK_ASSERT(AST, func)", "VESK_ASSERT(AST, type)",
                              "VESK_ASSERT(AST, var)", "VESK_ASSERT(AST, assertion)",
                              "VESK_ASSERT(AST, enable)", "VESK_ASSERT(AST, directive)"}));
    // A null argument is still appended to both lists.
    EXPECT_EQ(m->GlobalDeclarations().Length(), 6u);
    EXPECT_EQ(m->Functions().Length(), 1u);
    // The typed adders put the null in the kind list as well, whereas AddGlobalDeclaration keeps
    // it out.
    EXPECT_EQ(m->Functions()[0], nullptr);
    EXPECT_EQ(m->DiagnosticDirectives().Length(), 1u);

    // Second round on the same module, with nodes that are not null but carry another program's
    // id; now only the id checks report.
    ProgramBuilder other;
    auto od = MakeDecls(other);
    m->AddFunction(od.func);
    m->AddTypeDecl(od.alias);
    m->AddGlobalVariable(od.var);
    m->AddConstAssert(od.assertion);
    m->AddEnable(od.enable);
    m->AddDiagnosticDirective(od.diagnostic);
    EXPECT_EQ(ice.Take(),
              (std::vector<std::string>{
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, func, program_id)",
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, type, program_id)",
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, var, program_id)",
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, assertion, program_id)",
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, enable, program_id)",
                  "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(AST, directive, program_id)"}));
    // 6 nulls from the first round plus 6 foreign declarations; likewise Functions() holds the
    // null at index 0 and the foreign function at index 1.
    EXPECT_EQ(m->GlobalDeclarations().Length(), 12u);
    EXPECT_EQ(m->Functions().Length(), 2u);
    EXPECT_EQ(m->Functions()[1], od.func);
}

TEST_F(AstModuleTest, LookupTypeReturnsFirstDeclaration) {
    auto* m = b.create<Module>(Source{});
    // Both aliases have the same name but different target types. Adding the second raises no
    // objection, and the lookup stops at the first match.
    auto* first = b.create<Alias>(Source{}, b.Ident("T"), Type{Name("i32")});
    auto* second = b.create<Alias>(Source{}, b.Ident("T"), Type{Name("u32")});
    m->AddTypeDecl(first);
    m->AddTypeDecl(second);
    EXPECT_EQ(m->LookupType(b.Sym("T")), first);
}

TEST_F(AstModuleTest, CopyAppendsAndRebinds) {
    auto d = MakeDecls(b);
    auto* src = b.create<Module>(
        Source{}, utils::Vector<const Node*, 4>{d.func, d.var, d.assertion, d.alias});
    auto* empty_src = b.create<Module>(Source{});
    // The tree uses names that nothing in it declares, such as the `c` in the assertion, so the
    // program is built without resolving it.
    b.SetResolveOnBuild(false);
    program = std::make_unique<Program>(std::move(b));

    auto* m = dst.create<Module>(Source{});
    auto* pre_func = dst.create<Function>(Source{}, dst.Ident("pre"), utils::Empty, Type{}, nullptr,
                                          utils::Empty, utils::Empty);
    auto* pre_assert = dst.create<ConstAssert>(Source{}, dst.Expr(dst.Ident("k")));
    // These two are in the module before the copy, one of a kind that `src` also has at its front
    // and one of a kind it has further back, to show that they stay first in both sorts of list.
    m->AddFunction(pre_func);
    m->AddConstAssert(pre_assert);

    CloneContext ctx(&dst, program.get());
    m->Copy(ctx, src);
    // 2 declarations from before plus 4 clones.
    ASSERT_EQ(m->GlobalDeclarations().Length(), 6u);
    EXPECT_EQ(m->GlobalDeclarations()[0], pre_func);
    EXPECT_EQ(m->GlobalDeclarations()[1], pre_assert);
    // Copy bins `pre_func` a second time; the count stays at 2, not 3, because the kind lists are
    // cleared first.
    ASSERT_EQ(m->Functions().Length(), 2u);
    EXPECT_EQ(m->Functions()[0], pre_func);
    EXPECT_EQ(m->Functions()[1]->name->symbol.Name(), "f");
    ASSERT_EQ(m->ConstAsserts().Length(), 2u);
    EXPECT_EQ(m->ConstAsserts()[0], pre_assert);
    EXPECT_EQ(m->GlobalVariables().Length(), 1u);
    EXPECT_EQ(m->TypeDecls().Length(), 1u);
    EXPECT_EQ(m->TypeDecls()[0]->program_id, dst.ID());

    auto* m2 = dst.create<Module>(Source{});
    // Reuses the context of the first copy: nothing cloned through it earlier may turn up in the
    // second module.
    m2->Copy(ctx, empty_src);
    EXPECT_TRUE(m2->GlobalDeclarations().IsEmpty());
    EXPECT_TRUE(m2->Functions().IsEmpty());
    EXPECT_TRUE(m2->TypeDecls().IsEmpty());
}

TEST_F(AstModuleTest, CloneTakesDestinationSource) {
    auto d = MakeDecls(b);
    auto* src = b.create<Module>(At(1, 1), utils::Vector<const Node*, 2>{d.func, d.enable});
    // Has to come before the clone, since Module::Clone reads the destination's source when it
    // creates the new module. The two positions differ so that the check can tell which one was
    // taken.
    dst.SetSource(At(5, 5));
    auto* out = CloneIntoDst(src);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->source.range, At(5, 5).range);
    EXPECT_EQ(out->Functions().Length(), 1u);
    EXPECT_EQ(out->Enables().Length(), 1u);
    EXPECT_EQ(out->program_id, dst.ID());
}

TEST_F(AstModuleTest, CopyReportsNullDeclarations) {
    auto* src = b.create<Module>(Source{}, utils::Vector<const Node*, 1>{nullptr});
    IceRecorder ice;
    auto* out = CloneIntoDst(src);
    // Exactly one message: Copy reports the null itself and skips the binning, which would add
    // "Unknown global declaration type".
    EXPECT_EQ(ice.Take(), std::vector<std::string>{"src global declaration was nullptr"});
    // The null is carried over into the new module's declaration list, and the destination no
    // longer counts as valid.
    EXPECT_EQ(out->GlobalDeclarations().Length(), 1u);
    EXPECT_FALSE(dst.IsValid());
}

}  // namespace
}  // namespace vesk::ast
