#ifndef SRC_VESK_SEM_BUILTIN_ENUM_EXPRESSION_H_
#define SRC_VESK_SEM_BUILTIN_ENUM_EXPRESSION_H_

#include "vesk/sem/expression.h"

namespace vesk::sem {

/// BuiltinEnumExpressionBase is the base of the expressions that name a builtin enumerant.
class BuiltinEnumExpressionBase : public utils::Castable<BuiltinEnumExpressionBase, Expression> {
  public:
    /// Constructor
    /// @param declaration the syntax-tree expression
    /// @param statement the enclosing statement
    BuiltinEnumExpressionBase(const ast::Expression* declaration, const Statement* statement);
    ~BuiltinEnumExpressionBase() override;
};

/// BuiltinEnumExpression is an expression that names an enumerant of the builtin enumeration T:
/// an access mode, address space, builtin value, interpolation sampling or type, or texel format.
template <typename T>
class BuiltinEnumExpression final
    : public utils::Castable<BuiltinEnumExpression<T>, BuiltinEnumExpressionBase> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = BuiltinEnumExpression;

    /// Constructor
    /// @param declaration the syntax-tree expression
    /// @param statement the enclosing statement
    /// @param value the enumerant
    BuiltinEnumExpression(const ast::Expression* declaration, const Statement* statement, T value)
        : utils::Castable<BuiltinEnumExpression<T>, BuiltinEnumExpressionBase>(declaration,
                                                                               statement),
          value_(value) {}

    /// @returns the enumerant
    T Value() const { return value_; }

  private:
    const T value_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_BUILTIN_ENUM_EXPRESSION_H_
