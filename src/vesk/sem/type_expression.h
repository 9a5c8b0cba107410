#ifndef SRC_VESK_SEM_TYPE_EXPRESSION_H_
#define SRC_VESK_SEM_TYPE_EXPRESSION_H_

#include "vesk/sem/expression.h"

// Forward declarations
namespace vesk::type {
class Type;
}  // namespace vesk::type

namespace vesk::sem {

/// TypeExpression is the semantic node of an expression that names a type.
class TypeExpression : public utils::Castable<TypeExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = TypeExpression;

    /// Constructor
    /// @param declaration the syntax-tree expression
    /// @param statement the enclosing statement, null outside function bodies
    /// @param type the type that the expression names
    TypeExpression(const ast::Expression* declaration,
                   const Statement* statement,
                   const type::Type* type);
    ~TypeExpression() override;

    /// @returns the type that the expression names
    const type::Type* Type() const { return type_; }

  private:
    const type::Type* const type_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_TYPE_EXPRESSION_H_
