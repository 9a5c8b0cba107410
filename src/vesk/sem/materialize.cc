/*
 * Wraps an expression in a node that has a concrete type, reusing the declaration of the wrapped
 * expression.
 */
#include "vesk/sem/materialize.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Materialize);

namespace vesk::sem {

// `expr` must not be null, as its declaration is read here. A non-null `constant` makes the stage
// kConstant; null makes it kNotEvaluated.
Materialize::Materialize(const ValueExpression* expr,
                         const Statement* statement,
                         const type::Type* type,
                         const constant::Value* constant)
    : Base(/* declaration */ expr->Declaration(),
           /* type */ type,
           /* stage */ constant ? EvaluationStage::kConstant : EvaluationStage::kNotEvaluated,
           /* statement */ statement,
           /* constant */ constant,
           /* has_side_effects */ false),
      expr_(expr) {
    TakeRootAndBehaviorsOf(expr);
}

Materialize::~Materialize() = default;

}  // namespace vesk::sem
