/*
 * Holds the out-of-line destructor and the type-info instantiation of semantic expressions.
 */
#include "vesk/sem/expression.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::Expression);

namespace vesk::sem {

Expression::~Expression() = default;

}  // namespace vesk::sem
