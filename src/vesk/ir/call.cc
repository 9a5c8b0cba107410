// Copyright 2026 The vesk Authors

#include "vesk/ir/call.h"

#include <utility>

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Call);

namespace vesk::ir {

Call::Call(const type::Type* type, utils::VectorRef<Value*> arguments)
    : result_type(type), args(std::move(arguments)) {
    for (Value* arg : args) {
        // Callers pass no null argument; should one slip through, it stays in `args` but is
        // not dereferenced.
        if (arg) {
            arg->usages.Add(this);
        }
    }
}

Call::~Call() = default;

}  // namespace vesk::ir
