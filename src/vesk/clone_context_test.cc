#include "vesk/clone_context.h"

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/continue_statement.h"
#include "vesk/ast/discard_statement.h"
#include "vesk/ast/identifier.h"
#include "vesk/ast/identifier_expression.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/statement.h"
#include "vesk/builtin/extension.h"
#include "vesk/program.h"
#include "vesk/program_builder.h"
#include "vesk/utils/ice.h"

namespace vesk {
namespace {

std::vector<std::string>* g_ice_messages = nullptr;

void RecordIce(const diag::List& list) {
    g_ice_messages->push_back(list[list.Count() - 1].message);
}

/// Records the message of every internal-error report while it lives.
class IceRecorder {
  public:
    IceRecorder() {
        g_ice_messages = &messages;
        SetIceReporter(RecordIce);
    }
    ~IceRecorder() {
        SetIceReporter(nullptr);
        g_ice_messages = nullptr;
    }
    std::vector<std::string> messages;
};

using StatementList = utils::Vector<const ast::Statement*, 4>;

/// A source program holding three statements and an identifier expression, and a destination
/// builder.
class CloneContextTest : public testing::Test {
  protected:
    CloneContextTest() {
        ProgramBuilder b;
        s1 = b.create<ast::BreakStatement>(Source{});
        s2 = b.create<ast::ContinueStatement>(Source{});
        s3 = b.create<ast::DiscardStatement>(Source{});
        expr = b.Expr("a");
        // The nodes belong to no declaration: the program is not resolved.
        b.SetResolveOnBuild(false);
        src = Program(std::move(b));
        list = StatementList{s1, s2};
    }

    const ast::Statement* s1 = nullptr;
    const ast::Statement* s2 = nullptr;
    const ast::Statement* s3 = nullptr;
    const ast::IdentifierExpression* expr = nullptr;
    Program src;
    StatementList list;
    ProgramBuilder dst;
};

TEST_F(CloneContextTest, CloneNode) {
    IceRecorder ices;
    CloneContext ctx(&dst, &src);
    EXPECT_EQ(ctx.Clone(static_cast<const ast::Expression*>(nullptr)), nullptr);

    auto* a = ctx.Clone(expr);
    auto* b = ctx.Clone(expr);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, expr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->program_id, dst.ID());
    EXPECT_EQ(a->identifier->symbol, b->identifier->symbol);
    EXPECT_EQ(a->identifier->symbol.Name(), "a");
    EXPECT_TRUE(ices.messages.empty());
    EXPECT_TRUE(dst.IsValid());

