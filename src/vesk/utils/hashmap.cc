// Copyright 2026 The vesk Authors

#include "vesk/utils/hashmap.h"

#include "vesk/utils/ice.h"

namespace vesk::utils::detail {

void AssertHashmapReferenceLookup(const void* hashmap_reference_lookup) {
    VESK_ASSERT(Utils, hashmap_reference_lookup != nullptr);
}

}  // namespace vesk::utils::detail
