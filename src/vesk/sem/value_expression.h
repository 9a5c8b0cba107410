#ifndef SRC_VESK_SEM_VALUE_EXPRESSION_H_
#define SRC_VESK_SEM_VALUE_EXPRESSION_H_

#include <type_traits>

#include "vesk/constant/value.h"
#include "vesk/sem/behavior.h"
#include "vesk/sem/evaluation_stage.h"
#include "vesk/sem/expression.h"

// Forward declarations
namespace vesk::type {
class Type;
}  // namespace vesk::type
namespace vesk::sem {
class Variable;
}  // namespace vesk::sem

namespace vesk::sem {

/// ValueExpression is an expression that yields a value.
class ValueExpression : public utils::Castable<ValueExpression, Expression> {
  public:
    /// Destroyed with its allocator without running its destructor: it holds no resources
    using DestroyedWithoutDestructor = ValueExpression;

    /// Constructor
    /// @param declaration the syntax-tree expression
    /// @param type the type of the value, never null
    /// @param stage the evaluation stage
    /// @param statement the enclosing statement, null outside function bodies
    /// @param constant the constant value, present exactly when the stage is kConstant
    /// @param has_side_effects true when evaluating the expression may have side effects
    /// @param root_ident the variable that the value ultimately refers to, or null
    ValueExpression(const ast::Expression* declaration,
                    const type::Type* type,
                    EvaluationStage stage,
                    const Statement* statement,
                    const constant::Value* constant,
                    bool has_side_effects,
                    const Variable* root_ident = nullptr)
        : Base(declaration, statement),
          root_identifier_(root_ident),
          type_(type),
          constant_(constant),
          stage_(stage),
          has_side_effects_(has_side_effects) {
        // The invariants are tested inline; they are reported out of line.
        if (type == nullptr || (constant != nullptr) != (stage == EvaluationStage::kConstant) ||
            (constant != nullptr && type != constant->Type())) {
            CheckInvariants();
        }
    }
    ~ValueExpression() override;

    /// @returns the type of the value
    const type::Type* Type() const { return type_; }

    /// @returns the evaluation stage
    EvaluationStage Stage() const { return stage_; }

    /// @returns the constant value, or null when the stage is not kConstant
    const constant::Value* ConstantValue() const { return constant_; }

    /// @returns the variable that the value ultimately refers to, or null
    const Variable* RootIdentifier() const { return root_identifier_; }

    /// @returns the behaviours of the expression
    const sem::Behaviors& Behaviors() const { return behaviors_; }

    /// @returns the behaviours of the expression, for the resolver to add to
    sem::Behaviors& Behaviors() { return behaviors_; }

    /// @returns true when evaluating the expression may have side effects
    bool HasSideEffects() const { return has_side_effects_; }

    /// @returns the materialized expression when this is a Materialize, else this expression
    const ValueExpression* UnwrapMaterialize() const;

    /// @returns the reference expression when this is a Load, else this expression
    const ValueExpression* UnwrapLoad() const;

    /// @returns the inner expression when this is a Materialize or a Load, else this expression.
    /// Only one level is removed.
    const ValueExpression* Unwrap() const;

  protected:
    /// The variable that the value ultimately refers to
    const Variable* root_identifier_;

  private:
    /// Raises an internal error for each invariant that the constructor's arguments break.
    void CheckInvariants() const;

    // The pointers first and the small fields together after them: the node has no padding
    // but at its end.
    const type::Type* const type_;
    const constant::Value* const constant_;
    const EvaluationStage stage_;
    sem::Behaviors behaviors_{Behavior::kNext};
    const bool has_side_effects_;
};

static_assert(std::is_trivially_destructible_v<sem::Behaviors>);

}  // namespace vesk::sem

#endif  // SRC_VESK_SEM_VALUE_EXPRESSION_H_
