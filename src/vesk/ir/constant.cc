// Copyright 2026 The vesk Authors

#include "vesk/ir/constant.h"

#include "vesk/constant/value.h"

// Wraps a constant value as an IR value that takes its type from it, or null without one.
VESK_INSTANTIATE_TYPEINFO(vesk::ir::Constant);

namespace vesk::ir {

Constant::Constant(const constant::Value* v) : value(v) {}

Constant::~Constant() = default;

const type::Type* Constant::Type() const {
    return value ? value->Type() : nullptr;
}

}  // namespace vesk::ir
