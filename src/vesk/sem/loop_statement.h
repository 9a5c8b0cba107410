#ifndef SRC_VESK_SEM_LOOP_STATEMENT_H_
#define SRC_VESK_SEM_LOOP_STATEMENT_H_

#include "vesk/sem/block_statement.h"

// Forward declarations
namespace vesk::ast {
class LoopStatement;
}  // namespace vesk::ast

namespace vesk::sem {

/// LoopStatement is the semantic node of a `loop` statement.
class LoopStatement final : public utils::Castable<LoopStatement, CompoundStatement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree loop statement
    /// @param parent the enclosing compound statement
    /// @param function the function whose body holds the statement
    LoopStatement(const ast::Node* declaration,
                  const CompoundStatement* parent,
                  const sem::Function* function);
    ~LoopStatement() override;
};

/// LoopContinuingBlockStatement is the continuing block of a loop.
class LoopContinuingBlockStatement final
    : public utils::Castable<LoopContinuingBlockStatement, BlockStatement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree block
    /// @param parent the enclosing compound statement
    /// @param function the function whose body holds the block
    LoopContinuingBlockStatement(const ast::Node* declaration,
                                 const CompoundStatement* parent,
                                 const sem::Function* function);
    ~LoopContinuingBlockStatement() override;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_LOOP_STATEMENT_H_
