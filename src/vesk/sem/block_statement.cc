/*
 * Builds the semantic nodes for plain, function-body and loop blocks, passing declaration, parent
 * and function on to the base class. The variants differ in what they demand at construction: a
 * function block derives its declaration from the function, while a loop block asserts its
 * context.
 */
#include "vesk/sem/block_statement.h"

#include "vesk/ast/block_statement.h"
#include "vesk/ast/function.h"
#include "vesk/sem/function.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::BlockStatement);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::FunctionBlockStatement);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::LoopBlockStatement);

namespace vesk::sem {

BlockStatement::BlockStatement(const ast::Node* declaration,
                               const CompoundStatement* parent,
                               const sem::Function* function)
    : Base(declaration, parent, function) {}

BlockStatement::~BlockStatement() = default;

const ast::BlockStatement* BlockStatement::Declaration() const {
    auto* decl = Base::Declaration();
    // The exact type match makes the static_cast valid; a declaration of another class, even a
    // derived one, gives null, so callers must handle that.
    if (IsExactly<ast::BlockStatement>(decl)) {
        return static_cast<const ast::BlockStatement*>(decl);
    }
    return nullptr;
}

// Dereferences `function` before the base is built, so it must not be null. The null parent makes
// this block the outermost one.
FunctionBlockStatement::FunctionBlockStatement(const sem::Function* function)
    : Base(function->Declaration()->body, nullptr, function) {}

FunctionBlockStatement::~FunctionBlockStatement() = default;

LoopBlockStatement::LoopBlockStatement(const ast::Node* declaration,
                                       const CompoundStatement* parent,
                                       const sem::Function* function)
    : Base(declaration, parent, function) {
    VESK_ASSERT_COLD(Semantic, parent);
    VESK_ASSERT_COLD(Semantic, function);
}

LoopBlockStatement::~LoopBlockStatement() = default;

}  // namespace vesk::sem
