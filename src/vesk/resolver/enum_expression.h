// Copyright 2026 The vesk Authors
//
// The shared step of the resolver functions that resolve an expression naming an enumerant
// (address space, access, builtin value, texel format, interpolation). Not part of the
// resolver's interface.
#ifndef SRC_VESK_RESOLVER_ENUM_EXPRESSION_H_
#define SRC_VESK_RESOLVER_ENUM_EXPRESSION_H_

#include "vesk/resolver/sem_helper.h"
#include "vesk/sem/builtin_enum_expression.h"

namespace vesk::resolver::detail {

/// Resolves an expression with `resolve` and checks that it names an enumerant of ENUM.
/// @param helper reports an expression of another kind
/// @param resolve returns the resolved expression, or null after an error
/// @param wanted the kind of enumerant, for the message ("address space", "access", ...)
/// @returns the enumerant expression, or null after an error
template <typename ENUM, typename RESOLVE>
const sem::BuiltinEnumExpression<ENUM>* EnumExpression(const SemHelper& helper,
                                                       RESOLVE&& resolve,
                                                       const char* wanted) {
    const sem::Expression* resolved = resolve();
    if (resolved == nullptr) {
        return nullptr;
    }
    auto* out = resolved->As<sem::BuiltinEnumExpression<ENUM>>();
    if (out == nullptr) {
        helper.ReportWrongExpressionKind(resolved, wanted);
        return nullptr;
    }
    return out;
}

}  // namespace vesk::resolver::detail

#endif  // SRC_VESK_RESOLVER_ENUM_EXPRESSION_H_
