#ifndef SRC_VESK_TRANSFORM_GUARDED_SPAN_H_
#define SRC_VESK_TRANSFORM_GUARDED_SPAN_H_

#include <memory>
#include <optional>

#include "vesk/transform/fused.h"
#include "vesk/transform/transform.h"

namespace vesk::transform {

class Manager;

/// GuardedSpan is a FusedSpan for a span whose steps fuse on few programs: a test of the
/// program, the guard, says where they may, and only there does the FusedSpan walk the steps
/// and take its fused paths. Elsewhere the steps run one after another, as a Manager runs them,
/// without the walk, which would only find that they run one after another. Both ways make the
/// same program: the guard decides the cost only.
class GuardedSpan final : public vesk::utils::Castable<GuardedSpan, Fused> {
  public:
    /// @returns true when the steps of a span may fuse on `src`
    using Guard = bool (*)(const Program* src);

    /// Constructor
    /// @param span the span, a Manager
    /// @param guard the test of the programs on which the span's steps may fuse
    GuardedSpan(std::unique_ptr<Manager> span, Guard guard);
    /// Destructor
    ~GuardedSpan() override;

    /// Runs the FusedSpan where the guard holds of `src`, else the span's steps one after
    /// another.
    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// @returns the FusedSpan of the span
    const FusedSpan& Span() const { return span_; }

    /// @returns the span
    Manager* Members() const override { return span_.Members(); }

  private:
    FusedSpan span_;
    Guard guard_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_GUARDED_SPAN_H_
