// Copyright 2026 The vesk Authors

#include "vesk/ir/convert.h"

#include <utility>

// Gives Call the target type as the result type and keeps the source type in a field beside it.
VESK_INSTANTIATE_TYPEINFO(vesk::ir::Convert);

namespace vesk::ir {

Convert::Convert(const type::Type* to, const type::Type* from, utils::VectorRef<Value*> arguments)
    : Base(to, std::move(arguments)), from_type(from) {}

Convert::~Convert() = default;

}  // namespace vesk::ir
