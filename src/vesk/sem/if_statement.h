#ifndef SRC_VESK_SEM_IF_STATEMENT_H_
#define SRC_VESK_SEM_IF_STATEMENT_H_

#include "vesk/sem/statement.h"

// Forward declarations
namespace vesk::ast {
class IfStatement;
}  // namespace vesk::ast
namespace vesk::sem {
class ValueExpression;
}  // namespace vesk::sem

namespace vesk::sem {

/// IfStatement is the semantic node of an `if` statement.
class IfStatement final : public utils::Castable<IfStatement, CompoundStatement> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree statement
    /// @param parent the enclosing compound statement
    /// @param function the function whose body holds the statement
    IfStatement(const ast::IfStatement* declaration,
                const CompoundStatement* parent,
                const sem::Function* function);
    ~IfStatement() override;

    /// @returns the syntax-tree statement
    const ast::IfStatement* Declaration() const;

    /// @returns the condition, or null until it is set
    const ValueExpression* Condition() const { return condition_; }

    /// Sets the condition
    void SetCondition(const ValueExpression* condition) { condition_ = condition; }

  private:
    const ValueExpression* condition_ = nullptr;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_IF_STATEMENT_H_
