// Copyright 2026 The vesk Authors
//
// Functions and const assertions. Not resolved yet: both report an internal error.

#include "vesk/ast/const_assert.h"
#include "vesk/ast/function.h"
#include "vesk/resolver/resolver.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

sem::Function* Resolver::Function(const ast::Function*) {
    VESK_UNIMPLEMENTED(Resolver, diagnostics_) << "function declarations";
    return nullptr;
}

const sem::Statement* Resolver::ConstAssert(const ast::ConstAssert*) {
    VESK_UNIMPLEMENTED(Resolver, diagnostics_) << "const assertions";
    return nullptr;
}

}  // namespace vesk::resolver