    // A node of a third program. Its children and symbols are reported as well.
    ProgramBuilder third;
    auto* foreign = third.Expr("z");
    ctx.Clone(foreign);
    ASSERT_GE(ices.messages.size(), 1u);
    EXPECT_EQ(ices.messages[0], "VESK_ASSERT_PROGRAM_IDS_EQUAL_IF_VALID(Clone, src, object)");
}

TEST_F(CloneContextTest, PremappedSymbols) {
    ProgramBuilder b;
    for (auto* name : {"main", "a", "b", "x", "vesk_symbol", "foo", "bar"}) {
        b.Sym(name);
    }
    Program program(std::move(b));
    CloneContext ctx(&dst, &program);
    // The destination numbers the symbols in the order the source registered them.
    const std::pair<const char*, uint32_t> expected[] = {
        {"main", 1}, {"a", 2}, {"b", 3}, {"x", 4}, {"vesk_symbol", 5}, {"foo", 6}, {"bar", 7},
    };
    for (auto& [name, id] : expected) {
        EXPECT_EQ(dst.Symbols().Get(name).Value(), id) << name;
    }
    // New names of the destination can no longer take a source name.
    EXPECT_EQ(dst.Symbols().New("main").Name(), "main_1");
    EXPECT_EQ(ctx.Clone(program.Symbols().Get("main")).Name(), "main");
}

/// An empty destination takes the source's names only when first used; a program made from it owns
/// them even when the source is gone before any use.
TEST_F(CloneContextTest, DeferredSymbolsAreMadeWithTheProgram) {
    auto source = std::make_unique<Program>([] {
        ProgramBuilder b;
        b.Sym("main");
        b.Sym("x");
        return b;
    }());
    ProgramBuilder out;
    {
        CloneContext ctx(&out, source.get());
        EXPECT_TRUE(out.Symbols().OnlyDeferred());
        EXPECT_TRUE(ctx.IsPlainCopy());
        EXPECT_TRUE(out.Symbols().OnlyDeferred());
    }
    out.SetResolveOnBuild(false);
    Program made(std::move(out));
    source.reset();
    EXPECT_EQ(made.Symbols().Count(), 2u);
    EXPECT_EQ(made.Symbols().Get("main").Name(), "main");
    EXPECT_EQ(made.Symbols().Get("x").ProgramID(), made.ID());
}

TEST_F(CloneContextTest, LazySymbols) {
    dst.Sym("a");
    CloneContext ctx(&dst, &src, /* premap_symbols */ false);
    Symbol a = src.Symbols().Get("a");
    EXPECT_EQ(ctx.Clone(a).Name(), "a_1");
    EXPECT_EQ(ctx.Clone(a), ctx.Clone(a));
    EXPECT_FALSE(ctx.Clone(Symbol()).IsValid());
    EXPECT_FALSE(dst.Symbols().Get("vesk_symbol").IsValid());

    CloneContext without_source(&dst);
    EXPECT_EQ(without_source.Clone(a), a);
}

TEST_F(CloneContextTest, Replacements) {
    IceRecorder ices;
    CloneContext ctx(&dst, &src);
    auto* literal = dst.Expr(Source{}, 1);

    // A derived class passes the checked conversion.
    ctx.Replace(expr, literal);
    EXPECT_EQ(ctx.Clone(static_cast<const ast::Expression*>(expr)), literal);

    // A replacement that returns null gives null; the later registration wins.
    ctx.Replace(expr, [] { return static_cast<const ast::Expression*>(nullptr); });
    EXPECT_EQ(ctx.Clone(expr), nullptr);
    EXPECT_TRUE(dst.IsValid());

    // A statement replaced by an expression.
    ctx.Replace(s1, dst.Expr("b"));
    EXPECT_EQ(ctx.Clone(s1), nullptr);
    ASSERT_EQ(ices.messages.size(), 1u);
    EXPECT_EQ(ices.messages[0],
              "Cloned object was not of the expected type\n"
              "got:      vesk::ast::IdentifierExpression\n"
              "expected: vesk::ast::Statement");
    EXPECT_FALSE(dst.IsValid());
}

TEST_F(CloneContextTest, ReplaceAll) {
    {
        IceRecorder ices;
        ProgramBuilder out;
        CloneContext ctx(&out, &src);
        int calls = 0;
        // Returning null lets the node clone itself.
        ctx.ReplaceAll([&](const ast::IdentifierExpression*) -> const ast::Expression* {
            calls++;
            return nullptr;
        });
        ctx.ReplaceAll([&](const ast::Expression*) -> const ast::Expression* { return nullptr; });
        auto* copy = ctx.Clone(expr);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, expr);
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(ices.messages.size(), 1u);
        EXPECT_EQ(ices.messages[0],
                  "ReplaceAll() called with a handler for type vesk::ast::Expression that is "
                  "already handled by a handler for type vesk::ast::IdentifierExpression");
    }
    {
        IceRecorder ices;
        ProgramBuilder out;
        CloneContext ctx(&out, &src);
        auto* replacement = out.Expr(Source{}, 7);
        ctx.ReplaceAll([&](const ast::Expression*) { return replacement; });
        ctx.ReplaceAll(
            [&](const ast::IdentifierExpression*) -> const ast::Expression* { return nullptr; });
        // Unrelated classes both stay.
        auto* discard = out.create<ast::DiscardStatement>(Source{});
        ctx.ReplaceAll([&](const ast::BreakStatement*) { return discard; });
        EXPECT_EQ(ctx.Clone(static_cast<const ast::Expression*>(expr)), replacement);
        EXPECT_EQ(ctx.Clone(s1), discard);
        ASSERT_EQ(ices.messages.size(), 1u);
        EXPECT_EQ(ices.messages[0],
                  "ReplaceAll() called with a handler for type vesk::ast::IdentifierExpression "
                  "that is already handled by a handler for type vesk::ast::Expression");
    }
}

