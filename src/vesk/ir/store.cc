// Copyright 2026 The vesk Authors

#include "vesk/ir/store.h"

#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Store);

namespace vesk::ir {

Store::Store(Value* t, Value* f) : to(t), from(f) {
    VESK_ASSERT(IR, to);
    VESK_ASSERT(IR, from);
    // A null operand has been reported above; when the reporter returns, it is skipped.
    if (to) {
        to->usages.Add(this);
    }
    if (from) {
        from->usages.Add(this);
    }
}

Store::~Store() = default;

}  // namespace vesk::ir
