#ifndef SRC_VESK_SEM_INDEX_ACCESSOR_EXPRESSION_H_
#define SRC_VESK_SEM_INDEX_ACCESSOR_EXPRESSION_H_

#include "vesk/sem/value_expression.h"

namespace vesk::sem {

/// IndexAccessorExpression is an access of an element by index.
class IndexAccessorExpression final
    : public utils::Castable<IndexAccessorExpression, ValueExpression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = IndexAccessorExpression;

    /// Constructor
    /// @param declaration the syntax-tree index accessor
    /// @param type the type of the element
    /// @param stage the evaluation stage
    /// @param object the indexed expression
    /// @param index the index expression
    /// @param statement the enclosing statement
    /// @param constant the constant value, or null
    /// @param has_side_effects true when the expression may have side effects
    /// @param root_ident the variable that the value ultimately refers to, or null
    IndexAccessorExpression(const ast::Expression* declaration,
                            const type::Type* type,
                            EvaluationStage stage,
                            const ValueExpression* object,
                            const ValueExpression* index,
                            const Statement* statement,
                            const constant::Value* constant,
                            bool has_side_effects,
                            const Variable* root_ident = nullptr);
    ~IndexAccessorExpression() override;

    /// @returns the indexed expression
    const ValueExpression* Object() const { return object_; }

    /// @returns the index expression
    const ValueExpression* Index() const { return index_; }

  private:
    const ValueExpression* const object_;
    const ValueExpression* const index_;
};

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_INDEX_ACCESSOR_EXPRESSION_H_