/// Thousands of replaced nodes and edited lists, registered while others are cloned: every
/// replacement and edit applies at any count, and the nodes and lists without one are copied.
TEST(CloneContextManyEditsTest, EveryReplacementAndEditApplies) {
    constexpr size_t kCount = 5000;
    ProgramBuilder b;
    std::vector<const ast::Expression*> exprs;
    std::vector<StatementList> lists(kCount);
    for (size_t i = 0; i < kCount; i++) {
        exprs.push_back(b.Expr("e" + std::to_string(i)));
        lists[i].Push(b.create<ast::BreakStatement>(Source{}));
    }
    b.SetResolveOnBuild(false);
    Program src(std::move(b));

    ProgramBuilder out;
    CloneContext ctx(&out, &src);
    std::map<const ast::Expression*, const ast::Expression*> replacements;
    std::vector<const ast::Statement*> backs(kCount, nullptr);
    for (size_t i = 0; i < kCount; i++) {
        if (i % 3 == 0) {
            replacements[exprs[i]] = out.Expr(Source{}, static_cast<int>(i));
            ctx.Replace(exprs[i], replacements[exprs[i]]);
        }
        if (i % 5 == 0) {
            backs[i] = out.create<ast::DiscardStatement>(Source{});
            ctx.InsertBack(lists[i], backs[i]);
        }
        // A clone between the registrations sees the ones made so far.
        if (i % 7 == 0) {
            auto* copy = ctx.Clone(exprs[i / 2]);
            auto it = replacements.find(exprs[i / 2]);
            if (it != replacements.end()) {
                EXPECT_EQ(copy, it->second) << i;
            } else {
                EXPECT_TRUE(copy->Is<ast::IdentifierExpression>()) << i;
            }
        }
    }
    for (size_t i = 0; i < kCount; i++) {
        const ast::Expression* copy = ctx.Clone(exprs[i]);
        if (i % 3 == 0) {
            EXPECT_EQ(copy, replacements[exprs[i]]) << i;
        } else {
            ASSERT_TRUE(copy->Is<ast::IdentifierExpression>()) << i;
            EXPECT_EQ(copy->As<ast::IdentifierExpression>()->identifier->symbol.Name(),
                      "e" + std::to_string(i));
        }
        auto list = ctx.Clone(lists[i]);
        ASSERT_EQ(list.Length(), i % 5 == 0 ? 2u : 1u) << i;
        EXPECT_TRUE(list[0]->Is<ast::BreakStatement>());
        EXPECT_NE(list[0], lists[i][0]);
        if (i % 5 == 0) {
            EXPECT_EQ(list[1], backs[i]);
        }
    }
    EXPECT_TRUE(out.IsValid());
}

TEST_F(CloneContextTest, ListEdits) {
    IceRecorder ices;
    CloneContext ctx(&dst, &src);
    auto* x = dst.create<ast::DiscardStatement>(Source{});
    auto* y = dst.create<ast::DiscardStatement>(Source{});
    auto* z = dst.create<ast::DiscardStatement>(Source{});
    ctx.InsertFront(list, y);
    ctx.InsertBefore(list, s1, x);
    ctx.InsertAfter(list, s2, z);
    ctx.Remove(list, s2);
    EXPECT_TRUE(ices.messages.empty());

    // An equal list elsewhere is not edited.
    StatementList other = list;
    EXPECT_EQ(ctx.Clone(other).Length(), 2u);

    auto out = ctx.Clone(list);
    ASSERT_EQ(out.Length(), 4u);
    EXPECT_EQ(out[0], y);
    EXPECT_EQ(out[1], x);
    EXPECT_TRUE(out[2]->Is<ast::BreakStatement>());
    EXPECT_NE(out[2], s1);
    EXPECT_EQ(out[3], z);
}

TEST_F(CloneContextTest, ListEditErrors) {
    const std::pair<const char*, std::function<void(CloneContext&)>> cases[] = {
        {"CloneContext::Remove() vector does not contain object",
         [&](CloneContext& ctx) { ctx.Remove(list, s3); }},
        {"CloneContext::InsertBefore() vector does not contain before",
         [&](CloneContext& ctx) {
             ctx.InsertBefore(list, s3, ctx.dst->create<ast::DiscardStatement>(Source{}));
         }},
        {"CloneContext::InsertAfter() vector does not contain after",
         [&](CloneContext& ctx) {
             ctx.InsertAfter(list, s3, ctx.dst->create<ast::DiscardStatement>(Source{}));
         }},
    };
    for (auto& [message, edit] : cases) {
        SCOPED_TRACE(message);
        IceRecorder ices;
        ProgramBuilder out;
        CloneContext ctx(&out, &src);
        edit(ctx);
        ASSERT_EQ(ices.messages.size(), 1u);
        EXPECT_EQ(ices.messages[0], message);
        EXPECT_FALSE(out.IsValid());
        EXPECT_EQ(ctx.Clone(list).Length(), 2u);  // nothing recorded
    }
}

