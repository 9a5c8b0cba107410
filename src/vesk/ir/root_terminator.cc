// Copyright 2026 The vesk Authors

#include "vesk/ir/root_terminator.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::RootTerminator);

namespace vesk::ir {

RootTerminator::RootTerminator() = default;

RootTerminator::~RootTerminator() = default;

}  // namespace vesk::ir
