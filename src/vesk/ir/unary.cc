// Copyright 2026 The vesk Authors

#include "vesk/ir/unary.h"

#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Unary);

namespace vesk::ir {

Unary::Unary(Kind k, const type::Type* type, Value* val) : kind(k), result_type(type), val_(val) {
    VESK_ASSERT(IR, val_);
    // A null operand has been reported above; when the reporter returns, it is skipped.
    if (val_) {
        val_->usages.Add(this);
    }
}

Unary::~Unary() = default;

}  // namespace vesk::ir
