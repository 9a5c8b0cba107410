// Copyright 2026 The vesk Authors

#include "vesk/ir/value.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Value);

namespace vesk::ir {

Value::Value() = default;

Value::~Value() = default;

}  // namespace vesk::ir