TEST_F(CloneContextTest, EditsRegisteredDuringTheCopy) {
    // Whether or not another list has edits already, only the edits placed after the element
    // being cloned, or at the back, take effect.
    for (bool other_list_edited : {false, true}) {
        SCOPED_TRACE(other_list_edited);
        ProgramBuilder out;
        CloneContext ctx(&out, &src);
        StatementList other = list;
        if (other_list_edited) {
            ctx.InsertBack(other, out.create<ast::DiscardStatement>(Source{}));
        }
        auto* after = out.create<ast::DiscardStatement>(Source{});
        auto* before = out.create<ast::DiscardStatement>(Source{});
        auto* back = out.create<ast::DiscardStatement>(Source{});
        ctx.ReplaceAll([&](const ast::BreakStatement* s) -> const ast::Statement* {
            ctx.InsertAfter(list, s, after);
            ctx.InsertBefore(list, s2, before);
            ctx.InsertBack(list, back);
            return nullptr;
        });
        auto cloned = ctx.Clone(list);
        ASSERT_EQ(cloned.Length(), 4u);
        EXPECT_TRUE(cloned[0]->Is<ast::BreakStatement>());
        EXPECT_EQ(cloned[1], after);
        EXPECT_TRUE(cloned[2]->Is<ast::ContinueStatement>());
        EXPECT_EQ(cloned[3], back);
    }
}

TEST_F(CloneContextTest, IsPlainCopy) {
    // Each step asks something of a fresh premapped context or its destination; only the steps
    // that leave the destination an exact copy of the source keep the context plain.
    struct Step {
        const char* name;
        bool plain;
        std::function<void(CloneContext&)> run;
    };
    const Step steps[] = {
        {"nothing", true, [](CloneContext&) {}},
        {"clone a source symbol", true,
         [this](CloneContext& ctx) { ctx.Clone(src.Symbols().Get("a")); }},
        {"register an existing name", true, [this](CloneContext&) { dst.Symbols().Register("a"); }},
        {"unattached node", true, [this](CloneContext&) { dst.Expr(Source{}, 1); }},
        {"new symbol", false, [this](CloneContext&) { dst.Symbols().New("tmp"); }},
        {"replacement", false,
         [this](CloneContext& ctx) { ctx.Replace(expr, dst.Expr(Source{}, 1)); }},
        {"handler", false,
         [](CloneContext& ctx) {
             ctx.ReplaceAll(
                 [](const ast::BreakStatement*) -> const ast::Statement* { return nullptr; });
         }},
        {"removal", false, [this](CloneContext& ctx) { ctx.Remove(list, s1); }},
        {"insertion", false,
         [this](CloneContext& ctx) {
             ctx.InsertBack(list, dst.create<ast::DiscardStatement>(Source{}));
         }},
        {"declaration", false, [this](CloneContext&) { dst.Enable(builtin::Extension::kF16); }},
        {"diagnostic", false,
         [this](CloneContext&) {
             dst.Diagnostics().AddWarning(diag::System::Transform, "w", Source{});
         }},
    };
    for (const Step& step : steps) {
        dst = ProgramBuilder();
        CloneContext ctx(&dst, &src);
        step.run(ctx);
        EXPECT_EQ(ctx.IsPlainCopy(), step.plain) << step.name;
    }

    // Symbols cloned on demand leave the destination short of the source's symbols.
    ProgramBuilder lazy_dst;
    CloneContext lazy(&lazy_dst, &src, /* premap_symbols */ false);
    EXPECT_FALSE(lazy.IsPlainCopy());
    EXPECT_FALSE(CloneContext(&lazy_dst).IsPlainCopy());
}

TEST_F(CloneContextTest, BuilderOfTheWrongClass) {
    IceRecorder ices;
    CloneContext ctx(&dst, &src);
    ctx.InsertBack(list, [&] { return dst.Expr("w"); });
    auto out = ctx.Clone(list);
    ASSERT_EQ(out.Length(), 3u);
    EXPECT_EQ(out[2], nullptr);
    ASSERT_EQ(ices.messages.size(), 1u);
    EXPECT_EQ(ices.messages[0],
              "Cloned object was not of the expected type\n"
              "got:      vesk::ast::IdentifierExpression\n"
              "expected: vesk::ast::Statement");
}

