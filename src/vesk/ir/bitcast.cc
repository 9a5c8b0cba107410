// Copyright 2026 The vesk Authors

#include "vesk/ir/bitcast.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Bitcast);

namespace vesk::ir {

Bitcast::Bitcast(const type::Type* type, Value* val) : Base(type, utils::Vector<Value*, 1>{val}) {}

Bitcast::~Bitcast() = default;

}  // namespace vesk::ir
