/*
 * Sets up the call target that builds a value of a type, with must_use fixed to true whatever the
 * parameters or stage.
 */
#include "vesk/sem/value_constructor.h"

#include <utility>

VESK_INSTANTIATE_TYPEINFO(vesk::sem::ValueConstructor);

namespace vesk::sem {

ValueConstructor::ValueConstructor(const type::Type* type,
                                   utils::VectorRef<const sem::Parameter*> parameters,
                                   EvaluationStage stage)
    : Base(type, std::move(parameters), stage, /* must_use */ true) {}

ValueConstructor::~ValueConstructor() = default;

}  // namespace vesk::sem
