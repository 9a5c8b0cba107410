#ifndef SRC_VESK_SEM_EXPRESSION_H_
#define SRC_VESK_SEM_EXPRESSION_H_

#include "vesk/sem/node.h"

// Forward declarations
namespace vesk::ast {
class Expression;
}  // namespace vesk::ast
namespace vesk::sem {
class Statement;
}  // namespace vesk::sem

namespace vesk::sem {

/// Expression is the semantic node of a syntax-tree expression.
class Expression : public utils::Castable<Expression, Node> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree expression
    /// @param statement the enclosing statement, null outside function bodies
    Expression(const ast::Expression* declaration, const Statement* statement)
        : declaration_(declaration), statement_(statement) {}
    ~Expression() override;

    /// @returns the syntax-tree expression
    const ast::Expression* Declaration() const { return declaration_; }

    /// @returns the enclosing statement, null outside function bodies
    const Statement* Stmt() const { return statement_; }

  protected:
    /// The syntax-tree expression
    const ast::Expression* declaration_;

  private:
    const Statement* const statement_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_EXPRESSION_H_
