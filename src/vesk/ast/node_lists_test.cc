// The lists of syntax-tree nodes hold a few elements inline and the rest on the heap. A node whose
// lists stay inline is destroyed without its destructor; one with a list on the heap must still
// free it (the sanitizer build reports a leak otherwise). Each case makes, in a builder and in a
// clone, nodes with lists on both sides of the inline capacity, and checks their elements.

#include <string>
#include <vector>

#include "vesk/ast/block_statement.h"
#include "vesk/ast/break_statement.h"
#include "vesk/ast/call_expression.h"
#include "vesk/ast/function.h"
#include "vesk/ast/int_literal_expression.h"
#include "vesk/ast/invariant_attribute.h"
#include "vesk/ast/let.h"
#include "vesk/ast/module.h"
#include "vesk/ast/parameter.h"
#include "vesk/ast/templated_identifier.h"
#include "vesk/ast/test_support.h"
#include "vesk/ast/var.h"

namespace vesk::ast {
namespace {

class AstNodeListsTest : public AstTest, public testing::WithParamInterface<size_t> {
  protected:
    template <typename T, typename MAKE>
    utils::Vector<const T*, 4> List(size_t length, MAKE&& make) {
        utils::Vector<const T*, 4> list;
        for (size_t i = 0; i < length; i++) {
            list.Push(make(i));
        }
        return list;
    }
};

TEST_P(AstNodeListsTest, ListsKeepTheirElementsAndAreFreed) {
    const size_t n = GetParam();
    auto stmts = List<Statement>(n, [&](size_t) { return b.create<BreakStatement>(Source{}); });
    auto args =
        List<Expression>(n, [&](size_t i) { return b.Expr(Source{}, static_cast<int32_t>(i)); });
    // A templated identifier has at least one argument.
    auto targs = List<Expression>(
        n + 1, [&](size_t i) { return b.Expr(Source{}, static_cast<int32_t>(i)); });
    auto attrs = List<Attribute>(n, [&](size_t) { return b.create<InvariantAttribute>(Source{}); });
    auto params = List<Parameter>(n, [&](size_t i) {
        return b.create<Parameter>(Source{}, b.Ident("p" + std::to_string(i)), Type{},
                                   utils::Empty);
    });
    auto* block = b.create<BlockStatement>(Source{}, stmts, utils::Empty);
    auto* call = b.Call(Source{}, b.Expr("f"), args);
    auto* templated = b.TemplatedIdent(Source{}, "T", targs);
    auto* var = b.create<Var>(Source{}, b.Ident("v"), Type{}, nullptr, nullptr, nullptr, attrs);
    auto* let = b.create<Let>(Source{}, b.Ident("l"), Type{}, b.Expr(Source{}, 1), attrs);
    auto* func = b.create<Function>(Source{}, b.Ident("g"), params, Type{}, block, utils::Empty,
                                    utils::Empty);
    b.AST().AddFunction(func);
    b.AST().AddGlobalVariable(var);

    auto check = [&](const Function* f, const Var* v, const Let* l, const CallExpression* c,
                     const TemplatedIdentifier* t) {
        ASSERT_EQ(f->body->statements.Length(), n);
        ASSERT_EQ(f->params.Length(), n);
        ASSERT_EQ(v->attributes.Length(), n);
        ASSERT_EQ(l->attributes.Length(), n);
        ASSERT_EQ(c->args.Length(), n);
        ASSERT_EQ(t->arguments.Length(), n + 1);
        for (size_t i = 0; i < n; i++) {
            EXPECT_TRUE(f->body->statements[i]->Is<BreakStatement>());
            EXPECT_EQ(f->params[i]->name->symbol.Name(), "p" + std::to_string(i));
            EXPECT_TRUE(v->attributes[i]->Is<InvariantAttribute>());
            EXPECT_EQ(c->args[i]->As<IntLiteralExpression>()->value, static_cast<int64_t>(i));
        }
        for (size_t i = 0; i <= n; i++) {
            EXPECT_EQ(t->arguments[i]->As<IntLiteralExpression>()->value, static_cast<int64_t>(i));
        }
    };
    check(func, var, let, call, templated);

    b.SetResolveOnBuild(false);
    program = std::make_unique<Program>(std::move(b));
    CloneContext ctx(&dst, program.get());
    check(ctx.Clone(func), ctx.Clone(var), ctx.Clone(let), ctx.Clone(call), ctx.Clone(templated));
}

// Lengths below, at and past each list's inline capacity (two to eight).
INSTANTIATE_TEST_SUITE_P(Lengths, AstNodeListsTest, testing::Values(0u, 1u, 2u, 3u, 5u, 9u, 17u));

}  // namespace
}  // namespace vesk::ast
