/*
 * Sets up a conversion as a call target with one parameter, whose type is the source type.
 */
#include "vesk/sem/value_conversion.h"

#include "vesk/sem/variable.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::ValueConversion);

namespace vesk::sem {

ValueConversion::ValueConversion(const type::Type* type,
                                 const sem::Parameter* parameter,
                                 EvaluationStage stage)
    : Base(type, utils::Vector<const sem::Parameter*, 1>{parameter}, stage, /* must_use */ true) {}

ValueConversion::~ValueConversion() = default;

const type::Type* ValueConversion::Source() const {
    // Index 0 exists because the constructor passes a list of exactly one parameter.
    return Parameters()[0]->Type();
}

}  // namespace vesk::sem
