// Copyright 2026 The vesk Authors

#include "vesk/ir/function_terminator.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::FunctionTerminator);

namespace vesk::ir {

FunctionTerminator::FunctionTerminator() = default;

FunctionTerminator::~FunctionTerminator() = default;

}  // namespace vesk::ir
