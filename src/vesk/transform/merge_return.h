#ifndef SRC_VESK_TRANSFORM_MERGE_RETURN_H_
#define SRC_VESK_TRANSFORM_MERGE_RETURN_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// MergeReturn gives every function that is not an entry point and that can return from more
/// than one place a single `return`, the last statement of its body. Each former return sets a
/// function-local flag (and stores the value in a function-local variable); the statements that
/// could run after a taken return are guarded by the flag, and loops and switches that hold a
/// taken return are left with `break`.
class MergeReturn final : public vesk::utils::Castable<MergeReturn, Transform> {
  public:
    /// Constructor
    MergeReturn();
    /// Destructor
    ~MergeReturn() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where a function of `src` returns from more than one place.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the return statements and what can return, which any step may change but the expansion
    /// of plain compound assignments (ExpandPlainAssignments): every aspect but
    /// kCompoundAssignments.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_MERGE_RETURN_H_
