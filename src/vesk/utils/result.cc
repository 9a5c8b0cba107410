// Copyright 2026 The vesk Authors

#include "vesk/utils/result.h"

#include "vesk/utils/ice.h"

namespace vesk::utils::detail {

void ReportInvalidResult() {
    // Only called for a result in its invalid state; the assertion names the
    // result's value as it is written in Result.
    std::variant<std::monostate> value;
    VESK_ASSERT(Utils, !std::holds_alternative<std::monostate>(value));
}

}  // namespace vesk::utils::detail
