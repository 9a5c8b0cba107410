#ifndef SRC_VESK_SEM_BREAK_IF_STATEMENT_H_
#define SRC_VESK_SEM_BREAK_IF_STATEMENT_H_

#include "vesk/sem/statement.h"

// Forward declarations
namespace vesk::ast {
class BreakIfStatement;
}  // namespace vesk::ast
namespace vesk::sem {
class ValueExpression;
}  // namespace vesk::sem

namespace vesk::sem {

/// BreakIfStatement is the semantic node of a `break if` statement.
class BreakIfStatement final : public utils::Castable<BreakIfStatement, CompoundStatement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree statement
    /// @param parent the enclosing compound statement
    /// @param function the function whose body holds the statement
    BreakIfStatement(const ast::BreakIfStatement* declaration,
                     const CompoundStatement* parent,
                     const sem::Function* function);
    ~BreakIfStatement() override;

    /// @returns the syntax-tree statement
    const ast::BreakIfStatement* Declaration() const;

    /// @returns the condition, or null until it is set
    const ValueExpression* Condition() const { return condition_; }

    /// Sets the condition
    void SetCondition(const ValueExpression* condition) { condition_ = condition; }

  private:
    const ValueExpression* condition_ = nullptr;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_BREAK_IF_STATEMENT_H_
