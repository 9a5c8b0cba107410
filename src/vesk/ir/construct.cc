// Copyright 2026 The vesk Authors

#include "vesk/ir/construct.h"

#include <utility>

// Hands the result type and arguments to Call, which records the instruction in its arguments'
// usages.
VESK_INSTANTIATE_TYPEINFO(vesk::ir::Construct);

namespace vesk::ir {

Construct::Construct(const type::Type* type, utils::VectorRef<Value*> arguments)
    : Base(type, std::move(arguments)) {}

Construct::~Construct() = default;

}  // namespace vesk::ir
