// Copyright 2026 The vesk Authors

#include "vesk/ir/if.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::If);

namespace vesk::ir {

If::If() = default;

If::~If() = default;

}  // namespace vesk::ir