/// A source program of kCount statements, the statement at index i on line i + 1, and lists
/// of them. Output elements are named by the line of the source statement they clone, or by a
/// letter for inserted nodes.
class CloneContextListTest : public testing::Test {
  public:
    /// The number of statements; above the length from which lists are indexed
    static constexpr size_t kCount = 100;
    static_assert(kCount > 2 * CloneContext::kIndexedListLength);

  protected:
    CloneContextListTest() {
        ProgramBuilder b;
        for (size_t i = 0; i < kCount; i++) {
            const Source::Location at = Source::Location::Saturated(i + 1, 1);
            stmts.Push(b.create<ast::BreakStatement>(Source{Source::Range{at}}));
        }
        b.SetResolveOnBuild(false);
        src = Program(std::move(b));
    }

    /// @returns a list of the first `length` statements
    StatementList Prefix(size_t length) const {
        StatementList out;
        for (size_t i = 0; i < length; i++) {
            out.Push(stmts[i]);
        }
        return out;
    }

    /// Spends the context's budget of long-list scans on a list of its own, so that the long
    /// lists checked next are indexed.
    void SpendScanBudget(CloneContext& ctx) {
        warm_up = Prefix(kCount);
        for (size_t scanned = 0; scanned < CloneContext::kLongListScanBudget; scanned += kCount) {
            ctx.Remove(warm_up, stmts[0]);
        }
    }

    /// @returns a new destination statement named by `letter`
    const ast::Statement* Inserted(ProgramBuilder& out, char letter) {
        auto* node = out.create<ast::DiscardStatement>(Source{});
        names[node] = std::string(1, letter);
        return node;
    }

    /// @returns the names of the elements of `cloned`, separated by spaces
    std::string Names(const StatementList& cloned) const {
        std::string out;
        for (auto* node : cloned) {
            auto it = names.find(node);
            out += out.empty() ? "" : " ";
            out += it != names.end() ? it->second : std::to_string(node->source.range.begin.line);
        }
        return out;
    }

    /// @returns the names of a clone of the first `length` statements, each statement whose index
    /// is a key of `replace` replaced by the names mapped to it
    static std::string Expected(size_t length, const std::map<size_t, std::string>& replace) {
        std::string out;
        for (size_t i = 0; i < length; i++) {
            auto it = replace.find(i);
            const std::string name = it != replace.end() ? it->second : std::to_string(i + 1);
            out += out.empty() || name.empty() ? "" : " ";
            out += name;
        }
        return out;
    }

    utils::Vector<const ast::Statement*, kCount> stmts;
    Program src;
    StatementList warm_up;
    std::map<const ast::Node*, std::string> names;
};

enum class ListEdit { kInsertBefore, kInsertAfter, kRemove };

struct ListEditCase {
    ListEdit edit;
    size_t length;
    size_t index;
    bool indexed;
};

std::ostream& operator<<(std::ostream& out, const ListEditCase& c) {
    const char* edit = c.edit == ListEdit::kInsertBefore  ? "InsertBefore"
                       : c.edit == ListEdit::kInsertAfter ? "InsertAfter"
                                                          : "Remove";
    return out << edit << " at " << c.index << " of " << c.length
               << (c.indexed ? " (indexed)" : "");
}

class CloneContextListEditTest : public CloneContextListTest,
                                 public testing::WithParamInterface<ListEditCase> {};

// The same edit is made three times at one element, so that a long list, once the scan budget is
// spent, is scanned, indexed and looked up in its index; every edit lands at its element.
TEST_P(CloneContextListEditTest, EditsLandAtTheirElement) {
    const ListEditCase& c = GetParam();
    IceRecorder ices;
    ProgramBuilder out;
    CloneContext ctx(&out, &src);
    if (c.indexed) {
        SpendScanBudget(ctx);
    }
    StatementList list = Prefix(c.length);
    const ast::Statement* anchor = list[c.index];
    std::string replace = std::to_string(c.index + 1);
    for (char letter : {'x', 'y', 'z'}) {
        switch (c.edit) {
            case ListEdit::kInsertBefore:
                ctx.InsertBefore(list, anchor, Inserted(out, letter));
                break;
            case ListEdit::kInsertAfter:
                ctx.InsertAfter(list, anchor, Inserted(out, letter));
                break;
            case ListEdit::kRemove:
                ctx.Remove(list, anchor);
                break;
        }
    }
    switch (c.edit) {
        case ListEdit::kInsertBefore:
            replace = "x y z " + replace;
            break;
        case ListEdit::kInsertAfter:
            replace += " x y z";
            break;
        case ListEdit::kRemove:
            replace = "";
            break;
    }
    EXPECT_TRUE(ices.messages.empty());
    EXPECT_EQ(Names(ctx.Clone(list)), Expected(c.length, {{c.index, replace}}));
}

