#ifndef SRC_VESK_TRANSFORM_DEMOTE_TO_HELPER_H_
#define SRC_VESK_TRANSFORM_DEMOTE_TO_HELPER_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// DemoteToHelper makes a `discard` demote the invocation to a helper invocation instead of
/// ending it. A `discard` only sets the module-scope flag "vesk_discarded"; once it is set, the
/// storage writes, texture stores and atomic operations (other than loads) of the functions that
/// a discarding entry point reaches are skipped; and the entry point discards for real where it
/// returns.
class DemoteToHelper final : public vesk::utils::Castable<DemoteToHelper, Transform> {
  public:
    /// Constructor
    DemoteToHelper();
    /// Destructor
    ~DemoteToHelper() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where an entry point discards, itself or in a function it calls.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads which functions discard and which entry points reach them: the clamps of indices
    /// and buffer views, the buffers' wrappers and the loops add or remove no `discard`, and an
    /// entry point's interface, in any form, wraps the same body, so the answer reads other
    /// aspects only.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_DEMOTE_TO_HELPER_H_
