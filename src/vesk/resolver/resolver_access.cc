// Copyright 2026 The vesk Authors
//
// Member access, swizzles, index accessors and bitcasts. Not resolved yet: each reports an
// internal error.

#include "vesk/ast/bitcast_expression.h"
#include "vesk/ast/index_accessor_expression.h"
#include "vesk/ast/member_accessor_expression.h"
#include "vesk/resolver/resolver.h"
#include "vesk/utils/ice.h"

namespace vesk::resolver {

const sem::ValueExpression* Resolver::IndexAccessor(const ast::IndexAccessorExpression*) {
    VESK_UNIMPLEMENTED(Resolver, diagnostics_) << "index accessor expressions";
    return nullptr;
}

const sem::ValueExpression* Resolver::Bitcast(const ast::BitcastExpression*) {
    VESK_UNIMPLEMENTED(Resolver, diagnostics_) << "bitcast expressions";
    return nullptr;
}

const sem::ValueExpression* Resolver::ResolveMemberAccess(const ast::MemberAccessorExpression*) {
    VESK_UNIMPLEMENTED(Resolver, diagnostics_) << "member accessor expressions";
    return nullptr;
}

}  // namespace vesk::resolver
