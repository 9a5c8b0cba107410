#ifndef SRC_VESK_SEM_EXPRESSION_H_
#define SRC_VESK_SEM_EXPRESSION_H_

#include <cstdint>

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
    /// @param flag a bit kept for a derived class beside the statement (see Flag())
    Expression(const ast::Expression* declaration, const Statement* statement, bool flag = false)
        : declaration_(declaration),
          statement_word_(reinterpret_cast<uintptr_t>(statement) | static_cast<uintptr_t>(flag)) {}
    ~Expression() override;

    /// @returns the syntax-tree expression
    const ast::Expression* Declaration() const { return declaration_; }

    /// @returns the enclosing statement, null outside function bodies
    const Statement* Stmt() const {
        return reinterpret_cast<const Statement*>(statement_word_ & ~uintptr_t{1});
    }

  protected:
    /// @returns the bit given to the constructor as `flag`
    bool Flag() const { return (statement_word_ & 1) != 0; }

    /// The syntax-tree expression
    const ast::Expression* declaration_;

  private:
    /// The enclosing statement, with the flag in its lowest bit: semantic statements are aligned
    /// to 8 bytes, so the bit is free, and a value expression spends no word of its own on it.
    const uintptr_t statement_word_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_EXPRESSION_H_