std::vector<ListEditCase> AllListEditCases() {
    std::vector<ListEditCase> cases;
    for (ListEdit edit : {ListEdit::kInsertBefore, ListEdit::kInsertAfter, ListEdit::kRemove}) {
        for (size_t length : {size_t{3}, CloneContextListTest::kCount}) {
            for (size_t index : {size_t{0}, length / 2, length - 1}) {
                cases.push_back({edit, length, index, false});
                if (length > 3) {
                    cases.push_back({edit, length, index, true});
                }
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FirstMiddleLast,
                         CloneContextListEditTest,
                         testing::ValuesIn(AllListEditCases()));

// An anchor that is not in a long list fails every time, as in a short list, however often the
// list was checked, scanned or indexed, and registers nothing.
TEST_F(CloneContextListTest, AnchorNotInTheList) {
    const StatementList list = Prefix(kCount - 1);
    const ast::Statement* missing = stmts[kCount - 1];
    const std::pair<const char*, std::function<void(CloneContext&)>> cases[] = {
        {"CloneContext::Remove() vector does not contain object",
         [&](CloneContext& ctx) { ctx.Remove(list, missing); }},
        {"CloneContext::InsertBefore() vector does not contain before",
         [&](CloneContext& ctx) { ctx.InsertBefore(list, missing, Inserted(*ctx.dst, 'x')); }},
        {"CloneContext::InsertAfter() vector does not contain after",
         [&](CloneContext& ctx) { ctx.InsertAfter(list, missing, Inserted(*ctx.dst, 'x')); }},
    };
    for (bool indexed : {false, true}) {
        for (auto& [message, edit] : cases) {
            SCOPED_TRACE(message);
            SCOPED_TRACE(indexed);
            names.clear();  // the nodes of the last destination are gone
            IceRecorder ices;
            ProgramBuilder out;
            CloneContext ctx(&out, &src);
            if (indexed) {
                SpendScanBudget(ctx);
            }
            for (int i = 0; i < 3; i++) {
                edit(ctx);
            }
            ASSERT_EQ(ices.messages.size(), 3u);
            for (const std::string& got : ices.messages) {
                EXPECT_EQ(got, message);
            }
            EXPECT_EQ(Names(ctx.Clone(list)), Expected(kCount - 1, {}));
        }
    }
}

// Checks of two long lists interleave, and a list that changes after it was indexed is still
// searched as it is now.
TEST_F(CloneContextListTest, SeveralListsAndAChangedList) {
    IceRecorder ices;
    ProgramBuilder out;
    CloneContext ctx(&out, &src);
    SpendScanBudget(ctx);
    StatementList a = Prefix(kCount - 1);
    StatementList b = Prefix(kCount / 2);
    ctx.InsertBefore(a, stmts[10], Inserted(out, 'a'));
    ctx.InsertBefore(b, stmts[10], Inserted(out, 'b'));
    ctx.InsertAfter(a, stmts[20], Inserted(out, 'c'));
    ctx.InsertAfter(b, stmts[20], Inserted(out, 'd'));
    ctx.Remove(a, stmts[30]);  // `a` is indexed by now
    ctx.Remove(b, stmts[30]);
    EXPECT_TRUE(ices.messages.empty());

    // Statement 41 of `a` gives way to statement 100, which was not in the list.
    a[40] = stmts[kCount - 1];
    ctx.Remove(a, stmts[40]);  // found in the index, but no longer in the list
    ctx.InsertBefore(a, stmts[kCount - 1], Inserted(out, 'e'));  // not yet in the index
    ctx.InsertAfter(a, stmts[kCount - 1], Inserted(out, 'f'));
    ASSERT_EQ(ices.messages.size(), 1u);
    EXPECT_EQ(ices.messages[0], "CloneContext::Remove() vector does not contain object");

    EXPECT_EQ(Names(ctx.Clone(a)),
              Expected(kCount - 1, {{10, "a 11"}, {20, "21 c"}, {30, ""}, {40, "e 100 f"}}));
    EXPECT_EQ(Names(ctx.Clone(b)), Expected(kCount / 2, {{10, "b 11"}, {20, "21 d"}, {30, ""}}));
}

}  // namespace
}  // namespace vesk
