// Copyright 2026 The vesk Authors
//
// Calls, value constructors and conversions. Not resolved yet: a call reports an internal error.

#include "vesk/ast/call_expression.h"
#include "vesk/resolver/resolver.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

const sem::Expression* Resolver::Call(const ast::CallExpression*) {
    VESK_UNIMPLEMENTED(Resolver, diagnostics_) << "call expressions";
    return nullptr;
}

}  // namespace vesk::resolver
