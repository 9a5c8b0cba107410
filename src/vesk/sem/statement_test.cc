/*
 * Tests the semantic statement nodes, along with the behaviour sets and the module node. The
 * fixture supplies one function and its body block, and the tests hang further statements below
 * that body to check parent lookups, declaration lists, recorded continues and switch parts.
 * Failed constructor assertions are collected in Ices(), so tests can compare their messages or
 * require that there are none.
 */
#include "vesk/sem/statement.h"

#include <functional>
#include <string>
#include <vector>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/function.h"
#include "vesk/ast/if_statement.h"
#include "vesk/ast/let.h"
#include "vesk/sem/block_statement.h"
#include "vesk/sem/function.h"
#include "vesk/sem/if_statement.h"
#include "vesk/sem/loop_statement.h"
#include "vesk/sem/module.h"
#include "vesk/sem/switch_statement.h"
#include "vesk/sem/test_support.h"
#include "vesk/sem/variable.h"
#include "vesk/type/f32.h"
#include "vesk/utils/string_stream.h"

namespace vesk::sem {
namespace {

// Gives each test a fresh function `f` with a body. The function is created first because the body
// node is built from it.
class SemStatementTest : public SemTest {
  protected:
    void SetUp() override {
        SemTest::SetUp();
        func = create<sem::Function>(Func(Source{}, "f", {}, ast::Type{}, {}));
        body = create<FunctionBlockStatement>(func);
    }

    // Each call makes a new variable, even for a name used before. Two calls with "a" give
    // different pointers with the same symbol, which lets tests tell which one a list kept.
    LocalVariable* Local(std::string_view name) {
        auto* decl = Let(Source{}, Sym(name), Expr("init"));
        return create<LocalVariable>(decl, Types().Get<type::F32>(), EvaluationStage::kRuntime,
                                     builtin::AddressSpace::kUndefined, builtin::Access::kUndefined,
                                     nullptr, nullptr);
    }

