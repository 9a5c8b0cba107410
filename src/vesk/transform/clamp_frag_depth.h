#ifndef SRC_VESK_TRANSFORM_CLAMP_FRAG_DEPTH_H_
#define SRC_VESK_TRANSFORM_CLAMP_FRAG_DEPTH_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// ClampFragDepth clamps every depth value that a fragment entry point returns, directly or as
/// a member of its output structure, to the bounds "min" and "max" of a push-constant block
/// "FragDepthClampArgs". A module that already uses push constants is an internal error.
class ClampFragDepth final : public vesk::utils::Castable<ClampFragDepth, Transform> {
  public:
    /// Constructor
    ClampFragDepth();
    /// Destructor
    ~ClampFragDepth() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_CLAMP_FRAG_DEPTH_H_
