/*
 * Exercises the life of a Program: building it from a ProgramBuilder, moving it, cloning it and
 * reading types from its semantic table. MakeBuilder() supplies a small valid module that several
 * tests consume by moving it into a Program. MovedFromProgram installs IceRecorder, which stores
 * each internal-error report so the test can go on past a failed assertion and then inspect it.
 */
#include "vesk/program.h"

#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/block_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/let.h"
#include "vesk/ast/module.h"
#include "vesk/ast/var.h"
#include "vesk/ast/variable_decl_statement.h"
#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/program_builder.h"
#include "vesk/sem/type_expression.h"
#include "vesk/type/i32.h"
#include "vesk/utils/ice.h"

namespace vesk {
namespace {

// The reporter is a plain function and cannot hold state, so it reaches the live recorder's
// vectors through these. Null while no IceRecorder lives.
std::vector<const diag::List*>* g_ice_lists = nullptr;
std::vector<std::string>* g_ice_messages = nullptr;

void RecordIce(const diag::List& list) {
    // Only the address is kept: the list may be gone once the report ends, so the pointer is good
    // for comparing and not for reading.
    g_ice_lists->push_back(&list);
    // The newest message stands last. The list must not be empty, or there is no last entry to
    // read.
    g_ice_messages->push_back(list[list.Count() - 1].message);
}

/// Records every internal-error report while it lives.
class IceRecorder {
  public:
    // One recorder at a time: a second would take over the globals, and its end would set them to
    // null for the first.
    IceRecorder() {
        g_ice_lists = &lists;
        g_ice_messages = &messages;
        SetIceReporter(RecordIce);
    }
    ~IceRecorder() {
        SetIceReporter(nullptr);
        g_ice_lists = nullptr;
        g_ice_messages = nullptr;
    }
    std::vector<const diag::List*> lists;
    std::vector<std::string> messages;
};

/// Builds: var<private> g : i32; fn main() { let v = g; }
ProgramBuilder MakeBuilder() {
    ProgramBuilder b;
    auto* g = b.Var(Source{}, "g",
                    ProgramBuilder::VarOptions(b, b.ty.i32(), builtin::AddressSpace::kPrivate,
                                               builtin::Access::kUndefined));
    // Var() only makes the node, so it has to be added to the module here; Func() below adds the
    // function itself.
    b.AST().AddGlobalVariable(g);
    auto* v = b.Let(Source{}, b.Sym("v"), b.Expr("g"));
    utils::Vector<const ast::Statement*, 1> body{b.Decl(v)};
    b.Func(Source{}, "main", {}, ast::Type{}, std::move(body));
    return b;
}

TEST(ProgramTest, DefaultProgram) {
    Program program;
    EXPECT_FALSE(program.IsValid());
    EXPECT_FALSE(program.ID().IsValid());
    EXPECT_EQ(program.HighestNodeID().value, 0u);
    EXPECT_TRUE(program.Diagnostics().IsEmpty());
    EXPECT_EQ(Program::printer(&program), "<no program printer assigned>");
}

TEST(ProgramTest, BuildFromBuilder) {
    ProgramBuilder b = MakeBuilder();
    // Read before the move, which hands the builder's contents to the program.
    auto id = b.ID();
    auto last = b.LastAllocatedNodeID();
    const ast::Module* module = &b.AST();
    Program program(std::move(b));
    EXPECT_TRUE(program.IsValid());
    EXPECT_EQ(program.ID(), id);
    EXPECT_EQ(program.HighestNodeID(), last);
    EXPECT_EQ(&program.AST(), module);
    // Node ids run without gaps from 0, so a highest id of 9 means ten nodes.
    EXPECT_EQ(program.ASTNodes().Count(), last.value + 1);
    EXPECT_TRUE(program.Symbols().Get("main").IsValid());
    EXPECT_TRUE(program.Diagnostics().IsEmpty());
}

TEST(ProgramTest, BuilderWithErrorsGivesInvalidProgram) {
    ProgramBuilder b = MakeBuilder();
    b.Diagnostics().AddWarning(diag::System::Reader, "careful", Source{});
    b.Diagnostics().AddError(diag::System::Reader, "broken", Source{});
    Program program(std::move(b));
    EXPECT_FALSE(program.IsValid());
    ASSERT_EQ(program.Diagnostics().Count(), 2u);
    EXPECT_EQ(program.Diagnostics()[0].message, "careful");
    EXPECT_EQ(program.Diagnostics()[1].message, "broken");
    EXPECT_EQ(program.Diagnostics().ErrorCount(), 1u);
}

TEST(ProgramTest, TypeOfReadsTheSemanticTable) {
    ProgramBuilder b;
    // Keeps the build from running the resolver, since this test fills the semantic table by hand.
    b.SetResolveOnBuild(false);
    auto* named = b.Expr("i32");
    auto* unnamed = b.Expr("x");
    const type::Type* i32 = b.Types().Get<type::I32>();
    b.Sem().Add(named, b.create<sem::TypeExpression>(named, nullptr, i32));
    auto* beyond = b.Expr("y");  // made after the entry, so beyond the table
    Program program(std::move(b));
    ASSERT_TRUE(program.IsValid());
    EXPECT_EQ(program.TypeOf(named), i32);
    // unnamed was made before the entry, so it lies within the table but has no entry.
    EXPECT_EQ(program.TypeOf(unnamed), nullptr);
    EXPECT_EQ(program.TypeOf(beyond), nullptr);
    EXPECT_EQ(program.TypeOf(static_cast<const ast::Expression*>(nullptr)), nullptr);
}

TEST(ProgramTest, MovedFromProgram) {
    IceRecorder ices;
    Program a(MakeBuilder());
    auto id = a.ID();
    Program b(std::move(a));
    EXPECT_TRUE(ices.messages.empty());
    EXPECT_EQ(b.ID(), id);
    EXPECT_TRUE(b.IsValid());

    // Each accessor raises one report and then returns, so two calls leave two messages.
    a.IsValid();
    a.Diagnostics();
    ASSERT_EQ(ices.messages.size(), 2u);
    EXPECT_EQ(ices.messages[0], "VESK_ASSERT(Program, !moved_)");
    // The report goes to a list of its own, never to a program's diagnostics.
    EXPECT_NE(ices.lists[0], &a.Diagnostics());
    EXPECT_TRUE(b.Diagnostics().IsEmpty());

    // Assigning to the moved-from program makes it usable again.
    ices.messages.clear();
    a = std::move(b);
    EXPECT_TRUE(ices.messages.empty());
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.ID(), id);
    EXPECT_TRUE(ices.messages.empty());
    // Now b is the moved-from program, and even reading its id raises.
    b.ID();
    ASSERT_EQ(ices.messages.size(), 1u);
    EXPECT_EQ(ices.messages[0], "VESK_ASSERT(Program, !moved_)");
}

TEST(ProgramTest, Clone) {
    Program program(MakeBuilder());
    Program copy = program.Clone();
    ASSERT_TRUE(copy.IsValid());
    EXPECT_NE(copy.ID(), program.ID());
    // The variable g and the function main.
    ASSERT_EQ(copy.AST().GlobalDeclarations().Length(), 2u);
    EXPECT_TRUE(copy.AST().GlobalDeclarations()[0]->Is<ast::Var>());
    ASSERT_EQ(copy.AST().Functions().Length(), 1u);
    EXPECT_EQ(copy.AST().GlobalVariables().Length(), 1u);
    const ast::Function* func = copy.AST().Functions()[0];
    EXPECT_EQ(func->name->symbol.Name(), "main");
    EXPECT_EQ(func->program_id, copy.ID());
    ASSERT_EQ(func->body->statements.Length(), 1u);
    // The tree is copied, not shared.
    EXPECT_NE(func->body, program.AST().Functions()[0]->body);
    // i32 is in the list because the type, too, is written as an identifier and so has a symbol.
    for (auto* name : {"g", "main", "v", "i32"}) {
        EXPECT_EQ(copy.Symbols().Get(name).Name(), name);
    }

    ProgramBuilder builder = program.CloneAsBuilder();
    EXPECT_NE(builder.ID(), program.ID());
    EXPECT_EQ(builder.AST().GlobalDeclarations().Length(), 2u);
}

}  // namespace
}  // namespace vesk
