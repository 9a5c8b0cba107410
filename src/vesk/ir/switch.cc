// Copyright 2026 The vesk Authors

#include "vesk/ir/switch.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Switch);

namespace vesk::ir {

Switch::Switch() = default;

Switch::~Switch() = default;

}  // namespace vesk::ir
