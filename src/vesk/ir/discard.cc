// Copyright 2026 The vesk Authors

#include "vesk/ir/discard.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Discard);

namespace vesk::ir {

Discard::Discard() : Base(nullptr, utils::Empty) {}

Discard::~Discard() = default;

}  // namespace vesk::ir
