/*
 * Holds the type information for the builtin-enum expression base and for the template instances
 * built on it, along with the out-of-line members of the base.
 */
#include "vesk/sem/builtin_enum_expression.h"

#include "vesk/builtin/access.h"
#include "vesk/builtin/address_space.h"
#include "vesk/builtin/builtin_value.h"
#include "vesk/builtin/interpolation_sampling.h"
#include "vesk/builtin/interpolation_type.h"
#include "vesk/builtin/texel_format.h"

VESK_INSTANTIATE_TYPEINFO(vesk::sem::BuiltinEnumExpressionBase);
// The template itself lives in the header, but its type information is instantiated here per
// enumeration, which is why the headers defining the six enumerations are included. Using the
// template with a further enumeration needs a matching line.
VESK_INSTANTIATE_TYPEINFO(vesk::sem::BuiltinEnumExpression<vesk::builtin::Access>);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::BuiltinEnumExpression<vesk::builtin::AddressSpace>);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::BuiltinEnumExpression<vesk::builtin::BuiltinValue>);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::BuiltinEnumExpression<vesk::builtin::InterpolationSampling>);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::BuiltinEnumExpression<vesk::builtin::InterpolationType>);
VESK_INSTANTIATE_TYPEINFO(vesk::sem::BuiltinEnumExpression<vesk::builtin::TexelFormat>);

namespace vesk::sem {

BuiltinEnumExpressionBase::BuiltinEnumExpressionBase(const ast::Expression* declaration,
                                                     const Statement* statement)
    : Base(declaration, statement) {}

BuiltinEnumExpressionBase::~BuiltinEnumExpressionBase() = default;

}  // namespace vesk::sem
