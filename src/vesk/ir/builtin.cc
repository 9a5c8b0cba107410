// Copyright 2026 The vesk Authors

#include "vesk/ir/builtin.h"

#include <utility>

// Defines the builtin call, which leaves result type and arguments to Call and adds the function
// called.
VESK_INSTANTIATE_TYPEINFO(vesk::ir::Builtin);

namespace vesk::ir {

Builtin::Builtin(const type::Type* type, builtin::Function f, utils::VectorRef<Value*> arguments)
    : Base(type, std::move(arguments)), func(f) {}

Builtin::~Builtin() = default;

}  // namespace vesk::ir
