#ifndef SRC_VESK_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_
#define SRC_VESK_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_

#include <optional>

#include "vesk/transform/transform.h"

namespace vesk::transform {

/// PromoteSideEffectsToDecl makes the order of evaluation explicit. Wherever an expression has a
/// side effect, the operands that must be evaluated before it, and the side-effecting calls
/// themselves, move into `let` declarations placed before the statement, in evaluation order.
/// `&&` and `||` whose operands have side effects become a `var` and an `if`. Else-ifs, `while`
/// and `for` loops whose headers hold side effects are first reshaped so that the declarations
/// have a place.
class PromoteSideEffectsToDecl final
    : public vesk::utils::Castable<PromoteSideEffectsToDecl, Transform> {
  public:
    /// Constructor
    PromoteSideEffectsToDecl();
    /// Destructor
    ~PromoteSideEffectsToDecl() override;

    /// @copydoc Transform::Apply
    /// @returns always a program, also when nothing needed a change
    std::optional<Program> Apply(const Program* src,
                                 const DataMap& inputs,
                                 DataMap& outputs) const override;

    /// Has work where a call of `src` has side effects.
    /// @copydoc Transform::HasWork
    Work HasWork(const Program* src, const DataMap& inputs) const override;

    /// Reads the calls with side effects, which any step may change but the expansion of plain
    /// compound assignments (ExpandPlainAssignments): every aspect but kCompoundAssignments.
    /// @copydoc Transform::HasWorkReads
    Aspects HasWorkReads() const override;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_