    sem::Function* func = nullptr;
    FunctionBlockStatement* body = nullptr;
};

TEST_F(SemStatementTest, NewStatementDefaults) {
    auto* stmt = create<Statement>(nullptr, body, func);
    EXPECT_EQ(stmt->Behaviors(), Behaviors(Behavior::kNext));
    EXPECT_TRUE(stmt->IsReachable());
    EXPECT_EQ(stmt->DiagnosticSeverities().Count(), 0u);
    EXPECT_EQ(stmt->Parent(), body);
    EXPECT_EQ(stmt->Function(), func);
    stmt->SetIsReachable(false);
    EXPECT_FALSE(stmt->IsReachable());
    stmt->Behaviors() = Behaviors(Behavior::kReturn);
    EXPECT_TRUE(stmt->Behaviors().Contains(Behavior::kReturn));

    // The function body is the root of the parent chain, which is where Block() and
    // FindFirstParent() stop.
    EXPECT_EQ(body->Parent(), nullptr);
    EXPECT_EQ(body->Declaration(), func->Declaration()->body);
    EXPECT_NE(body->Declaration(), nullptr);
}

TEST_F(SemStatementTest, Block) {
    auto* if_ast = create<ast::IfStatement>(Source{}, Expr("c"), Block({}), nullptr,
                                            utils::Vector<const ast::Attribute*, 1>{});
    auto* if_stmt = create<IfStatement>(if_ast, body, func);
    EXPECT_EQ(if_stmt->Block(), body);
    EXPECT_EQ(if_stmt->Declaration(), if_ast);
    // The chain is now continuing, loop, if_stmt, body. Neither the loop nor the if is a block, so
    // Block() on the loop climbs two steps to body, while the continuing block returns itself.
    auto* loop = create<LoopStatement>(nullptr, if_stmt, func);
    auto* continuing = create<LoopContinuingBlockStatement>(Block({}), loop, func);
    EXPECT_EQ(continuing->Block(), continuing);
    EXPECT_NE(continuing->Declaration(), nullptr);
    EXPECT_EQ(loop->Block(), body);
    EXPECT_EQ(loop->FindFirstParent<IfStatement>(), if_stmt);
    // The search starts at the parent and passes over the loop, which is not an IfStatement.
    EXPECT_EQ(continuing->FindFirstParent<IfStatement>(), if_stmt);
    // With no parent and not being a block itself, the statement has nothing to return but null.
    auto* orphan = create<Statement>(nullptr, nullptr, func);
    EXPECT_EQ(orphan->Block(), nullptr);
    EXPECT_TRUE(Ices().empty());
}

TEST_F(SemStatementTest, DeclarationsKeepTheFirstOfAName) {
    auto* block = create<BlockStatement>(Block({}), body, func);
    auto* a = Local("a");
    auto* b = Local("b");
    auto* a2 = Local("a");
    auto* c = Local("c");
    // `a` takes position 0 and `b` position 1; `a2` is dropped for its repeated name, so `c` gets
    // position 2, not 3.
    for (auto* v : {a, b, a2, c}) {
        block->AddDecl(v);
    }
    EXPECT_EQ(block->NumDecls(), 3u);
    ASSERT_EQ(block->Decls().Length(), 3u);
    EXPECT_EQ(block->Decls()[0], a);
    EXPECT_EQ(block->Decls()[1], b);
    EXPECT_EQ(block->Decls()[2], c);
    const OrderedLocalVariable found_a = block->FindDecl(Sym("a"));
    EXPECT_EQ(found_a.variable, a);
    EXPECT_EQ(found_a.order, 0u);
    EXPECT_EQ(block->FindDecl(Sym("b")).order, 1u);
    EXPECT_EQ(block->FindDecl(Sym("c")).order, 2u);
    EXPECT_EQ(block->FindDecl(Sym("d")).variable, nullptr);
    // Declarations belong only to the block they were added to. The enclosing body has none, so
    // these calls also cover the case where no list was ever allocated.
    EXPECT_EQ(body->NumDecls(), 0u);
    EXPECT_TRUE(body->Decls().IsEmpty());
    EXPECT_EQ(body->FindDecl(Sym("a")).variable, nullptr);
}

// Lists short enough to be searched one by one, and lists long enough to keep the positions of
// their names (from some length on, with names made before and after it), find the same: the
// first variable of each name, at its place in declaration order.
TEST_F(SemStatementTest, DeclarationsOfEveryLength) {
    // The lengths lie on both sides of the switch to a position table: 15 stays a plain list, 16
    // builds the table with its last name, and 17 and 40 add names to an existing table.
    for (size_t length : {1u, 2u, 6u, 7u, 8u, 9u, 15u, 16u, 17u, 40u}) {
        SCOPED_TRACE(length);
        auto* block = create<BlockStatement>(Block({}), body, func);
        std::vector<const LocalVariable*> firsts;
        for (size_t i = 0; i < length; i++) {
            auto* v = Local("v" + std::to_string(i));
            block->AddDecl(v);
            firsts.push_back(v);
            // Every third name comes again and is not kept.
            if (i % 3 == 0) {
                // i / 2 never exceeds i, so the name is already present: i = 3 repeats v1 and i =
                // 9 repeats v4. At i = 15 the table has just been built by v15, so the repeat of
                // v7 is the first one found through it.
                block->AddDecl(Local("v" + std::to_string(i / 2)));
            }
        }
        EXPECT_EQ(block->NumDecls(), length);
        ASSERT_EQ(block->Decls().Length(), length);
        for (size_t i = 0; i < length; i++) {
            EXPECT_EQ(block->Decls()[i], firsts[i]);
            const OrderedLocalVariable found = block->FindDecl(Sym("v" + std::to_string(i)));
            EXPECT_EQ(found.variable, firsts[i]);
            EXPECT_EQ(found.order, i);
        }
        // The names run from v0 to v(length - 1), so this one is just past the end. Misses are
        // checked in the plain scan and in the table, depending on the length.
        EXPECT_EQ(block->FindDecl(Sym("v" + std::to_string(length))).variable, nullptr);
        EXPECT_EQ(block->FindDecl(Sym("w")).variable, nullptr);
    }
}

TEST_F(SemStatementTest, LoopBodyKeepsTheFirstContinue) {
    auto* loop = create<LoopStatement>(nullptr, body, func);
    auto* loop_body = create<LoopBlockStatement>(Block({}), loop, func);
    EXPECT_EQ(loop_body->FirstContinue(), nullptr);
    EXPECT_EQ(loop_body->NumDeclsAtFirstContinue(), 0u);
    auto* first = create<ast::ContinueStatement>(Source{});
    auto* second = create<ast::ContinueStatement>(Source{});
    loop_body->AddDecl(Local("x"));
    // The resolver records a continue only when none is recorded yet.
    for (auto* cont : {first, second}) {
        if (loop_body->FirstContinue() == nullptr) {
            // Only `x` is declared at this point, so the recorded count is 1 and must stay so when
            // `y` is added afterwards.
            loop_body->SetFirstContinue(cont, loop_body->NumDecls());
        }
        // The second pass offers another `y`, which the block drops as a duplicate.
        loop_body->AddDecl(Local("y"));
    }
    EXPECT_EQ(loop_body->FirstContinue(), first);
    EXPECT_EQ(loop_body->NumDeclsAtFirstContinue(), 1u);
    EXPECT_TRUE(Ices().empty());
}

// Passes null for everything to each statement class that requires a parent and a function. Both
// messages are expected, parent first, so construction has to carry on after the first failed
// assertion.
TEST_F(SemStatementTest, ParentAndFunctionChecks) {
    struct Case {
        const char* name;
        std::function<void(SemStatementTest&)> make;
    };
    const Case cases[] = {
        {"loop body",
         [](SemStatementTest& t) { t.create<LoopBlockStatement>(nullptr, nullptr, nullptr); }},
        {"loop", [](SemStatementTest& t) { t.create<LoopStatement>(nullptr, nullptr, nullptr); }},
        {"continuing",
         [](SemStatementTest& t) {
             t.create<LoopContinuingBlockStatement>(nullptr, nullptr, nullptr);
         }},
        {"switch",
         [](SemStatementTest& t) { t.create<SwitchStatement>(nullptr, nullptr, nullptr); }},
        {"case", [](SemStatementTest& t) { t.create<CaseStatement>(nullptr, nullptr, nullptr); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case so that the count of two covers this constructor alone.
        Ices().clear();
        c.make(*this);
        // A fatal check, because the next lines index the first two messages.
        ASSERT_EQ(Ices().size(), 2u);
        EXPECT_EQ(Ices()[0], "VESK_ASSERT(Semantic, parent)");
        EXPECT_EQ(Ices()[1], "VESK_ASSERT(Semantic, function)");
    }
    Ices().clear();
    // A null declaration alone raises nothing, and a plain BlockStatement accepts null for all
    // three arguments.
    create<SwitchStatement>(nullptr, body, func);
    create<BlockStatement>(nullptr, nullptr, nullptr);
    EXPECT_TRUE(Ices().empty());
}

TEST_F(SemStatementTest, SwitchCasesAndSelectors) {
    auto* sw = create<SwitchStatement>(nullptr, body, func);
    auto* cs = create<CaseStatement>(nullptr, sw, func);
    // A selector whose value is null stands for `default`.
    auto* def = create<CaseSelector>(nullptr, nullptr);
    EXPECT_EQ(def->Value(), nullptr);
    EXPECT_TRUE(def->IsDefault());
    cs->Selectors().push_back(def);
    // Naming `sw` as the parent does not list the case in it; the caller adds it, which is why the
    // size is 1 after this single push.
    sw->Cases().push_back(cs);
    auto* case_body = create<BlockStatement>(nullptr, cs, func);
    cs->SetBody(case_body);
    EXPECT_EQ(cs->Body(), case_body);
    EXPECT_EQ(sw->Cases().size(), 1u);
    EXPECT_EQ(cs->Selectors().size(), 1u);
}

TEST_F(SemStatementTest, BehaviorText) {
    auto text = [](auto v) {
        utils::StringStream ss;
        ss << v;
        return ss.str();
    };
    // The text follows a fixed order, not the order of the arguments: Next is passed first but
    // printed after Break.
    EXPECT_EQ(text(Behaviors(Behavior::kNext, Behavior::kBreak)), "{Break, Next}");
    EXPECT_EQ(text(Behaviors()), "{}");
    EXPECT_EQ(text(Behaviors(Behavior::kReturn) + Behaviors(Behavior::kContinue)),
              "{Return, Continue}");
    EXPECT_EQ(text(Behavior::kContinue), "Continue");
    EXPECT_EQ(text(static_cast<Behavior>(4)), "<unknown>");
    // 0x11 sets bits 0 and 4. Bit 0 is Return, and bit 4 has no name, matching the lone value 4
    // above.
    EXPECT_EQ(text(Behaviors::FromMask(0x11)), "{Return, <unknown>}");
    Behaviors b{Behavior::kBreak, Behavior::kNext};
    // Both calls change `b` in place: {Break, Next} becomes {Next}, then {Return, Next}.
    b.Remove(Behavior::kBreak).Add(Behavior::kReturn);
    EXPECT_EQ(b, Behaviors(Behavior::kReturn, Behavior::kNext));
    EXPECT_EQ(b - Behavior::kNext, Behaviors(Behavior::kReturn));
    EXPECT_TRUE(Behaviors().Empty());
}

TEST_F(SemStatementTest, Module) {
    utils::UniqueVector<builtin::Extension, 4> extensions;
    extensions.Add(builtin::Extension::kF16);
    // Adding the same extension again must leave a single entry, so the module reports a length of
    // 1.
    extensions.Add(builtin::Extension::kF16);
    auto* f = Func(Source{}, "g", {}, ast::Type{}, {});
    // The temporary declaration vector is gone after this statement, so the checks below read the
    // module's own storage.
    auto* mod = create<sem::Module>(utils::Vector<const ast::Node*, 1>{f}, std::move(extensions));
    ASSERT_EQ(mod->DependencyOrderedDeclarations().Length(), 1u);
    EXPECT_EQ(mod->DependencyOrderedDeclarations()[0], f);
    ASSERT_EQ(mod->Extensions().Length(), 1u);
    EXPECT_TRUE(mod->Extensions().Contains(builtin::Extension::kF16));
    EXPECT_EQ(mod->DiagnosticSeverities().Count(), 0u);
}

}  // namespace
}  // namespace vesk::sem
