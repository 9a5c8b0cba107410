#ifndef SRC_VESK_TRANSFORM_ROBUST_SPAN_H_
#define SRC_VESK_TRANSFORM_ROBUST_SPAN_H_

#include <functional>

#include "vesk/transform/fused.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

class Manager;

/// Appends to `chain` the span of a writer's chain that `add_span` appends, led by Robustness
/// when `robust` holds. With Robustness the two are one FusedSpan, which fuses what the steps
/// declare: Robustness, as RobustIndices where it only clamps indices, with the edit steps of
/// the span that fuse after it, skipping the steps between that decline.
/// @param chain the chain
/// @param robust whether the chain runs Robustness
/// @param add_span appends the span after Robustness to the manager it is given
void AddRobustSpan(Manager& chain, bool robust, const std::function<void(Manager&)>& add_span);

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ROBUST_SPAN_H_
