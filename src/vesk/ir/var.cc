// Copyright 2026 The vesk Authors

#include "vesk/ir/var.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Var);

namespace vesk::ir {

Var::Var(const type::Type* ty, builtin::AddressSpace space, builtin::Access acc)
    : type(ty), address_space(space), access(acc) {}

Var::~Var() = default;

}  // namespace vesk::ir
