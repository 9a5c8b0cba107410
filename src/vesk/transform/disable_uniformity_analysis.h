#ifndef SRC_VESK_TRANSFORM_DISABLE_UNIFORMITY_ANALYSIS_H_
#define SRC_VESK_TRANSFORM_DISABLE_UNIFORMITY_ANALYSIS_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// DisableUniformityAnalysis makes the program enable `quorvane_disable_uniformity_analysis`, so
/// that the resolver skips the uniformity analysis on every later program of a chain. The new
/// directive becomes the first declaration of the module.
class DisableUniformityAnalysis final
    : public vesk::utils::Castable<DisableUniformityAnalysis, Transform> {
  public:
    /// Constructor
    DisableUniformityAnalysis();
    /// Destructor
    ~DisableUniformityAnalysis() override;

    /// @copydoc Transform::Apply
    /// @returns nothing when the program already enables the extension
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @copydoc Transform::LeadingEnableOnly
    /// @returns the extension, unless `src` enables it already
    std::optional<builtin::Extension> LeadingEnableOnly(const Program* src) const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_DISABLE_UNIFORMITY_ANALYSIS_H_
