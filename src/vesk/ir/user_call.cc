// Copyright 2026 The vesk Authors

#include "vesk/ir/user_call.h"

#include <utility>

// Hands the result type and arguments to the base class and keeps only the callee's symbol.
VESK_INSTANTIATE_TYPEINFO(vesk::ir::UserCall);

namespace vesk::ir {

UserCall::UserCall(const type::Type* type, Symbol n, utils::VectorRef<Value*> arguments)
    : Base(type, std::move(arguments)), name(n) {}

UserCall::~UserCall() = default;

}  // namespace vesk::ir
