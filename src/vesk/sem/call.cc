/*
 * Builds the node of a call expression, taking its type from the target's return type and checking
 * that its stage suits the target.
 */
#include "vesk/sem/call.h"

#include "vesk/ast/call_expression.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Call);

namespace vesk::sem {

Call::Call(const ast::CallExpression* declaration,
           const CallTarget* target,
           EvaluationStage stage,
           utils::VectorRef<const sem::ValueExpression*> arguments,
           const Statement* statement,
           const constant::Value* constant,
           bool has_side_effects)
    : Base(declaration,
           target->ReturnType(),
           stage,
           statement,
           constant,
           has_side_effects,
           /* root_ident */ nullptr),
      target_(target),
      arguments_(std::move(arguments)) {
    // A call cannot be evaluated earlier than its target allows: a kRuntime target with a
    // kOverride call fails, while kNotEvaluated passes for any target.
    VESK_ASSERT_COLD(Semantic,
                     (target->Stage() <= stage) || (stage == sem::EvaluationStage::kNotEvaluated));
}

Call::~Call() = default;

const ast::CallExpression* Call::Declaration() const {
    return static_cast<const ast::CallExpression*>(declaration_);
}

}  // namespace vesk::sem
