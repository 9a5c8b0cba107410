// Copyright 2026 The vesk Authors

#include "vesk/ir/loop.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Loop);

namespace vesk::ir {

Loop::Loop() = default;

Loop::~Loop() = default;

}  // namespace vesk::ir
