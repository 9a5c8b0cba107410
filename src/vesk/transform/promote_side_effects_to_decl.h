#ifndef SRC_VESK_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_
#define SRC_VESK_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_

#include <memory>
#include <optional>
#include <vector>

#include "vesk/transform/edit_form.h"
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
    /// PromoteSideEffectsToDecl as an edit transform, for a chain that fuses it with the steps
    /// before it (see Fused), on a program of which FitsAsCloned() holds: there no else-if,
    /// `while` or `for` loop needs reshaping, so the whole rewrite is the decomposition of the
    /// expressions around the calls with side effects. On any other program it declines, and
    /// PromoteSideEffectsToDecl must run instead. It makes the same program as
    /// PromoteSideEffectsToDecl.
    ///
    /// Its edits are the rewrites of the statements of each block, made when the clone reaches
    /// the block, as PromoteSideEffectsToDecl makes them: the names it takes are taken during the
    /// clone, in the order of the blocks. So no step whose edits make names may fuse after it, and
    /// it fuses after the plain expansions of compound assignments only, which make no names,
    /// where none of them updates its target with a value that has side effects.
    /// - Edit() returns false when FitsAsCloned() does not hold, or when no expression needs a
    ///   declaration.
    /// - Changes(): every aspect.
    /// - FusesAfter(): first, or after the plain expansions of compound assignments (which change
    ///   kCompoundAssignments alone) where no compound assignment of `src` has a value with side
    ///   effects: their plain assignments then have none either, and the rewrite leaves them as
    ///   they are.
    using AsCloned = EditForm<PromoteSideEffectsToDecl>;

    /// Whether the transform shares a clone with the steps before it (see EditForms()).
    enum class Fusing {
        /// It always runs itself
        kAlone,
        /// It gives AsCloned where FitsAsCloned() holds
        kAsCloned,
    };

    /// Constructor: Fusing::kAlone
    PromoteSideEffectsToDecl();
    /// Constructor
    /// @param fusing whether the transform shares a clone with the steps before it
    explicit PromoteSideEffectsToDecl(Fusing fusing);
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

    /// With Fusing::kAsCloned, gives AsCloned where FitsAsCloned() holds, and where the
    /// transform has no work (the form then declines as the transform does); none otherwise.
    /// @copydoc Transform::EditForms
    bool EditForms(const Program* src,
                   const DataMap& inputs,
                   std::vector<const EditTransform*>& forms) const override;

    /// @param src the program
    /// @returns true when some call of `src` has side effects, and each such call lies in a
    /// statement of a block that is neither an else-if nor a `while` or `for` loop whose header
    /// holds the call
    static bool FitsAsCloned(const Program* src);

  private:
    std::unique_ptr<const EditTransform> as_cloned_;
};

}  // namespace vesk::transform

#endif  // SRC_VESK_TRANSFORM_PROMOTE_SIDE_EFFECTS_TO_DECL_H_
