#ifndef SRC_VESK_SEM_FUNCTION_EXPRESSION_H_
#define SRC_VESK_SEM_FUNCTION_EXPRESSION_H_

#include "vesk/sem/expression.h"

// Forward declarations
namespace vesk::sem {
class Function;
}  // namespace vesk::sem

namespace vesk::sem {

/// FunctionExpression is an identifier expression that names a function.
class FunctionExpression final : public utils::Castable<FunctionExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = FunctionExpression;

    /// Constructor
    /// @param declaration the syntax-tree expression
    /// @param statement the enclosing statement
    /// @param function the function that the identifier names
    FunctionExpression(const ast::Expression* declaration,
                       const Statement* statement,
                       const sem::Function* function);
    ~FunctionExpression() override;

    /// @returns the function that the identifier names
    const sem::Function* Function() const { return function_; }

  private:
    const sem::Function* const function_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_FUNCTION_EXPRESSION_H_
