// Copyright 2026 The vesk Authors

#include "vesk/ir/binary.h"

#include "vesk/utils/ice.h"

VESK_INSTANTIATE_TYPEINFO(vesk::ir::Binary);

namespace vesk::ir {

Binary::Binary(Kind k, const type::Type* type, Value* left, Value* right)
    : kind(k), result_type(type), lhs(left), rhs(right) {
    VESK_ASSERT(IR, lhs);
    VESK_ASSERT(IR, rhs);
    // A null operand has been reported above; when the reporter returns, it is skipped.
    if (lhs) {
        lhs->usages.Add(this);
    }
    if (rhs) {
        rhs->usages.Add(this);
    }
}

Binary::~Binary() = default;

}  // namespace vesk::ir
