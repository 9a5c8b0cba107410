#ifndef SRC_VESK_TRANSFORM_PRESERVE_PADDING_H_
#define SRC_VESK_TRANSFORM_PRESERVE_PADDING_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// PreservePadding rewrites each assignment of a whole value whose type has padding bytes into
/// storage memory as a call of a generated helper "assign_and_preserve_padding", which stores the
/// value member by member, column by column or element by element, so that no store writes a
/// padding byte of the buffer.
class PreservePadding final : public vesk::utils::Castable<PreservePadding, Transform> {
  public:
    /// Constructor
    PreservePadding();
    /// Destructor
    ~PreservePadding() override;

    /// @copydoc Transform::Apply
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where an assignment of `src`, or a compound assignment that would expand into one,
    /// stores a padded value into storage.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the assignments into storage and the types they store, which any step may change but
    /// the expansion of plain compound assignments (ExpandPlainAssignments): every aspect but
    /// kCompoundAssignments.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;

  private:
    struct State;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_PRESERVE_PADDING_H_
