/*
 * Holds the out-of-line parts of value expressions: error reporting for the constructor and the
 * removal of wrapper nodes. The inline constructor tests its arguments and calls CheckInvariants()
 * only when a rule is broken.
 */
#include "vesk/sem/value_expression.h"

#include "vesk/constant/value.h"
#include "vesk/sem/load.h"
#include "vesk/sem/materialize.h"
#include "vesk/sem/statement.h"
#include "vesk/sem/variable.h"
#include "vesk/type/type.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::ValueExpression);

namespace vesk::sem {

// The pointers of a value expression keep small fields in their three low bits.
static_assert(alignof(type::Type) >= 8 && alignof(constant::Value) >= 8 && alignof(Variable) >= 8 &&
              alignof(Statement) >= 8);

void ValueExpression::CheckInvariants() const {
    const constant::Value* const constant = ConstantValue();
    const EvaluationStage stage = Stage();
    VESK_ASSERT(Semantic, type_);
    // Both directions count: kConstant without a value fails, and so does kOverride with one.
    VESK_ASSERT(Semantic, (constant != nullptr) == (stage == EvaluationStage::kConstant));
    if (constant != nullptr) {
        VESK_ASSERT(Semantic, type_ == constant->Type());
    }
}

ValueExpression::~ValueExpression() = default;

const ValueExpression* ValueExpression::UnwrapMaterialize() const {
    if (auto* m = As<Materialize>()) {
        return m->Expr();
    }
    return this;
}

const ValueExpression* ValueExpression::UnwrapLoad() const {
    if (auto* l = As<Load>()) {
        return l->Reference();
    }
    return this;
}

// The result may itself be a wrapper: for a Materialize around a Load this returns the Load, not
// its reference.
const ValueExpression* ValueExpression::Unwrap() const {
    if (auto* m = As<Materialize>()) {
        return m->Expr();
    }
    if (auto* l = As<Load>()) {
        return l->Reference();
    }
    return this;
}

}  // namespace vesk::sem
