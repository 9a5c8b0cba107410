#ifndef SRC_VESK_TRANSFORM_ROBUST_SPAN_H_
#define SRC_VESK_TRANSFORM_ROBUST_SPAN_H_

#include <functional>
#include <memory>
#include <vector>

#include "vesk/transform/fused.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

class Manager;

/// @param src the program
/// @returns true when `src` declares a workgroup variable: without one ZeroInitWorkgroupMemory
/// declines
bool HasWorkgroupVariable(const Program* src);

/// @returns the edit transforms STEPS, default-constructed, in order
template <typename... STEPS>
std::vector<std::unique_ptr<EditTransform>> EditSteps() {
    std::vector<std::unique_ptr<EditTransform>> steps;
    (steps.push_back(std::make_unique<STEPS>()), ...);
    return steps;
}

/// Appends to `chain` the span of a writer's chain that `add_span` appends, led by Robustness
/// when `robust` holds. With Robustness the two are one FusedSpan, which runs RobustIndices fused
/// with `fused` instead when Robustness only clamps indices and the span's steps ahead of `fused`
/// decline (followed by `tail` when given): one clone and one resolve fewer. Those steps are
/// BindingRemapper, DirectVariableAccess, ZeroInitWorkgroupMemory (when `zero_init`),
/// MultiplanarExternalTexture and BuiltinPolyfill, and the ones `declines` tests. The test reads
/// the program Robustness reads; the skipped steps decline on it and on Robustness's output alike:
/// index clamps add calls of min(), arrayLength() and u32(), integer literals and subtractions,
/// none of which BuiltinPolyfill rewrites with the writers' polyfills, and no external texture,
/// workgroup variable, extension or entry point; BindingRemapper's test reads only its
/// configuration. The writer says why RobustIndices commutes with `fused`.
/// @param chain the chain
/// @param robust whether the chain runs Robustness
/// @param zero_init whether the span runs ZeroInitWorkgroupMemory
/// @param fused the steps that RobustIndices is fused with: the span's last ones, or those
/// `tail` follows
/// @param add_span appends the span after Robustness to the manager it is given
/// @param declines the test that the writer's other skipped steps decline, or empty when there
/// are none
/// @param tail with Robustness, the steps that follow `fused` at the end of the span, run after
/// the fused steps (see FusedSpan), or null when `fused` ends the span
void AddRobustSpan(Manager& chain,
                   bool robust,
                   bool zero_init,
                   std::vector<std::unique_ptr<EditTransform>> fused,
                   const std::function<void(Manager&)>& add_span,
                   FusedSpan::Test declines,
                   std::unique_ptr<Manager> tail = nullptr);

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_ROBUST_SPAN_H_
