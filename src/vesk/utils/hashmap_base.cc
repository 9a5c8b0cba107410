// Copyright 2026 The vesk Authors

#include "vesk/utils/hashmap_base.h"

#include "vesk/utils/ice.h"

namespace vesk::utils::detail {

// If this returns, Put yields kAdded with a null value, so its result still converts to true.
void HashmapPutLoopError() {
    diag::List diagnostics;
    VESK_INTERNAL_ERROR(Utils, diagnostics)
        << "HashmapBase::Put() looped entire map without finding a slot";
}

// After this IndexOf returns found = false, the same as for an absent key.
void HashmapIndexOfLoopError() {
    diag::List diagnostics;
    VESK_INTERNAL_ERROR(Utils, diagnostics)
        << "HashmapBase::IndexOf() looped entire map without finding a slot";
}

}  // namespace vesk::utils::detail
