#ifndef SRC_VESK_SEM_BLOCK_STATEMENT_H_
#define SRC_VESK_SEM_BLOCK_STATEMENT_H_

#include <cstddef>

#include "vesk/sem/statement.h"

// Forward declarations
namespace vesk::ast {
class BlockStatement;
class ContinueStatement;
}  // namespace vesk::ast

namespace vesk::sem {

/// BlockStatement is the semantic node of a block of statements.
class BlockStatement : public utils::Castable<BlockStatement, CompoundStatement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree block
    /// @param parent the enclosing compound statement, null for a function body
    /// @param function the function whose body holds the block
    BlockStatement(const ast::Node* declaration,
                   const CompoundStatement* parent,
                   const sem::Function* function);
    ~BlockStatement() override;

    /// @returns the declaration when it is exactly an ast::BlockStatement, otherwise null
    const ast::BlockStatement* Declaration() const;
};

/// FunctionBlockStatement is the body of a function.
class FunctionBlockStatement final
    : public utils::Castable<FunctionBlockStatement, BlockStatement> {
  public:
    /// Constructor
    /// @param function the function; its declaration's body is the declaration of the block
    explicit FunctionBlockStatement(const sem::Function* function);
    ~FunctionBlockStatement() override;
};

/// LoopBlockStatement is the body of a loop, for-loop or while-loop.
class LoopBlockStatement final : public utils::Castable<LoopBlockStatement, BlockStatement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree block
    /// @param parent the enclosing compound statement
    /// @param function the function whose body holds the block
    LoopBlockStatement(const ast::Node* declaration,
                       const CompoundStatement* parent,
                       const sem::Function* function);
    ~LoopBlockStatement() override;

    /// @returns the first continue statement of the loop body, or null
    const ast::ContinueStatement* FirstContinue() const { return first_continue_; }

    /// @returns the number of declarations of the body at the first continue
    size_t NumDeclsAtFirstContinue() const { return num_decls_at_first_continue_; }

    /// Records the first continue statement and the number of declarations at that point
    void SetFirstContinue(const ast::ContinueStatement* first_continue, size_t num_decls) {
        first_continue_ = first_continue;
        num_decls_at_first_continue_ = num_decls;
    }

  private:
    const ast::ContinueStatement* first_continue_ = nullptr;
    size_t num_decls_at_first_continue_ = 0;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_BLOCK_STATEMENT_H_
