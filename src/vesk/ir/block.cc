// Copyright 2026 The vesk Authors

#include "vesk/ir/block.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Block);

namespace vesk::ir {

Block::Block() = default;

Block::~Block() = default;

}  // namespace vesk::ir
