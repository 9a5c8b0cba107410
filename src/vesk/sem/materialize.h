#ifndef SRC_VESK_SEM_MATERIALIZE_H_
#define SRC_VESK_SEM_MATERIALIZE_H_

#include "vesk/sem/value_expression.h"

namespace vesk::sem {

/// Materialize gives an abstract-typed expression a concrete type.
class Materialize final : public utils::Castable<Materialize, ValueExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = Materialize;

    /// Constructor
    /// @param expr the abstract-typed expression
    /// @param statement the enclosing statement
    /// @param type the concrete type
    /// @param constant the materialized constant value, or null
    Materialize(const ValueExpression* expr,
                const Statement* statement,
                const type::Type* type,
                const constant::Value* constant);
    ~Materialize() override;

    /// @returns the expression that is materialized
    const ValueExpression* Expr() const { return expr_; }

  private:
    const ValueExpression* const expr_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_MATERIALIZE_H_
