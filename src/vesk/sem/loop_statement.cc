/*
 * Builds the semantic nodes of a loop and its continuing block, each of which passes its
 * declaration, parent and function to its base. Unlike the bases, both classes require an
 * enclosing statement and a function, and their constructors assert this.
 */
#include "vesk/sem/loop_statement.h"

#include "vesk/utils/cold_assert.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::LoopStatement);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::LoopContinuingBlockStatement);

namespace vesk::sem {

LoopStatement::LoopStatement(const ast::Node* declaration,
                             const CompoundStatement* parent,
                             const sem::Function* function)
    : Base(declaration, parent, function) {
    // A loop is never a function body, so a null parent is an error here, although
    // CompoundStatement itself accepts one.
    VESK_ASSERT_COLD(Semantic, parent);
    VESK_ASSERT_COLD(Semantic, function);
}

LoopStatement::~LoopStatement() = default;

LoopContinuingBlockStatement::LoopContinuingBlockStatement(const ast::Node* declaration,
                                                           const CompoundStatement* parent,
                                                           const sem::Function* function)
    : Base(declaration, parent, function) {
    VESK_ASSERT_COLD(Semantic, parent);
    VESK_ASSERT_COLD(Semantic, function);
}

LoopContinuingBlockStatement::~LoopContinuingBlockStatement() = default;

}  // namespace vesk::sem
