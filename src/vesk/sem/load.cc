/*
 * Builds the node that reads through a reference: it takes the unwrapped type, runtime stage and
 * no constant value, while the declaration and side-effect flag come from the reference
 * expression.
 */
#include "vesk/sem/load.h"

#include "vesk/type/reference.h"
#include "vesk/utils/cold_assert.h"
#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Load);

namespace vesk::sem {

Load::Load(const ValueExpression* ref, const Statement* statement)
    : Base(/* declaration */ ref->Declaration(),
           /* type */ ref->Type()->UnwrapRef(),
           /* stage */ EvaluationStage::kRuntime,
           /* statement */ statement,
           /* constant */ nullptr,
           /* has_side_effects */ ref->HasSideEffects()),
      reference_(ref) {
    TakeRootAndBehaviorsOf(ref);
    VESK_ASSERT_COLD(Semantic, ref->Type()->Is<type::Reference>());
}

Load::~Load() = default;

}  // namespace vesk::sem
