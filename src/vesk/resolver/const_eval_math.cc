// Copyright 2026 The vesk Authors
//
// Constant evaluation of the trigonometric, hyperbolic, exponential, logarithmic, power, root,
// floating-point decomposition and rounding builtins. Not implemented yet: every entry reports an
// internal compiler error and fails.

#include "vesk/resolver/const_eval.h"

#include "vesk/program_builder.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {
namespace {

/// Reports that the constant evaluation of `name` is not implemented yet.
/// @returns failure
ConstEval::Result NotImplemented(ProgramBuilder& b, const char* name) {
    VESK_UNIMPLEMENTED(Resolver, b.Diagnostics()) << "constant evaluation of " << name;
    return utils::Failure;
}

}  // namespace

#define VESK_MATH_STUB(NAME)                                                         \
    ConstEval::Result ConstEval::NAME(const type::Type*, Arguments, const Source&) { \
        return NotImplemented(Builder(), #NAME);                                     \
    }
VESK_MATH_STUB(acos)
VESK_MATH_STUB(acosh)
VESK_MATH_STUB(asin)
VESK_MATH_STUB(asinh)
VESK_MATH_STUB(atan)
VESK_MATH_STUB(atanh)
VESK_MATH_STUB(atan2)
VESK_MATH_STUB(cos)
VESK_MATH_STUB(cosh)
VESK_MATH_STUB(degrees)
VESK_MATH_STUB(radians)
VESK_MATH_STUB(sin)
VESK_MATH_STUB(sinh)
VESK_MATH_STUB(tan)
VESK_MATH_STUB(tanh)
VESK_MATH_STUB(exp)
VESK_MATH_STUB(exp2)
VESK_MATH_STUB(log)
VESK_MATH_STUB(log2)
VESK_MATH_STUB(pow)
VESK_MATH_STUB(sqrt)
VESK_MATH_STUB(inverseSqrt)
VESK_MATH_STUB(ldexp)
VESK_MATH_STUB(frexp)
VESK_MATH_STUB(modf)
VESK_MATH_STUB(quantizeToF16)
VESK_MATH_STUB(ceil)
VESK_MATH_STUB(floor)
VESK_MATH_STUB(fract)
VESK_MATH_STUB(round)
VESK_MATH_STUB(trunc)
#undef VESK_MATH_STUB

}  // namespace vesk::resolver
